// platform/sql/sql_conexao.cpp
// SQLite edge: every result code is checked where it is returned and turned once into
// EZeltSqlException, whose text names the file and keeps SQLite's own message.
#include "platform/sql/sql_conexao.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <utility>

#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

bool IgualAscii(std::string_view a, std::string_view b) { return MaiusculasAscii(a) == MaiusculasAscii(b); }

// The user's words for the causes a shop meets: the file is gone, someone else holds it, or it
// is no database (damaged, or another kind of file).
std::string Causa(int codigo) {
  switch (codigo & 0xFF) {
    case SQLITE_FULL: return "Disco cheio ao gravar o banco de dados";
    case SQLITE_CANTOPEN: return "Banco de dados não encontrado ou inacessível";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "Banco de dados bloqueado por outro processo";
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return "Banco de dados corrompido ou inválido";
    case SQLITE_READONLY: return "Banco de dados somente leitura";
    default: return "Erro no banco de dados";
  }
}

// Makes the file owner-only when this process owns it and others may read it; true when the file
// is owner-only afterwards. By path, not through a descriptor of our own: closing one would drop
// the POSIX locks SQLite holds on the same file for the other connections of this process.
bool RestringirAoDono(const std::string& arquivo) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 077) == 0) return true;
  return st.st_uid == ::geteuid() && ::chmod(arquivo.c_str(), 0600) == 0;
}

// SQLite reports a disk that filled while it wrote its journal or shared memory as an I/O
// error; the user is told what to put right.
std::string Causa(int codigo, const std::filesystem::path& arquivo) {
  const int base = codigo & 0xFF;
  if ((base == SQLITE_IOERR || base == SQLITE_CANTOPEN) &&
      DiscoCheio(arquivo.parent_path().empty() ? std::filesystem::path(".") : arquivo.parent_path()))
    return Causa(SQLITE_FULL);
  return Causa(codigo);
}

}  // namespace

// --- TSqlConexao ------------------------------------------------------------------------------

TSqlConexao::TSqlConexao(const std::filesystem::path& arquivo, const TSqlOpcoes& opcoes)
    : FArquivo(arquivo) {
  int flags = SQLITE_OPEN_READWRITE;  // never SQLITE_OPEN_CREATE: the install makes the file
#ifdef SQLITE_OPEN_EXRESCODE
  flags |= SQLITE_OPEN_EXRESCODE;
#endif
  // The store holds consumers' CPF and names. SQLite gives the -wal and -shm files it creates the
  // database file's mode, so the database file is narrowed before they can appear.
  const bool somenteDono = RestringirAoDono(arquivo.string());
  const int rc = sqlite3_open_v2(arquivo.c_str(), &FDb, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::string msg = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
    Fechar();
    throw EZeltSqlException(Causa(rc, FArquivo) + ": " + FArquivo.string() + " (" + msg + ")", rc);
  }
  try {
    // SQLite quietly opens a write-protected file read-only; the store must be writable.
    if (sqlite3_db_readonly(FDb, "main") == 1)
      throw EZeltSqlException(Causa(SQLITE_READONLY) + ": " + FArquivo.string() +
                                  " (attempt to write a readonly database)",
                              SQLITE_READONLY);
    const int rcBusy = sqlite3_busy_timeout(FDb, opcoes.EsperaOcupadoMs);
    if (rcBusy != SQLITE_OK) Falhar(rcBusy, "");
    // The first statement reads the file: a damaged or foreign file fails here.
    Executar("PRAGMA journal_mode=WAL");
    // FULL: in WAL mode each commit is synced before it returns. What a commit records (a sale
    // before its document leaves the machine, its protocol before its receipt) must survive a
    // power cut, not only a killed process: NORMAL syncs only at checkpoints.
    Executar("PRAGMA synchronous=FULL;"
             "PRAGMA locking_mode=NORMAL;"
             "PRAGMA cache_size=10000;"
             "PRAGMA foreign_keys=ON;");
    // Companions an earlier run left wider. Those of a database another user shares with us are
    // left as they are: narrowing them would lock that user out of the journal.
    if (somenteDono) {
      // SQLite names them after the database file's real path, symbolic links resolved.
      const char* base = sqlite3_db_filename(FDb, "main");
      if (base != nullptr && *base != '\0') {
        (void)RestringirAoDono(std::string(base) + "-wal");
        (void)RestringirAoDono(std::string(base) + "-shm");
      }
    }
  } catch (...) {
    Fechar();
    throw;
  }
}

TSqlConexao::~TSqlConexao() { Fechar(); }

TSqlConexao::TSqlConexao(TSqlConexao&& o) noexcept
    : FDb(std::exchange(o.FDb, nullptr)), FArquivo(std::move(o.FArquivo)) {}

TSqlConexao& TSqlConexao::operator=(TSqlConexao&& o) noexcept {
  if (this != &o) {
    Fechar();
    FDb = std::exchange(o.FDb, nullptr);
    FArquivo = std::move(o.FArquivo);
  }
  return *this;
}

void TSqlConexao::Fechar() noexcept {
  if (FDb == nullptr) return;
  // sqlite3_close_v2 defers the close until the last statement is finalized, so a statement
  // that outlives its connection by mistake cannot leave a dangling handle.
  (void)sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void TSqlConexao::Falhar(int codigo, std::string_view contexto) const {
  std::string texto = Causa(codigo, FArquivo) + ": " + FArquivo.string();
  if (!contexto.empty()) texto += " [" + std::string(contexto) + "]";
  texto += " (";
  texto += FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(codigo);
  texto += ")";
  throw EZeltSqlException(texto, FDb != nullptr ? sqlite3_extended_errcode(FDb) : codigo);
}

TSqlComando TSqlConexao::Preparar(std::string_view sql) { return TSqlComando(*this, sql); }

void TSqlConexao::Executar(std::string_view sql) {
  const std::string texto(sql);
  char* erro = nullptr;
  const int rc = sqlite3_exec(FDb, texto.c_str(), nullptr, nullptr, &erro);
  sqlite3_free(erro);  // the same text stays readable through sqlite3_errmsg
  if (rc != SQLITE_OK) Falhar(rc, texto);
}

bool TSqlConexao::ColunaExiste(std::string_view tabela, std::string_view coluna) {
  // The table-valued form of table_info takes the table name as a bound value.
  TSqlComando q(*this, "SELECT name FROM pragma_table_info(:TABELA)");
  q.Bind("TABELA", tabela);
  while (q.Proximo())
    if (IgualAscii(q.Texto(0), coluna)) return true;
  return false;
}

std::int64_t TSqlConexao::UltimoId() const { return sqlite3_last_insert_rowid(FDb); }
int TSqlConexao::Alteracoes() const { return sqlite3_changes(FDb); }
bool TSqlConexao::EmTransacao() const { return sqlite3_get_autocommit(FDb) == 0; }

std::string TSqlConexao::ModoJournal() {
  TSqlComando q(*this, "PRAGMA journal_mode");
  return q.Proximo() ? q.Texto(0) : std::string();
}

bool TSqlConexao::EmRede() const {
  struct statfs fs {};
  if (::statfs(FArquivo.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9P
    case 0x5346414FUL:  // AFS
    case 0x00C36400UL:  // Ceph
    case 0x65735546UL:  // FUSE (sshfs and the like)
      return true;
    default:
      return false;
  }
}

// --- TSqlComando ------------------------------------------------------------------------------

TSqlComando::TSqlComando(TSqlConexao& conexao, std::string_view sql) : FConexao(&conexao) {
  const int rc = sqlite3_prepare_v2(conexao.Handle(), sql.data(), static_cast<int>(sql.size()), &FStmt,
                                    nullptr);
  if (rc != SQLITE_OK) conexao.Falhar(rc, sql);
}

TSqlComando::~TSqlComando() { (void)sqlite3_finalize(FStmt); }  // its error is the last step's

TSqlComando::TSqlComando(TSqlComando&& o) noexcept
    : FConexao(o.FConexao), FStmt(std::exchange(o.FStmt, nullptr)) {}

TSqlComando& TSqlComando::operator=(TSqlComando&& o) noexcept {
  if (this != &o) {
    (void)sqlite3_finalize(FStmt);
    FConexao = o.FConexao;
    FStmt = std::exchange(o.FStmt, nullptr);
  }
  return *this;
}

void TSqlComando::Conferir(int rc, std::string_view contexto) const {
  if (rc != SQLITE_OK) FConexao->Falhar(rc, contexto);
}

int TSqlComando::Parametro(std::string_view nome) const {
  std::string chave(nome);
  if (chave.empty() || (chave[0] != ':' && chave[0] != '@' && chave[0] != '$')) chave.insert(0, 1, ':');
  const int i = sqlite3_bind_parameter_index(FStmt, chave.c_str());
  if (i == 0)
    throw EZeltSqlException("Parâmetro " + chave + " não existe no comando: " + sqlite3_sql(FStmt),
                            SQLITE_RANGE);
  return i;
}

TSqlComando& TSqlComando::Bind(std::string_view parametro, std::string_view texto) {
  Conferir(sqlite3_bind_text64(FStmt, Parametro(parametro), texto.data(), texto.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8),
           parametro);
  return *this;
}

TSqlComando& TSqlComando::Bind(std::string_view parametro, const char* texto) {
  return Bind(parametro, std::string_view(texto));
}

TSqlComando& TSqlComando::Bind(std::string_view parametro, const std::string& texto) {
  return Bind(parametro, std::string_view(texto));
}

TSqlComando& TSqlComando::Bind(std::string_view parametro, std::int64_t valor) {
  Conferir(sqlite3_bind_int64(FStmt, Parametro(parametro), valor), parametro);
  return *this;
}

TSqlComando& TSqlComando::Bind(std::string_view parametro, int valor) {
  return Bind(parametro, static_cast<std::int64_t>(valor));
}

TSqlComando& TSqlComando::Bind(std::string_view parametro, double valor) {
  Conferir(sqlite3_bind_double(FStmt, Parametro(parametro), valor), parametro);
  return *this;
}

TSqlComando& TSqlComando::Bind(std::string_view parametro, Currency valor) {
  return Bind(parametro, valor.ToDouble());
}

TSqlComando& TSqlComando::BindNulo(std::string_view parametro) {
  Conferir(sqlite3_bind_null(FStmt, Parametro(parametro)), parametro);
  return *this;
}

bool TSqlComando::Proximo() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset so that the statement can run again; the error text stays on the connection.
  (void)sqlite3_reset(FStmt);
  FConexao->Falhar(rc, sqlite3_sql(FStmt));
}

int TSqlComando::Executar() {
  while (Proximo()) {
  }
  return FConexao->Alteracoes();
}

void TSqlComando::Reiniciar() {
  // The result repeats the last step's error, which Proximo already raised.
  (void)sqlite3_reset(FStmt);
}

void TSqlComando::LimparParametros() { Conferir(sqlite3_clear_bindings(FStmt), "clear_bindings"); }

int TSqlComando::Colunas() const { return sqlite3_column_count(FStmt); }

std::string TSqlComando::NomeColuna(int coluna) const {
  const char* n = sqlite3_column_name(FStmt, coluna);
  return n != nullptr ? n : "";
}

int TSqlComando::IndiceColuna(std::string_view nome) const {
  const int n = Colunas();
  for (int i = 0; i < n; ++i)
    if (IgualAscii(NomeColuna(i), nome)) return i;
  throw EZeltSqlException("Coluna " + std::string(nome) + " não existe no resultado de: " + sqlite3_sql(FStmt),
                          SQLITE_RANGE);
}

bool TSqlComando::Nulo(int coluna) const { return sqlite3_column_type(FStmt, coluna) == SQLITE_NULL; }

std::string TSqlComando::Texto(int coluna) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, coluna));
  if (p == nullptr) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(FStmt, coluna)));
}

std::int64_t TSqlComando::Inteiro(int coluna) const { return sqlite3_column_int64(FStmt, coluna); }

double TSqlComando::Real(int coluna) const { return sqlite3_column_double(FStmt, coluna); }

Currency TSqlComando::ComoCurrency(int coluna) const {
  switch (sqlite3_column_type(FStmt, coluna)) {
    case SQLITE_NULL: return Currency();
    case SQLITE_INTEGER: return Currency::FromInt(Inteiro(coluna));
    case SQLITE_FLOAT: return Currency::FromDouble(Real(coluna));
    default: return Currency::FromString(Texto(coluna));
  }
}

// --- TSqlTransacao ----------------------------------------------------------------------------

TSqlTransacao::TSqlTransacao(TSqlConexao& conexao, TInicio inicio) : FConexao(conexao) {
  if (conexao.EmTransacao())
    throw EZeltSqlException("Transação já iniciada nesta conexão: " + conexao.Arquivo().string(), SQLITE_MISUSE);
  conexao.Executar(inicio == TInicio::Imediato ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

TSqlTransacao::~TSqlTransacao() {
  if (!FAberta) return;
  try {
    Rollback();
  } catch (...) {
    // A failed rollback leaves nothing to do here: SQLite rolls an open transaction back when
    // the connection closes, and a destructor must not throw.
  }
}

void TSqlTransacao::Commit() {
  if (!FAberta) throw EZeltSqlException("Transação já encerrada: " + FConexao.Arquivo().string(), SQLITE_MISUSE);
  FConexao.Executar("COMMIT");
  FAberta = false;
}

void TSqlTransacao::Rollback() {
  if (!FAberta) return;
  FAberta = false;
  // Some errors (a full disk, an interrupted statement) end the transaction themselves.
  if (FConexao.EmTransacao()) FConexao.Executar("ROLLBACK");
}

}  // namespace zelt
