// fiscal/model/zelt_validador.cpp
// The document-number validator: normalisation, one rule per kind of document, the
// check-digit calculator and the one-call checks. The state-registration rule is in
// inscricao_estadual.cpp; the CEP and GS1 prefix tables are below, as data.
#include "fiscal/model/zelt_validador.hpp"

#include <array>

#include "fiscal/model/validador_texto.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

using validador::Caracteres;
using validador::CodigoDoCaractere;
using validador::LetrasEDigitos;
using validador::TodosDigitos;

// Eleven equal digits are well formed but never a real CPF or CNH.
constexpr std::string_view kRepetidos =
    "11111111111.22222222222.33333333333.44444444444.55555555555.66666666666.77777777777."
    "88888888888.99999999999.00000000000";

// Pairs a document kind with the words that open its empty-value message; RotuloDoTipo searches
// these rows by kind, so their order is free.
struct TRotuloDocto {
  TZeltValTipoDocto tipo;
  std::string_view rotulo;  // first word of the empty-value message
};

constexpr TRotuloDocto kRotulos[] = {
    {TZeltValTipoDocto::docCPF, "CPF"},
    {TZeltValTipoDocto::docCNPJ, "CNPJ"},
    {TZeltValTipoDocto::docUF, "UF"},
    {TZeltValTipoDocto::docInscEst, "Inscrição Estadual"},
    {TZeltValTipoDocto::docNumCheque, "Número de Cheque"},
    {TZeltValTipoDocto::docPIS, "PIS"},
    {TZeltValTipoDocto::docCEP, "CEP"},
    {TZeltValTipoDocto::docCartaoCredito, "Número de Cartão"},
    {TZeltValTipoDocto::docSuframa, "SUFRAMA"},
    {TZeltValTipoDocto::docGTIN, "GTIN"},
    {TZeltValTipoDocto::docRenavam, "Renavam"},
    {TZeltValTipoDocto::docEmail, "E-Mail"},
    {TZeltValTipoDocto::docCNH, "Carteira Nacional de Habilitação"},
    {TZeltValTipoDocto::docPrefixoGTIN, "Prefixo do Código GTIN"},
    {TZeltValTipoDocto::docCAEPF, "CAEPF"},
    {TZeltValTipoDocto::docPlacaMercosul, "Placa"},
    {TZeltValTipoDocto::docCNS, "Número Cartão Nacional do SUS"},
};

std::string_view RotuloDoTipo(TZeltValTipoDocto tipo) {
  for (const auto& r : kRotulos)
    if (r.tipo == tipo) return r.rotulo;
  // Reached by a kind without a row. In Validar an empty value of such a kind reports "Documento
  // não pode ser vazio." and does not get as far as the switch that throws.
  return "Documento";
}

// CEP ranges per UF, compared as 8-digit texts, in the order tested.
struct TFaixaCEP {
  // Both bounds are inclusive. Comparing as text equals comparing as numbers only because bounds
  // and value all have eight digits, so leading zeros must be kept.
  std::string_view de;
  std::string_view ate;
  std::string_view uf;
};

// A state may own several rows, as AM, DF and GO do, so a search cannot stop at the first row of a
// state. Some numbers lie in no row, e.g. 78950000, and are refused for every state.
constexpr TFaixaCEP kFaixasCEP[] = {
    {"01000000", "19999999", "SP"}, {"20000000", "28999999", "RJ"},
    {"29000000", "29999999", "ES"}, {"30000000", "39999999", "MG"},
    {"40000000", "48999999", "BA"}, {"49000000", "49999999", "SE"},
    {"50000000", "56999999", "PE"}, {"57000000", "57999999", "AL"},
    {"58000000", "58999999", "PB"}, {"59000000", "59999999", "RN"},
    {"60000000", "63999999", "CE"}, {"64000000", "64999999", "PI"},
    {"65000000", "65999999", "MA"}, {"66000000", "68899999", "PA"},
    {"68900000", "68999999", "AP"}, {"69000000", "69299999", "AM"},
    {"69300000", "69399999", "RR"}, {"69400000", "69899999", "AM"},
    {"69900000", "69999999", "AC"}, {"70000000", "72799999", "DF"},
    {"72800000", "72999999", "GO"}, {"73000000", "73699999", "DF"},
    {"73700000", "76799999", "GO"}, {"77000000", "77999999", "TO"},
    {"78000000", "78899999", "MT"}, {"76800000", "76999999", "RO"},
    {"79000000", "79999999", "MS"}, {"80000000", "87999999", "PR"},
    {"88000000", "89999999", "SC"}, {"90000000", "99999999", "RS"},
};

// GS1 prefixes allocated to member organisations and special uses (inclusive ranges), in the
// order tested. A GTIN whose prefix lies in none was never issued.
struct TFaixaGS1 {
  std::int32_t de;
  std::int32_t ate;
};

// The ranges do not overlap, so their order does not change a result. Gaps are meaningful: 140 to
// 199, for instance, appear in no row and make a prefix invalid.
constexpr TFaixaGS1 kFaixasGS1[] = {
    {0, 19},    {20, 29},   {30, 39},   {40, 49},   {50, 59},   {60, 139},  {200, 299},
    {300, 379}, {380, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 389}, {400, 440},
    {450, 459}, {490, 499}, {460, 469}, {470, 470}, {471, 471}, {474, 474}, {475, 475},
    {476, 476}, {477, 477}, {478, 478}, {479, 479}, {480, 480}, {481, 481}, {482, 482},
    {483, 483}, {484, 484}, {485, 485}, {486, 486}, {487, 487}, {488, 488}, {489, 489},
    {500, 509}, {520, 521}, {528, 528}, {529, 529}, {530, 530}, {531, 531}, {535, 535},
    {539, 539}, {540, 549}, {560, 560}, {569, 569}, {570, 579}, {590, 590}, {594, 594},
    {599, 599}, {600, 601}, {603, 603}, {604, 604}, {608, 608}, {609, 609}, {611, 611},
    {613, 613}, {615, 615}, {616, 616}, {618, 618}, {619, 619}, {620, 620}, {621, 621},
    {622, 622}, {623, 623}, {624, 624}, {625, 625}, {626, 626}, {627, 627}, {628, 628},
    {629, 629}, {640, 649}, {690, 699}, {700, 709}, {729, 729}, {730, 739}, {740, 740},
    {741, 741}, {742, 742}, {743, 743}, {744, 744}, {745, 745}, {746, 746}, {750, 750},
    {754, 755}, {759, 759}, {760, 769}, {770, 771}, {773, 773}, {775, 775}, {777, 777},
    {778, 779}, {780, 780}, {784, 784}, {786, 786}, {789, 790}, {800, 839}, {840, 849},
    {850, 850}, {858, 858}, {859, 859}, {860, 860}, {865, 865}, {867, 867}, {868, 869},
    {870, 879}, {880, 880}, {884, 884}, {885, 885}, {888, 888}, {890, 890}, {893, 893},
    {896, 896}, {899, 899}, {900, 919}, {930, 939}, {940, 949}, {950, 950}, {951, 951},
    {955, 955}, {958, 958}, {960, 969}, {977, 977}, {978, 979}, {980, 980}, {981, 984},
    {990, 999},
};
// Guards the row count against an accidental loss or addition; the bounds themselves are not
// checked.
static_assert(std::size(kFaixasGS1) == 127);

// Characters an e-mail address never holds here (blank, accented letters, punctuation).
constexpr std::string_view kProibidosEmail =
    " àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:\\|#$%&*§!()][{}<>˜ˆ´ªº+¹²³";

std::string Digito(std::int64_t d) { return FormatarInteiro(d); }

}  // namespace

// ---- TZeltCalcDigito ----

void TZeltCalcDigito::CalculoPadrao() {
  // Restores weights 2 to 9 under modulo 11 but leaves Documento alone. The current multiplier 0
  // lies outside 2 to 9, which makes Calcular start at the initial one. Callers that need another
  // formula must set it after this call.
  MultiplicadorInicial = 2;
  MultiplicadorFinal = 9;
  MultiplicadorAtual = 0;
  FormulaDigito = TZeltCalcDigFormula::frModulo11;
}

// Weighs the characters from the last to the first, adds the products and derives the digit from
// the remainder. With weights 2 to 9, "12" gives 2*2 + 1*3 = 7, and modulo 11 then gives 11 - 7 =
// 4. The settings are not changed, so a second call with a longer Documento starts from the same
// weight.
void TZeltCalcDigito::Calcular() {
  FSomaDigitos = 0;
  FModuloFinal = 0;
  FDigitoFinal = 0;
  // The current multiplier is the starting weight only when it lies within an ascending range. For
  // a descending range (initial above final) the test cannot hold, so the count starts at the
  // initial multiplier.
  std::int64_t multiplicador =
      (MultiplicadorInicial <= MultiplicadorAtual && MultiplicadorAtual <= MultiplicadorFinal)
          ? MultiplicadorAtual
          : MultiplicadorInicial;
  const auto caracteres = Caracteres(Documento);
  for (auto it = caracteres.rbegin(); it != caracteres.rend(); ++it) {
    // The value is the code point minus 48, so "0" to "9" give 0 to 9 and letters take part too:
    // "A" is 65 - 48 = 17. The CNPJ rule depends on this for numbers with letters.
    const std::int64_t valor = CodigoDoCaractere(*it) - 48;
    std::int64_t produto = valor * multiplicador;
    // Modulo 10 adds the two digits of a product above 9: 7*2 = 14 counts as 1 + 4 = 5. Reading
    // two characters is enough for digits with weights up to 9, whose largest product is 81.
    if (FormulaDigito == TZeltCalcDigFormula::frModulo10 && produto > 9) {
      const std::string t = FormatarInteiro(produto);
      produto = (t[0] - '0') + (t[1] - '0');
    }
    FSomaDigitos += produto;
    // The weights run in a cycle, upwards or downwards. With 2 to 9 the eighth character from the
    // right has weight 9 and the ninth starts again at 2.
    if (MultiplicadorFinal >= MultiplicadorInicial) {
      if (++multiplicador > MultiplicadorFinal) multiplicador = MultiplicadorInicial;
    } else {
      if (--multiplicador < MultiplicadorFinal) multiplicador = MultiplicadorInicial;
    }
  }
  switch (FormulaDigito) {
    case TZeltCalcDigFormula::frModulo11:
      FModuloFinal = static_cast<std::int32_t>(FSomaDigitos % 11);
      // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both become 0.
      FDigitoFinal = (FModuloFinal >= 2) ? 11 - FModuloFinal : 0;
      break;
    case TZeltCalcDigFormula::frModulo10PIS:
      // This formula also divides by 11, despite the 10 in its name. Results 10 and 11 become 0,
      // so for a sum that is not negative the digit equals that of frModulo11.
      FModuloFinal = static_cast<std::int32_t>(FSomaDigitos % 11);
      FDigitoFinal = 11 - FModuloFinal;
      if (FDigitoFinal == 10 || FDigitoFinal == 11) FDigitoFinal = 0;
      break;
    case TZeltCalcDigFormula::frModulo10:
      FModuloFinal = static_cast<std::int32_t>(FSomaDigitos % 10);
      // A sum of 37 leaves 7 and gives 3; a multiple of 10 leaves 0, and the resulting 10 becomes
      // 0.
      FDigitoFinal = 10 - FModuloFinal;
      if (FDigitoFinal == 10) FDigitoFinal = 0;
      break;
  }
}

// ---- TZeltValidador ----

std::string TZeltValidador::Normalizar(std::string_view valor) const {
  // An e-mail keeps its case and punctuation, so IgnorarChar does not apply to it.
  if (TipoDocto == TZeltValTipoDocto::docEmail) return Trim(valor);
  // The comparison is by whole UTF-8 characters, so an ignored accented letter is removed entire
  // and does not damage another one that shares a byte with it.
  const auto ignorar = Caracteres(IgnorarChar);
  std::string r;
  r.reserve(valor.size());
  for (auto c : Caracteres(valor)) {
    bool ignora = false;
    for (auto i : ignorar)
      if (i == c) ignora = true;
    if (!ignora) r += c;
  }
  // Trimming comes last because removing a character can expose a blank: with "-" ignored, "123 -"
  // first becomes "123 " and then "123".
  return Trim(MaiusculasAscii(r));
}

void TZeltValidador::SetDocumento(std::string_view valor) {
  // Setting the same text again keeps the earlier message and digits, even if the kind of document
  // has changed in between; Validar must run again to refresh them.
  if (valor == FDocumento) return;
  FDocumento = valor;
  // Until Validar runs, the message is not empty, so a new value cannot be mistaken for an
  // accepted one.
  FMsgErro = "Função Validar não foi chamada";
  FDigitoCalculado.clear();
  FDoctoValidado = Normalizar(FDocumento);
}

// Restores leading zeros lost when a number was stored as an integer: with AjustarTamanho,
// "1234567890" at width 11 becomes "01234567890".
std::string TZeltValidador::Ajustado(std::string_view valor, std::size_t largura) const {
  return AjustarTamanho ? PadEsquerda(valor, largura, '0') : std::string(valor);
}

// Appends to the message, so a rule must set both FMsgErro and FDigitoCalculado before calling it.
void TZeltValidador::SufixoDigito(std::string_view sufixo) {
  if (ExibeDigitoCorreto) {
    FMsgErro += sufixo;
    FMsgErro += FDigitoCalculado;
  }
}

// Prepares the text, lets one rule judge it and reports the outcome. The rules signal failure
// solely by leaving text in FMsgErro, so it must be cleared first.
bool TZeltValidador::Validar() {
  FMsgErro.clear();
  // Normalised again because TipoDocto or IgnorarChar may have changed since SetDocumento, and
  // because an earlier run may have padded FDoctoValidado.
  FDoctoValidado = Normalizar(FDocumento);
  FDigitoCalculado.clear();

  // Beyond this block the normalised text has at least one character; the cheque, card and GTIN
  // rules count on it when they take size() - 1.
  if (FDoctoValidado.empty()) {
    if (PermiteVazio) return true;
    FMsgErro = std::string(RotuloDoTipo(TipoDocto)) + " não pode ser vazio.";
  }

  if (FMsgErro.empty()) {
    using enum TZeltValTipoDocto;
    switch (TipoDocto) {
      case docCPF: ValidarCPF(); break;
      case docCNPJ: ValidarCNPJ(); break;
      case docUF: ValidarUF(); break;
      case docInscEst: ValidarInscEst(); break;
      case docNumCheque: ValidarCheque(); break;
      case docPIS: ValidarPIS(); break;
      case docCEP: ValidarCEP(); break;
      case docCartaoCredito: ValidarCartao(); break;
      case docSuframa: ValidarSuframa(); break;
      case docGTIN: ValidarGTIN(); break;
      case docRenavam: ValidarRenavam(); break;
      case docEmail: ValidarEmail(); break;
      case docCNH: ValidarCNH(); break;
      case docPrefixoGTIN: ValidarPrefixoGTIN(); break;
      case docCAEPF: ValidarCAEPF(); break;
      case docPlacaMercosul: ValidarPlaca(); break;
      case docCNS: ValidarCNS(); break;
      // An unknown kind raises whatever RaiseExcept says, since it is an error of the caller and
      // not of the document.
      default: throw EZeltException("Tipo de documento informado inválido!");
    }
  }

  if (FMsgErro.empty()) return true;
  // The handler runs before the exception, so it receives the message in both modes.
  if (OnMsgErro) OnMsgErro(FMsgErro);
  if (RaiseExcept) throw EZeltException(FMsgErro);
  return false;
}

// Computes both check digits and compares them with the last two typed. For 111444777 the first
// sum is 162, remainder 8, digit 3; with that 3 appended the sum is 204, remainder 6, digit 5, so
// 11144477735 passes.
void TZeltValidador::ValidarCPF() {
  FDoctoValidado = Ajustado(FDoctoValidado, 11);
  const std::string& d = FDoctoValidado;
  if (d.size() != 11 || !TodosDigitos(d)) {
    FMsgErro = "CPF deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // The dots in kRepetidos keep a match from spanning two groups: eleven digits can be found only
  // as one whole group.
  if (kRepetidos.find(d) != std::string_view::npos) {
    FMsgErro = "CPF inválido !";
    return;
  }
  // A starting multiplier left in Modulo by a caller must not shift the weights.
  FModulo.MultiplicadorInicial = 2;
  // Up to 11 the weights do not wrap: nine digits use 2 to 10 and ten digits use 2 to 11. The
  // standard limit of 9 would give wrong digits.
  FModulo.MultiplicadorFinal = 11;
  FModulo.MultiplicadorAtual = 0;
  FModulo.FormulaDigito = TZeltCalcDigFormula::frModulo11;
  FModulo.Documento = d.substr(0, 9);
  FModulo.Calcular();
  const std::string dv1 = Digito(FModulo.DigitoFinal());
  // The second pass uses the computed first digit, not the typed one, so the pair reported is the
  // right one for the first nine digits.
  FModulo.Documento = d.substr(0, 9) + dv1;
  FModulo.Calcular();
  const std::string dv2 = Digito(FModulo.DigitoFinal());
  FDigitoCalculado = dv1 + dv2;
  if (dv1 != d.substr(9, 1) || dv2 != d.substr(10, 1)) {
    FMsgErro = "CPF inválido.";
    SufixoDigito(".. Dígito calculado: ");
  }
}

void TZeltValidador::ValidarCNPJ() {
  FDoctoValidado = Ajustado(FDoctoValidado, 14);
  const std::string& d = FDoctoValidado;
  // Letters are accepted in the number, and Normalizar has already put them in upper case. The
  // last two positions must still be digits, as they are compared with computed ones.
  if (d.size() != 14 || !LetrasEDigitos(d)) {
    FMsgErro = "CNPJ deve ter 14 dígitos. (Apenas números)";
    return;
  }
  // All zeros would pass the arithmetic, since a zero sum gives the digits 00, so the value is
  // refused by name.
  if (d == "00000000000000") {
    FMsgErro = "CNPJ inválido.";
    return;
  }
  // From the right, twelve characters weigh 2 to 9 and then 2 to 5. For 112223330001 the sum is
  // 102, remainder 3, digit 8; the second sum is 120, remainder 10, digit 1, giving 81.
  FModulo.CalculoPadrao();
  FModulo.Documento = d.substr(0, 12);
  FModulo.Calcular();
  const std::string dv1 = Digito(FModulo.DigitoFinal());
  FModulo.Documento = d.substr(0, 12) + dv1;
  FModulo.Calcular();
  const std::string dv2 = Digito(FModulo.DigitoFinal());
  FDigitoCalculado = dv1 + dv2;
  if (dv1 != d.substr(12, 1) || dv2 != d.substr(13, 1)) {
    FMsgErro = "CNPJ inválido.";
    SufixoDigito(".. Digito calculado: ");
  }
}

void TZeltValidador::ValidarUF() {
  // The list is case-sensitive, but a typed "sp" passes because Normalizar has raised it to "SP".
  if (!validador::UFNaLista(FDoctoValidado)) FMsgErro = "UF inválido: " + FDoctoValidado;
}

void TZeltValidador::ValidarInscEst() {
  // The state comes from Complemento. An empty message from the rule means the registration is
  // accepted.
  TResultadoIE r =
      RegraInscricaoEstadual(FDoctoValidado, Complemento, AjustarTamanho, ExibeDigitoCorreto);
  FMsgErro = std::move(r.MsgErro);
  FDigitoCalculado = std::move(r.DigitoCalculado);
}

void TZeltValidador::ValidarCheque() {
  const std::string& d = FDoctoValidado;
  if (!TodosDigitos(d)) {
    FMsgErro = "Digite apenas os números do Cheque";
    return;
  }
  FModulo.CalculoPadrao();
  // The last digit is the check digit and the rest is the body, whatever the length: for 1236 the
  // body 123 gives 3*2 + 2*3 + 1*4 = 16, remainder 5, digit 6.
  FModulo.Documento = d.substr(0, d.size() - 1);
  FModulo.Calcular();
  FDigitoCalculado = Digito(FModulo.DigitoFinal());
  if (FDigitoCalculado != d.substr(d.size() - 1)) {
    FMsgErro = "Número de Cheque inválido.";
    SufixoDigito(".. Dígito correto: ");
  }
}

void TZeltValidador::ValidarPIS() {
  FDoctoValidado = Ajustado(FDoctoValidado, 11);
  const std::string& d = FDoctoValidado;
  if (d.size() != 11 || !TodosDigitos(d)) {
    FMsgErro = "PIS deve ter 11 dígitos. (Apenas números)";
    return;
  }
  FModulo.CalculoPadrao();
  // Must follow CalculoPadrao, which sets the formula back to frModulo11. The ten digits wrap the
  // weights, so the first one weighs 3: 1000000000 sums to 3 and gives 8.
  FModulo.FormulaDigito = TZeltCalcDigFormula::frModulo10PIS;
  FModulo.Documento = d.substr(0, 10);
  FModulo.Calcular();
  FDigitoCalculado = Digito(FModulo.DigitoFinal());
  if (FDigitoCalculado != d.substr(10, 1)) {
    FMsgErro = "PIS inválido.";
    SufixoDigito(".. Dígito calculado: ");
  }
}

void TZeltValidador::ValidarCEP() {
  FDoctoValidado = Ajustado(Trim(FDoctoValidado), 8);
  const std::string& d = FDoctoValidado;
  if (d.size() != 8 || !TodosDigitos(d)) {
    FMsgErro = "CEP deve ter 8 dígitos. (Apenas números)";
    return;
  }
  // The trimmed state stays in the member after the call. It is not raised to upper case, so "sp"
  // is refused here.
  Complemento = Trim(Complemento);
  if (!Complemento.empty() && !validador::UFNaLista(Complemento)) {
    FMsgErro = "UF inválido: " + Complemento;
    return;
  }
  // Without a state a matching range of any state is enough. 01310100 passes alone or with "SP"
  // but not with "RJ". "EX" is a known abbreviation without a range, so it refuses every CEP.
  for (const auto& f : kFaixasCEP)
    if ((Complemento.empty() || f.uf == Complemento) && d >= f.de && d <= f.ate) return;
  FMsgErro = Complemento.empty() ? "CEP inválido !" : "CEP inválido para " + Complemento + " !";
}

void TZeltValidador::ValidarCartao() {
  const std::string& d = FDoctoValidado;
  if (!TodosDigitos(d)) {
    FMsgErro = "Cartão deve ter apenas Números";
    return;
  }
  // Luhn: from the digit left of the check digit leftwards, weights 2, 1, 2, 1 ...
  std::int32_t soma = 0;
  std::int32_t peso = 2;
  // The loop starts one place left of the check digit, since the decrement happens in the
  // condition. For 79927398713 the body sums to 67 and the digit is 3.
  for (std::size_t i = d.size() - 1; i-- > 0;) {
    const std::int32_t produto = (d[i] - '0') * peso;
    soma += produto / 10 + produto % 10;
    peso = 3 - peso;
  }
  // The outer remainder turns 10 into 0 when the sum is a multiple of 10.
  FDigitoCalculado = Digito((10 - soma % 10) % 10);
  if (FDigitoCalculado != d.substr(d.size() - 1)) {
    FMsgErro = "Numero do Cartão Inválido.";
    SufixoDigito(".. Dígito calculado: ");
  }
}

void TZeltValidador::ValidarSuframa() {
  const std::string& d = FDoctoValidado;
  if (d.size() <= 8 || !TodosDigitos(d)) {
    FMsgErro = "Código SUFRAMA deve ter no mínimo 9 dígitos. (Apenas números)";
    return;
  }
  FModulo.CalculoPadrao();
  // The check digit is the ninth one, not the last one typed. Eight digits use weights 2 to 9
  // without wrapping: 10000000 sums to 9 and gives 2.
  FModulo.Documento = d.substr(0, 8);
  FModulo.Calcular();
  FDigitoCalculado = Digito(FModulo.DigitoFinal());
  if (FDigitoCalculado != d.substr(8, 1)) {
    FMsgErro = "Número SUFRAMA inválido.";
    SufixoDigito(" Dígito calculado: ");
  }
}

void TZeltValidador::ValidarGTIN() {
  const std::string& d = FDoctoValidado;
  if (!TodosDigitos(d)) {
    FMsgErro = "Código GTIN inválido, o código GTIN deve conter somente números.";
    return;
  }
  if (d.size() != 8 && d.size() != 12 && d.size() != 13 && d.size() != 14) {
    FMsgErro = "Código GTIN inválido, o código GTIN deve ter 8, 12, 13 ou 14 caracteres.";
    return;
  }
  // Padding the body to 13 places lines up the weights for the four lengths, so the digit beside
  // the check digit weighs 3. For 12345670 the body 1234567 sums to 60, which gives 0.
  const std::string corpo = PadEsquerda(d.substr(0, d.size() - 1), 13, '0');
  std::int32_t soma = 0;
  for (std::size_t i = 0; i < corpo.size(); ++i)
    soma += (corpo[i] - '0') * ((i % 2 == 0) ? 3 : 1);  // positions 1, 3, ... 13 weigh 3
  FDigitoCalculado = Digito((10 - soma % 10) % 10);
  if (FDigitoCalculado != d.substr(d.size() - 1)) {
    FMsgErro = "Código GTIN inválido.";
    SufixoDigito(" Dígito calculado: ");
  }
}

void TZeltValidador::ValidarRenavam() {
  FDoctoValidado = Ajustado(FDoctoValidado, 11);
  const std::string& d = FDoctoValidado;
  if (d.size() != 11 || !TodosDigitos(d)) {
    FMsgErro = "RENAVAM deve ter 11 dígitos. (Apenas números)";
    return;
  }
  // The weights are fixed from left to right and stored as characters, one for each of the ten
  // digits before the check digit.
  constexpr std::string_view kPesos = "3298765432";
  std::int32_t soma = 0;
  for (std::size_t i = 0; i < 10; ++i) soma += (d[i] - '0') * (kPesos[i] - '0');
  // Multiplying by 10 before the remainder gives the same as 11 minus the remainder: a sum of 2
  // yields 20 % 11 = 9. A result of 10 becomes 0.
  std::int32_t dv = (soma * 10) % 11;
  if (dv == 10) dv = 0;
  FDigitoCalculado = Digito(dv);
  if (FDigitoCalculado != d.substr(10, 1)) {
    FMsgErro = "RENAVAM inválido.";
    SufixoDigito(".. Dígito calculado: ");
  }
}

void TZeltValidador::ValidarEmail() {
  // The address as typed: blanks around it are refused, not trimmed away.
  const std::string& e = FDocumento;
  if (ComprimentoTexto(e) < 8) {
    FMsgErro = "e-mail não pode conter menos do que 8 caracteres!";
    return;
  }
  const auto arroba = e.find('@');
  bool ok = arroba != std::string::npos && e.find('@', arroba + 1) == std::string::npos;
  ok = ok && e.find('.') != std::string::npos && e.find("..") == std::string::npos;
  // Together with the search for "@", this ensures that a character exists on both sides of it.
  // The next line indexes those neighbours and relies on the short circuit, so the order must
  // stay.
  ok = ok && e.front() != '.' && e.front() != '@' && e.back() != '.' && e.back() != '@';
  ok = ok && e[arroba - 1] != '.' && e[arroba + 1] != '.';
  // A dot before the "@" is not enough; the domain needs its own.
  ok = ok && e.find('.', arroba + 1) != std::string::npos;
  if (ok) {
    const auto proibidos = Caracteres(kProibidosEmail);
    for (auto c : Caracteres(e))
      for (auto p : proibidos)
        if (c == p) ok = false;
  }
  if (!ok) FMsgErro = "e-mail inválido!";
}

void TZeltValidador::ValidarCNH() {
  const std::string& d = FDoctoValidado;
  // No padding is done here, so a licence number short of its leading zeros is refused even with
  // AjustarTamanho.
  if (d.size() != 11 || !TodosDigitos(d)) {
    FMsgErro = "C.N.H. deve ter 11 dígitos. (Apenas números)";
    return;
  }
  if (kRepetidos.find(d) != std::string_view::npos) {
    FMsgErro = "C.N.H. não deve conter números repetidos !";
    return;
  }
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
  // The first sum weighs the nine digits 9 down to 1, the second 1 up to 9.
  for (std::int32_t i = 1; i <= 9; ++i) {
    const std::int32_t digito = d[static_cast<std::size_t>(i - 1)] - '0';
    s1 += digito * (10 - i);
    s2 += digito * i;
  }
  const std::int32_t r1 = s1 % 11;
  // A first remainder of 10 makes the first digit 0 and takes 2 from the second. For 100000001
  // both sums are 10, so the digits are 0 and 10 - 2 = 8, and 10000000108 passes.
  const std::int32_t correcao = (r1 == 10) ? -2 : 0;
  const std::int32_t dv1 = (r1 > 9) ? 0 : r1;
  const std::int32_t t = s2 % 11 + correcao;
  // The correction can leave -2 or -1, which 11 brings back into range.
  std::int32_t dv2 = (t >= 0) ? t : t + 11;
  if (dv2 > 9) dv2 = 0;
  if (d[9] - '0' != dv1 || d[10] - '0' != dv2) FMsgErro = "C.N.H. Inválida !!";
}

void TZeltValidador::ValidarPrefixoGTIN() {
  // The check digit is tested first; its message, if there is one, stands and the prefix is not
  // examined.
  ValidarGTIN();
  if (!FMsgErro.empty()) return;
  // At 14 places the prefix of a longer GTIN starts at index 1, after the packaging digit or a
  // padding zero. The GTIN-8 12345670 becomes 00000012345670, and its prefix 123 is read from
  // index 6.
  const std::string gtin = PadEsquerda(Trim(FDoctoValidado), 14, '0');
  // GTIN-8 numbers carry six leading zeros here; their prefix follows them.
  const std::string prefixoTexto =
      (gtin.substr(0, 6) != "000000") ? gtin.substr(1, 3) : gtin.substr(6, 3);
  const auto prefixo = static_cast<std::int32_t>(LerInteiroDef(prefixoTexto, 0));
  for (const auto& f : kFaixasGS1)
    if (prefixo >= f.de && prefixo <= f.ate) return;
  FMsgErro = "Prefixo \"" + FormatarInteiro(prefixo) + "\" do GTIN \"" + FDocumento +
             "\" informado inválido";
}

void TZeltValidador::ValidarCAEPF() {
  FDoctoValidado = Ajustado(FDoctoValidado, 14);
  const std::string& d = FDoctoValidado;
  if (d.size() != 14 || !TodosDigitos(d)) {
    FMsgErro = "CAEPF deve ter 14 dígitos. (Apenas números)";
    return;
  }
  if (d == "00000000000000") {
    FMsgErro = "CAEPF inválido.";
    return;
  }
  FModulo.CalculoPadrao();
  FModulo.Documento = d.substr(0, 12);
  FModulo.Calcular();
  const std::int32_t dv1 = FModulo.DigitoFinal();
  // The second pass takes the raw first digit; the shift by 12 is applied later, to the pair.
  FModulo.Documento = d.substr(0, 12) + Digito(dv1);
  FModulo.Calcular();
  const std::int32_t dv2 = FModulo.DigitoFinal();
  // The pair is raised by 12 modulo 100. For 100000000000 the digits are 6 and 4, so 64 + 12 = 76.
  // A pair of 95 would give 107 and then 7, which is why the result is padded to "07".
  std::int32_t par = dv1 * 10 + dv2 + 12;
  if (par >= 100) par -= 100;
  FDigitoCalculado = PadEsquerda(Digito(par), 2, '0');
  if (FDigitoCalculado != d.substr(12, 2)) {
    FMsgErro = "CAEPF inválido.";
    SufixoDigito(".. Digito calculado: ");
  }
}

void TZeltValidador::ValidarPlaca() {
  const std::string& d = FDoctoValidado;
  // The order of letters and digits is not tested, so both ABC1234 and ABC1D23 pass.
  if (d.size() != 7 || !LetrasEDigitos(d))
    FMsgErro = "Placa deve ter 7 dígitos. (Somente letras e números)";
}

void TZeltValidador::ValidarCNS() {
  FDoctoValidado = Ajustado(FDoctoValidado, 15);
  const std::string& d = FDoctoValidado;
  if (ComprimentoTexto(d) != 15) {
    FMsgErro = "O número do Cartão Nacional do SUS deve ter 15 dígitos";
    return;
  }
  // A first character other than 1, 2, 7, 8 or 9 leaves this false. A short number padded by
  // AjustarTamanho starts with 0 and is therefore refused.
  bool valido = false;
  const char primeiro = d.front();
  if (primeiro == '1' || primeiro == '2') {
    // Definitive card: 11 digits of the PIS/PASEP base, then "000" or "001" and a digit.
    const std::string base = SubTexto(d, 0, 11);
    // The eleven base characters weigh 15 down to 5 from left to right, without wrapping; weights
    // 4 to 1 belong to the last four places.
    FModulo.MultiplicadorInicial = 5;
    FModulo.MultiplicadorFinal = 15;
    FModulo.MultiplicadorAtual = 0;
    FModulo.FormulaDigito = TZeltCalcDigFormula::frModulo11;
    FModulo.Documento = base;
    FModulo.Calcular();
    const std::int64_t soma = FModulo.SomaDigitos();
    // A remainder of 1 would need the digit 10, so "001" is used: its 1 weighs 2, the remainder
    // becomes 3 and the digit 8. Otherwise "000" is used: base 10000000000 sums to 15, remainder
    // 4, digit 7.
    const std::string esperado =
        (soma % 11 == 1) ? base + "001" + Digito(11 - (soma + 2) % 11)
                         : base + "000" + Digito(FModulo.DigitoFinal());
    valido = (d == esperado);
  } else if (primeiro == '7' || primeiro == '8' || primeiro == '9') {
    // Provisional card: the weighted sum of all 15 characters is a multiple of 11.
    FModulo.MultiplicadorInicial = 1;
    // The check digit itself has weight 1 here, so no digit is derived. For 700000000000005 the
    // sum is 7*15 + 5 = 110, a multiple of 11.
    FModulo.MultiplicadorFinal = 15;
    FModulo.MultiplicadorAtual = 0;
    FModulo.FormulaDigito = TZeltCalcDigFormula::frModulo11;
    FModulo.Documento = d;
    FModulo.Calcular();
    valido = FModulo.ModuloFinal() == 0;
  }
  if (!valido) FMsgErro = "O número do Cartão Nacional do SUS informado é inválido!";
}

std::string TZeltValidador::Formatar() const {
  // Works from the typed text and not from FDoctoValidado, so it may be called before Validar, and
  // zeros added by a rule do not appear.
  const std::string d = Normalizar(FDocumento);
  using enum TZeltValTipoDocto;
  switch (TipoDocto) {
    case docCPF: return MascararCPF(d);
    case docCNPJ: return MascararCNPJ(d);
    case docInscEst: return MascararInscricaoEstadual(d, Complemento);
    case docNumCheque: return MascararNumeroCheque(d);
    case docPIS: return MascararPIS(d);
    case docCEP: return MascararCEP(d);
    case docCAEPF: return MascararCAEPF(d);
    case docPlacaMercosul: return MascararPlaca(d);
    // Kinds without a mask return the normalised text.
    default: return d;
  }
}

// ---- One-call checks ----

std::string ConferirDocumento(TZeltValTipoDocto tipo, std::string_view valor,
                              std::string_view complemento) {
  TZeltValidador v;
  // Failures come back as text and empty text means valid; an unknown kind still raises from
  // Validar.
  v.RaiseExcept = false;
  v.PermiteVazio = false;
  // The kind is set before the value because SetDocumento normalises according to it.
  v.TipoDocto = tipo;
  v.SetDocumento(valor);
  v.Complemento = complemento;
  return v.Validar() ? std::string() : v.MsgErro();
}

std::string ConferirCPF(std::string_view valor) {
  return ConferirDocumento(TZeltValTipoDocto::docCPF, valor);
}

std::string ConferirCNPJ(std::string_view valor) {
  return ConferirDocumento(TZeltValTipoDocto::docCNPJ, valor);
}

std::string ConferirInscricaoEstadual(std::string_view valor, std::string_view uf) {
  return ConferirDocumento(TZeltValTipoDocto::docInscEst, valor, uf);
}

std::string ConferirGTIN(std::string_view valor) {
  return ConferirDocumento(TZeltValTipoDocto::docGTIN, valor);
}

std::string ConferirPrefixoGTIN(std::string_view valor) {
  return ConferirDocumento(TZeltValTipoDocto::docPrefixoGTIN, valor);
}

std::string ConferirCNPJouCPF(std::string_view valor) {
  // Punctuation does not count towards the choice: 111.444.777-35 has eleven digits and goes to
  // the CPF rule.
  return SomenteNumeros(valor).size() > 11 ? ConferirCNPJ(valor) : ConferirCPF(valor);
}

// Uses its own calculator, so no earlier settings interfere. An initial multiplier above the final
// one makes the weights run downwards. For "12" with 2 and 9 the result is "4".
std::string DigitoVerificadorMod11(std::string_view digitos, std::int32_t multiplicadorInicial,
                                   std::int32_t multiplicadorFinal) {
  TZeltCalcDigito c;
  c.Documento = digitos;
  c.MultiplicadorInicial = multiplicadorInicial;
  c.MultiplicadorFinal = multiplicadorFinal;
  c.MultiplicadorAtual = 0;
  c.FormulaDigito = TZeltCalcDigFormula::frModulo11;
  c.Calcular();
  return FormatarInteiro(c.DigitoFinal());
}

}  // namespace zelt
