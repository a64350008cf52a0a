// tests/platform/ui/dialogos_test.cpp
// The scripted boxes: each box takes the next answer only when the ids match; anything the
// script did not foresee is a failure and the box answers as a person closing it would. The
// file variant writes the same down as it goes. The Qt boxes answer the button pressed.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/exceptions.hpp"
#include "platform/ui/dialogos_qt.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "support/ambiente_qt.hpp"
#include "support/aplicacao_qt.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

struct CasoMensagem {
  const char* nome;
  const char* resposta;  // the script's answer for the box "caixa"
  TBotoesDialogo botoes;
  TBotaoDialogo esperado;
  bool previsto;
};

const CasoMensagem kMensagens[] = {
    {"OK", "OK", TBotaoDialogo::OK, TBotaoDialogo::OK, true},
    {"Sim", "Sim", TBotaoDialogo::Sim | TBotaoDialogo::Nao, TBotaoDialogo::Sim, true},
    {"nao em minusculas", "nao", TBotaoDialogo::Sim | TBotaoDialogo::Nao, TBotaoDialogo::Nao, true},
    {"sem botoes vale OK", "OK", TBotoesDialogo(), TBotaoDialogo::OK, true},
    // a button the box lacks: a failure, and the box closes as Escape would
    {"botao ausente", "Sim", TBotaoDialogo::OK | TBotaoDialogo::Cancelar, TBotaoDialogo::Cancelar, false},
    {"resposta ilegivel", "Talvez", TBotaoDialogo::Sim | TBotaoDialogo::Nao, TBotaoDialogo::Nao, false},
};

TEST(DialogosRoteiro, MensagemRespondeOBotaoDoRoteiro) {
  for (const CasoMensagem& c : kMensagens) {
    SCOPED_TRACE(c.nome);
    TDialogosRoteiro d{{"caixa", c.resposta}};
    EXPECT_EQ(d.Mensagem("caixa", TTipoDialogo::Confirmacao, "Texto?", c.botoes), c.esperado);
    EXPECT_EQ(d.Falhas().empty(), c.previsto);
    EXPECT_TRUE(d.Restantes().empty());
    ASSERT_EQ(d.Transcricao().size(), 1u);
    EXPECT_EQ(d.Transcricao()[0].Previsto, c.previsto);
    EXPECT_EQ(d.Transcricao()[0].Resposta, NomeBotao(c.esperado));
  }
}

TEST(DialogosRoteiro, CaixaNaoPrevistaFalhaSemConsumirORoteiro) {
  TDialogosRoteiro d{{"esperada", "Sim"}};
  // another id comes first: it fails and leaves the answer for the right box
  EXPECT_FALSE(d.Pergunta("outra", "Continuar?"));
  EXPECT_TRUE(d.Pergunta("esperada", "Continuar?"));
  // nothing left: fails too
  d.Erro("depois", "Falhou");
  ASSERT_EQ(d.Falhas().size(), 2u);
  EXPECT_NE(d.Falhas()[0].find("\"outra\" onde o roteiro esperava \"esperada\""), std::string::npos);
  EXPECT_NE(d.Falhas()[1].find("\"depois\" sem resposta"), std::string::npos);
  EXPECT_EQ(d.Ids(), (std::vector<std::string>{"outra", "esperada", "depois"}));
}

TEST(DialogosRoteiro, DialogosDeTextoEArquivo) {
  TDialogosRoteiro d{{"lote", "OK:123"},
                     {"lote", "Cancelar"},
                     {"lote", "OK"},
                     {"xml", "OK:/tmp/a b.xml"},
                     {"pasta", "Cancelar"},
                     {"pin", "OK:739146"}};
  std::string valor = "1";
  EXPECT_TRUE(d.Entrada("lote", "Enviar", "Número do Lote", valor));
  EXPECT_EQ(valor, "123");
  EXPECT_FALSE(d.Entrada("lote", "Enviar", "Número do Lote", valor));
  EXPECT_EQ(valor, "123");  // cancelled: unchanged
  EXPECT_TRUE(d.Entrada("lote", "Enviar", "Número do Lote", valor));
  EXPECT_EQ(valor, "123");  // OK alone takes the value offered
  std::string arquivo;
  EXPECT_TRUE(d.AbrirArquivo("xml", "Abrir", "*.xml", arquivo));
  EXPECT_EQ(arquivo, "/tmp/a b.xml");
  std::string pasta = "/srv";
  EXPECT_FALSE(d.EscolherPasta("pasta", "Pasta", pasta));
  EXPECT_EQ(pasta, "/srv");
  // a masked box answers what was typed, and keeps it out of the transcript
  std::string pin;
  EXPECT_TRUE(d.Entrada("pin", "PIN", "PIN do token", pin, true));
  EXPECT_EQ(pin, "739146");
  EXPECT_EQ(d.Transcricao().back().Resposta, "OK");
  EXPECT_EQ(d.Transcricao()[0].Resposta, "OK:123");
  EXPECT_TRUE(d.Falhas().empty());
}

TEST(DialogosRoteiro, LerRoteiro) {
  const auto r = TDialogosRoteiro::LerRoteiro(
      "# comentário\r\n\r\ncert.expiring=OK\r\nops.lote = OK:a=b\nsem.resposta\n");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Id, "cert.expiring");
  EXPECT_EQ(r[0].Resposta, "OK");
  EXPECT_EQ(r[1].Id, "ops.lote");
  EXPECT_EQ(r[1].Resposta, "OK:a=b");  // only the first "=" splits
  EXPECT_EQ(r[2].Id, "sem.resposta");
  EXPECT_EQ(r[2].Resposta, "");
}

TEST(DialogosRoteiroArquivo, TranscricaoLinhaALinhaComFalhasESobras) {
  teste::PastaDescartavel pasta("zelt_dialogos");
  teste::GravarArquivo(pasta / "roteiro", "a=OK\nb=Sim\nc=OK\n");
  {
    TDialogosRoteiroArquivo d(pasta / "roteiro", pasta / "transcricao");
    d.Erro("a", "Linha 1\r\nLinha\t2 \\ fim");
    d.Aviso("x", "inesperada");  // not "b": a failure, "b" stays
  }
  EXPECT_EQ(teste::LerArquivo(pasta / "transcricao"),
            "a\tErro\tOK\tLinha 1\\r\\nLinha\\t2 \\\\ fim\n"
            "FALHA\tcaixa \"x\" onde o roteiro esperava \"b\"\n"
            "x\tAviso\tOK\tinesperada\n"
            "SOBRA\tb\tSim\n"
            "SOBRA\tc\tOK\n");
}

TEST(DialogosRoteiroArquivo, RoteiroIlegivelLevanta) {
  teste::PastaDescartavel pasta("zelt_dialogos");
  EXPECT_THROW(TDialogosRoteiroArquivo d(pasta / "nao-existe", pasta / "t"), EZeltException);
}

// ---- Qt ----

QApplication& Aplicacao() { return teste::AplicacaoDeTeste(); }

// Presses the button captioned legenda on the box that opens next.
void PressionarQuandoAbrir(const QString& legenda, QString* texto, QString* titulo) {
  QTimer::singleShot(0, [=] {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (caixa == nullptr) return PressionarQuandoAbrir(legenda, texto, titulo);
    *texto = caixa->text();
    *titulo = caixa->windowTitle();
    for (QAbstractButton* b : caixa->buttons())
      if (b->text() == legenda) b->click();
  });
}

TEST(DialogosQt, CaixaDeMensagemRespondeOBotaoPressionado) {
  Aplicacao();
  struct Caso {
    const char* legenda;
    TBotaoDialogo esperado;
  };
  const Caso casos[] = {{"Sim", TBotaoDialogo::Sim}, {"Não", TBotaoDialogo::Nao}};
  TDialogosQt d(nullptr, "Emissor NFC-e");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.legenda);
    QString texto, titulo;
    PressionarQuandoAbrir(QString::fromUtf8(c.legenda), &texto, &titulo);
    EXPECT_EQ(d.Mensagem("q", TTipoDialogo::Confirmacao, "Deseja emitir a NFCe 12?",
                         TBotaoDialogo::Sim | TBotaoDialogo::Nao),
              c.esperado);
    EXPECT_EQ(texto.toStdString(), "Deseja emitir a NFCe 12?");
    EXPECT_EQ(titulo.toStdString(), "Emissor NFC-e");
  }
}

// A cashier presses Enter on every box: Enter, as Escape, gives the answer that can be undone
// (decide later, or no), whatever the order of the buttons; only a click on "Sim" says yes,
// unless the box itself names "Sim" (its two answers can both be undone).
// The keys go to the box as a person's would, to the widget that holds the focus.
TEST(DialogosQt, EnterEEscapeDaoARespostaQuePodeSerDesfeita) {
  Aplicacao();
  struct Caso {
    const char* nome;
    TBotoesDialogo botoes;
    Qt::Key tecla;
    TBotaoDialogo esperado;
  };
  const TBotoesDialogo tres = TBotaoDialogo::Sim | TBotaoDialogo::Nao | TBotaoDialogo::Cancelar;
  const TBotoesDialogo simNao = TBotaoDialogo::Sim | TBotaoDialogo::Nao;
  const Caso casos[] = {
      {"Sim, Não, Cancelar: Enter", tres, Qt::Key_Return, TBotaoDialogo::Cancelar},
      {"Sim, Não, Cancelar: Enter do teclado numérico", tres, Qt::Key_Enter, TBotaoDialogo::Cancelar},
      {"Sim, Não, Cancelar: Escape", tres, Qt::Key_Escape, TBotaoDialogo::Cancelar},
      {"Sim, Não: Enter", simNao, Qt::Key_Return, TBotaoDialogo::Nao},
      {"Sim, Não: Escape", simNao, Qt::Key_Escape, TBotaoDialogo::Nao},
      {"OK: Enter", TBotaoDialogo::OK, Qt::Key_Return, TBotaoDialogo::OK},
      {"OK, Cancelar: Enter", TBotaoDialogo::OK | TBotaoDialogo::Cancelar, Qt::Key_Return,
       TBotaoDialogo::Cancelar},
      // A box whose two answers can both be undone names its own.
      {"Sim, Não, Sim nomeado: Enter", simNao.ComPadrao(TBotaoDialogo::Sim), Qt::Key_Return,
       TBotaoDialogo::Sim},
      {"Sim, Não, Sim nomeado: Escape", simNao.ComPadrao(TBotaoDialogo::Sim), Qt::Key_Escape,
       TBotaoDialogo::Nao},
  };
  TDialogosQt d(nullptr, "Emissor NFC-e");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    QString padrao;
    std::function<void()> teclar = [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (caixa == nullptr || !caixa->isVisible()) {
        QTimer::singleShot(0, teclar);
        return;
      }
      padrao = caixa->defaultButton() != nullptr ? caixa->defaultButton()->text() : QString();
      QWidget* alvo = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : caixa;
      QKeyEvent aperta(QEvent::KeyPress, c.tecla, Qt::NoModifier);
      QKeyEvent solta(QEvent::KeyRelease, c.tecla, Qt::NoModifier);
      QApplication::sendEvent(alvo, &aperta);
      if (QApplication::activeModalWidget() == caixa) QApplication::sendEvent(alvo, &solta);
    };
    QTimer::singleShot(0, teclar);
    EXPECT_EQ(d.Mensagem("q", TTipoDialogo::Confirmacao, "Esta venda recebe um novo número?",
                         c.botoes),
              c.esperado);
    const TBotaoDialogo enter = c.botoes.Padrao() != TBotaoDialogo::Nenhum ? c.botoes.Padrao()
                                                                            : TDialogosQt::BotaoSeguro(c.botoes);
    EXPECT_EQ(padrao.toStdString(), enter == TBotaoDialogo::Nao ? "Não" : std::string(NomeBotao(enter)));
  }
}

TEST(DialogosQt, JanelaMinimizadaNaoEscondeACaixa) {
  Aplicacao();
  QWidget janela;
  janela.show();
  TDialogosQt d(&janela, "Emissor NFC-e");
  for (bool minimizada : {false, true}) {
    SCOPED_TRACE(minimizada);
    if (minimizada) janela.setWindowState(Qt::WindowMinimized);
    QWidget* pai = &janela;
    QTimer::singleShot(0, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      pai = caixa == nullptr ? &janela : caixa->parentWidget();
      if (caixa != nullptr) caixa->buttons().first()->click();
    });
    d.Informacao("info", "Texto");
    EXPECT_EQ(pai, minimizada ? nullptr : &janela);
  }
}

TEST(DialogosQt, AmbienteEscolheORoteiro) {
  Aplicacao();
  teste::PastaDescartavel pasta("zelt_dialogos");
  teste::GravarArquivo(pasta / "roteiro", "a=Nao\n");
  ::setenv("ZELT_UI_ROTEIRO", (pasta / "roteiro").c_str(), 1);
  {
    auto d = CriarDialogosDoAmbiente(nullptr, "x");
    EXPECT_FALSE(d->Pergunta("a", "?"));
  }
  ::unsetenv("ZELT_UI_ROTEIRO");
  EXPECT_EQ(teste::LerArquivo(pasta / "roteiro.transcricao"), "a\tConfirmacao\tNao\t?\n");
  EXPECT_NE(dynamic_cast<TDialogosQt*>(CriarDialogosDoAmbiente(nullptr, "x").get()), nullptr);
}

}  // namespace
}  // namespace zelt
