// platform/dbf/dbf_tabela.hpp
// TDbfTabela: one open dBASE table (.DBF) with its memo file, as the shop's sales systems and
// the system's tools keep them.
//
// Formats. Read: the dBASE III/IV and FoxPro headers (0x03 without memo, 0x83 with a DBT memo,
// 0xF5 and 0x30 with an FPT memo, and their kin). Created: 0x03, or 0xF5 when a field is a memo.
// Fields C (up to 1,024 bytes created, 65,535 read), N and F (up to 19 digits), D (YYYYMMDD),
// L and M; other types are read as bytes only. The header is validated on open: the record
// count, header length and record length must agree with the fields and the file size.
//
// Text stays in the table's code page (the language-driver byte of the header, kept as found;
// CP850 when it names none). Texto/GravarTexto move bytes; the ...Utf8 forms convert.
//
// Sharing. Compartilhado lets other programs open the table shared at the same time; a
// change needs the record's lock or the file lock (TravarRegistro, TravarArquivo), and
// Acrescentar locks the new record. Exclusivo keeps every other open out. An open that another
// program's open excludes raises EZeltDbfCompartilhamento. Locks are open-file-description locks
// (travas_ofd.hpp); closing the table drops them.
//
// Position. Records are numbered from 1. Past the last record the table stands on the phantom
// record count + 1 (Eof, blank fields). Navigation (IrPrimeiro, IrUltimo, Pular) honours the
// controlling index, the filter and SET DELETED of the environment; Ir(n) goes to n regardless.
// A change to the current record is written when the table leaves it, on Commit and on close.
//
// Order of writes, which every change keeps so that a program killed between any two writes
// leaves the files right (TDbfTabela::TAlteracao in dbf_tabela.cpp holds it):
//   - an appended record reaches the file only once filled: its bytes (and the end mark), then
//     the header's count that makes it a record, then its index keys;
//   - a changed record: its keys, then its bytes; a memo's text in blocks no record on disk
//     points to, before the record that points to them, and on the disk (the memo file
//     synced, with its next free block) before the record is written; an open finds records
//     that point past the memo file's next free block (a power cut under an earlier order, or
//     another program's), keeps their blocks out of the way of new memos, and tells it; so
//     does an open's next memo write once the open saw another program write either file;
//   - every open index is marked before the first write of a change and unmarked after the last
//     (shared use: under the index lock throughout; a command of many records, IniciarLote,
//     marks each bag once, synced, and unmarks it after its records and pages are synced, its
//     keys checked against the records first when another program wrote the table meanwhile; keys
//     are written only into the file at the bag's name); an open that finds an index marked by
//     a program that is gone, or a writer's slot set that nobody holds, builds it again, cuts off a
//     record's bytes past the count, removes a dead pack's copy, and tells it in Avisos(); with
//     another program holding the table it cannot: the index is then not read (seeks read the
//     table), the tail stays, and Avisos() says so;
//   - a seek checks that the record it lands on carries the key sought;
//   - pack and zap mark the indexes first; pack writes the packed table under a work name and
//     renames it over the table once whole.
//
// Numbers are written rounded to the field's decimals, halves away from zero; a value that does
// not fit the width is refused (never written as asterisks).
//
// Failures raise EZeltDbfException naming the file (see dbf_erros.hpp).
//   auto t = TDbfTabela::Abrir("/dados/VENDA8", {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
//   for (t->IrPrimeiro(); !t->Eof(); t->Pular())
//     if (t->Bytes("NUMERO") == numero) itens.push_back(t->TextoUtf8("DESCPRIN"));
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/dbf/dbf_indice.hpp"
#include "platform/dbf/dbf_io.hpp"

namespace zelt {

class TDbfMemo;
class TDbfCdx;
class TDbfCdxTag;
struct TDbfDefinicaoTag;

struct TDbfCampo {
  std::string Nome;           // as in the header (ASCII, up to 10 characters)
  char Tipo = 'C';            // 'C', 'N', 'F', 'D', 'L', 'M'; other letters are read as bytes
  std::uint16_t Tamanho = 0;  // bytes in the record
  std::uint8_t Decimais = 0;
  std::uint32_t Deslocamento = 0;  // offset in the record (the deletion byte is at 0)
};

// A field by position (0-based) or by name (ASCII case ignored).
class TDbfRefCampo {
 public:
  TDbfRefCampo(std::size_t indice) : FIndice(indice) {}  // NOLINT: implicit on purpose
  TDbfRefCampo(int indice) : FIndice(static_cast<std::size_t>(indice < 0 ? -1 : indice)) {}  // NOLINT
  TDbfRefCampo(std::string_view nome) : FNome(nome), FPorNome(true) {}  // NOLINT
  TDbfRefCampo(const char* nome) : FNome(nome), FPorNome(true) {}       // NOLINT
  TDbfRefCampo(const std::string& nome) : FNome(nome), FPorNome(true) {}  // NOLINT

 private:
  friend class TDbfTabela;
  std::size_t FIndice = 0;
  std::string_view FNome;
  bool FPorNome = false;
};

// Settings shared by the tables of one program (its SET commands). Tables borrow it.
struct TDbfAmbiente {
  bool Deleted = false;  // SET DELETED ON: navigation skips records marked deleted
  bool Exact = false;    // SET EXACT ON: "=" on texts and seeks compare whole values
  // SET DATE: the order of day, month and year in DTOC and CTOD, with "yy" for the year
  // ("dd/mm/yy" is BRITISH, "mm/dd/yy" AMERICAN); SET CENTURY ON writes four digits.
  std::string FormatoData = "mm/dd/yy";
  bool Century = false;
  int Epoch = 1900;  // SET EPOCH: two-digit years fall in the 100 years from here
};

enum class TDbfModo { Compartilhado, Exclusivo };

// Something an open of a table found left by a program that died, and mended.
struct TDbfAviso {
  enum class TTipo {
    IndiceReconstruido,   // an index marked unfinished, built again from the table
    AcrescimoDescartado,  // a record's bytes past the count, never counted, cut off
    SobraDePackRemovida,  // the packed copy a dead pack left beside the table, removed
    IndiceNaoConferia,    // an index whose keys did not match the records, built again
    MemosSoltos,          // records pointing past the memo file's next free block, made safe
    // Found with another program holding the table, so not mended now:
    IndiceNaoUsado,       // an index marked unfinished: not read, the table read instead
    IndiceDivergente,     // a seek landed on a record without the key: not read any more
    CaudaMantida,         // a record's bytes past the count, left (another program may be appending)
  };
  TTipo Tipo;
  std::filesystem::path Arquivo;  // the file mended (the index, the table, the copy)
  std::filesystem::path Tabela;
  std::size_t MemosVazios = 0;  // MemosSoltos: texts not found whole, left empty (0: every memo kept)
  std::string Texto() const;  // one sentence in Portuguese, naming the file
};

struct TDbfOpcoes {
  TDbfModo Modo = TDbfModo::Compartilhado;
  bool SomenteLeitura = false;
  int PaginaCodigo = 0;      // 0: the language driver's page, CP850 when it names none
  bool FsyncNoCommit = true;  // Commit waits until the disk has the data
  const TDbfAmbiente* Ambiente = nullptr;  // borrowed; nullptr: SET DELETED OFF
  const TRelogio* Relogio = nullptr;       // date of last update; nullptr: the system clock
  // A table this user may only read (its file, its memo file or its index not writable by this
  // user, or on a read-only file system) opens read-only instead of being refused, when shared
  // (an exclusive open needs a write lock, and is refused as before); SomenteLeitura() tells.
  // For a program that can show a table it cannot change (Malvik's browse); a program that
  // must write keeps the refusal.
  bool LeituraSeNaoPodeGravar = false;
};

struct TDbfOpcoesCriacao {
  std::uint8_t DriverIdioma = 0x02;  // CP850
  bool Substituir = false;           // replace an existing table (and its memo file)
  // The kind of table: 0 dBASE/FoxPro (0x03, or 0xF5 with memos); 0x30 Visual FoxPro (memo
  // fields of 4 binary bytes, also fields I 4, T 8, Y 8 with 4 decimals and B 8; the 263-byte
  // backlink after the fields).
  std::uint8_t Versao = 0;
  // The kind that keeps a table of that header version what it is when it is built again.
  static std::uint8_t VersaoQueConserva(std::uint8_t versao) {
    return versao == 0x30 || versao == 0x31 || versao == 0x32 ? 0x30 : 0;
  }
  TDbfOpcoes Abertura{.Modo = TDbfModo::Exclusivo};  // how the new table stays open
};

class TDbfTabela {
 public:
  // Opens a table; the name may lack the extension (".DBF" is tried) and may differ in
  // letter case from the file's.
  static std::unique_ptr<TDbfTabela> Abrir(const std::filesystem::path& nome, const TDbfOpcoes& opcoes = {});
  // Creates a table (0x03, or 0xF5 with an FPT memo file when a field is a memo) and leaves it
  // open. Field rules: names of 1 to 10 letters, digits and "_", starting with a letter, no two
  // alike; C 1-1024; N and F 1-19 with no decimals below width 3, else at most width - 2 and 15;
  // D 8; L 1; M 10 (the width given for D, L and M is ignored). A memo file that another table
  // owns (TabelaDona) is never written: a new table with memos is then refused; replacing a
  // table removes the old memo file only when it was that table's and no other's. Neither the
  // table file nor its memo file may be a file of a table open in this program, under any name
  // or link (ExigirArquivoLivre). A new record's fields hold their type's empty value: blanks,
  // binary zeros for binary fields (a Visual FoxPro 4-byte memo pointer among them).
  static std::unique_ptr<TDbfTabela> Criar(const std::filesystem::path& nome, std::vector<TDbfCampo> campos,
                                           const TDbfOpcoesCriacao& opcoes = {});
  ~TDbfTabela();
  TDbfTabela(const TDbfTabela&) = delete;
  TDbfTabela& operator=(const TDbfTabela&) = delete;

  // Writes what is pending and closes; the destructor does the same but cannot report.
  void Fechar();
  // The files the table works on now: its data file, its memo file and its open index files.
  std::vector<std::filesystem::path> ArquivosEmUso() const;

  // --- header
  const std::filesystem::path& Arquivo() const { return FArquivo; }
  const std::filesystem::path& ArquivoMemo() const;  // empty when the table has none
  std::uint8_t Versao() const { return FVersao; }
  std::uint8_t DriverIdioma() const { return FDriverIdioma; }
  int PaginaCodigo() const { return FPaginaCodigo; }
  bool IndiceEstrutural() const { return (FIndicadores & 1) != 0; }  // header byte 28, bit 0
  TDateTime UltimaAtualizacao() const { return FUltimaAtualizacao; }
  std::uint16_t TamanhoCabecalho() const { return FTamanhoCabecalho; }
  std::uint16_t TamanhoRegistro() const { return FTamanhoRegistro; }
  TDbfModo Modo() const { return FModo; }
  bool SincronizaNoCommit() const { return FFsync; }
  bool SomenteLeitura() const { return FSomenteLeitura; }
  const std::vector<TDbfCampo>& Campos() const { return FCampos; }
  int IndiceCampo(std::string_view nome) const;  // -1 when the table has no such field
  const TDbfCampo& Campo(TDbfRefCampo campo) const;

  // --- count and position
  // RECCOUNT. Shared: read again from the header, as other programs append.
  std::uint32_t QuantidadeRegistros();
  std::uint32_t Registro() const { return FRegistro; }  // RECNO; count + 1 on the phantom record
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  void IrPrimeiro();
  void IrUltimo();
  void Ir(std::uint32_t registro);
  void Pular(std::int64_t quantos = 1);
  // Reads the count and the current record again and forgets records read ahead.
  void Atualizar();
  // Every record from 1 to the count, as in the file (deletion byte first), in natural
  // order, whatever the order, filter and SET DELETED; the position does not move.
  void PercorrerRegistros(const std::function<void(std::uint32_t, std::string_view)>& f);

  // --- values of the current record
  std::string_view Bytes(TDbfRefCampo campo) const;  // the field's bytes in the record
  bool Vazio(TDbfRefCampo campo) const;              // only blanks (a memo: no block)
  bool Excluido() const { return FBuffer[0] == '*'; }
  std::string Texto(TDbfRefCampo campo) const;       // the bytes, untrimmed, in the code page
  std::string TextoUtf8(TDbfRefCampo campo) const;
  // N and F (and the binary I, B, Y): as xBase reads them; blank or non-numeric text is 0.
  double Numero(TDbfRefCampo campo) const;
  // N and F, exactly as written (blank is 0); text that is no number raises.
  Currency ComoCurrency(TDbfRefCampo campo) const;
  TDateTime Data(TDbfRefCampo campo) const;          // D; blank or no valid date: unset (0)
  bool Logico(TDbfRefCampo campo) const;             // L: T, t, Y, y true; anything else false
  std::string Memo(TDbfRefCampo campo);              // M: the bytes, in the code page
  std::string MemoUtf8(TDbfRefCampo campo);
  // The whole record as in the file (deletion byte first).
  std::string_view BytesDoRegistro() const { return FBuffer; }
  // Every record as in the file, in record order, without moving (the pending change is
  // written first). For scans that build something from the whole table (an index); desde and
  // ate bound it to records from desde to ate (those the table has).
  void ParaCadaRegistro(const std::function<void(std::uint32_t, std::string_view)>& f, std::uint32_t desde = 1,
                        std::uint32_t ate = 0xFFFFFFFFu);

  // --- changes to the current record (a lock is needed in shared mode)
  void GravarTexto(TDbfRefCampo campo, std::string_view bytes);  // C (M too): blank-padded, cut at the width
  void GravarTextoUtf8(TDbfRefCampo campo, std::string_view texto);
  void GravarNumero(TDbfRefCampo campo, double valor);
  void GravarCurrency(TDbfRefCampo campo, Currency valor);
  void GravarData(TDbfRefCampo campo, TDateTime data);  // unset: blanks
  void GravarLogico(TDbfRefCampo campo, bool valor);
  void GravarMemo(TDbfRefCampo campo, std::string_view bytes);  // "" leaves the field without a block
  void GravarMemoUtf8(TDbfRefCampo campo, std::string_view texto);
  void GravarBytes(TDbfRefCampo campo, std::string_view bytes);  // any type, blank-padded, cut at the width
  void Excluir();
  void Recuperar();

  // APPEND BLANK: a new blank record at the end, made current and (shared) locked. false, with
  // nothing appended, when another program's file lock is in the way.
  bool Acrescentar();
  // Writes the pending record, and with FsyncNoCommit waits for the disk.
  void Commit();
  // ZAP and PACK: exclusive opens only.
  void Zap();
  void Pack();

  // What the open found and mended, for the user to be told: an index a dead program left
  // behind, built again; a record a dead append left half made, cut off; a dead pack's copy,
  // removed.
  const std::vector<TDbfAviso>& Avisos() const { return FAvisos; }
  void AnotarAviso(TDbfAviso::TTipo tipo, const std::filesystem::path& arquivo, std::size_t memosVazios = 0) {
    FAvisos.push_back({tipo, arquivo, FArquivo, memosVazios});
  }

  // A command of many records (REPLACE ALL, APPEND FROM, an import); in shared use every open
  // index bag is marked on the disk (synced) before its first write, and ConcluirLote writes
  // what is pending, syncs the records and memos, then the bags, and takes the marks off (the
  // last program whose command holds a bag's mark does, and only when no program that wrote
  // behind it died halfway, nor, when another program wrote the table during the command, do
  // the bag's keys differ from the records: then the bag is dealt with as an open does, and
  // Avisos() says so),
  // so that a kill or a power cut in between leaves the marks for the next open: a few syncs
  // per command, none per record.
  // Nested calls join the outer one; read-only opens: nothing. Exclusive use marks nothing
  // (exclusive marks already last until the commit) but batches the memo syncs alike: the
  // records wait for one sync of their memos, and ConcluirLote syncs the memos and records.
  // Before marking, a bag that a dead program left marked since this open is dealt with as an
  // open does. TDbfLote holds one for a block.
  void IniciarLote();
  void ConcluirLote();
  // Seeks in the controlling tag that miss are checked against the table (its records read),
  // and a key the table has but the bag lacks makes the bag not read any more (IndiceDivergente);
  // where the bag is not read, a miss after another program that keeps no bag appended reads
  // the table once (it may have changed a record in place beside its append), where others read
  // only the records appended: for a program whose misses are few and costly (an import that
  // would call a product missing).
  void ConferirAusencias(bool conferir) { FConferirAusencias = conferir; }
  // The table file as the file system tells it now (inode, size, time of last write): moves
  // with any program's write, ours or not.
  TEstadoDeArquivo EstadoDaTabela() const { return EstadoDoArquivo(FFd, FArquivo, kTextosTabela); }
  // The table file as this open looked at it right after its last write, where it keeps such a
  // look (writable opens of a table with a memo file), else as EstadoDaTabela: what a change's
  // end knows already, without asking the file system again. A later write by another program
  // shows at the next look.
  TEstadoDeArquivo EstadoAposEscrever() const { return FVisto ? FVisto->Tabela : EstadoDaTabela(); }
  // Whether another program's write may carry the time of this open's last look at the table,
  // and so leave it as the look saw it: the folder's times go by whole seconds (or coarser), or
  // its clock has not shown this open that a write after a look gets a later time (a kernel
  // that stamps writes with its last clock tick never does, whatever digits its times carry).
  bool TemposPodemCoincidir() const;

  // Runs f with no other open of the table (a shared open takes the exclusive lock for it):
  // the rebuild of an index a dead run left behind. false, without running f, when another
  // open holds the table.
  bool SozinhaNaTabela(const std::function<void()>& f);

  // --- locks (always true in exclusive mode)
  bool TravarRegistro(std::uint32_t registro);  // adds to the locks held; re-reads the record
  bool TravarRegistro() { return TravarRegistro(FRegistro); }
  bool TravarArquivo();
  void DestravarRegistro(std::uint32_t registro);
  void Destravar();  // every lock this table holds (the pending record is written first)
  bool RegistroTravado(std::uint32_t registro) const;
  bool ArquivoTravado() const { return FTravaArquivo; }
  // The file lock held now, by its turn in this open (each taking counts one); 0: not held. The
  // same turn at two moments: held all the while between them.
  std::uint64_t TravaDeArquivo() const { return FTravaArquivo ? FTravasDeArquivo : 0; }

  // --- orders and filters
  // The filter: navigation skips records for which it answers false (nullptr: none).
  void DefinirFiltro(std::function<bool(TDbfTabela&)> filtro);
  // Adds an index kept up to date from now on; returns its order number (1, 2 ...).
  std::size_t AnexarIndice(std::unique_ptr<TDbfIndice> indice);
  void DefinirOrdem(std::size_t ordem);  // 0: natural order
  std::size_t Ordem() const { return FOrdem; }
  TDbfIndice* Indice(std::size_t ordem);  // 1, 2 ...; nullptr for none
  std::size_t QuantidadeIndices() const { return FIndices.size(); }

  // SEEK in the controlling index: the first visible record whose key equals the value, or
  // with SET EXACT OFF a C key that begins with it; FOUND() tells. A miss leaves the table on
  // the phantom record. No controlling index raises.
  bool Buscar(const TDbfValor& valor);
  bool Buscar(std::string_view texto);
  bool Buscar(double numero);
  bool BuscarData(TDateTime data);
  bool Achou() const { return FAchou; }  // FOUND(): the last seek or LOCATE hit
  void DefinirAchou(bool achou) { FAchou = achou; }
  const TDbfAmbiente* Ambiente() const { return FAmbiente; }

  // --- compound indexes (.cdx bags, dbf_cdx.hpp; dbf_cdx_tabela.cpp)
  // Up to 7 bags per table. Their tags are orders numbered after those attached before them,
  // each bag's tags in the bag's order. The structural bag (the table's name with ".cdx") opens
  // with the table when header byte 28 says so and the file is there; it leaves natural order.
  // While a tag that cannot be kept up to date is open, the table refuses every change.
  // SET INDEX TO / USE ... INDEX: opens a bag (".cdx" when the name has none) and goes to the
  // top; a table in natural order takes the bag's first tag as its order. A bag already open
  // is only made to control that way. Raises for an eighth bag.
  TDbfCdx& AbrirIndice(const std::filesystem::path& nome);
  // INDEX ON ... TAG ... [OF bag]: builds the tag from every record into bag (opened, or
  // created when missing; empty: the structural bag, which sets header byte 28), replacing a
  // tag of that name, makes it the controlling order and goes to the top.
  TDbfCdxTag& CriarTag(const TDbfDefinicaoTag& definicao, const std::filesystem::path& bag = {});
  // DELETE TAG: false when no open bag has it; its order, when controlling, leaves natural order.
  bool ExcluirTag(std::string_view nome);
  // CLOSE INDEXES / SET INDEX TO: every index, bags (structural too) and NTX; natural order.
  void FecharIndices();
  std::size_t QuantidadeBags() const { return FBags.size(); }
  TDbfCdx& Bag(std::size_t i) { return *FBags.at(i); }
  // SET ORDER TO TAG nome ("" natural order); raises when no open bag has the tag.
  void DefinirOrdemPorNome(std::string_view tag);
  std::string NomeDaOrdem(std::size_t ordem) const;  // the tag's name; "" natural order or not a tag
  // SEEK in the controlling tag: the first visible record whose key equals chave (parcial:
  // begins with it; C keys), in key bytes (ChaveNumerica for N and D). Not found: the phantom
  // record. Raises when no tag controls. The record a key leads to is checked: its own key
  // must be the one sought, else the bag does not match the table and is not read any more
  // (IndiceDivergente in Avisos); the seek then reads the table, as it does for a bag a dead
  // program left marked that could not be built again (IndiceNaoUsado).
  bool Buscar(std::string_view chave, bool parcial);
  bool Encontrado() const { return FAchou; }  // FOUND(), as Achou()

  // --- text of the table's code page
  std::string ParaUtf8(std::string_view bytes) const;
  std::string DoUtf8(std::string_view texto) const;

 private:
  TDbfTabela() = default;
  void AbrirArquivo(const std::filesystem::path& arquivo, const TDbfOpcoes& opcoes);
  void AparaCauda();
  void AcolherMemosSoltos();
  void AcolherMemosAlheios();
  struct TFatosDoSelo;
  TFatosDoSelo FatosDoSelo();
  bool SeloConfere();
  bool Selar(const TFatosDoSelo& visto, const struct timespec& marco);
  void SelarMemo();
  // The table and memo files as this open last wrote or checked them, while it vouches for
  // them (FSelado): a look that differs is another program's write, and the open no longer does.
  struct TVisto {
    TEstadoDeArquivo Tabela;
    TEstadoDeArquivo Memo;
    bool operator==(const TVisto&) const = default;
  };
  TVisto Ver();
  void AntesDeEscrever(bool memo = false);
  void DepoisDeEscrever(bool memo = false);
  void SincronizarDados();
  void SincronizarMemoAntesDoRegistro();
  void RemoverSobraDePack();
  std::size_t Posicao(TDbfRefCampo campo) const;
  const TDbfCampo& CampoDoTipo(TDbfRefCampo campo, std::string_view tipos) const;
  void LerRegistroNoBuffer(std::uint32_t registro);
  void LerRegistros(std::uint32_t primeiro, std::uint32_t quantos, char* destino);
  // Writes the pending change; the appends kept in memory go too, unless manterAcrescimos.
  // adiar: the caller moves on by record number, so a change may wait for its memos' sync.
  void GravarPendente(bool manterAcrescimos = false, bool adiar = false);
  void DescarregarAcrescimos();
  void EscreverRegistro(std::uint32_t registro, std::string_view original, std::string_view bytes, bool novo);
  bool PodeAdiar() const;
  void Adiar();
  void DescarregarAdiados();
  bool Adiado(std::uint32_t primeiro, std::uint32_t quantos) const;
  void AoGravarPendente();  // the pending record written: the window and the flags follow
  bool ReservarNovoRegistro(std::uint32_t& quantidade);
  void PosicionarFantasma();
  bool Visivel();
  std::uint32_t SeguinteNaOrdem(std::uint32_t registro);
  std::uint32_t AnteriorNaOrdem(std::uint32_t registro);
  void IrAoExtremo(bool inicio);
  std::uint32_t PrimeiroNaOrdem();
  std::uint32_t UltimoNaOrdem();
  std::uint32_t LerQuantidadeDoCabecalho();
  // The date of last update, and the record count when given (under the header lock).
  void GravarCabecalho(std::optional<std::uint32_t> quantidade);
  void PrepararAlteracao();
  void RecusarSeIndiceImpede() const;
  void EscreverNoBuffer(const TDbfCampo& c, std::string_view bytes);
  void GravarArquivo(std::uint64_t pos, std::string_view dados);
  bool Compartilhado() const { return FModo == TDbfModo::Compartilhado; }
  std::uint32_t BlocoMemo(const TDbfCampo& c) const;
  void DescartarJanela() { FJanelaQtd = 0; }
  void ExigirIndicesMantidos() const;
  void AbrirIndiceEstrutural();
  TDbfCdx& AnexarBag(std::unique_ptr<TDbfCdx> bag);
  // The record of an index entry, read and checked: false for one the table does not hold yet.
  bool LerDaOrdem(std::uint32_t registro);
  void AtualizarImpedimento();
  void TratarMarcaMorta(TDbfCdx& bag);
  void DesconfiarDaBag(TDbfCdx& bag, std::string_view chave);
  class TAlteracao;

  std::filesystem::path FArquivo;
  int FFd = -1;
  std::unique_ptr<TDbfMemo> FMemo;
  TDbfModo FModo = TDbfModo::Compartilhado;
  bool FSomenteLeitura = false;
  bool FFsync = true;
  const TDbfAmbiente* FAmbiente = nullptr;
  const TRelogio* FRelogio = nullptr;

  std::uint8_t FVersao = 0;
  std::uint8_t FDriverIdioma = 0;
  std::uint8_t FIndicadores = 0;
  int FPaginaCodigo = 850;
  TDateTime FUltimaAtualizacao;
  std::chrono::steady_clock::time_point FDiaValidoAte{};  // FUltimaAtualizacao is today until then
  std::uint16_t FTamanhoCabecalho = 0;
  std::uint16_t FTamanhoRegistro = 0;
  std::vector<TDbfCampo> FCampos;
  std::uint32_t FQuantidade = 0;
  // The folder's times go by whole seconds (RelogioDaPasta, told at the open).
  bool FRelogioGrosso = false;

  std::string FRegistroVazio;  // APPEND BLANK's record: each field's empty value
  std::string FBuffer;    // the current record
  std::string FOriginal;  // the current record as it was before the pending change
  bool FPendente = false;
  // The current record is an append not yet in the file: its bytes, its count and its keys
  // go out together once it is filled (when the table leaves it, commits or unlocks).
  bool FNovo = false;
  bool FAlterouTabela = false;
  bool FMemoPorSincronizar = false;  // memo blocks written that no sync has taken to the disk
  // Every record pointed below the memo file's next free block when this open looked (the
  // memo file's seal held, or the records were read and mended): its own writes keep it so,
  // and seal the memo file again at each commit and at the close, as long as no other program
  // wrote either file meanwhile (FVisto).
  bool FSelado = false;
  // The files as this open last wrote or looked at them (writable opens of a table with an
  // FPT memo file): a look that differs is another program's write.
  std::optional<TVisto> FVisto;
  // Another program wrote the table or the memo file while this open had them: its next memo
  // write first takes back the blocks records point to at or past the next free block.
  bool FMemoAlheio = false;
  bool FEscreveu = false;  // the table file written since the memo file was last sealed
  std::vector<TDbfAviso> FAvisos;
  std::uint32_t FRegistro = 1;
  bool FBof = false;
  bool FEof = true;

  // Records read ahead for sequential scans: FJanelaQtd records from FJanelaInicio.
  std::string FJanela;
  std::uint32_t FJanelaInicio = 0;
  std::uint32_t FJanelaQtd = 0;

  // Appends to an exclusive table without indexes, kept in memory and written in large pieces
  // (with the header's count) before anything else reads, moves or writes: FAcrescimosQtd
  // records from FAcrescimosInicio, deletion byte first.
  std::string FAcrescimos;
  std::uint32_t FAcrescimosInicio = 0;
  std::uint32_t FAcrescimosQtd = 0;

  // Record changes of a command waiting for one sync of their memos (Adiar), in order.
  struct TAdiado {
    std::uint32_t Registro;
    std::string Original;
    std::string Bytes;
    bool Novo;
  };
  std::vector<TAdiado> FAdiados;
  std::size_t FAdiadosBytes = 0;
  std::uint32_t FAdiadoUltimoNovo = 0;  // the last append among them (0: none)
  std::chrono::steady_clock::time_point FAdiadosDesde{};

  std::set<std::uint32_t> FTravas;
  bool FTravaArquivo = false;
  std::uint64_t FTravasDeArquivo = 0;

  std::function<bool(TDbfTabela&)> FFiltro;
  std::vector<std::unique_ptr<TDbfIndice>> FIndices;
  std::vector<TDbfCdxTag*> FTagDaOrdem;  // beside FIndices: the CDX tag of each order, or nullptr
  std::size_t FOrdem = 0;
  bool FAchou = false;
  std::vector<std::unique_ptr<TDbfCdx>> FBags;
  std::string FImpedimento;  // why an open index cannot be kept up to date; "" when all can
  int FLotes = 0;
  bool FConferirAusencias = false;
};

// One command of many records (TDbfTabela::IniciarLote) for a block: Concluir ends it and
// reports a failure; a block left by an exception ends it quietly.
//   TDbfLote lote(tabela);
//   ... Substituir(tabela, ...);
//   lote.Concluir();
class TDbfLote {
 public:
  explicit TDbfLote(TDbfTabela& tabela) : FTabela(tabela) { FTabela.IniciarLote(); }
  ~TDbfLote();
  TDbfLote(const TDbfLote&) = delete;
  TDbfLote& operator=(const TDbfLote&) = delete;
  void Concluir();

 private:
  TDbfTabela& FTabela;
  bool FConcluido = false;
};

// The table that owns a memo file (".FPT", ".DBT") or a structural index (".cdx") besides
// `exceto`: a table file of the same folder whose name, without extension, is the file's (any
// letter case, any extension), that has memo fields (for a memo file) or the structural-index
// flag (for an index). Empty when no other table owns it. Since a table's memo and structural
// index are named after it, two tables differing only in extension ("SALES.DBF" and
// "SALES.BAK") would share them: whoever creates one of those files asks this first.
std::filesystem::path TabelaDona(const std::filesystem::path& arquivo, const std::filesystem::path& exceto);

// Refuses, raising EZeltDbfException that names both files, a file about to be created,
// truncated, replaced or removed when it is, by device and inode after following links, the
// data, memo or index file of a table open in this program, or one of `tambem` (a source
// named by path). The index files of `dona` are allowed: its own index rebuilt. A file that
// does not exist passes. Names alone cannot tell: a hard link or a symbolic link gives one
// file two names, and a table's memo file found by name would be truncated under it.
void ExigirArquivoLivre(const std::filesystem::path& arquivo, const TDbfTabela* dona = nullptr,
                        const std::vector<std::filesystem::path>& tambem = {});

// Clears the production-index flag (header byte 28) of a table file, after checking that the
// file holds a valid table header; a flag already clear is left untouched. false when the file
// does not exist; raises EZeltDbfException when it is no valid table or cannot be written.
bool LimparIndicadorDeIndice(const std::filesystem::path& arquivo);

}  // namespace zelt
