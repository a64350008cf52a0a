// apps/nfce/programa/dialogos_configuracao.hpp
// The two small dialogs of the settings pages, as Qt draws them:
//   TfrmSelecionarCertificado ("Selecionar Certificado")  the certificates of the store with a
//       CNPJ, one per row ("Num.Série", "Razão Social", "CNPJ", "Validade", "Certificadora");
//       OK takes the serial number of the current row. Made once and kept: rows are only ever
//       added, so a second showing writes its first certificate into the last row of the first
//       and appends after it.
//   TfrmConfiguraSerial ("Porta Serial")  the serial line of the receipt printer's port, held in
//       a device of its own that is never opened; every change goes to that device at once,
//       which keeps handshake and flow flags in step and refuses values out of range.
//       ConfigurarSerial runs it for the receipt printer: OK puts the port into the port box
//       and the line's parameter string into the printer's device; Cancel changes nothing.
// Errors the device raises (a baud rate out of range) are shown through the dialogs given.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "apps/nfce/seletor_certificado.hpp"
#include "printing/device/zelt_device.hpp"

class QCheckBox;
class QComboBox;
class QTableWidget;

namespace zelt {
class IDialogos;
}

namespace zelt::nfce {

class TfrmSelecionarCertificado : public QDialog {
 public:
  explicit TfrmSelecionarCertificado(QWidget* pai = nullptr);

  // Fills the grid from the rows (see above) and shows the picker modally: the serial number of
  // the current row on OK, nothing on Cancel.
  std::optional<std::string> Selecionar(const std::vector<TLinhaCertificado>& linhas);
  // Fills the grid without showing it.
  void Preencher(const std::vector<TLinhaCertificado>& linhas);
  QTableWidget* Grade() const { return StringGrid1; }

 private:
  QTableWidget* StringGrid1;
};

class TfrmConfiguraSerial : public QDialog {
 public:
  TfrmConfiguraSerial(IDialogos& dialogos, QWidget* pai = nullptr);

  TZeltDevice& Device() { return FDevice; }
  // The port box's text as the caller gives it.
  void DefinirPortaSerial(const std::string& porta);

  // Runs the dialog for the printer's device and its port box text: true on OK, with porta
  // and the device's parameter string changed.
  bool ConfigurarSerial(TZeltDevice& impressora, std::string& porta);

 protected:
  void showEvent(QShowEvent* evento) override;

 private:
  void AtualizarControlesFluxo();
  // A change of one control applied to the device; a refusal is shown and the control shows
  // the device's value again.
  void Aplicar(const std::function<void()>& mudanca);

  IDialogos& FDialogos;
  TZeltDevice FDevice;
  QComboBox* cmbPortaSerial;
  QComboBox* cmbBaudRate;
  QComboBox* cmbDataBits;
  QComboBox* cmbParity;
  QComboBox* cmbStopBits;
  QComboBox* cmbHandShaking;
  QCheckBox* chHardFlow;
  QCheckBox* chSoftFlow;
};

}  // namespace zelt::nfce
