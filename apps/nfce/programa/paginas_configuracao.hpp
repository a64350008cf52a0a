// apps/nfce/programa/paginas_configuracao.hpp
// TPaginasConfiguracao: the settings side of NFCe's main window, as Qt draws it. The pages
// "Configurações" (with "Certificado", "Geral", "WebService", "Emitente", "Arquivos"),
// "Documento Auxiliar" and "Email", each control named as the settings call it
// ("edtEmitCNPJ", "cbSSLLib"...), so the check of required settings can bring one to the
// front. Every control is bound to one value of the working copy (TConfiguracaoNFCe): an edit
// changes the value at once, and Mostrar puts every value back into its control (after the
// file was read, a save refilled a field, the last number changed). The library lists show the
// libraries the component uses: a stored choice this build lacks shows as its Linux provider.
//   TPaginasConfiguracao paginas(valores, pastaPrograma);
//   paginas.PreencherPortas(impressora);   // the receipt printer's ports
//   paginas.Mostrar();
// The settings edits of the "Principal" page (data folders, last number, test table) are
// bound by the same helpers (Vincular...). Texts become QString only here.
#pragma once

#include <QTabWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apps/nfce/configuracao_nfce.hpp"
#include "apps/nfce/seletor_certificado.hpp"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace zelt {
class IDialogos;
class TZeltPosPrinter;
}

namespace zelt::nfce {

class TfrmConfiguraSerial;
class TfrmSelecionarCertificado;

// What the small buttons beside the settings edits need: the dialogs, the program's folder
// (where the file and folder pickers start), the store's certificates, the certificate
// facade's own selection, and the window's error handling for what they raise.
struct TSeletoresConfiguracao {
  IDialogos* Dialogos = nullptr;
  std::filesystem::path PastaPrograma;
  std::function<std::vector<TLinhaCertificado>()> Certificados;
  std::function<std::string()> SelecaoDoSistema;
  std::function<void(const std::function<void()>&)> Executar;
};

class TPaginasConfiguracao : public QTabWidget {
 public:
  explicit TPaginasConfiguracao(TConfiguracaoNFCe& valores, QWidget* pai = nullptr);

  // Every control shows its value of the working copy.
  void Mostrar();
  // The port list of the receipt printer: its serial ports, the spooler's printers, then the
  // usual examples.
  void PreencherPortas(TZeltPosPrinter& impressora);
  // Brings "Configurações" / "WebService" to the front.
  void SelecionarPaginasIniciais();
  // The pickers beside the edits (certificate file and serial number, logo, folders, the
  // receipt printer's serial line) start working; without them their buttons do nothing.
  void DefinirSeletores(TSeletoresConfiguracao seletores);
  // The certificate picker, made once and kept.
  TfrmSelecionarCertificado& SeletorCertificado();

  // ---- binding one control of any page to one value ----
  QLineEdit* VincularTexto(QFormLayout* f, const char* rotulo, const char* nome, std::string& valor,
                           bool mascarado = false);
  // Items disponivel refuses are listed "(indisponível)"; mostrado, when given, is the item
  // shown as chosen in place of valor.
  QComboBox* VincularEscolha(QFormLayout* f, const char* rotulo, const char* nome, int& valor,
                             const std::vector<std::string>& itens,
                             const std::function<bool(int)>& disponivel = {},
                             std::function<int()> mostrado = {});
  void VincularMarca(QFormLayout* f, const char* rotulo, const char* nome, bool& valor);
  void VincularNumero(QFormLayout* f, const char* rotulo, const char* nome, int& valor, int minimo,
                      int maximo, int passo = 1);
  void VincularRadio(QFormLayout* f, const char* rotulo, const char* nome, int& valor,
                     const std::vector<std::string>& itens);

 private:
  QWidget* PaginaCertificado();
  QWidget* PaginaGeral();
  QWidget* PaginaWebService();
  QWidget* PaginaEmitente();
  QWidget* PaginaArquivos();
  QWidget* PaginaDocumentoAuxiliar();
  QWidget* PaginaEmail();

  // A button beside the edit (its name and caption), running acao.
  void BotaoAoLado(QWidget* campo, const char* nome, const char* texto,
                   const std::function<void()>& acao);
  void EscolherPasta(std::string& valor);
  void Executar(const std::function<void()>& acao);

  TConfiguracaoNFCe& FValores;
  TSeletoresConfiguracao FSeletores;
  TZeltPosPrinter* FImpressora = nullptr;
  TfrmSelecionarCertificado* FSeletorCertificado = nullptr;
  TfrmConfiguraSerial* FSerial = nullptr;
  QTabWidget* FConfiguracoes = nullptr;  // the inner pages of "Configurações"
  QComboBox* FPorta = nullptr;
  std::vector<std::function<void()>> FMostrar;  // one per bound control
};

}  // namespace zelt::nfce
