// fiscal/xml/nfe_xml_reader_campos.hpp
// Internal to the NF-e reader (nfe_xml_reader*.cpp): the typed reads of a child element's
// text. An absent element reads as empty text, 0 or a date that is not set. Money, quantities
// and rates of the classic groups are read exactly into Currency (past four decimals a tie goes
// to the even neighbour); double fields take the number as read. Integers keep their sign. A
// number that is not in the layout's form (sign, digits, one "." or ",") and a date or hour that
// does not read raise EConvertError naming the element by its path in the document
// ("'1e3' não é um valor numérico válido em /NFe/infNFe/det[2]/prod/vProd"); the path is built
// only then.
//
// The parent is an element (TZeltXmlNode: its children are looked up by local name, a
// namespace prefix being no part of the name) or, for a group whose fields are many, the
// group's children taken once by the names of its list (TZeltXmlCampos; each list stands beside
// the reader of its group): then a field is its place in the list, an absent one costs no
// look-up and no conversion, and a name missing from the group's list does not compile. Both
// find the same child. These run once per field of a document (about 150 per item of a large
// NF-e): the text of a leaf is viewed in the tree (TZeltXmlNode::Content with a buffer), not
// copied, and numbers and dates are read from that view. The results are those of the base
// reader's typed reads.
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

// ---- one element, present or not ----

// tcStr / tcEsp of an element: the trimmed text (Trim's rule: blanks and control characters
// off both ends), trimmed on the view so that the text is copied once.
inline std::string TextoDoElemento(TZeltXmlNode no) {
  std::string reserva;
  std::string_view t = TextoDe(no, reserva);
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= 0x20) t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 0x20) t.remove_suffix(1);
  return std::string(t);
}

// tcInt: the integer of the text, 0 when there is none.
inline int InteiroDoElemento(TZeltXmlNode no) {
  std::string reserva;
  return InteiroDoTexto(TextoDe(no, reserva), [&] { return no.Path(); });
}

// tcDe2 .. tcDe10 landing in a decimal-4 field.
inline Currency MoedaDoElemento(TZeltXmlNode no) {
  std::string reserva;
  return CurrencyDoTexto(TextoDe(no, reserva), [&] { return no.Path(); });
}

// tcDe2 .. tcDe10 landing in a double field.
inline double DecimalDoElemento(TZeltXmlNode no) {
  std::string reserva;
  return DecimalDoTexto(TextoDe(no, reserva), [&] { return no.Path(); });
}

// tcDat / tcDatHor: a zone offset is dropped without shifting the clock; absent gives 0.
inline TDateTime DataDoElemento(TZeltXmlNode no, TZeltTipoCampo tipo) {
  std::string reserva;
  return DataHoraDoTexto(TextoDe(no, reserva), tipo, [&] { return no.Path(); });
}

// tcHor: hh:mm:ss.
inline TDateTime HoraDoElemento(TZeltXmlNode no) {
  std::string reserva;
  return HoraDoTexto(TextoDe(no, reserva), false, [&] { return no.Path(); });
}

// ---- a child of an element ----

// tcStr / tcEsp: the trimmed text of the child; "" when it is absent.
inline std::string Texto(TZeltXmlNode pai, std::string_view tag) { return TextoDoElemento(pai.Find(tag)); }
inline int Inteiro(TZeltXmlNode pai, std::string_view tag) { return InteiroDoElemento(pai.Find(tag)); }
inline Currency Moeda(TZeltXmlNode pai, std::string_view tag) { return MoedaDoElemento(pai.Find(tag)); }
inline double Decimal(TZeltXmlNode pai, std::string_view tag) { return DecimalDoElemento(pai.Find(tag)); }
inline TDateTime Data(TZeltXmlNode pai, std::string_view tag) {
  return DataDoElemento(pai.Find(tag), TZeltTipoCampo::tcDat);
}
inline TDateTime DataHora(TZeltXmlNode pai, std::string_view tag) {
  return DataDoElemento(pai.Find(tag), TZeltTipoCampo::tcDatHor);
}
inline TDateTime Hora(TZeltXmlNode pai, std::string_view tag) { return HoraDoElemento(pai.Find(tag)); }

// ---- a child of a group taken by its list: an absent child is read without a call ----

template <const auto& Nomes>
using TNomeDe = typename TZeltXmlCampos<Nomes>::TNome;

// The child's value as ler reads it; an absent child gives the value an absent element reads
// as (empty text, 0, a date that is not set: the type's own empty value) without a call.
template <const auto& Nomes, class Ler>
inline auto DoFilho(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag, Ler ler) {
  using R = decltype(ler(TZeltXmlNode()));
  const TZeltXmlNode no = pai.Find(tag);
  return no ? ler(no) : R();
}

template <const auto& Nomes>
inline std::string Texto(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return DoFilho(pai, tag, TextoDoElemento);
}
template <const auto& Nomes>
inline int Inteiro(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return DoFilho(pai, tag, InteiroDoElemento);
}
template <const auto& Nomes>
inline Currency Moeda(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return DoFilho(pai, tag, MoedaDoElemento);
}
template <const auto& Nomes>
inline double Decimal(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return DoFilho(pai, tag, DecimalDoElemento);
}
template <const auto& Nomes>
inline TDateTime Data(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return DoFilho(pai, tag, [](TZeltXmlNode no) { return DataDoElemento(no, TZeltTipoCampo::tcDat); });
}
template <const auto& Nomes>
inline TDateTime DataHora(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return DoFilho(pai, tag, [](TZeltXmlNode no) { return DataDoElemento(no, TZeltTipoCampo::tcDatHor); });
}
template <const auto& Nomes>
inline TDateTime Hora(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return DoFilho(pai, tag, HoraDoElemento);
}

// tcInt landing in a text field or fed to a code table: the integer's decimal text, so
// leading zeros are gone ("01" -> "1"; absent -> "0").
inline std::string InteiroComoTexto(TZeltXmlNode pai, std::string_view tag) {
  return FormatarInteiro(Inteiro(pai, tag));
}
template <const auto& Nomes>
inline std::string InteiroComoTexto(const TZeltXmlCampos<Nomes>& pai, TNomeDe<Nomes> tag) {
  return FormatarInteiro(Inteiro(pai, tag));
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
