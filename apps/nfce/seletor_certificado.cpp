// apps/nfce/seletor_certificado.cpp
#include "apps/nfce/seletor_certificado.hpp"

#include "fiscal/security/dfe_ssl.hpp"

namespace zelt::nfce {

TListaCertificados LerCertificadosDoRepositorio(TDFeSSL& componente, std::string_view moduloPKCS11) {
  // A facade of its own: the component keeps its providers and its loaded certificate.
  TDFeSSL leitor;
  leitor.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  leitor.SetStoreName(componente.StoreName());
  leitor.SetStoreLocation(componente.StoreLocation());
  leitor.SetModuloPKCS11(moduloPKCS11);
  leitor.SetSenha(componente.Senha().Texto());
  // The store name, location, token module and password are set on the reader before this call,
  // which reads with them.
  leitor.LerCertificadosStore();
  TListaCertificados lista;
  // The reader ends with this function, so its entries go into a list returned to the caller.
  for (const TDadosCertificado& c : leitor.ListaCertificados()) lista.Add(c);
  return lista;
}

std::vector<TLinhaCertificado> LinhasDoSeletor(const TListaCertificados& lista) {
  std::vector<TLinhaCertificado> linhas;
  for (const TDadosCertificado& c : lista) {
    // Row positions can differ from list positions: if the second of three certificates has no
    // CNPJ, the third becomes row 1, counting from 0.
    if (c.CNPJ.empty()) continue;
    // An unset expiry date gives an empty text instead of being formatted.
    linhas.push_back({c.NumeroSerie, c.RazaoSocial(), c.CNPJ,
                      c.DataVenc.IsUnset() ? std::string() : c.DataVenc.Format("dd/mm/yyyy"),
                      c.Certificadora()});
  }
  return linhas;
}

}  // namespace zelt::nfce
