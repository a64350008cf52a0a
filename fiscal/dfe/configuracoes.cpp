// fiscal/dfe/configuracoes.cpp
// The configuration parts: defaults, setter rules, the INI form and the folder rule.
#include "fiscal/dfe/configuracoes.hpp"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "fiscal/dfe/ini_ordinal.hpp"
#include "fiscal/security/provedores.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/embaralhar.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/recursos.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Base64 text of a stored secret; false for text that is no Base64.
bool LerBase64(const std::string& texto, std::string& bytes) {
  // The decoded text reaches bytes only after the decoder has returned, so a failed decode leaves
  // bytes as it was. Only EZeltException is turned into false; an exception of another type still
  // passes through.
  try {
    bytes = DecodificarBase64(texto);
    return true;
  } catch (const EZeltException&) {
    return false;
  }
}

// The key for the proxy password is ChaveCryptINI, or the proxy host when that key is empty or
// blank. Trim serves the test alone: a key with text in it is used with its outer blanks. Since
// the host can be the key, a password has to be read with the same host it was written with.
std::string ChaveProxy(const TConfiguracoes& conf, std::string_view host) {
  return Trim(conf.ChaveCryptINI()).empty() ? std::string(host) : conf.ChaveCryptINI();
}

// Stores a text setting unless it holds a line break (TextoDeUmaLinha).
void DefinirTexto(std::string& campo, std::string_view v) {
  // A refused text leaves the field as it was and raises nothing, so a caller that must know
  // whether it was taken has to read the field back.
  if (TextoDeUmaLinha(v)) campo = std::string(v);
}

// A whole number of the file within [minimo, maximo], else padrao.
std::int64_t LerNaFaixa(const TZeltIniFile& ini, std::string_view secao, std::string_view chave,
                        std::int64_t atual, std::int64_t minimo, std::int64_t maximo,
                        std::int64_t padrao) {
  // An absent key returns atual as it stands, with no range check. A value outside the range is
  // replaced by padrao, not moved to the nearest bound: with the range 1 to 100 and padrao 30, a
  // stored 500 gives 30.
  if (!ini.ValueExists(secao, chave)) return atual;
  const std::int64_t n = ini.ReadInteger(secao, chave, padrao);
  return n < minimo || n > maximo ? padrao : n;
}

}  // namespace

// ---- TGeralConf ----

TGeralConf::TGeralConf(TConfiguracoes& configuracoes) : FpConfiguracoes(configuracoes) {}

// Sets the three libraries as one named set. The flag holds back RecalcularSSLLib meanwhile, since
// a half-made set matches no name: going from libOpenSSL to libWinCrypt passes through cryWinCrypt
// with httpOpenSSL, which would read as libCustom. The sets listed here and those in
// RecalcularSSLLib must stay the same.
void TGeralConf::SetSSLLib(TSSLLib v) {
  FRecalcularSSLLib = false;
  try {
    switch (v) {
      case TSSLLib::libNone:
        SetSSLCryptLib(TSSLCryptLib::cryNone);
        SetSSLHttpLib(TSSLHttpLib::httpNone);
        SetSSLXmlSignLib(TSSLXmlSignLib::xsNone);
        break;
      case TSSLLib::libOpenSSL:
        SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
        SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
        break;
      case TSSLLib::libCapicom:
        SetSSLCryptLib(TSSLCryptLib::cryCapicom);
        SetSSLHttpLib(TSSLHttpLib::httpWinINet);
        SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXmlCapicom);
        break;
      case TSSLLib::libCapicomVelmorSoap:
        SetSSLCryptLib(TSSLCryptLib::cryCapicom);
        SetSSLHttpLib(TSSLHttpLib::httpIndy);
        SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXmlCapicom);
        break;
      case TSSLLib::libWinCrypt:
        SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
        SetSSLHttpLib(TSSLHttpLib::httpWinHttp);
        SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
        break;
      // Custom names no set of its own, so the three libraries stay as they are and only the name
      // changes below.
      case TSSLLib::libCustom: break;
    }
  } catch (...) {
    // The individual setters can raise when there is an owner. The flag must go back on before the
    // exception leaves, or later calls to those setters would no longer update FSSLLib.
    FRecalcularSSLLib = true;
    throw;
  }
  FRecalcularSSLLib = true;
  FSSLLib = v;
}

// A library this build cannot serve is refused for a component's configuration (its facade
// would have to make the provider); one that no component owns stores what it is given.
void TGeralConf::SetSSLCryptLib(TSSLCryptLib v) {
  if (FpConfiguracoes.Owner() != nullptr) ConferirSSLCryptLib(v);  // raises, nothing changed
  FSSLCryptLib = v;
  RecalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib v) {
  if (FpConfiguracoes.Owner() != nullptr) ConferirSSLHttpLib(v);
  FSSLHttpLib = v;
  RecalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib v) {
  if (FpConfiguracoes.Owner() != nullptr) ConferirSSLXmlSignLib(v);
  FSSLXmlSignLib = v;
  RecalcularSSLLib();
}

// Derives FSSLLib from the three libraries after one of them changes on its own. SetSSLLib
// switches this off while it works.
void TGeralConf::RecalcularSSLLib() {
  if (!FRecalcularSSLLib) return;
  using C = TSSLCryptLib;
  using H = TSSLHttpLib;
  using X = TSSLXmlSignLib;
  const auto trio = [&](C c, H h, X x) {
    return FSSLCryptLib == c && FSSLHttpLib == h && FSSLXmlSignLib == x;
  };
  // The sets are all different, so the order of these tests has no effect. From cryOpenSSL,
  // httpOpenSSL and xsLibXml2 the name is libOpenSSL; changing just the HTTP library to
  // httpWinHttp matches no set and gives libCustom.
  if (trio(C::cryOpenSSL, H::httpOpenSSL, X::xsLibXml2))
    FSSLLib = TSSLLib::libOpenSSL;
  else if (trio(C::cryNone, H::httpNone, X::xsNone))
    FSSLLib = TSSLLib::libNone;
  else if (trio(C::cryCapicom, H::httpWinINet, X::xsMsXmlCapicom))
    FSSLLib = TSSLLib::libCapicom;
  else if (trio(C::cryCapicom, H::httpIndy, X::xsMsXmlCapicom))
    FSSLLib = TSSLLib::libCapicomVelmorSoap;
  else if (trio(C::cryWinCrypt, H::httpWinHttp, X::xsLibXml2))
    FSSLLib = TSSLLib::libWinCrypt;
  else
    FSSLLib = TSSLLib::libCustom;
}

int TGeralConf::FormaEmissaoCodigo() const {
  // The code comes as text and is turned into a number, with 0 as the fallback for text that
  // cannot be read as one.
  return static_cast<int>(LerInteiroDef(CodigoTipoEmissao(FFormaEmissao), 0));
}

void TGeralConf::SetFormatoAlerta(std::string_view v) { DefinirTexto(FFormatoAlerta, v); }

void TGeralConf::SetLimitesXml(const TZeltXmlLimites& v) {
  // A default-built object supplies the fallback values. Each bound is judged separately, so a
  // zero in one brings back only that default and cannot be used to switch the bound off.
  const TZeltXmlLimites padrao;
  FLimitesXml.TamanhoMaximo = v.TamanhoMaximo > 0 ? v.TamanhoMaximo : padrao.TamanhoMaximo;
  FLimitesXml.AtributosPorElemento =
      v.AtributosPorElemento > 0 ? v.AtributosPorElemento : padrao.AtributosPorElemento;
}

// A format without a single known marker would give the same text for each alert, so the default
// is returned in its place: "Erro" yields the default, "Erro: %MSG%" yields itself. The stored
// field is not altered, but Assign and GravarIni go through this getter and so pass on the text in
// effect.
std::string TGeralConf::FormatoAlerta() const {
  for (std::string_view marca : {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"})
    if (FFormatoAlerta.find(marca) != std::string::npos) return FFormatoAlerta;
  return std::string(kFormatoAlertaPadrao);
}

void TGeralConf::Assign(const TGeralConf& o) {
  // The named set goes first and the single libraries after it. For a custom mix the first call
  // changes no library and the next three fill it in, each deriving the name again, so the name
  // ends up matching the copied libraries. With an owner, a refused library raises here, before
  // the settings below are copied.
  SetSSLLib(o.SSLLib());
  SetSSLCryptLib(o.SSLCryptLib());
  SetSSLHttpLib(o.SSLHttpLib());
  SetSSLXmlSignLib(o.SSLXmlSignLib());
  SetFormaEmissao(o.FormaEmissao());
  SetSalvar(o.Salvar());
  SetExibirErroSchema(o.ExibirErroSchema());
  SetFormatoAlerta(o.FormatoAlerta());
  SetRetirarAcentos(o.RetirarAcentos());
  SetRetirarEspacos(o.RetirarEspacos());
  SetIdentarXML(o.IdentarXML());  // a copy keeps every setting
  SetValidarDigest(o.ValidarDigest());
  SetLimitesXml(o.LimitesXml());
}

// The library choices go to the shared "DFe" section and the other settings to the section named
// by SessaoIni. With no section name, only the shared part is written. LerIni follows the same
// split.
void TGeralConf::GravarIni(TZeltIniFile& ini) const {
  GravarOrdinal(ini, "DFe", "SSLCryptLib", FSSLCryptLib);
  GravarOrdinal(ini, "DFe", "SSLHttpLib", FSSLHttpLib);
  GravarOrdinal(ini, "DFe", "SSLXmlSignLib", FSSLXmlSignLib);
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  GravarOrdinal(ini, s, "FormaEmissao", FFormaEmissao);
  ini.WriteBool(s, "SalvarGer", FSalvar);
  ini.WriteBool(s, "ExibirErroSchema", FExibirErroSchema);
  GravarTexto(ini, s, "FormatoAlerta", FormatoAlerta());
  ini.WriteBool(s, "RetirarAcentos", FRetirarAcentos);
  ini.WriteBool(s, "RetirarEspacos", FRetirarEspacos);
  ini.WriteBool(s, "IdentarXML", FIdentarXML);
  ini.WriteBool(s, "ValidarDigest", FValidarDigest);
  ini.WriteInteger(s, "LimiteXml.TamanhoMaximo", static_cast<std::int64_t>(FLimitesXml.TamanhoMaximo));
  ini.WriteInteger(s, "LimiteXml.AtributosPorElemento",
                   static_cast<std::int64_t>(FLimitesXml.AtributosPorElemento));
}

void TGeralConf::LerIni(const TZeltIniFile& ini) {
  // The set name is not in the file: these setters derive it again from the three values read.
  // With an owner, a library the build cannot serve raises here, and the settings below are then
  // not read.
  SetSSLCryptLib(LerOrdinal(ini, "DFe", "SSLCryptLib", FSSLCryptLib, TSSLCryptLib::cryWinCrypt));
  SetSSLHttpLib(LerOrdinal(ini, "DFe", "SSLHttpLib", FSSLHttpLib, TSSLHttpLib::httpIndy));
  SetSSLXmlSignLib(
      LerOrdinal(ini, "DFe", "SSLXmlSignLib", FSSLXmlSignLib, TSSLXmlSignLib::xsLibXml2));
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  FFormaEmissao = LerOrdinal(ini, s, "FormaEmissao", FFormaEmissao, TpcnTipoEmissao::teOffLine);
  FSalvar = ini.ReadBool(s, "SalvarGer", FSalvar);
  FExibirErroSchema = ini.ReadBool(s, "ExibirErroSchema", FExibirErroSchema);
  SetFormatoAlerta(ini.ReadString(s, "FormatoAlerta", FormatoAlerta()));
  FRetirarAcentos = ini.ReadBool(s, "RetirarAcentos", FRetirarAcentos);
  FRetirarEspacos = ini.ReadBool(s, "RetirarEspacos", FRetirarEspacos);
  FIdentarXML = ini.ReadBool(s, "IdentarXML", FIdentarXML);
  FValidarDigest = ini.ReadBool(s, "ValidarDigest", FValidarDigest);
  // A bound that is no positive number keeps the one held.
  TZeltXmlLimites limites = FLimitesXml;
  // The held value serves as both the current and the fallback value, so an absent key, a 0 or a
  // negative number all end with the bound unchanged. INT32_MAX is the highest value accepted.
  const auto tamanho = static_cast<std::int64_t>(limites.TamanhoMaximo);
  limites.TamanhoMaximo = static_cast<std::size_t>(
      LerNaFaixa(ini, s, "LimiteXml.TamanhoMaximo", tamanho, 1, INT32_MAX, tamanho));
  const auto atributos = static_cast<std::int64_t>(limites.AtributosPorElemento);
  limites.AtributosPorElemento = static_cast<std::size_t>(
      LerNaFaixa(ini, s, "LimiteXml.AtributosPorElemento", atributos, 1, INT32_MAX, atributos));
  SetLimitesXml(limites);
}

// ---- TWebServicesConf ----

TWebServicesConf::TWebServicesConf(TConfiguracoes& configuracoes)
    : FpConfiguracoes(configuracoes) {}

void TWebServicesConf::SetUF(std::string_view v) {
  // An unknown UF is ignored without an error. FUF and FUFCodigo change together, so the code
  // cannot belong to another state than the text.
  const int codigo = CodigoIBGEDaUF(v);
  if (codigo <= 0) return;
  FUF = std::string(v);
  FUFCodigo = codigo;
}

int TWebServicesConf::AmbienteCodigo() const {
  return static_cast<int>(LerInteiroDef(CodigoTipoAmbiente(FAmbiente), 0));
}

void TWebServicesConf::SetProxyHost(std::string_view v) { DefinirTexto(FProxyHost, v); }
void TWebServicesConf::SetProxyPort(std::string_view v) { DefinirTexto(FProxyPort, v); }
void TWebServicesConf::SetProxyUser(std::string_view v) { DefinirTexto(FProxyUser, v); }
// Stored in Base64: any byte may stand in it.
void TWebServicesConf::SetProxyPass(std::string_view v) { FProxyPass = std::string(v); }
void TWebServicesConf::SetQuebradeLinha(std::string_view v) { DefinirTexto(FQuebradeLinha, v); }
void TWebServicesConf::SetResourceName(std::string_view v) { DefinirTexto(FResourceName, v); }
void TWebServicesConf::SetCaminhoCA(std::string_view v) { DefinirTexto(FCaminhoCA, v); }
void TWebServicesConf::SetCaminhoCAAssinatura(std::string_view v) { DefinirTexto(FCaminhoCAAssinatura, v); }

void TWebServicesConf::SetVerificarCertificadoServidor(bool v) {
  // Returning on an unchanged value keeps the warning from being repeated. Assign and LerIni both
  // go through this setter, so a copy or a file that turns the check off also reports it to the
  // owner.
  if (v == FVerificarCertificadoServidor) return;
  FVerificarCertificadoServidor = v;
  if (!v && FpConfiguracoes.Owner() != nullptr)
    FpConfiguracoes.Owner()->RegistrarAviso(
        "AVISO: a verificação do certificado do servidor HTTPS foi desativada; "
        "qualquer servidor será aceito");
}

// Replaces the whole list with the lines of the text, taking both LF and CRLF line ends. The text
// "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece, and ends as "a" and "b".
void TWebServicesConf::SetParamsTexto(std::string_view texto) {
  FParams.clear();
  if (texto.empty()) return;
  for (std::string& linha : Dividir(texto, '\n')) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    FParams.push_back(std::move(linha));
  }
  // Just one empty piece is dropped, the one after the last line break. Blank lines inside the
  // text stay and keep their positions in the list.
  if (!FParams.empty() && FParams.back().empty()) FParams.pop_back();  // the final line end
}

// Returns empty text when no regular file is found, which LerParams takes as the sign to use the
// resource.
std::string TWebServicesConf::LerServicosDeArquivo() const {
  const std::string arquivo = Trim(FpConfiguracoes.Arquivos().IniServicos());
  std::error_code ec;
  // The form with an error_code gives false for a path that cannot be examined, where the other
  // form would throw.
  if (arquivo.empty() || !std::filesystem::is_regular_file(arquivo, ec)) return {};
  return LerArquivo(arquivo);
}

std::string TWebServicesConf::LerServicosDeRecurso() const { return LerRecurso(FResourceName); }

// The file on disk takes precedence over the built-in resource. An empty file counts as no file,
// so the resource is used then as well.
void TWebServicesConf::LerParams() {
  std::string texto = LerServicosDeArquivo();
  if (texto.empty()) texto = LerServicosDeRecurso();
  SetParamsTexto(texto);
}

// The copy goes through the setters, so their rules apply: a source with an unknown or empty UF
// leaves the UF held here, and switching off the server certificate check warns this object's
// owner.
void TWebServicesConf::Assign(const TWebServicesConf& o) {
  SetResourceName(o.ResourceName());
  SetVisualizar(o.Visualizar());
  SetUF(o.UF());
  SetAmbiente(o.Ambiente());
  SetProxyHost(o.ProxyHost());
  SetProxyPass(o.ProxyPass());
  SetProxyPort(o.ProxyPort());
  SetProxyUser(o.ProxyUser());
  SetAguardarConsultaRet(o.AguardarConsultaRet());
  SetTentativas(o.Tentativas());
  SetIntervaloTentativas(o.IntervaloTentativas());
  SetAjustaAguardaConsultaRet(o.AjustaAguardaConsultaRet());
  SetSalvar(o.Salvar());
  SetQuebradeLinha(o.QuebradeLinha());
  SetSSLType(o.SSLType());
  SetTimeOut(o.TimeOut());
  SetTimeOutTotal(o.TimeOutTotal());
  SetTimeOutPorThread(o.TimeOutPorThread());
  SetParams(o.Params());
  FTimeZoneConf.Assign(o.TimeZoneConf());
  SetCaminhoCA(o.CaminhoCA());
  SetCaminhoCAAssinatura(o.CaminhoCAAssinatura());
  SetVerificarCertificadoServidor(o.VerificarCertificadoServidor());
}

// The UF, time zone, CA paths, server check and proxy are shared between sections, so they are
// written even when SessaoIni is empty. The rest needs a section name.
void TWebServicesConf::GravarIni(TZeltIniFile& ini) const {
  GravarTexto(ini, "DFe", "UF", FUF);
  GravarOrdinal(ini, "DFe", "TimeZone.Modo", FTimeZoneConf.ModoDeteccao());
  GravarTexto(ini, "DFe", "TimeZone.Str", FTimeZoneConf.TimeZoneStr());
  GravarTexto(ini, "DFe", "CaminhoCA", FCaminhoCA);
  GravarTexto(ini, "DFe", "CaminhoCAAssinatura", FCaminhoCAAssinatura);
  ini.WriteBool("DFe", "VerificarCertServidor", FVerificarCertificadoServidor);
  GravarTexto(ini, "Proxy", "Servidor", FProxyHost);
  GravarTexto(ini, "Proxy", "Porta", FProxyPort);
  GravarTexto(ini, "Proxy", "Usuario", FProxyUser);
  // Scrambling can produce bytes that do not fit on a text line, hence the Base64 around it.
  // LerIni undoes the two steps in reverse order, with the same key.
  ini.WriteString("Proxy", "Senha",
                  CodificarBase64(Embaralhar(FProxyPass, ChaveProxy(FpConfiguracoes, FProxyHost))));
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  GravarOrdinal(ini, s, "Ambiente", FAmbiente);
  ini.WriteBool(s, "SalvarWS", FSalvar);
  ini.WriteInteger(s, "Timeout", FTimeOut);
  ini.WriteBool(s, "TimeoutPorThread", FTimeOutPorThread);
  ini.WriteBool(s, "Visualizar", FVisualizar);
  ini.WriteBool(s, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  ini.WriteInteger(s, "AguardarConsultaRet", FAguardarConsultaRet);
  ini.WriteInteger(s, "IntervaloTentativas", FIntervaloTentativas);
  ini.WriteInteger(s, "Tentativas", FTentativas);
  GravarOrdinal(ini, s, "SSLType", FSSLType);
  GravarTexto(ini, s, "QuebradeLinha", FQuebradeLinha);
  ini.WriteInteger(s, "TimeoutTotal", FTimeOutTotal);
}

void TWebServicesConf::LerIni(const TZeltIniFile& ini) {
  SetUF(ini.ReadString("DFe", "UF", FUF));
  FTimeZoneConf.SetModoDeteccao(LerOrdinal(
      ini, "DFe", "TimeZone.Modo", FTimeZoneConf.ModoDeteccao(), TTimeZoneModoDeteccao::tzManual));
  FTimeZoneConf.SetTimeZoneStr(ini.ReadString("DFe", "TimeZone.Str", FTimeZoneConf.TimeZoneStr()));
  SetCaminhoCA(ini.ReadString("DFe", "CaminhoCA", FCaminhoCA));
  SetCaminhoCAAssinatura(ini.ReadString("DFe", "CaminhoCAAssinatura", FCaminhoCAAssinatura));
  SetVerificarCertificadoServidor(
      ini.ReadBool("DFe", "VerificarCertServidor", FVerificarCertificadoServidor));
  // The host must be read before the password, because ChaveProxy may use it as the key. Reading
  // "Senha" first would unscramble it with the host held from before.
  SetProxyHost(ini.ReadString("Proxy", "Servidor", FProxyHost));
  SetProxyPort(ini.ReadString("Proxy", "Porta", FProxyPort));
  SetProxyUser(ini.ReadString("Proxy", "Usuario", FProxyUser));
  // A missing password, or one that is no Base64, keeps the password held. The decoded bytes are
  // wiped once they have been used.
  if (ini.ValueExists("Proxy", "Senha")) {
    std::string bytes;
    if (LerBase64(ini.ReadString("Proxy", "Senha"), bytes))
      SetProxyPass(Embaralhar(bytes, ChaveProxy(FpConfiguracoes, FProxyHost)));
    ApagarTexto(bytes);
  }
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  FAmbiente = LerOrdinal(ini, s, "Ambiente", FAmbiente, TpcnTipoAmbiente::taHomologacao);
  FSalvar = ini.ReadBool(s, "SalvarWS", FSalvar);
  // A send must never wait for ever: a time-out that is no positive number in range reads as
  // the default.
  SetTimeOut(static_cast<int>(
      LerNaFaixa(ini, s, "Timeout", FTimeOut, 1, kTimeOutMaximo, kTimeOutPadrao)));
  // Zero is both inside the range and the fallback here, unlike the time-out above, where the
  // lowest value is 1. A stored -5 therefore reads as 0.
  SetTimeOutTotal(static_cast<int>(
      LerNaFaixa(ini, s, "TimeoutTotal", FTimeOutTotal, 0, kTimeOutTotalMaximo, 0)));
  SetTimeOutPorThread(ini.ReadBool(s, "TimeoutPorThread", FTimeOutPorThread));
  FVisualizar = ini.ReadBool(s, "Visualizar", FVisualizar);
  FAjustaAguardaConsultaRet =
      ini.ReadBool(s, "AjustaAguardaConsultaRet", FAjustaAguardaConsultaRet);
  // The check is made on the 64-bit value before narrowing. Without it, a stored -1 would become
  // 4294967295 in the unsigned field. A value out of range keeps the one held.
  const std::int64_t aguardar = ini.ReadInteger(s, "AguardarConsultaRet", FAguardarConsultaRet);
  if (aguardar >= 0 && aguardar <= UINT32_MAX)
    FAguardarConsultaRet = static_cast<std::uint32_t>(aguardar);
  const std::int64_t intervalo = ini.ReadInteger(s, "IntervaloTentativas", FIntervaloTentativas);
  if (intervalo >= 0 && intervalo <= UINT32_MAX)
    SetIntervaloTentativas(static_cast<std::uint32_t>(intervalo));
  SetTentativas(static_cast<int>(ini.ReadInteger(s, "Tentativas", FTentativas)));
  SetSSLType(LerOrdinal(ini, s, "SSLType", FSSLType, TSSLType::LT_SSHv2));
  SetQuebradeLinha(ini.ReadString(s, "QuebradeLinha", FQuebradeLinha));
}

// ---- TCertificadosConf ----

TCertificadosConf::TCertificadosConf(TConfiguracoes& configuracoes)
    : FpConfiguracoes(configuracoes) {}

// FVersao counts real changes: setting the same value again leaves it alone. Comparing it with a
// remembered number tells whether one of these certificate settings has changed since. A new
// certificate field must be set through here to be counted.
void TCertificadosConf::Trocar(std::string& campo, std::string v) {
  if (v == campo) return;
  campo = std::move(v);
  ++FVersao;
}

void TCertificadosConf::SetURLPFX(std::string_view v) {
  if (TextoDeUmaLinha(v)) Trocar(FURLPFX, std::string(v));
}
void TCertificadosConf::SetArquivoPFX(std::string_view v) {
  if (TextoDeUmaLinha(v)) Trocar(FArquivoPFX, std::string(v));
}
// Bytes, stored in Base64.
void TCertificadosConf::SetDadosPFX(std::string_view v) { Trocar(FDadosPFX, std::string(v)); }
void TCertificadosConf::SetNumeroSerie(std::string_view v) {
  // The serial number is brought to one form before it is compared, so the same number typed
  // differently does not count as a change: "0a 1b 2c" and "0A1B2C" are both stored as "0A1B2C".
  if (TextoDeUmaLinha(v)) Trocar(FNumeroSerie, Trim(Maiusculas(SubstituirTudo(v, " ", ""))));
}
void TCertificadosConf::SetModuloPKCS11(std::string_view v) {
  if (TextoDeUmaLinha(v)) Trocar(FModuloPKCS11, std::string(v));
}

// The password does not go through Trocar, as FSenha is no plain string. Definir decides whether
// the value is taken, FVersao moves only when it returns true, and the caller receives the same
// answer.
bool TCertificadosConf::SetSenha(std::string_view v) {
  if (!FSenha.Definir(v)) return false;
  ++FVersao;
  return true;
}

// FVersao is not copied, because it counts the changes of this object. The setters advance it for
// the fields that differ, so a copy over other certificate data is noticed here as well.
void TCertificadosConf::Assign(const TCertificadosConf& o) {
  SetDadosPFX(o.DadosPFX());
  SetSenha(o.Senha().Texto());
  SetNumeroSerie(o.NumeroSerie());
  SetArquivoPFX(o.ArquivoPFX());
  SetURLPFX(o.URLPFX());
  SetVerificarValidade(o.VerificarValidade());
  SetModuloPKCS11(o.ModuloPKCS11());
}

// These settings all lie in the shared "DFe" section, so they are written whatever SessaoIni
// holds.
void TCertificadosConf::GravarIni(TZeltIniFile& ini) const {
  GravarTexto(ini, "DFe", "URLPFX", FURLPFX);
  GravarTexto(ini, "DFe", "ArquivoPFX", FArquivoPFX);
  ini.WriteString("DFe", "DadosPFX", CodificarBase64(FDadosPFX));
  {
    // Without a key the scrambling leaves the password as it is: that copy is wiped too.
    const TSegredo embaralhada(Embaralhar(Senha().Texto(), FpConfiguracoes.ChaveCryptINI()));
    ini.WriteString("DFe", "Senha", CodificarBase64(embaralhada.Texto()));
  }
  GravarTexto(ini, "DFe", "NumeroSerie", FNumeroSerie);
  ini.WriteBool("DFe", "VerificarValidade", FVerificarValidade);
  GravarTexto(ini, "DFe", "ModuloPKCS11", FModuloPKCS11);
}

void TCertificadosConf::LerIni(const TZeltIniFile& ini) {
  SetURLPFX(ini.ReadString("DFe", "URLPFX", FURLPFX));
  SetArquivoPFX(ini.ReadString("DFe", "ArquivoPFX", FArquivoPFX));
  std::string bytes;
  // The buffer serves the certificate bytes and then the password. Because of the && its content
  // is used only after a successful decode, so a bad password text cannot cause the certificate
  // bytes to be taken as the password.
  if (ini.ValueExists("DFe", "DadosPFX") && LerBase64(ini.ReadString("DFe", "DadosPFX"), bytes))
    SetDadosPFX(bytes);
  if (ini.ValueExists("DFe", "Senha") && LerBase64(ini.ReadString("DFe", "Senha"), bytes)) {
    // The key here is ChaveCryptINI alone; no other value stands in for it as the host does for
    // the proxy. The key is not read from the file, so it must be set before LerIni is called.
    const TSegredo senha(Embaralhar(bytes, FpConfiguracoes.ChaveCryptINI()));
    SetSenha(senha.Texto());
  }
  ApagarTexto(bytes);
  SetNumeroSerie(ini.ReadString("DFe", "NumeroSerie", FNumeroSerie));
  FVerificarValidade = ini.ReadBool("DFe", "VerificarValidade", FVerificarValidade);
  SetModuloPKCS11(ini.ReadString("DFe", "ModuloPKCS11", FModuloPKCS11));
}

// ---- TOrdenacaoPathItem ----

std::string TOrdenacaoPathItem::DisplayName() const {
  switch (Item) {
    case TTagOrdenacaoPath::opNenhum: return "(nenhum)";
    case TTagOrdenacaoPath::opCNPJ: return "CNPJ";
    case TTagOrdenacaoPath::opModelo: return "Modelo";
    case TTagOrdenacaoPath::opData: return "Data";
    case TTagOrdenacaoPath::opLiteral: return "Literal";
    default: return "TOrdenacaoPathItem";  // the collection's default text
  }
}

// ---- TArquivosConf ----

TArquivosConf::TArquivosConf(TConfiguracoes& configuracoes) : FpConfiguracoes(configuracoes) {}

// The default is worked out at each call and not stored, so an empty field follows the program's
// folder. The separator at the end lets callers append a name directly.
std::string TArquivosConf::PathSalvar() const {
  return IncluirSeparador(FPathSalvar.empty() ? PastaDoPrograma() + "Docs" : FPathSalvar);
}

void TArquivosConf::SetPathSalvar(std::string_view v) {
  if (TextoDeUmaLinha(v)) FPathSalvar = CaminhoDaPlataforma(v);
}

std::string TArquivosConf::PathSchemas() const {
  return IncluirSeparador(FPathSchemas.empty() ? PastaDoPrograma() + "Schemas" : FPathSchemas);
}

void TArquivosConf::SetPathSchemas(std::string_view v) {
  if (TextoDeUmaLinha(v)) FPathSchemas = CaminhoDaPlataforma(v);
}

// While no path is set, the name follows the resource: a ResourceName of "Servicos" gives
// "Servicos.ini" in the program's folder.
std::string TArquivosConf::IniServicos() const {
  if (!FIniServicos.empty()) return FIniServicos;
  return PastaDoPrograma() + FpConfiguracoes.WebServices().ResourceName() + ".ini";
}

void TArquivosConf::SetIniServicos(std::string_view v) {
  if (TextoDeUmaLinha(v)) FIniServicos = CaminhoDaPlataforma(v);
}

// Together with SetSepararPorDia this keeps one rule: separation by day implies separation by
// month. Turning the month off also turns the day off, since GetPath places the day's folder
// inside the month's.
void TArquivosConf::SetSepararPorMes(bool v) {
  FSepararPorMes = v;
  if (!v) FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool v) {
  FSepararPorDia = v;
  if (v) FSepararPorMes = true;
}

// Joins one level with exactly one separator between: "/docs" and "/docs/" with "123" both give
// "/docs/123". The result has no separator after the level. An empty folder gives a path that
// starts at the separator.
std::string TArquivosConf::AcrescentarNivel(std::string_view pasta, std::string_view nivel) {
  std::string s = Trim(pasta);
  // The test for empty must come first, since back() on an empty string is undefined.
  if (s.empty() || s.back() != kSeparadorPasta) s += kSeparadorPasta;
  s += nivel;
  return s;
}

void TArquivosConf::CriarPasta(const std::string& pasta) {
  std::error_code ec;
  if (!CriarPastas(pasta, ec))
    throw EZeltDFeException("Não foi possível criar a pasta: " + pasta + " (" + ec.message() + ")");
}

// Builds a folder path level by level in the order of FOrdenacaoPath, creates it on disk and
// returns it. An empty aPath starts from PathSalvar. Asking for a path thus has a side effect and
// raises if the folder cannot be made.
std::string TArquivosConf::GetPath(std::string_view aPath, std::string_view aLiteral,
                                   std::string_view cnpj, std::string_view ie, TDateTime data,
                                   std::string_view modeloDescr) {
  std::string dir = aPath.empty() ? PathSalvar() : std::string(aPath);

  // An empty order list is filled from the flags, in the fixed order CNPJ, IE, model, date,
  // literal. The list then stays filled, and later calls follow it without looking at the CNPJ,
  // IE, model and literal flags again. The year, month and day flags are still read at each call.
  if (FOrdenacaoPath.Count() == 0) {
    if (FSepararPorCNPJ) FOrdenacaoPath.New().Item = TTagOrdenacaoPath::opCNPJ;
    if (FSepararPorIE) FOrdenacaoPath.New().Item = TTagOrdenacaoPath::opIE;
    if (FSepararPorModelo) FOrdenacaoPath.New().Item = TTagOrdenacaoPath::opModelo;
    if (FSepararPorAno || FSepararPorMes || FSepararPorDia)
      FOrdenacaoPath.New().Item = TTagOrdenacaoPath::opData;
    if (FAdicionarLiteral) FOrdenacaoPath.New().Item = TTagOrdenacaoPath::opLiteral;
  }

  TConfiguracoesDono* dono = FpConfiguracoes.Owner();
  for (const TOrdenacaoPathItem& item : FOrdenacaoPath) {
    switch (item.Item) {
      case TTagOrdenacaoPath::opCNPJ: {
        std::string numero = SomenteNumeros(cnpj);
        // With no digits in the given CNPJ, the one of the owner's certificate is used; if that
        // gives none either, the level is left out. Only digits are kept, so "12.345.678/0001-95"
        // becomes the folder "12345678000195".
        if (numero.empty() && dono != nullptr) numero = SomenteNumeros(dono->CNPJDoCertificado());
        if (!numero.empty()) dir = AcrescentarNivel(dir, numero);
        break;
      }
      case TTagOrdenacaoPath::opIE: {
        // There is no fallback for the IE: a text without digits, such as "ISENTO", adds no level.
        const std::string numero = SomenteNumeros(ie);
        if (!numero.empty()) dir = AcrescentarNivel(dir, numero);
        break;
      }
      case TTagOrdenacaoPath::opModelo: {
        // The caller's description has precedence, and the owner's model name is asked for only
        // when that is empty. The download paths rely on this, as they pass no description.
        const std::string modelo = (!modeloDescr.empty() || dono == nullptr)
                                       ? std::string(modeloDescr)
                                       : dono->NomeModeloDFe();
        dir = AcrescentarNivel(dir, modelo);
        break;
      }
      case TTagOrdenacaoPath::opData: {
        // A date of zero stands for "not given" and is replaced by the current time.
        const TDateTime d = data.Value() == 0.0 ? RelogioDoSistema().Agora() : data;
        if (FSepararPorAno) dir = AcrescentarNivel(dir, d.Format("yyyy"));
        if (FSepararPorMes) {
          // The month carries the year when there is no folder for the year, so that months of
          // different years stay apart. For 5 March 2024, all three flags give "2024/03/05", while
          // month and day without the year give "202403/05".
          dir = AcrescentarNivel(dir, d.Format(FSepararPorAno ? "mm" : "yyyymm"));
          if (FSepararPorDia) dir = AcrescentarNivel(dir, d.Format("dd"));
        }
        break;
      }
      case TTagOrdenacaoPath::opLiteral:
        // The literal is not added twice: a base path that already ends in "Down" stays as it is
        // when the literal is "Down".
        if (!aLiteral.empty() && !TerminaCom(dir, aLiteral)) dir = AcrescentarNivel(dir, aLiteral);
        break;
      case TTagOrdenacaoPath::opNenhum: break;
    }
  }

  CriarPasta(dir);
  return dir;
}

// The first use stores the current PathSalvar as the download folder, so a later change of
// PathSalvar does not move the downloads.
std::string TArquivosConf::BaseDownload(std::string_view xNome) {
  if (FDownloadDFe.PathDownload.empty()) FDownloadDFe.PathDownload = PathSalvar();
  // The name is reduced to letters and digits before it becomes a folder, so a separator inside it
  // cannot open further levels: "Loja A/B" becomes "LojaAB".
  if (FDownloadDFe.SepararPorNome && !xNome.empty())
    return AcrescentarNivel(FDownloadDFe.PathDownload, SomenteLetrasENumeros(xNome));
  return FDownloadDFe.PathDownload;
}

std::string TArquivosConf::GetPathDownload(std::string_view xNome, std::string_view cnpj,
                                           std::string_view ie, TDateTime data) {
  return GetPath(BaseDownload(xNome), "Down", cnpj, ie, data, {});
}

std::string TArquivosConf::GetPathDownloadEvento(TpcnTpEvento tipoEvento, std::string_view xNome,
                                                 std::string_view cnpj, std::string_view ie,
                                                 TDateTime data) {
  // GetPath has created the folder only as far as the "Evento" path. The level for the event type
  // is added afterwards, which is why CriarPasta has to be called a second time below.
  std::string dir = GetPath(BaseDownload(xNome), "Evento", cnpj, ie, data, {});
  if (FAdicionarLiteral) {
    dir = AcrescentarNivel(dir, NomeCurtoTpEvento(tipoEvento));
    CriarPasta(dir);
  }
  return dir;
}

// The path getters return defaults in effect, so a copy stores the source's resolved paths even
// where the source had none set.
void TArquivosConf::Assign(const TArquivosConf& o) {
  SetPathSalvar(o.PathSalvar());
  SetPathSchemas(o.PathSchemas());
  SetIniServicos(o.IniServicos());
  SetSalvar(o.Salvar());
  SetAdicionarLiteral(o.AdicionarLiteral());
  SetSepararPorCNPJ(o.SepararPorCNPJ());
  SetSepararPorIE(o.SepararPorIE());
  SetSepararPorModelo(o.SepararPorModelo());
  SetSepararPorAno(o.SepararPorAno());  // a copy keeps every setting
  SetSepararPorMes(o.SepararPorMes());
  SetSepararPorDia(o.SepararPorDia());
  FDownloadDFe.Assign(o.DownloadDFe());
  // The copied flags do not define the order of the levels once a list exists, so the list is
  // copied as well. It must be cleared first, or the source's items would be added behind the old
  // ones.
  FOrdenacaoPath.Clear();
  for (const TOrdenacaoPathItem& item : o.OrdenacaoPath()) FOrdenacaoPath.New().Assign(item);
}

// This part has no shared settings, so nothing is written without a section name. The order list
// is not written either; only the flags that can fill it are.
void TArquivosConf::GravarIni(TZeltIniFile& ini) const {
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  GravarTexto(ini, s, "PathSalvar", PathSalvar());
  GravarTexto(ini, s, "PathSchemas", PathSchemas());
  GravarTexto(ini, s, "IniServicos", IniServicos());
  ini.WriteBool(s, "SalvarArq", FSalvar);
  ini.WriteBool(s, "AdicionarLiteral", FAdicionarLiteral);
  ini.WriteBool(s, "SepararPorCNPJ", FSepararPorCNPJ);
  ini.WriteBool(s, "SepararPorIE", FSepararPorIE);
  ini.WriteBool(s, "SepararPorModelo", FSepararPorModelo);
  ini.WriteBool(s, "SepararPorAno", FSepararPorAno);
  ini.WriteBool(s, "SepararPorMes", FSepararPorMes);
  ini.WriteBool(s, "SepararPorDia", FSepararPorDia);
  GravarTexto(ini, s, "Download.PathDownload", FDownloadDFe.PathDownload);
  ini.WriteBool(s, "Download.SepararPorNome", FDownloadDFe.SepararPorNome);
}

void TArquivosConf::LerIni(const TZeltIniFile& ini) {
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  // The fallback is the path in effect, and the setter stores it. After a read, a default path is
  // therefore held as a fixed value: IniServicos, for one, no longer follows a later change of
  // ResourceName.
  SetPathSalvar(ini.ReadString(s, "PathSalvar", PathSalvar()));
  SetPathSchemas(ini.ReadString(s, "PathSchemas", PathSchemas()));
  SetIniServicos(ini.ReadString(s, "IniServicos", IniServicos()));
  FSalvar = ini.ReadBool(s, "SalvarArq", FSalvar);
  FAdicionarLiteral = ini.ReadBool(s, "AdicionarLiteral", FAdicionarLiteral);
  FSepararPorCNPJ = ini.ReadBool(s, "SepararPorCNPJ", FSepararPorCNPJ);
  FSepararPorIE = ini.ReadBool(s, "SepararPorIE", FSepararPorIE);
  FSepararPorModelo = ini.ReadBool(s, "SepararPorModelo", FSepararPorModelo);
  SetSepararPorAno(ini.ReadBool(s, "SepararPorAno", FSepararPorAno));
  // The month must be set before the day. With month 0 and day 1 in the file, this order ends with
  // both on; the reverse order would end with both off, because turning the month off clears the
  // day.
  SetSepararPorMes(ini.ReadBool(s, "SepararPorMes", FSepararPorMes));
  SetSepararPorDia(ini.ReadBool(s, "SepararPorDia", FSepararPorDia));
  FDownloadDFe.PathDownload =
      CaminhoDaPlataforma(ini.ReadString(s, "Download.PathDownload", FDownloadDFe.PathDownload));
  FDownloadDFe.SepararPorNome =
      ini.ReadBool(s, "Download.SepararPorNome", FDownloadDFe.SepararPorNome);
}

// ---- TRespTecConf ----

TRespTecConf::TRespTecConf(TConfiguracoes& configuracoes) : FpConfiguracoes(configuracoes) {}

void TRespTecConf::SetCSRT(std::string_view v) { DefinirTexto(FCSRT, v); }

void TRespTecConf::Assign(const TRespTecConf& o) {
  SetIdCSRT(o.IdCSRT());
  SetCSRT(o.CSRT());
}

void TRespTecConf::GravarIni(TZeltIniFile& ini) const {
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  ini.WriteInteger(s, "IdCSRT", FIdCSRT);
  GravarTexto(ini, s, "CSRT", FCSRT);
}

// An absent key keeps the value held, and without a section name nothing is read.
void TRespTecConf::LerIni(const TZeltIniFile& ini) {
  const std::string& s = FpConfiguracoes.SessaoIni();
  if (s.empty()) return;
  FIdCSRT = static_cast<int>(ini.ReadInteger(s, "IdCSRT", FIdCSRT));
  SetCSRT(ini.ReadString(s, "CSRT", FCSRT));
}

// ---- TConfiguracoes ----

TConfiguracoes::TConfiguracoes(TConfiguracoesDono* owner) : FOwner(owner) { CriarPartes(); }

TConfiguracoes::TConfiguracoes(TConfiguracoesDono* owner, std::string_view sessaoIni)
    : FOwner(owner) {
  // CriarPartes clears the section name, so the name can only be stored after it has run.
  CriarPartes();
  FSessaoIni = std::string(sessaoIni);
}

// Leaves the parts uncreated, so CriarPartes must run before the object is used: Assign, GravarIni
// and LerIni go straight through the part pointers. A derived class with its own factories needs
// this, since a base constructor does not reach the overrides of a class not yet constructed.
TConfiguracoes::TConfiguracoes(TConfiguracoesDono* owner, TAdiarCriacao) : FOwner(owner) {}

TConfiguracoes::~TConfiguracoes() = default;

// Each part receives a reference to this object and uses it later to reach the owner, the section
// name, the key and the other parts. Calling this again destroys the old parts with their
// settings, so references to them become invalid, and it also clears the section name and the key.
void TConfiguracoes::CriarPartes() {
  FSessaoIni.clear();
  FChaveCryptINI.clear();
  FGeral = CriarGeral();
  FWebServices = CriarWebServices();
  FCertificados = CriarCertificados();
  FArquivos = CriarArquivos();
  FRespTec = CriarRespTec();
}

std::unique_ptr<TGeralConf> TConfiguracoes::CriarGeral() {
  return std::make_unique<TGeralConf>(*this);
}
std::unique_ptr<TWebServicesConf> TConfiguracoes::CriarWebServices() {
  return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::CriarCertificados() {
  return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::CriarArquivos() {
  return std::make_unique<TArquivosConf>(*this);
}
std::unique_ptr<TRespTecConf> TConfiguracoes::CriarRespTec() {
  return std::make_unique<TRespTecConf>(*this);
}

// Only the parts are copied. The owner, the section name and ChaveCryptINI stay those of this
// object, so a copy may save to another section with another key.
void TConfiguracoes::Assign(const TConfiguracoes& o) {
  FGeral->Assign(o.Geral());
  FWebServices->Assign(o.WebServices());
  FCertificados->Assign(o.Certificados());
  FArquivos->Assign(o.Arquivos());
  FRespTec->Assign(o.RespTec());
}

void TConfiguracoes::GravarIni(TZeltIniFile& ini) const {
  FGeral->GravarIni(ini);
  FWebServices->GravarIni(ini);
  FCertificados->GravarIni(ini);
  FArquivos->GravarIni(ini);
  FRespTec->GravarIni(ini);
}

// The section name and ChaveCryptINI must be set before this call, as they decide which section is
// read and how the passwords are unscrambled. If a part raises, the parts before it keep what they
// have already read.
void TConfiguracoes::LerIni(const TZeltIniFile& ini) {
  FGeral->LerIni(ini);
  FWebServices->LerIni(ini);
  FCertificados->LerIni(ini);
  FArquivos->LerIni(ini);
  FRespTec->LerIni(ini);
}

// Starts from an empty INI object and does not load the target file first, so only the keys
// written by the parts go into the save.
void TConfiguracoes::GravarIni(const std::filesystem::path& arquivo) const {
  TZeltIniFile ini;
  GravarIni(ini);
  ini.SaveToFile(arquivo, true);
}

void TConfiguracoes::LerIni(const std::filesystem::path& arquivo) {
  TZeltIniFile ini;
  ini.LoadFromFile(arquivo);
  LerIni(ini);
}

// Gathers copies of the secrets held in three places: the certificate password, the proxy
// password, the INI key and the CSRT. An unset one still takes its place in the list, so a caller
// must be ready for empty entries. A new secret setting has to be added here too.
std::vector<TSegredo> TConfiguracoes::Segredos() const {
  std::vector<TSegredo> s;
  s.push_back(FCertificados->Senha());
  s.emplace_back(FWebServices->ProxyPass());
  s.emplace_back(FChaveCryptINI);
  s.emplace_back(FRespTec->CSRT());
  return s;
}

// Loads the service parameters from a named file and replaces the list held. A missing file raises
// here, whereas LerParams of the web services part falls back to the resource.
void TConfiguracoes::LerParams(const std::filesystem::path& nomeArqParams) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(nomeArqParams, ec))
    throw EZeltDFeException("Arquivo de Parâmetro não encontrado: " + nomeArqParams.string());
  FWebServices->SetParamsTexto(LerArquivo(nomeArqParams));
}

}  // namespace zelt
