// tests/apps/exporter/principal_test.cpp
// Quintor's window in-process on Qt's offscreen platform, driven with QTest, its boxes answered
// by a script and its opener replaced by a recorder. The copies are judged by cmp against the
// shipped table tests/fixtures/quintor/VENDA8.DBF.
#include "apps/exporter/principal.hpp"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/dialogos_roteiro.hpp"
#include "support/ambiente_qt.hpp"
#include "support/aplicacao_qt.hpp"
#include "support/processo_filho.hpp"
#include "support/processo_interrompido.hpp"

namespace zelt::quintor {
namespace {

namespace fs = std::filesystem;

const fs::path kTabela = fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/quintor/VENDA8.DBF";

bool MesmosBytes(const fs::path& a, const fs::path& b) {
  const std::string comando = "cmp -s '" + a.string() + "' '" + b.string() + "'";
  return std::system(comando.c_str()) == 0;
}

class AbridorGravado : public IAbridorDeArquivo {
 public:
  std::vector<std::string> Abertos;
  void Abrir(const std::string& arquivo) override { Abertos.push_back(arquivo); }
};

// The script's boxes, each noting what the progress line showed when it came up.
class DialogosObservados : public TDialogosRoteiro {
 public:
  QLabel* Log = nullptr;
  std::vector<std::string> Etapas;
  TBotaoDialogo Mensagem(std::string_view id, TTipoDialogo tipo, std::string_view texto,
                         TBotoesDialogo botoes, std::string_view titulo) override {
    Etapas.push_back(Log->text().toStdString());
    Titulos.emplace_back(titulo);
    return TDialogosRoteiro::Mensagem(id, tipo, texto, botoes, titulo);
  }
  bool SalvarArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::string& arquivo) override {
    Etapas.push_back(Log->text().toStdString());
    return TDialogosRoteiro::SalvarArquivo(id, titulo, filtro, arquivo);
  }
  std::vector<std::string> Titulos;
};

// A program folder holding a copy of the shipped table under a name of the test's choice, a
// desktop folder, and the window.
struct Janela {
  teste::PastaTemp Pasta{"zelt-quintor"};
  DialogosObservados Dialogos;
  AbridorGravado Abridor;
  std::unique_ptr<TfrmPrincipal> Frm;

  Janela() {
    teste::AplicacaoDeTeste();
    fs::create_directories(Pasta / "programa");
    fs::create_directories(Pasta / "Desktop");
    Frm = std::make_unique<TfrmPrincipal>(Dialogos, Abridor, Pasta / "programa/", Pasta / "Desktop/");
    Dialogos.Log = Frm->findChild<QLabel*>("lblLog");
    Frm->show();
  }
  std::string Tabela(const std::string& nome) const {
    const std::string caminho = Pasta / ("programa/" + nome);
    fs::copy_file(kTabela, caminho, fs::copy_options::overwrite_existing);
    return caminho;
  }
  std::string Desktop(const std::string& nome) const { return Pasta / ("Desktop/" + nome); }
  void Clicar(const char* nome) const {
    QTest::mouseClick(Frm->findChild<QPushButton*>(nome), Qt::LeftButton);
  }
  void Escolher(const std::string& resposta) {
    Dialogos.Acrescentar("quintor.abrir-tabela", resposta);
    Clicar("btBuscarArquivo");
  }
  std::string Texto(const char* nome) const {
    if (auto* l = Frm->findChild<QLabel*>(nome)) return l->text().toStdString();
    return Frm->findChild<QPlainTextEdit*>(nome)->toPlainText().toStdString();
  }
};

TEST(Quintor, EscolhaDoArquivoEVersao) {
  Janela j;
  EXPECT_EQ(j.Texto("lblLog"), "Escolha um arquivo para exportar");
  EXPECT_EQ(j.Texto("lblVersao"), ZELT_VERSAO);
  j.Escolher("Cancelar");
  EXPECT_EQ(j.Texto("txtCaminhoArquivo"), "");
  EXPECT_EQ(j.Texto("lblLog"), "Você não escolheu um arquivo");
  const std::string tabela = j.Tabela("VENDA8.DBF");
  j.Escolher("OK:" + tabela);
  EXPECT_EQ(j.Texto("txtCaminhoArquivo"), tabela);
  EXPECT_EQ(j.Texto("lblLog"), "Clique em exportar");
  j.Escolher("Cancelar");  // the dialog keeps the name it holds
  EXPECT_EQ(j.Texto("txtCaminhoArquivo"), tabela);
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// The copy: proposed under the table's base name on the desktop (default extension .xls), or
// under a name the user types; byte for byte, over an earlier file of that name; opened only
// when the user says yes.
TEST(Quintor, CopiaByteAByteComONomeDaPlanilha) {
  const struct {
    const char* tabela;
    const char* salvar;     // the save dialog's answer; "OK" takes the proposed name
    const char* planilha;   // what lands on the desktop
    bool abrir;
    bool jaExiste;
  } casos[] = {
      {"VENDA8.DBF", "OK", "venda8.xls", true, false},
      {"VENDA8.DBF", "OK", "venda8.xls", false, true},          // replaces the earlier copy
      {"Caixa.Dbf.DBF", "OK", "caixa.xls", false, false},       // every ".dbf" goes
      {"CLIENTES.DBF.BAK", "OK", "clientes.bak", false, false},  // a name with an extension keeps it
      {"vendas.dbf", "relatorio.xlsx", "relatorio.xlsx", true, false},
      {"vendas.dbf", "planilha", "planilha.xls", false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.tabela) + " -> " + c.planilha);
    Janela j;
    const std::string tabela = j.Tabela(c.tabela);
    const std::string planilha = j.Desktop(c.planilha);
    if (c.jaExiste) teste::GravarTexto(planilha, std::string(4096, 'x'));
    j.Escolher("OK:" + tabela);
    j.Dialogos.Acrescentar("quintor.salvar-planilha",
                           std::string(c.salvar) == "OK" ? "OK" : "OK:" + j.Desktop(c.salvar));
    j.Dialogos.Acrescentar("quintor.concluido", c.abrir ? "Sim" : "Nao");
    j.Clicar("btExportar");

    EXPECT_TRUE(MesmosBytes(tabela, planilha));
    EXPECT_EQ(j.Abridor.Abertos, c.abrir ? std::vector<std::string>{planilha} : std::vector<std::string>{});
    EXPECT_EQ(j.Dialogos.Etapas, (std::vector<std::string>{"Validado", "Validado"}));
    EXPECT_EQ(j.Texto("lblLog"), "Finalizado com sucesso");
    EXPECT_EQ(j.Dialogos.Transcricao().back().Texto, "Concluído com sucesso!\n\nDeseja abrir o arquivo?");
    EXPECT_EQ(j.Dialogos.Titulos, std::vector<std::string>{TfrmPrincipal::kTitulo});
    EXPECT_TRUE(j.Dialogos.Falhas().empty());
  }
}

// Nothing chosen: the box, and the label stays at its first step. Cancel in the save dialog:
// no copy, no box. A copy that fails or may not be made (the table gone, a folder that does not
// exist, a device, a pipe or a folder as the target, a folder of the system): an error box
// naming the file and the reason in Portuguese, no question, nothing opened, nothing left
// behind, and a device stays what it was.
TEST(Quintor, CaminhoEmBrancoCancelamentoEFalhaNaCopia) {
  const struct {
    const char* nome;
    bool escolher;
    bool apagarTabela;
    const char* salvar;  // nullptr: the save dialog must not come up
    const char* caixa;   // the error box's id, or nullptr for none
    const char* texto;   // its text, {tabela} and {desktop} standing for those paths
    const char* etapaFinal;
  } casos[] = {
      {"em branco", false, false, nullptr, "quintor.caminho-em-branco", "caminho do arquivo em branco!",
       "Iniciando a Validação"},
      {"cancelado", true, false, "Cancelar", nullptr, nullptr, "Validado"},
      {"tabela apagada", true, true, "OK:{desktop}x.xls", "quintor.falha-copia",
       "Não foi possível ler o arquivo {tabela}: arquivo não encontrado", "Validado"},
      {"pasta inexistente", true, false, "OK:{desktop}nao/existe.xls", "quintor.falha-copia",
       "Não foi possível gravar o arquivo {desktop}nao/existe.xls: pasta não encontrada", "Validado"},
      {"fila como destino", true, false, "OK:{desktop}fila.xls", "quintor.falha-copia",
       "Não foi possível gravar o arquivo {desktop}fila.xls: não é um arquivo comum", "Validado"},
      {"pasta como destino", true, false, "OK:{desktop}pasta.xls", "quintor.falha-copia",
       "Não foi possível gravar o arquivo {desktop}pasta.xls: é uma pasta", "Validado"},
      // A device's name typed as it is, before it would take the default extension.
      {"/dev/null", true, false, "OK:/dev/null", "quintor.falha-copia",
       "Não foi possível gravar o arquivo /dev/null: é um dispositivo", "Validado"},
      {"fila sem extensão", true, false, "OK:{desktop}fila", "quintor.falha-copia",
       "Não foi possível gravar o arquivo {desktop}fila: não é um arquivo comum", "Validado"},
      // A new name in a folder of the system, also reached through a link.
      {"/dev/planilha", true, false, "OK:/dev/zelt-quintor-planilha", "quintor.falha-copia",
       "Não foi possível gravar o arquivo /dev/zelt-quintor-planilha: /dev é uma pasta do sistema, não de "
       "documentos",
       "Validado"},
      {"/proc", true, false, "OK:/proc/zelt-quintor.xls", "quintor.falha-copia",
       "Não foi possível gravar o arquivo /proc/zelt-quintor.xls: /proc é uma pasta do sistema, não de documentos",
       "Validado"},
      {"/sys por um link", true, false, "OK:{desktop}sistema/kernel/zelt-quintor.xls", "quintor.falha-copia",
       "Não foi possível gravar o arquivo {desktop}sistema/kernel/zelt-quintor.xls: /sys é uma pasta do sistema, "
       "não de documentos",
       "Validado"},
      {"/etc", true, false, "OK:/etc/zelt-quintor.xlsx", "quintor.falha-copia",
       "Não foi possível gravar o arquivo /etc/zelt-quintor.xlsx: /etc é uma pasta do sistema, não de documentos",
       "Validado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Janela j;
    const std::string tabela = j.Tabela("VENDA8.DBF");
    fs::create_directory(j.Desktop("pasta.xls"));
    ASSERT_EQ(::mkfifo(j.Desktop("fila.xls").c_str(), 0644), 0);  // a writer would wait on it for ever
    ASSERT_EQ(::mkfifo(j.Desktop("fila").c_str(), 0644), 0);
    fs::create_directory_symlink("/sys", j.Desktop("sistema"));
    const auto trocar = [&](std::string t) {
      for (const auto& [marca, valor] : {std::pair{std::string("{desktop}"), j.Desktop("")},
                                         std::pair{std::string("{tabela}"), tabela}})
        for (std::size_t p; (p = t.find(marca)) != std::string::npos;) t.replace(p, marca.size(), valor);
      return t;
    };
    if (c.escolher) j.Escolher("OK:" + tabela);
    if (c.apagarTabela) fs::remove(tabela);
    if (c.salvar != nullptr) j.Dialogos.Acrescentar("quintor.salvar-planilha", trocar(c.salvar));
    if (c.caixa != nullptr) j.Dialogos.Acrescentar(c.caixa, "OK");
    j.Clicar("btExportar");

    std::vector<std::string> noDesktop;
    for (const auto& e : fs::directory_iterator(j.Pasta / "Desktop")) noDesktop.push_back(e.path().filename().string());
    std::sort(noDesktop.begin(), noDesktop.end());
    EXPECT_EQ(noDesktop, (std::vector<std::string>{"fila", "fila.xls", "pasta.xls", "sistema"}));
    EXPECT_TRUE(fs::is_empty(j.Desktop("pasta.xls")));
    EXPECT_TRUE(fs::is_fifo(j.Desktop("fila.xls")));
    EXPECT_TRUE(fs::is_fifo(j.Desktop("fila")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    for (const char* fora : {"/dev/null.xls", "/dev/zelt-quintor-planilha.xls", "/etc/zelt-quintor.xlsx"})
      EXPECT_FALSE(fs::exists(fora)) << fora;
    EXPECT_TRUE(j.Abridor.Abertos.empty());
    EXPECT_EQ(j.Texto("lblLog"), c.etapaFinal);
    const auto& t = j.Dialogos.Transcricao();
    if (c.caixa != nullptr) {
      ASSERT_FALSE(t.empty());
      EXPECT_EQ(t.back().Tipo, "Erro");
      EXPECT_EQ(t.back().Texto, trocar(c.texto));
    } else {
      EXPECT_TRUE(t.empty() || t.back().Tipo != "Erro");
    }
    EXPECT_TRUE(j.Dialogos.Falhas().empty());
    EXPECT_TRUE(j.Dialogos.Restantes().empty());
  }
}

// A symbolic link at the target's name, to a file elsewhere or to a device: the copy replaces
// the link, and what it pointed at is never written.
TEST(Quintor, LinkNoDestinoESubstituidoNuncaSeguido) {
  for (const bool dispositivo : {false, true}) {
    SCOPED_TRACE(dispositivo ? "/dev/null" : "outro.txt");
    Janela j;
    const std::string tabela = j.Tabela("VENDA8.DBF");
    const std::string outro = j.Pasta / "outro.txt";
    teste::GravarTexto(outro, "de outro programa");
    fs::create_symlink(dispositivo ? std::string("/dev/null") : outro, j.Desktop("venda8.xls"));
    j.Escolher("OK:" + tabela);
    j.Dialogos.Acrescentar("quintor.salvar-planilha", "OK");
    j.Dialogos.Acrescentar("quintor.concluido", "Nao");
    j.Clicar("btExportar");
    EXPECT_EQ(teste::LerTexto(outro), "de outro programa");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::is_symlink(j.Desktop("venda8.xls")));
    EXPECT_TRUE(MesmosBytes(tabela, j.Desktop("venda8.xls")));
    EXPECT_EQ(j.Texto("lblLog"), "Finalizado com sucesso");
    EXPECT_TRUE(j.Dialogos.Falhas().empty());
  }
}

// A copy killed half-way (the file grew past what the process may write) leaves its hidden
// temporary file and the old spreadsheet whole; the next copy to that name removes the
// leftover, but not the file of a copy still running (it holds its lock); so does the start,
// for any target's name.
TEST(Quintor, SobraDeCopiaInterrompidaRemovidaNaProxima) {
  teste::PastaDescartavel pasta("zelt_quintor_sobra");
  const std::string tabela = pasta / "VENDA8.DBF", planilha = pasta / "venda8.xls";
  teste::GravarTexto(tabela, std::string(256 * 1024, 'v'));
  teste::GravarTexto(planilha, "planilha antiga");
  const auto sobras = [&] {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(*pasta))
      if (e.path().filename().string().rfind(".venda8.xls.tmp-", 0) == 0) r.push_back(e.path().filename().string());
    return r;
  };
  ASSERT_TRUE(teste::MortoAoGravar(64 * 1024, [&] { CopiarArquivo(tabela, planilha); }));
  ASSERT_EQ(sobras().size(), 1u);
  EXPECT_EQ(teste::LerTexto(planilha), "planilha antiga");
  // A running copy's file, held as the copy holds it.
  const std::string viva = pasta / ".venda8.xls.tmp-VIVA00";
  teste::GravarTexto(viva, "em curso");
  const int fd = ::open(viva.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  CopiarArquivo(tabela, planilha);
  EXPECT_EQ(sobras(), std::vector<std::string>{".venda8.xls.tmp-VIVA00"});
  EXPECT_TRUE(MesmosBytes(tabela, planilha));
  // At start (RemoverSobrasDeCopias, the window's desktop folder): every killed copy's file
  // goes whatever its target, a running copy's stays, and names that only look alike stay.
  struct TCaso {
    const char* Nome;
    bool Fica;
  };
  const TCaso casos[] = {
      {".outra.xlsx.tmp-Ab12cD", false},
      {".venda8.xls.tmp-VIVA00", true},  // held by a running copy
      {"venda8.xls.tmp-ABCDEF", true},   // not hidden: not one of ours
      {".venda8.xls.tmp-ABC", true},     // not six characters
      {".venda8.xls.tmp-AB_CDE", true},  // not mkostemp's letters
      {".venda8.xls.tmpABCDEF", true},
  };
  for (const TCaso& c : casos)
    if (!fs::exists(pasta / c.Nome)) teste::GravarTexto(pasta / c.Nome, "x");
  RemoverSobrasDeCopias(*pasta);
  for (const TCaso& c : casos) EXPECT_EQ(fs::exists(pasta / c.Nome), c.Fica) << c.Nome;
  ::close(fd);
  CopiarArquivo(tabela, planilha);
  EXPECT_EQ(sobras(), (std::vector<std::string>{".venda8.xls.tmp-ABC", ".venda8.xls.tmp-AB_CDE"}));
}

}  // namespace
}  // namespace zelt::quintor
