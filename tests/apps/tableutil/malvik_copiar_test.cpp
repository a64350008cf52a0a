// tests/apps/tableutil/malvik_copiar_test.cpp
// The work behind Malvik's Copy, Append and Replace boxes, without a screen: a view of SALES
// (area 1, current) and ITEMS (area 2) in a scratch folder that is the current folder, as the
// program runs. Texts are compared whole; tables copied are read back by python3-dbfread.
// Another program holding a table is a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/tableutil/malvik_copiar.hpp"
#include "apps/tableutil/malvik_sobras.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/cortado_na_alteracao.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/morto_na_alteracao.hpp"
#include "support/processo_filho.hpp"
#include "tests/apps/tableutil/outro_programa.hpp"

namespace zelt::malvik {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaDescartavel;

// SALES: N01..N20 with QTDE = n, DATA = 2024-01-n, PAGO for even n, a memo "obs n".
void CriarSales(const fs::path& arquivo) {
  auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 5}, {"QTDE", 'N', 3}, {"DATA", 'D'}, {"PAGO", 'L'}, {"OBS", 'M'}});
  for (int n = 1; n <= 20; ++n) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", (n < 10 ? "N0" : "N") + std::to_string(n));
    t->GravarNumero("QTDE", n);
    t->GravarData("DATA", TDateTime::EncodeDate(2024, 1, n));
    t->GravarLogico("PAGO", n % 2 == 0);
    t->GravarMemo("OBS", "obs " + std::to_string(n));
  }
  t->Fechar();
}

// dbfread's records of a table: NOME and the memo, "|" between them, one line each.
std::string Dbfread(const fs::path& tabela) {
  const auto r = teste::ExecutarComando(
      teste::Python() + " -c " +
      Aspas("import sys\nfrom dbfread import DBF\nfor r in DBF(sys.argv[1], encoding='cp850'):\n"
            "    sys.stdout.write(r['NOME'] + '|' + (r['OBS'] or '') + chr(10))") +
      " " + Aspas(tabela) + " 2>&1");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  return r.texto;
}

class MalvikCopiar : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::current_path(*pasta);
    CriarSales(pasta / "SALES.DBF");
    auto itens = TDbfTabela::Criar(pasta / "ITEMS.DBF", {{"NOME", 'C', 5}, {"QTDE", 'N', 3}});
    ASSERT_TRUE(itens->Acrescentar());
    itens->GravarTexto("NOME", "X1");
    itens->GravarNumero("QTDE", 7);
    itens->Fechar();
    Abrir(1, "SALES.DBF");
    Abrir(2, "ITEMS.DBF");
    e.CUR_AREA = 1;
    e.CUR_DBF = "SALES.DBF";
    e.DBF_LIST = ARRAY_DIR(".DBF");
    areas.Selecionar(1);
  }
  void TearDown() override {
    areas.FecharTodas();
    fs::current_path(antes);
  }

  void Abrir(int area, const std::string& arquivo) {
    areas.Selecionar(static_cast<std::size_t>(area));
    ASSERT_TRUE(rede.NETUSE(arquivo));
    e.DBF[static_cast<std::size_t>(area - 1)] = arquivo;
  }
  TDbfTabela& Sales() { return *areas.Tabela(1); }
  TVisaoCAR V() { return {e, areas, rede}; }

  fs::path antes = fs::current_path();
  PastaDescartavel pasta{"zelt_malvik_cop"};
  TEstadoMalvik e;
  TDbfAreas areas;
  std::vector<std::string> alertas;
  TMalvikRede rede{areas, [this](std::string_view m, const std::vector<std::string>&) {
                     alertas.emplace_back(m);
                     return 1;  // Abort
                   }};
};

// Copy through every mode, with FOR, WHILE and the scopes, from a record in the middle.
TEST_F(MalvikCopiar, CopiaPorModoCondicoesEEscopo) {
  const struct {
    int modo;
    const char *para, *enquanto;
    std::uint32_t escopo, inicio;
    std::string esperado;  // the text written, or dbfread's records of the table
  } kCasos[] = {
      // ALL without WHILE starts at the first record, wherever the table stands.
      {kModoSdf, "PAGO .AND. QTDE < 7", "", 0, 10,
       "N02    220240102T\r\nN04    420240104T\r\nN06    620240106T\r\n\x1A"},
      // A WHILE starts at the current record and ends at the first that fails it.
      {kModoDelimitado, "", "QTDE < 5", 0, 3, "\"N03\",3,20240103,F\r\n\"N04\",4,20240104,T\r\n\x1A"},
      {kModoSdf, "", "", 3, 18, "N18   1820240118T\r\nN19   1920240119F\r\nN20   2020240120T\r\n\x1A"},
      {kModoDelimitado, "QTDE > 17", "", 10, 15,
       "\"N18\",18,20240118,T\r\n\"N19\",19,20240119,F\r\n\"N20\",20,20240120,T\r\n\x1A"},
      {kModoDelimitado, "", "PAGO", 0, 1, "\x1A"},
      // NEXT 10 without WHILE: ten records from the current one; ALL: from the first.
      {kModoTabela, "", "", 10, 5,
       "N05|obs 5\nN06|obs 6\nN07|obs 7\nN08|obs 8\nN09|obs 9\nN10|obs 10\nN11|obs 11\nN12|obs 12\nN13|obs 13\n"
       "N14|obs 14\n"},
      {kModoTabela, "QTDE % 5 = 0", "", 0, 12, "N05|obs 5\nN10|obs 10\nN15|obs 15\nN20|obs 20\n"},
      {kModoTabela, "", "QTDE <= 3", 5, 2, "N02|obs 2\nN03|obs 3\n"},
  };
  std::vector<std::string> textos = ARRAY_DIR(".TXT");
  for (const auto& c : kCasos) {
    SCOPED_TRACE(std::to_string(c.modo) + " FOR " + c.para + " WHILE " + c.enquanto);
    Sales().Ir(c.inicio);
    const std::string alvo = c.modo == kModoTabela ? "OUT.DBF" : "OUT.TXT";
    const TPedidoCAR p{.Arquivo = alvo, .Modo = c.modo, .Para = c.para, .Enquanto = c.enquanto, .Escopo = c.escopo};
    ASSERT_EQ(ConferirCopia(V(), p), "");
    const TResultadoCAR r = c.modo == kModoTabela ? ExecutarCopia(V(), p, e.DBF_LIST, ".DBF")
                                                  : ExecutarCopia(V(), p, textos, ".TXT");
    ASSERT_EQ(r.Erro, "");
    EXPECT_EQ(c.modo == kModoTabela ? Dbfread(pasta / alvo) : LerArquivo(pasta / alvo), c.esperado);
  }
  // Each new file joined its list once, in order.
  EXPECT_EQ(std::vector<std::string>(e.DBF_LIST.begin(), e.DBF_LIST.begin() + 4),
            (std::vector<std::string>{"ITEMS.DBF", "OUT.DBF", "SALES.DBF", ""}));
  EXPECT_EQ(std::vector<std::string>(textos.begin(), textos.begin() + 2), (std::vector<std::string>{"OUT.TXT", ""}));
}

// The checks of Copy, in their order; the current table is refused under any name of its file.
TEST_F(MalvikCopiar, ConferenciasDaCopia) {
  const struct {
    std::string arquivo;
    const char *para, *enquanto, *mensagem;
  } kCasos[] = {
      {"", "", "", "Target not selected"},
      {"sales.dbf", "", "", "File cannot be copied onto itself"},
      {"./SALES.DBF", "", "", "File cannot be copied onto itself"},
      {(pasta / "SALES.DBF").string(), "", "", "File cannot be copied onto itself"},
      {"../" + (*pasta).filename().string() + "/Sales.Dbf", "QTDE", "",
       "File cannot be copied onto itself"},
      {"OUT.DBF", "QTDE", "", "FOR condition must be a Logical expression"},
      {"OUT.DBF", "NADA > 1", "", "FOR condition must be a Logical expression"},
      {"OUT.DBF", "PAGO", "NOME", "WHILE condition must be a Logical expression"},
      {"OUT.DBF", "ITEMS->QTDE > 1 .AND. PAGO", "DATA > CTOD('01/01/2024')", ""},
      // SALES has memos: a copy named SALES.* would write SALES.FPT, which is SALES.DBF's.
      {"SALES.BAK", "", "", "Memo file SALES.FPT belongs to table SALES.DBF"},
      {"sales.vew", "", "", "Memo file sales.FPT belongs to table SALES.DBF"},
      // Devices and the system's folders are no place for a copy (it used to write
      // /dev/FULL.DBF and say "File copied").
      {"/dev/full", "", "", "Cannot copy to /dev/full: it is a device"},
      {"/dev/FULL.DBF", "", "",
       "Cannot copy to /dev/FULL.DBF: /dev is a system folder, not one for tables"},
      {"/proc/self/OUT.DBF", "", "", "Cannot copy to /proc/self/OUT.DBF: /proc is a system folder"},
      {"/etc/OUT", "", "", "Cannot copy to /etc/OUT: /etc is a system folder"},
      {"/usr/lib/OUT.DBF", "", "", "Cannot copy to /usr/lib/OUT.DBF: /usr is a system folder"},
      {"/OUT.DBF", "", "", "Cannot copy to /OUT.DBF: / is a system folder"},
      {"DEVLINK/OUT.DBF", "", "", "Cannot copy to DEVLINK/OUT.DBF: /dev is a system folder"},
      {"PIPE.DBF", "", "", "Cannot copy to PIPE.DBF: it is a FIFO (named pipe)"},
      {"SUB.DBF", "", "", "Cannot copy to SUB.DBF: it is a folder"},
  };
  std::filesystem::create_symlink(pasta / "SALES.DBF", pasta / "LINK.DBF");
  std::filesystem::create_directory_symlink("/dev", pasta / "DEVLINK");
  std::filesystem::create_directory(pasta / "SUB.DBF");
  ASSERT_EQ(::mkfifo((pasta / "PIPE.DBF").c_str(), 0600), 0);
  // A refusal of the target names it after the reason ("... onto itself (./x, that is ...)").
  for (const auto& c : kCasos) {
    const std::string m = ConferirCopia(V(), {.Arquivo = c.arquivo, .Para = c.para, .Enquanto = c.enquanto});
    EXPECT_EQ(m.substr(0, std::string_view(c.mensagem).size()), c.mensagem) << c.arquivo;
    if (std::string_view(c.mensagem).empty()) {
      EXPECT_EQ(m, "") << c.arquivo;
    }
  }
  EXPECT_EQ(ConferirCopia(V(), {.Arquivo = "/dev/null", .Modo = kModoSdf}),
            "Cannot copy to /dev/null: it is a device");
  // As text the copy writes no memo file; from a table without memos neither.
  EXPECT_EQ(ConferirCopia(V(), {.Arquivo = "SALES.TXT", .Modo = kModoSdf}), "");
  e.CUR_AREA = 2;
  e.CUR_DBF = "ITEMS.DBF";
  EXPECT_EQ(ConferirCopia(V(), {.Arquivo = "SALES.BAK"}), "");
  e.CUR_AREA = 1;
  e.CUR_DBF = "SALES.DBF";
  EXPECT_EQ(PerguntaDeCopia(V(), {.Arquivo = "NEW.DBF"}), "");
  EXPECT_EQ(PerguntaDeCopia(V(), {.Arquivo = "items.dbf"}), "Target File Is Open...Overwrite? (Y/N)");
  GravarArquivo(pasta / "old.txt", "x");
  EXPECT_EQ(PerguntaDeCopia(V(), {.Arquivo = "OLD.TXT", .Modo = kModoSdf}), "Target File Exists...Overwrite? (Y/N)");
}

// Copying onto a table of the view: it is closed, overwritten and opened again in its area,
// and the view is marked to be applied again. One overwritten with text cannot come back.
TEST_F(MalvikCopiar, CopiaSobreTabelaAbertaNaVisao) {
  const TResultadoCAR r = ExecutarCopia(V(), {.Arquivo = "items.dbf", .Para = "QTDE <= 2"}, e.DBF_LIST, ".DBF");
  ASSERT_EQ(r.Erro, "");
  EXPECT_EQ(r.Registros, 2u);
  EXPECT_EQ(r.NaoReaberta, 0);
  EXPECT_TRUE(e.NEED_FIELD && e.NEED_NTX && e.NEED_RELAT && e.NEED_FILTR);
  ASSERT_NE(areas.Tabela(2), nullptr);
  EXPECT_EQ(areas.Alias(2), "ITEMS");
  EXPECT_EQ(areas.Tabela(2)->QuantidadeRegistros(), 2u);
  EXPECT_EQ(areas.Tabela(2)->Campos().size(), 5u);
  EXPECT_EQ(areas.Atual(), 1u);
  EXPECT_EQ(Dbfread(pasta / "ITEMS.DBF"), "N01|obs 1\nN02|obs 2\n");
  EXPECT_FALSE(fs::exists(pasta / "items.dbf"));  // the file itself, not one beside it
  EXPECT_EQ(AFULL(e.DBF_LIST), 2u);  // no new file

  const TResultadoCAR texto = ExecutarCopia(V(), {.Arquivo = "ITEMS.DBF", .Modo = kModoSdf}, e.DBF_LIST, ".TXT");
  EXPECT_EQ(texto.Erro, "");
  EXPECT_EQ(texto.NaoReaberta, 2);
  EXPECT_EQ(areas.Tabela(2), nullptr);
}

// Copy over an existing table (its memo file and structural index), killed just before each
// change it makes to a file or a folder: after the next start the target's name holds the old
// table whole or the copy whole (dbfread), never part of the copy and never no table; a copy
// that was whole when it died is finished by the start, one that was not has its work files
// removed, and the start says which. The old table's index never stays beside the copy. Once
// the copy is in place the old table's index is gone with it, while of an index of another
// table under a link only the link goes. The start used to remove a whole copy's work files
// after the old table was gone, leaving neither. The same with a power cut (every file as its
// last sync left it) at every third change and sync, and python3-dbf reading what it left.
TEST_F(MalvikCopiar, CopiaMortaEmCadaAlteracao) {
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  {
    auto t = TDbfTabela::Criar(modelo / "OLD.DBF", {{"NOME", 'C', 5}, {"OBS", 'M'}});
    for (const char* n : {"V1", "V2", "V3"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", n);
      t->GravarMemo("OBS", std::string("velha ") + n);
    }
    t->CriarTag({.Nome = "NOME", .Chave = "NOME"});
    t->Fechar();
  }
  const std::string velha = Dbfread(modelo / "OLD.DBF");
  const TPedidoCAR p{.Arquivo = "OLD.DBF", .Para = "QTDE <= 12"};
  const auto fora = [&] {  // the folder's names but the fixture's own
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(*pasta)) {
      const std::string n = e.path().filename().string();
      if (n != "SALES.DBF" && n != "SALES.FPT" && n != "ITEMS.DBF" && n != "modelo") r.push_back(n);
    }
    std::sort(r.begin(), r.end());
    return r;
  };
  std::vector<fs::path> acompanhados;
  for (const char* f : {"OLD.DBF", "OLD.FPT", "OLD.cdx", "OLD.tmp-copy.DBF", "OLD.tmp-copy.FPT",
                        "OLD.tmp-copy.JNL", "OLD.tmp-copy.JNW"})
    acompanhados.push_back(*pasta / f);
  std::vector<std::string> pythonDbf;
  for (const bool queda : {false, true}) {
    std::set<std::string> fins;
    int n = 1;
    for (;; n += queda ? 3 : 1) {
      SCOPED_TRACE((queda ? "power cut at change " : "killed at change ") + std::to_string(n));
      for (const char* f : {"OLD.DBF", "OLD.FPT", "OLD.cdx"})
        fs::copy_file(modelo / f, pasta / f, fs::copy_options::overwrite_existing);
      const auto copiar = [&] {
        if (!ExecutarCopia(V(), p, e.DBF_LIST, ".DBF").Erro.empty())
          throw std::runtime_error("copy failed");
      };
      const bool morto = queda ? teste::CortadoNaAlteracao(n, acompanhados, copiar)
                               : teste::MortoNaAlteracao(n, copiar);
      if (!morto) break;
      const std::vector<std::string> antes = fora();
      const bool sobras = std::any_of(antes.begin(), antes.end(), [](const std::string& f) {
        return f.find(".tmp-copy") != std::string::npos;
      });
      const std::string dito =
          TextoDasCopiasInterrompidas(RemoverObrasAbandonadas(*pasta));  // the next start
      EXPECT_EQ(dito.empty(), !sobras) << dito;
      const std::vector<std::string> ficou = fora();
      ASSERT_TRUE(fs::exists(pasta / "OLD.DBF")) << "no table left";
      const std::string lida = Dbfread(pasta / "OLD.DBF");
      if (lida == velha) {
        EXPECT_EQ(ficou, (std::vector<std::string>{"OLD.DBF", "OLD.FPT", "OLD.cdx"}));
        if (sobras) {
          EXPECT_TRUE(
              dito.starts_with("Removed what an interrupted Copy to OLD.DBF left: OLD.tmp-copy."))
              << dito;
        }
        fins.insert("velha");
      } else {
        EXPECT_EQ(lida.substr(0, 10), "N01|obs 1\n");
        EXPECT_NE(lida.find("N12|obs 12\n"), std::string::npos) << lida;
        EXPECT_EQ(lida.find("N13"), std::string::npos) << lida;
        // never the old index beside it
        EXPECT_EQ(ficou, (std::vector<std::string>{"OLD.DBF", "OLD.FPT"}));
        if (sobras) {
          EXPECT_EQ(dito, "OLD.DBF: an interrupted Copy was finished");
        }
        fins.insert(sobras ? "terminada" : "nova");
      }
      if (queda) {
        const fs::path guardada = modelo / ("CUT" + std::to_string(n) + ".DBF");
        fs::copy_file(pasta / "OLD.DBF", guardada);
        fs::copy_file(pasta / "OLD.FPT", modelo / ("CUT" + std::to_string(n) + ".FPT"));
        pythonDbf.push_back(guardada.string());
      }
    }
    EXPECT_GT(n, 20);
    EXPECT_EQ(fins, (std::set<std::string>{"velha", "terminada"}));
  }
  // python3-dbf reads every table the cuts left, memos and all.
  std::string comando = teste::Python() + " -c " +
                        Aspas("import sys, dbf\nfor p in sys.argv[1:]:\n    t = dbf.Table(p)\n    "
                              "t.open(dbf.READ_ONLY)\n"
                              "    for r in t: [r[f] for f in t.field_names]\n    t.close()\n");
  for (const std::string& t : pythonDbf) comando += " " + Aspas(t);
  const auto lidas = teste::ExecutarComando(comando + " 2>&1");
  EXPECT_EQ(lidas.codigo, 0) << lidas.texto;
  for (const std::string& t : pythonDbf) {
    fs::remove(t);
    fs::remove(fs::path(t).replace_extension(".FPT"));
  }
  // Whole, with its own index removed; of an index that is a link to another table's only the
  // link goes, never the file it leads to.
  const std::string cdxDoModelo = LerArquivo(modelo / "OLD.cdx");
  ASSERT_EQ(ExecutarCopia(V(), p, e.DBF_LIST, ".DBF").Erro, "");
  EXPECT_EQ(fora(), (std::vector<std::string>{"OLD.DBF", "OLD.FPT"}));
  for (const char* f : {"OLD.DBF", "OLD.FPT"})
    fs::copy_file(modelo / f, pasta / f, fs::copy_options::overwrite_existing);
  fs::remove(pasta / "OLD.cdx");
  fs::create_symlink(modelo / "OLD.cdx", pasta / "OLD.cdx");
  ASSERT_EQ(ExecutarCopia(V(), p, e.DBF_LIST, ".DBF").Erro, "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(pasta / "OLD.cdx")));  // only the link went
  EXPECT_EQ(LerArquivo(modelo / "OLD.cdx"), cdxDoModelo);
}

// Append: its checks, a source of the view closed and opened again, a text through a scope.
TEST_F(MalvikCopiar, Acrescimo) {
  const struct {
    std::string arquivo;
    const char* para;
    const char* mensagem;
  } kCasos[] = {
      {"", "", "Source not selected"},
      {"./sales.DBF", "", "File cannot be appended from itself"},
      {"NONE.DBF", "", "Can't open NONE.DBF"},
      {"ITEMS.DBF", "NOME", "FOR condition must be a Logical expression"},
      {"ITEMS.DBF", "QTDE > 5", ""},
  };
  for (const auto& c : kCasos)
    EXPECT_EQ(ConferirAcrescimo(V(), {.Arquivo = c.arquivo, .Para = c.para}), c.mensagem) << c.arquivo;

  TResultadoCAR r = ExecutarAcrescimo(V(), {.Arquivo = "items.dbf", .Para = "QTDE > 5"});
  ASSERT_EQ(r.Erro, "");
  EXPECT_EQ(r.Registros, 1u);
  EXPECT_EQ(Sales().QuantidadeRegistros(), 21u);
  ASSERT_NE(areas.Tabela(2), nullptr);
  EXPECT_TRUE(e.NEED_NTX);
  // The appended records are written and unlocked: another program can lock them.
  Sales().IrUltimo();
  EXPECT_EQ(Trim(Sales().Texto("NOME")), "X1");
  EXPECT_FALSE(Sales().RegistroTravado(21));

  GravarArquivo(pasta / "IN.TXT", "\"A1\",1,,T\r\n\"A2\",50,,F\r\n\"A3\",3,,T\r\n\"A4\",4,,T\r\n\x1A");
  r = ExecutarAcrescimo(V(), {.Arquivo = "in.txt", .Modo = kModoDelimitado, .Para = "PAGO", .Escopo = 3});
  ASSERT_EQ(r.Erro, "");
  EXPECT_EQ(r.Registros, 2u);
  Sales().IrUltimo();
  EXPECT_EQ(Trim(Sales().Texto("NOME")), "A3");
}

// An Append From that finds the table's index left marked by a station killed in the middle of
// a change, while another station holds the table (so it cannot be built again): the command
// says what it found, naming the index, besides why it could not write.
TEST_F(MalvikCopiar, AcrescimoDizOIndiceQueUmaEstacaoMortaDeixou) {
  Sales().CriarTag({.Nome = "NOME", .Chave = "NOME"});
  Sales().Commit();
  static std::unique_ptr<TDbfTabela> mantida;
  TOutroPrograma caixa([&] {
    mantida = TDbfTabela::Abrir(pasta / "SALES.DBF", {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  });
  // Killed after writing the record, before its key.
  ASSERT_TRUE(teste::MortoNaAlteracao(3, [&] {
    auto t = TDbfTabela::Abrir(pasta / "SALES.DBF");
    if (!t->TravarRegistro(1)) throw std::runtime_error("registro travado");
    t->Ir(1);
    t->GravarTexto("NOME", "ZZ");
    t->Destravar();
  }));
  const TResultadoCAR r = ExecutarAcrescimo(V(), {.Arquivo = "items.dbf"});
  EXPECT_NE(r.Avisos.find("SALES.cdx"), std::string::npos) << r.Avisos;
  EXPECT_NE(r.Erro, "");
  EXPECT_EQ(Sales().QuantidadeRegistros(), 20u);
}

// Replace: its checks (a memo takes a text), the run, and a table another program holds.
TEST_F(MalvikCopiar, Substituicao) {
  const struct {
    const char *campo, *com, *para, *mensagem;
  } kCasos[] = {
      {"", "1", "", "Field not selected"},
      {"QTDE", " ", "", "Replace expression not entered"},
      {"QTDE", "'x'", "", "Type mismatch between replace expression and field"},
      {"NOME", "QTDE", "", "Type mismatch between replace expression and field"},
      {"DATA", "NOME", "", "Type mismatch between replace expression and field"},
      {"QTDE", "NADA + 1", "", "Type mismatch between replace expression and field"},
      {"OBS", "NADA", "", "Type mismatch between replace expression and field"},
      {"OBS", "NOME + ' memo'", "", ""},
      {"OBS", "QTDE", "", ""},
      {"PAGO", ".NOT. PAGO", "QTDE", "FOR condition must be a Logical expression"},
      {"DATA", "DATA + 1", "", ""},
  };
  for (const auto& c : kCasos)
    EXPECT_EQ(ConferirSubstituicao(V(), {.Para = c.para, .Campo = c.campo, .Com = c.com}), c.mensagem)
        << c.campo << " WITH " << c.com;

  Sales().Ir(3);
  TResultadoCAR r = ExecutarSubstituicao(V(), {.Para = "PAGO", .Escopo = 4, .Campo = "OBS", .Com = "NOME + ' memo'"});
  ASSERT_EQ(r.Erro, "");
  EXPECT_EQ(r.Registros, 2u);  // records 4 and 6 of 3 to 6
  Sales().Ir(4);
  EXPECT_EQ(Sales().Memo("OBS"), "N04   memo");
  Sales().Ir(3);
  EXPECT_EQ(Sales().Memo("OBS"), "obs 3");
  EXPECT_FALSE(Sales().ArquivoTravado());

  // Another program holds one record: the whole-table lock fails at once, with no question
  // and no wait, and nothing is written.
  static std::unique_ptr<TDbfTabela> mantida;
  TOutroPrograma outro([&] {
    mantida = TDbfTabela::Abrir(pasta / "SALES.DBF", {});
    mantida->Ir(20);
    if (!mantida->TravarRegistro()) throw std::runtime_error("lock");
  });
  r = ExecutarSubstituicao(V(), {.Campo = "QTDE", .Com = "0"});
  EXPECT_EQ(r.Erro, kRegistroTravadoNoutraEstacao);
  EXPECT_TRUE(alertas.empty());
  Sales().Ir(1);
  EXPECT_EQ(Sales().Numero("QTDE"), 1);
  outro.Soltar();
  r = ExecutarSubstituicao(V(), {.Campo = "QTDE", .Com = "QTDE * 2"});
  ASSERT_EQ(r.Erro, "");
  EXPECT_EQ(r.Registros, 20u);
  Sales().Ir(20);
  EXPECT_EQ(Sales().Numero("QTDE"), 40);

  // A value that does not fit is reported, and the lock is let go.
  r = ExecutarSubstituicao(V(), {.Campo = "QTDE", .Com = "QTDE * 100"});
  EXPECT_NE(r.Erro, "");
  EXPECT_FALSE(Sales().ArquivoTravado());
}

}  // namespace
}  // namespace zelt::malvik
