// tests/fiscal/xml/escritor_grupos.hpp
// Helpers of the writer tests that write one group at a time: a writer that lets a test set
// the run fields a group reads (the access key, the flag an item's IBSCBS group raises) and a
// short alert format, and the text of detached elements.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fiscal/xml/nfe_xml_writer.hpp"

namespace zelt::escritor_teste {

// Alert lines as "id|tag|descricao|mensagem", so a test can compare whole lists.
inline constexpr const char* kFormatoAlertaTeste = "%ID%|%TAG%|%DESCRICAO%|%MSG%";

class EscritorDeGrupos : public TNFeXmlWriter {
 public:
  explicit EscritorDeGrupos(TNFe& nfe) : TNFeXmlWriter(nfe) { Opcoes().FormatoAlerta = kFormatoAlertaTeste; }
  void MarcarGrupoIBSCBS() { FpGerarGrupoIBSCBSTot = true; }
  void DefinirChave(std::string chave) { FpChaveNFe = std::move(chave); }
};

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
