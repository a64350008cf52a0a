// tests/platform/dbf/dbf_lote_compartilhado_test.cpp
// Replace ALL and Append From on a table open shared while another program holds it open (the
// sales system does all day), stopped at each change the layer makes: killed, or by a power
// cut (each file back to what its last sync held; also with the table and its memo written
// back by the kernel but not the index, the reverse, and the table alone written back: a record
// never points at a memo the disk lacks). The next open, with the other
// program still there, never seeks through an index that lags its table: every code sought
// lands on a record of that code, and a code the table lacks is not found; the bag either
// matches the records or the open says it is not read. Once the other program is gone, the
// next open builds the bag again and says so. Every record is there once, old or new, never
// blank (each record is its own by its memo). dbfread and python-dbf read every table a stop left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/tableutil/outro_programa.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"
#include "support/morto_na_alteracao.hpp"
#include "support/queda_na_tabela.hpp"

// A namespace of its own: the test files of this folder are compiled together.
namespace zelt::lote_compartilhado {
namespace {

namespace fs = std::filesystem;
using zelt::teste::PastaDescartavel;

constexpr int kProdutos = 8;     // codes 1001 ... 1008
constexpr int kDaOrigem = 4;     // Append From brings 2001 ... 2004
const TDbfOpcoes kCompartilhada{.Modo = TDbfModo::Compartilhado};

std::string Codigo(int n) { return std::to_string(n); }
std::string NomeDe(int n) { return "ITEM " + std::to_string(n); }

void CriarTabela(const fs::path& arquivo, int primeiro, int quantos, bool comIndice) {
  auto t = TDbfTabela::Criar(arquivo, {{.Nome = "CODIGO", .Tipo = 'C', .Tamanho = 6},
                                       {.Nome = "NOME", .Tipo = 'C', .Tamanho = 20},
                                       {.Nome = "NOTAS", .Tipo = 'M', .Tamanho = 10}});
  for (int n = primeiro; n < primeiro + quantos; ++n) {
    t->Acrescentar();
    t->GravarTexto("CODIGO", Codigo(n));
    t->GravarTexto("NOME", NomeDe(n));
    t->GravarMemo("NOTAS", "notas de " + Codigo(n));
  }
  if (comIndice) {
    t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
    t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"});
  }
  t->Fechar();
}

struct TCaso {
  std::string Nome;
  std::function<void(TDbfTabela&, const fs::path& pasta)> Mudar;
  // Whether record r may hold that code and name after a stop anywhere in the change.
  std::function<bool(std::uint32_t r, int codigo, const std::string& nome)> Permitido;
  // The memo texts a record of that code may hold (its own, as created, unless said).
  std::function<std::vector<std::string>(int codigo)> Memos = [](int codigo) {
    return std::vector<std::string>{"notas de " + Codigo(codigo)};
  };
};

std::vector<TCaso> Casos() {
  return {
      {"substituir em todos",
       [](TDbfTabela& t, const fs::path&) {
         // The codes reversed: 1001 goes where 1008 was, so a lagging key leads to another product.
         Substituir(t, {{"CODIGO", "STR(2009 - VAL(CODIGO), 4)"}, {"NOME", "'N' + TRIM(NOME)"}}, {},
                    TDbfContextoExpressao{.Tabela = &t});
         t.Commit();
       },
       [](std::uint32_t r, int codigo, const std::string& nome) {
         const int velho = 1000 + static_cast<int>(r);
         return r <= kProdutos && ((codigo == velho && nome == NomeDe(velho)) ||
                                   (codigo == 2009 - velho && nome == "N" + NomeDe(velho)));
       }},
      {"acrescentar de outra tabela",
       [](TDbfTabela& t, const fs::path& pasta) {
         AcrescentarDe(t, pasta / "ORIGEM.DBF");
         t.Commit();
       },
       [](std::uint32_t r, int codigo, const std::string& nome) {
         const int esperado = r <= kProdutos ? 1000 + static_cast<int>(r) : 2000 + static_cast<int>(r) - kProdutos;
         return r <= kProdutos + kDaOrigem && codigo == esperado && nome == NomeDe(esperado);
       }},
      {"substituir o memo em todos",
       [](TDbfTabela& t, const fs::path&) {
         Substituir(t, {{"NOTAS", "'outras ' + NOTAS"}}, {}, TDbfContextoExpressao{.Tabela = &t});
         t.Commit();
       },
       [](std::uint32_t r, int codigo, const std::string& nome) {
         return r <= kProdutos && codigo == 1000 + static_cast<int>(r) && nome == NomeDe(codigo);
       },
       [](int codigo) {
         return std::vector<std::string>{"notas de " + Codigo(codigo), "outras notas de " + Codigo(codigo)};
       }},
  };
}

bool Tem(const TDbfTabela& t, TDbfAviso::TTipo tipo) {
  return std::any_of(t.Avisos().begin(), t.Avisos().end(), [&](const TDbfAviso& a) { return a.Tipo == tipo; });
}

// The next open of the table after a stop, checked; outro: whether another program holds it.
// Answers the records found.
std::size_t Conferir(const fs::path& arquivo, const TCaso& caso, bool outro) {
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  EXPECT_EQ(t->QuantidadeBags(), 1u);
  if (t->QuantidadeBags() != 1) return 0;
  const auto problemas = VerificarCdx(t->Bag(0), *t);
  if (outro) {
    // A bag that does not match is never read without a word.
    if (!problemas.empty()) {
      EXPECT_TRUE(Tem(*t, TDbfAviso::TTipo::IndiceNaoUsado)) << "índice fora dos registros, sem aviso: " << problemas[0];
    }
  } else {
    EXPECT_EQ(problemas, std::vector<std::string>{});
    EXPECT_FALSE(Tem(*t, TDbfAviso::TTipo::IndiceNaoUsado));
  }
  for (const TDbfAviso& a : t->Avisos()) EXPECT_FALSE(a.Texto().empty());
  std::set<int> codigos;
  const std::uint32_t quantidade = t->QuantidadeRegistros();
  for (std::uint32_t r = 1; r <= quantidade; ++r) {
    t->Ir(r);
    const int codigo = std::atoi(t->Texto("CODIGO").c_str());
    std::string nome = t->Texto("NOME");
    nome.erase(nome.find_last_not_of(' ') + 1);
    EXPECT_TRUE(caso.Permitido(r, codigo, nome)) << "registro " << r << ": " << codigo << " " << nome;
    const auto memos = caso.Memos(codigo <= 1008 && nome[0] == 'N' ? 2009 - codigo : codigo);
    EXPECT_NE(std::find(memos.begin(), memos.end(), t->Memo("NOTAS")), memos.end())
        << "registro " << r << ": " << t->Memo("NOTAS");
    codigos.insert(codigo);  // halfway through the Replace two records may share a code
  }
  // Every code, present or not: a seek lands only on a record of that code.
  t->DefinirOrdemPorNome("CODIGO");
  for (int codigo = 1001; codigo <= 2000 + kDaOrigem; codigo = codigo == 1000 + kProdutos ? 2001 : codigo + 1) {
    const bool achou = t->Buscar(Codigo(codigo), false);
    EXPECT_EQ(achou, codigos.count(codigo) == 1) << "busca de " << codigo;
    if (achou) {
      EXPECT_EQ(std::atoi(t->Texto("CODIGO").c_str()), codigo) << "a busca de " << codigo << " caiu noutro produto";
    }
  }
  return quantidade;
}

// python-dbf, a second reader we did not write: the records of each table (one count per line).
std::vector<std::size_t> LidosPeloPythonDbf(const std::vector<fs::path>& tabelas) {
  constexpr const char* kLer =
      "import sys, dbf\n"
      "for p in sys.argv[1:]:\n"
      "    t = dbf.Table(p)\n"
      "    t.open(dbf.READ_ONLY)\n"
      "    n = 0\n"
      "    for r in t:\n"
      "        [r[c] for c in t.field_names]\n"
      "        n += 1\n"
      "    t.close()\n"
      "    print(n)\n";
  std::string comando = teste::Python() + " -c " + teste::Aspas(kLer);
  for (const auto& t : tabelas) comando += " " + teste::Aspas(t);
  const auto r = teste::ExecutarComando(comando + " 2>&1");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  std::vector<std::size_t> n;
  std::istringstream linhas(r.texto);
  for (std::size_t v; linhas >> v;) n.push_back(v);
  n.resize(tabelas.size());
  return n;
}

// The other program: the table open shared, as the sales system keeps it (read-only here, so
// that its own open never builds a bag again before the open under test looks at it).
std::unique_ptr<TOutroPrograma> Segurar(const fs::path& arquivo) {
  return std::make_unique<TOutroPrograma>([arquivo] {
    static std::unique_ptr<TDbfTabela> mantida;
    mantida = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  });
}

// The three files of the table.
std::vector<fs::path> Arquivos(const fs::path& pasta) {
  return {pasta / "CADPRO.DBF", pasta / "CADPRO.FPT", pasta / "CADPRO.cdx"};
}

// A stop at the n-th change of the case; the folder holds what the stop left. false once the
// change ends before its n-th change.
bool Parar(const fs::path& pasta, const TCaso& caso, int n, bool queda) {
  return teste::MortoNaAlteracao(n, [&] {
    if (queda) teste::QuedaNaTabela::Acompanhar();
    auto t = TDbfTabela::Abrir(pasta / "CADPRO.DBF", kCompartilhada);
    caso.Mudar(*t, pasta);
    t->Fechar();
  });
}

class TDbfLoteCompartilhado : public ::testing::TestWithParam<bool> {};

TEST_P(TDbfLoteCompartilhado, ParadaAoLadoDeOutroProgramaNuncaDeixaBuscaNoProdutoErrado) {
  const bool queda = GetParam();
  PastaDescartavel pasta("zelt_dbf_lote");
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  CriarTabela(modelo / "CADPRO.DBF", 1001, kProdutos, true);
  CriarTabela(modelo / "ORIGEM.DBF", 2001, kDaOrigem, false);
  std::vector<fs::path> deixadas;
  std::vector<std::size_t> quantidades;
  int naoUsados = 0;
  int k = 0;
  for (const TCaso& caso : Casos()) {
    SCOPED_TRACE(caso.Nome);
    int n = 1;
    // A power cut at every other change: the points between are the kills' (same write order).
    for (;; n += queda ? 2 : 1) {
      SCOPED_TRACE("parada na alteração " + std::to_string(n));
      const fs::path aqui = pasta / ("p" + std::to_string(k++));
      fs::copy(modelo, aqui);
      std::optional<teste::QuedaNaTabela> corte;
      if (queda) corte.emplace(Arquivos(aqui));
      bool parou = false;
      {
        auto outro = Segurar(aqui / "CADPRO.DBF");
        parou = Parar(aqui, caso, n, queda);
      }
      // As the files stand after the stop: the kill's folder itself; for a power cut, one
      // folder per way the kernel may have written back what was not synced.
      std::vector<fs::path> depois{aqui};
      if (queda) {
        depois.clear();
        for (const std::set<std::string>& escritos :
             {std::set<std::string>{}, std::set<std::string>{".DBF", ".FPT"}, std::set<std::string>{".cdx"},
              std::set<std::string>{".DBF"}}) {
          const fs::path cortada = pasta / ("p" + std::to_string(k++));
          corte->Cortar(aqui, cortada, escritos);
          depois.push_back(cortada);
        }
      }
      for (const fs::path& d : depois) {
        SCOPED_TRACE(d.filename().string());
        {
          auto outro = Segurar(d / "CADPRO.DBF");
          Conferir(d / "CADPRO.DBF", caso, true);
          auto t = TDbfTabela::Abrir(d / "CADPRO.DBF", kCompartilhada);
          naoUsados += Tem(*t, TDbfAviso::TTipo::IndiceNaoUsado);
        }
        deixadas.push_back(d / "CADPRO.DBF");
        quantidades.push_back(Conferir(d / "CADPRO.DBF", caso, false));
      }
      if (!parou || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(n, 5) << "a mudança não chegou a gravar";
  }
  EXPECT_GT(naoUsados, 0) << "nenhuma parada deixou o índice marcado";
  const auto lidas = teste::DbfreadVarias(deixadas);
  const auto pelaPythonDbf = LidosPeloPythonDbf(deixadas);
  for (std::size_t i = 0; i < deixadas.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(std::count(lidas[i].begin(), lidas[i].end(), '\n')), quantidades[i])
        << deixadas[i] << "\n"
        << lidas[i];
    EXPECT_EQ(pelaPythonDbf[i], quantidades[i]) << deixadas[i];
  }
}

INSTANTIATE_TEST_SUITE_P(MortaOuQuedaDeEnergia, TDbfLoteCompartilhado, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "QuedaDeEnergia" : "Morte"; });

// A bag another program left behind its table without a mark (a separate bag that a program
// changing the table did not open): a seek that lands on a record of another code says so and
// reads the table instead; a miss the table contradicts does the same when asked to check.
TEST(TDbfLoteCompartilhado, BagDesatualizadaSemMarcaNaoLevaAoProdutoErrado) {
  PastaDescartavel pasta("zelt_dbf_lote");
  CriarTabela(pasta / "CADPRO.DBF", 1001, kProdutos, false);
  {
    auto t = TDbfTabela::Abrir(pasta / "CADPRO.DBF", kCompartilhada);
    t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"}, pasta / "SEPARADA.cdx");
  }
  {
    // Changed without the bag: records 1 and 2 swap codes, record 3 takes a new one.
    auto t = TDbfTabela::Abrir(pasta / "CADPRO.DBF", kCompartilhada);
    ASSERT_TRUE(t->TravarArquivo());
    for (const auto& [r, codigo] : {std::pair{1u, 1002}, std::pair{2u, 1001}, std::pair{3u, 3003}}) {
      t->Ir(r);
      t->GravarTexto("CODIGO", Codigo(codigo));
    }
    t->Fechar();
  }
  for (const bool conferirAusencias : {false, true}) {
    SCOPED_TRACE(conferirAusencias ? "ausências conferidas" : "ausências não conferidas");
    auto t = TDbfTabela::Abrir(pasta / "CADPRO.DBF", kCompartilhada);
    t->AbrirIndice(pasta / "SEPARADA.cdx");
    t->ConferirAusencias(conferirAusencias);
    if (conferirAusencias) {
      // The bag has no 3003: the table has, and says the bag is not to be read.
      ASSERT_TRUE(t->Buscar(Codigo(3003), false));
      EXPECT_EQ(t->Registro(), 3u);
    } else {
      EXPECT_FALSE(t->Buscar(Codigo(3003), false));
    }
    ASSERT_TRUE(t->Buscar(Codigo(1001), false));
    EXPECT_EQ(t->Registro(), 2u) << "a busca caiu no registro que o índice ainda dá a 1001";
    ASSERT_EQ(t->Avisos().size(), 1u);
    EXPECT_EQ(t->Avisos()[0].Tipo, TDbfAviso::TTipo::IndiceDivergente);
    EXPECT_NE(t->Avisos()[0].Texto().find("SEPARADA.cdx não confere com os registros de CADPRO.DBF"),
              std::string::npos)
        << t->Avisos()[0].Texto();
    // From then on every seek and walk reads the table.
    ASSERT_TRUE(t->Buscar(Codigo(1002), false));
    EXPECT_EQ(t->Registro(), 1u);
    EXPECT_TRUE(t->Buscar(Codigo(3003), false));
    EXPECT_FALSE(t->Buscar(Codigo(1003), false));
    std::vector<std::string> ordem;
    for (t->IrPrimeiro(); !t->Eof(); t->Pular()) ordem.push_back(t->Texto("CODIGO").substr(0, 4));
    EXPECT_EQ(ordem, (std::vector<std::string>{"1001", "1002", "1004", "1005", "1006", "1007", "1008", "3003"}));
    // And the table takes no change through the bag that does not match.
    ASSERT_TRUE(t->TravarRegistro(1));
    t->Ir(1);
    EXPECT_THROW(t->GravarTexto("NOME", "OUTRO"), EZeltDbfException);
  }
}

// A bag not read (here, as after a seek that landed on a record without its key) while another
// program appends through it and changes records: after each step the reader's seeks and walks
// in each tag's order (ascending, descending, unique, with a FOR condition) are those of a
// fresh open that reads the bag. Appends alone only add the appended records to the reader's
// picture of the table; a change of a record takes it again.
TEST(TDbfLoteCompartilhado, RetratoDaTabelaSegueOQueOutroProgramaAcrescenta) {
  PastaDescartavel pasta("zelt_dbf_lote");
  const fs::path arquivo = pasta / "CADPRO.DBF";
  CriarTabela(arquivo, 1001, kProdutos, true);
  const std::vector<std::string> tags = {"CODIGO", "NOME", "UNICO", "DESCE", "PARES"};
  {
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    t->CriarTag({.Nome = "UNICO", .Chave = "LEFT(NOME, 6)", .Unico = true});
    t->CriarTag({.Nome = "DESCE", .Chave = "CODIGO", .Descendente = true});
    t->CriarTag({.Nome = "PARES", .Chave = "CODIGO", .Para = "VAL(CODIGO) % 2 = 0"});
  }
  auto leitor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  leitor->Bag(0).Desconfiar("não confere");
  auto outro = TDbfTabela::Abrir(arquivo, kCompartilhada);
  const auto acrescentar = [&](int codigo, const std::string& nome) {
    ASSERT_TRUE(outro->Acrescentar());
    outro->GravarTexto("CODIGO", Codigo(codigo));
    outro->GravarTexto("NOME", nome);
    outro->Commit();
    outro->Destravar();
  };
  const auto conferir = [&](const std::string& passo) {
    SCOPED_TRACE(passo);
    auto verdade = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
    ASSERT_TRUE(verdade->Avisos().empty());
    for (const std::string& tag : tags) {
      SCOPED_TRACE(tag);
      const auto ordem = [&](TDbfTabela& t, bool adiante) {
        t.DefinirOrdemPorNome(tag);
        std::vector<std::uint32_t> r;
        for (adiante ? t.IrPrimeiro() : t.IrUltimo(); !t.Eof() && !t.Bof(); t.Pular(adiante ? 1 : -1))
          r.push_back(t.Registro());
        return r;
      };
      EXPECT_EQ(ordem(*leitor, true), ordem(*verdade, true));
      EXPECT_EQ(ordem(*leitor, false), ordem(*verdade, false));
      const std::uint32_t n = verdade->QuantidadeRegistros();
      for (std::uint32_t r = 1; r <= n; ++r) {
        verdade->Ir(r);
        const std::string chave = tag == "NOME" ? verdade->Texto("NOME") : tag == "UNICO" ? verdade->Texto("NOME").substr(0, 6) : verdade->Texto("CODIGO");
        const bool achou = verdade->Buscar(chave, false);
        EXPECT_EQ(leitor->Buscar(chave, false), achou) << chave;
        if (achou) {
          EXPECT_EQ(leitor->Registro(), verdade->Registro()) << chave;
        }
      }
    }
  };
  conferir("antes");
  acrescentar(1003, "ITEM 1003");  // a key the tags have: after the first of it
  conferir("um acréscimo");
  acrescentar(2010, "OUTRO 2010");
  acrescentar(1000, "AAA 1000");
  acrescentar(2011, "OUTRO 2011");  // UNICO: "OUTRO " once, at 2010's record
  conferir("três acréscimos");
  ASSERT_TRUE(outro->TravarRegistro(2));
  outro->Ir(2);
  outro->GravarTexto("CODIGO", Codigo(3002));
  outro->Commit();
  outro->Destravar();
  acrescentar(1002, "ITEM 1002");  // the code record 2 had: a change and an append
  conferir("uma alteração e um acréscimo");
  for (int c = 4000; c < 4040; ++c) acrescentar(c, "LOTE " + std::to_string(c % 7));
  conferir("quarenta acréscimos");
}

// python3-dbf (a program that keeps no bag) changes record 4's code in place and appends two
// records while our program seeks through the picture of a bag it does not read: the new code
// is found on record 4, the old one is found nowhere (never on record 4, which no longer holds
// it), and the appended codes are found on their records. The same after a change in place
// alone (no count moved, no counter moved).
TEST(TDbfLoteCompartilhado, RetratoSegueQuemNaoMantemOIndice) {
  PastaDescartavel pasta("zelt_dbf_lote");
  const fs::path arquivo = pasta / "CADPRO.DBF";
  CriarTabela(arquivo, 1001, kProdutos, true);
  auto leitor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  leitor->Bag(0).Desconfiar("não confere");
  leitor->DefinirOrdemPorNome("CODIGO");
  const auto python = [&](const std::string& passos) {
    const std::string script = "import sys, dbf\nt = dbf.Table(sys.argv[1], codepage='cp850')\n"
                               "t.open(mode=dbf.READ_WRITE)\n" + passos + "t.close()\n";
    const auto r = teste::ExecutarComando(teste::Python() + " -W ignore -c " + teste::Aspas(script) + " " +
                                          teste::Aspas(arquivo) + " 2>&1");
    ASSERT_EQ(r.codigo, 0) << r.texto;
  };
  const auto achado = [&](int codigo) -> std::uint32_t {
    if (!leitor->Buscar(Codigo(codigo), false)) return 0;
    EXPECT_EQ(leitor->Texto("CODIGO").substr(0, 4), Codigo(codigo));
    return leitor->Registro();
  };
  for (int c = 1001; c <= 1008; ++c) EXPECT_EQ(achado(c), static_cast<std::uint32_t>(c - 1000));
  python("with t[3] as r:\n    r.codigo = '4444'\n"
         "t.append(('5005', 'PY 5005', ''))\nt.append(('5006', 'PY 5006', ''))\n");
  EXPECT_EQ(achado(1004), 0u);
  EXPECT_EQ(achado(4444), 4u);
  EXPECT_EQ(achado(5005), 9u);
  EXPECT_EQ(achado(5006), 10u);
  python("with t[1] as r:\n    r.codigo = '2222'\n");
  EXPECT_EQ(achado(1002), 0u);
  EXPECT_EQ(achado(2222), 2u);
  EXPECT_EQ(achado(1003), 3u);
}

}  // namespace
}  // namespace zelt::lote_compartilhado
