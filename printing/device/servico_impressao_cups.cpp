// printing/device/servico_impressao_cups.cpp
// The CUPS printer service: destinations from cupsGetDests2, one raw job per send
// (cupsCreateJob, cupsStartDocument with CUPS_FORMAT_RAW, cupsWriteRequestData,
// cupsFinishDocument). A job that fails half-way is cancelled so no partial receipt prints.
// libcups (with the Kerberos and TLS libraries it pulls in) is loaded on the first call, not at
// the program's start: a run that prints nothing through CUPS never maps it.
#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/core/exceptions.hpp"
#include "printing/device/servico_impressao.hpp"

namespace zelt {

namespace {

// The CUPS calls this service makes, from the library loaded on first use.
struct TCups {
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::ippPort) ippPort = nullptr;
  decltype(&::httpConnect2) httpConnect2 = nullptr;
  decltype(&::cupsGetDests2) cupsGetDests2 = nullptr;
  decltype(&::cupsLastError) cupsLastError = nullptr;
  decltype(&::cupsLastErrorString) cupsLastErrorString = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
  decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
  decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
  std::string Falha;  // why the library could not be used ("" when it can)
};

template <class F>
bool Ligar(void* biblioteca, const char* nome, F& funcao, std::string& falha) {
  funcao = reinterpret_cast<F>(::dlsym(biblioteca, nome));
  if (funcao == nullptr && falha.empty()) falha = std::string("função ") + nome + " ausente";
  return funcao != nullptr;
}

// The library, loaded once per process; a process that already has it (a test linked to it)
// shares its state, such as the server set by cupsSetServer.
const TCups& Cups() {
  static TCups cups;
  static std::once_flag uma;
  std::call_once(uma, [] {
    void* b = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (b == nullptr) {
      const char* e = ::dlerror();
      cups.Falha = e != nullptr ? e : "libcups.so.2 não carregada";
      return;
    }
    std::string& f = cups.Falha;
    Ligar(b, "httpClose", cups.httpClose, f);
    Ligar(b, "ippPort", cups.ippPort, f);
    Ligar(b, "httpConnect2", cups.httpConnect2, f);
    Ligar(b, "cupsGetDests2", cups.cupsGetDests2, f);
    Ligar(b, "cupsLastError", cups.cupsLastError, f);
    Ligar(b, "cupsLastErrorString", cups.cupsLastErrorString, f);
    Ligar(b, "cupsFreeDests", cups.cupsFreeDests, f);
    Ligar(b, "cupsCreateJob", cups.cupsCreateJob, f);
    Ligar(b, "cupsCancelJob2", cups.cupsCancelJob2, f);
    Ligar(b, "cupsStartDocument", cups.cupsStartDocument, f);
    Ligar(b, "cupsWriteRequestData", cups.cupsWriteRequestData, f);
    Ligar(b, "cupsFinishDocument", cups.cupsFinishDocument, f);
  });
  return cups;
}

}  // namespace

struct TServicoImpressaoCups::TConexao {
  http_t* Http = CUPS_HTTP_DEFAULT;
  bool Propria = false;
  ~TConexao() {
    if (Propria && Http != nullptr) Cups().httpClose(Http);
  }
};

TServicoImpressaoCups::TServicoImpressaoCups(std::string servidor) : FServidor(std::move(servidor)) {}
TServicoImpressaoCups::~TServicoImpressaoCups() = default;

std::unique_ptr<TServicoImpressaoCups::TConexao> TServicoImpressaoCups::Conectar() const {
  const TCups& cups = Cups();
  auto c = std::make_unique<TConexao>();
  if (FServidor.empty()) return c;
  std::string host = FServidor;
  int porta = cups.ippPort();
  if (host.front() != '/') {
    if (const auto p = host.rfind(':'); p != std::string::npos) {
      porta = std::atoi(host.c_str() + p + 1);
      host.resize(p);
    }
  }
  c->Http = cups.httpConnect2(host.c_str(), porta, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1,
                         5000, nullptr);
  c->Propria = true;
  return c;
}

TListaImpressoras TServicoImpressaoCups::Listar() {
  TListaImpressoras r;
  const TCups& cups = Cups();
  if (!cups.Falha.empty()) return r;  // no CUPS on this machine: no service, no printers
  auto c = Conectar();
  if (c->Propria && c->Http == nullptr) return r;  // nobody listens there
  cups_dest_t* dests = nullptr;
  const int n = cups.cupsGetDests2(c->Http, &dests);
  const ipp_status_t st = cups.cupsLastError();
  r.Servico = n > 0 || (st != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && st != IPP_STATUS_ERROR_INTERNAL);
  for (int i = 0; i < n; ++i) {
    if (dests[i].instance != nullptr) continue;  // saved option sets of a printer, not printers
    if (dests[i].is_default) r.Padrao = static_cast<int>(r.Nomes.size());
    r.Nomes.emplace_back(dests[i].name);
  }
  cups.cupsFreeDests(n, dests);
  return r;
}

void TServicoImpressaoCups::EnviarRaw(const std::string& impressora, const std::string& documento,
                                      std::string_view dados) {
  const TCups& cups = Cups();
  if (!cups.Falha.empty())
    throw EZeltException("Serviço de impressão CUPS indisponível (" + cups.Falha +
                         "): instale o pacote libcups2 para imprimir na impressora [" +
                         impressora + "]");
  auto c = Conectar();
  if (c->Propria && c->Http == nullptr)
    throw EZeltException("Erro Nenhuma impressora Padrão foi detectada");
  const int job = cups.cupsCreateJob(c->Http, impressora.c_str(), documento.c_str(), 0, nullptr);
  if (job == 0) throw EZeltException("Impressora não encontrada [" + impressora + "]");
  const auto falhar = [&] {
    const char* ultimo = cups.cupsLastErrorString();
    const std::string texto = ultimo != nullptr ? ultimo : "";
    (void)cups.cupsCancelJob2(c->Http, impressora.c_str(), job, 0);  // best effort: the error below is what counts
    throw EZeltException("Erro ao enviar documento para a impressora [" + impressora + "]: " + texto);
  };
  if (cups.cupsStartDocument(c->Http, impressora.c_str(), job, documento.c_str(), CUPS_FORMAT_RAW, 1) !=
      HTTP_STATUS_CONTINUE)
    falhar();
  if (!dados.empty() && cups.cupsWriteRequestData(c->Http, dados.data(), dados.size()) != HTTP_STATUS_CONTINUE)
    falhar();
  if (cups.cupsFinishDocument(c->Http, impressora.c_str()) != IPP_STATUS_OK) falhar();
}

}  // namespace zelt
