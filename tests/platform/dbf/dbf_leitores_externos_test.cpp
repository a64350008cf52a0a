// tests/platform/dbf/dbf_leitores_externos_test.cpp
// Our tables judged by readers we did not write (python3-dbfread, dbview), and tables written
// by another writer (python3-dbf, in its dBASE III, Clipper, FoxPro and Visual FoxPro forms)
// read by ours: data, deletion marks, memos, code page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/dbf/pagina_codigo.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/ferramentas_externas.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::Dbfread;
using teste::ExecutarComando;
using teste::GravarArquivo;
using teste::PastaDescartavel;

TEST(LeitoresExternos, DbfreadLeNossaTabela) {
  PastaDescartavel pasta("zelt_dbf");
  const std::string memoLongo = std::string(1000, 'm') + "ç";
  {
    auto t = TDbfTabela::Criar(pasta / "VENDA8.DBF", {{"NOME", 'C', 20}, {"QTDE", 'N', 8, 3}, {"VALOR", 'N', 12, 2},
                                                      {"DATA", 'D'}, {"OK", 'L'}, {"OBS", 'M'}});
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTextoUtf8("NOME", "SÃO JOSÉ ÇÃ");
    t->GravarNumero("QTDE", 1.5);
    t->GravarNumero("VALOR", 10.005);
    t->GravarData("DATA", TDateTime::EncodeDate(2024, 5, 6));
    t->GravarLogico("OK", true);
    t->GravarMemoUtf8("OBS", "memo ção\r\nlinha 2");
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", "X");
    t->GravarNumero("QTDE", -2.25);
    t->GravarNumero("VALOR", 0);
    t->GravarLogico("OK", false);
    t->Excluir();
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTextoUtf8("NOME", "Último");
    t->GravarNumero("QTDE", 0);
    t->GravarNumero("VALOR", 123456789.99);
    t->GravarData("DATA", TDateTime::EncodeDate(1999, 12, 31));
    t->GravarLogico("OK", false);
    t->GravarMemoUtf8("OBS", memoLongo);
    t->Ir(1);  // rewrite the first memo shorter: in place
    t->GravarMemoUtf8("OBS", "memo ção\r\nlinha 2");
  }
  EXPECT_EQ(Dbfread(pasta / "VENDA8.DBF"),
            " |SÃO JOSÉ ÇÃ|1.500|10.01|2024-05-06|T|memo ção\\r\\nlinha 2\n"
            " |Último|0.000|123456789.99|1999-12-31|F|" + memoLongo + "\n"
            "*|X|-2.250|0.00||F|\n");
}

// Tables the operations write: COPY TO with a FOR (memos and deletion marks carried), the
// structure table of COPY STRUCTURE EXTENDED, and CREATE FROM filled by APPEND FROM.
TEST(LeitoresExternos, DbfreadLeCopiasEEstruturas) {
  PastaDescartavel pasta("zelt_dbf");
  auto t = TDbfTabela::Criar(pasta / "ORIGEM.DBF", {{"NOME", 'C', 6}, {"VALOR", 'N', 7, 2}, {"DATA", 'D'}, {"OBS", 'M'}});
  const char* const kNomes[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", kNomes[i]);
    t->GravarNumero("VALOR", i * 1.25);
    t->GravarData("DATA", TDateTime::EncodeDate(2024, 1, i + 1));
    t->GravarMemo("OBS", std::string("memo ") + kNomes[i]);
    if (i == 1) t->Excluir();
  }
  const TDbfContextoExpressao ctx{.Tabela = t.get()};
  EXPECT_EQ(CopiarPara(*t, pasta / "COPIA", {.Para = "VALOR > 0", .Enquanto = ""}, ctx), 2u);
  EXPECT_EQ(Dbfread(pasta / "COPIA.DBF"), " |C|2.50|2024-01-03|memo C\n*|B|1.25|2024-01-02|memo B\n");
  CopiarEstruturaEstendida(*t, pasta / "ESTRU");
  EXPECT_EQ(Dbfread(pasta / "ESTRU.DBF"),
            " |NOME|C|6|0\n |VALOR|N|7|2\n |DATA|D|8|0\n |OBS|M|10|0\n");
  auto nova = CriarDe(pasta / "NOVA", pasta / "ESTRU");
  EXPECT_EQ(AcrescentarDe(*nova, pasta / "COPIA"), 2u);
  nova->Fechar();
  EXPECT_EQ(Dbfread(pasta / "NOVA.DBF"), Dbfread(pasta / "COPIA.DBF"));
}

// dbview reads dBASE III tables (no FPT memo): the bytes of each field as stored.
TEST(LeitoresExternos, DbviewLeNossaTabela) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "FORPAG.DBF", {{"NUMERO", 'C', 10}, {"FORMA", 'C', 2}, {"PAGO", 'N', 14, 3},
                                                      {"DATA", 'D'}, {"OK", 'L'}});
    const struct {
      const char* numero;
      const char* forma;
      double pago;
      bool excluido;
    } linhas[] = {{"123", "CD", 10.5, false}, {"123", "DE", 1.0005, true}, {"124", "CI", -3, false}};
    for (const auto& l : linhas) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NUMERO", l.numero);
      t->GravarTexto("FORMA", l.forma);
      t->GravarNumero("PAGO", l.pago);
      t->GravarData("DATA", TDateTime::EncodeDate(2024, 12, 1));
      t->GravarLogico("OK", !l.excluido);
      if (l.excluido) t->Excluir();
    }
    EXPECT_EQ(t->Versao(), 0x03);
  }
  const auto r = ExecutarComando("dbview -b -t -D -d '|' " + Aspas(pasta / "FORPAG.DBF") + " 2>&1");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(r.texto,
            " |123|CD|10.500|20241201|T|\n"
            "*|123|DE|1.001|20241201|F|\n"
            " |124|CI|-3.000|20241201|T|\n");
  const auto info = ExecutarComando("dbview -i " + Aspas(pasta / "FORPAG.DBF") + " 2>&1");
  EXPECT_NE(info.texto.find("Number of recs: 3"), std::string::npos) << info.texto;
  EXPECT_NE(info.texto.find("Record length : 36"), std::string::npos) << info.texto;
}

// python3-dbf writes a table in each of its formats (one run); ours reads every value back.
constexpr const char* kEscreverPythonDbf = R"PY(
import sys, datetime, dbf
pasta = sys.argv[1]
for tipo in sys.argv[2:]:
    t = dbf.Table(pasta + '/T_' + tipo.upper(), 'NOME C(20); QTDE N(8,3); DATA D; OK L; OBS M',
                  dbf_type=tipo, codepage='cp850')
    t.open(mode=dbf.READ_WRITE)
    t.append(('SÃO JOSÉ', 1.5, datetime.date(2024, 5, 6), True, 'memo ção\r\nsegunda linha'))
    t.append(('APAGADO', -2.25, None, False, 'x' * 700))
    t.append(('Último', 0, datetime.date(1999, 12, 31), False, ''))
    dbf.delete(t[1])
    t.close()
)PY";

TEST(LeitoresExternos, NossaLeituraDeTabelasDoPythonDbf) {
  PastaDescartavel pasta("zelt_dbf");
  GravarArquivo(pasta / "escrever.py", kEscreverPythonDbf);
  const struct {
    const char* tipo;
    std::uint8_t versao;
    const char* memo;
  } formatos[] = {{"db3", 0x83, ".dbt"}, {"clp", 0x83, ".dbt"}, {"fp", 0xF5, ".fpt"}, {"vfp", 0x30, ".fpt"}};
  const auto r = ExecutarComando(teste::Python() + " -W ignore " + Aspas(pasta / "escrever.py") + " " +
                                 Aspas(*pasta) + " db3 clp fp vfp 2>&1");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  for (const auto& f : formatos) {
    SCOPED_TRACE(f.tipo);
    TDbfOpcoes somenteLeitura;
    somenteLeitura.SomenteLeitura = true;
    auto t = TDbfTabela::Abrir(pasta / (std::string("t_") + f.tipo), somenteLeitura);  // any letter case
    EXPECT_EQ(t->Versao(), f.versao);
    EXPECT_EQ(t->DriverIdioma(), 0x02);
    EXPECT_EQ(t->PaginaCodigo(), 850);
    EXPECT_EQ(t->ArquivoMemo().extension(), f.memo);
    EXPECT_EQ(t->QuantidadeRegistros(), 3u);

    EXPECT_EQ(t->TextoUtf8("NOME"), PadDireita("SÃO JOSÉ", 20));
    EXPECT_EQ(t->ComoCurrency("QTDE"), Currency::FromString("1.5"));
    EXPECT_EQ(t->Data("DATA"), TDateTime::EncodeDate(2024, 5, 6));
    EXPECT_TRUE(t->Logico("OK"));
    EXPECT_EQ(t->MemoUtf8("OBS"), "memo ção\r\nsegunda linha");
    EXPECT_FALSE(t->Excluido());
    t->Pular();
    EXPECT_TRUE(t->Excluido());
    EXPECT_EQ(t->Numero("QTDE"), -2.25);
    EXPECT_EQ(t->Data("DATA"), TDateTime());
    EXPECT_EQ(t->Memo("OBS"), std::string(700, 'x'));
    t->Pular();
    EXPECT_EQ(t->TextoUtf8("NOME"), PadDireita("Último", 20));
    EXPECT_EQ(t->Data("DATA"), TDateTime::EncodeDate(1999, 12, 31));
    EXPECT_FALSE(t->Logico("OK"));
    EXPECT_EQ(t->Memo("OBS"), "");
    t->Pular();
    EXPECT_TRUE(t->Eof());
  }
}

// The code-page tables against iconv, byte by byte.
// python3-dbf has no reader for .cdx files (our index trees are judged by VerificarCdx and by a
// bag laid out by hand, dbf_cdx_test.cpp); it does judge the table we changed through its tags,
// with the structural-index flag set in the header: each record, its deletion mark, the flag.
constexpr const char* kLerPythonDbf = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(mode=dbf.READ_ONLY)
for r in t:
    sys.stdout.write(('*' if dbf.is_deleted(r) else ' ') + r.nome.strip() + '|%.2f' % (r.valor or 0) + '\n')
t.close()
sys.stdout.write('byte28=%d\n' % open(sys.argv[1], 'rb').read()[28])
)PY";

TEST(LeitoresExternos, PythonDbfLeTabelaComIndiceComposto) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "CADPRO.DBF", {{"NOME", 'C', 12}, {"VALOR", 'N', 9, 2}});
    t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"});
    t->CriarTag({.Nome = "VALOR", .Chave = "VALOR", .Para = "!DELETED()"});
    for (const char* n : {"pera", "UVA", "maçã", "LIMA", "KIWI"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTextoUtf8("NOME", n);
      t->GravarNumero("VALOR", static_cast<double>(std::string_view(n).size()) * 1.25);
    }
    t->DefinirOrdemPorNome("NOME");
    ASSERT_TRUE(t->Buscar("LIMA", false));
    t->Excluir();
    ASSERT_TRUE(t->Buscar("UVA", false));
    t->GravarTexto("NOME", "AMORA");
    ASSERT_TRUE(t->Buscar("KIWI", false));
    t->Excluir();
    t->Pack();
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", "FIGO");
    t->Excluir();
    EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
  }
  GravarArquivo(pasta / "ler.py", kLerPythonDbf);
  const auto r = ExecutarComando(teste::Python() + " -W ignore " + Aspas(pasta / "ler.py") + " " +
                                 Aspas(pasta / "CADPRO.DBF") + " 2>&1");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  EXPECT_EQ(r.texto, " pera|5.00\n AMORA|3.75\n maçã|7.50\n*FIGO|0.00\nbyte28=1\n");
}

TEST(PaginaCodigo, ConfereComIconv) {
  PastaDescartavel pasta("zelt_dbf");
  std::string alta;
  for (int b = 0x80; b <= 0xFF; ++b) alta += static_cast<char>(b);
  GravarArquivo(pasta / "alta.bin", alta);
  for (int pagina : {437, 850}) {
    SCOPED_TRACE(pagina);
    const auto r = ExecutarComando("iconv -f CP" + std::to_string(pagina) + " -t UTF-8 " + Aspas(pasta / "alta.bin"));
    ASSERT_EQ(r.codigo, 0);
    EXPECT_EQ(BytesParaUtf8(alta, pagina), r.texto);
    EXPECT_EQ(Utf8ParaBytes(r.texto, pagina), alta);  // every byte round-trips
  }
  EXPECT_EQ(Utf8ParaBytes("SÃO €", 850), "S\xC7O ?");
  EXPECT_EQ(Utf8ParaBytes("SÃO €", 1252), "S\xC3O \x80");
  EXPECT_EQ(BytesParaUtf8("S\xC3O \x80", 1252), "SÃO €");
  EXPECT_EQ(Utf8ParaBytes("a\xFF" "b", 850), "a?b");  // no valid UTF-8
  EXPECT_THROW(BytesParaUtf8("x", 866), EZeltException);
  EXPECT_EQ(PaginaDoDriverIdioma(0x02), 850);
  EXPECT_EQ(PaginaDoDriverIdioma(0x03), 1252);
  EXPECT_EQ(PaginaDoDriverIdioma(0x57), 1252);
  EXPECT_EQ(PaginaDoDriverIdioma(0x01), 437);
  EXPECT_EQ(PaginaDoDriverIdioma(0x00), 0);
  EXPECT_EQ(DriverIdiomaDaPagina(850), 0x02);
  EXPECT_EQ(DriverIdiomaDaPagina(1252), 0x03);
  EXPECT_EQ(DriverIdiomaDaPagina(866), 0);
}

// The table's code page: its language driver, CP850 when it names none, or what the opener says.
TEST(PaginaCodigo, DaTabela) {
  PastaDescartavel pasta("zelt_dbf");
  const struct {
    std::uint8_t driver;
    int forcada, pagina;
  } casos[] = {{0x03, 0, 1252}, {0x00, 0, 850}, {0x02, 0, 850}, {0x02, 1252, 1252}};
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(n);
    TDbfOpcoesCriacao o;
    o.DriverIdioma = c.driver;
    o.Abertura.PaginaCodigo = c.forcada;
    auto t = TDbfTabela::Criar(pasta / ("P" + std::to_string(++n)), {{"NOME", 'C', 4}}, o);
    EXPECT_EQ(t->DriverIdioma(), c.driver);
    EXPECT_EQ(t->PaginaCodigo(), c.pagina);
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTextoUtf8("NOME", "ÇÃ");
    EXPECT_EQ(t->Bytes("NOME"), Utf8ParaBytes("ÇÃ", c.pagina) + "  ");
    EXPECT_EQ(t->TextoUtf8("NOME"), "ÇÃ  ");
  }
}

// Every write path of the layer on tables python3-dbf wrote, in each type the layer opens
// (0x31 and 0x8B are python3-dbf's Visual FoxPro and dBASE III files with the version byte
// of their kin): append, append blank, replace, copy. dbfread and python3-dbf read each table
// afterwards, and the blank record's memo is empty: a Visual FoxPro memo pointer is four binary
// bytes, whose blank form reads as block 538,976,288.
constexpr const char* kLerTudoPythonDbf = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(mode=dbf.READ_ONLY)
for r in t:
    sys.stdout.write(('*' if dbf.is_deleted(r) else ' ') + r.nome.strip() + '|' + (r.obs or '').strip() + '\n')
t.close()
)PY";

TEST(LeitoresExternos, EscritasEmTabelasDeCadaTipo) {
  PastaDescartavel pasta("zelt_dbf");
  GravarArquivo(pasta / "escrever.py", kEscreverPythonDbf);
  GravarArquivo(pasta / "ler.py", kLerTudoPythonDbf);
  const auto r = ExecutarComando(teste::Python() + " -W ignore " + Aspas(pasta / "escrever.py") + " " +
                                 Aspas(*pasta) + " db3 fp vfp 2>&1");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  const auto copiarComo = [&](const char* de, const std::string& para, std::uint8_t versao) {
    for (const char* ext : {".dbf", ".fpt", ".dbt"})
      if (fs::exists(pasta / (std::string("T_") + de + ext)))
        fs::copy_file(pasta / (std::string("T_") + de + ext), pasta / (para + ext));
    std::fstream f(pasta / (para + ".dbf"), std::ios::in | std::ios::out | std::ios::binary);
    f.put(static_cast<char>(versao));
  };
  copiarComo("VFP", "T_VFP31", 0x31);
  copiarComo("DB3", "T_DB4", 0x8B);
  const struct {
    std::string Nome;
    std::uint8_t Versao;
    bool GravaMemo;  // DBT memo files are read only here
    bool Fora;       // the outside readers take it (the 0x8B stand-in keeps dBASE III memo blocks)
  } tipos[] = {{"T_VFP", 0x30, true, true}, {"T_VFP31", 0x31, true, true}, {"T_FP", 0xF5, true, true},
               {"T_DB3", 0x83, false, true}, {"T_DB4", 0x8B, false, false}};
  for (const auto& tipo : tipos) {
    SCOPED_TRACE(tipo.Nome);
    const fs::path arquivo = pasta / (tipo.Nome + ".dbf");
    {
      auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo});
      ASSERT_EQ(t->Versao(), tipo.Versao);
      ASSERT_TRUE(t->Acrescentar());  // blank: its memo must read empty, here and outside
      EXPECT_EQ(t->Memo("OBS"), "");
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", "NOVO");
      if (tipo.GravaMemo) t->GravarMemo("OBS", "memo novo");
      t->Commit();
      t->Ir(4);
      EXPECT_EQ(t->Memo("OBS"), "");
      if (tipo.GravaMemo) t->GravarMemo("OBS", "depois");  // the appended blank record's memo edits
      t->Commit();
      TDbfContextoExpressao ctx{.Tabela = t.get()};
      EXPECT_EQ(Substituir(*t, {{"QTDE", "QTDE + 1"}}, {.Para = "NOME = \"NOVO\"", .Enquanto = {}}, ctx), 1u);
      EXPECT_EQ(CopiarPara(*t, pasta / (tipo.Nome + "_C"), {}, ctx), 5u);
    }
    const std::string memo4 = tipo.GravaMemo ? "depois" : "";
    const std::string memo5 = tipo.GravaMemo ? "memo novo" : "";
    {
      auto t = TDbfTabela::Abrir(pasta / (tipo.Nome + "_C"), {.SomenteLeitura = true});
      t->Ir(4);
      EXPECT_EQ(t->Memo("OBS"), memo4);
      t->Ir(5);
      EXPECT_EQ(t->Memo("OBS"), memo5);
      EXPECT_EQ(t->Numero("QTDE"), 1.0);
    }
    {
      // Emptied, whatever the kind of its memo file: no record, and a memo file the outside
      // readers still take.
      const fs::path vazia = pasta / (tipo.Nome + "_Z.dbf");
      for (const char* ext : {".dbf", ".fpt", ".dbt"})
        if (fs::exists(pasta / (tipo.Nome + ext)))
          fs::copy_file(pasta / (tipo.Nome + ext), pasta / (tipo.Nome + "_Z" + ext));
      auto t = TDbfTabela::Abrir(vazia, {.Modo = TDbfModo::Exclusivo});
      t->Zap();
      EXPECT_EQ(t->QuantidadeRegistros(), 0u);
      t->Fechar();
      if (tipo.Fora) {
        EXPECT_EQ(Dbfread(vazia), "");
        const auto p = ExecutarComando(teste::Python() + " -W ignore " + Aspas(pasta / "ler.py") +
                                       " " + Aspas(vazia) + " 2>&1");
        EXPECT_EQ(p.codigo, 0) << p.texto;
        EXPECT_EQ(p.texto, "");
      }
    }
    if (!tipo.Fora) continue;
    for (const fs::path& lido : {arquivo, pasta / (tipo.Nome + "_C.DBF")}) {
      SCOPED_TRACE(lido.filename().string());
      const std::string d = Dbfread(lido);
      EXPECT_NE(d.find(" |SÃO JOSÉ|1.500|2024-05-06|T|memo ção\\r\\nsegunda linha\n"), std::string::npos) << d;
      EXPECT_NE(d.find(" |Último|0.000|1999-12-31|F|\n"), std::string::npos) << d;
      EXPECT_NE(d.find(" |||||" + memo4 + "\n"), std::string::npos) << d;
      EXPECT_NE(d.find(" |NOVO|1.000|||" + memo5 + "\n"), std::string::npos) << d;
      const auto p = ExecutarComando(teste::Python() + " -W ignore " + Aspas(pasta / "ler.py") + " " + Aspas(lido) + " 2>&1");
      EXPECT_EQ(p.codigo, 0) << p.texto;
      EXPECT_EQ(p.texto, " SÃO JOSÉ|memo ção\r\nsegunda linha\n*APAGADO|" + std::string(700, 'x') + "\n Último|\n |" + memo4 +
                             "\n NOVO|" + memo5 + "\n");
    }
  }
}

}  // namespace
}  // namespace zelt
