// fiscal/xml/nfe_xml_writer_especificos.cpp
// The special product groups of an item, written inside prod: the new vehicle veicProd, the
// medicines med, the weapons arma and the fuel group comb with its tax on fuel (CIDE), pump
// meter (encerrante), origins (origComb) and, for layouts before 2.00, its own ICMS groups.
// Each group is written when its own data say so; nothing here chooses between them.
// Owns nothing beyond the detached elements it returns. Never raises: a wrong state letter and
// lists over their layout limit become alert lines, and every element is written all the same.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include "fiscal/model/conferencias.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

// The product code of liquefied petroleum gas, the one fuel that declares its blend.
constexpr int kCodigoANPGLP = 210203001;

}  // namespace

// The chassis number decides: with a blank chassi the rest of the vehicle is not read and the
// caller gets an empty pointer, even if colour, engine or model are filled in. Otherwise the
// fields are appended in ascending order of their J ids, and that is the order of the elements in
// the XML, so a new field has to go in at its schema position. The index i must be a valid
// position in Det; it is not tested here.
TZeltXmlNodePtr TNFeXmlWriter::GerarVeicProd(int i) {
  const TveicProd& v = FNFe.Det[i].Prod.veicProd;
  if (EmBranco(v.chassi)) return {};

  // A plain comparison is enough for this limit: 2.00 is exact in a double, while 3.10 is not and
  // needs the margin of APartirDe.
  const bool desde200 = FNFe.infNFe.Versao >= 2.00;
  TZeltXmlNodePtr e = NovoElemento("veicProd");
  e->AppendChild(NovoCampo(tcStr, "J02", "tpOp", 1, 1, 1, CodigoTipoOperacao(v.tpOP), "Tipo da operação"));
  e->AppendChild(NovoCampo(tcStr, "J03", "chassi", 17, 17, 1, v.chassi, "Número do chassi"));
  e->AppendChild(NovoCampo(tcStr, "J04", "cCor", 1, 4, 1, v.cCor, "Cor do Veículo"));
  e->AppendChild(NovoCampo(tcStr, "J05", "xCor", 1, 40, 1, v.xCor, "Descrição da Cor"));
  e->AppendChild(NovoCampo(tcStr, "J06", "pot", 1, 4, 1, v.pot, "Potência Motor"));
  // Below 2.00 this element is called CM3 and the traction capacity further down CMKG. Id, size
  // and source field stay the same, so only the tag depends on the layout.
  e->AppendChild(NovoCampo(tcStr, "J07", desde200 ? "cilin" : "CM3", 4, 4, 1, v.Cilin, "Cilindradas"));
  e->AppendChild(NovoCampo(tcStr, "J08", "pesoL", 0, 9, 1, v.pesoL, "Peso Líquido (em kg)"));
  e->AppendChild(NovoCampo(tcStr, "J09", "pesoB", 0, 9, 1, v.pesoB, "Peso Bruto (em kg)"));
  e->AppendChild(NovoCampo(tcStr, "J10", "nSerie", 0, 9, 1, v.nSerie, "Número de série"));
  e->AppendChild(NovoCampo(tcStr, "J11", "tpComb", 1, 2, 1, v.tpComb, "Tipo de combustível"));
  e->AppendChild(NovoCampo(tcStr, "J12", "nMotor", 0, 21, 1, v.nMotor, "Número de Motor"));
  e->AppendChild(NovoCampo(tcStr, "J13", desde200 ? "CMT" : "CMKG", 9, 9, 1, v.CMT, "Capacidade Máxima de Tração"));
  e->AppendChild(NovoCampo(tcStr, "J14", "dist", 0, 4, 1, v.dist, "Distância entre os eixos"));
  e->AppendChild(NovoCampo(tcInt, "J16", "anoMod", 0, 4, 1, v.anoMod, "Ano do Modelo de Fabricação"));
  e->AppendChild(NovoCampo(tcInt, "J17", "anoFab", 0, 4, 1, v.anoFab, "Ano de Fabricação"));
  e->AppendChild(NovoCampo(tcStr, "J18", "tpPint", 0, 1, 1, v.tpPint, "Tipo de Pintura"));
  e->AppendChild(NovoCampo(tcInt, "J19", "tpVeic", 0, 2, 1, v.tpVeic, "Tipo de Veículo"));
  e->AppendChild(NovoCampo(tcInt, "J20", "espVeic", 0, 1, 1, v.espVeic, "Espécie de veículo"));
  e->AppendChild(NovoCampo(tcStr, "J21", "VIN", 0, 1, 1, v.VIN, "Condição do VIN"));
  e->AppendChild(NovoCampo(tcStr, "J22", "condVeic", 0, 1, 1, CodigoCondicaoVeiculo(v.condVeic),
                           "Condições do Veículo"));
  e->AppendChild(NovoCampo(tcStr, "J23", "cMod", 0, 6, 1, v.cMod, "Modelo do Veículo"));
  // These three elements start with layout 2.00. A 1.10 document ends at cMod, even when the model
  // holds values for them.
  if (desde200) {
    e->AppendChild(NovoCampo(tcStr, "J24", "cCorDENATRAN", 0, 2, 1, v.cCorDENATRAN, "Código da Cor DENATRAN"));
    e->AppendChild(NovoCampo(tcInt, "J25", "lota", 1, 3, 1, v.lota, "Indicador de lotação"));
    e->AppendChild(NovoCampo(tcInt, "J26", "tpRest", 1, 1, 1, v.tpRest, "Restrição"));
  }
  return e;
}

// Builds one med per entry, detached and in list order. An empty list gives an empty vector and no
// alert, so an item without medicines needs no test by the caller. The layout chooses which fields
// of an entry are read: registration code and exemption reason from 4.00, batch, quantity and
// dates before it.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarMed(int i) {
  const TMedCollection& lista = FNFe.Det[i].Prod.med;
  // From 4.00 a medicine's batches travel in rastro; med keeps only the registration and price.
  const bool desde400 = FNFe.infNFe.Versao >= 4.00;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TMedCollectionItem& m : lista) {
    TZeltXmlNodePtr e = NovoElemento("med");
    if (desde400) {
      e->AppendChild(NovoCampo(tcStr, "K01a", "cProdANVISA", 13, 13, 1, m.cProdANVISA,
                               "Código de Produto da ANVISA"));
      e->AppendChild(NovoCampo(tcStr, "K01b", "xMotivoIsencao", 1, 255, 0, m.xMotivoIsencao,
                               "Código de Produto da ANVISA"));
    } else {
      e->AppendChild(NovoCampo(tcStr, "K02", "nLote", 1, 20, 1, m.nLote, "Número do Lote do medicamento"));
      e->AppendChild(NovoCampo(tcDe3, "K03", "qLote", 0, 11, 1, m.qLote,
                               "Quantidade de produto no Lote do medicamento"));
      e->AppendChild(NovoCampo(tcDat, "K04", "dFab", 10, 10, 1, m.dFab, "Data de fabricação"));
      e->AppendChild(NovoCampo(tcDat, "K05", "dVal", 10, 10, 1, m.dVal, "Data de validade"));
    }
    // The price belongs to both layouts and stays after the branch, which makes it the last child
    // of med in either case.
    e->AppendChild(NovoCampo(tcDe2, "K06", "vPMC", 0, 15, 1, m.vPMC, "Preço Máximo ao Consumidor"));
    result.push_back(std::move(e));
  }
  // Two entries in a 4.00 document exceed the limit of 1 and give an alert ending in "Máximo 1".
  // In a 3.10 document 500 entries pass and the 501st brings the alert.
  const int limite = desde400 ? 1 : 500;
  // The count is converted to int to match the type of the limit. The alert is recorded once per
  // list, after the elements are built, and cuts nothing: the surplus entries are in the result
  // too.
  if (static_cast<int>(lista.Count()) > limite)
    RegistrarAlerta("K01", "med", "Numero do item", MaximoOcorrencias(limite));
  return result;
}

// One arma per weapon in list order, with the same four fields in every layout. An empty list
// gives an empty vector.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarArma(int i) {
  const TArmaCollection& lista = FNFe.Det[i].Prod.arma;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TArmaCollectionItem& a : lista) {
    TZeltXmlNodePtr e = NovoElemento("arma");
    e->AppendChild(NovoCampo(tcStr, "L02", "tpArma", 1, 1, 1, CodigoTipoArma(a.tpArma),
                             "Indicador do tipo de arma de fogo"));
    e->AppendChild(NovoCampo(tcStr, "L03", "nSerie", 1, 15, 1, a.nSerie, "Número de série"));
    e->AppendChild(NovoCampo(tcStr, "L04", "nCano", 1, 15, 1, a.nCano, "Numero de série do cano"));
    e->AppendChild(NovoCampo(tcStr, "L05", "descr", 1, 256, 1, a.descr, "Descrição completa"));
    result.push_back(std::move(e));
  }
  // The limit does not depend on the layout here: 500 weapons pass, 501 give one alert and 501
  // elements.
  if (lista.Count() > 500) RegistrarAlerta("L01", "arma", "Numero do item", MaximoOcorrencias(500));
  return result;
}

// The ANP code is the switch: at zero or below the result is an empty pointer without an alert,
// whatever else the fuel data hold. The sub-groups come from the methods below, which read the
// same item i, and their place in the XML is fixed by the order of the calls here.
TZeltXmlNodePtr TNFeXmlWriter::GerarComb(int i) {
  const TComb& c = FNFe.Det[i].Prod.comb;
  if (c.cProdANP <= 0) return {};

  const double versao = FNFe.infNFe.Versao;
  TZeltXmlNodePtr e = NovoElemento("comb");
  e->AppendChild(NovoCampo(tcInt, "L102", "cProdANP", 9, 9, 1, c.cProdANP, "Código do produto ANP"));
  // descANP and the blend shares belong to 4.00 and later. Older layouts get pMixGN in their
  // place, whatever the product code.
  if (versao >= 4.00) {
    e->AppendChild(NovoCampo(tcStr, "LA03", "descANP", 2, 95, 1, c.descANP, "Descrição do produto conforme ANP"));
    if (c.cProdANP == kCodigoANPGLP) {
      // A whole 100 % fits the field only with two decimals; any other share, zero included,
      // is declared with four.
      const Currency cem = Currency::FromInt(100);
      // A share of 100 goes out as 100.00, six characters against a maximum of seven; with four
      // decimals it would be 100.0000, which is eight. A share of 45.5 becomes 45.5000 and 99.9999
      // still fits. The occurrence argument changes with the type: 0 for a whole 100, 1 for the
      // other shares.
      auto percentual = [&](std::string_view id, std::string_view tag, Currency valor, std::string_view descricao) {
        const bool inteiro = valor == cem;
        return NovoCampo(inteiro ? tcDe2 : tcDe4, id, tag, 1, 7, inteiro ? 0 : 1, valor, descricao);
      };
      e->AppendChild(percentual("LA03a", "pGLP", c.pGLP, "Percentual do GLP derivado do petróleo no produto GLP"));
      e->AppendChild(percentual("LA03b", "pGNn", c.pGNn,
                                "Percentual de Gás Natural Nacional – GLGNn para o produto GLP"));
      e->AppendChild(percentual("LA03c", "pGNi", c.pGNi,
                                "Percentual de Gás Natural Importado – GLGNi para o produto GLP"));
      // vPart is an amount and not a share, so it does not go through percentual and keeps two
      // decimals at any value.
      e->AppendChild(NovoCampo(tcDe2, "LA03d", "vPart", 1, 15, 0, c.vPart, "Valor de partida"));
    }
  } else {
    e->AppendChild(NovoCampo(tcDe4, "L102a", "pMixGN", 0, 6, 0, c.pMixGN, "Percentual de Gás Natural"));
  }
  if (!EmBranco(c.CODIF))
    e->AppendChild(NovoCampo(tcEsp, "L103", "CODIF", 0, 21, 1, c.CODIF, "Código de autorização / registro do CODIF"));
  // The test is for difference from zero, not for a positive value, so a negative quantity is
  // written as well.
  if (c.qTemp != Currency())
    e->AppendChild(NovoCampo(tcDe4, "L104", "qTemp", 1, 16, 1, c.qTemp,
                             "Quantidade de combustível faturada à temperatura ambiente."));

  const Currency zero;
  // True as soon as one of the eight amounts is above zero; the states do not count. It matters
  // only below 2.00: a 1.10 document with vICMSSTCons at 12.50 and the rest at zero takes the old
  // ICMS groups, and with all eight at zero it takes the first branch.
  const bool icmsProprio = c.ICMS.vBCICMS > zero || c.ICMS.vICMS > zero || c.ICMS.vBCICMSST > zero ||
                           c.ICMS.vICMSST > zero || c.ICMSInter.vBCICMSSTDest > zero ||
                           c.ICMSInter.vICMSSTDest > zero || c.ICMSCons.vBCICMSSTCons > zero ||
                           c.ICMSCons.vICMSSTCons > zero;
  if (versao >= 2.00 || !icmsProprio) {
    e->AppendChild(NovoCampo(tcStr, "L120", "UFCons", 2, 2, 1, c.UFcons, "Sigla da UF de consumo"));
    // The check looks at the trimmed state, while NovoCampo above receives the value as the model
    // has it. A wrong state adds an alert and the group goes on.
    if (!ConferirUF(Trim(c.UFcons)))
      RegistrarAlerta("L120", "UFcons", "Sigla da UF de consumo", kConteudoInvalido);
    // GerarCIDE gives an empty pointer when there is no tax, and the result is passed to
    // AppendChild without a test. ICMSInter and ICMSCons are handled the same way in the other
    // branch.
    e->AppendChild(GerarCIDE(i));
    // The nozzle number shows whether meter data exist. The test has to be here because
    // GerarEncerrante builds its element unconditionally.
    if (c.encerrante.nBico > 0) e->AppendChild(GerarEncerrante(i));
    e->AppendChild(NovoCampo(tcDe4, "LA17", "pBio", 1, 7, 0, c.pBio, "Percentual do índice de mistura do Biodiesel"));
    e->AppendChildren(GerarOrigComb(i));
  } else {
    e->AppendChild(GerarCIDE(i));
    // ICMSComb is built whenever this branch runs, while the next two groups decide for
    // themselves. With only vICMSSTCons at 12.50 the result is an ICMSComb made from four zero
    // amounts, no ICMSInter, and an ICMSCons.
    e->AppendChild(GerarICMSComb(i));
    e->AppendChild(GerarICMSInter(i));
    e->AppendChild(GerarICMSCons(i));
  }
  return e;
}

// One value above zero is enough to open the group, and then all three fields go in, zeros
// included. vCIDE is taken from the model and not recomputed from base and rate.
TZeltXmlNodePtr TNFeXmlWriter::GerarCIDE(int i) {
  const TCIDE& c = FNFe.Det[i].Prod.comb.CIDE;
  const Currency zero;
  if (!(c.qBCProd > zero || c.vAliqProd > zero || c.vCIDE > zero)) return {};

  TZeltXmlNodePtr e = NovoElemento("CIDE");
  e->AppendChild(NovoCampo(tcDe4, "L106", "qBCProd", 1, 16, 1, c.qBCProd, "BC da CIDE"));
  e->AppendChild(NovoCampo(tcDe4, "L107", "vAliqProd", 1, 15, 1, c.vAliqProd, "Valor da alíquota (em reais)"));
  e->AppendChild(NovoCampo(tcDe2, "L108", "vCIDE", 1, 15, 1, c.vCIDE, "Valor da CIDE"));
  return e;
}

// The caller must have checked nBico first. Both meter readings are written as the model has them,
// without comparing the final one with the initial one.
TZeltXmlNodePtr TNFeXmlWriter::GerarEncerrante(int i) {
  const Tencerrante& c = FNFe.Det[i].Prod.comb.encerrante;
  TZeltXmlNodePtr e = NovoElemento("encerrante");
  e->AppendChild(NovoCampo(tcInt, "LA12", "nBico", 1, 3, 1, c.nBico, "Número de identificação do bico"));
  e->AppendChild(NovoCampo(tcInt, "LA13", "nBomba", 1, 3, 0, c.nBomba, "Número de identificação da bomba"));
  e->AppendChild(NovoCampo(tcInt, "LA14", "nTanque", 1, 3, 1, c.nTanque, "Número de identificação do tanque"));
  e->AppendChild(NovoCampo(tcDe3, "LA15", "vEncIni", 1, 15, 1, c.vEncIni,
                           "Valor do Encerrante no início do abastecimento"));
  e->AppendChild(NovoCampo(tcDe3, "LA16", "vEncFin", 1, 15, 1, c.vEncFin,
                           "Valor do Encerrante no final do abastecimento"));
  return e;
}

// One origComb per origin, in list order. The shares in pOrig are neither added up nor compared
// with 100. GerarComb calls this in its first branch only, so a document that takes the old ICMS
// groups carries no origins.
std::vector<TZeltXmlNodePtr> TNFeXmlWriter::GerarOrigComb(int i) {
  const TorigCombCollection& lista = FNFe.Det[i].Prod.comb.origComb;
  std::vector<TZeltXmlNodePtr> result;
  result.reserve(lista.Count());
  for (const TorigCombCollectionItem& o : lista) {
    TZeltXmlNodePtr e = NovoElemento("origComb");
    e->AppendChild(NovoCampo(tcStr, "LA19", "indImport", 1, 1, 1, CodigoIndImport(o.indImport)));
    e->AppendChild(NovoCampo(tcInt, "LA20", "cUFOrig", 2, 2, 1, o.cUFOrig));
    e->AppendChild(NovoCampo(tcDe4, "LA21", "pOrig", 1, 7, 1, o.pOrig));
    result.push_back(std::move(e));
  }
  // With 31 origins there is one alert ending in "Máximo 30" and all 31 elements are returned.
  if (lista.Count() > 30) RegistrarAlerta("LA18", "origComb", "", MaximoOcorrencias(30));
  return result;
}

// Has no test of its own and never returns an empty pointer; GerarComb has already decided that
// the old groups apply.
TZeltXmlNodePtr TNFeXmlWriter::GerarICMSComb(int i) {
  const TICMSComb& c = FNFe.Det[i].Prod.comb.ICMS;
  TZeltXmlNodePtr e = NovoElemento("ICMSComb");
  e->AppendChild(NovoCampo(tcDe2, "L110", "vBCICMS", 1, 15, 1, c.vBCICMS, "BC do ICMS"));
  e->AppendChild(NovoCampo(tcDe2, "L111", "vICMS", 1, 15, 1, c.vICMS, "Valor do ICMS"));
  e->AppendChild(NovoCampo(tcDe2, "L112", "vBCICMSST", 1, 15, 1, c.vBCICMSST, "BC do ICMS ST retido"));
  e->AppendChild(NovoCampo(tcDe2, "L113", "vICMSST", 1, 15, 1, c.vICMSST, "Valor do ICMS Substituição Tributaria"));
  return e;
}

// Needs a base or a tax of the destination state above zero. With both at zero or below the result
// is an empty pointer.
TZeltXmlNodePtr TNFeXmlWriter::GerarICMSInter(int i) {
  const TICMSInter& c = FNFe.Det[i].Prod.comb.ICMSInter;
  const Currency zero;
  if (!(c.vBCICMSSTDest > zero || c.vICMSSTDest > zero)) return {};

  TZeltXmlNodePtr e = NovoElemento("ICMSInter");
  e->AppendChild(NovoCampo(tcDe2, "L115", "vBCICMSSTDest", 1, 15, 1, c.vBCICMSSTDest,
                           "BC do ICMS ST da UF de destino"));
  e->AppendChild(NovoCampo(tcDe2, "L116", "vICMSSTDest", 1, 15, 1, c.vICMSSTDest,
                           "Valor do ICMS Substituição Tributaria da UF de Destino"));
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarICMSCons(int i) {
  const TICMSCons& c = FNFe.Det[i].Prod.comb.ICMSCons;
  const Currency zero;
  // The state alone opens this group, with both amounts at zero. It does not make GerarComb choose
  // the old groups, though: that takes one of the amounts.
  if (!(c.vBCICMSSTCons > zero || c.vICMSSTCons > zero || !EmBranco(c.UFcons))) return {};

  TZeltXmlNodePtr e = NovoElemento("ICMSCons");
  e->AppendChild(NovoCampo(tcDe2, "L118", "vBCICMSSTCons", 1, 15, 1, c.vBCICMSSTCons,
                           "Valor do ICMS ST da UF de consumo"));
  e->AppendChild(NovoCampo(tcDe2, "L119", "vICMSSTCons", 1, 15, 1, c.vICMSSTCons,
                           "Valor do ICMS Substituição Tributaria da UF de Consumo"));
  // This UFCons comes from the state kept in ICMSCons, not from the one in comb. The two are
  // written in opposite branches of GerarComb, so a fuel group takes the element from one source
  // or the other.
  e->AppendChild(NovoCampo(tcStr, "L120", "UFCons", 2, 2, 1, c.UFcons, "Sigla da UF de consumo"));
  if (!ConferirUF(Trim(c.UFcons)))
    RegistrarAlerta("L120", "UFcons", "Sigla da UF de consumo", kConteudoInvalido);
  return e;
}

}  // namespace zelt
