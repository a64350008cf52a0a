// fiscal/formats/nfe_ini_entrada.hpp
// TEntradaIni: the typed look-ups of the INI reader over a loaded TZeltIniFile (internal to
// fiscal/formats). A look-up names its keys in order, the format's key first and then its
// older aliases: the first key present gives the text (empty too), none present the default.
// A text value has its "\xHH" escapes decoded. Numbers and dates follow nfe_ini_valores.hpp;
// the raising conversions say which key of which section held the text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "fiscal/formats/nfe_ini_valores.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"

namespace zelt {

using TChaves = std::initializer_list<std::string_view>;

// prefixo and n as a field of largura digits: Indice("Produto", 7, 3) is "Produto007".
std::string Indice(std::string_view prefixo, int n, int largura = 3);

class TEntradaIni {
 public:
  TEntradaIni(const TZeltIniFile& ini, const TFormatoIni& formato) : FIni(ini), FFormato(formato) {}

  bool Existe(std::string_view secao) const { return FIni.SectionExists(secao); }
  // The first name whose section exists, else the last one (section aliases).
  std::string_view Secao(std::string_view nome, std::string_view alias) const {
    return Existe(nome) ? nome : alias;
  }

  // The text of the first key present, decoded; null when none is.
  const std::string* Bruto(std::string_view secao, TChaves chaves) const;
  std::string T(std::string_view secao, TChaves chaves, std::string_view padrao = {}) const;
  // True when the first key present holds a text that is neither empty nor "FIM".
  bool Tem(std::string_view secao, TChaves chaves) const;
  // Absent, empty or not an integer: the default.
  int I(std::string_view secao, TChaves chaves, int padrao = 0) const;
  // Absent or not an integer: EConvertError naming the key.
  int IEstrito(std::string_view secao, TChaves chaves) const;
  // Absent, empty or not a number: the default.
  double F(std::string_view secao, TChaves chaves, double padrao = 0) const;
  Currency D4(std::string_view secao, TChaves chaves, Currency padrao = {}) const;
  // Absent: "0", the unset date.
  TDateTime Dt(std::string_view secao, TChaves chaves) const;

  // The conversion of a code: a code outside the table gives what the conversion gives (the
  // table's first member).
  template <class E>
  E Codigo(std::string_view secao, TChaves chaves, std::string_view padrao,
           E (*conversao)(bool&, std::string_view)) const {
    bool ok = false;
    return conversao(ok, T(secao, chaves, padrao));
  }
  // The conversion of a text, which raises for a text outside its table.
  template <class E>
  E Texto(std::string_view secao, TChaves chaves, std::string_view padrao,
          E (*conversao)(std::string_view)) const {
    return conversao(T(secao, chaves, padrao));
  }

 private:
  [[noreturn]] void Falha(const EConvertError& e, std::string_view secao, TChaves chaves) const;

  const TZeltIniFile& FIni;
  const TFormatoIni& FFormato;
  // The section asked last: the reader asks its keys one after another.
  mutable std::string FSecao;
  mutable std::size_t FPosicao = std::string::npos;
};

}  // namespace zelt
