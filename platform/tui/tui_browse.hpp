// platform/tui/tui_browse.hpp
// TTuiBrowse: a scrolling grid of records over a data source given by callbacks. The source
// has a current record; the grid asks it to skip n records (Pular answers how many it moved,
// negative backwards, fewer at either end) and to go to the first and last record. Each
// column's value is read from the current record by its callback, so the grid never keeps
// data of its own: the source stands on each row's record while the grid draws that row and
// is put back on the cursor's record afterwards.
//
// Movement requests (Baixo, PaginaBaixo, Topo, Direita, PanEsquerda, ...) only mark what must
// change; Estabilizar does the work one row per call, so that a program can stop as soon as a
// key is waiting and act on it; EstabilizarTudo runs to the end. NoTopo and NoFundo tell that
// the last move ran into the first or last record. AtualizarTudo redraws every row from the
// source (records changed under the grid); AtualizarAtual only the cursor's row.
//
// Headings with ";" take two lines. SeparadorCabecalho is drawn under the headings, with its
// middle character under each column separator and its first character elsewhere;
// SeparadorRodape the same on the grid's last row, when given. The grid keeps to its
// rectangle; the columns beyond its right edge are reached by panning.
//
// Nothing here raises; callbacks' exceptions pass through.
//   TTuiBrowse b(tela, 10, 1, 23, 78);
//   b.Pular = [&](long n) { return tabela.Pular(n); };
//   b.IrTopo = [&] { tabela.IrPrimeiro(); };
//   b.IrFim = [&] { tabela.IrUltimo(); };
//   b.AdicionarColuna({"NOME", [&] { return tabela.TextoUtf8("NOME"); }});
//   while (!b.Estabilizar() && !tela.TeclaEsperando()) {}
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/tui/tui_tela.hpp"

namespace zelt {

struct TTuiColuna {
  std::string Cabecalho;                 // ";" splits it into two lines
  std::function<std::string()> Valor;    // the current record's value, UTF-8
  int Largura = 0;                       // 0: the heading's or the first value's width
};

class TTuiBrowse {
 public:
  TTuiBrowse(TTuiTela& tela, int topo, int esquerda, int base, int direita);

  std::function<long(long)> Pular;
  std::function<void()> IrTopo;
  std::function<void()> IrFim;
  std::string SeparadorCabecalho = "─";
  std::string SeparadorColuna = " │ ";
  std::string SeparadorRodape;  // "": no footing line
  std::string Cores;            // standard: the grid, enhanced: the cursor's cell; "": the screen's

  void AdicionarColuna(TTuiColuna coluna);
  std::size_t QuantidadeColunas() const { return FColunas.size(); }

  void Baixo();
  void Cima();
  void PaginaBaixo();
  void PaginaCima();
  void Topo();
  void Fundo();
  void Direita();
  void Esquerda();
  void PrimeiraColuna();  // the first column shown (Home)
  void UltimaColuna();    // the last column shown (End)
  void PanEsquerda();
  void PanDireita();
  void PanInicio();
  void PanFim();
  void AtualizarTudo();
  void AtualizarAtual();

  // One step; true when the grid is stable (drawn and the cursor's cell highlighted).
  bool Estabilizar();
  void EstabilizarTudo();
  bool Estavel() const { return FEstavel; }
  bool NoTopo() const { return FNoTopo; }
  bool NoFundo() const { return FNoFundo; }

  int Linha() const { return FLinha + 1; }    // the cursor's row among the data rows, from 1
  int Coluna() const { return FColuna + 1; }  // the cursor's column, from 1
  void DefinirColuna(int coluna);             // from 1
  int LinhasDeDados() const;
  // Where the cursor's cell lies on the screen and how wide it is (for editing in place).
  int LinhaNaTela() const;
  int ColunaNaTela() const;
  int LarguraDaCelula() const;

 private:
  enum class TMovimento { Nenhum, Baixo, Cima, PaginaBaixo, PaginaCima, Topo, Fundo };
  void Configurar();
  void AjustarColunasVisiveis();
  void DesenharCabecalho();
  void DesenharLinha(int linha, bool comDados);  // the source stands on the row's record
  void MarcarTudo();
  int LinhasDeCabecalho() const;
  long PularFonte(long n) { return n == 0 || !Pular ? 0 : Pular(n); }

  TTuiTela& FTela;
  int FTopo, FEsquerda, FBase, FDireita;
  std::vector<TTuiColuna> FColunas;
  std::vector<int> FLarguras;
  std::vector<bool> FSujas;  // data rows to redraw
  std::vector<int> FX;       // screen column of each visible column
  int FPrimeiraVisivel = 0, FUltimaVisivel = -1;
  int FLinha = 0, FColuna = 0;
  TMovimento FMovimento = TMovimento::Nenhum;
  bool FConfigurado = false, FCabecalho = false, FReposicionar = true;
  bool FEstavel = false, FNoTopo = false, FNoFundo = false;
};

}  // namespace zelt
