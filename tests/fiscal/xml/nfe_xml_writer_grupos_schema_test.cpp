// tests/fiscal/xml/nfe_xml_writer_grupos_schema_test.cpp
// Whole documents carrying the special product groups, the service tax, the destination
// state's ICMS share, the returned tax, item observations and presumed credits, and every
// variant of the tax-reform item groups, judged by the official schemas with the real xmllint.
// Documents without reform groups must pass both the 4.00 package and the reform package;
// documents with them must pass the reform package and be refused by the 4.00 one (which also
// proves the validator is not silent). The Signature carries placeholder values.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fixtures/documentos.hpp"
#include "grupos_do_item_teste.hpp"
#include "nfe_xml_writer_teste.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using grupos_teste::C;

// A recipe for one document. Variantes lists the recipes, Gerar turns each into XML, and the test
// judges the texts against both packages. Names must be distinct, because the verdicts come back
// in a map keyed by name.
struct Variante {
  std::string nome;
  // Called once by Gerar. It returns a document of its own, so the values one variant sets cannot
  // reach another.
  std::function<TNFe()> montar;
  // Also decides the verdict expected from the 4.00 package: true demands errors, false demands
  // none. Entries that leave it out keep false.
  bool reforma = false;  // carries groups that only the reform package knows
};

// The generated text is stored so that both packages judge the very same XML without running the
// writer again.
struct DocumentoGrupos {
  std::string nome;
  std::string xml;
  // Printed only when a validation fails. The test does not compare it, so an alert by itself
  // fails nothing.
  std::string alertas;
  bool reforma = false;
};

// The order matters: the provisional signature goes into the model before the writer is built, and
// the alerts and the XML are read only after GerarXml has filled them.
DocumentoGrupos Gerar(const Variante& v) {
  TNFe nfe = v.montar();
  teste::AssinaturaProvisoria(nfe);
  TNFeXmlWriter w(nfe);
  // The schema of a whole NF-e requires the Signature element, so the writer is told to write it
  // every time.
  w.Opcoes().GerarTagAssinatura = TpcnTagAssinatura::taSempre;
  w.GerarXml();
  std::string alertas;
  // One indented line per alert, ready to follow the "alerts:" heading of the failure message.
  for (const std::string& a : w.ListaDeAlertas) alertas += "  " + a + "\n";
  return {v.nome, w.Document().SaveToXml(), alertas, v.reforma};
}

// xmllint over all documents at once; per document, the lines it wrote about it (empty when
// the document validates).
std::map<std::string, std::string> Validar(const std::vector<DocumentoGrupos>& docs, const fs::path& xsd) {
  // The pairs carry only name and text. The name is what ties the lines written by xmllint back to
  // a document.
  std::vector<std::pair<std::string, std::string>> textos;
  for (const DocumentoGrupos& d : docs) textos.emplace_back(d.nome, d.xml);
  // The test looks results up with at(), which throws for an absent name, so a document that
  // validates needs an entry holding an empty string.
  return teste::ErrosDoXmllintPorDocumento(textos, xsd);
}

// ---- documents ------------------------------------------------------------------------------

void ParaTodosOsItens(TNFe& nfe, const std::function<void(TDetCollectionItem&)>& f) {
  // Items are taken by reference, so what f sets stays in the caller's document.
  for (TDetCollectionItem& item : nfe.Det) f(item);
}

// Every item with the regular IBS/CBS taxation, under the situation code and class given.
TNFe ComIBSCBS(TNFe nfe, TCSTIBSCBS cst, const char* cClassTrib) {
  // The document came in by value, so these changes touch a copy that is returned at the end.
  // PreencherGIBSCBS runs whatever the CST, so variants such as 410 and 550 also hand the writer a
  // filled gIBSCBS.
  ParaTodosOsItens(nfe, [&](TDetCollectionItem& item) {
    TIBSCBS& g = item.Imposto.IBSCBS;
    g.CST = cst;
    g.cClassTrib = cClassTrib;
    grupos_teste::PreencherGIBSCBS(g.gIBSCBS);
  });
  // The total is set here by hand as 1000 for each item: a document of three items gets 3000.
  nfe.Total.IBSCBSTot.vBCIBSCBS = 1000.0 * nfe.Det.Count();
  return nfe;
}

// Builds the list in two blocks, and each builder starts from a fresh example document. A new
// variant needs a name of its own, and the flag set to true if it carries reform groups; otherwise
// the 4.00 package is expected to accept it.
std::vector<Variante> Variantes() {
  using fixtures::NFCeExemplo;
  using fixtures::NFeExemplo;
  std::vector<Variante> v;

  // ---- without reform groups: both packages ----
  v.push_back({"nfe_veiculo", [] {
                 TNFe nfe = NFeExemplo();
                 // Only the first item becomes a vehicle; the others stay ordinary products, so
                 // one document mixes both kinds.
                 grupos_teste::PreencherVeiculo(nfe.Det[0].Prod.veicProd);
                 return nfe;
               }});
  v.push_back({"nfe_medicamento", [] {
                 TNFe nfe = NFeExemplo();
                 TProd& p = nfe.Det[0].Prod;
                 // New() appends an entry and gives a reference to it, so the fields below are
                 // filled in place inside the item.
                 TRastroCollectionItem& r = p.rastro.New();
                 r.nLote = "L2024-05";
                 r.qLote = C("10");
                 r.dFab = TDateTime::EncodeDate(2024, 1, 15);
                 r.dVal = TDateTime::EncodeDate(2026, 1, 15);
                 grupos_teste::PreencherMedicamento(p.med.New());
                 // The second item covers the exempt form: the literal ISENTO takes the place of a
                 // registration number and the reason for the exemption goes with it.
                 TMedCollectionItem& isento = nfe.Det[1].Prod.med.New();
                 isento.cProdANVISA = "ISENTO";
                 isento.xMotivoIsencao = "PRODUTO ISENTO DE REGISTRO";
                 return nfe;
               }});
  v.push_back({"nfe_armas", [] {
                 TNFe nfe = NFeExemplo();
                 grupos_teste::PreencherArma(nfe.Det[0].Prod.arma.New());
                 // A second entry on the same item, so the schema also judges the group when it
                 // repeats.
                 grupos_teste::PreencherArma(nfe.Det[0].Prod.arma.New());
                 return nfe;
               }});
  v.push_back({"nfe_gas_liquefeito", [] {
                 TNFe nfe = NFeExemplo();
                 grupos_teste::PreencherGLP(nfe.Det[0].Prod.comb);
                 return nfe;
               }});
  v.push_back({"nfe_gas_liquefeito_puro", [] {
                 TNFe nfe = NFeExemplo();
                 TComb& c = nfe.Det[0].Prod.comb;
                 grupos_teste::PreencherGLP(c);
                 // These shares must come after PreencherGLP, which fills the same group. They add
                 // up to 100 + 0 + 0 = 100 and put zero percentages before the schema.
                 c.pGLP = C("100");
                 c.pGNn = C("0");
                 c.pGNi = C("0");
                 return nfe;
               }});
  v.push_back({"nfce_diesel_na_bomba", [] {
                 TNFe nfe = NFCeExemplo();
                 TComb& c = nfe.Det[0].Prod.comb;
                 c.cProdANP = 820101034;
                 c.descANP = "OLEO DIESEL B S10";
                 c.UFcons = "SP";
                 c.encerrante.nBico = 4;
                 c.encerrante.nTanque = 2;
                 // The two pump readings differ by 52313.250 - 52311.250 = 2.000.
                 c.encerrante.vEncIni = C("52311.250");
                 c.encerrante.vEncFin = C("52313.250");
                 c.pBio = C("14");
                 return nfe;
               }});
  v.push_back({"nfe_servico_issqn", [] {
                 TNFe nfe = NFeExemplo();
                 grupos_teste::PreencherServico(nfe.Det[0].Imposto.ISSQN);
                 // The service totals are given by hand: 5 of ISS on a base of 100, which is 5 %.
                 TISSQNtot& t = nfe.Total.ISSQNtot;
                 t.vServ = C("100");
                 t.vBC = C("100");
                 t.vISS = C("5");
                 t.dCompet = TDateTime::EncodeDate(2024, 5, 6);
                 return nfe;
               }});
  v.push_back({"nfe_partilha_icms_uf_destino", [] {
                 TNFe nfe = NFeExemplo();
                 // Interstate operation and final consumer are set together, the situation in
                 // which the destination state's share is due.
                 nfe.Ide.idDest = TpcnDestinoOperacao::doInterestadual;
                 nfe.Ide.indFinal = TpcnConsumidorFinal::cfConsumidorFinal;
                 ParaTodosOsItens(nfe, [](TDetCollectionItem& item) {
                   TICMSUFDest& d = item.Imposto.ICMSUFDest;
                   d.vBCUFDest = item.Prod.vProd;
                   d.vBCFCPUFDest = item.Prod.vProd;
                   d.pFCPUFDest = C("2");
                   d.pICMSUFDest = C("18");
                   d.pICMSInter = C("12");
                   d.pICMSInterPart = C("100");
                   // Worked on a base of 459: 2 % is 9.18, and the 18 % - 12 % = 6 % difference is
                   // 27.54. The items all get these amounts while their bases follow vProd; an XSD
                   // checks form, not arithmetic.
                   d.vFCPUFDest = C("9.18");
                   d.vICMSUFDest = C("27.54");
                 });
                 return nfe;
               }});
  v.push_back({"nfe_devolucao", [] {
                 TNFe nfe = NFeExemplo();
                 nfe.Ide.finNFe = TpcnFinalidadeNFe::fnDevolucao;
                 nfe.Det[0].pDevol = C("100");
                 // 22.95 is 5 % of 459. The next item sets a returned percentage without an IPI
                 // amount, so the group is also judged with that amount left at its default.
                 nfe.Det[0].vIPIDevol = C("22.95");
                 nfe.Det[1].pDevol = C("50");
                 return nfe;
               }});
  v.push_back({"nfe_observacoes_e_creditos_presumidos", [] {
                 TNFe nfe = NFeExemplo();
                 TDetCollectionItem& item = nfe.Det[0];
                 // The first item carries both kinds of observation and the second only obsFisco,
                 // so the schema sees them together and alone.
                 item.obsCont = {"Lote", "L2024-05"};
                 item.obsFisco = {"Beneficio", "TTD 409"};
                 nfe.Det[1].obsFisco = {"Regime", "ST"};
                 item.Prod.cBenef = "SP123456";
                 // Two entries with codes of 8 and 10 characters, so both lengths are judged. The
                 // credit is 1.5 % of 459 = 6.885, rounded to 6.89.
                 for (const char* codigo : {"SP000001", "SP00000002"}) {
                   TCredPresumidoCollectionItem& c = item.Prod.CredPresumido.New();
                   c.cCredPresumido = codigo;
                   c.pCredPresumido = 1.5;
                   c.vCredPresumido = 6.89;
                 }
                 return nfe;
               }});

  // ---- with reform groups: the reform package only ----
  v.push_back({"nfe_reforma_cst000_completo",
               [] {
                 TNFe nfe = ComIBSCBS(NFeExemplo(), TCSTIBSCBS::cst000, "000001");
                 TgIS& s = nfe.Det[0].Imposto.ISel;
                 s.CSTIS = TCSTIS::cstis000;
                 s.cClassTribIS = "000001";
                 // 10 % of 459 is 45.9. The document total below repeats that figure because no
                 // other item receives the selective tax.
                 s.vBCIS = 459;
                 s.pIS = 10;
                 s.vIS = 45.9;
                 nfe.Total.ISTot.vIS = 45.9;
                 return nfe;
               },
               true});
  v.push_back({"nfe_reforma_valores_zerados",  // a zero vIBS is still written
               [] {
                 TNFe nfe = NFeExemplo();
                 // Only the code and the class are set. The amounts keep their defaults, which
                 // puts the writer's handling of zeros to the test.
                 ParaTodosOsItens(nfe, [](TDetCollectionItem& item) {
                   item.Imposto.IBSCBS.CST = TCSTIBSCBS::cst200;
                   item.Imposto.IBSCBS.cClassTrib = "200001";
                 });
                 return nfe;
               },
               true});
  v.push_back({"nfe_reforma_compra_governamental",
               [] {
                 TNFe nfe = ComIBSCBS(NFeExemplo(), TCSTIBSCBS::cst000, "000001");
                 TgCompraGov& g = nfe.Ide.gCompraGov;
                 g.tpEnteGov = TtpEnteGov::tcgMunicipios;
                 // The effective rates further down match this 10 % cut: 0.1 becomes 0.09, 0.05
                 // becomes 0.045 and 0.9 becomes 0.81. On a base of 1000 they give 0.9, 0.45 and
                 // 8.1.
                 g.pRedutor = 10;
                 g.tpOperGov = TtpOperGov::togFornecimento;
                 ParaTodosOsItens(nfe, [](TDetCollectionItem& item) {
                   TgTribCompraGov& t = item.Imposto.IBSCBS.gIBSCBS.gTribCompraGov;
                   t.pAliqIBSUF = 0.09;
                   t.vTribIBSUF = 0.9;
                   t.pAliqIBSMun = 0.045;
                   t.vTribIBSMun = 0.45;
                   t.pAliqCBS = 0.81;
                   t.vTribCBS = 8.1;
                 });
                 return nfe;
               },
               true});
  v.push_back({"nfe_reforma_cst620_monofasico",
               [] {
                 TNFe nfe = NFeExemplo();
                 ParaTodosOsItens(nfe, [](TDetCollectionItem& item) {
                   item.Imposto.IBSCBS.CST = TCSTIBSCBS::cst620;
                   item.Imposto.IBSCBS.cClassTrib = "620001";
                   // Under this code the values go into gIBSCBSMono, and gIBSCBS stays untouched.
                   grupos_teste::PreencherGIBSCBSMono(item.Imposto.IBSCBS.gIBSCBSMono);
                 });
                 return nfe;
               },
               true});
  v.push_back({"nfce_reforma_cst620_so_padrao",
               [] {
                 TNFe nfe = NFCeExemplo();
                 TgIBSCBSMono& m = nfe.Det[0].Imposto.IBSCBS.gIBSCBSMono;
                 nfe.Det[0].Imposto.IBSCBS.CST = TCSTIBSCBS::cst620;
                 nfe.Det[0].Imposto.IBSCBS.cClassTrib = "620001";
                 // Only the standard stage is filled: 2 units at 0.1 give 0.2, repeated as the
                 // item's total. The CBS side and the other stages keep their defaults.
                 m.gMonoPadrao.qBCMono = 2;
                 m.gMonoPadrao.adRemIBS = 0.1;
                 m.gMonoPadrao.vIBSMono = 0.2;
                 m.vTotIBSMonoItem = 0.2;
                 return nfe;
               },
               true});
  v.push_back({"nfce_reforma_cst000",
               [] { return ComIBSCBS(NFCeExemplo(), TCSTIBSCBS::cst000, "000001"); }, true});
  v.push_back({"nfce_reforma_cst550_sem_subgrupo",
               [] { return ComIBSCBS(NFCeExemplo(), TCSTIBSCBS::cst550, "550001"); }, true});
  v.push_back({"nfe_reforma_cst550",
               [] { return ComIBSCBS(NFeExemplo(), TCSTIBSCBS::cst550, "550001"); }, true});
  v.push_back({"nfe_reforma_cst410_sem_subgrupo",
               [] { return ComIBSCBS(NFeExemplo(), TCSTIBSCBS::cst410, "410001"); }, true});
  v.push_back({"nfe_reforma_cst800_transferencia",
               [] {
                 TNFe nfe = NFeExemplo();
                 ParaTodosOsItens(nfe, [](TDetCollectionItem& item) {
                   TIBSCBS& g = item.Imposto.IBSCBS;
                   g.CST = TCSTIBSCBS::cst800;
                   g.cClassTrib = "800001";
                   // The transferred amounts are the only values given beside code and class;
                   // gIBSCBS is left as it was.
                   g.gTransfCred.vIBS = 12.5;
                   g.gTransfCred.vCBS = 90;
                 });
                 return nfe;
               },
               true});
  v.push_back({"nfe_reforma_cst810_zona_franca",
               [] {
                 TNFe nfe = NFeExemplo();
                 ParaTodosOsItens(nfe, [](TDetCollectionItem& item) {
                   TIBSCBS& g = item.Imposto.IBSCBS;
                   g.CST = TCSTIBSCBS::cst810;
                   g.cClassTrib = "810001";
                   g.gCredPresIBSZFM.tpCredPresIBSZFM = TTpCredPresIBSZFM::tcpBensConsumoFinal;
                   g.gCredPresIBSZFM.vCredPresIBSZFM = 25.3;
                 });
                 // Must follow the loop, which gave every item a credit. The third item then
                 // covers the no-credit type with a zero amount.
                 nfe.Det[2].Imposto.IBSCBS.gCredPresIBSZFM.tpCredPresIBSZFM = TTpCredPresIBSZFM::tcpSemCredito;
                 nfe.Det[2].Imposto.IBSCBS.gCredPresIBSZFM.vCredPresIBSZFM = 0;
                 return nfe;
               },
               true});
  v.push_back({"nfe_reforma_imposto_seletivo_por_unidade",
               [] {
                 TNFe nfe = ComIBSCBS(NFeExemplo(), TCSTIBSCBS::cst000, "000001");
                 TgIS& s = nfe.Det[1].Imposto.ISel;
                 s.CSTIS = TCSTIS::cstis000;
                 s.cClassTribIS = "000002";
                 s.vBCIS = 1158;
                 s.pIS = 0;
                 // Taxed by quantity: 72 units at 1.25 give 90, with the percentage at zero. The
                 // base of 1158 takes no part in that product.
                 s.pISEspec = 1.25;
                 s.uTrib = "LT";
                 s.qTrib = 72;
                 s.vIS = 90;
                 nfe.Total.ISTot.vIS = 90;
                 return nfe;
               },
               true});
  v.push_back({"nfe_reforma_documento_referenciado",
               [] {
                 TNFe nfe = ComIBSCBS(NFeExemplo(), TCSTIBSCBS::cst000, "000001");
                 nfe.Det[0].DFeReferenciado.chaveAcesso =
                     MontarChaveDeAcesso(35, "34567890000130", 1, TDateTime::EncodeDate(2024, 4, 2), 4400, 1,
                                         73920111, 55);
                 // The first item points at an item of the referenced document. The second reuses
                 // the key without an item number, so both forms are judged.
                 nfe.Det[0].DFeReferenciado.nItem = 2;
                 nfe.Det[1].DFeReferenciado.chaveAcesso = nfe.Det[0].DFeReferenciado.chaveAcesso;
                 return nfe;
               },
               true});
  return v;
}

class NFeXmlWriterGruposSchema : public testing::Test {
 protected:
  // A member rather than a local: gtest builds it before the test body and destroys it afterwards,
  // so it lives through all the generating and validating.
  teste::FusoPorEstado FFuso;
};

TEST_F(NFeXmlWriterGruposSchema, CadaGrupoEVarianteDaReformaValidaNoPacoteCerto) {
  std::vector<DocumentoGrupos> docs;
  // Everything is generated before the first validation, so xmllint gets the whole set at once for
  // each package.
  for (const Variante& v : Variantes()) docs.push_back(Gerar(v));

  const auto reforma = Validar(docs, teste::Schema("PL_010_V1.21", "nfe_v4.00.xsd"));
  // EXPECT does not stop the test, so one run reports every document that fails, with its alerts.
  for (const DocumentoGrupos& d : docs)
    EXPECT_EQ(reforma.at(d.nome), "") << d.nome << " against PL_010_V1.21\nalerts:\n" << d.alertas;

  // The 4.00 package takes every document without reform groups and refuses every one with them.
  const auto classico = Validar(docs, teste::Schema("PL_009_V4", "nfe_v4.00.xsd"));
  for (const DocumentoGrupos& d : docs) {
    // For a reform document any message is enough, since the wording is not checked. For the
    // others the text must be empty.
    if (d.reforma)
      EXPECT_NE(classico.at(d.nome), "") << d.nome << " passed PL_009_V4 although it carries reform groups";
    else
      EXPECT_EQ(classico.at(d.nome), "") << d.nome << " against PL_009_V4\nalerts:\n" << d.alertas;
  }
}

}  // namespace
}  // namespace zelt
