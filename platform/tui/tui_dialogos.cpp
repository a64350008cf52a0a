// platform/tui/tui_dialogos.cpp
// Alert box, list chooser and entry forms (see tui_dialogos.hpp).
#include "platform/tui/tui_dialogos.hpp"

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/core/text.hpp"
#include "platform/tui/tui_picture.hpp"
#include "platform/tui/tui_teclas.hpp"

namespace zelt {

namespace {

// Widths here are counted in characters, not in UTF-8 bytes, so accented text is centred and
// padded correctly.
int Comprimento(std::string_view s) { return static_cast<int>(ComprimentoTexto(s)); }

// The first character of a text, upper-cased, for the jump-by-letter keys.
char32_t Inicial(std::string_view s) {
  // Leading blanks are skipped, so a padded label still answers to its letter. A blank text gives
  // 0, which the callers do not search for.
  const std::u32string u = ParaU32(TrimEsquerda(s));
  return u.empty() ? 0 : MaiusculaLatina(u[0]);
}

// Colours, cursor and the region under a dialog, all put back when it ends.
class TGuardaTela {
 public:
  // The state is read at construction, so the guard must exist before the dialog changes colours
  // or cursor; otherwise it would put back the dialog's own settings.
  TGuardaTela(TTuiTela& tela, int topo, int esquerda, int base, int direita)
      : FTela(tela), FFundo(tela.Salvar(topo, esquerda, base, direita)), FCores(tela.Cores()),
        FCursor(tela.CursorVisivel()), FLinha(tela.LinhaCursor()), FColuna(tela.ColunaCursor()) {}
  ~TGuardaTela() {
    FTela.Restaurar(FFundo);
    FTela.DefinirCores(FCores);
    FTela.MostrarCursor(FCursor);
    FTela.Posicionar(FLinha, FColuna);
  }
  TGuardaTela(const TGuardaTela&) = delete;
  TGuardaTela& operator=(const TGuardaTela&) = delete;

 private:
  TTuiTela& FTela;
  TTuiRegiao FFundo;
  std::string FCores;
  bool FCursor;
  int FLinha, FColuna;
};

}  // namespace

namespace {

// A line of the box cut at blanks into pieces of at most `largura` characters; a word longer
// than that is cut where the width ends.
void Quebrar(std::u32string_view linha, std::size_t largura, std::vector<std::string>& saida) {
  // The test stands at the end so that an empty line still yields one empty piece, which keeps
  // blank lines in a message. largura must be at least 1, or a long line would never get shorter.
  do {
    if (linha.size() <= largura) {
      saida.push_back(ParaUtf8(linha));
      return;
    }
    // The search includes the position just past the width, so a piece may fill it exactly: "abc
    // de" at width 3 gives "abc" and "de". With no blank, or only one at the very start, the cut
    // falls at the width: "abcde" at width 3 gives "abc" and "de".
    std::size_t corte = linha.find_last_of(U' ', largura);
    std::size_t seguinte = corte + 1;
    if (corte == std::u32string_view::npos || corte == 0) corte = seguinte = largura;
    while (corte > 0 && linha[corte - 1] == U' ') --corte;
    saida.push_back(ParaUtf8(linha.substr(0, corte)));
    linha.remove_prefix(seguinte);
    while (!linha.empty() && linha.front() == U' ') linha.remove_prefix(1);
  } while (!linha.empty());
}

// Puts the screen's resize handler back when the box ends.
class TTratadorEmprestado {
 public:
  // The old handler is saved in the initialiser list, before the body installs the new one.
  TTratadorEmprestado(TTuiTela& tela, std::function<void()> durante)
      : FTela(tela), FAnterior(tela.TratadorDeRedimensionamento()) {
    tela.AoRedimensionar(std::move(durante));
  }
  ~TTratadorEmprestado() { FTela.AoRedimensionar(FAnterior); }
  TTratadorEmprestado(const TTratadorEmprestado&) = delete;
  TTratadorEmprestado& operator=(const TTratadorEmprestado&) = delete;
  const std::function<void()>& Anterior() const { return FAnterior; }

 private:
  TTuiTela& FTela;
  std::function<void()> FAnterior;
};

}  // namespace

int Alerta(TTuiTela& tela, std::string_view mensagem, const std::vector<std::string>& botoes,
           const TOpcoesAlerta& opcoes) {
  // An empty list gets one button, because the key loop takes remainders by the number of buttons.
  const std::vector<std::string> rotulos = botoes.empty() ? std::vector<std::string>{"Ok"} : botoes;
  int larguraBotoes = 0;
  // Each button counts its label, a blank on either side and a gap of two: "Abort" and "Retry"
  // make 18.
  for (const std::string& b : rotulos) larguraBotoes += Comprimento(b) + 4;

  // The box is laid out for the screen of the moment: lines wrapped to its width, as many as
  // its height holds, centred. A resize lays it out again on the new screen.
  struct TDisposicao {
    std::vector<std::string> Linhas;
    int Topo = 0, Esquerda = 0, Base = 0, Direita = 0, Largura = 0;
  };
  // Works out the box from the current screen size without drawing anything, so desenhar can call
  // it again after each resize. With "Unable to obtain a record lock" (30 characters) and buttons
  // of 18, the box is 34 wide and starts at column 23 of an 80-column screen.
  const auto dispor = [&] {
    TDisposicao d;
    const auto livre = static_cast<std::size_t>(std::max(1, tela.Colunas() - 4));
    // The condition looks at the whole message, not at the rest: an empty message gives no lines,
    // but one that ends in the mark gets a final blank line ("a;" gives "a" and ""). An empty mark
    // leaves the message as a single line to wrap.
    for (std::string_view resto = mensagem; !mensagem.empty();) {
      const std::size_t fim =
          opcoes.QuebraDeLinha.empty() ? std::string_view::npos : resto.find(opcoes.QuebraDeLinha);
      Quebrar(ParaU32(resto.substr(0, fim)), livre, d.Linhas);
      if (fim == std::string_view::npos) break;
      resto.remove_prefix(fim + opcoes.QuebraDeLinha.size());
    }
    // Four rows are kept back for the two frame rows, the blank row and the buttons. Lines that do
    // not fit are dropped from the end.
    const auto cabem = static_cast<std::size_t>(std::max(1, tela.Linhas() - 4));
    if (d.Linhas.size() > cabem) d.Linhas.resize(cabem);
    int largura = Comprimento(opcoes.Titulo) + 4;
    for (const std::string& l : d.Linhas) largura = std::max(largura, Comprimento(l));
    d.Largura = std::min(std::max(largura, larguraBotoes) + 4, tela.Colunas());
    // From top to bottom: frame, message lines, a blank row, buttons, frame. One line on a 25-row
    // screen gives Topo 10, text on row 11, buttons on row 13 and Base 14.
    const int altura = static_cast<int>(d.Linhas.size()) + 4;
    d.Topo = std::max(0, (tela.Linhas() - altura) / 2);
    d.Esquerda = std::max(0, (tela.Colunas() - d.Largura) / 2);
    d.Base = d.Topo + altura - 1;
    d.Direita = d.Esquerda + d.Largura - 1;
    return d;
  };

  TDisposicao d;
  std::optional<TGuardaTela> guarda;
  std::size_t atual = 0;
  const auto desenharBotoes = [&] {
    // The 2 takes off the gap counted after the last button. In a box 34 wide with 18 for the
    // buttons, the row starts 9 columns in and its 16 visible columns end 9 from the right edge.
    int coluna = d.Esquerda + (d.Largura - larguraBotoes + 2) / 2;
    for (std::size_t i = 0; i < rotulos.size(); ++i) {
      const std::string b = " " + rotulos[i] + " ";
      tela.Escrever(d.Base - 1, coluna, b, i == atual ? TCorSlot::Realce : TCorSlot::Padrao);
      coluna += Comprimento(b) + 2;
    }
  };
  const auto desenhar = [&] {
    d = dispor();
    // The guard is made after the layout, since it needs the rectangle, and before any colour
    // change or drawing, since it saves what is there now.
    guarda.emplace(tela, d.Topo, d.Esquerda, d.Base, d.Direita);
    tela.DefinirCores(opcoes.Cores);
    tela.MostrarCursor(false);
    tela.Caixa(d.Topo, d.Esquerda, d.Base, d.Direita, kMolduraDupla);
    if (!opcoes.Titulo.empty())
      tela.Escrever(d.Topo, d.Esquerda + (d.Largura - Comprimento(opcoes.Titulo) - 2) / 2, " " + opcoes.Titulo + " ");
    for (std::size_t i = 0; i < d.Linhas.size(); ++i)
      tela.Escrever(d.Topo + 1 + static_cast<int>(i), d.Esquerda + (d.Largura - Comprimento(d.Linhas[i])) / 2,
                    d.Linhas[i]);
    desenharBotoes();
  };
  // On a resize: what lay under the box goes back, the program repaints its screen, and the
  // box is drawn again for the new size.
  std::optional<TTratadorEmprestado> tratador;
  // The order matters: the guard must go first, so that the old region and colours are back before
  // the program's handler repaints and the new guard saves that repainted screen. atual is kept
  // outside, so the chosen button survives a resize. As tratador is declared after guarda, it is
  // destroyed first, and the old handler is back before the screen is restored.
  tratador.emplace(tela, [&] {
    guarda.reset();
    if (tratador->Anterior()) tratador->Anterior()();
    desenhar();
  });
  desenhar();
  for (;;) {
    const int tecla = tela.EsperarTecla();
    if (tecla == teclas::Esc) return 0;
    if (tecla == teclas::Enter) return static_cast<int>(atual) + 1;
    // Movement wraps at both ends. Going left adds the size less one instead of subtracting 1,
    // because atual is unsigned and would wrap below zero.
    if (tecla == teclas::Direita || tecla == teclas::Tab) atual = (atual + 1) % rotulos.size();
    else if (tecla == teclas::Esquerda || tecla == teclas::ShiftTab)
      atual = (atual + rotulos.size() - 1) % rotulos.size();
    else if (const char32_t c = CaractereDaTecla(tecla); c != 0)
      for (std::size_t i = 0; i < rotulos.size(); ++i)
        if (Inicial(rotulos[i]) == MaiusculaLatina(c)) return static_cast<int>(i) + 1;
    desenharBotoes();
  }
}

int Escolher(TTuiTela& tela, int topo, int esquerda, int base, int direita, const std::vector<std::string>& itens,
             const TOpcoesEscolha& opcoes) {
  const int n = static_cast<int>(itens.size());
  const int altura = std::max(1, base - topo + 1);
  const auto largura = static_cast<std::size_t>(std::max(0, direita - esquerda + 1));
  // An index outside the list counts as disabled, so callers can test -1 or the 0 of an empty list
  // without a check of their own.
  const auto habilitado = [&](int i) {  // 0-based
    return i >= 0 && i < n && (static_cast<std::size_t>(i) >= opcoes.Habilitados.size() || opcoes.Habilitados[i]);
  };
  // The nearest enabled element from i in direction passo (i itself included); -1 when none.
  const auto procurar = [&](int i, int passo) {
    for (; i >= 0 && i < n; i += passo)
      if (habilitado(i)) return i;
    return -1;
  };

  // A start outside the list is pulled to its nearest end. If that element is disabled, the search
  // goes down first and then up, and atual stays -1 only when nothing is enabled.
  int atual = std::clamp(opcoes.Inicial, 1, std::max(1, n)) - 1;
  if (!habilitado(atual)) atual = procurar(atual, 1) >= 0 ? procurar(atual, 1) : procurar(atual, -1);
  // The window is placed so that the current element lands on the asked row, as far as the ends
  // allow. Starting on element 10 with row 3, in 20 items and a height of 5, atual is 9 and
  // primeiro 6.
  int primeiro = std::clamp(atual - opcoes.LinhaInicial, 0, std::max(0, n - altura));
  if (atual >= 0 && atual < primeiro) primeiro = atual;

  const auto desenhar = [&] {
    // Scrolls only as far as needed to show the current element: with a height of 5 and primeiro
    // 0, moving to index 7 sets primeiro to 3.
    if (atual >= 0) {
      if (atual < primeiro) primeiro = atual;
      if (atual >= primeiro + altura) primeiro = atual - altura + 1;
    }
    // Every row of the rectangle is written, with blanks past the end of the list, so nothing
    // drawn there earlier shows through a short list.
    for (int r = 0; r < altura; ++r) {
      const int i = primeiro + r;
      const TCorSlot slot = i == atual ? TCorSlot::Realce : habilitado(i) ? TCorSlot::Padrao : TCorSlot::NaoSelecionado;
      tela.Escrever(topo + r, esquerda, i < n ? PadDireita(itens[static_cast<std::size_t>(i)], largura) : PadDireita("", largura),
                    i < n ? slot : TCorSlot::Padrao);
    }
    tela.Posicionar(topo + std::max(0, atual - primeiro), esquerda);
  };
  // The next enabled element after the current one that begins with the key's character.
  const auto irPara = [&](int tecla) {
    const char32_t c = MaiusculaLatina(CaractereDaTecla(tecla));
    if (c == 0 || n == 0) return;
    // Starts one past the current element and takes n steps, so it wraps round and tries the
    // current one last. Pressing the same letter again therefore walks through all the enabled
    // matches.
    for (int k = 1; k <= n; ++k) {
      const int i = (std::max(atual, 0) + k) % n;
      if (habilitado(i) && Inicial(itens[static_cast<std::size_t>(i)]) == c) {
        atual = i;
        return;
      }
    }
  };
  // Acts on the key function's answer: >= 0 ends the chooser with that result.
  const auto agir = [&](TModoEscolha modo) {
    const TAcaoEscolha a = opcoes.Funcao(modo, atual + 1, std::max(0, atual - primeiro));
    if (a == TAcaoEscolha::Abortar) return 0;
    if (a == TAcaoEscolha::Escolher) return atual + 1;
    if (a == TAcaoEscolha::IrPara) irPara(tela.UltimaTecla());
    return -1;
  };

  // Drawn before the test below, so a list with nothing to choose is still shown.
  desenhar();
  if (atual < 0) {  // nothing can be chosen
    // The answer is not used here: the chooser leaves with 0 whatever the function says.
    if (opcoes.Funcao) opcoes.Funcao(TModoEscolha::SemItens, 0, 0);
    return 0;
  }
  for (;;) {
    desenhar();
    // The idle call is made once per pass and only when no key is waiting, so fast typing is not
    // held up by it. The list is drawn again afterwards, because the function may have moved the
    // element through IrPara or written on the screen.
    if (opcoes.Funcao && !tela.TeclaEsperando()) {
      if (const int r = agir(TModoEscolha::Ocioso); r >= 0) return r;
      desenhar();
    }
    const int tecla = tela.EsperarTecla();
    // Three outcomes share this value: -2 for other keys, -1 from procurar when no enabled element
    // lies that way, and otherwise the 0-based target.
    int destino = -2;  // -2: not a movement key
    switch (tecla) {
      case teclas::Cima: destino = procurar(atual - 1, -1); break;
      case teclas::Baixo: destino = procurar(atual + 1, 1); break;
      case teclas::PgUp:
        // Jumps a full height and then searches back towards the current element for an enabled
        // one. If that brings it no further than where it was, the nearest enabled element above
        // is taken. From index 12 with height 5 the search starts at 7; if 7 to 11 are disabled it
        // reaches 12 and looks upwards from 11.
        destino = procurar(std::max(0, atual - altura), 1);
        if (destino >= atual) destino = procurar(atual - 1, -1);
        break;
      case teclas::PgDn:
        destino = procurar(std::min(n - 1, atual + altura), -1);
        if (destino <= atual) destino = procurar(atual + 1, 1);
        break;
      case teclas::Home:
      case teclas::CtrlPgUp: destino = procurar(0, 1); break;
      case teclas::End:
      case teclas::CtrlPgDn: destino = procurar(n - 1, -1); break;
      default: break;
    }
    if (destino >= 0) {
      // The window moves by the same distance as the element, so the highlight keeps its row: with
      // primeiro 0, element 2 and height 5 in 20 items, PgDn gives element 7 and primeiro 5. The
      // clamp then stops the window at the ends of the list, and desenhar corrects whatever is
      // left.
      if (destino != atual && (tecla == teclas::PgUp || tecla == teclas::PgDn)) primeiro += destino - atual;
      primeiro = std::clamp(primeiro, 0, std::max(0, n - altura));
      atual = destino;
      continue;
    }
    if (destino == -1) {  // a movement key with nowhere to go
      // Reached from Up on the first enabled element or Down on the last, for instance. Without a
      // key function the key does nothing.
      if (opcoes.Funcao) {
        const bool subindo = tecla == teclas::Cima || tecla == teclas::PgUp || tecla == teclas::Home ||
                             tecla == teclas::CtrlPgUp;
        if (const int r = agir(subindo ? TModoEscolha::Topo : TModoEscolha::Fundo); r >= 0) return r;
      }
      continue;
    }
    // With a key function, Enter, Esc and letters have no meaning of their own: the function's
    // answer alone decides, and the lines below serve only the plain chooser.
    if (opcoes.Funcao) {
      if (const int r = agir(TModoEscolha::Excecao); r >= 0) return r;
      continue;
    }
    if (tecla == teclas::Enter) return atual + 1;
    if (tecla == teclas::Esc || tecla == teclas::Esquerda || tecla == teclas::Direita) return 0;
    irPara(tecla);
  }
}

namespace {

void MostrarCampo(TTuiTela& tela, const TCampoTui& campo, const std::u32string& texto, std::size_t inicio,
                  std::size_t largura, bool ativo) {
  // inicio counts characters and must not pass the end of texto, or substr throws.
  const std::string visivel = ParaUtf8(std::u32string_view(texto).substr(inicio, largura));
  if (!campo.Cores.empty()) {
    // The field's own string, read as the screen's would be: enhanced while edited, unselected
    // (else enhanced) otherwise, the standard setting when those are not given.
    const TEsquemaCores e = LerCores(campo.Cores);
    std::optional<TCorTui> cor = ativo ? e[TCorSlot::Realce] : e[TCorSlot::NaoSelecionado];
    if (!cor) cor = e[TCorSlot::Realce];
    if (!cor) cor = e[TCorSlot::Padrao];
    // A string that gives none of the three settings, such as ",,W/B" with only the border, falls
    // through to white on black.
    tela.EscreverCom(campo.Linha, campo.Coluna, visivel, cor.value_or(TCorTui{}));
  } else {
    tela.Escrever(campo.Linha, campo.Coluna, visivel, ativo ? TCorSlot::Realce : TCorSlot::NaoSelecionado);
  }
}

// A width in the picture makes the field a window onto a longer value; without one the whole value
// is shown. The window is never wider than the value.
std::size_t LarguraVisivel(const TPicture& p, std::size_t tamanho) {
  return p.Largura > 0 ? std::min(static_cast<std::size_t>(p.Largura), tamanho) : tamanho;
}

}  // namespace

TResultadoLeitura Ler(TTuiTela& tela, std::vector<TCampoTui>& campos, const TOpcoesLeitura& opcoes) {
  TResultadoLeitura r;
  if (campos.empty()) return r;
  // All the fields are drawn as inactive before editing begins, so the whole form is visible from
  // the first key.
  for (const TCampoTui& c : campos) {
    const TPicture p = TPicture::Ler(c.Picture);
    const TEdicaoCampo e(c.Valor, p);
    MostrarCampo(tela, c, e.Caracteres(), 0, LarguraVisivel(p, e.Tamanho()), false);
  }
  const bool cursorAntes = tela.CursorVisivel();
  tela.MostrarCursor(true);
  // A starting field past the end becomes the last one. The list is known not to be empty here, so
  // the subtraction cannot wrap.
  std::size_t i = std::min(opcoes.Inicial, campos.size() - 1);
  enum class TSaida { Fica, Proximo, Anterior, Fim, Cancela };
  for (;;) {
    TCampoTui& campo = campos[i];
    const TPicture picture = TPicture::Ler(campo.Picture);
    // The edit is started afresh each time a field is entered, and campo.Valor is written only
    // when the field is left other than by cancelling. That is how Esc keeps the old value.
    TEdicaoCampo edicao(campo.Valor, picture);
    const std::size_t largura = LarguraVisivel(picture, edicao.Tamanho());
    std::size_t inicio = 0;
    TSaida saida = TSaida::Fica;
    int tecla = 0;
    while (saida == TSaida::Fica) {
      inicio = edicao.InicioVisivel(largura, inicio);
      MostrarCampo(tela, campo, edicao.Caracteres(), inicio, largura, true);
      tela.Posicionar(campo.Linha, campo.Coluna + static_cast<int>(edicao.Posicao() - inicio));
      tecla = tela.EsperarTecla();
      // Tested before the key is looked at: when reading has been ended there is no key to act on,
      // so the form is cancelled and Tecla reported as 0.
      if (tela.LeituraEncerrada()) {
        saida = TSaida::Cancela;
        tecla = 0;
        break;
      }
      // The caller's end keys are asked first and so can take over any key, even Enter or Esc.
      // Leaving this way is a normal end, so the field's check still applies and the text is
      // stored.
      if (opcoes.Termina && opcoes.Termina(tecla)) saida = TSaida::Fim;
      else switch (tecla) {
          case teclas::Esc: saida = TSaida::Cancela; break;
          case teclas::Enter:
          case teclas::Baixo:
          case teclas::Tab: saida = TSaida::Proximo; break;
          case teclas::Cima:
          case teclas::ShiftTab: saida = TSaida::Anterior; break;
          case teclas::PgDn:
          case teclas::PgUp:
          case teclas::CtrlW: saida = TSaida::Fim; break;
          case teclas::Esquerda: edicao.Esquerda(); break;
          case teclas::Direita: edicao.Direita(); break;
          case teclas::Home: edicao.Inicio(); break;
          case teclas::End: edicao.Fim(); break;
          case teclas::Retrocesso: edicao.Retroceder(); break;
          case teclas::Del: edicao.Apagar(); break;
          case teclas::CtrlY: edicao.ApagarAteOFim(); break;
          case teclas::Ins: tela.DefinirInsercao(!tela.Insercao()); break;
          default:
            if (const char32_t c = CaractereDaTecla(tecla); c != 0)
              if (edicao.Digitar(c, tela.Insercao()) == TDigitacao::Transbordou) saida = TSaida::Proximo;
            break;
        }
      // The one place where the check runs, after every way of leaving except cancelling. A
      // refusal sets saida back to Fica, and the loop goes on with the text typed so far.
      if (saida != TSaida::Fica && saida != TSaida::Cancela && campo.Valida && !campo.Valida(edicao.Texto()))
        saida = TSaida::Fica;
    }
    if (saida != TSaida::Cancela) {
      r.Alterado = r.Alterado || edicao.Alterado();
      campo.Valor = edicao.Texto();
    }
    // Drawn from the stored value and from its first character, so text dropped by Esc disappears
    // and a scrolled field shows its beginning again.
    MostrarCampo(tela, campo, TEdicaoCampo(campo.Valor, picture).Caracteres(), 0, largura, false);
    r.Tecla = tecla;
    r.Campo = i;
    if (saida == TSaida::Cancela) break;
    // Going forwards from the last field confirms the form, which also keeps the ++i below inside
    // the list. Going back from the first field leaves i at 0, and the same field is entered
    // again.
    if (saida == TSaida::Fim || (saida == TSaida::Proximo && i + 1 == campos.size())) {
      r.Confirmado = true;
      break;
    }
    if (saida == TSaida::Proximo) ++i;
    else if (i > 0) --i;
  }
  tela.MostrarCursor(cursorAntes);
  return r;
}

}  // namespace zelt
