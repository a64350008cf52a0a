// tests/platform/tui/demo/tui_demo.cpp
// A small program that runs one facility of the text screen per command-line choice, for the
// tests that drive it in tmux. When the facility ends the screen shows the outcome as
// "RESULT ..." lines, then "RESULT FIM", and waits for a key: the tests read them from the live
// pane (what a program prints after giving the terminal back races with tmux's own redraws).
//   tui_demo entrada | escolha [fila|funcao] | alerta | alerta-longo | browse | memo | visor | resize | titulo T
//            | janelas | cores | fora | teclas
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/tui/tui_browse.hpp"
#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_memo.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_teclas.hpp"

namespace {

using namespace zelt;

// Outcome lines wait here while a facility owns the screen. main draws them, one per row from row
// 0, after it has cleared whatever the facility left.
std::vector<std::string> gResultado;
void Resultado(const std::string& s) { gResultado.push_back("RESULT " + s); }

// The drive-and-folder form of the import tools, plus a number and a long scrolling name.
void Entrada(TTuiTela& tela) {
  tela.DefinirCores("N/W,W+/B,,,B/W");
  tela.LimparTudo();
  tela.AbrirJanela("Localiza Arquivo XML", 6, 10, 20, 75);
  tela.Escrever(7, 11, "LOCAL DO ARQUIVO......:");
  tela.Escrever(8, 11, "DIRETORIO ORIGEM......:");
  tela.Escrever(9, 11, "NUMERO................:");
  tela.Escrever(10, 11, "ARQUIVO...............:");
  // Values keep their padding, so empty() would not do: find_first_not_of gives npos for "" and
  // for "NFE" wiped to blanks alike. The alert opens over the form before the refusal is returned.
  const auto naoVazio = [&tela](const std::string& v) {
    if (v.find_first_not_of(' ') != std::string::npos) return true;
    Alerta(tela, "Campo deve ser preenchido com dados!!!", {"Ok"}, {.Titulo = "Mensagem de Alerta"});
    return false;
  };
  // The last field starts as 64 blanks against the S20 of its picture, which makes it the long
  // scrolling one. The number has no Valida and may stay blank.
  std::vector<TCampoTui> campos = {
      {.Linha = 7, .Coluna = 35, .Valor = "C", .Picture = "@!K", .Valida = naoVazio},
      {.Linha = 8, .Coluna = 35, .Valor = "NFE     ", .Picture = "@!K", .Valida = naoVazio},
      {.Linha = 9, .Coluna = 35, .Valor = "", .Picture = "9999"},
      {.Linha = 10, .Coluna = 35, .Valor = std::string(64, ' '), .Picture = "@K!S20"},
  };
  // Ler works on this same vector, so the texts reported below are read from campos afterwards.
  const TResultadoLeitura r = Ler(tela, campos);
  tela.FecharJanela();
  Resultado("confirmado=" + std::to_string(r.Confirmado) + " tecla=" + std::to_string(r.Tecla));
  // The brackets keep padding visible: TSessaoTmux::Tela drops trailing blanks of a line, and
  // without them "NFE     " would read the same as "NFE".
  for (const TCampoTui& c : campos) Resultado("[" + c.Valor + "]");
}

// Indexes count from 0: Alfa is 0, Charlie 2, Eco 4. Twenty-six names cannot fit in the rows 5 to
// 14 given to Escolher, so the list has to scroll.
const std::vector<std::string> kNomes = {
    "Alfa", "Bravo", "Charlie", "Delta", "Eco",    "Foxtrot", "Golf",    "Hotel",  "India",
    "Juliet", "Kilo", "Lima",   "Mike",  "November", "Oscar", "Papa",    "Quebec", "Romeo",
    "Sierra", "Tango", "Uniform", "Victor", "Whiskey", "Xray", "Yankee", "Zulu"};

void Escolha(TTuiTela& tela, const std::string& variante) {
  tela.DefinirCores("W+/B,N/W,,,W/B");
  tela.LimparTudo();
  tela.Escrever(3, 5, "Escolha um nome:");
  TOpcoesEscolha o;
  // Sized first, because the next line indexes it and operator[] neither grows the vector nor
  // checks the bound.
  o.Habilitados.assign(kNomes.size(), true);
  o.Habilitados[2] = o.Habilitados[4] = false;  // Charlie, Eco
  if (variante == "fila") {
    // The tools steer their lists by queueing keys before the list runs.
    tela.Teclar(teclas::Baixo);
    // Counting from Alfa, the first Down reaches Bravo and this one meets Charlie, which is
    // disabled.
    tela.Teclar(teclas::Baixo);
    tela.Teclar(teclas::Enter);
  }
  if (variante == "funcao") {
    // The callback plays two parts: in Topo, Fundo and Ocioso it just reports on rows 20 and 21,
    // and in Excecao it turns the last key into the action for the list.
    o.Funcao = [&tela](TModoEscolha modo, int elemento, int linha) {
      const int tecla = tela.UltimaTecla();
      // The blank after TOPO makes it as long as FUNDO. Without it, writing one over the other
      // would leave "TOPOO".
      if (modo == TModoEscolha::Topo) tela.Escrever(20, 5, "TOPO ");
      if (modo == TModoEscolha::Fundo) tela.Escrever(20, 5, "FUNDO");
      if (modo == TModoEscolha::Ocioso)
        tela.Escrever(21, 5, "elemento " + std::to_string(elemento) + " linha " + std::to_string(linha) + "  ");
      if (modo != TModoEscolha::Excecao) return TAcaoEscolha::Continuar;
      if (tecla == teclas::Enter) return TAcaoEscolha::Escolher;
      if (tecla == teclas::Esc) return TAcaoEscolha::Abortar;
      // Tested after Enter and Esc, so those two keep their own actions whatever character they
      // may map to.
      if (CaractereDaTecla(tecla) != 0) return TAcaoEscolha::IrPara;
      return TAcaoEscolha::Continuar;
    };
  }
  const int r = Escolher(tela, 5, 5, 14, 30, kNomes, o);
  Resultado("escolha=" + std::to_string(r));
}

void Alertar(TTuiTela& tela) {
  tela.LimparTudo();
  // Rows alternate between # and dots, so cells the alert box fails to give back stand out against
  // the pattern.
  for (int l = 0; l < tela.Linhas(); ++l) tela.Escrever(l, 0, std::string(80, l % 2 ? '.' : '#'));
  const int r = Alerta(tela, "Unable to obtain a record lock;(linha dois)", {"Abort", "Retry"});
  tela.Escrever(0, 0, "RESPONDIDO " + std::to_string(r));
  // The pause keeps the uncovered background on screen with the answer; returning at once would
  // let main clear it.
  tela.EsperarTecla();
  Resultado("alerta=" + std::to_string(r));
}

// A message wider than the screen, over a background the program repaints on a resize (as the
// import tools do), with "FIM" as its last word.
void AlertarLongo(TTuiTela& tela) {
  // One function serves the first paint and each later resize. It asks tela for the size on every
  // call, so the fill matches the new dimensions.
  const auto fundo = [&tela] {
    tela.LimparTudo();
    for (int l = 0; l < tela.Linhas(); ++l) tela.Escrever(l, 0, std::string(static_cast<std::size_t>(tela.Colunas()), ':'));
  };
  tela.AoRedimensionar(fundo);
  fundo();
  std::string mensagem = "Anote este Produto: Z5ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /";
  // The opening text has 60 characters, with a 38-character word that offers no blank to wrap at.
  // Nine pieces of 9 and five of 10 bring it to 191, and the 24 added in the call make 215 before
  // the semicolon: more than two rows of 80.
  for (int i = 1; i <= 14; ++i) mensagem += " palavra" + std::to_string(i);
  const int r = Alerta(tela, mensagem + " e ajuste no Estoque FIM;segunda linha", {"Ok"},
                       {.Titulo = "Mensagem de Alerta"});
  tela.Escrever(0, 0, "RESPONDIDO " + std::to_string(r));
  tela.EsperarTecla();
  tela.AoRedimensionar(nullptr);  // a late resize must not paint over the results
  Resultado("alerta=" + std::to_string(r));
}

// Forty records of eight columns; the source hides every seventh record, as a filter would.
struct TRegistro {
  int Codigo;
  std::string Nome;
};

void Browse(TTuiTela& tela) {
  std::vector<TRegistro> dados;
  for (int i = 1; i <= 40; ++i) dados.push_back({i, "Nome " + std::to_string(i)});
  // Index i holds code i + 1, so the first hidden record is index 6 (code 7). Codes 7, 14, 21, 28
  // and 35 drop out, leaving 35 records.
  const auto visivel = [&](std::size_t i) { return dados[i].Codigo % 7 != 0; };
  // The grid's position in the data. The three movement callbacks change it and the column
  // callbacks read dados[atual], so a cell shows the record the last movement stopped on.
  std::size_t atual = 0;
  tela.DefinirCores("B/BG,B/W");
  tela.LimparTudo();
  TTuiBrowse b(tela, 1, 1, 20, 78);
  b.Cores = "B/BG,B/W";
  b.SeparadorCabecalho = "═╤═";
  b.SeparadorColuna = " │ ";
  b.SeparadorRodape = "═╧═";
  b.IrTopo = [&] { for (atual = 0; atual < dados.size() && !visivel(atual); ++atual) {} };
  // The scan keeps atual one past the candidate, so the unsigned index never goes below 0. Code 40
  // is visible, so it stops at 40 at once and steps back to index 39.
  b.IrFim = [&] { for (atual = dados.size(); atual > 0 && !visivel(atual - 1); --atual) {} atual = atual > 0 ? atual - 1 : 0; };
  // Moves up to n visible records, backwards when n is negative, and returns the signed count
  // really moved. From code 39, a request for 3 reaches code 40, finds nothing further and returns
  // 1.
  b.Pular = [&](long n) {
    long feitos = 0;
    while (n > feitos) {
      std::size_t i = atual + 1;
      while (i < dados.size() && !visivel(i)) ++i;
      if (i >= dados.size()) break;
      // atual changes after a visible record is found, so a failed search leaves it where it was.
      // From code 6 (index 5), one step passes hidden index 6 and lands on index 7, code 8.
      atual = i, ++feitos;
    }
    while (n < feitos) {
      // i stays one past the candidate, and i == 0 means no visible record lies before. From index
      // 7, i drops to 6 past hidden code 7, and atual becomes 5, code 6.
      std::size_t i = atual;
      while (i > 0 && !visivel(i - 1)) --i;
      if (i == 0) break;
      atual = i - 1, --feitos;
    }
    return feitos;
  };
  // Adding 1000 gives codes a constant width of four digits, from 1001 to 1040.
  const auto codigo = [&] { return std::to_string(1000 + dados[atual].Codigo).substr(0); };
  b.AdicionarColuna({"Codigo", codigo});
  b.AdicionarColuna({"Cliente;Nome", [&] { return dados[atual].Nome; }, 14});
  // k is captured by copy because the column callback runs after this loop has ended; a reference
  // to it would dangle.
  for (int k = 1; k <= 6; ++k)
    b.AdicionarColuna({"Obs" + std::to_string(k), [&, k] { return "obs" + std::to_string(k) + "-" + std::to_string(dados[atual].Codigo); }, 12});
  b.IrTopo();
  for (;;) {
    // Drawing proceeds in steps and gives way to a waiting key, so a burst of keys need not wait
    // for a full repaint each time.
    while (!b.Estabilizar() && !tela.TeclaEsperando()) {
    }
    // Skipped when a key cut the drawing short, since the position is not settled then. The ten
    // trailing blanks wipe a <bof> or <eof> left by a longer line.
    if (b.Estavel())
      tela.Escrever(22, 1, "registro " + codigo() + " coluna " + std::to_string(b.Coluna()) + (b.NoTopo() ? " <bof>" : "") +
                               (b.NoFundo() ? " <eof>" : "") + "          ");
    // Idle: every 5 seconds without a key the grid is read again (others change the records).
    const int tecla = b.Estavel() ? tela.Inkey(5000) : tela.EsperarTecla();
    switch (tecla) {
      // Inkey's five seconds ran out with no key.
      case 0: b.AtualizarTudo(); break;
      case teclas::Baixo: b.Baixo(); break;
      case teclas::Cima: b.Cima(); break;
      case teclas::PgDn: b.PaginaBaixo(); break;
      case teclas::PgUp: b.PaginaCima(); break;
      case teclas::CtrlPgUp: b.Topo(); break;
      case teclas::CtrlPgDn: b.Fundo(); break;
      case teclas::Direita: b.Direita(); break;
      case teclas::Esquerda: b.Esquerda(); break;
      case teclas::Home: b.PrimeiraColuna(); break;
      case teclas::End: b.UltimaColuna(); break;
      case teclas::CtrlEsquerda: b.PanEsquerda(); break;
      case teclas::CtrlDireita: b.PanDireita(); break;
      case teclas::CtrlHome: b.PanInicio(); break;
      case teclas::CtrlEnd: b.PanFim(); break;
      case 'm': dados[atual].Nome = "MUDADO"; break;  // as another station would: nothing redrawn
      // Brings a name changed by 'm' to the screen without waiting for the idle refresh.
      case 'r': b.AtualizarTudo(); break;
      case teclas::Esc:
        Resultado("registro=" + codigo() + " coluna=" + std::to_string(b.Coluna()));
        return;
      default: break;
    }
  }
}

void Memo(TTuiTela& tela) {
  tela.DefinirCores("B/W,B/BG");
  tela.LimparTudo();
  tela.Caixa(2, 2, 12, 40);
  TOpcoesMemo o;
  // Steps in just for Esc over altered text; other keys, and Esc with nothing to lose, take their
  // default course.
  o.AoTeclar = [&tela](int tecla, const TTextoMemo& t) {
    if (tecla != teclas::Esc || !t.Alterado()) return TAcaoMemo::Padrao;
    tela.Escrever(24, 0, "Ok To Lose Changes? (Y/N)  ");
    const int r = tela.EsperarTecla();
    // The question with its trailing blanks is 27 characters long, so 27 blanks erase it exactly.
    tela.Escrever(24, 0, std::string(27, ' '));
    // Any answer other than y or Y swallows the Esc, and editing goes on.
    return r == 'y' || r == 'Y' ? TAcaoMemo::Padrao : TAcaoMemo::Ignorar;
  };
  const TResultadoMemo r = EditarMemo(tela, 3, 3, 11, 39, "primeira linha\r\nsegunda linha", o);
  std::string texto;
  // Line breaks are spelled out as \r and \n, which keeps the outcome on one row and shows whether
  // the CR LF pair of the original text survived.
  for (char c : r.Texto) texto += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  Resultado("salvo=" + std::to_string(r.Salvo) + " texto=" + texto);
}

void Visor(TTuiTela& tela) {
  std::string texto;
  for (int i = 1; i <= 100; ++i) {
    char linha[96];
    std::snprintf(linha, sizeof linha, "Linha %03d%s\n", i, i == 50 ? " com um final bem comprido que passa da janela" : "");
    texto += linha;
  }
  tela.LimparTudo();
  tela.Caixa(1, 1, 12, 30);
  VerTexto(tela, 2, 2, 11, 29, texto);
  Resultado("visor");
}

// A screen redrawn on resize: the region saved before is put back and the entry starts over.
void Redimensionar(TTuiTela& tela) {
  const auto desenhar = [&tela] {
    tela.LimparTudo();
    tela.Caixa(0, 0, tela.Linhas() - 1, tela.Colunas() - 1, kMolduraDupla, false);
    tela.Escrever(1, 2, "Tela " + std::to_string(tela.Colunas()) + "x" + std::to_string(tela.Linhas()) + "   ");
  };
  desenhar();
  tela.Escrever(3, 2, "REGIAO SALVA");
  // The order matters: desenhar clears the screen, so the region holding "REGIAO SALVA" is saved
  // before it and restored after it. Ending the read comes last, so the loop below resumes on a
  // finished screen.
  tela.AoRedimensionar([&] {
    const TTuiRegiao r = tela.Salvar(2, 2, 4, 20);
    desenhar();
    tela.Restaurar(r);
    tela.EncerrarLeitura();
  });
  for (;;) {
    // Built anew on each pass, so text typed before a resize is dropped and the entry restarts
    // with ten blanks.
    std::vector<TCampoTui> campos = {{.Linha = 5, .Coluna = 2, .Valor = "          "}};
    tela.Escrever(6, 2, "leituras encerradas: ");
    const TResultadoLeitura r = Ler(tela, campos);
    if (r.Tecla == 0) {  // ended by the resize: start over
      // Static, so the count survives the continue and the next pass of the loop.
      static int encerradas = 0;
      // The label starts at column 2 and is 21 characters long, which puts the number at column
      // 23.
      tela.Escrever(6, 23, std::to_string(++encerradas));
      continue;
    }
    Resultado("campo=[" + campos[0].Valor + "] confirmado=" + std::to_string(r.Confirmado));
    return;
  }
}

void Titulo(TTuiTela& tela, const std::string& titulo) {
  tela.Titulo(titulo);
  tela.Escrever(0, 0, "TITULO DEFINIDO");
  // Holds the program here so that the pane's title can be read while it is still running.
  tela.EsperarTecla();
  Resultado("titulo");
}

void Janelas(TTuiTela& tela) {
  tela.LimparTudo();
  for (int l = 0; l < tela.Linhas(); ++l) tela.Escrever(l, 0, std::string(80, 'f'));
  tela.AbrirJanela("Janela A", 2, 2, 12, 40);
  tela.Escrever(3, 4, "conteudo de A");
  tela.EsperarTecla();
  // B overlaps A in rows 5 to 12 and columns 20 to 40. Closing it has to bring back part of A
  // there and the 'f' background elsewhere.
  tela.AbrirJanela("Janela B", 5, 20, 15, 60, MolduraCp437("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3"));
  tela.Escrever(6, 22, "conteudo de B");
  tela.EsperarTecla();
  // FecharJanela names no window: the one opened last goes first, so this closes B and the next
  // call closes A.
  tela.FecharJanela();
  tela.Escrever(20, 0, "B FECHADA " + std::to_string(tela.Janelas()));
  tela.EsperarTecla();
  tela.FecharJanela();
  tela.Escrever(21, 0, "A FECHADA " + std::to_string(tela.Janelas()));
  tela.EsperarTecla();
  Resultado("janelas");
}

// Each key read is shown with its code ("q" ends).
void Teclas(TTuiTela& tela) {
  tela.LimparTudo();
  tela.Escrever(0, 0, "TECLAS");
  // The running number makes the line change even when the same key comes twice, so a repeat can
  // be told from a key that never arrived.
  for (int n = 0;; ++n) {
    const int tecla = tela.EsperarTecla();
    if (tecla == 'q') break;
    tela.Escrever(1, 0, "tecla " + std::to_string(n) + ": " + std::to_string(tecla) + "        ");
  }
  Resultado("teclas");
}

// A command of the operating system runs on the bare terminal; the screen comes back after it.
void Fora(TTuiTela& tela) {
  tela.LimparTudo();
  tela.Escrever(2, 2, "ANTES DO COMANDO");
  // The shell's read holds the bare terminal until a line is entered, leaving time to look at it.
  // The doubled backslash passes \n on for the shell's printf to interpret.
  tela.ForaDaTela([] { (void)std::system("printf 'NO TERMINAL\\n'; read linha"); });
  tela.Escrever(3, 2, "DE VOLTA");
  tela.EsperarTecla();
  Resultado("fora");
}

void Cores(TTuiTela& tela) {
  tela.LimparTudo();
  tela.EscreverCom(2, 2, "BRILHO", "W+/B");
  tela.EscreverCom(3, 2, "NORMAL", "N/W");
  // The two lines above carry their own colours; from here the writes draw on this setting, first
  // with the default slot and then with Realce.
  tela.DefinirCores("GR+/R,N/BG");
  tela.Escrever(4, 2, "PADRAO");
  tela.Escrever(5, 2, "REALCE", TCorSlot::Realce);
  tela.EsperarTecla();
  Resultado("cores");
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument modo stays empty and falls through to the unknown-mode outcome, instead of
  // reading past argv.
  const std::string modo = argc > 1 ? argv[1] : "";
  const std::string arg = argc > 2 ? argv[2] : "";
  {
    // The inner block ends the screen object's life before main returns, so its destructor runs
    // before the process exits.
    TTuiTela tela;
    if (modo == "entrada") Entrada(tela);
    else if (modo == "escolha") Escolha(tela, arg);
    else if (modo == "alerta") Alertar(tela);
    else if (modo == "alerta-longo") AlertarLongo(tela);
    else if (modo == "browse") Browse(tela);
    else if (modo == "memo") Memo(tela);
    else if (modo == "visor") Visor(tela);
    else if (modo == "resize") Redimensionar(tela);
    else if (modo == "titulo") Titulo(tela, arg);
    else if (modo == "janelas") Janelas(tela);
    else if (modo == "cores") Cores(tela);
    else if (modo == "fora") Fora(tela);
    else if (modo == "teclas") Teclas(tela);
    else Resultado("modo desconhecido: " + modo);
    // Facilities leave their own colours set; this gives the results the same plain ones whichever
    // ran.
    tela.DefinirCores("W/N");
    tela.LimparTudo();
    gResultado.push_back("RESULT FIM");
    for (std::size_t i = 0; i < gResultado.size(); ++i) tela.Escrever(static_cast<int>(i), 0, gResultado[i]);
    // TSessaoTmux::Concluir finds its text first, then sends the Enter that ends this wait and
    // looks for exit status 0.
    tela.EsperarTecla();
  }
  // An unknown mode also exits with 0; it shows up only in the RESULT text.
  return 0;
}
