// platform/dbf/dbf_chave.cpp
// Index keys from compiled expressions. N and D keys use the order-preserving form of a
// double: the IEEE bits big-endian, with the sign bit set for positive values and every bit
// inverted for negative ones, so bytes compare as the numbers do; a date is its day number.
#include "platform/dbf/dbf_chave.hpp"

#include <cmath>
#include <cstring>

#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

namespace {

constexpr const char* kChaveInvalida = "Key expression not valid";

class TChaveCompilada final : public TDbfChaveIndice {
 public:
  TChaveCompilada(const TDbfTabela& tabela, std::string_view chave, std::string_view para)
      : FArquivo(tabela.Arquivo()), FExpressao(chave), FExpressaoPara(para) {
    // The expression reads the table only through the bytes handed to Chave and Pertence.
    TDbfContextoExpressao ctx{.Tabela = const_cast<TDbfTabela*>(&tabela)};
    FChave = TDbfExpressao::Compilar(chave, ctx, kChaveInvalida);
    const char t = FChave->Tipo();
    if (t != 'C' && t != 'N' && t != 'D')
      throw EZeltDbfExpressao(kChaveInvalida, tabela.Arquivo(), 1, std::string("chave do tipo ") + t);
    if (t == 'C' && FChave->Tamanho() == 0)
      throw EZeltDbfExpressao(kChaveInvalida, tabela.Arquivo(), 1, "chave de tamanho zero");
    if (!para.empty()) {
      FPara = TDbfExpressao::Compilar(para, ctx, kChaveInvalida);
      if (FPara->Tipo() != 'L')
        throw EZeltDbfExpressao(kChaveInvalida, tabela.Arquivo(), 1, "condição FOR não lógica");
    }
  }

  char Tipo() const override { return FChave->Tipo(); }
  std::size_t Tamanho() const override { return Tipo() == 'C' ? FChave->Tamanho() : 8; }
  const std::string& Expressao() const override { return FExpressao; }
  const std::string& ExpressaoPara() const override { return FExpressaoPara; }

  std::string Chave(std::string_view registro) override {
    const TDbfValor& v = FChave->Avaliar(registro);
    if (v.Tipo != 'C') {
      // An infinite or undefined number has no place in the order.
      if (!std::isfinite(v.Numero))
        throw EZeltDbfException("Número infinito ou indefinido na chave do índice", FArquivo, FExpressao);
      return ChaveNumerica(v.Numero);
    }
    std::string k = v.Texto;
    k.resize(FChave->Tamanho(), ' ');
    return k;
  }

  bool Pertence(std::string_view registro) override {
    if (!FPara) return true;
    const TDbfValor& v = FPara->Avaliar(registro);
    return v.Tipo == 'L' && v.Logico;
  }

 private:
  std::filesystem::path FArquivo;
  std::string FExpressao;
  std::string FExpressaoPara;
  std::unique_ptr<TDbfExpressao> FChave;
  std::unique_ptr<TDbfExpressao> FPara;
};

}  // namespace

std::unique_ptr<TDbfChaveIndice> CompilarChaveIndice(const TDbfTabela& tabela, std::string_view chave,
                                                      std::string_view para) {
  return std::make_unique<TChaveCompilada>(tabela, chave, para);
}

std::string ChaveNumerica(double valor) {
  if (valor == 0) valor = 0;  // -0 sorts with 0
  std::uint64_t bits = 0;
  std::memcpy(&bits, &valor, sizeof bits);
  bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
  return k;
}

double NumeroDaChave(std::string_view chave) {
  if (chave.size() < 8) return 0;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(chave[static_cast<std::size_t>(i)]);
  bits = (bits >> 63) != 0 ? bits & ~(std::uint64_t{1} << 63) : ~bits;
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace zelt
