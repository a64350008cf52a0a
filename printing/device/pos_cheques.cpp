// printing/device/pos_cheques.cpp
// The cheque-position table, amounts in words and the CMC7 line.
#include "printing/device/pos_cheques.hpp"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/recursos.hpp"
#include "platform/core/text.hpp"
#include "printing/device/device_tipos.hpp"

namespace zelt {

namespace embedded {
extern const std::string_view ZeltPosCheque;  // printing/device/resources/ZeltPosCheque.ini
}

namespace {

// Registers the built-in table once per process, however many objects or threads ask. The
// constructor calls it so that Load can find the resource.
void RegistrarTabelaCheques() {
  static std::once_flag uma;
  std::call_once(uma, [] { RegistrarRecurso(kRecursoPosCheque, embedded::ZeltPosCheque); });
}

// Trimming lets "43, 63" be read like "43,63".
int InteiroOuZero(std::string_view s) { return static_cast<int>(LerInteiroDef(Trim(s), 0)); }

// Words of 1..999.
std::string Centena(int n) {
  // Indexed by the number itself up to 19, since those words are irregular. The empty first
  // entries here and in the tables below only keep index and digit aligned.
  static const char* const kUnidades[] = {"",      "um",       "dois",      "três",     "quatro",
                                          "cinco", "seis",     "sete",      "oito",     "nove",
                                          "dez",   "onze",     "doze",      "treze",    "quatorze",
                                          "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
  static const char* const kDezenas[] = {"", "", "vinte", "trinta", "quarenta", "cinquenta",
                                         "sessenta", "setenta", "oitenta", "noventa"};
  static const char* const kCentenas[] = {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos",
                                          "seiscentos", "setecentos", "oitocentos", "novecentos"};
  // Exactly 100 is "cem"; from 101 on the table's "cento" applies, as in "cento e um".
  if (n == 100) return "cem";
  std::string r;
  const auto juntar = [&r](std::string_view p) {
    if (!r.empty()) r += " e ";
    r += p;
  };
  // 234 adds "duzentos", then "trinta", then "quatro", giving "duzentos e trinta e quatro".
  if (n >= 100) juntar(kCentenas[n / 100]);
  const int d = n % 100;
  if (d >= 20) {
    juntar(kDezenas[d / 10]);
    if (d % 10 != 0) juntar(kUnidades[d % 10]);
  } else if (d > 0) {
    juntar(kUnidades[d]);
  }
  return r;
}

// Words of a whole number (up to the trillions). The groups of three digits are joined by
// blanks, but by "e" before the last one when it is under a hundred or whole hundreds: "mil e
// um", "dois milhões e quinhentos mil", "mil duzentos e trinta".
std::string Inteiro(std::int64_t n) {
  // One scale of three digits, with its singular and plural suffix. The suffixes carry their own
  // leading blank.
  struct TEscala {
    std::int64_t valor;
    const char *um, *muitos;
  };
  static const TEscala kEscalas[] = {{1000000000000LL, " trilhão", " trilhões"},
                                     {1000000000LL, " bilhão", " bilhões"},
                                     {1000000LL, " milhão", " milhões"},
                                     {1000LL, " mil", " mil"},
                                     {1LL, "", ""}};
  std::vector<std::pair<int, std::string>> grupos;
  for (const TEscala& e : kEscalas) {
    // Isolates one group of three digits: for 1234567 the thousands give 1234 % 1000 = 234.
    const int g = static_cast<int>(n / e.valor % 1000);
    // Empty groups leave no words, so 1000001 becomes "um milhão e um". For 0 the result is an
    // empty string, and ValorPorExtenso avoids that case.
    if (g == 0) continue;
    // "mil", never "um mil"
    grupos.emplace_back(g, e.valor == 1000 && g == 1 ? std::string("mil") : Centena(g) + (g == 1 ? e.um : e.muitos));
  }
  std::string r;
  for (std::size_t i = 0; i < grupos.size(); ++i) {
    if (i > 0) {
      const int g = grupos[i].first;
      // The last group here is the last one that is not zero: in 2500000 it is the 500 of the
      // thousands, hence the "e". In 1234567 it is 567, which takes a blank.
      r += i + 1 == grupos.size() && (g < 100 || g % 100 == 0) ? " e " : " ";
    }
    r += grupos[i].second;
  }
  return r;
}

}  // namespace

TZeltPonto PontoDoTexto(std::string_view texto) {
  const auto v = texto.find(',');
  TZeltPonto p;
  // Without a comma v is npos, and substr then takes the whole text as X.
  p.X = InteiroOuZero(texto.substr(0, v));
  p.Y = v == std::string_view::npos ? 0 : InteiroOuZero(texto.substr(v + 1));
  return p;
}

// Nothing is read here; the table waits for Load or the first FindPosCheque. Unlike SetFileName, a
// missing file is accepted, since Load then turns to the resource.
TZeltPosCheques::TZeltPosCheques(std::string aPosChequeIni, std::string aResourceName)
    : FFileName(aPosChequeIni.empty() ? PastaDoPrograma() + "ZeltPosCheque.ini" : std::move(aPosChequeIni)),
      FResourceName(aResourceName.empty() ? kRecursoPosCheque : std::move(aResourceName)) {
  RegistrarTabelaCheques();
  Clear();
}

void TZeltPosCheques::SetFileName(std::string_view valor) {
  if (valor == FFileName) return;
  const std::string nome(valor);
  // Checked before anything changes, so a failed call keeps the former name and table.
  if (!nome.empty() && !ArquivoExiste(nome)) throw EZeltException("Arquivo: " + nome + " não encontrado");
  FFileName = nome;
  FLoaded = false;
}

void TZeltPosCheques::Clear() {
  FItens.clear();
  FDimensao = {154, 93};
  FBancoPadrao = 0;
}

// Replaces all items, so pointers obtained from FindPosCheque or operator[] no longer hold
// afterwards.
void TZeltPosCheques::Load() {
  Clear();
  TZeltIniFile ini;
  // The file replaces the built-in table entirely; the two are not merged.
  if (ArquivoExiste(FFileName)) {
    ini.LoadFromFile(FFileName);
  } else {
    try {
      ini.SetText(LerRecurso(FResourceName));
    } catch (const std::exception&) {
      throw EZeltException("Erro ao carregar Posições de Cheques");
    }
  }
  // Set only once a source has been read: if the first load throws, the next lookup tries again.
  FLoaded = true;
  FDimensao = PontoDoTexto(ini.ReadString("Cheque", "Dimensao", "0,0"));
  FBancoPadrao = static_cast<int>(ini.ReadInteger("Cheque", "BancoPadrao", 0));
  for (const std::string& secao : ini.Sections()) {
    int codigo = 0;
    // Bank sections are those named by a positive number, which leaves [Cheque] out. Code 0 stays
    // reserved for the fallback entry below.
    if (!SaoSomenteNumeros(secao) || !LerInteiro(secao, codigo) || codigo <= 0) continue;
    TZeltPosCheque c;
    c.CodBanco = codigo;
    c.Nome = ini.ReadString(secao, "Nome");
    const auto ponto = [&](std::string_view chave) { return PontoDoTexto(ini.ReadString(secao, chave)); };
    c.Valor = ponto("Valor");
    c.Extenso = ponto("Extenso");
    c.Favorecido = ponto("Favorecido");
    c.Cidade = ponto("Cidade");
    c.Dia = ponto("Dia");
    c.Mes = ponto("Mes");
    c.Ano = ponto("Ano");
    c.Complemento = ponto("Complemento");
    // Looked up by pointer to tell an absent key from one that holds "0,0".
    if (const std::string* d = ini.ProcurarValor(secao, "Dimensao")) {
      c.TemDimensao = true;
      c.Dimensao = PontoDoTexto(*d);
    }
    FItens.push_back(std::move(c));
  }
  // The default must name a listed bank, or the fallback in FindPosCheque would find nothing.
  // Otherwise the first bank takes its place.
  for (const auto& c : FItens)
    if (c.CodBanco == FBancoPadrao) return;
  if (!FItens.empty()) {
    FBancoPadrao = FItens.front().CodBanco;
    return;
  }
  // With no banks at all, one entry with code 0 is added and the default is 0 too, so the fallback
  // lookup reaches it.
  FBancoPadrao = 0;
  TZeltPosCheque padrao;
  padrao.Nome = "PADRAO";
  padrao.Valor = {43, 63};
  padrao.Extenso = {145, 60};
  padrao.Favorecido = {165, 45};
  padrao.Cidade = {100, 38};
  padrao.Dia = {70, 38};
  padrao.Mes = {55, 38};
  padrao.Ano = {17, 38};
  padrao.Complemento = {165, 10};
  FItens.insert(FItens.begin(), padrao);
}

// The result points into FItens and is owned by this object. The default bank is tried only after
// the whole list has failed to match aCodBanco.
const TZeltPosCheque* TZeltPosCheques::FindPosCheque(int aCodBanco, bool usaPadraoSeNaoAchar) {
  if (!FLoaded) Load();
  for (const auto& c : FItens)
    if (c.CodBanco == aCodBanco) return &c;
  if (!usaPadraoSeNaoAchar) return nullptr;
  for (const auto& c : FItens)
    if (c.CodBanco == FBancoPadrao) return &c;
  return nullptr;
}

std::string ValorPorExtenso(double valor) {
  // The sign is dropped, and rounding comes before the split: 1.999 becomes 200 centavos and reads
  // "dois reais", not one real and 100 centavos.
  const std::int64_t centavos = std::llround(std::fabs(valor) * 100.0);
  const std::int64_t reais = centavos / 100, resto = centavos % 100;
  std::string r;
  if (reais > 0) {
    r = Inteiro(reais);
    // "um milhão de reais": whole millions and above take "de".
    const bool de = reais >= 1000000 && reais % 1000000 == 0;
    // 1000000 gives "um milhão de reais", but 1500000 gives "um milhão e quinhentos mil reais".
    r += reais == 1 ? " real" : de ? " de reais" : " reais";
  }
  if (resto > 0) {
    // Below one real there is nothing to join: 0.01 is just "um centavo".
    if (!r.empty()) r += " e ";
    r += Inteiro(resto) + (resto == 1 ? " centavo" : " centavos");
  }
  return r.empty() ? "zero reais" : r;
}

void TZeltCMC7::Decodificar(std::string_view linha) {
  const std::string d = SomenteNumeros(linha);
  // Tested before any field is assigned, so a rejected line leaves the previous values in place.
  if (d.size() != 30) throw EZeltException("CMC7 inválido [" + std::string(linha) + "]");
  // The header's example has the digits 23712345, 0180001234 and 000001234567. They give bank 237,
  // Agencia "1234", Dv2 "5", Compensacao "018", Numero "000123", Tipificacao "4", Dv1 "0", Conta
  // "0000123456" and Dv3 "7". Only the bank becomes a number; the others stay text and keep their
  // leading zeros.
  Banco = InteiroOuZero(d.substr(0, 3));
  Agencia = d.substr(3, 4);
  Dv2 = d.substr(7, 1);
  Compensacao = d.substr(8, 3);
  Numero = d.substr(11, 6);
  Tipificacao = d.substr(17, 1);
  Dv1 = d.substr(18, 1);
  Conta = d.substr(19, 10);
  Dv3 = d.substr(29, 1);
}

}  // namespace zelt
