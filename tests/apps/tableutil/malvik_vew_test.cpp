// tests/apps/tableutil/malvik_vew_test.cpp
// Malvik's view files without the screen: how values are cut into the 10-character rows and
// joined again, a whole view of three tables written and read back (its rows judged by
// python3-dbfread, an outside reader), the older "k_filter" row, and what is no view file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/tableutil/malvik_vew.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

using malvik::TEstadoMalvik;
using malvik::TItemVisao;
using teste::Aspas;
using teste::PastaDescartavel;

// Every row of the file as ITEM_NAME|CONTENTS with the field bytes untouched (the padding
// included), one per line, read by python3-dbfread.
std::string LinhasPeloDbfread(const PastaDescartavel& pasta, const std::string& arquivo) {
  teste::GravarArquivo(pasta / "linhas.py", R"PY(import sys
from dbfread import DBF
for r in DBF(sys.argv[1], raw=True, load=True).records:
    print(r['ITEM_NAME'].decode() + '|' + r['CONTENTS'].decode() + '|')
)PY");
  return teste::SaidaDoComando(teste::Python() + " -W ignore " + Aspas(pasta / "linhas.py") + " " +
                               Aspas(pasta / arquivo));
}

std::string Linha(const std::string& nome, const std::string& conteudo) {
  return malvik::PAD(nome, 10) + "|" + malvik::PAD(conteudo, 10) + "|\n";
}

TEST(MalvikVew, ValoresCortadosSemBrancoAoFimDeUmaParte) {
  const std::string dezBrancos(10, ' ');
  const struct {
    std::string valor;
    std::vector<std::string> partes;
    std::string lido;  // what comes back
  } casos[] = {
      {"", {""}, ""},
      {"NOME", {"NOME"}, "NOME"},
      {"UPPER(NAME)='ANA'.AND.X>1", {"UPPER(NAME", ")='ANA'.AN", "D.X>1"}, "UPPER(NAME)='ANA'.AND.X>1"},
      // The 10th character is a blank: the piece ends before it, so no reader loses it.
      {"STR(QTDE, 5)+NOME", {"STR(QTDE,", " 5)+NOME"}, "STR(QTDE, 5)+NOME"},
      {"NOME = 'A" + std::string(12, ' ') + "B'", {"NOME = 'A", dezBrancos, "  B'"},
       "NOME = 'A" + std::string(12, ' ') + "B'"},
      // Blanks at the end of a value are the field's padding.
      {"NOME  ", {"NOME"}, "NOME"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(malvik::PartesDoValor(c.valor), c.partes);
    EXPECT_EQ(malvik::JuntarPartes(c.partes), c.lido);
  }
  // Files of older copies kept full pieces: they read as before, each piece trimmed.
  EXPECT_EQ(malvik::JuntarPartes({"STR(QTDE, ", "5)+NOME   "}), "STR(QTDE,5)+NOME");
}

TEST(MalvikVew, VisaoDeTresTabelasIdaEVolta) {
  PastaDescartavel pasta("zelt_malvik_vew");
  TEstadoMalvik e;
  e.CUR_DIR = "DADOS";
  e.N_FILES = 5;
  e.DBF = {"SALES.DBF", "ITEMS.DBF", "CLIENTS.DBF", "", "", ""};
  e.NTX[0][0] = "SALES.CDX";
  e.NTX[2][0] = "CLIENTS.CDX";
  e.NTX[2][1] = "CLINOME.CDX";
  e.FIELD_N[0][0] = "NUMERO";
  e.FIELD_N[0][1] = "CODCLI";
  e.FIELD_N[1][0] = "DESCR";
  e.FIELD_N[2][0] = "NOME";
  e.KF[0] = "UPPER(NAME)='ANA'.AND.X>1";  // 25 characters
  e.KF[2] = "!DELETED()";
  e.S_RELATE[0] = "ASALES";
  e.K_RELATE[0] = "NUMERO";
  e.T_RELATE[0] = "BITEMS";
  e.S_RELATE[1] = "ASALES";
  e.K_RELATE[1] = "STR(QTDE, 5)";  // the 10th character a blank
  e.T_RELATE[1] = "CCLIENTS";
  malvik::GravarArquivoDeVisao(pasta / "SALES.VEW", malvik::ItensDaVisao(e));

  const std::string esperado = Linha("cur_dir", "DADOS") + Linha("n_files", "5") +
                               Linha("kf1", "UPPER(NAME") + Linha("", ")='ANA'.AN") + Linha("", "D.X>1") +
                               Linha("kf3", "!DELETED()") + Linha("dbf", "SALES.DBF") + Linha("dbf", "ITEMS.DBF") +
                               Linha("dbf", "CLIENTS.DB") + Linha("", "F") + Linha("ntx1", "SALES.CDX") +
                               Linha("ntx3", "CLIENTS.CD") + Linha("", "X") + Linha("ntx3", "CLINOME.CD") +
                               Linha("", "X") + Linha("field_n1", "NUMERO") + Linha("field_n1", "CODCLI") +
                               Linha("field_n2", "DESCR") + Linha("field_n3", "NOME") + Linha("s_relate", "ASALES") +
                               Linha("s_relate", "ASALES") + Linha("k_relate", "NUMERO") +
                               Linha("k_relate", "STR(QTDE,") + Linha("", " 5)") + Linha("t_relate", "BITEMS") +
                               Linha("t_relate", "CCLIENTS");
  EXPECT_EQ(LinhasPeloDbfread(pasta, "SALES.VEW") + "\n", esperado);

  auto tabela = TDbfTabela::Abrir(pasta / "SALES.VEW");
  ASSERT_TRUE(malvik::ArquivoDeVisaoValido(*tabela));
  const std::vector<TItemVisao> itens = malvik::LerItensDaVisao(*tabela);
  EXPECT_EQ(itens, malvik::ItensDaVisao(e));

  // Read into a view that held something else: nothing of it stays.
  TEstadoMalvik lido;
  lido.DBF = {"A.DBF", "B.DBF", "C.DBF", "D.DBF", "", ""};
  lido.NTX[1][0] = "B.CDX";
  lido.FIELD_N[3][0] = "X";
  lido.KF[1] = "X > 1";
  lido.S_RELATE[2] = "BB";
  malvik::AplicarItensDaVisao(lido, itens);
  EXPECT_EQ(lido.CUR_DIR, "DADOS");
  EXPECT_EQ(lido.N_FILES, 5);
  EXPECT_EQ(lido.DBF, e.DBF);
  EXPECT_EQ(lido.NTX, e.NTX);
  EXPECT_EQ(lido.FIELD_N, e.FIELD_N);
  EXPECT_EQ(lido.KF, e.KF);
  EXPECT_EQ(lido.S_RELATE, e.S_RELATE);
  EXPECT_EQ(lido.K_RELATE, e.K_RELATE);
  EXPECT_EQ(lido.T_RELATE, e.T_RELATE);

  // Saved again over itself: the file is replaced.
  tabela.reset();
  malvik::GravarArquivoDeVisao(pasta / "SALES.VEW", {{"cur_dir", ""}, {"n_files", "0"}});
  EXPECT_EQ(LinhasPeloDbfread(pasta, "SALES.VEW") + "\n", Linha("cur_dir", "") + Linha("n_files", "0"));
}

TEST(MalvikVew, LinhaKFilterDeArquivoAntigo) {
  PastaDescartavel pasta("zelt_malvik_vew");
  {
    // Written as older copies wrote: full pieces, a blank at the end of one of them.
    auto t = TDbfTabela::Criar(pasta / "OLD.VEW", {{"ITEM_NAME", 'C', 10}, {"CONTENTS", 'C', 10}});
    const std::vector<std::pair<std::string, std::string>> linhas = {
        {"cur_dir", ""},          {"n_files", "2"},        {"k_filter", "NOME = 'AN"}, {"", "A'"},
        {"dbf", "SALES.DBF"},     {"dbf", "ITEMS.DBF"},     {"field_n1", "NOME"},      {"s_relate", "ASALES"},
        {"k_relate", "STR(QTDE, "}, {"", "5)"},             {"t_relate", "BITEMS"},    {"unknown", "X"},
    };
    for (const auto& [nome, conteudo] : linhas) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("ITEM_NAME", nome);
      t->GravarTexto("CONTENTS", conteudo);
    }
    t->Fechar();
  }
  {
    auto t = TDbfTabela::Abrir(pasta / "OLD.VEW", {.Modo = TDbfModo::Compartilhado});
    ASSERT_TRUE(malvik::ArquivoDeVisaoValido(*t));
    const auto itens = malvik::LerItensDaVisao(*t);
    ASSERT_GE(itens.size(), 3U);
    EXPECT_EQ(itens[2], TItemVisao("kf1", "NOME = 'ANA'"));
    TEstadoMalvik e;
    malvik::AplicarItensDaVisao(e, itens);
    EXPECT_EQ(e.KF[0], "NOME = 'ANA'");
    EXPECT_EQ(e.N_FILES, 2);
    EXPECT_EQ(e.DBF[1], "ITEMS.DBF");
    EXPECT_EQ(e.K_RELATE[0], "STR(QTDE,5)");  // as older copies read it
    EXPECT_EQ(e.T_RELATE[0], "BITEMS");
  }
  const std::string linhas = LinhasPeloDbfread(pasta, "OLD.VEW");
  EXPECT_NE(linhas.find(Linha("kf1", "NOME = 'AN")), std::string::npos) << linhas;
  EXPECT_EQ(linhas.find("k_filter"), std::string::npos) << linhas;
}

TEST(MalvikVew, TabelaQueNaoEArquivoDeVisao) {
  PastaDescartavel pasta("zelt_malvik_vew");
  const std::vector<std::vector<TDbfCampo>> estruturas = {
      {{"NAME", 'C', 10}, {"VALUE", 'C', 10}},
      {{"ITEM_NAME", 'C', 10}, {"CONTENTS", 'N', 10}},
      {{"ITEM_NAME", 'C', 10}},
  };
  for (const auto& campos : estruturas) {
    SCOPED_TRACE(campos.back().Nome);
    auto t = TDbfTabela::Criar(pasta / "X.VEW", campos, {.Substituir = true});
    EXPECT_FALSE(malvik::ArquivoDeVisaoValido(*t));
  }
}

}  // namespace
}  // namespace zelt
