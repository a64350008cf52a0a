// tests/printing/documents/dfe_report_fortes_test.cpp
// The shared steps of the band-engine printouts: print settings copied onto a report, the PDF
// file name and its folder, the logo, the memo font shrink, the "|" spread in pixels (with the
// fixed-advance measurer: 7 pt is 3.5 pixels a character), the logo bounds and the distinct
// names of a multi-document PDF run.
#include "printing/documents/dfe_report_fortes.hpp"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/report/controles.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

class TRelatorioTeste : public TZeltDFeReport {
 public:
  std::string NomeClasse() const override { return "TRelatorioTeste"; }
};

// NumCopias 0 keeps the printer's own settings; the dialog only when printing straight away.
TEST(TDFeReportFortes, AjustarReport) {
  struct Caso {
    const char* nome;
    int copias;
    bool setup, preview, status;
    std::string impressoraEsperada;
    int copiasEsperadas;
    bool duplexDesligado, dialogo;
  };
  const Caso casos[] = {
      {"impressora e copias", 2, true, false, false, "TERMICA", 2, true, true},
      {"zero copias nao toca a impressora", 0, true, false, true, "ANTIGA", 0, false, true},
      {"preview tem seu proprio botao", 1, true, true, true, "TERMICA", 1, true, false},
      {"sem setup", 1, false, false, false, "TERMICA", 1, true, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRelatorioTeste danfe;
    danfe.Impressora = "TERMICA";
    danfe.SetNumCopias(c.copias);
    danfe.MostraSetup = c.setup;
    danfe.SetMostraPreview(c.preview);
    danfe.MostraStatus = c.status;
    TRelatorio rel;
    rel.Impressao.Impressora = "ANTIGA";
    TDFeReportFortes::AjustarReport(rel, danfe);
    EXPECT_EQ(rel.Impressao.Impressora, c.impressoraEsperada);
    EXPECT_EQ(rel.Impressao.Copias, c.copiasEsperadas);
    EXPECT_EQ(rel.Impressao.DesligarDuplex, c.duplexDesligado);
    EXPECT_EQ(rel.Impressao.MostrarDialogo, c.dialogo);
    EXPECT_EQ(rel.Impressao.MostrarProgresso, c.status);
  }

  TRelatorioTeste semNome;  // no printer name: the report's printer stays
  TRelatorio rel;
  rel.Impressao.Impressora = "ANTIGA";
  TDFeReportFortes::AjustarReport(rel, semNome);
  EXPECT_EQ(rel.Impressao.Impressora, "ANTIGA");

  semNome.MargemSuperior = 1.5;
  semNome.MargemDireita = 0;
  TDFeReportFortes::AjustarMargem(rel, semNome);
  EXPECT_EQ(rel.MargemSuperior, 1.5);
  EXPECT_EQ(rel.MargemInferior, 8);
  EXPECT_EQ(rel.MargemEsquerda, 6);
  EXPECT_EQ(rel.MargemDireita, 0);
}

TEST(TDFeReportFortes, AjustarFiltroPDF) {
  teste::PastaDescartavel pasta("zelt_filtro_pdf");
  TRelatorioTeste danfe;
  danfe.MostraStatus = false;
  TFiltroPDF filtro;
  filtro.MostraProgresso = true;

  const auto falha = [&](const std::string& arquivo) {
    try {
      TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, arquivo);
    } catch (const EZeltException& e) {
      return std::string(e.what());
    }
    return std::string("sem exceção");
  };
  EXPECT_EQ(falha("   "), "Erro ao gerar PDF. Arquivo não informado");
  teste::GravarArquivo(pasta / "arquivo", "x");  // a file where a folder must go
  EXPECT_EQ(falha((pasta / "arquivo" / "sub" / "danfe.pdf").string()),
            "Erro ao gerar PDF. Diretório: " + (pasta / "arquivo" / "sub").string() + "/ não pode ser criado");
  EXPECT_TRUE(filtro.MostraProgresso) << "a refused name changes nothing";
  EXPECT_TRUE(filtro.NomeArquivo.empty());

  TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, "  danfe.pdf ");
  EXPECT_EQ(filtro.NomeArquivo, PastaDoPrograma() + "danfe.pdf");
  EXPECT_FALSE(filtro.MostraProgresso);

  const auto fundo = pasta / "a" / "b" / "c" / "nota.pdf";
  TDFeReportFortes::AjustarFiltroPDF(filtro, danfe, fundo.string());
  EXPECT_EQ(filtro.NomeArquivo, fundo.string());
  EXPECT_TRUE(std::filesystem::is_directory(fundo.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(fundo)) << "only the folder: the file is the writer's";
}

std::string BytesPng(int largura, int altura) {
  QImage img(largura, altura, QImage::Format_ARGB32);
  img.fill(Qt::darkBlue);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return buffer.data().toStdString();
}

TEST(TDFeReportFortes, CarregarLogo) {
  teste::PastaDescartavel pasta("zelt_logo");
  const std::string png = BytesPng(30, 10);
  teste::GravarArquivo(pasta / "logo.png", png);
  teste::GravarArquivo(pasta / "quebrado.png", "isto não é uma figura");

  TRelImagem img("imgLogo");
  EXPECT_TRUE(TDFeReportFortes::CarregarLogo(img, " " + (pasta / "logo.png").string() + " "));
  ASSERT_NE(img.Figura, nullptr);
  EXPECT_EQ(img.Figura->Largura, 30);

  // Whatever was loaded before goes first, in every case.
  EXPECT_FALSE(TDFeReportFortes::CarregarLogo(img, "   "));
  EXPECT_EQ(img.Figura, nullptr);
  EXPECT_TRUE(TDFeReportFortes::CarregarLogo(img, png)) << "the picture's own bytes";
  EXPECT_EQ(img.Figura->Altura, 10);
  EXPECT_FALSE(TDFeReportFortes::CarregarLogo(img, "nem arquivo nem figura"));
  EXPECT_EQ(img.Figura, nullptr);
  EXPECT_FALSE(TDFeReportFortes::CarregarLogo(img, (pasta / "nao_existe.png").string()));
  EXPECT_FALSE(TDFeReportFortes::CarregarLogo(img, (*pasta).string())) << "a folder is no file";

  // A file that is there but cannot be read is the loader's error.
  EXPECT_THROW(TDFeReportFortes::CarregarLogo(img, (pasta / "quebrado.png").string()), EZeltException);
  EXPECT_EQ(img.Figura, nullptr);
}

// 7 pt with the fixed measurer: 3.5 pixels a character; "0123456789" is 35 pixels at 7 pt.
TEST(TDFeReportFortes, DiminuirFonteSeNecessario) {
  const TRelMedidorFixo medidor;
  struct Caso {
    const char* nome;
    double largura;
    int minimo;
    double esperado;
  };
  const Caso casos[] = {
      {"cabe como está", 40, 5, 7},
      {"diminui até caber", 33, 5, 6},   // 11 characters: 38,5 pixels at 7 pt, 33 at 6
      {"nunca abaixo do mínimo", 10, 5, 5},
      {"mínimo 0 vale 1", 1, 0, 1},
      {"mínimo negativo vale 1", 1, -3, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRelMemo memo("mEndereco");
    memo.Fonte = TRelFonte{"Arial", 7, true};
    memo.Texto = "01234\r\n6789";  // measured as one line: CR and LF count as blanks
    memo.Largura = c.largura;
    TDFeReportFortes::DiminuirFonteSeNecessario(memo, c.minimo, medidor);
    EXPECT_EQ(memo.Fonte->Tamanho, c.esperado);
    EXPECT_TRUE(memo.Fonte->Negrito) << "only the size changes";
  }
}

// The widest spread still narrower than the width; the extra blanks go to the right-most gaps.
TEST(TDFeReportFortes, EspacejarTextoGrafico) {
  const TRelMedidorFixo medidor;
  const TRelFonte fonte{"Arial", 2};  // one pixel a character
  struct Caso {
    const char* texto;
    double largura;
    std::string esperado;
  };
  const Caso casos[] = {
      {"a|b|c", 11, "a   b    c"},  // 10 characters: the extra blank in the last gap
      {"a|b|c", 10, "a   b   c"},   // 10 reaches the width: 9
      {"#|Cód|Descrição", 5, "# Cód Descrição"},  // wider already: single blanks
      {"semseparador", 20, "semseparador" + std::string(7, ' ')},
      {"", 3, "  "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(TDFeReportFortes::EspacejarTextoGrafico(c.texto, c.largura, fonte, medidor), c.esperado);
  }
}

TEST(TDFeReportFortes, AjustarLogo) {
  TRelImagem img("imgLogo");
  img.DefinirLimites(1, 2, 3, 4);
  TExpandeLogoMarcaConfig conf;
  conf.Dimensionar = true;
  conf.Esticar = false;
  TDFeReportFortes::AjustarLogo(img, conf);
  EXPECT_TRUE(img.Proporcional);
  EXPECT_FALSE(img.Esticar);
  EXPECT_EQ(img.Esquerda, 1) << "all four at 0: the bounds stay";
  EXPECT_EQ(img.Altura, 4);

  conf.Largura = 120;  // one positive value takes all four as they stand
  conf.Topo = -5;
  TDFeReportFortes::AjustarLogo(img, conf);
  EXPECT_EQ(img.Largura, 120);
  EXPECT_EQ(img.Topo, -5);
  EXPECT_EQ(img.Esquerda, 0);
  EXPECT_EQ(img.Altura, 0);
}

TEST(NomePDFDistinto, UmArquivoPorDocumento) {
  std::set<std::string> usados;
  EXPECT_EQ(NomePDFDistinto("/pdf/venda.pdf", usados, 1), "/pdf/venda.pdf");
  EXPECT_EQ(NomePDFDistinto("/pdf/venda.pdf", usados, 2), "/pdf/venda-2.pdf");
  EXPECT_EQ(NomePDFDistinto("/pdf/venda.pdf", usados, 3), "/pdf/venda-3.pdf");
  EXPECT_EQ(NomePDFDistinto("/pdf/outra.pdf", usados, 4), "/pdf/outra.pdf");
  usados.insert("/pdf/x-5.pdf");
  EXPECT_EQ(NomePDFDistinto("/pdf/x.pdf", usados, 1), "/pdf/x.pdf");
  EXPECT_EQ(NomePDFDistinto("/pdf/x.pdf", usados, 5), "/pdf/x-6.pdf") << "a taken number moves on";
}

}  // namespace
}  // namespace zelt
