// fiscal/model/inscricao_estadual.cpp
// State-registration rules as data, checked by one engine.
//
// A rule lays the IE right-aligned into 14 positions (blanks on the left). Its pattern gives,
// per position from the left of the IE, what the character must be:
//   "0-9" a digit; "DVX"/"DVY" a digit that is the stated first/second check digit;
//   "1,7,8,9" one of the listed characters; "1-9" a character within the range;
//   any other text exactly that character. "0-9x6" repeats an element six times.
// Check digits weigh the 14 positions with one of 14 fixed weight rows (weight k applies to the
// k-th position from the right) and turn the sum into a digit by their flags:
//   "A" adds the tens of every product, "B" multiplies the sum by 10, "C" adds
//   5 + 4 x (the value for 11) (only the first of A, B, C present applies);
//   "E" takes modulus - remainder, otherwise the remainder itself is the digit.
// A computed 10 becomes the rule's value for 10, an 11 its value for 11.
#include "fiscal/model/inscricao_estadual.hpp"

#include <array>
#include <cstdint>

#include "fiscal/model/mascaras.hpp"
#include "fiscal/model/validador_texto.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

constexpr std::size_t kPosicoes = 14;

// Weight rows 1 to 14; weight k (k = 1 first) applies to the k-th position from the right.
constexpr std::int32_t kPesos[14][kPosicoes] = {
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},
    {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5},
    {2, 0, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5, 6},
    {0, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 0, 0, 8, 9, 0, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5},
    {0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 8},
    {0, 0, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7},
    {0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 1, 2, 1, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 0},
    {0, 0, 0, 0, 10, 8, 7, 6, 5, 4, 3, 1, 0, 0},
    {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 2, 3, 0, 0},
    {0, 0, 2, 3, 4, 5, 6, 7, 8, 3, 4, 5, 6, 7},
};

struct TDigitoIE {
  std::string_view flags;
  std::int32_t modulo = 0;
  std::int32_t linha = 0;  // 0: no such digit
};

enum class TQuando : std::uint8_t {
  Sempre,       // the UF's only row
  Tamanho,      // the value has exactly `tamanhoQuando` characters
  ComecaComP,   // the value starts with "P"
  Senao,        // none of the UF's earlier rows applied
};

struct TRegraIE {
  std::string_view uf;
  TQuando quando;
  std::size_t tamanhoQuando;
  std::size_t tamanho;
  std::string_view padrao;
  TDigitoIE dvx;
  TDigitoIE dvy;
  std::int32_t valor10;
  std::int32_t valor11;
};

constexpr TDigitoIE kE11_1{"E", 11, 1};
constexpr TDigitoIE kNenhum{"", 0, 0};

constexpr TRegraIE kRegras[] = {
    {"AC", TQuando::Tamanho, 9, 9, "0 1 0-9x6 DVX", kE11_1, kNenhum, 0, 0},
    {"AC", TQuando::Senao, 0, 13, "0 1 0-9x9 DVX DVY", {"E", 11, 2}, kE11_1, 0, 0},
    {"AL", TQuando::Sempre, 0, 9, "2 4 0-9x6 DVX", {"BD", 11, 1}, kNenhum, 0, 0},
    {"AP", TQuando::Sempre, 0, 9, "0 3 0-9x6 DVX", {"CE", 11, 1}, kNenhum, 0, 0},
    {"AM", TQuando::Sempre, 0, 9, "0-9x8 DVX", kE11_1, kNenhum, 0, 0},
    {"BA", TQuando::Sempre, 0, 9, "0-9x7 DVY DVX", {"E", 11, 2}, {"E", 11, 3}, 0, 0},
    {"CE", TQuando::Sempre, 0, 9, "0 0-9x7 DVX", kE11_1, kNenhum, 0, 0},
    {"DF", TQuando::Sempre, 0, 13, "0 7,8 0-9x9 DVX DVY", {"E", 11, 2}, kE11_1, 0, 0},
    {"ES", TQuando::Sempre, 0, 9, "0-9x8 DVX", kE11_1, kNenhum, 0, 0},
    {"GO", TQuando::Sempre, 0, 9, "1,2 0-9x7 DVX", kE11_1, kNenhum, 0, 0},
    {"MA", TQuando::Sempre, 0, 9, "1 2 0-9x6 DVX", kE11_1, kNenhum, 0, 0},
    {"MT", TQuando::Sempre, 0, 11, "0-9x10 DVX", kE11_1, kNenhum, 0, 0},
    {"MS", TQuando::Sempre, 0, 9, "2 8 0-9x6 DVX", kE11_1, kNenhum, 0, 0},
    {"MG", TQuando::Sempre, 0, 13, "0-9x11 DVX DVY", {"AE", 10, 10}, {"E", 11, 11}, 0, 0},
    {"PA", TQuando::Sempre, 0, 9, "1,7 5,6,7,8,9 0-9x6 DVX", kE11_1, kNenhum, 0, 0},
    {"PB", TQuando::Sempre, 0, 9, "1 6 0-9x6 DVX", kE11_1, kNenhum, 0, 0},
    {"PR", TQuando::Sempre, 0, 10, "0-9x8 DVX DVY", {"E", 11, 9}, {"E", 11, 8}, 0, 0},
    {"PE", TQuando::Tamanho, 14, 14, "1 8 1-9 0-9x10 DVX", {"E", 11, 7}, kNenhum, 0, 1},
    {"PE", TQuando::Senao, 0, 9, "0-9x7 DVX DVY", {"E", 11, 14}, kE11_1, 0, 0},
    {"PI", TQuando::Sempre, 0, 9, "1 9 0-9x6 DVX", kE11_1, kNenhum, 0, 0},
    {"RJ", TQuando::Sempre, 0, 8, "1,7,8,9 0-9x6 DVX", {"E", 11, 8}, kNenhum, 0, 0},
    {"RN", TQuando::Tamanho, 9, 9, "2 0 0-9x6 DVX", {"BD", 11, 1}, kNenhum, 0, 0},
    {"RN", TQuando::Senao, 0, 10, "2 0 0-9x7 DVX", {"BD", 11, 11}, kNenhum, 0, 0},
    {"RS", TQuando::Sempre, 0, 10, "0-9x9 DVX", kE11_1, kNenhum, 0, 0},
    {"RO", TQuando::Tamanho, 9, 9, "1-9 0-9x7 DVX", {"E", 11, 4}, kNenhum, 0, 1},
    {"RO", TQuando::Senao, 0, 14, "0-9x13 DVX", kE11_1, kNenhum, 0, 1},
    {"RR", TQuando::Sempre, 0, 9, "2 4 0-9x6 DVX", {"D", 9, 5}, kNenhum, 0, 0},
    {"SC", TQuando::Sempre, 0, 9, "0-9x8 DVX", kE11_1, kNenhum, 0, 0},
    {"SE", TQuando::Sempre, 0, 9, "0-9x8 DVX", kE11_1, kNenhum, 0, 0},
    {"SP", TQuando::ComecaComP, 0, 13, "P 0-9x8 DVX 0-9x3", {"D", 11, 12}, kNenhum, 0, 0},
    {"SP", TQuando::Senao, 0, 12, "0-9x8 DVX 0-9x2 DVY", {"D", 11, 12}, {"D", 11, 13}, 0, 0},
    {"TO", TQuando::Tamanho, 11, 11, "2 9 0,9 1,2,3,9 0-9x6 DVX", {"E", 11, 6}, kNenhum, 0, 0},
    {"TO", TQuando::Senao, 0, 9, "0-9x8 DVX", kE11_1, kNenhum, 0, 0},
};

// The rule as one check uses it: a copy of its row that the UF's preparation may change.
struct TRegraAtiva {
  std::size_t tamanho = 0;
  std::string_view padrao;
  TDigitoIE dvx{"E", 11, 1};
  TDigitoIE dvy = kNenhum;
  std::int32_t valor10 = 0;
  std::int32_t valor11 = 0;
};

const TRegraIE* RegraDaUF(std::string_view uf, std::string_view valor) {
  for (const auto& r : kRegras) {
    if (r.uf != uf) continue;
    switch (r.quando) {
      case TQuando::Sempre:
      case TQuando::Senao: return &r;
      case TQuando::Tamanho:
        if (valor.size() == r.tamanhoQuando) return &r;
        break;
      case TQuando::ComecaComP:
        if (!valor.empty() && valor.front() == 'P') return &r;
        break;
    }
  }
  return nullptr;
}

// ---- Preparation steps of the UFs that need one ----

// Amapá: the digit's constant depends on the range the number lies in.
void PrepararAP(std::string& valor, TRegraAtiva& r, std::string&) {
  if (valor < "030170010") return;  // "CE" with 11 -> 0: the sum receives 5
  if (valor <= "030190229")
    r.valor11 = 1;  // the sum receives 9
  else
    r.dvx.flags = "E";
}

// Bahia: 8-digit numbers are the older form of the 9-digit one; the second digit tells the
// modulus of both check digits.
void PrepararBA(std::string& valor, TRegraAtiva& r, std::string&) {
  if (valor.size() < 9) valor = PadEsquerda(valor, 9, '0');
  const std::string_view modulo10 = "0123458";
  const std::int32_t m = (modulo10.find(valor[1]) != std::string_view::npos) ? 10 : 11;
  r.dvx.modulo = m;
  r.dvy.modulo = m;
}

// Goiás: a prefix outside 10, 11, 20-29 is reported unless a later test fails; one range
// takes 1 for a computed 10.
void PrepararGO(std::string& valor, TRegraAtiva& r, std::string& msg) {
  std::int32_t prefixo = 0;
  if (validador::EhDigito(valor[0]) && validador::EhDigito(valor[1]))
    prefixo = (valor[0] - '0') * 10 + (valor[1] - '0');
  if (!(prefixo == 10 || prefixo == 11 || (prefixo >= 20 && prefixo <= 29)))
    msg = "Prefixo IE Inválido 10 ou 11 / 20 a 29";
  if (valor >= "101031050" && valor <= "101199979") r.valor10 = 1;
}

// Mato Grosso: 9-digit numbers carry two implicit leading zeros.
void PrepararMT(std::string& valor, TRegraAtiva&, std::string&) {
  if (valor.size() == 9) valor = PadEsquerda(valor, 11, '0');
}

struct TPreparacao {
  std::string_view uf;
  void (*preparar)(std::string&, TRegraAtiva&, std::string&);
};

constexpr TPreparacao kPreparacoes[] = {
    {"AP", PrepararAP}, {"BA", PrepararBA}, {"GO", PrepararGO}, {"MT", PrepararMT}};

// ---- Engine ----

// Expands "0 1 0-9x6 DVX" into its elements, right-aligned in the 14 positions.
std::array<std::string_view, kPosicoes> ExpandirPadrao(std::string_view padrao,
                                                       std::size_t tamanho) {
  std::array<std::string_view, kPosicoes> elementos{};
  std::size_t pos = kPosicoes - tamanho;
  std::size_t i = 0;
  while (i < padrao.size() && pos < kPosicoes) {
    std::size_t fim = padrao.find(' ', i);
    if (fim == std::string_view::npos) fim = padrao.size();
    std::string_view token = padrao.substr(i, fim - i);
    i = fim + 1;
    std::size_t vezes = 1;
    if (const auto x = token.find('x'); x != std::string_view::npos) {
      vezes = static_cast<std::size_t>(LerInteiroDef(token.substr(x + 1), 1));
      token = token.substr(0, x);
    }
    for (std::size_t v = 0; v < vezes && pos < kPosicoes; ++v) elementos[pos++] = token;
  }
  return elementos;
}

bool ConfereElemento(std::string_view elemento, char c) {
  if (elemento.empty()) return c == ' ';
  if (elemento == "0-9" || elemento == "DVX" || elemento == "DVY") return validador::EhDigito(c);
  if (elemento.find(',') != std::string_view::npos)
    return elemento.find(c) != std::string_view::npos;
  if (elemento.size() == 3 && elemento[1] == '-') return c >= elemento[0] && c <= elemento[2];
  return c == elemento[0];
}

std::int32_t CalcularDigito(const std::string& posicoes, const TDigitoIE& dv,
                            const TRegraAtiva& r) {
  const auto& pesos = kPesos[dv.linha - 1];
  std::int64_t soma = 0;
  std::int64_t dezenas = 0;
  for (std::size_t k = 1; k <= kPosicoes; ++k) {
    const char c = posicoes[kPosicoes - k];
    if (!validador::EhDigito(c)) continue;
    const std::int64_t produto = static_cast<std::int64_t>(c - '0') * pesos[k - 1];
    soma += produto;
    dezenas += produto / 10;
  }
  const auto tem = [&](char f) { return dv.flags.find(f) != std::string_view::npos; };
  if (tem('A'))
    soma += dezenas;
  else if (tem('B'))
    soma *= 10;
  else if (tem('C'))
    soma += 5 + 4 * r.valor11;
  const auto resto = static_cast<std::int32_t>(soma % dv.modulo);
  std::int32_t digito = tem('E') ? dv.modulo - resto : resto;
  if (digito == 10)
    digito = r.valor10;
  else if (digito == 11)
    digito = r.valor11;
  return digito;
}

std::string TextoTamanhoInvalido(std::size_t esperado, std::size_t digitado) {
  return "Tamanho inválido: Esperado " + FormatarInteiro(static_cast<std::int64_t>(esperado)) +
         " caracteres, mas foram digitados somente " +
         FormatarInteiro(static_cast<std::int64_t>(digitado)) + " caracteres.";
}

}  // namespace

TResultadoIE RegraInscricaoEstadual(std::string& docto, std::string_view uf,
                                    bool ajustarTamanho, bool exibeDigitoCorreto) {
  TResultadoIE res;
  if (MaiusculasAscii(Trim(docto)) == "ISENTO") return res;
  if (uf.empty()) {
    res.MsgErro = "Informe a UF no campo Complemento";
    return res;
  }
  if (!validador::UFNaLista(uf)) {
    res.MsgErro = "UF inválido: " + std::string(uf);
    return res;
  }
  bool caracteresOk = docto.size() >= 2 && (validador::EhDigito(docto[0]) || docto[0] == 'P');
  for (std::size_t i = 1; caracteresOk && i < docto.size(); ++i)
    caracteresOk = validador::EhDigito(docto[i]);
  if (!caracteresOk) {
    res.MsgErro = "Caracteres inválidos na Inscrição Estadual";
    return res;
  }

  TRegraAtiva r;
  if (const TRegraIE* regra = RegraDaUF(uf, docto)) {
    r.tamanho = regra->tamanho;
    r.padrao = regra->padrao;
    r.dvx = regra->dvx;
    r.dvy = regra->dvy;
    r.valor10 = regra->valor10;
    r.valor11 = regra->valor11;
  }
  std::string msg;
  for (const auto& p : kPreparacoes)
    if (p.uf == uf) p.preparar(docto, r, msg);

  // A UF without a rule ("EX") has no length to adjust to: keep the value as typed.
  if (ajustarTamanho && r.tamanho > 0) docto = PadEsquerda(docto, r.tamanho, '0');

  if (r.tamanho < 1 || docto.size() != r.tamanho) {
    msg = TextoTamanhoInvalido(r.tamanho, docto.size());
  } else {
    const std::string posicoes = std::string(kPosicoes - docto.size(), ' ') + docto;
    const auto padrao = ExpandirPadrao(r.padrao, r.tamanho);
    std::int32_t dvxInformado = -1;
    std::int32_t dvyInformado = -1;
    bool padraoOk = true;
    for (std::size_t j = 0; j < kPosicoes; ++j) {
      if (!ConfereElemento(padrao[j], posicoes[j])) {
        // Counted from the left of the IE, not of the 14 positions.
        const auto posicao = static_cast<std::int64_t>(r.tamanho + j + 1) - 14;
        msg = "Dígito " + FormatarInteiro(posicao) + " deveria ser " + std::string(padrao[j]) +
              " ";
        padraoOk = false;
        break;
      }
      if (padrao[j] == "DVX") dvxInformado = posicoes[j] - '0';
      if (padrao[j] == "DVY") dvyInformado = posicoes[j] - '0';
    }
    if (padraoOk) {
      const auto conferir = [&](const TDigitoIE& dv, std::int32_t informado) {
        const std::int32_t digito = CalcularDigito(posicoes, dv, r);
        res.DigitoCalculado = FormatarInteiro(digito);
        if (digito == informado) return true;
        msg = "Dígito verificador inválido.";
        if (exibeDigitoCorreto) msg += ".. Calculado: " + res.DigitoCalculado;
        return false;
      };
      if (conferir(r.dvx, dvxInformado) && r.dvy.linha > 0) conferir(r.dvy, dvyInformado);
    }
  }

  if (!msg.empty()) res.MsgErro = "Insc.Estadual inválida para " + std::string(uf) + " " + msg;
  return res;
}

namespace {

enum class TQuandoMascara : std::uint8_t {
  Sempre,
  MaisDe9,       // more than 9 characters as given
  Exatamente11,  // exactly 11 characters as given
  ComecaComP,    // more than one character, the first a capital "P"
};

struct TMascaraIE {
  std::string_view ufs;  // blank-separated
  TQuandoMascara quando;
  std::string_view mascara;
};

// The first row of the UF whose condition holds gives the mask.
constexpr TMascaraIE kMascaras[] = {
    {"AC", TQuandoMascara::Sempre, "**.***.***/***-**"},
    {"AL AP ES MA PI", TQuandoMascara::Sempre, "*********"},
    {"AM GO MS SE", TQuandoMascara::Sempre, "**.***.***-*"},
    {"BA", TQuandoMascara::Sempre, "*******-**"},
    {"CE PB RR", TQuandoMascara::Sempre, "********-*"},
    {"DF", TQuandoMascara::Sempre, "***********-**"},
    {"MT", TQuandoMascara::Sempre, "**********-*"},
    {"MG", TQuandoMascara::Sempre, "***.***.***/****"},
    {"PA", TQuandoMascara::Sempre, "**-******-*"},
    {"PR", TQuandoMascara::Sempre, "***.*****-**"},
    {"PE", TQuandoMascara::MaisDe9, "**.*.***.*******-*"},
    {"PE", TQuandoMascara::Sempre, "*******-**"},
    {"RJ", TQuandoMascara::Sempre, "**.***.**-*"},
    {"RN", TQuandoMascara::MaisDe9, "**.*.***.***-*"},
    {"RN", TQuandoMascara::Sempre, "**.***.***-*"},
    {"RS", TQuandoMascara::Sempre, "***/*******"},
    {"RO", TQuandoMascara::Sempre, "*************-*"},
    {"SC", TQuandoMascara::Sempre, "***.***.***"},
    {"SP", TQuandoMascara::ComecaComP, "*-********.*/***"},
    {"SP", TQuandoMascara::Sempre, "***.***.***.***"},
    {"TO", TQuandoMascara::Exatamente11, "**.**.******-*"},
    {"TO", TQuandoMascara::Sempre, "**.***.***-*"},
};

bool ListaTemUF(std::string_view ufs, std::string_view uf) {
  for (std::size_t i = 0; i + 2 <= ufs.size(); i += 3)
    if (ufs.substr(i, 2) == uf) return true;
  return false;
}

}  // namespace

std::string MascaraDaInscricaoEstadual(std::string_view ie, std::string_view uf) {
  const std::string sigla = MaiusculasAscii(uf);
  const std::size_t tamanho = ComprimentoTexto(ie);
  for (const auto& m : kMascaras) {
    if (!ListaTemUF(m.ufs, sigla)) continue;
    bool aplica = true;
    switch (m.quando) {
      case TQuandoMascara::Sempre: break;
      case TQuandoMascara::MaisDe9: aplica = tamanho > 9; break;
      case TQuandoMascara::Exatamente11: aplica = tamanho == 11; break;
      case TQuandoMascara::ComecaComP: aplica = tamanho > 1 && ie.front() == 'P'; break;
    }
    if (aplica) return std::string(m.mascara);
  }
  return std::string(tamanho, '*');
}

std::string MascararInscricaoEstadual(std::string_view ie, std::string_view uf) {
  if (MaiusculasAscii(Trim(ie)) == "ISENTO") return std::string(ie);
  return PreencherMascaraNumerica(SomenteLetrasENumeros(ie), MascaraDaInscricaoEstadual(ie, uf));
}

}  // namespace zelt

