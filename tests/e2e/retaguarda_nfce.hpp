// tests/e2e/retaguarda_nfce.hpp
// The program's back office in the test process, over a shop's own folder and store, as the
// end-to-end tests drive it beside the real nfce program: transmitting pending sales as the
// panel's "Emitir Offline" does, and asking the authority about keys on its own connection.
//   Retaguarda r(pasta, pasta / "Base" / "NFCe.sqlite");
//   pEmiteNFCeOffline(*r.Controlador, *r.Conf, idNota, numnf);
//   r.Situacao(chave).first   // 100, 101, 217 ...
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/danfe_gravador.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "printing/device/pos_printer.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt::nfce {

// The text between <tag> and </tag>, the first one; "" when there is none.
inline std::string Valor(const std::string& texto, const std::string& tag) {
  const std::size_t a = texto.find("<" + tag + ">");
  if (a == std::string::npos) return {};
  const std::size_t inicio = a + tag.size() + 2;
  const std::size_t b = texto.find("</" + tag + ">", inicio);
  return b == std::string::npos ? "" : texto.substr(inicio, b - inicio);
}

// The authority simulator of the shop's tests, with the official schemas; the shop's CSC is
// registered, so every NFC-e's QR code is checked as the authority does.
inline std::unique_ptr<teste::SimuladorAutoridade> SimuladorDaLoja() {
  teste::SemProxyNoAmbiente();
  teste::OpcoesSimulador o;
  o.Schemas = "PL_009_V4";
  o.Cscs = {"1:0123456789ABCDEF0123456789ABCDEF0123"};
  return std::make_unique<teste::SimuladorAutoridade>(o);
}

// The program's back office in this test process, over the shop's own folder and store: the
// settings file the program reads, the components, a controller whose boxes follow a script
// (none is expected), and the store open. It transmits pending sales as the panel does and
// asks the authority about keys on its own connection.
struct Retaguarda {
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  teste::TDanfesGravadores Danfes;
  TCorreioNFCe Correio;
  TDialogosRoteiro Dialogos;
  teste::JanelaFalsa Janela;
  teste::ConectividadeFalsa Rede;
  std::unique_ptr<TConfiguracaoIniNFCe> Conf;
  std::unique_ptr<TCertificadoDoComponente> Certificado;
  std::unique_ptr<TControladorNFCe> Controlador;

  Retaguarda(const std::filesystem::path& pasta, const std::filesystem::path& base,
             const TRelogio& relogio = RelogioDoSistema()) {
    PrepararImpressoraInicial(Impressora);
    Conf = std::make_unique<TConfiguracaoIniNFCe>(
        pasta, TComponentesNFCe{NFe, Impressora, Danfes, Correio});
    Certificado = std::make_unique<TCertificadoDoComponente>(NFe);
    Controlador = std::make_unique<TControladorNFCe>(
        TDependenciasNFCe{Dialogos, Janela, *Conf, *Certificado, Rede, relogio, pasta});
    Conf->pCarregaConfiguracaoIni();
    Controlador->vVersao = TControladorNFCe::kVersao;
    Controlador->vPathBD = base.string();
    Controlador->AbrirConexao();
  }

  // What the authority holds of the key: its code and the protocol it names (the
  // cancellation's for a cancelled key, the denial's for a denied one).
  std::pair<int, std::string> Situacao(const std::string& chave) {
    NFe.NotasFiscais().Clear();
    TNFeConsulta& c = NFe.WebServices().Consulta();
    c.Clear();
    c.SetNFeChave(chave);
    c.ExtrairEventos = false;
    try {
      c.Executar();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "consulta de " << chave << ": " << e.what();
    }
    // The component names no protocol for a denial: the answer's protNFe does.
    return {c.cStat(), c.Protocolo().empty() ? Valor(c.RetWS, "nProt") : c.Protocolo()};
  }
};

}  // namespace zelt::nfce
