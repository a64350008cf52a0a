// fiscal/xml/nfe_xml_reader_campos.hpp
// Internal to the NF-e reader (nfe_xml_reader*.cpp): the typed reads of a child element's
// text. Children are found with the tree's Find/FindAll by local name (a namespace prefix is no
// part of the name); an absent element reads as empty text, 0 or a date that is not set. Money,
// quantities and rates of the classic groups are read exactly into Currency (past four decimals
// a tie goes to the even neighbour); double fields take the number as read. Integers keep their
// sign. A number that is not in the layout's form (sign, digits, one "." or ",") and a date or
// hour that does not read raise EConvertError naming the element by its path in the document
// ("'1e3' não é um valor numérico válido em /NFe/infNFe/det[2]/prod/vProd"); the path is built
// only then.
//
// These run once per leaf of a document (about 150 per item of a large NF-e): the text of a leaf
// is viewed in the tree (TZeltXmlNode::Content with a buffer), not copied, and numbers and dates
// are read from that view. The results are those of the base reader's typed reads. The parent
// is an element (TZeltXmlNode) or, for the groups of an item, which are asked for many fields
// they mostly do not have, the index of its children (TZeltXmlFilhos): either finds children
// by the tree's one rule for names.
// Nothing here raises but the number, date and time reads, for texts that do not read.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/xml/xml_base.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt::leitura_nfe {

// The element's whole text (every text and CDATA below it, joined), untrimmed: a view into
// the tree for a leaf, or into reserva for anything else.
inline std::string_view TextoDe(TZeltXmlNode no, std::string& reserva) { return no.Content(reserva); }

// tcStr / tcEsp of an element: the trimmed text (Trim's rule: blanks and control characters
// off both ends), trimmed on the view so that the text is copied once.
inline std::string TextoDoElemento(TZeltXmlNode no) {
  std::string reserva;
  std::string_view t = TextoDe(no, reserva);
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20) t.remove_suffix(1);
  return std::string(t);
}

// tcStr / tcEsp: the trimmed text of the child; "" when it is absent.
template <class Pai>
inline std::string Texto(const Pai& pai, std::string_view tag) { return TextoDoElemento(pai.Find(tag)); }

// tcInt: the integer of the text, 0 when there is none.
template <class Pai>
inline int Inteiro(const Pai& pai, std::string_view tag) {
  const TZeltXmlNode no = pai.Find(tag);
  std::string reserva;
  return InteiroDoTexto(TextoDe(no, reserva), [&] { return no.Path(); });
}

// tcInt landing in a text field or fed to a code table: the integer's decimal text, so
// leading zeros are gone ("01" -> "1"; absent -> "0").
template <class Pai>
inline std::string InteiroComoTexto(const Pai& pai, std::string_view tag) {
  return FormatarInteiro(Inteiro(pai, tag));
}

// tcDe2 .. tcDe10 landing in a decimal-4 field.
template <class Pai>
inline Currency Moeda(const Pai& pai, std::string_view tag) {
  const TZeltXmlNode no = pai.Find(tag);
  std::string reserva;
  return CurrencyDoTexto(TextoDe(no, reserva), [&] { return no.Path(); });
}

// tcDe2 .. tcDe10 landing in a double field.
template <class Pai>
inline double Decimal(const Pai& pai, std::string_view tag) {
  const TZeltXmlNode no = pai.Find(tag);
  std::string reserva;
  return DecimalDoTexto(TextoDe(no, reserva), [&] { return no.Path(); });
}

// tcDat / tcDatHor: a zone offset is dropped without shifting the clock; absent gives 0.
template <class Pai>
inline TDateTime Data(const Pai& pai, std::string_view tag) {
  const TZeltXmlNode no = pai.Find(tag);
  std::string reserva;
  return DataHoraDoTexto(TextoDe(no, reserva), TZeltTipoCampo::tcDat, [&] { return no.Path(); });
}
template <class Pai>
inline TDateTime DataHora(const Pai& pai, std::string_view tag) {
  const TZeltXmlNode no = pai.Find(tag);
  std::string reserva;
  return DataHoraDoTexto(TextoDe(no, reserva), TZeltTipoCampo::tcDatHor, [&] { return no.Path(); });
}
// tcHor: hh:mm:ss.
template <class Pai>
inline TDateTime Hora(const Pai& pai, std::string_view tag) {
  const TZeltXmlNode no = pai.Find(tag);
  std::string reserva;
  return HoraDoTexto(TextoDe(no, reserva), false, [&] { return no.Path(); });
}

// The trimmed text of the child CNPJ, or of the child CPF when that is empty.
template <class Pai>
inline std::string CNPJouCPF(const Pai& pai) {
  std::string r = Texto(pai, "CNPJ");
  return r.empty() ? Texto(pai, "CPF") : r;
}

// A table conversion whose success flag the reader ignores: an unknown code gives the
// table's fallback member.
template <class F>
auto PeloCodigo(F conversao, std::string_view codigo) {
  bool ok = false;
  return conversao(ok, codigo);
}

}  // namespace zelt::leitura_nfe
