// platform/report/controles.cpp
// Controls: how each one measures itself and which operations it leaves on the page; the
// arrangement of a container's controls.
#include "platform/report/controles.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/text.hpp"
#include "platform/report/codigo_barras.hpp"

namespace zelt {

namespace {

// Rounding slack: a memo 36 pixels high holds three lines of 12, whatever the last bit says.
constexpr double kFolga = 1e-6;

}  // namespace

// A line is stored as a box without height or width: linha(10, 20, 110, 20) gives Ret {10, 20,
// 100, 0}.
void EmitirBordas(const TRelBordas& b, const TRelRetangulo& r, TRelEmissor& e, const std::string& controle) {
  auto linha = [&](double x1, double y1, double x2, double y2) {
    TRelOperacao& op = e.Nova(TRelTipoOperacao::Linha, controle);
    op.Ret = {x1, y1, x2 - x1, y2 - y1};
    op.Espessura = b.Espessura;
    op.CorCaneta = b.Cor;
  };
  if (b.Topo) linha(r.X, r.Y, r.Direita(), r.Y);
  if (b.Base) linha(r.X, r.Base(), r.Direita(), r.Base());
  if (b.Esquerda) linha(r.X, r.Y, r.X, r.Base());
  if (b.Direita) linha(r.Direita(), r.Y, r.Direita(), r.Base());
}

namespace {

// Start of a run of length tamanho inside [inicio, inicio + espaco) for the alignment.
double Alinhado(TRelAlinhamento a, double inicio, double espaco, double tamanho) {
  // With inicio 10, espaco 100 and tamanho 40 the start is 10 on the left, 40 centred and 70 on
  // the right. A run longer than the space starts before inicio when centred or right-aligned:
  // tamanho 120 on the right gives -10.
  switch (a) {
    case TRelAlinhamento::Direita: return inicio + espaco - tamanho;
    case TRelAlinhamento::Centro: return inicio + (espaco - tamanho) / 2;
    case TRelAlinhamento::Esquerda: break;
  }
  return inicio;
}

void EmitirTexto(TRelEmissor& e, const std::string& controle, const TRelFonte& fonte, const std::string& texto,
                 const TRelRetangulo& caixa) {
  TRelOperacao& op = e.Nova(TRelTipoOperacao::Texto, controle);
  op.Texto = texto;
  op.Fonte = fonte;
  op.Ret = caixa;
}

}  // namespace

// The reference points into the vector, so it holds until the next Nova: a later append may move
// the operations. Fill one operation completely before asking for another.
TRelOperacao& TRelEmissor::Nova(TRelTipoOperacao tipo, const std::string& controle) {
  TRelOperacao& op = Operacoes.emplace_back();
  op.Tipo = tipo;
  op.Banda = Banda;
  op.Controle = controle;
  return op;
}

// --- TRelControle ---------------------------------------------------------------------------

void TRelControle::DefinirLimites(double esquerda, double topo, double largura, double altura) {
  Esquerda = esquerda;
  Topo = topo;
  Largura = largura;
  Altura = altura;
}

// Inside a panel FonteDosControles is the panel's own FonteEfetiva, so the search climbs through
// nested panels. A control outside any container gets a default TRelFonte.
TRelFonte TRelControle::FonteEfetiva() const {
  if (Fonte) return *Fonte;
  return FPai.p != nullptr ? FPai.p->FonteDosControles() : TRelFonte{};
}

// The inherited font is copied at the first call. From then on the control no longer follows
// changes to its container's font.
TRelFonte& TRelControle::FonteEditavel() {
  if (!Fonte) Fonte = FonteEfetiva();
  return *Fonte;
}

// The width matters to kinds that wrap or arrange their content; this default ignores it.
double TRelControle::AlturaNatural(double, const TRelMedidor&) const { return Altura; }

// The height is asked at the designed width, so a memo at its own position wraps at Largura and
// still grows downwards.
TRelRetangulo TRelControle::LimitesProprios(const TRelMedidor& m) const {
  return {Esquerda, Topo, Largura, AlturaNatural(Largura, m)};
}

void TRelControle::Emitir(const TRelRetangulo& r, TRelEmissor& e) const {
  if (CorFundo) {
    TRelOperacao& op = e.Nova(TRelTipoOperacao::Retangulo, Nome);
    op.Ret = r;
    op.Preenchido = true;
    op.Preenchimento = *CorFundo;
  }
  // Operations are appended in painting order: background, then content, then borders, so neither
  // a fill nor a picture covers the frame.
  EmitirConteudo(r, e);
  EmitirBordas(Bordas, r, e, Nome);
}

void TRelControle::Escalar(double fator) {
  Esquerda *= fator;
  Topo *= fator;
  Largura *= fator;
  Altura *= fator;
  // A control without a font of its own is skipped, because its size follows the container's font.
  // Making a copy here would cut that link.
  if (Fonte) Fonte->Tamanho *= fator;
}

// --- TRelContainer --------------------------------------------------------------------------

TRelContainer::TRelContainer(const TRelContainer& outro) {
  // A clone starts with no parent, as copying TPai leaves the pointer null. Adicionar then ties it
  // to this container, so no child points back to outro.
  for (const auto& c : outro.FControles) Adicionar(c->Clonar());
}

// The pointer must not be null. The container owns the control from here on, and the returned
// reference stays valid as the list grows, since only the unique_ptr moves.
TRelControle& TRelContainer::Adicionar(std::unique_ptr<TRelControle> controle) {
  controle->FPai.p = this;
  FControles.push_back(std::move(controle));
  return *FControles.back();
}

void TRelContainer::TrazerParaFrente(const TRelControle& controle) {
  auto it = std::find_if(FControles.begin(), FControles.end(), [&](const auto& c) { return c.get() == &controle; });
  // Rotating keeps the order of the others: bringing B forward turns A B C D into A C D B. A
  // control that is not directly in this container changes nothing. List order is also stacking
  // order in Arranjar, so a Topo control brought forward becomes the lowest of the Topo stack.
  if (it != FControles.end()) std::rotate(it, it + 1, FControles.end());
}

// The search goes depth first in list order. With duplicate names, a control inside an earlier
// panel wins over a later one directly in this container.
TRelControle* TRelContainer::Controle(std::string_view nome) const {
  for (const auto& c : FControles) {
    if (c->Nome == nome) return c.get();
    if (const auto* p = dynamic_cast<const TRelPainel*>(c.get()))
      if (TRelControle* achado = p->Controle(nome)) return achado;
  }
  return nullptr;
}

void TRelContainer::EscalarControles(double fator) {
  for (auto& c : FControles) c->Escalar(fator);
}

// Example at width 200: Topo controls of 12 and 24, a Base of 12, a side control 50 wide and 30
// high, and a client that needs 40 at the remaining 150. The stack takes 36 + 40 + 12 = 88; a
// control at its own position ending at 70 leaves the result at 88.
double TRelContainer::AlturaNecessaria(double largura, const TRelMedidor& m) const {
  double topo = 0, base = 0, meio = 0, proprio = 0, larguraLados = 0;
  for (const auto& c : FControles) {
    if (!c->Visivel) continue;
    switch (c->Alinhar) {
      case TRelAlinhar::Topo: topo += c->AlturaNatural(largura, m); break;
      case TRelAlinhar::Base: base += c->AlturaNatural(largura, m); break;
      case TRelAlinhar::Esquerda:
      case TRelAlinhar::Direita:
        larguraLados += c->Largura;
        // Side controls keep their designed width, so their height is measured at that and not at
        // the container's.
        meio = std::max(meio, c->AlturaNatural(c->Largura, m));
        break;
      case TRelAlinhar::Cliente: break;
      case TRelAlinhar::Nenhum: proprio = std::max(proprio, c->LimitesProprios(m).Base()); break;
    }
  }
  // Client controls need a second pass: their width is what the sides leave, and a side control
  // may come later in the list.
  for (const auto& c : FControles)
    if (c->Visivel && c->Alinhar == TRelAlinhar::Cliente)
      meio = std::max(meio, c->AlturaNatural(std::max(0.0, largura - larguraLados), m));
  // Controls at their own position lie over the stacked ones, so their lowest edge competes with
  // the stack instead of adding to it.
  return std::max(topo + meio + base, proprio);
}

// The free area x0..x1, y0..y1 shrinks with each group, and the order of the groups decides who
// gets the corners: Topo and Base take the full width, the sides what is left between them. In a
// 200 x 100 box with Topo 20, Base 10, left 50 and right 30, the client gets {50, 20, 120, 70}.
std::vector<TRelContainer::TColocado> TRelContainer::Arranjar(double largura, double altura,
                                                             const TRelMedidor& m) const {
  std::vector<TRelRetangulo> rets(FControles.size());
  double x0 = 0, x1 = largura, y0 = 0, y1 = altura;
  // Results are stored under the control's own index, so the groups can be placed in a different
  // order from the list.
  auto cada = [&](TRelAlinhar a, auto&& colocar) {
    for (std::size_t i = 0; i < FControles.size(); ++i)
      if (FControles[i]->Visivel && FControles[i]->Alinhar == a) rets[i] = colocar(*FControles[i]);
  };
  cada(TRelAlinhar::Topo, [&](const TRelControle& c) {
    const double h = c.AlturaNatural(x1 - x0, m);
    TRelRetangulo r{x0, y0, x1 - x0, h};
    y0 += h;
    return r;
  });
  // Base controls stack upwards: the first in the list sits at the very bottom.
  cada(TRelAlinhar::Base, [&](const TRelControle& c) {
    const double h = c.AlturaNatural(x1 - x0, m);
    y1 -= h;
    return TRelRetangulo{x0, y1, x1 - x0, h};
  });
  cada(TRelAlinhar::Esquerda, [&](const TRelControle& c) {
    // When Topo and Base together exceed the box, y1 falls below y0; the clamp gives the side
    // controls height 0 instead of a negative one.
    TRelRetangulo r{x0, y0, c.Largura, std::max(0.0, y1 - y0)};
    x0 += c.Largura;
    return r;
  });
  cada(TRelAlinhar::Direita, [&](const TRelControle& c) {
    x1 -= c.Largura;
    return TRelRetangulo{x1, y0, c.Largura, std::max(0.0, y1 - y0)};
  });
  // A client does not shrink the free area, so several visible clients share the same rectangle
  // and overlap.
  cada(TRelAlinhar::Cliente, [&](const TRelControle&) {
    return TRelRetangulo{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
  });
  cada(TRelAlinhar::Nenhum, [&](const TRelControle& c) { return c.LimitesProprios(m); });

  std::vector<TColocado> r;
  // Hidden controls are left out, and the rest come back in list order, which is the drawing order
  // EmitirArranjo follows.
  for (std::size_t i = 0; i < FControles.size(); ++i)
    if (FControles[i]->Visivel) r.push_back({FControles[i].get(), rets[i]});
  return r;
}

void EmitirArranjo(const TRelContainer& c, const TRelRetangulo& r, TRelEmissor& e) {
  // The whole arrangement is computed before the first control is changed, so the bounds written
  // below cannot disturb the placing of its siblings. Hidden controls keep their earlier bounds.
  for (const auto& [controle, ret] : c.Arranjar(r.Largura, r.Altura, e.Medidor)) {
    // The control keeps the bounds it printed with, as the events of the next print see them.
    controle->DefinirLimites(ret.X, ret.Y, ret.Largura, ret.Altura);
    // The stored bounds are relative to the container, while Emitir takes page coordinates, hence
    // the offset by r. A panel comes back to this function with its own box.
    controle->Emitir({r.X + ret.X, r.Y + ret.Y, ret.Largura, ret.Altura}, e);
  }
}

// --- TRelRotulo -----------------------------------------------------------------------------

double TRelRotulo::AlturaNatural(double, const TRelMedidor& m) const {
  if (!AutoTamanho) return Altura;
  const TRelFonte f = FonteEfetiva();
  // A rotated label is as tall as its text is long. The string measured is the one EmitirConteudo
  // prints, so box and text agree.
  return Rotacao == 0 ? m.AlturaLinha(f) : m.Largura(f, LinhaImprimivel(Texto));
}

TRelRetangulo TRelRotulo::LimitesProprios(const TRelMedidor& m) const {
  if (!AutoTamanho) return {Esquerda, Topo, Largura, Altura};
  const TRelFonte f = FonteEfetiva();
  const double texto = m.Largura(f, LinhaImprimivel(Texto)), linha = m.AlturaLinha(f);
  // Anchoring on the aligned edge lets the bounds be written back after each print without
  // drifting. A right-aligned box from 100 to 200 with text 30 wide becomes X 170, width 30; a
  // next text 50 wide starts at 170 + 30 - 50 = 150 and still ends at 200.
  if (Rotacao == 0) return {Alinhado(Alinhamento, Esquerda, Largura, texto), Topo, texto, linha};
  // Along a rotated label "start" is its bottom (upwards) or its top (downwards).
  TRelAlinhamento a = Alinhamento;
  // Text reading upwards starts at the bottom, so Esquerda and Direita swap on the vertical axis.
  // With Topo 10, Altura 100 and text 40 long, Esquerda gives 70, and the text begins at the
  // bottom edge, 110.
  if (Rotacao == 90 && a != TRelAlinhamento::Centro)
    a = a == TRelAlinhamento::Esquerda ? TRelAlinhamento::Direita : TRelAlinhamento::Esquerda;
  return {Esquerda, Alinhado(a, Topo, Altura, texto), linha, texto};
}

void TRelRotulo::EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const {
  EmitirLinha(r, LinhaImprimivel(Texto), e);
}

void TRelRotulo::EmitirLinha(const TRelRetangulo& r, const std::string& texto, TRelEmissor& e) const {
  if (texto.empty()) return;
  const TRelFonte f = FonteEfetiva();
  // The text is aligned again inside r, because a label docked by Alinhar or without AutoTamanho
  // gets a box that differs from its text size.
  const double w = e.Medidor.Largura(f, texto), h = e.Medidor.AlturaLinha(f);
  TRelRetangulo caixa;
  if (Rotacao == 90) {
    TRelAlinhamento a = Alinhamento == TRelAlinhamento::Centro ? Alinhamento
                        : Alinhamento == TRelAlinhamento::Esquerda ? TRelAlinhamento::Direita
                                                                  : TRelAlinhamento::Esquerda;
    caixa = {r.X, Alinhado(a, r.Y, r.Altura, w), h, w};
  } else if (Rotacao == 270) {
    caixa = {r.X, Alinhado(Alinhamento, r.Y, r.Altura, w), h, w};
  } else {
    caixa = {Alinhado(Alinhamento, r.X, r.Largura, w), r.Y, w, h};
  }
  EmitirTexto(e, Nome, f, texto, caixa);
  // back() is the operation EmitirTexto has just appended, so nothing may be emitted between the
  // two calls.
  e.Operacoes.back().Rotacao = Rotacao == 90 || Rotacao == 270 ? Rotacao : 0;
}

// --- TRelInfoPagina -------------------------------------------------------------------------

std::string TRelInfoPagina::Formatar(std::string_view prefixo, TInfo info, int pagina, int total) {
  // Being static, this works from the prefix and kind kept in a TPendente, without the control.
  // "fl. " with page 1 of 3 gives "fl. 1", "fl. 3" or "fl. 1/3".
  std::string r(prefixo);
  switch (info) {
    case TInfo::TotalPaginas: return r + std::to_string(total);
    case TInfo::PaginaDeTotal: return r + std::to_string(pagina) + "/" + std::to_string(total);
    case TInfo::NumeroPagina: break;
  }
  return r + std::to_string(pagina);
}

void TRelInfoPagina::EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const {
  // Measured and aligned once the page count is known; an auto-sized box keeps the edge (or
  // centre) of its alignment, so aligning the wider final text in it gives the right place.
  EmitirTexto(e, Nome, FonteEfetiva(), Texto, {r.X, r.Y, 0, e.Medidor.AlturaLinha(FonteEfetiva())});
  // The operation is remembered by index, as a pointer would break when the vector grows.
  // Operations before it must therefore not be removed or reordered until the label is filled in.
  e.Pendentes.push_back({e.Operacoes.size() - 1, Texto, Info, Alinhamento, r});
}

// --- TRelMemo -------------------------------------------------------------------------------

void TRelMemo::AdicionarLinha(std::string_view linha) {
  // An empty line added to an empty memo leaves it empty, so the next line is again the first.
  if (!Texto.empty()) Texto += "\n";
  Texto += linha;
}

bool TRelMemo::Vazio() const { return TrimView(Texto).empty(); }

std::vector<std::string> TRelMemo::LinhasImpressas(double largura, const TRelMedidor& m) const {
  const TRelFonte f = FonteEfetiva();
  // A band measures and then draws, so the second call usually finds its lines here. The cached
  // width starts at -1, which no real width equals, so the first call wraps even an empty text.
  if (FCache.Largura != largura || !(FCache.Fonte == f) || FCache.Texto != Texto) {
    FCache.Linhas = QuebrarLinhas(m, f, Texto, QuebraAutomatica ? largura : HUGE_VAL);
    FCache.Texto = Texto;
    FCache.Fonte = f;
    FCache.Largura = largura;
  }
  return FCache.Linhas;
}

// The width here is that of the text itself; a caller with a control's width takes Recuo off both
// sides first.
double TRelMemo::AlturaDoTexto(double largura, const TRelMedidor& m) const {
  return static_cast<double>(LinhasImpressas(largura, m).size()) * m.AlturaLinha(FonteEfetiva());
}

double TRelMemo::AlturaNatural(double largura, const TRelMedidor& m) const {
  if (!AutoAltura) return Altura;
  // At width 100 with Recuo 4 the text wraps at 92, and three lines of 12 need 36 + 8 = 44.
  // EmitirConteudo must subtract the margin in the same way, or the drawn lines could differ from
  // the measured ones.
  return AlturaDoTexto(std::max(0.0, largura - 2 * Recuo), m) + 2 * Recuo;
}

void TRelMemo::EmitirConteudo(const TRelRetangulo& caixa, TRelEmissor& e) const {
  const TRelRetangulo r{caixa.X + Recuo, caixa.Y + Recuo, std::max(0.0, caixa.Largura - 2 * Recuo),
                        std::max(0.0, caixa.Altura - 2 * Recuo)};
  const TRelFonte f = FonteEfetiva();
  const double h = e.Medidor.AlturaLinha(f);
  const std::vector<std::string> linhas = LinhasImpressas(r.Largura, e.Medidor);
  std::size_t n = linhas.size();
  // A fixed memo 40 high with lines of 12 shows floor(3.33) = 3 lines. The test on h avoids
  // dividing by zero, and a growing memo prints every line without this limit.
  if (!AutoAltura && h > 0) n = std::min(n, static_cast<std::size_t>(std::floor(r.Altura / h + kFolga)));
  for (std::size_t i = 0; i < n; ++i) {
    // A blank line emits nothing but still takes its room, since topo is counted from the index i.
    if (linhas[i].empty()) continue;
    const double w = e.Medidor.Largura(f, linhas[i]);
    const double topo = r.Y + h * static_cast<double>(i);
    EmitirTexto(e, Nome, f, linhas[i], {Alinhado(Alinhamento, r.X, r.Largura, w), topo, w, h});
  }
}

// --- TRelImagem -----------------------------------------------------------------------------

double TRelImagem::AlturaNatural(double, const TRelMedidor&) const {
  return AutoTamanho && Figura ? Figura->Altura : Altura;
}

TRelRetangulo TRelImagem::LimitesProprios(const TRelMedidor& m) const {
  if (AutoTamanho && Figura)
    return {Esquerda, Topo, static_cast<double>(Figura->Largura), static_cast<double>(Figura->Altura)};
  // Without a picture to size from, the designed bounds stand.
  return TRelControle::LimitesProprios(m);
}

void TRelImagem::EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const {
  // Sizes of zero or less stop here, before the divisions for Proporcional.
  if (!Figura || Figura->Largura <= 0 || Figura->Altura <= 0) return;
  double w = Figura->Largura, h = Figura->Altura;
  if (Esticar) {
    w = r.Largura;
    h = r.Altura;
  } else if (Proporcional) {
    // The smaller ratio makes both sides fit: a 200 x 100 picture in a 100 x 100 box gets k = 0.5
    // and prints at 50 high. The factor can exceed 1, so a small picture is enlarged.
    const double k = std::min(r.Largura / w, r.Altura / h);
    w *= k;
    h *= k;
  }
  TRelOperacao& op = e.Nova(TRelTipoOperacao::Imagem, Nome);
  op.Ret = r;
  op.Figura = Figura;
  const bool centro = Centralizar && !Esticar;
  // Destino may reach beyond Ret, the box: a picture 120 wide centred in 100 starts 10 to the left
  // of it.
  op.Destino = {centro ? r.X + (r.Largura - w) / 2 : r.X, centro ? r.Y + (r.Altura - h) / 2 : r.Y, w, h};
}

// --- TRelCodigoBarras -----------------------------------------------------------------------

struct TRelCodigoBarras::TSimbolo {
  // Tipo and Texto are the key the symbol was encoded for.
  TTipo Tipo;
  std::string Texto;
  std::shared_ptr<const TRelSimboloBarras> Simbolo;
};

void TRelCodigoBarras::EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const {
  if (Texto.empty()) return;
  // A changed text or kind replaces the shared object instead of altering it, so copies of the
  // control keep the symbol they hold. Encoding comes before Nova, so a text that raises leaves no
  // Barras operation behind.
  if (!FSimbolo || FSimbolo->Tipo != Tipo || FSimbolo->Texto != Texto) {
    auto s = Tipo == TTipo::QRCode ? CodificarQRCode(Texto) : CodificarCode128(Texto);
    FSimbolo = std::make_shared<const TSimbolo>(TSimbolo{Tipo, Texto, std::move(s)});
  }
  const TRelSimboloBarras& s = *FSimbolo->Simbolo;
  const double q = std::max(0, ZonaQuieta);
  TRelOperacao& op = e.Nova(TRelTipoOperacao::Barras, Nome);
  op.Texto = Texto;
  op.Preenchido = true;
  op.Preenchimento = Cor;
  if (Tipo == TTipo::QRCode) {
    // The quiet zone counts as modules on both sides. With 21 columns and q = 1, n is 23; a box of
    // 230 x 92 gives modules of 4, and the first one lies at r.X + 69 + 4 and r.Y + 4.
    const double n = s.Colunas + 2 * q;
    const double modulo = std::min(r.Largura, r.Altura) / n;
    const double x0 = r.X + (r.Largura - modulo * n) / 2 + q * modulo;
    const double y0 = r.Y + (r.Altura - modulo * n) / 2 + q * modulo;
    op.Ret = {x0 - q * modulo, y0 - q * modulo, modulo * n, modulo * n};
    for (const TRelRetangulo& m : s.Modulos)
      op.Barras.push_back({x0 + m.X * modulo, y0 + m.Y * modulo, m.Largura * modulo, m.Altura * modulo});
  } else {
    // Only the width sets the module here: 90 columns with q = 5 in a box 200 wide give modules of
    // 2, starting at r.X + 10. Vertically the symbol's rectangles are fractions of the box height,
    // so the quiet zone applies to the sides alone.
    const double modulo = r.Largura / (s.Colunas + 2 * q);
    const double x0 = r.X + q * modulo;
    op.Ret = r;
    for (const TRelRetangulo& m : s.Modulos)
      op.Barras.push_back({x0 + m.X * modulo, r.Y + m.Y * r.Altura, m.Largura * modulo, m.Altura * r.Altura});
  }
}

// --- TRelDesenho ----------------------------------------------------------------------------

void TRelDesenho::EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const {
  // No fill is set for a rectangle: Emitir has already appended the CorFundo background beneath
  // it.
  TRelOperacao& op = e.Nova(Forma == TForma::Retangulo ? TRelTipoOperacao::Retangulo : TRelTipoOperacao::Linha, Nome);
  op.Espessura = Espessura;
  op.Estilo = Estilo;
  op.CorCaneta = CorCaneta;
  switch (Forma) {
    case TForma::Retangulo: op.Ret = r; break;
    case TForma::LinhaHorizontal: op.Ret = {r.X, r.Y + r.Altura / 2, r.Largura, 0}; break;
    case TForma::LinhaVertical: op.Ret = {r.X + r.Largura / 2, r.Y, 0, r.Altura}; break;
  }
}

// --- TRelPainel -----------------------------------------------------------------------------

double TRelPainel::AlturaNatural(double largura, const TRelMedidor& m) const {
  // With Altura 50 and controls needing 30, Expandir gives 50 and Ajustar 30; when they need 80
  // both give 80, while Fixa stays at 50.
  switch (AutoAltura) {
    case TRelAutoAltura::Expandir: return std::max(Altura, AlturaNecessaria(largura, m));
    case TRelAutoAltura::Ajustar: return AlturaNecessaria(largura, m);
    case TRelAutoAltura::Fixa: break;
  }
  return Altura;
}

// Children are placed relative to the panel, so they take the same factor. Each control scales
// just the font it owns, so an inherited font is not scaled twice.
void TRelPainel::Escalar(double fator) {
  TRelControle::Escalar(fator);
  EscalarControles(fator);
}

// This runs between the panel's background and its borders, so the children print over the one and
// under the other.
void TRelPainel::EmitirConteudo(const TRelRetangulo& r, TRelEmissor& e) const { EmitirArranjo(*this, r, e); }

}  // namespace zelt
