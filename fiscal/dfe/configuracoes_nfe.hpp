// fiscal/dfe/configuracoes_nfe.hpp
// TConfiguracoesNFe: the configuration of the NF-e component, the general root with the NF-e
// general settings (model, layout version, CSC, QR-code version, writer switches) and the NF-e
// file settings (folders of documents, inutilizações and events). INI section "NFe"; built-in
// service-address table "ZeltNFeServicos".
//   TConfiguracoesNFe conf(&componente);
//   conf.Geral().SetIdCSC("12");                      // "000012"
//   conf.Arquivos().GetPathNFe(data, cnpj, ie, 65);   // folder of the NFC-e XML files
// Failures as in configuracoes.hpp.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/dfe/configuracoes.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"

namespace zelt {

// The constant of the token that replaces an empty CSC, as every installation had it built in.
inline constexpr std::string_view kConstanteTokenCSCPadrao = "65";

class TGeralConfNFe : public TGeralConf {
 public:
  using TGeralConf::TGeralConf;

  void Assign(const TGeralConf& origem) override;
  void GravarIni(TZeltIniFile& ini) const override;
  void LerIni(const TZeltIniFile& ini) override;

  TpcnModeloDF ModeloDF() const { return FModeloDF; }
  void SetModeloDF(TpcnModeloDF v);
  int ModeloDFCodigo() const { return FModeloDFCodigo; }  // 55 or 65
  TpcnVersaoDF VersaoDF() const { return FVersaoDF; }
  void SetVersaoDF(TpcnVersaoDF v) { FVersaoDF = v; }
  bool AtualizarXMLCancelado() const { return FAtualizarXMLCancelado; }
  void SetAtualizarXMLCancelado(bool v) { FAtualizarXMLCancelado = v; }
  // Six digits: the number of the text left-padded with zeros, a longer number cut to its
  // first six digits, text that is no number "000000".
  const std::string& IdCSC() const { return FIdCSC; }
  void SetIdCSC(std::string_view v);
  // The taxpayer's security code (a secret, never logged); trimmed.
  const std::string& CSC() const { return FCSC; }
  void SetCSC(std::string_view v);
  // The two digits that, with pieces of the access key and the CSC identifier, make the token
  // that stands in the QR-code hash for a CSC left empty. Only two digits are accepted; any
  // other text is ignored.
  const std::string& ConstanteTokenCSC() const { return FConstanteTokenCSC; }
  void SetConstanteTokenCSC(std::string_view v);
  TpcnVersaoQrCode VersaoQRCode() const { return FVersaoQRCode; }
  void SetVersaoQRCode(TpcnVersaoQrCode v) { FVersaoQRCode = v; }
  bool CamposFatObrigatorios() const { return FCamposFatObrigatorios; }
  void SetCamposFatObrigatorios(bool v) { FCamposFatObrigatorios = v; }
  TForcarGeracaoTag ForcarGerarTagRejeicao938() const { return FForcar938; }
  void SetForcarGerarTagRejeicao938(TForcarGeracaoTag v) { FForcar938 = v; }
  TForcarGeracaoTag ForcarGerarTagRejeicao906() const { return FForcar906; }
  void SetForcarGerarTagRejeicao906(TForcarGeracaoTag v) { FForcar906 = v; }

 private:
  TpcnModeloDF FModeloDF = TpcnModeloDF::moNFe;
  int FModeloDFCodigo = 55;
  TpcnVersaoDF FVersaoDF = TpcnVersaoDF::ve400;
  bool FAtualizarXMLCancelado = false;
  std::string FIdCSC;
  std::string FCSC;
  std::string FConstanteTokenCSC{kConstanteTokenCSCPadrao};
  TpcnVersaoQrCode FVersaoQRCode = TpcnVersaoQrCode::veqr200;
  bool FCamposFatObrigatorios = true;
  TForcarGeracaoTag FForcar938 = TForcarGeracaoTag::fgtNunca;
  TForcarGeracaoTag FForcar906 = TForcarGeracaoTag::fgtNunca;
};

class TArquivosConfNFe : public TArquivosConf {
 public:
  using TArquivosConf::TArquivosConf;

  void Assign(const TArquivosConf& origem) override;
  void GravarIni(TZeltIniFile& ini) const override;
  void LerIni(const TZeltIniFile& ini) override;

  // Folder of NF-e/NFC-e XML files. modelo 55 "NFe", 65 "NFCe", 0 the component's own model
  // ("NFe" without a component), any other number no model text; the model text is both the
  // model level and the literal.
  std::string GetPathNFe(TDateTime data = {}, std::string_view cnpj = {}, std::string_view ie = {},
                         int modelo = 0);
  // Folder of inutilização XML files (literal "Inu", dated now).
  std::string GetPathInu(std::string_view cnpj = {}, std::string_view ie = {},
                         std::string_view modelo = {});
  // Folder of event XML files (literal "Evento"), with the event's short name as a last level
  // when AdicionarLiteral is set.
  std::string GetPathEvento(TpcnTpEvento tipoEvento, std::string_view cnpj = {},
                            std::string_view ie = {}, TDateTime data = {});

  bool EmissaoPathNFe() const { return FEmissaoPathNFe; }
  void SetEmissaoPathNFe(bool v) { FEmissaoPathNFe = v; }
  bool SalvarEvento() const { return FSalvarEvento; }
  void SetSalvarEvento(bool v) { FSalvarEvento = v; }
  bool SalvarApenasNFeProcessadas() const { return FSalvarApenasNFeProcessadas; }
  void SetSalvarApenasNFeProcessadas(bool v) { FSalvarApenasNFeProcessadas = v; }
  bool NormatizarMunicipios() const { return FNormatizarMunicipios; }
  void SetNormatizarMunicipios(bool v) { FNormatizarMunicipios = v; }
  // Paths as given (a Windows drive path is read below the program's folder).
  const std::string& PathNFe() const { return FPathNFe; }
  void SetPathNFe(std::string_view v);
  const std::string& PathInu() const { return FPathInu; }
  void SetPathInu(std::string_view v);
  const std::string& PathEvento() const { return FPathEvento; }
  void SetPathEvento(std::string_view v);
  const std::string& PathArquivoMunicipios() const { return FPathArquivoMunicipios; }
  void SetPathArquivoMunicipios(std::string_view v);

 private:
  bool FEmissaoPathNFe = false;
  bool FSalvarEvento = false;
  bool FSalvarApenasNFeProcessadas = false;
  bool FNormatizarMunicipios = false;
  std::string FPathNFe, FPathInu, FPathEvento, FPathArquivoMunicipios;
};

class TConfiguracoesNFe : public TConfiguracoes {
 public:
  explicit TConfiguracoesNFe(TConfiguracoesDono* owner = nullptr);

  TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  const TGeralConfNFe& Geral() const {
    return static_cast<const TGeralConfNFe&>(TConfiguracoes::Geral());
  }
  TArquivosConfNFe& Arquivos() {
    return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos());
  }
  const TArquivosConfNFe& Arquivos() const {
    return static_cast<const TArquivosConfNFe&>(TConfiguracoes::Arquivos());
  }

  std::vector<TSegredo> Segredos() const override;  // the CSC too

 protected:
  std::unique_ptr<TGeralConf> CriarGeral() override;
  std::unique_ptr<TArquivosConf> CriarArquivos() override;
};

}  // namespace zelt
