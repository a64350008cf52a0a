// platform/dbf/dbf_operacoes.hpp
// Table-level operations of the xBase commands, over TDbfTabela and compiled expressions:
// filters by expression, scopes (ALL / NEXT n / REST with FOR and WHILE), LOCATE and
// CONTINUE, additive relations, REPLACE, COPY TO and APPEND FROM (table, SDF, DELIMITED),
// COPY STRUCTURE EXTENDED and CREATE FROM.
//
// Text files: SDF has one line per record of every field but memos in its width (C padded,
// N right-aligned, D YYYYMMDD, L T or F), lines end in CR LF and the file in 0x1A. DELIMITED
// writes C trimmed in double quotes, N trimmed, D YYYYMMDD and L T/F, separated by ",".
// APPEND FROM matches fields by name (tables) or by position (text), converting types.
//
// Failures raise EZeltDbfException (EZeltDbfExpressao for an expression that does not
// compile, with its position).
//   TDbfContextoExpressao ctx{.Tabela = &vendas};
//   DefinirFiltro(vendas, "QTDE > 0", ctx);
//   CopiarPara(vendas, pasta / "SAIDA.TXT", TDbfFormatoTexto::Sdf, {.Para = "PAGO"}, ctx);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

// ALL starts at the first record, unless a WHILE is given; NEXT n and REST start at the
// current one. FOR picks records; the first record failing WHILE ends the scope. Empty
// conditions are true.
struct TDbfEscopo {
  enum class TTipo { Todos, Proximos, Resto };
  TTipo Tipo = TTipo::Todos;
  std::uint32_t Quantos = 0;  // NEXT n
  std::string Para;           // FOR
  std::string Enquanto;       // WHILE
};

// SET FILTER TO: a logical expression; "" clears the filter.
void DefinirFiltro(TDbfTabela& tabela, std::string_view expressao, const TDbfContextoExpressao& ctx);

// Walks the scope, calling f on the current record of each record that passes FOR; answers how
// many did. The table stays where the walk ended.
std::uint32_t PercorrerEscopo(TDbfTabela& tabela, const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx,
                              const std::function<void()>& f);

// LOCATE FOR ... and CONTINUE: FOUND() tells whether a record was found; no record leaves the
// table at the end of the scope.
// A long search may be stopped: the function given is asked every few hundred records, and a
// true ends the search as not found, with Interrompida() telling why.
class TDbfLocalizador {
 public:
  TDbfLocalizador(TDbfTabela& tabela, const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx);
  bool Localizar();
  bool Continuar();  // from the record after the current one
  void DefinirInterrupcao(std::function<bool()> interromper) { FInterromper = std::move(interromper); }
  bool Interrompida() const { return FInterrompida; }

 private:
  bool Procurar(std::uint32_t restantes);
  TDbfTabela& FTabela;
  TDbfEscopo FEscopo;
  std::unique_ptr<TDbfExpressao> FPara, FEnquanto;
  std::uint32_t FVistos = 0;
  std::function<bool()> FInterromper;
  bool FInterrompida = false;
};

// SET RELATION TO ... ADDITIVE: each relation positions a child table from an expression of
// the parent: a seek in the child's order, or the record number when it has no order.
class TDbfRelacoes {
 public:
  void Acrescentar(TDbfTabela& filho, std::string_view expressao, const TDbfContextoExpressao& ctxPai);
  void Limpar() { FRelacoes.clear(); }
  std::size_t Quantidade() const { return FRelacoes.size(); }
  // Moves every child after the parent moved.
  void Sincronizar();

 private:
  struct TRelacao {
    TDbfTabela* Filho;
    std::unique_ptr<TDbfExpressao> Expressao;
  };
  std::vector<TRelacao> FRelacoes;
};

// REPLACE campo WITH expressão [, ...] in the scope, under the file lock (taken and released
// here when not already held; no retry). The value's type must be the field's, except for a
// memo field (any value, as text) and values of unknown type ('?'). Answers the records
// replaced; a lock held by another program raises and nothing is written.
std::uint32_t Substituir(TDbfTabela& tabela, const std::vector<std::pair<std::string, std::string>>& atribuicoes,
                         const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx);

// Writes a value into a field with the conversions of APPEND FROM (C <-> N, D, L as text).
void GravarValor(TDbfTabela& tabela, std::size_t campo, const TDbfValor& valor);
// A field of the current record as a value (memos as C).
TDbfValor ValorDoCampo(TDbfTabela& tabela, std::size_t campo);

enum class TDbfFormatoTexto { Sdf, Delimitado };

// COPY TO: a new table with the same fields and of the same kind (replacing a file of that
// name; a Visual FoxPro table's copy is one too), or a text file. Either is built whole under
// a work name beside the target (ArquivoDeObraDaCopia, its memo file under the same), synced,
// and only then put in place: an old file of the name, or a link, only loses its name; a
// failed copy (a full disk) removes its work files, and one killed while it builds leaves them
// under the work names only, never a partial target. A table replaced is held exclusively
// meanwhile (in use elsewhere: EZeltDbfCompartilhamento) and its own memo file and structural
// index (the files themselves, not links, that no other table claims) go when the copy has
// none of its own to put there.
// Putting a table in place moves more than one name: a journal beside the work files
// ("OUT.tmp-copy.JNL") says which old files go (those first: the old records never meet the
// new memos, the old index never stands beside the new table) and which work file takes which
// name (the table's last). A kill from there on leaves the copy for the next start to finish
// (ResolverCopiasInterrompidas), never to remove.
// Whether another open holds the file's open lock, as a table's open does and as a running copy
// or index build holds its work file; a missing file is held by none, one this user cannot
// open for writing counts as held.
bool ArquivoEmUsoPorOutro(const std::filesystem::path& arquivo);
inline constexpr std::string_view kSufixoObraDaCopia = ".tmp-copy";
// "OUT.DBF" -> "OUT.tmp-copy.DBF" (its memo file "OUT.tmp-copy.FPT", its journal
// "OUT.tmp-copy.JNL"); a leftover of a killed copy is known by the stem's ending.
std::filesystem::path ArquivoDeObraDaCopia(const std::filesystem::path& destino);
std::uint32_t CopiarPara(TDbfTabela& origem, const std::filesystem::path& destino, const TDbfEscopo& escopo,
                         const TDbfContextoExpressao& ctx);
std::uint32_t CopiarPara(TDbfTabela& origem, const std::filesystem::path& destino, TDbfFormatoTexto formato,
                         const TDbfEscopo& escopo, const TDbfContextoExpressao& ctx);
// What killed Copies left in a folder, settled: a copy whose journal was written (it was whole)
// is finished from its work files; the work files of one killed before are removed. Files a
// running copy holds are left to it. One entry per copy, for the start to tell.
// A journal ("OUT.tmp-copy.JNL") is applied only when it names nothing but its own copy's
// files (OUT's table and companions, OUT's work files) and is whole: a damaged journal, one
// naming another file, or one that is no regular file (or whose work files are none) is
// refused, and every file of the folder, that copy's work files included, stays as it is.
struct TDbfCopiaInterrompida {
  std::filesystem::path Tabela;  // the copy's target (refused: the name's stem, "OUT")
  bool Concluida = false;                        // finished: the copy is the table now
  std::vector<std::filesystem::path> Removidos{};  // else the work files removed
  // Danificado: cut short or its digest wrong; NomeAlheio: it names a file of no copy to its
  // target (Nome); NaoComum: the journal or a work file (Nome) is a link, FIFO, folder or
  // device; Grande: far longer than a journal, unread; Incompleto: of the first layout, and it
  // would leave Nome, a file of the old table, beside the copy.
  enum class TRecusa { Nenhuma, Danificado, NomeAlheio, NaoComum, Grande, Incompleto };
  TRecusa Recusa = TRecusa::Nenhuma;  // why the journal was not applied
  std::filesystem::path Diario{};     // the journal refused
  std::filesystem::path Nome{};  // the name outside the copy, or the one that is no regular file
};
std::vector<TDbfCopiaInterrompida> ResolverCopiasInterrompidas(const std::filesystem::path& pasta);
// APPEND FROM a table (fields by name; FOR and WHILE read the source) or a text file (fields
// in order, memos left out).
std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, const TDbfEscopo& escopo = {});
std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, TDbfFormatoTexto formato);
// The same through a scope: FOR and WHILE read each line as the record it would become (with
// the target's field names), NEXT n takes the first n lines.
std::uint32_t AcrescentarDe(TDbfTabela& destino, const std::filesystem::path& origem, TDbfFormatoTexto formato,
                            const TDbfEscopo& escopo);

// COPY STRUCTURE EXTENDED: FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3, one
// record per field (a C width past 255 as its low byte in FIELD_LEN and the rest in FIELD_DEC).
void CopiarEstruturaEstendida(const TDbfTabela& origem, const std::filesystem::path& destino);
// CREATE ... FROM: a new table from such a structure table.
std::unique_ptr<TDbfTabela> CriarDe(const std::filesystem::path& nova, const std::filesystem::path& estrutura,
                                    const TDbfOpcoesCriacao& opcoes = {});

}  // namespace zelt
