// fiscal/xml/nfe_xml_reader_campos.hpp
// Internal to the NF-e reader (nfe_xml_reader*.cpp): finding a child element and the typed
// reads of its text. A child is the first direct child element with the given local name (a
// namespace prefix is no part of the name); an absent element reads as empty text, 0 or a date
// that is not set. Money, quantities and rates of the classic groups are read exactly into
// Currency (past four decimals a tie goes to the even neighbour); double fields take the
// number as read. Integers keep their sign.
//
// These run once per leaf of a document (about 150 per item of a large NF-e), so they work on
// libxml2's nodes directly: names are compared in place and the text of a leaf is viewed, not
// copied, which the general tree handles (TZeltXmlNode::Find, Content) would do per call.
// The results are those of the tree handles and of the base reader's typed reads.
// Nothing here raises except the date and time reads, for texts that are no date or time.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/xml_base.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt::leitura_nfe {

inline bool MesmoNome(const xmlChar* nome, std::string_view tag) {
  if (nome == nullptr) return false;
  for (char ch : tag) {
    if (static_cast<char>(*nome) != ch) return false;  // also stops at the name's end
    ++nome;
  }
  return *nome == 0;
}

// The first direct child element named tag; a null node for none (or for a null parent).
inline TZeltXmlNode Filho(TZeltXmlNode pai, std::string_view tag) {
  const xmlNode* p = pai.RawNode();
  if (p == nullptr) return {};
  for (xmlNode* c = p->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && MesmoNome(c->name, tag)) return TZeltXmlNode::FromRaw(c);
  return {};
}

// Every direct child element named tag, in document order.
inline std::vector<TZeltXmlNode> Filhos(TZeltXmlNode pai, std::string_view tag) {
  std::vector<TZeltXmlNode> r;
  const xmlNode* p = pai.RawNode();
  if (p == nullptr) return r;
  for (xmlNode* c = p->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && MesmoNome(c->name, tag)) r.push_back(TZeltXmlNode::FromRaw(c));
  return r;
}

// The element's whole text (every text and CDATA below it, joined), untrimmed. A leaf holding
// one text node is viewed in place; anything else is joined into reserva.
inline std::string_view TextoDe(TZeltXmlNode no, std::string& reserva) {
  const xmlNode* n = no.RawNode();
  if (n == nullptr || n->children == nullptr) return {};
  const xmlNode* c = n->children;
  if (c->next == nullptr && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE))
    return c->content ? std::string_view(reinterpret_cast<const char*>(c->content)) : std::string_view();
  reserva = no.Content();
  return reserva;
}

// tcStr / tcEsp of an element: the trimmed text.
inline std::string TextoDoElemento(TZeltXmlNode no) {
  std::string reserva;
  return Trim(TextoDe(no, reserva));
}

// tcStr / tcEsp: the trimmed text of the child; "" when it is absent.
inline std::string Texto(TZeltXmlNode pai, std::string_view tag) { return TextoDoElemento(Filho(pai, tag)); }

// tcInt: the integer of the text, 0 when there is none.
inline int Inteiro(TZeltXmlNode pai, std::string_view tag) {
  std::string reserva;
  return InteiroDoTexto(TextoDe(Filho(pai, tag), reserva));
}

// tcInt landing in a text field or fed to a code table: the integer's decimal text, so
// leading zeros and stray characters are gone ("01" -> "1"; absent -> "0").
inline std::string InteiroComoTexto(TZeltXmlNode pai, std::string_view tag) {
  return FormatarInteiro(Inteiro(pai, tag));
}

// tcDe2 .. tcDe10 landing in a decimal-4 field.
inline Currency Moeda(TZeltXmlNode pai, std::string_view tag) {
  std::string reserva;
  return CurrencyDoTexto(TextoDe(Filho(pai, tag), reserva));
}

// tcDe2 .. tcDe10 landing in a double field.
inline double Decimal(TZeltXmlNode pai, std::string_view tag) {
  std::string reserva;
  return DecimalDoTexto(TextoDe(Filho(pai, tag), reserva));
}

// tcDat / tcDatHor: a zone offset is dropped without shifting the clock; absent gives 0.
inline TDateTime Data(TZeltXmlNode pai, std::string_view tag) {
  std::string reserva;
  return DataHoraDoTexto(TextoDe(Filho(pai, tag), reserva), TZeltTipoCampo::tcDat);
}
inline TDateTime DataHora(TZeltXmlNode pai, std::string_view tag) {
  std::string reserva;
  return DataHoraDoTexto(TextoDe(Filho(pai, tag), reserva), TZeltTipoCampo::tcDatHor);
}
// tcHor: hh:mm:ss.
inline TDateTime Hora(TZeltXmlNode pai, std::string_view tag) {
  std::string reserva;
  return HoraDoTexto(TextoDe(Filho(pai, tag), reserva), false);
}

// The trimmed text of the child CNPJ, or of the child CPF when that is empty.
inline std::string CNPJouCPF(TZeltXmlNode pai) {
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
