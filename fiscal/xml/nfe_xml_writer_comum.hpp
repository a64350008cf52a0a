// fiscal/xml/nfe_xml_writer_comum.hpp
// What the NF-e writer's group files share: the field type names, the alert texts of their own
// checks (word for word: callers and tests compare them), the layout-version comparison and
// the blank and positive tests of a value. Included by the writer's .cpp files only; nothing
// here raises or owns.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/campo_tipado.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::escrita_nfe {

// The field types by their own names (tcStr, tcDe2 ...), as every group file writes them.
using enum TZeltTipoCampo;

inline constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
inline constexpr std::string_view kNenhumValor = "Nenhum valor informado";

// The alert of a repeated group with more occurrences than the layout allows:
// "Número de ocorrências maior que o máximo permitido - Máximo 10".
inline std::string MaximoOcorrencias(int maximo) {
  return "Número de ocorrências maior que o máximo permitido - Máximo " + FormatarInteiro(maximo);
}

// The layout version is a double read from text ("3.10" or "3.1"): compare with a margin so
// that 3.0999999 never counts as below 3.10.
inline bool APartirDe(double versao, double limite) { return versao >= limite - 1e-6; }

// Nothing but blanks (control characters too).
inline bool EmBranco(std::string_view s) { return Trim(s).empty(); }

inline bool Positivo(Currency v) { return v > Currency(); }

}  // namespace zelt::escrita_nfe
