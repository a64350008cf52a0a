// tests/fiscal/xml/escritor_itens_teste.hpp
// Helpers of the item and item-tax writer tests: a writer whose version-dependent run fields
// (rate and unit-price types) can be set without a whole generation, a document with one bare
// item, and the alert list as one text.
#pragma once

#include <string>

#include "fiscal/model/nfe_classes.hpp"
#include "escritor_grupos.hpp"

namespace zelt::escritor_teste {

class EscritorDeItens : public EscritorDeGrupos {
 public:
  using EscritorDeGrupos::EscritorDeGrupos;

  // What GerarXml derives from infNFe.Versao before it writes any group; alerts cleared.
  void PrepararRodada() {
    const double v = NFe().infNFe.Versao;
    FpUsar_tcDe4 = v >= 3.10;
    FormatoValor4ou2 = FpUsar_tcDe4 ? TZeltTipoCampo::tcDe4 : TZeltTipoCampo::tcDe2;
    FormatoValor10ou4 = v >= 2.00 ? TZeltTipoCampo::tcDe10 : TZeltTipoCampo::tcDe4;
    ListaDeAlertas.clear();
  }
};

// One item and nothing else: every group sees only what the test puts in. SP, production,
// emitted on 2024-05-06.
inline TNFe NotaDeUmItem(double versao, int modelo = 55, TpcnCRT crt = TpcnCRT::crtRegimeNormal) {
  TNFe nfe;
  nfe.infNFe.Versao = versao;
  nfe.Ide.cUF = 35;
  nfe.Ide.modelo = modelo;
  nfe.Ide.dEmi = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30);
  nfe.Emit.CRT = crt;
  TDetCollectionItem& det = nfe.Det.New();
  det.Prod.nItem = 1;
  return nfe;
}

// The alert lines joined by "\n" (the writer of this folder's tests uses "id|tag|descr|msg").
inline std::string Alertas(const TNFeXmlWriter& w) {
  std::string r;
  for (const std::string& a : w.ListaDeAlertas) r += (r.empty() ? "" : "\n") + a;
  return r;
}

}  // namespace zelt::escritor_teste
