// tests/printing/documents/acentos_decompostos_test.cpp
// Names typed decomposed (a letter followed by its combining accent, as some systems and
// keyboards store UTF-8) print as the same names typed composed, on every printout, judged by
// tools we did not write:
//   - the 80 and 58 mm rolls, the NFC-e A4 and the NF-e DANFE read back by pdftotext -bbox: the
//     same words at the same places either way, none past the page's right edge;
//   - the receipt printer in code page 850, its bytes read back by iconv: the same lines,
//     accents and all.
// A letter under forty marks is among the names of escritas_dos_itens_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/documentos_impressao.hpp"
#include "fixtures/documentos_nfe_impressao.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/text.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "platform/report/texto_composto.hpp"
#include "printing/documents/apoio_escpos.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "printing/documents/danfce_fortes.hpp"
#include "printing/documents/danfce_fortes_a4.hpp"
#include "printing/documents/danfe_nfe_rl.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

// Qt after the documents: its "emit" keyword would take the fixtures' variable of that name.
#include <QImage>

namespace zelt {
namespace {

using teste::Aspas;
using teste::SaidaDoComando;
using teste::TPalavra;

struct TNomeDigitadoDuasVezes {
  const char* composto;
  const char* decomposto;
};

// Item names, then the consumer's name.
constexpr TNomeDigitadoDuasVezes kItensDigitados[] = {
    {"CAFÉ TORRADO", "CAFE\u0301 TORRADO"},
    {"PÃO FRANCÊS", "PA\u0303O FRANCE\u0302S"},
    {"FEIJÃO CARIOCA", "FEIJA\u0303O CARIOCA"},
    {"MAÇÃ GALA ARGENTINA IMPORTADA KG", "MAC\u0327A\u0303 GALA ARGENTINA IMPORTADA KG"},
};
constexpr TNomeDigitadoDuasVezes kConsumidorDigitado{"JOÃO CONCEIÇÃO ARAÚJO", "JOA\u0303O CONCEIC\u0327A\u0303O ARAU\u0301JO"};

// The document with the names typed one way or the other.
void NomearItensEConsumidor(TNFe& nfe, bool decompostos) {
  const TDetCollectionItem modelo = nfe.Det[0];
  nfe.Det.Clear();
  for (const TNomeDigitadoDuasVezes& n : kItensDigitados) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelo;
    det.Prod.nItem = nfe.Det.Count();
    det.Prod.xProd = decompostos ? n.decomposto : n.composto;
  }
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Dest.xNome = decompostos ? kConsumidorDigitado.decomposto : kConsumidorDigitado.composto;
}

// Names the document's items and consumer.
using TNomear = std::function<void(TNFe&)>;

// A printout written as PDF into pasta/arquivo, from its sample document named by nomear.
struct TImpressaoDosNomes {
  const char* nome;
  std::function<std::filesystem::path(const std::filesystem::path& pasta, const std::string& arquivo,
                                      const TNomear& nomear)>
      imprimir;
};

std::filesystem::path GravarPdf(const std::filesystem::path& pasta, const std::string& arquivo,
                                const std::string& pdf) {
  const std::filesystem::path caminho = pasta / (arquivo + ".pdf");
  teste::GravarArquivo(caminho, pdf);
  return caminho;
}

std::filesystem::path BobinaDosNomes(const std::filesystem::path& pasta, const std::string& arquivo,
                                     const TNomear& nomear, int largura) {
  TNFe nfe = fixtures::NFCeBasica();
  nomear(nfe);
  TZeltNFeDANFCeFortes danfe;
  danfe.FormularioContinuo = true;
  danfe.LarguraBobina = largura;
  std::string pdf;
  danfe.ImprimirDANFEPDF(pdf, &nfe);
  return GravarPdf(pasta, "bobina" + std::to_string(largura) + arquivo, pdf);
}

std::filesystem::path DanfeDosNomes(const std::filesystem::path& pasta, const std::string& arquivo,
                                    const TNomear& nomear, TpcnTipoImpressao tipo) {
  TNFe nfe = fixtures::NFeAutorizada();
  nomear(nfe);
  TZeltNFe componente;
  TZeltNFeDANFeRL danfe;
  danfe.SetZeltNFe(&componente);
  danfe.SetTipoDANFE(tipo);
  std::string pdf;
  danfe.ImprimirDANFEPDF(pdf, &nfe);
  return GravarPdf(pasta, (tipo == TpcnTipoImpressao::tiSimplificado ? "simplificado" : "danfe") + arquivo, pdf);
}

const std::vector<TImpressaoDosNomes>& ImpressoesDosNomes() {
  static const std::vector<TImpressaoDosNomes> r = {
      {"bobina de 80 mm", [](const auto& pasta, const auto& a, const auto& n) { return BobinaDosNomes(pasta, a, n, 302); }},
      {"bobina de 58 mm", [](const auto& pasta, const auto& a, const auto& n) { return BobinaDosNomes(pasta, a, n, 219); }},
      {"NFC-e em A4",
       [](const auto& pasta, const auto& arquivo, const auto& nomear) {
         TNFe nfe = fixtures::NFCeBasica();
         nomear(nfe);
         TZeltNFeDANFCeFortesA4 danfe;
         std::string pdf;
         danfe.ImprimirDANFEPDF(pdf, &nfe);
         return GravarPdf(pasta, "a4" + arquivo, pdf);
       }},
      {"DANFE da NF-e",
       [](const auto& pasta, const auto& arquivo, const auto& nomear) {
         return DanfeDosNomes(pasta, arquivo, nomear, TpcnTipoImpressao::tiRetrato);
       }},
      {"DANFE simplificado da NF-e",
       [](const auto& pasta, const auto& arquivo, const auto& nomear) {
         return DanfeDosNomes(pasta, arquivo, nomear, TpcnTipoImpressao::tiSimplificado);
       }},
  };
  return r;
}

double LarguraDaPaginaEmPontos(const std::filesystem::path& pdf) {
  return teste::TamanhoEmPontos(SaidaDoComando("pdfinfo " + Aspas(pdf))).first;
}

TEST(AcentosDecompostos, RelatoriosDizemAsMesmasPalavrasNosMesmosLugares) {
  teste::PastaDescartavel pasta{"zelt_acentos_decompostos"};
  for (const TImpressaoDosNomes& impressao : ImpressoesDosNomes()) {
    SCOPED_TRACE(impressao.nome);
    const std::filesystem::path compostos =
        impressao.imprimir(*pasta, "c", [](TNFe& nfe) { NomearItensEConsumidor(nfe, false); });
    const std::filesystem::path decompostos =
        impressao.imprimir(*pasta, "d", [](TNFe& nfe) { NomearItensEConsumidor(nfe, true); });
    const std::vector<TPalavra> esperadas = teste::PalavrasDoPdf(compostos);
    const std::vector<TPalavra> lidas = teste::PalavrasDoPdf(decompostos);
    std::string texto;
    for (const TPalavra& p : esperadas) texto += p.texto + " ";
    for (const char* palavra : {"CAFÉ", "FRANCÊS", "FEIJÃO", "MAÇÃ"})
      EXPECT_NE(texto.find(palavra), std::string::npos) << palavra << " em\n" << texto;
    ASSERT_EQ(lidas.size(), esperadas.size());
    const double borda = LarguraDaPaginaEmPontos(decompostos);
    for (std::size_t i = 0; i < lidas.size(); ++i) {
      EXPECT_EQ(lidas[i].texto, esperadas[i].texto);
      EXPECT_NEAR(lidas[i].x0, esperadas[i].x0, 0.25) << lidas[i].texto;
      EXPECT_NEAR(lidas[i].x1, esperadas[i].x1, 0.25) << lidas[i].texto;
      EXPECT_NEAR(lidas[i].y0, esperadas[i].y0, 0.25) << lidas[i].texto;
      EXPECT_LE(lidas[i].x1, borda) << lidas[i].texto << " passa da borda";
    }
  }
}

// Letters under marks that compose with nothing: an item's name, then the consumer's.
constexpr const char* kNomesComMarcasEmpilhadas[] = {
    "QW \u00E9\u0303 QX",                 // a tilde over é
    "Z LA \u00F1\u0303 QP FIM",           // a tilde over ñ
    "\u00E1\u0301\u0301RO QZ",            // three acutes over a
    "ABC \u010D\u0304 DEF",               // a macron over č
};
constexpr const char* kConsumidorComMarcas = "JOA\u0303\u0303O Q\u0323 ARAU\u0301\u0301JO";

void NomearComMarcasEmpilhadas(TNFe& nfe) {
  const TDetCollectionItem modelo = nfe.Det[0];
  nfe.Det.Clear();
  for (const char* nome : kNomesComMarcasEmpilhadas) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelo;
    det.Prod.nItem = nfe.Det.Count();
    det.Prod.xProd = nome;
  }
  nfe.Dest.CNPJCPF = "12345678909";
  nfe.Dest.xNome = kConsumidorComMarcas;
}

// On every printout the names read back whole from where pdftotext finds their words (-bbox):
// words of a line that touch are one word, a gap between them is a blank. So the blank after a
// stacked letter keeps its room (not taken by a mark drawn after the letter) and nothing else
// is split or joined.
TEST(AcentosDecompostos, MarcasEmpilhadasNaoJuntamPalavras) {
  teste::PastaDescartavel pasta{"zelt_marcas_empilhadas"};
  std::vector<const char*> nomes(std::begin(kNomesComMarcasEmpilhadas), std::end(kNomesComMarcasEmpilhadas));
  nomes.push_back(kConsumidorComMarcas);
  for (const TImpressaoDosNomes& impressao : ImpressoesDosNomes()) {
    SCOPED_TRACE(impressao.nome);
    const std::filesystem::path arquivo = impressao.imprimir(*pasta, "m", NomearComMarcasEmpilhadas);
    const std::vector<TPalavra> palavras = teste::PalavrasDoPdf(arquivo);
    // Each line's words joined as they stand.
    std::vector<std::string> linhas;
    for (std::size_t i = 0; i < palavras.size(); ++i) {
      const bool mesmaLinha = i > 0 && std::abs(palavras[i].y0 - palavras[i - 1].y0) < 1.5 &&
                              palavras[i].x0 > palavras[i - 1].x0;
      if (!mesmaLinha) linhas.emplace_back();
      else if (palavras[i].x0 > palavras[i - 1].x1 + 1) linhas.back() += ' ';
      linhas.back() += palavras[i].texto;
    }
    std::string todas;
    for (const std::string& l : linhas) todas += l + "\n";
    for (const char* nome : nomes) {
      const std::string esperado = ComporTexto(std::string_view(nome));
      EXPECT_NE(todas.find(esperado), std::string::npos) << esperado << " em\n" << todas;
    }
  }
}

// The same names without the marks that compose with nothing: the letters they stand on.
void NomearSemMarcasEmpilhadas(TNFe& nfe) {
  NomearComMarcasEmpilhadas(nfe);
  for (int i = 0; i < nfe.Det.Count(); ++i) {
    TProd& p = nfe.Det[static_cast<std::size_t>(i)].Prod;
    p.xProd = ComporSemMarcasSoltas(p.xProd);
  }
  nfe.Dest.xNome = ComporSemMarcasSoltas(nfe.Dest.xNome);
}

// A page rendered by pdftoppm in grey, kPontosPorPolegada dots an inch.
constexpr int kPontosPorPolegada = 200;
QImage PaginaEmCinza(const std::filesystem::path& pdf, int pagina) {
  const std::filesystem::path png = pdf.parent_path() / (pdf.stem().string() + "-" + std::to_string(pagina));
  const std::string p = std::to_string(pagina);
  EXPECT_EQ(teste::ExecutarComando("pdftoppm -r " + std::to_string(kPontosPorPolegada) + " -gray -png -singlefile -f " +
                                   p + " -l " + p + " " + Aspas(pdf) + " " + Aspas(png)).codigo, 0);
  return QImage(QString::fromStdString(png.string() + ".png")).convertToFormat(QImage::Format_Grayscale8);
}

// A letter's marks that compose with nothing stay in its line's box (its ascent to its
// descent, where pdftotext -bbox places its word): on the rolls a mark below sat on the next
// row's digits and a second mark above touched the row above; on the DANFE the upper marks
// touched the table's rule. Each printout is drawn with the stacked names and with the same
// names without those marks (the layout is the same: a stacked letter is as wide as the
// letter): outside the boxes of the stacked words the two pages hold the same ink, pixel for
// pixel; inside, the marks are drawn.
TEST(AcentosDecompostos, MarcasEmpilhadasFicamNaSuaLinha) {
  teste::PastaDescartavel pasta{"zelt_marcas_na_linha"};
  for (const TImpressaoDosNomes& impressao : ImpressoesDosNomes()) {
    SCOPED_TRACE(impressao.nome);
    const std::filesystem::path com = impressao.imprimir(*pasta, "com", NomearComMarcasEmpilhadas);
    const std::filesystem::path sem = impressao.imprimir(*pasta, "sem", NomearSemMarcasEmpilhadas);
    const QImage a = PaginaEmCinza(com, 1), b = PaginaEmCinza(sem, 1);
    ASSERT_FALSE(a.isNull());
    ASSERT_EQ(a.size(), b.size());
    // The rows of the words that hold a stacked letter (the rest of such a row may move by a
    // fraction of a point: MarcasEmpilhadasNaoJuntamPalavras judges its words), in the image's
    // pixels, a pixel wider each way for the smoothing of their edges.
    const double px = kPontosPorPolegada / 72.0;
    std::vector<std::pair<int, int>> faixas;
    for (const TPalavra& p : teste::PalavrasDoPdf(com))
      if (p.texto != ComporSemMarcasSoltas(p.texto))
        faixas.emplace_back(static_cast<int>(std::floor(p.y0 * px)) - 1, static_cast<int>(std::ceil(p.y1 * px)) + 1);
    ASSERT_GE(faixas.size(), 5u) << "each stacked name's word is found";
    int fora = 0, dentro = 0, primeiraFora = -1;
    for (int y = 0; y < a.height(); ++y) {
      const bool naFaixa =
          std::any_of(faixas.begin(), faixas.end(), [y](const auto& f) { return y >= f.first && y <= f.second; });
      for (int x = 0; x < a.width(); ++x) {
        if (std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]) <= 48) continue;
        (naFaixa ? dentro : fora) += 1;
        if (!naFaixa && primeiraFora < 0) primeiraFora = y;
      }
    }
    EXPECT_EQ(fora, 0) << "ink of a mark outside its line, first on the image's row " << primeiraFora;
    EXPECT_GT(dentro, 0) << "the marks are drawn";
  }
}

// The receipt printer, items on one line, in UTF-8 and in code page 850: a letter under marks
// that compose with nothing prints alone (the code pages hold no such mark, and printed in a
// column of its own the mark took the blank after its letter), so each word stands apart and
// every item line fills the same columns as one with a plain name. Read back from its bytes
// (by iconv for 850).
TEST(AcentosDecompostos, ImpressoraNaoDaColunaAMarcaSolta) {
  struct Caso {
    TZeltPosPaginaCodigo pagina;
    std::vector<std::string> esperado;
  };
  const Caso casos[] = {
      {TZeltPosPaginaCodigo::pcUTF8,
       {"QW é QX", "Z LA ñ QP FIM", "áRO QZ", "ABC č DEF", "JOÃO Q ARAÚJO", "CAFE TORRADO"}},
      {TZeltPosPaginaCodigo::pc850,
       {"QW é QX", "Z LA ñ QP FIM", "áRO QZ", "ABC c DEF", "JOÃO Q ARAÚJO", "CAFE TORRADO"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.pagina == TZeltPosPaginaCodigo::pcUTF8 ? "UTF-8" : "850");
    teste::ImpressoraEscPos f;
    f.p.SetPaginaDeCodigo(c.pagina);
    f.danfe.SetImprimeEmUmaLinha(true);
    TNFe nfe = fixtures::NFCeBasica();
    NomearComMarcasEmpilhadas(nfe);
    TDetCollectionItem& simples = nfe.Det.New();
    simples = nfe.Det[0];
    simples.Prod.nItem = nfe.Det.Count();
    simples.Prod.xProd = "CAFE TORRADO";
    f.danfe.ImprimirDANFE(&nfe);
    std::string bytes;
    for (const std::string& l : f.Linhas()) bytes += l + "\n";
    std::string texto = bytes;
    if (c.pagina == TZeltPosPaginaCodigo::pc850) {
      teste::GravarArquivo(*f.pasta / "linhas.txt", bytes);
      texto = SaidaDoComando("iconv -f IBM850 -t UTF-8 " + Aspas(*f.pasta / "linhas.txt"));
    }
    for (const std::string& e : c.esperado) EXPECT_NE(texto.find(e), std::string::npos) << e << " em\n" << texto;
    std::vector<std::size_t> colunas;
    for (const std::string& l : Dividir(texto, '\n'))
      if (l.rfind("00", 0) == 0) colunas.push_back(ComprimentoTexto(l));
    ASSERT_EQ(colunas.size(), 5u) << texto;
    for (const std::size_t n : colunas) EXPECT_EQ(n, colunas.back()) << texto;
  }
}

// The receipt printer in code page 850: the printed lines, read back from its bytes by iconv.
std::string ReciboDosNomesEmCp850(bool decompostos) {
  teste::ImpressoraEscPos f;
  f.p.SetPaginaDeCodigo(TZeltPosPaginaCodigo::pc850);
  TNFe nfe = fixtures::NFCeBasica();
  NomearItensEConsumidor(nfe, decompostos);
  f.danfe.ImprimirDANFE(&nfe);
  std::string bytes;
  for (const std::string& l : f.Linhas()) bytes += l + "\n";
  const std::filesystem::path arquivo = *f.pasta / "linhas.txt";
  teste::GravarArquivo(arquivo, bytes);
  return SaidaDoComando("iconv -f IBM850 -t UTF-8 " + Aspas(arquivo));
}

TEST(AcentosDecompostos, ImpressoraEmCp850RecebeAsLetrasAcentuadas) {
  const std::string compostos = ReciboDosNomesEmCp850(false);
  EXPECT_EQ(ReciboDosNomesEmCp850(true), compostos);
  for (const char* palavra : {"CAFÉ", "FRANCÊS", "FEIJÃO", "MAÇÃ", "JOÃO CONCEIÇÃO ARAÚJO"})
    EXPECT_NE(compostos.find(palavra), std::string::npos) << palavra << " em\n" << compostos;
}

}  // namespace
}  // namespace zelt
