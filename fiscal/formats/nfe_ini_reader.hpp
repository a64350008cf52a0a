// fiscal/formats/nfe_ini_reader.hpp
// TNFeIniReader: fills a TNFe from the document INI text (or from the file it names). It
// accepts more than the writer emits: section aliases (ide for Identificacao, det001 for
// Produto001 ...), the older key names (Razao, NaturezaOperacao, ValorBase ...), defaults
// for absent keys, and families of sections read from index 1 up to the first missing one.
// Numbers take "." or "," (the last one is the decimal point); dates take "/", "-" or "."
// in the order of Formato (day-month-year unless told otherwise); "\xHH" in a value stands for
// that Windows-1252 character.
//   TNFe nfe;
//   TNFeIniReader leitor(nfe);
//   leitor.Ambiente = 2;              // when the text has no tpAmb
//   leitor.LerIni(textoOuArquivo);    // true
// The document is borrowed and not cleared first: lists get entries appended, so pass a fresh
// one. Failures raise and leave the document with what was read before: "String INI
// informada não é válida.", "Arquivo: <nome> não encontrado.", an enumeration text outside its
// table where the format names the text conversion ("Valor string inválido para TtpGuia: X"),
// and EConvertError for a date that does not convert or a non-integer nAdicao, ISSQN cMunFG
// or forDia dia (the message names the text, the key and the section). Any other value that
// does not convert takes its default.
#pragma once

#include <string>

#include "fiscal/formats/nfe_ini_valores.hpp"
#include "fiscal/services/nfe_formatos.hpp"

namespace zelt {

class TNFeIniReader : public TNFeIniReaderClass {
 public:
  explicit TNFeIniReader(TNFe& nfe) : TNFeIniReaderClass(nfe) {}

  // The separators and date order of the text's dates (and of its numbers' output
  // counterpart); pt-BR unless changed.
  TFormatoIni Formato;

  bool LerIni(const std::string& AIniString) override;
};

}  // namespace zelt
