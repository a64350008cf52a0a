// apps/nfce/programa/componentes_programa.hpp
// What one run of the nfce program is made of, whether the program runs it without a window
// (main.cpp: a sales system's run) or its graphical module runs the window program
// (modulo_janela.cpp): the issuing component with its document formats and mail, the receipt
// printer as the main window makes it, the printouts, the settings file over them, the
// certificate and the connectivity check, in the program's folder (NFCE_HOME, else the
// executable's).
//   TComponentesDoPrograma c(PlataformaSemTela(argc, argv));
//   TControladorNFCe controlador({dialogos, janela, c.Configuracao, c.Certificado,
//                                 c.Conectividade, RelogioDoSistema(), c.Pasta});
// PedidosDeTermino: SIGTERM and SIGINT (the session ending) each leave a byte on the descriptor
// it returns (-1 when that cannot be set up), read when the program can act on them.
#pragma once

#include <filesystem>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/correio_nfce.hpp"
#include "apps/nfce/programa/danfes_programa.hpp"
#include "apps/nfce/regras.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt::nfce {

struct TComponentesDoPrograma {
  explicit TComponentesDoPrograma(bool semTela);
  TComponentesDoPrograma(const TComponentesDoPrograma&) = delete;
  TComponentesDoPrograma& operator=(const TComponentesDoPrograma&) = delete;

  const std::filesystem::path Pasta;
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  TDanfesDoPrograma Danfes;
  TCorreioNFCe Correio;
  TZeltMailNFCe Mail;
  TConfiguracaoIniNFCe Configuracao;
  TCertificadoDoComponente Certificado;
  TConectividadeSistema Conectividade;
};

int PedidosDeTermino();

// The program's folder for its files (settings, store, log, Retorno.ini): NFCE_HOME, else the
// executable's.
std::filesystem::path PastaDeTrabalho();

}  // namespace zelt::nfce
