// tests/fiscal/xml/nfe_xml_writer_teste.hpp
// Helpers of the NF-e writer tests: a fixed process-wide time-zone setting for the duration
// of a test (CI runs with TZ=UTC, so no test may depend on the machine), a fixed random
// source for cNF, and access to the groups of a generated document as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "platform/core/text.hpp"
#include "platform/geo/time_zone.hpp"

namespace zelt::teste {

// Puts the process-wide setting in the by-state mode (SP: -03:00 in 2024, AC: -05:00) and
// restores the caller's setting afterwards.
class FusoPorEstado {
 public:
  FusoPorEstado() : FSalvo(TimeZoneConfDoProcesso()) {
    TTimeZoneConf conf;
    conf.SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
    TimeZoneConfDoProcesso() = conf;
  }
  ~FusoPorEstado() { TimeZoneConfDoProcesso() = FSalvo; }
  FusoPorEstado(const FusoPorEstado&) = delete;
  FusoPorEstado& operator=(const FusoPorEstado&) = delete;

 private:
  TTimeZoneConf FSalvo;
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

}  // namespace zelt::teste
