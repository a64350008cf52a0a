// platform/tui/tui_picture.hpp
// Pictures of entry fields and the editing of one field's text, without the screen.
//
// A picture is "@" + functions, then optionally a blank and a template ("@K!S20", "@!K",
// "99999999"; a text without "@" is a template only). Functions: "!" upper-cases every
// character, "K" clears the field when the first key typed is a character (not a movement),
// "S<n>" shows the field in n columns, scrolling. Template characters: 9 a digit, # a digit,
// blank or sign, A a letter, N a letter or digit, X anything, ! anything upper-cased,
// L or Y one of T F Y N (upper-cased); any other template character is a literal that is shown
// and skipped. Positions past the template take anything.
//   TPicture::Ler("@K!S20")      // Maiusculas, LimparNaPrimeira, Largura 20, no template
//   TPicture::Ler("9999").Aceitar(0, U'a')  // nullopt: a digit is wanted
//
// TEdicaoCampo keeps the text of one field (a fixed number of characters: the caller pads the
// value to the field's size), its cursor and what was typed. Typing past the last position
// reports it, so that the entry ends as the old screens did. Nothing here raises.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelt {

struct TPicture {
  bool Maiusculas = false;        // @!
  bool LimparNaPrimeira = false;  // @K
  int Largura = 0;                // @S<n>; 0: the whole field is shown
  std::u32string Molde;           // the template

  static TPicture Ler(std::string_view picture);
  // True when the template holds a literal at pos (shown, never typed over).
  bool Literal(std::size_t pos) const;
  // The character as stored at pos, or nullopt when the template refuses it there.
  std::optional<char32_t> Aceitar(std::size_t pos, char32_t c) const;
};

// Upper case of the letters of ASCII and of the Latin-1 range (à -> À); others unchanged.
char32_t MaiusculaLatina(char32_t c);

enum class TDigitacao { Recusada, Aceita, Transbordou };  // Transbordou: typed into the last position

class TEdicaoCampo {
 public:
  // valor: the field's text (UTF-8); its length in characters is the field's size. An empty
  // value with a template takes the template's size.
  TEdicaoCampo(std::string_view valor, TPicture picture);

  TDigitacao Digitar(char32_t c, bool insercao);
  void Esquerda();
  void Direita();
  void Inicio();
  void Fim();            // after the last non-blank character
  void Retroceder();     // delete left of the cursor
  void Apagar();         // delete at the cursor
  void ApagarAteOFim();  // Ctrl-Y

  std::string Texto() const;  // UTF-8, literals included, the full size
  const std::u32string& Caracteres() const { return FTexto; }
  std::size_t Posicao() const { return FPos; }
  bool Alterado() const { return FAlterado; }
  std::size_t Tamanho() const { return FTexto.size(); }
  // The first character shown in a window of `largura` columns so that the cursor stays in it;
  // `inicioAtual` is what was shown before (the window scrolls only as far as it must).
  std::size_t InicioVisivel(std::size_t largura, std::size_t inicioAtual) const;

 private:
  bool Editavel(std::size_t pos) const { return pos < FTexto.size() && !FPicture.Literal(pos); }
  void Mover(std::size_t pos);
  // The run of editable positions from pos up to the next literal (or the end).
  std::size_t FimDoTrecho(std::size_t pos) const;

  TPicture FPicture;
  std::u32string FTexto;
  std::size_t FPos = 0;
  bool FPrimeira = true;  // nothing typed or moved yet (@K)
  bool FAlterado = false;
};

}  // namespace zelt
