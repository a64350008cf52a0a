// fiscal/services/nfe_consulta_cadastro.cpp
#include "fiscal/services/nfe_consulta_cadastro.hpp"

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/xml_base.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// Registries answer CNPJs and CPFs without their left zeros now and then.
std::string CNPJCompleto(std::string v) {
  // Thirteen digits such as 1234567000195 become 01234567000195. An empty value stays empty, so a
  // missing CNPJ does not turn into fourteen zeros.
  return !v.empty() && v.size() < 14 ? CompletarEsquerda(v, 14, '0') : v;
}
std::string CPFCompleto(std::string v) {
  // The same rule for the 11 digits of a CPF: 123456789 becomes 00123456789.
  return !v.empty() && v.size() <= 10 ? CompletarEsquerda(v, 11, '0') : v;
}

// These helpers look children up by name whatever their namespace, so the reading does not depend
// on the prefix a registry uses.
std::string Texto(TZeltXmlNode pai, std::string_view nome) { return TextoDoNo(pai.FindAnyNs(nome)); }
int Inteiro(TZeltXmlNode pai, std::string_view nome) { return InteiroDoNo(pai.FindAnyNs(nome)); }
// Reads a date alone; dhCons, which also has a time, is read separately as tcDatHor.
TDateTime Data(TZeltXmlNode pai, std::string_view nome) {
  return DataHoraDoNo(pai.FindAnyNs(nome), TZeltTipoCampo::tcDat);
}

}  // namespace

// ---- TConsCad ----

std::string TConsCad::GerarXML() const {
  std::string xml = std::string("<ConsCad xmlns=\"") + kNameSpaceNFe + "\" versao=\"" +
                    EscaparXml(Versao) + "\"><infCons><xServ>CONS-CAD</xServ>";
  xml += "<UF>" + EscaparXml(UF) + "</UF>";
  // Exactly one identification is written, in this order of preference: IE, CNPJ, CPF. With all
  // three empty the request still gets a CPF element, an empty one.
  if (!IE.empty())
    xml += "<IE>" + EscaparXml(IE) + "</IE>";
  else if (!CNPJ.empty())
    xml += "<CNPJ>" + EscaparXml(CNPJ) + "</CNPJ>";
  else
    xml += "<CPF>" + EscaparXml(CPF) + "</CPF>";
  return xml + "</infCons></ConsCad>";
}

// ---- TRetConsCad ----

bool TRetConsCad::LerXml() {
  // False means an empty text or one that raised while being read. A document that loads but has
  // no infCons gives true, with the version read and no registrations.
  if (XmlRetorno.empty()) return false;
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(XmlRetorno);
    const TZeltXmlNode raiz = doc.Root();
    if (!raiz) return true;
    versao = ValorDoAtributo(raiz, "versao");
    // Emptied before the items are read, so that reading again does not add to the earlier list.
    InfCad.Clear();
    const TZeltXmlNode inf = raiz.FindAnyNs("infCons");
    if (!inf) return true;
    CNPJ = CNPJCompleto(Texto(inf, "CNPJ"));
    CPF = CPFCompleto(Texto(inf, "CPF"));
    verAplic = Texto(inf, "verAplic");
    cStat = Inteiro(inf, "cStat");
    xMotivo = Texto(inf, "xMotivo");
    UF = Texto(inf, "UF");
    IE = Texto(inf, "IE");
    dhCons = DataHoraDoNo(inf.FindAnyNs("dhCons"), TZeltTipoCampo::tcDatHor);
    cUF = Inteiro(inf, "cUF");
    // Each infCad becomes an item of its own, since one taxpayer can have several registrations.
    // Without any, the list stays empty.
    for (TZeltXmlNode c : inf.FindAllAnyNs("infCad")) {
      TInfCadCollectionItem& item = InfCad.New();
      item.CNPJ = CNPJCompleto(Texto(c, "CNPJ"));
      item.CPF = CPFCompleto(Texto(c, "CPF"));
      item.IE = Texto(c, "IE");
      item.UF = Texto(c, "UF");
      item.cSit = Inteiro(c, "cSit");
      item.indCredNFe = Inteiro(c, "indCredNFe");
      item.indCredCTe = Inteiro(c, "indCredCTe");
      item.xNome = Texto(c, "xNome");
      item.xFant = Texto(c, "xFant");
      item.xRegApur = Texto(c, "xRegApur");
      item.CNAE = Inteiro(c, "CNAE");
      item.dIniAtiv = Data(c, "dIniAtiv");
      item.dUltSit = Data(c, "dUltSit");
      item.dBaixa = Data(c, "dBaixa");
      item.IEUnica = Texto(c, "IEUnica");
      item.IEAtual = Texto(c, "IEAtual");
      // The address group is optional; without it the address fields of the item keep their
      // initial values.
      if (const TZeltXmlNode e = c.FindAnyNs("ender")) {
        item.xLgr = Texto(e, "xLgr");
        item.nro = Texto(e, "nro");
        item.xCpl = Texto(e, "xCpl");
        item.xBairro = Texto(e, "xBairro");
        item.cMun = Inteiro(e, "cMun");
        item.xMun = Texto(e, "xMun");
        item.CEP = Texto(e, "CEP");
      }
    }
    return true;
  } catch (const std::exception&) {
    return false;  // what was read so far stays
  }
}

// ---- TNFeConsultaCadastro ----

TNFeConsultaCadastro::TNFeConsultaCadastro(TZeltNFe& owner) : TNFeWebService(owner) { Clear(); }

// The results go back to their initial state and the state code to the configured one. The query
// itself (FUF, FIE, FCNPJ, FCPF) is not touched.
void TNFeConsultaCadastro::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stNFeCadastro;
  FPLayout = TLayOut::LayNfeCadastro;
  ArqEnv = "ped-cad";
  ArqResp = "cad";
  FverAplic.clear();
  FxMotivo.clear();
  Fversao.clear();
  FcStat = 0;
  FDhCons = TDateTime();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  FRetConsCad = TRetConsCad();
}

// The three setters keep at most one identification filled: a value given here empties the other
// two. An empty value clears only its own field, so SetCNPJ with a number followed by SetIE with
// an empty text still asks by CNPJ.
void TNFeConsultaCadastro::SetIE(std::string_view v) {
  FIE = std::string(v);
  if (FIE.empty()) return;
  FCNPJ.clear();
  FCPF.clear();
}

void TNFeConsultaCadastro::SetCNPJ(std::string_view v) {
  FCNPJ = std::string(v);
  if (FCNPJ.empty()) return;
  FIE.clear();
  FCPF.clear();
}

void TNFeConsultaCadastro::SetCPF(std::string_view v) {
  FCPF = std::string(v);
  if (FCPF.empty()) return;
  FIE.clear();
  FCNPJ.clear();
}

// Asked both for the body element and for the message wrapper, which have to agree for the body to
// be well nested. The state may be given in small letters.
bool TNFeConsultaCadastro::EhMatoGrosso400() const {
  return FPConfiguracoesNFe.Geral().VersaoDF() == TpcnVersaoDF::ve400 &&
         MaiusculasAscii(FUF) == "MT";
}

void TNFeConsultaCadastro::PrepararChamada() {
  TNFeWebService::PrepararChamada();
  // Kept so that EncerrarChamada can put it back, because the change below is meant for this call
  // alone.
  FOldBodyElement = BodyElement;
  if (EhMatoGrosso400()) BodyElement = "consultaCadastro";
}

void TNFeConsultaCadastro::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  const TConfiguracoesNFe& c = FPConfiguracoesNFe;
  double versao = NumeroVersaoDF(c.Geral().VersaoDF());
  // The configured state is stored in FUF, not just used here: the message, the header's cUF and
  // the check of the answer read FUF afterwards. It also stays for later calls.
  if (FUF.empty()) FUF = c.WebServices().UF();
  // The registry of the state asked: its section, whatever state the shop is in.
  NFe().LerServicoDeParams(NFe().GetNomeModeloDFe(), FUF, c.WebServices().Ambiente(),
                           NomeServicoDoLayOut(FPLayout), versao, URL, Servico, SoapAction);
  VersaoServico = FormatarDecimal(versao, 2);
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
  const std::string n = NamespaceServico();
  if (FPConfiguracoesNFe.Geral().VersaoDF() == TpcnVersaoDF::ve400) {
    // An action or namespace the address table gave stays.
    if (Servico.empty()) Servico = n + "CadConsultaCadastro4";
    // Follows Servico, so a namespace from the address table also shapes the default action.
    if (SoapAction.empty()) SoapAction = Servico + "/consultaCadastro";
  } else {
    // Below 4.00 both values are replaced, whatever the address table gave.
    Servico = n + "CadConsultaCadastro2";
    SoapAction = Servico;
  }
}

void TNFeConsultaCadastro::PreencherIntegrador() { PreencherIntegradorComMetodo("CadConsultaCadastro2Soap12"); }

// Needs VersaoServico, and FUF when the caller left it empty, from DefinirURL, so it has to run
// after it.
void TNFeConsultaCadastro::DefinirDadosMsg() {
  TConsCad cons;
  cons.UF = FUF;
  cons.IE = FIE;
  cons.CNPJ = FCNPJ;
  cons.CPF = FCPF;
  cons.Versao = VersaoServico;
  DadosMsg = cons.GerarXML();
  // Mato Grosso's body reads consultaCadastro > nfeDadosMsg > ConsCad.
  if (EhMatoGrosso400()) DadosMsg = "<nfeDadosMsg>" + DadosMsg + "</nfeDadosMsg>";
}

std::string TNFeConsultaCadastro::MontarUF() {
  // Converted from the letters of the state asked. FcUF would not do here: Clear sets it to the
  // configured state, and the registry asked may be another's.
  return "<cUF>" + FormatarInteiro(CodigoIBGEDaUF(MaiusculasAscii(FUF))) + "</cUF>";
}

// Reads the answer into FRetConsCad, checks its state and then copies the general fields. The
// registrations found stay in FRetConsCad.InfCad.
bool TNFeConsultaCadastro::TratarResposta() {
  RetWS = SepararDados(RetornoWS, {"consultaCadastroResult", "consultaCadastro2Result",
                                   "nfeResultMsg", "consultaCadastro4Result"});
  ExigirResposta();

  // A new object, because LerXml can return before it empties the list, and registrations of an
  // earlier answer would remain.
  FRetConsCad = TRetConsCad();
  FRetConsCad.XmlRetorno = RetWS;
  FRetConsCad.LerXml();
  // Compared with the state asked, and done before the fields are copied, so an exception here
  // leaves them without this answer's values.
  ConferirUFDaResposta(CodigoIBGEDaUF(MaiusculasAscii(FUF)), FRetConsCad.cUF, FRetConsCad.cStat);
  Fversao = FRetConsCad.versao;
  FverAplic = FRetConsCad.verAplic;
  FcStat = FRetConsCad.cStat;
  FxMotivo = FRetConsCad.xMotivo;
  FDhCons = FRetConsCad.dhCons;
  FcUF = FRetConsCad.cUF;
  Msg = FxMotivo;
  // These two statuses alone count as success. With any other the method returns false, but the
  // fields and Msg still report the answer.
  return FcStat == 111 || FcStat == 112;
}

std::string TNFeConsultaCadastro::TextoResumo() {
  std::string r;
  r += "Versão Layout: " + Fversao + " \r\n";
  r += "Versão Aplicativo: " + FverAplic + " \r\n";
  r += "Status Código: " + FormatarInteiro(FcStat) + " \r\n";
  r += "Status Descrição: " + FxMotivo + " \r\n";
  r += "UF: " + UFDoCodigoIBGE(FcUF) + " \r\n";
  // An unset time is shown as nothing after the label.
  r += "Consulta: " + (FDhCons.IsUnset() ? std::string() : FDhCons.Format("dd/mm/yyyy hh:nn:ss")) +
       " \r\n";
  return r;
}

void TNFeConsultaCadastro::EncerrarChamada() {
  TNFeWebService::EncerrarChamada();
  // Gives back the element name saved by PrepararChamada, so the Mato Grosso name does not remain
  // in the object once the call is over.
  BodyElement = FOldBodyElement;
}

}  // namespace zelt
