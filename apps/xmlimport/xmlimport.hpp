// apps/xmlimport/xmlimport.hpp
// The NF-e XML import of the shop's two tools, one source for both: Dunvar takes the items of
// an issued (Saída) NF-e, Korvesh those of a received (Entrada) one. The file is flattened into
// the work table NFE_TEXT (one record per element, keyed by its upper-cased path from "/NFE/"
// plus the item number), then each item gives one record in the item table and, when CADPRO
// knows its supplier code, one movement.
//   TImportador imp(TVariante::Saida, pasta, avisos);
//   if (imp.Preparar(caminhoXml)) imp.ImportarItens();
//
// The shop's tables (CADPRO, LANCTO/LANCTO2, XML_ENT/XML_SAI) are emptied only once the XML
// was read and found well-formed, so a bad file leaves every table as it was; each movement is
// marked deleted under its own lock; products are found by their exact supplier code.
#pragma once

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
  const char* Titulo;
  const char* TabelaItens;
  const char* TabelaMovimento;
  const char* MensagemFinal;
  const char* FimMensagemEmUso;
};
const TTextos& Textos(TVariante variante);

// One record of NFE_TEXT.
struct TLinhaNfe {
  std::string Campo;     // the element's name, upper-cased, at most 20 bytes
  std::string Tipo;      // its attributes as text, upper-cased, at most 20 bytes
  std::string Conteudo;  // its own text, UTF-8 as in the file
  std::string Chave;     // upper-cased path from "/NFE/" + item number
  bool operator==(const TLinhaNfe&) const = default;
};

// The text of a failed read, ready for the message box.
struct TErroXml {
  std::string Mensagem;
};

// Every element of the document in document order; a document that is not well-formed gives
// the four-line message (line, parser's description, element, the element's first line).
struct TResultadoAchatamento {
  std::vector<TLinhaNfe> Linhas;
  std::string Erro;  // empty on success
};
TResultadoAchatamento AchatarXml(std::string_view xml);

// UTF-8 text trimmed and upper-cased (ASCII and the Latin-1 letters).
std::string MaiusculasUtf8(std::string_view texto);
// VAL(): the number at the start of the trimmed text, 0 when there is none.
double ValorNumerico(std::string_view texto);

struct TAvisos {
  std::function<void(const std::string&)> Mensagem;  // "Mensagem de Alerta" box
};

class TImportador {
 public:
  // pasta: where all tables lie; relogio: the DATA of Dunvar's movements.
  TImportador(TVariante variante, std::filesystem::path pasta, TAvisos avisos,
              const TRelogio& relogio = RelogioDoSistema());
  ~TImportador();

  // Reads and checks the file, fills NFE_TEXT, then empties the movement and item tables.
  // false after a reported failure. A path that does not exist gives true with nothing read.
  bool Preparar(const std::filesystem::path& xml);
  // Document values and the item loop; then the end-of-run handling of the variant.
  void ImportarItens();
  // The work table's value for a key: "C" text (converted, trimmed, upper-cased), "N" number.
  std::string PegaTexto(std::string_view chave);
  double PegaNumero(std::string_view chave);

 private:
  std::string PegaBruto(std::string_view chave);
  bool EsvaziarMovimento();

  TVariante FVariante;
  std::filesystem::path FPasta;
  TAvisos FAvisos;
  const TRelogio& FRelogio;
  TDbfAmbiente FAmbiente{
      .Deleted = true, .Exact = false, .FormatoData = "dd/mm/yyyy", .Century = true, .Epoch = 1980};
  TDbfAmbiente FAmbienteExato{
      .Deleted = true, .Exact = true, .FormatoData = "dd/mm/yyyy", .Century = true, .Epoch = 1980};
  std::unique_ptr<TDbfTabela> FTrabalho, FItens, FMovimento, FProdutos;
};

}  // namespace zelt::xmlimport
