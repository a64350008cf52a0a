// fiscal/formats/nfe_ini_saida.hpp
// TSaidaIni: the text the INI writer builds, section after section, keys in the order
// written (internal to fiscal/formats). The writer names every section once, so the text is
// appended as it goes: "[Name]" and "key=value" lines, each ended by CR LF, no blank line.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/formats/nfe_ini_valores.hpp"

namespace zelt {

class TSaidaIni {
 public:
  explicit TSaidaIni(const TFormatoIni& formato) : FFormato(formato) {}

  void Secao(std::string_view nome) {
    FTexto += '[';
    FTexto += nome;
    FTexto += "]\r\n";
  }
  void T(std::string_view chave, std::string_view valor) {
    FTexto += chave;
    FTexto += '=';
    FTexto += valor;
    FTexto += "\r\n";
  }
  void I(std::string_view chave, long long valor) { T(chave, std::to_string(valor)); }
  void F(std::string_view chave, double valor) { T(chave, TextoGeral(valor, FFormato)); }
  void D4(std::string_view chave, Currency valor) { F(chave, valor.ToDouble()); }
  void Dt(std::string_view chave, TDateTime valor) { T(chave, TextoData(valor, FFormato)); }
  void DtH(std::string_view chave, TDateTime valor) { T(chave, TextoDataHora(valor, FFormato)); }

  const std::string& Texto() const { return FTexto; }
  void Reservar(std::size_t n) { FTexto.reserve(n); }

 private:
  const TFormatoIni& FFormato;
  std::string FTexto;
};

}  // namespace zelt
