// fiscal/model/chave_acesso.hpp
// The 44-character access key of a fiscal document: building it, its check digit, its parts, its
// printed form, and the random numeric code (cNF) that goes into it.
//   MontarChaveDeAcesso(35, "12.345.678/0001-95", 1, TDateTime::EncodeDate(2024, 5, 6), 123, 1,
//                       12345678, 65)   // "35240512345678000195650010000001231123456789"
//   ChaveDeAcessoEmGrupos(chave)        // "3524 0512 ... 678d": 11 groups of four
//   ParteCodigoDaChave(chave)           // 12345678
// Layout: cUF(2) AAMM(4) CNPJ/CPF(14) mod(2) serie(3) nNF(9) tpEmis(1) cNF(8) cDV(1); model 59
// keeps its series in 23-31 and its code in 38-43, models 62, 66 and 99 their code in 37-43.
// An alphanumeric CNPJ keeps its letters in positions 7-20, the only place a key holds letters:
//   MontarChaveDeAcesso(35, "12.ABC.345/01DE-35", 1, TDateTime::EncodeDate(2024, 5, 6), 123, 1,
//                       12345678, 65)   // "35240512ABC34501DE35650010000001231123456789"
// and the check digit weighs each character by its code minus 48, as the CNPJ's own digits do,
// so a key of digits only is what it always was.
// The numeric code is drawn from the operating system's secure random source (getrandom), never
// from a clock-seeded generator; tests pass their own TFonteAleatoria. Nothing here raises except
// a failing random source (EZeltDFeException).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/datetime.hpp"

namespace zelt {

// A source of uniformly distributed 32-bit numbers.
class TFonteAleatoria {
 public:
  virtual ~TFonteAleatoria() = default;
  virtual std::uint32_t Sortear() = 0;
};

// The operating system's secure random source (getrandom(2)); process-wide, without state.
TFonteAleatoria& FonteAleatoriaDoSistema();

// The key of a document. cNF -1 or 0 draws a fresh code (SortearCodigoNumerico with 8
// digits); a cNF below -1 gives the code 0. cSite -1: no site code, the code takes 8 digits;
// otherwise the one-digit site code and the code in 7. Each number is left-padded with "0" to
// its width (a longer one keeps its first digits); the CNPJ/CPF keeps its letters (in capitals)
// and digits, left-padded with "0" to 14.
std::string MontarChaveDeAcesso(int cUF, std::string_view CNPJCPF, int serie, TDateTime dEmissao,
                                int nNF, int tpEmis, int cNF, int modelo, int cSite = -1,
                                TFonteAleatoria& fonte = FonteAleatoriaDoSistema());

// The characters of the key that a text holds: every digit, and the letters (in capitals) that
// fall in positions 7-20, where an alphanumeric CNPJ stands; everything else is dropped.
// So a prefix ("NFe"), blanks and punctuation fall away, and a text without letters in the
// emitter's positions reads as its digits alone.
//   CaracteresDaChave("NFe 3524 0512 AB34 ...")   // "35240512AB34..."
//   CaracteresDaChave("3524-nfe.xml")              // "3524"
std::string CaracteresDaChave(std::string_view texto);

// The modulo-11 check digit of exactly 43 key characters (CaracteresDaChave first); false
// otherwise.
bool DigitoDaChaveDeAcesso(std::string_view chave43, int& digito);

// True for 44 key characters (CaracteresDaChave, so "NFe3524..." and grouped keys pass) whose
// check digit, state code, year-month and emitter CNPJ or CPF are valid.
bool ConferirChaveDeAcesso(std::string_view chave);

// The key characters in groups of four joined by one blank ("3524 0512 ...").
std::string ChaveDeAcessoEmGrupos(std::string_view chave);

// Parts of a key. UF, series, emission type, code and digit read the key characters of the text
// and give 0 for an unreadable part; model and emitter read the text as given.
int ParteUFDaChave(std::string_view chave);
int ParteModeloDaChave(std::string_view chave);
int ParteSerieDaChave(std::string_view chave);
int ParteTipoEmissaoDaChave(std::string_view chave);
int ParteCodigoDaChave(std::string_view chave);
int ParteDigitoDaChave(std::string_view chave);
// The emitter's CNPJ (positions 7-20) or CPF (10-20): a CPF for models 55/65 with emission
// type 3 and position 30 = 2, or with any other type and series 910-969; for model 57 with
// emission type 3; for model 58 with series 920-969.
std::string ParteEmitenteDaChave(std::string_view chave);

// A numeric code of `digitos` digits, drawn until CodigoNumericoAceito accepts it.
int SortearCodigoNumerico(int nNF, int digitos, TFonteAleatoria& fonte = FonteAleatoriaDoSistema());
// False when the code equals the document number or one of the banned codes of that length
// (8: 0, 11111111 ... 99999999, 12345678, 23456789 ... 90123456, 1234567; 7: likewise).
bool CodigoNumericoAceito(int codigo, int nNF, int digitos);

// "000.000.123" of "123": left-padded with "0" to 9 (a longer text keeps its first 9).
std::string MascararNumeroDocumento(std::string_view numero);
// The decimal text left-padded with "0" to width; a longer text keeps its last width characters.
std::string InteiroComZeros(std::int64_t valor, int largura);
// The trimmed number of an address; with ajustar, "7" -> "007" and "12" -> "012" (digits only).
std::string AjustarNumeroEndereco(bool ajustar, std::string_view numero);

}  // namespace zelt
