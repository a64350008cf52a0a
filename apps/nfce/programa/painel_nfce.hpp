// apps/nfce/programa/painel_nfce.hpp
// TfrmPainelNfce ("Painel NFC-e"): NFCe's window onto its local store. Page "Dados" lists the
// NFC-e of a period (newest first, coloured by row and state, "✕" pending / "✓" sent), the
// payments and items of the selected one and the totals of the list, and acts on the selected
// one: "Emitir Offline" (re-issue a pending sale), "Emitir Cancelamento", "Excluir Venda"; after
// each the list is read again and its totals follow at once. Columns are as wide as their
// texts. Opened without a store it says so and shows page "Configuração" first. Opened with
// one, the list shows at once, and the settlements still open are tried beside it, their
// progress in a line under the list; the list follows when they end. The
// note's number and some item fields are corrected in place: a change is written when the
// cell's edit is committed (Enter, Up, Down), a note's number together with its payments and
// items. Page "Configuração" names the database file (dbconfig.txt) and tests the connection.
//   TfrmPainelNfce painel({controlador, reemitir, cancelar});
//   painel.exec();
// Works on the controller's connection and closes nothing of it; every box goes through the
// controller's dialogs, each with its id ("panel.*"). Texts become QString only here.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "apps/nfce/painel_nfce.hpp"
#include "apps/nfce/regularizacao.hpp"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableView;
class QTabWidget;

namespace zelt::nfce {

class TControladorNFCe;
class TModeloNotas;
class TModeloPagamentos;
class TModeloItens;

struct TServicosPainel {
  TControladorNFCe& Controlador;
  // Re-issues the pending note; raises with the message to show after "Falha na emissão da
  // NFCe: ".
  std::function<void(const TNotaPainel&)> Reemitir;
  // Cancels the NFC-e of that XML file name with the reason; false when it was not cancelled.
  std::function<bool(const std::string& xml, const std::string& justificativa)> Cancelar;
  // The issuer's regime as the settings store it (0 Simples Nacional, 1 excess of the
  // sub-limit, 2 normal): the items show the ICMS code that applies to it, CSOSN or CST;
  // -1 (not known) shows both.
  int CRT = -1;
  // The settlements of the panel's opening (see apps/nfce/regularizacao.hpp), run on a thread
  // of their own once the panel is shown: progress is told from that thread, parar asks them
  // to stop before their next step; returns the closing text. None: nothing is settled.
  std::function<std::string(const std::function<void(const TProgressoRegularizacao&)>& progresso,
                            const std::atomic<bool>& parar)>
      Regularizar;
};

class TfrmPainelNfce : public QDialog {
 public:
  explicit TfrmPainelNfce(TServicosPainel servicos, QWidget* pai = nullptr);
  ~TfrmPainelNfce() override;

  // The search of the filter controls.
  void Pesquisar();
  void EmitirOffline();
  void EmitirCancelamento();
  void ExcluirVenda();
  void SalvarConfiguracao();
  void TestarConexao();
  void EscolherBanco();

  // The row last clicked in the note list (0 after a search).
  int vRegistroAtual = 0;

  // Whether the opening's settlements are still running beside the panel.
  bool Regularizando() const { return FRegularizacao.joinable() && !FRegularizacaoConcluida; }

 private:
  // Starts the opening's settlements on their thread; their steps show in lblRegularizacao, and
  // once they end the list is read again (the same row kept).
  void IniciarRegularizacao();
  void AoProgredir(const TProgressoRegularizacao& p);
  // While the round runs, an action that reaches the authority says to wait ("panel.settling")
  // and is not done: true then.
  bool AguardarRegularizacao();
  TSqlConexao* Conexao();
  void pAbreNotasPeriodo();
  void ReabrirNotas();                 // the last filter again, with its totals
  void IrParaLinha(int linha);
  void AoMudarNota();                  // payments and items of the current note
  void MostrarTotais(const TTotaisPainel& t);
  const TNotaPainel* NotaAtual() const;
  // The path typed on the database page; "" after telling the user it is missing.
  std::string CaminhoDoBanco();
  void Executar(const std::function<void()>& acao);
  // A person's action on the panel: logged ("Ação no painel: " + nome, with the chosen note's
  // number when there is one), then run as Executar does.
  void Agir(const QString& nome, const std::function<void()>& acao);

  TServicosPainel FServicos;
  TFiltroPainel FFiltro;
  QTabWidget* FPaginas;
  QLineEdit* edtNumeroFiltro;
  QDateEdit* dtpDataIni;
  QDateEdit* dtpDataFim;
  QComboBox* cbOffline;
  QTableView* GridNotas;
  QTableView* DBGridForPag;
  QTableView* GridNotaItens;
  TModeloNotas* FNotas;
  TModeloPagamentos* FPagamentos;
  TModeloItens* FItens;
  QLabel* lblQtdeTotalNfce;
  QLabel* lblValorTotalNfce;
  QLabel* lblQtdeTotalNfceOffline;
  QLabel* lblValorTotalNfceOffline;
  QLabel* lblQtdeTotalNfceCanceladas;
  QLabel* lblValorTotalNfceCanceladas;
  QLineEdit* edtDBPath;
  QLabel* lblRegularizacao;
  std::atomic<bool> FPararRegularizacao{false};
  bool FRegularizacaoConcluida = false;
  bool FRegularizacaoCompleta = false;  // its last words are the store's state, read again with the list
  std::thread FRegularizacao;
};

}  // namespace zelt::nfce
