// fiscal/xml/nfe_xml_writer_issqn.cpp
// Five smaller groups of one item: the municipal service tax ISSQN and the destination state's
// ICMS share ICMSUFDest (children of imposto), the returned tax impostoDevol and the item
// observations obsItem (children of det), and the presumed ICMS credits gCred of prod.
// Which fields ISSQN carries depends on the layout version; the callers decide whether
// ICMSUFDest and impostoDevol are written at all.
// Owns nothing beyond the detached elements it returns. Never raises: invalid city codes,
// unlisted service items (when the option asks), over-long or empty observation names and more
// than four presumed credits become alert lines, and the elements are written all the same.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

TZeltXmlNodePtr TNFeXmlWriter::GerarISSQN(int i) {
  const TISSQN& s = FNFe.Det[i].Imposto.ISSQN;
  const double versao = FNFe.infNFe.Versao;
  const Currency zero;
  if (!(s.vBC > zero || s.vAliq > zero || s.vISSQN > zero || s.cMunFG > 0 || !Trim(s.cListServ).empty()))
    return {};

  const int maxTaxa = FpUsar_tcDe4 ? 7 : 5;
  TZeltXmlNodePtr e = NovoElemento("ISSQN");
  e->AppendChild(NovoCampo(tcDe2, "U02", "vBC", 1, 15, 1, s.vBC, "Valor da Base de Cálculo do ISSQN"));
  e->AppendChild(NovoCampo(FormatoValor4ou2, "U03", "vAliq", 1, maxTaxa, 1, s.vAliq, "Alíquota"));
  e->AppendChild(NovoCampo(tcDe2, "U04", "vISSQN", 1, 15, 1, s.vISSQN,
                           "Valor do Imposto sobre Serviço de Qualquer Natureza"));
  e->AppendChild(NovoCampo(tcInt, "U05", "cMunFG", 7, 7, 1, s.cMunFG, "Código do Município FG"));
  if (!ConferirCodigoMunicipio(s.cMunFG))
    RegistrarAlerta("U05", "cMunFG", "Código do Município FG", kConteudoInvalido);

  // From 3.10 the code is written "14.01"; the service list knows the item as 1401.
  std::string item;
  if (versao >= 3.10) {
    e->AppendChild(NovoCampo(tcStr, "U06", "cListServ", 5, 5, 1, s.cListServ, "Lista Prestação de Serviços"));
    item = SubTexto(s.cListServ, 0, 2) + SubTexto(s.cListServ, 3, 2);
  } else {
    e->AppendChild(NovoCampo(tcStr, "U06", "cListServ", 3, 4, 1, s.cListServ, "Lista Prestação de Serviços"));
    item = s.cListServ;
  }
  if (Opcoes().ValidarListaServicos && !Trim(s.cListServ).empty() &&
      !ConferirItemListaServicos(static_cast<int>(LerInteiroDef(item, 0))))
    RegistrarAlerta("U06", "cListServ", "Lista Prestação de Serviços", kConteudoInvalido);

  if (versao >= 2.00 && versao < 3.00)
    e->AppendChild(NovoCampo(tcStr, "U07", "cSitTrib", 1, 1, 1, CodigoISSQNcSitTrib(s.cSitTrib),
                             "Código de Tributação do ISSQN"));
  if (versao < 3.10) return e;

  e->AppendChild(NovoCampo(tcDe2, "U07", "vDeducao", 1, 15, 0, s.vDeducao, "Valor da Dedução"));
  e->AppendChild(NovoCampo(tcDe2, "U08", "vOutro", 1, 15, 0, s.vOutro, "Valor Outras Deduções"));
  e->AppendChild(NovoCampo(tcDe2, "U09", "vDescIncond", 1, 15, 0, s.vDescIncond, "Valor Desconto Incondicionado"));
  e->AppendChild(NovoCampo(tcDe2, "U10", "vDescCond", 1, 15, 0, s.vDescCond, "Valor Desconto Condicionado"));
  e->AppendChild(NovoCampo(tcDe2, "U12", "vISSRet", 1, 15, 0, s.vISSRet, "Valor Retenção ISS"));
  e->AppendChild(NovoCampo(tcStr, "U13", "indISS", 1, 1, 1, CodigoIndISS(s.indISS),
                           "Indicador da Exigibilidade do ISS"));
  e->AppendChild(NovoCampo(tcStr, "U14", "cServico", 1, 20, 0, s.cServico, "Código do Serviço"));
  e->AppendChild(NovoCampo(tcInt, "U15", "cMun", 1, 7, 0, s.cMun, "Código IBGE do município"));
  e->AppendChild(NovoCampo(tcInt, "U16", "cPais", 1, 4, 0, s.cPais, "Código do País"));
  e->AppendChild(NovoCampo(tcStr, "U17", "nProcesso", 1, 30, 0, s.nProcesso, "Número do Processo"));
  e->AppendChild(NovoCampo(tcStr, "U18", "indIncentivo", 1, 1, 1, CodigoIndIncentivo(s.indIncentivo),
                           "Indicador de Incentivo Fiscal"));
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarICMSUFDest(int i) {
  const TICMSUFDest& d = FNFe.Det[i].Imposto.ICMSUFDest;
  const int maxTaxa = FpUsar_tcDe4 ? 7 : 5;
  TZeltXmlNodePtr e = NovoElemento("ICMSUFDest");
  e->AppendChild(NovoCampo(tcDe2, "NA03", "vBCUFDest", 1, 15, 1, d.vBCUFDest,
                           "Valor da BC do ICMS na UF do destinatário"));
  if (FNFe.infNFe.Versao >= 4.00)
    e->AppendChild(NovoCampo(tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 1, d.vBCFCPUFDest,
                             "Valor da BC do ICMS na UF do destinatário"));
  e->AppendChild(NovoCampo(FormatoValor4ou2, "NA05", "pFCPUFDest", 1, maxTaxa, 1, d.pFCPUFDest,
                           "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza"));
  e->AppendChild(NovoCampo(FormatoValor4ou2, "NA07", "pICMSUFDest", 1, maxTaxa, 1, d.pICMSUFDest,
                           "Alíquota interna da UF do destinatário"));
  // The interstate rate is one of a few fixed values and keeps two decimals in every version.
  e->AppendChild(NovoCampo(tcDe2, "NA09", "pICMSInter", 1, 5, 1, d.pICMSInter,
                           "Alíquota interestadual das UF envolvidas"));
  e->AppendChild(NovoCampo(FormatoValor4ou2, "NA11", "pICMSInterPart", 1, maxTaxa, 1, d.pICMSInterPart,
                           "Percentual provisório de partilha entre os Estados"));
  e->AppendChild(NovoCampo(tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, d.vFCPUFDest,
                           "Valor do ICMS realtivo ao Fundo de Combate à Pobreza"));
  e->AppendChild(NovoCampo(tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, d.vICMSUFDest,
                           "Valor do ICMS de partilha para a UF do destinatário"));
  e->AppendChild(NovoCampo(tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, d.vICMSUFRemet,
                           "Valor do ICMS de partilha para a UF do remetente"));
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarImpostoDevol(int i) {
  const TDetCollectionItem& item = FNFe.Det[i];
  TZeltXmlNodePtr e = NovoElemento("impostoDevol");
  // A percentage up to 100, two decimals in every version.
  e->AppendChild(NovoCampo(tcDe2, "U51", "pDevol", 1, 5, 1, item.pDevol, "Percentual da Mercadoria Devolvida"));
  TZeltXmlNode ipi = e->AppendChild(NovoElemento("IPI"));
  ipi.AppendChild(NovoCampo(tcDe2, "U61", "vIPIDevol", 1, 15, 1, item.vIPIDevol, "Valor do IPI Devolvido"));
  return e;
}

namespace {

// obsCont and obsFisco of an item share one shape: the field name as an attribute (written as
// stored), the text as the only child.
struct TIdsObsItem {
  std::string_view tag;
  std::string_view idCampo;
  std::string_view idTexto;
};

TZeltXmlNodePtr GerarObservacaoDoItem(TNFeXmlWriter& w, const TobsItem& obs, const TIdsObsItem& ids) {
  TZeltXmlNodePtr e = w.NovoElemento(ids.tag);
  w.DefinirAtributo(e.Get(), "xCampo", obs.xCampo);
  const std::size_t tamanho = ComprimentoTexto(Trim(obs.xCampo));
  if (tamanho > 20)
    w.RegistrarAlerta(ids.idCampo, "xCampo", "Identificação do Campo", "Tamanho maior que o máximo permitido");
  else if (tamanho == 0)
    w.RegistrarAlerta(ids.idCampo, "xCampo", "Identificação do Campo", kNenhumValor);
  e->AppendChild(w.NovoCampo(tcStr, ids.idTexto, "xTexto", 1, 60, 1, obs.xTexto, "Conteúdo do Campo"));
  return e;
}

}  // namespace

TZeltXmlNodePtr TNFeXmlWriter::GerarObsContItem(const TobsItem& obs) {
  return GerarObservacaoDoItem(*this, obs, {"obsCont", "VA03", "VA04"});
}

TZeltXmlNodePtr TNFeXmlWriter::GerarObsFiscoItem(const TobsItem& obs) {
  return GerarObservacaoDoItem(*this, obs, {"obsFisco", "VA06", "VA07"});
}

TZeltXmlNodePtr TNFeXmlWriter::GerarObsItem(int i) {
  const TDetCollectionItem& item = FNFe.Det[i];
  const bool temCont = !Trim(item.obsCont.xTexto).empty();
  const bool temFisco = !Trim(item.obsFisco.xTexto).empty();
  if (!temCont && !temFisco) return {};

  TZeltXmlNodePtr e = NovoElemento("obsItem");
  if (temCont) e->AppendChild(GerarObsContItem(item.obsCont));
  if (temFisco) e->AppendChild(GerarObsFiscoItem(item.obsFisco));
  return e;
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarGCred(int i) {
  const TCredPresumidoCollection& lista = FNFe.Det[i].Prod.CredPresumido;
  const int maxTaxa = FpUsar_tcDe4 ? 7 : 5;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TCredPresumidoCollectionItem& c : lista) {
    TZeltXmlNodePtr e = NovoElemento("gCred");
    e->AppendChild(NovoCampo(tcStr, "I05h", "cCredPresumido", 8, 10, 1, c.cCredPresumido,
                             "Código de Benefício Fiscal de Crédito Presumido na UF aplicado ao item"));
    e->AppendChild(NovoCampo(FormatoValor4ou2, "I05i", "pCredPresumido", 1, maxTaxa, 1, c.pCredPresumido,
                             "Percentual do Crédito Presumido"));
    e->AppendChild(NovoCampo(tcDe2, "I05j", "vCredPresumido", 1, 15, 1, c.vCredPresumido,
                             "Valor do Crédito Presumido"));
    result.push_back(std::move(e));
  }
  if (lista.Count() > 4)
    RegistrarAlerta("I05g", "gCred", "Quantidade de Documento Fiscal", MaximoOcorrencias(4));
  return result;
}

}  // namespace zelt
