// fiscal/xml/nfe_xml_writer_impostos.cpp
// Six tax groups of an item: IPI (taxed IPITrib or untaxed IPINT), the import tax II, PIS and
// COFINS (one child by CST: Aliq, Qtde, NT or Outr) and their ST groups PISST and COFINSST.
// Each operation decides by itself whether its group is written (an empty pointer otherwise).
// PIS and COFINS are one rule on two groups, and so are PISST and COFINSST.
// Writes back into the borrowed model: an empty IPI cEnq becomes "999" (the code of "no special
// framing"), so a regeneration writes the same text. Nothing here raises: a percentage form
// filled together with a quantity form is an alert line, and the quantity form is written.
#include <string>

#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

using TC = TZeltTipoCampo;

// A rate with four decimals gets two characters more than one with two, so 1.6500 and 1.65 both
// fit their limits. Type and length have to change together, which is why callers derive the
// length from the type they pass.
int MaximoTaxa(TC taxa) { return taxa == TC::tcDe4 ? 7 : 5; }

// ---- PIS and COFINS ---------------------------------------------------------------------

// PIS and COFINS CSTs share codes and member order; the rule goes by position.
static_assert(static_cast<int>(TpcnCstPis::pis49) == 9 && static_cast<int>(TpcnCstCofins::cof49) == 9);
// Together with the check on 49, this pins 99 at the same position in both enums, so a member
// added to one of them before 99 stops the build instead of silently moving a CST into another
// branch.
static_assert(static_cast<int>(TpcnCstPis::pis99) == static_cast<int>(TpcnCstCofins::cof99));
// These are positions in the enum, not CST codes: 49 stands at position 9. They are taken from the
// PIS enum and serve COFINS too, on the strength of the checks above.
constexpr int kPos03 = static_cast<int>(TpcnCstPis::pis03);
constexpr int kPos04 = static_cast<int>(TpcnCstPis::pis04);
constexpr int kPos09 = static_cast<int>(TpcnCstPis::pis09);
constexpr int kPos49 = static_cast<int>(TpcnCstPis::pis49);
constexpr int kPos99 = static_cast<int>(TpcnCstPis::pis99);

// Holds what differs between PIS and COFINS in tags, layout ids and texts, so that one function
// can write both. The views point at string literals, so the tables own nothing. They are filled
// by position: a new member needs its value at the same place in both tables.
struct NomesContribuicao {
  std::string_view grupo, aliq, qtde, nt, outr;
  std::string_view tagAliquota, tagValor;
  // idValor serves the percentage and the quantity form alike, because the amount closes both.
  std::string_view idCST, idBC, idAliquota, idQBCProd, idVAliqProd, idValor;
  std::string_view descAliquota, descValor;
  // The alert names the Outr child, the one branch where both forms can be filled and a choice has
  // to be made.
  std::string_view idAlerta, tagAlerta, msgAlerta, descAlerta;
};

// The ids follow the member order, not their own numbering: the amount is Q09 and comes last,
// after Q10 for the quantity and Q11 for the rate in money.
constexpr NomesContribuicao kPIS{
    "PIS", "PISAliq", "PISQtde", "PISNT", "PISOutr", "pPIS", "vPIS",
    "Q06", "Q07", "Q08", "Q10", "Q11", "Q09",
    "Alíquota do PIS (em percentual)", "Valor do PIS",
    "Q05", "PISOutr",
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
    "Grupo PIS outras operações"};

// Not a copy of the PIS table with another letter: here the quantity is S09, the rate in money S10
// and the amount S11.
constexpr NomesContribuicao kCOFINS{
    "COFINS", "COFINSAliq", "COFINSQtde", "COFINSNT", "COFINSOutr", "pCOFINS", "vCOFINS",
    "S06", "S07", "S08", "S09", "S10", "S11",
    "Alíquota da COFINS (em percentual)", "Valor do COFINS",
    "S05", "COFINSOutr",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
    "Grupo PIS outras operações"};

// Neutral form of TPIS and TCOFINS, filled by position in GerarPIS and GerarCOFINS. Five
// neighbours share the type Currency, so a swapped pair would compile and end up under the wrong
// tag. The amount stands third here, but last in ValoresContribuicaoST.
struct ValoresContribuicao {
  // The position picks the child element; the string below is the code written inside it.
  int posicaoCST;
  std::string CST;
  Currency vBC, aliquota, valor, qBCProd, vAliqProd;
};

// Returns an empty pointer or a detached group with exactly one child. For CST 03 the child is
// Qtde with CST, quantity, rate in money and amount; for a CST from 04 to 09 it is NT with the CST
// alone.
TZeltXmlNodePtr GrupoContribuicao(TNFeXmlWriter& w, TC taxa, int modelo, const NomesContribuicao& n,
                                  const ValoresContribuicao& v) {
  const int pos = v.posicaoCST;
  // An NFC-e leaves the group out when it says nothing: no values and a CST that needs none.
  const bool cstSemValores = (pos >= kPos04 && pos <= kPos09) || pos == kPos49 || pos == kPos99;
  // Model 55 never leaves here, so an NF-e carries the group even when all values are zero. For
  // another model, CST 01 with five zeros gives no group, while CST 49 with the same zeros does.
  // The test is for exact zero, so a single negative value keeps the group.
  if (modelo != 55 && !cstSemValores && v.vBC.IsZero() && v.aliquota.IsZero() && v.valor.IsZero() &&
      v.qBCProd.IsZero() && v.vAliqProd.IsZero())
    return {};

  // The lambdas below hold the parts that several children share. Each branch calls cst first,
  // since the order of the calls is the order of the elements in the XML.
  auto grupo = w.NovoElemento(n.grupo);
  auto cst = [&](TZeltXmlNode pai) {
    pai.AppendChild(w.NovoCampo(TC::tcStr, n.idCST, "CST", 2, 2, 1, v.CST, "Código da situação tributária"));
  };
  auto formaPercentual = [&](TZeltXmlNode pai) {
    pai.AppendChild(w.NovoCampo(TC::tcDe2, n.idBC, "vBC", 1, 15, 1, v.vBC, "Valor da BC do ICMS"));
    // The rate is the one field here whose decimals the caller chooses; base and amount stay at
    // two.
    pai.AppendChild(w.NovoCampo(taxa, n.idAliquota, n.tagAliquota, 1, MaximoTaxa(taxa), 1, v.aliquota,
                                n.descAliquota));
    pai.AppendChild(w.NovoCampo(TC::tcDe2, n.idValor, n.tagValor, 1, 15, 1, v.valor, n.descValor));
  };
  // Quantity and rate in money have four decimals whatever the rate type is, and the amount keeps
  // two.
  auto formaQuantidade = [&](TZeltXmlNode pai) {
    pai.AppendChild(w.NovoCampo(TC::tcDe4, n.idQBCProd, "qBCProd", 1, 16, 1, v.qBCProd, "BC da CIDE"));
    pai.AppendChild(w.NovoCampo(TC::tcDe4, n.idVAliqProd, "vAliqProd", 1, 15, 1, v.vAliqProd,
                                "Valor da alíquota (em reais)"));
    pai.AppendChild(w.NovoCampo(TC::tcDe2, n.idValor, n.tagValor, 1, 15, 1, v.valor, n.descValor));
  };

  // The chain relies on ascending positions: each test assumes that the earlier ones failed, so
  // the branches can't be reordered freely.
  if (pos < kPos03) {
    TZeltXmlNode filho = grupo->AppendChild(w.NovoElemento(n.aliq));
    cst(filho);
    formaPercentual(filho);
  } else if (pos == kPos03) {
    TZeltXmlNode filho = grupo->AppendChild(w.NovoElemento(n.qtde));
    cst(filho);
    formaQuantidade(filho);
  } else if (pos <= kPos09) {
    // Only the CST goes out here. Any base, rate or amount left in the model is dropped without an
    // alert.
    cst(grupo->AppendChild(w.NovoElemento(n.nt)));
  } else {
    // For the remaining CSTs the values choose the form, not the code. With base 100.00 and rate
    // 1.65 the percentage form is written. With all values at zero it is written too, as zeros,
    // because it is the fallback.
    TZeltXmlNode filho = grupo->AppendChild(w.NovoElemento(n.outr));
    // Testing the sum lets either value alone select the form: base 0 with rate 1.65 still counts
    // as a percentage.
    const bool percentual = Positivo(v.vBC + v.aliquota);
    const bool quantidade = Positivo(v.qBCProd + v.vAliqProd);
    if (percentual && quantidade) w.RegistrarAlerta(n.idAlerta, n.tagAlerta, n.descAlerta, n.msgAlerta);
    cst(filho);
    if (quantidade) formaQuantidade(filho);
    else formaPercentual(filho);
  }
  return grupo;
}

// ---- PIS ST and COFINS ST ---------------------------------------------------------------

struct NomesContribuicaoST {
  // Unlike the plain contributions, the ST group has no child names and no CST: its fields sit
  // directly in the group.
  std::string_view grupo, tagAliquota, tagValor, tagIndicador;
  std::string_view idBC, idAliquota, idQBCProd, idVAliqProd, idValor, idIndicador;
  std::string_view descAliquota, descValor, descIndicador;
  std::string_view idAlerta, tagAlerta, msgAlerta, descAlerta;
};

// Here the ids do ascend with the member order, from R02 for the base to R07 for the indicator.
constexpr NomesContribuicaoST kPISST{
    "PISST", "pPIS", "vPIS", "indSomaPISST",
    "R02", "R03", "R04", "R05", "R06", "R07",
    "Alíquota do PIS (em percentual)", "Valor do PIS", "Indica se o valor do PIS ST compõe o valor total da NF-e",
    "R01", "PISST",
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
    "Grupo PIS outras operações"};

constexpr NomesContribuicaoST kCOFINSST{
    "COFINSST", "pCOFINS", "vCOFINS", "indSomaCOFINSST",
    "T02", "T03", "T04", "T05", "T06", "T07",
    "Alíquota da COFINS (em percentual)", "Valor do COFINS",
    "Indica se o valor da COFINS ST compõe o valor total da NF-e",
    "T01", "COFINSST",
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
    "Grupo de COFINS Substituição Tributária"};

// Filled by position in GerarPISST and GerarCOFINSST, with the amount after both pairs of base and
// rate.
struct ValoresContribuicaoST {
  Currency vBC, aliquota, qBCProd, vAliqProd, valor;
  std::string indicador;  // the code; empty when not informed
};

// Writes one form directly into the group, or returns an empty pointer. The indicator takes no
// part in that decision, so an indicator without values produces nothing.
TZeltXmlNodePtr GrupoContribuicaoST(TNFeXmlWriter& w, TC taxa, double versao, const NomesContribuicaoST& n,
                                    const ValoresContribuicaoST& v) {
  if (v.vBC.IsZero() && v.aliquota.IsZero() && v.qBCProd.IsZero() && v.vAliqProd.IsZero() && v.valor.IsZero())
    return {};
  // With amount 12.00 and both pairs at zero, both flags are false and the group is left out. With
  // base 100.00 and quantity 10 both are true: the alert is recorded and the quantity form goes
  // out.
  const bool percentual = Positivo(v.vBC + v.aliquota);
  const bool quantidade = Positivo(v.qBCProd + v.vAliqProd);
  if (percentual && quantidade) w.RegistrarAlerta(n.idAlerta, n.tagAlerta, n.descAlerta, n.msgAlerta);
  // A value without base or rate fits neither form.
  if (!percentual && !quantidade) return {};

  auto grupo = w.NovoElemento(n.grupo);
  if (quantidade) {
    grupo->AppendChild(w.NovoCampo(TC::tcDe4, n.idQBCProd, "qBCProd", 1, 16, 1, v.qBCProd, "BC da CIDE"));
    grupo->AppendChild(w.NovoCampo(TC::tcDe4, n.idVAliqProd, "vAliqProd", 1, 15, 1, v.vAliqProd,
                                   "Valor da alíquota (em reais)"));
  } else {
    grupo->AppendChild(w.NovoCampo(TC::tcDe2, n.idBC, "vBC", 1, 15, 1, v.vBC, "Valor da BC do ICMS"));
    grupo->AppendChild(w.NovoCampo(taxa, n.idAliquota, n.tagAliquota, 1, MaximoTaxa(taxa), 1, v.aliquota,
                                   n.descAliquota));
  }
  // Amount and indicator follow whichever form was written, so they stay outside the branch.
  grupo->AppendChild(w.NovoCampo(TC::tcDe2, n.idValor, n.tagValor, 1, 15, 1, v.valor, n.descValor));
  // The indicator is passed as a required field, so an uninformed one has to be skipped here
  // rather than handed over empty.
  if (versao >= 4.00 && !v.indicador.empty())
    grupo->AppendChild(w.NovoCampo(TC::tcStr, n.idIndicador, n.tagIndicador, 1, 1, 1, v.indicador, n.descIndicador));
  return grupo;
}

// Decides between IPITrib and IPINT: a CST that is not listed here is written as untaxed, with no
// values.
bool IPITributado(TpcnCstIpi cst) {
  return cst == TpcnCstIpi::ipi00 || cst == TpcnCstIpi::ipi49 || cst == TpcnCstIpi::ipi50 ||
         cst == TpcnCstIpi::ipi99;
}

}  // namespace

// Three tests can refuse the group before anything is built: the model, an untaxed CST with the
// option off, and an IPI with nothing filled in.
TZeltXmlNodePtr TNFeXmlWriter::GerarIPI(int i) {
  TIPI& ipi = FNFe.Det[static_cast<std::size_t>(i)].Imposto.IPI;
  if (FNFe.Ide.modelo != 55) return {};  // an NFC-e never carries IPI
  const bool tributado = IPITributado(ipi.CST);
  if (!Opcoes().GerarTagIPIparaNaoTributado && !tributado) return {};
  // Only CST 00 can count as unfilled; another taxed CST is written even with zeros. This test
  // must run before cEnq gets its default below, or the blank code it looks for would be gone.
  if (Trim(ipi.cEnq).empty() && ipi.CST == TpcnCstIpi::ipi00 && ipi.vBC.IsZero() && ipi.qUnid.IsZero() &&
      ipi.vUnid.IsZero() && ipi.pIPI.IsZero() && ipi.vIPI.IsZero())
    return {};

  auto e = NovoElemento("IPI");
  if (FNFe.infNFe.Versao < 4.00)
    e->AppendChild(NovoCampo(TC::tcStr, "O02", "clEnq", 1, 5, 0, ipi.clEnq,
                             "Classe de enquadramento do IPI para Cigarros e Bebidas"));
  e->AppendChild(NovoCampo(TC::tcStr, "O03", "CNPJProd", 14, 14, 0, ipi.CNPJProd,
                           "CNPJ do produtor da mercadoria, quando diferente do emitente"));
  e->AppendChild(NovoCampo(TC::tcStr, "O04", "cSelo", 1, 60, 0, ipi.cSelo, "Código do selo"));
  e->AppendChild(NovoCampo(TC::tcInt, "O05", "qSelo", 1, 12, 0, ipi.qSelo, "Quantidade de selo de controle"));
  // Has to precede the field below, which reads the model. The reference to the item is not const
  // for this reason.
  if (Trim(ipi.cEnq).empty()) ipi.cEnq = "999";
  e->AppendChild(NovoCampo(TC::tcStr, "O06", "cEnq", 3, 3, 1, ipi.cEnq, "Código de Enquadramento Legal do IPI"));

  auto cst = [&](TZeltXmlNode pai) {
    pai.AppendChild(NovoCampo(TC::tcStr, "O09", "CST", 2, 2, 1, CodigoCstIpi(ipi.CST),
                              "Código da situação tributária"));
  };
  // An untaxed IPI ends here with the CST alone; base, rate and amount in the model are ignored.
  if (!tributado) {
    cst(e->AppendChild(NovoElemento("IPINT")));
    return e;
  }

  TZeltXmlNode trib = e->AppendChild(NovoElemento("IPITrib"));
  // Quantity or value per unit alone is enough to choose the unit form, and it wins over base and
  // rate, as in PIS and COFINS. With all four at zero the percentage form is written.
  const bool porUnidade = Positivo(ipi.qUnid + ipi.vUnid);
  if (Positivo(ipi.vBC + ipi.pIPI) && porUnidade)
    RegistrarAlerta("O07", "IPITrib", "IPI Tributável",
                    "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>");
  cst(trib);
  if (porUnidade) {
    trib.AppendChild(NovoCampo(TC::tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
                               "Quantidade total na unidade padrão para tributação (somente para os produtos "
                               "tributados por unidade)"));
    trib.AppendChild(NovoCampo(TC::tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável"));
  } else {
    trib.AppendChild(NovoCampo(TC::tcDe2, "O10", "vBC", 1, 15, 1, ipi.vBC, "Valor da BC do ICMS"));
    trib.AppendChild(NovoCampo(FormatoValor4ou2, "O13", "pIPI", 1, MaximoTaxa(FormatoValor4ou2), 1, ipi.pIPI,
                               "Alíquota do IPI"));
  }
  // The amount closes both forms.
  trib.AppendChild(NovoCampo(TC::tcDe2, "O14", "vIPI", 1, 15, 1, ipi.vIPI,
                             "Valor do Imposto sobre Produtos Industrializados"));
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarII(int i) {
  const TDetCollectionItem& item = FNFe.Det[static_cast<std::size_t>(i)];
  const TII& ii = item.Imposto.II;
  // An import (CFOP 3xxx) declares its import tax even at zero.
  const bool importacao = Trim(item.Prod.CFOP).starts_with('3');
  // One positive value is enough, and then all four fields are written, zeros included. CFOP 3102
  // with no values gives a group of zeros; CFOP 5102 with no values gives none.
  if (!(Positivo(ii.vBc) || Positivo(ii.vDespAdu) || Positivo(ii.vII) || Positivo(ii.vIOF) || importacao))
    return {};
  auto e = NovoElemento("II");
  e->AppendChild(NovoCampo(TC::tcDe2, "P02", "vBC", 1, 15, 1, ii.vBc, "Valor da BC do ICMS"));
  e->AppendChild(NovoCampo(TC::tcDe2, "P03", "vDespAdu", 1, 15, 1, ii.vDespAdu, "Valor das despesas aduaneiras"));
  e->AppendChild(NovoCampo(TC::tcDe2, "P04", "vII", 1, 15, 1, ii.vII, "Valor do Imposto de Importação"));
  e->AppendChild(NovoCampo(TC::tcDe2, "P04", "vIOF", 1, 15, 1, ii.vIOF,
                           "Valor do Imposto sobre operações Financeiras"));
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarPIS(int i) {
  const TPIS& pis = FNFe.Det[static_cast<std::size_t>(i)].Imposto.PIS;
  // The enum value goes in twice, as position for the choice of the child and as code for the
  // text.
  return GrupoContribuicao(*this, FormatoValor4ou2, FNFe.Ide.modelo, kPIS,
                           {static_cast<int>(pis.CST), CodigoCstPis(pis.CST), pis.vBC, pis.pPIS, pis.vPIS,
                            pis.qBCProd, pis.vAliqProd});
}

TZeltXmlNodePtr TNFeXmlWriter::GerarCOFINS(int i) {
  const TCOFINS& cofins = FNFe.Det[static_cast<std::size_t>(i)].Imposto.COFINS;
  // The position comes from the COFINS enum but is compared with constants of the PIS enum, which
  // holds only while both keep the same order.
  return GrupoContribuicao(*this, FormatoValor4ou2, FNFe.Ide.modelo, kCOFINS,
                           {static_cast<int>(cofins.CST), CodigoCstCofins(cofins.CST), cofins.vBC,
                            cofins.pCOFINS, cofins.vCOFINS, cofins.qBCProd, cofins.vAliqProd});
}

TZeltXmlNodePtr TNFeXmlWriter::GerarPISST(int i) {
  const TPISST& st = FNFe.Det[static_cast<std::size_t>(i)].Imposto.PISST;
  // The enum member for "not informed" becomes an empty string, which is how GrupoContribuicaoST
  // recognises that there is no indicator to write.
  return GrupoContribuicaoST(*this, FormatoValor4ou2, FNFe.infNFe.Versao, kPISST,
                             {st.vBc, st.pPis, st.qBCProd, st.vAliqProd, st.vPIS,
                              st.indSomaPISST == TIndSomaPISST::ispNenhum ? std::string()
                                                                          : CodigoIndSomaPISST(st.indSomaPISST)});
}

TZeltXmlNodePtr TNFeXmlWriter::GerarCOFINSST(int i) {
  const TCOFINSST& st = FNFe.Det[static_cast<std::size_t>(i)].Imposto.COFINSST;
  return GrupoContribuicaoST(
      *this, FormatoValor4ou2, FNFe.infNFe.Versao, kCOFINSST,
      {st.vBC, st.pCOFINS, st.qBCProd, st.vAliqProd, st.vCOFINS,
       st.indSomaCOFINSST == TIndSomaCOFINSST::iscNenhum ? std::string()
                                                         : CodigoIndSomaCOFINSST(st.indSomaCOFINSST)});
}

}  // namespace zelt
