// apps/nfce/aplicacao_configuracao.hpp
// Applying NFCe's settings (configuracao_nfce.hpp) to the components the program owns: the
// issuing component (certificate, libraries, general, web-service, proxy, file and
// technical-responsible settings), the DANFE it links and that DANFE's print settings, the
// receipt printer, and the e-mail settings.
//   TComponentesNFCe k{nfe, impressora, danfes, correio};
//   pAplicaConfiguracaoNFe(valores, k);    // may refill the wait fields of valores
//   pAplicaConfiguracaoEmail(valores, k.Correio);
// Libraries: the pick lists keep every member of the enumerations, Windows ones too, and a
// choice keeps its ordinal in the file; a library this build lacks (Capicom, MSXML, xmlsec) is
// listed "(indisponível)" and the component uses the Linux provider in its place (the
// certificate store for Capicom, the libxml2 signer for the signers), which is what the lists
// show as chosen (BibliotecasEmUso). The other Windows names are served here already:
// WinCrypt by the certificate store, every HTTP choice by libcurl.
// Failures: a wait or attempt count that is no whole number raises EConvertError
// ("'abc' não é um valor inteiro válido") and the settings after it are not applied; opening
// the receipt printer's port raises the printer's error; the roll report's printer name is set
// under a guard that ignores its failure.
#pragma once

#include <string>

#include "apps/nfce/configuracao_nfce.hpp"
#include "apps/nfce/danfe_nfce.hpp"

namespace zelt {
class TZeltNFe;
class TZeltPosPrinter;
class TGeralConf;
}  // namespace zelt

namespace zelt::nfce {

// The e-mail component's settings. The sender of the e-mail buttons takes them as they stand.
struct TCorreioNFCe {
  std::string Host, Port, Username, Password, From, FromName;
  bool SetSSL = false;
  bool SetTLS = false;
  bool ReadingConfirmation = false;
  bool UseThread = false;  // sends on the calling thread
  bool operator==(const TCorreioNFCe&) const = default;
};

// What the settings act on; all borrowed from the program (or a test).
struct TComponentesNFCe {
  TZeltNFe& NFe;
  TZeltPosPrinter& Impressora;
  IDanfe& Danfes;
  TCorreioNFCe& Correio;
};

// The receipt printer as the main window makes it: ESC/POS Epson without a port, 5 lines between
// receipts, line spacing 30; its settings then stand in for the file's missing ones.
void PrepararImpressoraInicial(TZeltPosPrinter& impressora);
TPadroesImpressora PadroesDaImpressora(TZeltPosPrinter& impressora);

// ---- libraries ----
// The four choices as the pick lists show them after SSLLib was chosen: a preset (any SSLLib
// but libCustom) sets the other three; with libCustom the three stay as chosen and SSLLib
// becomes the preset they make up, if any. A list without selection (-1) stays so.
//   {4, 0, 1, 0}  ->  {4, 3, 2, 4}    libWinCrypt: cryWinCrypt, httpWinHttp, xsLibXml2
//   {5, 1, 3, 4}  ->  {1, 1, 3, 4}    the three make up libOpenSSL
void ResolverBibliotecasSSL(TSecaoCertificado& certificado);
// Whether this build has the library of that ordinal (false: "(indisponível)").
bool SSLLibDisponivel(int ordinal);
bool CryptLibDisponivel(int ordinal);
bool HttpLibDisponivel(int ordinal);
bool XmlSignLibDisponivel(int ordinal);
// Gives the component the three libraries of resolved choices, each unavailable one replaced
// by its Linux provider; SSLLib follows from the three.
void AplicarBibliotecasSSL(const TSecaoCertificado& certificado, TGeralConf& geral);
// The four libraries the component works with for these choices, as the pick lists show
// them: the choices resolved, each library this build lacks replaced by its Linux provider,
// SSLLib the preset the three make up (libCustom when none). A list without selection stays so.
//   {2, 0, 0, 0}  ->  {5, 3, 1, 4}    libCapicom: cryWinCrypt, httpWinINet, xsLibXml2
//   {5, 1, 3, 2}  ->  {1, 1, 3, 4}    xsMsXml: the three make up libOpenSSL
TSecaoCertificado BibliotecasEmUso(TSecaoCertificado certificado);

// ---- applying ----
// Every setting of the issuing component, in this order: certificate (then unloaded, so the
// next operation loads it anew), DANFE link, libraries and general settings, web services and
// proxy (a wait field left empty is refilled with the component's value), TLS version, files
// (saved request and answer files go to the NF-e document folder), technical responsible, the
// linked DANFE's print type, logo, PDF folder and preview, and last the DANFE preparation.
void pAplicaConfiguracaoNFe(TConfiguracaoNFCe& c, TComponentesNFCe& k);
void pAplicaConfiguracaoEmail(const TConfiguracaoNFCe& c, TCorreioNFCe& correio);
// Prepares the linked DANFE for printing: with the receipt-printer DANFE the printer is
// deactivated, set from the settings and activated again (which opens its port); otherwise the
// roll report takes its logo, width and margins and, when one is set, its printer.
void pPreparaDANFCe(const TConfiguracaoNFCe& c, TComponentesNFCe& k);

// The whole number of a typed text, as the settings' number fields take it (blanks around it
// allowed); other text raises EConvertError "'<texto>' não é um valor inteiro válido".
long long StrToInt(const std::string& texto);

}  // namespace zelt::nfce
