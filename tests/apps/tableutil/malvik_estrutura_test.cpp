// tests/apps/tableutil/malvik_estrutura_test.cpp
// The structure editor's rules (the field check, type changes, the stored width) and the data
// carried over to a changed structure, judged by python3-dbfread: by name with the table
// layer's conversions and the memo kept, by position with the memos lost and the deletion
// marks kept, and a failure that leaves the table as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/tableutil/malvik_estrutura.hpp"
#include "apps/tableutil/malvik_rede.hpp"
#include "apps/tableutil/malvik_sobras.hpp"
#include "apps/tableutil/outro_programa.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/diario.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/diario_da_copia.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/morto_na_alteracao.hpp"
#include "support/processo_filho.hpp"

namespace zelt::malvik {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::ExecutarComando;
using teste::GravarArquivo;
using teste::PastaDescartavel;

TEST(MalvikEstrutura, FieldCheck) {
  struct TCaso {
    TLinhaEstrutura Linha;
    int Nivel;
  };
  const std::vector<TCaso> casos = {
      {{"NOME", 'C', 10, 0}, 0},
      {{"   ", 'C', 10, 0}, 1},
      {{"", 'N', 0, 9}, 1},  // the first failure wins
      {{"_NOME", 'C', 10, 0}, 2},
      {{"1NOME", 'C', 10, 0}, 2},
      {{"NO ME", 'C', 10, 0}, 2},
      {{"nome", 'C', 10, 0}, 2},  // the entry upper-cases; a lower-case name is no legal name
      {{"NOME-2", 'C', 10, 0}, 2},
      {{"N_1", 'C', 10, 0}, 0},
      {{"CODIGO", 'C', 10, 0}, 3},  // CODIGO is another row's name
      {{"TEXTO", 'C', 1024, 0}, 0},
      {{"TEXTO", 'C', 1025, 0}, 4},
      {{"TEXTO", 'C', 0, 0}, 4},
      {{"VALOR", 'N', 19, 0}, 0},
      {{"VALOR", 'N', 20, 0}, 4},
      {{"DATA", 'D', 0, 0}, 4},
      {{"VALOR", 'N', 2, 1}, 5},
      {{"VALOR", 'N', 3, 1}, 0},
      {{"VALOR", 'N', 10, 8}, 0},
      {{"VALOR", 'N', 10, 9}, 5},
      {{"VALOR", 'N', 17, 15}, 0},
      {{"VALOR", 'N', 18, 15}, 0},
      {{"VALOR", 'N', 18, 16}, 5},
  };
  for (const auto& c : casos) {
    const std::vector<TLinhaEstrutura> linhas = {{"CODIGO", 'N', 5, 0}, c.Linha};
    const int nivel = NivelDoCampo(linhas, 1);
    EXPECT_EQ(nivel, c.Nivel) << "'" << c.Linha.Nome << "' " << c.Linha.Tipo << c.Linha.Largura << "," << c.Linha.Decimais;
  }
  EXPECT_STREQ(MensagemDoCampo(1), "Blank Field Name");
  EXPECT_STREQ(MensagemDoCampo(2), "Illegal Field Name");
  EXPECT_STREQ(MensagemDoCampo(3), "Duplicate Field Name");
  EXPECT_STREQ(MensagemDoCampo(4), "Invalid Field Width");
  EXPECT_STREQ(MensagemDoCampo(5), "Invalid Decimal Width");
  EXPECT_EQ(ColunaDoErro(3), 1);
  EXPECT_EQ(ColunaDoErro(4), 3);
  EXPECT_EQ(ColunaDoErro(5), 4);
}

TEST(MalvikEstrutura, TiposELarguras) {
  // C 300 is kept as 44 + 256 x 1 and shown whole again.
  TLinhaEstrutura l{"TEXTO", 'C', 10, 0};
  MudarLargura(l, 300);
  EXPECT_EQ(LarguraGravada(l), std::make_pair(44, 1));
  EXPECT_EQ(LinhaGravada("TEXTO", 'C', 44, 1).Largura, 300);
  EXPECT_EQ(LinhaGravada("VALOR", 'N', 12, 2).Decimais, 2);
  // Other types take a width below 256 only.
  l = {"VALOR", 'N', 10, 2};
  MudarLargura(l, 300);
  EXPECT_EQ(l.Largura, 10);
  MudarLargura(l, 12);
  EXPECT_EQ(LarguraGravada(l), std::make_pair(12, 2));

  struct TCaso {
    TLinhaEstrutura Antes;
    char Tipo;
    int Largura, Decimais;
  };
  const std::vector<TCaso> casos = {
      {{"A", 'C', 25, 0}, 'N', 10, 0},
      {{"A", 'C', 12, 0}, 'N', 12, 0},
      {{"A", 'C', 300, 0}, 'N', 10, 0},
      {{"A", 'N', 12, 3}, 'C', 12, 0},
      {{"A", 'D', 8, 0}, 'N', 8, 0},
      {{"A", 'C', 40, 0}, 'D', 8, 0},
      {{"A", 'N', 12, 3}, 'L', 1, 0},
      {{"A", 'C', 40, 0}, 'M', 10, 0},
  };
  for (const auto& c : casos) {
    TLinhaEstrutura x = c.Antes;
    MudarTipo(x, c.Tipo);
    EXPECT_EQ(x.Tipo, c.Tipo);
    EXPECT_EQ(x.Largura, c.Largura) << c.Antes.Tipo << c.Antes.Largura << " -> " << c.Tipo;
    EXPECT_EQ(x.Decimais, c.Decimais) << c.Antes.Tipo << c.Antes.Largura << " -> " << c.Tipo;
  }
  std::string ciclo;
  for (char t = 'C', i = 0; i < 6; ++i, t = ProximoTipo(t)) ciclo += t;
  EXPECT_EQ(ciclo, "CNDLMC");
  EXPECT_EQ(NomeDoTipo('N'), "Numeric  ");
  EXPECT_EQ(ColunasDoTipo('C'), 3);
  EXPECT_EQ(ColunasDoTipo('N'), 4);
  EXPECT_EQ(ColunasDoTipo('M'), 2);
}

// dbfread's view: the fields (name type width decimals), then one line per record, deleted
// ones marked "*".
constexpr const char* kDump = R"PY(
import sys
from dbfread import DBF
t = DBF(sys.argv[1], encoding='cp850', load=True)
print(' '.join('%s:%s%d.%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
def texto(f, v):
    if v is None: return ''
    if f.type == 'N': return '%.*f' % (f.decimal_count, v)
    if f.type == 'L': return 'T' if v else 'F'
    if f.type == 'D': return v.isoformat()
    return str(v)
regs = [(' ', r) for r in t.records] + [('*', r) for r in t.deleted]
for flag, r in regs:
    print(flag + '|' + '|'.join(texto(f, r[f.name]) for f in t.fields))
)PY";

std::string Dbfread(const fs::path& tabela, const PastaDescartavel& pasta) {
  GravarArquivo(pasta / "dump.py", kDump);
  const auto r = ExecutarComando(teste::Python() + " " + Aspas(pasta / "dump.py") + " " + Aspas(tabela) + " 2>&1");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  return r.texto;
}


// SALES: three records, the second deleted, a memo on each, a date and numbers.
void CriarVendas(const fs::path& arquivo) {
  TDbfOpcoesCriacao o;
  o.DriverIdioma = 0x03;  // a language driver of its own, which the rebuilt table keeps
  auto t = TDbfTabela::Criar(arquivo,
                             {{"NOME", 'C', 10},
                              {"CODIGO", 'C', 5},
                              {"VALOR", 'N', 8, 3},
                              {"DATA", 'D', 8},
                              {"ATIVO", 'L', 1},
                              {"OBS", 'M', 10},
                              {"VELHO", 'C', 3}},
                             o);
  struct TReg {
    const char* Nome;
    const char* Codigo;
    double Valor;
    int Ano, Mes, Dia;
    bool Ativo;
    const char* Obs;
  };
  for (const TReg& r : {TReg{"ANASTACIA", "00012", 12.345, 2024, 2, 29, true, "primeira nota"},
                        TReg{"BIA", "7", -1.25, 1999, 12, 31, false, "apagada"},
                        TReg{"CAIO", "ABC", 4567.8, 2026, 1, 5, true, ""}}) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", r.Nome);
    t->GravarTexto("CODIGO", r.Codigo);
    t->GravarNumero("VALOR", r.Valor);
    t->GravarData("DATA", TDateTime::EncodeDate(r.Ano, r.Mes, r.Dia));
    t->GravarLogico("ATIVO", r.Ativo);
    t->GravarMemo("OBS", r.Obs);
    t->GravarTexto("VELHO", "xyz");
    if (std::string(r.Nome) == "BIA") t->Excluir();
  }
  t->Fechar();
}

// Runs with the scratch folder as the current one (the text file of a copy by position is
// written there, as the program writes it in its own folder).
class TNaPasta {
 public:
  explicit TNaPasta(const fs::path& pasta) : FAntes(fs::current_path()) { fs::current_path(pasta); }
  ~TNaPasta() { fs::current_path(FAntes); }

 private:
  fs::path FAntes;
};

std::vector<std::string> Arquivos(const fs::path& pasta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.path().filename() != "dump.py") r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

// Resize (NOME 10 -> 4), retype (CODIGO C -> N, VALOR N 8.3 -> 6.1, DATA D -> C), delete
// (VELHO), add (NOVO), the memo kept: the records come over by name with the layer's
// conversions, deleted ones still deleted.
TEST(MalvikEstrutura, AlteracaoPorNomeConvertendo) {
  PastaDescartavel pasta("zelt_malvik_estr");
  TNaPasta naPasta(*pasta);
  CriarVendas(pasta / "SALES.DBF");
  GravarEstrutura(pasta / "mmllvvkk.ext", {{"NOVO", 'N', 3, 0},
                                           {"NOME", 'C', 4, 0},
                                           {"CODIGO", 'N', 5, 0},
                                           {"VALOR", 'N', 6, 1},
                                           {"DATA", 'C', 8, 0},
                                           {"ATIVO", 'L', 1, 0},
                                           {"OBS", 'M', 10, 0}});
  AlterarEstrutura(pasta / "sales.dbf", pasta / "mmllvvkk.ext", TCopiaEstrutura::PorNome);
  EXPECT_EQ(Dbfread(pasta / "SALES.DBF", pasta),
            "NOVO:N3.0 NOME:C4.0 CODIGO:N5.0 VALOR:N6.1 DATA:C8.0 ATIVO:L1.0 OBS:M10.0\n"
            " ||ANAS|12|12.3|20240229|T|primeira nota\n"
            " ||CAIO|0|4567.8|20260105|T|\n"
            "*||BIA|7|-1.3|19991231|F|apagada\n");
  EXPECT_EQ(TDbfTabela::Abrir(pasta / "SALES.DBF")->DriverIdioma(), 0x03);
  EXPECT_EQ(Arquivos(*pasta), (std::vector<std::string>{"SALES.DBF", "SALES.FPT", "mmllvvkk.ext"}));
}

// Names only, copied by position: the data stays where it was under the new names, the memos
// are lost (the editor warns first) and the deleted record stays deleted.
TEST(MalvikEstrutura, RenomearPorPosicao) {
  PastaDescartavel pasta("zelt_malvik_estr");
  TNaPasta naPasta(*pasta);
  CriarVendas(pasta / "SALES.DBF");
  GravarEstrutura(pasta / "mmllvvkk.ext", {{"CLIENTE", 'C', 10, 0},
                                           {"COD", 'C', 5, 0},
                                           {"VALOR", 'N', 8, 3},
                                           {"DATA", 'D', 8, 0},
                                           {"ATIVO", 'L', 1, 0},
                                           {"OBS", 'M', 10, 0},
                                           {"VELHO", 'C', 3, 0}});
  AlterarEstrutura(pasta / "SALES.DBF", pasta / "mmllvvkk.ext", TCopiaEstrutura::PorPosicao);
  EXPECT_EQ(Dbfread(pasta / "SALES.DBF", pasta),
            "CLIENTE:C10.0 COD:C5.0 VALOR:N8.3 DATA:D8.0 ATIVO:L1.0 OBS:M10.0 VELHO:C3.0\n"
            " |ANASTACIA|00012|12.345|2024-02-29|T||xyz\n"
            " |CAIO|ABC|4567.800|2026-01-05|T||xyz\n"
            "*|BIA|7|-1.250|1999-12-31|F||xyz\n");
  EXPECT_EQ(Arquivos(*pasta), (std::vector<std::string>{"SALES.DBF", "SALES.FPT", "mmllvvkk.ext"}));
}

// The table's indexes follow the change: the structural index and the view's files are built
// again on the new fields, keys that no longer compile dropped and named; the rebuilt ones hold
// every record (the verifier), the structural flag stays.
TEST(MalvikEstrutura, IndicesReconstruidos) {
  PastaDescartavel pasta("zelt_malvik_estr");
  TNaPasta naPasta(*pasta);
  CriarVendas(pasta / "SALES.DBF");
  {
    auto t = TDbfTabela::Abrir(pasta / "SALES.DBF", {.Modo = TDbfModo::Exclusivo});
    t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"});
    t->CriarTag({.Nome = "VALOR", .Chave = "VALOR", .Para = "!DELETED()", .Descendente = true});
    t->CriarTag({.Nome = "VELHO", .Chave = "VELHO + NOME"});
    t->CriarTag({.Nome = "DATA", .Chave = "DTOS(DATA)"}, pasta / "OUTRA.CDX");
    t->FecharIndices();
    TDbfNtx::Criar(*t, pasta / "COD.NTX", "CODIGO");
    TDbfNtx::Criar(*t, pasta / "ATIVO.NTX", "IIF(ATIVO, VELHO, NOME)");
  }
  GravarEstrutura(pasta / "mmllvvkk.ext", {{"NOME", 'C', 12, 0},
                                           {"CODIGO", 'N', 5, 0},
                                           {"VALOR", 'N', 8, 3},
                                           {"DATA", 'D', 8, 0},
                                           {"ATIVO", 'L', 1, 0},
                                           {"OBS", 'M', 10, 0}});
  const auto falhas = AlterarEstrutura(pasta / "SALES.DBF", pasta / "mmllvvkk.ext", TCopiaEstrutura::PorNome,
                                       {"outra.cdx", pasta / "COD.NTX", "ATIVO.NTX"});
  EXPECT_EQ(falhas, (std::vector<std::string>{"SALES.cdx tag VELHO (VELHO + NOME)", "ATIVO.NTX (IIF(ATIVO, VELHO, NOME))"}));
  auto t = TDbfTabela::Abrir(pasta / "SALES.DBF", {.Modo = TDbfModo::Exclusivo});
  ASSERT_TRUE(t->IndiceEstrutural());
  ASSERT_EQ(t->QuantidadeBags(), 1u);
  ASSERT_EQ(t->Bag(0).QuantidadeTags(), 2u);
  EXPECT_EQ(t->Bag(0).Tag(1).ExpressaoPara(), "!DELETED()");
  EXPECT_TRUE(t->Bag(0).Tag(1).Descendente());
  EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
  TDbfCdx& outra = t->AbrirIndice("OUTRA.CDX");
  EXPECT_EQ(VerificarCdx(outra, *t), std::vector<std::string>{});
  t->DefinirOrdemPorNome("NOME");
  EXPECT_TRUE(t->Buscar(std::string_view("CAIO"), false));
  t->FecharIndices();
  AbrirNtx(*t, pasta / "COD.NTX");
  std::vector<std::uint32_t> ordem;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) ordem.push_back(t->Registro());
  EXPECT_EQ(ordem, (std::vector<std::uint32_t>{3, 2, 1}));  // CODIGO now numeric: 0 ("ABC"), 7, 12
}

// A value that does not fit its new width fails the change, and the table, its memo file and
// the folder are as before; a leftover temporary table refuses the change at once.
TEST(MalvikEstrutura, FalhaDevolveATabela) {
  PastaDescartavel pasta("zelt_malvik_estr");
  TNaPasta naPasta(*pasta);
  CriarVendas(pasta / "SALES.DBF");
  const std::string antes = Dbfread(pasta / "SALES.DBF", pasta);
  const std::string dbf = teste::LerArquivo(pasta / "SALES.DBF"), fpt = teste::LerArquivo(pasta / "SALES.FPT");
  GravarEstrutura(pasta / "mmllvvkk.ext", {{"NOME", 'C', 10, 0}, {"VALOR", 'N', 3, 0}, {"OBS", 'M', 10, 0}});
  EXPECT_THROW(AlterarEstrutura(pasta / "SALES.DBF", pasta / "mmllvvkk.ext", TCopiaEstrutura::PorNome),
               EZeltDbfException);
  EXPECT_EQ(teste::LerArquivo(pasta / "SALES.DBF"), dbf);
  EXPECT_EQ(teste::LerArquivo(pasta / "SALES.FPT"), fpt);
  EXPECT_EQ(Arquivos(*pasta), (std::vector<std::string>{"SALES.DBF", "SALES.FPT", "mmllvvkk.ext"}));

  GravarArquivo(pasta / "MMLLVVKK.TMP", "someone's");
  GravarEstrutura(pasta / "mmllvvkk.ext", {{"NOME", 'C', 10, 0}});
  EXPECT_THROW(AlterarEstrutura(pasta / "SALES.DBF", pasta / "mmllvvkk.ext", TCopiaEstrutura::PorNome),
               EZeltDbfException);
  EXPECT_EQ(teste::LerArquivo(pasta / "MMLLVVKK.TMP"), "someone's");
  EXPECT_EQ(Dbfread(pasta / "SALES.DBF", pasta), antes);
}

// Another station opens the table after the change has read it, writes a record (or only a
// memo, rewritten in place) and closes it, while the new table is being built: the change puts
// nothing in place and says why, the station's write stays, and the work files go. It used to
// swap the new table in, built from what was read before that write, and lose it.
TEST(MalvikEstrutura, EscritaDeOutraEstacaoDuranteAMudancaNaoSePerde) {
  static std::function<void()> escrever;
  for (const bool soMemo : {false, true}) {
    SCOPED_TRACE(soMemo ? "só o memo" : "o registro");
    PastaDescartavel pasta("zelt_malvik_estr");
    TNaPasta naPasta(*pasta);
    CriarVendas(pasta / "SALES.DBF");
    GravarEstrutura(pasta / "mmllvvkk.ext", {{"NOME", 'C', 12, 0}, {"VALOR", 'N', 8, 3}, {"OBS", 'M', 10, 0}});
    const fs::path sales = pasta / "SALES.DBF";
    escrever = [&] {
      // Another program: its own process, the table open shared.
      TOutroPrograma estacao([&] {
        auto t = TDbfTabela::Abrir(sales);
        if (!t->TravarRegistro(1)) throw std::runtime_error("registro travado");
        t->Ir(1);
        if (soMemo) t->GravarMemo("OBS", "nova");  // fits where the old one is
        else t->GravarTexto("NOME", "ZEZE");
        t->Fechar();
      });
    };
    // At the change's first write (the new table begun), once.
    GAntesDeAlterarArquivo = [] {
      if (!escrever) return;
      const auto f = std::exchange(escrever, nullptr);
      f();
    };
    try {
      AlterarEstrutura(sales, pasta / "mmllvvkk.ext", TCopiaEstrutura::PorNome);
      ADD_FAILURE() << "a mudança trocou a tabela depois de outra estação gravá-la";
    } catch (const EZeltDbfException& e) {
      EXPECT_NE(std::string(e.what()).find("Table changed at another workstation during the structure change"), std::string::npos) << e.what();
    }
    GAntesDeAlterarArquivo = nullptr;
    EXPECT_FALSE(escrever);
    auto t = TDbfTabela::Abrir(sales);
    EXPECT_EQ(t->Campos().size(), 7u) << "a estrutura velha fica";
    t->Ir(1);
    EXPECT_EQ(t->Texto("NOME"), soMemo ? "ANASTACIA " : "ZEZE      ");
    EXPECT_EQ(t->Memo("OBS"), soMemo ? "nova" : "primeira nota");
    t->Fechar();
    EXPECT_EQ(Arquivos(*pasta), (std::vector<std::string>{"SALES.DBF", "SALES.FPT", "mmllvvkk.ext"}));
    // With nobody writing meanwhile, the same change goes through.
    AlterarEstrutura(sales, pasta / "mmllvvkk.ext", TCopiaEstrutura::PorNome);
    EXPECT_EQ(TDbfTabela::Abrir(sales)->Campos().size(), 3u);
  }
}

// A Visual FoxPro table changed comes back one, its memos, integers, currency and date-times
// with it (dbfread), and a copy of it is one too; it used to come back a FoxPro 0xF5 table,
// and its copy was refused.
TEST(MalvikEstrutura, VisualFoxProContinuaVisualFoxPro) {
  PastaDescartavel pasta("zelt_malvik_estr_vfp");
  TNaPasta naPasta(*pasta);
  {
    TDbfOpcoesCriacao o;
    o.Versao = 0x30;
    auto t = TDbfTabela::Criar(pasta / "VFP.DBF", {{"NOME", 'C', 10}, {"QTD", 'I'}, {"PRECO", 'Y'}, {"QUANDO", 'T'}, {"OBS", 'M'}}, o);
    t->Acrescentar();
    t->GravarTexto("NOME", "ANA");
    t->GravarBytes("QTD", std::string("\x07\0\0\0", 4));
    t->GravarBytes("PRECO", std::string("\x10\x27\0\0\0\0\0\0", 8));  // 1.0000
    t->GravarBytes("QUANDO", std::string("\x04\x8C\x25\0\x40\x42\x0F\0", 8));  // 2024-12-31 00:16:40
    t->GravarMemo("OBS", "nota da ana");
    t->Fechar();
  }
  const std::string antes = Dbfread(pasta / "VFP.DBF", pasta);
  GravarEstrutura(pasta / "mmllvvkk.ext",
                  {{"NOME", 'C', 10, 0}, {"QTD", 'I', 4, 0}, {"PRECO", 'Y', 8, 4}, {"QUANDO", 'T', 8, 0}, {"OBS", 'M', 4, 0},
                   {"NOVO", 'L', 1, 0}});
  AlterarEstrutura(pasta / "VFP.DBF", pasta / "mmllvvkk.ext", TCopiaEstrutura::PorNome);
  EXPECT_EQ(TDbfTabela::Abrir(pasta / "VFP.DBF")->Versao(), 0x30);
  const std::string depois = Dbfread(pasta / "VFP.DBF", pasta);
  EXPECT_NE(depois.find("QTD:I4.0 PRECO:Y8.4 QUANDO:T8.0 OBS:M4.0 NOVO:L1.0"), std::string::npos) << depois;
  EXPECT_EQ(depois.substr(depois.find('\n') + 1), " |ANA|7|1|2024-12-31 00:16:40|nota da ana|\n") << antes;
  auto t = TDbfTabela::Abrir(pasta / "VFP.DBF");
  TDbfContextoExpressao ctx{.Tabela = t.get()};
  EXPECT_EQ(CopiarPara(*t, pasta / "COPIA.DBF", {}, ctx), 1u);
  EXPECT_EQ(TDbfTabela::Abrir(pasta / "COPIA.DBF")->Versao(), 0x30);
  EXPECT_EQ(Dbfread(pasta / "COPIA.DBF", pasta), depois);
}

// BIG: n records with a memo in every third one, every fifth deleted, a structural tag.
void CriarGrande(const fs::path& arquivo, int n) {
  auto t = TDbfTabela::Criar(arquivo, {{"CODIGO", 'C', 8}, {"NOME", 'C', 40}, {"VALOR", 'N', 10, 2}, {"OBS", 'M'}});
  for (int i = 1; i <= n; ++i) {
    t->Acrescentar();
    t->GravarTexto("CODIGO", std::to_string(10000 + i));
    t->GravarTexto("NOME", "CLIENTE NUMERO " + std::to_string(i));
    t->GravarNumero("VALOR", i * 1.25);
    if (i % 3 == 0) t->GravarMemo("OBS", "memo " + std::to_string(i));
    if (i % 5 == 0) t->Excluir();
  }
  t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
  t->Fechar();
}

// The next open of BIG through Malvik's own shared-use open, every question answered by its
// first button: the words it said, and the table's index checked against its records.
struct TAbertura {
  std::vector<std::string> Palavras;
  std::vector<std::string> FalhasDoIndice;
  bool Abriu = false;
};

TAbertura AbrirComoMalvik(const fs::path& tabela, int botao = 1) {
  TAbertura r;
  TDbfAreas areas;
  TMalvikRede rede(
      areas,
      [&](std::string_view m, const std::vector<std::string>&) {
        r.Palavras.emplace_back(m);
        return botao;
      },
      [](std::chrono::milliseconds) {});
  r.Abriu = rede.NETUSE(tabela.string(), {.Exclusivo = 1});
  if (!r.Abriu) return r;
  TDbfTabela& t = *areas.Tabela();
  for (std::size_t i = 0; i < t.QuantidadeBags(); ++i)
    for (std::string& f : VerificarCdx(t.Bag(i), t)) r.FalhasDoIndice.push_back(std::move(f));
  if (t.QuantidadeBags() != 1)
    r.FalhasDoIndice.push_back("bags: " + std::to_string(t.QuantidadeBags()));
  return r;
}

// Killed just before each change the structure change makes to a file or a folder (while the
// new table is built, at each second name, at each write of the journal and at every rename of
// the swap), the table's name always holds a table: the next open of that table itself gives
// the old table or the new one whole (dbfread: every record once, memos intact), its index
// matching its records, no file of the change left behind, and a word when it settled a swap.
// A swap used to move the old table away first, so that a kill there left no BIG.DBF.
TEST(MalvikEstrutura, MortaEmCadaAlteracaoDeixaAVelhaOuANova) {
  struct TCaso {
    const char* Nome;
    std::vector<TLinhaEstrutura> Campos;
    std::vector<std::string> ArquivosDepois;
  };
  const std::vector<TCaso> casos = {
      {"memo kept",
       {{"NOME", 'C', 30, 0},
        {"CODIGO", 'C', 8, 0},
        {"VALOR", 'N', 12, 2},
        {"OBS", 'M', 10, 0},
        {"NOVO", 'L', 1, 0}},
       {"BIG.DBF", "BIG.FPT", "BIG.cdx"}},
      {"memo dropped", {{"CODIGO", 'C', 10, 0}, {"NOME", 'C', 20, 0}}, {"BIG.DBF", "BIG.cdx"}},
  };
  for (const TCaso& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    PastaDescartavel pasta("zelt_malvik_estr_morta");
    const fs::path modelo = pasta / "modelo";
    fs::create_directories(modelo);
    CriarGrande(modelo / "BIG.DBF", 12);
    GravarEstrutura(modelo / "mmllvvkk.ext", caso.Campos);
    fs::copy(modelo, pasta / "fim");
    AlterarEstrutura(pasta / "fim" / "BIG.DBF", pasta / "fim" / "mmllvvkk.ext",
                     TCopiaEstrutura::PorNome);
    const std::string antes = teste::Dbfread(modelo / "BIG.DBF"),
                      depois = teste::Dbfread(pasta / "fim" / "BIG.DBF");
    ASSERT_NE(antes, depois);
    std::vector<fs::path> tabelas;
    std::vector<std::vector<std::string>> arquivos;
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE("killed at change " + std::to_string(n));
      const fs::path aqui = pasta / ("n" + std::to_string(n));
      fs::copy(modelo, aqui);
      if (!teste::MortoNaAlteracao(n, [&] {
            AlterarEstrutura(aqui / "BIG.DBF", aqui / "mmllvvkk.ext", TCopiaEstrutura::PorNome);
          })) {
        fs::remove_all(aqui);
        break;
      }
      ASSERT_TRUE(fs::exists(aqui / "BIG.DBF"));
      const bool troca = fs::exists(aqui / "MMLLVVKK.JNL");
      const TAbertura a = AbrirComoMalvik(aqui / "BIG.DBF");
      ASSERT_TRUE(a.Abriu);
      EXPECT_EQ(a.FalhasDoIndice, std::vector<std::string>{});
      ASSERT_EQ(a.Palavras.size(), troca ? 1u : 0u);
      if (troca) {
        EXPECT_NE(a.Palavras[0].find("BIG.DBF: an interrupted structure change was "),
                  std::string::npos);
      }
      tabelas.push_back(aqui / "BIG.DBF");
      arquivos.push_back(Arquivos(aqui));
    }
    EXPECT_GT(n, 30);  // the build and the swap were both met
    const std::vector<std::string> lidas = teste::DbfreadVarias(tabelas);
    std::set<std::string> fins;
    for (std::size_t i = 0; i < tabelas.size(); ++i) {
      SCOPED_TRACE(tabelas[i].string());
      ASSERT_TRUE(lidas[i] == antes || lidas[i] == depois) << lidas[i].substr(0, 300);
      const std::vector<std::string> esperados{"BIG.DBF", "BIG.FPT", "BIG.cdx"};
      EXPECT_EQ(arquivos[i], lidas[i] == antes ? esperados : caso.ArquivosDepois);
      fins.insert(lidas[i] == antes ? "antes" : "depois");
    }
    EXPECT_EQ(fins.size(), 2u);  // both ends were met
  }
}

// A journal, and a killed run, left where the next open settles the swap; the point is the
// first change after which the folder shows it.
fs::path MortaAte(const fs::path& pasta, const fs::path& modelo,
                  const std::function<bool(const fs::path&)>& chegou) {
  fs::create_directories(pasta);
  for (int n = 1;; ++n) {
    const fs::path aqui = pasta / ("ate" + std::to_string(n));
    fs::copy(modelo, aqui);
    if (!teste::MortoNaAlteracao(n, [&] {
          AlterarEstrutura(aqui / "BIG.DBF", aqui / "mmllvvkk.ext", TCopiaEstrutura::PorNome);
        }))
      return {};
    if (chegou(aqui)) return aqui;
    fs::remove_all(aqui);
  }
}

std::string Diario(const fs::path& pasta) {
  std::error_code ec;
  return fs::exists(pasta / "MMLLVVKK.JNL", ec) ? teste::LerArquivo(pasta / "MMLLVVKK.JNL")
                                                : std::string();
}

// Restore after a table was written under the same name: nothing lost. A change killed with
// the old table still the live one, and a sales system that made BIG.DBF anew meanwhile (7
// records); or killed once the new one was decided, and 7 records added to the old table in
// place. The next open asks before it replaces what it does not know; "Leave" changes nothing
// (asked again next time), and going on keeps the table's files as they were found
// (".kept-1", the 7 records among them, dbfread) beside the table the journal decided.
TEST(MalvikEstrutura, RestaurarDepoisDeOutroGravarNadaSePerde) {
  PastaDescartavel pasta("zelt_malvik_estr_outro");
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  CriarGrande(modelo / "BIG.DBF", 12);
  GravarEstrutura(modelo / "mmllvvkk.ext",
                  {{"NOME", 'C', 30, 0}, {"CODIGO", 'C', 8, 0}, {"OBS", 'M', 10, 0}});
  fs::copy(modelo, pasta / "fim");
  AlterarEstrutura(pasta / "fim" / "BIG.DBF", pasta / "fim" / "mmllvvkk.ext", TCopiaEstrutura::PorNome);
  const std::string velha = teste::Dbfread(modelo / "BIG.DBF"),
                    nova = teste::Dbfread(pasta / "fim" / "BIG.DBF");
  const auto sete = [](TDbfTabela& t) {
    for (int i = 1; i <= 7; ++i) {
      ASSERT_TRUE(t.Acrescentar());
      t.GravarTexto("CODIGO", "VENDA" + std::to_string(i));
      t.GravarMemo("OBS", "venda nova " + std::to_string(i));
    }
    t.Fechar();
  };
  struct TCaso {
    const char* Nome;
    bool Decidida;     // killed after the journal said the new table is the table
    std::string Fica;  // the table the journal decided
  };
  for (const TCaso& caso : {TCaso{"recreated while the old was live", false, velha},
                            TCaso{"written in place once the new was decided", true, nova}}) {
    SCOPED_TRACE(caso.Nome);
    const fs::path aqui = MortaAte(pasta / caso.Nome, modelo, [&](const fs::path& p) {
      const std::string d = Diario(p);
      return caso.Decidida
                 ? d.find("vivo\tnovo") != std::string::npos
                 : d.find("vivo\tvelho") != std::string::npos && fs::exists(p / "MMLLVVKK.cdx");
    });
    ASSERT_FALSE(aqui.empty());
    std::string escrita;
    if (caso.Decidida) {
      auto t = TDbfTabela::Abrir(aqui / "BIG.DBF", {.Modo = TDbfModo::Compartilhado});
      sete(*t);
    } else {
      // As a sales system does: the table made new under its name.
      fs::remove(aqui / "BIG.DBF");
      fs::remove(aqui / "BIG.FPT");
      fs::remove(aqui / "BIG.cdx");
      auto t = TDbfTabela::Criar(aqui / "BIG.DBF", {{"CODIGO", 'C', 8}, {"OBS", 'M'}});
      sete(*t);
    }
    escrita = teste::Dbfread(aqui / "BIG.DBF");
    ASSERT_NE(escrita.find("VENDA7|"), std::string::npos) << escrita;
    ASSERT_NE(escrita.find("|venda nova 7\n"), std::string::npos) << escrita;

    TAbertura deixada = AbrirComoMalvik(aqui / "BIG.DBF", 2);
    ASSERT_EQ(deixada.Palavras.size(), 1u);
    EXPECT_NE(deixada.Palavras[0].find("written since by another program"), std::string::npos)
        << deixada.Palavras[0];
    EXPECT_EQ(teste::Dbfread(aqui / "BIG.DBF"), escrita);
    EXPECT_TRUE(fs::exists(aqui / "MMLLVVKK.JNL"));

    const TAbertura seguida = AbrirComoMalvik(aqui / "BIG.DBF", 1);
    ASSERT_EQ(seguida.Palavras.size(), 2u);
    EXPECT_NE(seguida.Palavras[1].find("Kept as found: BIG.DBF.kept-1"), std::string::npos)
        << seguida.Palavras[1];
    EXPECT_EQ(seguida.FalhasDoIndice, std::vector<std::string>{});
    EXPECT_EQ(teste::Dbfread(aqui / "BIG.DBF"), caso.Fica);
    // The copy, with the memo file it was written with, reads as it was written.
    fs::create_directories(aqui / "guardada");
    fs::copy_file(aqui / "BIG.DBF.kept-1", aqui / "guardada" / "BIG.DBF");
    fs::copy_file(aqui / "BIG.FPT.kept-1", aqui / "guardada" / "BIG.FPT");
    EXPECT_EQ(teste::Dbfread(aqui / "guardada" / "BIG.DBF"), escrita);
    EXPECT_FALSE(fs::exists(aqui / "MMLLVVKK.JNL"));
    EXPECT_FALSE(fs::exists(aqui / "MMLLVVKK.TMP"));
    EXPECT_FALSE(fs::exists(aqui / "MMLLVVKN.DBF"));
  }
}

}  // namespace
}  // namespace zelt::malvik

namespace zelt::malvik {
namespace {

// The structure change's journal is the folder's, and the folder is shared: it is obeyed only
// where it is its own change's. A change of BIG killed once the new table was decided leaves a
// real journal, beside another table of the shop (CADPRO, with memo and index). A table of
// journals put in its place (another table's names, cut short, a wrong checksum, too long, a
// link, a FIFO, a TAB in a name, older layouts whose names do not check out): at each, the
// start says the journal was not applied and why, no file of the folder changes (name, inode,
// bytes), and no structure change starts beside it. Then the change's own journal as the
// previous version wrote it (no checksum) settles the change, as does the oldest layout's
// journal of a change of its own.
TEST(MalvikEstrutura, DiarioAlheioOuDanificadoNaoMexeEmNada) {
  PastaDescartavel pasta("zelt_malvik_estr_diario");
  PastaDescartavel fora("zelt_malvik_estr_diario_fora");
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  CriarGrande(modelo / "BIG.DBF", 12);
  CriarGrande(modelo / "CADPRO.DBF", 3);
  GravarEstrutura(modelo / "mmllvvkk.ext",
                  {{"NOME", 'C', 30, 0}, {"CODIGO", 'C', 8, 0}, {"OBS", 'M', 10, 0}});
  const fs::path p = MortaAte(pasta / "morta", modelo, [](const fs::path& aqui) {
    return Diario(aqui).find("vivo\tnovo") != std::string::npos;
  });
  ASSERT_FALSE(p.empty());
  fs::remove(p / "mmllvvkk.ext");  // the editor's own, which the start removes
  const std::string real = Diario(p);
  const std::size_t selo = real.rfind("fim\t");
  ASSERT_NE(selo, std::string::npos) << real;
  const std::string linhas = real.substr(0, selo);  // as the previous version wrote it
  const auto selado = [](const std::string& t) { return SelarDiario(t, "fim\t"); };
  const auto trocado = [&](std::string de, std::string para) {
    std::string t = linhas;
    t.replace(t.find(de), de.size(), para);
    return t;
  };
  std::string digito = real;
  digito[digito.find("velho\tBIG.DBF\tMMLLVVKK.TMP\t") + 27] ^= 1;  // the first digit of its device
  const fs::path jnl = p / "MMLLVVKK.JNL";
  const std::string semNada = ";Nothing was changed";
  const struct {
    const char* caso;
    std::function<void()> preparar;
    std::string dito;  // what the start says after "MMLLVVKK.JNL, ... not applied: "
  } casos[] = {
      {"another table's memo file among the old files",
       [&] { GravarArquivo(jnl, selado(trocado("velho\tBIG.FPT", "velho\tCADPRO.FPT"))); },
       "it names CADPRO.FPT, no file of a change to BIG.DBF"},
      {"another table renamed over this one",
       [&] { GravarArquivo(jnl, selado(trocado("\tMMLLVVKN.DBF\t", "\tCADPRO.DBF\t"))); },
       "it names CADPRO.DBF, no file of a change to BIG.DBF"},
      {"another table's memo file as the new memo's name",
       [&] { GravarArquivo(jnl, selado(trocado("novo\tBIG.FPT", "novo\tCADPRO.FPT"))); },
       "it names CADPRO.FPT, no file of a change to BIG.DBF"},
      {"a file of another folder",
       [&] { GravarArquivo(jnl, selado(trocado("\tMMLLVVKK.TMP\t", "\t../MMLLVVKK.TMP\t"))); },
       "it is damaged"},
      {"cut in a line", [&] { GravarArquivo(jnl, real.substr(0, real.size() / 2)); },
       "it is cut short"},
      {"cut after its first lines",
       [&] { GravarArquivo(jnl, linhas.substr(0, linhas.find("velho\t"))); }, "it is cut short"},
      {"cut after its header (once read as the oldest layout, its table named with a TAB)",
       [&] { GravarArquivo(jnl, "MMLLVVKK\t2\n"); }, "it is cut short"},
      {"the previous version's, its last line lost",
       [&] {
         GravarArquivo(jnl, linhas.substr(0, linhas.rfind("novo\t", linhas.size() - 2)));
       },
       "it is of the older layout and does not name MMLLVVKN."},
      {"a wrong checksum", [&] { GravarArquivo(jnl, digito); },
       "it is damaged: its checksum does not match"},
      {"far longer than a journal",
       [&] {
         std::string t = linhas;
         while (t.size() < 100000) t += linhas.substr(linhas.find("velho\t"));
         GravarArquivo(jnl, selado(t));
       },
       "it is "},
      {"a link to the real journal",
       [&] {
         GravarArquivo(*fora / "MMLLVVKK.JNL", real);
         fs::create_symlink(*fora / "MMLLVVKK.JNL", jnl);
       },
       "it is a link, not a file"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(jnl.c_str(), 0600), 0); }, "it is a FIFO (named pipe)"},
      {"the new memo file a link to another table's",
       [&] {
         GravarArquivo(jnl, real);
         fs::rename(p / "MMLLVVKN.FPT", *fora / "MMLLVVKN.FPT");
         fs::create_symlink(p / "CADPRO.FPT", p / "MMLLVVKN.FPT");
       },
       "MMLLVVKN.FPT is a link, not a file"},
      {"oldest layout, a TAB in the table's name",
       [&] { GravarArquivo(jnl, "BIG\t.DBF\nBIG.FPT\nBIG.cdx\n"); }, "it is damaged"},
      {"oldest layout, another table's memo file",
       [&] { GravarArquivo(jnl, "BIG.DBF\nCADPRO.FPT\nBIG.cdx\n"); },
       "it names CADPRO.FPT, no file of a change to BIG.DBF"},
      {"oldest layout, another table (the old memo file and index waiting are not its)",
       [&] { GravarArquivo(jnl, "CADPRO.DBF\n\n\n"); },
       "it does not name the file MMLLVVKK.FPT holds"},
      {"oldest layout, a work name as the table",
       [&] { GravarArquivo(jnl, "MMLLVVKN.DBF\n\n\n"); },
       "it names MMLLVVKN.DBF, no table's name"},
      {"oldest layout, one line", [&] { GravarArquivo(jnl, "BIG.DBF\n"); }, "it is damaged"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    c.preparar();
    const auto antes = teste::RetratoDaPasta(p);
    const TAbertura a = AbrirComoMalvik(p / "BIG.DBF");
    ASSERT_FALSE(a.Palavras.empty());
    EXPECT_EQ(a.Palavras[0].rfind("MMLLVVKK.JNL, the journal of an interrupted structure change, "
                                  "not applied: " + c.dito, 0),
              0u)
        << a.Palavras[0];
    EXPECT_NE(a.Palavras[0].find(semNada), std::string::npos) << a.Palavras[0];
    EXPECT_THROW(AlterarEstrutura(p / "BIG.DBF", modelo / "mmllvvkk.ext", TCopiaEstrutura::PorNome),
                 EZeltDbfException);
    EXPECT_EQ(teste::RetratoDaPasta(p), antes);
    fs::remove(jnl);
    if (fs::exists(*fora / "MMLLVVKN.FPT")) {
      fs::remove(p / "MMLLVVKN.FPT");
      fs::rename(*fora / "MMLLVVKN.FPT", p / "MMLLVVKN.FPT");
    }
  }
  // The change's own journal, as the previous version wrote it: the change is finished.
  GravarArquivo(jnl, linhas);
  const TAbertura a = AbrirComoMalvik(p / "BIG.DBF");
  ASSERT_EQ(a.Palavras.size(), 1u);
  EXPECT_NE(a.Palavras[0].find("BIG.DBF: an interrupted structure change was finished"),
            std::string::npos)
      << a.Palavras[0];
  EXPECT_EQ(a.FalhasDoIndice, std::vector<std::string>{});
  EXPECT_EQ(Arquivos(p), (std::vector<std::string>{"BIG.DBF", "BIG.FPT", "BIG.cdx", "CADPRO.DBF",
                                                    "CADPRO.FPT", "CADPRO.cdx"}));

  // The oldest layout's journal of a change of its own: the old table waits under the
  // temporary names, and Restore puts it back.
  const fs::path q = pasta / "antiga";
  fs::create_directories(q);
  for (const char* ext : {".DBF", ".FPT", ".cdx"})
    fs::copy_file(modelo / ("BIG" + std::string(ext)),
                  q / (std::string("MMLLVVKK") + (std::string(ext) == ".DBF" ? ".TMP" : ext)));
  GravarArquivo(q / "MMLLVVKK.JNL", "BIG.DBF\nBIG.FPT\nBIG.cdx\n");
  const TAbertura r = AbrirComoMalvik(q / "BIG.DBF");
  ASSERT_TRUE(r.Abriu);
  EXPECT_EQ(r.FalhasDoIndice, std::vector<std::string>{});
  EXPECT_EQ(teste::Dbfread(q / "BIG.DBF"), teste::Dbfread(modelo / "BIG.DBF"));
  EXPECT_EQ(Arquivos(q), (std::vector<std::string>{"BIG.DBF", "BIG.FPT", "BIG.cdx"}));
}

}  // namespace
}  // namespace zelt::malvik
