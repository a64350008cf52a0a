// fiscal/model/conferencias.cpp
// The code lists are data in the order the layout publishes them; the checks scan them (at most
// a few hundred integers, cheaper than building sets at start-up).
#include "fiscal/model/conferencias.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "fiscal/model/zelt_validador.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// ConferirCodigoMunicipio also reads this list, for the first two digits of a city code, so a code
// added here admits city codes with that prefix too.
constexpr int kCodigosUF[]{12, 27, 16, 13, 29, 23, 53, 32, 52, 21, 51, 50, 31, 15, 25,
                                         41, 26, 22, 33, 24, 43, 11, 14, 42, 35, 28, 17, 90, 91};
// The count catches a dropped or doubled entry at compile time; it can't catch a mistyped one.
static_assert(std::size(kCodigosUF) == 29);

constexpr std::string_view kSiglasUF[]{
    "AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
    "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO", "EX"};
static_assert(std::size(kSiglasUF) == 28);

// Valid city codes whose check digit does not follow the rule.
constexpr int kExcecoesMunicipio[]{2201919, 2202251, 2201988, 2611533, 3117836,
                                                3152131, 4305871, 5203939, 5203962};
static_assert(std::size(kExcecoesMunicipio) == 9);

// The values are not in ascending order (7560 comes before 175), so a binary search would miss
// entries. Codes below 1000 stand without their leading zero, as in 132.
constexpr int kCodigosPais[]{
    9946, 132,  7560, 175,  230,  370,  400,  418,  434,  477,  531,  590,  639,  647,  655,  698,
    728,  736,  779,  809,  9950, 817,  833,  850,  876,  884,  2291, 906,  973,  990,  981,  1015,
    1058, 1082, 1112, 310,  1155, 1198, 1279, 1457, 1414, 1490, 1511, 1546, 1376, 1538, 7889, 1589,
    1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885, 1830, 1872, 1902, 1937, 1961, 1988, 1953,
    1996, 2003, 2321, 7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461, 2453, 2496, 2518, 7544,
    2534, 2550, 2593, 8702, 2674, 2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050,
    3093, 3131, 3174, 1504, 3379, 3255, 3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654,
    3727, 3697, 3751, 3794, 3832, 3867, 3913, 3999, 1508, 3964, 4030, 4111, 4200, 4235, 4260, 4278,
    4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499, 4502, 4525, 4553, 4588, 4618, 4642, 4677, 3595,
    4723, 4740, 4766, 4774, 4855, 4880, 4885, 4936, 930,  4995, 4901, 5053, 4944, 4952, 4979, 4985,
    5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5487, 5568, 9970, 5665, 5738,
    5754, 5780, 5800, 5452, 5762, 5860, 5894, 5932, 5991, 6033, 6114, 6076, 9903, 6238, 6254, 6289,
    6408, 6475, 6602, 6700, 6750, 6769, 6858, 6781, 6777, 6904, 6912, 6971, 7102, 7153, 6955, 6980,
    6998, 699,  7005, 7200, 7056, 7285, 7358, 7370, 7315, 7447, 7480, 7501, 7595, 7600, 7641, 7676,
    7706, 7722, 7765, 7803, 7919, 7820, 7951, 8001, 8109, 8052, 8150, 8206, 8230, 8249, 8273, 8281,
    8311, 8338, 8451, 8478, 5517, 8486, 8508, 8583, 8630, 8664, 8737, 8907, 6653, 8958};
static_assert(std::size(kCodigosPais) == 254);

// The numbering has gaps, such as 301, 714, 1301 and 1707. An item is valid only if it is listed,
// so a range test could not replace the scan.
constexpr int kItensListaServicos[]{
    101,  102,  103,  104,  105,  106,  107,  108,  201,  302,  303,  304,  305,  401,  402,  403,
    404,  405,  406,  407,  408,  409,  410,  411,  412,  413,  414,  415,  416,  417,  418,  419,
    420,  421,  422,  423,  501,  502,  503,  504,  505,  506,  507,  508,  509,  601,  602,  603,
    604,  605,  701,  702,  703,  704,  705,  706,  707,  708,  709,  710,  711,  712,  713,  716,
    717,  718,  719,  720,  721,  722,  801,  802,  901,  902,  903,  1001, 1002, 1003, 1004, 1005,
    1006, 1007, 1008, 1009, 1010, 1101, 1102, 1103, 1104, 1201, 1202, 1203, 1204, 1205, 1206, 1207,
    1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217, 1302, 1303, 1304, 1305, 1401, 1402,
    1403, 1404, 1405, 1406, 1407, 1408, 1409, 1410, 1411, 1412, 1413, 1501, 1502, 1503, 1504, 1505,
    1506, 1507, 1508, 1509, 1510, 1511, 1512, 1513, 1514, 1515, 1516, 1517, 1518, 1601, 1701, 1702,
    1703, 1704, 1705, 1706, 1708, 1709, 1710, 1711, 1712, 1713, 1714, 1715, 1716, 1717, 1718, 1719,
    1720, 1721, 1722, 1723, 1724, 1801, 1901, 2001, 2002, 2003, 2101, 2201, 2301, 2401, 2501, 2502,
    2503, 2504, 2601, 2701, 2801, 2901, 3001, 3101, 3201, 3301, 3401, 3501, 3601, 3701, 3801, 3901,
    4001};
static_assert(std::size(kItensListaServicos) == 193);

template <class C, class V>
bool Contem(const C& lista, const V& v) {
  // Equality is exact. For the state abbreviations it compares the characters, so "sp" is not
  // found where "SP" is.
  return std::find(std::begin(lista), std::end(lista), v) != std::end(lista);
}

// DigitoModulo11 with weights 1, 2, 3 ... from the right, without cycling.
int Modulo11Crescente(std::string_view digitos) {
  // The weight keeps growing past 9, which is what sets this apart from DigitoModulo11. For "12"
  // the sum is 2*1 + 1*2 = 4, and the digit is 11 - 4 = 7.
  int soma = 0, peso = 1;
  for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) soma += (*it - '0') * peso++;
  const int r = soma % 11;
  return r < 2 ? 0 : 11 - r;
}

// Gives -1 for text that can't be read. Callers expect values from 0 up, so their range tests also
// turn away the failure.
int Inteiro(std::string_view s) {
  int v = 0;
  return LerInteiro(s, v) ? v : -1;
}

// True when the two-digit year yy lies within tolerancia years of the clock's year, across a
// century turn too (99 is next to 00).
bool AnoProximo(std::string_view yy, const TRelogio& relogio, int tolerancia) {
  const int ano = Inteiro(yy);
  if (ano < 0) return false;
  int a, m, d;
  relogio.Agora().DecodeDate(a, m, d);
  // Adding 100 before the remainder keeps it from going negative. In 2024, "23" gives 99 and "25"
  // gives 1, both within a tolerance of 1, while "01" gives 77 and fails. In 2000, "99" gives 99
  // and passes.
  const int dif = (ano - a % 100 + 100) % 100;
  return dif <= tolerancia || dif >= 100 - tolerancia;
}

}  // namespace

// Callers pass the text without its check digit and compare the result themselves. "12345678" sums
// to 156, which leaves 2 modulo 11, so its digit is 9.
int DigitoModulo11(std::string_view digitos) {
  int soma = 0, peso = 2;
  for (auto it = digitos.rbegin(); it != digitos.rend(); ++it) {
    soma += (*it - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int r = soma % 11;
  // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
  return r < 2 ? 0 : 11 - r;
}

bool ConferirNumeroDIComDigito(std::string_view numero, const TRelogio& relogio) {
  const std::string d = SomenteNumeros(numero);
  // The length is settled first because the lines below index d and cut pieces from it. The views
  // they make point into d, so it has to stay a named local.
  if (d.size() != 11 && d.size() != 12) return false;
  if (d[0] != '2' && d[0] != '4') return false;
  if (!AnoProximo(std::string_view(d).substr(1, 2), relogio, 1)) return false;
  return DigitoModulo11(std::string_view(d).substr(0, d.size() - 1)) == d.back() - '0';
}

bool ConferirNumeroDI(std::string_view numero, const TRelogio& relogio) {
  // The text is not filtered here, so a number with punctuation fails. The length test also has to
  // come before substr.
  return numero.size() == 12 && SaoSomenteNumeros(numero) &&
         AnoProximo(numero.substr(0, 2), relogio, 1);
}

bool ConferirNumeroRE(std::string_view numero, const TRelogio& relogio) {
  if (numero.empty() || numero == "000000000000") return true;
  if (numero.size() != 12 || !SaoSomenteNumeros(numero)) return false;
  // The last three digits are a sequence that may not be 000, so a number ending in 000 is refused
  // even when its year fits.
  const int sequencia = Inteiro(numero.substr(9, 3));
  return AnoProximo(numero.substr(0, 2), relogio, 1) && sequencia >= 1 && sequencia <= 999;
}

bool ConferirNumeroDrawback(std::string_view numero, const TRelogio& relogio) {
  std::string d = SomenteNumeros(numero);
  // Dropping the first two of 11 digits leaves the two-digit year in front: "20241234565" becomes
  // "241234565". Its first eight digits sum to 127, remainder 6, so the ninth must be 5.
  if (d.size() == 11) d = d.substr(2);
  if (d.size() != 9) return false;
  return AnoProximo(std::string_view(d).substr(0, 2), relogio, 2) &&
         DigitoModulo11(std::string_view(d).substr(0, 8)) == d[8] - '0';
}

bool ConferirNumeroRECOPI(std::string_view numero) {
  const std::string d = SomenteNumeros(numero);
  if (d.size() != 20) return false;
  const std::string_view v(d);
  // The second check digit is computed over 19 digits, the first check digit included, so the two
  // can't be checked or generated independently.
  return Modulo11Crescente(v.substr(0, 18)) == d[18] - '0' &&
         Modulo11Crescente(v.substr(0, 19)) == d[19] - '0';
}

bool ConferirNVE(std::string_view nve) {
  if (nve.size() != 6) return false;
  for (std::size_t i = 0; i < 2; ++i)
    if (nve[i] < 'A' || nve[i] > 'Z') return false;
  return SaoSomenteNumeros(nve.substr(2));
}

bool ConferirInscricaoSUFRAMA(std::string_view inscricao) {
  const std::string d = SomenteNumeros(inscricao);
  // At least nine digits are needed because d[8] is read below. Digits after the ninth take no
  // part in the check.
  if (d.size() <= 8) return false;
  // Weights 9 down to 2 from the left over eight digits are 2..9 from the right.
  return DigitoModulo11(std::string_view(d).substr(0, 8)) == d[8] - '0';
}

bool ConferirAnoMes(std::string_view anoMes) {
  if (anoMes.size() != 4 || !SaoSomenteNumeros(anoMes)) return false;
  const int mes = Inteiro(anoMes.substr(2, 2));
  return mes >= 1 && mes <= 12;
}

bool ConferirCodigoUF(int codigo) { return Contem(kCodigosUF, codigo); }

bool ConferirUF(std::string_view uf) { return Contem(kSiglasUF, uf); }

bool ConferirCodigoMunicipio(int codigo) {
  // This has to come before the state test, which would refuse the prefix 99.
  if (codigo == 9999999) return true;
  // Exceptions are matched on their first six digits, and the listed final digit is then the only
  // one accepted. For 311783 the usual rule gives 5, but 3117836 is listed, so 3117835 is refused.
  // Running the general rule first would reverse that.
  for (int e : kExcecoesMunicipio)
    if (codigo / 10 == e / 10) return Contem(kExcecoesMunicipio, codigo);
  // Guarantees that the text below has exactly seven characters and no sign, which the indexing
  // relies on.
  if (codigo < 1000000 || codigo > 9999999) return false;
  const std::string c = FormatarInteiro(codigo);
  if (!ConferirCodigoUF(Inteiro(c.substr(0, 2))) || c.substr(2, 4) == "0000") return false;
  // The last weight is 0, so the check digit stays out of its own sum.
  static constexpr int kPesos[7] = {1, 2, 1, 2, 1, 2, 0};
  int soma = 0;
  for (int i = 0; i < 7; ++i) {
    const int p = (c[static_cast<std::size_t>(i)] - '0') * kPesos[i];
    // A two-digit product counts as the sum of its digits. For 3550308 the terms are 3, 1 (from
    // 10), 5, 0, 3 and 0, in all 12, so the check digit is 10 - 2 = 8.
    soma += p >= 10 ? p / 10 + p % 10 : p;
  }
  const int s = soma % 10;
  return c[6] - '0' == (s == 0 ? 0 : 10 - s);
}

int ConferirCodigoPais(int codigo) {
  // The list is consulted first, so a listed code gives 1 whatever its check digit.
  if (Contem(kCodigosPais, codigo)) return 1;
  if (codigo < 0 || codigo > 9999) return -1;
  // Padding to four characters gives each digit its fixed weight and keeps the indexing in range
  // for short codes.
  const std::string c = PadEsquerda(FormatarInteiro(codigo), 4, '0');
  const int soma = (c[0] - '0') * 4 + (c[1] - '0') * 3 + (c[2] - '0') * 2;
  const int r = soma % 11;
  const int d4 = c[3] - '0';
  if (r < 2 && d4 == 0) return 0;
  // With a remainder of 0 or 1, 11 - r is 11 or 10, which no single digit equals, so only the 0
  // accepted above passes. The unlisted 1066 sums to 16, remainder 5, and its 6 is right, giving
  // 0; 1067 gives -1.
  return d4 == 11 - r ? 0 : -1;
}

bool ConferirItemListaServicos(int item) { return Contem(kItensListaServicos, item); }

bool ConferirModeloReferenciado(int modelo, double versao) {
  // Layout versions are 2.00, 3.10, 4.00 ...: compare in hundredths so 3.999999 is not 4.00.
  if (static_cast<long long>(versao * 100 + 0.5) >= 400) return modelo == 1 || modelo == 2;
  return modelo == 1;
}

// These wrappers discard the validator's message. Code that has to report why a number failed
// should call the underlying check instead.
bool CNPJConfere(std::string_view cnpj) { return ConferirCNPJ(cnpj).empty(); }
bool CPFConfere(std::string_view cpf) { return ConferirCPF(cpf).empty(); }
bool CNPJouCPFConfere(std::string_view documento) { return ConferirCNPJouCPF(documento).empty(); }
bool InscricaoEstadualConfere(std::string_view ie, std::string_view uf) {
  return ConferirInscricaoEstadual(ie, uf).empty();
}
bool GTINConfere(std::string_view gtin) { return ConferirGTIN(gtin).empty(); }
bool PrefixoGTINConfere(std::string_view gtin) { return ConferirPrefixoGTIN(gtin).empty(); }

}  // namespace zelt
