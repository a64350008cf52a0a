// platform/tui/tui_browse.cpp
// The record grid (see tui_browse.hpp).
#include "platform/tui/tui_browse.hpp"

#include <algorithm>

#include "platform/core/text.hpp"

namespace zelt {

namespace {

int Comprimento(std::string_view s) { return static_cast<int>(ComprimentoTexto(s)); }

// The colours of the grid while it draws, the screen's again afterwards.
class TCoresDoGrid {
 public:
  TCoresDoGrid(TTuiTela& tela, const std::string& cores) : FTela(tela) {
    // An empty colour string leaves FAntes empty too, so the destructor then restores nothing.
    if (!cores.empty()) FAntes = tela.DefinirCores(cores);
  }
  ~TCoresDoGrid() {
    if (!FAntes.empty()) FTela.DefinirCores(FAntes);
  }
  // A copy would set the former colours back a second time, at the end of its own life.
  TCoresDoGrid(const TCoresDoGrid&) = delete;
  TCoresDoGrid& operator=(const TCoresDoGrid&) = delete;

 private:
  TTuiTela& FTela;
  std::string FAntes;
};

}  // namespace

TTuiBrowse::TTuiBrowse(TTuiTela& tela, int topo, int esquerda, int base, int direita)
    : FTela(tela), FTopo(topo), FEsquerda(esquerda), FBase(base), FDireita(direita) {}

// Widths and positions are stale from here until the next Estabilizar runs Configurar again.
void TTuiBrowse::AdicionarColuna(TTuiColuna coluna) {
  FColunas.push_back(std::move(coluna));
  FConfigurado = false;
}

int TTuiBrowse::LinhasDeCabecalho() const {
  int n = 0;
  for (const TTuiColuna& c : FColunas)
    if (!c.Cabecalho.empty()) n = std::max(n, static_cast<int>(Dividir(c.Cabecalho, ';').size()));
  return n;
}

// With FTopo 10, FBase 23, one-line headings, a heading separator and no footing, data runs from
// row 12 to 23: 12 rows. A rectangle too low for its headings still counts one row.
int TTuiBrowse::LinhasDeDados() const {
  const int dados = FTopo + LinhasDeCabecalho() + (SeparadorCabecalho.empty() ? 0 : 1);
  const int fim = FBase - (SeparadorRodape.empty() ? 0 : 1);
  return std::max(1, fim - dados + 1);
}

// Counted up from the last data row: FBase 23 and 12 rows without a footing put FLinha 0 on row
// 12.
int TTuiBrowse::LinhaNaTela() const { return FBase - (SeparadorRodape.empty() ? 0 : 1) - LinhasDeDados() + 1 + FLinha; }
// FX is empty until Configurar has run; the grid's left edge stands in until then.
int TTuiBrowse::ColunaNaTela() const {
  return FColuna < static_cast<int>(FX.size()) ? FX[static_cast<std::size_t>(FColuna)] : FEsquerda;
}
int TTuiBrowse::LarguraDaCelula() const {
  if (FColuna >= static_cast<int>(FLarguras.size())) return 0;
  return std::min(FLarguras[static_cast<std::size_t>(FColuna)], FDireita - ColunaNaTela() + 1);
}

// Fixes widths, row count and visible columns. An automatic width measures the heading's parts and
// the value of the record the source stands on now; longer values met later do not widen the
// column.
void TTuiBrowse::Configurar() {
  const int larguraGrid = FDireita - FEsquerda + 1;
  FLarguras.clear();
  for (const TTuiColuna& c : FColunas) {
    int l = c.Largura;
    if (l <= 0) {
      for (const std::string& linha : Dividir(c.Cabecalho, ';')) l = std::max(l, Comprimento(linha));
      if (c.Valor) l = std::max(l, Comprimento(c.Valor()));
    }
    // The upper bound is held at 1 or more because std::clamp needs it not to be below the lower
    // one.
    FLarguras.push_back(std::clamp(l, 1, std::max(1, larguraGrid)));
  }
  // The row count depends on the headings and the public separators, so set those before this
  // runs; the flags are not resized when a separator changes later.
  FSujas.assign(static_cast<std::size_t>(LinhasDeDados()), true);
  FLinha = std::min(FLinha, LinhasDeDados() - 1);
  FColuna = std::clamp(FColuna, 0, std::max(0, static_cast<int>(FColunas.size()) - 1));
  // AjustarColunasVisiveis only scrolls right, so the first shown column must not start beyond the
  // cursor's.
  FPrimeiraVisivel = std::min(FPrimeiraVisivel, FColuna);
  AjustarColunasVisiveis();
  FConfigurado = true;
  FCabecalho = true;
  FReposicionar = true;
}

// Lays columns out from FPrimeiraVisivel while they fit whole. Columns 1 to 20, widths 8, 8, 8 and
// a separator of 3: the first starts at 1, the second at 12 and ends at 19, the third would end at
// 30 and stays out. With the cursor on the third, the layout restarts from the second.
void TTuiBrowse::AjustarColunasVisiveis() {
  const int n = static_cast<int>(FColunas.size());
  const int separador = Comprimento(SeparadorColuna);
  // The cursor's column must be shown: move the first shown column right until it is.
  for (;;) {
    // -1 marks a column that is not shown.
    FX.assign(static_cast<std::size_t>(n), -1);
    FUltimaVisivel = FPrimeiraVisivel - 1;
    int x = FEsquerda;
    for (int j = FPrimeiraVisivel; j < n; ++j) {
      if (j > FPrimeiraVisivel) x += separador;
      // The first shown column skips this test, so a grid with columns shows at least one.
      if (j > FPrimeiraVisivel && x + FLarguras[static_cast<std::size_t>(j)] - 1 > FDireita) break;
      FX[static_cast<std::size_t>(j)] = x;
      FUltimaVisivel = j;
      x += FLarguras[static_cast<std::size_t>(j)];
    }
    // The second condition ends the loop once the cursor's column is itself the first shown, and
    // also when there are no columns.
    if (FColuna <= FUltimaVisivel || FPrimeiraVisivel >= FColuna) break;
    ++FPrimeiraVisivel;
  }
}

void TTuiBrowse::MarcarTudo() {
  std::fill(FSujas.begin(), FSujas.end(), true);
  FEstavel = false;
}

// Only one movement is pending at a time: a second request before Estabilizar replaces the first.
// The source does not move until then.
void TTuiBrowse::Baixo() { FMovimento = TMovimento::Baixo; FEstavel = false; }
void TTuiBrowse::Cima() { FMovimento = TMovimento::Cima; FEstavel = false; }
void TTuiBrowse::PaginaBaixo() { FMovimento = TMovimento::PaginaBaixo; FEstavel = false; }
void TTuiBrowse::PaginaCima() { FMovimento = TMovimento::PaginaCima; FEstavel = false; }
void TTuiBrowse::Topo() { FMovimento = TMovimento::Topo; FEstavel = false; }
void TTuiBrowse::Fundo() { FMovimento = TMovimento::Fundo; FEstavel = false; }

void TTuiBrowse::AtualizarTudo() {
  // Called directly because PularFonte answers 0 for a zero skip without reaching the source.
  if (Pular) Pular(0);  // the source rereads its record
  FReposicionar = true;
  FCabecalho = true;
  MarcarTudo();
}

void TTuiBrowse::AtualizarAtual() {
  // Before Configurar there are no row flags to mark.
  if (FLinha < static_cast<int>(FSujas.size())) FSujas[static_cast<std::size_t>(FLinha)] = true;
  FEstavel = false;
}

// Takes a column from 1 and clamps it to those that exist. Before Configurar there are no widths
// to fit, so the number is only stored.
void TTuiBrowse::DefinirColuna(int coluna) {
  FColuna = std::clamp(coluna - 1, 0, std::max(0, static_cast<int>(FColunas.size()) - 1));
  if (!FConfigurado) return;
  if (FColuna < FPrimeiraVisivel) FPrimeiraVisivel = FColuna;
  const int antes = FPrimeiraVisivel;
  AjustarColunasVisiveis();
  if (antes != FPrimeiraVisivel) FCabecalho = true, MarcarTudo();
  else AtualizarAtual();
}

// FColuna counts from 0 and DefinirColuna from 1: with FColuna 2, Direita asks for 4, the next
// column, and Esquerda for 2, the one before.
void TTuiBrowse::Direita() { DefinirColuna(FColuna + 2); }
void TTuiBrowse::Esquerda() { DefinirColuna(FColuna); }
void TTuiBrowse::PrimeiraColuna() { DefinirColuna(FPrimeiraVisivel + 1); }
void TTuiBrowse::UltimaColuna() { DefinirColuna(FUltimaVisivel + 1); }

void TTuiBrowse::PanEsquerda() {
  if (!FConfigurado) Configurar();
  if (FPrimeiraVisivel == 0) return;
  --FPrimeiraVisivel;
  const int coluna = FColuna;
  // Left on its old column, the cursor could make AjustarColunasVisiveis scroll right again and
  // undo the pan. With columns 2 to 4 shown and the cursor on 4, a pan that shows 1 to 3 leaves
  // the cursor on 3.
  FColuna = FPrimeiraVisivel;  // the cursor column may drop off the right: keep it shown
  AjustarColunasVisiveis();
  FColuna = std::min(coluna, FUltimaVisivel);
  FCabecalho = true;
  MarcarTudo();
}

void TTuiBrowse::PanDireita() {
  if (!FConfigurado) Configurar();
  if (FUltimaVisivel >= static_cast<int>(FColunas.size()) - 1) return;
  ++FPrimeiraVisivel;
  // A cursor on the column that leaves at the left moves to the new first one.
  FColuna = std::max(FColuna, FPrimeiraVisivel);
  AjustarColunasVisiveis();
  FCabecalho = true;
  MarcarTudo();
}

void TTuiBrowse::PanInicio() {
  FPrimeiraVisivel = 0;
  DefinirColuna(1);
  // The first shown column is already 0 when DefinirColuna looks for a scroll, so the full redraw
  // is requested here.
  FCabecalho = true;
  MarcarTudo();
}

void TTuiBrowse::PanFim() { DefinirColuna(static_cast<int>(FColunas.size())); }

void TTuiBrowse::DesenharCabecalho() {
  const int linhas = LinhasDeCabecalho();
  const std::u32string colSep = ParaU32(SeparadorColuna);
  FTela.Limpar(FTopo, FEsquerda, FTopo + linhas - 1, FDireita);
  for (int j = FPrimeiraVisivel; j <= FUltimaVisivel; ++j) {
    const std::vector<std::string> partes = Dividir(FColunas[static_cast<std::size_t>(j)].Cabecalho, ';');
    const int x = FX[static_cast<std::size_t>(j)];
    const auto largura = static_cast<std::size_t>(std::min(FLarguras[static_cast<std::size_t>(j)], FDireita - x + 1));
    for (int k = 0; k < linhas; ++k) {
      // A one-line heading stands on the lower line, next to the data.
      const int parte = k - (linhas - static_cast<int>(partes.size()));
      // With two heading lines and a one-part heading, k 0 gives parte -1, a blank, and k 1 gives
      // part 0, the text.
      FTela.Escrever(FTopo + k, x, PadDireita(parte >= 0 ? partes[static_cast<std::size_t>(parte)] : "", largura));
      if (j > FPrimeiraVisivel) FTela.Escrever(FTopo + k, x - static_cast<int>(colSep.size()), SeparadorColuna);
    }
  }
  // The separator lines: the first character all along, the separator's own under each column
  // separator when it is as long.
  const auto linhaSeparadora = [&](const std::string& sep, int linha) {
    // Worked on as code points, since a line-drawing character takes several bytes in UTF-8 and
    // could not be indexed by column.
    const std::u32string s = ParaU32(sep);
    if (s.empty()) return;
    std::u32string t(static_cast<std::size_t>(FDireita - FEsquerda + 1), s[0]);
    for (int j = FPrimeiraVisivel + 1; j <= FUltimaVisivel; ++j) {
      // An offset into t, which starts at FEsquerda: a column at 12, a separator of 3 and a left
      // edge of 1 give 8, screen column 9.
      const int inicio = FX[static_cast<std::size_t>(j)] - static_cast<int>(colSep.size()) - FEsquerda;
      for (std::size_t k = 0; k < colSep.size(); ++k)
        t[static_cast<std::size_t>(inicio) + k] = s.size() == colSep.size() ? s[k] : s[0];
    }
    FTela.Escrever(linha, FEsquerda, ParaUtf8(t));
  };
  linhaSeparadora(SeparadorCabecalho, FTopo + linhas);
  linhaSeparadora(SeparadorRodape, FBase);
}

// Without data the row keeps its column separators and blank cells, as below the last record.
void TTuiBrowse::DesenharLinha(int linha, bool comDados) {
  const int y = LinhaNaTela() - FLinha + linha;
  FTela.Limpar(y, FEsquerda, y, FDireita);
  for (int j = FPrimeiraVisivel; j <= FUltimaVisivel; ++j) {
    const TTuiColuna& c = FColunas[static_cast<std::size_t>(j)];
    const int x = FX[static_cast<std::size_t>(j)];
    const auto largura = static_cast<std::size_t>(std::min(FLarguras[static_cast<std::size_t>(j)], FDireita - x + 1));
    if (comDados && c.Valor) FTela.Escrever(y, x, PadDireita(c.Valor(), largura));
    if (j > FPrimeiraVisivel) FTela.Escrever(y, x - Comprimento(SeparadorColuna), SeparadorColuna);
  }
}

// Each call first settles any pending movement and the cursor's row, then draws one thing: the
// headings, one marked row, or the highlighted cell, and only this last returns true. The order
// matters: rows are drawn relative to the cursor's record.
bool TTuiBrowse::Estabilizar() {
  TCoresDoGrid cores(FTela, Cores);
  if (!FConfigurado) Configurar();
  const int linhas = LinhasDeDados();
  if (FMovimento != TMovimento::Nenhum) {
    const TMovimento m = FMovimento;
    FMovimento = TMovimento::Nenhum;
    FNoTopo = FNoFundo = false;
    switch (m) {
      case TMovimento::Baixo:
        // On the last row the cursor stays and the records shift under it, so every row is
        // redrawn; elsewhere only the old and new rows are.
        if (PularFonte(1) == 0) FNoFundo = true;
        else if (FLinha < linhas - 1) FSujas[static_cast<std::size_t>(FLinha)] = true, ++FLinha, AtualizarAtual();
        else MarcarTudo();
        break;
      case TMovimento::Cima:
        if (PularFonte(-1) == 0) FNoTopo = true;
        else if (FLinha > 0) FSujas[static_cast<std::size_t>(FLinha)] = true, --FLinha, AtualizarAtual();
        else MarcarTudo();
        break;
      case TMovimento::PaginaBaixo: {
        const long n = PularFonte(linhas);
        if (n == 0) FNoFundo = true;
        else if (n < linhas) FLinha = std::min<long>(linhas - 1, FLinha + n);
        FReposicionar = n != 0;
        break;
      }
      case TMovimento::PaginaCima: {
        const long n = -PularFonte(-linhas);
        if (n == 0) FNoTopo = true;
        else if (n < linhas) FLinha = std::max<long>(0, FLinha - n);
        FReposicionar = n != 0;
        break;
      }
      case TMovimento::Topo:
        if (IrTopo) IrTopo();
        FLinha = 0;
        FReposicionar = true;
        break;
      case TMovimento::Fundo:
        if (IrFim) IrFim();
        // Only a first guess; the repositioning below corrects it. With 5 records and 12 rows,
        // going back 11 moves 4, and FLinha becomes 4.
        FLinha = linhas - 1;
        FReposicionar = true;
        break;
      case TMovimento::Nenhum: break;
    }
  }
  if (FReposicionar) {
    // Up to the record of the first row, then back: fewer records above move the cursor's row up.
    const long acima = -PularFonte(-FLinha);
    PularFonte(acima);
    FLinha = static_cast<int>(acima);
    FReposicionar = false;
    MarcarTudo();
  }
  if (FCabecalho) {
    DesenharCabecalho();
    FCabecalho = false;
    return false;
  }
  const auto suja = std::find(FSujas.begin(), FSujas.end(), true);
  if (suja != FSujas.end()) {
    const int linha = static_cast<int>(suja - FSujas.begin());
    const long distancia = linha - FLinha;
    const long movidos = PularFonte(distancia);
    DesenharLinha(linha, movidos == distancia);
    // Goes back by what was really moved, not by distancia: if 2 of 5 records were left, returning
    // 5 would lose the cursor's record.
    PularFonte(-movidos);
    *suja = false;
    return false;
  }
  // Stable: the cursor's cell in the enhanced colour.
  if (FColuna <= FUltimaVisivel && FColuna < static_cast<int>(FColunas.size()) && FColunas[static_cast<std::size_t>(FColuna)].Valor)
    FTela.Escrever(LinhaNaTela(), ColunaNaTela(),
                   PadDireita(FColunas[static_cast<std::size_t>(FColuna)].Valor(), static_cast<std::size_t>(LarguraDaCelula())),
                   TCorSlot::Realce);
  FTela.Posicionar(LinhaNaTela(), ColunaNaTela());
  FEstavel = true;
  return true;
}

void TTuiBrowse::EstabilizarTudo() {
  // Ends because each false return has cleared the heading flag or one row's, as long as the
  // callbacks request nothing new.
  while (!Estabilizar()) {
  }
}

}  // namespace zelt
