// tests/platform/report/escritas_test.cpp
// Text in any script, and text that is no script at all, through the PDF writer and through
// Qt's painter (printer and preview): nothing crashes, qpdf finds the file sound, and pdftotext
// gives back the characters that were drawn, whether a face of the system holds them or the
// writer drew its replacement mark.
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/report/impressao.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/relatorio.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

struct TEscritaDeTeste {
  const char* nome;
  std::string texto;     // what the document holds (UTF-8, possibly invalid)
  std::string esperado;  // what pdftotext must give back
};

const std::vector<TEscritaDeTeste>& EscritasDeTeste() {
  static const std::vector<TEscritaDeTeste> casos = {
      {"siríaco", "ܫܠܡܐ ܥܠܡܐ", "ܫܠܡܐ ܥܠܡܐ"},
      // pdftotext reads a right-to-left line's closing vowel sign at the line's start: the
      // sample ends in a consonant.
      {"thaana", "ދިވެހިރާއްޖެ ރ", "ދިވެހިރާއްޖެ ރ"},
      {"devanágari", "नमस्ते दुनिया", "नमस्ते दुनिया"},
      {"bengali", "বাংলা", "বাংলা"},
      {"gurmukhi", "ਪੰਜਾਬੀ", "ਪੰਜਾਬੀ"},
      {"gujarati", "ગુજરાતી", "ગુજરાતી"},
      {"oriá", "ଓଡ଼ିଆ", "ଓଡ଼ିଆ"},
      {"tâmil", "தமிழ்", "தமிழ்"},
      {"télugo", "తెలుగు", "తెలుగు"},
      {"canarês", "ಕನ್ನಡ", "ಕನ್ನಡ"},
      {"malaiala", "മലയാളം", "മലയാളം"},
      {"cingalês", "සිංහල", "සිංහල"},
      {"khmer", "ភាសាខ្មែរ", "ភាសាខ្មែរ"},
      {"uso privado", "A\xEE\x80\x80Z", "A\xEE\x80\x80Z"},                   // U+E000
      {"não atribuído", "A\xCD\xB8Z", "A\xCD\xB8Z"},                          // U+0378
      {"fora do plano básico", "A\xF0\x9F\x98\x80Z\xF4\x8F\xBF\xBD", "A\xF0\x9F\x98\x80Z\xF4\x8F\xBF\xBD"},
      {"UTF-8 inválido", "A\xC3(Z\xFF", "A\xEF\xBF\xBD(Z\xEF\xBF\xBD"},       // each bad byte: U+FFFD
      {"misturado", "CAFÉ ☕ नमस्ते ܫܠܡܐ", "CAFÉ ☕ नमस्ते ܫܠܡܐ"},
  };
  return casos;
}

// One line per case on an A4 page, then again turned 90 degrees and underlined.
TRelPaginas PaginasDasEscritas(TRelMedidorQt& medidor) {
  TRelatorio rel;
  rel.PapelA4();
  TRelBanda& b = rel.NovaBandaTitulo("b", 900);
  double topo = 0;
  int n = 0;
  for (const TEscritaDeTeste& c : EscritasDeTeste()) {
    TRelRotulo& r = b.Adicionar<TRelRotulo>("r" + std::to_string(n));
    r.Texto = c.texto;
    r.Topo = topo;
    topo += 16;
    TRelRotulo& girado = b.Adicionar<TRelRotulo>("g" + std::to_string(n++));
    girado.Texto = c.texto;
    girado.Rotacao = 90;
    girado.FonteEditavel().Sublinhado = true;
    girado.DefinirLimites(600 + n * 4, 400, 14, 300);
  }
  return rel.Preparar(medidor);
}

TEST(EscritasNoPdf, CadaEscritaGeraPdfIntegroERecuperavel) {
  teste::PastaDescartavel pasta{"zelt_escritas"};
  TRelMedidorQt medidor;
  const TRelPaginas paginas = PaginasDasEscritas(medidor);
  const auto arquivo = *pasta / "escritas.pdf";
  GerarPDF(paginas, arquivo, {"escritas", "teste", ""});

  const teste::TSaidaComando qpdf = teste::ExecutarComando("qpdf --check " + teste::Aspas(arquivo) + " 2>&1");
  EXPECT_EQ(qpdf.codigo, 0) << qpdf.texto;
  // pdftotext wraps a right-to-left stretch in embedding marks (U+202B ... U+202C).
  std::string texto = teste::SaidaDoComando("pdftotext -f 1 -l 1 " + teste::Aspas(arquivo) + " -");
  for (const char* marca : {"\u202B", "\u202C"})
    for (std::size_t p; (p = texto.find(marca)) != std::string::npos;) texto.erase(p, 3);
  for (const TEscritaDeTeste& c : EscritasDeTeste())
    EXPECT_NE(texto.find(c.esperado), std::string::npos) << c.nome << " em:\n" << texto;
}

// The same text through Qt's own painting: onto a PDF printer (what printing hands CUPS) and
// onto an image, as the preview draws its pages.
TEST(EscritasNoPdf, PintorDoQtNaoCai) {
  teste::PastaDescartavel pasta{"zelt_escritas_qt"};
  TRelMedidorQt medidor;
  const TRelPaginas paginas = PaginasDasEscritas(medidor);
  QPrinter impressora(QPrinter::HighResolution);
  impressora.setOutputFormat(QPrinter::PdfFormat);
  const auto arquivo = *pasta / "qt.pdf";
  impressora.setOutputFileName(QString::fromStdString(arquivo.string()));
  ImprimirEm(paginas, impressora);
  EXPECT_EQ(teste::ExecutarComando("qpdf --check " + teste::Aspas(arquivo)).codigo, 0);

  const std::unique_ptr<QDialog> preview = CriarPreview(paginas, {});
  ASSERT_NE(preview, nullptr);
  QImage tela(400, 600, QImage::Format_ARGB32);
  preview->resize(400, 600);
  preview->render(&tela);
}

}  // namespace
}  // namespace zelt
