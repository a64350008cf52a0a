// fiscal/xml/nfe_xml_writer_itens.cpp
// The items of the NF-e writer: one det per item with its product (prod) and the product's
// repeated groups (NVE, import declarations DI with their additions adi, export details
// detExport, traced batches rastro). The item's taxes and the special product groups (vehicle,
// medicine, weapon, fuel, presumed credits, returned tax, observations, referenced document)
// are written by their own files and only called here, at their places in the layout.
// Writes back into the borrowed model: a blank cEAN or cEANTrib of a 4.00 document issued
// after 2018-12-01 becomes "SEM GTIN". Nothing here raises: failed checks and occurrence
// limits are alert lines, and every item is still written.
#include <string>

#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/zelt_validador.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

using TC = TZeltTipoCampo;

// Both the text written for a blank barcode and the value that the barcode check lets pass; the
// two uses must stay equal, or the writer would raise alerts on its own default.
constexpr std::string_view kSemGTIN = "SEM GTIN";
constexpr std::string_view kDescricaoHomologacao =
    "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

}  // namespace

// Builds the det elements in model order and returns them detached. The order of the calls in the
// loop is the order of the elements in the XML, so a new group has to be called at its place in
// the layout.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarDet() {
  std::vector<TZeltXmlNodePtr> dets;
  const int n = FNFe.Det.Count();
  dets.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // This view is const, but GerarProd opens the same item for writing and may change its two
    // barcodes. The fields read here after that call are not among those it touches.
    const TDetCollectionItem& item = FNFe.Det[static_cast<std::size_t>(i)];
    auto det = NovoElemento("det");
    // The number comes from the model, not from the loop index, so gaps or repeats in the model
    // appear unchanged in the XML.
    det->SetAttribute("nItem", std::to_string(item.Prod.nItem));
    det->AppendChild(GerarProd(i));
    det->AppendChild(GerarImposto(i));
    // GerarImpostoDevol always builds its element, so the decision falls here, and on the
    // percentage alone: a returned IPI amount with pDevol at zero is not written.
    if (item.pDevol > Currency()) det->AppendChild(GerarImpostoDevol(i));
    det->AppendChild(NovoCampo(TC::tcStr, "V01", "infAdProd", 1, 500, 0, item.infAdProd,
                               "Informações adicionais do Produto"));
    det->AppendChild(GerarObsItem(i));
    det->AppendChild(NovoCampo(TC::tcDe2, "V01", "vItem", 1, 15, 0, item.vItem, "Valor total do Item"));
    det->AppendChild(GerarDFeReferenciado(item.DFeReferenciado));
    dets.push_back(std::move(det));
  }
  // Checked once after the loop: 990 items pass, 991 give one alert and are all returned.
  if (n > 990) RegistrarAlerta("H02", "nItem", "Numero do item", MaximoOcorrencias(990));
  return dets;
}

// Writes the product in layout order, with the repeated groups called in between. The reference is
// not const because the barcode rule below stores its text in the model.
TZeltXmlNodePtr TNFeXmlWriter::GerarProd(int i) {
  TDetCollectionItem& item = FNFe.Det[static_cast<std::size_t>(i)];
  TProd& p = item.Prod;
  const double versao = FNFe.infNFe.Versao;
  const bool de400 = versao >= 4.00;

  // From 4.00 the authority wants "SEM GTIN" rather than an empty barcode; the text goes into
  // the model too, so a regeneration after signing writes the very same bytes.
  const bool regraGTIN = de400 && FNFe.Ide.dEmi.DateOf() > TDateTime::EncodeDate(2018, 12, 1);
  // The date is compared without its time and must be later than the limit: an issue at 23:00 on
  // 2018-12-01 is still outside the rule, one at 00:00 on 2018-12-02 is inside. A code that is
  // already filled is never replaced.
  auto aplicarRegraGTIN = [&](std::string& codigo) {
    if (regraGTIN && EmBranco(codigo)) codigo = std::string(kSemGTIN);
  };
  // ConferirGTIN answers with a message, and an empty one means that the code passed; otherwise
  // the message itself becomes the alert text. Blank codes and the "SEM GTIN" text are skipped,
  // since neither is a number to verify.
  auto conferirGTIN = [&](const std::string& codigo, std::string_view id, std::string_view tag,
                          std::string_view descricao) {
    const std::string gtin = Trim(codigo);
    if (gtin.empty() || gtin == kSemGTIN) return;
    const std::string msg = ConferirGTIN(gtin);
    if (!msg.empty()) RegistrarAlerta(id, tag, descricao, msg);
  };

  auto prod = NovoElemento("prod");
  prod->AppendChild(NovoCampo(TC::tcStr, "I02", "cProd", 1, 60, 1, p.cProd, "Código do produto ou serviço"));

  // The order matters: the rule first, so that the field below already reads the replaced text,
  // and the check last, on what was written.
  aplicarRegraGTIN(p.cEAN);
  // Minimum length 0 with occurrence 1: the tag is required although its content may be blank, as
  // in documents outside the rule above.
  prod->AppendChild(NovoCampo(TC::tcStr, "I03", "cEAN", 0, 14, 1, p.cEAN, "Código de Barra do Item"));
  conferirGTIN(p.cEAN, "I03", "cEAN", "Código de Barra do Item");
  prod->AppendChild(NovoCampo(TC::tcStr, "I03a", "cBarra", 3, 30, 0, p.cBarra,
                              "Código de Barras próprio ou de terceiros"));

  // The authority refuses a homologation NFC-e whose first item lacks this exact text.
  const bool descricaoHomologacao = p.nItem == 1 && FNFe.Ide.modelo == 65 &&
                                    FNFe.Ide.tpAmb == TpcnTipoAmbiente::taHomologacao;
  // The replacement goes only into the XML; p.xProd keeps the real description, unlike the
  // barcodes, which are changed in the model. The first item is recognised by its stored number,
  // not by its index.
  prod->AppendChild(NovoCampo(TC::tcStr, "I04", "xProd", 1, 120, 1,
                              descricaoHomologacao ? std::string(kDescricaoHomologacao) : p.xProd,
                              "Descrição do Produto ou Serviço"));
  // The code is optional before layout 2.00 and required from it on.
  prod->AppendChild(NovoCampo(TC::tcStr, "I05", "NCM", 2, 8, versao >= 2.00 ? 1 : 0, p.NCM, "Código NCM"));
  prod->AppendChildren(GerarNVE(i));

  // The stored code may carry punctuation: "28.038.00" becomes "2803800", the seven digits that
  // the field asks for. Emptiness is judged on the digits, so a value made of dots alone counts as
  // not informed.
  const std::string cest = SomenteNumeros(p.CEST);
  if (de400) {
    // The scale indicator and the manufacturer's CNPJ depend on the CEST: without one they are
    // left out even if the model has them. The benefit code and the presumed credits below don't
    // depend on it.
    if (!cest.empty()) {
      prod->AppendChild(NovoCampo(TC::tcStr, "I05c", "CEST", 7, 7, 1, cest,
                                  "Código Identificador da Substitução Tributária"));
      prod->AppendChild(NovoCampo(TC::tcStr, "I05d", "indEscala", 1, 1, 0, CodigoIndEscala(p.indEscala),
                                  "Indicador de Escala de Produção"));
      prod->AppendChild(NovoCampo(TC::tcStr, "I05e", "CNPJFab", 14, 14, 0, p.CNPJFab,
                                  "CNPJ do Fabricante da Mercadoria"));
    }
    prod->AppendChild(NovoCampo(TC::tcStr, "I05f", "cBenef", 8, 10, 0, p.cBenef,
                                "Código de Benefício Fiscal na UF aplicado ao item"));
    prod->AppendChildren(GerarGCred(i));
  } else {
    // Older layouts take the CEST as an optional field with its own id, and none of its
    // companions.
    prod->AppendChild(NovoCampo(TC::tcStr, "I05w", "CEST", 7, 7, 0, cest,
                                "Código Identificador da Substitução Tributária"));
  }

  prod->AppendChild(NovoCampo(TC::tcStr, "I06", "EXTIPI", 2, 3, 0, p.EXTIPI, "EX_TIPI"));
  // Punctuation is removed first, so "5.102" goes out as "5102" and meets the fixed length of
  // four.
  prod->AppendChild(NovoCampo(TC::tcEsp, "I08", "CFOP", 4, 4, 1, SomenteNumeros(p.CFOP), "CFOP"));
  prod->AppendChild(NovoCampo(TC::tcStr, "I09", "uCom", 1, 6, 1, p.uCom, "Unidade Comercial"));
  prod->AppendChild(NovoCampo(TC::tcDe4, "I10", "qCom", 0, 15, 1, p.qCom, "Quantidade Comercial"));
  prod->AppendChild(NovoCampo(FormatoValor10ou4, "I10a", "vUnCom", 0, 21, 1, p.vUnCom,
                              "Valor Unitário de Comercialização"));
  prod->AppendChild(NovoCampo(TC::tcDe2, "I11", "vProd", 0, 15, 1, p.vProd,
                              "Valor Total Bruto dos Produtos ou Serviços"));

  // The taxable barcode gets the rule on its own: a blank one becomes "SEM GTIN" even when cEAN
  // holds a real code, and nothing is copied from one to the other.
  aplicarRegraGTIN(p.cEANTrib);
  prod->AppendChild(NovoCampo(TC::tcStr, "I12", "cEANTrib", 0, 14, 1, p.cEANTrib,
                              "Código de Barra do Item Tributação"));
  conferirGTIN(p.cEANTrib, "I12", "cEANTrib", "Código de Barra do Item Tributação");
  prod->AppendChild(NovoCampo(TC::tcStr, "I12a", "cBarraTrib", 3, 30, 0, p.cBarraTrib,
                              "Código de Barras próprio ou de terceiros (Tributação)"));
  prod->AppendChild(NovoCampo(TC::tcStr, "I13", "uTrib", 1, 6, 1, p.uTrib, "Unidade Tributável"));
  prod->AppendChild(NovoCampo(TC::tcDe4, "I14", "qTrib", 0, 15, 1, p.qTrib, "Quantidade Tributável"));
  prod->AppendChild(NovoCampo(FormatoValor10ou4, "I14a", "vUnTrib", 0, 21, 1, p.vUnTrib,
                              "Valor unitário de Tributação"));
  // Freight, insurance, discount and other expenses are optional, in contrast to the gross value
  // above, which is required.
  prod->AppendChild(NovoCampo(TC::tcDe2, "I15", "vFrete", 0, 15, 0, p.vFrete, "Valor Total do Frete"));
  prod->AppendChild(NovoCampo(TC::tcDe2, "I16", "vSeg", 0, 15, 0, p.vSeg, "Valor Total do Seguro"));
  prod->AppendChild(NovoCampo(TC::tcDe2, "I17", "vDesc", 0, 15, 0, p.vDesc, "Valor do desconto"));
  prod->AppendChild(NovoCampo(TC::tcDe2, "I17a", "vOutro", 0, 15, 0, p.vOutro, "Outras Despesas Acessórias"));
  if (versao >= 2.00)
    prod->AppendChild(NovoCampo(TC::tcStr, "I17b", "indTot", 1, 1, 1, CodigoIndicadorTotal(p.IndTot),
                                "Indicador de soma no total da NFe"));
  // Only a "yes" is written. Any other state of the indicator leaves the tag out, so a "no" in the
  // model can't be told from an uninformed one in the XML.
  if (de400 && p.indBemMovelUsado == TIndicadorEx::tieSim)
    prod->AppendChild(NovoCampo(TC::tcStr, "I17c", "indBemMovelUsado", 1, 1, 1,
                                CodigoIndicadorEx(p.indBemMovelUsado),
                                "Indicador de fornecimento de bem móvel usado"));

  prod->AppendChildren(GerarDI(i));
  prod->AppendChildren(GerarDetExport(i));
  prod->AppendChild(NovoCampo(TC::tcStr, "I30", "xPed", 1, 15, 0, p.xPed, "Pedido"));
  // The item number is stored as text in the model and reduced to its digits before its length of
  // one to six is applied.
  prod->AppendChild(NovoCampo(TC::tcStr, "I31", "nItemPed", 1, 6, 0, SomenteNumeros(p.nItemPed),
                              "Item do Pedido de Compra da DI – adição"));
  prod->AppendChild(NovoCampo(TC::tcStr, "I70", "nFCI", 36, 36, 0, p.nFCI, "Número de Controle da FCI"));
  // GerarRastro has no version test of its own; this condition is what keeps batches out of older
  // layouts.
  if (de400) prod->AppendChildren(GerarRastro(i));

  // The special groups are called without a condition here. Vehicle and fuel come back as one
  // element, medicines and weapons as lists, hence the two append calls.
  prod->AppendChild(GerarVeicProd(i));
  prod->AppendChildren(GerarMed(i));
  prod->AppendChildren(GerarArma(i));
  prod->AppendChild(GerarComb(i));

  prod->AppendChild(NovoCampo(TC::tcStr, "L109", "nRECOPI", 20, 20, 0, p.nRECOPI, "Número do RECOPI"));
  // The field is optional, so a blank number is not checked. A number that fails has already been
  // appended and stays in the XML.
  if (!EmBranco(p.nRECOPI) && !ConferirNumeroRECOPI(p.nRECOPI))
    RegistrarAlerta("L109", "nRECOPI", "Número do RECOPI", kConteudoInvalido);

  return prod;
}

// Unlike the other lists of the product, this one returns plain fields without a group around
// them, so the result goes directly under prod.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarNVE(int i) {
  const TNVECollection& lista = FNFe.Det[static_cast<std::size_t>(i)].Prod.NVE;
  constexpr std::string_view kDescricao = "Nomenclatura de Valor Aduaneiro e Estatística";
  std::vector<TZeltXmlNodePtr> nves;
  for (const TNVECollectionItem& nve : lista) {
    nves.push_back(NovoCampo(TC::tcStr, "I05a", "NVE", 6, 6, 0, nve.NVE, kDescricao));
    if (!ConferirNVE(nve.NVE)) RegistrarAlerta("I05a", "NVE", kDescricao, kConteudoInvalido);
  }
  // Eight codes pass; a ninth adds one alert for the list, besides those for single invalid codes,
  // and is still returned.
  if (lista.Count() > 8) RegistrarAlerta("I05a", "NVE", "Numero do item", MaximoOcorrencias(8));
  return nves;
}

// Builds one DI per import declaration, with its additions nested inside. The loop runs by index
// because GerarAdi needs the position of the declaration to find its list.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarDI(int i) {
  const TDICollection& lista = FNFe.Det[static_cast<std::size_t>(i)].Prod.DI;
  const bool de300 = FNFe.infNFe.Versao >= 3.00;
  std::vector<TZeltXmlNodePtr> dis;
  for (int j = 0; j < lista.Count(); ++j) {
    const TDICollectionItem& di = lista[static_cast<std::size_t>(j)];
    auto e = NovoElemento("DI");
    constexpr std::string_view kDescNDI = "Numero do Documento de Importação DI/DSI/DA";
    // The number is appended before it is checked, and the alert comes only if both accepted forms
    // fail, so a match with either is enough.
    e->AppendChild(NovoCampo(TC::tcStr, "I19", "nDI", 1, 15, 1, di.nDi, kDescNDI));
    // Both the plain number and the number with its check digit are in use.
    if (!ConferirNumeroDI(di.nDi) && !ConferirNumeroDIComDigito(di.nDi))
      RegistrarAlerta("I19", "nDI", kDescNDI, kConteudoInvalido);
    e->AppendChild(NovoCampo(TC::tcDat, "I20", "dDI", 10, 10, 1, di.dDi, "Data de registro da DI/DSI/DA"));
    e->AppendChild(NovoCampo(TC::tcStr, "I21", "xLocDesemb", 1, 60, 1, di.xLocDesemb, "Local de Desembaraço"));
    constexpr std::string_view kDescUFDesemb = "Sigla da UF onde ocorreu o Desembaraço Aduaneiro";
    e->AppendChild(NovoCampo(TC::tcStr, "I22", "UFDesemb", 2, 2, 1, di.UFDesemb, kDescUFDesemb));
    if (!ConferirUF(di.UFDesemb)) RegistrarAlerta("I22", "UFDesemb", kDescUFDesemb, kConteudoInvalido);
    e->AppendChild(NovoCampo(TC::tcDat, "I23", "dDesemb", 10, 10, 1, di.dDesemb, "Data do Desembaraço Aduaneiro"));
    // The 3.00 fields belong between the clearance date and the exporter; moving this block would
    // change the element order.
    if (de300) {
      e->AppendChild(NovoCampo(TC::tcStr, "I23a", "tpViaTransp", 2, 2, 1, CodigoTipoViaTransp(di.tpViaTransp),
                               "Via de Transporte Internacional"));
      // The merchant-marine fee exists only for sea freight, and there it is due even at zero.
      const int occAFRMM = di.tpViaTransp == TpcnTipoViaTransp::tvMaritima ? 1 : 0;
      e->AppendChild(NovoCampo(TC::tcDe2, "I23b", "vAFRMM", 0, 15, occAFRMM, di.vAFRMM, "Valor da AFRMM"));
      e->AppendChild(NovoCampo(TC::tcStr, "I23c", "tpIntermedio", 1, 1, 1, CodigoTipoIntermedio(di.tpIntermedio),
                               "Forma de Importação"));
      e->AppendChild(NoCNPJouCPF("I23d", "I23d1", di.CNPJ, 0, true));
      e->AppendChild(NovoCampo(TC::tcStr, "I23e", "UFTerceiro", 2, 2, 0, di.UFTerceiro, "Sigla da UF"));
      // The state of the third party is optional, so it is checked only when filled, whereas the
      // clearance state above is required and always checked.
      if (!EmBranco(di.UFTerceiro) && !ConferirUF(di.UFTerceiro))
        RegistrarAlerta("I23e", "UFTerceiro", "Sigla da UF", kConteudoInvalido);
    }
    e->AppendChild(NovoCampo(TC::tcStr, "I24", "cExportador", 1, 60, 1, di.cExportador, "Código do exportador"));
    // The additions close the declaration, after the exporter code.
    e->AppendChildren(GerarAdi(i, j));
    dis.push_back(std::move(e));
  }
  if (lista.Count() > 100) RegistrarAlerta("I18", "DI", "Numero do item", MaximoOcorrencias(100));
  return dis;
}

// Finds its list again from the two indices instead of receiving it. Both must be valid positions
// in the model; GerarDI takes them from its own loop and parameter.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarAdi(int i, int iDI) {
  const TAdiCollection& lista =
      FNFe.Det[static_cast<std::size_t>(i)].Prod.DI[static_cast<std::size_t>(iDI)].adi;
  std::vector<TZeltXmlNodePtr> adis;
  for (const TAdiCollectionItem& adi : lista) {
    auto e = NovoElemento("adi");
    // The addition number is optional, but its sequence number on the next field is required.
    e->AppendChild(NovoCampo(TC::tcInt, "I26", "nAdicao", 1, 3, 0, adi.nAdicao, "Numero da Adição"));
    e->AppendChild(NovoCampo(TC::tcInt, "I27", "nSeqAdic", 1, 3, 1, adi.nSeqAdi,
                             "Numero seqüencial do item dentro da adição"));
    e->AppendChild(NovoCampo(TC::tcStr, "I28", "cFabricante", 1, 60, 1, adi.cFabricante, "Fabricante"));
    e->AppendChild(NovoCampo(TC::tcDe2, "I29", "vDescDI", 0, 15, 0, adi.vDescDI,
                             "Valor do desconto do item da DI – adição"));
    e->AppendChild(NovoCampo(TC::tcStr, "I29a", "nDraw", 9, 20, 0, adi.nDraw, "Número do Drawback"));
    if (!EmBranco(adi.nDraw) && !ConferirNumeroDrawback(adi.nDraw))
      RegistrarAlerta("I29a", "nDraw", "Número do Drawback", kConteudoInvalido);
    adis.push_back(std::move(e));
  }
  // Same kind of limit as in the other lists, written with the first count that exceeds it: 999
  // additions pass, 1000 raise the alert.
  if (lista.Count() >= 1000) RegistrarAlerta("I25", "adi", "Numero do item", MaximoOcorrencias(999));
  return adis;
}

// Writes one detExport per entry, even when the entry has neither a drawback number nor
// indirect-export data.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarDetExport(int i) {
  const TdetExportCollection& lista = FNFe.Det[static_cast<std::size_t>(i)].Prod.detExport;
  std::vector<TZeltXmlNodePtr> exports;
  for (const TdetExportCollectionItem& d : lista) {
    auto e = NovoElemento("detExport");
    e->AppendChild(NovoCampo(TC::tcStr, "I51", "nDraw", 9, 20, 0, d.nDraw, "Número do Drawback"));
    if (!EmBranco(d.nDraw) && !ConferirNumeroDrawback(d.nDraw))
      RegistrarAlerta("I51", "nDraw", "Número do Drawback", kConteudoInvalido);
    // An export under a drawback act alone has no indirect-export data.
    if (!EmBranco(d.nRE) || !EmBranco(d.chNFe)) {
      // Either the registration or the key is enough to open this group, and then all three fields
      // are required. An entry with a key alone therefore still writes nRE and submits it to its
      // check.
      auto ind = NovoElemento("exportInd");
      constexpr std::string_view kDescRE = "Número do Registro de Exportação";
      constexpr std::string_view kDescChave = "Chave de acesso das NF-e referenciadas";
      ind->AppendChild(NovoCampo(TC::tcStr, "I53", "nRE", 12, 12, 1, d.nRE, kDescRE));
      if (!ConferirNumeroRE(d.nRE)) RegistrarAlerta("I53", "nRE", kDescRE, kConteudoInvalido);
      // The field takes the key as CaracteresDaChave returns it, while the check on the next line
      // receives the key as stored in the model.
      ind->AppendChild(NovoCampo(TC::tcEsp, "I54", "chNFe", 44, 44, 1, CaracteresDaChave(d.chNFe), kDescChave));
      if (!ConferirChaveDeAcesso(d.chNFe)) RegistrarAlerta("I54", "chNFe", kDescChave, kConteudoInvalido);
      ind->AppendChild(NovoCampo(TC::tcDe4, "I55", "qExport", 0, 15, 1, d.qExport, "Qtde Exportada"));
      // The group is moved into its parent, so ind must not be used after this line. It is
      // appended last because its fields are filled through the local pointer.
      e->AppendChild(std::move(ind));
    }
    exports.push_back(std::move(e));
  }
  if (lista.Count() > 500) RegistrarAlerta("I50", "detExport", "Numero do item", MaximoOcorrencias(500));
  return exports;
}

// Builds one group per traced batch. The caller decides on the layout version, so a new caller
// would need the same 4.00 test.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarRastro(int i) {
  const TRastroCollection& lista = FNFe.Det[static_cast<std::size_t>(i)].Prod.rastro;
  std::vector<TZeltXmlNodePtr> rastros;
  for (const TRastroCollectionItem& r : lista) {
    auto e = NovoElemento("rastro");
    e->AppendChild(NovoCampo(TC::tcStr, "I81", "nLote", 1, 20, 1, r.nLote, "Número do Lote do medicamento"));
    // Three decimals here, where the quantities of the product itself have four.
    e->AppendChild(NovoCampo(TC::tcDe3, "I82", "qLote", 0, 11, 1, r.qLote,
                             "Quantidade de produto no Lote do medicamento"));
    e->AppendChild(NovoCampo(TC::tcDat, "I83", "dFab", 10, 10, 1, r.dFab, "Data de fabricação"));
    e->AppendChild(NovoCampo(TC::tcDat, "I84", "dVal", 10, 10, 1, r.dVal, "Data de validade"));
    // The aggregation code is the one optional field of a batch; lot, quantity and both dates are
    // required.
    e->AppendChild(NovoCampo(TC::tcStr, "I85", "cAgreg", 1, 20, 0, r.cAgreg, "Código de Agregação"));
    rastros.push_back(std::move(e));
  }
  // The count is tested after the loop, so batch 501 is already in the result when the alert is
  // recorded.
  if (lista.Count() > 500) RegistrarAlerta("I80", "rastro", "Numero do item", MaximoOcorrencias(500));
  return rastros;
}

}  // namespace zelt
