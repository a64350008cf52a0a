// fiscal/services/qrcode_nfce.hpp
// The two texts an NFC-e carries outside its signed part (infNFeSupl): the QR-code text, which
// lets the consumer check the sale on the state's consultation page, and urlChave, the page
// where the access key can be typed in. Three versions of the QR text exist:
//   1  base?chNFe=<key>&nVersao=100&tpAmb=<env>[&cDest=<recipient>]&dhEmi=<hex>&vNF=10.50
//        &vICMS=0.00&digVal=<hex>&cIdToken=000001&cHashQRCode=<SHA-1 of the parameters+id+CSC>
//   2  base?p=<key>|2|<env>|[<day>|<vNF>|<digest hex>|]<id>|<SHA-1 of the text before id+id+CSC>
//      (the bracketed part only offline: tpEmis 9 in the key)
//   3  base?p=<key>|3|<env>[|<day>|<vNF>|<recipient kind>|<recipient>|<RSA-SHA1 signature>]
//      (offline only: the signature of the text before it, made with the shop's certificate)
// Hexadecimal digits are upper-case, except that for the states 35, 41 and 50 the dhEmi hex
// and the digest hex are lower-case; the hash stays upper-case. Texts are hashed and signed as
// Windows-1252 bytes. A CSC left empty is replaced by a token of digits (TokenSubstitutoCSC).
//
// The base addresses come from the NFC-e sections of the component's service-address table
// ("URL-QRCode" at the version asked, "URL-ConsultaNFCe"), for the document's state and
// environment; from QR version 2 on a page listed for version 1 is never taken (the state's
// page without version is); dates carry the offset that the component's time-zone setting gives for the
// document's state and date (the setting the XML writer is given before each generation).
// The builders are the NF-e component's GetURLQRCode and GetURLConsultaNFCe (zelt_nfe.hpp),
// defined in qrcode_nfce.cpp:
//   nfe.GetURLQRCode(documento)
//     // "https://.../qrcode?p=35240512345678000195650010000001231482135794|2|2|1|D4C8..."
//   nfe.GetURLConsultaNFCe(35, TpcnTipoAmbiente::taHomologacao, 4.00)
//     // "https://.../consulta"
// Failures: a missing section or key raises the address lookup's message; the certificate
// signature of version 3 raises the facade's. The CSC is never checked and never appears in
// the texts.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// The token that stands in the hash for an empty CSC: the last four digits of the document
// number in the key (characters 31 to 34), the constant, the last four digits of the key's
// numeric code (characters 40 to 43) and the CSC identifier as the version writes it (six
// digits in version 1, plain in version 2), so 16 digits in version 1 and up to 16 in version 2.
//   TokenSubstitutoCSC("35240512345678000195650010000001231482135795", "000001", "65")
//     // "0123653579000001"
std::string TokenSubstitutoCSC(std::string_view chave, std::string_view idCSC,
                               std::string_view constante);

}  // namespace zelt
