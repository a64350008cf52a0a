// tests/platform/dbf/dbf_operacoes_test.cpp
// Table-level operations on one small sales table: scopes with FOR and WHILE, filters,
// LOCATE/CONTINUE, REPLACE (types, memo, a foreign lock), COPY TO SDF and DELIMITED compared
// with diff, APPEND FROM text and tables with conversions, structure tables, relations.
#include "platform/dbf/dbf_operacoes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using teste::Aspas;
using teste::GravarArquivo;
using teste::PastaDescartavel;

using TTipo = TDbfEscopo::TTipo;

// Runs the table commands against a five-record sales table built anew in a throwaway folder for
// each test, so expected results can be given as the record numbers 1 to 5. A test places the
// table on a record, sets the switches in the shared environment, runs the command through a
// context made from the current table, and then checks the records visited, the fields or the text
// written. Record 2 is the deleted one, with a negative quantity and a blank date. Changing a row
// in the setup shifts the expected values in nearly every test below.
class Operacoes : public ::testing::Test {
 protected:
  void SetUp() override {
    TDbfOpcoesCriacao o;
    // The table gets the address of the fixture's environment, so a test that flips Deleted after
    // this point changes how the open table behaves.
    o.Abertura.Ambiente = &ambiente;
    t = TDbfTabela::Criar(pasta / "VENDA.DBF",
                          {{"NOME", 'C', 8}, {"QTDE", 'N', 6, 2}, {"DATA", 'D'}, {"PAGO", 'L'}, {"OBS", 'M'}}, o);
    const struct {
      const char* nome;
      double qtde;
      int mes;  // 0: blank date
      bool pago, excluido;
    } kLinhas[] = {{"ANA", 1.5, 1, true, false}, {"BRUNO", -2, 0, false, true}, {"CARLA", 10, 3, true, false},
                   {"DANI", 0, 5, false, false}, {"EVA", 100, 7, true, false}};
    for (const auto& l : kLinhas) {
      t->Acrescentar();
      t->GravarTexto("NOME", l.nome);
      t->GravarNumero("QTDE", l.qtde);
      // The month also serves as the flag for a blank date; the day is fixed at 2, so month 3
      // comes out as 20240302 in the text files.
      if (l.mes != 0) t->GravarData("DATA", TDateTime::EncodeDate(2024, l.mes, 2));
      t->GravarLogico("PAGO", l.pago);
      t->GravarMemo("OBS", std::string("obs ") + l.nome);
      if (l.excluido) t->Excluir();
    }
    t->Commit();
  }

  // Made afresh at each call because it holds a bare pointer to the table: it must not outlive t,
  // and it is of no use once a test has reset t.
  TDbfContextoExpressao Ctx() { return {.Tabela = t.get()}; }

  // Collects the record number at each callback, so the result shows the visiting order as well as
  // the choice; a scope that takes nothing gives an empty list.
  std::vector<std::uint32_t> Escopo(const TDbfEscopo& e) {
    std::vector<std::uint32_t> r;
    PercorrerEscopo(*t, e, Ctx(), [&]() { r.push_back(t->Registro()); });
    return r;
  }

  // diff's verdict on a file against the expected text ("" when equal).
  std::string Diff(const std::filesystem::path& arquivo, const std::string& esperado) {
    GravarArquivo(pasta / "esperado.txt", esperado);
    // With stderr joined to the output, a missing file also yields text, so comparing the result
    // with "" fails instead of passing by accident.
    return teste::ExecutarComando("diff " + Aspas(pasta / "esperado.txt") + " " + Aspas(arquivo) + " 2>&1").texto;
  }

  // Members are destroyed in reverse order: the table closes first, while its environment and
  // folder still exist. Keep this order of declaration.
  PastaDescartavel pasta{"zelt_oper"};
  TDbfAmbiente ambiente;
  std::unique_ptr<TDbfTabela> t;
};

TEST_F(Operacoes, EscoposComForEWhile) {
  const struct {
    TTipo tipo;
    std::uint32_t quantos, inicio;
    const char *para, *enquanto;
    bool deleted;
    std::vector<std::uint32_t> registros;
  } kCasos[] = {
      {TTipo::Todos, 0, 4, "", "", false, {1, 2, 3, 4, 5}},  // ALL starts at the top
      {TTipo::Todos, 0, 1, "PAGO", "", false, {1, 3, 5}},
      {TTipo::Todos, 0, 1, "", "QTDE < 50", false, {1, 2, 3, 4}},
      {TTipo::Todos, 0, 3, "", "QTDE < 50", false, {3, 4}},  // a WHILE starts at the current record
      {TTipo::Todos, 0, 1, "", "", true, {1, 3, 4, 5}},     // SET DELETED ON
      {TTipo::Proximos, 2, 3, "", "", false, {3, 4}},
      {TTipo::Proximos, 10, 3, "QTDE > 0", "", false, {3, 5}},
      {TTipo::Proximos, 0, 3, "", "", false, {}},
      {TTipo::Resto, 0, 4, "", "", false, {4, 5}},
      {TTipo::Resto, 0, 2, "", "QTDE < 5", false, {2}},
      {TTipo::Resto, 0, 2, "DELETED()", "", false, {2}},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(std::string(c.para) + " / " + c.enquanto + " from " + std::to_string(c.inicio));
    ambiente.Deleted = c.deleted;
    // NEXT and REST count from this record, so it must be set before the scope runs. NEXT 10 from
    // record 3 with QTDE > 0 covers 3, 4 and 5 and drops 4, whose quantity is 0. REST from 2 WHILE
    // QTDE < 5 takes -2, stops for good at 10, and so does not reach record 4 although its 0 would
    // pass.
    t->Ir(c.inicio);
    EXPECT_EQ(Escopo({c.tipo, c.quantos, c.para, c.enquanto}), c.registros);
  }
  // A FOR condition must give a logical value; a numeric field is refused with an expression
  // error.
  EXPECT_THROW(Escopo({.Para = "QTDE", .Enquanto = ""}), EZeltDbfExpressao);
}

TEST_F(Operacoes, FiltroELocate) {
  DefinirFiltro(*t, "QTDE > 0 .AND. PAGO", Ctx());
  std::vector<std::uint32_t> vistos;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) vistos.push_back(t->Registro());
  EXPECT_EQ(vistos, (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_THROW(DefinirFiltro(*t, "NOME", Ctx()), EZeltDbfExpressao);
  // An empty condition removes the filter. Left on, it would hide record 2, and the NEXT 2 search
  // from record 1 further down could reach record 3.
  DefinirFiltro(*t, "", Ctx());

  TDbfLocalizador l(*t, {.Para = "QTDE > 5", .Enquanto = ""}, Ctx());
  ASSERT_TRUE(l.Localizar());
  EXPECT_EQ(t->Registro(), 3u);
  EXPECT_TRUE(t->Achou());
  ASSERT_TRUE(l.Continuar());
  EXPECT_EQ(t->Registro(), 5u);
  // Record 5 was the last match, so going on runs off the end: the found flag drops and the table
  // stands at EOF.
  EXPECT_FALSE(l.Continuar());
  EXPECT_FALSE(t->Achou());
  EXPECT_TRUE(t->Eof());

  t->Ir(1);
  TDbfLocalizador proximos(*t, {TTipo::Proximos, 2, "QTDE > 5", ""}, Ctx());
  EXPECT_FALSE(proximos.Localizar());  // records 1 and 2 only
  // The same locator is run again from another record: the scope starts where the table stands
  // when Localizar is called, not where it stood at construction. From record 2, NEXT 2 covers 2
  // and 3, and 3 matches.
  t->Ir(2);
  EXPECT_TRUE(proximos.Localizar());
  EXPECT_EQ(t->Registro(), 3u);
}

TEST_F(Operacoes, Replace) {
  EXPECT_EQ(Substituir(*t, {{"QTDE", "QTDE * 2"}, {"OBS", "'novo ' + NOME"}}, {.Para = "PAGO", .Enquanto = ""}, Ctx()), 3u);
  t->Ir(3);
  EXPECT_EQ(t->Numero("QTDE"), 20);
  // The field value joins the expression at its full width of 8, hence the three trailing blanks
  // after CARLA.
  EXPECT_EQ(t->Memo("OBS"), "novo CARLA   ");
  t->Ir(4);
  EXPECT_EQ(t->Numero("QTDE"), 0);
  EXPECT_THROW(Substituir(*t, {{"QTDE", "'x'"}}, {}, Ctx()), EZeltDbfExpressao);
  // NEXT 1 starts on record 4, where the table still stands after the refused REPLACE above; its
  // quantity 0 becomes text with the field's two decimals.
  EXPECT_EQ(Substituir(*t, {{"OBS", "QTDE"}}, {TTipo::Proximos, 1, "", ""}, Ctx()), 1u);  // a memo takes any type
  EXPECT_EQ(t->Memo("OBS"), "0.00");
  EXPECT_THROW(Substituir(*t, {{"NADA", "1"}}, {}, Ctx()), EZeltDbfException);
  // Record 1 now holds 3, and 3000.00 needs seven characters where the field has six.
  EXPECT_THROW(Substituir(*t, {{"QTDE", "QTDE * 1000"}}, {}, Ctx()), EZeltDbfException);  // overflow, not asterisks

  // Shared: another program's file lock makes REPLACE fail and write nothing.
  t.reset();
  auto a = TDbfTabela::Abrir(pasta / "VENDA");
  auto b = TDbfTabela::Abrir(pasta / "VENDA");
  ASSERT_TRUE(b->TravarArquivo());
  // The fixture's table has been reset, so Ctx() would carry a null pointer here; the context must
  // name the table being changed.
  TDbfContextoExpressao ctx{.Tabela = a.get()};
  EXPECT_THROW(Substituir(*a, {{"NOME", "'X'"}}, {}, ctx), EZeltDbfException);
  b->Destravar();
  EXPECT_EQ(Substituir(*a, {{"NOME", "'X'"}}, {TTipo::Proximos, 1, "", ""}, ctx), 1u);
  // REPLACE leaves no file lock behind once it is done.
  EXPECT_FALSE(a->ArquivoTravado());
}

// A new key of the controlling order moves the record; REPLACE still writes each record of the
// scope exactly once (walking on from the moved record would skip the others).
TEST_F(Operacoes, ReplaceNaChaveDaOrdemAtual) {
  t->CriarTag({.Nome = "QTDE", .Chave = "QTDE"});
  // The keys start as -2, 0, 1.5, 10, 100. Once -2 becomes 98 its record sits just before 100, so
  // a plain skip from there would miss 0, 1.5 and 10.
  EXPECT_EQ(Substituir(*t, {{"QTDE", "QTDE + 100"}}, {}, Ctx()), 5u);
  EXPECT_TRUE(t->Eof());
  std::vector<double> qtdes;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) qtdes.push_back(t->Numero("QTDE"));
  EXPECT_EQ(qtdes, (std::vector<double>{98, 100, 101.5, 110, 200}));
  // NEXT 2 in key order from the second key: those two records, and the table stays on the
  // last one of the scope.
  t->IrPrimeiro();
  t->Pular();
  // The scope is the records holding 100 and 101.5, numbers 4 and 1. Setting the first to 0 moves
  // it to the front, where the next key is 98, a record outside the scope that must stay
  // unchanged.
  EXPECT_EQ(Substituir(*t, {{"QTDE", "0"}}, {TTipo::Proximos, 2, "", ""}, Ctx()), 2u);
  EXPECT_EQ(t->Registro(), 1u);
  qtdes.clear();
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) qtdes.push_back(t->Numero("QTDE"));
  EXPECT_EQ(qtdes, (std::vector<double>{0, 0, 98, 110, 200}));
}

// APPEND FROM a text file through a scope: the conditions read the line as the record it
// becomes; NEXT n takes the first n lines; the scratch table leaves nothing behind.
TEST_F(Operacoes, AppendDeTextoComEscopo) {
  // The closing 0x1A is the end-of-file mark and must not turn into a fourth record.
  GravarArquivo(pasta / "V.TXT",
                "\"ANA\",1.50,20240102,T\r\n\"BIA\",-2.00,,F\r\n\"CARLA\",10.00,20240302,T\r\n\x1A");
  GravarArquivo(pasta / "V.SDF", "ANA       1.5020240102T\r\nBIA      -2.00        F\r\nCARLA    10.0020240302T\r\n\x1A");
  const struct {
    TDbfFormatoTexto formato;
    TDbfEscopo escopo;
    std::vector<std::string> nomes;
  } kCasos[] = {
      {TDbfFormatoTexto::Delimitado, {.Para = "PAGO", .Enquanto = ""}, {"ANA", "CARLA"}},
      {TDbfFormatoTexto::Delimitado, {.Para = "", .Enquanto = "QTDE > 0"}, {"ANA"}},
      {TDbfFormatoTexto::Sdf, {TTipo::Proximos, 2, "", ""}, {"ANA", "BIA"}},
      {TDbfFormatoTexto::Sdf, {TTipo::Todos, 0, "QTDE < 5", ""}, {"ANA", "BIA"}},
  };
  for (const auto& c : kCasos) {
    // Each case creates the same file again, which needs the replace option; the previous table
    // was closed at the end of its loop pass.
    auto n = TDbfTabela::Criar(pasta / "NOVA.DBF", t->Campos(), {.Substituir = true});
    EXPECT_EQ(AcrescentarDe(*n, pasta / (c.formato == TDbfFormatoTexto::Sdf ? "V.SDF" : "V.TXT"), c.formato, c.escopo),
              c.nomes.size());
    std::vector<std::string> nomes;
    for (n->IrPrimeiro(); !n->Eof(); n->Pular()) nomes.push_back(Trim(n->Texto("NOME")));
    EXPECT_EQ(nomes, c.nomes);
  }
  // The process number in the prefix keeps scratch files of other running processes from failing
  // this check, and rfind from position 0 matches only names that begin with it.
  const std::string rascunho = "zelt_append_" + std::to_string(::getpid()) + "_";
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    EXPECT_NE(e.path().filename().string().rfind(rascunho, 0), 0u) << e.path();
}

TEST_F(Operacoes, CopiaSdfEDelimitadaEVoltaPorAppend) {
  ambiente.Deleted = true;
  EXPECT_EQ(CopiarPara(*t, pasta / "V.SDF", TDbfFormatoTexto::Sdf, {}, Ctx()), 4u);
  EXPECT_EQ(Diff(pasta / "V.SDF",
                 "ANA       1.5020240102T\r\n"
                 "CARLA    10.0020240302T\r\n"
                 "DANI      0.0020240502F\r\n"
                 "EVA     100.0020240702T\r\n\x1A"),
            "");
  ambiente.Deleted = false;
  t->Ir(1);  // with a WHILE, copying starts where the table stands
  EXPECT_EQ(CopiarPara(*t, pasta / "V.TXT", TDbfFormatoTexto::Delimitado, {TTipo::Todos, 0, "", "QTDE < 50"}, Ctx()), 4u);
  EXPECT_EQ(Diff(pasta / "V.TXT",
                 "\"ANA\",1.50,20240102,T\r\n"
                 "\"BRUNO\",-2.00,,F\r\n"
                 "\"CARLA\",10.00,20240302,T\r\n"
                 "\"DANI\",0.00,20240502,F\r\n\x1A"),
            "");

  // APPEND FROM reads both back into a table of the same fields.
  auto n = TDbfTabela::Criar(pasta / "NOVA.DBF", t->Campos());
  EXPECT_EQ(AcrescentarDe(*n, pasta / "V.SDF", TDbfFormatoTexto::Sdf), 4u);
  EXPECT_EQ(AcrescentarDe(*n, pasta / "V.TXT", TDbfFormatoTexto::Delimitado), 4u);
  n->Ir(2);
  EXPECT_EQ(n->Texto("NOME"), "CARLA   ");
  EXPECT_EQ(n->Numero("QTDE"), 10);
  EXPECT_EQ(n->Data("DATA"), TDateTime::EncodeDate(2024, 3, 2));
  EXPECT_TRUE(n->Logico("PAGO"));
  // The second append goes after the four SDF records, so record 6 is the second line of the
  // delimited file, BRUNO, whose empty date field must read back as unset.
  n->Ir(6);
  EXPECT_EQ(n->Texto("NOME"), "BRUNO   ");
  EXPECT_EQ(n->Numero("QTDE"), -2);
  EXPECT_TRUE(n->Data("DATA").IsUnset());
  EXPECT_FALSE(n->Logico("PAGO"));
}

TEST_F(Operacoes, CopiaEAppendEntreTabelasPorNome) {
  EXPECT_EQ(CopiarPara(*t, pasta / "COPIA", {.Para = "QTDE <> 0", .Enquanto = ""}, Ctx()), 4u);
  auto alvo = TDbfTabela::Criar(pasta / "ALVO.DBF", {{"QTDE", 'C', 10}, {"NOME", 'C', 4}, {"DATA", 'C', 8},
                                                     {"PAGO", 'L'}, {"EXTRA", 'N', 3}, {"OBS", 'M'}});
  // Fields are paired by name, so the different order does not matter and EXTRA, which has no
  // source, stays blank. BRUNO is unpaid and left out, which makes CARLA record 2 here, while
  // record 2 of COPIA is BRUNO.
  EXPECT_EQ(AcrescentarDe(*alvo, pasta / "COPIA", {.Para = "PAGO", .Enquanto = ""}), 3u);
  alvo->Ir(2);
  EXPECT_EQ(alvo->Texto("NOME"), "CARL");            // cut at the width
  EXPECT_EQ(alvo->Texto("QTDE"), "10.00     ");      // N into C
  EXPECT_EQ(alvo->Texto("DATA"), "20240302");        // D into C
  EXPECT_TRUE(alvo->Logico("PAGO"));
  EXPECT_TRUE(alvo->Vazio("EXTRA"));
  EXPECT_EQ(alvo->Memo("OBS"), "obs CARLA");
  // The deleted record came across deleted.
  auto copia = TDbfTabela::Abrir(pasta / "COPIA");
  copia->Ir(2);
  EXPECT_TRUE(copia->Excluido());
  EXPECT_EQ(copia->QuantidadeRegistros(), 4u);
}

TEST_F(Operacoes, EstruturaEstendidaECriarDe) {
  auto largo = TDbfTabela::Criar(pasta / "LARGO.DBF", {{"TEXTO", 'C', 300}, {"VALOR", 'N', 12, 3}, {"DATA", 'D'}});
  CopiarEstruturaEstendida(*largo, pasta / "ESTRU");
  {
    auto e = TDbfTabela::Abrir(pasta / "ESTRU");
    EXPECT_EQ(e->QuantidadeRegistros(), 3u);
    e->Ir(1);
    EXPECT_EQ(e->Texto("FIELD_NAME"), "TEXTO     ");
    EXPECT_EQ(e->Numero("FIELD_LEN"), 44);  // 300 = 44 + 256 x 1
    // For a C field the decimals column carries the high part of the length; for the N field below
    // it holds real decimals. A reader must look at the type first.
    EXPECT_EQ(e->Numero("FIELD_DEC"), 1);
    e->Ir(2);
    EXPECT_EQ(e->Texto("FIELD_TYPE"), "N");
    EXPECT_EQ(e->Numero("FIELD_LEN"), 12);
    EXPECT_EQ(e->Numero("FIELD_DEC"), 3);
  }
  // The way back must join both columns again, 44 + 256 = 300, or TEXTO would come out 44 wide.
  auto nova = CriarDe(pasta / "NOVA", pasta / "ESTRU");
  ASSERT_EQ(nova->Campos().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(nova->Campos()[i].Nome, largo->Campos()[i].Nome);
    EXPECT_EQ(nova->Campos()[i].Tamanho, largo->Campos()[i].Tamanho);
    EXPECT_EQ(nova->Campos()[i].Decimais, largo->Campos()[i].Decimais);
  }
}

TEST_F(Operacoes, RelacoesAditivas) {
  auto cli = TDbfTabela::Criar(pasta / "CLI.DBF", {{"NOME", 'C', 8}, {"CIDADE", 'C', 10}});
  for (const char* n : {"EVA", "ANA", "CARLA"}) {
    cli->Acrescentar();
    cli->GravarTexto("NOME", n);
    cli->GravarTexto("CIDADE", std::string("c-") + n);
  }
  CriarNtx(*cli, pasta / "CLINOME", "NOME");
  auto seq = TDbfTabela::Criar(pasta / "SEQ.DBF", {{"N", 'N', 3}});
  for (int i = 1; i <= 3; ++i) {
    seq->Acrescentar();
    seq->GravarNumero("N", i * 10);
  }
  TDbfRelacoes r;
  // The client table has an NTX order, so the relation seeks the name as a key; the table without
  // an order is moved to the record number the expression gives.
  r.Acrescentar(*cli, "NOME", Ctx());
  r.Acrescentar(*seq, "RECNO()", Ctx());
  EXPECT_THROW(r.Acrescentar(*seq, "NOME", Ctx()), EZeltDbfExpressao);  // no order: a record number
  const struct {
    std::uint32_t venda;
    const char* cidade;  // "" : no match, EOF
    std::uint32_t seq;   // 0: EOF
  } kCasos[] = {{1, "c-ANA     ", 1}, {3, "c-CARLA   ", 3}, {4, "", 0}, {5, "c-EVA     ", 0}};
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.venda);
    t->Ir(c.venda);
    // Both relations follow from one call made after the parent has moved. Sale 5 finds EVA by
    // key, but record 5 is past the three records of the other table, so that one goes to EOF on
    // its own.
    r.Sincronizar();
    EXPECT_EQ(cli->Eof(), *c.cidade == '\0');
    if (*c.cidade != '\0') {
      EXPECT_EQ(cli->Texto("CIDADE"), c.cidade);
    }
    EXPECT_EQ(seq->Eof(), c.seq == 0);
    if (c.seq != 0) {
      EXPECT_EQ(seq->Registro(), c.seq);
    }
  }
}

}  // namespace
}  // namespace zelt
