// apps/tableutil/malvik_vew.cpp
#include "apps/tableutil/malvik_vew.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "apps/tableutil/malvik_caixa.hpp"
#include "apps/tableutil/malvik_visao.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/tui_teclas.hpp"

namespace zelt::malvik {

namespace {

// The work area the view file is read and written in, beside the six of the view.
constexpr std::size_t kAreaDoArquivo = 10;
// SAVE_VIEW proposes the first data file's name for the view, so SALES.VEW beside SALES.DBF is a
// usual pair; an alias given here keeps the view file's table from being known by that same name.
constexpr const char* kAliasDoArquivo = "MMLLVVKK";

// For an all-blank or empty text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// whole string is erased.
std::string SemBrancosAoFim(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Only A to Z change; other bytes, accented letters included, stay as they are whatever the
// locale.
std::string Minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Both sides are folded to upper case, so "sales.vew" ends in ".VEW". The size test comes first
// because the subtraction from s.end() would otherwise step before the start of s.
bool TerminaEm(std::string_view s, std::string_view fim) {
  if (s.size() < fim.size()) return false;
  return std::equal(fim.begin(), fim.end(), s.end() - static_cast<std::ptrdiff_t>(fim.size()), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == (b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  });
}

// The number n (1 to 6) of a name "prefixo" + n; 0 for any other name.
int NumeroDaArea(std::string_view nome, std::string_view prefixo) {
  // Exactly one character may follow the prefix: "ntx3" gives 3, while "ntx", "ntx12" and "ntx7"
  // give 0, which callers read as "not this kind of item".
  if (nome.size() != prefixo.size() + 1 || nome.substr(0, prefixo.size()) != prefixo) return 0;
  const char c = nome.back();
  return c >= '1' && c <= '0' + kAreasDaVisao ? c - '0' : 0;
}

// VAL of a text: its leading number, 0 when there is none.
int Valor(std::string_view texto) {
  // from_chars does not skip leading blanks itself. It leaves n at 0 when no digits follow or the
  // number does not fit an int.
  const auto inicio = texto.find_first_not_of(' ');
  if (inicio == std::string_view::npos) return 0;
  int n = 0;
  std::from_chars(texto.data() + inicio, texto.data() + texto.size(), n);
  return n;
}

// The name as the folder holds it: names come upper-cased from the entry lines, and a view
// saved again must replace its file, not sit beside it in another letter case.
std::filesystem::path NomeNoDisco(const std::string& nome) {
  std::error_code ec;
  const std::filesystem::path p(nome);
  // An exact match wins over the search, which matters where the folder holds two names differing
  // only in letter case.
  if (std::filesystem::exists(p, ec)) return p;
  // A bare file name has an empty parent path, which cannot be listed, so the current folder is
  // searched instead.
  const std::filesystem::path pasta = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec))
    if (Minusculas(e.path().filename().string()) == Minusculas(p.filename().string()))
      return p.has_parent_path() ? e.path() : e.path().filename();
  return p;
}

}  // namespace

// Trailing blanks cut from one window become the leading blanks of the next. "ABCDEFGH", two
// blanks and "IJ" give "ABCDEFGH" and then "  IJ", because pos moves by 8 and not by 10.
std::vector<std::string> PartesDoValor(std::string_view valor) {
  std::vector<std::string> partes;
  std::size_t pos = 0;
  while (pos < valor.size()) {
    std::string_view parte = valor.substr(pos, kLarguraDaLinha);
    const auto ultimo = parte.find_last_not_of(' ');
    if (ultimo == std::string_view::npos) {
      // Blanks that end the value are the field's own padding; a long run inside it can only
      // go as a piece of blanks.
      if (pos + parte.size() >= valor.size()) break;
    } else {
      parte = parte.substr(0, ultimo + 1);
    }
    partes.emplace_back(parte);
    // The step is the length kept, not the window's. It is at least 1, so the loop ends.
    pos += parte.size();
  }
  // PUT_LINE takes the first piece without asking, so an empty value must still give one.
  if (partes.empty()) partes.emplace_back();
  return partes;
}

std::string JuntarPartes(const std::vector<std::string>& partes) {
  std::string valor;
  for (std::size_t i = 0; i < partes.size(); ++i) {
    const std::string parte = SemBrancosAoFim(partes[i]);
    // "A", twelve blanks and "B" are cut as "A", ten blanks and "  B". The middle piece counts
    // because text follows it, and the 14 characters come back; blank pieces with no text after
    // them are dropped as padding.
    const bool textoDepois = std::any_of(partes.begin() + static_cast<std::ptrdiff_t>(i) + 1, partes.end(),
                                         [](const std::string& p) { return p.find_first_not_of(' ') != std::string::npos; });
    valor += parte.empty() && textoDepois ? partes[i] : parte;
  }
  return valor;
}

// AplicarItensDaVisao takes the first two items by position, so cur_dir and n_files must stay in
// front.
std::vector<TItemVisao> ItensDaVisao(const TEstadoMalvik& e) {
  std::vector<TItemVisao> itens;
  itens.emplace_back("cur_dir", e.CUR_DIR);
  itens.emplace_back("n_files", std::to_string(e.N_FILES));
  int areas = 0;
  while (areas < kAreasDaVisao && !e.DBF[static_cast<std::size_t>(areas)].empty()) ++areas;
  const auto area = [](int a) { return static_cast<std::size_t>(a); };
  // Empty filters are skipped, so the name has to carry the area number. The "dbf" rows need none:
  // areas fill without gaps and the order of the rows gives the area.
  for (int a = 0; a < areas; ++a)
    if (!e.KF[area(a)].empty()) itens.emplace_back("kf" + std::to_string(a + 1), e.KF[area(a)]);
  for (int a = 0; a < areas; ++a) itens.emplace_back("dbf", e.DBF[area(a)]);
  for (int a = 0; a < areas; ++a)
    for (std::size_t i = 0; i < AFULL(e.NTX[area(a)]); ++i)
      itens.emplace_back("ntx" + std::to_string(a + 1), e.NTX[area(a)][i]);
  for (int a = 0; a < areas; ++a)
    for (std::size_t i = 0; i < AFULL(e.FIELD_N[area(a)]); ++i)
      itens.emplace_back("field_n" + std::to_string(a + 1), e.FIELD_N[area(a)][i]);
  // One count serves all three lists, so slot i of each still belongs to the same relation when
  // read back; an empty key is written too and holds its slot.
  const std::size_t relacoes = AFULL(e.S_RELATE);
  for (std::size_t i = 0; i < relacoes; ++i) itens.emplace_back("s_relate", e.S_RELATE[i]);
  for (std::size_t i = 0; i < relacoes; ++i) itens.emplace_back("k_relate", e.K_RELATE[i]);
  for (std::size_t i = 0; i < relacoes; ++i) itens.emplace_back("t_relate", e.T_RELATE[i]);
  return itens;
}

void PUT_LINE(TDbfTabela& tabela, std::string_view valor) {
  // The value is converted before it is cut, since the width counts the table's own characters and
  // a cut in UTF-8 could split one. GET_LINE mirrors this by joining first and converting after.
  const std::vector<std::string> partes = PartesDoValor(tabela.DoUtf8(valor));
  tabela.GravarTexto("CONTENTS", partes.front());
  for (std::size_t i = 1; i < partes.size(); ++i) {
    // ITEM_NAME is left unwritten in the appended record; its blank name is what marks a
    // continuation for GET_LINE.
    if (!tabela.Acrescentar()) throw EZeltDbfException("Unable to append new record", tabela.Arquivo());
    tabela.GravarTexto("CONTENTS", partes[i]);
  }
}

std::string GET_LINE(TDbfTabela& tabela) {
  std::vector<std::string> partes{tabela.Texto("CONTENTS")};
  // Eof is tested before the name, so no field is read past the last record.
  for (tabela.Pular(); !tabela.Eof() && tabela.Vazio("ITEM_NAME"); tabela.Pular())
    partes.push_back(tabela.Texto("CONTENTS"));
  return tabela.ParaUtf8(JuntarPartes(partes));
}

void GravarArquivoDeVisao(const std::filesystem::path& arquivo, const std::vector<TItemVisao>& itens) {
  auto tabela = TDbfTabela::Criar(
      arquivo, {{"ITEM_NAME", 'C', kLarguraDaLinha}, {"CONTENTS", 'C', kLarguraDaLinha}}, {.Substituir = true});
  for (const auto& [nome, valor] : itens) {
    if (!tabela->Acrescentar()) throw EZeltDbfException("Unable to append new record", arquivo);
    // The name goes in before PUT_LINE, which may leave the table on a continuation record.
    tabela->GravarTexto("ITEM_NAME", nome);
    PUT_LINE(*tabela, valor);
  }
  tabela->Fechar();
}

bool ArquivoDeVisaoValido(const TDbfTabela& tabela) {
  // Only presence and type are checked; other fields, their order and their widths do not matter.
  for (const char* nome : {"ITEM_NAME", "CONTENTS"}) {
    const int i = tabela.IndiceCampo(nome);
    if (i < 0 || tabela.Campos()[static_cast<std::size_t>(i)].Tipo != 'C') return false;
  }
  return true;
}

std::vector<TItemVisao> LerItensDaVisao(TDbfTabela& tabela) {
  std::vector<TItemVisao> itens;
  tabela.IrPrimeiro();
  while (!tabela.Eof()) {
    std::string nome = Minusculas(SemBrancosAoFim(tabela.Texto("ITEM_NAME")));
    // Two items already read means this is the third, the place of the first filter row.
    if (itens.size() == 2 && nome == "k_filter") {
      // The older name of area 1's filter: the file takes the new one.
      nome = "kf1";
      // The rename must precede GET_LINE, which moves off this record. Without the lock the file
      // keeps the old name, and only the returned item changes.
      if (!tabela.SomenteLeitura() && tabela.TravarRegistro()) {
        tabela.GravarTexto("ITEM_NAME", nome);
        tabela.Commit();
        tabela.DestravarRegistro(tabela.Registro());
      }
    }
    // GET_LINE also advances the table, so the loop has no skip of its own.
    itens.emplace_back(nome, GET_LINE(tabela));
  }
  return itens;
}

void AplicarItensDaVisao(TEstadoMalvik& e, const std::vector<TItemVisao>& itens) {
  // Slots are blanked rather than removed, so the lists keep the sizes that bound the filling
  // below.
  std::fill(e.DBF.begin(), e.DBF.end(), std::string());
  std::fill(e.KF.begin(), e.KF.end(), std::string());
  for (auto* listas : {&e.NTX, &e.FIELD_N})
    for (auto& l : *listas) std::fill(l.begin(), l.end(), std::string());
  for (auto* l : {&e.S_RELATE, &e.K_RELATE, &e.T_RELATE}) std::fill(l->begin(), l->end(), std::string());
  if (!itens.empty()) e.CUR_DIR = itens[0].second;
  if (itens.size() > 1) e.N_FILES = Valor(itens[1].second);

  std::string grupo;
  std::size_t slot = 0;
  for (std::size_t i = 2; i < itens.size(); ++i) {
    const auto& [nome, valor] = itens[i];
    // A change of name restarts the slots: rows ntx1, ntx1, ntx2 go to slots 0 and 1 of area 1 and
    // slot 0 of area 2.
    if (nome != grupo) {
      grupo = nome;
      slot = 0;
    }
    if (const int a = NumeroDaArea(nome, "kf"); a != 0) {
      e.KF[static_cast<std::size_t>(a - 1)] = valor;
      continue;
    }
    const auto preencher = [&](auto& lista) {
      // Rows beyond the list's size are dropped.
      if (slot < lista.size()) lista[slot++] = valor;
    };
    if (nome == "dbf")
      preencher(e.DBF);
    else if (const int n = NumeroDaArea(nome, "ntx"); n != 0)
      preencher(e.NTX[static_cast<std::size_t>(n - 1)]);
    else if (const int f = NumeroDaArea(nome, "field_n"); f != 0)
      preencher(e.FIELD_N[static_cast<std::size_t>(f - 1)]);
    else if (nome == "s_relate")
      preencher(e.S_RELATE);
    else if (nome == "k_relate")
      preencher(e.K_RELATE);
    else if (nome == "t_relate")
      preencher(e.T_RELATE);
  }
}

bool DO_CREAVEW(TMalvik& programa, TCaixaMalvik& caixa) {
  TEstadoMalvik& e = programa.Estado();
  const std::string nome = caixa.FILENAME;
  if (nome.empty()) {
    programa.ERROR_MSG("View file not selected");
    return false;
  }
  programa.STAT_MSG("Generating View File");
  // Asked before writing, because afterwards the file would exist in either case and VEW_LIST
  // could gain a duplicate.
  const bool novo = !ExisteArquivo(nome);
  try {
    GravarArquivoDeVisao(NomeNoDisco(nome), ItensDaVisao(e));
  } catch (const EZeltDbfException&) {
    programa.ERROR_MSG("Can't create " + nome);
    return false;
  }
  e.VIEW_FILE = nome;
  if (novo && TerminaEm(nome, ".VEW") && AFULL(e.VEW_LIST) < e.VEW_LIST.size()) {
    // AFULL counts the filled entries, so it is also the index of the first free one; the test
    // above guarantees there is one.
    e.VEW_LIST[AFULL(e.VEW_LIST)] = nome;
    ARRAY_SORT(e.VEW_LIST);
  }
  programa.STAT_MSG("");
  return true;
}

void SAVE_VIEW(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  const int ajuda = e.HELP_CODE;
  e.HELP_CODE = 21;
  TCaixaMalvik caixa(programa);
  // The last view file's name is proposed again. Without one, a first data file SALES.DBF proposes
  // SALES.VEW; with no data file either, the name starts empty.
  caixa.FILENAME = !e.VIEW_FILE.empty() || e.DBF[0].empty() ? e.VIEW_FILE : NAME(e.DBF[0]) + ".VEW";
  caixa.FILEBOX(".VEW", e.VEW_LIST, "Save view as...",
                [&programa](TCaixaMalvik& c) { return DO_CREAVEW(programa, c); }, true, 8);
  e.HELP_CODE = ajuda;
}

bool SET_FROM(TMalvik& programa) {
  TEstadoMalvik& e = programa.Estado();
  const int ajuda = e.HELP_CODE;
  e.HELP_CODE = 21;
  TCaixaMalvik caixa(programa);
  caixa.FILENAME = e.VIEW_FILE;
  const bool restaurada =
      caixa.FILEBOX(".VEW", e.VEW_LIST, "Restore view from...",
                    [&programa](TCaixaMalvik& c) { return DO_OPENVEW(programa, c.FILENAME); }, false, 8) == 4;
  e.HELP_CODE = ajuda;
  if (restaurada) e.KEYSTROKE = teclas::Enter;
  return restaurada;
}

bool DO_OPENVEW(TMalvik& programa, const std::string& arquivo) {
  TEstadoMalvik& e = programa.Estado();
  TDbfAreas& areas = programa.Areas();
  if (arquivo.empty()) {
    programa.ERROR_MSG("View file not selected");
    return false;
  }
  if (!ExisteArquivo(arquivo)) {
    programa.ERROR_MSG("Can't open " + arquivo);
    return false;
  }
  // Failures after the area switch go back to this area, so a refused file leaves the current view
  // selected as before.
  const std::size_t antes = areas.Atual();
  areas.Selecionar(kAreaDoArquivo);
  if (!programa.Rede().NETUSE(arquivo, {.Alias = kAliasDoArquivo})) {
    areas.Selecionar(antes);
    programa.ERROR_MSG("Can't open " + arquivo);
    return false;
  }
  // All items are read before anything of the view is cleared, so an invalid file costs the user
  // nothing that is open.
  std::vector<TItemVisao> itens;
  bool valido = ArquivoDeVisaoValido(*areas.Tabela(kAreaDoArquivo));
  if (valido) {
    try {
      itens = LerItensDaVisao(*areas.Tabela(kAreaDoArquivo));
    } catch (const EZeltDbfException&) {
      valido = false;  // a damaged file: the view stays as it is
    }
  }
  areas.Fechar(kAreaDoArquivo);
  if (!valido) {
    areas.Selecionar(antes);
    programa.ERROR_MSG("Invalid view file");
    return false;
  }

  e.VIEW_FILE = arquivo;
  // These make the next SETUP rebuild the field list, indexes, relations and filters from the
  // restored names.
  e.NEED_FIELD = e.NEED_NTX = e.NEED_RELAT = e.NEED_FILTR = true;
  programa.STAT_MSG("Restoring view");
  // A shift of 0 closes an area without moving the others into it. This must run before the new
  // lists are applied, since CLEAR_DBF works on the old names and lowers N_FILES, which the file's
  // count then replaces.
  for (int a = kAreasDaVisao; a >= 1; --a)
    if (!e.DBF[static_cast<std::size_t>(a - 1)].empty()) CLEAR_DBF(programa, a, 0);
  AplicarItensDaVisao(e, itens);
  // A data file that cannot be opened keeps its name in the view; the first one's reason shows.
  std::string falha;
  for (int a = 1; a <= kAreasDaVisao && !e.DBF[static_cast<std::size_t>(a - 1)].empty(); ++a) {
    areas.Selecionar(static_cast<std::size_t>(a));
    // NETUSE comes first in the test, so every file is tried even after one failed. NaoAbriu reads
    // the last error at once, before the next attempt can replace it.
    if (!programa.Rede().NETUSE(e.DBF[static_cast<std::size_t>(a - 1)]) && falha.empty())
      falha = NaoAbriu(programa, e.DBF[static_cast<std::size_t>(a - 1)]);
  }
  areas.Selecionar(1);
  // Area 0 with no current file makes SET_VIEW reset all cursors, go to area 1 and draw the view
  // again.
  e.CUR_AREA = 0;
  e.CUR_DBF.clear();
  if (falha.empty()) programa.STAT_MSG("");
  else programa.ERROR_MSG(falha);
  // True even if some data file did not open: the view itself was restored, and SETUP tries those
  // files again.
  return true;
}

}  // namespace zelt::malvik
