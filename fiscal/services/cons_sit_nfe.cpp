// fiscal/services/cons_sit_nfe.cpp
#include "fiscal/services/cons_sit_nfe.hpp"

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/xml_base.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

// Writes the situation query and reads its answer in one pass from the root. The answer's own
// fields come first, because its cStat then decides whether the protocol and the cancellation
// group are read; the events are read whatever the status. The small helpers join the search by
// local name with the conversion to text, number or date, and a conversion that throws ends the
// whole reading.
std::string Texto(TZeltXmlNode pai, std::string_view nome) { return TextoDoNo(pai.FindAnyNs(nome)); }
int Inteiro(TZeltXmlNode pai, std::string_view nome) { return InteiroDoNo(pai.FindAnyNs(nome)); }
TDateTime DataHora(TZeltXmlNode pai, std::string_view nome) {
  return DataHoraDoNo(pai.FindAnyNs(nome), TZeltTipoCampo::tcDatHor);
}
// The ok flag is not passed on: the caller gets the value the conversion returns, also for a code
// it does not know.
TpcnTipoAmbiente Ambiente(TZeltXmlNode pai) {
  bool ok = false;
  return TipoAmbienteDoCodigo(ok, Texto(pai, "tpAmb"));
}

bool UmDe(int v, std::initializer_list<int> codigos) {
  for (int c : codigos)
    if (v == c) return true;
  return false;
}

}  // namespace

// ---- TConsSitNFe ----

std::string TConsSitNFe::GerarXML() const {
  // The key and the version come from the caller and are escaped, so a stray "<" or "&" cannot
  // break the message.
  return std::string("<consSitNFe xmlns=\"") + kNameSpaceNFe + "\" versao=\"" + EscaparXml(Versao) +
         "\"><tpAmb>" + CodigoTipoAmbiente(tpAmb) + "</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
         EscaparXml(chNFe) + "</chNFe></consSitNFe>";
}

std::string TConsSitNFe::ObterNomeArquivo() const { return CaracteresDaChave(chNFe) + "-ped-sit.xml"; }

// ---- TRetConsSitNFe ----

TRetConsSitNFe::TRetConsSitNFe(const std::string& Versao)
    : protNFe(Versao, std::string("xmlns=\"") + kNameSpaceNFe + "\"", "nfeProc", "NFe") {}

bool TRetConsSitNFe::LerXml() {
  if (XmlRetorno.empty()) return false;
  try {
    TZeltXmlDocument doc;
    doc.LoadFromXml(XmlRetorno);
    const TZeltXmlNode raiz = doc.Root();
    if (!raiz) return false;

    versao = ValorDoAtributo(raiz, "versao");
    verAplic = Texto(raiz, "verAplic");
    tpAmb = Ambiente(raiz);
    cUF = Inteiro(raiz, "cUF");
    nRec = Texto(raiz, "nRec");
    cStat = Inteiro(raiz, "cStat");
    xMotivo = Texto(raiz, "xMotivo");
    dhRecbto = DataHora(raiz, "dhRecbto");
    chNfe = Texto(raiz, "chNFe");

    // Three codes, 101, 151 and 155, are also in the cancellation list below, so such an answer
    // can fill both groups. 100, 104 and 150 lead to the protocol only, and 217 to neither.
    if (UmDe(cStat, {100, 101, 104, 150, 151, 155})) {
      if (const TZeltXmlNode prot = raiz.FindAnyNs("protNFe")) {
        XMLprotNFe = prot.OuterXml();
        const TZeltXmlNode inf = prot.FindAnyNs("infProt");
        bool ok = false;
        protNFe.tpAmb = AmbienteXmlDoCodigo(ok, Texto(inf, "tpAmb"));
        protNFe.verAplic = Texto(inf, "verAplic");
        protNFe.chDFe = Texto(inf, "chNFe");
        protNFe.dhRecbto = DataHora(inf, "dhRecbto");
        protNFe.nProt = Texto(inf, "nProt");
        protNFe.digVal = Texto(inf, "digVal");
        protNFe.cStat = Inteiro(inf, "cStat");
        protNFe.xMotivo = Texto(inf, "xMotivo");
        protNFe.cMsg = Inteiro(inf, "cMsg");
        protNFe.xMsg = Texto(inf, "xMsg");
      }
    }

    // Reset before the test, so that on a reused object an earlier cancellation's status is not
    // taken for one in this answer. Only cStat is reset; the other fields of the group keep their
    // values.
    retCancNFe.cStat = 0;
    if (UmDe(cStat, {101, 151, 155})) {
      const TZeltXmlNode canc = raiz.FindAnyNs("retCancNFe");
      // One test covers both a missing retCancNFe and one without infCanc, since the search goes
      // through canc either way.
      if (const TZeltXmlNode inf = canc.FindAnyNs("infCanc")) {
        retCancNFe.versao = ValorDoAtributo(canc, "versao");
        retCancNFe.tpAmb = Ambiente(inf);
        retCancNFe.verAplic = Texto(inf, "verAplic");
        retCancNFe.cStat = Inteiro(inf, "cStat");
        retCancNFe.xMotivo = Texto(inf, "xMotivo");
        retCancNFe.cUF = Inteiro(inf, "cUF");
        retCancNFe.chNFE = Texto(inf, "chNFe");
        retCancNFe.dhRecbto = DataHora(inf, "dhRecbto");
        retCancNFe.nProt = Texto(inf, "nProt");
      }
    }

    // Emptied first, so that reading again does not list the events twice.
    procEventoNFe.Clear();
    for (TZeltXmlNode e : raiz.FindAllAnyNs("procEventoNFe")) {
      // The item joins the list before it is read. Its reader gets the event's element as a text
      // of its own and parses it as a separate document, with the same text kept in XML.
      TRetEventoNFe& ev = procEventoNFe.New().RetEventoNFe;
      ev.XmlRetorno = e.OuterXml();
      ev.XML = ev.XmlRetorno;
      ev.LerXml();
    }
    return true;
  } catch (const std::exception&) {
    return false;  // what was read so far stays
  }
}

}  // namespace zelt
