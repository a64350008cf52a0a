// apps/nfce/exemplos.hpp
// The two sample documents of the operations window: a complete NFC-e (model 65) and a
// complete NF-e (model 55), built without any sale. The issuer comes from the "Emitente"
// settings; everything else is fixed: one item of 100.00 paid in cash (the NF-e adds a card
// payment of 75.00, a recipient company of SP, freight by the issuer with one volume, and an
// invoice in two instalments). Each builder adds its document to the issuing component's list,
// fills it and generates its XML (not signed).
//   pMontaDocumentoExemplo(nfe, valores, "12", relogio);   // the list holds that one sample
// Under "Simples Nacional" the item's ICMS is CSOSN 102 (NFC-e) or 101 (NF-e) with base and tax
// 0; under the other regimes CST 00 (NFC-e) or 20 (NF-e) with base 100 and tax 18.
// Failures: a number that is no integer raises EConvertError after the document was added, so
// the list keeps the partly filled sample; the issuer's CEP or city code likewise. The XML
// generation raises the writer's errors.
#pragma once

#include <string>

#include "apps/nfce/configuracao_nfce.hpp"

namespace zelt {
class TZeltNFe;
class TRelogio;
}  // namespace zelt

namespace zelt::nfce {

// The recipient of the NF-e sample, also its card acquirer: a test company of SP.
inline constexpr const char* kCNPJDestinatarioExemplo = "11222333000181";

// Clears the list and builds the sample of the component's configured model (NFC-e: model
// NFC-e; NF-e otherwise) with that number.
void pMontaDocumentoExemplo(TZeltNFe& nfe, const TConfiguracaoNFCe& c, const std::string& numero,
                            const TRelogio& relogio);
void pMontaExemploNFCe(TZeltNFe& nfe, const TConfiguracaoNFCe& c, const std::string& numero,
                       const TRelogio& relogio);
void pMontaExemploNFe(TZeltNFe& nfe, const TConfiguracaoNFCe& c, const std::string& numero,
                      const TRelogio& relogio);

}  // namespace zelt::nfce
