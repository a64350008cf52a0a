// fiscal/model/chave_acesso.cpp
// Access-key building and reading. Positions in comments are 1-based, as the layout counts.
#include "fiscal/model/chave_acesso.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <exception>

#include "fiscal/model/conferencias.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Default random source, drawing each 32-bit value from the operating system rather than from a
// seeded generator.
class TFonteDoSistema final : public TFonteAleatoria {
 public:
  std::uint32_t Sortear() override {
    std::uint32_t v = 0;
    auto* p = reinterpret_cast<unsigned char*>(&v);
    std::size_t lidos = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues until all four are filled. Other errors throw, so a partly filled value is never
    // returned.
    while (lidos < sizeof v) {
      const ssize_t n = ::getrandom(p + lidos, sizeof v - lidos, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EZeltDFeException("Falha ao obter número aleatório do sistema");
      }
      lidos += static_cast<std::size_t>(n);
    }
    return v;
  }
};

// The characters [pos, pos + n) of s, 1-based; shorter or empty past the end.
std::string_view Trecho(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos == 0 || pos > s.size()) return {};
  return s.substr(pos - 1, n);
}

// Text that does not read as an integer gives 0, which lets the key readers below fall through to
// their default branch instead of failing.
int Inteiro(std::string_view s) {
  int v = 0;
  return LerInteiro(s, v) ? v : 0;
}

bool EhLetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool EhDigito(char c) { return c >= '0' && c <= '9'; }

// Positions 7-20 (0-based 6..19): the emitter's CNPJ or CPF, the only place a key holds letters.
constexpr std::size_t kInicioEmitente = 6;
constexpr std::size_t kFimEmitente = 20;

// Decimal text padded with "0" to width; a longer one keeps its first width characters.
std::string Campo(std::int64_t v, std::size_t largura) {
  return PadEsquerda(FormatarInteiro(v), largura, '0');
}

// Codes refused in eight-digit form. They are compared as numbers, so 01234567 appears as 1234567,
// without its leading zero.
constexpr std::array<int, 20> kProibidos8{0,        11111111, 22222222, 33333333, 44444444,
                                          55555555, 66666666, 77777777, 88888888, 99999999,
                                          12345678, 23456789, 34567890, 45678901, 56789012,
                                          67890123, 78901234, 89012345, 90123456, 1234567};
constexpr std::array<int, 20> kProibidos7{0,       1111111, 2222222, 3333333, 4444444,
                                          5555555, 6666666, 7777777, 8888888, 9999999,
                                          1234567, 2345678, 3456789, 4567890, 5678901,
                                          6789012, 7890123, 8901234, 9012345, 123456};

}  // namespace

// The static local is built on first use and lives until the program ends, so callers may keep the
// reference.
TFonteAleatoria& FonteAleatoriaDoSistema() {
  static TFonteDoSistema fonte;
  return fonte;
}

// The list follows the width of the code field; widths other than 7 and 8 are only checked against
// nNF.
bool CodigoNumericoAceito(int codigo, int nNF, int digitos) {
  if (codigo == nNF) return false;
  const std::array<int, 20>* proibidos =
      digitos == 8 ? &kProibidos8 : digitos == 7 ? &kProibidos7 : nullptr;
  if (proibidos)
    for (int p : *proibidos)
      if (codigo == p) return false;
  return true;
}

int SortearCodigoNumerico(int nNF, int digitos, TFonteAleatoria& fonte) {
  if (digitos < 1) digitos = 1;
  // Nine is the widest value that works here: 10^9 fits in 32 bits, while 10^10 would overflow
  // limite.
  if (digitos > 9) digitos = 9;
  std::uint32_t limite = 1;  // 10^digitos - 1: the codes 0 .. limite - 1
  for (int i = 0; i < digitos; ++i) limite *= 10;
  limite -= 1;
  // Rejection sampling keeps every code equally likely (no modulo bias).
  const std::uint32_t teto = UINT32_MAX - UINT32_MAX % limite;
  // Only an accepted code ends the loop, so fonte must not keep repeating a refused value.
  for (;;) {
    const std::uint32_t v = fonte.Sortear();
    // With 8 digits limite is 99999999 and teto is 4199999958, exactly 42 full ranges; draws from
    // there up would favour the low codes.
    if (v >= teto) continue;
    const int codigo = static_cast<int>(v % limite);
    if (CodigoNumericoAceito(codigo, nNF, digitos)) return codigo;
  }
}

// Joins fixed-width fields of 2+4+14+2+3+9+1+8 characters, 43 in all, then the check digit. The
// Parte... readers rely on these positions, so a changed width shifts every later field.
std::string MontarChaveDeAcesso(int cUF, std::string_view CNPJCPF, int serie, TDateTime dEmissao,
                                int nNF, int tpEmis, int cNF, int modelo, int cSite,
                                TFonteAleatoria& fonte) {
  // Both -1 and 0 ask for a drawn code; anything below -1 writes zeros without drawing.
  if (cNF == -1) cNF = 0;
  if (cNF == 0)
    cNF = SortearCodigoNumerico(nNF, 8, fonte);
  else if (cNF < -1)
    cNF = 0;

  std::string chave;
  chave.reserve(44);
  chave += Campo(cUF, 2);
  chave += dEmissao.Format("yymm");
  // An 11-digit CPF gets three zeros in front and so lands on positions 10-20, where
  // ParteEmitenteDaChave looks for it.
  chave += PadEsquerda(MaiusculasAscii(SomenteLetrasENumeros(CNPJCPF)), 14, '0');
  chave += Campo(modelo, 2);
  chave += Campo(serie, 3);
  chave += Campo(nNF, 9);
  chave += Campo(tpEmis, 1);
  // With a site digit the code shrinks to seven places, so both branches add eight characters.
  if (cSite == -1) {
    chave += Campo(cNF, 8);
  } else {
    chave += Campo(cSite, 1);
    chave += Campo(cNF, 7);
  }
  // Must come last, since the digit is computed over the 43 characters before it.
  chave += static_cast<char>('0' + DigitoModulo11(chave));
  return chave;
}

std::string CaracteresDaChave(std::string_view texto) {
  std::string r;
  r.reserve(44);
  for (const char c : texto) {
    if (EhDigito(c)) {
      r += c;
    } else if (EhLetra(c) && r.size() >= kInicioEmitente && r.size() < kFimEmitente) {
      r += static_cast<char>(c >= 'a' ? c - ('a' - 'A') : c);
    }
  }
  return r;
}

// Leaves digito untouched when the filtered text is not exactly 43 characters.
bool DigitoDaChaveDeAcesso(std::string_view chave43, int& digito) {
  const std::string d = CaracteresDaChave(chave43);
  if (d.size() != 43) return false;
  digito = DigitoModulo11(d);
  return true;
}

bool ConferirChaveDeAcesso(std::string_view chave) {
  try {
    const std::string d = CaracteresDaChave(chave);
    if (d.size() != 44) return false;
    int digito = -1;
    // d[43] is surely a digit here, because the filter admits letters only in positions 7-20.
    if (!DigitoDaChaveDeAcesso(std::string_view(d).substr(0, 43), digito) || digito != d[43] - '0')
      return false;
    if (!ConferirCodigoUF(Inteiro(Trecho(d, 1, 2)))) return false;
    if (!ConferirAnoMes(Trecho(d, 3, 4))) return false;
    const std::string emitente = ParteEmitenteDaChave(d);
    // The length of the emitter part selects the check: 11 characters for a CPF, otherwise CNPJ.
    return emitente.size() == 11 ? CPFConfere(emitente) : CNPJConfere(emitente);
  } catch (const std::exception&) {
    // An exception raised by any check counts as an invalid key, so callers only need to test the
    // result.
    return false;
  }
}

std::string ChaveDeAcessoEmGrupos(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  std::string r;
  // Every character is kept: a trailing group shorter than four is printed as it is.
  for (std::size_t i = 0; i < d.size(); i += 4) {
    r += d.substr(i, 4);
    r += ' ';
  }
  return Trim(r);
}

int ParteUFDaChave(std::string_view chave) {
  return Inteiro(Trecho(CaracteresDaChave(chave), 1, 2));
}

int ParteModeloDaChave(std::string_view chave) { return Inteiro(Trecho(chave, 21, 2)); }

int ParteSerieDaChave(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  const int modelo = Inteiro(Trecho(d, 21, 2));
  // Model 59 carries nine digits in positions 23-31 where the other models have a three-digit
  // series.
  return Inteiro(modelo == 59 ? Trecho(d, 23, 9) : Trecho(d, 23, 3));
}

int ParteTipoEmissaoDaChave(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  // Model 59 keys hold no emission type at position 35, so 0 is returned instead of an unrelated
  // digit.
  if (Inteiro(Trecho(d, 21, 2)) == 59) return 0;
  return Inteiro(Trecho(d, 35, 1));
}

int ParteCodigoDaChave(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  // The code's width depends on the model, but each variant ends at position 43, just before the
  // check digit: 38+6, 37+7 or 36+8.
  switch (Inteiro(Trecho(d, 21, 2))) {
    case 59: return Inteiro(Trecho(d, 38, 6));
    case 62:
    case 66:
    case 99: return Inteiro(Trecho(d, 37, 7));
    default: return Inteiro(Trecho(d, 36, 8));
  }
}

// Takes the last kept character, whatever the length; 0 may therefore mean a real zero, empty text
// or a final letter.
int ParteDigitoDaChave(std::string_view chave) {
  const std::string d = CaracteresDaChave(chave);
  return d.empty() || !EhDigito(d.back()) ? 0 : d.back() - '0';
}

// Chooses between the 11 characters from position 10 and all 14 from position 7, by model,
// emission type and series. A model 58 key with series 920 gives the 11-character form, with
// series 919 the 14-character one.
std::string ParteEmitenteDaChave(std::string_view chave) {
  const auto cpf = [&] { return std::string(Trecho(chave, 10, 11)); };
  const auto cnpj = [&] { return std::string(Trecho(chave, 7, 14)); };
  const int modelo = Inteiro(Trecho(chave, 21, 2));
  const int tpEmis = Inteiro(Trecho(chave, 35, 1));
  const int serie = Inteiro(Trecho(chave, 23, 3));
  switch (modelo) {
    case 55:
    case 65:
      if (tpEmis == 3) return Trecho(chave, 30, 1) == "2" ? cpf() : cnpj();
      return serie >= 910 && serie <= 969 ? cpf() : cnpj();
    case 57: return tpEmis == 3 ? cpf() : cnpj();
    case 58: return serie >= 920 && serie <= 969 ? cpf() : cnpj();
    default: return std::string(Trecho(CaracteresDaChave(chave), 7, 14));
  }
}

std::string MascararNumeroDocumento(std::string_view numero) {
  // Padding to nine first guarantees the three slices exist: "1234" becomes "000.001.234".
  const std::string n = PadEsquerda(Trim(numero), 9, '0');
  return n.substr(0, 3) + "." + n.substr(3, 3) + "." + n.substr(6, 3);
}

std::string InteiroComZeros(std::int64_t valor, int largura) {
  const std::string t = FormatarInteiro(valor);
  // Clamped before the cast, since a negative width would turn into a huge size.
  if (largura < 0) largura = 0;
  const auto l = static_cast<std::size_t>(largura);
  // Unlike Campo, an overlong number keeps its last digits: 12345 in width 3 gives "345".
  if (t.size() > l) return t.substr(t.size() - l);
  return std::string(l - t.size(), '0') + t;
}

std::string AjustarNumeroEndereco(bool ajustar, std::string_view numero) {
  std::string n = Trim(numero);
  // Only purely numeric text of one or two digits is padded, "7" to "007" and "12" to "012"; "S/N"
  // comes back merely trimmed.
  if (ajustar && SaoSomenteNumeros(n)) {
    if (n.size() == 1) n = "00" + n;
    else if (n.size() == 2) n = "0" + n;
  }
  return n;
}

}  // namespace zelt
