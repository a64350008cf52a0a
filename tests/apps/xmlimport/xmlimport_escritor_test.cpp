// The NF-e of the document layer's fixtures as our writer puts it on disk (bare NFe) and
// wrapped in nfeProc: the import takes each item as the model holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/xmlimport/xmlimport.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fixtures/documentos.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "tabelas_loja.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using namespace xmlimport;

// Text fields come back padded with blanks to their width. Only trailing blanks go, so a leading
// one would still fail a comparison, and an all-blank field gives "".
std::string Aparar(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(ImportacaoDoEscritor, CadaItemDoModeloNaTabelaDeItens) {
  TNFe nfe = fixtures::NFeExemplo();
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  const std::string nua = w.Document().SaveToXml();
  // The wrapped form starts at the NFe tag, because whatever precedes it, such as an XML
  // declaration, may not stand inside nfeProc.
  const auto p = nua.find("<NFe");
  ASSERT_NE(p, std::string::npos);
  const std::string proc =
      R"(<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe" versao="4.00">)" + nua.substr(p) +
      R"(<protNFe versao="4.00"><infProt><nProt>1</nProt></infProt></protNFe></nfeProc>)";
  for (const std::string& xml : {nua, proc}) {
    teste::PastaDescartavel pasta("zelt_xmlimport");
    // Only the second item's code is registered in CADPRO, so that item alone gets a movement and
    // the fixture needs at least two items.
    teste::CriarTabelasLoja(*pasta, {{.Codigo = "000777", .CodFor = nfe.Det[1].Prod.cProd}});
    teste::GravarArquivo(pasta / "nota.xml", xml);
    std::vector<std::string> avisos;
    {
      TImportador imp(TVariante::Saida, *pasta,
                      {[&](const std::string& m) { avisos.push_back(m); }});
      ASSERT_TRUE(imp.Preparar(pasta / "nota.xml"));
      ASSERT_TRUE(imp.ImportarItens());
    }  // the run's end closes the exclusive tables
    // One message per unknown code, not per item: this count holds only while the fixture's
    // product codes all differ.
    EXPECT_EQ(avisos.size(), static_cast<std::size_t>(nfe.Det.Count() - 1));

    auto t = TDbfTabela::Abrir(pasta / "XML_SAI", {.SomenteLeitura = true});
    // The table began with one "VELHO" record, so an exact count also shows that it was removed.
    ASSERT_EQ(t->QuantidadeRegistros(), static_cast<std::uint32_t>(nfe.Det.Count()));
    for (int i = 0; i < nfe.Det.Count(); ++i) {
      SCOPED_TRACE(i);
      const TProd& prod = nfe.Det[static_cast<std::size_t>(i)].Prod;
      // Records count from 1, Det from 0.
      t->Ir(static_cast<std::uint32_t>(i + 1));
      // Comparing only the code's own length leaves the field's padding out.
      EXPECT_EQ(t->TextoUtf8("CODIGO").substr(0, prod.cProd.size()), MaiusculasUtf8(prod.cProd));
      EXPECT_EQ(Aparar(t->TextoUtf8("DESCRICAO")), MaiusculasUtf8(prod.xProd).substr(0, 60));
      EXPECT_DOUBLE_EQ(t->Numero("QTDE"), prod.qCom.ToDouble());
      EXPECT_DOUBLE_EQ(t->Numero("TOTAL"), prod.vProd.ToDouble());
      EXPECT_DOUBLE_EQ(t->Numero("COMAUTOR"), prod.vDesc.ToDouble());
      EXPECT_EQ(Aparar(t->TextoUtf8("NCM")), prod.NCM);
      EXPECT_EQ(Aparar(t->TextoUtf8("CFOP")), prod.CFOP);
      EXPECT_EQ(Aparar(t->TextoUtf8("NOTA")), std::to_string(nfe.Ide.nNF));
      // A homologation document names its recipient with the authority's fixed text.
      EXPECT_EQ(Aparar(t->TextoUtf8("CLIENTE")),
                "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    }
    // The two older movements stay in the file marked deleted and the new one is appended after
    // them, so the last record is this import's.
    auto m = TDbfTabela::Abrir(pasta / "LANCTO2", {.SomenteLeitura = true, .Ambiente = nullptr});
    m->IrUltimo();
    EXPECT_EQ(Aparar(m->TextoUtf8("CODIGO")), "000777");
  }
}

}  // namespace
}  // namespace zelt
