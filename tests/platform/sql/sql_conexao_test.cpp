// tests/platform/sql/sql_conexao_test.cpp
// The store's database access: the connection settings, the refusals a shop meets (missing,
// locked, damaged, read-only file), values that travel only as bound parameters, and
// transactions that roll back on every way out but Commit.
#include "platform/sql/sql_conexao.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using teste::PastaDescartavel;

// The install's job, not the program's: a database file with the store's tables.
std::filesystem::path CriarBanco(const std::filesystem::path& arquivo) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    throw std::runtime_error("sqlite3_open_v2");
  const char* ddl =
      "CREATE TABLE nota (ID INTEGER PRIMARY KEY AUTOINCREMENT, NUMNF VARCHAR(9), OFF_LINE SMALLINT NOT NULL,"
      " RETORNO VARCHAR(5000), VALOR_CONTABIL NUMERIC(14,2) NOT NULL DEFAULT 0);"
      "CREATE TABLE forpag (NUMERO VARCHAR(10), PAGO DECIMAL(14,3), ID_NF TEXT);"
      "CREATE TRIGGER recusa BEFORE INSERT ON forpag WHEN NEW.NUMERO = 'RECUSAR'"
      " BEGIN SELECT RAISE(ABORT, 'pagamento recusado pelo gatilho'); END;";
  const int rc = sqlite3_exec(db, ddl, nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("ddl");
  return arquivo;
}

std::int64_t Contar(TSqlConexao& db, std::string_view tabela) {
  TSqlComando q = db.Preparar(std::string("SELECT COUNT(*) FROM ") + std::string(tabela));
  return q.Proximo() ? q.Inteiro(0) : -1;
}

std::string Pragma(TSqlConexao& db, const char* nome) {
  TSqlComando q = db.Preparar(std::string("PRAGMA ") + nome);
  return q.Proximo() ? q.Texto(0) : "";
}

TEST(TSqlConexao, AbreComAsDefinicoesDaLoja) {
  PastaDescartavel pasta("zelt_sql");
  TSqlConexao db(CriarBanco(pasta / "NFCe.sqlite"));
  EXPECT_EQ(db.ModoJournal(), "wal");
  EXPECT_EQ(Pragma(db, "busy_timeout"), "30000");
  EXPECT_EQ(Pragma(db, "synchronous"), "2");  // FULL: every commit synced
  EXPECT_EQ(Pragma(db, "locking_mode"), "normal");
  EXPECT_EQ(Pragma(db, "cache_size"), "10000");
  EXPECT_EQ(Pragma(db, "foreign_keys"), "1");
  EXPECT_FALSE(db.EmRede());
}

// Each refusal names the file and carries SQLite's own words.
TEST(TSqlConexao, RecusasNomeiamOArquivo) {
  PastaDescartavel pasta("zelt_sql");
  const auto ausente = pasta / "nao_existe.sqlite";
  const auto lixo = pasta / "lixo.sqlite";
  teste::GravarArquivo(lixo, std::string(4096, 'x'));
  const auto leitura = CriarBanco(pasta / "leitura.sqlite");
  ::chmod(leitura.c_str(), 0444);

  struct Caso {
    std::filesystem::path arquivo;
    int codigo;
    std::string causa, sqlite;
  };
  std::vector<Caso> casos = {
      {ausente, SQLITE_CANTOPEN, "Banco de dados não encontrado ou inacessível", "unable to open database file"},
      {lixo, SQLITE_NOTADB, "Banco de dados corrompido ou inválido", "file is not a database"},
  };
  if (::geteuid() != 0)  // root writes through any mode bits
    casos.push_back({leitura, SQLITE_READONLY, "Banco de dados somente leitura", "readonly"});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo.string());
    try {
      TSqlConexao db(c.arquivo);
      ADD_FAILURE() << "abriu";
    } catch (const EZeltSqlException& e) {
      const std::string msg = e.what();
      EXPECT_EQ(e.Codigo() & 0xFF, c.codigo);
      EXPECT_NE(msg.find(c.causa), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.arquivo.string()), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.sqlite), std::string::npos) << msg;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(ausente));  // opening never creates
}

TEST(TSqlConexao, BancoBloqueadoPorOutroEscritor) {
  PastaDescartavel pasta("zelt_sql");
  const auto arquivo = CriarBanco(pasta / "NFCe.sqlite");
  TSqlConexao a(arquivo);
  TSqlConexao b(arquivo, TSqlOpcoes{.EsperaOcupadoMs = 50});
  TSqlTransacao ta(a);
  a.Preparar("INSERT INTO nota (NUMNF, OFF_LINE) VALUES ('1', 0)").Executar();
  try {
    TSqlTransacao tb(b);
    ADD_FAILURE() << "dois escritores";
  } catch (const EZeltSqlException& e) {
    EXPECT_EQ(e.Codigo() & 0xFF, SQLITE_BUSY);
    EXPECT_NE(std::string(e.what()).find("bloqueado por outro processo"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("database is locked"), std::string::npos) << e.what();
  }
  ta.Commit();
  EXPECT_EQ(Contar(b, "nota"), 1);  // the reader sees the committed row once the lock is gone
}

// A value is data whatever it holds: quotes and statement text are stored as typed.
TEST(TSqlComando, ParametrosNomeados) {
  PastaDescartavel pasta("zelt_sql");
  TSqlConexao db(CriarBanco(pasta / "NFCe.sqlite"));
  const std::string hostil = "x'); DROP TABLE nota; --";
  TSqlComando ins = db.Preparar("INSERT INTO nota (NUMNF, OFF_LINE, RETORNO, VALOR_CONTABIL) "
                                "VALUES (:NUMNF, :OFF_LINE, :RETORNO, :VALOR)");
  ins.Bind(":NUMNF", "000000123").Bind("OFF_LINE", "1").Bind("RETORNO", hostil).Bind("VALOR", Currency::FromString("10.50"));
  EXPECT_EQ(ins.Executar(), 1);
  const std::int64_t id = db.UltimoId();
  ins.Reiniciar();
  ins.LimparParametros();
  ins.Bind("NUMNF", std::string("124")).Bind("OFF_LINE", 0).BindNulo("RETORNO").Bind("VALOR", 7.25);
  ins.Executar();

  TSqlComando q = db.Preparar("SELECT ID, NUMNF, OFF_LINE, RETORNO, VALOR_CONTABIL FROM nota WHERE ID >= :ID ORDER BY ID");
  q.Bind("ID", id);
  ASSERT_TRUE(q.Proximo());
  EXPECT_EQ(q.Texto("numnf"), "000000123");  // column names ignore ASCII case
  EXPECT_EQ(q.Inteiro("OFF_LINE"), 1);       // "1" bound as text, stored by the column's affinity
  EXPECT_EQ(q.Texto("RETORNO"), hostil);
  EXPECT_EQ(q.ComoCurrency("VALOR_CONTABIL"), Currency::FromString("10.5"));
  ASSERT_TRUE(q.Proximo());
  EXPECT_TRUE(q.Nulo("RETORNO"));
  EXPECT_EQ(q.Texto("RETORNO"), "");
  EXPECT_EQ(q.ComoCurrency(4), Currency::FromString("7.25"));
  EXPECT_FALSE(q.Proximo());
  EXPECT_EQ(Contar(db, "nota"), 2);

  EXPECT_THROW(ins.Bind("NAO_HA", 1), EZeltSqlException);
  EXPECT_THROW((void)q.IndiceColuna("NAO_HA"), EZeltSqlException);
  EXPECT_THROW(db.Preparar("SELECT * FROM tabela_que_nao_existe"), EZeltSqlException);
}

TEST(TSqlComando, CurrencyDeCadaTipoDeColuna) {
  PastaDescartavel pasta("zelt_sql");
  TSqlConexao db(CriarBanco(pasta / "NFCe.sqlite"));
  TSqlComando q = db.Preparar("SELECT 12, 10.005, '3.1415', NULL");
  ASSERT_TRUE(q.Proximo());
  EXPECT_EQ(q.ComoCurrency(0), Currency::FromInt(12));
  EXPECT_EQ(q.ComoCurrency(1), Currency::FromString("10.005"));
  EXPECT_EQ(q.ComoCurrency(2), Currency::FromString("3.1415"));
  EXPECT_EQ(q.ComoCurrency(3), Currency());
}

TEST(TSqlTransacao, DesfazEmQualquerSaidaSemCommit) {
  PastaDescartavel pasta("zelt_sql");
  TSqlConexao db(CriarBanco(pasta / "NFCe.sqlite"));
  auto inserir = [&](const char* numero) {
    db.Preparar("INSERT INTO nota (NUMNF, OFF_LINE) VALUES (:N, 0)").Bind("N", numero).Executar();
    db.Preparar("INSERT INTO forpag (NUMERO, PAGO) VALUES (:N, 1)").Bind("N", numero).Executar();
  };

  // An exception of the caller's own.
  try {
    TSqlTransacao t(db);
    inserir("1");
    throw std::runtime_error("falha no meio");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Contar(db, "nota"), 0);

  // A failure inside the database (a trigger refusing the second insert): its message reaches
  // the caller and the first insert is undone.
  try {
    TSqlTransacao t(db);
    inserir("RECUSAR");
    t.Commit();
    ADD_FAILURE() << "gatilho ignorado";
  } catch (const EZeltSqlException& e) {
    EXPECT_NE(std::string(e.what()).find("pagamento recusado pelo gatilho"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Contar(db, "nota"), 0);
  EXPECT_FALSE(db.EmTransacao());

  {
    TSqlTransacao t(db);
    inserir("2");
    EXPECT_THROW(TSqlTransacao{db}, EZeltSqlException);  // no nesting
    t.Commit();
    EXPECT_THROW(t.Commit(), EZeltSqlException);
  }
  EXPECT_EQ(Contar(db, "nota"), 1);
  EXPECT_EQ(Contar(db, "forpag"), 1);
}

// The store holds consumers' CPF and names: opening leaves the database file and its WAL
// companions to their owner, those an earlier connection left readable by all included, and
// through a symbolic link the files beside the real one.
TEST(TSqlConexao, ArquivosSoDoDono) {
  struct Caso {
    const char* nome;
    bool companheirosDeAntes;  // -wal and -shm already there, 0644, held open by another connection
    bool porLink;
  };
  const Caso casos[] = {
      {"banco 0644", false, false},
      {"banco, -wal e -shm 0644 de outra conexao", true, false},
      {"por um link simbolico, tudo 0644", true, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    PastaDescartavel pasta("zelt_sql");
    const auto arquivo = CriarBanco(pasta / "NFCe.sqlite");
    const std::string wal = arquivo.string() + "-wal", shm = arquivo.string() + "-shm";
    auto modo = [](const std::string& f) {
      struct stat st {};
      return ::stat(f.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    sqlite3* outra = nullptr;
    if (c.companheirosDeAntes) {
      ASSERT_EQ(sqlite3_open_v2(arquivo.c_str(), &outra, SQLITE_OPEN_READWRITE, nullptr),
                SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(outra, "PRAGMA journal_mode=WAL; INSERT INTO nota (NUMNF, OFF_LINE)"
                             " VALUES ('1', 0)", nullptr, nullptr, nullptr), SQLITE_OK);
      ASSERT_EQ(::chmod(wal.c_str(), 0644), 0);
      ASSERT_EQ(::chmod(shm.c_str(), 0644), 0);
    }
    ASSERT_EQ(::chmod(arquivo.c_str(), 0644), 0);
    std::filesystem::path aberto = arquivo;
    if (c.porLink) {
      std::filesystem::create_directory(pasta / "link");
      aberto = pasta / "link" / "NFCe.sqlite";
      std::filesystem::create_symlink(arquivo, aberto);
    }
    {
      TSqlConexao db(aberto);
      TSqlTransacao t(db);
      db.Preparar("INSERT INTO nota (NUMNF, OFF_LINE) VALUES ('2', 0)").Executar();
      t.Commit();
      EXPECT_EQ(Contar(db, "nota"), c.companheirosDeAntes ? 2 : 1);
      EXPECT_EQ(modo(arquivo), 0600);
      EXPECT_EQ(modo(wal), 0600);
      EXPECT_EQ(modo(shm), 0600);
    }
    sqlite3_close(outra);
  }
}

TEST(TSqlConexao, ColunaExiste) {
  PastaDescartavel pasta("zelt_sql");
  TSqlConexao db(CriarBanco(pasta / "NFCe.sqlite"));
  EXPECT_TRUE(db.ColunaExiste("nota", "VALOR_CONTABIL"));
  EXPECT_TRUE(db.ColunaExiste("NOTA", "valor_contabil"));
  EXPECT_FALSE(db.ColunaExiste("nota", "ID_NF"));
  EXPECT_TRUE(db.ColunaExiste("forpag", "ID_NF"));
  EXPECT_FALSE(db.ColunaExiste("nao_ha", "ID"));
  EXPECT_FALSE(db.ColunaExiste("nota); DROP TABLE nota; --", "ID"));  // a name is a value too
  EXPECT_TRUE(db.ColunaExiste("nota", "ID"));
}

}  // namespace
}  // namespace zelt
