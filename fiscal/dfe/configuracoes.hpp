// fiscal/dfe/configuracoes.hpp
// TConfiguracoes: the settings of one fiscal-document component (TZeltDFe), a root with five
// parts: Geral (signing and writer options), WebServices (state, environment, proxy,
// time-outs, retries, service-address table), Certificados (certificate sources and password),
// Arquivos (folders and the folder rules) and RespTec (technical-responsible code).
//   TConfiguracoes conf(&componente);        // or nullptr: a free-standing configuration
//   conf.WebServices().SetUF("RS");          // UFCodigo() becomes 43; "rs" would be ignored
//   conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
//   conf.GravarIni(ini);  conf2.LerIni(ini);  // the INI form, passwords scrambled
// Setters correct or ignore invalid values instead of failing; a text holding a line break (CR
// or LF) is one of them, as the settings file keeps each value on one line. Values read from a
// file are held to the same rules, and a time-out that is no positive number of milliseconds
// in range reads as the default. The configuration is the one
// owner of its settings: the crypto and transport facade reads those it needs through the
// component (TDFeSSLConfiguracao), and nothing is copied into it. What the folder rules need
// of the component (its model name, the certificate's CNPJ) and the warnings of a setting
// are asked through TConfiguracoesDono, which the component implements; the configuration
// never reaches into the component otherwise. The certificate password is held once,
// scrambled; its plain value only ever lives in a TSegredo. The only failures: a library this
// build refuses (its message, nothing changed), a missing parameter file, a folder that
// cannot be created. The root owns its parts; each part borrows the root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_eventos.hpp"
#include "fiscal/security/senha_embaralhada.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"
#include "platform/core/segredo.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/xml/xml_limites.hpp"

namespace zelt {

class TConfiguracoes;
class TZeltIniFile;

// What a configuration asks of the component that owns it (TZeltDFe implements it).
class TConfiguracoesDono {
 public:
  // "NFe", "NFCe": the model level of the folder rules.
  virtual std::string NomeModeloDFe() const = 0;
  // The loaded certificate's CNPJ, the certificate loaded first when needed (raising the
  // loader's message when it cannot be).
  virtual std::string CNPJDoCertificado() = 0;
  // A line for the component's log (a warning about a setting).
  virtual void RegistrarAviso(const std::string& linha) = 0;

 protected:
  ~TConfiguracoesDono() = default;
};

inline constexpr std::string_view kFormatoAlertaPadrao =
    "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

class TGeralConf {
 public:
  explicit TGeralConf(TConfiguracoes& configuracoes);
  virtual ~TGeralConf() = default;
  TGeralConf(const TGeralConf&) = delete;
  TGeralConf& operator=(const TGeralConf&) = delete;

  virtual void Assign(const TGeralConf& origem);
  virtual void GravarIni(TZeltIniFile& ini) const;
  virtual void LerIni(const TZeltIniFile& ini);

  TSSLLib SSLLib() const { return FSSLLib; }
  // Applies the preset of the three libraries (crypto, HTTP, signer, in that order);
  // libCustom changes none of them. A refused library raises and SSLLib keeps its value.
  void SetSSLLib(TSSLLib v);
  // Each: in a component's configuration a value this build refuses raises its message and
  // changes nothing; otherwise the value is stored and SSLLib recomputed from the three. The
  // facade makes the provider of the new value at its next use.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v);

  TpcnTipoEmissao FormaEmissao() const { return FFormaEmissao; }
  void SetFormaEmissao(TpcnTipoEmissao v) { FFormaEmissao = v; }
  int FormaEmissaoCodigo() const;  // 1 for teNormal .. 9 for teOffLine
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }
  bool ExibirErroSchema() const { return FExibirErroSchema; }
  void SetExibirErroSchema(bool v) { FExibirErroSchema = v; }
  // The stored text when it holds at least one placeholder (%TAGNIVEL%, %TAG%, %ID%, %MSG%,
  // %DESCRICAO%), else the default.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(std::string_view v);
  bool RetirarAcentos() const { return FRetirarAcentos; }
  void SetRetirarAcentos(bool v) { FRetirarAcentos = v; }
  bool RetirarEspacos() const { return FRetirarEspacos; }
  void SetRetirarEspacos(bool v) { FRetirarEspacos = v; }
  bool IdentarXML() const { return FIdentarXML; }
  void SetIdentarXML(bool v) { FIdentarXML = v; }
  bool ValidarDigest() const { return FValidarDigest; }
  void SetValidarDigest(bool v) { FValidarDigest = v; }
  // The bounds of every parse of a document or an answer from outside (size, attributes per
  // element): the readers and the services take them from here, the facade's signer too. A
  // bound of 0 is corrected to its default.
  const TZeltXmlLimites& LimitesXml() const { return FLimitesXml; }
  void SetLimitesXml(const TZeltXmlLimites& v);

 protected:
  TConfiguracoes& FpConfiguracoes;

 private:
  void RecalcularSSLLib();

  TSSLLib FSSLLib = TSSLLib::libNone;
  TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
  TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  bool FRecalcularSSLLib = true;  // false only while a preset is being applied
  TpcnTipoEmissao FFormaEmissao = TpcnTipoEmissao::teNormal;
  bool FSalvar = true;
  bool FExibirErroSchema = true;
  std::string FFormatoAlerta{kFormatoAlertaPadrao};
  bool FRetirarAcentos = true;
  bool FRetirarEspacos = true;
  bool FIdentarXML = false;
  bool FValidarDigest = true;
  TZeltXmlLimites FLimitesXml;
};

class TWebServicesConf {
 public:
  explicit TWebServicesConf(TConfiguracoes& configuracoes);
  virtual ~TWebServicesConf() = default;
  TWebServicesConf(const TWebServicesConf&) = delete;
  TWebServicesConf& operator=(const TWebServicesConf&) = delete;

  // The service-address table from the file named by Arquivos.IniServicos when it is set and
  // exists (its bytes as text), else empty.
  virtual std::string LerServicosDeArquivo() const;
  // The program's built-in text named ResourceName; a missing one raises EZeltException.
  virtual std::string LerServicosDeRecurso() const;
  virtual void Assign(const TWebServicesConf& origem);
  virtual void GravarIni(TZeltIniFile& ini) const;
  virtual void LerIni(const TZeltIniFile& ini);
  // Params := the file's table, or the built-in one when the file gives nothing.
  virtual void LerParams();

  bool Visualizar() const { return FVisualizar; }
  void SetVisualizar(bool v) { FVisualizar = v; }
  const std::string& UF() const { return FUF; }
  // Only one of the 27 state abbreviations, exactly (upper case), is accepted; anything else
  // is ignored and UF and UFCodigo stay.
  void SetUF(std::string_view v);
  int UFCodigo() const { return FUFCodigo; }
  TpcnTipoAmbiente Ambiente() const { return FAmbiente; }
  void SetAmbiente(TpcnTipoAmbiente v) { FAmbiente = v; }
  int AmbienteCodigo() const;  // 1 production, 2 homologation

  // The proxy; the facade's transports read it at each request.
  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(std::string_view v);
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::string_view v);
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(std::string_view v);
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(std::string_view v);

  std::uint32_t AguardarConsultaRet() const { return FAguardarConsultaRet; }  // ms
  void SetAguardarConsultaRet(std::uint32_t v) { FAguardarConsultaRet = v; }
  int Tentativas() const { return FTentativas; }
  void SetTentativas(int v) { FTentativas = v <= 0 ? 5 : v; }                 // 0 or less becomes 5
  std::uint32_t IntervaloTentativas() const { return FIntervaloTentativas; }  // ms, >= 1000
  void SetIntervaloTentativas(std::uint32_t v) { FIntervaloTentativas = v < 1000 ? 1000 : v; }
  bool AjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
  void SetAjustaAguardaConsultaRet(bool v) { FAjustaAguardaConsultaRet = v; }
  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }

  // The service-address table text, as lines.
  const std::vector<std::string>& Params() const { return FParams; }
  void SetParams(const std::vector<std::string>& linhas) { FParams = linhas; }
  void SetParamsTexto(std::string_view texto);  // split at LF (a CR before it dropped)

  // Milliseconds each phase of an exchange may take (connecting; then silence while sending or
  // receiving); 0 or less sets none. Read from a file, a value outside 1 to kTimeOutMaximo
  // reads as kTimeOutPadrao.
  static constexpr int kTimeOutPadrao = 5000;
  static constexpr int kTimeOutMaximo = 600000;
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int v) { FTimeOut = v; }
  // Milliseconds a whole exchange may take, however the server trickles its answer; 0: four
  // times TimeOut (four times kTimeOutPadrao when TimeOut sets none). A value below 0 is
  // corrected to 0; read from a file, one above kTimeOutTotalMaximo reads as 0.
  static constexpr int kTimeOutTotalMaximo = 3600000;
  int TimeOutTotal() const { return FTimeOutTotal; }
  void SetTimeOutTotal(int v) { FTimeOutTotal = v < 0 ? 0 : v; }
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v) { FTimeOutPorThread = v; }
  const std::string& QuebradeLinha() const { return FQuebradeLinha; }
  void SetQuebradeLinha(std::string_view v);
  TTimeZoneConf& TimeZoneConf() { return FTimeZoneConf; }
  const TTimeZoneConf& TimeZoneConf() const { return FTimeZoneConf; }
  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v) { FSSLType = v; }
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(std::string_view v);

  // The authorities' CA bundle (file or folder) the server certificate must chain to; empty:
  // the shipped ICP-Brasil chain beside the system bundle. And the explicit opt-out of that
  // check (turning it off is logged as a warning).
  const std::string& CaminhoCA() const { return FCaminhoCA; }
  void SetCaminhoCA(std::string_view v);
  bool VerificarCertificadoServidor() const { return FVerificarCertificadoServidor; }
  void SetVerificarCertificadoServidor(bool v);
  // Certificates (PEM file or folder) trusted beside the shipped ICP-Brasil chain when the
  // signer of a document is judged (TDFeSSL::AvaliarCertificadoAssinante); empty: none.
  const std::string& CaminhoCAAssinatura() const { return FCaminhoCAAssinatura; }
  void SetCaminhoCAAssinatura(std::string_view v);

 protected:
  TConfiguracoes& FpConfiguracoes;

 private:
  bool FVisualizar = false;
  std::string FUF = "SP";
  int FUFCodigo = 35;
  TpcnTipoAmbiente FAmbiente = TpcnTipoAmbiente::taHomologacao;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  std::uint32_t FAguardarConsultaRet = 0;
  int FTentativas = 5;
  std::uint32_t FIntervaloTentativas = 1000;
  bool FAjustaAguardaConsultaRet = false;
  bool FSalvar = false;
  std::vector<std::string> FParams;
  int FTimeOut = kTimeOutPadrao;
  int FTimeOutTotal = 0;
  bool FTimeOutPorThread = false;
  std::string FQuebradeLinha = "|";
  TTimeZoneConf FTimeZoneConf;
  TSSLType FSSLType = TSSLType::LT_TLSv1_2;
  std::string FResourceName = "ZeltServicos";
  std::string FCaminhoCA;
  std::string FCaminhoCAAssinatura;
  bool FVerificarCertificadoServidor = true;
};

class TCertificadosConf {
 public:
  explicit TCertificadosConf(TConfiguracoes& configuracoes);
  virtual ~TCertificadosConf() = default;
  TCertificadosConf(const TCertificadosConf&) = delete;
  TCertificadosConf& operator=(const TCertificadosConf&) = delete;

  virtual void Assign(const TCertificadosConf& origem);
  virtual void GravarIni(TZeltIniFile& ini) const;
  virtual void LerIni(const TZeltIniFile& ini);

  // The certificate sources, stored as given; the facade loads from the first set of URLPFX,
  // DadosPFX, ArquivoPFX, NumeroSerie. Every change counts in VersaoCertificado.
  const std::string& URLPFX() const { return FURLPFX; }
  void SetURLPFX(std::string_view v);
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(std::string_view v);
  const std::string& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(std::string_view v);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void SetNumeroSerie(std::string_view v);  // blanks removed, upper-cased, trimmed
  // Kept scrambled in memory, the only copy; the plain value is wiped when the caller drops
  // it. Setting the password already held changes nothing and returns false.
  TSegredo Senha() const { return FSenha.Valor(); }
  bool SetSenha(std::string_view v);
  bool VerificarValidade() const { return FVerificarValidade; }
  void SetVerificarValidade(bool v) { FVerificarValidade = v; }
  // The PKCS#11 module of the A3 card (empty: the system's opensc module).
  const std::string& ModuloPKCS11() const { return FModuloPKCS11; }
  void SetModuloPKCS11(std::string_view v);
  // Grows with every change of a source, the password or the module: a certificate loaded
  // before is stale.
  std::uint64_t VersaoCertificado() const { return FVersao; }

 protected:
  TConfiguracoes& FpConfiguracoes;

 private:
  void Trocar(std::string& campo, std::string v);

  std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie, FModuloPKCS11;
  TSenhaEmbaralhada FSenha;
  bool FVerificarValidade = true;
  std::uint64_t FVersao = 0;
};

enum class TTagOrdenacaoPath : std::uint8_t { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

class TOrdenacaoPathItem {
 public:
  TTagOrdenacaoPath Item = TTagOrdenacaoPath::opNenhum;
  void Assign(const TOrdenacaoPathItem& origem) { Item = origem.Item; }
  // "(nenhum)", "CNPJ", "Modelo", "Data", "Literal"; opIE has no name of its own.
  std::string DisplayName() const;
};

// The levels of a folder, in order.
class TOrdenacaoPath : public TZeltObjectList<TOrdenacaoPathItem> {};

class TDownloadConf {
 public:
  std::string PathDownload;
  bool SepararPorNome = false;
  void Assign(const TDownloadConf& origem) { *this = origem; }
};

class TArquivosConf {
 public:
  explicit TArquivosConf(TConfiguracoes& configuracoes);
  virtual ~TArquivosConf() = default;
  TArquivosConf(const TArquivosConf&) = delete;
  TArquivosConf& operator=(const TArquivosConf&) = delete;

  virtual void Assign(const TArquivosConf& origem);
  virtual void GravarIni(TZeltIniFile& ini) const;
  virtual void LerIni(const TZeltIniFile& ini);

  // The folder of one saved file: the base (aPath, else PathSalvar) followed by the levels of
  // OrdenacaoPath (filled from the SepararPor... flags and AdicionarLiteral on the first call
  // when it is empty). data 0 means now. The folder is created with its parents.
  //   PathNFe "/x/NFe", SepararPorMes, AdicionarLiteral, model 65, 2026-12-05 -> "/x/NFe/202612/NFCe"
  virtual std::string GetPath(std::string_view aPath, std::string_view aLiteral,
                              std::string_view cnpj = {}, std::string_view ie = {},
                              TDateTime data = {}, std::string_view modeloDescr = {});
  std::string GetPathDownload(std::string_view xNome = {}, std::string_view cnpj = {},
                              std::string_view ie = {}, TDateTime data = {});
  std::string GetPathDownloadEvento(TpcnTpEvento tipoEvento, std::string_view xNome = {},
                                    std::string_view cnpj = {}, std::string_view ie = {},
                                    TDateTime data = {});

  // Paths: a Windows drive path ("C:\Docs") given here is read as the same path below the
  // program's folder, and backslashes become "/".
  // Empty: the program's folder + "Docs"; always trimmed and ended with "/".
  std::string PathSalvar() const;
  void SetPathSalvar(std::string_view v);
  // Empty: the program's folder + "Schemas"; always trimmed and ended with "/".
  std::string PathSchemas() const;
  void SetPathSchemas(std::string_view v);
  // Empty: the program's folder + WebServices.ResourceName + ".ini".
  std::string IniServicos() const;
  void SetIniServicos(std::string_view v);

  bool Salvar() const { return FSalvar; }
  void SetSalvar(bool v) { FSalvar = v; }
  bool AdicionarLiteral() const { return FAdicionarLiteral; }
  void SetAdicionarLiteral(bool v) { FAdicionarLiteral = v; }
  bool SepararPorCNPJ() const { return FSepararPorCNPJ; }
  void SetSepararPorCNPJ(bool v) { FSepararPorCNPJ = v; }
  bool SepararPorIE() const { return FSepararPorIE; }
  void SetSepararPorIE(bool v) { FSepararPorIE = v; }
  bool SepararPorModelo() const { return FSepararPorModelo; }
  void SetSepararPorModelo(bool v) { FSepararPorModelo = v; }
  bool SepararPorAno() const { return FSepararPorAno; }
  void SetSepararPorAno(bool v) { FSepararPorAno = v; }
  bool SepararPorMes() const { return FSepararPorMes; }
  void SetSepararPorMes(bool v);  // false also clears SepararPorDia
  bool SepararPorDia() const { return FSepararPorDia; }
  void SetSepararPorDia(bool v);  // true also sets SepararPorMes
  TOrdenacaoPath& OrdenacaoPath() { return FOrdenacaoPath; }
  const TOrdenacaoPath& OrdenacaoPath() const { return FOrdenacaoPath; }
  TDownloadConf& DownloadDFe() { return FDownloadDFe; }
  const TDownloadConf& DownloadDFe() const { return FDownloadDFe; }

 protected:
  // trim, end with "/" when missing, then the level's text.
  static std::string AcrescentarNivel(std::string_view pasta, std::string_view nivel);
  static void CriarPasta(const std::string& pasta);
  std::string BaseDownload(std::string_view xNome);

  TConfiguracoes& FpConfiguracoes;

 private:
  std::string FPathSalvar, FPathSchemas, FIniServicos;
  bool FSalvar = true;
  bool FAdicionarLiteral = false;
  bool FSepararPorCNPJ = false, FSepararPorIE = false, FSepararPorModelo = false;
  bool FSepararPorAno = false, FSepararPorMes = false, FSepararPorDia = false;
  TOrdenacaoPath FOrdenacaoPath;
  TDownloadConf FDownloadDFe;
};

class TRespTecConf {
 public:
  explicit TRespTecConf(TConfiguracoes& configuracoes);
  virtual ~TRespTecConf() = default;
  TRespTecConf(const TRespTecConf&) = delete;
  TRespTecConf& operator=(const TRespTecConf&) = delete;

  virtual void Assign(const TRespTecConf& origem);
  virtual void GravarIni(TZeltIniFile& ini) const;
  virtual void LerIni(const TZeltIniFile& ini);

  int IdCSRT() const { return FIdCSRT; }
  void SetIdCSRT(int v) { FIdCSRT = v; }
  // The technical-responsible security code: a secret, never logged.
  const std::string& CSRT() const { return FCSRT; }
  void SetCSRT(std::string_view v);

 protected:
  TConfiguracoes& FpConfiguracoes;

 private:
  int FIdCSRT = 0;
  std::string FCSRT;
};

class TConfiguracoes {
 public:
  // owner: the component that owns the configuration, or nullptr.
  explicit TConfiguracoes(TConfiguracoesDono* owner = nullptr);
  TConfiguracoes(TConfiguracoesDono* owner, std::string_view sessaoIni);  // names the INI section
  virtual ~TConfiguracoes();
  TConfiguracoes(const TConfiguracoes&) = delete;
  TConfiguracoes& operator=(const TConfiguracoes&) = delete;

  TConfiguracoesDono* Owner() const { return FOwner; }

  TGeralConf& Geral() { return *FGeral; }
  const TGeralConf& Geral() const { return *FGeral; }
  TWebServicesConf& WebServices() { return *FWebServices; }
  const TWebServicesConf& WebServices() const { return *FWebServices; }
  TCertificadosConf& Certificados() { return *FCertificados; }
  const TCertificadosConf& Certificados() const { return *FCertificados; }
  TArquivosConf& Arquivos() { return *FArquivos; }
  const TArquivosConf& Arquivos() const { return *FArquivos; }
  TRespTecConf& RespTec() { return *FRespTec; }
  const TRespTecConf& RespTec() const { return *FRespTec; }

  // The INI section of the document-kind settings ("NFe" for NF-e); empty writes only the
  // "DFe" and "Proxy" keys.
  const std::string& SessaoIni() const { return FSessaoIni; }
  // Key that scrambles the passwords of the INI form (empty by default).
  const std::string& ChaveCryptINI() const { return FChaveCryptINI; }
  void SetChaveCryptINI(std::string_view v) { FChaveCryptINI = std::string(v); }

  // Copies every part from another configuration, through the setters: Geral, WebServices,
  // Certificados, Arquivos, RespTec.
  virtual void Assign(const TConfiguracoes& origem);
  virtual void GravarIni(TZeltIniFile& ini) const;
  virtual void LerIni(const TZeltIniFile& ini);
  // The INI form in a file: written owner-only (mode 0600), replacing the file whole, since it
  // holds the certificate and proxy passwords; reading starts from the file's text.
  void GravarIni(const std::filesystem::path& arquivo) const;
  void LerIni(const std::filesystem::path& arquivo);

  // Every secret the settings hold (passwords, codes), for masking them out of log lines;
  // each is wiped when the list goes.
  virtual std::vector<TSegredo> Segredos() const;

  // WebServices.Params := the lines of the file; a missing file raises EZeltDFeException
  // "Arquivo de Parâmetro não encontrado: " + name.
  void LerParams(const std::filesystem::path& nomeArqParams);

 protected:
  struct TAdiarCriacao {};
  // For derived roots: the parts are made by CriarPartes, called from the derived constructor
  // so that the derived factories run.
  TConfiguracoes(TConfiguracoesDono* owner, TAdiarCriacao);
  void CriarPartes();
  void SetSessaoIni(std::string_view v) { FSessaoIni = std::string(v); }

  virtual std::unique_ptr<TGeralConf> CriarGeral();
  virtual std::unique_ptr<TWebServicesConf> CriarWebServices();
  virtual std::unique_ptr<TCertificadosConf> CriarCertificados();
  virtual std::unique_ptr<TArquivosConf> CriarArquivos();
  virtual std::unique_ptr<TRespTecConf> CriarRespTec();

 private:
  TConfiguracoesDono* FOwner;
  std::string FSessaoIni;
  std::string FChaveCryptINI;
  std::unique_ptr<TGeralConf> FGeral;
  std::unique_ptr<TWebServicesConf> FWebServices;
  std::unique_ptr<TCertificadosConf> FCertificados;
  std::unique_ptr<TArquivosConf> FArquivos;
  std::unique_ptr<TRespTecConf> FRespTec;
};

}  // namespace zelt
