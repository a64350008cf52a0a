// platform/tui/tui_memo.cpp
// The memo editor and the text viewer (see tui_memo.hpp).
#include "platform/tui/tui_memo.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/core/text.hpp"
#include "platform/tui/tui_teclas.hpp"

namespace zelt {

TTextoMemo::TTextoMemo(std::string_view texto) {
  // The first line break decides the style for the whole text: if it is CR LF, Texto joins all
  // lines that way, even where the original mixed the two. The test for quebra > 0 keeps the index
  // from going below the start.
  const std::size_t quebra = texto.find('\n');
  if (quebra != std::string_view::npos && quebra > 0 && texto[quebra - 1] == '\r') FQuebra = "\r\n";
  std::u32string linha;
  for (char32_t c : ParaU32(texto)) {
    if (c == U'\n') {
      if (!linha.empty() && linha.back() == U'\r') linha.pop_back();
      FLinhas.push_back(linha);
      linha.clear();
    } else {
      linha += c;
    }
  }
  // Pushed even when empty, so FLinhas always holds at least one line. The other methods rely on
  // this when they index FLinhas[FLinha] or subtract 1 from the size. "a\n" gives "a" and "".
  FLinhas.push_back(linha);
}

std::string TTextoMemo::Texto() const {
  std::string r;
  for (std::size_t i = 0; i < FLinhas.size(); ++i) {
    // Breaks go between lines, not after them, so a final break survives through the empty last
    // line and a text without one gains none.
    if (i > 0) r += FQuebra;
    r += ParaUtf8(FLinhas[i]);
  }
  return r;
}

// Needed after each vertical move, since the new line may be shorter. The column may equal the
// length, which is the place just after the last character.
void TTextoMemo::Ajustar() { FColuna = std::min(FColuna, FLinhas[FLinha].size()); }

void TTextoMemo::Digitar(char32_t c, bool insercao) {
  std::u32string& l = FLinhas[FLinha];
  // In overwrite mode a character at the end of the line is still inserted, as there is nothing to
  // replace.
  if (insercao || FColuna >= l.size()) l.insert(FColuna, 1, c);
  else l[FColuna] = c;
  ++FColuna;
  FAlterado = true;
}

void TTextoMemo::NovaLinha() {
  // The tail is copied out before the line is cut: "abcd" with the cursor at column 2 becomes "ab"
  // and "cd", with the cursor at the start of "cd".
  std::u32string resto = FLinhas[FLinha].substr(FColuna);
  FLinhas[FLinha].erase(FColuna);
  FLinhas.insert(FLinhas.begin() + static_cast<std::ptrdiff_t>(FLinha) + 1, std::move(resto));
  ++FLinha;
  FColuna = 0;
  FAlterado = true;
}

void TTextoMemo::Apagar() {
  std::u32string& l = FLinhas[FLinha];
  if (FColuna < l.size()) {
    l.erase(FColuna, 1);
  } else if (FLinha + 1 < FLinhas.size()) {
    // At the end of a line, deleting removes the line break: the next line is joined on and then
    // taken out. At the very end of the text nothing changes, and FAlterado is left alone.
    l += FLinhas[FLinha + 1];
    FLinhas.erase(FLinhas.begin() + static_cast<std::ptrdiff_t>(FLinha) + 1);
  } else {
    return;
  }
  FAlterado = true;
}

void TTextoMemo::Retroceder() {
  // Backspace is a step left followed by a delete. From column 0 the step lands at the end of the
  // line above, so the delete joins the two lines. At the start of the text this return keeps
  // Apagar from removing the character ahead.
  if (FColuna == 0 && FLinha == 0) return;
  Esquerda();
  Apagar();
}

void TTextoMemo::ApagarLinha() {
  // The only line is emptied instead of removed, to keep at least one line. When the last of
  // several goes, the cursor moves up to the new last line.
  if (FLinhas.size() == 1) FLinhas[0].clear();
  else FLinhas.erase(FLinhas.begin() + static_cast<std::ptrdiff_t>(FLinha));
  FLinha = std::min(FLinha, FLinhas.size() - 1);
  FColuna = 0;
  FAlterado = true;
}

void TTextoMemo::Cima() {
  if (FLinha > 0) --FLinha;
  Ajustar();
}

void TTextoMemo::Baixo() {
  if (FLinha + 1 < FLinhas.size()) ++FLinha;
  Ajustar();
}

void TTextoMemo::Esquerda() {
  if (FColuna > 0) --FColuna;
  else if (FLinha > 0) FColuna = FLinhas[--FLinha].size();
}

void TTextoMemo::Direita() {
  if (FColuna < FLinhas[FLinha].size()) ++FColuna;
  else if (FLinha + 1 < FLinhas.size()) ++FLinha, FColuna = 0;
}

void TTextoMemo::Inicio() { FColuna = 0; }
void TTextoMemo::Fim() { FColuna = FLinhas[FLinha].size(); }

void TTextoMemo::PaginaCima(std::size_t linhas) {
  // FLinha is unsigned, so the step is limited to what is left above; a plain subtraction would
  // wrap to a huge number.
  FLinha -= std::min(FLinha, linhas);
  Ajustar();
}

void TTextoMemo::PaginaBaixo(std::size_t linhas) {
  FLinha = std::min(FLinha + linhas, FLinhas.size() - 1);
  Ajustar();
}

void TTextoMemo::InicioDoTexto() { FLinha = FColuna = 0; }

void TTextoMemo::FimDoTexto() {
  FLinha = FLinhas.size() - 1;
  Fim();
}

namespace {

// Moves the cursor for the keys the editor and the viewer share; false for any other key.
bool Mover(TTextoMemo& t, int tecla, std::size_t altura) {
  switch (tecla) {
    case teclas::Cima: t.Cima(); return true;
    case teclas::Baixo: t.Baixo(); return true;
    case teclas::Esquerda: t.Esquerda(); return true;
    case teclas::Direita: t.Direita(); return true;
    case teclas::Home: t.Inicio(); return true;
    case teclas::End: t.Fim(); return true;
    case teclas::PgUp: t.PaginaCima(altura); return true;
    case teclas::PgDn: t.PaginaBaixo(altura); return true;
    case teclas::CtrlPgUp: t.InicioDoTexto(); return true;
    case teclas::CtrlPgDn: t.FimDoTexto(); return true;
    default: return false;
  }
}

// The window over the text: the first line and column shown, moved only as far as the
// cursor needs.
struct TJanelaTexto {
  std::size_t Linha = 0, Coluna = 0;
  void Seguir(const TTextoMemo& t, std::size_t altura, std::size_t largura) {
    if (t.Linha() < Linha) Linha = t.Linha();
    if (t.Linha() >= Linha + altura) Linha = t.Linha() - altura + 1;
    if (t.Coluna() < Coluna) Coluna = t.Coluna();
    if (t.Coluna() >= Coluna + largura) Coluna = t.Coluna() - largura + 1;
  }
};

void Desenhar(TTuiTela& tela, const TTextoMemo& t, const TJanelaTexto& j, int topo, int esquerda, std::size_t altura,
              std::size_t largura) {
  for (std::size_t r = 0; r < altura; ++r) {
    const std::size_t i = j.Linha + r;
    std::u32string_view linha;
    if (i < t.Linhas().size()) linha = t.Linhas()[i];
    // A line that ends left of the window is shown blank; substr past its end would throw. Padding
    // to the full width wipes what the previous drawing left.
    linha = j.Coluna < linha.size() ? linha.substr(j.Coluna) : std::u32string_view();
    tela.Escrever(topo + static_cast<int>(r), esquerda, PadDireita(ParaUtf8(linha.substr(0, largura)), largura));
  }
}

}  // namespace

TResultadoMemo EditarMemo(TTuiTela& tela, int topo, int esquerda, int base, int direita, std::string_view texto,
                          const TOpcoesMemo& opcoes) {
  TTextoMemo t(texto);
  const auto altura = static_cast<std::size_t>(std::max(1, base - topo + 1));
  const auto largura = static_cast<std::size_t>(std::max(1, direita - esquerda + 1));
  TJanelaTexto j;
  const bool cursorAntes = tela.CursorVisivel();
  tela.MostrarCursor(true);
  // Starts as the caller's own text, so leaving with Esc returns it unchanged, byte for byte,
  // without the line breaks being made uniform.
  TResultadoMemo r{std::string(texto), false};
  for (;;) {
    // Must come before the drawing and the cursor placement: it brings the cursor inside the
    // window, so the two differences below cannot go negative.
    j.Seguir(t, altura, largura);
    Desenhar(tela, t, j, topo, esquerda, altura, largura);
    tela.Posicionar(topo + static_cast<int>(t.Linha() - j.Linha), esquerda + static_cast<int>(t.Coluna() - j.Coluna));
    const int tecla = tela.EsperarTecla();
    // The caller sees each key before the editor and may change the text itself. Ignorar drops the
    // key, and that includes Ctrl-W and Esc.
    if (opcoes.AoTeclar && opcoes.AoTeclar(tecla, t) == TAcaoMemo::Ignorar) continue;
    if (tecla == teclas::CtrlW) {
      r = {t.Texto(), true};
      break;
    }
    if (tecla == teclas::Esc) break;
    if (Mover(t, tecla, altura)) continue;
    switch (tecla) {
      case teclas::Enter: t.NovaLinha(); break;
      case teclas::Retrocesso: t.Retroceder(); break;
      case teclas::Del: t.Apagar(); break;
      case teclas::CtrlY: t.ApagarLinha(); break;
      case teclas::Ins: tela.DefinirInsercao(!tela.Insercao()); break;
      default:
        if (const char32_t c = CaractereDaTecla(tecla); c != 0) t.Digitar(c, tela.Insercao());
        break;
    }
  }
  tela.MostrarCursor(cursorAntes);
  return r;
}

void VerTexto(TTuiTela& tela, int topo, int esquerda, int base, int direita, std::string_view texto) {
  // Used only to split the text into lines. Its cursor stays at the start, and the scrolling is
  // done on j alone.
  TTextoMemo t(texto);
  const auto altura = static_cast<std::size_t>(std::max(1, base - topo + 1));
  const auto largura = static_cast<std::size_t>(std::max(1, direita - esquerda + 1));
  TJanelaTexto j;
  for (;;) {
    // Read-only: no cursor, the window itself moves.
    Desenhar(tela, t, j, topo, esquerda, altura, largura);
    const int tecla = tela.EsperarTecla();
    if (tecla == teclas::Esc) return;
    // The furthest the first line may go, so that the last page stays full: 30 lines in a height
    // of 10 give 20. A text that fits gives 0 and does not scroll.
    const std::size_t ultima = t.Linhas().size() > altura ? t.Linhas().size() - altura : 0;
    switch (tecla) {
      case teclas::Cima: j.Linha -= std::min<std::size_t>(j.Linha, 1); break;
      case teclas::Baixo: j.Linha = std::min(j.Linha + 1, ultima); break;
      case teclas::PgUp: j.Linha -= std::min(j.Linha, altura); break;
      case teclas::PgDn: j.Linha = std::min(j.Linha + altura, ultima); break;
      case teclas::Home:
      case teclas::CtrlPgUp: j.Linha = 0; break;
      case teclas::End:
      case teclas::CtrlPgDn: j.Linha = ultima; break;
      case teclas::Esquerda: j.Coluna -= std::min<std::size_t>(j.Coluna, 1); break;
      case teclas::Direita: {
        // Scrolling right stops once the end of the longest line in the whole text is in view, not
        // just the longest of those on the screen.
        std::size_t maior = 0;
        for (const std::u32string& l : t.Linhas()) maior = std::max(maior, l.size());
        if (j.Coluna + largura < maior) ++j.Coluna;
        break;
      }
      default: break;
    }
  }
}

void VerArquivo(TTuiTela& tela, int topo, int esquerda, int base, int direita, const std::filesystem::path& arquivo) {
  // Opened as binary so the bytes arrive as stored; the CR of each CR LF pair is removed when the
  // text is split into lines. A file that cannot be opened is shown as an empty text.
  std::ifstream f(arquivo, std::ios::binary);
  std::ostringstream s;
  if (f) s << f.rdbuf();
  VerTexto(tela, topo, esquerda, base, direita, s.str());
}

}  // namespace zelt
