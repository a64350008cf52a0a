// printing/device/tamanho_qrcode.cpp
#include "printing/device/tamanho_qrcode.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zelt {
namespace {

// Data codewords of each version (1..40) at levels L, M, Q, H.
constexpr std::array<std::array<int, 4>, 40> kPalavrasDeDados = {{
    {19, 16, 13, 9},          {34, 28, 22, 16},         {55, 44, 34, 26},
    {80, 64, 48, 36},         {108, 86, 62, 46},        {136, 108, 76, 60},
    {156, 124, 88, 66},       {194, 154, 110, 86},      {232, 182, 132, 100},
    {274, 216, 154, 122},     {324, 254, 180, 140},     {370, 290, 206, 158},
    {428, 334, 244, 180},     {461, 365, 261, 197},     {523, 415, 295, 223},
    {589, 453, 325, 253},     {647, 507, 367, 283},     {721, 563, 397, 313},
    {795, 627, 445, 341},     {861, 669, 485, 385},     {932, 714, 512, 406},
    {1006, 782, 568, 442},    {1094, 860, 614, 464},    {1174, 914, 664, 514},
    {1276, 1000, 718, 538},   {1370, 1062, 754, 596},   {1468, 1128, 808, 628},
    {1531, 1193, 871, 661},   {1631, 1267, 911, 701},   {1735, 1373, 985, 745},
    {1843, 1455, 1033, 793},  {1955, 1541, 1115, 845},  {2071, 1631, 1171, 901},
    {2191, 1725, 1231, 961},  {2306, 1812, 1286, 986},  {2434, 1914, 1354, 1054},
    {2566, 1992, 1426, 1096}, {2702, 2102, 1502, 1142}, {2812, 2216, 1582, 1222},
    {2956, 2334, 1666, 1276},
}};

enum Modo { kNumerico, kAlfanumerico, kByte, kModos };

// The character count field grows at versions 10 and 27.
int Faixa(int versao) { return versao < 10 ? 0 : versao < 27 ? 1 : 2; }
constexpr int kBitsContagem[3][kModos] = {{10, 9, 8}, {12, 11, 16}, {14, 13, 16}};

int BitsDisponiveis(int versao, int nivel) {
  return 8 *
         kPalavrasDeDados[static_cast<std::size_t>(versao - 1)][static_cast<std::size_t>(nivel)];
}

bool Alfanumerico(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         std::string_view(" $%*+-./:").find(c) != std::string_view::npos;
}

// The fewest bits any split of the data into numeric, alphanumeric and byte segments can take,
// with the count fields of one version band. Costs in sixths of a bit: a digit is 10/3 bits in
// a numeric group of three, an alphanumeric character 11/2 in a pair, a byte 8. Counting the
// partial groups at those rates undercounts them, which a lower bound may do. Kanji mode is
// left out: it takes Shift JIS pairs, and receipt texts (URLs) hold none.
long long MenorNumeroDeBits(std::string_view dados, int faixa) {
  constexpr long long kInfinito = std::numeric_limits<long long>::max() / 4;
  constexpr long long kCusto[kModos] = {20, 33, 48};
  long long custo[kModos] = {kInfinito, kInfinito, kInfinito};
  bool primeiro = true;
  for (char c : dados) {
    const bool permitido[kModos] = {c >= '0' && c <= '9', Alfanumerico(c), true};
    const long long melhor = primeiro ? 0 : *std::min_element(custo, custo + kModos);
    long long novo[kModos];
    for (int m = 0; m < kModos; ++m) {
      if (!permitido[m]) {
        novo[m] = kInfinito;
        continue;
      }
      const long long abrir = melhor + 6LL * (4 + kBitsContagem[faixa][m]);
      novo[m] = std::min(custo[m], abrir) + kCusto[m];
    }
    std::copy(novo, novo + kModos, custo);
    primeiro = false;
  }
  if (primeiro) return 0;
  return (*std::min_element(custo, custo + kModos) + 5) / 6;
}

}  // namespace

TVersoesQRCode VersoesQRCode(std::string_view dados, int errorLevel) {
  const int nivel = std::clamp(errorLevel, 0, 3);
  const long long menores[3] = {MenorNumeroDeBits(dados, 0), MenorNumeroDeBits(dados, 1),
                                MenorNumeroDeBits(dados, 2)};
  TVersoesQRCode r{40, 40};
  for (int v = 40; v >= 1; --v) {
    const int faixa = Faixa(v);
    if (menores[faixa] <= BitsDisponiveis(v, nivel)) r.Minima = v;
    const long long emBytes =
        4LL + kBitsContagem[faixa][kByte] + 8LL * static_cast<long long>(dados.size());
    if (emBytes <= BitsDisponiveis(v, nivel)) r.Maxima = v;
  }
  return r;
}

int LarguraModuloQRCode(double pontosPorMm, TVersoesQRCode versoes, int larguraPontos) {
  // The tolerance keeps 25 x 8 = 200 dots from rounding up to 201.
  const auto alvo = static_cast<long long>(std::ceil(kLarguraMinimaQRCodeMm * pontosPorMm - 1e-6));
  const int menor = ModulosQRCode(versoes.Minima);
  const int maior = ModulosQRCode(versoes.Maxima);
  const long long alcanca = (alvo + menor - 1) / menor;
  const long long cabe = larguraPontos / maior;
  return static_cast<int>(std::clamp<long long>(std::min(alcanca, cabe), kLarguraModuloQRCodeMinima,
                                                kLarguraModuloQRCodeMaxima));
}

}  // namespace zelt
