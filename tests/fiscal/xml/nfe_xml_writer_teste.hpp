// tests/fiscal/xml/nfe_xml_writer_teste.hpp
// Helpers of the NF-e writer tests: the writer with its run fields open, the fixed time-zone
// setting (FusoPorEstado), a fixed random source for cNF, access to the groups of a generated
// document as text, the compact alert format and a placeholder signature.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "platform/core/text.hpp"
#include "support/fuso_por_estado.hpp"

namespace zelt::teste {

// The writer with its run fields open to the test: what GerarXml derives from the layout and
// the key, and the flag an item's IBSCBS group raises for the totals.
class EscritorAberto : public TNFeXmlWriter {
 public:
  using TNFeXmlWriter::TNFeXmlWriter;
  using TNFeXmlWriter::FormatoValor10ou4;
  using TNFeXmlWriter::FormatoValor4ou2;
  using TNFeXmlWriter::FpChaveNFe;
  using TNFeXmlWriter::FpGerarGrupoIBSCBSTot;
  using TNFeXmlWriter::FpUsar_tcDe4;
};

// Always the same number: the code it yields is predictable and the draw is visible.
class FonteFixa : public TFonteAleatoria {
 public:
  explicit FonteFixa(std::uint32_t valor) : FValor(valor) {}
  std::uint32_t Sortear() override {
    ++Chamadas;
    return FValor;
  }
  int Chamadas = 0;

 private:
  std::uint32_t FValor;
};

inline std::string SemNamespaceNFe(std::string xml) {
  return SubstituirTudo(xml, " xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "");
}

// The NFe element of the generated document, inside nfeProc or not.
inline TZeltXmlNode ElementoNFe(const TNFeXmlWriter& w) {
  TZeltXmlNode raiz = w.Document().Root();
  return raiz.LocalName() == "nfeProc" ? raiz.Find("NFe") : raiz;
}

inline TZeltXmlNode ElementoInfNFe(const TNFeXmlWriter& w) { return ElementoNFe(w).Find("infNFe"); }

// One child group of infNFe as text, without the namespace declaration; "" when absent.
inline std::string Grupo(const TNFeXmlWriter& w, std::string_view nome) {
  TZeltXmlNode no = ElementoInfNFe(w).Find(nome);
  return no ? SemNamespaceNFe(no.OuterXml()) : std::string();
}

inline std::vector<std::string> NomesDosFilhos(TZeltXmlNode no) {
  std::vector<std::string> nomes;
  for (TZeltXmlNode f : no.Children()) nomes.push_back(f.LocalName());
  return nomes;
}

// Alerts in a compact form a table can hold: "id|tag|descrição|mensagem".
inline void AlertasCompactos(TNFeXmlWriter& w) { w.Opcoes().FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%"; }

// Well-formed placeholder values in the Signature element, so that a schema sees a complete
// NFe; nothing is signed.
inline void AssinaturaProvisoria(TNFe& nfe) {
  nfe.signature.DigestValue = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  nfe.signature.SignatureValue = std::string(342, 'A') + "==";
  nfe.signature.X509Certificate = "MIIDdzCCAl+gAwIBAgIEAgAAuTANBgkqhkiG9w0BAQUFADBaMQswCQYDVQQGEwJJ";
}

}  // namespace zelt::teste
