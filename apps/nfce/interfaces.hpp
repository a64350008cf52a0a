// apps/nfce/interfaces.hpp
// What the NFCe controller (TControladorNFCe) asks of the world around it, each behind a small
// interface so that tests run the controller in-process with fakes:
//   IJanelaPrincipal    the main window (Qt in the program)
//   IConfiguracaoNFCe   the few settings the run reads and writes (the settings file and its
//                       editor implement it)
//   ICertificadoDigital the shop's certificate, for its expiry date (the issuing component's
//                       crypto facade in the program)
//   IExecucoesNFCe      the issue ("E") and cancel ("C") runs, which drive the issuing engine
// and EAbortSilencioso, the end of a run whose message the user has already seen.
// All borrowed: the program's main owns them and outlives the controller's use of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>
#include <string_view>

#include "platform/core/datetime.hpp"

namespace zelt::nfce {

// Ends the running operation without a further message: the box that explains why has been
// shown. Not of the EZeltException family, so handlers of the system's errors let it pass up to
// the place that started the operation, which drops it.
class EAbortSilencioso {
 public:
  EAbortSilencioso() = default;
};

class IJanelaPrincipal {
 public:
  virtual ~IJanelaPrincipal() = default;
  virtual void DefinirTitulo(const std::string& titulo) = 0;
  virtual void Minimizar() = 0;
  // Closes the window. The window calls TControladorNFCe::FormClose as it closes, every time it
  // is asked to (also when already closed), so the return file is written each time.
  virtual void Fechar() = 0;
  // Ends the program once the current event has been handled.
  virtual void EncerrarAplicacao() = 0;
  // Settings only: the operation buttons and the answer pages stop taking input.
  virtual void DesabilitarOperacoes() = 0;
  // Hides the tabs "Eventos", "Distribuição DF-e" and "Outros" of the operation buttons.
  virtual void OcultarAbasAvancadas() = 0;
  // The two test buttons of the homologation environment.
  virtual void MostrarBotoesTeste(bool visiveis) = 0;
  // Brings the page holding that control to the front and gives the control the focus.
  virtual void MostrarControle(std::string_view controle) = 0;
  // The answer's browser page shows that file.
  virtual void MostrarXml(const std::filesystem::path& arquivo) = 0;
  // One line added to the answer memo.
  virtual void AcrescentarResposta(const std::string& linha) = 0;
  // How far a long step of the run is (the records pass), shown at once: the window is painted
  // while the step runs, and takes no input meanwhile.
  virtual void MostrarProgresso(const std::string& linha) { (void)linha; }
  // One line added to the data page (what the last operation answered, field by field).
  virtual void AcrescentarDados(const std::string& linha) { (void)linha; }
  // What keeps this window from printing the sale's receipt or showing its status, in the
  // shop's words with what to do ("" when nothing does); the technical detail, for the log, in
  // detalhe. Asked before a sale's number is taken: a fault of the till itself is a refusal
  // there, never a failure half-way through the sale.
  virtual std::string ImpedimentoDaImpressao(std::string& detalhe) {
    (void)detalhe;
    return {};
  }
};

// A window that shows nothing: whatever the run tells it is dropped (a run nobody watches).
class TJanelaMuda : public IJanelaPrincipal {
 public:
  void DefinirTitulo(const std::string&) override {}
  void Minimizar() override {}
  void Fechar() override {}
  void EncerrarAplicacao() override {}
  void DesabilitarOperacoes() override {}
  void OcultarAbasAvancadas() override {}
  void MostrarBotoesTeste(bool) override {}
  void MostrarControle(std::string_view) override {}
  void MostrarXml(const std::filesystem::path&) override {}
  void AcrescentarResposta(const std::string&) override {}
};

// The settings the run reads (and the last-number field it writes). Paths come in this
// platform's form.
class IConfiguracaoNFCe {
 public:
  virtual ~IConfiguracaoNFCe() = default;
  virtual std::string NumSerie() const = 0;          // certificate serial; blank: no expiry check
  virtual std::string AlertaVencimento() const = 0;  // days of warning before the expiry, as typed
  virtual std::string PathGorvel() const = 0;        // data folder of sales system 1
  virtual std::string PathQuesno() const = 0;        // data folder of sales system 2
  virtual bool Homologacao() const = 0;              // the environment chosen is homologation
  // The last NFC-e number shown to the user (and saved with the settings).
  virtual std::string UltimaNFCeEmitida() const = 0;
  virtual void DefinirUltimaNFCeEmitida(const std::string& numero) = 0;
  // The shop's time now, as its documents are dated (the issuer state's zone once the settings
  // chose it; the machine's before): the log's lines carry it.
  virtual TDateTime AgoraNaLoja(const TRelogio& relogio) const { return relogio.Agora(); }
  // The folder the signed and authorized documents are kept in ("<key>-nfe.xml"); empty when
  // not known.
  virtual std::filesystem::path PastaDosXml() const { return {}; }
  // What the last reading of the settings file could not take as written (a value no printer
  // prints), each naming the setting, its value and the default used instead.
  virtual std::vector<std::string> AvisosDaLeitura() const { return {}; }
  // The shop's word of the settings' [Caixa] (chave: RetomarIdentidade, CopiadoDeOutroCaixa,
  // NumerosConferidos) marked spent, in the working copy and in the file: the key goes, and
  // <chave>Usada=registro says what it named, when and where it was followed (GastarPalavraNoIni
  // of identidade_caixa.hpp). The default rewrites the program folder's file alone.
  virtual void GastarPalavraDaLoja(const std::filesystem::path& pastaPrograma,
                                   const std::string& chave, const std::string& registro);
};

class ICertificadoDigital {
 public:
  virtual ~ICertificadoDigital() = default;
  // The expiry date-time of the configured certificate, loading it when needed; raises the
  // loader's error when it cannot be loaded.
  virtual TDateTime DataVencimento() = 0;
};

// The two command-line runs that reach the tax authority. They read and set the controller's
// run-wide state (return values, log, numbering, the sale, the store) through the controller
// they were built with.
class IExecucoesNFCe {
 public:
  virtual ~IExecucoesNFCe() = default;
  // Collects the sale of sales system Sistema ("1", "2") from the item table BancoDados,
  // issues its NFC-e and records it. The result is not used by the command line.
  virtual bool fColetaDadosNFCe(const std::string& Sistema, const std::string& BancoDados) = 0;
  // Cancels the NFC-e whose XML file is named by XML ("Ultimavenda.ini": the last one issued).
  // False: the cancellation failed.
  virtual bool fCancelaUltimaNFCe(const std::string& XML, const std::string& Justificativa) = 0;
  // Settles what failed writes of earlier runs left in the store and the save folder (notes
  // awaiting their outcome, authorized notes without their proof); never raises.
  virtual void pRegularizaPendencias() {}
  // Whether this run came to its sale's own road (a store, a sale): the save folder's one look
  // is then owed after its answer.
  virtual bool ChegouAVenda() const { return false; }
  // This run's sale's note in the store, once recorded (0: none), which its catch-up leaves out.
  virtual std::int64_t NotaDaVenda() const { return 0; }
};

}  // namespace zelt::nfce
