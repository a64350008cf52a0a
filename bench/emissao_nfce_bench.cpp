// bench/emissao_nfce_bench.cpp
// One NFC-e through the whole issue against the authority simulator on loopback, over the
// real HTTPS transport with the A1 client certificate, on a warm connection:
//   BM_EmissaoNFCe/0|1  generate + sign + validate + send + merge + save of one new sale per
//                    iteration, every file saved (0: the signed document, the requests and
//                    answers, the nfeProc) or only the nfeProc (1); each file is written
//                    durably (synced), which is wall time more than work. The time of each
//                    phase (ms per NFC-e):
//                      gerar_ms      the document model to XML
//                      assinar_ms    the XML signature and the QR code (Assinar's time less
//                                    the generation it does again, counted in gerar_ms)
//                      validar_ms    the official schema
//                      montar_ms     the lote, its envelope and the request files
//                      http_ms       the exchange: our TLS and HTTP plus the simulator's
//                                    whole work (it verifies each NFe with xmlsec1)
//                      fundir_ms     the answer read, the protocol checked and merged, the
//                                    nfeProc built and saved
//                      proprio_ms    everything but http_ms: our own time
//                    and the connections the sends took: conexoes counts the client ports the
//                    simulator saw for the authorizations (1: every send reused the TLS
//                    connection the warm-up opened), envios the authorizations it received,
//                    primeiro_envio_ms the cold exchange (TCP + TLS handshake) of the warm-up.
// Build with -DZELT_BENCH=ON, Release for figures that mean something.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "tests/fiscal/services/apoio_documentos.hpp"
#include "tests/support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using Relogio = std::chrono::steady_clock;

double Ms(Relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The component as a shop sets it, pointed at the simulator, with the send timed around the
// transport: the transmit event calls the same transport the component would.
struct TEmissor {
  teste::SimuladorAutoridade Sim;
  teste::PastaDescartavel Pasta{"zelt-bench-emissao"};
  TZeltNFe NFe;
  Relogio::time_point InicioHttp, FimHttp;

  explicit TEmissor(bool soProcessadas) {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(v);
    TConfiguracoesNFe& c = NFe.Configuracoes();
    teste::ConfigurarParaTeste(c);
    c.Arquivos().SetPathSchemas((teste::PastaDosSchemas() / "PL_009_V4").string());
    c.Arquivos().SetPathSalvar((Pasta / "salvos").string());
    c.Arquivos().SetPathNFe((Pasta / "nfe").string());
    c.Arquivos().SetSalvar(true);
    c.WebServices().SetSalvar(!soProcessadas);
    c.Geral().SetSalvar(!soProcessadas);
    c.Arquivos().SetSalvarApenasNFeProcessadas(soProcessadas);
    c.WebServices().SetCaminhoCA((teste::PkiTeste() / "ca.pem").string());
    c.WebServices().SetTimeOut(5000);
    const std::string base = Sim.Url("/ws/");
    std::string tabela = teste::TabelaDeEnderecosNFCe();
    const std::string secao = "[NFCe_SP_H]\r\n";
    tabela.insert(tabela.find(secao) + secao.size(),
                  "NfeStatusServico_4.00=" + base + "NFeStatusServico4\r\nNfeAutorizacao_4.00=" + base +
                      "NFeAutorizacao4\r\n");
    c.WebServices().SetParamsTexto(tabela);
    NFe.OnTransmit = [this](const std::string& dados, const std::string& url, const std::string& acao,
                            const std::string& mime, std::string& resposta, int& http, int&) {
      InicioHttp = Relogio::now();
      resposta = NFe.SSL().Enviar(dados, url, acao, mime, {}, true);
      http = NFe.SSL().HTTPResultCode();
      FimHttp = Relogio::now();
    };
  }
};

// One new sale (its own number: the authority refuses a number twice) through the whole road;
// the phases added to the totals.
struct TFases {
  double gerar = 0, assinar = 0, validar = 0, montar = 0, http = 0, fundir = 0;
};

void Emitir(TEmissor& e, int numero, TFases& f) {
  TNotasFiscais& notas = e.NFe.NotasFiscais();
  notas.Clear();
  const auto t0 = Relogio::now();
  TNFe doc = fixtures::NFCeExemplo();
  doc.Ide.nNF = numero;
  doc.Ide.cNF = 10000000 + numero;
  NotaFiscal& nota = notas.Add();
  nota.NFe() = std::move(doc);
  nota.GerarXML();
  const auto t1 = Relogio::now();
  nota.Assinar();
  const auto t2 = Relogio::now();
  nota.Validar();
  const auto t3 = Relogio::now();
  e.NFe.WebServices().Envia(std::to_string(nota.NFe().Ide.cNF), true, false);
  const auto t4 = Relogio::now();
  if (!nota.Confirmada()) throw std::runtime_error("NFC-e não autorizada: " + e.NFe.WebServices().Enviar().Msg);
  // Assinar generates the XML again itself: the road's generation is counted once, in gerar.
  f.gerar += Ms(t1 - t0);
  f.assinar += Ms(t2 - t1) - Ms(t1 - t0);
  f.validar += Ms(t3 - t2);
  f.montar += Ms(e.InicioHttp - t3);
  f.http += Ms(e.FimHttp - e.InicioHttp);
  f.fundir += Ms(t4 - e.FimHttp);
}

void BM_EmissaoNFCe(benchmark::State& state) {
  static int numero = 0;
  TEmissor e(state.range(0) == 1);
  // Warm-up: the schemas and the certificate loaded, the TLS connection opened.
  TFases aquecimento;
  Emitir(e, ++numero, aquecimento);

  TFases f;
  for (auto _ : state) Emitir(e, ++numero, f);

  const double n = static_cast<double>(state.iterations());
  state.counters["gerar_ms"] = f.gerar / n;
  state.counters["assinar_ms"] = f.assinar / n;
  state.counters["validar_ms"] = f.validar / n;
  state.counters["montar_ms"] = f.montar / n;
  state.counters["http_ms"] = f.http / n;
  state.counters["fundir_ms"] = f.fundir / n;
  state.counters["proprio_ms"] = (f.gerar + f.assinar + f.validar + f.montar + f.fundir) / n;
  state.counters["primeiro_envio_ms"] = aquecimento.http;

  std::set<std::string> portas;
  int envios = 0;
  for (const teste::RequisicaoRegistrada& r : e.Sim.Requisicoes())
    if (r.Caminho() == "/ws/NFeAutorizacao4") {
      ++envios;
      portas.insert(r.CampoResumo("cliente_porta"));
    }
  state.counters["envios"] = envios;
  state.counters["conexoes"] = static_cast<double>(portas.size());
}
BENCHMARK(BM_EmissaoNFCe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace zelt
