// tests/fiscal/services/apoio_componente.hpp
// The issuing component set up for every operation of the standard, on canned answers or
// against the authority simulator: the lote component of apoio_lote.hpp (NFC-e of SP in
// homologation, A1 certificate, official schemas, files in a scratch folder) with every
// service of SP and of the national environment at one base address, processed events and
// inutilizações saved, and the process-wide zone at -03:00 as the event writer needs.
//   TComponenteCompleto c;                       // canned answers: c.Fila({...})
//   TComponenteCompleto c(sim);                  // the simulator, over HTTPS
//   c.NFe.Cancelamento("Cancelamento por erro de digitacao", 7);
#pragma once

#include <cstdlib>
#include <string>

#include "apoio_lote.hpp"
#include "eventos_teste.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt::teste {

// The lote table with the other services of NF-e and NFC-e of SP at base + the simulator's
// service name, and DF-e distribution in the national sections.
inline std::string TabelaCompleta(const std::string& base) {
  const std::string servicos = "NfeConsultaProtocolo_4.00=" + base + "NFeConsultaProtocolo4\r\n" +
                               "RecepcaoEvento_4.00=" + base + "NFeRecepcaoEvento4\r\n" +
                               "NfeInutilizacao_4.00=" + base + "NFeInutilizacao4\r\n" +
                               "NfeConsultaCadastro_4.00=" + base + "CadConsultaCadastro4\r\n";
  std::string t = TabelaDoLote(base);
  for (const std::string secao : {"[NFCe_SP_H]\r\n", "[NFe_SP_H]\r\n"})
    t.insert(t.find(secao) + secao.size(), servicos);
  const std::string csc = "AdministrarCSCNFCe_1.00=" + base + "CscNFCe\r\n";
  t.insert(t.find("[NFCe_SP_H]\r\n") + 13, csc);
  for (const char* secao : {"NFe_AN_H", "NFCe_AN_H"})
    t += std::string("[") + secao + "]\r\nNFeDistribuicaoDFe_1.01=" + base + "NFeDistribuicaoDFe\r\n";
  return t;
}

// The text between the first a and the following b; "" when either is missing.
inline std::string Entre(const std::string& s, const std::string& a, const std::string& b) {
  const std::size_t i = s.find(a);
  if (i == std::string::npos) return {};
  const std::size_t j = s.find(b, i + a.size());
  return j == std::string::npos ? std::string() : s.substr(i + a.size(), j - i - a.size());
}

struct TComponenteCompleto : TLoteDeTeste {
  FusoMenos3 Fuso;

  TComponenteCompleto() {
    TConfiguracoesNFe& c = NFe.Configuracoes();
    c.WebServices().SetParamsTexto(TabelaCompleta("https://autoridade.test/ws/"));
    c.Arquivos().SetSalvarEvento(true);
    c.Arquivos().SetPathEvento((Pasta / "eventos").string());
    c.Arquivos().SetPathInu((Pasta / "inutilizacoes").string());
    c.Arquivos().DownloadDFe().PathDownload = (Pasta / "downloads").string();
  }

  // Over HTTPS to the simulator: its address, the authorities' CA, a short time-out, no proxy
  // from the environment, and the system clock (the certificate's validity is checked
  // against now; the pauses stay recorded).
  explicit TComponenteCompleto(const SimuladorAutoridade& sim) : TComponenteCompleto() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(v);
    TConfiguracoesNFe& c = NFe.Configuracoes();
    c.WebServices().SetParamsTexto(TabelaCompleta(sim.Url("/ws/")));
    c.WebServices().SetCaminhoCA((PkiTeste() / "ca.pem").string());
    c.WebServices().SetTimeOut(5000);
    NFe.SetRelogio(RelogioDoSistema());
  }
};

}  // namespace zelt::teste
