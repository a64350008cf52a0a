// platform/sql/sql_conexao.hpp
// The local store's database access over the SQLite 3 C API: a connection to an existing
// database file, prepared statements with named parameters, and scoped transactions.
//
// Opening never creates: a missing file is an error, as is a file that SQLite cannot read as a
// database or one that opens read-only. Every connection runs with the same settings: WAL
// journal, synchronous FULL (a commit is on the disk when it returns, power cut or not), normal
// locking, a 30 s busy wait, a 10,000-page cache and foreign keys on. The store holds consumers' personal data: opening makes the database file
// and its -wal and -shm files owner-only (0600) when this process owns them (the companions
// only when the database file is owner-only itself); a file that cannot be narrowed is used
// as it is.
//
// Values never become SQL text: a statement is constant text with ":NAME" parameters and every
// value is bound. Executar(texto) takes constant statements only (DDL, PRAGMAs, scripts).
//
// Ownership. TSqlConexao owns the sqlite3 handle; TSqlComando owns its sqlite3_stmt and borrows
// the connection, which must outlive it. TSqlTransacao borrows the connection for one scope.
//
// Failures raise EZeltSqlException with a Portuguese text naming the database file and ending
// with SQLite's own message in parentheses; Codigo() is SQLite's extended result code.
//   TSqlConexao db("/opt/nfce/Base/NFCe.sqlite");
//   TSqlTransacao t(db);
//   TSqlComando ins = db.Preparar("INSERT INTO nota (NUMNF, OFF_LINE) VALUES (:NUMNF, :OFF)");
//   ins.Bind("NUMNF", "123").Bind("OFF", "0").Executar();
//   t.Commit();                        // leaving the scope without Commit rolls back
//   TSqlComando q = db.Preparar("SELECT NUMNF FROM nota WHERE ID = :ID");
//   q.Bind("ID", db.UltimoId());
//   while (q.Proximo()) q.Texto("NUMNF");   // "123"
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/currency.hpp"
#include "platform/core/exceptions.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace zelt {

// A failure of the local database. The text is for the user; Codigo() tells the cause
// (SQLite's extended result code: SQLITE_BUSY, SQLITE_CANTOPEN, SQLITE_NOTADB ...).
class EZeltSqlException : public EZeltException {
 public:
  EZeltSqlException(const std::string& msg, int codigo) : EZeltException(msg), FCodigo(codigo) {}
  int Codigo() const { return FCodigo; }

 private:
  int FCodigo;
};

struct TSqlOpcoes {
  int EsperaOcupadoMs = 30000;  // busy_timeout: how long a statement waits for another writer
};

class TSqlComando;

class TSqlConexao {
 public:
  // Opens an existing database for reading and writing and applies the connection settings.
  // Raises when the file is missing, read-only, locked beyond the busy wait, or no database.
  explicit TSqlConexao(const std::filesystem::path& arquivo, const TSqlOpcoes& opcoes = {});
  ~TSqlConexao();
  TSqlConexao(TSqlConexao&& o) noexcept;
  TSqlConexao& operator=(TSqlConexao&& o) noexcept;
  TSqlConexao(const TSqlConexao&) = delete;
  TSqlConexao& operator=(const TSqlConexao&) = delete;

  // A statement of constant text with ":NAME" parameters.
  TSqlComando Preparar(std::string_view sql);
  // Runs constant text (one or more statements, no parameters, rows discarded).
  void Executar(std::string_view sql);

  // True when the table has the column; names compare without regard to ASCII case.
  bool ColunaExiste(std::string_view tabela, std::string_view coluna);
  std::int64_t UltimoId() const;   // rowid of the last INSERT of this connection
  int Alteracoes() const;          // rows changed by the last statement
  bool EmTransacao() const;
  // The journal mode in force ("wal" unless the file system refused it).
  std::string ModoJournal();
  // True when the file lies on a network file system (NFS, SMB/CIFS ...), where WAL is unsafe.
  bool EmRede() const;

  const std::filesystem::path& Arquivo() const { return FArquivo; }
  sqlite3* Handle() const { return FDb; }

  // Raises the connection's last error as EZeltSqlException, with contexto leading the text.
  [[noreturn]] void Falhar(int codigo, std::string_view contexto) const;

 private:
  void Fechar() noexcept;
  sqlite3* FDb = nullptr;
  std::filesystem::path FArquivo;
};

// One prepared statement. Bind by parameter name (with or without the leading ':'); an unknown
// name raises. Read columns by position (0-based) or by name (ASCII case ignored).
class TSqlComando {
 public:
  TSqlComando(TSqlConexao& conexao, std::string_view sql);
  ~TSqlComando();
  TSqlComando(TSqlComando&& o) noexcept;
  TSqlComando& operator=(TSqlComando&& o) noexcept;
  TSqlComando(const TSqlComando&) = delete;
  TSqlComando& operator=(const TSqlComando&) = delete;

  TSqlComando& Bind(std::string_view parametro, std::string_view texto);  // TEXT
  TSqlComando& Bind(std::string_view parametro, const char* texto);       // TEXT
  TSqlComando& Bind(std::string_view parametro, const std::string& texto);  // TEXT
  TSqlComando& Bind(std::string_view parametro, std::int64_t valor);      // INTEGER
  TSqlComando& Bind(std::string_view parametro, int valor);               // INTEGER
  TSqlComando& Bind(std::string_view parametro, double valor);            // REAL
  TSqlComando& Bind(std::string_view parametro, Currency valor);          // REAL
  TSqlComando& BindNulo(std::string_view parametro);
  TSqlComando& Bind(std::string_view, bool) = delete;  // say "1"/"0" or 1/0

  // Steps once: true when a row is ready to read, false when the statement is done.
  bool Proximo();
  // Steps to the end (rows discarded); returns the rows changed.
  int Executar();
  // Back to the start for another run; bindings are kept until LimparParametros.
  void Reiniciar();
  void LimparParametros();

  int Colunas() const;
  std::string NomeColuna(int coluna) const;
  int IndiceColuna(std::string_view nome) const;  // raises for an unknown name

  bool Nulo(int coluna) const;
  std::string Texto(int coluna) const;           // NULL gives ""
  std::int64_t Inteiro(int coluna) const;        // NULL gives 0
  double Real(int coluna) const;                 // NULL gives 0
  // Exact for text and integers; a REAL is taken on its shortest decimal form. NULL gives 0.
  Currency ComoCurrency(int coluna) const;

  bool Nulo(std::string_view nome) const { return Nulo(IndiceColuna(nome)); }
  std::string Texto(std::string_view nome) const { return Texto(IndiceColuna(nome)); }
  std::int64_t Inteiro(std::string_view nome) const { return Inteiro(IndiceColuna(nome)); }
  double Real(std::string_view nome) const { return Real(IndiceColuna(nome)); }
  Currency ComoCurrency(std::string_view nome) const { return ComoCurrency(IndiceColuna(nome)); }

 private:
  int Parametro(std::string_view nome) const;
  void Conferir(int rc, std::string_view contexto) const;
  TSqlConexao* FConexao = nullptr;
  sqlite3_stmt* FStmt = nullptr;
};

// A transaction for one scope: Commit makes it last; leaving the scope any other way (an
// exception included) rolls it back. BEGIN IMMEDIATE by default, so a writer waits for the
// write lock at the start instead of failing halfway. Nested transactions are refused.
class TSqlTransacao {
 public:
  enum class TInicio { Imediato, Adiado };
  explicit TSqlTransacao(TSqlConexao& conexao, TInicio inicio = TInicio::Imediato);
  ~TSqlTransacao();
  TSqlTransacao(const TSqlTransacao&) = delete;
  TSqlTransacao& operator=(const TSqlTransacao&) = delete;

  void Commit();
  void Rollback();  // the same as leaving the scope

 private:
  TSqlConexao& FConexao;
  bool FAberta = true;
};

}  // namespace zelt
