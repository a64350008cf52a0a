// platform/tui/tui_picture.cpp
// Pictures and the editing of one field (see tui_picture.hpp).
#include "platform/tui/tui_picture.hpp"

#include "platform/tui/tui_texto.hpp"

namespace zelt {

namespace {

// Parses a picture into flags, a width and a template, then applies it to one field's text a
// character at a time. TEdicaoCampo asks TPicture which positions are literals and what each
// position accepts, so typing, deleting and moving step around the literals. The text never
// changes length: edits shift characters only inside the run between two literals. FPrimeira stays
// true until a character is accepted or a movement or deletion is called, and only in that state
// can typing clear the field.
constexpr std::u32string_view kMascaras = U"9#ANX!LY";

bool Digito(char32_t c) { return c >= U'0' && c <= U'9'; }
bool Letra(char32_t c) {
  // The range covers accented Latin letters; 0xD7 and 0xF7 are the multiplication and division
  // signs inside it.
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

}  // namespace

char32_t MaiusculaLatina(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  // 0xF7 is left out because subtracting 32 would turn the division sign into the multiplication
  // sign.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

TPicture TPicture::Ler(std::string_view picture) {
  TPicture p;
  std::u32string s = ParaU32(picture);
  if (!s.empty() && s[0] == U'@') {
    std::size_t i = 1;
    for (; i < s.size() && s[i] != U' '; ++i) {
      const char32_t f = MaiusculaLatina(s[i]);
      if (f == U'!') p.Maiusculas = true;
      else if (f == U'K') p.LimparNaPrimeira = true;
      else if (f == U'S') {
        // The inner loop stops on the last digit, so the outer ++i moves to the next function:
        // "@S20K" gives 20, then K.
        int n = 0;
        while (i + 1 < s.size() && Digito(s[i + 1])) n = n * 10 + static_cast<int>(s[++i] - U'0');
        p.Largura = n;
      }
    }
    // Skips the separating blank; without one the functions fill the whole text and the template
    // is empty.
    s = i < s.size() ? s.substr(i + 1) : std::u32string();
  }
  p.Molde = s;
  return p;
}

bool TPicture::Literal(std::size_t pos) const {
  return pos < Molde.size() && kMascaras.find(MaiusculaLatina(Molde[pos])) == std::u32string_view::npos;
}

std::optional<char32_t> TPicture::Aceitar(std::size_t pos, char32_t c) const {
  if (c < 32) return std::nullopt;
  // Runs before the template test, so positions past the template are upper-cased too.
  if (Maiusculas) c = MaiusculaLatina(c);
  if (pos >= Molde.size()) return c;
  switch (MaiusculaLatina(Molde[pos])) {
    case U'9':
      if (Digito(c)) return c;
      return std::nullopt;
    case U'#':
      if (Digito(c) || c == U' ' || c == U'+' || c == U'-') return c;
      return std::nullopt;
    case U'A':
      if (Letra(c)) return c;
      return std::nullopt;
    case U'N':
      if (Letra(c) || Digito(c)) return c;
      return std::nullopt;
    case U'X':
      return c;
    case U'!':
      return MaiusculaLatina(c);
    case U'L':
    case U'Y': {
      const char32_t m = MaiusculaLatina(c);
      if (m == U'T' || m == U'F' || m == U'Y' || m == U'N') return m;
      return std::nullopt;
    }
    default:
      return std::nullopt;  // a literal
  }
}

TEdicaoCampo::TEdicaoCampo(std::string_view valor, TPicture picture)
    : FPicture(std::move(picture)), FTexto(ParaU32(valor)) {
  // Must precede the literal pass, which only fills positions that already exist.
  if (FTexto.empty()) FTexto.assign(FPicture.Molde.size(), U' ');
  for (std::size_t i = 0; i < FTexto.size(); ++i)
    if (FPicture.Literal(i)) FTexto[i] = FPicture.Molde[i];
  Mover(0);
}

void TEdicaoCampo::Mover(std::size_t pos) {
  while (pos < FTexto.size() && !Editavel(pos)) ++pos;
  // With no editable position from pos on, the cursor stays where it was.
  if (pos < FTexto.size()) FPos = pos;
}

std::size_t TEdicaoCampo::FimDoTrecho(std::size_t pos) const {
  while (pos < FTexto.size() && !FPicture.Literal(pos)) ++pos;
  return pos;
}

TDigitacao TEdicaoCampo::Digitar(char32_t c, bool insercao) {
  if (!Editavel(FPos)) return TDigitacao::Recusada;
  const std::optional<char32_t> aceito = FPicture.Aceitar(FPos, c);
  if (!aceito) return TDigitacao::Recusada;
  // Reached only after the character is accepted, so a refused key neither clears the field nor
  // uses up the first-key state.
  if (FPrimeira && FPicture.LimparNaPrimeira)
    for (std::size_t i = 0; i < FTexto.size(); ++i)
      if (!FPicture.Literal(i)) FTexto[i] = U' ';
  FPrimeira = false;
  if (insercao) {
    // Shift the run up to the next literal right by one; its last character falls off.
    const std::size_t fim = FimDoTrecho(FPos);
    // Goes right to left so that nothing is overwritten before it is copied: x typed at 1 in
    // "abcd" gives "axbc".
    for (std::size_t i = fim - 1; i > FPos; --i) FTexto[i] = FTexto[i - 1];
  }
  FTexto[FPos] = *aceito;
  FAlterado = true;
  std::size_t prox = FPos + 1;
  while (prox < FTexto.size() && !Editavel(prox)) ++prox;
  // The character is already stored, and FPos stays on this last editable position.
  if (prox >= FTexto.size()) return TDigitacao::Transbordou;
  FPos = prox;
  return TDigitacao::Aceita;
}

void TEdicaoCampo::Esquerda() {
  FPrimeira = false;
  std::size_t p = FPos;
  while (p > 0) {
    --p;
    if (Editavel(p)) {
      FPos = p;
      return;
    }
  }
}

void TEdicaoCampo::Direita() {
  FPrimeira = false;
  Mover(FPos + 1);
}

void TEdicaoCampo::Inicio() {
  FPrimeira = false;
  Mover(0);
}

void TEdicaoCampo::Fim() {
  FPrimeira = false;
  std::size_t depoisDoUltimo = 0;
  std::size_t ultimoEditavel = FPos;
  for (std::size_t p = 0; p < FTexto.size(); ++p) {
    if (!Editavel(p)) continue;
    ultimoEditavel = p;
    if (FTexto[p] != U' ') depoisDoUltimo = p + 1;
  }
  FPos = ultimoEditavel;  // when the field is full
  // "AB  " puts the cursor at 2; a full "AB" asks for 2, past the end, so the position set above
  // remains.
  Mover(depoisDoUltimo);
}

void TEdicaoCampo::Apagar() {
  FPrimeira = false;
  if (!Editavel(FPos)) return;
  const std::size_t fim = FimDoTrecho(FPos);
  // Only this run closes up: deleting at 0 in "12/34" with a literal slash gives "2 /34".
  for (std::size_t i = FPos; i + 1 < fim; ++i) FTexto[i] = FTexto[i + 1];
  FTexto[fim - 1] = U' ';
  FAlterado = true;
}

void TEdicaoCampo::Retroceder() {
  const std::size_t antes = FPos;
  Esquerda();
  // At the first editable position Esquerda cannot move, and deleting would remove the character
  // under the cursor.
  if (FPos != antes) Apagar();
}

void TEdicaoCampo::ApagarAteOFim() {
  FPrimeira = false;
  for (std::size_t i = FPos; i < FTexto.size(); ++i)
    if (!FPicture.Literal(i)) FTexto[i] = U' ';
  FAlterado = true;
}

std::string TEdicaoCampo::Texto() const { return ParaUtf8(FTexto); }

std::size_t TEdicaoCampo::InicioVisivel(std::size_t largura, std::size_t inicioAtual) const {
  if (largura == 0 || FTexto.size() <= largura) return 0;
  if (FPos < inicioAtual) return FPos;
  // Puts the cursor in the last column: position 25 in 20 columns starts at 6.
  if (FPos >= inicioAtual + largura) return FPos - largura + 1;
  return std::min(inicioAtual, FTexto.size() - largura);
}

}  // namespace zelt
