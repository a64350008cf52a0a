// apps/nfce/livro_nfce.cpp
#include "apps/nfce/livro_nfce.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/conciliacao.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// Read in both directions, by TextoDoEstado and EstadoDoTexto. The texts are what the ESTADO
// column stores, so a changed text no longer matches the rows already written. The size must
// follow the list: an entry left unfilled would hold a null text, which EstadoDoTexto would then
// compare with.
constexpr std::array<std::pair<TEstadoNumero, const char*>, 12> kEstados = {{
    {TEstadoNumero::Registrado, "registrado"},
    {TEstadoNumero::Contingencia, "contingencia"},
    {TEstadoNumero::Autorizado, "autorizado"},
    {TEstadoNumero::Denegado, "denegado"},
    {TEstadoNumero::ARegularizar, "a_regularizar"},
    {TEstadoNumero::Substituido, "substituido"},
    {TEstadoNumero::Inutilizado, "inutilizado"},
    {TEstadoNumero::Cancelado, "cancelado"},
    {TEstadoNumero::Devolvido, "devolvido"},
    {TEstadoNumero::AInutilizar, "a_inutilizar"},
    {TEstadoNumero::OutraNFCe, "outra_nfce"},
    {TEstadoNumero::Reservado, "reservado"},
}};

// The index of the states, led by the state: the queries by state (the open numbers of one
// numbering above all, asked before every number is taken) read only the rows in that state,
// however many numbers the ledger holds.
#define LIVRO_INDICE_DOS_ESTADOS "ESTADO, CNPJ, MODELO, SERIE, AMBIENTE, NNF"

// The UNIQUE columns give each number of a numbering one row, and they are the conflict target the
// upserts below name, so the two must stay the same. CHAVE has a plain index: nothing here stops
// two rows from carrying one key, hence the ORDER BY ID DESC in the reads by key. An upsert keeps
// the row's ID, so IDs follow the order in which numbers first entered.
constexpr std::string_view kCriaLivro =
    "CREATE TABLE IF NOT EXISTS NFCE_LIVRO (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
    "CNPJ VARCHAR(14) NOT NULL, MODELO SMALLINT NOT NULL, SERIE INTEGER NOT NULL, "
    "AMBIENTE SMALLINT NOT NULL, NNF INTEGER NOT NULL, CHAVE VARCHAR(44) NOT NULL, "
    "ESTADO VARCHAR(20) NOT NULL, ID_NOTA INTEGER, MOTIVO VARCHAR(5000), "
    "ATUALIZADO TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
    "UNIQUE (CNPJ, MODELO, SERIE, AMBIENTE, NNF));"
    "CREATE INDEX IF NOT EXISTS ix_livro_chave ON NFCE_LIVRO(CHAVE);"
    "CREATE INDEX IF NOT EXISTS ix_livro_estado ON NFCE_LIVRO(" LIVRO_INDICE_DOS_ESTADOS ");";

// A ledger of an earlier version had the index of the states on ESTADO alone: a query of one
// numbering's open numbers was then planned on the numbering's unique index, which reads every
// number the till ever used.
constexpr std::string_view kRefazIndiceDosEstados =
    "DROP INDEX IF EXISTS ix_livro_estado;"
    "CREATE INDEX ix_livro_estado ON NFCE_LIVRO(" LIVRO_INDICE_DOS_ESTADOS ");";

// Lets the reading functions answer for a store that has no ledger yet without creating one.
// ESTADO is part of the first CREATE, so its presence stands for the table's.
bool TemLivro(TSqlConexao& conexao) { return conexao.ColunaExiste(kTabelaLivro, "ESTADO"); }

// 0 without the index.
int ColunasDoIndiceDosEstados(TSqlConexao& conexao) {
  TSqlComando q = conexao.Preparar("SELECT COUNT(*) FROM pragma_index_info('ix_livro_estado')");
  return q.Proximo() ? static_cast<int>(q.Inteiro(0)) : 0;
}

// A field that does not read as a number becomes 0. substr throws when pos lies beyond the end of
// the key, so callers check the key with EhChaveDeAcesso first.
int Campo(const std::string& chave, std::size_t pos, std::size_t tamanho) {
  return static_cast<int>(LerInteiroDef(chave.substr(pos, tamanho), 0));
}

// A row of the ledger, into a statement that names its columns: the numbering and the number as
// the key carries them. Key layout: cUF(2) AAMM(4) CNPJ(14) mod(2) serie(3) nNF(9) tpEmis(1)
// cNF(8) cDV(1).
void LigarNumero(TSqlComando& q, const std::string& chave, int ambiente, TEstadoNumero estado,
                 std::int64_t idNota, const std::string& motivo) {
  // The offsets are the running sums of the layout's widths: 2+4 = 6 for the CNPJ, then 20, 22 and
  // 25. A key with "65001000001234" from position 20 gives MODELO 65, SERIE 1 and NNF 1234. The
  // CNPJ stays text, so its leading zeros are kept.
  q.Bind("CNPJ", chave.substr(6, 14))
      .Bind("MODELO", Campo(chave, 20, 2))
      .Bind("SERIE", Campo(chave, 22, 3))
      .Bind("AMBIENTE", ambiente)
      .Bind("NNF", Campo(chave, 25, 9))
      .Bind("CHAVE", chave)
      .Bind("ESTADO", TextoDoEstado(estado))
      .Bind("ID_NOTA", idNota)
      .Bind("MOTIVO", motivo);
}

// The numbering's columns of a statement that names them.
TSqlComando& LigarSerie(TSqlComando& q, const TSerieNFCe& serie) {
  // Returns the statement so that callers go on chaining their own values. The CNPJ must already
  // be in the key's bare form, as SerieDoEmitente makes it, or no row matches.
  return q.Bind("CNPJ", serie.CNPJ)
      .Bind("MODELO", serie.Modelo)
      .Bind("SERIE", serie.Serie)
      .Bind("AMBIENTE", serie.Ambiente);
}

}  // namespace

// A value outside the table is written as "registrado", a state that counts as used and as open,
// so such a number is not handed out again.
const char* TextoDoEstado(TEstadoNumero e) {
  for (const auto& [estado, texto] : kEstados)
    if (estado == e) return texto;
  return "registrado";
}

// Exact match, with no trimming or change of case. An unknown text gives nullopt and leaves the
// choice to the caller; fNumeroDaChave takes it as Registrado.
std::optional<TEstadoNumero> EstadoDoTexto(std::string_view texto) {
  for (const auto& [estado, t] : kEstados)
    if (texto == t) return estado;
  return std::nullopt;
}

// Brings a CNPJ as typed to the form LigarNumero cuts from the key: "11.222.333/0001-81" becomes
// "11222333000181". Letters are kept, in upper case. The length is not checked.
TSerieNFCe SerieDoEmitente(std::string_view cnpj, int modelo, int serie, int ambiente) {
  TSerieNFCe s;
  for (const char c : cnpj)
    if (std::isalnum(static_cast<unsigned char>(c)))
      s.CNPJ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  s.Modelo = modelo;
  s.Serie = serie;
  s.Ambiente = ambiente;
  return s;
}

// Called by the writers before they touch the ledger, and harmless to repeat: once the table, the
// index and the columns are in place it changes nothing.
void pGaranteLivro(TSqlConexao& conexao) {
  // The statements only create what is missing: a ledger of an earlier version gets the
  // index of the open numbers too, and the columns naming each document's sale and till.
  const int indice = TemLivro(conexao) ? ColunasDoIndiceDosEstados(conexao) : 0;
  // 0 means either no table or a table without the index; IF NOT EXISTS lets one script serve
  // both. A ledger whose index already has all its columns goes through neither branch.
  if (indice == 0) conexao.Executar(kCriaLivro);
  if (indice == 1) conexao.Executar(kRefazIndiceDosEstados);
  // These columns are not in kCriaLivro, so a new ledger gets them here as well. They are added in
  // this order, which fNumerosReservados relies on, and rows already there hold NULL in them,
  // hence the IFNULL in the reads.
  for (const char* coluna : {"VENDA", "CAIXA", "PROVA", "ARQUIVO_ATRAS"})
    if (!conexao.ColunaExiste(kTabelaLivro, coluna))
      conexao.Executar(std::string("ALTER TABLE NFCE_LIVRO ADD COLUMN ") + coluna + " TEXT");
}

// Names the sale and the till of a document already in the ledger. It inserts nothing: with no row
// for the key, the update changes no row and raises nothing, so the number has to be registered or
// reserved first.
void pLivroIdentifica(TSqlConexao& conexao, const std::string& chave, const std::string& venda,
                      const std::string& caixa) {
  pGaranteLivro(conexao);
  TSqlComando q = conexao.Preparar(
      "UPDATE NFCE_LIVRO SET VENDA = :VENDA, CAIXA = :CAIXA WHERE CHAVE = :CHAVE");
  q.Bind("VENDA", venda).Bind("CAIXA", caixa).Bind("CHAVE", chave).Executar();
}

namespace {
void GaranteContaDoCaixa(TSqlConexao& conexao) {
  conexao.Executar(
      "CREATE TABLE IF NOT EXISTS NFCE_CAIXA (CAIXA VARCHAR(16) PRIMARY KEY, "
      "DOCUMENTOS INTEGER NOT NULL)");
}
}  // namespace

// -1 means no count was ever kept for this till, which differs from a stored 0, a value
// pDefineDocumentosDoCaixa can write.
std::int64_t fDocumentosDoCaixa(TSqlConexao& conexao, const std::string& caixa) {
  if (!conexao.ColunaExiste("NFCE_CAIXA", "DOCUMENTOS")) return -1;
  TSqlComando q = conexao.Preparar("SELECT DOCUMENTOS FROM NFCE_CAIXA WHERE CAIXA = :CAIXA");
  q.Bind("CAIXA", caixa);
  return q.Proximo() ? q.Inteiro(0) : -1;
}

// Adds one document and returns the new count. The first call for a till inserts 1; later ones
// take the conflict branch and add 1 to the stored value. The two-argument MIN holds the count at
// kMaiorContagemDeDocumentos, so at the top another document leaves it unchanged.
std::int64_t pContaDocumentoDoCaixa(TSqlConexao& conexao, const std::string& caixa) {
  GaranteContaDoCaixa(conexao);
  TSqlComando q = conexao.Preparar(
      "INSERT INTO NFCE_CAIXA (CAIXA, DOCUMENTOS) VALUES (:CAIXA, 1) "
      "ON CONFLICT (CAIXA) DO UPDATE SET DOCUMENTOS = MIN(DOCUMENTOS + 1, :MAIOR)");
  q.Bind("CAIXA", caixa).Bind("MAIOR", static_cast<std::int64_t>(kMaiorContagemDeDocumentos)).Executar();
  return fDocumentosDoCaixa(conexao, caixa);
}

// Replaces the till's count whatever it was, so it can also lower it. A negative n is stored as 0.
void pDefineDocumentosDoCaixa(TSqlConexao& conexao, const std::string& caixa, std::int64_t n) {
  GaranteContaDoCaixa(conexao);
  TSqlComando q = conexao.Preparar(
      "INSERT INTO NFCE_CAIXA (CAIXA, DOCUMENTOS) VALUES (:CAIXA, :N) "
      "ON CONFLICT (CAIXA) DO UPDATE SET DOCUMENTOS = excluded.DOCUMENTOS");
  // Counted to its top and kept there, as the count beside the documents.
  q.Bind("CAIXA", caixa).Bind("N", std::clamp<std::int64_t>(n, 0, kMaiorContagemDeDocumentos)).Executar();
}

// Returns 1 or 2 as the document's tpAmb says, and 0 when the file cannot be opened, the tag is
// not within the first 8192 bytes or its value is another. O_NOFOLLOW refuses a path whose last
// part is a symbolic link.
int AmbienteDoArquivo(const std::filesystem::path& arquivo) {
  // tpAmb lies in the identification, within the document's first kilobytes (an nfeProc's
  // too: its NFe comes first).
  const int fd = AbrirArquivoRegular(arquivo, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return 0;
  char inicio[8192];
  std::size_t lidos = 0;
  // One read may bring fewer bytes than asked, so it is repeated until the buffer is full or the
  // file ends. An interrupted call is tried again; another error ends the loop and the search goes
  // on with what was read.
  while (lidos < sizeof inicio) {
    const ssize_t n = ::read(fd, inicio + lidos, sizeof inicio - lidos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  (void)::close(fd);  // read only: nothing to lose
  const std::string_view texto(inicio, lidos);
  const std::size_t p = texto.find("<tpAmb>");
  // "<tpAmb>" has 7 characters, so the digit is at p + 7 and must lie inside the text. In a full
  // buffer a tag at 8184 still has its digit, at 8191; one at 8185 does not, and the answer is 0.
  if (p == std::string_view::npos || p + 8 > texto.size()) return 0;
  const char c = texto[p + 7];
  return c == '1' ? 1 : c == '2' ? 2 : 0;
}

// Enters into the ledger the notes of the store whose key it does not hold yet, and returns how
// many rows went in. Notes are read newest first and inserted with OR IGNORE, so when two notes
// share one number the newer one keeps it. Running it again adds nothing for keys already entered.
int pPreencheLivroDasNotas(
    TSqlConexao& conexao, int ambientePadrao,
    const std::function<int(const std::string& chave)>& ambienteDoDocumento) {
  pGaranteLivro(conexao);
  // The columns an older store may lack are read as empty.
  const auto coluna = [&](const char* nome) {
    return conexao.ColunaExiste("nota", nome) ? std::string("IFNULL(") + nome + ", '')"
                                              : std::string("''");
  };
  const std::string sql =
      "SELECT ID, CHAVE_ACESSO, IFNULL(OFF_LINE, ''), IFNULL(CANCELADA, 0), "
      "IFNULL(PROTOCOLO_EMISSAO, ''), IFNULL(PROTOCOLO_CANCELAMENTO, ''), " +
      coluna("CHAVE_CONTINGENCIA") +
      " FROM nota WHERE IFNULL(CHAVE_ACESSO, '') <> '' AND NOT EXISTS (SELECT 1 "
      "FROM NFCE_LIVRO l WHERE l.CHAVE = TRIM(nota.CHAVE_ACESSO)) ORDER BY ID DESC";
  // The caller's transaction when it has one (the store's version is recorded in it).
  std::optional<TSqlTransacao> transacao;
  // SQLite refuses a BEGIN inside an open transaction, so one is opened only when the caller has
  // none. For the same reason the Commit at the end touches only the transaction opened here; the
  // caller's stays open.
  if (!conexao.EmTransacao()) transacao.emplace(conexao);
  TSqlComando notas = conexao.Preparar(sql);
  TSqlComando entra = conexao.Preparar(
      "INSERT OR IGNORE INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, "
      "ID_NOTA, MOTIVO) VALUES (:CNPJ, :MODELO, :SERIE, :AMBIENTE, :NNF, :CHAVE, :ESTADO, "
      ":ID_NOTA, :MOTIVO)");
  int entrados = 0;
  while (notas.Proximo()) {
    const std::string chave = Trim(notas.Texto(1));
    // Must come before chave[34] and LigarNumero, which read the key by position.
    if (!EhChaveDeAcesso(chave)) continue;
    const bool pendente = Trim(notas.Texto(2)) == "1";
    const std::int64_t cancelada = notas.Inteiro(3);
    const bool autorizacao = !Trim(notas.Texto(4)).empty();
    const bool protocoloCancelamento = !Trim(notas.Texto(5)).empty();
    const bool substituta = !Trim(notas.Texto(6)).empty();
    TEstadoNumero estado = TEstadoNumero::Autorizado;
    // CANCELADA chooses the state and the protocols refine value 1. A cancellation protocol
    // without an authorization one means the number was voided, tested first; otherwise a
    // contingency key marks a substituted note, and the rest are plain cancellations. So a note
    // with 1, both protocols and no contingency key enters as Cancelado.
    switch (cancelada) {
      case 1:
        estado = !autorizacao && protocoloCancelamento ? TEstadoNumero::Inutilizado
                 : substituta                          ? TEstadoNumero::Substituido
                                                       : TEstadoNumero::Cancelado;
        break;
      case 2: estado = TEstadoNumero::Denegado; break;
      case 3: estado = TEstadoNumero::ARegularizar; break;
      case 4: estado = TEstadoNumero::AInutilizar; break;
      default:
        // OFF_LINE "1" marks a note still pending, and position 34 of the key, tpEmis, tells the
        // two kinds apart: '9' is offline contingency. A note that is not pending keeps the
        // Autorizado set above.
        if (pendente)
          estado = chave[34] == '9' ? TEstadoNumero::Contingencia : TEstadoNumero::Registrado;
        break;
    }
    // The callback may be empty, and an answer other than 1 or 2, such as the 0 of
    // AmbienteDoArquivo, gives way to the default. The environment is part of the numbering, so it
    // decides under which series the number is found later.
    int ambiente = ambienteDoDocumento ? ambienteDoDocumento(chave) : 0;
    if (ambiente != 1 && ambiente != 2) ambiente = ambientePadrao;
    const std::int64_t id = notas.Inteiro(0);
    entra.Reiniciar();
    LigarNumero(entra, chave, ambiente, estado, id,
                "Número da nota " + std::to_string(id) +
                    ", registrado no livro na atualização do banco de dados.");
    // A row dropped by OR IGNORE adds 0, so the total counts real insertions.
    entrados += entra.Executar();
  }
  if (transacao) transacao->Commit();
  return entrados;
}

// The last number taken in this numbering, from the ledger and the number file together. The
// higher of the two wins, so neither one lagging behind brings a used number back. Without a
// ledger the file's number is the answer.
int fUltimoNumeroUsado(TSqlConexao& conexao, const TSerieNFCe& serie, int doArquivo,
                       int marcaDoCaixa) {
  if (!TemLivro(conexao)) return doArquivo;
  const auto ligar = [&](TSqlComando& q) {
    LigarSerie(q, serie).Bind("DEVOLVIDO", TextoDoEstado(TEstadoNumero::Devolvido));
  };
  // From the top of the numbering's index down to its first number not given back: a few
  // rows, however many numbers the till has used.
  TSqlComando usado = conexao.Preparar(
      "SELECT NNF FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND "
      "SERIE = :SERIE AND AMBIENTE = :AMBIENTE AND ESTADO <> :DEVOLVIDO ORDER BY NNF DESC LIMIT 1");
  ligar(usado);
  // 0 when the numbering has no used number. Reserved numbers count as used, since only Devolvido
  // is left out.
  const int ultimo = usado.Proximo() && !usado.Nulo(0) ? static_cast<int>(usado.Inteiro(0)) : 0;
  // With 120 the last used number, 121 given back, and both file and mark at 121, the answer is
  // 120 and 121 can be taken again. If the mark differs, or the ledger does not hold 121 as given
  // back, the file is believed and the answer is 121.
  if (doArquivo > ultimo && marcaDoCaixa == doArquivo) {
    // The file ahead of every used number, at a number this till gave back and still marked
    // as its own: its give-back was cut off.
    TSqlComando livre = conexao.Preparar(
        "SELECT 1 FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND SERIE = :SERIE "
        "AND AMBIENTE = :AMBIENTE AND ESTADO = :DEVOLVIDO AND NNF = :NNF");
    ligar(livre);
    livre.Bind("NNF", doArquivo);
    if (livre.Proximo()) return ultimo;
  }
  return std::max(ultimo, doArquivo);
}

// Writes the outcome of a number, replacing the key, state, note and reason of a row already
// there, whatever its state. CAIXA, PROVA, VENDA and ARQUIVO_ATRAS are not in the update, so what
// the reservation recorded stays with the number. An invalid key raises before anything is
// written.
void pLivroRegistra(TSqlConexao& conexao, const std::string& chave, int ambiente,
                    TEstadoNumero estado, std::int64_t idNota, const std::string& motivo) {
  if (!EhChaveDeAcesso(chave))
    throw EZeltException("Chave de acesso inválida para o livro de numeração: \"" + chave + "\"");
  pGaranteLivro(conexao);
  TSqlComando q = conexao.Preparar(
      "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, ID_NOTA, MOTIVO) "
      "VALUES (:CNPJ, :MODELO, :SERIE, :AMBIENTE, :NNF, :CHAVE, :ESTADO, :ID_NOTA, :MOTIVO) "
      "ON CONFLICT (CNPJ, MODELO, SERIE, AMBIENTE, NNF) DO UPDATE SET CHAVE = excluded.CHAVE, "
      "ESTADO = excluded.ESTADO, ID_NOTA = excluded.ID_NOTA, MOTIVO = excluded.MOTIVO, "
      "ATUALIZADO = CURRENT_TIMESTAMP");
  LigarNumero(q, chave, ambiente, estado, idNota, motivo);
  q.Executar();
}

// Takes a number before its document has a note. Unlike pLivroRegistra it may replace only a row
// given back, and it clears that row's old sale and note so the new reservation does not inherit
// them. The numbering and number bound are serie and nNF, not fields cut from the key.
void pLivroReserva(TSqlConexao& conexao, const TSerieNFCe& serie, int nNF,
                   const std::string& chave, const std::string& motivo, const std::string& caixa,
                   const std::string& prova, int arquivoAtras) {
  if (!EhChaveDeAcesso(chave))
    throw EZeltException("Chave de acesso inválida para o livro de numeração: \"" + chave + "\"");
  pGaranteLivro(conexao);
  TSqlTransacao transacao(conexao);
  TSqlComando q = conexao.Preparar(
      "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, ID_NOTA, MOTIVO, "
      "CAIXA, PROVA, ARQUIVO_ATRAS) VALUES (:CNPJ, :MODELO, :SERIE, :AMBIENTE, :NNF, :CHAVE, "
      ":ESTADO, NULL, :MOTIVO, :CAIXA, :PROVA, :ARQUIVO_ATRAS) "
      "ON CONFLICT (CNPJ, MODELO, SERIE, AMBIENTE, NNF) DO UPDATE SET CHAVE = excluded.CHAVE, "
      "ESTADO = excluded.ESTADO, ID_NOTA = NULL, MOTIVO = excluded.MOTIVO, "
      "CAIXA = excluded.CAIXA, PROVA = excluded.PROVA, VENDA = NULL, "
      "ARQUIVO_ATRAS = excluded.ARQUIVO_ATRAS, "
      "ATUALIZADO = CURRENT_TIMESTAMP WHERE NFCE_LIVRO.ESTADO = :DEVOLVIDO");
  // Absent values are stored as NULL, the same as in rows older than these columns, so the reads
  // need one IFNULL for both cases.
  if (arquivoAtras > 0) {
    q.Bind("ARQUIVO_ATRAS", arquivoAtras);
  } else {
    q.BindNulo("ARQUIVO_ATRAS");
  }
  if (caixa.empty()) {
    q.BindNulo("CAIXA");
  } else {
    q.Bind("CAIXA", caixa);
  }
  if (prova.empty()) {
    q.BindNulo("PROVA");
  } else {
    q.Bind("PROVA", prova);
  }
  LigarSerie(q, serie)
      .Bind("NNF", nNF)
      .Bind("CHAVE", chave)
      .Bind("ESTADO", TextoDoEstado(TEstadoNumero::Reservado))
      .Bind("MOTIVO", motivo)
      .Bind("DEVOLVIDO", TextoDoEstado(TEstadoNumero::Devolvido));
  // A number the ledger holds used is never reserved again.
  if (q.Executar() == 0)
    throw EZeltException("O número " + std::to_string(nNF) +
                         " de NFC-e já está no livro de numeração deste caixa.");
  transacao.Commit();
}

// Reads back what pLivroReserva stored under arquivoAtras. 0 covers no ledger, no column, no row
// and a NULL alike.
int fArquivoAtrasNaReserva(TSqlConexao& conexao, const std::string& chave) {
  if (!TemLivro(conexao) || !conexao.ColunaExiste(kTabelaLivro, "ARQUIVO_ATRAS")) return 0;
  TSqlComando q = conexao.Preparar(
      "SELECT IFNULL(ARQUIVO_ATRAS, 0) FROM NFCE_LIVRO WHERE CHAVE = :CHAVE ORDER BY ID DESC LIMIT 1");
  q.Bind("CHAVE", chave);
  return q.Proximo() ? static_cast<int>(q.Inteiro(0)) : 0;
}

// The numbers of one numbering still in Reservado, lowest first. A number leaves this list as soon
// as pLivroRegistra or pLivroMuda gives it another state.
std::vector<TReservaAberta> fNumerosReservados(TSqlConexao& conexao, const TSerieNFCe& serie) {
  std::vector<TReservaAberta> r;
  if (!TemLivro(conexao)) return r;
  // pGaranteLivro adds CAIXA before PROVA, so finding PROVA is enough for both. Without them two
  // empty literals keep the positions read below.
  const bool colunas = conexao.ColunaExiste(kTabelaLivro, "PROVA");
  TSqlComando q = conexao.Preparar(
      std::string("SELECT NNF, CHAVE, ") +
      (colunas ? "IFNULL(CAIXA, ''), IFNULL(PROVA, '')" : "'', ''") +
      " FROM NFCE_LIVRO WHERE ESTADO = :RESERVADO AND CNPJ = :CNPJ AND MODELO = :MODELO AND "
      "SERIE = :SERIE AND AMBIENTE = :AMBIENTE ORDER BY NNF");
  LigarSerie(q, serie).Bind("RESERVADO", TextoDoEstado(TEstadoNumero::Reservado));
  while (q.Proximo())
    r.push_back({static_cast<int>(q.Inteiro(0)), q.Texto(1), q.Texto(2), q.Texto(3)});
  return r;
}

// An empty text does not tell a reservation made without proof from a key the ledger does not
// hold.
std::string fProvaDaReserva(TSqlConexao& conexao, const std::string& chave) {
  if (!conexao.ColunaExiste(kTabelaLivro, "PROVA")) return {};
  TSqlComando q = conexao.Preparar(
      "SELECT IFNULL(PROVA, '') FROM NFCE_LIVRO WHERE CHAVE = :CHAVE ORDER BY ID DESC LIMIT 1");
  q.Bind("CHAVE", chave);
  return q.Proximo() ? q.Texto(0) : std::string();
}

// Moves a number to another state by its key, without looking at the state it leaves. Returns the
// rows changed: 0 tells the caller that the ledger does not know the key. The note's ID and the
// reservation's columns are kept, while the earlier reason is overwritten.
int pLivroMuda(TSqlConexao& conexao, const std::string& chave, TEstadoNumero estado,
               const std::string& motivo) {
  if (!TemLivro(conexao)) return 0;
  TSqlComando q = conexao.Preparar(
      "UPDATE NFCE_LIVRO SET ESTADO = :ESTADO, MOTIVO = :MOTIVO, ATUALIZADO = CURRENT_TIMESTAMP "
      "WHERE CHAVE = :CHAVE");
  q.Bind("ESTADO", TextoDoEstado(estado)).Bind("MOTIVO", motivo).Bind("CHAVE", chave);
  return q.Executar();
}

// The newest row of that key, or nullopt without ledger or row.
std::optional<TNumeroDoLivro> fNumeroDaChave(TSqlConexao& conexao, const std::string& chave) {
  if (!TemLivro(conexao)) return std::nullopt;
  TSqlComando q = conexao.Preparar(
      std::string("SELECT ID, NNF, CHAVE, ESTADO, ID_NOTA, MOTIVO, ") +
      (conexao.ColunaExiste(kTabelaLivro, "CAIXA") ? "IFNULL(CAIXA, '')" : "''") +
      " FROM NFCE_LIVRO WHERE CHAVE = :CHAVE ORDER BY ID DESC");
  q.Bind("CHAVE", chave);
  if (!q.Proximo()) return std::nullopt;
  TNumeroDoLivro n;
  n.ID = q.Inteiro(0);
  n.NNF = static_cast<int>(q.Inteiro(1));
  n.CHAVE = q.Texto(2);
  // A state text this program does not know is read as Registrado, so the number is taken as used
  // rather than free.
  n.Estado = EstadoDoTexto(q.Texto(3)).value_or(TEstadoNumero::Registrado);
  n.IdNota = q.Inteiro(4);
  n.Motivo = q.Texto(5);
  n.Caixa = Trim(q.Texto(6));
  return n;
}

// Whether the number of key depois entered the ledger after that of antes, for the same sale. Both
// keys must be there, and a later number that was given back does not count.
bool fDepoisNoLivro(TSqlConexao& conexao, const std::string& antes, const std::string& depois,
                    const std::string& venda) {
  if (antes == depois) return false;
  const std::optional<TNumeroDoLivro> a = fNumeroDaChave(conexao, antes);
  const std::optional<TNumeroDoLivro> d = fNumeroDaChave(conexao, depois);
  if (!a || !d || d->ID <= a->ID || d->Estado == TEstadoNumero::Devolvido) return false;
  // Without the VENDA column the order alone decides. With it, a row that names no sale is
  // accepted too, since there is nothing to contradict the one asked about; only a different sale
  // gives false.
  if (!conexao.ColunaExiste(kTabelaLivro, "VENDA")) return true;
  TSqlComando q = conexao.Preparar("SELECT IFNULL(VENDA, '') FROM NFCE_LIVRO WHERE ID = :ID");
  q.Bind("ID", d->ID);
  const std::string daLinha = q.Proximo() ? Trim(q.Texto(0)) : std::string();
  return daLinha.empty() || daLinha == Trim(venda);
}

namespace {

// The shared query of the two functions below. With livreConta the state test is passed over and a
// row in any state answers true; without it a row given back does not count. For a number in
// Devolvido, fNumeroNoLivro says true and fNumeroUsadoNoLivro false.
bool NumeroNoLivro(TSqlConexao& conexao, const TSerieNFCe& serie, int nNF, bool livreConta) {
  if (!TemLivro(conexao)) return false;
  TSqlComando q = conexao.Preparar(
      "SELECT 1 FROM NFCE_LIVRO WHERE CNPJ = :CNPJ AND MODELO = :MODELO AND SERIE = :SERIE AND "
      "AMBIENTE = :AMBIENTE AND NNF = :NNF AND (:LIVRE = 1 OR ESTADO <> :DEVOLVIDO)");
  LigarSerie(q, serie)
      .Bind("NNF", nNF)
      .Bind("LIVRE", livreConta ? 1 : 0)
      .Bind("DEVOLVIDO", TextoDoEstado(TEstadoNumero::Devolvido));
  return q.Proximo();
}

}  // namespace

bool fNumeroNoLivro(TSqlConexao& conexao, const TSerieNFCe& serie, int nNF) {
  return NumeroNoLivro(conexao, serie, nNF, true);
}

bool fNumeroUsadoNoLivro(TSqlConexao& conexao, const TSerieNFCe& serie, int nNF) {
  return NumeroNoLivro(conexao, serie, nNF, false);
}

// Counts over all numberings the numbers whose outcome is still owed. Reservado is not among them;
// fNumerosReservados lists those. The index led by ESTADO serves this query too.
int fContaNumerosAbertos(TSqlConexao& conexao) {
  if (!TemLivro(conexao)) return 0;
  TSqlComando q = conexao.Preparar(
      "SELECT COUNT(*) FROM NFCE_LIVRO WHERE ESTADO IN (:A, :B, :C, :D)");
  q.Bind("A", TextoDoEstado(TEstadoNumero::Registrado))
      .Bind("B", TextoDoEstado(TEstadoNumero::Contingencia))
      .Bind("C", TextoDoEstado(TEstadoNumero::ARegularizar))
      .Bind("D", TextoDoEstado(TEstadoNumero::AInutilizar));
  return q.Proximo() ? static_cast<int>(q.Inteiro(0)) : 0;
}

}  // namespace zelt::nfce
