// tests/platform/dbf/dbf_compartilhamento_test.cpp
// Tables shared between programs: opens that exclude each other, changes only under a lock,
// locks of one program seen by another, and appends from two programs at once that lose
// nothing. The other program is a child process (fork) running the same layer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_chave.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/dbf/travas_ofd.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/falhas_dbf.hpp"
#include "support/processo_interrompido.hpp"

namespace zelt {
namespace {

using teste::PastaDescartavel;

TDbfOpcoes Modo(TDbfModo modo) {
  TDbfOpcoes o;
  o.Modo = modo;
  o.FsyncNoCommit = false;
  return o;
}

const TDbfOpcoes kCompartilhada = Modo(TDbfModo::Compartilhado);
const TDbfOpcoes kExclusiva = Modo(TDbfModo::Exclusivo);

// Runs corpo in a child process and returns its exit code (the code corpo returns; 99 when it
// throws). The child leaves with _exit, so nothing of the parent's test state runs twice.
int NoOutroProcesso(const std::function<int()>& corpo) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int codigo = 99;
    try {
      codigo = corpo();
    } catch (...) {
    }
    ::_exit(codigo);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CriarTabela(const std::filesystem::path& arquivo) {
  auto t = TDbfTabela::Criar(arquivo, {{"ORIGEM", 'C', 1}, {"SEQ", 'N', 6, 0}, {"OBS", 'M'}});
  ASSERT_TRUE(t->Acrescentar());
  t->GravarTexto("ORIGEM", "P");
}

// What a second program meets when it opens the table in each mode while the first holds it.
TEST(TDbfCompartilhamento, AberturasQueSeExcluem) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "FORPAG.DBF";
  CriarTabela(arquivo);
  constexpr int Abriu = 0, Conflito = 1;
  const auto segunda = [&](const TDbfOpcoes& o) {
    return NoOutroProcesso([&] {
      try {
        TDbfTabela::Abrir(arquivo, o);
        return Abriu;
      } catch (const EZeltDbfCompartilhamento& e) {
        return std::string(e.what()).find("FORPAG.DBF") != std::string::npos ? Conflito : 2;
      }
    });
  };
  {
    auto primeira = TDbfTabela::Abrir(arquivo, kCompartilhada);
    EXPECT_EQ(segunda(kCompartilhada), Abriu);
    EXPECT_EQ(segunda(kExclusiva), Conflito);
    TDbfOpcoes leitura = kCompartilhada;
    leitura.SomenteLeitura = true;
    EXPECT_EQ(segunda(leitura), Abriu);
  }
  {
    auto primeira = TDbfTabela::Abrir(arquivo, kExclusiva);
    EXPECT_EQ(segunda(kCompartilhada), Conflito);
    EXPECT_EQ(segunda(kExclusiva), Conflito);
    // Two opens inside one program exclude each other the same way.
    EXPECT_THROW(TDbfTabela::Abrir(arquivo, kCompartilhada), EZeltDbfCompartilhamento);
  }
  EXPECT_EQ(segunda(kExclusiva), Abriu);  // closing released it
  // Other failures are not sharing conflicts: a caller that retries on conflicts gives up.
  try {
    TDbfTabela::Abrir(pasta / "NAO_HA.DBF", kCompartilhada);
    ADD_FAILURE();
  } catch (const EZeltDbfCompartilhamento&) {
    ADD_FAILURE() << "ausência tratada como conflito";
  } catch (const EZeltDbfException&) {
  }
}

TEST(TDbfCompartilhamento, AlteracaoSoComTrava) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "T.DBF";
  CriarTabela(arquivo);
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  try {
    t->GravarTexto("ORIGEM", "X");
    ADD_FAILURE();
  } catch (const EZeltDbfException& e) {
    EXPECT_NE(std::string(e.what()).find("Registro não travado"), std::string::npos) << e.what();
  }
  EXPECT_EQ(t->Bytes("ORIGEM"), "P");
  ASSERT_TRUE(t->TravarRegistro());
  t->GravarTexto("ORIGEM", "X");
  t->Destravar();  // writes first
  EXPECT_THROW(t->Excluir(), EZeltDbfException);
  ASSERT_TRUE(t->TravarArquivo());
  t->Excluir();
  t->Destravar();
  auto outra = TDbfTabela::Abrir(arquivo, kCompartilhada);
  EXPECT_EQ(outra->Bytes("ORIGEM"), "X");
  EXPECT_TRUE(outra->Excluido());

  TDbfOpcoes leitura = kCompartilhada;
  leitura.SomenteLeitura = true;
  auto somente = TDbfTabela::Abrir(arquivo, leitura);
  EXPECT_THROW(somente->Acrescentar(), EZeltDbfException);
}

// Locks of the parent as the child sees them: the child's exit code is one bit per attempt
// that succeeded (record 1, record 2, file lock, append).
TEST(TDbfCompartilhamento, TravaDeUmProcessoVistaPeloOutro) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "T.DBF";
  CriarTabela(arquivo);
  {
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    ASSERT_TRUE(t->Acrescentar());  // record 2 stays locked by its append until Destravar
    t->Destravar();
  }
  const auto tentativas = [&] {
    return NoOutroProcesso([&] {
      auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
      int bits = 0;
      if (t->TravarRegistro(1)) bits |= 1;
      t->Destravar();
      if (t->TravarRegistro(2)) bits |= 2;
      t->Destravar();
      if (t->TravarArquivo()) bits |= 4;
      t->Destravar();
      if (t->Acrescentar()) bits |= 8;
      return bits;
    });
  };
  auto pai = TDbfTabela::Abrir(arquivo, kCompartilhada);
  ASSERT_TRUE(pai->TravarRegistro(1));
  EXPECT_EQ(tentativas(), 2 | 8);  // record 1 and the whole file are held; appends go on
  pai->Destravar();
  ASSERT_TRUE(pai->TravarArquivo());
  EXPECT_EQ(tentativas(), 0);  // a file lock holds back appends too
  pai->Destravar();
  EXPECT_EQ(tentativas(), 1 | 2 | 4 | 8);
  EXPECT_EQ(pai->QuantidadeRegistros(), 4u);  // the two appends of the children, seen through the header
}

// A program killed after appending and before committing, in each mode, with the tags of the
// table's structural index open: the next open finds every record in every tag, the verifier
// and dbfread agree. Shared, the blank keys were written with the append; exclusive, the bag
// was marked while it lagged and the next open that has the table alone builds it again (one
// that shares the table meanwhile leaves it unchanged and refuses changes).
TEST(TDbfCompartilhamento, AcrescimoInterrompidoDeixaIndicesCompletos) {
  for (const TDbfModo modo : {TDbfModo::Compartilhado, TDbfModo::Exclusivo}) {
    SCOPED_TRACE(modo == TDbfModo::Exclusivo ? "exclusivo" : "compartilhado");
    PastaDescartavel pasta("zelt_dbf");
    const auto arquivo = pasta / "T.DBF";
    CriarTabela(arquivo);
    {
      auto t = TDbfTabela::Abrir(arquivo, kExclusiva);
      t->CriarTag({.Nome = "SEQ", .Chave = "SEQ"});
      t->CriarTag({.Nome = "ORIGEM", .Chave = "ORIGEM + STR(SEQ, 6)", .Para = "!DELETED()"});
    }
    ASSERT_TRUE(teste::MortoNoPonto([&](const auto& aqui) {
      auto t = TDbfTabela::Abrir(arquivo, Modo(modo));
      for (int i = 1; i <= 41; ++i) {
        ASSERT_TRUE(t->Acrescentar());
        t->GravarTexto("ORIGEM", "F");
        t->GravarNumero("SEQ", i);
        t->Destravar();
        if (i % 10 == 0) t->Commit();
      }
      // The kill catches record 41 written with its keys held back (exclusive), and a new one
      // being filled, which never reaches the file.
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("ORIGEM", "G");
      aqui();
    }));

    const std::string linhas = teste::Dbfread(arquivo);
    EXPECT_EQ(linhas.find("'G'"), std::string::npos) << linhas;
    const auto registros = static_cast<std::uint32_t>(std::count(linhas.begin(), linhas.end(), '\n'));
    EXPECT_EQ(registros, 42u);  // the table's first record and the 41
    if (modo == TDbfModo::Exclusivo) {
      // Shared while another program reads the table too: nothing is rebuilt, nothing changes.
      TDbfOpcoes leitura = kCompartilhada;
      leitura.SomenteLeitura = true;
      auto outra = TDbfTabela::Abrir(arquivo, leitura);
      auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
      ASSERT_TRUE(t->TravarRegistro(1));
      teste::EsperarFalha([&] { t->GravarTexto("ORIGEM", "X"); }, {"índice deixado incompleto", "T.cdx"});
    }
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    ASSERT_EQ(t->QuantidadeBags(), 1u);
    EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
    EXPECT_EQ(t->Bag(0).Tag(0).Entradas().size(), registros);
    t->DefinirOrdemPorNome("SEQ");
    ASSERT_TRUE(
        t->Buscar(ChaveNumerica(0), false));  // the first record, and no blank one beside it
    t->Pular();
    EXPECT_EQ(t->Registro(), 2u);
    ASSERT_TRUE(t->Buscar(ChaveNumerica(41), false));
    EXPECT_EQ(t->Registro(), 42u);
  }
}

// An append takes the lock of the record after the last one: while another program holds it
// (an append of its own that never publishes its count, here stopped for good) appends wait,
// then give up as under a file lock; once that program is gone its record number is taken.
TEST(TDbfCompartilhamento, AcrescimoEsperaOutroAcrescimoEmCurso) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "T.DBF";
  CriarTabela(arquivo);
  int pronto[2], fim[2];
  ASSERT_EQ(::pipe(pronto), 0);
  ASSERT_EQ(::pipe(fim), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Another program's append caught between its record lock and its count.
    const int fd = ::open(arquivo.c_str(), O_RDWR);
    TravarFaixa(fd, TTipoTrava::Escrita, kTravaBase + 2, 1, false, arquivo);
    (void)::write(pronto[1], "x", 1);
    char c;
    (void)::read(fim[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(pronto[0], &c, 1), 1);
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  EXPECT_FALSE(t->Acrescentar());
  EXPECT_EQ(t->QuantidadeRegistros(), 1u);
  (void)::write(fim[1], "x", 1);
  ::waitpid(pid, nullptr, 0);
  for (int fd : {pronto[0], pronto[1], fim[0], fim[1]}) ::close(fd);
  ASSERT_TRUE(t->Acrescentar());
  EXPECT_EQ(t->Registro(), 2u);
  t->GravarTexto("ORIGEM", "Q");
  t->Destravar();
  EXPECT_EQ(teste::Dbfread(arquivo), " |P||\n |Q||\n");
}

// A program whose last known count is behind: the record after that count was appended and
// let go by another program meanwhile. Its lock is free again, but the record is taken: the
// append must go after it, never over it.
TEST(TDbfCompartilhamento, AcrescimoComContagemAtrasadaNaoSobrescreve) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "T.DBF";
  CriarTabela(arquivo);
  auto atrasada = TDbfTabela::Abrir(arquivo, kCompartilhada);
  ASSERT_EQ(atrasada->QuantidadeRegistros(), 1u);
  auto outra = TDbfTabela::Abrir(arquivo, kCompartilhada);
  ASSERT_TRUE(outra->Acrescentar());
  outra->GravarTexto("ORIGEM", "A");
  outra->Destravar();
  ASSERT_TRUE(atrasada->Acrescentar());
  EXPECT_EQ(atrasada->Registro(), 3u);
  atrasada->GravarTexto("ORIGEM", "B");
  atrasada->Destravar();
  EXPECT_EQ(teste::Dbfread(arquivo), " |P||\n |A||\n |B||\n");
}

// Keys written for a record whose count never came (a program that died inside its append):
// no walk shows the record, and the next append takes the keys over without doubling them.
TEST(TDbfCompartilhamento, ChavesSemRegistroAssumidasPeloProximoAcrescimo) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "T.DBF";
  CriarTabela(arquivo);
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  TDbfCdxTag& tag = t->CriarTag({.Nome = "ORIGEM", .Chave = "ORIGEM"});
  tag.Acrescentado(2, std::string(t->TamanhoRegistro(), ' '));
  std::vector<std::uint32_t> vistos;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) vistos.push_back(t->Registro());
  EXPECT_EQ(vistos, std::vector<std::uint32_t>{1});
  for (t->IrUltimo(); !t->Bof() && !t->Eof(); t->Pular(-1)) vistos.push_back(t->Registro());
  EXPECT_EQ(vistos, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_FALSE(t->Buscar(" ", false));
  ASSERT_TRUE(t->Acrescentar());
  t->Destravar();
  EXPECT_EQ(tag.Entradas().size(), 2u);
  EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
  EXPECT_TRUE(t->Buscar(" ", false));
  EXPECT_EQ(t->Registro(), 2u);
}

// Two programs appending at once: every record of each arrives, once.
TEST(TDbfCompartilhamento, AcrescimosSimultaneosNaoPerdemRegistros) {
  PastaDescartavel pasta("zelt_dbf");
  const auto arquivo = pasta / "T.DBF";
  CriarTabela(arquivo);
  constexpr int kPorProcesso = 300;
  int largada[2];
  ASSERT_EQ(::pipe(largada), 0);
  const auto acrescentar = [&](char origem) {
    ::close(largada[1]);
    char c;
    (void)::read(largada[0], &c, 1);  // both start when the parent closes the pipe
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    for (int i = 1; i <= kPorProcesso; ++i) {
      // An append refused while the other's holds the next record past the table's wait (a
      // loaded machine's sync can take that long) is tried again, as the importers do; one
      // never granted fails the case.
      int tentativas = 0;
      while (!t->Acrescentar())
        if (++tentativas == 30) return 1;
      t->GravarTexto("ORIGEM", std::string(1, origem));
      t->GravarNumero("SEQ", i);
      if (i % 10 == 0) t->GravarMemo("OBS", std::string(1, origem) + std::to_string(i));
      t->Destravar();
    }
    t->Commit();
    return 0;
  };
  std::vector<pid_t> filhos;
  for (char origem : {'A', 'B'}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int codigo = 99;
      try {
        codigo = acrescentar(origem);
      } catch (...) {
      }
      ::_exit(codigo);
    }
    filhos.push_back(pid);
  }
  ::close(largada[0]);
  ::close(largada[1]);
  for (pid_t pid : filhos) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  EXPECT_EQ(t->QuantidadeRegistros(), 1u + 2 * kPorProcesso);
  std::set<std::string> vistos;
  for (t->Ir(2); !t->Eof(); t->Pular()) {
    const std::string chave = t->Texto("ORIGEM") + std::to_string(static_cast<int>(t->Numero("SEQ")));
    EXPECT_TRUE(vistos.insert(chave).second) << chave;
    if (static_cast<int>(t->Numero("SEQ")) % 10 == 0) EXPECT_EQ(t->Memo("OBS"), chave);
    else EXPECT_TRUE(t->Vazio("OBS"));
  }
  EXPECT_EQ(vistos.size(), 2u * kPorProcesso);
}

// A shared open that mends alone what a dead program left holds the table exclusively for a
// moment: a shared open of another station meanwhile waits for the mend and opens. A table
// another program holds exclusively is still refused at once, for a shared open as for an
// exclusive one.
TEST(TDbfCompartilhamento, AberturaEsperaOReparoDeOutraEstacao) {
  PastaDescartavel pasta("zelt_dbf_reparo");
  const auto arquivo = pasta / "TAB.DBF";
  CriarTabela(arquivo);
  {
    auto reparadora = TDbfTabela::Abrir(arquivo, kCompartilhada);
    std::atomic<bool> reparando{false}, reparado{false};
    std::thread reparo([&] {
      EXPECT_TRUE(reparadora->SozinhaNaTabela([&] {
        reparando = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reparado = true;
      }));
    });
    while (!reparando) std::this_thread::yield();
    try {
      TDbfTabela::Abrir(arquivo, kCompartilhada)->Fechar();
    } catch (const EZeltDbfException& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_TRUE(reparado);
    reparo.join();
  }
  auto dona = TDbfTabela::Abrir(arquivo, kExclusiva);
  for (const TDbfModo modo : {TDbfModo::Compartilhado, TDbfModo::Exclusivo})
    EXPECT_THROW(TDbfTabela::Abrir(arquivo, Modo(modo)), EZeltDbfCompartilhamento);
}

// A table a user may only read: its files another user's (read by all, written by none but
// the owner), or only its memo file so. Asked to, a shared open reads it (SomenteLeitura, every
// change refused, nothing written); unasked, and exclusive, the open is refused as before. The
// user is another program run as "nobody".
TEST(TDbfCompartilhamento, TabelaQueSoPodeSerLidaAbreSomenteParaLeitura) {
  if (::geteuid() != 0) GTEST_SKIP() << "trocar de usuário pede root";
  for (const bool soOMemo : {false, true}) {
    SCOPED_TRACE(soOMemo ? "só o memo de outro usuário" : "todos os arquivos de outro usuário");
    PastaDescartavel pasta("zelt_dbf_so_leitura");
    const auto arquivo = pasta / "TAB.DBF";
    CriarTabela(arquivo);
    {
      auto t = TDbfTabela::Abrir(arquivo, kExclusiva);
      t->Ir(1);
      t->GravarMemo("OBS", "nota do registro");
    }
    const auto antes = teste::LerArquivo(arquivo) + teste::LerArquivo(pasta / "TAB.FPT");
    std::filesystem::permissions(*pasta, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    if (soOMemo) std::filesystem::permissions(arquivo, std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
                                                           ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec);
    const int r = NoOutroProcesso([&] {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 90;
      int falhas = 0;
      try {
        TDbfTabela::Abrir(arquivo, kCompartilhada);
        falhas |= 1;  // opened for writing: the files were writable
      } catch (const EZeltDbfException&) {
      }
      TDbfOpcoes o = kCompartilhada;
      o.LeituraSeNaoPodeGravar = true;
      auto t = TDbfTabela::Abrir(arquivo, o);
      if (!t->SomenteLeitura()) falhas |= 2;
      t->Ir(1);
      if (t->Memo("OBS").empty() || t->QuantidadeRegistros() == 0) falhas |= 4;
      try {
        t->GravarTexto("ORIGEM", "X");
        falhas |= 8;
      } catch (const EZeltDbfException&) {
      }
      t->Fechar();
      TDbfOpcoes e = kExclusiva;
      e.LeituraSeNaoPodeGravar = true;
      try {
        TDbfTabela::Abrir(arquivo, e);
        falhas |= 16;
      } catch (const EZeltDbfException&) {
      }
      return falhas;
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(teste::LerArquivo(arquivo) + teste::LerArquivo(pasta / "TAB.FPT"), antes);
  }
}

}  // namespace
}  // namespace zelt
