// platform/ui/dialogos_qt.cpp
#include "platform/ui/dialogos_qt.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTranslator>

#include <cstdlib>
#include <utility>

#include "platform/ui/dialogos_roteiro.hpp"

namespace zelt {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// A box over a minimised window could stay out of sight while a run waits for it: such a box
// opens on its own, still modal to the whole program.
QWidget* PaiVisivel(QWidget* pai) { return pai != nullptr && pai->isMinimized() ? nullptr : pai; }

QMessageBox::Icon Icone(TTipoDialogo tipo) {
  switch (tipo) {
    case TTipoDialogo::Informacao: return QMessageBox::Information;
    case TTipoDialogo::Aviso: return QMessageBox::Warning;
    case TTipoDialogo::Erro: return QMessageBox::Critical;
    case TTipoDialogo::Confirmacao: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

struct TBotaoQt {
  TBotaoDialogo Botao;
  QMessageBox::StandardButton Padrao;
  const char* Legenda;
};

constexpr TBotaoQt kBotoes[] = {
    {TBotaoDialogo::Sim, QMessageBox::Yes, "Sim"},
    {TBotaoDialogo::Nao, QMessageBox::No, "Não"},
    {TBotaoDialogo::OK, QMessageBox::Ok, "OK"},
    {TBotaoDialogo::Cancelar, QMessageBox::Cancel, "Cancelar"},
};

}  // namespace

TDialogosQt::TDialogosQt(QWidget* pai, std::string tituloPadrao)
    : FPai(pai), FTituloPadrao(std::move(tituloPadrao)) {}

TBotaoDialogo TDialogosQt::Mensagem(std::string_view, TTipoDialogo tipo, std::string_view texto,
                                    TBotoesDialogo botoes, std::string_view titulo) {
  if (botoes.Vazio()) botoes = TBotaoDialogo::OK;
  QMessageBox caixa(Icone(tipo), Q(titulo.empty() ? FTituloPadrao : titulo), Q(texto),
                    QMessageBox::NoButton, PaiVisivel(FPai));
  // Escape, and the title bar, always give the answer that can be undone; Enter too, unless the
  // box names its own.
  const TBotaoDialogo seguro = BotaoSeguro(botoes);
  const TBotaoDialogo enter = botoes.Padrao() != TBotaoDialogo::Nenhum ? botoes.Padrao() : seguro;
  for (const TBotaoQt& b : kBotoes) {
    if (!botoes.Contem(b.Botao)) continue;
    QPushButton* botao = caixa.addButton(b.Padrao);
    botao->setText(QString::fromUtf8(b.Legenda));
    // Set here, never left to the toolkit: on its own it gives Enter to the first Yes button,
    // and a cashier who presses Enter on every box would answer "Sim" to the one answer that
    // cannot be undone.
    if (b.Botao == enter) caixa.setDefaultButton(botao);
    if (b.Botao == seguro) caixa.setEscapeButton(botao);
  }
  const int r = caixa.exec();
  for (const TBotaoQt& b : kBotoes)
    if (r == b.Padrao) return b.Botao;
  return seguro;  // closed by the title bar
}

TBotaoDialogo TDialogosQt::BotaoSeguro(TBotoesDialogo botoes) {
  for (const TBotaoDialogo b : {TBotaoDialogo::Cancelar, TBotaoDialogo::Nao, TBotaoDialogo::OK})
    if (botoes.Contem(b)) return b;
  return botoes.Contem(TBotaoDialogo::Sim) ? TBotaoDialogo::Sim : TBotaoDialogo::OK;
}

bool TDialogosQt::Entrada(std::string_view, std::string_view titulo, std::string_view rotulo,
                          std::string& valor, bool mascarado) {
  bool ok = false;
  const QString r = QInputDialog::getText(PaiVisivel(FPai), Q(titulo), Q(rotulo),
                                          mascarado ? QLineEdit::Password : QLineEdit::Normal,
                                          Q(valor), &ok);
  if (ok) valor = S(r);
  return ok;
}

bool TDialogosQt::AbrirArquivo(std::string_view, std::string_view titulo, std::string_view filtro,
                               std::string& arquivo) {
  const QString r = QFileDialog::getOpenFileName(PaiVisivel(FPai), Q(titulo), Q(arquivo), Q(filtro));
  if (r.isEmpty()) return false;
  arquivo = S(r);
  return true;
}

bool TDialogosQt::AbrirArquivos(std::string_view, std::string_view titulo, std::string_view filtro,
                                std::vector<std::string>& arquivos) {
  const QStringList r = QFileDialog::getOpenFileNames(
      PaiVisivel(FPai), Q(titulo), Q(arquivos.empty() ? std::string() : arquivos.front()), Q(filtro));
  if (r.isEmpty()) return false;
  arquivos.clear();
  for (const QString& a : r) arquivos.push_back(S(a));
  return true;
}

bool TDialogosQt::SalvarArquivo(std::string_view, std::string_view titulo,
                                std::string_view filtro, std::string& arquivo) {
  const QString r = QFileDialog::getSaveFileName(PaiVisivel(FPai), Q(titulo), Q(arquivo), Q(filtro));
  if (r.isEmpty()) return false;
  arquivo = S(r);
  return true;
}

bool TDialogosQt::EscolherPasta(std::string_view, std::string_view titulo, std::string& pasta) {
  const QString r = QFileDialog::getExistingDirectory(PaiVisivel(FPai), Q(titulo), Q(pasta));
  if (r.isEmpty()) return false;
  pasta = S(r);
  return true;
}

std::unique_ptr<IDialogos> CriarDialogosDoAmbiente(QWidget* pai, std::string tituloPadrao) {
  if (std::unique_ptr<IDialogos> roteiro = CriarDialogosDoRoteiroDoAmbiente()) return roteiro;
  return std::make_unique<TDialogosQt>(pai, std::move(tituloPadrao));
}

bool CarregarTraducoesDoQt(QCoreApplication& app) {
  const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qtbase holds the dialogs' texts; qt is the older catalogue that names it, for
  // installations that have only that one.
  for (const char* nome : {"qtbase_pt_BR", "qt_pt_BR"}) {
    auto* traducao = new QTranslator(&app);
    if (traducao->load(QString::fromLatin1(nome), pasta) &&
        QCoreApplication::installTranslator(traducao))
      return true;
    delete traducao;
  }
  return false;
}

}  // namespace zelt
