// apps/nfce/programa/componentes_programa.cpp
#include "apps/nfce/programa/componentes_programa.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "fiscal/formats/nfe_ini_formatos.hpp"
#include "fiscal/formats/nfe_txt_reader.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "platform/core/arquivos.hpp"

namespace zelt::nfce {

// Assembles the objects of one run around a working folder and turns termination signals into
// readable bytes. The constructor prepares the printer and attaches the mail while its members are
// initialised. The signal handler only writes to one end of a socket pair, whose other end the
// caller reads.
std::filesystem::path PastaDeTrabalho() {
  const char* home = std::getenv("NFCE_HOME");
  return home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                          : std::filesystem::path(PastaDoPrograma());
}

namespace {

// Returns its argument so that the preparation runs inside the initialiser list, before Danfes
// receives the printer.
TZeltPosPrinter& Preparada(TZeltPosPrinter& impressora) {
  PrepararImpressoraInicial(impressora);
  return impressora;
}

TZeltNFe& ComCorreio(TZeltNFe& nfe, TZeltMailNFCe& mail) {
  nfe.SetMAIL(&mail);
  return nfe;
}

int gSinal[2] = {-1, -1};

void AoSinal(int) {
  const char c = 1;
  (void)!::write(gSinal[1], &c, 1);  // async-signal-safe; a full pipe already holds a request
}

}  // namespace

// Members are built in the order the struct declares them, so Impressora and Correio exist before
// those that take them.
TComponentesDoPrograma::TComponentesDoPrograma(bool semTela)
    : Pasta(PastaDeTrabalho()),
      Danfes(Preparada(Impressora), semTela),
      Mail(Correio),
      Configuracao(Pasta, {ComCorreio(NFe, Mail), Impressora, Danfes, Correio}),
      Certificado(NFe) {
  NFe.NotasFiscais().Formatos().RTXT = [](TNFe& doc) { return std::make_unique<TNFeRTXT>(doc); };
  OferecerFormatosIni(NFe.NotasFiscais().Formatos());
}

int PedidosDeTermino() {
  // A later call gets the same descriptor, with no second pair.
  if (gSinal[0] >= 0) return gSinal[0];
  // The pair must exist before the handlers are installed, since AoSinal writes to gSinal[1].
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSinal) != 0) return -1;
  struct sigaction sa = {};
  sa.sa_handler = AoSinal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  return gSinal[0];
}

}  // namespace zelt::nfce
