// platform/report/relatorio.cpp
// Bands, groups and the preparation of a report into pages.
#include "platform/report/relatorio.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

// Lays the bands of a report out on pages and returns each page as a list of drawing operations.
// Preparar sets up the shared state, and ProcessarGrupo walks headers, records, nested groups and
// footers while ImprimirBandaCorpo places each band at the running Y and breaks the page when one
// does not fit. A page lives from IniciarPagina to FecharPagina, which adds the page footers and
// slides the background underneath. Page labels wait in a pending list until the number of pages
// is known. FEstado and FMedidor are set only while Preparar runs, and the layout steps depend on
// both.
constexpr double kFolga = 1e-6;

// Holds the page background: its font is the report's, and it belongs to no band.
class TContainerDoRelatorio final : public TRelContainer {
 public:
  explicit TContainerDoRelatorio(const TRelatorio& r) : FRelatorio(r) {}
  TRelFonte FonteDosControles() const override { return FRelatorio.Fonte; }

 private:
  const TRelatorio& FRelatorio;
};

}  // namespace

// --- TRelBanda ------------------------------------------------------------------------------

TRelFonte TRelBanda::FonteDosControles() const { return Fonte ? *Fonte : FRelatorio->Fonte; }

double TRelBanda::Largura() const { return FRelatorio->LarguraUtil(); }

// With Altura 20 and controls that need 35, Expandir and Ajustar both give 35; when they need 12,
// Expandir keeps 20 and Ajustar shrinks to 12. Fixa gives 20 in both cases.
double TRelBanda::AlturaParaImprimir(const TRelMedidor& m) const {
  switch (AutoAltura) {
    case TRelAutoAltura::Expandir: return std::max(Altura, AlturaNecessaria(Largura(), m));
    case TRelAutoAltura::Ajustar: return AlturaNecessaria(Largura(), m);
    case TRelAutoAltura::Fixa: break;
  }
  return Altura;
}

void TRelBanda::Escalar(double fator) {
  Altura *= fator;
  // A band without its own font uses the report's, which TRelatorio::Escalar scales once by
  // itself.
  if (Fonte) Fonte->Tamanho *= fator;
  EscalarControles(fator);
}

// --- TRelGrupo ------------------------------------------------------------------------------

TRelGrupo::~TRelGrupo() = default;

void TRelGrupo::DefinirQuantidadeRegistros(int n) {
  // n is captured by value. Zero or less yields no records, because numbering starts at 1, but the
  // group's header and footer bands are still processed.
  AoPedirRegistro = [n](int numero) { return numero <= n; };
}

// FBandas owns the band and the lists hold plain pointers to it. These stay valid as FBandas
// grows, because only the unique_ptr moves. Without a list, the caller files the band itself, as
// NovaBandaDetalhe does.
TRelBanda& TRelGrupo::CriarBanda(std::string nome, double altura, std::vector<TRelBanda*>* lista) {
  FBandas.push_back(std::make_unique<TRelBanda>(*FRelatorio, std::move(nome), altura));
  if (lista != nullptr) lista->push_back(FBandas.back().get());
  return *FBandas.back();
}

TRelBanda& TRelGrupo::NovaBandaCabecalho(std::string nome, double altura) {
  return CriarBanda(std::move(nome), altura, &FCabecalho);
}

TRelBanda& TRelGrupo::NovaBandaDetalhe(std::string nome, double altura) {
  TRelBanda& b = CriarBanda(std::move(nome), altura);
  // Detail bands and subgroups share one list, so they print in the order they were created. Each
  // entry has exactly one of its two pointers set.
  FDetalhe.push_back({&b, nullptr});
  return b;
}

TRelGrupo& TRelGrupo::NovoSubGrupo(std::string nome) {
  FGrupos.push_back(std::make_unique<TRelGrupo>(*FRelatorio, std::move(nome)));
  FDetalhe.push_back({nullptr, FGrupos.back().get()});
  return *FGrupos.back();
}

TRelBanda& TRelGrupo::NovaBandaRodape(std::string nome, double altura) {
  return CriarBanda(std::move(nome), altura, &FRodape);
}

// The group's own bands are searched before those of its subgroups, and the first match wins when
// names repeat.
TRelBanda* TRelGrupo::Banda(std::string_view nome) const {
  for (const auto& b : FBandas)
    if (b->Nome == nome) return b.get();
  for (const auto& g : FGrupos)
    if (TRelBanda* b = g->Banda(nome)) return b;
  return nullptr;
}

TRelGrupo* TRelGrupo::SubGrupo(std::string_view nome) const {
  for (const auto& g : FGrupos) {
    if (g->Nome == nome) return g.get();
    if (TRelGrupo* achado = g->SubGrupo(nome)) return achado;
  }
  return nullptr;
}

void TRelGrupo::EscalarBandas(double fator) {
  for (auto& b : FBandas) b->Escalar(fator);
  for (auto& g : FGrupos) g->EscalarBandas(fator);
}

// --- TRelatorio -----------------------------------------------------------------------------

struct TRelatorio::TEstado {
  TRelPaginas Paginas;
  TRelPagina Pagina;       // the page being filled
  double Y = 0;            // top of the next band, layout pixels from the page's top
  double Limite = 0;       // lowest point the body may reach on this page
  // Stays false until a body band lands on the page; ImprimirBandaCorpo breaks only a page where
  // this is true.
  bool CorpoNaPagina = false;
  // Their indices count from the page's first operation before the background is inserted;
  // FecharPagina corrects them.
  std::vector<TRelEmissor::TPendente> PendentesDaPagina;
  std::vector<std::pair<std::size_t, TRelEmissor::TPendente>> Pendentes;  // page index, label
};

TRelatorio::TRelatorio(std::string nome)
    : TRelGrupo(*this, std::move(nome)), FContainerFundo(std::make_unique<TContainerDoRelatorio>(*this)) {
  // FFundo and FMarcaDagua are shortcuts to controls created inside FContainerFundo, the second
  // nested in the first.
  FFundo = &FContainerFundo->Adicionar<TRelPainel>("Fundo");
  FMarcaDagua = &FFundo->Adicionar<TRelImagem>("MarcaDagua");
}

TRelatorio::~TRelatorio() = default;

void TRelatorio::PapelA4(bool paisagem) {
  LarguraPaginaMm = paisagem ? 297 : 210;
  AlturaPaginaMm = paisagem ? 210 : 297;
}

void TRelatorio::PapelPersonalizado(double larguraMm, double alturaMm) {
  LarguraPaginaMm = larguraMm;
  AlturaPaginaMm = alturaMm;
}

double TRelatorio::LarguraUtil() const {
  // A page 210 mm wide with side margins of 10 mm leaves 190 mm, about 718 pixels. Margins wider
  // than the paper give 0, not a negative width.
  return std::max(0.0, MmParaPixels(LarguraPaginaMm - MargemEsquerda - MargemDireita));
}

TRelBanda& TRelatorio::NovaBandaCabecalhoPagina(std::string nome, double altura) {
  return CriarBanda(std::move(nome), altura, &FCabecalhoPagina);
}

TRelBanda& TRelatorio::NovaBandaCabecalhoColunas(std::string nome, double altura) {
  return CriarBanda(std::move(nome), altura, &FCabecalhoColunas);
}

TRelBanda& TRelatorio::NovaBandaRodapePagina(std::string nome, double altura) {
  return CriarBanda(std::move(nome), altura, &FRodapePagina);
}

TRelBanda* TRelatorio::Banda(std::string_view nome) const { return TRelGrupo::Banda(nome); }

std::vector<TRelBanda*> TRelatorio::Bandas() const {
  std::vector<TRelBanda*> r;
  std::vector<const TRelGrupo*> grupos{this};
  // Walks the groups level by level. The list grows during the loop, which is why it is read by
  // index: an iterator could be invalidated by push_back.
  for (std::size_t i = 0; i < grupos.size(); ++i) {
    for (const auto& b : grupos[i]->FBandas) r.push_back(b.get());
    for (const auto& g : grupos[i]->FGrupos) grupos.push_back(g.get());
  }
  return r;
}

TRelControle* TRelatorio::Controle(std::string_view nome) const {
  for (const TRelBanda* b : Bandas())
    if (TRelControle* c = b->Controle(nome)) return c;
  return FContainerFundo->Controle(nome);
}

const TRelMedidor& TRelatorio::Medidor() const {
  if (FMedidor == nullptr) throw EZeltException("Relatório: medidor de texto disponível só durante a preparação");
  return *FMedidor;
}

double TRelatorio::EspacoRestante() const {
  if (FEstado == nullptr) throw EZeltException("Relatório: espaço da página conhecido só durante a preparação");
  return FEstado->Limite - FEstado->Y;
}

// Paper size and margins stay as they are, and repeated calls multiply: 0.5 twice leaves a
// quarter.
void TRelatorio::Escalar(double fator) {
  Fonte.Tamanho *= fator;
  EscalarBandas(fator);
  FFundo->Escalar(fator);
}

TRelPaginas TRelatorio::Preparar(const TRelMedidor& medidor) {
  TEstado estado;
  FMedidor = &medidor;
  FEstado = &estado;
  FPaginaAtual = 0;
  FNovaPagina = false;
  struct TFim {  // the preparation state goes also when an event raises
    TRelatorio& r;
    ~TFim() {
      r.FMedidor = nullptr;
      r.FEstado = nullptr;
      r.FNovaPagina = false;
    }
  } fim{*this};

  bool imprimir = true;
  if (AntesDeImprimir) AntesDeImprimir(*this, imprimir);
  if (!imprimir) return {};

  IniciarPagina();
  ProcessarGrupo(*this, true);
  FecharPagina(true);

  // Labels can be written only now, since the total exists once the last page is closed.
  const int total = static_cast<int>(estado.Paginas.size());
  for (const auto& [indice, p] : estado.Pendentes) {
    TRelOperacao& op = estado.Paginas[indice].Operacoes[p.Indice];
    op.Texto = TRelInfoPagina::Formatar(p.Prefixo, p.Info, static_cast<int>(indice) + 1, total);
    const double w = medidor.Largura(op.Fonte, op.Texto);
    op.Ret.Largura = w;
    // The final text has its own width, so it is aligned again inside its box: for a box at X 100,
    // 50 wide, a text of 20 goes to 100 on the left, 130 on the right and 115 centred.
    switch (p.Alinhamento) {
      case TRelAlinhamento::Esquerda: op.Ret.X = p.Caixa.X; break;
      case TRelAlinhamento::Direita: op.Ret.X = p.Caixa.Direita() - w; break;
      case TRelAlinhamento::Centro: op.Ret.X = p.Caixa.X + (p.Caixa.Largura - w) / 2; break;
    }
  }
  // The explicit move is needed because returning a member of a local object would otherwise copy
  // it.
  return std::move(estado.Paginas);
}

void TRelatorio::ProcessarGrupo(TRelGrupo& g, bool ehRelatorio) {
  if (!g.Visivel) return;
  if (!ehRelatorio)  // the report's own headers are its title bands, printed with page 1
    for (TRelBanda* b : g.FCabecalho) ImprimirBandaCorpo(*b);
  // A nested group runs again for each record of its parent, so its count restarts here. The
  // footer bands still see the number of the last record.
  g.FRegistro = 0;
  // Without AoPedirRegistro the details print exactly once. With it, records go on until it
  // returns false, so a handler that never does keeps the loop running.
  for (int n = 1; g.AoPedirRegistro ? g.AoPedirRegistro(n) : n == 1; ++n) {
    g.FRegistro = n;
    for (const TNo& no : g.FDetalhe) {
      if (no.Banda != nullptr) ImprimirBandaCorpo(*no.Banda);
      else ProcessarGrupo(*no.Grupo, false);
    }
  }
  for (TRelBanda* b : g.FRodape) ImprimirBandaCorpo(*b);
}

bool TRelatorio::PrepararBanda(TRelBanda& b) {
  // An invisible band does not fire its event, so AntesDeImprimir can suppress a band but cannot
  // bring a hidden one back.
  if (!b.Visivel) return false;
  bool imprimir = true;
  if (b.AntesDeImprimir) b.AntesDeImprimir(b, imprimir);
  return imprimir;
}

void TRelatorio::ImprimirBandaCorpo(TRelBanda& b) {
  if (!PrepararBanda(b)) return;
  // Measured after PrepararBanda, because the event may have changed the band's contents.
  const double h = b.AlturaParaImprimir(*FMedidor);
  // With Limite 1000 and Y 980, a band of 20 fits and one of 30 starts a new page; kFolga absorbs
  // rounding in the summed heights. CorpoNaPagina keeps a band taller than the page from leaving
  // an empty page before it.
  if (FEstado->CorpoNaPagina && (FNovaPagina || FEstado->Y + h > FEstado->Limite + kFolga)) {
    FecharPagina();
    IniciarPagina();
  }
  FNovaPagina = false;
  Colocar(b, h, FEstado->Y);
  FEstado->Y += h;
  FEstado->CorpoNaPagina = true;
  if (b.AposImprimir) b.AposImprimir(b);
}

// Operations are painted in list order, so the band's background comes first, then its controls,
// then its borders. Position and height are stored in the band before anything is emitted.
void TRelatorio::Colocar(TRelBanda& b, double altura, double y) {
  b.FTopo = y;
  b.FAlturaImpressa = altura;
  TRelEmissor e{FEstado->Pagina.Operacoes, *FMedidor, b.Nome, {}};
  const TRelRetangulo r{MmParaPixels(MargemEsquerda), y, LarguraUtil(), altura};
  if (b.CorFundo) {
    TRelOperacao& op = e.Nova(TRelTipoOperacao::Retangulo, "");
    op.Ret = r;
    op.Preenchido = true;
    op.Preenchimento = *b.CorFundo;
  }
  EmitirArranjo(b, r, e);
  EmitirBordas(b.Bordas, r, e, "");
  for (auto& p : e.Pendentes) FEstado->PendentesDaPagina.push_back(std::move(p));
}

// Looks at Visivel alone and fires no events; those run when FecharPagina prints the footers.
double TRelatorio::ReservaRodapes() const {
  double total = 0;
  for (const TRelBanda* b : FRodapePagina)
    if (b->Visivel) total += b->AlturaParaImprimir(*FMedidor);
  return total;
}

void TRelatorio::IniciarPagina() {
  TEstado& e = *FEstado;
  ++FPaginaAtual;
  // FecharPagina moved the previous page away, so a new one is assigned before use.
  e.Pagina = TRelPagina{};
  e.Pagina.Numero = FPaginaAtual;
  e.Pagina.LarguraMm = LarguraPaginaMm;
  e.Pagina.AlturaMm = AlturaPaginaMm;
  e.Y = MmParaPixels(MargemSuperior);
  e.CorpoNaPagina = false;

  auto imprimir = [&](TRelBanda& b) {
    if (!PrepararBanda(b)) return false;
    const double h = b.AlturaParaImprimir(*FMedidor);
    Colocar(b, h, e.Y);
    e.Y += h;
    if (b.AposImprimir) b.AposImprimir(b);
    return true;
  };
  for (TRelBanda* b : FCabecalhoPagina) imprimir(*b);
  // Title bands come between the page header and the column headers, on page 1 only. They count as
  // body, so a first detail that does not fit below them moves to page 2.
  if (FPaginaAtual == 1)
    for (TRelBanda* b : FCabecalho)
      if (imprimir(*b)) e.CorpoNaPagina = true;
  for (TRelBanda* b : FCabecalhoColunas) imprimir(*b);
  // For a 297 mm page with a bottom margin of 10 mm the body ends at 287 mm, about 1084.7 pixels,
  // less the footers. An infinite limit means that height never breaks the page.
  e.Limite = AlturaIlimitada ? std::numeric_limits<double>::infinity()
                             : MmParaPixels(AlturaPaginaMm - MargemInferior) - ReservaRodapes();
}

void TRelatorio::FecharPagina(bool ultima) {
  TEstado& e = *FEstado;
  const bool ajustada = AlturaIlimitada || (ultima && UltimaPaginaAjustada);
  // All footers are prepared and measured before the first is placed, because a block resting on
  // the bottom margin needs the total height to find its top.
  std::vector<std::pair<TRelBanda*, double>> rodapes;
  double total = 0;
  for (TRelBanda* b : FRodapePagina) {
    if (!PrepararBanda(*b)) continue;
    const double h = b->AlturaParaImprimir(*FMedidor);
    rodapes.emplace_back(b, h);
    total += h;
  }
  // A fitted page puts its footers right below the body; any other page has them end at the bottom
  // margin, however little it holds.
  double y = ajustada ? e.Y : MmParaPixels(AlturaPaginaMm - MargemInferior) - total;
  for (auto& [b, h] : rodapes) {
    Colocar(*b, h, y);
    y += h;
    if (b->AposImprimir) b->AposImprimir(*b);
  }
  // The paper ends one bottom margin below the last footer: y at 400 pixels is 105.83 mm, so a
  // margin of 5 mm gives 110.83 mm.
  if (ajustada) e.Pagina.AlturaMm = PixelsParaMm(y) + MargemInferior;

  // The background goes under everything the page holds.
  std::size_t inseridas = 0;
  if (FFundo->Visivel) {
    std::vector<TRelOperacao> ops;
    TRelEmissor em{ops, *FMedidor, "", {}};
    const double topo = MmParaPixels(MargemSuperior);
    // Uses the height set just above, so on a fitted page the background covers the fitted area.
    const double base = MmParaPixels(e.Pagina.AlturaMm - MargemInferior);
    FFundo->Emitir({MmParaPixels(MargemEsquerda), topo, LarguraUtil(), std::max(0.0, base - topo)}, em);
    inseridas = ops.size();
    e.Pagina.Operacoes.insert(e.Pagina.Operacoes.begin(), std::make_move_iterator(ops.begin()),
                              std::make_move_iterator(ops.end()));
    for (auto& p : em.Pendentes) {
      // The page is appended only at the end of this method, so the current size is the index it
      // will have. These labels need no shift, as the background operations are at the front.
      e.Pendentes.emplace_back(e.Paginas.size(), std::move(p));
    }
  }
  for (auto& p : e.PendentesDaPagina) {
    // The inserted background pushed the page's operations back: with 3 inserted, a label at index
    // 4 is now at 7.
    p.Indice += inseridas;
    e.Pendentes.emplace_back(e.Paginas.size(), std::move(p));
  }
  e.PendentesDaPagina.clear();
  e.Paginas.push_back(std::move(e.Pagina));
}

}  // namespace zelt
