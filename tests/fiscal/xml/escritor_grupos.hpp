// tests/fiscal/xml/escritor_grupos.hpp
// Helpers of the writer tests that write one group at a time: a writer whose run fields a
// test sets (the access key, the flag an item's IBSCBS group raises) with the compact alert
// format, and the text of detached elements.
#pragma once

#include <string>
#include <vector>

#include "fiscal/xml/nfe_xml_writer.hpp"
#include "nfe_xml_writer_teste.hpp"

namespace zelt::escritor_teste {

// Alerts as "id|tag|descricao|mensagem", so a test can compare whole lists.
class EscritorDeGrupos : public teste::EscritorAberto {
 public:
  explicit EscritorDeGrupos(TNFe& nfe) : EscritorAberto(nfe) { teste::AlertasCompactos(*this); }
};

inline Currency V(const char* texto) { return Currency::FromString(texto); }

inline std::string Xml(const TZeltXmlNodePtr& e) { return e ? e->OuterXml() : std::string(); }

inline std::string Xml(const std::vector<TZeltXmlNodePtr>& lista) {
  std::string r;
  for (const auto& e : lista) r += Xml(e);
  return r;
}

// The names of the element's children joined by ",".
inline std::string NomesDosFilhos(TZeltXmlNode e) {
  std::string r;
  for (TZeltXmlNode f : e.Children()) r += (r.empty() ? "" : ",") + f.Name();
  return r;
}

inline std::string NomesDosFilhos(const TZeltXmlNodePtr& e) { return e ? NomesDosFilhos(e.Get()) : std::string(); }

}  // namespace zelt::escritor_teste
