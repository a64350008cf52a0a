// tests/platform/report/saida_test.cpp
// What the Qt side prints, judged by tools we did not write: pdfinfo (page sizes, title,
// creator, keywords), pdftotext (texts in order; -bbox for where the words landed), pdffonts
// (the families), pdfimages (the logo), pdftoppm + zbarimg (QR code and barcode read back),
// and one reference page image compared with a small tolerance. Also printing onto a
// file-backed printer, the missing-printer errors and a preview smoke run.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPrinter>
#include <QPrintPreviewWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/report/apoio_layout.hpp"
#include "platform/report/apoio_pdf.hpp"
#include "platform/report/impressao.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/relatorio.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using teste::Aspas;
using teste::CampoPdfinfo;
using teste::EsperarEmOrdem;
using teste::ExecutarComando;
using teste::PastaDescartavel;
using teste::SaidaDoComando;
using teste::TamanhoEmPontos;

// The query part starts with the same 44 digits as kChave, so the two literals have to change
// together for the receipt to stay consistent.
const std::string kUrlQr =
    "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240612345678000195650010000001231000001238|2|2|1|"
    "5A0B9C4D3E2F1A0B9C8D7E6F5A4B3C2D1E0F9A8B";
const std::string kChave = "35240612345678000195650010000001231000001238";

// Pixels are 0xAARRGGBB and opaque, stored row by row: 800 entries, with pixel (x, y) at y * 40 +
// x. The frame is 2 pixels thick, which leaves a 36 x 16 light box. The 40 x 20 size is matched
// literally in the pdfimages check.
std::shared_ptr<const TRelFigura> LogoDeTeste() {
  // 40 x 20: a dark frame around a light box, enough for pdfimages to see it.
  auto f = std::make_shared<TRelFigura>();
  f->Largura = 40;
  f->Altura = 20;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      f->Pixels.push_back(x < 2 || x > 37 || y < 2 || y > 17 ? 0xFF202060 : 0xFFE0E0F0);
  return f;
}

// A receipt on an 80 mm roll: logo and company lines, a column legend, two item lines with
// their values right-aligned, the total, the QR code, the access-key barcode, a footer.
void MontarBobina(TRelatorio& rel) {
  // The 400 is not the final height, since the roll ends where its content ends; the first test
  // expects less than 300 mm. The 80 mm width is about 226.8 points, a figure the size checks rely
  // on.
  rel.PapelPersonalizado(80, 400);
  rel.AlturaIlimitada = true;
  // The 2 mm right margin puts the edge of right-aligned values at 78 mm, which
  // MedidaConfereComODesenho repeats as 80 - 2.
  rel.MargemEsquerda = rel.MargemDireita = 2;
  rel.MargemSuperior = rel.MargemInferior = 3;
  rel.Fonte = {"Arial", 7};
  // This differs on purpose from kInfo.Titulo: the PDF's title is expected to come from the info
  // passed to GerarPDF, not from here.
  rel.Impressao.Titulo = "35240612345678000195650010000001231000001238-nfe.xml";

  TRelBanda& cliche = rel.NovaBandaTitulo("rlbDadosCliche", 0);
  // The band is created with height 0, so its height has to come from the logo and the two memos.
  cliche.AutoAltura = TRelAutoAltura::Ajustar;
  TRelImagem& logo = cliche.Adicionar<TRelImagem>("imgLogo");
  logo.Alinhar = TRelAlinhar::Topo;
  logo.Altura = 30;
  logo.Figura = LogoDeTeste();
  logo.Proporcional = true;
  logo.Centralizar = true;
  // The memos follow the logo in the order they are added. The centring check averages the left
  // edge of "CNPJ:" and the right edge of "LTDA", so the first text must fit on one printed line
  // with those as its outer words.
  for (const auto& [nome, texto] : std::vector<std::pair<std::string, std::string>>{
           {"mmEmpresa", "CNPJ: 12.345.678/0001-95 PADARIA CONCEIÇÃO LTDA"},
           {"mmEndereco", "RUA DAS FLORES, 100 - CENTRO - SÃO PAULO - SP 01001-000 Fone: (11) 3333-4444"}}) {
    TRelMemo& m = cliche.Adicionar<TRelMemo>(nome);
    m.Alinhar = TRelAlinhar::Topo;
    m.Alinhamento = TRelAlinhamento::Centro;
    m.Texto = texto;
  }
  TRelBanda& legenda = rel.NovaBandaTitulo("rlbLegenda", 12);
  TRelRotulo& lblLegenda = legenda.Adicionar<TRelRotulo>("lblLegenda");
  lblLegenda.Texto = "# Cód Descrição Qtd Un Vl Unit. Vl Total";
  lblLegenda.FonteEditavel().Negrito = true;

  TRelGrupo& itens = rel.NovoSubGrupo("subItens");
  const std::vector<std::pair<std::string, std::string>> linhas = {
      {"001 7891234567895 PÃO FRANCÊS 0,350 KG X 18,90", "6,62"},
      {"002 7899876543210 CAFÉ TORRADO 500G 1 UN X 21,50", "21,50"}};
  itens.DefinirQuantidadeRegistros(static_cast<int>(linhas.size()));
  TRelBanda& det = itens.NovaBandaDetalhe("rlbDetItem", 12);
  TRelRotulo& desc = det.Adicionar<TRelRotulo>("lblDescricao");
  desc.DefinirLimites(0, 0, 200, 12);
  TRelRotulo& valor = det.Adicionar<TRelRotulo>("lblValor");
  // The value's box spans the whole band and overlaps the description's. Right alignment keeps the
  // two texts apart and puts the end of the value on the right margin.
  valor.DefinirLimites(0, 0, det.Largura(), 12);
  valor.Alinhamento = TRelAlinhamento::Direita;
  // The callback runs during Preparar, after this function has returned. The local vector is
  // therefore captured by value, while the group and the labels are captured by reference and must
  // live as long as the report is prepared.
  det.AntesDeImprimir = [&itens, &desc, &valor, linhas](TRelBanda&, bool&) {
    // Registro() counts from 1: record 1 reads linhas[0], the bread at 6,62, and record 2 reads
    // linhas[1], the coffee at 21,50.
    desc.Texto = linhas[itens.Registro() - 1].first;
    valor.Texto = linhas[itens.Registro() - 1].second;
  };

  TRelBanda& total = rel.NovaBandaResumo("rlbTotal", 14);
  TRelRotulo& lblTotal = total.Adicionar<TRelRotulo>("lblTotal");
  lblTotal.Texto = "VALOR TOTAL R$";
  lblTotal.FonteEditavel().Negrito = true;
  TRelRotulo& vTotal = total.Adicionar<TRelRotulo>("lblVTotal");
  // The width is read once, at this call, so paper and margins have to be set before the bands are
  // filled.
  vTotal.DefinirLimites(0, 0, total.Largura(), 12);
  vTotal.Alinhamento = TRelAlinhamento::Direita;
  // A literal, not a computed sum: 6,62 + 21,50 = 28,12. Changing an item means changing this text
  // and the tests that search for it.
  vTotal.Texto = "28,12";
  vTotal.FonteEditavel().Negrito = true;

  TRelBanda& qr = rel.NovaBandaResumo("rlbQRCode", 150);
  TRelCodigoBarras& imgQr = qr.Adicionar<TRelCodigoBarras>("imgQRCode");
  imgQr.Alinhar = TRelAlinhar::Cliente;
  // No Tipo is set, so this code relies on the default kind, unlike the access key below, which
  // selects Code128.
  imgQr.Texto = kUrlQr;

  TRelBanda& chave = rel.NovaBandaResumo("rlbChave", 50);
  TRelCodigoBarras& barras = chave.Adicionar<TRelCodigoBarras>("barChave");
  barras.Tipo = TRelCodigoBarras::TTipo::Code128;
  // A Code 128 reader needs blank space on both sides of the bars to find where they start and
  // stop.
  barras.ZonaQuieta = 10;
  // 4 + 42 = 46 in a band of 50, which leaves the same gap of 4 above and below the bars.
  barras.DefinirLimites(0, 4, chave.Largura(), 42);
  barras.Texto = kChave;

  // TrabalhoEncadeadoA4EBobina finds this band by its name to add a page number, so a rename has
  // to be made there too.
  TRelBanda& rodape = rel.NovaBandaRodapePagina("rlbRodape", 12);
  TRelRotulo& sistema = rodape.Adicionar<TRelRotulo>("lblSistema");
  sistema.DefinirLimites(0, 0, rodape.Largura(), 12);
  sistema.Alinhamento = TRelAlinhamento::Direita;
  sistema.Texto = "Projeto Zelt";
  sistema.FonteEditavel().Italico = true;
}

// The accents and the "nº" are deliberate: the tests compare these fields with what pdfinfo
// returns, so they also show that non-ASCII metadata survives.
const TRelInfoPDF kInfo{"NFC-e nº 000000123", "Projeto Zelt",
                        "Número:000.000.123; Data de emissão: 05/06/2024; Destinatário: José Conceição"};

// GoogleTest builds a new fixture for each test, so files with the same name in different tests do
// not meet. The Qt measurer is handed to Preparar so that positions are worked out with the
// metrics Qt later draws with.
class SaidaPdf : public ::testing::Test {
 protected:
  PastaDescartavel pasta{"zelt_relatorio"};
  TRelMedidorQt medidor;
};

TEST_F(SaidaPdf, BobinaTextosLarguraDadosECodigos) {
  TRelatorio rel;
  MontarBobina(rel);
  const TRelPaginas paginas = rel.Preparar(medidor);
  ASSERT_EQ(paginas.size(), 1u);
  const auto arquivo = pasta / "bobina.pdf";
  GerarPDF(paginas, arquivo, kInfo);

  const std::string info = SaidaDoComando("pdfinfo " + Aspas(arquivo) + " 2>&1");
  const auto [largura, altura] = TamanhoEmPontos(info);
  // Millimetres become points through 72 points per inch and 25.4 mm per inch: 80 / 25.4 * 72 is
  // about 226.8.
  EXPECT_NEAR(largura, 80 / 25.4 * 72, 0.6) << info;  // the roll's 80 mm
  EXPECT_NEAR(altura, paginas[0].AlturaMm / 25.4 * 72, 0.6) << info;
  EXPECT_LT(altura, 300 / 25.4 * 72) << "the roll is fitted to its content";
  EXPECT_EQ(CampoPdfinfo(info, "Pages"), "1");
  EXPECT_EQ(CampoPdfinfo(info, "Title"), kInfo.Titulo);
  EXPECT_EQ(CampoPdfinfo(info, "Creator"), kInfo.Criador);
  EXPECT_EQ(CampoPdfinfo(info, "Keywords"), kInfo.PalavrasChave);

  // With -layout, pdftotext keeps what shares a printed row together, so a right-aligned value
  // follows its description although it is a separate label.
  EsperarEmOrdem(SaidaDoComando("pdftotext -layout " + Aspas(arquivo) + " -"),
                 {"PADARIA CONCEIÇÃO LTDA", "SÃO PAULO", "Vl Unit. Vl Total", "PÃO FRANCÊS", "6,62",
                  "CAFÉ TORRADO", "21,50", "VALOR TOTAL R$", "28,12", "Projeto Zelt"});

  const std::string imagens = SaidaDoComando("pdfimages -list " + Aspas(arquivo));
  // These are the width and height columns of the listing. They match the source pixels, so the
  // logo must be embedded at its own size and not resampled to the height of 30 it is laid out
  // with.
  EXPECT_NE(imagens.find("   40    20 "), std::string::npos) << imagens;

  // Read back at 300 dpi, as a phone or a scanner would.
  const std::string pdftoppm = "pdftoppm -r 300 -png -singlefile " + Aspas(arquivo) + " " + Aspas(pasta / "bobina");
  // -singlefile leaves the page number out of the name, so the output is exactly bobina.png. The
  // assertion stops the test here, as zbarimg would have no image to read.
  ASSERT_EQ(ExecutarComando(pdftoppm).codigo, 0);
  // --raw drops the symbol type that zbarimg puts before each result, leaving just the decoded
  // data.
  const std::string lidos = SaidaDoComando("zbarimg --quiet --raw " + Aspas(pasta / "bobina.png") + " 2>/dev/null");
  EXPECT_NE(lidos.find(kUrlQr), std::string::npos) << lidos;
  EXPECT_NE(lidos.find(kChave), std::string::npos) << lidos;
}

// Pages keep their own paper and each report numbers its own pages: a three-page A4 report
// chained with a one-page roll.
TEST_F(SaidaPdf, TrabalhoEncadeadoA4EBobina) {
  TRelatorio a4;
  a4.PapelA4();
  a4.MargemSuperior = a4.MargemInferior = a4.MargemEsquerda = a4.MargemDireita = 7;
  TRelGrupo& itens = a4.NovoSubGrupo("itens");
  // 150 lines of height 15 fill three A4 pages with these margins and the footer. Changing the
  // count, line height or margins can alter the page total asserted below and the "1/3" and "3/3"
  // texts.
  itens.DefinirQuantidadeRegistros(150);
  TRelBanda& linha = itens.NovaBandaDetalhe("linha", 15);
  TRelRotulo& lbl = teste::Rotulo(linha, "lbl", "");
  // Capturing by reference is enough here, because the label and the group are still alive when
  // Preparar is called in this same function.
  linha.AntesDeImprimir = [&](TRelBanda&, bool&) { lbl.Texto = "Item " + std::to_string(itens.Registro()); };
  TRelBanda& rod = a4.NovaBandaRodapePagina("rod", 15);
  TRelInfoPagina& fl = rod.Adicionar<TRelInfoPagina>("fl");
  fl.Texto = "fl. ";
  fl.Info = TRelInfoPagina::TInfo::PaginaDeTotal;
  fl.DefinirLimites(0, 0, rod.Largura(), 15);
  fl.Alinhamento = TRelAlinhamento::Direita;

  TRelatorio bobina;
  MontarBobina(bobina);
  TRelInfoPagina& flBobina = bobina.Banda("rlbRodape")->Adicionar<TRelInfoPagina>("fl");
  flBobina.Texto = "fl. ";
  flBobina.Info = TRelInfoPagina::TInfo::PaginaDeTotal;

  TRelPaginas job = a4.Preparar(medidor);
  ASSERT_EQ(job.size(), 3u);
  // The roll is prepared by itself before its pages join the job, so its total is already fixed as
  // 1 and prints "fl. 1/1" even as the fourth page of the file.
  for (TRelPagina& p : bobina.Preparar(medidor)) job.push_back(std::move(p));
  const auto arquivo = pasta / "job.pdf";
  GerarPDF(job, arquivo, {"job", "Projeto Zelt", ""});

  // Given a page range, pdfinfo prints a size for each page in it; without one it would report
  // just the first page's size.
  const std::string info = SaidaDoComando("pdfinfo -f 1 -l 4 " + Aspas(arquivo));
  EXPECT_EQ(CampoPdfinfo(info, "Pages"), "4");
  for (int p = 1; p <= 3; ++p) {
    const auto [l, a] = TamanhoEmPontos(info, p);
    EXPECT_NEAR(l, 595.3, 0.6) << info;
    EXPECT_NEAR(a, 841.9, 0.6) << info;
  }
  EXPECT_NEAR(TamanhoEmPontos(info, 4).first, 226.8, 0.6) << info;
  EXPECT_EQ(CampoPdfinfo(info, "Keywords"), "");

  auto pagina = [&](int n) {
    return SaidaDoComando("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " " +
                          Aspas(arquivo) + " -");
  };
  // The line break after "Item 1" keeps "Item 10" and the like from matching in its place.
  EsperarEmOrdem(pagina(1), {"Item 1\n", "Item 2\n", "fl. 1/3"});
  EsperarEmOrdem(pagina(3), {"Item 150", "fl. 3/3"});
  EsperarEmOrdem(pagina(4), {"PADARIA", "fl. 1/1"});
}

// Where Qt drew the words is where the measurer said: a right-aligned value ends at the right
// margin and a centred line is centred (pdftotext -bbox gives word boxes in points).
TEST_F(SaidaPdf, MedidaConfereComODesenho) {
  TRelatorio rel;
  MontarBobina(rel);
  const TRelPaginas paginas = rel.Preparar(medidor);
  const auto arquivo = pasta / "bbox.pdf";
  GerarPDF(paginas, arquivo, kInfo);
  const std::string html = SaidaDoComando("pdftotext -bbox " + Aspas(arquivo) + " -");
  // The word is pasted into the pattern unescaped, so it must hold no regex metacharacters. Taking
  // the last match matters for "21,50", which is also the coffee's unit price: the later one is
  // the right-aligned value. A word that is not found gives {-1, -1}, which fails the comparisons.
  auto caixa = [&](const std::string& palavra) {  // the word's last occurrence
    // The pattern contains a parenthesis followed by a quote, which would end a plain raw string,
    // hence the "re" delimiter.
    const std::regex r(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">)re" + palavra +
                       "</word>");
    std::pair<double, double> achada{-1, -1};
    for (auto it = std::sregex_iterator(html.begin(), html.end(), r); it != std::sregex_iterator(); ++it)
      achada = {std::stod((*it)[1]), std::stod((*it)[2])};
    return achada;
  };
  const double margemDireita = (80.0 - 2) / 25.4 * 72;
  EXPECT_NEAR(caixa("21,50").second, margemDireita, 0.5) << html;
  EXPECT_NEAR(caixa("28,12").second, margemDireita, 0.5);
  // The mean of the two outer edges is the line's centre, expected at 40 mm, about 113.4 points.
  const auto [esq, dir] = std::make_pair(caixa("CNPJ:").first, caixa("LTDA").second);
  EXPECT_NEAR((esq + dir) / 2, 40.0 / 25.4 * 72, 0.5) << "centred on the roll";
}

TEST_F(SaidaPdf, FamiliasDasFontes) {
  // These expectations need the Liberation and DejaVu fonts on the machine. The Liberation
  // families have the same character widths as the three fonts they replace, so line breaks are
  // kept.
  EXPECT_EQ(FamiliaInstalada("Arial"), "Liberation Sans");
  // Lower case on purpose: the lookup must not depend on how the name is capitalised.
  EXPECT_EQ(FamiliaInstalada("times new roman"), "Liberation Serif");
  EXPECT_EQ(FamiliaInstalada("Courier New"), "Liberation Mono");
  EXPECT_EQ(FamiliaInstalada("Lucida Console"), "DejaVu Sans Mono");
  EXPECT_EQ(FamiliaInstalada("DejaVu Sans"), "DejaVu Sans");

  TRelatorio rel;
  rel.PapelA4();
  TRelBanda& b = rel.NovaBandaTitulo("b", 100);
  double topo = 0;
  for (const char* nome : {"Arial", "Times New Roman", "Courier New", "Lucida Console"}) {
    TRelRotulo& r = b.Adicionar<TRelRotulo>(nome);
    r.Texto = nome;
    r.Fonte = TRelFonte{nome, 9};
    r.Topo = topo;
    topo += 15;
  }
  const auto arquivo = pasta / "fontes.pdf";
  GerarPDF(rel.Preparar(medidor), arquivo, {});
  const std::string fontes = SaidaDoComando("pdffonts " + Aspas(arquivo));
  // pdffonts lists PostScript names, written without spaces and behind a subset prefix, hence the
  // joined spelling and the substring search.
  for (const char* f : {"LiberationSans", "LiberationSerif", "LiberationMono", "DejaVuSansMono"})
    EXPECT_NE(fontes.find(f), std::string::npos) << f << "\n" << fontes;
}

// Each face drawn is embedded once, as a subset, and no face that drew nothing: a character
// the layout's face lacks comes from the face Qt falls back to, and is still text; lines
// turned upwards and downwards are text too; a picture with transparent pixels keeps them.
TEST_F(SaidaPdf, FontesSubconjuntosSubstitutasEGiros) {
  TRelatorio rel;
  rel.PapelA4();
  TRelBanda& b = rel.NovaBandaTitulo("b", 300);
  TRelRotulo& comum = b.Adicionar<TRelRotulo>("comum");
  // The star is the character Liberation Sans lacks; it is what brings DejaVuSans into the list of
  // faces expected below.
  comum.Texto = "Nota paga ★ obrigado";
  TRelRotulo& subindo = b.Adicionar<TRelRotulo>("subindo");
  subindo.Texto = "SUBINDO";
  subindo.Rotacao = 90;
  subindo.DefinirLimites(0, 40, 12, 80);
  TRelRotulo& descendo = b.Adicionar<TRelRotulo>("descendo");
  descendo.Texto = "DESCENDO";
  descendo.Rotacao = 270;
  descendo.DefinirLimites(100, 40, 12, 80);
  TRelRotulo& grifado = b.Adicionar<TRelRotulo>("grifado");
  grifado.Texto = "GRIFADO";
  // An underline needs no face of its own, whereas bold or italic would add a third one to the
  // list.
  grifado.FonteEditavel().Sublinhado = true;
  grifado.Topo = 200;
  // LogoDeTeste returns a pointer to const, so the figure is copied before its pixels are changed.
  auto meio = std::make_shared<TRelFigura>(*LogoDeTeste());
  // Clearing the top byte sets alpha to 0 and keeps the colour: 0xFF202060 becomes 0x00202060. The
  // width is even, so the pixels hit form whole columns, 0, 2, 4 and so on.
  for (std::size_t i = 0; i < meio->Pixels.size(); i += 2) meio->Pixels[i] &= 0x00FFFFFF;
  TRelImagem& figura = b.Adicionar<TRelImagem>("figura");
  figura.DefinirLimites(200, 200, 40, 20);
  figura.Figura = meio;
  const auto arquivo = pasta / "faces.pdf";
  GerarPDF(rel.Preparar(medidor), arquivo, {});

  const std::string fontes = SaidaDoComando("pdffonts " + Aspas(arquivo));
  // The three "yes" columns mean embedded, subset and with a Unicode map; the last is what lets
  // the text be extracted. The six capitals before the plus sign mark a subset.
  const std::regex linha(R"(([A-Z]{6})\+(\S+)\s+CID TrueType\s+Identity-H\s+yes yes yes)");
  std::vector<std::string> faces;
  for (auto it = std::sregex_iterator(fontes.begin(), fontes.end(), linha); it != std::sregex_iterator(); ++it)
    faces.push_back((*it)[2]);
  std::sort(faces.begin(), faces.end());
  // The list is sorted but not stripped of duplicates, so a face embedded twice fails the
  // comparison as well.
  EXPECT_EQ(faces, (std::vector<std::string>{"DejaVuSans", "LiberationSans"})) << fontes;

  const std::string texto = SaidaDoComando("pdftotext " + Aspas(arquivo) + " -");
  for (const char* t : {"Nota paga ★ obrigado", "SUBINDO", "DESCENDO", "GRIFADO"})
    EXPECT_NE(texto.find(t), std::string::npos) << t << "\n" << texto;
  const std::string imagens = SaidaDoComando("pdfimages -list " + Aspas(arquivo));
  // pdfimages lists a soft mask as a separate row of type smask; its presence shows that the
  // transparency was written.
  EXPECT_NE(imagens.find("smask"), std::string::npos) << imagens;
}

// One page against its reference image (apoio_pdf.hpp tells the tolerance and how to write
// the reference anew).
TEST_F(SaidaPdf, PaginaDeReferencia) {
  TRelatorio rel;
  // A visible change to MontarBobina or LogoDeTeste changes this page too, and then the reference
  // image has to be written anew.
  MontarBobina(rel);
  const auto arquivo = pasta / "ref.pdf";
  GerarPDF(rel.Preparar(medidor), arquivo, kInfo);
  teste::CompararComReferencia(arquivo, *pasta,
                               std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures/report/bobina_96dpi.png");
}

TEST_F(SaidaPdf, FluxoArquivoEFalhas) {
  TRelatorio rel;
  MontarBobina(rel);
  const TRelPaginas paginas = rel.Preparar(medidor);

  std::ostringstream fluxo;
  GerarPDF(paginas, fluxo, kInfo);
  const std::string bytes = fluxo.str();
  // rfind with position 0 can match only at the start, so this means "begins with %PDF-".
  ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
  teste::GravarArquivo(pasta / "fluxo.pdf", bytes);
  EXPECT_EQ(CampoPdfinfo(SaidaDoComando("pdfinfo " + Aspas(pasta / "fluxo.pdf")), "Keywords"), kInfo.PalavrasChave);

  const auto arquivo = pasta / "dono.pdf";
  GerarPDF(paginas, arquivo, kInfo);
  struct stat st {};
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the consumer's data stay with the owner";

  try {
    GerarPDF({}, pasta / "vazio.pdf", kInfo);
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Erro ao gerar PDF. Relatório sem páginas");
  }
  // The refusal has to come before the output file is created, so that no empty PDF is left
  // behind.
  EXPECT_FALSE(std::filesystem::exists(pasta / "vazio.pdf"));
  TRelPaginas semLargura = paginas;
  semLargura[0].LarguraMm = 0;
  try {
    GerarPDF(semLargura, kInfo);
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    // Only the start of the message is compared, because the height after "x" depends on how the
    // receipt was laid out.
    EXPECT_EQ(std::string(e.what()).rfind("Tamanho de página inválido: 0 x ", 0), 0u) << e.what();
  }
  EXPECT_THROW(GerarPDF(paginas, pasta / "nao_existe" / "x.pdf", kInfo), EZeltException);
  EXPECT_FALSE(std::filesystem::exists(pasta / "nao_existe"));
}

TEST_F(SaidaPdf, FigurasDeArquivoEDeBytes) {
  QImage png(30, 10, QImage::Format_ARGB32);
  png.fill(QColor(0x12, 0x34, 0x56));
  const auto arquivo = pasta / "logo.png";
  ASSERT_TRUE(png.save(QString::fromStdString(arquivo.string())));

  const auto f = CarregarFigura(arquivo);
  EXPECT_EQ(f->Largura, 30);
  EXPECT_EQ(f->Altura, 10);
  // The colour was given without alpha, which QColor takes as opaque, hence the leading FF. PNG is
  // lossless, so exact equality is fair.
  EXPECT_EQ(f->Pixels.at(0), 0xFF123456u);
  const auto g = FiguraDosBytes(teste::LerArquivo(arquivo));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Pixels, f->Pixels);

  // The two loaders report failure differently: bytes that cannot be decoded, or none at all, give
  // a null pointer, while a file that cannot be loaded throws.
  EXPECT_EQ(FiguraDosBytes("isto não é uma figura"), nullptr);
  EXPECT_EQ(FiguraDosBytes(""), nullptr);
  try {
    CarregarFigura(pasta / "nao_existe.png");
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro ao carregar imagem: " + (pasta / "nao_existe.png").string(), 0), 0u)
        << e.what();
  }
}

// The printer path paints the same pages: a printer writing into a PDF file stands in for a
// CUPS queue. Names the system does not know are refused before anything is sent.
TEST_F(SaidaPdf, ImpressoraEPreview) {
  TRelatorio rel;
  MontarBobina(rel);
  const TRelPaginas paginas = rel.Preparar(medidor);
  {
    // The inner block destroys the printer before the file is read. No paper size is set here, so
    // the 80 mm width checked below has to come from the pages.
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(QString::fromStdString((pasta / "impresso.pdf").string()));
    ImprimirEm(paginas, impressora);
  }
  EsperarEmOrdem(SaidaDoComando("pdftotext -layout " + Aspas(pasta / "impresso.pdf") + " -"),
                 {"PADARIA CONCEIÇÃO LTDA", "PÃO FRANCÊS", "VALOR TOTAL R$", "Projeto Zelt"});
  EXPECT_NEAR(TamanhoEmPontos(SaidaDoComando("pdfinfo " + Aspas(pasta / "impresso.pdf"))).first, 226.8, 0.6);

  TRelOpcoesImpressao op;
  op.Impressora = "IMPRESSORA_QUE_NAO_EXISTE";
  try {
    Imprimir(paginas, op);
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Impressora não encontrada: IMPRESSORA_QUE_NAO_EXISTE");
  }
  // op still names the unknown printer, so a true result shows that the empty list is handled
  // before the name is looked up.
  EXPECT_TRUE(Imprimir({}, op)) << "nothing to print, nothing asked of the printer";

  std::unique_ptr<QDialog> janela = CriarPreview(paginas, {"DANFe", {}, kInfo, true});
  janela->show();
  QApplication::processEvents();
  auto* preview = janela->findChild<QPrintPreviewWidget*>();
  ASSERT_NE(preview, nullptr);
  // Asks the widget to generate its pages now; pageCount() would otherwise depend on whether the
  // window had already painted. The widget belongs to the dialog, so the pointer is valid only
  // while janela lives.
  preview->updatePreview();
  QApplication::processEvents();
  EXPECT_EQ(preview->pageCount(), 1);
  EXPECT_EQ(janela->windowTitle().toStdString(), "DANFe");
  janela->close();
}

}  // namespace
}  // namespace zelt
