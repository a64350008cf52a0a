// apps/nfce/programa/painel_nfce.cpp
#include "apps/nfce/programa/painel_nfce.hpp"

#include <QAbstractTableModel>
#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "apps/nfce/armazem.hpp"
#include "apps/nfce/controlador.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/mascara_numero.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// The length is passed along, so the text need not end in a zero byte to be read whole.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QString Q(const char* s) { return QString::fromUtf8(s); }
// The way back from Qt: whatever the user types reaches the store, the log and the boxes as UTF-8
// bytes, the same encoding Q expects.
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Built from year, month and day alone, so a filter limit taken from a date field carries no time
// typed by the user.
TDateTime DataDe(const QDate& d) { return TDateTime::EncodeDate(d.year(), d.month(), d.day()); }
// The reverse of DataDe. The date is taken apart by DecodeDate, so a time of day in the value is
// lost.
QDate QDataDe(TDateTime t) {
  int a = 0, m = 0, d = 0;
  t.DecodeDate(a, m, d);
  return QDate(a, m, d);
}

// A number typed into a cell: "1,50" or "1.50"; false for anything else.
bool LerValor(const QString& texto, Currency& valor) {
  try {
    // The assignment happens after FromString has returned, so a text it refuses leaves valor as
    // it was. Blanks around the number are trimmed first.
    valor = Currency::FromString(Trim(S(texto)));
    return true;
  } catch (const std::exception&) {
    // A bad number is an ordinary answer here, not an error: setData returns false on it and the
    // cell keeps its old value.
    return false;
  }
}

// The corrections of a grid are written when the cell's edit ends with Enter, Up or Down: Enter
// is the view's own; Up and Down write first and then move (also from the last row, where the
// view would not move and so would keep the edit open).
class TDelegadoGravaNaTecla : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The view installs the delegate as event filter on each cell editor, so Up and Down pass here
  // before the editor sees them. Other keys go to Qt's own filter, which handles Enter, Tab and
  // Esc.
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::KeyPress) {
      const int tecla = static_cast<QKeyEvent*>(evento)->key();
      if (tecla == Qt::Key_Up || tecla == Qt::Key_Down) {
        auto* editor = qobject_cast<QWidget*>(objeto);
        // The commit must come before the close: it makes the view read the editor's text and call
        // the model's setData, and closing gives the editor up.
        emit commitData(editor);
        // NoHint keeps the view from opening an editor on a neighbouring cell.
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        // False lets the key travel on, so that it can still move the current row. Returning true
        // would swallow it.
        return false;
      }
    }
    return QStyledItemDelegate::eventFilter(objeto, evento);
  }
};

}  // namespace

// ---- the three lists ----

// A list of rows shown as a table: the rows, the column titles, the light stripes of the
// payment and item grids.
template <class Linha>
class TModeloLinhas : public QAbstractTableModel {
 public:
  // Row i of the table is element i here. The window reads it directly, and Definir replaces the
  // whole vector, so a pointer or reference to a row is good only until the next Definir.
  std::vector<Linha> Linhas;

  // The number of titles is the number of columns. The pointers are kept as given, not copied, so
  // the texts must outlive the model; string literals do.
  TModeloLinhas(QObject* pai, std::vector<const char*> titulos)
      : QAbstractTableModel(pai), FTitulos(std::move(titulos)) {}
  // The swap must stay between the two reset calls, or the views would keep indexes into rows that
  // are gone. A reset also makes a view lose its current row and selection, which is why the
  // window calls IrParaLinha after reopening the list.
  void Definir(std::vector<Linha> linhas) {
    beginResetModel();
    Linhas = std::move(linhas);
    endResetModel();
  }
  int rowCount(const QModelIndex& p = {}) const override {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return p.isValid() ? 0 : static_cast<int>(Linhas.size());
  }
  int columnCount(const QModelIndex& p = {}) const override {
    return p.isValid() ? 0 : static_cast<int>(FTitulos.size());
  }
  QVariant headerData(int s, Qt::Orientation o, int papel) const override {
    // Titles are answered for columns inside the range; row headers and the other roles get Qt's
    // default.
    if (o == Qt::Horizontal && papel == Qt::DisplayRole && s >= 0 && s < columnCount())
      return Q(FTitulos[static_cast<std::size_t>(s)]);
    return QAbstractTableModel::headerData(s, o, papel);
  }

 protected:
  // Stripes by the parity of the zero-based row: row 0 is white, row 1 light grey, row 2 white
  // again.
  static QVariant Listra(int linha) {
    return linha % 2 == 0 ? QColor(Qt::white) : QColor(240, 240, 240);
  }

 private:
  std::vector<const char*> FTitulos;
};

// The notes grid. Its status text and colours are worked out from the note's predicates each time
// the view asks, so a changed row needs no more than dataChanged to look right. Editing is limited
// to the number, and the writing is left to Renumerar, so the model itself knows nothing of the
// store.
class TModeloNotas : public TModeloLinhas<TNotaPainel> {
 public:
  // The values are column positions and must keep the order of the titles in the constructor.
  // cColunas comes last so that it equals their count, 6.
  enum { cData, cNumero, cStatus, cRetorno, cAutorizacao, cProtocolo, cColunas };
  // Writes the new number of a row; false (after its box) when the store refused it.
  std::function<bool(TNotaPainel&, const std::string&)> Renumerar;

  explicit TModeloNotas(QObject* pai)
      : TModeloLinhas(pai, {"Data Emissão", "Nº NFCe", "Status", "Retorno", "Protocolo Autorização",
                            "Protocolo Evento"}) {}
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(i);
    // The grid's edit triggers have no effect on a cell without this flag, so the other columns
    // stay read-only.
    if (i.column() == cNumero) f |= Qt::ItemIsEditable;
    return f;
  }
  QVariant data(const QModelIndex& i, int papel) const override {
    if (!i.isValid()) return {};
    const TNotaPainel& n = Linhas[static_cast<std::size_t>(i.row())];
    switch (papel) {
      case Qt::DisplayRole:
      // Editing shares the display text, so the editor opens with the number as it is shown.
      case Qt::EditRole:
        switch (i.column()) {
          case cData: return Q(n.DescDataEmissao());
          case cNumero: return Q(n.NUMNF);
          case cStatus:
            // The first test that holds gives the text, so the order is a ranking: a note for
            // which both AInutilizar and Pendente hold reads "A inutilizar", not "✕". The check
            // mark is left for notes that meet none of the tests. A new state must be placed with
            // care for those below it.
            return n.Denegada()                ? Q("Denegada")
                   : n.SemValor()              ? Q("Sem valor")
                   : n.EmAcerto()              ? Q("A regularizar")
                   : n.AInutilizar()           ? Q("A inutilizar")
                   : n.AguardaALoja()          ? Q("Aguarda a loja")
                   : n.RecusadaNaTransmissao() ? Q("Recusada")
                   : n.Pendente()              ? Q("✕")
                   : n.ACancelar()             ? Q("A cancelar")
                                               : Q("✓");
          case cRetorno: return Q(TextoDoRetorno(n.RETORNO));
          case cAutorizacao: return Q(n.PROTOCOLO_EMISSAO);
          case cProtocolo: return Q(n.descProtocolo());
        }
        return {};
      case Qt::BackgroundRole: {
        // CorDaNota is given the row counted from 1, so the first line passes 1, along with
        // whether the note is cancelled.
        const TCorRGB c = CorDaNota(i.row() + 1, n.CANCELADA == 1);
        return QColor(c.R, c.G, c.B);
      }
      case Qt::ForegroundRole:
        // Colour is given to the status column alone; for the others the empty value leaves the
        // view's own text colour.
        if (i.column() == cStatus)
          return n.Pendente() || n.Denegada() || n.EmAcerto() || n.AInutilizar() || n.SemValor() ||
                         n.ACancelar()
                     ? QColor(Qt::red)
                     : QColor(Qt::darkGreen);
        return {};
      case Qt::TextAlignmentRole:
        if (i.column() == cData || i.column() == cStatus) return int(Qt::AlignCenter);
        return {};
    }
    return {};
  }
  // The store decides first and the grid follows: when Renumerar refuses, setData returns false
  // and the number shown stays.
  bool setData(const QModelIndex& i, const QVariant& v, int papel) override {
    // An invalid index is refused here too, since its column is -1. Until the window has set
    // Renumerar, the edit is refused as well.
    if (papel != Qt::EditRole || i.column() != cNumero || !Renumerar) return false;
    TNotaPainel& n = Linhas[static_cast<std::size_t>(i.row())];
    const std::string numero = S(v.toString());
    // Leaving the editor without a change counts as success, with no write to the store and no log
    // line.
    if (numero == n.NUMNF) return true;
    if (!Renumerar(n, numero)) return false;
    // The whole row is announced, not just the number. The same signal makes the grid fit its
    // column widths again.
    emit dataChanged(index(i.row(), 0), index(i.row(), cColunas - 1));
    return true;
  }
};

// The payments of the current note, for reading: it adds no editable flag and no setData, so
// corrections cannot start here.
class TModeloPagamentos : public TModeloLinhas<TPagamentoPainel> {
 public:
  explicit TModeloPagamentos(QObject* pai)
      : TModeloLinhas(pai, {"NOME", "Forma Pagto", "Bandeira", "Valor"}) {}
  QVariant data(const QModelIndex& i, int papel) const override {
    if (!i.isValid()) return {};
    const TPagamentoPainel& p = Linhas[static_cast<std::size_t>(i.row())];
    // Answered before the role filter below, which would otherwise drop it and leave the grid
    // without stripes.
    if (papel == Qt::BackgroundRole) return Listra(i.row());
    if (papel == Qt::TextAlignmentRole && i.column() == 3)
      return int(Qt::AlignRight | Qt::AlignVCenter);
    if (papel != Qt::DisplayRole) return {};
    switch (i.column()) {
      case 0: return Q(p.NOME);
      case 1: return Q(DescForma(p.FORMA));
      case 2: return Q(p.BANDEIRA_CARTAO);
      // The conversion to double serves the display only; the row keeps its Currency value.
      case 3: return Q(FormatarComMascara(p.PAGO.ToDouble(), "#,##0.00"));
    }
    return {};
  }
};

// The items of the current note. An edit is tried on a copy of the row and handed to Gravar; the
// grid takes the copy over once the store has accepted it, so rows and store do not drift apart.
class TModeloItens : public TModeloLinhas<TItemPainel> {
 public:
  // Column positions in the order of the constructor's titles; cColunas equals their count, 10.
  // The window also uses cCst and cCsosn to hide a column.
  enum { cCodigo, cDescricao, cPrUnit, cQtde, cTotal, cNcm, cCfop, cCst, cAliq, cCsosn, cColunas };
  // Writes a changed row; false (after its box) when the store refused it.
  std::function<bool(const TItemPainel&)> Gravar;

  explicit TModeloItens(QObject* pai)
      : TModeloLinhas(pai, {"Código", "Descrição", "Preço Unit.", "Qtde", "Total", "NCM", "CFOP",
                            "CST ICMS", "ALIQ. ICMS", "CSOSN"}) {}
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(i);
    switch (i.column()) {
      // Code and description are fixed, and the total is left out because it follows from price
      // and quantity. This list must match the cases of setData: a column added here alone would
      // open an editor whose text is then refused.
      case cPrUnit: case cQtde: case cNcm: case cCfop: case cCst: case cAliq: case cCsosn:
        f |= Qt::ItemIsEditable;
    }
    return f;
  }
  QVariant data(const QModelIndex& i, int papel) const override {
    if (!i.isValid()) return {};
    const TItemPainel& t = Linhas[static_cast<std::size_t>(i.row())];
    if (papel == Qt::BackgroundRole) return Listra(i.row());
    const bool edicao = papel == Qt::EditRole;
    if (papel != Qt::DisplayRole && !edicao) return {};
    // Shown with their pictures; offered for editing as plain numbers.
    const auto numero = [edicao](Currency v, int casas, const char* mascara) {
      // The editing text comes back through LerValor, which reads "1,50". So it is formatted with
      // a comma and without the mask used for display.
      return edicao ? Q(v.Format(casas, ',')) : Q(FormatarComMascara(v.ToDouble(), mascara));
    };
    switch (i.column()) {
      case cCodigo: return Q(t.CODIGO);
      case cDescricao: return Q(t.DESCRICAO);
      case cPrUnit: return numero(t.PR_UNIT, 2, "#,##0.00");
      case cQtde: return numero(t.QTDE, 3, "#,##0.000");
      case cTotal: return numero(t.PRECO, 3, "#,##0.00");
      case cNcm: return Q(t.NCM);
      case cCfop: return Q(t.CFOPEST);
      case cCst: return Q(t.xCST_ICMS);
      case cAliq: return Q(t.ALIQ_ICMS.Format(2, ','));
      case cCsosn: return Q(t.xCSOSN);
    }
    return {};
  }
  // Reads the text into one field of a copy, recomputes the total if needed, and stores the copy.
  // Every early return leaves the grid's row untouched, also when a number cannot be read.
  bool setData(const QModelIndex& i, const QVariant& v, int papel) override {
    if (papel != Qt::EditRole || !i.isValid() || !Gravar) return false;
    TItemPainel item = Linhas[static_cast<std::size_t>(i.row())];
    const QString texto = v.toString();
    switch (i.column()) {
      case cPrUnit:
        if (!LerValor(texto, item.PR_UNIT)) return false;
        // The total is derived, so it is recomputed within the same edit; Gravar then receives a
        // price, a quantity and a total that belong together. The quantity case does the same.
        item.PRECO = TotalDoItem(item.PR_UNIT, item.QTDE);
        break;
      case cQtde:
        if (!LerValor(texto, item.QTDE)) return false;
        item.PRECO = TotalDoItem(item.PR_UNIT, item.QTDE);
        break;
      case cAliq:
        if (!LerValor(texto, item.ALIQ_ICMS)) return false;
        break;
      case cNcm: item.NCM = S(texto); break;
      case cCfop: item.CFOPEST = S(texto); break;
      case cCst: item.xCST_ICMS = S(texto); break;
      case cCsosn: item.xCSOSN = S(texto); break;
      default: return false;
    }
    if (!Gravar(item)) return false;
    // Reached after the store has accepted the row. Assigning earlier would leave a refused value
    // on the screen.
    Linhas[static_cast<std::size_t>(i.row())] = item;
    // The total may have changed beside the edited cell, so the whole row is announced.
    emit dataChanged(index(i.row(), 0), index(i.row(), cColunas - 1));
    return true;
  }
};

// ---- the window ----

TfrmPainelNfce::TfrmPainelNfce(TServicosPainel servicos, QWidget* pai)
    : QDialog(pai), FServicos(std::move(servicos)) {
  setWindowTitle(Q("Painel NFC-e"));
  setObjectName("frmPainelNfce");
  auto* raiz = new QVBoxLayout(this);
  FPaginas = new QTabWidget(this);
  FPaginas->setObjectName("pgcPainel");
  raiz->addWidget(FPaginas);

  // "Dados"
  auto* dados = new QWidget(FPaginas);
  auto* coluna = new QVBoxLayout(dados);
  auto* filtros = new QHBoxLayout();
  edtNumeroFiltro = new QLineEdit(dados);
  edtNumeroFiltro->setObjectName("edtNumeroFiltro");
  dtpDataIni = new QDateEdit(dados);
  dtpDataIni->setObjectName("dtpDataIni");
  dtpDataFim = new QDateEdit(dados);
  dtpDataFim->setObjectName("dtpDataFim");
  for (QDateEdit* d : {dtpDataIni, dtpDataFim}) {
    d->setCalendarPopup(true);
    d->setDisplayFormat("dd/MM/yyyy");
  }
  // Created empty here and filled further down, when the starting values are set.
  cbOffline = new QComboBox(dados);
  cbOffline->setObjectName("cbOffline");
  auto* pesquisar = new QPushButton(Q("Pesquisar"), dados);
  pesquisar->setObjectName("btnPesquisar");
  filtros->addWidget(new QLabel(Q("Número:"), dados));
  filtros->addWidget(edtNumeroFiltro);
  filtros->addWidget(new QLabel(Q("Data inicial:"), dados));
  filtros->addWidget(dtpDataIni);
  filtros->addWidget(new QLabel(Q("Data final:"), dados));
  filtros->addWidget(dtpDataFim);
  filtros->addWidget(new QLabel(Q("Offline:"), dados));
  filtros->addWidget(cbOffline);
  filtros->addWidget(pesquisar);
  coluna->addLayout(filtros);

  auto* divisao = new QSplitter(Qt::Vertical, dados);
  // The three models belong to the dialog and are deleted with it; the views merely refer to them.
  FNotas = new TModeloNotas(this);
  FPagamentos = new TModeloPagamentos(this);
  FItens = new TModeloItens(this);
  // Builds one grid in the splitter, so the order of the calls below is the order from top to
  // bottom. Whether a cell really opens for editing depends on the triggers here and on the
  // model's flags together.
  const auto grade = [&](const char* nome, QAbstractTableModel* modelo) {
    auto* g = new QTableView(divisao);
    g->setObjectName(nome);
    g->setModel(modelo);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->verticalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    g->setItemDelegate(new TDelegadoGravaNaTecla(g));
    // Keys, descriptions and the authority's answers are read whole: each column as wide as
    // its widest text, again whenever the rows change.
    connect(modelo, &QAbstractItemModel::modelReset, g, &QTableView::resizeColumnsToContents);
    connect(modelo, &QAbstractItemModel::dataChanged, g, &QTableView::resizeColumnsToContents);
    return g;
  };
  GridNotas = grade("GridNotas", FNotas);
  GridNotas->horizontalHeader()->setStretchLastSection(true);
  DBGridForPag = grade("DBGridForPag", FPagamentos);
  // Takes back the triggers set by the helper: the payments are for reading.
  DBGridForPag->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridNotaItens = grade("GridNotaItens", FItens);
  // An item carries a CST or a CSOSN by the issuer's regime; the other column would show a
  // stored code that does not apply.
  if (FServicos.CRT == 0) GridNotaItens->setColumnHidden(TModeloItens::cCst, true);
  // With CRT 0 the CSOSN column remains, with 1 or 2 the CST column; for another value both stay
  // visible. Hiding does not renumber the columns, so the model's enum still holds.
  if (FServicos.CRT == 1 || FServicos.CRT == 2) GridNotaItens->setColumnHidden(TModeloItens::cCsosn, true);
  coluna->addWidget(divisao, 1);

  auto* rodape = new QHBoxLayout();
  auto* totais = new QGroupBox(Q("Totais"), dados);
  auto* t = new QFormLayout(totais);
  // The label shows its starting text until MostrarTotais fills it, and keeps it when the panel
  // opens without a store.
  const auto rotulo = [&](const char* nome, const char* texto, const char* inicial) {
    auto* l = new QLabel(Q(inicial), totais);
    l->setObjectName(nome);
    t->addRow(Q(texto), l);
    return l;
  };
  lblQtdeTotalNfce = rotulo("lblQtdeTotalNfce", "Qtde NFCe emitidas: ", "0");
  lblValorTotalNfce = rotulo("lblValorTotalNfce", "Valor NFCe emitidas: ", "0,00");
  lblQtdeTotalNfceOffline = rotulo("lblQtdeTotalNfceOffline", "Qtde NFCe emitidas Offline: ", "0");
  lblValorTotalNfceOffline =
      rotulo("lblValorTotalNfceOffline", "Valor NFCe emitidas Offline: ", "0,00");
  lblQtdeTotalNfceCanceladas = rotulo("lblQtdeTotalNfceCanceladas", "Qtde NFCe canceladas: ", "0");
  lblValorTotalNfceCanceladas =
      rotulo("lblValorTotalNfceCanceladas", "Valor NFCe canceladas: ", "0,00");
  for (QLabel* l : {lblQtdeTotalNfceCanceladas, lblValorTotalNfceCanceladas})
    l->setStyleSheet("color: red;");
  rodape->addWidget(totais);
  auto* acoes = new QVBoxLayout();
  const auto botao = [&](const char* nome, const char* texto, void (TfrmPainelNfce::*acao)()) {
    auto* b = new QPushButton(Q(texto), dados);
    b->setObjectName(nome);
    // The button's text is read at the click, so the log names the action as the user saw it. The
    // method pointer is copied into the lambda, as the local helper is gone by then.
    connect(b, &QPushButton::clicked, this, [this, b, acao] { Agir(b->text(), [this, acao] { (this->*acao)(); }); });
    acoes->addWidget(b);
  };
  botao("btnEmitirOffline", "Emitir Offline", &TfrmPainelNfce::EmitirOffline);
  botao("btnEmitirCancelamento", "Emitir Cancelamento", &TfrmPainelNfce::EmitirCancelamento);
  botao("btnExcluirVenda", "Excluir Venda", &TfrmPainelNfce::ExcluirVenda);
  rodape->addLayout(acoes);
  coluna->addLayout(rodape);
  // Where the opening's settlements show how far they are.
  lblRegularizacao = new QLabel(dados);
  lblRegularizacao->setObjectName("lblRegularizacao");
  lblRegularizacao->setWordWrap(true);
  coluna->addWidget(lblRegularizacao);
  FPaginas->addTab(dados, Q("Dados"));

  // "Configuração"
  auto* configuracao = new QWidget(FPaginas);
  auto* c = new QVBoxLayout(configuracao);
  auto* banco = new QGroupBox(Q("Configuração do banco (SQLite)"), configuracao);
  auto* b = new QFormLayout(banco);
  auto* linha = new QHBoxLayout();
  edtDBPath = new QLineEdit(banco);
  edtDBPath->setObjectName("edtDBPath");
  auto* escolher = new QPushButton(Q("..."), banco);
  escolher->setObjectName("btnEscolherBanco");
  linha->addWidget(edtDBPath);
  linha->addWidget(escolher);
  b->addRow(Q("Caminho do banco:"), linha);
  auto* testar = new QPushButton(Q("Testar Conexão"), banco);
  testar->setObjectName("btnTestarConexao");
  auto* salvar = new QPushButton(Q("Salvar Configuração"), banco);
  salvar->setObjectName("btnSalvarConfiguracao");
  b->addRow(testar, salvar);
  c->addWidget(banco);
  c->addStretch(1);
  FPaginas->addTab(configuracao, Q("Configuração"));
  // Choosing a file goes through Executar, not Agir: it fills the path field and changes nothing
  // stored, so no action is logged. "Pesquisar" is wired the same way.
  connect(escolher, &QPushButton::clicked, this, [this] { Executar([this] { EscolherBanco(); }); });
  connect(testar, &QPushButton::clicked, this, [this, testar] { Agir(testar->text(), [this] { TestarConexao(); }); });
  connect(salvar, &QPushButton::clicked, this, [this, salvar] { Agir(salvar->text(), [this] { SalvarConfiguracao(); }); });
  connect(pesquisar, &QPushButton::clicked, this, [this] { Executar([this] { Pesquisar(); }); });

  // Corrections go to the store as each edit is committed.
  FNotas->Renumerar = [this](TNotaPainel& nota, const std::string& numero) {
    // Without a store the edit is refused, and the cell goes back to its old number.
    if (Conexao() == nullptr) return false;
    // Kept before the write, because pGravaNota receives the row itself and the log line below
    // still needs the old number.
    const std::string anterior = nota.NUMNF;
    try {
      pGravaNota(*Conexao(), nota, numero);
      FServicos.Controlador.GravarLog("Ação no painel: número da NFCe " + anterior + " alterado para " + numero);
    } catch (const std::exception& e) {
      FServicos.Controlador.Dialogos().Erro("panel.renumber-failed",
                                            "Erro ao gravar a NFCe: " + std::string(e.what()));
      return false;
    }
    // Payments and items are looked up by NUMERO and NUMNF, so both grids must be read again under
    // the new number.
    AoMudarNota();
    return true;
  };
  FItens->Gravar = [this](const TItemPainel& item) {
    if (Conexao() == nullptr) return false;
    try {
      // The model passes its changed copy, so the row is written before the grid shows it. An
      // exception becomes a box and a false, which makes the model drop the copy.
      pGravaItensNota(*Conexao(), item);
      FServicos.Controlador.GravarLog("Ação no painel: item " + item.CODIGO + " da NFCe " + item.NUMNF + " alterado");
    } catch (const std::exception& e) {
      FServicos.Controlador.Dialogos().Erro("panel.item-failed",
                                            "Erro ao gravar o item: " + std::string(e.what()));
      return false;
    }
    return true;
  };
  // Covers moves by key, by mouse and by code, so the two lower grids follow the current note. It
  // is connected before the first listing for that reason.
  connect(GridNotas->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { Executar([this] { AoMudarNota(); }); });
  connect(GridNotas, &QTableView::clicked, this, [this](const QModelIndex& i) {
    // Counted from 1, with 0 for "nothing clicked since the last search". Moving with the keys
    // does not change it. Reissue and cancellation use it to return to the clicked line.
    vRegistroAtual = i.row() + 1;
    // The authority's answer can be long, so the tip stays for up to 30 seconds (30000 ms).
    QToolTip::showText(QCursor::pos(),
                       Q("Retorno: " + TextoDoRetorno(FNotas->Linhas[static_cast<std::size_t>(i.row())].RETORNO)),
                       GridNotas, {}, 30000);
  });

  // Creation: the period of the last five days, every state.
  FPaginas->setCurrentIndex(0);
  edtDBPath->setText(Q(FServicos.Controlador.vPathBD));
  // Today comes from the controller's clock, not from Qt, so the panel agrees with the rest of the
  // program about the date.
  const TDateTime hoje = FServicos.Controlador.Relogio().Agora().DateOf();
  dtpDataFim->setDate(QDataDe(hoje));
  // With today on the 20th, the period opens on the 15th and ends on the 20th.
  dtpDataIni->setDate(QDataDe(hoje.IncDays(-5)));
  // The order matters: Pesquisar hands the position, not the text, to OfflineDoFiltro.
  cbOffline->addItems({Q("Todos"), Q("Somente Offline (1)"), Q("Somente Online (0)")});
  cbOffline->setCurrentIndex(0);
  resize(1000, 700);
  if (Conexao() == nullptr) {
    // Nothing to list: the page where the store is named comes first.
    FPaginas->setCurrentIndex(1);
    FServicos.Controlador.Dialogos().Aviso(
        "panel.no-store",
        "Nenhum banco de dados aberto. Informe o caminho do banco na página \"Configuração\" e "
        "clique em \"Testar Conexão\".");
    // Leaving here also skips the settlement round, which needs the store.
    return;
  }
  // Run through the controller, so an error while reading the list gives a box and not an
  // exception out of the constructor.
  Executar([this] {
    pAbreNotasPeriodo();
    IrParaLinha(1);
  });
  // The list first: online numbers still to be settled are tried once the panel is up, beside
  // it (with the authority silent that takes a few time-outs each), and the list follows.
  if (FServicos.Regularizar) QTimer::singleShot(0, this, [this] { IniciarRegularizacao(); });
}

TfrmPainelNfce::~TfrmPainelNfce() {
  // The round stops before its next step; the step under way ends within its time-out.
  FPararRegularizacao = true;
  // Joined here, while the members the thread uses still exist. Destroying a std::thread that is
  // still joinable would end the program.
  if (FRegularizacao.joinable()) FRegularizacao.join();
}

void TfrmPainelNfce::IniciarRegularizacao() {
  // A finished thread stays joinable until it is joined, and that happens in the destructor alone.
  // So this test allows one round for the life of the panel, not just one at a time.
  if (FRegularizacao.joinable()) return;
  lblRegularizacao->setText(Q("Regularização: iniciando..."));
  // The lambda runs outside the window's thread, so it must not touch a widget; whatever it has to
  // show goes through avisar.
  FRegularizacao = std::thread([this] {
    // Each step reaches the window through its event loop; steps still queued when the panel
    // goes are dropped with it.
    const auto avisar = [this](const TProgressoRegularizacao& p) {
      // The progress is copied into the queued call, because the worker's object may be gone or
      // changed when the window gets to it.
      QMetaObject::invokeMethod(this, [this, p] { AoProgredir(p); }, Qt::QueuedConnection);
    };
    // The closing message is prepared before the work and sent whether the round succeeds or
    // throws. Without it AoProgredir would not mark the round as concluded.
    TProgressoRegularizacao fim;
    fim.Concluida = true;
    // An exception leaving a thread's function would end the program, so it becomes the text of
    // the closing message.
    try {
      fim.Texto = FServicos.Regularizar(avisar, FPararRegularizacao);
    } catch (const std::exception& e) {
      fim.Texto = "Regularização não feita: " + std::string(e.what());
    }
    avisar(fim);
  });
}

// Despite its name it does not wait: true means the round is still running, the user has been
// told, and the caller must return without acting.
bool TfrmPainelNfce::AguardarRegularizacao() {
  if (!Regularizando()) return false;
  // The round holds the folder: the action would only wait for it with the window frozen.
  FServicos.Controlador.Dialogos().Aviso(
      "panel.settling", "A regularização das NFC-e está em andamento (veja abaixo da lista). "
                        "Tente de novo quando ela terminar.");
  return true;
}

// Runs in the window's thread, once for each queued step, in the order they were sent.
void TfrmPainelNfce::AoProgredir(const TProgressoRegularizacao& p) {
  lblRegularizacao->setText(Q(p.Texto));
  // Once set it stays set, even if a later step does not carry it. ReabrirNotas needs this flag
  // and the concluded one before it rewrites the label.
  if (p.Completa) FRegularizacaoCompleta = true;
  // Steps on the way change the label only; reopening the list for each would keep disturbing the
  // user's row.
  if (!p.Concluida) return;
  FRegularizacaoConcluida = true;
  // The list as it stands now, on the row the user was on.
  const int linha = GridNotas->currentIndex().row();
  // The row was read beforehand because reopening clears it. With no current row it is -1, so
  // IrParaLinha receives 0 and does nothing. The place is kept by position, not by note.
  Executar([this, linha] {
    ReabrirNotas();
    IrParaLinha(linha + 1);
  });
}

// Asked for at each use and not stored, since TestarConexao closes the connection and opens
// another. Null means that no store is open.
TSqlConexao* TfrmPainelNfce::Conexao() { return FServicos.Controlador.FDConnection1(); }

void TfrmPainelNfce::Executar(const std::function<void()>& acao) {
  FServicos.Controlador.Executar(acao);
}

void TfrmPainelNfce::Agir(const QString& nome, const std::function<void()>& acao) {
  // Logged before the action runs, so one that fails or is given up still leaves its trace.
  std::string linha = "Ação no painel: " + S(nome.trimmed());
  // The current note is named only for the "Dados" page, whose buttons act on it. With note 123
  // current, the line ends in "Excluir Venda (NFCe 123)"; on the settings page it ends with the
  // button's text.
  if (const TNotaPainel* nota = NotaAtual(); nota != nullptr && FPaginas->currentIndex() == 0)
    linha += " (NFCe " + nota->NUMNF + ")";
  FServicos.Controlador.GravarLog(linha);
  Executar(acao);
}

// Gives a pointer into the model's rows, or null when no row is current. It becomes invalid as
// soon as the list is reopened, so handlers copy the note before they go on.
const TNotaPainel* TfrmPainelNfce::NotaAtual() const {
  const int linha = GridNotas->currentIndex().row();
  if (linha < 0 || linha >= static_cast<int>(FNotas->Linhas.size())) return nullptr;
  return &FNotas->Linhas[static_cast<std::size_t>(linha)];
}

void TfrmPainelNfce::pAbreNotasPeriodo() {
  // The opening filter takes the two dates alone; the number field and the offline box count from
  // the first "Pesquisar" on.
  FFiltro = TFiltroPainel{"", DataDe(dtpDataIni->date()), DataDe(dtpDataFim->date()), -1};
  ReabrirNotas();
}

// Reads again with the filter last used, not with what the fields hold now, so text typed but not
// yet searched does not change the list. The current row is lost on the way; callers restore it
// with IrParaLinha.
void TfrmPainelNfce::ReabrirNotas() {
  TSqlConexao* conexao = Conexao();
  // The namespace is needed: without it the name would find the member function, which hides the
  // free one. With no connection the list becomes empty.
  FNotas->Definir(conexao != nullptr ? nfce::pAbreNotasPeriodo(*conexao, FFiltro)
                                     : std::vector<TNotaPainel>{});
  // With no note left, AoMudarNota returns early and would leave the former note's payments and
  // items on the screen, so they are cleared here.
  if (FNotas->Linhas.empty()) {
    FPagamentos->Definir({});
    FItens->Definir({});
  }
  // The totals are summed from the rows just loaded, so they describe the filtered list and not
  // the whole store.
  MostrarTotais(pAtualizatotais(FNotas->Linhas));
  // The round's last words follow the store as the rows do (a note held or answered since,
  // here or on another road): the label never says one thing beside rows that say another.
  if (FRegularizacaoCompleta && FRegularizacaoConcluida && conexao != nullptr) {
    // A failure here concerns the label alone: it is reported there, and the list already loaded
    // stays usable.
    try {
      lblRegularizacao->setText(Q(TextoDaRegularizacaoCompleta(*conexao)));
    } catch (const std::exception& e) {
      lblRegularizacao->setText(Q("Regularização concluída; situação atual não lida: " + std::string(e.what())));
    }
  }
}

void TfrmPainelNfce::IrParaLinha(int linha) {
  const int n = static_cast<int>(FNotas->Linhas.size());
  if (n == 0 || linha < 1) return;
  GridNotas->setCurrentIndex(FNotas->index(std::min(linha, n) - 1, TModeloNotas::cNumero));
  // Called outright, because setCurrentIndex reports no row change when that row is already
  // current.
  AoMudarNota();
}

void TfrmPainelNfce::AoMudarNota() {
  const TNotaPainel* nota = NotaAtual();
  TSqlConexao* conexao = Conexao();
  // The grids keep what they show in this case; emptying them is the work of ReabrirNotas.
  if (nota == nullptr || conexao == nullptr) return;
  // A discount ("DE") or an addition ("AC") is kept among the sale's payment rows but is no form
  // of payment: the note's total already holds it.
  std::vector<TPagamentoPainel> pagamentos = pAbreFormasPagtoNota(*conexao, nota->NUMERO, nota->NUMNF);
  std::erase_if(pagamentos, [](const TPagamentoPainel& p) {
    // Trimmed, so a code stored with blanks, such as "DE ", is filtered out too.
    const std::string forma = Trim(p.FORMA);
    return forma == "DE" || forma == "AC";
  });
  FPagamentos->Definir(std::move(pagamentos));
  // The items of the note's sale, also when it has no payment row.
  FItens->Definir(pAbreItensNota(*conexao, nota->NUMERO, nota->NUMNF));
}

void TfrmPainelNfce::MostrarTotais(const TTotaisPainel& t) {
  lblQtdeTotalNfce->setText(Q(FormatarQtde(t.Qtde)));
  lblValorTotalNfce->setText(Q(FormatarValor(t.Valor)));
  lblQtdeTotalNfceOffline->setText(Q(FormatarQtde(t.QtdeOffline)));
  lblValorTotalNfceOffline->setText(Q(FormatarValor(t.ValorOffline)));
  lblQtdeTotalNfceCanceladas->setText(Q(FormatarQtde(t.QtdeCanceladas)));
  lblValorTotalNfceCanceladas->setText(Q(FormatarValor(t.ValorCanceladas)));
}

void TfrmPainelNfce::Pesquisar() {
  // The clicked line belongs to the list being replaced; kept, it would send a later reissue to an
  // unrelated note.
  vRegistroAtual = 0;
  // The filter is stored, so that reopening after an action repeats this same search.
  FFiltro = TFiltroPainel{S(edtNumeroFiltro->text()), DataDe(dtpDataIni->date()),
                          DataDe(dtpDataFim->date()), OfflineDoFiltro(cbOffline->currentIndex())};
  ReabrirNotas();
  IrParaLinha(1);
}

void TfrmPainelNfce::EmitirOffline() {
  IDialogos& d = FServicos.Controlador.Dialogos();
  const TNotaPainel* atual = NotaAtual();
  if (atual == nullptr) {
    d.Aviso("panel.none", "Nenhuma NFCe disponível para emissão!");
    return;
  }
  // Four states may go on: pending, to be settled, to be voided, or a cancellation without an
  // answer. Any other note is reported as already issued.
  if (!atual->Pendente() && !atual->EmAcerto() && !atual->AInutilizar() &&
      !atual->CancelamentoSemResposta()) {
    d.Informacao("panel.already-issued", "NFCe já foi emitida!");
    return;
  }
  // Asked before the confirmation, so the user does not confirm something that cannot start yet.
  if (AguardarRegularizacao()) return;
  // A copy, because atual points into the rows that ReabrirNotas replaces.
  const TNotaPainel nota = *atual;
  // A number no document uses: the authority's rules want it voided, which the shop confirms.
  // One only shared files name is never voided from here: what is known of it is looked at.
  const bool aConfirmar = nota.RETORNO.find(kAInutilizarAConfirmar) != std::string::npos;
  // A single question is asked, with three wordings: check a number still to be confirmed, void an
  // unused one, or reissue the note. A "no" to it leaves the handler with nothing done.
  if (nota.AInutilizar()
          ? !d.Pergunta("panel.void-confirm",
                        aConfirmar
                            ? "O número " + nota.NUMNF + " está a inutilizar, a confirmar: "
                              "\"Emitir Offline\" não o inutiliza, só confere o que se sabe dele "
                              "(na SEFAZ, quando ele é de outro caixa). Deseja conferi-lo agora?"
                            : "O número " + nota.NUMNF +
                                  " não é usado por nenhuma NFC-e (a venda dele foi "
                                  "recusada pela SEFAZ depois que a numeração passou dele). Deseja "
                                  "inutilizá-lo na SEFAZ agora?")
          : !d.Pergunta("panel.reissue-confirm",
                        "Deseja efetuar a emissão da NFCe " + nota.NUMNF + "?"))
    return;
  // The list as it was, the note as it stands now, whatever came of it (sent, refused, waiting
  // for the shop's answer): shown before any box about it.
  const int linha = GridNotas->currentIndex().row();
  // Goes back to the line that was current and then, if a line has been clicked since the last
  // search, to that one, which therefore wins. With the third line current and the first one
  // clicked last, it ends on the first.
  const auto reabrir = [&] {
    ReabrirNotas();
    IrParaLinha(linha + 1);
    if (vRegistroAtual > 0) IrParaLinha(vRegistroAtual);
  };
  try {
    FServicos.Reemitir(nota);
  } catch (const std::exception& e) {
    // Also reopened after a failure, since the attempt may have changed the note before it threw.
    reabrir();
    d.Erro("panel.reissue-failed", "Falha na emissão da NFCe: " + std::string(e.what()));
    return;
  }
  reabrir();
}

void TfrmPainelNfce::EmitirCancelamento() {
  IDialogos& d = FServicos.Controlador.Dialogos();
  const TNotaPainel* atual = NotaAtual();
  if (atual == nullptr) {
    d.Aviso("panel.none", "Nenhuma NFCe disponível para emissão!");
    return;
  }
  // OFF_LINE is kept as text; it is trimmed and read as a number, with 0, meaning online, as the
  // fallback.
  if (LerInteiroDef(Trim(atual->OFF_LINE), 0) != 0) {
    d.Aviso("panel.offline-cancel", "NFCe offline não pode ser cancelada!");
    return;
  }
  if (atual->Denegada()) {
    d.Aviso("panel.denied-cancel", "NFCe denegada não pode ser cancelada!");
    return;
  }
  if (atual->CANCELADA != 0) {
    d.Aviso("panel.already-cancelled", "NFCe já está cancelada!");
    return;
  }
  // Placed after the refusals that need no more than the row, so those are still explained while a
  // round is running.
  if (AguardarRegularizacao()) return;
  const TNotaPainel nota = *atual;
  if (!d.Pergunta("panel.cancel-confirm",
                  "Deseja emitir o cancelamento da NFCe " + nota.NUMNF + "?"))
    return;
  try {
    std::string justificativa;
    // False means the user closed the entry without giving a reason, and nothing is sent.
    if (!d.Entrada("panel.cancel-reason", "Evento: Cancelamento",
                   "Justificativa do Cancelamento:", justificativa))
      return;
    // An empty result means the reason is accepted; otherwise it is the text to show. The box's
    // key tells a blank reason from one that is too short.
    if (const std::string aviso = ValidarJustificativa(justificativa); !aviso.empty()) {
      d.Aviso(Trim(justificativa).empty() ? "panel.reason-empty" : "panel.reason-short", aviso);
      return;
    }
    // The document is named by its access key plus "-nfe.xml". On false the handler ends without a
    // box of its own and without reopening the list.
    if (!FServicos.Cancelar(nota.CHAVE_ACESSO + "-nfe.xml", justificativa)) return;
    ReabrirNotas();
    IrParaLinha(1);
    // The first line is the default; a line clicked since the last search takes precedence.
    if (vRegistroAtual > 0) IrParaLinha(vRegistroAtual);
    d.Informacao("panel.cancel-ok", "Cancelamento efetuado com sucesso!");
  } catch (const std::exception& e) {
    d.Erro("panel.cancel-failed", "Falha ao cancelar a NFCe: " + std::string(e.what()));
  }
}

void TfrmPainelNfce::ExcluirVenda() {
  IDialogos& d = FServicos.Controlador.Dialogos();
  const TNotaPainel* atual = NotaAtual();
  // Without a note or a store there is nothing to delete, and the handler ends silently.
  if (atual == nullptr || Conexao() == nullptr) return;
  // Copied because the number and the ID are still needed after the question has been shown.
  const TNotaPainel nota = *atual;
  // A note whose document must still reach the authority is kept: its receipt may be in the
  // customer's hands.
  if (std::string recusa = MotivoParaNaoExcluir(*Conexao(), nota); !recusa.empty()) {
    d.Aviso("panel.delete-refused", recusa);
    return;
  }
  if (!d.Pergunta("panel.delete-confirm", "Deseja realmente excluir a NFCe " + nota.NUMNF + "?")) {
    d.Informacao("panel.delete-aborted", "Exclusão cancelada.");
    return;
  }
  try {
    // The note by its ID and its own children: another note of the same number stays. Checked
    // again as stored now, with the deletion: the panel's settlements may have changed it.
    std::string recusa;
    if (pExcluiNotaDoPainel(*Conexao(), nota.ID, recusa) == 0) {
      // Zero deleted rows has two meanings: with a reason in recusa the store refused, without one
      // the note is already gone.
      if (!recusa.empty()) {
        d.Aviso("panel.delete-refused", recusa);
        return;
      }
      // Thrown so that the catch below reports it in the same box as a database failure.
      throw EZeltException("a NFCe " + nota.NUMNF + " não está mais no banco de dados.");
    }
  } catch (const std::exception& e) {
    d.Erro("panel.delete-failed", "Erro ao excluir venda: " + std::string(e.what()));
    return;
  }
  ReabrirNotas();
  IrParaLinha(1);
  d.Informacao("panel.delete-ok", "NFCe excluída com sucesso!");
}

void TfrmPainelNfce::EscolherBanco() {
  // The dialog starts from the path now in the field. The result goes back into that field alone;
  // connecting or saving is left to the other two buttons.
  std::string arquivo = S(edtDBPath->text());
  if (!FServicos.Controlador.Dialogos().AbrirArquivo(
          "panel.db-file", "", "Bancos SQLite (*.db *.sqlite *.sqlite3);;Todos os Arquivos (*)", arquivo))
    return;
  edtDBPath->setText(Q(arquivo));
}

// Returns the trimmed path. An empty result means the user has already been told, so callers just
// return.
std::string TfrmPainelNfce::CaminhoDoBanco() {
  const std::string caminho = Trim(S(edtDBPath->text()));
  if (caminho.empty())
    FServicos.Controlador.Dialogos().Aviso(
        "panel.db-path-empty", "Informe o caminho do arquivo SQLite antes de testar a conexão.");
  return caminho;
}

void TfrmPainelNfce::SalvarConfiguracao() {
  TControladorNFCe& c = FServicos.Controlador;
  const std::string caminho = CaminhoDoBanco();
  if (caminho.empty()) return;
  // Written without opening or checking the file: the connection in use stays as it is.
  SalvarCaminhoBanco(c.FConfigFile, caminho);
  c.Dialogos().Informacao("panel.db-saved", "Configuração salva em: " + c.FConfigFile.string());
  // Set after the save, so a save that throws leaves the controller with its former path.
  c.vPathBD = caminho;
}

void TfrmPainelNfce::TestarConexao() {
  TControladorNFCe& c = FServicos.Controlador;
  const std::string caminho = CaminhoDoBanco();
  if (caminho.empty()) return;
  std::error_code ec;
  // With the error code, exists does not throw; a path that cannot be examined counts as missing.
  // Testing first matters because SQLite by default creates a file that is not there.
  if (!std::filesystem::exists(caminho, ec)) {
    c.Dialogos().Aviso("panel.db-missing", "O arquivo " + caminho + " não existe.");
    return;
  }
  try {
    // Loaded before the old connection is closed, so a failure at this step leaves the panel with
    // the store it had.
    c.LoadConfig(c.FConfigFile, caminho);
    c.vPathBD = caminho;
    // The old connection goes before the new one is tried. If the opening fails, no store is left,
    // which the catch below takes into account.
    c.FecharConexao();
    c.AbrirConexao();
    c.Dialogos().Informacao("panel.db-ok", "Conexão realizada com sucesso.");
    // The path reaches the configuration file only once the connection has opened, so a failed
    // test does not replace the saved one.
    SalvarCaminhoBanco(c.FConfigFile, caminho);
    Pesquisar();
  } catch (const std::exception& e) {
    c.Dialogos().Erro("panel.db-failed", "Falha ao conectar: " + std::string(e.what()));
    if (Conexao() == nullptr) ReabrirNotas();  // nothing left to show
  }
}

}  // namespace zelt::nfce
