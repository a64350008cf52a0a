// platform/dbf/dbf_chave.cpp
// A small stand-in for the key expressions until the expression evaluator takes this file's
// place: a field, UPPER(field), DTOS(field), STR(field, n[, d]), such terms joined by "+", and
// the FOR conditions "" and "!DELETED()" (or ".NOT. DELETED()"). A lone N field gives an N key,
// a lone D field a D key (its Julian day number, as other programs store date keys); anything
// else is a C key of the terms' bytes.
#include "platform/dbf/dbf_chave.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

namespace {

// Julian day number of 1899-12-30, day 0 of TDateTime.
constexpr double kJulianoDoDiaZero = 2415019;

enum class TFuncao { Nenhuma, Upper, Dtos, Str };

struct TTermo {
  TFuncao Funcao = TFuncao::Nenhuma;
  TDbfCampo Campo;
  std::size_t Largura = 10;
  std::size_t Decimais = 0;
};

double NumeroDoCampo(std::string_view bytes) {
  const std::string t(TrimView(bytes));
  if (t.empty()) return 0;
  try {
    return std::stod(t);
  } catch (...) {
    return 0;
  }
}

double DiaJuliano(std::string_view dtos) {
  if (TrimView(dtos).empty()) return 0;
  const int a = std::stoi(std::string(dtos.substr(0, 4)));
  const int m = std::stoi(std::string(dtos.substr(4, 2)));
  const int d = std::stoi(std::string(dtos.substr(6, 2)));
  return TDateTime::EncodeDate(a, m, d).Value() + kJulianoDoDiaZero;
}

class TChaveSimples final : public TDbfChaveIndice {
 public:
  TChaveSimples(std::vector<TTermo> termos, char tipo, std::string expressao, std::string para, bool naoExcluidos)
      : FTermos(std::move(termos)), FTipo(tipo), FExpressao(std::move(expressao)), FPara(std::move(para)),
        FNaoExcluidos(naoExcluidos) {
    if (FTipo != 'C') FTamanho = 8;
    else
      for (const TTermo& t : FTermos) FTamanho += t.Funcao == TFuncao::Str ? t.Largura : t.Campo.Tamanho;
  }
  char Tipo() const override { return FTipo; }
  std::size_t Tamanho() const override { return FTamanho; }
  const std::string& Expressao() const override { return FExpressao; }
  const std::string& ExpressaoPara() const override { return FPara; }
  std::string Chave(std::string_view registro) override {
    if (FTipo == 'N') return ChaveNumerica(NumeroDoCampo(Bytes(registro, FTermos[0])));
    if (FTipo == 'D') return ChaveNumerica(DiaJuliano(Bytes(registro, FTermos[0])));
    std::string r;
    r.reserve(FTamanho);
    for (const TTermo& t : FTermos) {
      const std::string_view b = Bytes(registro, t);
      switch (t.Funcao) {
        case TFuncao::Upper: r += MaiusculasAscii(b); break;
        case TFuncao::Str: {
          std::string s = FormatarDecimal(NumeroDoCampo(b), static_cast<int>(t.Decimais));
          r += s.size() > t.Largura ? std::string(t.Largura, '*') : std::string(t.Largura - s.size(), ' ') + s;
          break;
        }
        default: r += b;
      }
    }
    return r;
  }
  bool Pertence(std::string_view registro) override { return !FNaoExcluidos || registro[0] != '*'; }

 private:
  static std::string_view Bytes(std::string_view registro, const TTermo& t) {
    return registro.substr(t.Campo.Deslocamento, t.Campo.Tamanho);
  }
  std::vector<TTermo> FTermos;
  char FTipo;
  std::size_t FTamanho = 0;
  std::string FExpressao, FPara;
  bool FNaoExcluidos;
};

std::string SemBrancos(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += c;
  return MaiusculasAscii(r);
}

}  // namespace

std::unique_ptr<TDbfChaveIndice> CompilarChaveIndice(const TDbfTabela& tabela, std::string_view chave,
                                                      std::string_view para) {
  const auto invalida = [&](std::string_view texto) {
    return EZeltDbfException("Key expression not valid", tabela.Arquivo(), std::string(texto));
  };
  std::vector<TTermo> termos;
  const std::string expr = SemBrancos(chave);
  std::size_t inicio = 0;
  while (inicio <= expr.size()) {
    std::size_t fim = expr.find('+', inicio);
    if (fim == std::string::npos) fim = expr.size();
    std::string termo = expr.substr(inicio, fim - inicio);
    TTermo t;
    const auto abre = termo.find('(');
    std::vector<std::string> args;
    if (abre != std::string::npos) {
      if (termo.back() != ')') throw invalida(chave);
      const std::string nome = termo.substr(0, abre);
      std::string dentro = termo.substr(abre + 1, termo.size() - abre - 2);
      for (std::size_t p = 0;;) {
        const std::size_t v = dentro.find(',', p);
        args.push_back(dentro.substr(p, v == std::string::npos ? std::string::npos : v - p));
        if (v == std::string::npos) break;
        p = v + 1;
      }
      if (nome == "UPPER") t.Funcao = TFuncao::Upper;
      else if (nome == "DTOS") t.Funcao = TFuncao::Dtos;
      else if (nome == "STR") t.Funcao = TFuncao::Str;
      else throw invalida(chave);
      termo = args[0];
      if (t.Funcao == TFuncao::Str) {
        if (args.size() > 1) t.Largura = std::stoul(args[1]);
        if (args.size() > 2) t.Decimais = std::stoul(args[2]);
      }
    }
    const int i = tabela.IndiceCampo(termo);
    if (i < 0) throw invalida(chave);
    t.Campo = tabela.Campos()[static_cast<std::size_t>(i)];
    if (t.Campo.Tipo == 'L' || t.Campo.Tipo == 'M') throw invalida(chave);
    termos.push_back(t);
    inicio = fim + 1;
  }
  char tipo = 'C';
  if (termos.size() == 1 && termos[0].Funcao == TFuncao::Nenhuma && termos[0].Campo.Tipo != 'C')
    tipo = termos[0].Campo.Tipo == 'D' ? 'D' : 'N';
  const std::string p = SemBrancos(para);
  if (!p.empty() && p != "!DELETED()" && p != ".NOT.DELETED()")
    throw EZeltDbfException("Key expression not valid", tabela.Arquivo(), std::string(para));
  return std::make_unique<TChaveSimples>(std::move(termos), tipo, std::string(chave), std::string(para), !p.empty());
}

std::string ChaveNumerica(double valor) {
  if (valor == 0) valor = 0;  // -0 and 0 are one key
  std::uint64_t b = std::bit_cast<std::uint64_t>(valor);
  b = (b & 0x8000000000000000ULL) != 0 ? ~b : b | 0x8000000000000000ULL;
  std::string r(8, '\0');
  for (int i = 0; i < 8; ++i) r[i] = static_cast<char>(b >> (56 - 8 * i));
  return r;
}

double NumeroDaChave(std::string_view chave) {
  std::uint64_t b = 0;
  for (std::size_t i = 0; i < 8 && i < chave.size(); ++i) b = (b << 8) | static_cast<unsigned char>(chave[i]);
  b = (b & 0x8000000000000000ULL) != 0 ? b & ~0x8000000000000000ULL : ~b;
  return std::bit_cast<double>(b);
}

}  // namespace zelt
