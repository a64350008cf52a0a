// tests/printing/documents/escritas_dos_itens_test.cpp
// A sale whose items are named in Devanagari, Arabic, Khmer, CJK and Latin, on the NFC-e roll,
// its A4 and the receipt printer, judged by tools we did not write:
//   - pdftotext gives each item's number, code and name back, in the order they were typed;
//   - the roll draws each item's number and code as it draws them beside a Latin name (the ink
//     pdftoppm finds there is the same: no replacement mark took their place);
//   - a script some installed face holds (fc-list) is drawn with a face of the system
//     (pdffonts lists it), on the roll as on the A4;
//   - the receipt printer gets the number and code as they are, each name in the columns.
// The pictures are left in saida_dos_testes/escritas_dos_itens under the build folder.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fiscal/services/zelt_nfe.hpp"
#include "fixtures/documentos_impressao.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/text.hpp"
#include "platform/report/apoio_layout.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/qt.hpp"
#include "printing/documents/apoio_escpos.hpp"
#include "printing/documents/apoio_relatorios.hpp"
#include "printing/documents/danfce_fortes.hpp"
#include "printing/documents/danfce_fortes_a4.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using teste::Aspas;
using teste::SaidaDoComando;

constexpr const char* kCodigo = "07891000315507";

struct TNomeEmEscrita {
  const char* escrita;
  std::string nome;
  char32_t letra;  // one of its letters, to ask fontconfig for a face
};
const std::vector<TNomeEmEscrita>& NomesDosItens() {
  static const std::vector<TNomeEmEscrita> nomes = {
      {"devanágari", "नमस्ते", U'\u0928'},
      {"árabe", "مرحبا بالعالم", U'\u0645'},
      {"khmer", "ភាសាខ្មែរ", U'\u1797'},
      {"CJK", "中文商品", U'\u4E2D'},
      {"latim", "CAFE TORRADO", U'C'},
  };
  return nomes;
}

// The sample sale with one item per name, each with the same code; latim: every name Latin.
TNFe NotaDasEscritas(bool latim) {
  TNFe nfe = fixtures::NFCeBasica();
  const TDetCollectionItem modelo = nfe.Det[0];
  nfe.Det.Clear();
  for (const TNomeEmEscrita& n : NomesDosItens()) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelo;
    det.Prod.nItem = nfe.Det.Count();
    det.Prod.cEAN = "SEM GTIN";
    det.Prod.cProd = kCodigo;
    det.Prod.xProd = latim ? "CAFE TORRADO" : n.nome;
  }
  return nfe;
}

std::string NumeroDoItem(int i) { return FormatarComMascara(i + 1, "000"); }

std::filesystem::path PastaDasFiguras() {
  const auto pasta = std::filesystem::current_path() / "saida_dos_testes" / "escritas_dos_itens";
  std::filesystem::create_directories(pasta);
  return pasta;
}

// pdftotext's text without the embedding marks it puts around right-to-left stretches, each
// run of blanks one blank.
std::string TextoDasEscritas(const std::filesystem::path& pdf, const std::string& opcoes = "") {
  std::string texto = SaidaDoComando("pdftotext " + opcoes + " " + Aspas(pdf) + " -");
  for (const char* marca : {"\u202B", "\u202C", "\u202A"})
    for (std::size_t p; (p = texto.find(marca)) != std::string::npos;) texto.erase(p, 3);
  return std::regex_replace(texto, std::regex(" +"), " ");
}

// The families of the installed faces that hold the character (fontconfig's answer).
std::vector<std::string> FacesDoSistemaCom(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(c));
  std::vector<std::string> r;
  for (const std::string& l :
       Dividir(SaidaDoComando(std::string("fc-list ':charset=") + hex + ":fontformat=TrueType' postscriptname"), '\n')) {
    const std::size_t p = l.find("postscriptname=");
    if (p != std::string::npos) r.push_back(Trim(l.substr(p + 15)));
  }
  return r;
}

// The first page at 96 dpi, grey, as pdftoppm draws it, copied to the pictures' folder.
QImage FiguraDaPagina(const std::filesystem::path& pdf, const std::string& nome) {
  const std::filesystem::path raiz = PastaDasFiguras() / nome;
  EXPECT_EQ(teste::ExecutarComando("pdftoppm -r 96 -gray -png -singlefile -f 1 -l 1 " + Aspas(pdf) + " " + Aspas(raiz))
                .codigo,
            0);
  return QImage(QString::fromStdString(raiz.string() + ".png")).convertToFormat(QImage::Format_Grayscale8);
}

// The ink of a rectangle of the picture: the sum of how far each pixel is from white.
long TintaEm(const QImage& img, const TRelRetangulo& r) {
  long t = 0;
  for (int y = std::max(0, int(r.Y)); y < std::min(img.height(), int(std::ceil(r.Base()))); ++y)
    for (int x = std::max(0, int(r.X)); x < std::min(img.width(), int(std::ceil(r.Direita()))); ++x)
      t += 255 - img.constScanLine(y)[x];
  return t;
}

struct TBobina {
  std::filesystem::path Pdf;
  TRelPagina Pagina;
};

// The roll's page as laid out, and its PDF.
TBobina BobinaDasEscritas(const TNFe& nfe, const std::filesystem::path& pasta, const std::string& nome) {
  teste::TSaidaGravada saida;
  TZeltNFeDANFCeFortes danfe;
  danfe.Recursos().SetSaida(&saida);
  danfe.SetMostraPreview(false);
  danfe.FormularioContinuo = true;
  danfe.ImprimirDANFE(&nfe);
  TBobina b{pasta / (nome + ".pdf"), saida.Pagina()};
  GerarPDF(saida.Impressoes.back().Paginas, b.Pdf, {"bobina", "teste", ""});
  return b;
}

// Where the roll drew the number and code of each item: the start of its first line.
std::vector<TRelRetangulo> NumerosECodigos(const TRelPagina& p) {
  TRelMedidorQt medidor;
  std::vector<TRelRetangulo> r;
  for (const TRelOperacao* op : teste::OpsDe(p, "mLinhaItem")) {
    const std::string inicio = NumeroDoItem(static_cast<int>(r.size())) + " " + kCodigo;
    if (op->Texto.rfind(inicio, 0) != 0) continue;
    r.push_back({op->Ret.X, op->Ret.Y, medidor.Largura(op->Fonte, inicio), op->Ret.Altura});
  }
  return r;
}

TEST(EscritasDosItens, BobinaGuardaNumeroECodigoEDevolveCadaNome) {
  teste::PastaDescartavel pasta{"zelt_escritas_itens"};
  const TBobina escritas = BobinaDasEscritas(NotaDasEscritas(false), *pasta, "bobina");
  const TBobina latina = BobinaDasEscritas(NotaDasEscritas(true), *pasta, "bobina_latina");

  const std::string texto = TextoDasEscritas(escritas.Pdf, "-layout");
  for (std::size_t i = 0; i < NomesDosItens().size(); ++i) {
    const std::string linha = NumeroDoItem(static_cast<int>(i)) + " " + kCodigo + " " + NomesDosItens()[i].nome;
    EXPECT_NE(texto.find(linha), std::string::npos) << NomesDosItens()[i].escrita << ": " << linha << "\n" << texto;
  }

  const QImage figura = FiguraDaPagina(escritas.Pdf, "bobina");
  const QImage referencia = FiguraDaPagina(latina.Pdf, "bobina_latina");
  const std::vector<TRelRetangulo> nossos = NumerosECodigos(escritas.Pagina);
  const std::vector<TRelRetangulo> latinos = NumerosECodigos(latina.Pagina);
  ASSERT_EQ(nossos.size(), NomesDosItens().size());
  ASSERT_EQ(latinos.size(), NomesDosItens().size());
  for (std::size_t i = 0; i < NomesDosItens().size(); ++i) {
    SCOPED_TRACE(NomesDosItens()[i].escrita);
    const double tinta = static_cast<double>(TintaEm(figura, nossos[i]));
    const double esperada = static_cast<double>(TintaEm(referencia, latinos[i]));
    ASSERT_GT(esperada, 0);
    EXPECT_NEAR(tinta / esperada, 1.0, 0.15);
  }
}

// A script with a face on this machine is drawn with one, on both layouts.
TEST(EscritasDosItens, FaceDoSistemaNaBobinaENoA4) {
  teste::PastaDescartavel pasta{"zelt_escritas_itens_faces"};
  const TNFe nfe = NotaDasEscritas(false);
  const TBobina bobina = BobinaDasEscritas(nfe, *pasta, "bobina");

  TZeltNFe componente;
  teste::ConfigurarComponenteNFCe(componente);
  TZeltNFeDANFCeFortesA4 a4;
  a4.SetPathPDF((*pasta).string());
  a4.SetZeltNFe(&componente);
  TNFe homologacao = nfe;
  homologacao.Ide.tpAmb = TpcnTipoAmbiente::taHomologacao;  // the component's QR addresses are for homologation
  a4.ImprimirDANFEPDF(&homologacao);
  const std::filesystem::path pdfA4 = a4.ArquivoPDF();
  FiguraDaPagina(pdfA4, "a4");

  const std::string textoA4 = TextoDasEscritas(pdfA4, "-layout");
  for (std::size_t i = 0; i < NomesDosItens().size(); ++i) {
    SCOPED_TRACE(NomesDosItens()[i].escrita);
    const std::string linha = std::string(kCodigo) + " " + NomesDosItens()[i].nome + " 2,00 UN";  // no number column
    EXPECT_NE(textoA4.find(linha), std::string::npos) << linha << "\n" << textoA4;
  }
  for (const std::filesystem::path& pdf : {bobina.Pdf, pdfA4}) {
    const std::string fontes = SaidaDoComando("pdffonts " + Aspas(pdf));
    for (const TNomeEmEscrita& n : NomesDosItens()) {
      const std::vector<std::string> faces = FacesDoSistemaCom(n.letra);
      if (faces.empty()) continue;  // drawn as replacement marks: nothing to find
      SCOPED_TRACE(std::string(n.escrita) + " em " + pdf.filename().string());
      const bool usada = std::any_of(faces.begin(), faces.end(), [&](const std::string& f) {
        return fontes.find("+" + f + " ") != std::string::npos;
      });
      // Faces without TrueType outlines are drawn as shapes and listed by no one.
      EXPECT_TRUE(usada) << fontes;
    }
  }
}

// The receipt printer (UTF-8) takes the number, the code and the name as they are, and the
// values stay in their columns whatever the name's script.
TEST(EscritasDosItens, ImpressoraRecebeNumeroCodigoENome) {
  teste::ImpressoraEscPos f;
  const TNFe nfe = NotaDasEscritas(false);
  f.danfe.ImprimirDANFE(&nfe);
  const std::vector<std::string> linhas = f.Linhas();
  for (std::size_t i = 0; i < NomesDosItens().size(); ++i) {
    SCOPED_TRACE(NomesDosItens()[i].escrita);
    const std::string inicio = NumeroDoItem(static_cast<int>(i)) + " " + kCodigo + " " + NomesDosItens()[i].nome;
    const auto it = std::find_if(linhas.begin(), linhas.end(),
                                 [&](const std::string& l) { return l.rfind(inicio, 0) == 0; });
    ASSERT_NE(it, linhas.end());
  }
  std::string recibo;
  for (const std::string& l : linhas) recibo += l + "\n";
  GravarArquivo(PastaDasFiguras() / "escpos.txt", recibo);

  // Its picture: the printed lines on a roll in the printer's monospaced face.
  TRelatorio rel;
  rel.PapelPersonalizado(80, 400);
  rel.AlturaIlimitada = true;
  TRelBanda& b = rel.NovaBandaTitulo("linhas", 12.0 * static_cast<double>(linhas.size()));
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    TRelRotulo& r = b.Adicionar<TRelRotulo>("l" + std::to_string(i));
    r.Texto = linhas[i];
    r.Fonte = TRelFonte{"Lucida Console", 6.5};
    r.Topo = 12.0 * static_cast<double>(i);
  }
  TRelMedidorQt medidor;
  const std::filesystem::path pdf = PastaDasFiguras() / "escpos.pdf";
  GerarPDF(rel.Preparar(medidor), pdf, {"escpos", "teste", ""});
  FiguraDaPagina(pdf, "escpos");
}

// The words of the PDF's first page by the glyphs drawn, each where it stands: the marks that
// give a shaped line's characters back as typed (which pdftotext reads as one word over the
// whole line) are taken out with qpdf, so each glyph run is placed by its own font's widths.
std::vector<teste::TPalavra> PalavrasDosGlifos(const std::filesystem::path& pdf) {
  const std::filesystem::path qdf = pdf.string() + ".qdf", sem = pdf.string() + ".glifos.pdf";
  EXPECT_EQ(
      teste::ExecutarComando("qpdf --qdf --object-streams=disable " + Aspas(pdf) + " " + Aspas(qdf))
          .codigo,
      0);
  const std::string bruto = LerArquivo(qdf);
  const std::string limpo = std::regex_replace(
      std::regex_replace(bruto, std::regex("/Span << /ActualText <[0-9A-Fa-f]*> >> BDC\n"), ""),
      std::regex("\nEMC\n"), "\n");
  teste::GravarArquivo(qdf, limpo);
  EXPECT_EQ(teste::ExecutarComando("fix-qdf " + Aspas(qdf) + " > " + Aspas(sem)).codigo, 0);
  return teste::PalavrasDoPdf(sem);
}

struct TRoloDoPeso {
  std::filesystem::path Pdf;
  std::vector<teste::TPalavra> Palavras;  // by the glyphs drawn
  const teste::TPalavra* Peso = nullptr;  // "500g"
  double Tinta = 0;                       // the ink inside the weight's box
};

// The roll of the sample sale whose first item is named nome, at largura.
TRoloDoPeso RoloDoPeso(const std::string& nome, int largura, const std::filesystem::path& pdf) {
  TNFe nfe = NotaDasEscritas(true);
  nfe.Det[0].Prod.xProd = nome;
  teste::TSaidaGravada saida;
  TZeltNFeDANFCeFortes danfe;
  danfe.Recursos().SetSaida(&saida);
  danfe.SetMostraPreview(false);
  danfe.FormularioContinuo = true;
  danfe.LarguraBobina = largura;
  danfe.ImprimirDANFE(&nfe);
  GerarPDF(saida.Impressoes.back().Paginas, pdf, {"bobina", "teste", ""});
  TRoloDoPeso r{pdf, PalavrasDosGlifos(pdf)};
  for (const teste::TPalavra& p : r.Palavras)
    if (p.texto == "500g") r.Peso = &p;
  if (r.Peso == nullptr) return r;
  // Faces drawn as shapes (CJK) and glyphs that map to no character (Arabic forms) give no
  // words: what is drawn over the weight shows in its ink.
  constexpr double kDpi = 192, kEscala = kDpi / 72;
  const std::filesystem::path png = pdf.string() + ".png";
  EXPECT_EQ(teste::ExecutarComando("pdftoppm -r 192 -gray -png -singlefile -f 1 -l 1 " +
                                   Aspas(pdf) + " " + Aspas(pdf.string()))
                .codigo,
            0);
  const QImage figura =
      QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_Grayscale8);
  const TRelRetangulo caixa{(r.Peso->x0 + 0.5) * kEscala, r.Peso->y0 * kEscala,
                            (r.Peso->x1 - r.Peso->x0 - 1) * kEscala,
                            (r.Peso->y1 - r.Peso->y0) * kEscala};
  r.Tinta = static_cast<double>(TintaEm(figura, caixa));
  return r;
}

// Names in scripts the roll's face lacks (and a letter under forty marks, which must not spread
// over the words after it), each followed by " 500g", on the 80 and 58 mm rolls:
// the weight starts right of the name's last glyph and nothing is drawn over it (its box holds
// the ink it holds after a Latin name), and no glyph of the item lies past the right margin.
TEST(EscritasDosItens, TextoDepoisDoNomeComecaAoSeuFim) {
#define DEZ_AGUDOS "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
#define QUARENTA_AGUDOS DEZ_AGUDOS DEZ_AGUDOS DEZ_AGUDOS DEZ_AGUDOS
  static const char* const kNomes[][2] = {
      {"árabe", "مرحبا بالعالم"},  {"hebraico", "שלום עולם"},         {"chinês", "中文商品名称"},
      {"japonês", "日本語のお茶"}, {"coreano", "한국어 상품"},        {"devanágari", "नमस्ते दुनिया"},
      {"tailandês", "ภาษาไทยดี"},   {"emoji", "\U0001F600\U0001F34E"},
      {"quarenta marcas numa letra", "A" QUARENTA_AGUDOS " CAFE"},
  };
#undef QUARENTA_AGUDOS
#undef DEZ_AGUDOS
  teste::PastaDescartavel pasta{"zelt_escritas_peso"};
  for (const int largura : {302, 219}) {  // 80 and 58 mm
    const TRoloDoPeso latino =
        RoloDoPeso("CAFE 500g", largura, *pasta / ("latino" + std::to_string(largura) + ".pdf"));
    ASSERT_NE(latino.Peso, nullptr);
    ASSERT_GT(latino.Tinta, 0);
    for (const auto& [escrita, nome] : kNomes) {
      SCOPED_TRACE(std::string(escrita) + " em " + std::to_string(largura));
      const TRoloDoPeso rolo =
          RoloDoPeso(std::string(nome) + " 500g", largura,
                     *pasta / (std::string(escrita) + std::to_string(largura) + ".pdf"));
      ASSERT_NE(rolo.Peso, nullptr) << SaidaDoComando("pdftotext -bbox " + Aspas(rolo.Pdf) + " -");
      const teste::TPalavra& peso = *rolo.Peso;
      EXPECT_NEAR(rolo.Tinta / latino.Tinta, 1.0, 0.15) << "tinta sobre 500g";
      // The item's lines, and the right margin where the rest of the roll ends.
      auto doItem = [&](const teste::TPalavra& p) {
        return p.y0 < peso.y1 + 20 && p.y1 > peso.y0 - 20;
      };
      double margem = 0;
      for (const teste::TPalavra& p : rolo.Palavras)
        if (!doItem(p)) margem = std::max(margem, p.x1);
      for (const teste::TPalavra& p : rolo.Palavras) {
        if (doItem(p)) {
          EXPECT_LE(p.x1, margem + 0.5) << p.texto << " passa da margem";
        }
        const bool mesmaLinha = p.y0 < peso.y1 && p.y1 > peso.y0;
        if (&p == &peso || !mesmaLinha) continue;
        EXPECT_LE(p.x1, peso.x0 + 0.5) << p.texto << " passa do início de 500g";
      }
    }
  }
}

}  // namespace
}  // namespace zelt
