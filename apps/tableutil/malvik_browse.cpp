// apps/tableutil/malvik_browse.cpp
// The browse screen (see malvik_browse.hpp).
#include "apps/tableutil/malvik_browse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/tableutil/malvik_caixa.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/tui_browse.hpp"
#include "platform/tui/tui_memo.hpp"
#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {

// --- record positioning ---------------------------------------------------------------------

long SKIPPED(TDbfTabela& tabela, long n, bool acrescentando) {
  // Counts the rows really moved, negative upwards, which is what the grid needs to know where its
  // rows end. From record 8 of 10 with n = 5, browsing stops on record 10 and returns 2; appending
  // stays past the end, on the row for a new record, and returns 3.
  long movidos = 0;
  if (tabela.QuantidadeRegistros() == 0) return 0;
  if (n == 0) {
    tabela.Pular(0);
  } else if (n > 0) {
    if (tabela.Eof()) return 0;  // the row for a new record is the last position
    while (movidos < n) {
      tabela.Pular(1);
      if (tabela.Eof()) {
        if (acrescentando) ++movidos;
        else tabela.Pular(-1);
        break;
      }
      ++movidos;
    }
  } else {
    while (movidos > n) {
      tabela.Pular(-1);
      // The step that hits the top is not counted, and unlike the one at the end it is not undone
      // with a step back.
      if (tabela.Bof()) break;
      --movidos;
    }
  }
  return movidos;
}

// A table with records also counts as empty when it stands at its end and its beginning at once,
// that is, when no record can be reached from there.
bool EMPTYFILE(TDbfTabela& tabela) {
  const std::uint32_t quantos = tabela.QuantidadeRegistros();
  return quantos == 0 || ((tabela.Eof() || tabela.Registro() == quantos + 1) && tabela.Bof());
}

namespace {

bool TeclaDeDado(int tecla) { return ISDATA(tecla) || tecla >= kTeclaUnicode; }

}  // namespace

// Turns the key that ended an edit into the key the main loop handles next, 0 meaning no move.
// Page keys become a single row's move, or nothing while appending, so the new row is not left by
// them; Enter or a further data key goes on to the next column; menu keys pass through so that
// SYSMENU still sees them.
int EXITKEY(int tecla, bool acrescentando) {
  if (tecla == teclas::PgDn) return acrescentando ? 0 : teclas::Baixo;
  if (tecla == teclas::PgUp) return acrescentando ? 0 : teclas::Cima;
  if (tecla == teclas::Enter || TeclaDeDado(tecla)) return teclas::Direita;
  if (tecla == teclas::Cima || tecla == teclas::Baixo || MENU_KEY(tecla) != 0) return tecla;
  return 0;
}

// --- status line ----------------------------------------------------------------------------

std::string LinhaDeStatus(const TDadosStatus& d) {
  // The pieces overwrite fixed places in 78 blanks and must keep their widths. The alias takes
  // columns 41 to 50, "Record " 51 to 57, and the three forms of the position are 21 characters
  // each, filling 58 to 78, so a shorter text leaves nothing of a longer one.
  std::string l(78, ' ');
  // Screen columns of the texts; the line starts at column 1.
  const auto por = [&l](int coluna, std::string_view texto) {
    l.replace(static_cast<std::size_t>(coluna - 1), texto.size(), texto);
  };
  por(4, d.Insercao ? "<Insert>" : "        ");
  por(16, d.Filtro ? "<Filter>" : "        ");
  por(41, LPAD(d.Alias.empty() ? "" : d.Alias + "->", 10) + "Record ");
  if (d.Vazia && !d.Acrescentando) {
    por(58, "<none>" + std::string(15, ' '));
  } else if (d.Eof) {
    por(28, std::string(9, ' '));
    por(58, std::string(16, ' ') + (d.Acrescentando ? "<new>" : "<eof>"));
  } else {
    por(28, d.Excluido ? "<Deleted>" : "         ");
    // When the top and the bottom are both reached, as with a single row, <bof> wins.
    const char* fim = d.NoTopo ? " <bof>" : d.NoFundo ? " <eof>" : "      ";
    por(58, PAD(std::to_string(d.Registro) + "/" + std::to_string(d.Quantidade), 15) + fim);
  }
  return l;
}

// --- Move actions -----------------------------------------------------------------------------

namespace {

// The first non-blank character decides whether a text is a number, as the old VAL tests did.
bool PareceNumero(const std::string& texto) {
  const std::size_t p = texto.find_first_not_of(' ');
  // Just the first character is tested, and VAL then reads as far as it can: "12abc" counts as 12,
  // while "-" passes here and reads as 0, which the callers refuse by their range or zero check.
  // ".5" does not pass.
  return p != std::string::npos && std::string_view("-+1234567890").find(texto[p]) != std::string_view::npos;
}

double VAL(const std::string& texto) { return std::strtod(texto.c_str(), nullptr); }

// Back where it was after a search that found nothing.
void Voltar(TDbfTabela& tabela, std::uint32_t registro) { tabela.Ir(registro); }

}  // namespace

TResultadoMove DO_SEEK(TDbfTabela& tabela, const std::string& texto, char tipoChave, const TDbfAmbiente* ambiente) {
  if (texto.empty()) return {"Expression not entered", true};
  // Kept before the search, which may leave the table elsewhere when nothing matches; the caller
  // then finds the record it had.
  const std::uint32_t antes = tabela.Registro();
  TDbfValor valor;
  // The typed text is turned into the type of the index key: a number, a day number for a date, or
  // text converted from UTF-8 to the table's own characters.
  if (tipoChave == 'N') valor = TDbfValor::DeNumero(VAL(texto));
  else if (tipoChave == 'D') valor.Tipo = 'D', valor.Numero = TextoParaData(texto, ambiente);
  else valor = TDbfValor::DeTexto(tabela.DoUtf8(texto));
  if (tabela.Buscar(valor)) return {"Found", false};
  Voltar(tabela, antes);
  return {"Not found", false};
}

TResultadoMove DO_GOTO(TDbfTabela& tabela, const std::string& texto) {
  if (texto.empty()) return {"Record number not entered", true};
  if (!PareceNumero(texto)) return {"Record number not numeric", true};
  const double n = VAL(texto);
  // The range is checked on the double, before the conversion to an unsigned number: "-3" and
  // "0.5" are refused here, and "2.7" goes to record 2.
  if (n < 1 || n > tabela.QuantidadeRegistros()) return {"Record out of range", true};
  tabela.Ir(static_cast<std::uint32_t>(n));
  return {};
}

TResultadoMove DO_LOCATE(TDbfTabela& tabela, TDbfAreas& areas, const std::string& texto,
                         const std::function<bool()>& interromper) {
  if (texto.empty()) return {"Expression not entered", true};
  const TDbfContextoExpressao ctx{.Tabela = &tabela, .Areas = &areas, .Ambiente = tabela.Ambiente()};
  // The type is checked first so that a numeric or text expression gets a plain message instead of
  // reaching the search.
  if (TipoDaExpressao(texto, ctx) != 'L') return {"Expression Type must be Logical", true};
  const std::uint32_t antes = tabela.Registro();
  TDbfLocalizador localizador(tabela, {.Tipo = TDbfEscopo::TTipo::Resto, .Quantos = 0, .Para = texto, .Enquanto = {}}, ctx);
  localizador.DefinirInterrupcao(interromper);
  auto condicao = TDbfExpressao::Compilar(texto, ctx);
  // A record that already meets the condition is stepped over, so repeating the same search walks
  // through the matches. With matches at 5 and 9, a search from 3 finds 5 and the next one, from
  // 5, finds 9.
  const bool atende = !tabela.Eof() && condicao->Verdadeira();
  if (atende ? localizador.Continuar() : localizador.Localizar()) return {"Found", false};
  Voltar(tabela, antes);
  return {localizador.Interrompida() ? "Search interrupted" : "Not found", false};
}

TResultadoMove DO_SKIP(TDbfTabela& tabela, const std::string& texto) {
  if (texto.empty()) return {"Skip value not entered", true};
  if (!PareceNumero(texto)) return {"Skip value not numeric", true};
  // The fraction is dropped before the zero test, so "0.9" is refused as zero and "-2.5" skips two
  // records back.
  const auto n = static_cast<std::int64_t>(VAL(texto));
  if (n == 0) return {"Skip value zero", true};
  tabela.Pular(n);
  // A skip beyond either end is no error: the pointer rests on the last or the first record, never
  // on the position past the end when there are records.
  if (tabela.Eof()) tabela.IrUltimo();
  else if (tabela.Bof()) tabela.IrPrimeiro();
  return {};
}

// An NTX index keeps its key in the file header; for other orders the tag is looked up by name
// through the open bags, and the first match wins. "" means natural order or no key found: DOGET
// then compares no keys and MOVE_PTR opens no seek box.
std::string ExpressaoDaOrdem(TDbfTabela& tabela) {
  if (tabela.Ordem() == 0) return {};
  if (const auto* ntx = dynamic_cast<const TDbfNtx*>(tabela.Indice(tabela.Ordem())); ntx != nullptr)
    return ntx->Cabecalho().Expressao;
  const std::string nome = tabela.NomeDaOrdem(tabela.Ordem());
  for (std::size_t i = 0; i < tabela.QuantidadeBags(); ++i)
    if (TDbfCdxTag* tag = tabela.Bag(i).TagPorNome(nome); tag != nullptr) return tag->Expressao();
  return {};
}

// --- the screen -----------------------------------------------------------------------------

namespace {

const std::string kFrame = MolduraCp437("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3");
// Ten characters, the width Montar gives a memo column.
constexpr const char* kMemo = "  <Memo>  ";

// One shown column. Area is the work area the value is read from, and Campo the position of the
// field in that table's list, counted from 0.
struct TColuna {
  std::string Alias;  // "" for the browsed table
  std::size_t Area = 0;
  std::size_t Campo = 0;
  TDbfCampo Definicao;
};

}  // namespace

// The grid, the columns and the append state of one browse. Iniciar must succeed before the other
// methods are used, since they index FColunas and dereference the browsed table unchecked.
// Executar then alternates between settling the grid and handling one key; edits return the key to
// handle next, and a move at the end turns into append mode through FDesceu and FFundo. Related
// tables follow the browsed one through Sincronizar, called after moves of its pointer.
class TBrowse {
 public:
  // The grid starts at row 10, inside the frame Montar draws from row 8, which leaves row 9 for
  // the status line.
  explicit TBrowse(TMalvik& p)
      : P(p), E(p.Estado()), Tela(p.Tela()), Areas(p.Areas()), Grid(p.Tela(), 10, 1, 23, 78) {}

  // The columns, the frame and the relations; the table on a record. false: no field to show.
  bool Iniciar();
  void Executar();
  TTuiBrowse& Grade() { return Grid; }
  // The rows come first: the status line reads the record and the top and bottom flags that the
  // redraw settles.
  void Refrescar() {
    FRESHORDER();
    STATLINE();
  }

 private:
  TDbfTabela& Browsed() { return *Areas.Tabela(FArea); }
  // The table an edit, a deletion and the status line act on, which in a view may be a related
  // one. Grid.Coluna() counts from 1; an area that no longer has a table falls back to the browsed
  // table.
  TDbfTabela& DaColuna() {
    TDbfTabela* t = Areas.Tabela(FColunas[static_cast<std::size_t>(Grid.Coluna() - 1)].Area);
    return t != nullptr ? *t : Browsed();
  }
  const TColuna& ColunaAtual() const { return FColunas[static_cast<std::size_t>(Grid.Coluna() - 1)]; }
  // Append mode alone is not enough: once the new record is written the table stands on it, and
  // the mode is still on.
  bool NaLinhaNova() { return FAcrescentando && Browsed().Eof(); }

  bool Montar();
  void MontarRelacoes();
  std::string Valor(const TColuna& c);
  void Sincronizar() {
    try {
      FRelacoes.Sincronizar();
    } catch (const EZeltDbfException&) {
      // A relation that cannot be followed leaves its table where it is.
    }
  }
  void STATLINE();
  void SHOW_INSERT(bool ligado);
  void TOG_INSERT();
  void FRESHORDER();
  void SairDoAcrescimo();
  int DOGET();
  int EditarMemo();
  void ApagarOuRecuperar();
  void MOVE_PTR(int item);
  void Alimentar(const std::vector<int>& teclas);
  bool Gravar(bool novo, const std::function<void(TDbfTabela&)>& gravar);

  TMalvik& P;
  TEstadoMalvik& E;
  TTuiTela& Tela;
  TDbfAreas& Areas;
  TTuiBrowse Grid;
  std::size_t FArea = 1;
  // True for a single table; in a view, whose rows join several tables, moving past the end adds
  // nothing.
  bool FPodeAcrescentar = false;
  bool FAcrescentando = false;
  bool FDesceu = false;  // the last move was down: whether it ran into the end is looked at once
  // The end was reached and a new row may be wanted; the main loop uses it up at the next pause in
  // typing.
  bool FFundo = false;
  // Filled before the grid gets its columns and left alone afterwards: the grid's value functions
  // hold references to these elements, which a reallocation would break.
  std::vector<TColuna> FColunas;
  // Separate from the relations in TMalvik: these live as long as the browse.
  TDbfRelacoes FRelacoes;
  // The last text entered for each Move item, offered again when its box reopens.
  std::array<std::string, 4> FTextosMove{};
};

std::string TBrowse::Valor(const TColuna& c) {
  TDbfTabela* t = Areas.Tabela(c.Area);
  if (t == nullptr) return {};
  switch (c.Definicao.Tipo) {
    case 'M': return kMemo;
    case 'C': return t->TextoUtf8(c.Campo);
    case 'D': return DataParaTexto(DiaJuliano(t->Data(c.Campo)), t->Ambiente());
    // Past the end there is no value, so a blank is shown instead of F.
    case 'L': return t->Eof() ? " " : t->Logico(c.Campo) ? "T" : "F";
    default:
      // Types without a binary form, such as N, come back empty from TextoBinario and are shown
      // from the text the table stores.
      if (auto texto = TextoBinario(c.Definicao, t->Bytes(c.Campo), t->Ambiente())) return t->Eof() ? std::string() : *texto;
      return t->ParaUtf8(t->Texto(c.Campo));
  }
}

namespace {

std::uint64_t LerLE(std::string_view b, std::size_t n) {
  std::uint64_t v = 0;
  // Starts from the last byte, the highest: 0x10 0x27 0 0 gives 0x2710, that is 10000. The callers
  // check the length first.
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

std::string DoisDigitos(unsigned v) { return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10); }

}  // namespace

std::optional<std::string> TextoBinario(const TDbfCampo& campo, std::string_view bytes, const TDbfAmbiente* ambiente) {
  // No value means that the field is not of a binary type or has an unexpected length; the caller
  // then shows it as text.
  switch (campo.Tipo) {
    case 'I':
      if (bytes.size() != 4) return std::nullopt;
      // Narrowing to 32 bits before the signed conversion keeps the sign: four bytes 0xFF give -1,
      // not 4294967295.
      return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(LerLE(bytes, 4))));
    case 'Y': {
      if (bytes.size() != 8) return std::nullopt;
      const auto v = static_cast<std::int64_t>(LerLE(bytes, 8));
      // The amount is an integer in ten-thousandths. Working on the unsigned magnitude keeps the
      // lowest 64-bit value from overflowing when negated, and the sign is written apart so that
      // -5 gives "-0.0005"; -12345 gives "-1.2345".
      const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      std::string frac = std::to_string(magnitude % 10000);
      frac.insert(0, 4 - frac.size(), '0');
      return (v < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." + frac;
    }
    case 'B': {
      if (bytes.size() != 8) return std::nullopt;
      const std::uint64_t v = LerLE(bytes, 8);
      double d = 0;
      std::memcpy(&d, &v, sizeof d);
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, campo.Decimais);
      // A very large number in fixed notation can need more than the 64 characters of the buffer;
      // it shows as "*".
      return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("*");
    }
    case 'T': {
      if (bytes.size() != 8) return std::nullopt;
      const auto dia = static_cast<std::uint32_t>(LerLE(bytes, 4));
      // Day 0 marks an empty date and time, shown as blank.
      if (dia == 0) return std::string();
      const auto ms = static_cast<std::uint32_t>(LerLE(bytes.substr(4), 4));
      // Milliseconds since midnight, rounded to the nearest second: 45296789 becomes 45297
      // seconds, shown as 12:34:57.
      const unsigned s = (ms + 500) / 1000;
      return DataParaTexto(dia, ambiente) + " " + DoisDigitos(s / 3600 % 24) + ":" + DoisDigitos(s / 60 % 60) + ":" +
             DoisDigitos(s % 60);
    }
    default: return std::nullopt;
  }
}

int LarguraBinario(const TDbfCampo& campo, const TDbfAmbiente* ambiente) {
  switch (campo.Tipo) {
    // Room for the longest value, "-2147483648".
    case 'I': return campo.Tamanho == 4 ? 11 : 0;
    case 'Y':
    case 'B': return campo.Tamanho == 8 ? 20 : 0;
    // The length of a date depends on the date format in use, so a sample is formatted and
    // measured; 9 more hold the space and hh:mm:ss. Here too 0 means that the field has no binary
    // form.
    case 'T': return campo.Tamanho == 8 ? static_cast<int>(DataParaTexto(2451545, ambiente).size()) + 9 : 0;
    default: return 0;
  }
}

// The browsed list: fields of other areas come as ALIAS->FIELD.
bool TBrowse::Montar() {
  const bool visao = E.FUNC_SEL == 2;
  // With no current area (0), area 1 is browsed.
  FArea = visao ? 1 : static_cast<std::size_t>(std::max(1, E.CUR_AREA));
  FPodeAcrescentar = !visao;
  const std::vector<std::string>& lista = visao ? E.FIELD_LIST : E.FIELD_N[FArea - 1];
  if (Areas.Tabela(FArea) == nullptr) return false;
  E.CUR_NTX = E.NTX[FArea - 1].empty() ? "" : E.NTX[FArea - 1][0];
  bool relacionados = false;
  for (std::size_t i = 0; i < AFULL(lista); ++i) {
    const std::string& nome = lista[i];
    TColuna c;
    std::string campo = nome;
    c.Area = FArea;
    // "CLI->NAME" gives alias CLI and field NAME, read from the area open under that alias; a
    // plain name belongs to the browsed table.
    if (const std::size_t seta = nome.find("->"); seta != std::string::npos) {
      c.Alias = nome.substr(0, seta);
      campo = nome.substr(seta + 2);
      c.Area = Areas.AreaDoAlias(c.Alias);
    }
    TDbfTabela* t = Areas.Tabela(c.Area);
    // A name whose table or field is not there is left out without a message; the browse fails
    // only if no column remains.
    if (t == nullptr || t->IndiceCampo(campo) < 0) continue;
    c.Campo = static_cast<std::size_t>(t->IndiceCampo(campo));
    c.Definicao = t->Campos()[c.Campo];
    if (!c.Alias.empty()) relacionados = true;
    FColunas.push_back(c);
  }
  if (FColunas.empty()) return false;
  // A second pass, after FColunas is complete: the functions given to the grid refer to its
  // elements, so adding columns to the grid while the list still grows would leave them dangling.
  for (const TColuna& c : FColunas) {
    int largura = c.Definicao.Tipo == 'M' ? 10 : c.Definicao.Tipo == 'D' ? 10 : c.Definicao.Tipo == 'L' ? 1 : c.Definicao.Tamanho;
    if (const int binario = LarguraBinario(c.Definicao, Areas.Tabela(c.Area)->Ambiente()); binario > 0) largura = binario;
    // The column must also hold its heading. A logical field ACTIVE of alias CLI starts at 1,
    // grows to 6 for the name, and stays there because "CLI->" needs 5.
    largura = std::max<int>(largura, static_cast<int>(c.Definicao.Nome.size()));
    if (!c.Alias.empty()) largura = std::max<int>(largura, static_cast<int>(c.Alias.size()) + 2);
    // The semicolon breaks the heading into two lines, the alias above the field name.
    const std::string cabecalho = c.Alias.empty() ? c.Definicao.Nome : c.Alias + "->;" + c.Definicao.Nome;
    Grid.AdicionarColuna({cabecalho, [this, &c] { return Valor(c); }, std::min(largura, 78)});
  }
  Grid.SeparadorCabecalho = Cp437ParaUtf8("\xCD\xD1\xCD");
  Grid.SeparadorColuna = Cp437ParaUtf8(" \xB3 ");
  Grid.SeparadorRodape = Cp437ParaUtf8("\xCD\xCF\xCD");
  Grid.Cores = P.Cor(7);
  // The grid moves the table through these three functions. The related tables are brought along
  // at each step because the grid reads the values of a row right after moving to it.
  Grid.Pular = [this](long n) {
    const long r = SKIPPED(Browsed(), n, FAcrescentando);
    Sincronizar();
    return r;
  };
  Grid.IrTopo = [this] {
    Browsed().IrPrimeiro();
    Sincronizar();
  };
  Grid.IrFim = [this] {
    Browsed().IrUltimo();
    Sincronizar();
  };
  // The frame, with the heading line joined to it.
  const std::string antes = Tela.DefinirCores(P.Cor(7));
  Tela.Caixa(8, 0, 23, 79, kFrame);
  // One related column gives the whole heading two lines, which pushes its separator one row down;
  // the joints in the frame must follow.
  const int separador = relacionados ? 12 : 11;
  Tela.Escrever(separador, 0, Cp437ParaUtf8("\xC6"));
  Tela.Escrever(separador, 79, Cp437ParaUtf8("\xB5"));
  Tela.DefinirCores(antes);
  return true;
}

// The view's relations, followed by the browse itself so that related columns show the row's
// records.
void TBrowse::MontarRelacoes() {
  for (std::size_t i = 0; i < AFULL(E.S_RELATE); ++i) {
    const std::string& fonte = E.S_RELATE[i];
    const std::string& alvo = E.T_RELATE[i];
    if (fonte.empty() || alvo.empty()) continue;
    // The first letter names the area: 'A' is 1, 'C' is 3. The key expression is evaluated on the
    // source table and positions the target one.
    TDbfTabela* pai = Areas.Tabela(static_cast<std::size_t>(fonte[0] - 'A' + 1));
    TDbfTabela* filho = Areas.Tabela(static_cast<std::size_t>(alvo[0] - 'A' + 1));
    if (pai == nullptr || filho == nullptr) continue;
    try {
      FRelacoes.Acrescentar(*filho, E.K_RELATE[i], {.Tabela = pai, .Areas = &Areas, .Ambiente = pai->Ambiente()});
    } catch (const EZeltDbfException&) {
      // The view screen refuses such keys; one read from an old view file is left out.
    }
  }
}

void TBrowse::SHOW_INSERT(bool ligado) { Tela.EscreverCom(9, 4, ligado ? "<Insert>" : "        ", P.Cor(7)); }

void TBrowse::TOG_INSERT() {
  Tela.DefinirInsercao(!Tela.Insercao());
  SHOW_INSERT(Tela.Insercao());
}

// Record, deletion mark and filter are those of the current column's table, so they change when
// the cursor crosses into a related column; top and bottom are those of the grid.
void TBrowse::STATLINE() {
  const TColuna& c = ColunaAtual();
  TDbfTabela& t = DaColuna();
  TDadosStatus d;
  d.Insercao = Tela.Insercao();
  // E.KF has entries for the view's areas alone, so the area is checked before it is used as an
  // index.
  d.Filtro = c.Area >= 1 && c.Area <= kAreasDaVisao && !E.KF[c.Area - 1].empty();
  d.Alias = c.Alias;
  d.Vazia = EMPTYFILE(t);
  d.Acrescentando = FAcrescentando;
  d.Eof = t.Eof();
  d.Excluido = t.Excluido();
  d.Registro = t.Registro();
  d.Quantidade = t.QuantidadeRegistros();
  d.NoTopo = Grid.NoTopo();
  d.NoFundo = Grid.NoFundo();
  Tela.EscreverCom(9, 1, LinhaDeStatus(d), P.Cor(7));
}

// The rows read again; the cursor stays with its record as far as it can.
void TBrowse::FRESHORDER() {
  const std::uint32_t registro = Browsed().Registro();
  const bool nova = NaLinhaNova();
  Grid.AtualizarTudo();
  Grid.EstabilizarTudo();
  // The row for a new record has no record number to look for.
  if (nova) return;
  // New or moved records can shift the rows, so the cursor climbs until it meets its record, for
  // at most one screenful or up to the top. Each step is settled first, since the record number is
  // right only once the grid is stable.
  for (int i = 0; i < Grid.LinhasDeDados() && Browsed().Registro() != registro; ++i) {
    Grid.Cima();
    Grid.EstabilizarTudo();
    if (Grid.NoTopo()) break;
  }
}

void TBrowse::SairDoAcrescimo() {
  // Cleared before the grid is redrawn, because SKIPPED reads it and would otherwise still count
  // the row past the end.
  FAcrescentando = false;
  FFundo = FDesceu = false;
  // Off the row for a new record, back on the last one.
  if (Browsed().Eof() && Browsed().QuantidadeRegistros() > 0) {
    Browsed().IrUltimo();
    Sincronizar();
  }
  Grid.AtualizarTudo();
  Tela.MostrarCursor(false);
}

// Keys put ahead of those already waiting.
void TBrowse::Alimentar(const std::vector<int>& teclas) {
  // The waiting keys are drained and put back behind the new ones: with X waiting, feeding Enter
  // and A gives Enter, A, X.
  std::vector<int> esperando;
  while (Tela.TeclaEsperando()) esperando.push_back(Tela.Inkey(0));
  for (int k : teclas) Tela.Teclar(k);
  for (int k : esperando) Tela.Teclar(k);
}

// One record written under its lock (a new one appended first) and committed; false, with
// nothing written, when the lock or the append was refused.
bool TBrowse::Gravar(bool novo, const std::function<void(TDbfTabela&)>& gravar) {
  const std::size_t area = ColunaAtual().Area;
  // The lock and the append take no table: they work on the selected area, which for a related
  // column is not the browsed one. The browsed area is selected again before returning.
  Areas.Selecionar(area);
  const bool ok = novo ? P.Rede().NETAPPBLANK() : P.Rede().NETRLOCK();
  // From here the result is true even if the write raises an error, which goes to the message
  // line: it tells that the lock or the append was obtained.
  if (ok) {
    TDbfTabela& t = *Areas.Tabela(area);
    try {
      gravar(t);
      t.Commit();
    } catch (const EZeltDbfException& e) {
      P.ERROR_MSG(TextoDoErro(e));
    }
    // In a block of its own so that the record is unlocked after a failed write as well, and an
    // error in unlocking does not leave this method.
    try {
      t.Destravar();
    } catch (const EZeltDbfException&) {
      t.Atualizar();
    }
  }
  Areas.Selecionar(FArea);
  return ok;
}

// Edits the current cell in place and returns the key the main loop is to handle next, or 0 for
// none. The record is locked only after the user has finished and changed something, so nobody is
// kept waiting during the typing.
int TBrowse::DOGET() {
  const TColuna& c = ColunaAtual();
  TDbfTabela& t = DaColuna();
  Areas.Selecionar(c.Area);
  // The key before the edit: a changed key moves the record in the order.
  std::unique_ptr<TDbfExpressao> chave;
  std::optional<TDbfValor> chaveAntes;
  if (const std::string expressao = ExpressaoDaOrdem(t); !expressao.empty()) {
    try {
      chave = TDbfExpressao::Compilar(expressao, {.Tabela = &t, .Areas = &Areas, .Ambiente = t.Ambiente()});
      chaveAntes = chave->Avaliar();
    } catch (const EZeltDbfException&) {
      // A key that cannot be evaluated just drops the comparison after the write; the edit goes
      // on.
      chave.reset();
    }
  }
  const char tipo = c.Definicao.Tipo;
  TCampoTui campo{.Linha = Grid.LinhaNaTela(), .Coluna = Grid.ColunaNaTela(), .Valor = Valor(c), .Cores = P.Cor(7)};
  const int largura = std::max(1, Grid.LarguraDaCelula());
  if (tipo == 'C') {
    // A text wider than its cell scrolls inside it: in a cell of 30 the picture is "@S30".
    if (static_cast<int>(ComprimentoTexto(campo.Valor)) > largura) campo.Picture = "@S" + std::to_string(largura);
  } else if (tipo == 'N' || tipo == 'F') {
    const int decimais = c.Definicao.Decimais;
    // The decimal point takes one place of the field's length: length 8 with 2 decimals leaves 5
    // whole digits and gives "#####.99".
    const int inteiros = c.Definicao.Tamanho - (decimais > 0 ? decimais + 1 : 0);
    campo.Picture = std::string(static_cast<std::size_t>(inteiros), '#') +
                    (decimais > 0 ? "." + std::string(static_cast<std::size_t>(decimais), '9') : "");
  } else if (tipo == 'D') {
    campo.Picture = "99/99/9999";
    const TDbfAmbiente* ambiente = t.Ambiente();
    campo.Valida = [ambiente](const std::string& v) {
      // An empty date is accepted once the slashes of the picture are taken out; otherwise the
      // text must convert to a real day.
      return Trim(SubstituirTudo(v, "/", "")).empty() || TextoParaData(v, ambiente) != 0;
    };
  } else if (tipo == 'L') {
    campo.Picture = "L";
  } else {
    // The area was switched above, so this early way out has to switch it back as well.
    Areas.Selecionar(FArea);
    return 0;  // a type shown but not edited here
  }
  std::vector<TCampoTui> campos{campo};
  const auto termina = [this](int k) {
    // Ins does not end the edit: the opposite of the present state is shown, and the key is left
    // to the reader.
    if (k == teclas::Ins) {
      SHOW_INSERT(!Tela.Insercao());
      return false;
    }
    return k == teclas::Cima || k == teclas::Baixo || EhTeclaDeFuncao(k) || MENU_KEY(k) != 0;
  };
  const TResultadoLeitura r = Ler(Tela, campos, {.Termina = termina});
  Areas.Selecionar(FArea);
  // Nothing is locked or written for an unchanged value, so passing through the new row without
  // typing adds no record.
  if (!r.Confirmado || !r.Alterado) {
    Grid.AtualizarAtual();
    return EXITKEY(r.Tecla, FAcrescentando);
  }
  const std::string texto = campos[0].Valor;
  const bool novo = FAcrescentando && t.Eof();
  const std::size_t posicao = c.Campo;
  const TDbfAmbiente* ambiente = t.Ambiente();
  const bool gravou = Gravar(novo, [&](TDbfTabela& tab) {
    switch (tipo) {
      case 'C': tab.GravarTextoUtf8(posicao, texto); break;
      case 'D': tab.GravarData(posicao, DataDoDiaJuliano(TextoParaData(texto, ambiente))); break;
      // Y is taken as true besides T; other input is stored as false.
      case 'L': tab.GravarLogico(posicao, texto == "T" || texto == "Y"); break;
      default: tab.GravarNumero(posicao, VAL(Trim(texto))); break;
    }
  });
  // An existing record whose key changed now stands elsewhere in the order, so changing key A10 to
  // Z10 moves its row. The rows are read again around it and 0 is returned, since a move meant
  // from the old place would start from the wrong one.
  if (gravou && !novo && chave && chaveAntes) {
    Areas.Selecionar(c.Area);
    const TDbfValor depois = chave->Avaliar();
    Areas.Selecionar(FArea);
    if (depois.Tipo != chaveAntes->Tipo || depois.Texto != chaveAntes->Texto || depois.Numero != chaveAntes->Numero) {
      FRESHORDER();
      return 0;
    }
  }
  Grid.AtualizarTudo();  // a related record may show on other rows too
  return EXITKEY(r.Tecla, FAcrescentando);
}

int TBrowse::EditarMemo() {
  const TColuna& c = ColunaAtual();
  TDbfTabela& t = DaColuna();
  // Read before the window opens: a damaged memo is reported by the caller with the screen
  // as it was.
  const std::string memo = t.MemoUtf8(c.Campo);
  const int ajuda = E.HELP_CODE;
  // Topic 19 of the help file, the memo editor; the caller's topic is put back at the end.
  E.HELP_CODE = 19;
  E.BOX_OPEN = true;
  const TTuiRegiao fundo = Tela.Salvar(10, 10, 22, 69);
  const std::string cores = Tela.DefinirCores(P.Cor(8));
  Tela.Caixa(10, 10, 22, 69, kFrame);
  // Centred on 80 columns with the four blanks around the name counted in, hence 76: NOTES starts
  // at column 35.
  Tela.EscreverCom(10, (76 - static_cast<int>(c.Definicao.Nome.size())) / 2, "  " + c.Definicao.Nome + "  ", P.Cor(9));
  TOpcoesMemo opcoes;
  // XMEMO: the menus see every key first (help, among them); Ins shows its state; Esc after a
  // change asks before the text is lost.
  opcoes.AoTeclar = [this](int tecla, const TTextoMemo& texto) {
    if (tecla == teclas::Ins) {
      TOG_INSERT();
      return TAcaoMemo::Ignorar;
    }
    if (MENU_KEY(tecla) != 0) {
      // The key is passed on through the shared state, where SYSMENU looks for it. Help is the one
      // choice served from here, and LOCAL_FUNC is cleared so that the main loop does not act on a
      // leftover choice.
      E.KEYSTROKE = tecla;
      P.SYSMENU();
      if (E.LOCAL_FUNC == 1) P.SYSHELP();
      E.LOCAL_FUNC = 0;
      return TAcaoMemo::Ignorar;
    }
    if (tecla == teclas::Esc && texto.Alterado()) {
      const int resposta = P.RSVP("Ok To Lose Changes? (Y/N)");
      P.ERROR_OFF();
      // Both N and Esc at the question return to the text.
      if (resposta != 'Y') return TAcaoMemo::Ignorar;
    }
    return TAcaoMemo::Padrao;
  };
  // The namespace is spelled out because the method of the same name hides the library function.
  // The text area lies one cell inside the frame.
  const TResultadoMemo r = zelt::EditarMemo(Tela, 11, 11, 21, 68, memo, opcoes);
  int proxima = 0;
  if (r.Salvo) {
    const std::size_t posicao = c.Campo;
    // In append mode, saving a memo on the new row first creates the record.
    Gravar(FAcrescentando && t.Eof(), [&](TDbfTabela& tab) { tab.GravarMemoUtf8(posicao, r.Texto); });
    Grid.AtualizarTudo();
    proxima = teclas::Direita;
  }
  Tela.Restaurar(fundo);
  Tela.DefinirCores(cores);
  E.BOX_OPEN = false;
  E.HELP_CODE = ajuda;
  return proxima;
}

void TBrowse::ApagarOuRecuperar() {
  TDbfTabela& t = DaColuna();
  Areas.Selecionar(ColunaAtual().Area);
  if (NaLinhaNova() || t.Eof()) {
    Areas.Selecionar(FArea);
    return;
  }
  // The wish is fixed from what the user saw, and the mark is looked at again under the lock. If
  // another program has deleted the record meanwhile, a request to delete leaves it deleted
  // instead of recalling it.
  const bool excluir = !t.Excluido();
  Gravar(false, [excluir](TDbfTabela& tab) {
    if (!tab.Excluido() && excluir) tab.Excluir();
    else if (tab.Excluido() && !excluir) tab.Recuperar();
  });
  Grid.AtualizarTudo();
}

void TBrowse::MOVE_PTR(int item) {
  if (item < 1 || item > 4) return;
  struct TItemMove {
    const char* Titulo;
    const char* Fim;
    const char* Rotulo;
    int Ajuda;
  };
  // In the order of the Move menu; the last number is the help topic for the box and must match
  // the title list of the help file.
  static constexpr std::array<TItemMove, 4> kItens{{{"Seek in file ", "...", "Expression", 13},
                                                    {"Move pointer in file ", " to...", "Record#", 14},
                                                    {"Locate in file ", "...", "Expression", 10},
                                                    {"Skip records in file ", "...", "Number", 20}}};
  const TItemMove& m = kItens[static_cast<std::size_t>(item - 1)];
  TDbfTabela& t = Browsed();
  const std::string nome = std::filesystem::path(E.DBF[FArea - 1]).filename().string();
  char tipoChave = 'C';
  if (item == 1) {
    const std::string expressao = ExpressaoDaOrdem(t);
    // Without an active index there is no key to seek.
    if (expressao.empty()) return;
    tipoChave = TipoDaExpressao(expressao, {.Tabela = &t, .Areas = &Areas, .Ambiente = t.Ambiente()});
  }
  const std::uint32_t antes = t.Registro();
  const bool eofAntes = t.Eof();
  // A reference, so what is typed in the box stays for the next time.
  std::string& texto = FTextosMove[static_cast<std::size_t>(item - 1)];
  const int ajuda = E.HELP_CODE;
  E.HELP_CODE = m.Ajuda;
  TCaixaMalvik caixa(P);
  caixa.DefinirBotoes(3, 4);
  // Esc stops a search; other keys typed meanwhile are kept for afterwards.
  std::vector<int> digitadas;
  // Polled during a search. The keys taken out while looking for Esc are collected, since they
  // would otherwise be lost.
  const auto interromper = [&] {
    for (int k; (k = Tela.Inkey(0)) != 0;) {
      if (k == teclas::Esc) return true;
      digitadas.push_back(k);
    }
    return false;
  };
  // Runs the chosen move with the text of the box. Table errors become an ordinary result here, so
  // they are reported in the same way as a wrong entry.
  caixa.DefinirAcao([&](TCaixaMalvik&) {
    TResultadoMove r;
    try {
      if (item == 1 || item == 3) {
        P.STAT_MSG("Searching...");
        // Drawn at once, because the search keeps the program busy before the next regular update.
        Tela.Atualizar();
      }
      switch (item) {
        case 1: r = DO_SEEK(t, texto, tipoChave, t.Ambiente()); break;
        case 2: r = DO_GOTO(t, texto); break;
        case 3: r = DO_LOCATE(t, Areas, texto, interromper); break;
        default: r = DO_SKIP(t, texto); break;
      }
    } catch (const EZeltDbfException& e) {
      r = {TextoDoErro(e), true};
    }
    // The list is emptied as it is replayed, so a second search from the same box does not type
    // these keys again.
    for (int k : std::exchange(digitadas, {})) Tela.Teclar(k);
    // A search without a match is shown as an error but does not count as one for the return
    // value: false is kept for a wrong entry or a failed operation.
    if (r.Erro || r.Mensagem == "Not found" || r.Mensagem == "Search interrupted") P.ERROR_MSG(r.Mensagem);
    else P.STAT_MSG(r.Mensagem);
    return !r.Erro;
  });
  const std::string titulo = m.Titulo + nome + m.Fim;
  const std::string rotulo = m.Rotulo;
  caixa.MULTIBOX(14, 17, 5, 2,
                 {[&](int ch) { return caixa.BOX_TITLE(ch, titulo); },
                  [&](int ch) { return caixa.GET_K_TRIM(ch, rotulo, texto); },
                  [&](int ch) { return caixa.OK_BUTTON(ch); }, [&](int ch) { return caixa.CAN_BUTTON(ch); }});
  E.HELP_CODE = ajuda;
  Sincronizar();
  // The end flag is compared too, as the record number alone may not tell the two states apart.
  // The table was moved behind the grid's back, so SairDoAcrescimo serves outside append mode as
  // well, for the redraw.
  if (t.Registro() != antes || t.Eof() != eofAntes) {
    FAcrescentando = false;
    SairDoAcrescimo();
  }
}

bool TBrowse::Iniciar() {
  if (!Montar()) return false;
  MontarRelacoes();
  Areas.Selecionar(FArea);
  // A browse starts on a record when there is one; the related tables are then aligned before the
  // first row is drawn.
  if (Browsed().Eof()) Browsed().IrPrimeiro();
  Sincronizar();
  FAcrescentando = false;
  return true;
}

void TBrowse::Executar() {
  const bool cursor = Tela.CursorVisivel();
  Tela.MostrarCursor(false);
  const TTuiRegiao fundo = Tela.Salvar(8, 0, 23, 79);
  const std::string cores = Tela.Cores();
  if (!Iniciar()) {
    P.ERROR_MSG("No active field list");
    Tela.Restaurar(fundo);
    return;
  }
  // A key handed on by an edit. It is handled before the keyboard is read, without a redraw or a
  // pause in between.
  int pendente = 0;
  // A single table without records goes straight to its first new row, by the same path as a Down
  // at the end.
  if (Browsed().QuantidadeRegistros() == 0 && FPodeAcrescentar) pendente = teclas::Baixo;
  E.KEYSTROKE = 0;
  for (;;) {
    int tecla = pendente;
    pendente = 0;
    if (tecla == 0) {
      // One step at least, so that a move asked for is made before the next key.
      Grid.Estabilizar();
      while (!Grid.Estavel() && !Tela.TeclaEsperando()) Grid.Estabilizar();
      // Whether the move hit the bottom is known only when the grid has settled; with keys waiting
      // the question stays open for a later round.
      if (FDesceu && Grid.Estavel()) {
        FFundo = FFundo || Grid.NoFundo();
        FDesceu = false;
      }
      if (!Tela.TeclaEsperando()) {
        // Append mode starts, or goes on to a further row, only when no key is waiting, so a held
        // Down does not add rows on the way. On a blank new row nothing more happens.
        if (FFundo && FPodeAcrescentar && !NaLinhaNova()) {
          if (!FAcrescentando) {
            // Set before the move below: it is what lets SKIPPED step past the last record.
            FAcrescentando = true;
            Tela.MostrarCursor(true);
          } else {
            Grid.AtualizarAtual();
            Grid.EstabilizarTudo();
            // The record just added may stand anywhere in the order, so the next new row is
            // reached from the last one.
            Browsed().IrUltimo();
          }
          Grid.Baixo();
          Grid.EstabilizarTudo();
        }
        // Cleared even where appending is not possible, so an old hit on the bottom has no effect
        // later.
        FFundo = false;
        STATLINE();
        Grid.EstabilizarTudo();
        // Idle: every 5 seconds the rows and the count are read again, for other programs'
        // changes; the screen cursor stays where it is.
        while ((tecla = Tela.Inkey(5000)) == 0) {
          const int linha = Tela.LinhaCursor(), coluna = Tela.ColunaCursor();
          try {
            FRESHORDER();
          } catch (const EZeltDbfException& e) {
            P.ERROR_MSG(TextoDoErro(e));
          }
          STATLINE();
          Tela.Posicionar(linha, coluna);
        }
      } else {
        // With a key already waiting it is taken before the drawing is complete, which keeps fast
        // typing responsive.
        tecla = Tela.Inkey(0);
      }
      P.ERROR_OFF();
    }
    E.LKEY = E.KEYSTROKE;
    E.KEYSTROKE = tecla;
    // The menus may act on the key or replace it, so it is read back from the shared state.
    // Leaving is checked here and again after the action, which can open the menus itself.
    P.SYSMENU();
    tecla = E.KEYSTROKE;
    if (P.Q_CHECK()) break;
    bool sairDoAcrescimo = false;
    try {
      switch (tecla) {
        case 0: break;
        case teclas::Baixo:
        case teclas::PgDn:
          // In append mode the row for a new record is the last: it counts as the end.
          if (FAcrescentando) {
            // The grid is not moved here: the next pause takes the cursor to a fresh row.
            FFundo = true;
          } else {
            if (tecla == teclas::Baixo) Grid.Baixo();
            else Grid.PaginaBaixo();
            FDesceu = true;
          }
          break;
        case teclas::Cima:
        case teclas::PgUp:
        case teclas::CtrlPgUp:
        case teclas::CtrlPgDn:
          // While appending, an upward or jump key just ends the mode and returns to the last
          // record; the move itself is not made.
          if (FAcrescentando) sairDoAcrescimo = true;
          else if (tecla == teclas::Cima) Grid.Cima();
          else if (tecla == teclas::PgUp) Grid.PaginaCima();
          else if (tecla == teclas::CtrlPgUp) Grid.Topo();
          else Grid.Fundo();
          break;
        case teclas::Direita: Grid.Direita(); break;
        case teclas::Esquerda: Grid.Esquerda(); break;
        case teclas::Home: Grid.PrimeiraColuna(); break;
        case teclas::End: Grid.UltimaColuna(); break;
        case teclas::CtrlEsquerda: Grid.PanEsquerda(); break;
        case teclas::CtrlDireita: Grid.PanDireita(); break;
        case teclas::CtrlHome: Grid.PanInicio(); break;
        case teclas::CtrlEnd: Grid.PanFim(); break;
        case teclas::Del: ApagarOuRecuperar(); break;
        case teclas::Ins: TOG_INSERT(); break;
        case teclas::Enter:
          if (EMPTYFILE(Browsed()) && !FAcrescentando) {
            // On an empty table Enter acts as Down, which opens the first new row where appending
            // is allowed.
            Alimentar({teclas::Baixo});
          } else if (!(DaColuna().Eof() && !FAcrescentando)) {
            // The edit takes its screen position and its record from the grid, so all pending
            // moves must be done first.
            Grid.EstabilizarTudo();
            pendente = ColunaAtual().Definicao.Tipo == 'M' ? EditarMemo() : DOGET();
          }
          break;
        default:
          // A data key opens the edit and becomes its first character: typing 7 is replayed as
          // Enter, 7.
          if (TeclaDeDado(tecla) && (!EMPTYFILE(Browsed()) || FPodeAcrescentar)) Alimentar({teclas::Enter, tecla});
          break;
      }
      // The menus' choices for this screen.
      if (E.LOCAL_FUNC == 1) P.SYSHELP();
      else if (E.LOCAL_FUNC == 7) MOVE_PTR(E.LOCAL_SEL);
    } catch (const EZeltDbfException& e) {
      // The keys typed ahead were meant for what failed: replaying them (a data key feeds
      // Enter and itself again) would fail the same way for ever.
      Tela.LimparTeclado();
      P.ERROR_MSG(TextoDoErro(e));
    }
    // A menu choice is carried out once, also when it failed.
    E.LOCAL_FUNC = 0;
    if (sairDoAcrescimo) SairDoAcrescimo();
    if (P.Q_CHECK()) break;
  }
  Tela.Restaurar(fundo);
  Tela.DefinirCores(cores);
  Tela.MostrarCursor(cursor);
  P.STAT_MSG("");
}

void BROWSE(TMalvik& programa) {
  TBrowse browse(programa);
  browse.Executar();
}

// Runs the same browse in single steps, without the key loop; Abrir must have returned true before
// the others are called.
TPassosDoBrowse::TPassosDoBrowse(TMalvik& programa) : F(std::make_unique<TBrowse>(programa)) {}
// Defined here, where TBrowse is complete, as the owning pointer needs that to delete it.
TPassosDoBrowse::~TPassosDoBrowse() = default;

bool TPassosDoBrowse::Abrir() {
  if (!F->Iniciar()) return false;
  F->Grade().EstabilizarTudo();
  return true;
}

void TPassosDoBrowse::PaginaAbaixo() {
  // From the bottom it wraps round to the top, so repeated calls keep cycling through the table.
  if (F->Grade().NoFundo()) F->Grade().Topo();
  else F->Grade().PaginaBaixo();
  F->Grade().EstabilizarTudo();
}

void TPassosDoBrowse::Refrescar() { F->Refrescar(); }

}  // namespace zelt::malvik
