// tests/apps/tableutil/malvik_indice_test.cpp
// Malvik's index builder without the screen: the key an index file holds (NTX_KEY), the checks
// of the Ok button, the index built (compound and NTX, read back through the table layer by
// seeking and walking the order), the folder's list and the area's cell, and what the builder
// closes and marks before its box opens. The box itself runs in malvik_indice_tela_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_browse.hpp"
#include "apps/tableutil/malvik_indice.hpp"
#include "apps/tableutil/outro_programa.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/cortado_na_alteracao.hpp"
#include "support/dbfread.hpp"
#include "support/morto_na_alteracao.hpp"

namespace zelt::malvik {
namespace {

namespace fs = std::filesystem;
using teste::GravarArquivo;
using teste::PastaDescartavel;

struct TVenda {
  const char* Nome;
  double Valor;
  int Ano, Mes, Dia;
  bool Ativo;
};

// Out of every order on purpose; record 4 is deleted (indexes keep deleted records).
const std::vector<TVenda> kVendas = {
    {"caio", 5.5, 2024, 3, 1, true},  {"Ana", -2, 2023, 12, 31, false},
    {"davi", 10, 2024, 1, 15, true},  {"BIA", 0, 2022, 6, 30, true},
    {"edu", 3.25, 2024, 3, 2, false},
};

void CriarVendasIndice(const fs::path& arquivo) {
  auto t = TDbfTabela::Criar(
      arquivo,
      {{"NOME", 'C', 10}, {"VALOR", 'N', 8, 2}, {"DATA", 'D'}, {"ATIVO", 'L'}, {"OBS", 'M'}});
  for (const TVenda& v : kVendas) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", v.Nome);
    t->GravarNumero("VALOR", v.Valor);
    t->GravarData("DATA", TDateTime::EncodeDate(v.Ano, v.Mes, v.Dia));
    t->GravarLogico("ATIVO", v.Ativo);
    if (std::string(v.Nome) == "BIA") t->Excluir();
  }
  t->Fechar();
}

class MalvikIndice : public ::testing::Test {
 protected:
  void SetUp() override {
    CriarVendasIndice(*pasta / "SALES.DBF");
    CriarVendasIndice(*pasta / "ITEMS.DBF");
    areas.Usar(1, *pasta / "SALES.DBF");
    areas.Usar(2, *pasta / "ITEMS.DBF");
    e.DBF[0] = (*pasta / "SALES.DBF").string();
    e.DBF[1] = (*pasta / "ITEMS.DBF").string();
    e.N_FILES = 2;
  }
  std::string Nome(const char* arquivo) const { return (*pasta / arquivo).string(); }

  PastaDescartavel pasta{"zelt_malvik_indice"};
  TDbfAreas areas;
  TEstadoMalvik e;
};

std::vector<std::string> NaOrdemDe(TDbfTabela& t) {
  std::vector<std::string> nomes;
  for (t.IrPrimeiro(); !t.Eof(); t.Pular()) {
    std::string s = t.Texto("NOME");
    s.erase(s.find_last_not_of(' ') + 1);
    nomes.push_back(s);
  }
  return nomes;
}

TEST_F(MalvikIndice, ChecagensDoOkEmOrdem) {
  e.NTX[0][0] = Nome("OWN.CDX");
  e.NTX[1][0] = Nome("OTHER.CDX");
  struct TCaso {
    std::string Arquivo, Chave, Mensagem;
  };
  const std::vector<TCaso> casos = {
      {"", "", "Index file not selected"},
      {Nome("OTHER.CDX"), "", "Index in use by another data file"},  // before the key is asked for
      {Nome("other.cdx"), "NOME", "Index in use by another data file"},
      {Nome("OWN.CDX"), "", "Index key not entered"},  // the area's own file may be rebuilt
      {Nome("NEW.CDX"), "ATIVO", "Key expression not valid"},
      {Nome("NEW.CDX"), "DELETED()", "Key expression not valid"},
      {Nome("NEW.CDX"), "NOME +", "Key expression not valid"},
      {Nome("NEW.CDX"), "NOME + VALOR", "Key expression not valid"},
      {Nome("NEW.CDX"), "ITEMS->NOME", "Key expression not valid"},
      {Nome("NEW.CDX"), "NADA", "Key expression not valid"},
      {Nome("NEW.CDX"), "OBS", "Key expression not valid"},
      {Nome("OWN.CDX"), "UPPER(NOME)", ""},
      {Nome("NEW.CDX"), "VALOR", ""},
      {Nome("NEW.CDX"), "DATA", ""},
      {Nome("NEW.NTX"), "DTOS(DATA) + NOME", ""},
  };
  for (const TCaso& c : casos)
    EXPECT_EQ(ChecarIndice(e, areas, 1, c.Arquivo, c.Chave), c.Mensagem)
        << c.Arquivo << " / " << c.Chave;
}

TEST_F(MalvikIndice, IndiceAbertoComOutraTabelaNaoESubstituido) {
  // ITEMS.cdx, named after the table of area 2, opens with it: nobody lists it, but it is in use.
  areas.Tabela(2)->CriarTag({.Nome = "NOME", .Chave = "NOME"});
  EXPECT_EQ(ChecarIndice(e, areas, 1, Nome("ITEMS.CDX"), "NOME"),
            "Index in use by another data file");
  EXPECT_EQ(ChecarIndice(e, areas, 2, Nome("ITEMS.CDX"), "NOME"), "");
  // Nor is the structural index of a table outside the view (its flag names it).
  CriarVendasIndice(*pasta / "CLOSED.DBF");
  TDbfTabela::Abrir(*pasta / "CLOSED.DBF")->CriarTag({.Nome = "NOME", .Chave = "NOME"});
  const std::string antes = teste::LerArquivo(*pasta / "CLOSED.cdx");
  EXPECT_EQ(ChecarIndice(e, areas, 1, Nome("CLOSED.CDX"), "NOME"), "Index in use by another data file");
  EXPECT_EQ(teste::LerArquivo(*pasta / "CLOSED.cdx"), antes);
}

TEST_F(MalvikIndice, IndiceConstruidoPorTipoDeChave) {
  struct TCaso {
    const char* Arquivo;
    const char* Chave;
    std::vector<std::string> Ordem;
    TDbfValor Busca;
    std::string Achado;
  };
  const std::vector<TCaso> casos = {
      {"NOMES.CDX",
       "UPPER(NOME)",
       {"Ana", "BIA", "caio", "davi", "edu"},
       TDbfValor::DeTexto("DA"),
       "davi"},
      {"VALORES.CDX",
       "VALOR",
       {"Ana", "BIA", "edu", "caio", "davi"},
       TDbfValor::DeNumero(3.25, 2),
       "edu"},
      {"DATAS.CDX",
       "DATA",
       {"BIA", "Ana", "davi", "caio", "edu"},
       TDbfValor::DeData(TDateTime::EncodeDate(2024, 3, 1)),
       "caio"},
      {"MISTA.NTX",
       "DTOS(DATA) + NOME",
       {"BIA", "Ana", "davi", "caio", "edu"},
       TDbfValor::DeTexto("20240302"),
       "edu"},
      {"NUMEROS.NTX",
       "VALOR",
       {"Ana", "BIA", "edu", "caio", "davi"},
       TDbfValor::DeNumero(10, 2),
       "davi"},
  };
  TDbfTabela& t = *areas.Tabela(1);
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Arquivo);
    ASSERT_EQ(ConstruirIndice(t, Nome(c.Arquivo), c.Chave), "");
    // Built and closed again: the table keeps its natural order until the view opens the file.
    EXPECT_EQ(t.QuantidadeIndices(), 0u);
    EXPECT_EQ(NTX_KEY(Nome(c.Arquivo)), c.Chave);
    auto outra = TDbfTabela::Abrir(*pasta / "SALES.DBF");
    if (std::string(c.Arquivo).ends_with(".NTX")) {
      AbrirNtx(*outra, Nome(c.Arquivo));
    } else {
      TDbfCdx& bag = outra->AbrirIndice(Nome(c.Arquivo));
      ASSERT_EQ(bag.QuantidadeTags(), 1u);
      EXPECT_EQ(bag.Tag(0).Nome(), NomeDaTag(c.Arquivo));
      EXPECT_TRUE(VerificarCdx(bag, *outra).empty());
    }
    EXPECT_EQ(NaOrdemDe(*outra), c.Ordem);
    ASSERT_TRUE(outra->Buscar(c.Busca));
    std::string achado = outra->Texto("NOME");
    achado.erase(achado.find_last_not_of(' ') + 1);
    EXPECT_EQ(achado, c.Achado);
  }
}

// An NTX built here is opened by the view like a compound file (it controls the order when
// first), is seen in use by the other areas, offers its key to Seek, and follows every edit,
// which another program with the same file open sees too.
TEST_F(MalvikIndice, NtxAbertoPelaVisaoAcompanhaAsEdicoes) {
  TDbfTabela& t = *areas.Tabela(1);
  ASSERT_EQ(ConstruirIndice(t, Nome("CIDADE.NTX"), "UPPER(NOME)"), "");
  AbrirIndiceDaVisao(t, Nome("cidade.ntx"));
  EXPECT_EQ(ExpressaoDaOrdem(t), "UPPER(NOME)");
  EXPECT_EQ(NaOrdemDe(t), (std::vector<std::string>{"Ana", "BIA", "caio", "davi", "edu"}));
  EXPECT_EQ(ChecarIndice(e, areas, 2, Nome("CIDADE.NTX"), "NOME"), "Index in use by another data file");
  auto outra = TDbfTabela::Abrir(*pasta / "SALES.DBF");
  AbrirIndiceDaVisao(*outra, Nome("CIDADE.NTX"));
  t.Ir(5);
  ASSERT_TRUE(t.TravarRegistro());
  t.GravarTexto("NOME", "aaron");
  t.Commit();
  t.Destravar();
  ASSERT_TRUE(t.Acrescentar());
  t.GravarTexto("NOME", "Zeca");
  t.Commit();
  t.Destravar();
  const std::vector<std::string> esperado{"aaron", "Ana", "BIA", "caio", "davi", "Zeca"};
  EXPECT_EQ(NaOrdemDe(t), esperado);
  EXPECT_EQ(NaOrdemDe(*outra), esperado);
  ASSERT_TRUE(outra->Buscar(TDbfValor::DeTexto("ZE")));
  EXPECT_EQ(outra->Registro(), 6u);
}

TEST_F(MalvikIndice, ArquivoExistenteESubstituido) {
  // A bag of two tags, in another letter case than the name typed: one file afterwards, with
  // the new tag only.
  {
    auto t = TDbfTabela::Abrir(*pasta / "SALES.DBF");
    t->CriarTag({.Nome = "A", .Chave = "NOME"}, *pasta / "velho.cdx");
    t->CriarTag({.Nome = "B", .Chave = "VALOR"}, *pasta / "velho.cdx");
  }
  ASSERT_EQ(ConstruirIndice(*areas.Tabela(1), Nome("VELHO.CDX"), "DATA"), "");
  EXPECT_FALSE(fs::exists(*pasta / "VELHO.CDX"));
  EXPECT_EQ(NTX_KEY(Nome("VELHO.CDX")), "DATA");
  auto t = TDbfTabela::Abrir(*pasta / "SALES.DBF");
  TDbfCdx& bag = t->AbrirIndice(*pasta / "velho.cdx");
  ASSERT_EQ(bag.QuantidadeTags(), 1u);
  EXPECT_EQ(bag.Tag(0).Nome(), "VELHO");
  EXPECT_EQ(bag.Tag(0).Expressao(), "DATA");
}

// Create Index killed before each change it makes, into the table's own structural bag and into
// a new bag: after the next start (which removes the work file and says so) the table opens,
// its own bag is the old one or the new one, whole, and the new bag is whole or absent, never
// a file any program refuses as damaged. The own bag used to be removed and written anew under
// its name without a sync: killed, it left "Index file damaged" on a table every program opens.
// The same with a power cut (every file as its last sync left it) at every other change and sync.
TEST(MalvikIndiceMorto, MortoEmCadaAlteracao) {
  PastaDescartavel pasta("zelt_malvik_indice");
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  CriarVendasIndice(modelo / "BIG.DBF");
  {
    auto t = TDbfTabela::Abrir(modelo / "BIG.DBF");
    t->CriarTag({.Nome = "BIG", .Chave = "NOME"});  // the structural bag BIG.cdx
  }
  const struct {
    const char* bag;
    const char* velha;  // the tag's key before; "" when the bag is new
  } kCasos[] = {{"BIG.cdx", "NOME"}, {"NOMES.cdx", ""}};
  std::vector<fs::path> deixadas;
  for (const bool queda : {false, true})
    for (const auto& c : kCasos) {
      SCOPED_TRACE(std::string(c.bag) + (queda ? ", queda de energia" : ""));
      std::set<std::string> vistas;
      int n = 1;
      for (;; n += queda ? 2 : 1) {
        SCOPED_TRACE("morto na alteração " + std::to_string(n));
        const fs::path aqui = pasta / ("k" + std::to_string(deixadas.size()));
        fs::copy(modelo, aqui);
        const auto construir = [&] {
          auto t = TDbfTabela::Abrir(aqui / "BIG.DBF");
          t->FecharIndices();  // as the builder's area is prepared
          if (!ConstruirIndice(*t, (aqui / c.bag).string(), "UPPER(NOME)").empty())
            throw std::runtime_error("falhou");
        };
        std::vector<fs::path> acompanhados;
        for (const char* f : {"BIG.DBF", "BIG.FPT", "BIG.cdx", "BIG.cdx.tmp-index", "NOMES.cdx",
                              "NOMES.cdx.tmp-index"})
          acompanhados.push_back(aqui / f);
        const bool morto = queda ? teste::CortadoNaAlteracao(n, acompanhados, construir)
                                 : teste::MortoNaAlteracao(n, construir);
        const std::vector<fs::path> removidos = RemoverIndicesAbandonados(aqui);  // the next start
        for (const fs::path& r : removidos)
          EXPECT_EQ(r.filename(), std::string(c.bag) + ".tmp-index");
        deixadas.push_back(aqui / "BIG.DBF");
        auto t = TDbfTabela::Abrir(aqui / "BIG.DBF");
        EXPECT_TRUE(t->Avisos().empty());
        ASSERT_EQ(t->QuantidadeBags(), 1u);
        if (std::string(c.bag) != "BIG.cdx" && fs::exists(aqui / c.bag))
          t->AbrirIndice(aqui / c.bag);
        TDbfCdx& bag = t->Bag(t->QuantidadeBags() - 1);
        EXPECT_EQ(VerificarCdx(bag, *t), std::vector<std::string>{});
        ASSERT_EQ(bag.QuantidadeTags(), 1u);
        vistas.insert(fs::exists(aqui / c.bag) ? bag.Tag(0).Expressao() : "");
        std::vector<std::string> nomes;
        for (const fs::path& f : fs::directory_iterator(aqui))
          nomes.push_back(f.filename().string());
        std::sort(nomes.begin(), nomes.end());
        std::vector<std::string> esperados{"BIG.DBF", "BIG.FPT", "BIG.cdx"};
        if (std::string(c.bag) != "BIG.cdx" && fs::exists(aqui / c.bag)) esperados.push_back(c.bag);
        std::sort(esperados.begin(), esperados.end());
        EXPECT_EQ(nomes, esperados) << "nada fica além da tabela e de seus índices";
        if (!morto || ::testing::Test::HasFailure()) break;
      }
      EXPECT_GT(n, 3);
      EXPECT_EQ(vistas, (std::set<std::string>{c.velha, "UPPER(NOME)"}));
    }
  const auto lidas = teste::DbfreadVarias(deixadas);
  for (std::size_t i = 0; i < deixadas.size(); ++i)
    EXPECT_EQ(std::count(lidas[i].begin(), lidas[i].end(), '\n'), 5) << deixadas[i] << "\n"
                                                                     << lidas[i];
}

// Create Index beside another station that has the table open (the sales system all day): an
// index file that station writes through (the table's own bag, a bag it opened with the table,
// a bag it opened with another table) is not replaced: the builder says why and what to do, and
// the file stays byte for byte, so the station's next append reaches it: every key on its
// record, the new record found by a seek. A new file of another name is built at once (nobody
// writes through it); once the station has gone, the refused file is built too.
TEST(MalvikIndiceCompartilhado, IndiceQueOutraEstacaoUsaNaoETrocado) {
  PastaDescartavel pasta("zelt_malvik_indice");
  CriarVendasIndice(*pasta / "BIG.DBF");
  CriarVendasIndice(*pasta / "OTHER.DBF");
  {
    auto t = TDbfTabela::Abrir(*pasta / "BIG.DBF");
    t->CriarTag({.Nome = "BIG", .Chave = "NOME"});  // BIG.cdx, the structural bag
    t->CriarTag({.Nome = "SEP", .Chave = "NOME"}, *pasta / "SEP.cdx");
    auto o = TDbfTabela::Abrir(*pasta / "OTHER.DBF");
    o->CriarTag({.Nome = "ALHEIO", .Chave = "NOME"}, *pasta / "ALHEIO.cdx");
  }
  // Malvik's area, prepared for the builder.
  auto t = TDbfTabela::Abrir(*pasta / "BIG.DBF");
  t->FecharIndices();
  const auto intocados = [&](const std::vector<std::string>& bags) {
    std::vector<std::string> conteudos;
    for (const std::string& b : bags) conteudos.push_back(teste::LerArquivo(*pasta / b));
    return conteudos;
  };
  {
    static std::unique_ptr<TDbfTabela> mantida;
    TOutroPrograma caixa(
        [&] {
          mantida = TDbfTabela::Abrir(*pasta / "BIG.DBF");
          mantida->AbrirIndice(*pasta / "SEP.cdx");
        },
        [&] {
          if (!mantida->Acrescentar()) throw std::runtime_error("acréscimo recusado");
          mantida->GravarTexto("NOME", "ZE");
          mantida->Commit();
          mantida->Destravar();
        });
    const auto antes = intocados({"BIG.cdx", "SEP.cdx"});
    for (const char* bag : {"BIG.cdx", "SEP.cdx", "big.CDX"}) {
      SCOPED_TRACE(bag);
      EXPECT_EQ(ConstruirIndice(*t, (*pasta / bag).string(), "UPPER(NOME)"), kIndiceEmUso);
    }
    EXPECT_EQ(intocados({"BIG.cdx", "SEP.cdx"}), antes);
    EXPECT_FALSE(fs::exists(*pasta / "BIG.cdx.tmp-index"));
    EXPECT_EQ(ConstruirIndice(*t, (*pasta / "NOVO.cdx").string(), "UPPER(NOME)"), "");
    // The station appends after the refusal: its keys reach the files under the names.
    ASSERT_TRUE(caixa.Fazer());
    auto lida = TDbfTabela::Abrir(*pasta / "BIG.DBF");
    lida->AbrirIndice(*pasta / "SEP.cdx");
    for (std::size_t b = 0; b < lida->QuantidadeBags(); ++b) {
      SCOPED_TRACE(lida->Bag(b).Arquivo().filename().string());
      EXPECT_EQ(VerificarCdx(lida->Bag(b), *lida), std::vector<std::string>{});
      lida->DefinirOrdemPorNome(lida->Bag(b).Tag(0).Nome());
      ASSERT_TRUE(lida->Buscar("ZE", false));
      EXPECT_EQ(lida->Registro(), 6u);
    }
    EXPECT_TRUE(lida->Avisos().empty());
  }
  {
    // A bag another table of the station has open is that table's: not replaced either.
    static std::unique_ptr<TDbfTabela> outra;
    TOutroPrograma caixa([&] {
      outra = TDbfTabela::Abrir(*pasta / "OTHER.DBF");
      outra->AbrirIndice(*pasta / "ALHEIO.cdx");
    });
    const auto antes = intocados({"ALHEIO.cdx"});
    EXPECT_EQ(ConstruirIndice(*t, (*pasta / "ALHEIO.cdx").string(), "UPPER(NOME)"), kIndiceEmUso);
    EXPECT_EQ(intocados({"ALHEIO.cdx"}), antes);
  }
  // Nobody else now: the own bag is built.
  ASSERT_EQ(ConstruirIndice(*t, (*pasta / "BIG.cdx").string(), "UPPER(NOME)"), "");
  EXPECT_EQ(NTX_KEY((*pasta / "BIG.cdx").string()), "UPPER(NOME)");
  auto lida = TDbfTabela::Abrir(*pasta / "BIG.DBF");
  ASSERT_EQ(lida->QuantidadeBags(), 1u);
  EXPECT_EQ(VerificarCdx(lida->Bag(0), *lida), std::vector<std::string>{});
}

TEST_F(MalvikIndice, FalhasAoConstruir) {
  TDbfTabela& t = *areas.Tabela(1);
  // Checked types that the index still cannot hold, and a folder that is not there.
  EXPECT_EQ(ConstruirIndice(t, Nome("LONGA.CDX"), "REPLICATE(NOME, 30)"),
            "Key expression not valid");
  EXPECT_EQ(ConstruirIndice(t, Nome("NADA/X.CDX"), "NOME"), "Can't create " + Nome("NADA/X.CDX"));
  EXPECT_FALSE(fs::exists(*pasta / "NADA"));
}

TEST_F(MalvikIndice, ChaveGuardadaNoArquivo) {
  ASSERT_EQ(ConstruirIndice(*areas.Tabela(1), Nome("K.NTX"), "UPPER(NOME)"), "");
  std::string ndx(512, '\0');
  ndx.replace(24, 18, "UPPER(NOME)       ");
  GravarArquivo(*pasta / "K.NDX", ndx);
  GravarArquivo(*pasta / "CURTO.NDX", "abc");
  GravarArquivo(*pasta / "LIXO.CDX", std::string(100, 'x'));
  GravarArquivo(*pasta / "LIXO.NTX", std::string(100, 'x'));
  struct TCaso {
    const char* Arquivo;
    std::string Chave;
  };
  for (const TCaso& c : std::vector<TCaso>{{"K.NTX", "UPPER(NOME)"},
                                           {"k.ntx", "UPPER(NOME)"},
                                           {"K.NDX", "UPPER(NOME)"},
                                           {"CURTO.NDX", ""},
                                           {"LIXO.CDX", ""},
                                           {"LIXO.NTX", ""},
                                           {"AUSENTE.CDX", ""}})
    EXPECT_EQ(NTX_KEY(Nome(c.Arquivo)), c.Chave) << c.Arquivo;
  EXPECT_EQ(NTX_KEY(""), "");
}

TEST(MalvikIndiceNomes, NomeDaTag) {
  EXPECT_EQ(NomeDaTag("C:\\DADOS\\NOMES.CDX"), "NOMES");
  EXPECT_EQ(NomeDaTag("/tmp/vendas-2024.cdx"), "VENDAS_202");
  EXPECT_EQ(NomeDaTag("2024.CDX"), "T2024");
  EXPECT_EQ(NomeDaTag(".CDX"), "T");
}

TEST(MalvikIndiceNomes, ListaDoFolderGanhaOsNovos) {
  std::vector<std::string> lista = {"B.cdx", "", ""};
  ListarIndiceNovo(lista, "A.CDX", false);
  EXPECT_EQ(lista, (std::vector<std::string>{"A.CDX", "B.cdx", ""}));
  ListarIndiceNovo(lista, "C.CDX", true);   // was there before: the list is the folder's as read
  ListarIndiceNovo(lista, "D.NTX", false);  // not the driver's extension
  ListarIndiceNovo(lista, "b.CDX", false);  // listed already
  EXPECT_EQ(lista, (std::vector<std::string>{"A.CDX", "B.cdx", ""}));
  ListarIndiceNovo(lista, "E.CDX", false);
  ListarIndiceNovo(lista, "0.CDX", false);  // no room
  EXPECT_EQ(lista, (std::vector<std::string>{"A.CDX", "B.cdx", "E.CDX"}));
}

TEST(MalvikIndiceNomes, CelulaDaArea) {
  struct TCaso {
    std::vector<std::string> Antes;
    int Elemento, Arquivos;
    std::string Arquivo;
    bool Mudou;
    std::vector<std::string> Depois;
    int ArquivosDepois;
  };
  const std::vector<TCaso> casos = {
      // an empty cell takes the file and counts it
      {{"A.CDX"}, 2, 13, "N.CDX", true, {"A.CDX", "N.CDX"}, 14},
      // with 14 files open the file is built but not listed
      {{"A.CDX"}, 2, 14, "N.CDX", false, {"A.CDX"}, 14},
      // a cell holding a name takes the new one even then, and the count stays
      {{"A.CDX", "B.CDX"}, 1, 14, "N.CDX", true, {"N.CDX", "B.CDX"}, 14},
      // rebuilding a listed file changes nothing, in whatever cell the cursor stands
      {{"A.CDX", "B.CDX"}, 1, 5, "b.cdx", false, {"A.CDX", "B.CDX"}, 5},
      // a cursor past the filled part fills the first free cell
      {{}, 3, 1, "N.CDX", true, {"N.CDX"}, 2},
  };
  for (const TCaso& c : casos) {
    TEstadoMalvik e;
    e.DBF[0] = "SALES.DBF";
    std::copy(c.Antes.begin(), c.Antes.end(), e.NTX[0].begin());
    e.N_FILES = c.Arquivos;
    EXPECT_EQ(PorNaCelula(e, 1, c.Elemento, c.Arquivo), c.Mudou) << c.Arquivo;
    std::vector<std::string> esperado = c.Depois;
    esperado.resize(kIndicesPorArea);
    EXPECT_EQ(e.NTX[0], esperado);
    EXPECT_EQ(e.N_FILES, c.ArquivosDepois);
  }
}

TEST_F(MalvikIndice, AreaPreparadaAntesDaCaixa) {
  TDbfTabela& t = *areas.Tabela(1);
  t.CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"}, *pasta / "NOMES");
  DefinirFiltro(t, "ATIVO", {.Tabela = &t});
  ASSERT_EQ(NaOrdemDe(t), (std::vector<std::string>{"BIA", "caio", "davi"}));
  // A relation into area 1 and one out of it.
  e.S_RELATE[0] = "BITEMS";
  e.K_RELATE[0] = "NOME";
  e.T_RELATE[0] = "A" + std::string("SALES");
  e.DBF[0] = "SALES.DBF";
  e.DBF[1] = "ITEMS.DBF";
  e.S_RELATE[1] = "ASALES";
  e.K_RELATE[1] = "RECNO()";
  e.T_RELATE[1] = "BITEMS";
  PrepararArea(e, areas, 1);
  EXPECT_EQ(t.QuantidadeIndices(), 0u);
  EXPECT_EQ(NaOrdemDe(t), (std::vector<std::string>{"caio", "Ana", "davi", "BIA", "edu"}));
  EXPECT_TRUE(e.NEED_FILTR);
  EXPECT_TRUE(e.NEED_NTX);
  EXPECT_TRUE(e.NEED_RELAT);
  EXPECT_EQ(e.T_RELATE[0], "ASALES");  // marked, not deleted
  EXPECT_EQ(e.T_RELATE[1], "BITEMS");
  EXPECT_FALSE(e.NEED_FIELD);
}

}  // namespace
}  // namespace zelt::malvik
