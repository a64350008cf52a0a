// printing/device/servico_impressao_cups.cpp
// The CUPS printer service: destinations from cupsGetDests2, one raw job per send
// (cupsCreateJob, cupsStartDocument with CUPS_FORMAT_RAW, cupsWriteRequestData,
// cupsFinishDocument). A job that fails half-way is cancelled so no partial receipt prints.
#include <cups/cups.h>

#include <cstdlib>

#include "platform/core/exceptions.hpp"
#include "printing/device/servico_impressao.hpp"

namespace zelt {

struct TServicoImpressaoCups::TConexao {
  http_t* Http = CUPS_HTTP_DEFAULT;
  bool Propria = false;
  ~TConexao() {
    if (Propria && Http != nullptr) httpClose(Http);
  }
};

TServicoImpressaoCups::TServicoImpressaoCups(std::string servidor) : FServidor(std::move(servidor)) {}
TServicoImpressaoCups::~TServicoImpressaoCups() = default;

std::unique_ptr<TServicoImpressaoCups::TConexao> TServicoImpressaoCups::Conectar() const {
  auto c = std::make_unique<TConexao>();
  if (FServidor.empty()) return c;
  std::string host = FServidor;
  int porta = ippPort();
  if (host.front() != '/') {
    if (const auto p = host.rfind(':'); p != std::string::npos) {
      porta = std::atoi(host.c_str() + p + 1);
      host.resize(p);
    }
  }
  c->Http = httpConnect2(host.c_str(), porta, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                         5000, nullptr);
  c->Propria = true;
  return c;
}

TListaImpressoras TServicoImpressaoCups::Listar() {
  TListaImpressoras r;
  auto c = Conectar();
  if (c->Propria && c->Http == nullptr) return r;  // nobody listens there
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(c->Http, &dests);
  const ipp_status_t st = cupsLastError();
  r.Servico = n > 0 || (st != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && st != IPP_STATUS_ERROR_INTERNAL);
  for (int i = 0; i < n; ++i) {
    if (dests[i].instance != nullptr) continue;  // saved option sets of a printer, not printers
    if (dests[i].is_default) r.Padrao = static_cast<int>(r.Nomes.size());
    r.Nomes.emplace_back(dests[i].name);
  }
  cupsFreeDests(n, dests);
  return r;
}

void TServicoImpressaoCups::EnviarRaw(const std::string& impressora, const std::string& documento,
                                      std::string_view dados) {
  auto c = Conectar();
  if (c->Propria && c->Http == nullptr)
    throw EZeltException("Erro Nenhuma impressora Padrão foi detectada");
  const int job = cupsCreateJob(c->Http, impressora.c_str(), documento.c_str(), 0, nullptr);
  if (job == 0) throw EZeltException("Impressora não encontrada [" + impressora + "]");
  const auto falhar = [&] {
    const std::string texto = cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
    (void)cupsCancelJob2(c->Http, impressora.c_str(), job, 0);  // best effort: the error below is what counts
    throw EZeltException("Erro ao enviar documento para a impressora [" + impressora + "]: " + texto);
  };
  if (cupsStartDocument(c->Http, impressora.c_str(), job, documento.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE)
    falhar();
  if (!dados.empty() && cupsWriteRequestData(c->Http, dados.data(), dados.size()) != HTTP_STATUS_CONTINUE)
    falhar();
  if (cupsFinishDocument(c->Http, impressora.c_str()) != IPP_STATUS_OK) falhar();
}

}  // namespace zelt
