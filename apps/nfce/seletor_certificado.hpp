// apps/nfce/seletor_certificado.hpp
// What the certificate picker ("Selecionar Certificado") shows, without its window: the
// certificates of this machine's store (A3 certificates on PKCS#11 tokens and the PFX files of
// the store folder) read through a crypto facade of the store provider, whatever crypto
// library the issuing component itself uses, and the picker's rows.
//   TListaCertificados lista = LerCertificadosDoRepositorio(nfe.SSL(), moduloDasConfiguracoes);
//   std::vector<TLinhaCertificado> linhas = LinhasDoSeletor(lista);   // only those with a CNPJ
// Reading the store raises the store provider's EZeltDFeException.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/security/dados_certificado.hpp"

namespace zelt {
class TDFeSSL;
}

namespace zelt::nfce {

// One row of the picker: "Num.Série", "Razão Social", "CNPJ", "Validade", "Certificadora".
struct TLinhaCertificado {
  std::string NumeroSerie, RazaoSocial, CNPJ, Validade, Certificadora;
};

// The store's certificates as the component's facade would find them (its store name and
// location, its password), with the tokens of moduloPKCS11: the library the settings name,
// which the component takes only once they are saved. Empty: opensc's.
TListaCertificados LerCertificadosDoRepositorio(TDFeSSL& componente, std::string_view moduloPKCS11);

// The rows of the certificates that have a CNPJ, in the list's order; expiry "DD/MM/YYYY".
std::vector<TLinhaCertificado> LinhasDoSeletor(const TListaCertificados& lista);

}  // namespace zelt::nfce
