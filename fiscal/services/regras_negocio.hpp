// fiscal/services/regras_negocio.hpp
// The business rules a document is held to before it goes to the tax authority: a large part
// of the authority's own rejection rules, tested locally so that a sale is corrected at the
// till instead of being rejected by the service. Each broken rule gives one line carrying the
// authority's rejection code and text; item rules end with "[nItem: <n>]".
//   TRegrasNegocioConf conf;                        // homologation, normal emission, SP
//   std::string erro;
//   ValidarRegrasdeNegocios(nfe, conf, erro)        // true, erro ""
//   nfe.Ide.tpAmb = TpcnTipoAmbiente::taProducao;
//   ValidarRegrasdeNegocios(nfe, conf, erro)        // false, erro
//     // "Erro(s) nas Regras de negócios da nota: 123\r\n"
//     // "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (...)\r\n"
// The document is only read. Nothing here raises for a broken rule or for odd values: money is
// summed in 128-bit integers, dates outside the calendar simply break the rules that read them.
// The one side effect is the component's own way of asking the time: outside the system zone
// mode, AgoraNoFusoConfigurado makes the zone setting the process-wide one.
#pragma once

#include <string>

#include "fiscal/model/nfe_classes.hpp"
#include "platform/core/datetime.hpp"
#include "platform/geo/time_zone.hpp"

namespace zelt {

// The few settings of the issuing component that the rules read, handed down by the caller
// for each call. The start values are those of a new component's configuration.
struct TRegrasNegocioConf {
  TpcnTipoAmbiente Ambiente = TpcnTipoAmbiente::taHomologacao;  // web-service environment
  TpcnTipoEmissao FormaEmissao = TpcnTipoEmissao::teNormal;     // general emission form
  int UFCodigo = 35;            // IBGE code of the web-service state; its letters pick the zone
  TTimeZoneConf TimeZoneConf;   // web-service time-zone setting
};

// Tests nfe against every business rule in the authority's order: header rules; the NFC-e
// rules (model 65) or the NF-e rules (model 55); the parties authorised to download the XML;
// the item rules while the totals are summed; the rules on the totals; the payment rules.
// Every rule is evaluated, one broken rule does not stop the others. Dates are judged against
// the limit: now in the configured zone (AgoraNoFusoConfigurado with the state of UFCodigo,
// read from relogio) plus 5 minutes.
// Returns true when no rule is broken. erroRegrasdeNegocios is always set: empty when none is
// broken, otherwise "Erro(s) nas Regras de negócios da nota: " + nNF + CR LF followed by one
// line per broken rule, each ended by CR LF.
bool ValidarRegrasdeNegocios(const TNFe& nfe, const TRegrasNegocioConf& conf,
                             std::string& erroRegrasdeNegocios,
                             const TRelogio& relogio = RelogioDoSistema());

}  // namespace zelt
