// fiscal/xml/pcn_gerador.hpp
// TGerador: the text generator of the service messages (distribution and receipt requests,
// the signature block, nfeProc). Callers open and close groups and write typed fields one
// after another; the XML is built directly as a string. Every rule breach (empty mandatory
// field, size out of range, invalid content) becomes an alert line in ListaDeAlertas, never
// an exception; only a value that cannot become a date-time or a Boolean raises EConvertError,
// and SalvarArquivo raises EZeltException when the file cannot be written.
// A TXT record file can be filled alongside, driven by the layout lines a caller puts in
// LayoutArquivoTXT (empty: no TXT output).
// The texts and the alert list accumulate for the generator's whole life: a caller that
// reuses a generator clears them itself.
//   TGerador g;
//   g.wGrupo("consReciNFe versao=\"4.00\"");
//   g.wCampo(TpcnTipoCampo::tcStr, "BP03", "tpAmb", 1, 1, 1, 2);
//   g.wGrupo("/consReciNFe");
//   g.ArquivoFormatoXML   // <consReciNFe versao="4.00"><tpAmb>2</tpAmb></consReciNFe>
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/campo_tipado.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

enum class TpcnFormatoGravacao : std::uint8_t { fgXML, fgTXT };

struct TGeradorOpcoes {
  char DecimalChar = '.';
  bool SomenteValidar = false;   // check and report only: wCampo writes nothing
  bool IdentarXML = false;       // each group and field on its own line, indented, CR LF
  bool RetirarEspacos = true;    // text filter: collapse runs of blanks
  bool RetirarAcentos = true;    // text filter: remove accents
  int TamanhoIdentacao = 3;      // blanks per nesting level
  bool SuprimirDecimais = false; // integral decimal values without decimals
  bool TagVaziaNoFormatoResumido = true;  // empty mandatory field as <tag/>, else <tag></tag>
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha;       // what a line break in filtered text becomes ("" drops it)
};

class TGerador {
 public:
  std::string ArquivoFormatoXML;
  std::string ArquivoFormatoTXT;
  std::vector<std::string> LayoutArquivoTXT;
  std::vector<std::string> ListaDeAlertas;
  std::string IDNivel;  // upper-cased ID of the last group opened or closed
  TGeradorOpcoes Opcoes;
  std::string Prefixo;  // put verbatim before every group and field name ("ds:" with its colon)

  // Group-text beginnings written one level less deep, as "|item|item|".
  const std::string& IgnorarTagIdentacao() const { return FIgnorarTagIdentacao; }
  void SetIgnorarTagIdentacao(std::string itens) { FIgnorarTagIdentacao = std::move(itens); }
  // The open groups as "<group text>" one after another (fills %TAGNIVEL%).
  const std::string& TagNivel() const { return FTagNivel; }

  // Opens a group (attributes are part of TAG) or, when TAG begins with "/", closes one.
  void wGrupo(std::string_view TAG, std::string_view ID = "", bool Identar = true);

  // Writes one field. ocorrencias below 0: never written; 0 optional; 1 mandatory.
  // The value is the tree writer's TValorCampo (text, integer, money, double, date-time,
  // Boolean); a text literal stays text through its own overload. A std::string_view value
  // is passed as std::string.
  void wCampo(TpcnTipoCampo Tipo, std::string_view ID, std::string_view TAG, std::int16_t min,
              std::int16_t max, std::int16_t ocorrencias, const TValorCampo& valor,
              std::string_view Descricao = "", bool ParseTextoXML = true,
              std::string_view Atributo = "");
  void wCampo(TpcnTipoCampo Tipo, std::string_view ID, std::string_view TAG, std::int16_t min,
              std::int16_t max, std::int16_t ocorrencias, const char* valor,
              std::string_view Descricao = "", bool ParseTextoXML = true,
              std::string_view Atributo = "") {
    wCampo(Tipo, ID, TAG, min, max, ocorrencias, TValorCampo(std::string(valor ? valor : "")),
           Descricao, ParseTextoXML, Atributo);
  }

  // CNPJ (no digits or more than 11) or CPF by the number of digits of CNPJCPF.
  void wCampoCNPJCPF(std::string_view ID1, std::string_view ID2, std::string_view CNPJCPF,
                     bool obrigatorio = true, bool PreencheZeros = true);
  // The number of a party that may be abroad: digits checked for Brazil (cPais 1058), an
  // empty element for any other country.
  void wCampoCNPJ(std::string_view ID, std::string_view CNPJ, int cPais, bool obrigatorio);
  void wCampoCPF(std::string_view ID, std::string_view CPF, int cPais, bool obrigatorio);

  // Adds one alert line through FormatoAlerta; an Alerta that is blank adds nothing.
  void wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
               std::string_view Alerta);
  // Appends ready-made text (XML already escaped) unchanged.
  void wTexto(std::string_view Texto) { ArquivoFormatoXML += Texto; }

  // TXT side; each does nothing while LayoutArquivoTXT is empty.
  void gtNivel(std::string_view ID);
  void gtCampo(std::string_view Tag, std::string_view ConteudoProcessado);
  void gtAjustarRegistros(std::string_view ID);

  // Saves the XML or the TXT text, followed by CR LF, as UTF-8, owner-only (mode 0600), through
  // a temporary file flushed to the disk and renamed over the target: a failed write leaves
  // the old file whole. Raises EZeltException when the file cannot be written.
  bool SalvarArquivo(const std::filesystem::path& CaminhoArquivo,
                     TpcnFormatoGravacao FormatoGravacao = TpcnFormatoGravacao::fgXML);

  // The text filter of fields written with ParseTextoXML: accents removed, characters outside
  // Windows-1252 turned into "?", the five XML special characters escaped, runs of blanks
  // collapsed, line breaks turned into QuebraLinha, trimmed; as the options say.
  std::string FiltrarTexto(std::string_view texto) const;

 private:
  std::string Identacao() const;
  bool IgnorarIdentacao(std::string_view grupo) const;

  std::string FTagNivel;
  std::string FIgnorarTagIdentacao;
  int FNivelIdentacao = 0;
};

}  // namespace zelt
