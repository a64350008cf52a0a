// tests/platform/dbf/dbf_mortes_test.cpp
// A program killed at every single change the table layer makes to a table with a memo file
// and a structural index, for each change of many records: after the next open every record is
// there once, old or new (or the whole change, or none of it), never blank; every memo is the
// record's own; every index key matches its record and every record is keyed. An outside
// reader (dbfread) reads every table the kills left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/cortado_na_alteracao.hpp"
#include "support/dbfread.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/morto_na_alteracao.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;

constexpr int kRegistros = 6;

TDbfOpcoes Opcoes(TDbfModo modo) { return {.Modo = modo, .FsyncNoCommit = false}; }

std::string Nome(int id) { return "ITEM " + std::to_string(id); }
std::string MemoDe(int id) {
  return "memo do item " + std::to_string(id) + std::string(static_cast<std::size_t>(id * 7), '.');
}

// ID N6, NOME C20, NOTAS M; the structural bag with a tag on ID and one on UPPER(NOME) for the
// records not deleted. Records 1..kRegistros, every third one deleted.
void CriarTabela(const fs::path& arquivo, int primeiro, int quantos, bool comIndice) {
  auto t = TDbfTabela::Criar(arquivo, {{.Nome = "ID", .Tipo = 'N', .Tamanho = 6},
                                       {.Nome = "NOME", .Tipo = 'C', .Tamanho = 20},
                                       {.Nome = "NOTAS", .Tipo = 'M', .Tamanho = 10}});
  for (int id = primeiro; id < primeiro + quantos; ++id) {
    t->Acrescentar();
    t->GravarNumero("ID", id);
    t->GravarTexto("NOME", Nome(id));
    t->GravarMemo("NOTAS", MemoDe(id));
    if (id % 3 == 0) t->Excluir();
  }
  if (comIndice) {
    t->CriarTag({.Nome = "ID", .Chave = "ID"});
    t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)", .Para = "!DELETED()"});
  }
  t->Fechar();
}

struct TRegistro {
  std::string Nome;
  bool Excluido = false;
  std::string Memo;
  bool operator==(const TRegistro&) const = default;
};

TRegistro Original(int id) { return {Nome(id), id % 3 == 0, MemoDe(id)}; }

// A change of many records, and what each record may hold after a death in it. Exclusive use
// holds every key back under one mark until the commit, whatever the change: the appends,
// Replace and a new tag run in both uses, the other changes in shared use, where each record's
// change has a mark of its own.
struct TCaso {
  std::string Nome;
  std::vector<TDbfModo> Modos;
  std::function<void(TDbfTabela&, const fs::path& pasta)> Mudar;
  // The states the record of that id may be in; empty: it must not be there.
  std::function<std::vector<TRegistro>(int id)> Permitidos;
  std::set<std::size_t> Quantidades =
      {};  // the change all or nothing: the counts of records it may leave
};

std::vector<TRegistro> VelhoOuNovo(const TRegistro& velho, const TRegistro& novo) {
  return {velho, novo};
}

std::vector<TCaso> Casos() {
  const auto ctx = [](TDbfTabela& t) { return TDbfContextoExpressao{.Tabela = &t}; };
  std::vector<TCaso> c;
  c.push_back({"acrescentar de outra tabela",
               {TDbfModo::Compartilhado, TDbfModo::Exclusivo},
               [](TDbfTabela& t, const fs::path& pasta) { AcrescentarDe(t, pasta / "ORIGEM.DBF"); },
               [](int id) -> std::vector<TRegistro> {
                 if (id <= kRegistros) return {Original(id)};
                 TRegistro vivo = Original(id);
                 vivo.Excluido = false;
                 return {Original(id), vivo, {}};  // appended whole, or not yet
               }});
  c.push_back({"acrescentar registro a registro",
               {TDbfModo::Compartilhado, TDbfModo::Exclusivo},
               [](TDbfTabela& t, const fs::path&) {
                 for (int id = 101; id <= 104; ++id) {
                   ASSERT_TRUE(t.Acrescentar());
                   t.GravarNumero("ID", id);
                   t.GravarTexto("NOME", Nome(id));
                   t.GravarMemo("NOTAS", MemoDe(id));
                   if (id % 3 == 0) t.Excluir();
                   t.Destravar();
                 }
                 t.Commit();
               },
               [](int id) -> std::vector<TRegistro> {
                 if (id <= kRegistros) return {Original(id)};
                 return {Original(id), {}};
               }});
  c.push_back(
      {"substituir em todos",
       {TDbfModo::Compartilhado, TDbfModo::Exclusivo},
       [ctx](TDbfTabela& t, const fs::path&) {
         Substituir(t, {{"NOME", "'N' + TRIM(NOME)"}, {"NOTAS", "'novo ' + NOTAS"}}, {}, ctx(t));
         t.Commit();
       },
       [](int id) -> std::vector<TRegistro> {
         if (id > kRegistros) return {};
         TRegistro novo = Original(id);
         novo.Nome = "N" + novo.Nome;
         novo.Memo = "novo " + novo.Memo;
         return VelhoOuNovo(Original(id), novo);
       }});
  c.push_back({"excluir e recuperar todos",
               {TDbfModo::Compartilhado},
               [](TDbfTabela& t, const fs::path&) {
                 ASSERT_TRUE(t.TravarArquivo());
                 for (std::uint32_t r = 1; r <= t.QuantidadeRegistros(); ++r) {
                   t.Ir(r);
                   if (t.Excluido())
                     t.Recuperar();
                   else
                     t.Excluir();
                 }
                 t.Destravar();
                 t.Commit();
               },
               [](int id) -> std::vector<TRegistro> {
                 if (id > kRegistros) return {};
                 TRegistro trocado = Original(id);
                 trocado.Excluido = !trocado.Excluido;
                 return VelhoOuNovo(Original(id), trocado);
               }});
  c.push_back({"editar memos",
               {TDbfModo::Compartilhado},
               [](TDbfTabela& t, const fs::path&) {
                 for (std::uint32_t r : {2u, 5u}) {
                   ASSERT_TRUE(t.TravarRegistro(r));
                   t.Ir(r);
                   // Longer: the text moves to new blocks; shorter: it stays where it was.
                   t.GravarMemo("NOTAS", r == 2 ? MemoDe(90) : "curto");
                   t.GravarTexto("NOME", "EDITADO");
                   t.DestravarRegistro(r);
                 }
                 t.Commit();
               },
               [](int id) -> std::vector<TRegistro> {
                 if (id > kRegistros) return {};
                 if (id != 2 && id != 5) return {Original(id)};
                 TRegistro novo = Original(id);
                 novo.Nome = "EDITADO";
                 novo.Memo = id == 2 ? MemoDe(90) : "curto";
                 return VelhoOuNovo(Original(id), novo);
               }});
  const auto semMudanca = [](int id) -> std::vector<TRegistro> {
    if (id > kRegistros) return {};
    return {Original(id)};
  };
  c.push_back({"reconstruir o índice",
               {TDbfModo::Compartilhado},
               [](TDbfTabela& t, const fs::path&) { t.Bag(0).Reconstruir(t); },
               semMudanca});
  c.push_back({"criar uma tag",
               {TDbfModo::Compartilhado, TDbfModo::Exclusivo},
               [](TDbfTabela& t, const fs::path&) {
                 t.CriarTag({.Nome = "INVERSO", .Chave = "STR(-ID, 6)"});
               },
               semMudanca});
  c.push_back({"compactar",
               {TDbfModo::Exclusivo},
               [](TDbfTabela& t, const fs::path&) { t.Pack(); },
               [](int id) -> std::vector<TRegistro> {
                 if (id > kRegistros) return {};
                 if (id % 3 == 0) return {Original(id), {}};
                 return {Original(id)};
               },
               {kRegistros, kRegistros - kRegistros / 3}});
  c.push_back({"esvaziar",
               {TDbfModo::Exclusivo},
               [](TDbfTabela& t, const fs::path&) { t.Zap(); },
               [](int id) -> std::vector<TRegistro> {
                 if (id > kRegistros) return {};
                 return {Original(id), {}};
               },
               {kRegistros, 0}});
  return c;
}

int GAvisos = 0;  // opens that told what they mended

// What the next open finds, checked; the records found by id.
std::map<int, TRegistro> Conferir(const fs::path& arquivo, const TCaso& caso, TDbfModo modo) {
  std::map<int, TRegistro> achados;
  auto t = TDbfTabela::Abrir(arquivo, Opcoes(modo));
  EXPECT_FALSE(fs::exists(fs::path(arquivo.string() + ".tmp-pack")))
      << "a cópia de uma compactação morta ficou";
  EXPECT_EQ(t->QuantidadeBags(), 1u);
  if (t->QuantidadeBags() == 1) {
    EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
  }
  for (std::uint32_t r = 1; r <= t->QuantidadeRegistros(); ++r) {
    t->Ir(r);
    const int id = static_cast<int>(t->Numero("ID"));
    const TRegistro achado{t->Texto("NOME").substr(0, t->Texto("NOME").find_last_not_of(' ') + 1),
                           t->Excluido(), t->Memo("NOTAS")};
    EXPECT_NE(id, 0) << "registro " << r << " em branco";
    EXPECT_TRUE(achados.emplace(id, achado).second) << "o item " << id << " duas vezes";
    const auto permitidos = caso.Permitidos(id);
    EXPECT_NE(std::find(permitidos.begin(), permitidos.end(), achado), permitidos.end())
        << "registro " << r << " (item " << id << "): " << achado.Nome
        << (achado.Excluido ? " excluído " : " ") << achado.Memo;
  }
  // A record may be missing only where the change may take it away (or not have added it yet).
  for (int id = 1; id <= kRegistros; ++id)
    if (!achados.count(id)) {
      const auto permitidos = caso.Permitidos(id);
      EXPECT_NE(std::find(permitidos.begin(), permitidos.end(), TRegistro{}), permitidos.end())
          << "o item " << id << " sumiu";
    }
  // The open says what it mended.
  for (const TDbfAviso& a : t->Avisos()) {
    const std::string aviso = a.Texto();
    EXPECT_TRUE(aviso.find("T.cdx reconstruído") != std::string::npos ||
                aviso.find("descartado") != std::string::npos ||
                aviso.find("compactação interrompida") != std::string::npos)
        << aviso;
    ++GAvisos;
  }
  // The index answers a seek of each id with its record.
  t->DefinirOrdemPorNome("ID");
  for (const auto& [id, registro] : achados) {
    EXPECT_TRUE(t->Buscar(static_cast<double>(id))) << id;
    EXPECT_EQ(static_cast<int>(t->Numero("ID")), id);
  }
  return achados;
}

// The folder every stop starts from: T (records 1..kRegistros) and ORIGEM (101..105).
fs::path Modelo(const fs::path& pasta, bool comIndice) {
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  CriarTabela(modelo / "T.DBF", 1, kRegistros, comIndice);
  CriarTabela(modelo / "ORIGEM.DBF", 101, 5, false);
  return modelo;
}

TEST(TDbfMortes, CadaAlteracaoDeixaRegistrosMemosEIndicesCertos) {
  PastaDescartavel pasta("zelt_dbf_mortes");
  const fs::path modelo = Modelo(*pasta, true);
  std::vector<fs::path> deixadas;
  std::vector<std::size_t> quantidades;
  for (const TCaso& caso : Casos())
    for (const TDbfModo modo : caso.Modos) {
      SCOPED_TRACE(caso.Nome + (modo == TDbfModo::Exclusivo ? ", exclusivo" : ", compartilhado"));
      const bool falhouAntes = ::testing::Test::HasFailure();
      int n = 1;
      for (;; ++n) {
        const fs::path aqui = pasta / ("k" + std::to_string(deixadas.size()));
        fs::copy(modelo, aqui);
        const bool morto = teste::MortoNaAlteracao(n, [&] {
          auto t = TDbfTabela::Abrir(aqui / "T.DBF", Opcoes(modo));
          caso.Mudar(*t, aqui);
          t->Fechar();
        });
        SCOPED_TRACE("morto na alteração " + std::to_string(n));
        const auto achados = Conferir(aqui / "T.DBF", caso, modo);
        if (!caso.Quantidades.empty()) {
          EXPECT_TRUE(caso.Quantidades.count(achados.size())) << achados.size() << " registros";
        }
        deixadas.push_back(aqui / "T.DBF");
        quantidades.push_back(achados.size());
        if (!morto) break;
        if (::testing::Test::HasFailure() && !falhouAntes) break;  // one broken point says enough
      }
      EXPECT_GT(n, 3) << "a mudança não chegou a gravar";
    }
  EXPECT_GT(GAvisos, 0) << "nenhuma abertura disse o que reconstruiu";
  const auto lidas = teste::DbfreadVarias(deixadas);
  for (std::size_t i = 0; i < deixadas.size(); ++i)
    EXPECT_EQ(static_cast<std::size_t>(std::count(lidas[i].begin(), lidas[i].end(), '\n')),
              quantidades[i])
        << deixadas[i] << "\n"
        << lidas[i];
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// A change whose index pages cannot be written (a full disk, here a file size limit below the
// index's pages): the change fails, the table takes no more changes in that run, and the mark
// stays on the index even through the table's close, so the next open builds it again.
TEST(TDbfMortes, IndiceQueNaoPodeSerGravadoFicaMarcado) {
  PastaDescartavel pasta("zelt_dbf_mortes");
  CriarTabela(pasta / "T.DBF", 1, kRegistros, true);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int codigo = 0;
    try {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limite{1024, 1024};  // the records and the index's mark fit, its pages do not
      ::setrlimit(RLIMIT_FSIZE, &limite);
      auto t = TDbfTabela::Abrir(pasta / "T.DBF", Opcoes(TDbfModo::Compartilhado));
      if (!t->TravarRegistro(1)) ::_exit(3);
      t->Ir(1);
      t->GravarTexto("NOME", "NOVO NOME");
      try {
        t->Commit();
        codigo = 4;
      } catch (const EZeltDbfException&) {}
      try {
        t->GravarTexto("NOME", "OUTRO");
        codigo = 5;
      } catch (const EZeltDbfException& e) {
        if (std::string(e.what()).find("índice") == std::string::npos) codigo = 6;
      }
      t.reset();  // the close must leave the mark
    } catch (...) {
      codigo = 7;
    }
    ::_exit(codigo);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto t = TDbfTabela::Abrir(pasta / "T.DBF", Opcoes(TDbfModo::Compartilhado));
  ASSERT_EQ(t->Avisos().size(), 1u);
  EXPECT_EQ(t->Avisos()[0].Tipo, TDbfAviso::TTipo::IndiceReconstruido);
  EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// python3-dbf (a second reader we did not write) reads every record and memo of each table in
// one run; answers what it could not read, one line per table that failed.
std::string FalhasDoPythonDbf(const std::vector<fs::path>& tabelas) {
  constexpr const char* kLer =
      "import sys, dbf\nfor p in sys.argv[1:]:\n    try:\n        t = dbf.Table(p, "
      "codepage='cp850')\n"
      "        t.open(dbf.READ_ONLY)\n        for r in t:\n            for f in t.field_names: "
      "r[f]\n"
      "        t.close()\n    except Exception as e:\n        print(p, repr(e))\n";
  std::string comando = teste::Python() + " -c " + teste::Aspas(kLer);
  for (const auto& t : tabelas) comando += " " + teste::Aspas(t);
  const auto r = teste::ExecutarComando(comando + " 2>&1");
  return r.codigo == 0 ? r.texto : "python3-dbf: " + r.texto;
}

void EdicaoDeMemoCortada(const std::string& relogio) {
  PastaDescartavel pasta("zelt_dbf_quedas_" + relogio);
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  CriarTabela(modelo / "T.DBF", 1, kRegistros, false);
  const auto permitidos = [](int id) -> std::vector<std::string> {
    if (id == 2) return {MemoDe(2), MemoDe(90)};
    if (id == 5) return {MemoDe(5), "curto"};
    if (id == 3) return {MemoDe(77)};
    return {MemoDe(id)};
  };
  std::vector<fs::path> deixadas;
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE("cortada na alteração " + std::to_string(n));
    const fs::path aqui = pasta / ("q" + std::to_string(n));
    fs::copy(modelo, aqui);
    const bool cortada = teste::CortadoNaAlteracao(n, {aqui / "T.DBF", aqui / "T.FPT"}, [&] {
      auto t = TDbfTabela::Abrir(aqui / "T.DBF", {.Modo = TDbfModo::Compartilhado});
      for (std::uint32_t r : {2u, 5u}) {
        ASSERT_TRUE(t->TravarRegistro(r));
        t->Ir(r);
        t->GravarMemo("NOTAS", r == 2 ? MemoDe(90) : "curto");
        t->DestravarRegistro(r);
      }
      t->Commit();
      t->Fechar();
    });
    {
      // The next program edits record 3's memo, as the shop goes on after the cut.
      auto t = TDbfTabela::Abrir(aqui / "T.DBF", {.Modo = TDbfModo::Compartilhado});
      EXPECT_EQ(t->QuantidadeRegistros(), static_cast<std::uint32_t>(kRegistros));
      ASSERT_TRUE(t->TravarRegistro(3));
      t->Ir(3);
      t->GravarMemo("NOTAS", MemoDe(77));
      t->DestravarRegistro(3);
      t->Commit();
      for (std::uint32_t r = 1; r <= t->QuantidadeRegistros(); ++r) {
        t->Ir(r);
        const int id = static_cast<int>(t->Numero("ID"));
        EXPECT_EQ(id, static_cast<int>(r));
        const auto aceitos = permitidos(id);
        EXPECT_NE(std::find(aceitos.begin(), aceitos.end(), t->Memo("NOTAS")), aceitos.end())
            << "registro " << r << ": " << t->Memo("NOTAS");
      }
    }
    deixadas.push_back(aqui / "T.DBF");
    if (!cortada || ::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(n, 5) << "a edição não chegou a gravar";
  const auto lidas = teste::DbfreadVarias(deixadas);
  for (std::size_t i = 0; i < deixadas.size(); ++i)
    EXPECT_EQ(std::count(lidas[i].begin(), lidas[i].end(), '\n'), kRegistros) << deixadas[i] << "\n"
                                                                              << lidas[i];
  EXPECT_EQ(FalhasDoPythonDbf(deixadas), "");
}

// A memo edit in shared use (records 2 and 5: a longer text to new blocks, a shorter one) cut
// by a power cut before each change it makes: every file as its last sync left it. After the
// next open each record holds its old memo or its new one, never another's or none; then a
// memo edit of another record (3) must not land on a block record 2 points to. dbfread and
// python3-dbf read every table the cuts left. The table was synced before the memo file, so a
// cut between them left record 2 pointing at blocks the memo file lost, which record 3's next
// memo took: record 2 showed record 3's text. On every kind of time: fine, a kernel's tick
// (shown to the layer rounded to 4 ms), whole seconds (the layer told so).
TEST(TDbfQuedas, EdicaoDeMemoCortadaEmCadaAlteracao) {
  for (const char* relogio : {"fino", "tique", "segundos"}) {
    SCOPED_TRACE(relogio);
    struct TRelogioDoTeste {
      explicit TRelogioDoTeste(std::string_view r) {
        if (r == "tique") GTempoDeEscrita = [](struct timespec& t) { t.tv_nsec -= t.tv_nsec % 4000000; };
        if (r == "segundos") GRelogioDaPasta = [](const fs::path&) { return TRelogioDaPasta::Segundos; };
      }
      ~TRelogioDoTeste() {
        GTempoDeEscrita = nullptr;
        GRelogioDaPasta = nullptr;
      }
    } relogioDoTeste(relogio);
    EdicaoDeMemoCortada(relogio);
  }
}

// A table whose records point past the memo file's next free block (what a power cut left
// under the earlier order, or another program): record 2 at the next free block (the file
// ends there), record 4 further on. The open takes those blocks back and says so: the lost
// memos read empty, dbfread and python3-dbf read the table, and the next new memo goes past
// them, so record 2 never shows another record's text.
TEST(TDbfQuedas, RegistrosQueApontamAlemDoFimDoMemo) {
  PastaDescartavel pasta("zelt_dbf_quedas");
  const fs::path arquivo = pasta / "T.DBF";
  CriarTabela(arquivo, 1, kRegistros, false);
  {
    // The next free block, as the memo file's header holds it (uint32 big-endian at 0), and
    // the records' memo fields written over in the table file (header and record lengths at 8
    // and 10, little-endian; NOTAS after the deletion flag, ID and NOME).
    const std::string fpt = teste::LerArquivo(pasta / "T.FPT");
    const auto byte = [](const std::string& b, std::size_t i) {
      return std::uint32_t{static_cast<unsigned char>(b[i])};
    };
    const std::uint32_t livre =
        byte(fpt, 0) << 24 | byte(fpt, 1) << 16 | byte(fpt, 2) << 8 | byte(fpt, 3);
    std::string dbf = teste::LerArquivo(arquivo);
    const std::uint32_t cabecalho = byte(dbf, 8) | byte(dbf, 9) << 8,
                        registro = byte(dbf, 10) | byte(dbf, 11) << 8;
    const auto apontar = [&](std::uint32_t r, std::uint32_t bloco) {
      std::string campo = std::to_string(bloco);
      campo.insert(0, 10 - campo.size(), ' ');
      dbf.replace(cabecalho + (r - 1) * registro + 1 + 6 + 20, 10, campo);
    };
    apontar(2, livre);
    apontar(4, livre + 40);
    teste::GravarArquivo(arquivo, dbf);
  }
  auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
  ASSERT_EQ(t->Avisos().size(), 1u);
  EXPECT_EQ(t->Avisos()[0].Tipo, TDbfAviso::TTipo::MemosSoltos);
  EXPECT_NE(t->Avisos()[0].Texto().find("T.FPT"), std::string::npos) << t->Avisos()[0].Texto();
  t->Ir(2);
  EXPECT_EQ(t->Memo("NOTAS"), "");
  ASSERT_TRUE(t->TravarRegistro(3));
  t->Ir(3);
  t->GravarMemo("NOTAS", MemoDe(77));
  t->DestravarRegistro(3);
  t->Commit();
  t->Ir(2);
  EXPECT_EQ(t->Memo("NOTAS"), "");
  t->Ir(4);
  EXPECT_EQ(t->Memo("NOTAS"), "");
  t->Ir(3);
  EXPECT_EQ(t->Memo("NOTAS"), MemoDe(77));
  t->Fechar();
  const std::string lida = teste::Dbfread(arquivo);
  EXPECT_EQ(std::count(lida.begin(), lida.end(), '\n'), kRegistros) << lida;
  EXPECT_EQ(FalhasDoPythonDbf({arquivo}), "");
  // Mended once: the next open finds nothing to say.
  EXPECT_TRUE(TDbfTabela::Abrir(arquivo, {})->Avisos().empty());
}

// Memo pointers of damaged or hostile shapes past the memo file's end (at its end, one block
// on, far on, the largest block numbers, digits that are no block), with the table alone and
// beside another program holding it: the memo file's size does not move through a writable
// open, a read of each record and an edit of another record; a new memo grows it by its own
// blocks only, and never becomes the damaged record's text. Alone, the pointer is cleared (the
// record reads empty everywhere); held, it stays and reads empty, and the next open alone
// clears it. dbfread and python3-dbf read every table left.
TEST(TDbfQuedas, PonteirosDeMemoAlemDoFimNaoCrescemOArquivo) {
  PastaDescartavel pasta("zelt_dbf_quedas");
  CriarTabela(pasta / "modelo.DBF", 1, kRegistros, false);
  const std::string fpt = teste::LerArquivo(pasta / "modelo.FPT");
  const std::string dbf = teste::LerArquivo(pasta / "modelo.DBF");
  const auto byte = [](const std::string& b, std::size_t i) { return std::uint32_t{static_cast<unsigned char>(b[i])}; };
  const std::uint32_t livre = byte(fpt, 0) << 24 | byte(fpt, 1) << 16 | byte(fpt, 2) << 8 | byte(fpt, 3);
  ASSERT_EQ(std::uint64_t{livre} * 64, fpt.size());  // the file ends at the next free block
  const std::uint32_t cabecalho = byte(dbf, 8) | byte(dbf, 9) << 8, tamanho = byte(dbf, 10) | byte(dbf, 11) << 8;
  const struct {
    const char* nome;
    std::string campo;  // NOTAS of record 2, 10 characters
  } kCasos[] = {
      {"no_fim", std::to_string(livre)},
      {"um_bloco_alem", std::to_string(livre + 1)},
      {"longe", std::to_string(livre + 1000000)},
      {"metade", "2147483647"},
      {"maior", "4294967295"},
      {"digitos_demais", "9999999999"},
      {"negativo", "        -1"},
  };
  std::vector<fs::path> deixadas;
  for (const auto& c : kCasos) {
    for (const bool comDono : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (comDono ? " ao lado de outro programa" : " sozinha"));
      const std::string nome = std::string(c.nome) + (comDono ? "_dono" : "");
      const fs::path arquivo = pasta / (nome + ".DBF");
      std::string campo = c.campo;
      campo.insert(0, 10 - campo.size(), ' ');
      std::string bytes = dbf;
      bytes.replace(cabecalho + tamanho + 1 + 6 + 20, 10, campo);
      teste::GravarArquivo(arquivo, bytes);
      teste::GravarArquivo(pasta / (nome + ".FPT"), fpt);
      const fs::path memo = pasta / (nome + ".FPT");
      std::unique_ptr<TDbfTabela> dono;
      if (comDono) dono = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
      {
        auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
        EXPECT_EQ(fs::file_size(memo), fpt.size());
        for (std::uint32_t r = 1; r <= kRegistros; ++r) {
          t->Ir(r);
          EXPECT_EQ(t->Memo("NOTAS"), r == 2 ? "" : MemoDe(static_cast<int>(r))) << "registro " << r;
        }
        ASSERT_TRUE(t->TravarRegistro(3));
        t->Ir(3);
        t->GravarTexto("NOME", "OUTRO NOME");
        t->DestravarRegistro(3);
        t->Commit();
        EXPECT_EQ(fs::file_size(memo), fpt.size());
        // A new memo: its own blocks, never under record 2's pointer.
        ASSERT_TRUE(t->TravarRegistro(4));
        t->Ir(4);
        t->GravarMemo("NOTAS", MemoDe(40));
        t->DestravarRegistro(4);
        t->Commit();
        EXPECT_LE(fs::file_size(memo), fpt.size() + (8 + MemoDe(40).size() + 63) / 64 * 64 + (comDono ? 128 : 0));  // past a pointer one block on
        t->Ir(2);
        EXPECT_EQ(t->Memo("NOTAS"), "");
        t->Ir(4);
        EXPECT_EQ(t->Memo("NOTAS"), MemoDe(40));
      }
      dono.reset();
      // Alone at last: the pointer, if it is still there, is cleared; the file stays.
      const auto tamanhoAntes = fs::file_size(memo);
      auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
      t->Ir(2);
      EXPECT_EQ(t->Memo("NOTAS"), "");
      EXPECT_EQ(fs::file_size(memo), tamanhoAntes);
      t->Fechar();
      EXPECT_TRUE(TDbfTabela::Abrir(arquivo, {})->Avisos().empty());
      deixadas.push_back(arquivo);
    }
  }
  const auto lidas = teste::DbfreadVarias(deixadas);
  for (std::size_t i = 0; i < deixadas.size(); ++i)
    EXPECT_EQ(std::count(lidas[i].begin(), lidas[i].end(), '\n'), kRegistros) << deixadas[i] << "\n" << lidas[i];
  EXPECT_EQ(FalhasDoPythonDbf(deixadas), "");
}

// A writable open reads every record for pointers past the memo file's next free block only
// when the memo file's seal, left by the last of our programs to write the table, no longer
// matches: the table written since (its time of last write moved) or a memo added by another
// program (the next free block moved). A pointer written in place with the table's time put
// back is then not looked for: the records were not read. A program that wrote beside another
// one holding the table seals it again when nobody else wrote meanwhile, so the next open does
// not read the records either (TDbfSelo below: what it does when another program wrote).
// The table `nome` (its file and its memo file) in pasta, sealed by a writable open's close.
std::pair<fs::path, fs::path> TabelaSelada(const fs::path& pasta, const std::string& nome) {
  const fs::path arquivo = pasta / (nome + ".DBF");
  CriarTabela(arquivo, 1, kRegistros, false);
  TDbfTabela::Abrir(arquivo, {})->Fechar();
  return {arquivo, pasta / (nome + ".FPT")};
}

TEST(TDbfQuedas, SeloDoMemoDizQuandoLerOsRegistros) {
  PastaDescartavel pasta("zelt_dbf_quedas");
  const struct {
    const char* nome;
    bool tempoDeVolta;  // the table's time of last write put back after the pointer is written
    bool memoAlheio;    // another program added a memo block (the next free block moved)
    bool escritaComDono;  // the last writer wrote beside another program holding the table
    bool lidos;         // the open read the records (and mended record 2)
  } kCasos[] = {
      {"nada_mudou", true, false, false, false},
      {"tabela_escrita", false, false, false, true},
      {"memo_alheio", true, true, false, true},
      {"escrita_ao_lado_de_outro", true, false, true, false},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    const auto [arquivo, memo] = TabelaSelada(*pasta, c.nome);
    if (c.escritaComDono) {
      auto dono = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
      auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
      ASSERT_TRUE(t->TravarRegistro(1));
      t->Ir(1);
      t->GravarTexto("NOME", "OUTRO");
      t->Fechar();
    }
    struct stat antes {};
    ASSERT_EQ(::stat(arquivo.c_str(), &antes), 0);
    std::string fpt = teste::LerArquivo(memo);
    const std::uint32_t livre = static_cast<std::uint32_t>(fpt.size() / 64);
    if (c.memoAlheio) {
      fpt.append(64, '\0');
      fpt[0] = static_cast<char>((livre + 1) >> 24), fpt[1] = static_cast<char>((livre + 1) >> 16);
      fpt[2] = static_cast<char>((livre + 1) >> 8), fpt[3] = static_cast<char>(livre + 1);
      teste::GravarArquivo(memo, fpt);
    }
    {
      // Record 2's NOTAS, past the end of the memo file, written in place.
      std::fstream f(arquivo, std::ios::in | std::ios::out | std::ios::binary);
      char cab[12];
      f.read(cab, sizeof cab);
      const auto le16 = [&](int i) { return static_cast<unsigned char>(cab[i]) | static_cast<unsigned char>(cab[i + 1]) << 8; };
      f.seekp(le16(8) + le16(10) + 1 + 6 + 20);
      const std::string campo = std::to_string(livre + 50);
      f << std::string(10 - campo.size(), ' ') << campo;
    }
    if (c.tempoDeVolta) {
      const struct timespec tempos[2] = {antes.st_atim, antes.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, arquivo.c_str(), tempos, 0), 0);
    }
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    ASSERT_EQ(t->Avisos().size(), c.lidos ? 1u : 0u);
    if (c.lidos) {
      EXPECT_EQ(t->Avisos()[0].Tipo, TDbfAviso::TTipo::MemosSoltos);
    }
    t->Ir(2);
    EXPECT_EQ(t->Memo("NOTAS"), "");  // read empty either way
    EXPECT_EQ(t->Bytes("NOTAS") == "          ", c.lidos);
  }
}


// Record `registro`'s NOTAS pointing at block `bloco`, written in place as another program
// does, and (memo) that program's memo at that block, its next free block left behind: a
// program that died between its memo and the memo header.
void EscritaAlheia(const fs::path& arquivo, const fs::path& memo, int registro, std::uint32_t bloco,
                   std::string_view texto = {}) {
  if (!texto.empty()) {
    std::string fpt = teste::LerArquivo(memo);
    fpt.resize(std::size_t{bloco} * 64, '\0');
    std::string b(8, '\0');
    b[3] = 1;
    b[7] = static_cast<char>(texto.size());
    b += texto;
    b.resize((b.size() + 63) / 64 * 64, '\0');
    teste::GravarArquivo(memo, fpt + b);
  }
  std::fstream f(arquivo, std::ios::in | std::ios::out | std::ios::binary);
  char cab[12];
  f.read(cab, sizeof cab);
  const auto le16 = [&](int i) { return static_cast<unsigned char>(cab[i]) | static_cast<unsigned char>(cab[i + 1]) << 8; };
  f.seekp(le16(8) + le16(10) * (registro - 1) + 1 + 6 + 20);
  const std::string campo = std::to_string(bloco);
  f << std::string(10 - campo.size(), ' ') << campo;
}

std::uint32_t ProximoLivre(const fs::path& memo) {
  const std::string fpt = teste::LerArquivo(memo);
  return static_cast<std::uint32_t>(static_cast<unsigned char>(fpt[0]) << 24 | static_cast<unsigned char>(fpt[1]) << 16 |
                                    static_cast<unsigned char>(fpt[2]) << 8 | static_cast<unsigned char>(fpt[3]));
}

void TempoDeEscrita(const fs::path& arquivo, struct timespec quando) {
  const struct timespec tempos[2] = {quando, quando};
  ASSERT_EQ(::utimensat(AT_FDCWD, arquivo.c_str(), tempos, 0), 0);
}

// A memo file linked under another name too (a structure change keeps the old table's files
// under its work names, its journal knowing them by bytes and time) is not the table's alone:
// an open that finds the seal stale reads the records but leaves the memo file's bytes and time
// of last write as they were.
TEST(TDbfQuedas, SeloDeMemoComOutroNomeFicaComoEstava) {
  PastaDescartavel pasta("zelt_dbf_selo_ligado");
  const fs::path arquivo = pasta / "LIGADA.DBF", memo = pasta / "LIGADA.FPT";
  CriarTabela(arquivo, 1, kRegistros, false);
  TDbfTabela::Abrir(arquivo, {})->Fechar();  // sealed by a writable open's close
  TempoDeEscrita(arquivo, {1700000000, 5});   // the table written since: the seal is stale
  fs::create_hard_link(memo, pasta / "OUTRO.FPT");
  struct stat antes {};
  ASSERT_EQ(::stat(memo.c_str(), &antes), 0);
  const std::string bytes = teste::LerArquivo(memo);
  TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo})->Fechar();
  struct stat depois {};
  ASSERT_EQ(::stat(memo.c_str(), &depois), 0);
  EXPECT_EQ(teste::LerArquivo(memo), bytes);
  EXPECT_EQ(depois.st_mtim.tv_sec, antes.st_mtim.tv_sec);
  EXPECT_EQ(depois.st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
}

// The seal vouches only for a state its writer saw whole. Our program holds the table open and
// edits a memo while another program writes record 5's memo at the next free block and its
// record, and dies before moving the next free block: our close does not seal, the next open
// takes record 5's block back, and a longer text for record 2 goes past it; dbfread reads each
// record's own memo. On a file system of whole-second times (simulated: the table's time set
// back to the second it had), a check made in the second of the table's last write is not
// sealed, so another program's pointer written in place in that second is found by the next
// open; a check two seconds past it is sealed, beside a holder too, and the open after it
// reads no record.
TEST(TDbfSelo, SoAtestaOQueSeuEscritorViuInteiro) {
  PastaDescartavel pasta("zelt_dbf_selo");
  {
    const fs::path arquivo = pasta / "LONGA.DBF";
    const fs::path memo = pasta / "LONGA.FPT";
    CriarTabela(arquivo, 1, kRegistros, false);
    TDbfTabela::Abrir(arquivo, {})->Fechar();
    {
      auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
      ASSERT_TRUE(t->TravarRegistro(1));
      t->Ir(1);
      t->GravarMemo("NOTAS", "editado na estacao");
      t->Commit();
      t->Destravar();
      EscritaAlheia(arquivo, memo, 5, ProximoLivre(memo), "memo do outro programa");
      t->Fechar();  // alone now: nothing to seal
    }
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    ASSERT_EQ(t->Avisos().size(), 1u);
    EXPECT_EQ(t->Avisos()[0].Tipo, TDbfAviso::TTipo::MemosSoltos);
    ASSERT_TRUE(t->TravarRegistro(2));
    t->Ir(2);
    t->GravarMemo("NOTAS", std::string(300, 'b'));
    t->Fechar();
    const std::string lido = teste::Dbfread(arquivo);
    EXPECT_NE(lido.find("memo do outro programa"), std::string::npos) << lido;
    EXPECT_NE(lido.find(std::string(300, 'b')), std::string::npos) << lido;
    EXPECT_NE(lido.find("editado na estacao"), std::string::npos) << lido;
  }
  const struct {
    const char* nome;
    int segundosAtras;  // the table's last write, in whole seconds, before the check
    bool comDono;       // another program holds the table through the check
    bool selado;        // the check sealed it: the pointer written after it is not looked for
  } kCasos[] = {
      {"checagem_no_mesmo_segundo", 0, false, false},
      {"checagem_dois_segundos_depois", 5, false, true},
      {"checagem_ao_lado_de_outro", 5, true, true},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    const fs::path arquivo = pasta / (std::string(c.nome) + ".DBF");
    const fs::path memo = pasta / (std::string(c.nome) + ".FPT");
    CriarTabela(arquivo, 1, kRegistros, false);
    struct timespec agora {};
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &agora), 0);
    const struct timespec segundo {agora.tv_sec - c.segundosAtras, 0};
    TempoDeEscrita(arquivo, segundo);
    {
      std::unique_ptr<TDbfTabela> dono;
      if (c.comDono) dono = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
      TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado})->Fechar();  // reads the records, seals when it may
    }
    EscritaAlheia(arquivo, memo, 2, ProximoLivre(memo) + 50);
    TempoDeEscrita(arquivo, segundo);  // the same second: a coarse clock shows no write
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    EXPECT_EQ(t->Avisos().size(), c.selado ? 0u : 1u);
    t->Ir(2);
    EXPECT_EQ(t->Memo("NOTAS"), "");
  }
}


// Another program writes record 5's memo at the next free block and its record while our
// program has the table open, and dies before moving the next free block: the same open's next
// memo (a longer text for record 2) goes past record 5's block, not over it, whether the open
// found the memo file sealed or read the records; the open tells it. dbfread reads each
// record's own memo.
TEST(TDbfSelo, MemoAlheioDuranteAAberturaNaoEEscritoPorCima) {
  PastaDescartavel pasta("zelt_dbf_selo_alheio");
  const struct {
    const char* nome;
    bool selada;  // the open found the seal good (else it read the records)
  } kCasos[] = {{"SELADA", true}, {"LIDA", false}};
  std::vector<fs::path> tabelas;
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    const auto [arquivo, memo] = TabelaSelada(*pasta, c.nome);
    if (!c.selada) TempoDeEscrita(arquivo, {1700000000, 5});
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    EXPECT_TRUE(t->Avisos().empty());
    ASSERT_TRUE(t->TravarRegistro(1));
    t->Ir(1);
    t->GravarMemo("NOTAS", "editado na estacao");
    t->Commit();
    t->Destravar();
    const std::uint32_t livre = ProximoLivre(memo);
    EscritaAlheia(arquivo, memo, 5, livre, "memo do outro programa");
    ASSERT_TRUE(t->TravarRegistro(2));
    t->Ir(2);
    t->GravarMemo("NOTAS", std::string(300, 'b'));
    t->Commit();
    t->Destravar();
    EXPECT_EQ(t->Avisos().size(), 1u);
    EXPECT_TRUE(!t->Avisos().empty() && t->Avisos()[0].Tipo == TDbfAviso::TTipo::MemosSoltos);
    EXPECT_GT(ProximoLivre(memo), livre + 1);
    t->Fechar();
    tabelas.push_back(arquivo);
  }
  const std::vector<std::string> lidas = teste::DbfreadVarias(tabelas);
  for (const std::string& lido : lidas) {
    EXPECT_NE(lido.find(" |1|ITEM 1|editado na estacao\n"), std::string::npos) << lido;
    EXPECT_NE(lido.find(" |2|ITEM 2|" + std::string(300, 'b') + "\n"), std::string::npos) << lido;
    EXPECT_NE(lido.find(" |5|ITEM 5|memo do outro programa\n"), std::string::npos) << lido;
  }
}

// Replace and Append From with memos on a table open exclusively (its memo syncs batched as in
// shared use) cut by a power cut before each change and each sync they make, and once more
// after the command's end with nothing closed: each record holds its old memo or its new one,
// never another's or none, an appended record is there whole or not at all, and the command
// that ended is on the disk whole.
TEST(TDbfQuedas, ComandoExclusivoComMemosCortadoEmCadaAlteracao) {
  PastaDescartavel pasta("zelt_dbf_quedas");
  const fs::path modelo = Modelo(*pasta, false);
  const auto ctx = [](TDbfTabela& t) { return TDbfContextoExpressao{.Tabela = &t}; };
  const struct {
    const char* nome;
    std::function<void(TDbfTabela&, const fs::path&)> comando;
    std::function<std::string(int id)> novo;  // the memo the command gives record id
    int acrescentados;
  } kCasos[] = {
      {"substituir",
       [&](TDbfTabela& t, const fs::path&) { Substituir(t, {{"NOTAS", "'novo ' + NOTAS"}}, {}, ctx(t)); },
       [](int id) { return "novo " + MemoDe(id); }, 0},
      {"acrescentar_de", [](TDbfTabela& t, const fs::path& aqui) { AcrescentarDe(t, aqui / "ORIGEM.DBF"); },
       [](int id) { return MemoDe(id); }, 5},
  };
  std::vector<fs::path> deixadas;
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE("cortada na alteração " + std::to_string(n));
      const fs::path aqui = pasta / (std::string(c.nome) + std::to_string(n));
      fs::copy(modelo, aqui);
      const bool cortada = teste::CortadoNaAlteracao(n, {aqui / "T.DBF", aqui / "T.FPT"}, [&] {
        auto t = TDbfTabela::Abrir(aqui / "T.DBF", {.Modo = TDbfModo::Exclusivo});
        c.comando(*t, aqui);
        ::_exit(0);  // the command ended: nothing closed, nothing committed
      });
      auto t = TDbfTabela::Abrir(aqui / "T.DBF", {.Modo = TDbfModo::Exclusivo});
      const std::uint32_t quantos = t->QuantidadeRegistros();
      EXPECT_GE(quantos, static_cast<std::uint32_t>(kRegistros));
      EXPECT_LE(quantos, static_cast<std::uint32_t>(kRegistros + c.acrescentados));
      for (std::uint32_t r = 1; r <= quantos; ++r) {
        t->Ir(r);
        const int id = static_cast<int>(t->Numero("ID"));
        const std::string memo = t->Memo("NOTAS");
        if (r <= static_cast<std::uint32_t>(kRegistros)) {
          EXPECT_EQ(id, static_cast<int>(r));
          EXPECT_TRUE(memo == MemoDe(id) || memo == c.novo(id)) << "registro " << r << ": " << memo;
          if (!cortada) {
            EXPECT_EQ(memo, c.novo(id)) << "registro " << r;
          }
        } else {
          EXPECT_EQ(id, 100 + static_cast<int>(r) - kRegistros);
          EXPECT_EQ(memo, MemoDe(id)) << "registro " << r;
        }
      }
      if (!cortada) {
        EXPECT_EQ(quantos, static_cast<std::uint32_t>(kRegistros + c.acrescentados));
      }
      t.reset();
      deixadas.push_back(aqui / "T.DBF");
      if (!cortada || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(n, 3) << "o comando não chegou a gravar";
  }
  const auto lidas = teste::DbfreadVarias(deixadas);
  for (std::size_t i = 0; i < deixadas.size(); ++i)
    EXPECT_GE(std::count(lidas[i].begin(), lidas[i].end(), '\n'), kRegistros) << deixadas[i] << "\n" << lidas[i];
  EXPECT_EQ(FalhasDoPythonDbf(deixadas), "");
}

}  // namespace
}  // namespace zelt
