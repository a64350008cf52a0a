// tests/apps/nfce/programa_test.cpp
// The real nfce program, run as the sales system runs it: a process of its own on Qt's
// offscreen platform, its folder given by NFCE_HOME, its boxes answered from a script file
// (ZELT_UI_ROTEIRO) whose transcript the test reads. Each command-line mode leaves its log
// lines and its Retorno.ini; the store named in dbconfig.txt is upgraded after the run (checked
// with the sqlite3 command); a window left open writes Retorno.ini when the session ends it.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apoio_nfce.hpp"
#include "apps/nfce/acerto_separado.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "support/acerto_nfce.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/pki_de_teste.hpp"
#include "support/processo_filho.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

class Programa : public ::testing::Test {
 protected:
  // Starts nfce with these arguments; the script holds "id=answer" lines.
  std::unique_ptr<teste::ProcessoFilho> Iniciar(std::vector<std::string> argumentos,
                                                const std::string& roteiro = "") {
    teste::GravarArquivo(FPasta / "roteiro", roteiro);
    ::setenv("NFCE_HOME", FPasta.operator*().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZELT_UI_ROTEIRO", (FPasta / "roteiro").c_str(), 1);
    ::setenv("ZELT_UI_TRANSCRICAO", (FPasta / "transcricao").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FPasta / "xdg").c_str(), 1);
    const auto [variavelDoAcerto, saidaDoAcerto] = teste::SaidaDoAcerto(*FPasta);
    ::setenv(variavelDoAcerto.c_str(), saidaDoAcerto.c_str(), 1);
    argumentos.insert(argumentos.begin(), ZELT_NFCE_EXE);
    auto p = std::make_unique<teste::ProcessoFilho>(argumentos, FPasta / "saida.txt");
    for (const char* v : {"NFCE_HOME", "ZELT_UI_ROTEIRO", "ZELT_UI_TRANSCRICAO", "XDG_DATA_HOME",
                          kVariavelSaidaDoAcerto})
      ::unsetenv(v);
    return p;
  }

  // The exit status once the program ends by itself (-1 after 60 s), and then what its run left
  // to a settlement of its own, to its end (the store's upgrade is there).
  int Fim(teste::ProcessoFilho& p) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p.Vivo() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int status = p.Vivo() ? -1 : p.Parar();
    EXPECT_EQ(teste::EsperarAcerto(*FPasta), "");
    return status;
  }

  // Waits until the log holds that line (the window is up and its first showing ran).
  void EsperarLog(const std::string& linha, teste::ProcessoFilho& p) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limite) {
      for (const std::string& l : Log())
        if (l == linha) return;
      ASSERT_TRUE(p.Vivo()) << p.Saida();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "sem \"" << linha << "\" no log";
  }

  std::vector<std::string> Log() const { return teste::LinhasDoLog(FPasta / kArquivoLog); }
  std::string Retorno() const { return teste::LerArquivo(FPasta / kArquivoRetorno); }
  std::string Transcricao() const { return teste::LerArquivo(FPasta / "transcricao"); }
  void Configurar(const std::string& ini) { teste::GravarArquivo(FPasta / "nfce.ini", ini); }
  // A store of the earlier layout named by dbconfig.txt, and the Gorvel sales folder in
  // nfce.ini; the store's file.
  fs::path BaseEGorvel() {
    fs::create_directories(FPasta / "gorvel");
    const fs::path base = FPasta / "Base" / "NFCe.sqlite";
    fs::create_directories(base.parent_path());
    teste::CriarBase(base, teste::ScriptLegado());
    teste::GravarArquivo(FPasta / kArquivoDbConfig, base.string() + "\r\n");
    Configurar("[Alias]\r\npathgorvel=" + (FPasta / "gorvel").string() + "\r\n");
    return base;
  }

  teste::PastaDescartavel FPasta{"zelt_nfce"};
  const std::string kEstrelas = std::string(56, '*');
};

TEST_F(Programa, ParametroInvalidoTerminaSozinho) {
  teste::GravarArquivo(FPasta / kArquivoRetorno, "de uma execução anterior");
  auto p = Iniciar({"X"});
  EXPECT_EQ(Fim(*p), 0) << p->Saida();
  EXPECT_EQ(Retorno(), TextoRetorno({false, "Parâmetro inválido!", ""}));
  EXPECT_EQ(Log(), (std::vector<std::string>{kEstrelas, "Aplicativo iniciado normalmente",
                                             "Sistema finalizado"}));
  EXPECT_EQ(Transcricao(), "");
}

TEST_F(Programa, EmissaoNumeraNaPastaDoSistemaEAtualizaABaseDepois) {
  const fs::path base = BaseEGorvel();

  // The sales folder holds no item table: the run fails after its box, which waits for nobody
  // (logged, answered OK), and ends.
  auto p = Iniciar({"E", "1", "VENDA8.dbf"});
  EXPECT_EQ(Fim(*p), 0) << p->Saida();
  const std::string gorvel = (FPasta / "gorvel").string();
  std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[7].rfind("Mensagem (collect.items-open, respondida OK sem espera): Falha na conexão com o "
                         "banco de dados: |  | ",
                         0),
            0u)
      << log[7];
  log.erase(log.begin() + 7);
  EXPECT_EQ(log, (std::vector<std::string>{kEstrelas, "Aplicativo iniciado em modo API", "Emissão NFCe",
                                           "Sistema Gorvel iniciado", "Path Gorvel: " + gorvel,
                                           "BD Gorvel: VENDA8.dbf", "Conectado com a Base de dados Gorvel",
                                           "Houve falha na base de itens: VENDA8.dbf", "Sistema finalizado"}));
  EXPECT_EQ(Retorno().rfind("\xEF\xBB\xBF[Retorno]\r\nResultado=false\r\nMensagem=", 0), 0u) << Retorno();
  EXPECT_NE(Retorno().find("VENDA8"), std::string::npos) << Retorno();
  EXPECT_EQ(teste::LerArquivo(FPasta / "gorvel" / kArquivoNumeracao), "[NFCe]\r\nNumero=0\r\n");
  EXPECT_EQ(teste::Sqlite(base, "SELECT name FROM pragma_table_info('forpag') WHERE name LIKE '%NF' "
                                "OR name = 'ID_NF' ORDER BY cid"),
            "NUMNF\nID_NF");
  EXPECT_EQ(teste::Sqlite(base, "SELECT journal_mode FROM pragma_journal_mode"), "wal");
  EXPECT_EQ(Transcricao().rfind("collect.items-open\tErro\tOK\tFalha na conexão com o banco de dados:", 0), 0u)
      << Transcricao();
}

// Something else than a file under the settlement's lock name (a folder, a pipe) holds every
// settlement after an answer back, run after run: the log says what stands there and to delete
// it (the lock file keeps nothing), never that the next run settles the folder.
TEST_F(Programa, TravaDoAcertoQueNaoEArquivoDizOQueApagar) {
  BaseEGorvel();
  fs::create_directories(FPasta / kArquivoTravaDoAcerto / "dentro");
  auto p = Iniciar({"E", "1", "VENDA8.dbf"});
  EXPECT_EQ(Fim(*p), 0) << p->Saida();
  const std::string esperado = "O acerto depois da resposta não foi iniciado (não foi possível abrir " +
                               (FPasta / kArquivoTravaDoAcerto).string() +
                               " (é uma pasta, não um arquivo; apague o que estiver no lugar dele))";
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [&](const std::string& l) { return l.rfind(esperado, 0) == 0; }))
      << teste::LerArquivo(FPasta / kArquivoLog);
  EXPECT_TRUE(fs::is_directory(FPasta / kArquivoTravaDoAcerto / "dentro"));  // nothing of the shop's removed
}

// A sale run that stops before its sale (the sales system handed an empty item table) sends and
// prints nothing, so it never maps libcurl or libcups, nor the twenty libraries they pull in,
// nor Qt's graphical libraries with their fonts and platform (the program's graphical module
// stays closed): they were most of such a run's CPU time. The dynamic linker's own trace tells.
TEST_F(Programa, ParadaAntesDaVendaNaoCarregaRedeNemImpressao) {
  fs::create_directories(FPasta / "gorvel");
  teste::GravarItens(FPasta / "gorvel" / "VAZIA.DBF", teste::SistemaVendas::Gorvel, {});
  Configurar("[Alias]\r\npathgorvel=" + (FPasta / "gorvel").string() + "\r\n");
  ::setenv("LD_DEBUG", "files", 1);
  auto p = Iniciar({"E", "1", "VAZIA.DBF"});
  ::unsetenv("LD_DEBUG");
  EXPECT_EQ(Fim(*p), 0) << p->Saida();
  EXPECT_EQ(Retorno().rfind("\xEF\xBB\xBF[Retorno]\r\nResultado=false\r\n", 0), 0u) << Retorno();
  const std::string rastro = p->Saida();
  ASSERT_NE(rastro.find("file=libcrypto.so"), std::string::npos) << "sem o rastro do ld.so";
  std::vector<std::string> ausentes = {"libcurl.so", "libcups.so", "libgssapi_krb5.so", "libgnutls.so",
                                       "nfce_janela.so"};
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizer build maps Qt's libraries at the start all the same (CMakeLists.txt: its leak
  // checker needs them there).
  ausentes.insert(ausentes.end(), {"libQt6Core.so", "libQt6Gui.so", "libQt6Widgets.so",
                                   "libQt6PrintSupport.so", "libQt6DBus.so", "libfontconfig.so"});
#endif
  for (const std::string& biblioteca : ausentes)
    EXPECT_EQ(rastro.find("file=" + biblioteca), std::string::npos) << biblioteca;
  // In every build the program itself calls no Qt function: one unit of a library that holds a
  // Qt call beside what the program needs brings Qt's libraries into each start of the program
  // shipped, which the sanitizer build above would not show.
  EXPECT_EQ(teste::SaidaDoComando("nm -D --undefined-only " + teste::Aspas(ZELT_NFCE_EXE) +
                                  " | grep -F '@Qt_' | head -5"),
            "");
}

// The program copied without its graphical module: a sale run that stops before its sale
// still answers as ever, needing nothing of it; the window program says what is missing and
// what to do, on the error output and in the log.
TEST_F(Programa, SemOModuloGraficoSoAJanelaFalta) {
  const fs::path programa = FPasta / "programa";
  fs::create_directories(programa);
  fs::copy_file(ZELT_NFCE_EXE, programa / "nfce");
  fs::create_directories(FPasta / "gorvel");
  teste::GravarItens(FPasta / "gorvel" / "VAZIA.DBF", teste::SistemaVendas::Gorvel, {});
  Configurar("[Alias]\r\npathgorvel=" + (FPasta / "gorvel").string() + "\r\n");
  struct Caso {
    std::vector<std::string> argumentos;
    int saida;
    const char* naSaida;
  };
  for (const Caso& c : {Caso{{"E", "1", "VAZIA.DBF"}, 0, ""},
                        Caso{{"U"}, 1, "O módulo gráfico do NFCe (nfce_janela.so) não está na pasta do programa ("}}) {
    SCOPED_TRACE(c.argumentos[0]);
    fs::remove(FPasta / kArquivoRetorno);
    std::vector<std::string> argumentos = c.argumentos;
    argumentos.insert(argumentos.begin(), (programa / "nfce").string());
    ::setenv("NFCE_HOME", FPasta.operator*().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    teste::ProcessoFilho p(argumentos, FPasta / "saida.txt");
    ::unsetenv("NFCE_HOME");
    EXPECT_EQ(Fim(p), c.saida) << p.Saida();
    EXPECT_NE(p.Saida().find(c.naSaida), std::string::npos) << p.Saida();
    if (c.saida == 0)
      EXPECT_EQ(Retorno().rfind("\xEF\xBB\xBF[Retorno]\r\nResultado=false\r\n", 0), 0u) << Retorno();
    else {
      const std::string dito = "O módulo gráfico do NFCe (nfce_janela.so) não está na pasta do programa (" +
                               programa.string() + "/). Reinstale o programa com o arquivo nfce_janela.so ao lado dele.";
      EXPECT_NE(p.Saida().find(dito), std::string::npos) << p.Saida();
      EXPECT_NE(teste::LerArquivo(FPasta / kArquivoLog).find("O NFCe não abriu: " + dito), std::string::npos);
    }
  }
}

// No Ultimavenda.ini; the last issue was not authorized ("-nfe.xml"); a name that leaves the
// save folder; a file in a subfolder of it: each is "not found", a failure, and nothing is sent.
TEST_F(Programa, CancelamentoSemXmlRespondeErro) {
  const fs::path docs = FPasta / "docs";
  fs::create_directories(docs / "202612");
  teste::GravarArquivo(docs / "202612" / "3526-nfe.xml", "<NFe/>");
  teste::GravarArquivo(FPasta / "fora-nfe.xml", "<NFe/>");
  Configurar("[Arquivos]\r\nPathNFe=" + docs.string() + "\r\n");
  for (const char* ultima : {"", "-nfe.xml", "../fora-nfe.xml", "202612/3526-nfe.xml"}) {
    SCOPED_TRACE(ultima);
    fs::remove(FPasta / kArquivoLog);
    if (*ultima != '\0') teste::GravarArquivo(FPasta / "Ultimavenda.ini", std::string("[NFCe]\nNomeArqXml=") + ultima + "\n");
    auto p = Iniciar({"C"});
    EXPECT_EQ(Fim(*p), 0) << p->Saida();
    EXPECT_EQ(Retorno(), TextoRetorno({false, "Arquivo XML não encontrado para o cancelamento!", ""}));
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         kEstrelas, "Aplicativo iniciado normalmente", "Cancelamento NFCe Modo API",
                         "Arquivo XML não encontrado para o cancelamento!", "Sistema finalizado"}));
  }
}

TEST_F(Programa, JanelaAbertaEscreveORetornoQuandoASessaoAFecha) {
  for (const std::vector<std::string>& argumentos : {std::vector<std::string>{"U"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(argumentos.empty() ? "sem parâmetros" : "U");
    fs::remove(FPasta / kArquivoLog);
    auto p = Iniciar(argumentos);
    EsperarLog("Aplicativo iniciado normalmente", *p);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(p->Vivo());
    EXPECT_FALSE(fs::exists(FPasta / kArquivoRetorno));  // only when the window closes
    EXPECT_EQ(p->Parar(), 0) << p->Saida();               // SIGTERM: the window closes
    EXPECT_EQ(Retorno(), TextoRetorno({false, "", ""}));
    fs::remove(FPasta / kArquivoRetorno);
  }
}

TEST_F(Programa, BaseQueNaoAbreEhAvisadaESegue) {
  teste::GravarArquivo(FPasta / kArquivoDbConfig, (FPasta / "nao-existe.sqlite").string() + "\r\n");
  auto p = Iniciar({"X"}, "app.db-open-failed=OK\n");
  EXPECT_EQ(Fim(*p), 0) << p->Saida();
  const std::string t = Transcricao();
  EXPECT_EQ(t.rfind("app.db-open-failed\tErro\tOK\tFalha na conexão com o banco de dados NFCe.sqlite! "
                    "Verifique as configurações.\\r\\n\\r\\n",
                    0),
            0u)
      << t;
  EXPECT_EQ(t.find("FALHA"), std::string::npos) << t;
  EXPECT_EQ(Retorno(), TextoRetorno({false, "Parâmetro inválido!", ""}));
}

// The shop's real certificate check: the expired test certificate in the user's certificate
// folder, chosen by its serial number. A sale run reads it once it has its sale: without the
// sale's table the run stops on that, the certificate unread; with it, on the certificate,
// before any number is taken.
TEST_F(Programa, CertificadoVencidoParaAEmissao) {
  fs::create_directories(FPasta / "xdg/zelt/certs/My");
  fs::copy_file(teste::PkiTeste() / "expirado.pfx", FPasta / "xdg/zelt/certs/My/expirado.pfx");
  fs::create_directories(FPasta / "gorvel");
  Configurar("[Certificado]\r\nNumSerie=2A\r\nSenha=1234\r\n[Alias]\r\npathgorvel=" +
             (FPasta / "gorvel").string() + "\r\n");
  {
    auto p = Iniciar({"E", "1", "VENDA8.dbf"});
    EXPECT_EQ(Fim(*p), 0) << p->Saida();
    EXPECT_NE(Retorno().find("Mensagem=Tabela não encontrada: "), std::string::npos) << Retorno();
    EXPECT_EQ(Transcricao().find("cert."), std::string::npos) << Transcricao();
  }
  // The sale, and the store it would be recorded in.
  teste::PrepararPastaNfce(*FPasta, "https://127.0.0.1:9/ws/");
  teste::GravarItens(FPasta / "gorvel" / "VENDA8.DBF", teste::SistemaVendas::Gorvel,
                     {teste::ItemVenda{}});
  teste::GravarForpag(FPasta / "gorvel" / "FORPAG.DBF", teste::SistemaVendas::Gorvel,
                      {{"1234", "CD", "20.00"}});
  fs::remove(FPasta / kArquivoLog);
  fs::remove(FPasta / "transcricao");
  // The run stops and, as the sales system waits on it, ends by itself: its box waits for
  // nobody.
  auto p = Iniciar({"E", "1", "VENDA8.dbf"});
  EXPECT_EQ(Fim(*p), 0) << p->Saida();
  EXPECT_EQ(Retorno(), TextoRetorno({false, "Certificado digital vencido!", ""}));
  const std::string t = Transcricao();
  EXPECT_EQ(t.rfind("cert.expired\tErro\tOK\tO certificado digital está vencido há ", 0), 0u) << t;
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  log.erase(log.begin(), log.end() - 4);
  EXPECT_EQ(log[0], "Certificado digital vencido!");
  EXPECT_EQ(log[1].rfind("Mensagem (cert.expired, respondida OK sem espera): O certificado digital está vencido há ", 0), 0u);
  EXPECT_EQ(log[2].rfind("Execução interrompida: O certificado digital está vencido há ", 0), 0u);
  EXPECT_EQ(log[3], "Sistema finalizado");
  EXPECT_EQ(TZeltIniFile(FPasta / "gorvel" / kArquivoNumeracao).ReadString("NFCe", "Numero", "0"),
            "0");  // none taken
}

}  // namespace
}  // namespace zelt::nfce
