// tests/platform/dbf/dbf_escritores_test.cpp
// Programs that write behind another program's mark. While one program runs a command of many
// records (Malvik's Append From) on a table that a third program holds open (the sales
// system), a second program changes the table through the same layer (a station's browse edit
// of one record, or a command of its own) and is killed at each change it makes, the record
// written and its key not among them. When the first command ends, the bag never reads as if
// it were right while it lags: every seek of a code lands on a record of that code and every
// code the table holds is found, or the open says the bag is not read (and, once the holder
// is gone, builds it again).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/tableutil/outro_programa.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/dbf/travas_ofd.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/morto_na_alteracao.hpp"

// A namespace of its own: the test files of this folder are compiled together.
namespace zelt::escritores {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;

const TDbfOpcoes kCompartilhada{.Modo = TDbfModo::Compartilhado};

void CriarProdutos(const fs::path& arquivo, int primeiro, int quantos, bool comIndice) {
  auto t = TDbfTabela::Criar(arquivo, {{.Nome = "CODIGO", .Tipo = 'C', .Tamanho = 6},
                                       {.Nome = "NOME", .Tipo = 'C', .Tamanho = 20}});
  for (int n = primeiro; n < primeiro + quantos; ++n) {
    t->Acrescentar();
    t->GravarTexto("CODIGO", std::to_string(n));
    t->GravarTexto("NOME", "ITEM " + std::to_string(n));
  }
  if (comIndice) t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
  t->Fechar();
}

bool Tem(const TDbfTabela& t, TDbfAviso::TTipo tipo) {
  return std::any_of(t.Avisos().begin(), t.Avisos().end(), [&](const TDbfAviso& a) { return a.Tipo == tipo; });
}

// The table through an open (its bag in order CODIGO): either the bag verifies, or the open
// says it is not read; every code of the table is found on a record of that code; a code it
// lacks is not found. Answers whether the bag was announced as not read.
bool Conferir(TDbfTabela& t, const std::string& onde) {
  SCOPED_TRACE(onde);
  EXPECT_EQ(t.QuantidadeBags(), 1u);
  if (t.QuantidadeBags() != 1) return false;
  const bool naoUsado = Tem(t, TDbfAviso::TTipo::IndiceNaoUsado) || Tem(t, TDbfAviso::TTipo::IndiceDivergente);
  const auto problemas = VerificarCdx(t.Bag(0), t);
  if (!problemas.empty()) {
    EXPECT_TRUE(naoUsado) << "índice fora dos registros, sem aviso: " << problemas[0];
  }
  std::map<std::string, int> codigos;
  t.PercorrerRegistros([&](std::uint32_t, std::string_view r) {
    std::string c(r.substr(1, 6));
    c.erase(c.find_last_not_of(' ') + 1);
    ++codigos[c];
  });
  t.DefinirOrdemPorNome("CODIGO");
  std::vector<std::string> procurados{"999", "1009", "2005"};
  for (const auto& [c, n] : codigos) procurados.push_back(c);
  for (const std::string& c : procurados) {
    const bool achou = t.Buscar(c, false);
    EXPECT_EQ(achou, codigos.count(c) == 1) << "busca de " << c;
    if (achou) {
      std::string lido = t.Texto("CODIGO");
      lido.erase(lido.find_last_not_of(' ') + 1);
      EXPECT_EQ(lido, c) << "a busca de " << c << " caiu noutro produto";
    }
  }
  return naoUsado;
}

// The other program: the table open shared, as the sales system keeps it all day.
std::unique_ptr<TOutroPrograma> Segurar(const fs::path& arquivo) {
  return std::make_unique<TOutroPrograma>([arquivo] {
    static std::unique_ptr<TDbfTabela> mantida;
    mantida = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  });
}

struct TCasoEscritor {
  std::string Nome;
  // The second program's change, in its own process (killed at each change it makes).
  std::function<void(const fs::path& tabela)> Mudar;
};

std::vector<TCasoEscritor> CasosEscritores() {
  return {
      {"edição de um registro (browse de uma estação)",
       [](const fs::path& tabela) {
         auto t = TDbfTabela::Abrir(tabela, kCompartilhada);
         if (!t->TravarRegistro(3)) throw std::runtime_error("registro travado");
         t->Ir(3);
         t->GravarTexto("CODIGO", "3003");
         t->Destravar();
         t->Fechar();
       }},
      {"acréscimo de um registro",
       [](const fs::path& tabela) {
         auto t = TDbfTabela::Abrir(tabela, kCompartilhada);
         if (!t->Acrescentar()) throw std::runtime_error("acréscimo recusado");
         t->GravarTexto("CODIGO", "4004");
         t->Destravar();
         t->Fechar();
       }},
      {"comando de outro programa (Replace ALL)",
       [](const fs::path& tabela) {
         auto t = TDbfTabela::Abrir(tabela, kCompartilhada);
         if (!t->TravarArquivo()) throw std::runtime_error("tabela travada");
         TDbfLote lote(*t);
         // The codes reversed: a lagging key leads to another product.
         Substituir(*t, {{"CODIGO", "STR(2009 - VAL(CODIGO), 4)"}}, {.Para = "VAL(CODIGO) < 1009", .Enquanto = ""},
                    TDbfContextoExpressao{.Tabela = t.get()});
         lote.Concluir();
         t->Destravar();
         t->Fechar();
       }},
  };
}

TEST(TDbfEscritores, MortoAtrasDoComandoDeOutroProgramaNuncaDeixaOIndiceSemAviso) {
  PastaDescartavel pasta("zelt_dbf_escritores");
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  CriarProdutos(modelo / "CADPRO.DBF", 1001, 8, true);
  CriarProdutos(modelo / "ORIGEM.DBF", 2001, 4, false);
  int k = 0;
  for (const TCasoEscritor& caso : CasosEscritores()) {
    SCOPED_TRACE(caso.Nome);
    int naoUsados = 0;
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE("morto na alteração " + std::to_string(n));
      const fs::path aqui = pasta / ("p" + std::to_string(k++));
      fs::copy(modelo, aqui);
      const fs::path cadpro = aqui / "CADPRO.DBF";
      bool morreu = false;
      {
        auto caixa = Segurar(cadpro);
        // Malvik's Append From: its command holds the bag's mark while the other program writes.
        auto malvik = TDbfTabela::Abrir(cadpro, kCompartilhada);
        {
          TDbfLote lote(*malvik);
          AcrescentarDe(*malvik, aqui / "ORIGEM.DBF", {.Tipo = TDbfEscopo::TTipo::Proximos, .Quantos = 2, .Para = "", .Enquanto = ""});
          malvik->Destravar();
          morreu = teste::MortoNaAlteracao(n, [&] { caso.Mudar(cadpro); });
          AcrescentarDe(*malvik, aqui / "ORIGEM.DBF", {.Para = "VAL(CODIGO) > 2002", .Enquanto = ""});
          malvik->Destravar();
          lote.Concluir();
        }
        // Malvik itself, which goes on seeking after its command, already knows.
        naoUsados += Conferir(*malvik, "a tabela do Malvik depois do comando");
        malvik->Fechar();
        // A fresh open beside the holder.
        auto depois = TDbfTabela::Abrir(cadpro, kCompartilhada);
        Conferir(*depois, "a abertura seguinte, com a tabela aberta noutra estação");
      }
      // Once nobody else holds the table, the bag is built again and reads right.
      auto sozinha = TDbfTabela::Abrir(cadpro, kCompartilhada);
      EXPECT_FALSE(Conferir(*sozinha, "a abertura sem outra estação"));
      EXPECT_EQ(VerificarCdx(sozinha->Bag(0), *sozinha), std::vector<std::string>{});
      if (!morreu || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(n, 2) << "a mudança não chegou a gravar";
    EXPECT_GT(naoUsados, 0) << "nenhuma morte deixou o índice por atualizar";
  }
}

// An earlier version beside this one, which knows no writers' slots nor the bag's open lock.
// (1) A writer of ours died between record 3 (its code now 3003) and its key, its slot left
// set, and the earlier version's command end took the mark off: the slot alone tells, at every
// open, that the bag lags; beside a holder the open says the bag is not read and seeks read
// the table, alone it builds the bag again. (2) The earlier version's Index renamed a new bag
// over the one our program holds open: our next change is refused with every file as it was,
// never written into the old file, and its seeks read the table; the next open uses the new bag.
TEST(TDbfEscritores, VersaoAnteriorAoLadoNuncaDeixaOIndiceSemAviso) {
  PastaDescartavel pasta("zelt_dbf_escritores");
  {
    SCOPED_TRACE("vaga de um escritor morto, sem a marca");
    const fs::path cadpro = pasta / "CADPRO.DBF";
    CriarProdutos(cadpro, 1001, 8, true);
    {
      std::fstream f(cadpro, std::ios::in | std::ios::out | std::ios::binary);
      char cab[12];
      f.read(cab, sizeof cab);
      const auto le16 = [&](int i) { return static_cast<unsigned char>(cab[i]) | static_cast<unsigned char>(cab[i + 1]) << 8; };
      f.seekp(le16(8) + le16(10) * 2 + 1);
      f << "3003  ";
      std::fstream cdx(pasta / "CADPRO.cdx", std::ios::in | std::ios::out | std::ios::binary);
      cdx.seekp(20 + 5);
      cdx.put('\1');
    }
    {
      auto caixa = Segurar(cadpro);
      auto t = TDbfTabela::Abrir(cadpro, kCompartilhada);
      EXPECT_TRUE(Tem(*t, TDbfAviso::TTipo::IndiceNaoUsado));
      EXPECT_TRUE(Conferir(*t, "ao lado da estação que segura a tabela"));
    }
    auto t = TDbfTabela::Abrir(cadpro, kCompartilhada);
    EXPECT_TRUE(Tem(*t, TDbfAviso::TTipo::IndiceReconstruido));
    EXPECT_FALSE(Conferir(*t, "sozinha"));
    EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("índice novo posto no lugar por outro programa");
    const fs::path cadpro = pasta / "TROCADO.DBF";
    const fs::path cdx = pasta / "TROCADO.cdx";
    CriarProdutos(cadpro, 1001, 8, true);
    auto t = TDbfTabela::Abrir(cadpro, kCompartilhada);
    fs::copy_file(cdx, pasta / "TROCADO.novo");
    fs::rename(pasta / "TROCADO.novo", cdx);
    const std::string novo = teste::LerArquivo(cdx);
    const std::string tabela = teste::LerArquivo(cadpro);
    ASSERT_TRUE(t->TravarRegistro(2));
    t->Ir(2);
    t->GravarTexto("CODIGO", "5005");
    try {
      t->Commit();
      ADD_FAILURE() << "a alteração foi gravada num índice que não é mais o da tabela";
    } catch (const EZeltDbfException& e) {
      EXPECT_NE(std::string(e.what()).find("Índice substituído por outro programa"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("TROCADO.cdx"), std::string::npos) << e.what();
    }
    EXPECT_EQ(teste::LerArquivo(cdx), novo);
    EXPECT_EQ(teste::LerArquivo(cadpro), tabela);
    t.reset();
    auto depois = TDbfTabela::Abrir(cadpro, kCompartilhada);
    EXPECT_FALSE(Conferir(*depois, "a abertura seguinte"));
    EXPECT_EQ(VerificarCdx(depois->Bag(0), *depois), std::vector<std::string>{});
  }
}

// Bytes written into record `registro` at `deslocamento` (the deletion byte is at 0) with a
// descriptor of their own, as another program writes them.
void EscreverNoRegistro(const fs::path& tabela, std::uint32_t registro, std::size_t deslocamento, std::string_view bytes) {
  std::fstream f(tabela, std::ios::in | std::ios::out | std::ios::binary);
  char cab[12];
  f.read(cab, sizeof cab);
  const auto le16 = [&](int i) { return static_cast<unsigned char>(cab[i]) | static_cast<unsigned char>(cab[i + 1]) << 8; };
  f.seekp(static_cast<std::streamoff>(le16(8) + le16(10) * (registro - 1) + deslocamento));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The previous version's edit of one record in shared use, killed between its record and its
// keys: it knows no writers' slots, so it takes the record's lock and the bag's index lock,
// writes the record, and dies (its locks go with it) before its key pages.
void EdicaoDaVersaoAnteriorMorta(const fs::path& tabela, std::uint32_t registro, std::string_view codigo) {
  const fs::path cdx = fs::path(tabela).replace_extension(".cdx");
  const int fdTabela = ::open(tabela.c_str(), O_RDWR);
  const int fdCdx = ::open(cdx.c_str(), O_RDWR);
  ASSERT_GE(fdTabela, 0);
  ASSERT_GE(fdCdx, 0);
  EXPECT_TRUE(TravarFaixa(fdTabela, TTipoTrava::Escrita, kTravaBase + registro, 1, false, tabela));
  EXPECT_TRUE(TravarFaixa(fdCdx, TTipoTrava::Escrita, kTravaBase, 1, true, cdx));
  EscreverNoRegistro(tabela, registro, 1, std::string(codigo) + std::string(6 - codigo.size(), ' '));
  ::close(fdCdx);
  ::close(fdTabela);
}

// The reverse of the case above: our program's command (Append From) holds the bag's mark while
// another program writes the table, with a third program holding it. The previous version's
// edit of record 1's code killed after its record: the command's end finds the table moved
// under it, the keys not matching the records, and leaves the bag to be dealt with: our
// program itself, a fresh open beside the holder (told, seeks read the table: the new code is
// found) and, alone, one that builds it again. Whole writes under the command (this version's
// edit, another program's change of a field outside the keys) leave the bag in use, no notice.
TEST(TDbfEscritores, EdicaoDaVersaoAnteriorMortaSobNossoComandoNuncaDeixaOIndiceSemAviso) {
  PastaDescartavel pasta("zelt_dbf_escritores");
  const struct {
    const char* nome;
    std::function<void(const fs::path&)> escrever;
    bool defasa;  // the bag lags the table once the write is done
  } kCasos[] = {
      {"edição da versão anterior morta depois do registro",
       [](const fs::path& t) { EdicaoDaVersaoAnteriorMorta(t, 1, "9001"); }, true},
      {"edição desta versão, inteira",
       [](const fs::path& t) {
         auto outra = TDbfTabela::Abrir(t, kCompartilhada);
         ASSERT_TRUE(outra->TravarRegistro(1));
         outra->Ir(1);
         outra->GravarTexto("CODIGO", "9001");
         outra->Fechar();
       },
       false},
      {"outro programa muda só o nome", [](const fs::path& t) { EscreverNoRegistro(t, 1, 7, "NOME NOVO"); }, false},
  };
  int k = 0;
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    const fs::path aqui = pasta / ("c" + std::to_string(k++));
    fs::create_directories(aqui);
    const fs::path cadpro = aqui / "CADPRO.DBF";
    CriarProdutos(cadpro, 1001, 8, true);
    CriarProdutos(aqui / "ORIGEM.DBF", 2001, 4, false);
    {
      auto caixa = Segurar(cadpro);
      auto malvik = TDbfTabela::Abrir(cadpro, kCompartilhada);
      {
        TDbfLote lote(*malvik);
        AcrescentarDe(*malvik, aqui / "ORIGEM.DBF", {.Tipo = TDbfEscopo::TTipo::Proximos, .Quantos = 2, .Para = "", .Enquanto = ""});
        malvik->Destravar();
        c.escrever(cadpro);
        AcrescentarDe(*malvik, aqui / "ORIGEM.DBF", {.Para = "VAL(CODIGO) > 2002", .Enquanto = ""});
        malvik->Destravar();
        lote.Concluir();
      }
      EXPECT_EQ(Conferir(*malvik, "a tabela do Malvik depois do comando"), c.defasa);
      malvik->Fechar();
      auto depois = TDbfTabela::Abrir(cadpro, kCompartilhada);
      EXPECT_EQ(Conferir(*depois, "a abertura seguinte, com a tabela aberta noutra estação"), c.defasa);
    }
    auto sozinha = TDbfTabela::Abrir(cadpro, kCompartilhada);
    EXPECT_EQ(Tem(*sozinha, TDbfAviso::TTipo::IndiceReconstruido), c.defasa);
    EXPECT_FALSE(Conferir(*sozinha, "a abertura sem outra estação"));
    EXPECT_EQ(VerificarCdx(sozinha->Bag(0), *sozinha), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zelt::escritores
