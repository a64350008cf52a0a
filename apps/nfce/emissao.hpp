// apps/nfce/emissao.hpp
// The NFC-e issue: one sale of the sale model (TMovimento, movimento.hpp) becomes an NFC-e of
// the issuing component's document list and is sent to the tax authority for authorization.
//   TEmissaoNFCe emissao(controlador, configuracao);      // both borrowed
//   if (!emissao.fEmiteNFCe(venda)) venda.Offline = true;  // then the caller stores the sale
// In order: the DANFE is prepared; the authority's service status is asked (when the emission
// form is normal and the machine has a network), once more when it is not "in operation", and
// the issue falls back to offline contingency when it still is not; the document is filled from
// the sale and the issuer settings, signed and checked against the official schema, sent as a
// synchronous lote of one (lote number = cNF), saved, printed and made into a PDF through the
// linked DANFE; the final step stores the last number, writes Ultimavenda.ini and saves (and
// re-applies) the settings. The outcome goes to the controller's vRetornoNFCe and log; the sale
// gets its cNF, key, protocol and XML.
//
// The result is true exactly when the authority authorized the document. Once it did, no later
// failure (saving the XML, printing, the PDF, the final step) changes that: such failures are
// logged and shown in a warning box. An offline document carries the moment the run switched to
// contingency (dhCont), or the sale's own date when the sale comes back for re-emission.
//
// An online document that is not authorized never reaches the customer: when its send fails
// or its outcome stays unknown after consulting its key (conciliacao.hpp), the sale goes on as
// a new offline-contingency document (tpEmis 9, same number and cNF), signed, kept as
// "<key>-nfe.xml" in the save folder and printed; the online key is kept beside it, to be
// consulted before the contingency document is transmitted (fTransmitePendente). A denied
// document (110, 301, 302) is kept as the denied nfeProc and the sale marked Denegada; nothing
// is printed. Every signed document is saved before its first byte goes to the authority.
//
// Failures (the box is shown first, through the controller's dialogs):
//   - the status service fails on the schema or the certificate file ("Schema", "pfx"):
//     "issue.status-schema", the taken number is logged, EAbortSilencioso;
//   - the sale's number is no integer: "issue.forpag-mismatch", EAbortSilencioso;
//   - the issuer's city code is no integer: "issue.city-code", false, nothing else done;
//   - the issuer's CEP is no integer: EConvertError, nothing else done;
//   - signing fails (the key, the PIN, the certificate's CNPJ): "issue.sign-failed", the
//     run stops with its reason (EAbortSilencioso), nothing sent, nothing stored; the number
//     taken is logged as not issued;
//   - the schema check fails: "issue.contingency", false;
//   - the send fails or is refused: false, with "issue.duplicity" when the answer speaks of
//     duplicity.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "apps/nfce/conciliacao.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/configuracao_nfce.hpp"
#include "apps/nfce/movimento.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {
struct TNFe;
}

namespace zelt::nfce {

class TControladorNFCe;

inline constexpr const char* kJustificativaContingencia = "Falha no envio por questões técnicas";
inline constexpr const char* kArquivoUltimaVenda = "Ultimavenda.ini";

// What the document's identification takes besides the sale and the settings.
struct TDadosIdentificacao {
  int nNF = 0;
  int cNF = 0;
  bool Offline = false;  // tpEmis 9, with xJust and dhCont
  TDateTime dhCont;      // when offline
  TDateTime Agora;       // dEmi, dSaiEnt, hSaiEnt
  std::string verProc;
  int cMunFG = 0;  // the issuer's city code
};

// Fills the document from the sale and the issuer settings: identification, issuer, customer,
// payments, items (renumbered in the sale), additional information, totals, freight. The
// document comes preset by the document list (model, layout version, environment). The issuer's
// CEP that is no integer raises EConvertError.
void PreencherNFCe(TNFe& nfe, TMovimento& venda, const TConfiguracaoNFCe& c,
                   const TDadosIdentificacao& d);

// The document's XML text without its UTF-8 declaration (the first one, in any letter case).
std::string XmlSemDeclaracao(std::string_view xml);

class TEmissaoNFCe {
 public:
  TEmissaoNFCe(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao)
      : FControlador(controlador), FConfiguracao(configuracao) {}

  // Before anything goes to the authority and before a number is taken: the certificate loads
  // (the token found, its PIN accepted; the window asks for a missing PIN), its key answers,
  // and it is the issuer's (the CNPJ root). Otherwise a configuration error, never a
  // contingency: false, vRetornoNFCe says why, error box "issue.certificate". A PFX (file,
  // data or address) without the certificate's serial number in the settings is such an
  // error too: the serial number is what makes the issue sign. Without any certificate source
  // there is nothing to check (the issue goes its unsigned road).
  bool fConfereCertificado();
  // Issues the sale; true when the authority authorized it (see the top of this file).
  bool fEmiteNFCe(TMovimento& Movimento);
  // Transmits a pending sale's contingency document, the file "<chave>-nfe.xml" of the save
  // folder, exactly as it was signed. The online document it replaced, when one is recorded,
  // is consulted first: authorized, it is the sale's NFC-e and the contingency document is
  // never sent (both authorized: the online one is cancelled by substitution, event 110112);
  // not reachable, nothing is sent. A duplicity answer (204, or 539 naming the online key)
  // adopts what the authority holds. True when the sale ends authorized: the sale then carries
  // the key and protocol it ended with (one of the two), the XML is saved, the DANFE printed
  // and the final step run as for an issue. False otherwise, with vRetornoNFCe saying why; a
  // denial sets Denegada.
  bool fTransmitePendente(TMovimento& Movimento, const std::string& chave);
  // A sale an earlier run recorded and sent but never settled (the program was killed while the
  // authority answered, or before the store heard of the answer): its online document, the file
  // of chave, is settled as an uncertain send is. The authority's authorization or denial is
  // adopted; a contingency document an earlier run already made for the sale stays its
  // document; an online document the authority does not know goes now (no receipt of it was
  // printed); an authority that cannot tell sends the sale on in contingency. Result and side
  // effects as fEmiteNFCe's.
  bool fRetomaEmissao(TMovimento& Movimento, const std::string& chave);

  // Called once the document is signed and kept on file, with the sale holding its key, right
  // before the first byte goes to the authority: the issue run records the sale there. When it
  // raises, nothing is sent or printed and the issue ends false with its message.
  std::function<void(TMovimento&)> AntesDoEnvio;
  // Prepares the linked DANFE for printing (the receipt printer's port is opened here).
  void pPreparaDANFCe() { FConfiguracao.pPreparaDANFCe(); }

 private:
  // Step by step; each reads and writes the run's state below.
  void VerificarStatus(const TMovimento& venda);
  void Assinar();
  void Enviar(TMovimento& venda);
  // What a settled send means for the sale: authorized, denied, or on in contingency.
  void Desfecho(TMovimento& venda, const TDesfechoEnvio& d);
  // The sale becomes a new offline-contingency document after its online one failed.
  void EmitirEmContingencia(TMovimento& venda, const std::string& chaveOnline);
  // Saves the list's document (signed, or processed once the authority answered) as
  // "<key>-nfe.xml" of the save folder; false (logged) when it could not be saved.
  bool GuardarDocumento();
  // Consults the key with its document of the save folder in the list; an authorized or denied
  // answer is saved over that file at once.
  TDesfechoEnvio Consultar(const std::string& chave);
  // The outcomes of a document of the list.
  void Autorizada(TMovimento& venda);
  void Denegada(TMovimento& venda, const TDesfechoEnvio& d);
  // Loads the save folder's file of that key as the list's only document.
  bool CarregarDocumento(const std::string& chave);
  // Cancels the online document of a sale by substitution with its contingency document.
  void CancelarPorSubstituicao(const std::string& chaveOnline, const std::string& protocolo,
                               const std::string& chaveContingencia);
  std::filesystem::path PastaSalvar() const;
  // The list's document read back from its signed XML: what is printed from then on is what
  // the document says (the homologation description of the first item, the text as written),
  // not the sale it was made from, and equals a printout of the saved XML.
  void RecarregarAssinada();
  // Now, in the issuer state's time (the component's configured zone), whatever the machine's.
  TDateTime Agora() const;
  void Concluir(TMovimento& venda);
  // Prints the document; a failure is logged and shown, never raised.
  void Imprimir(bool perguntar);
  // After the document went out: a failure is logged and shown, never raised.
  template <class F>
  void DepoisDaAutorizacao(const std::string& etapa, F passo);

  TControladorNFCe& FControlador;
  TConfiguracaoIniNFCe& FConfiguracao;
  bool FResultado = true;
  bool FServidorIndisponivel = false;
  TDateTime FMomentoContingencia;
  TDadosIdentificacao FDados;
};

// Writes Ultimavenda.ini in the program's folder: [NFCe] NomeArqXml = key + "-nfe.xml" (just
// "-nfe.xml" for an issue that was not authorized); other keys of the file stay.
void pCriaArquivoUltimavenda(const std::filesystem::path& pastaPrograma,
                             const std::string& NomeArqXml);
// The NomeArqXml of that file, "" when the file or the key is missing.
std::string fRetornaXmlUltimaVenda(const std::filesystem::path& Arquivo);

}  // namespace zelt::nfce
