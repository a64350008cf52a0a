// fiscal/model/zelt_validador.hpp
// TZeltValidador: checks and formats the Brazilian identification numbers a fiscal document
// carries (CPF, CNPJ, state registration, CEP, UF, PIS, SUFRAMA, GTIN and its GS1 prefix,
// cheque, payment card, RENAVAM, CNH, e-mail, CAEPF, vehicle plate, CNS), the weighted-sum
// check-digit calculator TZeltCalcDigito, and the one-call checks ConferirCPF and siblings.
//
// Every check reports through one Portuguese message: empty means valid.
//   ConferirCPF("123.456.789-09")   // ""
//   ConferirCPF("111.111.111-11")   // "CPF inválido !"
//   DigitoVerificadorMod11("261533", 2, 9)   // "9"
// The validator owns its calculator (Modulo). Invalid values raise only with RaiseExcept set
// (EZeltException carrying the message, after OnMsgErro); a kind outside the enumeration
// always raises "Tipo de documento informado inválido!". The free functions never raise for
// invalid values and share nothing but constant tables.
// The display masks are in mascaras.hpp, the state-registration rule and masks in
// inscricao_estadual.hpp; both are included here so this header offers the whole unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fiscal/model/inscricao_estadual.hpp"
#include "fiscal/model/mascaras.hpp"

namespace zelt {

enum class TZeltValTipoDocto : std::uint8_t {
  docCPF, docCNPJ, docUF, docInscEst, docNumCheque, docPIS, docCEP, docCartaoCredito,
  docSuframa, docGTIN, docRenavam, docEmail, docCNH, docPrefixoGTIN, docCAEPF,
  docPlacaMercosul, docCNS
};

// How the check digit follows from the weighted sum.
//   frModulo11:    r = sum mod 11; digit 11 - r, or 0 when r < 2
//   frModulo10PIS: r = sum mod 11; digit 11 - r, where 10 and 11 become 0
//   frModulo10:    each product above 9 counts as the sum of its first two digits;
//                  r = sum mod 10; digit 10 - r, where 10 becomes 0
enum class TZeltCalcDigFormula : std::uint8_t { frModulo11, frModulo10PIS, frModulo10 };

// Weighted-sum check digit. Characters are weighed from the rightmost leftwards, the value of
// a character being its code minus 48 (digits 0-9, capitals 17-42), with multipliers cycling
// from MultiplicadorInicial to MultiplicadorFinal (growing, or shrinking when Final < Inicial).
//   TZeltCalcDigito c; c.Documento = "261533"; c.Calcular();  // weights 2,3,4,5,6,7
//   c.DigitoFinal()   // 9
class TZeltCalcDigito {
 public:
  std::string Documento;
  std::int32_t MultiplicadorInicial = 2;
  std::int32_t MultiplicadorFinal = 9;
  // Starting multiplier when it lies within [Inicial, Final]; otherwise Inicial starts.
  std::int32_t MultiplicadorAtual = 0;
  TZeltCalcDigFormula FormulaDigito = TZeltCalcDigFormula::frModulo11;

  // Multipliers 2 to 9, starting multiplier unset, frModulo11; Documento is kept.
  void CalculoPadrao();
  void Calcular();

  std::int32_t DigitoFinal() const { return FDigitoFinal; }
  std::int32_t ModuloFinal() const { return FModuloFinal; }
  // 64 bits wide so that no text, however long or odd, can overflow the sum.
  std::int64_t SomaDigitos() const { return FSomaDigitos; }

 private:
  std::int32_t FDigitoFinal = 0;
  std::int32_t FModuloFinal = 0;
  std::int64_t FSomaDigitos = 0;
};

// Event called with the message of an invalid value.
using TZeltValidadorMsg = std::function<void(const std::string&)>;

// One document number, its kind and a few switches.
//   TZeltValidador v;
//   v.TipoDocto = TZeltValTipoDocto::docCEP;
//   v.Complemento = "SP";
//   v.SetDocumento("01310-100");
//   v.Validar();     // true
//   v.Formatar();    // "01310-100"
// Life cycle: MsgErro is empty after construction, "Função Validar não foi chamada" after
// Documento changes, and the outcome of the last Validar afterwards. Writing the same
// Documento again changes nothing. DoctoValidado follows every change of Documento and every
// Validar (a rule that pads leaves the padded value there); DigitoCalculado is emptied by both
// and set by the rules that compute a digit. Settings take effect at the next Validar.
class TZeltValidador {
 public:
  TZeltValidador() = default;

  TZeltValTipoDocto TipoDocto = TZeltValTipoDocto::docCPF;
  // UF for docInscEst (required) and docCEP (optional); the CEP rule stores it trimmed.
  std::string Complemento;
  // Append the computed check digit to a check-digit failure message.
  bool ExibeDigitoCorreto = false;
  // Characters removed from Documento before checking (not for docEmail).
  std::string IgnorarChar = "./-";
  // Left-pad with "0" to the kind's length, or keep its first characters when longer.
  bool AjustarTamanho = false;
  bool PermiteVazio = false;
  bool RaiseExcept = false;
  TZeltValidadorMsg OnMsgErro;

  const std::string& Documento() const { return FDocumento; }
  void SetDocumento(std::string_view valor);
  const std::string& DoctoValidado() const { return FDoctoValidado; }
  const std::string& MsgErro() const { return FMsgErro; }
  const std::string& DigitoCalculado() const { return FDigitoCalculado; }
  TZeltCalcDigito& Modulo() { return FModulo; }

  // Checks Documento by TipoDocto; true when valid. Fills MsgErro, DoctoValidado and
  // DigitoCalculado; calls OnMsgErro, then raises with RaiseExcept, when invalid.
  bool Validar();
  // The normalised Documento in its display form; never validates.
  std::string Formatar() const;

 private:
  std::string Normalizar(std::string_view valor) const;
  std::string Ajustado(std::string_view valor, std::size_t largura) const;
  void SufixoDigito(std::string_view sufixo);

  void ValidarCPF();
  void ValidarCNPJ();
  void ValidarUF();
  void ValidarInscEst();
  void ValidarCheque();
  void ValidarPIS();
  void ValidarCEP();
  void ValidarCartao();
  void ValidarSuframa();
  void ValidarGTIN();
  void ValidarRenavam();
  void ValidarEmail();
  void ValidarCNH();
  void ValidarPrefixoGTIN();
  void ValidarCAEPF();
  void ValidarPlaca();
  void ValidarCNS();

  std::string FDocumento;
  std::string FDoctoValidado;
  std::string FMsgErro;
  std::string FDigitoCalculado;
  TZeltCalcDigito FModulo;
};

// A temporary validator (RaiseExcept and PermiteVazio off, other settings at their defaults)
// checks valor; the result is empty when valid, else its message.
std::string ConferirDocumento(TZeltValTipoDocto tipo, std::string_view valor,
                              std::string_view complemento = {});
std::string ConferirCPF(std::string_view valor);
std::string ConferirCNPJ(std::string_view valor);
std::string ConferirInscricaoEstadual(std::string_view valor, std::string_view uf);
std::string ConferirGTIN(std::string_view valor);
std::string ConferirPrefixoGTIN(std::string_view valor);
// By the count of digits of valor (other characters dropped only for counting): more than 11
// checks it as a CNPJ, otherwise as a CPF.
std::string ConferirCNPJouCPF(std::string_view valor);

// Modulo-11 check digit of digitos with the given multipliers, as decimal text.
//   DigitoVerificadorMod11("261533", 9, 2)  // weights 9,8,...,2 from the right, restarting at 9
std::string DigitoVerificadorMod11(std::string_view digitos, std::int32_t multiplicadorInicial,
                                   std::int32_t multiplicadorFinal);

}  // namespace zelt
