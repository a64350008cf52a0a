// fiscal/xml/pcn_leitor.hpp
// TLeitor: the string reader of the service answers (receipt and situation queries, DF-e
// distribution, the protocol of a processed document). It never parses: it searches tag
// texts and takes the first match. rExtrai cuts a group (case-sensitive tags) into a level
// and makes it the current group; rCampo reads a typed field of the current group (tags
// matched ignoring ASCII letter case); rAtributo reads an attribute (case-sensitive).
// A missing group or field is no error: empty text, 0 or an unset date. Numbers are read in the
// layout's form (an optional sign, digits and, in decimals, one separator "." or ","); raises
// EConvertError naming the tag for a number in any other form ("1e3", "12abc34", "12.5.6",
// "1.234,56", "15.00" in an integer field, "NaN") or beyond its type's range, and for content
// that cannot become the date or time asked for; EZeltException
// for the types rCampo does not read and for a file that cannot be read, EListError for a
// level outside 1..10.
// Each call is linear in the size of the text it searches: field tags are matched ignoring
// ASCII case in place (no upper-cased copy of the group), searches stop at the first match,
// and reading item n after item n-1 of the same level continues where the previous search
// stopped.
//   TLeitor l;
//   l.SetArquivo(resposta);
//   l.rExtrai(1, "retDistDFeInt");
//   l.rCampo(TpcnTipoCampo::tcStr, "cStat").ComoTexto()   // "138"
//   l.rExtrai(2, "docZip", "", 3);                          // the third docZip
//   l.rAtributo("NSU", "docZip")                            // its NSU
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/pcn_conversao.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

// A text file as the reader loads it: a UTF-8 byte-order mark dropped, the bytes kept
// otherwise, every line followed by CR LF. Raises EZeltException when it cannot be read.
std::string CarregarTextoDoArquivo(const std::filesystem::path& caminho);

// What rCampo read: a text, an integer, a decimal or a date-time, as its type says.
class TValorLido {
 public:
  enum class Tipo : std::uint8_t { Texto, Inteiro, Decimal, DataHora };

  static TValorLido DeTexto(std::string s);
  static TValorLido DeInteiro(std::int64_t n);
  // texto: the decimal as read, with "." as separator ("" for 0), kept for exact money.
  static TValorLido DeDecimal(double x, std::string texto);
  static TValorLido DeDataHora(TDateTime d);

  Tipo Classe() const { return FTipo; }
  // Text as read; numbers as plain digits with "."; a date-time as "yyyy-mm-ddThh:nn:ss".
  std::string ComoTexto() const;
  std::int64_t ComoInteiro() const;
  double ComoDouble() const;
  // Exact for decimals (decimals past the fourth round half to even).
  Currency ComoCurrency() const;
  TDateTime ComoDataHora() const;

 private:
  Tipo FTipo = Tipo::Texto;
  std::string FTexto;
  std::int64_t FInteiro = 0;
  double FDecimal = 0;
  TDateTime FDataHora;
};

class TLeitor {
 public:
  static constexpr int kNiveis = 11;  // level 0 (the whole text) to 10

  const std::string& Arquivo() const { return FArquivo; }
  void SetArquivo(std::string texto);
  const std::string& Grupo() const { return FGrupo; }
  void SetGrupo(std::string texto);
  bool FloatIsIntString = false;  // decimals hold integer counts of their smallest unit

  // Loads a text file (see CarregarTextoDoArquivo) into Arquivo; true.
  bool CarregarArquivo(const std::filesystem::path& CaminhoArquivo);
  // Arquivo becomes the stream's whole text; true.
  bool CarregarArquivo(std::istream& Stream);

  // Cuts, from the text of level nivel - 1, the item-th group that opens with TagInicio and
  // ends at the first closing TagFim (TagInicio when blank) after it; stores it as level nivel
  // and as Grupo and returns Grupo (valid until Grupo next changes). Not found: "" (Grupo
  // empty, the level keeps its text).
  const std::string& rExtrai(int nivel, std::string_view TagInicio,
                             std::string_view TagFim = "", int item = 1);
  // The typed content of the first field TAG of Grupo; TAGparada, when it occurs before the
  // field, makes the field count as absent.
  TValorLido rCampo(TpcnTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada = "");
  // CNPJ, or CPF when CNPJ is empty.
  std::string rCampoCNPJCPF(std::string_view TAGparada = "");
  // The value of the attribute in Grupo, searched from Tag on when Tag occurs before it.
  std::string rAtributo(std::string_view Atributo, std::string_view Tag = "");
  // 1-based position of the last occurrence of SubStr in S; 0 when none.
  static std::size_t PosLast(std::string_view SubStr, std::string_view S);

  void GroupStore() { FGroup.push_back(FGrupo); }
  // Grupo becomes the last stored group (popped when ARemoveLast); with none stored, Arquivo.
  void GroupRestore(bool ARemoveLast = true);

  // The text of a level (0: Arquivo). Raises EListError outside 0..10.
  const std::string& Nivel(int nivel) const;

 private:
  void DefinirNivel(int nivel, std::string_view texto);

  std::string FArquivo;
  std::string FGrupo;
  std::array<std::string, kNiveis> FNivel;  // entry 0 unused: level 0 is FArquivo
  std::array<std::uint64_t, kNiveis> FGeracao{};
  std::uint64_t FProximaGeracao = 1;
  std::vector<std::string> FGroup;

  // Where the last skip over closing tags stopped, to continue from there for the next item.
  struct Salto {
    int nivel = -1;
    std::uint64_t geracao = 0;
    std::string tagFim;
    int pulados = 0;
    std::size_t posicao = 0;
  } FSalto;
};

}  // namespace zelt
