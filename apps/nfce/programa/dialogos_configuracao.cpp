// apps/nfce/programa/dialogos_configuracao.cpp
#include "apps/nfce/programa/dialogos_configuracao.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

#include "apps/nfce/portas_seriais.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/ui/dialogos.hpp"

namespace zelt::nfce {

namespace {

// The length is passed explicitly, so a zero byte inside the text does not cut it short. The bytes
// are read as UTF-8, which the accented labels and names depend on.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// ---- certificate picker ----

TfrmSelecionarCertificado::TfrmSelecionarCertificado(QWidget* pai) : QDialog(pai) {
  setWindowTitle(QString::fromUtf8("Selecionar Certificado"));
  setObjectName("frmSelecionarCertificado");
  auto* coluna = new QVBoxLayout(this);
  // The grid starts with one blank row because Preencher writes its first certificate into the
  // last existing row and inserts rows only for the ones after it.
  StringGrid1 = new QTableWidget(1, 5, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  coluna->addWidget(StringGrid1);
  auto* botoes = new QDialogButtonBox(this);
  auto* cancelar = botoes->addButton(QString::fromUtf8("Cancelar"), QDialogButtonBox::RejectRole);
  cancelar->setObjectName("btnCancelar");
  auto* ok = botoes->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  coluna->addWidget(botoes);
  resize(850, 300);
}

// On a fresh grid, three certificates fill rows 0, 1 and 2. A later call with two more overwrites
// row 2 and adds row 3. An empty list leaves the rows as they are and sets only headings, widths,
// current cell and focus.
void TfrmSelecionarCertificado::Preencher(const std::vector<TLinhaCertificado>& linhas) {
  static const int kLarguras[] = {220, 250, 120, 80, 150};
  StringGrid1->setHorizontalHeaderLabels({QString::fromUtf8("Num.Série"),
                                          QString::fromUtf8("Razão Social"), "CNPJ", "Validade",
                                          "Certificadora"});
  for (int c = 0; c < 5; ++c) StringGrid1->setColumnWidth(c, kLarguras[c]);
  bool primeira = true;
  for (const TLinhaCertificado& l : linhas) {
    if (!primeira) StringGrid1->insertRow(StringGrid1->rowCount());
    primeira = false;
    const int r = StringGrid1->rowCount() - 1;
    // The order of these cells must match the heading labels and kLarguras, since all three are
    // matched by column number. Selecionar also relies on the serial number being in column 0.
    const std::string celulas[] = {l.NumeroSerie, l.RazaoSocial, l.CNPJ, l.Validade,
                                   l.Certificadora};
    // The table takes ownership of each new item and deletes the one it replaces, so overwriting a
    // filled row leaks nothing.
    for (int c = 0; c < 5; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem(Q(celulas[c])));
  }
  // A row chosen in an earlier showing stays current; only a grid with no current row, where
  // currentRow is -1, starts at the first.
  if (StringGrid1->currentRow() < 0) StringGrid1->setCurrentCell(0, 0);
  StringGrid1->setFocus();
}

// The two empty outcomes differ: nullopt means the dialog was cancelled, while an empty string
// means OK was pressed on a row without a certificate.
std::optional<std::string> TfrmSelecionarCertificado::Selecionar(
    const std::vector<TLinhaCertificado>& linhas) {
  Preencher(linhas);
  if (exec() != QDialog::Accepted) return std::nullopt;
  const int r = std::max(StringGrid1->currentRow(), 0);
  // The starting blank row holds no items, so with no certificates this pointer is null.
  const QTableWidgetItem* celula = StringGrid1->item(r, 0);
  return celula != nullptr ? S(celula->text()) : std::string();
}

// ---- serial-port dialog ----

TfrmConfiguraSerial::TfrmConfiguraSerial(IDialogos& dialogos, QWidget* pai)
    : QDialog(pai, Qt::Tool | Qt::WindowCloseButtonHint), FDialogos(dialogos) {
  setWindowTitle("Porta Serial");
  setObjectName("frmConfiguraSerial");
  setMinimumSize(180, 350);
  auto* coluna = new QVBoxLayout(this);
  auto* f = new QFormLayout();
  // Builds one labelled combo box and adds it to the form. The object name is set from the same
  // text as the member, and the ampersand in the label marks its keyboard shortcut.
  const auto caixa = [&](const char* nome, const char* rotulo, const QStringList& itens,
                         bool editavel) {
    auto* c = new QComboBox(this);
    c->setObjectName(nome);
    c->addItems(itens);
    c->setEditable(editavel);
    f->addRow(QString::fromUtf8(rotulo), c);
    return c;
  };
  QStringList portas;
  for (const std::string& p : PortasSeriaisDoSistema()) portas << Q(p);
  // Editable, so a port the system did not list can still be typed.
  cmbPortaSerial = caixa("cmbPortaSerial", "&Porta Serial", portas, true);
  cmbPortaSerial->setMaxVisibleItems(10);
  cmbBaudRate = caixa("cmbBaudRate", "&Velocidade (bits por segundo)",
                      {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                       "38400", "56000", "57600", "115200"},
                      true);
  cmbDataBits = caixa("cmbDataBits", "Bits de &dados", {"5", "6", "7", "8"}, false);
  // The device's parity by position: none, odd, even, mark, space.
  cmbParity = caixa("cmbParity", "P&aridade", {"Nenhuma", "Ímpar", "Par", "Marca", "Espaço"}, false);
  // The position in this list is cast straight to TZeltSerialStop, so "1,5" is sent as value 1.
  // Reordering the items would change what the device receives.
  cmbStopBits = caixa("cmbStopBits", "Bits de pa&rada", {"1", "1,5", "2"}, false);
  // These positions are likewise cast to TZeltHandShake, and AtualizarControlesFluxo casts back
  // the other way.
  cmbHandShaking = caixa("cmbHandShaking", "Controle de &fluxo",
                         {"Nenhum", "XON/XOFF", "RTS/CTS", "DTR/DSR"}, false);
  chHardFlow = new QCheckBox(QString::fromUtf8("Controle por hardware (RTS/CTS)"), this);
  chHardFlow->setObjectName("chHardFlow");
  chSoftFlow = new QCheckBox(QString::fromUtf8("Controle por software (XON/XOFF)"), this);
  chSoftFlow->setObjectName("chSoftFlow");
  f->addRow(chHardFlow);
  f->addRow(chSoftFlow);
  coluna->addLayout(f);
  auto* botoes = new QDialogButtonBox(this);
  auto* ok = botoes->addButton("&OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  auto* cancelar = botoes->addButton("Cancelar", QDialogButtonBox::RejectRole);
  cancelar->setObjectName("btnCancelar");
  connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
  coluna->addWidget(botoes);

  // This signal also fires on changes made by code and on every typed character. It is connected
  // after the list is filled, so filling it does not set the device's port.
  connect(cmbPortaSerial, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    Aplicar([&] { FDevice.SetPorta(S(t)); });
  });
  // A typed rate goes to the device when the typing ends (Enter, leaving the box), so the
  // digits on the way to "115200" are not refused one by one.
  const auto baud = [this] {
    Aplicar([this] {
      int valor = 0;
      const std::string texto = S(cmbBaudRate->currentText());
      // Text that is not a whole number, an empty box included, throws here; Aplicar catches it
      // and puts the device's current rate back in the box.
      if (!LerInteiro(Trim(texto), valor))
        throw EConvertError("'" + texto + "' não é um valor inteiro válido");
      FDevice.SetBaud(valor);
    });
  };
  // Picking from the list and finishing typing are separate signals, so both lead to the same
  // handler. One edit may raise both, which just sets the same rate twice.
  connect(cmbBaudRate, &QComboBox::activated, this, baud);
  connect(cmbBaudRate->lineEdit(), &QLineEdit::editingFinished, this, baud);
  connect(cmbDataBits, &QComboBox::activated, this, [this] {
    Aplicar([this] { FDevice.SetData(cmbDataBits->currentText().toInt()); });
  });
  connect(cmbParity, &QComboBox::activated, this, [this](int i) {
    Aplicar([&] { FDevice.SetParity(static_cast<TZeltSerialParity>(i)); });
  });
  connect(cmbStopBits, &QComboBox::activated, this, [this](int i) {
    Aplicar([&] { FDevice.SetStop(static_cast<TZeltSerialStop>(i)); });
  });
  connect(cmbHandShaking, &QComboBox::activated, this, [this](int i) {
    Aplicar([&] { FDevice.SetHandShake(static_cast<TZeltHandShake>(i)); });
  });
  // A flow flag only moves the device's handshake; the handshake set again brings both flags
  // in step with it, as the dialog shows them and the parameter string keeps them.
  connect(chHardFlow, &QCheckBox::clicked, this, [this](bool v) {
    Aplicar([&] {
      FDevice.SetHardFlow(v);
      FDevice.SetHandShake(FDevice.HandShake());
    });
  });
  connect(chSoftFlow, &QCheckBox::clicked, this, [this](bool v) {
    Aplicar([&] {
      FDevice.SetSoftFlow(v);
      FDevice.SetHandShake(FDevice.HandShake());
    });
  });
}

void TfrmConfiguraSerial::DefinirPortaSerial(const std::string& porta) {
  // Without the blocker, showing the caller's text would run the port handler and write it to the
  // device.
  const QSignalBlocker bloqueio(cmbPortaSerial);
  cmbPortaSerial->setEditText(Q(porta));
}

// Every control's handler passes through here, so an exception from the device becomes a message
// and does not escape into Qt's event loop, which does not support that.
void TfrmConfiguraSerial::Aplicar(const std::function<void()>& mudanca) {
  try {
    mudanca();
  } catch (const std::exception& e) {
    FDialogos.Erro("serial.invalid", e.what());
    // The device kept its value: the boxes show it again.
    const QSignalBlocker bloqueio(cmbBaudRate);
    cmbBaudRate->setEditText(QString::number(FDevice.Baud()));
  }
  // Runs after success and refusal alike, because one change can move the handshake and both flags
  // together.
  AtualizarControlesFluxo();
}

// Loads the controls from the device at each showing, so the device must be set up before exec.
// The port box is left out; DefinirPortaSerial fills it.
void TfrmConfiguraSerial::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  const auto selecionar = [](QComboBox* c, int indice) {
    const QSignalBlocker bloqueio(c);
    c->setCurrentIndex(indice);
  };
  // The rate is looked up by its text: 9600 is found at index 6, while a rate missing from the
  // list gives -1 and the box is emptied below.
  selecionar(cmbBaudRate, cmbBaudRate->findText(QString::number(FDevice.Baud())));
  if (cmbBaudRate->currentIndex() < 0) {
    const QSignalBlocker bloqueio(cmbBaudRate);
    cmbBaudRate->setEditText({});
  }
  selecionar(cmbDataBits, cmbDataBits->findText(QString::number(FDevice.Data())));
  selecionar(cmbParity, static_cast<int>(FDevice.Parity()));
  selecionar(cmbStopBits, static_cast<int>(FDevice.Stop()));
  AtualizarControlesFluxo();
}

void TfrmConfiguraSerial::AtualizarControlesFluxo() {
  const QSignalBlocker b1(cmbHandShaking), b2(chHardFlow), b3(chSoftFlow);
  cmbHandShaking->setCurrentIndex(static_cast<int>(FDevice.HandShake()));
  chHardFlow->setChecked(FDevice.HardFlow());
  chSoftFlow->setChecked(FDevice.SoftFlow());
}

// The dialog edits its own device, loaded afresh from the printer's on each call, so changes left
// by a cancelled run do not carry over. The parameter string is set before exec because showEvent
// reads it.
bool TfrmConfiguraSerial::ConfigurarSerial(TZeltDevice& impressora, std::string& porta) {
  FDevice.SetPorta(impressora.Porta());
  DefinirPortaSerial(porta);
  FDevice.SetParamsString(impressora.ParamsString());
  if (exec() != QDialog::Accepted) return false;
  porta = FDevice.Porta();
  impressora.SetParamsString(FDevice.ParamsString());
  return true;
}

}  // namespace zelt::nfce
