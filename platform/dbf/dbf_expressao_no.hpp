// platform/dbf/dbf_expressao_no.hpp
// Inside the expression evaluator: the tree's nodes and what one evaluation reads. Each node
// knows its static type and width and owns the scratch values of its operands, so evaluating
// a compiled tree again allocates nothing once texts have grown to their sizes. A compiled
// expression is used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt::expressao_detalhe {

struct TEstado {
  TDbfTabela* Tabela = nullptr;          // the expression's own table
  std::string_view Registro;             // its record's bytes for this evaluation
  bool UsarRegistro = false;             // Registro given instead of the current record
  const TDbfAmbiente* Ambiente = nullptr;
  TDbfAreas* Areas = nullptr;
  TDbfHospedeiro* Hospedeiro = nullptr;
  const TRelogio* Relogio = nullptr;
  std::filesystem::path Arquivo;         // named in run-time failures

  const TDbfAmbiente& Settings() const;
  std::string_view BytesDe(TDbfTabela* t) const {
    return (t == Tabela && UsarRegistro) ? Registro : t->BytesDoRegistro();
  }
};

struct TNo {
  char Tipo = 'U';
  std::size_t Tamanho = 0;
  int Decimais = 0;
  bool Constante = true;
  std::size_t Altura = 1;  // levels of nodes from here down, this one included
  virtual ~TNo() = default;
  virtual void Avaliar(TEstado& e, TDbfValor& r) = 0;
};

using PNo = std::unique_ptr<TNo>;

// The built-in functions, by upper-case name: a node over compiled arguments, or nullptr with
// erro set (the argument count or types do not fit, the name is unknown).
PNo CriarFuncao(std::string_view nome, std::vector<PNo> argumentos, std::string& erro, const TEstado& e);

// Helpers shared by operators and functions.
void AcertarTexto(TDbfValor& r);  // makes r an empty C value, keeping its storage
std::string DtoS(double dia);
void DtoS(double dia, std::string& saida);
double StoD(std::string_view s);   // "YYYYMMDD" -> day number; anything else 0
void ExigirTipo(const TEstado& e, const TDbfValor& v, char tipo);
// The limits of evaluation (dbf_expressao.hpp), raising as any evaluation failure: a text about
// to reach `bytes`; a number turned into a whole number (finite, then held within the bounds);
// a date's day number (finite and no later than 9999-12-31; 0 and below are the blank date).
void ExigirTamanhoDeTexto(const TEstado& e, std::size_t bytes);
long long Inteiro(const TEstado& e, double valor, long long minimo, long long maximo);
double Dia(const TEstado& e, double dia);

}  // namespace zelt::expressao_detalhe
