// apps/xmlimport/xmlimport.hpp
// The NF-e XML import of the shop's two tools, one source for both: Dunvar takes the items of
// an issued (Saída) NF-e, Korvesh those of a received (Entrada) one. The file is flattened into
// the work table NFE_TEXT (one record per element, keyed by its upper-cased path from "/NFE/"
// plus the item number), then each item gives one record in the item table and, when CADPRO
// knows its supplier code, one movement.
//   TImportador imp(TVariante::Saida, pasta, avisos);
//   if (imp.Preparar(caminhoXml) && imp.ImportarItens()) avisos.Mensagem(final);
//
// Nothing of the shop's tables (CADPRO, LANCTO/LANCTO2, XML_ENT/XML_SAI) changes before the
// whole import is known to fit: the file read (a DOCTYPE refused) and recognised as an NF-e
// with items (elements taken in the NF-e namespace whatever their prefix), the tables opened
// and their fields checked, every value of every record converted and found to fit its field, and every earlier
// movement locked. A refusal says what was wrong and that no table was changed. Each movement
// is marked deleted under its own lock; products are found by their exact supplier code.
//
// The writing is one short step after every message: the "Anote este Produto" boxes come
// first, then the earlier movements are locked, and what the step will write is kept in a
// journal beside the tables (IMPORTACAO_XML_SAI.JNL, IMPORTACAO_XML_ENT.JNL), on the disk
// before the first table changes and removed once both tables are on the disk. A run killed
// in between (the till switched off, the terminal closed) leaves the journal, and the next
// start of either program finishes that import from it before anything else
// (ConcluirImportacaoInterrompida), or says which note to import again. The journal is read as
// every journal is (platform/core/diario.hpp): sealed by a digest of its lines, from a regular
// file under its name (a link, a FIFO or a folder is said and never opened), and never past
// 32 MB (a longer file is said and not read; an import whose journal would be longer is
// refused before any table changes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt::xmlimport {

enum class TVariante { Saida, Entrada };  // Dunvar, Korvesh

struct TTextos {
  const char* Programa;  // "Dunvar", "Korvesh"
  const char* Titulo;
  const char* TabelaItens;
  const char* TabelaMovimento;
  const char* MensagemFinal;
  const char* FimMensagemEmUso;
};
const TTextos& Textos(TVariante variante);

// The last line of every refusal that leaves the shop's tables as they were.
inline constexpr const char* kNenhumaTabelaAlterada = "Nenhuma tabela da loja foi alterada.";

// One record of NFE_TEXT.
struct TLinhaNfe {
  std::string Campo;     // the element's name, upper-cased, at most 20 bytes
  std::string Tipo;      // its attributes as text, upper-cased, at most 20 bytes
  std::string Conteudo;  // its own text, UTF-8 as in the file
  std::string Chave;     // upper-cased path from "/NFE/" + item number
  bool operator==(const TLinhaNfe&) const = default;
};

// What the document is: an NF-e (bare or in nfeProc) with at least one item the import reads
// (det with nItem 1 to 999), an NF-e without such items, or something else.
enum class TReconhecimento { NFe, NFeSemItens, OutroDocumento };

// Every element of the document in document order, read by the system's reader of documents
// from outside (platform/xml: no network, no entity, no DTD). A document that is not well
// formed gives the four-line message (line of the first error, its reason in Portuguese with
// the column, the element open there, that element's first line) and, inside an item, a fifth
// line with its nItem; a document with a DOCTYPE is refused whatever it declares, an empty one
// and one beyond the reader's bounds each with their own message.
// Elements of the NF-e namespace go by their local name, so "nfe:det" keys as "DET".
struct TResultadoAchatamento {
  std::vector<TLinhaNfe> Linhas;
  std::string Erro;  // empty on success
  TReconhecimento Documento = TReconhecimento::OutroDocumento;
  std::string Raiz;  // the root element's name as written
};
TResultadoAchatamento AchatarXml(std::string_view xml);

// UTF-8 text trimmed and upper-cased (ASCII and the Latin-1 letters).
std::string MaiusculasUtf8(std::string_view texto);
// VAL(): the number at the start of the trimmed text, 0 when there is none.
double ValorNumerico(std::string_view texto);

struct TAvisos {
  std::function<void(const std::string&)> Mensagem;  // "Mensagem de Alerta" box
  // Called after each write of the writing step (tests stop a run there); may be empty.
  std::function<void()> AposGravar{};
};

// The journal of an import of that variant, beside the tables.
std::filesystem::path ArquivoDoDiario(const std::filesystem::path& pasta, TVariante variante);

// Finishes the imports that killed runs left half-written in the folder, of both programs,
// from their journals: the earlier movements deleted, the item table holding exactly the
// note's items and the movement table its movements (those already written are kept, the
// rest appended), then the journal removed; each with a message naming the note. Before the
// first write every index bag of both tables is checked against the records and built again
// when it does not match (a key a killed append left on a blank record), and the message says
// so. One that cannot be finished now (a table held by another station, a journal damaged or
// of another import, its records naming fields its tables lack, an index to rebuild while
// another station has its table open) keeps its journal and gets a
// message saying which note to import again. A journal whose import is
// running at another station right now (the work table held) is left to it. Returns false
// when some import could not be finished.
bool ConcluirImportacaoInterrompida(const std::filesystem::path& pasta, const TAvisos& avisos);

class TImportador {
 public:
  // pasta: where all tables lie; relogio: the DATA of Dunvar's movements.
  TImportador(TVariante variante, std::filesystem::path pasta, TAvisos avisos,
              const TRelogio& relogio = RelogioDoSistema());
  ~TImportador();

  // Reads and recognises the file, makes NFE_TEXT anew (its index bag too) and fills it, opens
  // and checks the shop's tables and works out every record to write, each value checked
  // against its field. Changes no table of the shop. false after a reported refusal.
  bool Preparar(const std::filesystem::path& xml);
  // Shows the "Anote este Produto" messages, then locks every earlier movement (none locked by
  // another station, or nothing changes), writes the journal, marks them deleted, empties the
  // item table and writes the records worked out by Preparar, and removes the journal; then
  // the end-of-run handling of the variant. false after a reported failure.
  bool ImportarItens();
  // The work table's value for a key: "C" text (converted, trimmed, upper-cased), "N" number.
  std::string PegaTexto(std::string_view chave);
  double PegaNumero(std::string_view chave);

  // A value of a record to write and an item worked out (the implementation's).
  struct TValor;
  struct TItemPlanejado;

 private:
  std::string PegaBruto(std::string_view chave);
  bool CriarTabelaDeTrabalho(const std::vector<TLinhaNfe>& linhas);
  bool AbrirTabelasDaLoja();
  bool Planejar();
  std::string Conferir(TDbfTabela& t, const TValor& v, const TItemPlanejado& item) const;
  bool TravarMovimentos();
  void Recusar(const std::string& porque) const;

  TVariante FVariante;
  std::filesystem::path FPasta;
  TAvisos FAvisos;
  const TRelogio& FRelogio;
  TDbfAmbiente FAmbiente{
      .Deleted = true, .Exact = false, .FormatoData = "dd/mm/yyyy", .Century = true, .Epoch = 1980};
  TDbfAmbiente FAmbienteExato{
      .Deleted = true, .Exact = true, .FormatoData = "dd/mm/yyyy", .Century = true, .Epoch = 1980};
  std::unique_ptr<TDbfTabela> FTrabalho, FItens, FMovimento, FProdutos;
  std::size_t FAvisosDosProdutos = 0;  // the notices of CADPRO already shown
  std::vector<TItemPlanejado> FPlano;
  std::string FNota, FArquivoXml;
};

}  // namespace zelt::xmlimport
