// apps/nfce/configuracao_arquivo.hpp
// TConfiguracaoIniNFCe: NFCe's settings file and its working copy. The file is nfce.ini in the
// program's folder (an older NFCe.ini is read when nfce.ini is missing; saving always writes
// nfce.ini). It is read once, at the window's creation, into the working copy (Valores), which
// the settings pages edit; it is written from the working copy by "Salvar Configurações" and at
// the end of every NFC-e issue. Reading and writing each apply all settings to the components
// again (aplicacao_configuracao.hpp).
//   TConfiguracaoIniNFCe conf("/opt/nfce", {nfe, impressora, danfes, correio});
//   conf.pCarregaConfiguracaoIni();        // file -> values -> components
//   conf.Valores().Emitente.CNPJ = "...";
//   conf.pSalvaConfiguracaoIni();          // values -> file (owner-only) -> components
// Files the Windows program wrote are read as Windows-1252 when they are not valid UTF-8 (UTF-16
// with its mark too); the file is written in UTF-8, owner-only (it holds the certificate, proxy
// and e-mail passwords, the CSC and the CSRT), through a temporary file renamed over it.
// Sections and keys the program does not know are kept. One section is this Linux build's own:
//   [Linux]
//   CaminhoCA=/etc/nfce/icp-brasil.pem   the CA bundle (file or folder) the authorities' HTTPS
//                                        servers must chain to; none: the shipped
//                                        ICP-Brasil chain with the system's bundle
//   PastasDoGrupo=1                      the folders the program creates for its records (XML,
//                                        PDF...) are 0750, for the program user's group to
//                                        read; otherwise (the default) 0700, owner-only
//   CaminhoCAAssinatura=/etc/nfce/ac.pem certificates (file or folder) trusted, beside the
//                                        shipped ICP-Brasil chain, for the signers of the
//                                        documents the operations window checks
// and the service-address table file ZeltNFeServicos.ini is looked for in the program's folder.
// The PINs the certificate's card refused are remembered in PINsRecusados.ini beside the
// settings (fingerprints, never the PIN): such a PIN is never offered to the card again, so a
// wrong PIN in the settings cannot lock the card run after run.
// Failures: a file that exists but cannot be read or written raises EZeltException naming it;
// applying raises as aplicacao_configuracao.hpp tells (the values read stay in the working copy).
//
// TCertificadoDoComponente answers the certificate's expiry through the issuing component's
// crypto facade, which loads the certificate on first use.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/configuracao_nfce.hpp"
#include "apps/nfce/interfaces.hpp"
#include "platform/core/ini_file.hpp"

namespace zelt {
class TZeltDFe;
}

namespace zelt::nfce {

inline constexpr const char* kArquivoConfiguracao = "nfce.ini";
inline constexpr const char* kSecaoLinux = "Linux";
// Beside the settings: the fingerprints of the PINs the card refused (pins_recusados.hpp).
inline constexpr const char* kArquivoPINsRecusados = "PINsRecusados.ini";
// The authorities fetched from signers' certificates (AIA), kept owner-only beside the settings.
inline constexpr const char* kPastaAutoridadesBuscadas = "AutoridadesICP";

class TConfiguracaoIniNFCe : public IConfiguracaoNFCe {
 public:
  // Values start as a first start without a file would have them; nothing is read yet.
  TConfiguracaoIniNFCe(std::filesystem::path pastaPrograma, TComponentesNFCe componentes);

  // The working copy the settings pages edit.
  TConfiguracaoNFCe& Valores() { return FValores; }
  const TConfiguracaoNFCe& Valores() const { return FValores; }
  TComponentesNFCe& Componentes() { return FComponentes; }
  // The file read ("" when there was none) and the file written.
  const std::filesystem::path& ArquivoLido() const { return FArquivoLido; }
  std::filesystem::path Arquivo() const { return FPastaPrograma / kArquivoConfiguracao; }

  // File -> values (the library choices resolved as the pick lists show them, ParamsString to
  // the printer's device) -> components.
  void pCarregaConfiguracaoIni();
  // Values (ParamsString from the printer's device) -> file -> components.
  void pSalvaConfiguracaoIni();
  void pAplicaConfiguracaoNFe();
  void pAplicaConfiguracaoEmail();
  // The DANFE preparation of the issue and the cancellation.
  void pPreparaDANFCe();

  // Told after the values changed under the settings pages (read, refilled, the last number).
  std::function<void()> AoMudar;

  // ---- IConfiguracaoNFCe ----
  std::string NumSerie() const override { return FValores.Certificado.NumSerie; }
  std::string AlertaVencimento() const override { return FValores.Certificado.AlertaVencimento; }
  std::string PathGorvel() const override;
  std::string PathQuesno() const override;
  bool Homologacao() const override { return FValores.WebService.Ambiente == 1; }
  std::string UltimaNFCeEmitida() const override { return FValores.NFCe.ultNFCeEmitida; }
  void DefinirUltimaNFCeEmitida(const std::string& numero) override;
  TDateTime AgoraNaLoja(const TRelogio& relogio) const override;
  std::filesystem::path PastaDosXml() const override;
  std::vector<std::string> AvisosDaLeitura() const override { return FAvisosDaLeitura; }
  void GastarPalavraDaLoja(const std::filesystem::path& pastaPrograma, const std::string& chave,
                           const std::string& registro) override;

 private:
  // The [Linux] settings and the service table's place, applied to the issuing component.
  void AplicarAjustesDoLinux();
  void Avisar() const {
    if (AoMudar) AoMudar();
  }

  std::filesystem::path FPastaPrograma;
  TComponentesNFCe FComponentes;
  TConfiguracaoNFCe FValores;
  TZeltIniFile FIni;  // the file as read, with what the program does not know
  std::filesystem::path FArquivoLido;
  std::vector<std::string> FAvisosDaLeitura;
};

class TCertificadoDoComponente : public ICertificadoDigital {
 public:
  explicit TCertificadoDoComponente(TZeltDFe& componente) : FComponente(componente) {}
  TDateTime DataVencimento() override;

 private:
  TZeltDFe& FComponente;
};

}  // namespace zelt::nfce
