// tests/apps/tableutil/malvik_visao_test.cpp
// The view screen's logic on the state alone: slot geometry, what closing, inserting and
// deleting areas do to the lists, filters and relations, the cursor moves, the refusals of the
// open boxes and the field list and index check of applying the view.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apps/tableutil/malvik_visao.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {
namespace {

// The separator goes between parts and not at the ends, so empty parts still show: {"a", "", "b"}
// with "|" gives "a||b", and an empty list gives "".
std::string Juntar(const std::vector<std::string>& partes, const char* separador) {
  std::string r;
  for (std::size_t i = 0; i < partes.size(); ++i) r += (i > 0 ? separador : "") + partes[i];
  return r;
}

// n tables F1.DBF ... with one index file each (I1.cdx ...), the relations among them that
// their number allows, and three filters: area 1 reads F2, area 4 reads F6.
TEstadoMalvik Visao(int n) {
  // The area number a is 1-based, as in the view, while the arrays are 0-based, hence the a - 1
  // throughout these tests.
  TEstadoMalvik e;
  for (int a = 1; a <= n; ++a) {
    const auto i = static_cast<std::size_t>(a - 1);
    e.DBF[i] = "F" + std::to_string(a) + ".DBF";
    e.NTX[i][0] = "I" + std::to_string(a) + ".cdx";
    e.FIELD_N[i][0] = "CODE";
    // A table and its index file both count, so six areas give 12, and dropping one area with its
    // index leaves the 10 that the insert cases expect.
    e.N_FILES += 2;
  }
  // Gives the areas distinct field-row positions, 2 to 7, so a test can tell which old area a
  // position came from after a shift. Areas without a table get one too.
  for (int a = 1; a <= kAreasDaVisao; ++a) e.EL[static_cast<std::size_t>(a - 1)][2] = a + 1;
  const char* relacoes[][2] = {{"AF1", "BF2"}, {"AF1", "CF3"}, {"BF2", "DF4"}, {"CF3", "DF4"}, {"EF5", "FF6"}};
  std::size_t r = 0;
  for (const auto& [s, t] : relacoes) {
    // The target's letter is its area: 'D' - 'A' + 1 = 4. In these pairs the source letter comes
    // before the target's, so testing the target is enough. With n = 3 just AF1>BF2 and AF1>CF3
    // remain.
    if (t[0] - 'A' + 1 > n) continue;
    e.S_RELATE[r] = s;
    e.K_RELATE[r] = "CODE";
    // r advances only for a relation that is kept, so the three lists stay parallel and without
    // gaps.
    e.T_RELATE[r++] = t;
  }
  // The F6 filter is in lower case on purpose of the cases below: it must go when F6 leaves a
  // six-table view, which shows that the alias is matched without regard to case. With four tables
  // it names a table that is not open, and it stays.
  const char* filtros[] = {"F2->CODE = '1'", "", "CODE > '0'", "f6->name = 'x'"};
  for (int a = 1; a <= std::min(n, 4); ++a) e.KF[static_cast<std::size_t>(a - 1)] = filtros[a - 1];
  return e;
}

// Writes relations as "AF1>BF2", in list order. The first letter is the area and the rest the
// table's name, so a shift changes the letter and keeps the name.
std::string Relacoes(const TEstadoMalvik& e) {
  std::vector<std::string> r;
  for (std::size_t i = 0; i < AFULL(e.S_RELATE); ++i) r.push_back(e.S_RELATE[i] + ">" + e.T_RELATE[i]);
  return Juntar(r, " ");
}

// Calls f with the 0-based index of the areas in order and joins the results with "|". Empty areas
// keep their place, so the expected strings have five bars whatever the number of tables.
template <typename F>
std::string PorArea(F f) {
  std::vector<std::string> r;
  for (int a = 1; a <= kAreasDaVisao; ++a) r.push_back(f(static_cast<std::size_t>(a - 1)));
  return Juntar(r, "|");
}

TEST(MalvikVisao, GeometriaDosSlots) {
  struct Caso {
    int slots;
    std::size_t largura;
    int primeira;
    int ultima;
  };
  // Cells are 12 wide with one divider between them: n slots take 13n - 1 columns, centred in 80
  // with the half rounded down. For 4 slots that is 51, starting at (80 - 51) / 2 = 14, with the
  // last cell at 14 + 3 * 13 = 53.
  for (const Caso& c : std::vector<Caso>{{1, 12, 34, 34}, {2, 25, 27, 40}, {4, 51, 14, 53}, {6, 77, 1, 66}}) {
    const TLinhasDaVisao l = BLINE(c.slots);
    SCOPED_TRACE(c.slots);
    // Counts characters, not bytes: the line-drawing characters take three bytes in UTF-8.
    EXPECT_EQ(ParaU32(l.Barra).size(), c.largura);
    EXPECT_EQ(ParaU32(l.Celulas).size(), c.largura);
    EXPECT_EQ(l.Colunas[0], c.primeira);
    EXPECT_EQ(l.Colunas[static_cast<std::size_t>(c.slots - 1)], c.ultima);
  }
  EXPECT_EQ(BLINE(2).Barra, "════════════╤════════════");
  EXPECT_EQ(BLINE(2).Celulas, "            │            ");

  // slots: an empty one after the files while fewer than six; an insert opens one more
  struct CasoSlots {
    int arquivos, branco, slots;
  };
  // The second number is the area being inserted, 0 for none. {3, 2, 5} is three files, the empty
  // slot and the inserted one; {5, 1, 6} stops at six; {2, 3, 3} adds nothing, because area 3
  // already is the empty slot.
  for (const CasoSlots& c : std::vector<CasoSlots>{{0, 0, 1}, {1, 0, 2}, {5, 0, 6}, {6, 0, 6}, {3, 2, 5}, {5, 1, 6},
                                                   {6, 3, 6}, {2, 3, 3}}) {
    const TEstadoMalvik e = Visao(c.arquivos);
    EXPECT_EQ(SlotsDaVisao(e, c.branco), c.slots) << c.arquivos << " files, blank at " << c.branco;
  }
}

TEST(MalvikVisao, FecharInserirExcluirAreas) {
  struct Caso {
    const char* nome;
    // In the rows below deslocamento is 1 to insert before the area, 2 to delete it and 0 to close
    // it leaving a gap.
    int arquivos, area, deslocamento;
    const char* dbf;
    const char* indices;
    const char* relacoes;
    int nFiles;
    const char* filtros;
    const char* elementos;
    // Areas to close and then "area:table" pairs to open again, both compared in order: closing
    // goes upwards, reopening starts at the highest area. Areas below the changed one appear in
    // neither.
    const char* fechar;
    const char* reabrir;
    bool deslocou;
  };
  const std::vector<Caso> casos = {
      {"insert before area 1 with six open: F6 drops with its index, filter and relations", 6, 1, 1,
       "|F1.DBF|F2.DBF|F3.DBF|F4.DBF|F5.DBF", "|I1.cdx|I2.cdx|I3.cdx|I4.cdx|I5.cdx",
       "BF1>CF2 BF1>DF3 CF2>EF4 DF3>EF4", 10, "|F2->CODE = '1'||CODE > '0'||", "1|2|3|4|5|6", "1 2 3 4 5 6",
       "6:F5.DBF 5:F4.DBF 4:F3.DBF 3:F2.DBF 2:F1.DBF", true},
      {"insert before area 3 with six open", 6, 3, 1, "F1.DBF|F2.DBF||F3.DBF|F4.DBF|F5.DBF",
       "I1.cdx|I2.cdx||I3.cdx|I4.cdx|I5.cdx", "AF1>BF2 AF1>DF3 BF2>EF4 DF3>EF4", 10, "F2->CODE = '1'|||CODE > '0'||",
       "2|3|1|4|5|6", "3 4 5 6", "6:F5.DBF 5:F4.DBF 4:F3.DBF", true},
      {"insert at area 6 closes it", 6, 6, 1, "F1.DBF|F2.DBF|F3.DBF|F4.DBF|F5.DBF|",
       "I1.cdx|I2.cdx|I3.cdx|I4.cdx|I5.cdx|", "AF1>BF2 AF1>CF3 BF2>DF4 CF3>DF4", 10, "F2->CODE = '1'||CODE > '0'|||",
       "2|3|4|5|6|7", "6", "", false},
      {"insert at the empty slot changes nothing", 2, 3, 1, "F1.DBF|F2.DBF||||", "I1.cdx|I2.cdx||||", "AF1>BF2", 4,
       "F2->CODE = '1'|||||", "2|3|4|5|6|7", "", "", false},
      {"delete area 2 of four: C and D become B and C", 4, 2, 2, "F1.DBF|F3.DBF|F4.DBF|||", "I1.cdx|I3.cdx|I4.cdx|||",
       "AF1>BF3 BF3>CF4", 6, "|CODE > '0'|f6->name = 'x'|||", "2|4|5|6|7|1", "2 3 4", "3:F4.DBF 2:F3.DBF", true},
      {"delete the last area: a close", 3, 3, 2, "F1.DBF|F2.DBF||||", "I1.cdx|I2.cdx||||", "AF1>BF2", 4,
       "F2->CODE = '1'|||||", "2|3|4|5|6|7", "3", "", false},
      {"close area 2: its relations and the filters reading it go", 3, 2, 0, "F1.DBF||F3.DBF|||", "I1.cdx||I3.cdx|||",
       "AF1>CF3", 4, "||CODE > '0'|||", "2|3|4|5|6|7", "2", "", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEstadoMalvik e = Visao(c.arquivos);
    // Changes the lists in e at once and returns what is still to be done to the open tables.
    // Deleting area 2 of four closes 2, 3 and 4, then reopens F4 in area 3 and F3 in area 2.
    const TPlanoDeAreas plano = MudarAreas(e, c.area, c.deslocamento);
    EXPECT_EQ(PorArea([&](std::size_t i) { return e.DBF[i]; }), c.dbf);
    EXPECT_EQ(PorArea([&](std::size_t i) { return e.NTX[i][0]; }), c.indices);
    EXPECT_EQ(Relacoes(e), c.relacoes);
    EXPECT_EQ(e.N_FILES, c.nFiles);
    EXPECT_EQ(PorArea([&](std::size_t i) { return e.KF[i]; }), c.filtros);
    EXPECT_EQ(PorArea([&](std::size_t i) { return std::to_string(e.EL[i][2]); }), c.elementos);
    std::vector<std::string> fechar, reabrir;
    for (int a : plano.Fechar) fechar.push_back(std::to_string(a));
    for (const auto& [a, nome] : plano.Reabrir) reabrir.push_back(std::to_string(a) + ":" + nome);
    EXPECT_EQ(Juntar(fechar, " "), c.fechar);
    EXPECT_EQ(Juntar(reabrir, " "), c.reabrir);
    EXPECT_EQ(plano.Deslocou, c.deslocou);
    // Indexes need applying again only when tables moved to other areas; a plain close leaves the
    // flag down. The field list is marked for rebuilding even by the insert that changes nothing.
    EXPECT_EQ(e.NEED_NTX, c.deslocou);
    EXPECT_TRUE(e.NEED_FIELD);
    // Compared with a freshly built view, since e has already changed. A relation that merely
    // moved counts as changed: AF1>CF3 becomes AF1>DF3 on an insert before area 3.
    const bool relacoesMudaram = Relacoes(e) != Relacoes(Visao(c.arquivos));
    EXPECT_EQ(e.NEED_RELAT, relacoesMudaram);
  }
}

TEST(MalvikVisao, MovimentosDoCursor) {
  struct Caso {
    const char* nome;
    // page is the row: 1 files, 2 indexes, 3 fields. An area one past arquivos is the empty slot,
    // which has just the file row, so arriving there sets page to 1.
    int arquivos, area, page, tecla;
    int areaDepois, pageDepois;
  };
  const std::vector<Caso> casos = {
      {"Left stops at area 1", 3, 1, 1, teclas::Esquerda, 1, 1},
      {"Left", 3, 3, 2, teclas::Esquerda, 2, 2},
      {"Home", 5, 5, 3, teclas::Home, 1, 3},
      {"Right into the empty slot: file row", 3, 3, 2, teclas::Direita, 4, 1},
      {"Right from the empty slot: nothing", 3, 4, 1, teclas::Direita, 4, 1},
      {"Right stops at area 6", 6, 6, 1, teclas::Direita, 6, 1},
      {"End with six open stays on area 6", 6, 2, 1, teclas::End, 6, 1},
      {"End on the file row: the empty slot", 3, 1, 1, teclas::End, 4, 1},
      {"End on the index row: the last file", 3, 1, 2, teclas::End, 3, 2},
      {"End on the last file's index row: the empty slot", 3, 3, 2, teclas::End, 4, 1},
      {"End from the empty slot: nothing", 3, 4, 1, teclas::End, 4, 1},
      {"Up on the file row: nothing", 2, 1, 1, teclas::Cima, 1, 1},
      {"PgUp", 2, 1, 3, teclas::PgUp, 1, 2},
      {"Down", 2, 2, 1, teclas::Baixo, 2, 2},
      {"PgDn", 2, 2, 2, teclas::PgDn, 2, 3},
      {"Down on the field row: nothing", 2, 2, 3, teclas::Baixo, 2, 3},
      {"Down on the empty slot: nothing", 2, 3, 1, teclas::Baixo, 3, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEstadoMalvik e = Visao(c.arquivos);
    e.CUR_AREA = c.area;
    e.PAGE = c.page;
    // True means that the key belongs to the cursor, even when it is at a limit and nothing moves;
    // Tab and Enter below return false.
    EXPECT_TRUE(MoverCursor(e, c.tecla));
    EXPECT_EQ(e.CUR_AREA, c.areaDepois);
    EXPECT_EQ(e.PAGE, c.pageDepois);
    EXPECT_EQ(e.MENU_DEFLT[1], c.pageDepois == 2 ? 2 : 1);
    EXPECT_EQ(e.MENU_DEFLT[2], c.pageDepois == 2 ? 2 : 1);
  }
  TEstadoMalvik e = Visao(2);
  e.CUR_AREA = 1;
  EXPECT_FALSE(MoverCursor(e, teclas::Tab));
  EXPECT_FALSE(MoverCursor(e, teclas::Enter));

  // Down lands on the entry shown on the first line of the row below.
  e.PAGE = 2;
  e.CR[0][2] = 18;
  e.EL[0][2] = 9;
  ASSERT_TRUE(MoverCursor(e, teclas::Baixo));
  EXPECT_EQ(e.CR[0][2], 16);
  EXPECT_EQ(e.EL[0][2], 7);
}

// Moving to another area on the field row keeps the cursor on the same screen line, as far as
// the new area's list (and the blank cell after it) reaches.
TEST(MalvikVisao, TrocarDeAreaMantemALinha) {
  struct Caso {
    int camposNaNova, linhaAntiga, linhaNova, elementoNovo, linhaDepois, elementoDepois;
  };
  for (const Caso& c : std::vector<Caso>{{5, 18, 16, 1, 18, 3}, {1, 20, 16, 1, 17, 2}, {20, 17, 19, 12, 17, 10}}) {
    TEstadoMalvik e = Visao(2);
    for (int i = 0; i < c.camposNaNova; ++i) e.FIELD_N[1][static_cast<std::size_t>(i)] = "F" + std::to_string(i);
    e.PAGE = 3;
    e.CR[0][2] = c.linhaAntiga;
    e.CR[1][2] = c.linhaNova;
    e.EL[1][2] = c.elementoNovo;
    // CUR_AREA must already name the new area; the argument of TrocarArea is the one being left.
    e.CUR_AREA = 2;
    TrocarArea(e, 1);
    EXPECT_EQ(e.CUR_DBF, "F2.DBF");
    EXPECT_EQ(e.CR[1][2], c.linhaDepois) << c.camposNaNova;
    EXPECT_EQ(e.EL[1][2], c.elementoDepois) << c.camposNaNova;
  }
  TEstadoMalvik e = Visao(2);
  e.PAGE = 2;
  // Area 3 is the empty slot of a two-table view: the index row is left for the file row and no
  // table is current.
  e.CUR_AREA = 3;
  TrocarArea(e, 2);
  EXPECT_EQ(e.PAGE, 1);
  EXPECT_EQ(e.CUR_DBF, "");
}

TEST(MalvikVisao, RecusasDasCaixas) {
  const std::set<std::string> existentes = {"F1.DBF", "F2.DBF", "F2.dbf", "NEW.DBF", "I1.cdx", "I2.cdx", "X.cdx"};
  // Stands in for the folder and matches exact case, so F2.DBF and F2.dbf are two existing files
  // here. The second is still refused, as the view's own tables are compared more loosely than
  // that.
  const TExiste existe = [&](const std::string& n) { return existentes.count(n) > 0; };
  const TEstadoMalvik e = Visao(2);
  struct CasoArquivo {
    const char* nome;
    int area;
    bool inserir;
    const char* recusa;
  };
  // F1.DBF may replace itself in area 1, but on an insert the old F1 stays in the view, one area
  // on, and would be open twice.
  for (const CasoArquivo& c : std::vector<CasoArquivo>{
           {"", 1, false, "Data file not selected"},
           {"NONE.DBF", 1, false, "Can't open NONE.DBF"},
           {"F2.DBF", 1, false, "Data file would be open in two areas"},
           {"F2.dbf", 1, false, "Data file would be open in two areas"},
           {"F1.DBF", 1, false, ""},
           {"F1.DBF", 1, true, "Data file would be open in two areas"},
           {"NEW.DBF", 1, true, ""},
       })
    EXPECT_EQ(RecusaDoArquivo(e, c.area, c.nome, c.inserir, existe), c.recusa) << c.nome;

  struct CasoIndice {
    const char* nome;
    const char* atual;
    bool nova;
    const char* recusa;
  };
  // I2.cdx is listed under area 2, so the search for duplicates covers more than one area. A cell
  // may keep its own name, unless nova says that a new cell is being made.
  for (const CasoIndice& c : std::vector<CasoIndice>{
           {"", "", true, "Index file not selected"},
           {"Y.cdx", "", true, "Can't open Y.cdx"},
           {"I2.cdx", "", true, "Index file already open"},
           {"I2.cdx", "I1.cdx", false, "Index file already open"},
           {"I1.cdx", "I1.cdx", false, ""},
           {"I1.cdx", "I1.cdx", true, "Index file already open"},
           {"X.cdx", "I1.cdx", false, ""},
       })
    EXPECT_EQ(RecusaDoIndice(e, c.nome, c.atual, c.nova, existe), c.recusa) << c.nome << " " << c.atual;

  const std::vector<std::string> campos = {"CODE", "NAME"};
  EXPECT_EQ(RecusaDoCampo(campos, ""), "Field name not selected");
  EXPECT_EQ(RecusaDoCampo(campos, "QTY"), "QTY does not exist");
  EXPECT_EQ(RecusaDoCampo(campos, "NAME"), "");
}

TEST(MalvikVisao, ListaDeCamposEIndiceAusente) {
  TEstadoMalvik e = Visao(3);
  e.FIELD_N[0] = std::vector<std::string>(kCamposPorLista);
  e.FIELD_N[0][0] = "CODE";
  e.FIELD_N[0][1] = "NAME";
  e.FIELD_N[2][1] = "QTY";
  e.NTX[2][1] = "MISSING.cdx";
  // Left over from an earlier list, at a position the new one does not reach: the rebuild has to
  // blank it, which the empty sixth entry below checks.
  e.FIELD_LIST[5] = "OLD";
  e.NEED_FIELD = e.NEED_NTX = true;
  const std::set<std::string> existentes = {"I1.cdx", "I2.cdx", "I3.cdx"};
  const TExiste existe = [&](const std::string& n) { return existentes.count(n) > 0; };

  EXPECT_FALSE(PrepararVisao(e, existe));
  EXPECT_EQ(e.VIEW_ERR, "Can't open index file MISSING.cdx");
  // A failed index check keeps its flag up, so the next call checks again. The field list was
  // built all the same and its flag is down.
  EXPECT_TRUE(e.NEED_NTX);
  EXPECT_FALSE(e.NEED_FIELD);
  // Fields of area 1 stand bare, those of other areas carry the table's alias, and empty cells of
  // a list are skipped.
  EXPECT_EQ(Juntar(std::vector<std::string>(e.FIELD_LIST.begin(), e.FIELD_LIST.begin() + 6), ","),
            "CODE,NAME,F2->CODE,F3->CODE,F3->QTY,");

  e.NTX[2][1].clear();
  e.VIEW_ERR.clear();
  EXPECT_TRUE(PrepararVisao(e, existe));
  EXPECT_EQ(e.VIEW_ERR, "");

  // The list stops at the first empty area and at 250 entries.
  e.DBF[1].clear();
  std::fill(e.FIELD_N[0].begin(), e.FIELD_N[0].end(), "A");
  e.NEED_FIELD = true;
  EXPECT_TRUE(PrepararVisao(e, existe));
  EXPECT_EQ(AFULL(e.FIELD_LIST), static_cast<std::size_t>(kCamposPorLista));
  EXPECT_EQ(e.FIELD_LIST.back(), "A");
  // Area 1 now has no fields and area 2 no table. Area 3 still has its table and fields, so a
  // count of 0 shows that the gap ends the list.
  e.FIELD_N[0].assign(kCamposPorLista, "");
  e.NEED_FIELD = true;
  EXPECT_TRUE(PrepararVisao(e, existe));
  EXPECT_EQ(AFULL(e.FIELD_LIST), 0u);
}

}  // namespace
}  // namespace zelt::malvik
