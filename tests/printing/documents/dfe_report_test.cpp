// tests/printing/documents/dfe_report_test.cpp
// The report base: decimal places and the three column formatters, the PDF folder and file
// name, the PDF folder by the component's folder rules, and the DANFE text helpers and
// item calculations, each as a table of cases.
#include "printing/documents/dfe_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fixtures/documentos_impressao.hpp"
#include "platform/core/arquivos.hpp"
#include "printing/documents/danfe_classes.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

// The NFC-e class leaves the base text helpers as they are.
class TRelatorioDeTeste : public TZeltNFeDANFCEClass {
 public:
  std::string NomeClasse() const override { return "TRelatorio"; }
};

// The setters pull a value out of range to the nearest limit instead of refusing it. Quantity and
// rate stop at 4 places, so 7 reads back as 4 and -3 as 0, while the unit price goes up to 10.
TEST(TCasasDecimais, LimitesDosSetters) {
  TCasasDecimais c;
  EXPECT_EQ(c.qCom(), 2);
  EXPECT_EQ(c.vUnCom(), 2);
  EXPECT_EQ(c.Aliquota(), 2);
  // Each row pairs a setter with its own getter through member pointers, so one loop covers the
  // three settings. The same object serves all rows, which works because a row always writes the
  // field it then reads.
  const struct {
    void (TCasasDecimais::*set)(int);
    int (TCasasDecimais::*get)() const;
    int valor, lido;
  } casos[] = {
      {&TCasasDecimais::SetqCom, &TCasasDecimais::qCom, 7, 4},
      {&TCasasDecimais::SetqCom, &TCasasDecimais::qCom, -1, 0},
      {&TCasasDecimais::SetqCom, &TCasasDecimais::qCom, 3, 3},
      {&TCasasDecimais::SetvUnCom, &TCasasDecimais::vUnCom, 12, 10},
      {&TCasasDecimais::SetvUnCom, &TCasasDecimais::vUnCom, 10, 10},
      {&TCasasDecimais::SetAliquota, &TCasasDecimais::Aliquota, 5, 4},
      {&TCasasDecimais::SetAliquota, &TCasasDecimais::Aliquota, -3, 0},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.valor);
    (c.*k.set)(k.valor);
    EXPECT_EQ((c.*k.get)(), k.lido);
  }
}

TEST(TZeltDFeReport, FormatadoresDasColunas) {
  TRelatorioDeTeste r;
  // This is a reference to the report's own settings, so a change made through c shows in the next
  // formatter call.
  TCasasDecimais& c = r.CasasDecimais();
  // The second argument asks for decimals on a whole quantity. With false, 3 stays "3"; with true
  // it takes the two default places and becomes "3,00".
  EXPECT_EQ(r.FormatarQuantidade(3, false), "3");
  EXPECT_EQ(r.FormatarQuantidade(3, true), "3,00");
  c.SetqCom(3);
  EXPECT_EQ(r.FormatarQuantidade(1234.5, false),
            "1.234,500");  // a fraction always takes the picture
  EXPECT_EQ(r.FormatarQuantidade(1.235, false), "1,235");
  c.SetqCom(0);
  EXPECT_EQ(r.FormatarQuantidade(2.5, true), "3");  // picture "0", halves away from zero
  EXPECT_EQ(r.FormatarValorUnitario(18.45), "18,45");
  c.SetvUnCom(4);
  EXPECT_EQ(r.FormatarValorUnitario(6.99), "6,9900");
  // The rate still has its two default places, since the changes above touched only quantity and
  // unit price.
  EXPECT_EQ(r.FormatarAliquota(18), "18,00");

  // From here the masks decide and the counts of places are ignored: vUnCom is still 4, yet 0.5
  // comes out with three decimals. Masks are written with a point for decimals and a comma for
  // thousands, and the result has them the Brazilian way round.
  c.Formato = TDetFormato::tdetMascara;
  c.MaskvUnCom = "#,##0.000";
  EXPECT_EQ(r.FormatarValorUnitario(0.5), "0,500");
  c.MaskqCom = "0.0";
  // One decimal in the mask rounds 1.25 half away from zero, to "1,3".
  EXPECT_EQ(r.FormatarQuantidade(1.25, false), "1,3");
  // A whole quantity without forced decimals skips the mask too, otherwise this would read "4,0".
  EXPECT_EQ(r.FormatarQuantidade(4, false), "4");
  c.MaskAliquota = "";  // an empty mask counts as ",0.00"
  EXPECT_EQ(r.FormatarAliquota(1234.5), "1.234,50");
}

TEST(TZeltDFeReport, CopiasEPadroes) {
  TRelatorioDeTeste r;
  EXPECT_EQ(r.NumCopias(), 1);
  // A negative count reads back as 1, but zero is a valid count and is stored as given.
  r.SetNumCopias(-1);
  EXPECT_EQ(r.NumCopias(), 1);
  r.SetNumCopias(0);
  EXPECT_EQ(r.NumCopias(), 0);
  EXPECT_TRUE(r.MostraPreview());
  EXPECT_TRUE(r.MostraStatus);
  EXPECT_FALSE(r.MostraSetup);
  // rfind with position 0 only tests the prefix, so the rest of the text may change without
  // failing here.
  EXPECT_EQ(r.Sistema.rfind("Projeto Zelt - ", 0), 0u);
  EXPECT_DOUBLE_EQ(r.MargemInferior, 8);
  EXPECT_DOUBLE_EQ(r.MargemSuperior, 8);
  EXPECT_DOUBLE_EQ(r.MargemEsquerda, 6);
  EXPECT_DOUBLE_EQ(r.MargemDireita, 5.1);
  EXPECT_EQ(r.NovaEscala, 96);
  EXPECT_TRUE(r.ExpandeLogoMarcaConfig().Esticar);
}

// Each row starts from a fresh report, applies the two setters in order (nullptr: skipped)
// and reads both values back.
TEST(TZeltDFeReport, PastaENomeDoPDF) {
  // The default folder depends on where the test program runs, so the expected paths are built at
  // run time. The text already ends in a separator, as "pdf/" is joined straight to it.
  const std::string programa = PastaDoPrograma();
  // SetPathPDF splits off the last part as file name only when it has an extension: "/notas" is
  // all folder, "venda.pdf" all name. SetNomeDocumento takes its last part as the name in any case
  // and adds ".pdf" if there is no extension, so "/notas/venda" gives "/notas/" and "venda.pdf". A
  // drive letter is dropped and the rest lands under the program's folder, whereas "\notas"
  // without a drive stays absolute.
  const struct {
    const char* nome;
    const char* pathPDF;
    const char* nomeDocumento;
    std::string pastaLida, nomeLido;
  } casos[] = {
      {"nunca definida", nullptr, nullptr, programa + "pdf/", ""},
      {"nome completo", "/notas/venda.pdf", nullptr, "/notas/", "venda.pdf"},
      {"só a pasta", "/notas", nullptr, "/notas/", ""},
      {"com espaços", "  /notas/  ", nullptr, "/notas/", ""},
      {"só o nome", "venda.pdf", nullptr, programa + "pdf/", "venda.pdf"},
      {"em branco", "   ", nullptr, programa + "pdf/", ""},
      {"barras do Windows", "\\notas\\venda.pdf", nullptr, "/notas/", "venda.pdf"},
      {"drive do Windows", "C:\\notas\\venda.pdf", nullptr, programa + "notas/", "venda.pdf"},
      {"documento com pasta", nullptr, "/notas/venda", "/notas/", "venda.pdf"},
      {"documento sem extensão", nullptr, "venda", programa + "pdf/", "venda.pdf"},
      {"outra extensão", nullptr, "venda.txt", programa + "pdf/", "venda.txt"},
      {"documento em branco mantém", nullptr, " ", programa + "pdf/", ""},
      {"nome depois da pasta", "/notas/", "venda", "/notas/", "venda.pdf"},
      {"pasta só do documento", "/a/", "/b/venda.pdf", "/b/", "venda.pdf"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TRelatorioDeTeste r;
    if (c.pathPDF != nullptr) r.SetPathPDF(c.pathPDF);
    if (c.nomeDocumento != nullptr) r.SetNomeDocumento(c.nomeDocumento);
    EXPECT_EQ(r.PathPDF(), c.pastaLida);
    EXPECT_EQ(r.NomeDocumento(), c.nomeLido);
  }
  // A blank name keeps the one set before.
  TRelatorioDeTeste r;
  r.SetNomeDocumento("venda");
  r.SetNomeDocumento("");
  r.SetPathPDF("/x/");
  r.SetPathPDF("");
  EXPECT_EQ(r.NomeDocumento(), "venda.pdf");
  EXPECT_EQ(r.PathPDF(), "/x/");
}

// With UsaSeparadorPathPDF the folder follows the component's folder rules for the document
// at FIndexImpressaoIndividual: its issuer, its model and (EmissaoPathNFe) its emission month.
TEST(TZeltDFeReport, PastaDoPDFPelasRegrasDoComponente) {
  // A folder of the test's own is needed because reading PathPDF creates the subfolders on disk,
  // as the directory check below shows.
  teste::PastaDescartavel pasta{"zelt_pdf"};
  TZeltNFe nfe;
  TRelatorioDeTeste r;
  // The report is given a pointer to nfe, which is declared first and so outlives it.
  r.SetZeltNFe(&nfe);
  r.SetPathPDF((*pasta).string());
  r.UsaSeparadorPathPDF = true;
  auto& arq = nfe.Configuracoes().Arquivos();
  arq.SetSepararPorCNPJ(true);
  arq.SetSepararPorModelo(true);
  arq.SetSepararPorMes(true);
  arq.SetEmissaoPathNFe(true);

  // The second note differs from the first in both issuer and month, so a folder made from the
  // wrong note would show in two parts of the path.
  TNFe outro = fixtures::NFCeBasica();
  outro.Emit.CNPJCPF = "34567890000130";
  outro.Ide.dEmi = TDateTime::EncodeDateTime(2023, 11, 2, 9, 0, 0);
  nfe.NotasFiscais().Add().NFe() = fixtures::NFCeBasica();
  nfe.NotasFiscais().Add().NFe() = outro;

  const std::string base = (*pasta).string() + "/";
  // The index has not been set yet, and its default picks the first note. The parts come in the
  // order issuer, model, year and month.
  EXPECT_EQ(r.PathPDF(), base + "12345678000195/NFCe/202405/");
  r.FIndexImpressaoIndividual = 1;
  EXPECT_EQ(r.PathPDF(), base + "34567890000130/NFCe/202311/");
  EXPECT_TRUE(std::filesystem::is_directory(base + "34567890000130/NFCe/202311"));
  // With two notes, 2 is the first index past the end. The read throws instead of falling back to
  // the base folder.
  r.FIndexImpressaoIndividual = 2;
  EXPECT_THROW(r.PathPDF(), EListError);

  // Without a component the folder is the one set.
  r.SetZeltNFe(nullptr);
  // UsaSeparadorPathPDF is still on and the index still out of range, but neither matters once
  // there is no component.
  EXPECT_EQ(r.PathPDF(), base);
}

TEST(TZeltDFeReport, CodigoNomeUnidadesQuantidades) {
  TRelatorioDeTeste r;
  struct Caso {
    bool ean;
    const char* cEAN;
    const char* cProd;
    const char* codigo;
  };
  // The EAN is used only when the option is on and the trimmed text is neither empty nor "SEM
  // GTIN". In the other cases the product's own code is printed, trimmed as well.
  const Caso codigos[] = {
      {true, "7891000315507", "1001", "7891000315507"},
      {true, "  7891000315507 ", "1001", "7891000315507"},
      {true, "SEM GTIN", " 1001 ", "1001"},
      {true, "   ", "1001", "1001"},
      {false, "7891000315507", "1001", "1001"},
  };
  for (const Caso& c : codigos) {
    SCOPED_TRACE(c.cEAN);
    r.ImprimeCodigoEan = c.ean;
    EXPECT_EQ(r.ManterCodigo(c.cEAN, c.cProd), c.codigo);
  }

  EXPECT_EQ(r.ManterNomeImpresso("LOJA LTDA", "LOJA"), "LOJA LTDA");
  r.ImprimeNomeFantasia = true;
  EXPECT_EQ(r.ManterNomeImpresso("LOJA LTDA", "LOJA"), "LOJA");
  // An empty trade name falls back to the legal name, so the issuer's line is not left blank.
  EXPECT_EQ(r.ManterNomeImpresso("LOJA LTDA", ""), "LOJA LTDA");

  // The second unit goes on a line of its own, and an empty one adds no break. For quantities and
  // unit prices a second value of zero plays the same part, and whole quantities keep their
  // decimals here.
  EXPECT_EQ(r.ManterUnidades(" UN ", ""), "UN");
  EXPECT_EQ(r.ManterUnidades("CX", " UN "), "CX\r\nUN");
  EXPECT_EQ(r.ManterQuantidades(2, 0), "2,00");
  EXPECT_EQ(r.ManterQuantidades(2, 1), "2,00\r\n1,00");
  EXPECT_EQ(r.ManterValoresUnitarios(18.45, 0), "18,45");
  EXPECT_EQ(r.ManterValoresUnitarios(18.45, 1.5), "18,45\r\n1,50");
}

// " CNPJ: " by the count of letters and digits, not the length of the text: a masked CNPJ is
// still a CNPJ, and so is an alphanumeric one.
TEST(TZeltDFeReport, TrataDocumento) {
  TRelatorioDeTeste r;
  // The masked CPF in the last row has 14 characters, as many as a bare CNPJ, so a test on length
  // would label it wrongly. The label starts with a blank, and an empty number gives no label at
  // all.
  const struct {
    const char* numero;
    const char* texto;
  } casos[] = {
      {"", ""},
      {"12345678909", " CPF: 123.456.789-09"},
      {"12345678000195", " CNPJ: 12.345.678/0001-95"},
      {"12.345.678/0001-95", " CNPJ: 12.345.678/0001-95"},
      {"12ABC34501DE35", " CNPJ: 12.ABC.345/01DE-35"},
      {"123.456.789-09", " CPF: 123.456.789-09"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    EXPECT_EQ(r.TrataDocumento(c.numero), c.texto);
  }
}

TEST(TZeltDFeReport, TextosDoItem) {
  TRelatorioDeTeste r;
  TNFe nfe = fixtures::NFCeBasica();
  TDetCollectionItem& det = nfe.Det[0];
  det.infAdProd = " lote 7|validade 12/2025 ";
  det.Prod.xPed = "A1";

  EXPECT_EQ(r.ManterinfAdProd(nfe, 0), "\r\nlote 7\r\nvalidade 12/2025");
  EXPECT_EQ(r.ManterXProd(nfe, 0), "CAFE TORRADO E MOIDO 500G\r\nlote 7\r\nvalidade 12/2025");
  // The sample has items 0 to 2; an index on either side of that range gives an empty text, not an
  // exception.
  EXPECT_EQ(r.ManterXProd(nfe, 3), "");
  EXPECT_EQ(r.ManterXProd(nfe, -1), "");
  // Without line breaks " - " stands in for each of them, including the one that sets the text off
  // from the product name.
  r.QuebraLinhaEmDetalhamentos = false;
  EXPECT_EQ(r.ManterinfAdProd(nfe, 0), " - lote 7 - validade 12/2025");
  r.ExibeInforAdicProduto = TinfAdcProd::infSeparadamente;
  EXPECT_EQ(r.ManterinfAdProd(nfe, 0), "");

  // A break mark of letters is found whatever their case.
  TZeltNFe componente;
  componente.Configuracoes().WebServices().SetQuebradeLinha(";br;");
  r.SetZeltNFe(&componente);
  r.ExibeInforAdicProduto = TinfAdcProd::infDescricao;
  det.infAdProd = "a;BR;b;br;c";
  EXPECT_EQ(r.CaractereQuebraDeLinha(), ";br;");
  EXPECT_EQ(r.ManterinfAdProd(nfe, 0), " - a - b - c");
  // componente is declared after the report and is destroyed before it, so it is detached here.
  // The break mark then returns to the default "|".
  r.SetZeltNFe(nullptr);
  EXPECT_EQ(r.CaractereQuebraDeLinha(), "|");

  EXPECT_EQ(r.ManterXPedNItemPed(nfe, 0), "");
  r.ImprimeXPedNItemPed = true;
  // One of the two fields is enough to print the pair: nItemPed is empty and its label still
  // appears.
  EXPECT_EQ(r.ManterXPedNItemPed(nfe, 0), " - N.Pedido = A1  N.Item = ");
  EXPECT_EQ(r.ManterXPedNItemPed(nfe, 1), "");
  r.QuebraLinhaEmDetalhamentos = true;
  det.Prod.nItemPed = "7";
  EXPECT_EQ(r.ManterXPedNItemPed(nfe, 0), "\r\nN.Pedido = A1  N.Item = 7");
}

TEST(TZeltDFeReport, TextosDasInformacoesAdicionais) {
  TRelatorioDeTeste r;
  TNFe nfe;
  EXPECT_EQ(r.ManterInfContr(nfe), "");
  EXPECT_EQ(r.ManterObsFisco(nfe), "");
  EXPECT_EQ(r.ManterProcreferenciado(nfe), "");
  EXPECT_EQ(r.ManterInfAdFisco(nfe), "");

  auto& obs1 = nfe.InfAdic.obsCont.New();
  obs1.xCampo = "Pedido";
  obs1.xTexto = "991";
  auto& obs2 = nfe.InfAdic.obsCont.New();
  obs2.xCampo = "Vendedor";
  obs2.xTexto = "Ana";
  // Every observation ends in "|" and a closing blank follows the last one. An empty list gives an
  // empty text, without that blank.
  EXPECT_EQ(r.ManterInfContr(nfe), "Pedido: 991|Vendedor: Ana| ");
  r.ImprimeInfContr = false;
  EXPECT_EQ(r.ManterInfContr(nfe), "");

  auto& fisco = nfe.InfAdic.obsFisco.New();
  fisco.xCampo = "Regime";
  fisco.xTexto = "especial";
  EXPECT_EQ(r.ManterObsFisco(nfe), "Regime: especial| ");

  auto& proc = nfe.InfAdic.procRef.New();
  proc.nProc = "123";
  proc.indProc = TpcnIndicadorProcesso::ipJusticaFederal;
  // The second process leaves indProc at its default, which prints as SEFAZ.
  auto& proc2 = nfe.InfAdic.procRef.New();
  proc2.nProc = "9";
  EXPECT_EQ(r.ManterProcreferenciado(nfe),
            "PROCESSO OU ATO CONCESSÓRIO Nº: 123 - ORIGEM: JUSTIÇA FEDERAL|"
            "PROCESSO OU ATO CONCESSÓRIO Nº: 9 - ORIGEM: SEFAZ| ");

  // One trailing CR LF is dropped; the break follows when more information comes after it.
  nfe.InfAdic.infAdFisco = "Fisco\r\n";
  EXPECT_EQ(r.ManterInfAdFisco(nfe), "Fisco|");
  // A text that already ends in the break mark does not get a second one.
  nfe.InfAdic.infAdFisco = "Fisco|";
  EXPECT_EQ(r.ManterInfAdFisco(nfe), "Fisco|");
  // This note holds nothing else, so the text comes out with no break after it.
  TNFe so;
  so.InfAdic.infAdFisco = "Fisco\r\n";
  EXPECT_EQ(r.ManterInfAdFisco(so), "Fisco");
  so.InfAdic.infCpl = "obrigado";
  EXPECT_EQ(r.ManterInfCompl(so), "obrigado");
}

TEST(TZeltDFeReport, CstValorProdutoETributos) {
  TRelatorioDeTeste r;
  using T = TpcnCRT;
  // The normal regime and crtSimplesExcessoReceita print the CST; crtSimplesNacional and crtMEI
  // print the CSOSN. The last two rows are the exception: CST 61 and 02 win over the CSOSN even
  // under crtSimplesNacional.
  const struct {
    TpcnCRT crt;
    TpcnCSOSNIcms csosn;
    TpcnCSTIcms cst;
    const char* codigo;
  } casos[] = {
      {T::crtRegimeNormal, TpcnCSOSNIcms::csosn102, TpcnCSTIcms::cst00, "00"},
      {T::crtSimplesExcessoReceita, TpcnCSOSNIcms::csosn102, TpcnCSTIcms::cst20, "20"},
      {T::crtSimplesNacional, TpcnCSOSNIcms::csosn102, TpcnCSTIcms::cst00, "102"},
      {T::crtMEI, TpcnCSOSNIcms::csosn500, TpcnCSTIcms::cst60, "500"},
      {T::crtSimplesNacional, TpcnCSOSNIcms::csosn102, TpcnCSTIcms::cst61, "61"},
      {T::crtSimplesNacional, TpcnCSOSNIcms::csosn102, TpcnCSTIcms::cst02, "02"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(r.ManterCst(c.crt, c.csosn, c.cst), c.codigo);
  }
  EXPECT_EQ(r.ManterVprod(1234.5, 4.5), "1.234,50");
  r.ImprimeTotalLiquido = true;
  EXPECT_EQ(r.ManterVprod(1234.5, 4.5), "1.230,00");
  // With the option off the tax is printed as zero, not left blank.
  EXPECT_EQ(r.ManterdvTotTrib(3.1), "0,00");
  r.ExibeTotalTributosItem = true;
  EXPECT_EQ(r.ManterdvTotTrib(3.1), "3,10");
}

// Item 3 of the sample: product 25,00, discount 2,00, freight 3,00, insurance 0,50; exempted
// ICMS 1,00 counts as discount only when asked.
TEST(TZeltDFeReport, ValorLiquidoEDescontos) {
  TRelatorioDeTeste r;
  TNFe nfe = fixtures::NFCeBasica();
  nfe.Det[2].Prod.vOutro = Currency::FromString("0.25");
  nfe.Det[2].Imposto.ICMS.vICMSDeson = Currency::FromString("1.00");
  nfe.Total.ICMSTot.vICMSDeson = Currency::FromString("1.00");
  using V = TValorLiquido;
  // Freight and insurance go together, so either flag adds both: 25,00 + 3,00 + 0,50 = 28,50. All
  // parts give 25,00 - 2,00 + 0,25 + 3,50 = 26,75.
  const struct {
    const char* nome;
    TValorLiquidoFlag flags;
    double valor;
  } casos[] = {
      {"nenhuma parte", {}, 25.00},
      {"desconto", {V::TVLDesconto}, 23.00},
      {"outros", {V::TVLOutros}, 25.25},
      {"só seguro traz o frete", {V::TVLSeguros}, 28.50},
      {"só frete traz o seguro", {V::TVLFrete}, 28.50},
      {"todas", {V::TVLFrete, V::TVLDesconto, V::TVLOutros, V::TVLSeguros}, 26.75},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_DOUBLE_EQ(r.CalcularValorLiquidoItem(nfe, 2, c.flags), c.valor);
  }
  // Leaving the flags out gives the same result as passing all four.
  EXPECT_DOUBLE_EQ(r.CalcularValorLiquidoItem(nfe, 2), 26.75);
  EXPECT_DOUBLE_EQ(r.CalcularValorLiquidoItem(nfe, 3), 0);
  EXPECT_DOUBLE_EQ(r.CalcularValorDescontoItem(nfe, 2), 2.00);
  EXPECT_DOUBLE_EQ(r.CalcularValorDescontoItem(nfe, 9), 0);
  EXPECT_DOUBLE_EQ(r.CalcularValorDescontoTotal(nfe), 2.00);

  // The exempted ICMS now joins the discount, 2,00 + 1,00 = 3,00, and through it lowers the net
  // value from 26,75 to 25,75.
  r.ExibeICMSDesoneradoComoDesconto = true;
  EXPECT_DOUBLE_EQ(r.CalcularValorDescontoItem(nfe, 2), 3.00);
  EXPECT_DOUBLE_EQ(r.CalcularValorDescontoTotal(nfe), 3.00);
  EXPECT_DOUBLE_EQ(r.CalcularValorLiquidoItem(nfe, 2), 25.75);
}

}  // namespace
}  // namespace zelt
