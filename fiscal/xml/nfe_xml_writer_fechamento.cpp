// fiscal/xml/nfe_xml_writer_fechamento.cpp
// The groups that close infNFe: intermediary (infIntermed), additional information (infAdic
// with obsCont, obsFisco and procRef), export (exporta), purchase (compra), sugar-cane supply
// (cana with forDia and deduc) and the technical responsible (infRespTec, with the CSRT hash
// over the document's access key); also gCompraGov, which the ide group appends, and the
// protocol protNFe of a processed document.
// Owns nothing beyond the detached elements it returns. Never raises: rule breaches, invalid
// states, an invalid CNPJ of the technical responsible, the xCampo checks and the count limits
// become alert lines and every item is still written. protNFe takes the protocol values as
// they stand, unfiltered and unchecked.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/dfe_conversao.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

// obsCont and obsFisco share one shape: the limit alert first, then one element per item with
// the attribute xCampo as given (its checks look at the trimmed text) and the field xTexto.
template <class Lista>
std::vector<TZeltXmlNodePtr> GerarObservacoes(TNFeXmlWriter& w, const Lista& lista,
                                              std::string_view tag, std::string_view idLimite,
                                              std::string_view descricao,
                                              std::string_view idCampo, std::string_view idTexto) {
  // The limit alert comes before those of the items, so it is recorded ahead of them. Ten items
  // pass; eleven give the alert and eleven elements.
  if (lista.Count() > 10) w.RegistrarAlerta(idLimite, tag, descricao, MaximoOcorrencias(10));
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const auto& item : lista) {
    TZeltXmlNodePtr e = w.NovoElemento(tag);
    // The attribute takes the text untrimmed. A name with outer blanks keeps them here, although
    // the checks below do not count them.
    w.DefinirAtributo(e.Get(), "xCampo", item.xCampo);
    const std::string xCampo = Trim(item.xCampo);
    // Twenty is still allowed and 21 brings the alert. A text of blanks only trims to empty,
    // passes this test and is caught by the next one, so an item gets at most one of the two
    // alerts.
    if (ComprimentoTexto(xCampo) > 20)
      w.RegistrarAlerta(idCampo, "xCampo", "Identificação do Campo", "Tamanho maior que o máximo permitido");
    if (xCampo.empty())
      w.RegistrarAlerta(idCampo, "xCampo", "Identificação do Campo", kNenhumValor);
    e->AppendChild(w.NovoCampo(tcStr, idTexto, "xTexto", 1, 60, 1, item.xTexto, "Conteúdo do Campo"));
    result.push_back(std::move(e));
  }
  return result;
}

}  // namespace

// The layout is tested before the data: a 3.10 document gets no infIntermed even if the
// intermediary is filled in. From 4.00 either of the two values opens the group, and then both
// fields are handed to NovoCampo.
TZeltXmlNodePtr TNFeXmlWriter::GerarInfIntermed() {
  const TinfIntermed& t = FNFe.infIntermed;
  if (!APartirDe(FNFe.infNFe.Versao, 4.00)) return {};
  if (EmBranco(t.CNPJ) && EmBranco(t.idCadIntTran)) return {};

  TZeltXmlNodePtr e = NovoElemento("infIntermed");
  e->AppendChild(NovoCampo(tcStr, "YB02", "CNPJ", 14, 14, 1, t.CNPJ, "CNPJ do Intermediador da Transação"));
  e->AppendChild(NovoCampo(tcStr, "YB03", "idCadIntTran", 2, 60, 1, t.idCadIntTran,
                           "Nome do usuário ou identificação do perfil do vendedor no site do intermediador"));
  return e;
}

// Opens infAdic when at least one of five sources has content: the two texts or one of the three
// lists. The test must cover everything appended below; a new child left out of it would be lost
// whenever it is the only content.
TZeltXmlNodePtr TNFeXmlWriter::GerarInfAdic() {
  const TInfAdic& t = FNFe.InfAdic;
  if (EmBranco(t.infAdFisco) && EmBranco(t.infCpl) && t.obsCont.Count() == 0 && t.obsFisco.Count() == 0 &&
      t.procRef.Count() == 0)
    return {};

  TZeltXmlNodePtr e = NovoElemento("infAdic");
  e->AppendChild(NovoCampo(tcStr, "Z02", "infAdFisco", 1, 2000, 0, t.infAdFisco,
                           "Informações adicionais de interesse do Fisco"));
  e->AppendChild(NovoCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, t.infCpl,
                           "Informações complementares de interesse do Contribuinte"));
  // The three lists follow the texts in this order, which is the order in the XML. Each method
  // reads its own list from the model and returns an empty vector if there is nothing in it.
  e->AppendChildren(GerarObsCont());
  e->AppendChildren(GerarObsFisco());
  e->AppendChildren(GerarProcRef());
  return e;
}

// Supplies the list, tag, ids and description for the taxpayer's remarks; the limit and the checks
// are in GerarObservacoes and apply to obsFisco as well.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarObsCont() {
  return GerarObservacoes(*this, FNFe.InfAdic.obsCont, "obsCont", "Z04",
                          "Observações de interesse do Contribuite", "ZO5", "Z06");
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarObsFisco() {
  return GerarObservacoes(*this, FNFe.InfAdic.obsFisco, "obsFisco", "Z07",
                          "Observações de interesse do Fisco", "ZO8", "Z09");
}

// One procRef per process in list order, with no test for repeated processes. The limit alert is
// recorded after the elements are built, unlike in GerarObservacoes, GerarForDia and GerarDeduc,
// where it comes first.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarProcRef() {
  const TprocRefCollection& lista = FNFe.InfAdic.procRef;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TprocRefCollectionItem& p : lista) {
    TZeltXmlNodePtr e = NovoElemento("procRef");
    e->AppendChild(NovoCampo(tcStr, "Z11", "nProc", 1, 60, 1, p.nProc,
                             "Identificador do processo ou ato concessório"));
    e->AppendChild(NovoCampo(tcStr, "Z12", "indProc", 1, 1, 1, CodigoIndicadorProcesso(p.indProc),
                             "Indicador da origem do processo"));
    // The type of act is left out for taNenhum, so such an entry ends at indProc.
    if (p.tpAto != TtpAto::taNenhum)
      e->AppendChild(NovoCampo(tcStr, "Z13", "tpAto", 2, 2, 0, CodigoTpAto(p.tpAto), "Tipo do Ato Concessório"));
    result.push_back(std::move(e));
  }
  // 100 processes pass; 101 give one alert and 101 elements.
  if (lista.Count() > 100)
    RegistrarAlerta("Z10", "procRef", "Processo referenciado", MaximoOcorrencias(100));
  return result;
}

// Writes exporta in one of two forms, each with its own model fields. Below 3.10 it reads UFembarq
// and xLocEmbarq, from 3.10 on UFSaidaPais, xLocExporta and xLocDespacho. Nothing is carried over
// between them: a 4.00 document with only UFembarq filled gets no exporta.
TZeltXmlNodePtr TNFeXmlWriter::GerarExporta() {
  const TExporta& t = FNFe.exporta;
  constexpr std::string_view kDescricaoUF = "Sigla da UF onde ocorrerá o embarque dos produtos";
  constexpr std::string_view kDescricaoLocal = "Local onde ocorrerá o embarque dos produtos";

  if (!APartirDe(FNFe.infNFe.Versao, 3.10)) {
    if (EmBranco(t.UFembarq) && EmBranco(t.xLocEmbarq)) return {};
    TZeltXmlNodePtr e = NovoElemento("exporta");
    e->AppendChild(NovoCampo(tcStr, "ZA02", "UFEmbarq", 2, 2, 1, t.UFembarq, kDescricaoUF));
    // The state goes to ConferirUF as the model has it, not trimmed first as in GerarComb. The
    // alert names the element of this layout, so tag and alert must be changed together.
    if (!ConferirUF(t.UFembarq)) RegistrarAlerta("ZA02", "UFEmbarq", kDescricaoUF, kConteudoInvalido);
    e->AppendChild(NovoCampo(tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, t.xLocEmbarq, kDescricaoLocal));
    return e;
  }

  // xLocDespacho is not part of this test: a dispatch place alone does not open the group.
  if (EmBranco(t.UFSaidaPais) && EmBranco(t.xLocExporta)) return {};
  TZeltXmlNodePtr e = NovoElemento("exporta");
  e->AppendChild(NovoCampo(tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, t.UFSaidaPais, kDescricaoUF));
  if (!ConferirUF(t.UFSaidaPais)) RegistrarAlerta("ZA02", "UFSaidaPais", kDescricaoUF, kConteudoInvalido);
  e->AppendChild(NovoCampo(tcStr, "ZA03", "xLocExporta", 1, 60, 1, t.xLocExporta, kDescricaoLocal));
  e->AppendChild(NovoCampo(tcStr, "ZA04", "xLocDespacho", 1, 60, 0, t.xLocDespacho, "Local de Despacho"));
  return e;
}

// One of the three references is enough to open the group; with all three blank the result is an
// empty pointer.
TZeltXmlNodePtr TNFeXmlWriter::GerarCompra() {
  const TCompra& t = FNFe.compra;
  if (EmBranco(t.xNEmp) && EmBranco(t.xPed) && EmBranco(t.xCont)) return {};

  TZeltXmlNodePtr e = NovoElemento("compra");
  e->AppendChild(NovoCampo(tcStr, "ZB02", "xNEmp", 1, 22, 0, t.xNEmp, "Nota de Empenho"));
  e->AppendChild(NovoCampo(tcStr, "ZB03", "xPed", 1, 60, 0, t.xPed, "Pedido"));
  e->AppendChild(NovoCampo(tcStr, "ZB04", "xCont", 1, 60, 0, t.xCont, "Contrato"));
  return e;
}

// Opens the group when the harvest, the reference month, a daily supply or a deduction is present.
// The totals do not count: quantities and amounts without one of those four give no cana.
TZeltXmlNodePtr TNFeXmlWriter::GerarCana() {
  const Tcana& t = FNFe.cana;
  if (EmBranco(t.safra) && EmBranco(t.ref) && t.fordia.Count() == 0 && t.deduc.Count() == 0) return {};

  TZeltXmlNodePtr e = NovoElemento("cana");
  e->AppendChild(NovoCampo(tcStr, "ZC02", "safra", 4, 9, 0, t.safra, "Identificação da safra"));
  e->AppendChild(NovoCampo(tcStr, "ZC03", "ref", 4, 9, 0, t.ref, "Mês e ano de referência"));
  // The daily supplies must stay between ref and the quantity totals, and the deductions between
  // those totals and the amounts, because the layout fixes the order of the children.
  e->AppendChildren(GerarForDia());
  // The totals come from the model as they stand. They are not added up from forDia or deduc, nor
  // is vLiqFor derived from vFor and vTotDed, so whoever fills the model has to keep them
  // consistent.
  e->AppendChild(NovoCampo(tcDe10, "ZC07", "qTotMes", 1, 21, 1, t.qTotMes, "Quantidade Total do Mês"));
  e->AppendChild(NovoCampo(tcDe10, "ZC08", "qTotAnt", 1, 21, 1, t.qTotAnt, "Quantidade Total Anterior"));
  e->AppendChild(NovoCampo(tcDe10, "ZC09", "qTotGer", 1, 21, 1, t.qTotGer, "Quantidade Total Geral"));
  e->AppendChildren(GerarDeduc());
  e->AppendChild(NovoCampo(tcDe2, "ZC13", "vFor", 1, 15, 1, t.vFor, "Valor dos Fornecimentos"));
  e->AppendChild(NovoCampo(tcDe2, "ZC14", "vTotDed", 1, 15, 1, t.vTotDed, "Valor Total da Dedução"));
  e->AppendChild(NovoCampo(tcDe2, "ZC15", "vLiqFor", 1, 15, 1, t.vLiqFor, "Valor Líquido dos Fornecimentos"));
  return e;
}

std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarForDia() {
  const TForDiaCollection& lista = FNFe.cana.fordia;
  // One entry per day of the longest month: 31 pass, 32 give an alert ending in "Máximo 31" and 32
  // elements.
  if (lista.Count() > 31)
    RegistrarAlerta("ZC04", "forDia", "Grupo de Fornecimento diário de cana",
                    MaximoOcorrencias(31));
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TForDiaCollectionItem& d : lista) {
    TZeltXmlNodePtr e = NovoElemento("forDia");
    // The day is an attribute of forDia and the quantity its child. Entries are not merged: two
    // for day 5 give two forDia elements, both with dia 5.
    e->SetAttribute("dia", FormatarInteiro(d.dia));
    e->AppendChild(NovoCampo(tcDe10, "ZC06", "qtde", 11, 21, 1, d.qtde, "Quantidade"));
    result.push_back(std::move(e));
  }
  return result;
}

// One deduc per deduction in list order, after the limit check: ten pass, eleven bring the alert
// and are all returned.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarDeduc() {
  const TDeducCollection& lista = FNFe.cana.deduc;
  if (lista.Count() > 10)
    RegistrarAlerta("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições",
                    MaximoOcorrencias(10));
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TDeducCollectionItem& d : lista) {
    TZeltXmlNodePtr e = NovoElemento("deduc");
    e->AppendChild(NovoCampo(tcStr, "ZC11", "xDed", 1, 60, 1, d.xDed, "Descrição da Dedução"));
    e->AppendChild(NovoCampo(tcDe2, "ZC12", "vDed", 1, 15, 1, d.vDed, "Valor da Dedução"));
    result.push_back(std::move(e));
  }
  return result;
}

// The CNPJ decides alone: if it is empty, contact, e-mail, telephone and the CSRT pair are all
// left out, even with a CSRT configured. FpChaveNFe must already hold the access key of the
// document when this runs, because the hash below is taken from it.
TZeltXmlNodePtr TNFeXmlWriter::GerarInfRespTec() {
  const TinfRespTec& t = FNFe.infRespTec;
  if (t.CNPJ.empty()) return {};

  TZeltXmlNodePtr e = NovoElemento("infRespTec");
  e->AppendChild(NoCNPJ("#82", t.CNPJ, 1058, true));
  e->AppendChild(NovoCampo(tcStr, "#083", "xContato", 2, 60, 1, t.xContato, "Nome da pessoa a ser contatada"));
  e->AppendChild(NovoCampo(tcStr, "#084", "email", 6, 60, 1, t.email, "Endereço de E-mail"));
  e->AppendChild(NovoCampo(tcStr, "#085", "fone", 7, 12, 1, t.fone, "Telefone"));
  // The hash binds the software maker's secret to this very document: it is taken over the
  // access key of this run, never over values kept in the model.
  if (FIdCSRT != 0 && !FCSRT.empty()) {
    // Identifier and hash go together: if the id is zero or the token empty, neither is written
    // and the group ends at fone.
    e->AppendChild(NovoCampo(TZeltTipoCampo::tcInt, "#086", "idCSRT", 2, 2, 1, FIdCSRT,
                             "Identificador do código de segurança do responsável técnico"));
    // The token itself does not go into the XML; it serves only as input to the hash, whose field
    // has a fixed length of 28.
    e->AppendChild(NovoCampo(tcStr, "#087", "hashCSRT", 28, 28, 1, HashDoCSRT(FCSRT, FpChaveNFe),
                             "Hash do token do código de segurança do responsável técnico"));
  }
  return e;
}

// All three values are required: a reduction above zero, a kind of government entity and a kind of
// operation. With a reduction of 0, or with either kind at its none value, the result is an empty
// pointer and no alert is recorded.
TZeltXmlNodePtr TNFeXmlWriter::GerarGCompraGov() {
  const TgCompraGov& t = FNFe.Ide.gCompraGov;
  if (!(t.pRedutor > 0) || t.tpEnteGov == TtpEnteGov::tcgNenhum || t.tpOperGov == TtpOperGov::togNenhum)
    return {};

  TZeltXmlNodePtr e = NovoElemento("gCompraGov");
  e->AppendChild(NovoCampo(tcStr, "B32", "tpEnteGov", 1, 1, 1, TextoTpEnteGov(t.tpEnteGov),
                           "Tipo de Ente governamental"));
  e->AppendChild(NovoCampo(TZeltTipoCampo::tcDe4, "B33", "pRedutor", 1, 7, 1, t.pRedutor,
                           "Percentual de redução de aliquota em compra governamental"));
  e->AppendChild(NovoCampo(tcStr, "B32", "tpOperGov", 1, 1, 1, TextoTpOperGov(t.tpOperGov),
                           "Tipo de Operação com o ente governamental"));
  return e;
}

// Has no test for the presence of a protocol and returns an element in every case, so the caller
// decides whether the document has been processed.
TZeltXmlNodePtr TNFeXmlWriter::GerarProtNFe() {
  const TProcNFe& p = FNFe.procNFe;
  const double versao = FNFe.infNFe.Versao;

  TZeltXmlNodePtr prot = NovoElemento("protNFe");
  // Two decimals and a dot, whatever way the version was typed: 3.1 gives 3.10 and 4 gives 4.00.
  prot->SetAttribute("versao", FormatarDecimal(versao, 2, '.'));
  // infProt is attached first, and the node returned by AppendChild is the one filho writes into.
  // The calls to filho below therefore set the order of the children.
  TZeltXmlNode inf = prot->AppendChild(NovoElemento("infProt"));
  auto filho = [&](std::string_view tag, std::string_view texto) {
    DefinirTexto(inf.AppendChild(NovoElemento(tag)), texto);
  };
  filho("tpAmb", CodigoTipoAmbiente(p.tpAmb));
  filho("verAplic", p.verAplic);
  // The key is the one stored with the protocol, not FpChaveNFe, which the CSRT hash uses.
  filho("chNFe", p.chNFe);
  // Layouts from 3.10 on carry the UTC offset in the receipt time. A 2.00 document takes the other
  // path, through ToIsoDateTime.
  filho("dhRecbto", APartirDe(versao, 3.10) ? DataHoraComOffsetDoEmitente(p.dhRecbto)
                                            : p.dhRecbto.ToIsoDateTime());
  filho("nProt", p.nProt);
  filho("digVal", p.digVal);
  filho("cStat", FormatarInteiro(p.cStat));
  filho("xMotivo", p.xMotivo);
  return prot;
}

}  // namespace zelt
