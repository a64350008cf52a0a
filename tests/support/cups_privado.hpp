// tests/support/cups_privado.hpp
// A CUPS daemon of the test's own: private configuration, spool and logs in a scratch folder,
// listening on its own socket only, queues added with lpadmin. The system's CUPS (if any) is
// never touched. Starting cupsd needs the cups package and root: MotivoParaNaoRodar says why
// a test must skip.
//   if (auto m = TCupsPrivado::MotivoParaNaoRodar(); !m.empty()) GTEST_SKIP() << m;
//   TCupsPrivado cups;                                              // raises when it fails
//   cups.NovaFila("termica", "socket://127.0.0.1:9100");            // raises with lpadmin's text
//   cupsSetServer(cups.Socket().c_str());
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt::teste {

class TCupsPrivado {
 public:
  static std::string MotivoParaNaoRodar() {
    if (::access("/usr/sbin/cupsd", X_OK) != 0 || ::access("/usr/lib/cups/backend/socket", X_OK) != 0)
      return "cupsd não instalado (scripts/setup instala o pacote cups)";
    if (::geteuid() != 0) return "cupsd de teste precisa de root";
    return {};
  }

  TCupsPrivado() {
    const auto& p = FPasta.Caminho();
    for (const char* s : {"spool", "cache", "state", "tmp", "log"}) std::filesystem::create_directories(p / s);
    FSocket = (p / "cups.sock").string();
    GravarTexto(p / "cupsd.conf",
                "Listen " + FSocket +
                    "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    const std::string r = p.string();
    GravarTexto(p / "cups-files.conf",
                "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r + "/cache\nStateDir " + r +
                    "/state\nTempDir " + r + "/tmp\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                    "AccessLog " + r + "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r +
                    "/log/page_log\n");
    FCupsd = std::make_unique<ProcessoFilho>(
        std::vector<std::string>{"/usr/sbin/cupsd", "-f", "-c", (p / "cupsd.conf").string(), "-s",
                                 (p / "cups-files.conf").string()},
        p / "cupsd.out");
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(FSocket) && std::chrono::steady_clock::now() < limite) {
      if (!FCupsd->Vivo()) throw std::runtime_error("cupsd parou: " + FCupsd->Saida() + Log());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!std::filesystem::exists(FSocket)) throw std::runtime_error("cupsd não abriu o socket: " + Log());
  }
  TCupsPrivado(const TCupsPrivado&) = delete;
  TCupsPrivado& operator=(const TCupsPrivado&) = delete;

  const std::string& Socket() const { return FSocket; }
  // A raw queue (the bytes go to the device as they come) named nome, sending to uri.
  void NovaFila(const std::string& nome, const std::string& uri) const {
    const auto r = ExecutarComando("lpadmin -h " + Aspas(FSocket) + " -p " + Aspas(nome) + " -E -v " + Aspas(uri) +
                                   " -m raw 2>&1");
    if (r.codigo != 0) throw std::runtime_error("lpadmin: " + r.texto);
  }
  // Waits until every job sent to the spooler has left it (handed on to its device, or
  // failed there); a bound only for a spooler that hangs. The jobs in the queue, if any stayed.
  std::string AguardarFilasVazias() const {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string fila;
    while (!(fila = ExecutarComando("lpstat -h " + Aspas(FSocket) + " -o 2>&1").texto).empty() &&
           std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fila;
  }
  void Parar() { FCupsd->Parar(); }
  std::string Log() const { return LerTexto(FPasta.Caminho() / "log" / "error_log"); }

 private:
  PastaTemp FPasta{"zelt-cups"};
  std::string FSocket;
  std::unique_ptr<ProcessoFilho> FCupsd;
};

}  // namespace zelt::teste
