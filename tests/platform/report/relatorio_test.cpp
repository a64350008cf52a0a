// tests/platform/report/relatorio_test.cpp
// Layout and pagination on the display list, with the fixed-advance measurer: which band
// prints where, on which page, how often; events; heights; page numbers; watermark.
#include "platform/report/relatorio.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/report/apoio_layout.hpp"
#include "platform/report/codigo_barras.hpp"

namespace zelt {
namespace {

using teste::OpsDe;
using teste::PaginaPequena;
using teste::Rotulo;
using teste::Textos;
using teste::TextosComTopo;
using V = std::vector<std::string>;

const TRelMedidorFixo kMedidor;

// Page header, title, column header (24, 24, 12), twenty 24-pixel items, a summary and a page
// footer of 24 with "fl. n/m": the body of page 1 runs from 60 to 264 (eight items), of the
// later pages from 36 (nine items), and the footer sits at 264 on every page.
TEST(Paginacao, BandasPorTipoEQuebraDePagina) {
  TRelatorio rel;
  PaginaPequena(rel);
  Rotulo(rel.NovaBandaCabecalhoPagina("cab", 24), "lblCab", "CAB");
  Rotulo(rel.NovaBandaTitulo("tit", 24), "lblTit", "TIT");
  Rotulo(rel.NovaBandaCabecalhoColunas("col", 12), "lblCol", "COL");
  TRelGrupo& itens = rel.NovoSubGrupo("itens");
  itens.DefinirQuantidadeRegistros(20);
  TRelBanda& item = itens.NovaBandaDetalhe("item", 24);
  TRelRotulo& lbl = Rotulo(item, "lblItem", "");
  item.AntesDeImprimir = [&](TRelBanda&, bool&) { lbl.Texto = "i" + std::to_string(itens.Registro()); };
  Rotulo(rel.NovaBandaResumo("res", 24), "lblRes", "RES");
  TRelBanda& rod = rel.NovaBandaRodapePagina("rod", 24);
  TRelInfoPagina& fl = rod.Adicionar<TRelInfoPagina>("lblFolha");
  fl.Texto = "fl. ";
  fl.Info = TRelInfoPagina::TInfo::PaginaDeTotal;
  fl.DefinirLimites(0, 0, 192, 12);
  fl.Alinhamento = TRelAlinhamento::Direita;

  const TRelPaginas p = rel.Preparar(kMedidor);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(TextosComTopo(p[0]), (V{"CAB@0", "TIT@24", "COL@48", "i1@60", "i2@84", "i3@108", "i4@132", "i5@156",
                                   "i6@180", "i7@204", "i8@228", "fl. 1/3@264"}));
  EXPECT_EQ(TextosComTopo(p[1]), (V{"CAB@0", "COL@24", "i9@36", "i10@60", "i11@84", "i12@108", "i13@132", "i14@156",
                                   "i15@180", "i16@204", "i17@228", "fl. 2/3@264"}));
  EXPECT_EQ(TextosComTopo(p[2]), (V{"CAB@0", "COL@24", "i18@36", "i19@60", "i20@84", "RES@108", "fl. 3/3@264"}));
  // The page number is measured and aligned once known: "fl. 1/3" is 7 x 4 pixels, flush right.
  const TRelOperacao& folha = *OpsDe(p[0], "lblFolha").at(0);
  EXPECT_DOUBLE_EQ(folha.Ret.X, 192 - 28);
  EXPECT_DOUBLE_EQ(folha.Ret.Largura, 28);
  for (const TRelPagina& pg : p) {
    EXPECT_DOUBLE_EQ(pg.LarguraMm, 50.8);
    EXPECT_DOUBLE_EQ(pg.AlturaMm, 76.2);
  }
  EXPECT_EQ(p[2].Numero, 3);
}

// A page footer shown on page 1 only (hidden by the page header from page 2 on) gives its room
// back to the body of the later pages.
TEST(Paginacao, RodapeSoNaPrimeiraPagina) {
  TRelatorio rel;
  PaginaPequena(rel);
  TRelBanda& dados = rel.NovaBandaRodapePagina("dadosAdicionais", 100);
  Rotulo(dados, "lblDados", "DADOS");
  rel.NovaBandaCabecalhoPagina("emitente", 0).AntesDeImprimir = [&](TRelBanda& b, bool&) {
    dados.Visivel = b.Relatorio().PaginaAtual() == 1;
  };
  TRelGrupo& itens = rel.NovoSubGrupo("itens");
  itens.DefinirQuantidadeRegistros(10);
  TRelBanda& item = itens.NovaBandaDetalhe("item", 24);
  TRelRotulo& lbl = Rotulo(item, "lblItem", "");
  item.AntesDeImprimir = [&](TRelBanda&, bool&) { lbl.Texto = "i" + std::to_string(itens.Registro()); };

  const TRelPaginas p = rel.Preparar(kMedidor);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(TextosComTopo(p[0]), (V{"i1@0", "i2@24", "i3@48", "i4@72", "i5@96", "i6@120", "i7@144", "DADOS@188"}));
  EXPECT_EQ(TextosComTopo(p[1]), (V{"i8@0", "i9@24", "i10@48"}));
}

// Groups: header once, the detail list per record (with the nested groups), footer once;
// the same when there is no record, and nothing for a hidden group.
TEST(Paginacao, GruposCabecalhoDetalheRodapeEAninhados) {
  TRelatorio rel;
  PaginaPequena(rel);
  rel.AlturaIlimitada = true;
  const std::vector<std::vector<std::string>> adicionais = {{"a", "b"}, {}};

  TRelGrupo& itens = rel.NovoSubGrupo("itens");
  itens.DefinirQuantidadeRegistros(2);
  TRelBanda& det = itens.NovaBandaDetalhe("det", 12);
  TRelRotulo& lblDet = Rotulo(det, "lblDet", "");
  det.AntesDeImprimir = [&](TRelBanda&, bool&) { lblDet.Texto = "item" + std::to_string(itens.Registro()); };
  TRelGrupo& adic = itens.NovoSubGrupo("adic");
  adic.AoPedirRegistro = [&](int n) { return n <= static_cast<int>(adicionais[itens.Registro() - 1].size()); };
  TRelBanda& linhaAdic = adic.NovaBandaDetalhe("linhaAdic", 12);
  TRelRotulo& lblAdic = Rotulo(linhaAdic, "lblAdic", "");
  linhaAdic.AntesDeImprimir = [&](TRelBanda&, bool&) {
    lblAdic.Texto = adicionais[itens.Registro() - 1][adic.Registro() - 1];
  };
  TRelBanda& desc = itens.NovaBandaDetalhe("desc", 12);
  Rotulo(desc, "lblDesc", "desc");
  desc.AntesDeImprimir = [&](TRelBanda&, bool& imprimir) { imprimir = itens.Registro() == 2; };
  Rotulo(itens.NovaBandaRodape("gap", 2), "lblGap", "gap");

  TRelGrupo& pagamentos = rel.NovoSubGrupo("pagamentos");
  pagamentos.DefinirQuantidadeRegistros(0);
  Rotulo(pagamentos.NovaBandaCabecalho("total", 12), "lblTotal", "TOTAL");
  Rotulo(pagamentos.NovaBandaDetalhe("pag", 12), "lblPag", "pag");
  Rotulo(pagamentos.NovaBandaRodape("troco", 12), "lblTroco", "TROCO");

  TRelGrupo& oculto = rel.NovoSubGrupo("oculto");
  oculto.Visivel = false;
  Rotulo(oculto.NovaBandaCabecalho("ocultoCab", 12), "lblOculto", "OCULTO");

  const TRelPaginas p = rel.Preparar(kMedidor);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(Textos(p[0]), (V{"item1", "a", "b", "item2", "desc", "gap", "TOTAL", "TROCO"}));
  EXPECT_EQ(itens.Registro(), 2);
  EXPECT_EQ(rel.SubGrupo("adic"), &adic);
  EXPECT_EQ(rel.Banda("linhaAdic"), &linhaAdic);
}

// A hidden band runs no event; imprimir = false skips one print; AposImprimir sees where it
// went; NovaPagina from an event moves that band to the next page; a report event answering
// false gives no page.
TEST(Paginacao, EventosEVisibilidade) {
  TRelatorio rel;
  PaginaPequena(rel);
  int chamadasOculta = 0;
  TRelBanda& oculta = rel.NovaBandaTitulo("oculta", 12);
  oculta.Visivel = false;
  oculta.AntesDeImprimir = [&](TRelBanda&, bool&) { ++chamadasOculta; };
  TRelGrupo& g = rel.NovoSubGrupo("g");
  g.DefinirQuantidadeRegistros(3);
  TRelBanda& linha = g.NovaBandaDetalhe("linha", 12);
  TRelRotulo& lbl = Rotulo(linha, "lbl", "");
  std::vector<std::string> depois;
  linha.AntesDeImprimir = [&](TRelBanda& b, bool& imprimir) {
    lbl.Texto = "r" + std::to_string(g.Registro());
    imprimir = g.Registro() != 2;
    if (g.Registro() == 3) b.Relatorio().NovaPagina();
  };
  linha.AposImprimir = [&](TRelBanda& b) {
    depois.push_back(lbl.Texto + "@" + teste::Numero(b.TopoNaPagina()) + "/p" +
                     std::to_string(b.Relatorio().PaginaAtual()));
  };

  TRelPaginas p = rel.Preparar(kMedidor);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(TextosComTopo(p[0]), (V{"r1@0"}));
  EXPECT_EQ(TextosComTopo(p[1]), (V{"r3@0"}));
  EXPECT_EQ(depois, (V{"r1@0/p1", "r3@0/p2"}));
  EXPECT_EQ(chamadasOculta, 0);

  rel.AntesDeImprimir = [](TRelatorio&, bool& imprimir) { imprimir = false; };
  EXPECT_TRUE(rel.Preparar(kMedidor).empty());
}

// Band heights: Ajustar gives back the room of hidden controls and takes what memos need;
// Expandir grows past its height but never shrinks; Fixa keeps its height; a Base control
// stands at the bottom of the grown band; a memo without AutoAltura shows whole lines only.
// The next band's top tells the height.
TEST(Paginacao, AlturaDasBandas) {
  struct Caso {
    const char* nome;
    TRelAutoAltura modo;
    double altura;
    std::vector<std::string> memos;  // "" hides that memo; each memo is Topo-aligned
    double esperada;
  };
  const Caso casos[] = {
      {"ajustar: memos empilhados", TRelAutoAltura::Ajustar, 100, {"um", "dois"}, 24},
      {"ajustar: memo oculto devolve o lugar", TRelAutoAltura::Ajustar, 100, {"um", "", "tres"}, 24},
      {"ajustar: memo que quebra em três linhas", TRelAutoAltura::Ajustar, 0,
       {"palavras que ocupam varias linhas de memo ate o fim do texto e mais um pouco para chegar na terceira linha"},
       36},
      {"expandir: não encolhe", TRelAutoAltura::Expandir, 40, {"um"}, 40},
      {"expandir: cresce", TRelAutoAltura::Expandir, 20, {"um", "dois", "tres"}, 36},
      {"fixa: fica", TRelAutoAltura::Fixa, 20, {"um", "dois", "tres"}, 20},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRelatorio rel;
    PaginaPequena(rel);
    rel.AlturaIlimitada = true;
    TRelBanda& b = rel.NovaBandaTitulo("b", c.altura);
    b.AutoAltura = c.modo;
    for (std::size_t i = 0; i < c.memos.size(); ++i) {
      TRelMemo& m = b.Adicionar<TRelMemo>("m" + std::to_string(i));
      m.Alinhar = TRelAlinhar::Topo;
      m.Texto = c.memos[i];
      m.Visivel = !c.memos[i].empty();
    }
    Rotulo(rel.NovaBandaResumo("seguinte", 12), "lblSeguinte", "X");
    const TRelPaginas p = rel.Preparar(kMedidor);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_DOUBLE_EQ(OpsDe(p[0], "lblSeguinte").at(0)->Ret.Y, c.esperada);
    EXPECT_DOUBLE_EQ(rel.Banda("b")->AlturaImpressa(), c.esperada);
  }
}

TEST(Paginacao, ControleNaBaseEMemoDeLinhasInteiras) {
  TRelatorio rel;
  PaginaPequena(rel);
  rel.AlturaIlimitada = true;
  TRelBanda& b = rel.NovaBandaTitulo("b", 10);
  TRelMemo& memo = b.Adicionar<TRelMemo>("memo");
  memo.Alinhar = TRelAlinhar::Topo;
  memo.Texto = "1\n2\n3\n4";
  TRelRotulo& total = b.Adicionar<TRelRotulo>("total");
  total.Alinhar = TRelAlinhar::Base;
  total.Texto = "T";
  total.Alinhamento = TRelAlinhamento::Direita;
  TRelBanda& caixa = rel.NovaBandaResumo("caixa", 30);
  caixa.AutoAltura = TRelAutoAltura::Fixa;
  TRelMemo& fixo = caixa.Adicionar<TRelMemo>("fixo");
  fixo.DefinirLimites(0, 0, 192, 30);
  fixo.AutoAltura = false;
  fixo.Texto = "a\nb\nc";

  const TRelPaginas p = rel.Preparar(kMedidor);
  EXPECT_EQ(TextosComTopo(p[0]), (V{"1@0", "2@12", "3@24", "4@36", "T@48", "a@60", "b@72"}));
  EXPECT_DOUBLE_EQ(OpsDe(p[0], "total").at(0)->Ret.X, 192 - 4);
  // After printing, aligned controls hold the bounds they printed with.
  EXPECT_DOUBLE_EQ(total.Topo, 48);
  EXPECT_DOUBLE_EQ(memo.Largura, 192);
}

// Auto-sized labels keep the edge of their alignment; rotated labels are one line wide and
// read upwards (90) or downwards (270).
TEST(Paginacao, RotulosAlinhadosERotacionados) {
  struct Caso {
    const char* nome;
    TRelAlinhamento alinhamento;
    int rotacao;
    TRelRetangulo esperado;
  };
  // Designed box 10, 5, 100 x 50; the text "ab\nde" prints on one line as "ab de", 20 wide,
  // its line 12 high.
  const Caso casos[] = {
      {"esquerda", TRelAlinhamento::Esquerda, 0, {10, 5, 20, 12}},
      {"direita", TRelAlinhamento::Direita, 0, {90, 5, 20, 12}},
      {"centro", TRelAlinhamento::Centro, 0, {50, 5, 20, 12}},
      {"para cima, começa embaixo", TRelAlinhamento::Esquerda, 90, {10, 35, 12, 20}},
      {"para baixo, começa em cima", TRelAlinhamento::Esquerda, 270, {10, 5, 12, 20}},
      {"para cima, centrado", TRelAlinhamento::Centro, 90, {10, 20, 12, 20}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRelatorio rel;
    PaginaPequena(rel);
    TRelBanda& b = rel.NovaBandaTitulo("b", 60);
    TRelRotulo& r = b.Adicionar<TRelRotulo>("r");
    r.Texto = "ab\nde";
    r.DefinirLimites(10, 5, 100, 50);
    r.Alinhamento = c.alinhamento;
    r.Rotacao = c.rotacao;
    const TRelPaginas p = rel.Preparar(kMedidor);
    const TRelOperacao& op = *OpsDe(p[0], "r").at(0);
    EXPECT_EQ(op.Ret, c.esperado);
    EXPECT_EQ(op.Rotacao, c.rotacao);
    EXPECT_EQ(op.Texto, "ab de");
  }
}

// A roll: one page whatever the content, as high as the content plus the margins, with the
// page footer right under the body.
TEST(Paginacao, AlturaIlimitadaDeBobina) {
  TRelatorio rel;
  rel.PapelPersonalizado(80, 400);
  rel.AlturaIlimitada = true;
  rel.MargemSuperior = rel.MargemInferior = 25.4;  // 96 px each
  rel.Fonte = {"Arial", 8};
  TRelGrupo& g = rel.NovoSubGrupo("g");
  g.DefinirQuantidadeRegistros(200);
  g.NovaBandaDetalhe("linha", 12);
  Rotulo(rel.NovaBandaRodapePagina("rod", 24), "lblRod", "FIM");
  const TRelPaginas p = rel.Preparar(kMedidor);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(TextosComTopo(p[0]), (V{"FIM@" + teste::Numero(96 + 200 * 12)}));
  EXPECT_NEAR(p[0].AlturaMm, PixelsParaMm(96 + 200 * 12 + 24 + 96), 1e-9);
  EXPECT_DOUBLE_EQ(p[0].LarguraMm, 80);
}

// A band taller than a page goes alone on a fresh page (cut there) and the report goes on.
TEST(Paginacao, BandaMaiorQueAPagina) {
  TRelatorio rel;
  PaginaPequena(rel);
  Rotulo(rel.NovaBandaTitulo("antes", 12), "lblAntes", "antes");
  Rotulo(rel.NovaBandaDetalhe("enorme", 1000), "lblEnorme", "enorme");
  Rotulo(rel.NovaBandaResumo("depois", 12), "lblDepois", "depois");
  const TRelPaginas p = rel.Preparar(kMedidor);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(TextosComTopo(p[0]), (V{"antes@0"}));
  EXPECT_EQ(TextosComTopo(p[1]), (V{"enorme@0"}));
  EXPECT_EQ(TextosComTopo(p[2]), (V{"depois@0"}));
}

// The watermark is the first operation of every page, where it stood when the page closed
// (here moved by the page header from page 2 on).
TEST(Paginacao, MarcaDaguaAtrasDasBandas) {
  TRelatorio rel;
  PaginaPequena(rel);
  rel.NovaBandaCabecalhoPagina("cab", 12).AntesDeImprimir = [&](TRelBanda& b, bool&) {
    if (b.Relatorio().PaginaAtual() >= 2) rel.MarcaDagua().Topo = 50;
  };
  rel.MargemEsquerda = 25.4;  // 96 px
  auto figura = std::make_shared<TRelFigura>(TRelFigura{10, 20, std::vector<std::uint32_t>(200, 0xFF808080)});
  TRelImagem& marca = rel.MarcaDagua();
  marca.Figura = figura;
  marca.AutoTamanho = true;
  marca.DefinirLimites(5, 100, 0, 0);
  TRelGrupo& g = rel.NovoSubGrupo("g");
  g.DefinirQuantidadeRegistros(2);
  TRelBanda& pagina = g.NovaBandaDetalhe("pagina", 200);
  Rotulo(pagina, "lbl", "x");
  // A stub down the left side, in the margin, on every page.
  TRelRotulo& canhoto = rel.Fundo().Adicionar<TRelRotulo>("lblCanhoto");
  canhoto.Texto = "RECEBEMOS";
  canhoto.Rotacao = 90;
  canhoto.DefinirLimites(-60, 0, 12, 288);

  const TRelPaginas p = rel.Preparar(kMedidor);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(teste::TextosComTopo(p[1]), (V{"RECEBEMOS@252", "x@12"}));
  EXPECT_DOUBLE_EQ(OpsDe(p[1], "lblCanhoto").at(0)->Ret.X, 36);
  const TRelOperacao& m1 = p[0].Operacoes.front();
  const TRelOperacao& m2 = p[1].Operacoes.front();
  EXPECT_EQ(m1.Tipo, TRelTipoOperacao::Imagem);
  EXPECT_EQ(m1.Destino, (TRelRetangulo{101, 100, 10, 20}));
  EXPECT_EQ(m2.Destino, (TRelRetangulo{101, 50, 10, 20}));
  EXPECT_EQ(m1.Figura, figura);
}

// Pictures: stretched, fitted in proportion and centred, or at natural size cut at the box.
TEST(Paginacao, Imagens) {
  struct Caso {
    const char* nome;
    bool esticar, proporcional, centralizar;
    TRelRetangulo destino;
  };
  // Box 0, 0, 100 x 50; picture 20 x 40.
  const Caso casos[] = {
      {"esticada", true, false, false, {0, 0, 100, 50}},
      {"proporcional e centrada", false, true, true, {37.5, 0, 25, 50}},
      {"proporcional no canto", false, true, false, {0, 0, 25, 50}},
      {"natural, centrada", false, false, true, {40, 5, 20, 40}},
  };
  auto figura = std::make_shared<TRelFigura>(TRelFigura{20, 40, std::vector<std::uint32_t>(800, 0xFF000000)});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRelatorio rel;
    PaginaPequena(rel);
    TRelImagem& img = rel.NovaBandaTitulo("b", 50).Adicionar<TRelImagem>("img");
    img.DefinirLimites(0, 0, 100, 50);
    img.Figura = figura;
    img.Esticar = c.esticar;
    img.Proporcional = c.proporcional;
    img.Centralizar = c.centralizar;
    const TRelPaginas p = rel.Preparar(kMedidor);
    const TRelOperacao& op = *OpsDe(p[0], "img").at(0);
    EXPECT_EQ(op.Destino, c.destino);
    EXPECT_EQ(op.Ret, (TRelRetangulo{0, 0, 100, 50}));
  }
}

// A QR code is square, as large as the box allows, centred, with one blank module around it;
// a barcode spans the box's width. Both carry their text; an impossible text is refused.
TEST(Paginacao, CodigosDeBarras) {
  TRelatorio rel;
  PaginaPequena(rel);
  TRelBanda& b = rel.NovaBandaTitulo("b", 100);
  TRelCodigoBarras& qr = b.Adicionar<TRelCodigoBarras>("qr");
  qr.DefinirLimites(0, 0, 192, 54);
  qr.Texto = "https://exemplo/qr?p=1";  // version 2: 25 modules, 27 with the quiet zone
  TRelCodigoBarras& barras = b.Adicionar<TRelCodigoBarras>("barras");
  barras.Tipo = TRelCodigoBarras::TTipo::Code128;
  barras.DefinirLimites(10, 60, 150, 30);
  barras.ZonaQuieta = 0;
  barras.Texto = "35240612345678000195650010000001231000001238";

  const TRelPaginas p = rel.Preparar(kMedidor);
  const TRelOperacao& q = *OpsDe(p[0], "qr").at(0);
  EXPECT_EQ(q.Tipo, TRelTipoOperacao::Barras);
  EXPECT_EQ(q.Texto, qr.Texto);
  EXPECT_EQ(q.Ret, (TRelRetangulo{69, 0, 54, 54}));
  double minX = 1e9, maxX = 0;
  for (const TRelRetangulo& m : q.Barras) {
    minX = std::min(minX, m.X);
    maxX = std::max(maxX, m.Direita());
  }
  EXPECT_DOUBLE_EQ(minX, 71);  // the finder patterns touch the quiet zone: 2 px modules
  EXPECT_DOUBLE_EQ(maxX, 121);

  const TRelOperacao& c = *OpsDe(p[0], "barras").at(0);
  ASSERT_FALSE(c.Barras.empty());
  EXPECT_DOUBLE_EQ(c.Barras.front().X, 10);
  EXPECT_NEAR(c.Barras.back().Direita(), 160, 1e-9);
  EXPECT_DOUBLE_EQ(c.Barras.front().Y, 60);
  EXPECT_DOUBLE_EQ(c.Barras.front().Altura, 30);

  // Level L: 30 bytes fit version 2 (25 modules), which at level M holds only 26.
  EXPECT_EQ(CodificarQRCode(std::string(30, 'a'))->Colunas, 25);
  // Code set C: start, 22 digit pairs and check digit of 11 modules each, stop of 13.
  EXPECT_EQ(CodificarCode128(barras.Texto)->Colunas, 11 * 24 + 13);

  qr.Texto = std::string(8000, '7');  // beyond the largest QR code
  try {
    rel.Preparar(kMedidor);
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro ao gerar código de barras: ", 0), 0u) << e.what();
  }
}

// A panel arranges its own controls; a copy is deep and takes the font of where it goes.
TEST(Paginacao, PainelECopias) {
  TRelatorio rel;
  PaginaPequena(rel);
  TRelBanda& b = rel.NovaBandaTitulo("b", 0);
  b.AutoAltura = TRelAutoAltura::Ajustar;
  TRelPainel& logo = b.Adicionar<TRelPainel>("pnlLogo");
  logo.Alinhar = TRelAlinhar::Esquerda;
  logo.Largura = 40;
  TRelPainel& cliche = b.Adicionar<TRelPainel>("pnlCliche");
  cliche.Alinhar = TRelAlinhar::Cliente;
  cliche.AutoAltura = TRelAutoAltura::Ajustar;
  for (const char* nome : {"mmNome", "mmEndereco"}) {
    TRelMemo& m = cliche.Adicionar<TRelMemo>(nome);
    m.Alinhar = TRelAlinhar::Topo;
    m.Texto = nome;
  }
  TRelBanda& outra = rel.NovaBandaResumo("outra", 12);
  outra.Fonte = TRelFonte{"Courier New", 10};
  auto copia = cliche.Clonar();
  static_cast<TRelPainel&>(*copia).Controle<TRelMemo>("mmNome")->Texto = "copia";
  copia->Alinhar = TRelAlinhar::Topo;
  TRelPainel& colado = static_cast<TRelPainel&>(outra.Adicionar(std::move(copia)));

  const TRelPaginas p = rel.Preparar(kMedidor);
  EXPECT_EQ(TextosComTopo(p[0]), (V{"mmNome@0", "mmEndereco@12", "copia@24", "mmEndereco@39"}));
  EXPECT_DOUBLE_EQ(OpsDe(p[0], "mmNome").at(0)->Ret.X, 40);
  EXPECT_EQ(colado.Controle("mmNome")->FonteEfetiva().Nome, "Courier New");
  EXPECT_EQ(cliche.Controle<TRelMemo>("mmNome")->Texto, "mmNome");
  EXPECT_EQ(rel.Controle("mmEndereco"), cliche.Controle("mmEndereco"));
  EXPECT_EQ(rel.Bandas(), (std::vector<TRelBanda*>{&b, &outra}));
}

// The control brought to the front paints last (a barcode over a status text).
TEST(Paginacao, OrdemDeDesenho) {
  TRelatorio rel;
  PaginaPequena(rel);
  TRelBanda& b = rel.NovaBandaTitulo("b", 20);
  TRelRotulo& barras = Rotulo(b, "barras", "B");
  Rotulo(b, "status", "S");
  b.TrazerParaFrente(barras);
  const TRelPaginas p = rel.Preparar(kMedidor);
  EXPECT_EQ(Textos(p[0]), (V{"S", "B"}));
}

// Escalar multiplies heights, bounds and fonts; the paper stays.
TEST(Paginacao, Escala) {
  TRelatorio rel;
  PaginaPequena(rel);
  TRelBanda& b = rel.NovaBandaTitulo("b", 20);
  TRelRotulo& r = Rotulo(b, "r", "ab");
  r.DefinirLimites(5, 5, 50, 12);
  rel.Escalar(1.5);
  const TRelPaginas p = rel.Preparar(kMedidor);
  const TRelOperacao& op = *OpsDe(p[0], "r").at(0);
  EXPECT_DOUBLE_EQ(op.Fonte.Tamanho, 12);
  EXPECT_EQ(op.Ret, (TRelRetangulo{7.5, 7.5, 12, 18}));
  EXPECT_DOUBLE_EQ(b.Altura, 30);
  EXPECT_DOUBLE_EQ(p[0].LarguraMm, 50.8);
}

// An exception in an event ends the preparation and reaches the caller; the report prepares
// again afterwards; the measurer is only lent while preparing.
TEST(Paginacao, FalhaEmEvento) {
  TRelatorio rel;
  PaginaPequena(rel);
  bool falhar = true;
  rel.NovaBandaTitulo("b", 12).AntesDeImprimir = [&](TRelBanda& b, bool&) {
    (void)b.Relatorio().Medidor();
    if (falhar) throw std::runtime_error("falhou");
  };
  EXPECT_THROW(rel.Preparar(kMedidor), std::runtime_error);
  EXPECT_THROW(rel.Medidor(), EZeltException);
  falhar = false;
  EXPECT_EQ(rel.Preparar(kMedidor).size(), 1u);
}

}  // namespace
}  // namespace zelt
