// tests/fiscal/services/apoio_tabela.hpp
// The service-address table of the service tests that reach more than the status: SP in
// homologation for NF-e and NFC-e (status, inutilização, CSC) and the national environment
// (DF-e distribution), every address at one base (the simulator's "/ws/" or a made-up host when
// the transmit event answers). PrepararHttps sets the component up as a shop does for the real
// road: OpenSSL, the A1 certificate of the test PKI, the authorities' CA, the table at the
// simulator, the system clock (the certificate's validity is checked against now).
//   TComponenteDeTeste c;
//   teste::PrepararHttps(c, sim.Url("/ws/"));
#pragma once

#include <cstdlib>
#include <string>

#include "apoio_servicos.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt::teste {

inline std::string TabelaDeServicos(const std::string& base) {
  std::string t;
  t += "[NFe_SP_H]\r\n";
  t += "NfeStatusServico_4.00=" + base + "NFeStatusServico4\r\n";
  t += "NfeInutilizacao_4.00=" + base + "NFeInutilizacao4\r\n";
  t += "[NFCe_SP_H]\r\n";
  t += "NfeStatusServico_4.00=" + base + "NFeStatusServico4\r\n";
  t += "NfeInutilizacao_4.00=" + base + "NFeInutilizacao4\r\n";
  t += "AdministrarCSCNFCe_1.00=" + base + "CscNFCe\r\n";
  t += "[NFe_AN_H]\r\n";
  t += "NFeDistribuicaoDFe_1.01=" + base + "NFeDistribuicaoDFe\r\n";
  return t;
}

// The client certificate (OpenSSL, the test PKI's A1) without the transport: enough to sign.
inline void UsarCertificadoDeTeste(TComponenteDeTeste& c) {
  TConfiguracoesNFe& conf = c.NFe.Configuracoes();
  conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
  conf.Certificados().SetArquivoPFX((PkiTeste() / "a1.pfx").string());
  conf.Certificados().SetSenha("1234");
}

inline void PrepararHttps(TComponenteDeTeste& c, const std::string& base) {
  SemProxyNoAmbiente();
  UsarCertificadoDeTeste(c);
  TConfiguracoesNFe& conf = c.NFe.Configuracoes();
  conf.WebServices().SetCaminhoCA((PkiTeste() / "ca.pem").string());
  conf.WebServices().SetTimeOut(5000);
  conf.WebServices().SetParamsTexto(TabelaDeServicos(base));
  c.NFe.SetRelogio(RelogioDoSistema());
}

}  // namespace zelt::teste
