// fiscal/model/descricoes_impressao.cpp
// Printout texts of vehicle and weapon fields. Each table is data: a number (or member) and its
// text; the fallbacks differ per field and are part of the printed output, so they are spelled
// out with each function.
#include "fiscal/model/descricoes_impressao.hpp"

#include "platform/core/numbers.hpp"

namespace zelt {

namespace {

// The text already includes its printed code, so a match is returned whole and valor serves only
// for the lookup.
struct TDescricao {
  std::int64_t valor;
  std::string_view texto;
};

// The numbers jump from 4 to 9, so rows are found by valor and not by position; 5 to 8 take the
// fallback.
constexpr TDescricao kRestricoes[] = {
    {0, "0-NÃO HÁ"},           {1, "1-ALIENAÇÃO FIDUCIÁRIA"}, {2, "2-RESERVA DE DOMICÍLIO"},
    {3, "3-RESERVA DE DOMÍNIO"}, {4, "4-PENHOR DE VEÍCULOS"},  {9, "9-OUTRAS"},
};

// Keys are plain integers while the texts carry two digits, so a stored "1" prints "01-AMARELO"
// just as "01" does.
constexpr TDescricao kCores[] = {
    {1, "01-AMARELO"}, {2, "02-AZUL"},    {3, "03-BEGE"},     {4, "04-BRANCA"},
    {5, "05-CINZA"},   {6, "06-DOURADA"}, {7, "07-GRENÁ"},    {8, "08-LARANJA"},
    {9, "09-MARROM"},  {10, "10-PRATA"},  {11, "11-PRETA"},   {12, "12-ROSA"},
    {13, "13-ROXA"},   {14, "14-VERDE"},  {15, "15-VERMELHA"}, {16, "16-FANTASIA"},
};

constexpr TDescricao kEspecies[] = {
    {1, "01-PASSAGEIRO"}, {2, "02-CARGA"},    {3, "03-MISTO"},    {4, "04-CORRIDA"},
    {5, "05-TRAÇÃO"},     {6, "06-ESPECIAL"}, {7, "07-COLEÇÃO"},
};

constexpr TDescricao kTiposVeiculo[] = {
    {1, "01-BICICLETA"},        {2, "02-CICLOMOTOR"},        {3, "03-MOTONETA"},
    {4, "04-MOTOCICLETA"},      {5, "05-TRICICLO"},          {6, "06-AUTOMÓVEL"},
    {7, "07-MICROONIBUS"},      {8, "08-ONIBUS"},            {9, "09-BONDE"},
    {10, "10-REBOQUE"},         {11, "11-SEMI-REBOQUE"},     {12, "12-CHARRETE"},
    {13, "13-CAMIONETA"},       {14, "14-CAMINHÃO"},         {15, "15-CARROÇA"},
    {16, "16-CARRO DE MÃO"},    {17, "17-CAMINHÃO TRATOR"},  {18, "18-TRATOR DE RODAS"},
    {19, "19-TRATOR DE ESTEIRAS"}, {20, "20-TRATOR MISTO"},  {21, "21-QUADRICICLO"},
    {22, "22-CHASSI/PLATAFORMA"}, {23, "23-CAMINHONETE"},    {24, "24-SIDE-CAR"},
    {25, "25-UTILITÁRIO"},      {26, "26-MOTOR-CASA"},
};

constexpr TDescricao kCombustiveis[] = {
    {1, "01-ÁLCOOL"},            {2, "02-GASOLINA"},              {3, "03-DIESEL"},
    {4, "04-GASOGÊNIO"},         {5, "05-GÁS METANO"},            {6, "06-ELETRICO/F INTERNA"},
    {7, "07-ELETRICO/F EXTERNA"}, {8, "08-GASOLINA/GNC"},         {9, "09-ÁLCOOL/GNC"},
    {10, "10-DIESEL / GNC"},     {11, "11-VIDE CAMPO OBSERVAÇÃO"}, {12, "12-ÁLCOOL/GNV"},
    {13, "13-GASOLINA/GNV"},     {14, "14-DIESEL/GNV"},           {15, "15-GÁS NATURAL VEICULAR"},
    {16, "16-ÁLCOOL/GASOLINA"},  {17, "17-GASOLINA/ÁLCOOL/GNV"},  {18, "18-GASOLINA/ELÉTRICO"},
};

// The two words differ only in their last letter, and each function passes the one its field
// prints. Merging them would change the printed output.
constexpr std::string_view kNaoDefinido = "NÃO DEFINIDO";
constexpr std::string_view kNaoDefinida = "NÃO DEFINIDA";

template <std::size_t N>
const std::string_view* Procurar(const TDescricao (&tabela)[N], std::int64_t valor) {
  // Returns a pointer into a constant table, valid for the whole run, or null when no row matches.
  // If a number were entered twice, the first row would win.
  for (const auto& d : tabela)
    if (d.valor == valor) return &d.texto;
  return nullptr;
}

// Number fields: an unknown number prints in decimal followed directly by the fallback word.
template <std::size_t N>
std::string PorNumero(const TDescricao (&tabela)[N], std::int64_t valor,
                      std::string_view naoDefinido) {
  if (const auto* t = Procurar(tabela, valor)) return std::string(*t);
  // The number is not padded here, unlike in the table texts: species 8 prints "8NÃO DEFINIDA",
  // while 7 prints "07-COLEÇÃO".
  return FormatarInteiro(valor) + std::string(naoDefinido);
}

// Text fields read as an integer (anything else counts as 0): an unknown number prints the
// text as stored followed directly by the fallback word.
template <std::size_t N>
std::string PorTexto(const TDescricao (&tabela)[N], std::string_view texto,
                     std::string_view naoDefinido) {
  // Unreadable text becomes 0, and neither table used with this function has a row 0, so it
  // reaches the fallback. Adding a row 0 to the colours or fuels would make every unreadable text
  // print that row.
  if (const auto* t = Procurar(tabela, LerInteiroDef(texto, 0))) return std::string(*t);
  // The original text is kept, not the number read from it, so "017" prints "017NÃO DEFINIDA" with
  // its zero. An empty text prints the fallback word alone.
  return std::string(texto) + std::string(naoDefinido);
}

}  // namespace

// Here 0 is a real row, "0-NÃO HÁ", so an unset zero prints as no restriction and not as
// undefined.
std::string DescricaoRestricaoVeiculo(std::int32_t tpRest) {
  return PorNumero(kRestricoes, tpRest, kNaoDefinido);
}

std::string DescricaoCorDENATRAN(std::string_view cCorDENATRAN) {
  return PorTexto(kCores, cCorDENATRAN, kNaoDefinida);
}

std::string DescricaoCondicaoVeiculo(TpcnCondicaoVeiculo condVeic) {
  switch (condVeic) {
    case TpcnCondicaoVeiculo::cvAcabado: return "1-ACABADO";
    case TpcnCondicaoVeiculo::cvInacabado: return "2-INACABADO";
    case TpcnCondicaoVeiculo::cvSemiAcabado: return "3-SEMI-ACABADO";
  }
  // Reached only by a value outside the listed members. A member added to the enumeration also
  // ends here, printing nothing, until it gets its own case.
  return {};
}

std::string DescricaoVIN(std::string_view VIN) {
  if (VIN == "R") return "R-REMARCADO";
  if (VIN == "N") return "N-NORMAL";
  // Unlike the colour and fuel fields, the fallback leaves out the stored text, so "r" prints just
  // "NÃO DEFINIDA".
  return std::string(kNaoDefinida);
}

std::string DescricaoEspecieVeiculo(std::int32_t espVeic) {
  return PorNumero(kEspecies, espVeic, kNaoDefinida);
}

std::string DescricaoTipoVeiculo(std::int32_t tpVeic) {
  return PorNumero(kTiposVeiculo, tpVeic, kNaoDefinido);
}

std::string DescricaoTipoCombustivel(std::string_view tpComb) {
  return PorTexto(kCombustiveis, tpComb, kNaoDefinido);
}

std::string DescricaoTipoOperacao(TpcnTipoOperacao tpOP) {
  // The printed code is part of each literal and does not come from the member's underlying value,
  // so toOutros can print 0 though it is handled last. Reordering the enumeration leaves the
  // printout unchanged.
  switch (tpOP) {
    case TpcnTipoOperacao::toVendaConcessionaria: return "1-VENDA CONCESSIONÁRIA";
    case TpcnTipoOperacao::toFaturamentoDireto: return "2-FAT. DIRETO CONS. FINAL";
    case TpcnTipoOperacao::toVendaDireta: return "3-VENDA DIRETA";
    case TpcnTipoOperacao::toOutros: return "0-OUTROS";
  }
  return {};
}

std::string DescricaoTipoArma(TpcnTipoArma tpArma) {
  // Codes start at 0 here, where the vehicle condition starts at 1, so the prefix can't be derived
  // by one shared rule.
  switch (tpArma) {
    case TpcnTipoArma::taUsoPermitido: return "0-USO PERMITIDO";
    case TpcnTipoArma::taUsoRestrito: return "1-USO RESTRITO";
  }
  return {};
}

}  // namespace zelt
