// tests/e2e/nfce_maquina_test.cpp
// The till's own machine failing under the real nfce program, run as the sales system runs it:
// the save folder on a real small file system (a tmpfs of 2 MB) left with 0 to 96 KB free, the
// store on one that fills after the authorization, the program folder made read-only for the
// user the program runs as (another uid, through setpriv), the clock two hours off (Debian's
// faketime). What the program did is judged from outside: Retorno.ini, the process's status and
// output, the store through the sqlite3 command, the saved XML through xmllint, the receipt
// file, and what the authority simulator received and answered. Tests that need to mount or to
// change user skip, saying why, where the machine does not allow it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/pki_de_teste.hpp"
#include "support/processo_filho.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"
#include "e2e/nfce_processo.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::ItemVenda;
using teste::SistemaVendas;

// A tmpfs of 2 MB mounted on a folder for the test's life, filled to leave a given space free.
class TDiscoPequeno {
 public:
  explicit TDiscoPequeno(const fs::path& pasta) : FPasta(pasta) {
    fs::create_directories(pasta);
    if (::mount("tmpfs", pasta.c_str(), "tmpfs", 0, "size=2m,mode=0755") != 0) {
      FMotivo = "não foi possível montar um tmpfs em " + pasta.string() + " (" +
                std::strerror(errno) + "); o teste precisa de root e de permissão de montagem";
      return;
    }
    FMontado = true;
  }
  ~TDiscoPequeno() {
    if (FMontado) ::umount2(FPasta.c_str(), MNT_DETACH);
  }
  TDiscoPequeno(const TDiscoPequeno&) = delete;
  TDiscoPequeno& operator=(const TDiscoPequeno&) = delete;

  const std::string& MotivoParaNaoRodar() const { return FMotivo; }
  static std::uintmax_t Livres(const fs::path& pasta) {
    struct statvfs s {};
    ::statvfs(pasta.c_str(), &s);
    return static_cast<std::uintmax_t>(s.f_bavail) * s.f_frsize;
  }
  // Leaves kb KB free (to the page), with one file of its own.
  void Encher(std::uintmax_t kb) {
    Liberar();
    const std::uintmax_t livre = Livres(FPasta), alvo = kb * 1024;
    if (livre <= alvo) return;
    const int fd = ::open((FPasta / ".enchimento").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(livre - alvo)), 0);
    ::close(fd);
  }
  void Liberar() {
    std::error_code ec;
    fs::remove(FPasta / ".enchimento", ec);
  }

 private:
  fs::path FPasta;
  bool FMontado = false;
  std::string FMotivo;
};

// The state letter and parent of a process, from /proc/pid/stat ("pid (name) S ppid ...").
bool EstadoDoProcesso(const fs::path& pasta, char& estado, pid_t& pai) {
  const std::string stat = teste::LerTexto(pasta / "stat");
  const std::size_t p = stat.rfind(')');
  if (p == std::string::npos || p + 4 >= stat.size()) return false;
  estado = stat[p + 2];
  pai = static_cast<pid_t>(std::atoi(stat.c_str() + p + 4));
  return true;
}

// The pid of a stopped process running that program file, started by raiz (or raiz itself);
// 0 when none is. Other tests run the same program at the same time: their stopped runs are
// not this test's to resume.
pid_t ProcessoParado(const fs::path& programa, pid_t raiz) {
  if (raiz <= 0) return 0;
  std::error_code ec;
  const fs::path alvo = fs::canonical(programa, ec);
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code erro;
    if (fs::read_symlink(e.path() / "exe", erro) != alvo) continue;
    char estado = 0;
    pid_t pai = 0;
    if (!EstadoDoProcesso(e.path(), estado, pai) || estado != 'T') continue;
    const pid_t pid = static_cast<pid_t>(std::stoi(nome));
    for (pid_t p = pid; p > 1;) {
      if (p == raiz) return pid;
      char outro = 0;
      if (!EstadoDoProcesso(fs::path("/proc") / std::to_string(p), outro, p)) break;
    }
  }
  return 0;
}

struct TExecucao {
  int Status = -1;
  std::string Saida;
};

class Maquina : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::OpcoesSimulador o;
    o.Schemas = "PL_009_V4";
    FSim = std::make_unique<teste::SimuladorAutoridade>(o);
    teste::PrepararPastaNfce(*FPasta, FSim->Url("/ws/"));
    fs::create_directories(Gorvel());
    Configurar();
  }

  // The receipt on a file of the program folder; the requests and answers kept beside the
  // documents, as a shop that keeps them has them.
  void Configurar(const std::vector<teste::AjusteIni>& mais = {}) {
    std::vector<teste::AjusteIni> a = {{"DANFE", "TipoDANFCE", "1"},
                                       {"PosPrinter", "Porta", Cupom().string()},
                                       {"Arquivos", "Salvar", "1"},
                                       {"Alias", "pathgorvel", Gorvel().string()}};
    a.insert(a.end(), mais.begin(), mais.end());
    teste::GravarConfiguracaoNfce(*FPasta, a);
  }

  void Vender(const std::string& numero) {
    ItemVenda item;
    item.Numero = numero;
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {{numero, "CD", "10.00"}});
  }

  // Runs nfce (behind the wrapper given, when any) to its end. aoParar: the run stops itself at
  // the phase mark parada; aoParar runs, and the run goes on.
  TExecucao Rodar(const std::vector<std::string>& argumentos, std::vector<std::string> antes = {},
                  const std::string& parada = "", const std::function<void()>& aoParar = {}) {
    // The boxes' script and transcript, for whichever user the program runs as.
    fs::create_directories(FPasta / "ui");
    fs::permissions(FPasta / "ui", fs::perms::all);
    std::error_code semTranscricao;
    fs::remove(FPasta / "ui" / "transcricao", semTranscricao);
    teste::GravarArquivo(FPasta / "ui" / "roteiro", "");
    fs::permissions(FPasta / "ui" / "roteiro", fs::perms::owner_read | fs::perms::owner_write |
                                                   fs::perms::group_read | fs::perms::others_read);
    std::error_code ec;
    fs::remove(Cupom(), ec);
    teste::SemProxyNoAmbiente();
    std::vector<std::pair<std::string, std::string>> ambiente = {
        {"NFCE_HOME", FPasta.operator*().string()},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"XDG_DATA_HOME", (FPasta / "xdg").string()},
        {"CUPS_SERVER", (FPasta / "sem-cups.sock").string()},
        // Beside the program folder's files, in a folder that stays writable for the program.
        {"ZELT_UI_ROTEIRO", (FPasta / "ui" / "roteiro").string()},
        {"ZELT_UI_TRANSCRICAO", (FPasta / "ui" / "transcricao").string()},
        teste::SaidaDoAcerto(*FPasta)};
    if (!parada.empty()) {
      ambiente.push_back({"ZELT_NFCE_FASES", "1"});
      ambiente.push_back({"ZELT_NFCE_PARAR_EM", parada});
    }
    // A wrapper that preloads a library of its own (faketime) comes before the sanitizer's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string anterior = asan != nullptr ? asan : "";
    ambiente.push_back({"ASAN_OPTIONS", anterior + (anterior.empty() ? "" : ":") + "verify_asan_link_order=0"});
    for (const auto& [nome, valor] : ambiente) ::setenv(nome.c_str(), valor.c_str(), 1);
    antes.push_back(ZELT_NFCE_EXE);
    antes.insert(antes.end(), argumentos.begin(), argumentos.end());
    TExecucao r;
    {
      teste::ProcessoFilho p(antes, FPasta / "saida.txt");
      for (const auto& [nome, valor] : ambiente)
        if (nome != "QT_QPA_PLATFORM" && nome != "ASAN_OPTIONS") ::unsetenv(nome.c_str());
      if (asan != nullptr) ::setenv("ASAN_OPTIONS", anterior.c_str(), 1);
      else ::unsetenv("ASAN_OPTIONS");
      const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      bool parou = parada.empty();
      while (p.Vivo() && std::chrono::steady_clock::now() < limite) {
        if (!parou) {
          if (const pid_t pid = ProcessoParado(ZELT_NFCE_EXE, p.Pid()); pid != 0) {
            parou = true;
            aoParar();
            ::kill(pid, SIGCONT);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_FALSE(p.Vivo()) << "nfce não terminou:\n" << p.Saida();
      EXPECT_TRUE(parou) << "nfce não chegou a " << parada << ":\n" << p.Saida();
      r.Status = p.Parar();
      r.Saida = p.Saida();
    }
    // What the run left after its answer is done before the test looks at the folder.
    EXPECT_EQ(teste::EsperarAcerto(*FPasta), "");
    return r;
  }

  fs::path Gorvel() const { return FPasta / "gorvel"; }
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }
  fs::path Salvar() const { return FPasta / "nfe"; }
  fs::path Cupom() const { return FPasta / "cupom.txt"; }
  fs::path Xml(const std::string& chave) const { return Salvar() / (chave + "-nfe.xml"); }
  std::string Log() const {
    std::error_code ec;
    return fs::exists(FPasta / kArquivoLog, ec) ? teste::LerArquivo(FPasta / kArquivoLog) : "";
  }
  std::string NumeroGuardado() const {
    return TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero", "0");
  }
  // The receipt printed by the last run names the key.
  bool Impresso(const std::string& chave) const {
    std::error_code ec;
    return chave.size() == 44 && fs::exists(Cupom(), ec) &&
           teste::LerArquivo(Cupom()).find(ChaveDeAcessoEmGrupos(chave)) != std::string::npos;
  }
  bool ImpressoAlgo() const {
    std::error_code ec;
    return fs::exists(Cupom(), ec) && fs::file_size(Cupom(), ec) > 0;
  }
  std::size_t Recebidas() const { return FSim->Requisicoes().size(); }
  // The authorizations the simulator gave (cStat 100 in the answer) from request desde on.
  std::vector<std::string> Autorizacoes(std::size_t desde) const {
    std::vector<std::string> resumos;
    const auto todas = FSim->Requisicoes();
    for (std::size_t i = desde; i < todas.size(); ++i)
      if (todas[i].Caminho() == "/ws/NFeAutorizacao4" &&
          todas[i].Resumo.find("<cStat>100</cStat>") != std::string::npos)
        resumos.push_back(todas[i].Resumo);
    return resumos;
  }
  int Envios(std::size_t desde) const {
    int n = 0;
    const auto todas = FSim->Requisicoes();
    for (std::size_t i = desde; i < todas.size(); ++i) n += todas[i].Caminho() == "/ws/NFeAutorizacao4";
    return n;
  }
  std::string ErrosDoProcessado(const std::string& chave) const {
    return teste::ErrosDoXmllint(teste::LerArquivo(Xml(chave)),
                                 teste::Schema("PL_009_V4", "procNFe_v4.00.xsd"));
  }
  std::string Nota(const std::string& numero, const std::string& colunas) const {
    return teste::Sqlite(Base(), "SELECT " + colunas + " FROM nota WHERE trim(NUMERO) = '" + numero + "'");
  }

  teste::PastaDescartavel FPasta{"zelt_e2e_maquina"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
};

// The save folder full or nearly full at the sale, space back for the sales system's next run
// of it: whatever the first run could do, no receipt is printed of a document that is not on
// disk, nothing is left stuck, and in the end the sale has one authorization at the authority,
// one receipt, its proof (the nfeProc) on disk and its note settled in the store.
TEST_F(Maquina, PastaDosXmlCheia) {
  const std::uintmax_t livres[] = {0, 8, 12, 28, 96};
  int n = 0;
  for (const std::uintmax_t kb : livres) {
    SCOPED_TRACE(std::to_string(kb) + " KB livres");
    const std::string numero = std::to_string(7601 + n++);
    Vender(numero);
    fs::remove_all(Salvar());
    TDiscoPequeno disco(Salvar());
    if (!disco.MotivoParaNaoRodar().empty()) GTEST_SKIP() << disco.MotivoParaNaoRodar();
    disco.Encher(kb);
    const std::string numeroAntes = NumeroGuardado();
    const std::size_t inicio = Recebidas();

    const TExecucao primeira = Rodar({"E", "1", "VENDA8.DBF"});
    EXPECT_EQ(primeira.Status, 0) << primeira.Saida;
    const teste::RetornoLido r1 = teste::LerRetorno(FPasta / kArquivoRetorno);
    const bool impresso1 = ImpressoAlgo();
    if (r1.Resultado == "true") {
      EXPECT_TRUE(Impresso(r1.Chave));
    } else {
      // Nothing printed of a document that is not on disk; a key named is a document on disk.
      if (impresso1) {
        ASSERT_EQ(r1.Chave.size(), 44u) << r1.Mensagem;
        EXPECT_TRUE(Impresso(r1.Chave));
        EXPECT_TRUE(fs::exists(Xml(r1.Chave))) << r1.Mensagem;
      }
    }
    if (kb == 0) {
      EXPECT_EQ(r1.Resultado, "false");
      EXPECT_NE(r1.Mensagem.find("disco cheio"), std::string::npos) << r1.Mensagem;
      EXPECT_FALSE(impresso1);
      EXPECT_EQ(Envios(inicio), 0);
      EXPECT_EQ(NumeroGuardado(), numeroAntes);
      EXPECT_EQ(Nota(numero, "count(*)"), "0");
    }

    disco.Liberar();
    const TExecucao segunda = Rodar({"E", "1", "VENDA8.DBF"});
    EXPECT_EQ(segunda.Status, 0) << segunda.Saida;
    const teste::RetornoLido r2 = teste::LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r2.Resultado, "true") << r1.Mensagem << "\n" << r2.Mensagem << "\n" << Log();
    ASSERT_EQ(r2.Chave.size(), 44u);
    const bool impresso2 = ImpressoAlgo();
    EXPECT_EQ(int(impresso1) + int(impresso2), 1) << "um cupom da venda";

    const std::vector<std::string> autorizacoes = Autorizacoes(inicio);
    ASSERT_EQ(autorizacoes.size(), 1u);
    EXPECT_NE(autorizacoes[0].find(r2.Chave), std::string::npos);
    ASSERT_TRUE(fs::exists(Xml(r2.Chave)));
    EXPECT_NE(teste::LerArquivo(Xml(r2.Chave)).find("<nfeProc"), std::string::npos);
    EXPECT_EQ(ErrosDoProcessado(r2.Chave), "");
    EXPECT_EQ(Nota(numero, "count(*), OFF_LINE, PENDENCIA, CHAVE_ACESSO"), "1|0|0|" + r2.Chave);
    if (kb == 0) {
      EXPECT_EQ(std::stoi(NumeroGuardado()), std::stoi(numeroAntes) + 1);
    }
  }
}

// The store fills after the authorization: the sale is answered and printed, its note stays
// awaiting the outcome; the next run of another sale settles it (authorized, its protocol and
// protNFe kept) without printing its receipt again.
TEST_F(Maquina, BancoCheioDepoisDaAutorizacao) {
  const fs::path pastaBase = FPasta / "BaseTmp";
  TDiscoPequeno disco(pastaBase);
  if (!disco.MotivoParaNaoRodar().empty()) GTEST_SKIP() << disco.MotivoParaNaoRodar();
  const fs::path base = pastaBase / "NFCe.sqlite";
  fs::copy_file(Base(), base);
  teste::GravarArquivo(FPasta / "dbconfig.txt", base.string() + "\r\n");

  Vender("7701");
  const TExecucao primeira = Rodar({"E", "1", "VENDA8.DBF"}, {}, "resposta da SEFAZ", [&] { disco.Encher(0); });
  EXPECT_EQ(primeira.Status, 0) << primeira.Saida;
  const teste::RetornoLido r1 = teste::LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r1.Resultado, "true") << r1.Mensagem;
  ASSERT_EQ(r1.Chave.size(), 44u);
  EXPECT_TRUE(Impresso(r1.Chave));
  disco.Liberar();
  const std::string sqlite = "SELECT OFF_LINE, PENDENCIA, length(PROTOCOLO_EMISSAO) FROM nota WHERE CHAVE_ACESSO = '" +
                             r1.Chave + "'";
  EXPECT_EQ(teste::Sqlite(base, sqlite), "1|1|0") << Log();

  Vender("7702");
  const TExecucao segunda = Rodar({"E", "1", "VENDA8.DBF"});
  EXPECT_EQ(segunda.Status, 0) << segunda.Saida;
  const teste::RetornoLido r2 = teste::LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r2.Resultado, "true") << r2.Mensagem;
  EXPECT_TRUE(Impresso(r2.Chave));
  EXPECT_FALSE(Impresso(r1.Chave)) << "cupom da primeira venda impresso de novo";
  EXPECT_EQ(teste::Sqlite(base, sqlite), "0|0|15") << Log();
  EXPECT_NE(teste::Sqlite(base, "SELECT XML_PROTOCOLO FROM nota WHERE CHAVE_ACESSO = '" + r1.Chave + "'")
                .find("<protNFe"),
            std::string::npos);
  EXPECT_EQ(ErrosDoProcessado(r1.Chave), "");
}

// The proof missing after the authorization (the save folder filled between the send and the
// answer) is written by the next run of another sale, from the signed document on disk and the
// protocol the store keeps; until then the sale's answer says it is missing.
TEST_F(Maquina, ProvaGravadaPelaRodadaSeguinte) {
  TDiscoPequeno disco(Salvar());
  if (!disco.MotivoParaNaoRodar().empty()) GTEST_SKIP() << disco.MotivoParaNaoRodar();
  Vender("7801");
  // Full once the signed document is on disk, before the answer comes.
  const TExecucao primeira =
      Rodar({"E", "1", "VENDA8.DBF"}, {}, "envio da NFC-e", [&] { disco.Encher(0); });
  EXPECT_EQ(primeira.Status, 0) << primeira.Saida;
  const teste::RetornoLido r1 = teste::LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r1.Resultado, "true") << r1.Mensagem;
  ASSERT_EQ(r1.Chave.size(), 44u);
  EXPECT_NE(r1.Mensagem.find("não pôde ser gravado"), std::string::npos) << r1.Mensagem;
  EXPECT_EQ(teste::LerArquivo(Xml(r1.Chave)).find("<nfeProc"), std::string::npos);
  EXPECT_EQ(Nota("7801", "OFF_LINE, PENDENCIA"), "0|2");

  disco.Liberar();
  Vender("7802");
  const TExecucao segunda = Rodar({"E", "1", "VENDA8.DBF"});
  EXPECT_EQ(segunda.Status, 0) << segunda.Saida;
  EXPECT_EQ(teste::LerRetorno(FPasta / kArquivoRetorno).Resultado, "true");
  EXPECT_EQ(ErrosDoProcessado(r1.Chave), "");
  EXPECT_EQ(teste::ErrosDoXmlsec1NoArquivo(Xml(r1.Chave), "infNFe", teste::PkiTeste() / "ca.pem"), "");
  // The row says the sale went well, with its accents, and that its proof was written.
  EXPECT_EQ(Nota("7801", "PENDENCIA, RETORNO"), "0|Operação efetuada com sucesso! XML autorizado (nfeProc) gravado.");
}

// The clock two hours off either way (faketime): the sale is refused before it is signed, the
// difference named, nothing sent, printed or numbered; with the clock right, one authorization.
// Two hours behind, what says so depends on the age of this build's test PKI: made less than two
// hours ago, the simulator's server certificate is not valid yet by the till's clock; older, the
// status answer's time gives the difference (as in
// EmissaoSimulador.RelogioForaDaToleranciaRecusaAntesDeAssinar). Either refuses the sale.
TEST_F(Maquina, RelogioErrado) {
  if (::access("/usr/bin/faketime", X_OK) != 0)
    GTEST_SKIP() << "faketime não instalado (scripts/setup o instala)";
  const struct {
    const char* desvio;
    std::vector<std::string> textos;  // the message names one of them
  } casos[] = {{"+2h", {"2 h 00 min adiantado"}},
               {"-2h", {"ainda não é válido pelo relógio do computador", "2 h 00 min atrasado"}}};
  // A status answer that came too late would say nothing of the clock: room for a busy machine.
  Configurar({{"WebService", "TimeOut", "30000"}});
  Vender("7901");
  for (const auto& k : casos) {
    SCOPED_TRACE(k.desvio);
    const std::string numeroAntes = NumeroGuardado();
    const std::size_t inicio = Recebidas();
    const TExecucao e = Rodar({"E", "1", "VENDA8.DBF"}, {"/usr/bin/faketime", "-f", k.desvio});
    EXPECT_EQ(e.Status, 0) << e.Saida;
    const teste::RetornoLido r = teste::LerRetorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(r.Resultado, "false");
    EXPECT_EQ(r.Chave, "");
    EXPECT_TRUE(std::any_of(k.textos.begin(), k.textos.end(), [&](const std::string& t) {
      return r.Mensagem.find(t) != std::string::npos;
    })) << r.Mensagem;
    EXPECT_NE(r.Mensagem.find("acerte o relógio do computador"), std::string::npos) << r.Mensagem;
    EXPECT_NE(Log().find("Relógio do computador "), std::string::npos);
    EXPECT_EQ(Envios(inicio), 0);
    EXPECT_FALSE(ImpressoAlgo());
    EXPECT_EQ(NumeroGuardado(), numeroAntes);
    EXPECT_EQ(Nota("7901", "count(*)"), "0");
  }
  const std::size_t inicio = Recebidas();
  EXPECT_EQ(Rodar({"E", "1", "VENDA8.DBF"}).Status, 0);
  const teste::RetornoLido r = teste::LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(r.Resultado, "true") << r.Mensagem;
  EXPECT_EQ(Autorizacoes(inicio).size(), 1u);
  EXPECT_TRUE(Impresso(r.Chave));
}

// The program folder made read-only (mode 0555, its files still writable) after earlier use,
// for the user the program runs as: the run sends nothing, takes no number, says why on its
// standard error and in the log, ends non-zero, and leaves no Retorno.ini that reads true. The
// cancellation afterwards cancels the sale the sales system last issued.
TEST_F(Maquina, PastaDoProgramaSomenteLeitura) {
  if (::geteuid() != 0) GTEST_SKIP() << "o teste precisa de root para rodar o programa com outro usuário";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv não instalado";
  const std::vector<std::string> outroUsuario = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                 "--clear-groups", "--"};
  // That user runs the program from the build; when the checkout lies in a folder it cannot
  // enter (one made by mktemp -d as root), nothing of the checkout is within its reach.
  std::string comandoDoUsuario;
  for (const std::string& parte : outroUsuario) comandoDoUsuario += teste::Aspas(parte) + " ";
  if (teste::ExecutarComando(comandoDoUsuario + "/bin/test -x " +
                             teste::Aspas(std::string(ZELT_NFCE_EXE)))
          .codigo != 0)
    GTEST_SKIP() << "o usuário 65534 não alcança o programa " << ZELT_NFCE_EXE
                 << " (o checkout fica numa pasta que ele não pode atravessar)";
  // The certificate, the CA and the schema package where that user reads them (a copy, not a
  // link into the checkout); the whole shop that user's.
  fs::copy_file(teste::PkiTeste() / "a1.pfx", FPasta / "a1.pfx");
  fs::copy_file(teste::PkiTeste() / "ca.pem", FPasta / "ca.pem");
  fs::remove(FPasta / "Schemas" / "ve400");
  fs::copy(teste::PastaDosSchemas() / "PL_009_V4", FPasta / "Schemas" / "ve400",
           fs::copy_options::recursive);
  Configurar({{"Certificado", "Caminho", (FPasta / "a1.pfx").string()},
              {"Linux", "CaminhoCA", (FPasta / "ca.pem").string()}});
  fs::create_directories(Salvar());
  Vender("8001");
  teste::ExecutarComando("chown -R 65534:65534 " + teste::Aspas(*FPasta));
  fs::permissions(*FPasta, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const TExecucao primeira = Rodar({"E", "1", "VENDA8.DBF"}, outroUsuario);
  ASSERT_EQ(primeira.Status, 0) << primeira.Saida << Log();
  const teste::RetornoLido r1 = teste::LerRetorno(FPasta / kArquivoRetorno);
  ASSERT_EQ(r1.Resultado, "true") << r1.Mensagem;
  const std::string respostaDaPrimeira = teste::LerArquivo(FPasta / kArquivoRetorno);

  Vender("8002");
  fs::permissions(*FPasta, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string numeroAntes = NumeroGuardado();
  const std::size_t inicio = Recebidas();
  const TExecucao segunda = Rodar({"E", "1", "VENDA8.DBF"}, outroUsuario);
  EXPECT_NE(segunda.Status, 0) << segunda.Saida;
  EXPECT_NE(segunda.Saida.find("não permite gravar as respostas"), std::string::npos) << segunda.Saida;
  EXPECT_NE(Log().find("não permite gravar as respostas"), std::string::npos);
  EXPECT_EQ(FSim->Requisicoes().size(), inicio) << "nada vai à SEFAZ";
  EXPECT_EQ(NumeroGuardado(), numeroAntes);
  std::error_code ec;
  if (fs::exists(FPasta / kArquivoRetorno, ec)) {
    const std::string texto = teste::LerArquivo(FPasta / kArquivoRetorno);
    EXPECT_EQ(texto.find("Resultado=true"), std::string::npos) << texto;
  }

  // The lock file gone as well (a cleaning script, a restore without it) while the first sale's
  // answer is back in place: the run cannot take the folder, and that answer must not read as
  // its own, or the sales system would take the cancellation of that sale for done.
  for (const char* operacao : {"C", "E"}) {
    SCOPED_TRACE(operacao);
    teste::GravarArquivo(FPasta / kArquivoRetorno, respostaDaPrimeira);
    teste::ExecutarComando("chown 65534:65534 " + teste::Aspas((FPasta / kArquivoRetorno).string()));
    fs::remove(FPasta / kArquivoTravaDaPasta, ec);
    const std::size_t antes = Recebidas();
    const TExecucao semTrava = operacao == std::string("C")
                                   ? Rodar({"C"}, outroUsuario)
                                   : Rodar({"E", "1", "VENDA8.DBF"}, outroUsuario);
    EXPECT_NE(semTrava.Status, 0) << semTrava.Saida;
    EXPECT_NE(semTrava.Saida.find(kArquivoTravaDaPasta), std::string::npos) << semTrava.Saida;
    EXPECT_EQ(Recebidas(), antes) << "nada vai à SEFAZ";
    EXPECT_EQ(NumeroGuardado(), numeroAntes);
    const std::string texto = teste::LerArquivo(FPasta / kArquivoRetorno);
    EXPECT_EQ(texto.find("Resultado=true"), std::string::npos) << texto;
    EXPECT_EQ(texto.find(r1.Chave), std::string::npos) << texto;
  }

  fs::permissions(*FPasta, fs::perms::owner_all, fs::perm_options::add);
  const TExecucao cancelamento = Rodar({"C"}, outroUsuario);
  EXPECT_EQ(cancelamento.Status, 0) << cancelamento.Saida;
  const teste::RetornoLido rc = teste::LerRetorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(rc.Resultado, "true") << rc.Mensagem;
  EXPECT_EQ(teste::Sqlite(Base(), "SELECT CHAVE_ACESSO FROM nota WHERE CANCELADA = 1"), r1.Chave);
}

}  // namespace
}  // namespace zelt::nfce
