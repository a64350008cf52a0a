// tests/platform/report/apoio_pdf.hpp
// Judging a printed PDF with tools we did not write: pdfinfo's fields and page sizes, texts
// found in order in pdftotext's output, the words of a page where pdftotext -bbox places them,
// and one page image against its reference (pdftoppm at 96 dpi, QImage comparison with a small
// tolerance). GoogleTest assertions; header-only.
//   EXPECT_EQ(CampoPdfinfo(SaidaDoComando("pdfinfo x.pdf"), "Title"), "DANFE");
//   EsperarEmOrdem(SaidaDoComando("pdftotext -layout x.pdf -"), {"CNPJ", "VALOR TOTAL"});
//   for (const TPalavra& p : PalavrasDoPdf("x.pdf")) EXPECT_LE(p.x1, 595) << p.texto;
//   CompararComReferencia("x.pdf", pasta, "tests/fixtures/report/x_96dpi.png");
#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/ferramentas_externas.hpp"

namespace zelt::teste {

// "Page size:  227 x 203.5 pts" -> {227, 203.5}; the first page's, or page n's (pdfinfo -f/-l).
inline std::pair<double, double> TamanhoEmPontos(const std::string& pdfinfo, int pagina = 0) {
  const std::regex r(pagina == 0 ? std::string(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")
                                 : R"(Page\s+)" + std::to_string(pagina) + R"( size:\s+([\d.]+) x ([\d.]+) pts)");
  std::smatch m;
  if (!std::regex_search(pdfinfo, m, r)) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

inline std::string CampoPdfinfo(const std::string& saida, const std::string& campo) {
  std::smatch m;
  if (!std::regex_search(saida, m, std::regex("\n?" + campo + R"(:\s+([^\n]*))"))) return "";
  return m[1];
}

// Every text must be found, each after the one before it.
inline void EsperarEmOrdem(const std::string& texto, const std::vector<std::string>& partes) {
  std::size_t pos = 0;
  for (const std::string& p : partes) {
    const std::size_t achado = texto.find(p, pos);
    EXPECT_NE(achado, std::string::npos)
        << "\"" << p << "\" não encontrado depois da posição " << pos << " em:\n" << texto;
    if (achado != std::string::npos) pos = achado + p.size();
  }
}

struct TPalavra {
  std::string texto;
  double x0, y0, x1, y1;  // points from the page's top-left corner
};

// The words of one page as pdftotext -bbox places them, in reading order.
inline std::vector<TPalavra> PalavrasDoPdf(const std::filesystem::path& pdf, int pagina = 1) {
  const std::string p = std::to_string(pagina);
  const std::string html = SaidaDoComando("pdftotext -bbox -f " + p + " -l " + p + " " + Aspas(pdf) + " -");
  const std::regex r(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<TPalavra> palavras;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), r); it != std::sregex_iterator(); ++it)
    palavras.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return palavras;
}

// The PDF's first page rendered by pdftoppm at 96 dpi against the reference image: the same
// size and at most 1% of the pixels differing by more than a quarter of the grey range. With
// ZELT_REGERAR_REFERENCIAS=1 the reference is written anew (only on purpose, after a deliberate
// change of the drawing).
inline void CompararComReferencia(const std::filesystem::path& pdf, const std::filesystem::path& pasta,
                                  const std::filesystem::path& referencia) {
  const std::filesystem::path raiz = pasta / "pagina_referencia";
  const std::string pdftoppm = "pdftoppm -r 96 -gray -png -singlefile -f 1 -l 1 " + Aspas(pdf) + " " + Aspas(raiz);
  ASSERT_EQ(ExecutarComando(pdftoppm).codigo, 0);
  const QImage obtida(QString::fromStdString(raiz.string() + ".png"));
  ASSERT_FALSE(obtida.isNull());
  if (std::getenv("ZELT_REGERAR_REFERENCIAS") != nullptr) {
    std::filesystem::create_directories(referencia.parent_path());
    ASSERT_TRUE(obtida.save(QString::fromStdString(referencia.string())));
  }
  const QImage esperada(QString::fromStdString(referencia.string()));
  ASSERT_FALSE(esperada.isNull()) << referencia;
  ASSERT_EQ(obtida.size(), esperada.size());
  const QImage a = obtida.convertToFormat(QImage::Format_Grayscale8);
  const QImage b = esperada.convertToFormat(QImage::Format_Grayscale8);
  long diferentes = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])) > 64) ++diferentes;
  EXPECT_LE(diferentes, a.width() * a.height() / 100) << diferentes << " pixels differ";
}

}  // namespace zelt::teste
