// fiscal/services/nfe_status_servico.cpp
#include "fiscal/services/nfe_status_servico.hpp"

#include <cstdlib>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// "dd/mm/yyyy hh:nn:ss", empty for an unset date.
std::string DataHoraResumo(TDateTime d) {
  return d.Value() == 0 ? std::string() : d.Format("dd/mm/yyyy hh:nn:ss");
}

// Whole minutes between two civil date-times, either way round.
long long MinutosEntre(TDateTime a, TDateTime b) {
  // The division drops the seconds: 50 min 59 s counts as 50, so a test for more than 50 first
  // holds at 51 full minutes.
  return std::llabs(a.ToUnixSeconds() - b.ToUnixSeconds()) / 60;
}

}  // namespace

// ---- TConsStatServ ----

TConsStatServ::TConsStatServ(std::string AVersao, std::string ANameSpace,
                             std::string AtagGrupoMsg, bool AGerarcUF)
    : FVersao(std::move(AVersao)),
      FNameSpace(std::move(ANameSpace)),
      FtagGrupoMsg(std::move(AtagGrupoMsg)),
      FGerarcUF(AGerarcUF) {}

std::string TConsStatServ::GerarXML() const {
  // FNameSpace goes in unescaped because it is already a complete attribute, quotes included; only
  // the version is a plain value. The suffix must be repeated in the end tag or the XML is not
  // well formed.
  std::string xml = "<consStatServ" + FtagGrupoMsg + " " + FNameSpace + " versao=\"" +
                    EscaparXml(FVersao) + "\">";
  xml += "<tpAmb>" + CodigoTipoAmbiente(tpAmb) + "</tpAmb>";
  if (FGerarcUF) xml += "<cUF>" + FormatarInteiro(cUF) + "</cUF>";
  xml += "<xServ>STATUS</xServ>";
  xml += "</consStatServ" + FtagGrupoMsg + ">";
  return xml;
}

// In the pattern mm is the month and nn the minutes. The name is only as fine as one second, so
// two calls within the same second get the same name.
std::string TConsStatServ::ObterNomeArquivo(const TRelogio& relogio) {
  return relogio.Agora().Format("yyyymmddhhnnss") + "-ped-sta.xml";
}

// ---- TRetConsStatServ ----

bool TRetConsStatServ::LerXml() {
  // Both failures return before any field is assigned, so a fresh object keeps its defaults.
  if (XmlRetorno.empty()) return false;
  TZeltXmlDocument doc;
  try {
    doc.LoadFromXml(XmlRetorno);
  } catch (const EZeltException&) {
    return false;
  }
  const TZeltXmlNode raiz = doc.Root();
  // A missing element reads as empty text, which the integer reads below turn into 0.
  const auto texto = [&](std::string_view nome) {
    const TZeltXmlNode no = raiz.FindAnyNs(nome);
    return no.IsNull() ? std::string() : Trim(no.Content());
  };
  // A missing or malformed date becomes the unset date, which TratarResposta and the summary
  // recognise by its value 0.
  const auto dataHora = [&](std::string_view nome) {
    bool ok = false;
    const TDateTime d = TDateTime::FromIso(texto(nome), ok);
    return ok ? d : TDateTime();
  };
  versao = raiz.AttributeValue("versao");
  bool ok = false;
  tpAmb = AmbienteXmlDoCodigo(ok, texto("tpAmb"));
  verAplic = texto("verAplic");
  // A cStat of 0 stands for "no status read", and ConferirUFDaResposta skips its check on it.
  cStat = static_cast<int>(LerInteiroDef(texto("cStat"), 0));
  xMotivo = texto("xMotivo");
  cUF = static_cast<int>(LerInteiroDef(texto("cUF"), 0));
  dhRecbto = dataHora("dhRecbto");
  TMed = static_cast<int>(LerInteiroDef(texto("tMed"), 0));
  dhRetorno = dataHora("dhRetorno");
  xObs = texto("xObs");
  return true;
}

// ---- the SVRS host ----

bool EhEnderecoSVRS(const std::string& url) {
  std::string_view resto = url;
  // Narrows the address to its host: the scheme goes first, as its colon would otherwise end the
  // search below, then everything from the port, path, query or fragment on. With none of these
  // the rest is taken whole.
  const std::size_t esquema = resto.find("://");
  if (esquema != std::string_view::npos) resto.remove_prefix(esquema + 3);
  const std::size_t fim = resto.find_first_of("/:?#");
  const std::string host = Minusculas(resto.substr(0, fim));
  // nfe.svrs.rs.gov.br, nfce-homologacao.svrs.rs.gov.br, cad.svrs.rs.gov.br ...
  return host == "svrs.rs.gov.br" || TerminaCom(host, ".svrs.rs.gov.br");
}

// ---- TNFeStatusServico ----

TNFeStatusServico::TNFeStatusServico(TZeltNFe& owner) : TNFeWebService(owner) { Clear(); }

// The base Clear comes first because it resets FPStatus to idle. The constructor calls this too,
// so the layout and file names are set before the first call.
void TNFeStatusServico::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stNFeStatusServico;
  FPLayout = TLayOut::LayNfeStatusServico;
  ArqEnv = "ped-sta";
  ArqResp = "sta";
  Fversao.clear();
  FverAplic.clear();
  FxMotivo.clear();
  FxObs.clear();
  FcStat = 0;
  FTMed = 0;
  FdhRecbto = TDateTime();
  FdhRetorno = TDateTime();
  FtpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
}

// Relies on DefinirURL having filled or emptied Servico and SoapAction. For 4.00 they are only
// completed; the older versions replace them.
void TNFeStatusServico::DefinirServicoEAction() {
  const std::string n = NamespaceServico();
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  if (geral.VersaoDF() == TpcnVersaoDF::ve400) {
    // An action or namespace the address table gave stays.
    if (Servico.empty()) Servico = n + "NFeStatusServico4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeStatusServicoNF";
  } else if (FPConfiguracoesNFe.WebServices().UFCodigo() == 29 &&
             geral.ModeloDF() == TpcnModeloDF::moNFe && geral.VersaoDF() == TpcnVersaoDF::ve310 &&
             geral.FormaEmissao() == TpcnTipoEmissao::teNormal) {
    // UF code 29 is Bahia. Only its NF-e 3.10 in normal issuing uses this service name; a
    // contingency form or another model falls to the general case below.
    Servico = n + "NfeStatusServico";
    SoapAction = Servico + "/NfeStatusServicoNF";
  } else {
    Servico = n + "NfeStatusServico2";
    SoapAction = Servico;
  }
}

void TNFeStatusServico::PreencherIntegrador() { PreencherIntegradorComMetodo("NfeStatusServico2Soap12"); }

void TNFeStatusServico::DefinirDadosMsg() {
  TConsStatServ cons(VersaoServico, std::string("xmlns=\"") + kNameSpaceNFe + "\"", "", true);
  // Taken from the settings and not from FtpAmb and FcUF, which hold the previous answer's values
  // once a call has been read.
  cons.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  cons.cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  DadosMsg = cons.GerarXML();
}

bool TNFeStatusServico::TratarResposta() {
  // One result element name for each form the services chosen in DefinirServicoEAction may answer
  // with.
  RetWS = SepararDados(RetornoWS,
                       {"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"});
  ExigirResposta();

  TRetConsStatServ ret;
  ret.XmlRetorno = RetWS;
  // The result is not needed: after a failed parse cStat stays 0, which passes the UF check below
  // and makes this method return false.
  ret.LerXml();
  // Throws on a wrong state before any field is copied, so the fields and the settings below stay
  // unchanged.
  ConferirUFDaResposta(FPConfiguracoesNFe.WebServices().UFCodigo(), ret.cUF, ret.cStat);
  Fversao = ret.versao;
  // The reader and the component use different enums. Whatever is not homologation becomes
  // production.
  FtpAmb = ret.tpAmb == TZeltTipoAmbiente::taHomologacao ? TpcnTipoAmbiente::taHomologacao
                                                          : TpcnTipoAmbiente::taProducao;
  FverAplic = ret.verAplic;
  FcStat = ret.cStat;
  FxMotivo = ret.xMotivo;
  FcUF = ret.cUF;

  // The SVRS authorizer has stamped its answers an hour off outside summer time: when its
  // receipt time is more than 50 minutes away from ours and the state of the answer keeps no
  // summer time at that moment, the hour is taken back.
  FdhRecbto = ret.dhRecbto;
  if (EhEnderecoSVRS(URL) && ret.dhRecbto.Value() != 0) {
    // Our time is taken in the configured zone, so that two civil times are compared.
    const TDateTime agora = AgoraNoFusoConfigurado(NFe(), Relogio());
    // With 10:00 here and 11:00 in the answer the distance is 60 minutes, and the receipt time
    // becomes 10:00 unless the state is in summer time. A distance of 50 minutes or less is left
    // as clock drift.
    if (MinutosEntre(agora, ret.dhRecbto) > 50 &&
        !EstaNoHorarioDeVerao(SiglaDaUF(ret.cUF), ret.dhRecbto))
      FdhRecbto = ret.dhRecbto.IncHours(-1);
  }

  FTMed = ret.TMed;
  FdhRetorno = ret.dhRetorno;
  FxObs = ret.xObs;
  // The line break is written even when xObs is empty, so Msg is never empty after a call that was
  // read.
  Msg = FxMotivo + "\r\n" + FxObs;

  TWebServicesConf& ws = FPConfiguracoesNFe.WebServices();
  // The average time feeds the shared settings, where TNFeRetRecepcao::Executar reads its first
  // wait. It comes in seconds and is kept in milliseconds: 5 becomes 5000, and a negative one
  // counts as 0. This also happens when the service is not in operation.
  if (ws.AjustaAguardaConsultaRet())
    ws.SetAguardarConsultaRet(static_cast<std::uint32_t>(FTMed < 0 ? 0 : FTMed) * 1000u);
  // The fields above are filled whatever the status, so on false the caller can still read the
  // reason.
  return FcStat == 107;
}

// Shows the fields as stored, so Recebimento is the time after the SVRS correction.
std::string TNFeStatusServico::TextoResumo() {
  std::string r;
  r += "Versão Layout: " + Fversao + " \r\n";
  r += "Ambiente: " + CodigoTipoAmbiente(FtpAmb) + "\r\n";
  r += "Versão Aplicativo: " + FverAplic + " \r\n";
  r += "Status Código: " + FormatarInteiro(FcStat) + "\r\n";
  r += "Status Descrição: " + FxMotivo + "\r\n";
  r += "UF: " + std::string(SiglaDaUF(FcUF)) + "\r\n";
  r += "Recebimento: " + DataHoraResumo(FdhRecbto) + "\r\n";
  r += "Tempo Médio: " + FormatarInteiro(FTMed) + "\r\n";
  r += "Retorno: " + DataHoraResumo(FdhRetorno) + "\r\n";
  r += "Observação: " + FxObs + "\r\n";
  return r;
}

// The exception's own text is left out; the message is the same for every failure.
std::string TNFeStatusServico::TextoFalha(const std::exception&) {
  return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace zelt
