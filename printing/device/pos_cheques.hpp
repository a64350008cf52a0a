// printing/device/pos_cheques.hpp
// Cheque printing's data: the positions of the fields on each bank's cheque
// (TZeltPosCheques, from "ZeltPosCheque.ini" beside the program or the built-in table), the
// amount in Portuguese words and the reading of the magnetic CMC7 line.
//   TZeltPosCheques c;                               // built-in table unless the file exists
//   c.FindPosCheque(999, true)->CodBanco;            // 341: the table's BancoPadrao
//   ValorPorExtenso(1234.5);                         // "mil duzentos e trinta e quatro reais e
//                                                    //  cinquenta centavos"
//   TZeltCMC7 l;  l.Decodificar("<23712345<0180001234>000001234567:");  l.Banco;   // 237
// A bank section's own "Dimensao" sizes that bank's cheque; the [Cheque] one sizes the rest.
// Failures: EZeltException "Arquivo: %s não encontrado", "Erro ao carregar Posições de
// Cheques"; a CMC7 line without its 30 digits raises "CMC7 inválido [%s]".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printing/device/pos_printer_class.hpp"

namespace zelt {

inline constexpr const char* kRecursoPosCheque = "ZeltPosCheque";

// One bank's cheque.
struct TZeltPosCheque {
  int CodBanco = 0;
  std::string Nome;
  TZeltPonto Valor, Extenso, Favorecido, Cidade, Dia, Mes, Ano, Complemento;
  bool TemDimensao = false;  // the bank's section gives its cheque's size
  TZeltPonto Dimensao;
};

class TZeltPosCheques {
 public:
  // Empty names mean the program's folder + "ZeltPosCheque.ini" and the built-in table.
  explicit TZeltPosCheques(std::string aPosChequeIni = {}, std::string aResourceName = {});

  const std::string& FileName() const { return FFileName; }
  // A different, non-empty name of a missing file raises "Arquivo: %s não encontrado";
  // otherwise the name is kept and the table read again on next use.
  void SetFileName(std::string_view valor);
  const std::string& ResourceName() const { return FResourceName; }
  TZeltPonto Dimensao() const { return FDimensao; }
  int BancoPadrao() const { return FBancoPadrao; }
  bool Loaded() const { return FLoaded; }
  int Count() const { return static_cast<int>(FItens.size()); }
  const TZeltPosCheque& operator[](int i) const { return FItens.at(static_cast<std::size_t>(i)); }

  void Clear();
  void Load();
  // The bank, else (usaPadraoSeNaoAchar) the BancoPadrao's, else nullptr; loads on first use.
  const TZeltPosCheque* FindPosCheque(int aCodBanco, bool usaPadraoSeNaoAchar);

 private:
  std::string FFileName, FResourceName;
  std::vector<TZeltPosCheque> FItens;
  TZeltPonto FDimensao{154, 93};
  int FBancoPadrao = 0;
  bool FLoaded = false;
};

// "X,Y" as a point: the integers before and after the first comma (0 for text that is no
// number; Y 0 without a comma).
TZeltPonto PontoDoTexto(std::string_view texto);

// An amount of money in Portuguese words, in reais and centavos (rounded to the centavo).
std::string ValorPorExtenso(double valor);

// The fields of a cheque's CMC7 line: 30 digits in three groups, read from the digits of the
// text whatever marks stand between them: bank (3), branch (4), Dv2 (the second group's check
// digit); clearing house (3), cheque number (6), kind (1); Dv1 (the first group's), account
// (10), Dv3 (the account's). The check digits are taken as read, not verified.
struct TZeltCMC7 {
  void Decodificar(std::string_view linha);
  int Banco = 0;
  std::string Agencia, Dv2, Compensacao, Numero, Tipificacao, Dv1, Conta, Dv3;
};

}  // namespace zelt
