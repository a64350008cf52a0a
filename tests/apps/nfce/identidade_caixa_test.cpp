// tests/apps/nfce/identidade_caixa_test.cpp
// The till's identity is kept where its facts are and found again in any of them: Caixa.ini
// deleted, the store made new, the program folder moved; a new one is drawn only for a till that
// has none anywhere, or when the shop says the till was set up from another's disk. A name under
// Caixa.ini that is no regular file is refused at once.
#include "apps/nfce/identidade_caixa.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "apoio_nfce.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::Sqlite;

class IdentidadeCaixa : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Programa());
    fs::create_directories(Xml());
    teste::CriarBase(Base());
  }
  fs::path Programa() const { return FPasta / "caixa1"; }
  fs::path Xml() const { return FPasta / "xml"; }
  fs::path Base() const { return FPasta / "NFCe.sqlite"; }

  TIdentidadeDoCaixa Obter(const fs::path& programa, const fs::path& base,
                           const std::string& copiado = {}, const fs::path& numeracao = {}) {
    TSqlConexao loja(base);
    return ObterIdentidadeDoCaixa({programa, &loja, Xml(), copiado, numeracao});
  }
  // This place's machine digest, host name and program folder, as identity files write them.
  struct TPartesDoLugar {
    std::string Maquina, Computador, Pasta;
  };
  TPartesDoLugar PartesDoLugar() const {
    const std::string lugar = LugarDoCaixa(Programa());
    return {lugar.substr(0, lugar.find('-')),
            lugar.substr(lugar.find(';') + 1, lugar.rfind(';') - lugar.find(';') - 1),
            lugar.substr(lugar.rfind(';') + 1)};
  }
  static std::string Avisos(const TIdentidadeDoCaixa& id) {
    std::string r;
    for (const std::string& a : id.Avisos) r += a + "\n";
    return r;
  }
  std::string DoIni(const fs::path& programa) const {
    return TZeltIniFile(programa / kArquivoCaixa).ReadString("Caixa", "Id", "");
  }
  std::string DaLoja(const fs::path& base) const {
    TSqlConexao loja(base);
    return IdentidadeDaLoja(loja);
  }
  // A store made new: the installation's.
  fs::path LojaNova(const char* nome) {
    const fs::path b = FPasta / nome;
    teste::CriarBase(b);
    return b;
  }

  teste::PastaDescartavel FPasta{"zelt_identidade"};
};

struct CasoPerda {
  const char* nome;
  bool apagarIni;
  bool lojaNova;
  bool outroLugar;    // the program folder at another path (a machine restored elsewhere)
  bool mesmoId;       // the identity found again
  const char* origem;  // a part of what the log says of it ("" when Caixa.ini held it)
};

// Drawn once, the identity is in all three places; each loss finds it in what is left.
const CasoPerda kPerdas[] = {
    {"nada perdido", false, false, false, true, ""},
    {"Caixa.ini apagado", true, false, false, true, "recuperada do banco de dados"},
    {"loja nova", false, true, false, true, ""},
    {"Caixa.ini apagado e loja nova", true, true, false, true, "recuperada da pasta dos XML"},
    {"pasta do programa noutro caminho, com o Caixa.ini", false, true, true, true, ""},
    {"pasta noutro caminho, Caixa.ini apagado, banco copiado", true, false, true, true,
     "recuperada do banco de dados"},
    {"pasta noutro caminho, sem Caixa.ini nem banco", true, true, true, false, "nova"},
};

TEST_F(IdentidadeCaixa, GuardadaNosTresLugaresEAchadaNoQueSobra) {
  const TIdentidadeDoCaixa primeira = Obter(Programa(), Base());
  ASSERT_TRUE(primeira.Nova);
  ASSERT_TRUE(IdentidadeValida(primeira.Id)) << primeira.Id;
  EXPECT_EQ(DoIni(Programa()), primeira.Id);
  EXPECT_EQ(DaLoja(Base()), primeira.Id);
  const fs::path naPasta = ArquivoDaIdentidadeNaPasta(Xml(), primeira.Id);
  EXPECT_EQ(naPasta, Xml() / ("Caixa-" + primeira.Id) / "Identidade");
  ASSERT_TRUE(fs::is_regular_file(naPasta));
  EXPECT_EQ(TZeltIniFile(naPasta).ReadString("Caixa", "Id", ""), primeira.Id);

  int n = 0;
  for (const CasoPerda& c : kPerdas) {
    SCOPED_TRACE(c.nome);
    const fs::path programa = c.outroLugar ? FPasta / ("outro" + std::to_string(n)) : Programa();
    if (c.outroLugar) {
      fs::create_directories(programa);
      if (!c.apagarIni) fs::copy_file(Programa() / kArquivoCaixa, programa / kArquivoCaixa);
    } else if (c.apagarIni) {
      fs::remove(programa / kArquivoCaixa);
    }
    const fs::path base = c.lojaNova ? LojaNova(("nova" + std::to_string(n) + ".sqlite").c_str())
                                     : Base();
    ++n;
    const TIdentidadeDoCaixa id = Obter(programa, base);
    EXPECT_EQ(id.Id == primeira.Id, c.mesmoId) << id.Id << " " << id.Origem;
    EXPECT_EQ(id.Nova, !c.mesmoId);
    EXPECT_NE(id.Origem.find(c.origem), std::string::npos) << id.Origem;
    if (c.origem[0] == '\0') {
      EXPECT_EQ(id.Origem, "");
    }
    // Every place brought up to it.
    EXPECT_EQ(DoIni(programa), id.Id);
    EXPECT_EQ(DaLoja(base), id.Id);
    if (!c.outroLugar) {
      fs::remove(Programa() / kArquivoCaixa);
      TZeltIniFile ini;
      ini.WriteString("Caixa", "Id", primeira.Id);
      ini.SaveToFile(Programa() / kArquivoCaixa);
    }
  }
}

// A store of the previous version names the till in its ledger; a Caixa.ini of the previous
// version keeps its identity wherever the folder stands (its Local goes).
TEST_F(IdentidadeCaixa, DaVersaoAnterior) {
  {
    TSqlConexao loja(Base());
    pGaranteLivro(loja);
    loja.Executar("INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, CAIXA) "
                  "VALUES ('12345678000195', 65, 1, 2, 1, 'x', 'autorizado', '00000000000000aa'),"
                  "('12345678000195', 65, 1, 2, 2, 'y', 'autorizado', '00000000000000bb')");
  }
  EXPECT_EQ(Obter(Programa(), Base()).Id, "00000000000000bb");
  teste::GravarArquivo(Programa() / kArquivoCaixa,
                       "[Caixa]\r\nId=0123456789abcdef\r\nLocal=ffffffffffffffff\r\nDocumentos=4\r\n");
  // (a store without another till's documents: one that has them is refused, see
  // CaixaIniDeOutroCaixaSobreOBanco)
  const fs::path nova = LojaNova("nova.sqlite");
  const TIdentidadeDoCaixa id = Obter(Programa(), nova);
  EXPECT_EQ(id.Id, "0123456789abcdef");
  EXPECT_EQ(DaLoja(nova), "0123456789abcdef");
  // Its count goes to the one count beside the documents.
  EXPECT_EQ(DocumentosNaPastaDoCaixa(Xml(), "0123456789abcdef"), 4);
  EXPECT_EQ(DocumentosDoCaixa(Programa()), -1);
}

// The shop says the till was set up from a copy of another's disk: a new identity, everywhere,
// once; the setting then names an identity the till no longer carries.
TEST_F(IdentidadeCaixa, CopiadoDeOutroCaixaTiraUmaNova) {
  const std::string antiga = Obter(Programa(), Base()).Id;
  const TIdentidadeDoCaixa nova = Obter(Programa(), Base(), antiga);
  EXPECT_TRUE(nova.Nova);
  EXPECT_NE(nova.Id, antiga);
  EXPECT_NE(nova.Origem.find(antiga), std::string::npos) << nova.Origem;
  EXPECT_EQ(DoIni(Programa()), nova.Id);
  EXPECT_EQ(DaLoja(Base()), nova.Id);
  EXPECT_EQ(Obter(Programa(), Base(), antiga).Id, nova.Id);
}

// Two tills of one machine and one save folder: the file of the other till's folder is never
// taken for this one's.
TEST_F(IdentidadeCaixa, PastaDosXmlDeDoisCaixasNaMesmaMaquina) {
  const fs::path outro = FPasta / "caixa2";
  fs::create_directories(outro);
  const std::string a = Obter(Programa(), Base()).Id;
  const std::string b = Obter(outro, LojaNova("b.sqlite")).Id;
  ASSERT_NE(a, b);
  fs::remove(Programa() / kArquivoCaixa);
  EXPECT_EQ(Obter(Programa(), LojaNova("a2.sqlite")).Id, a);
}

// The save folder's identity file is taken back by the machine that wrote it, in the same
// program folder; one written there by another machine of the same host name (tills installed
// alike) is not: the till draws its own and says which it left and how the shop gives it back.
TEST_F(IdentidadeCaixa, SoAMaquinaQueGravouRetomaDaPastaDosXml) {
  const auto [maquina, computador, pasta] = PartesDoLugar();
  ASSERT_FALSE(maquina.empty());
  const auto arquivoDe = [&](const std::string& id, const std::string& deQual) {
    fs::create_directories(ArquivoDaIdentidadeNaPasta(Xml(), id).parent_path());
    teste::GravarArquivo(ArquivoDaIdentidadeNaPasta(Xml(), id),
                         "[Caixa]\r\nId=" + id + "\r\nMaquina=" + deQual + "\r\nComputador=" +
                             computador + "\r\nPasta=" + pasta + "\r\n");
  };
  arquivoDe("00000000000000aa", "ffffffffffffffff");
  const TIdentidadeDoCaixa outra = Obter(Programa(), Base());
  EXPECT_TRUE(outra.Nova);
  EXPECT_NE(outra.Id, "00000000000000aa");
  std::string avisos;
  for (const std::string& a : outra.Avisos) avisos += a + "\n";
  EXPECT_NE(avisos.find("a identidade 00000000000000aa"), std::string::npos) << avisos;
  EXPECT_NE(avisos.find("Id=00000000000000aa antes da primeira venda"), std::string::npos) << avisos;

  // The machine that wrote it takes it back; a file rewritten by anything else with another
  // identity, though it copies this machine's lines (its seal too), is not taken.
  fs::remove(Programa() / kArquivoCaixa);
  const fs::path deste = ArquivoDaIdentidadeNaPasta(Xml(), outra.Id);
  const std::string texto = teste::LerArquivo(deste);
  ASSERT_NE(texto.find("Selo="), std::string::npos) << texto;
  std::string forjado = texto;
  for (std::size_t p; (p = forjado.find(outra.Id)) != std::string::npos;)
    forjado.replace(p, 16, "00000000000000bb");
  fs::remove(deste);
  fs::create_directories(ArquivoDaIdentidadeNaPasta(Xml(), "00000000000000bb").parent_path());
  teste::GravarArquivo(ArquivoDaIdentidadeNaPasta(Xml(), "00000000000000bb"), forjado);
  const TIdentidadeDoCaixa outraVez = Obter(Programa(), LojaNova("b.sqlite"));
  EXPECT_TRUE(outraVez.Nova);
  EXPECT_NE(outraVez.Id, "00000000000000bb");
  fs::remove(Programa() / kArquivoCaixa);
  fs::remove(ArquivoDaIdentidadeNaPasta(Xml(), outraVez.Id));
  fs::remove(ArquivoDaIdentidadeNaPasta(Xml(), "00000000000000bb"));
  teste::GravarArquivo(deste, texto);
  const TIdentidadeDoCaixa propria = Obter(Programa(), LojaNova("b2.sqlite"));
  EXPECT_EQ(propria.Id, outra.Id) << propria.Origem;
  EXPECT_NE(propria.Origem.find("gravado por este computador"), std::string::npos);
  // The shop's word: the identity written into Caixa.ini of a till whose store has issued
  // nothing under its own.
  TZeltIniFile ini;
  ini.WriteString("Caixa", "Id", "00000000000000aa");
  ini.SaveToFile(Programa() / kArquivoCaixa);
  EXPECT_EQ(Obter(Programa(), LojaNova("c.sqlite")).Id, "00000000000000aa");
}

// Caixa.ini naming one till over a store that has issued documents as another: refused, naming
// both and saying what to do, nothing changed. Over a store that issued nothing, the file wins.
TEST_F(IdentidadeCaixa, CaixaIniDeOutroCaixaSobreOBanco) {
  const std::string doBanco = Obter(Programa(), Base()).Id;
  {
    TSqlConexao loja(Base());
    pGaranteLivro(loja);
  }
  teste::Sqlite(Base(), "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, "
                        "CAIXA) VALUES ('12345678000195', 65, 1, 2, 1, 'x', 'autorizado', '" +
                            doBanco + "')");
  const std::string texto = "[Caixa]\r\nId=0123456789abcdef\r\n";
  teste::GravarArquivo(Programa() / kArquivoCaixa, texto);
  try {
    Obter(Programa(), Base());
    ADD_FAILURE() << "tomada";
  } catch (const EZeltException& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("identidade 0123456789abcdef"), std::string::npos) << m;
    EXPECT_NE(m.find("do caixa " + doBanco + " (computador"), std::string::npos) << m;
    EXPECT_NE(m.find("apague-o"), std::string::npos) << m;
    EXPECT_NE(m.find("Nenhum número foi tomado"), std::string::npos) << m;
  }
  EXPECT_EQ(teste::LerArquivo(Programa() / kArquivoCaixa), texto);
  EXPECT_EQ(DaLoja(Base()), doBanco);
  // The shop deletes the copied file: the till is the store's again.
  fs::remove(Programa() / kArquivoCaixa);
  EXPECT_EQ(Obter(Programa(), Base()).Id, doBanco);
}

// The till's home, or the previous layout's folder of identity files, a link out of the save
// folder: nothing read or written through it (an identity file of this machine out there is not
// taken), said in the warnings.
TEST_F(IdentidadeCaixa, PastaDosCaixasQueEAtalhoParaFora) {
  const std::string id = Obter(Programa(), Base()).Id;
  const std::string texto = teste::LerArquivo(ArquivoDaIdentidadeNaPasta(Xml(), id));
  const fs::path fora = FPasta / "fora";
  fs::create_directories(fora);
  teste::GravarArquivo(fora / (id + ".ini"), texto);
  teste::GravarArquivo(fora / "Identidade", texto);
  const auto soOQueHavia = [&] {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(fora)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    std::vector<std::string> esperados{id + ".ini", "Identidade"};
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(nomes, esperados);
  };
  fs::remove_all(Xml() / ("Caixa-" + id));
  fs::create_symlink(fora, Xml() / ("Caixa-" + id));
  fs::create_symlink(fora, Xml() / kPastaDosCaixas);
  // Caixa.ini keeps the identity: the home's write is refused and said.
  const TIdentidadeDoCaixa mesma = Obter(Programa(), Base());
  EXPECT_EQ(mesma.Id, id);
  std::string avisos;
  for (const std::string& a : mesma.Avisos) avisos += a + "\n";
  EXPECT_NE(avisos.find("atalho"), std::string::npos) << avisos;
  soOQueHavia();
  // Without Caixa.ini and store, what lies through the links is not taken.
  fs::remove(Programa() / kArquivoCaixa);
  const TIdentidadeDoCaixa nova = Obter(Programa(), LojaNova("nova.sqlite"));
  EXPECT_TRUE(nova.Nova);
  EXPECT_NE(nova.Id, id);
  soOQueHavia();
}

struct CasoArrumacaoAnterior {
  const char* nome;
  bool caixaIni;           // Caixa.ini with the identity and the previous layout's count (4)
  bool identidadeNaPasta;  // the home's Identidade already written (a cut after it)
  long long contagemNaPasta;  // the home's count already written (-1: none)
  long long contagem;      // the home's count afterwards
};

// A till of the previous layout (its identity file in Caixas/, its count in Caixa.ini) is read
// once, on upgrade: its facts go into the till's home and the till keeps its identity, nothing
// lost; a cut at any write of the upgrade leaves the next run to finish it (the count never
// lowered). The old file stays as it was, for a till of the previous version sharing the folder;
// once the home holds the identity, the old file is not read again.
TEST_F(IdentidadeCaixa, ArrumacaoAnteriorLidaUmaVezNaAtualizacao) {
  const std::string id = Obter(Programa(), Base()).Id;
  // The previous layout's file, as this machine wrote it (the same lines, without a mark).
  const std::string antigo = teste::LerArquivo(ArquivoDaIdentidadeNaPasta(Xml(), id));
  ASSERT_EQ(antigo.find("Marca="), std::string::npos) << antigo;
  const fs::path velho = Xml() / kPastaDosCaixas / (id + ".ini");
  fs::create_directories(velho.parent_path());
  const CasoArrumacaoAnterior casos[] = {
      {"só o arquivo antigo (ou cortada antes da identidade na pasta)", false, false, -1, -1},
      {"Caixa.ini com a contagem, nada na pasta", true, false, -1, 4},
      {"cortada depois da identidade, antes da contagem", true, true, -1, 4},
      {"cortada depois da contagem, antes do Caixa.ini", true, true, 4, 4},
      {"contagem da pasta adiante da do Caixa.ini", true, true, 9, 9},
  };
  int n = 0;
  for (const CasoArrumacaoAnterior& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(Xml() / ("Caixa-" + id));
    teste::GravarArquivo(velho, antigo);
    fs::remove(Programa() / kArquivoCaixa);
    if (c.caixaIni)
      teste::GravarArquivo(Programa() / kArquivoCaixa, "[Caixa]\r\nId=" + id + "\r\nDocumentos=4\r\n");
    if (c.identidadeNaPasta) GravarIdentidadeNaPastaDoCaixa(Xml(), id, antigo);
    if (c.contagemNaPasta >= 0) GravarDocumentosNaPastaDoCaixa(Xml(), id, c.contagemNaPasta);
    const TIdentidadeDoCaixa r = Obter(Programa(), LojaNova(("l" + std::to_string(n++) + ".sqlite").c_str()));
    EXPECT_EQ(r.Id, id) << r.Origem << Avisos(r);
    EXPECT_FALSE(r.Nova);
    if (!c.caixaIni) {
      EXPECT_NE(r.Origem.find(velho.string()), std::string::npos) << r.Origem;
    }
    EXPECT_EQ(DoIni(Programa()), id);
    EXPECT_NE(IdentidadeNaPastaDoCaixa(Xml(), id).find("Selo="), std::string::npos);
    EXPECT_EQ(DocumentosNaPastaDoCaixa(Xml(), id), c.contagem);
    EXPECT_EQ(DocumentosDoCaixa(Programa()), -1);
    EXPECT_EQ(teste::LerArquivo(velho), antigo);
  }
  // Read once: the home holds the identity now, and decides whatever the old file says.
  std::string deOutro = antigo;
  deOutro.replace(deOutro.find("Selo=") + 5, 4, "0000");
  teste::GravarArquivo(velho, deOutro);
  fs::remove(Programa() / kArquivoCaixa);
  const TIdentidadeDoCaixa r = Obter(Programa(), LojaNova("depois.sqlite"));
  EXPECT_EQ(r.Id, id);
  EXPECT_NE(r.Origem.find(ArquivoDaIdentidadeNaPasta(Xml(), id).string()), std::string::npos) << r.Origem;
}

struct CasoSemVida {
  const char* nome;
  std::string numeracao;  // the numbering file ("" : a folder in its place, unreadable)
  std::string marca;      // the identity file's lines of the mark
  std::string reserva;    // the last reservation beside the records ("" : none)
  bool desteComputador;   // the file names this machine (without its seal)
  bool tomada;
};

// An identity file another machine of the same host name wrote in this program folder (tills
// installed alike) is taken back only when nothing numbered under it since it was written: the
// mark in the numbering file and the last reservation beside its records are the ones it
// recorded. It is then taken with its mark's proof and said in the log; otherwise the till draws
// its own and says which it left and how to take it back.
TEST_F(IdentidadeCaixa, OutraMaquinaDoMesmoNomeSoComAMarcaParada) {
  const auto [maquina, computador, pasta] = PartesDoLugar();
  const std::string aa = "00000000000000aa";
  const std::string prova = "00000000000000ab";
  const std::string parada = "Marca=5\r\nProvaDaMarca=" + ResumoDaProva(prova) + "\r\n";
  const std::string arquivo5 = "[NFCe]\r\nNumero=7\r\n[Caixas]\r\n" + aa + "=5\r\nbbbb=7\r\n[Reservas]\r\n" +
                               aa + "=" + prova + "\r\n";
  const std::string outroLugar = "ffffffffffffffff-0;" + computador + ";" + pasta;
  const CasoSemVida casos[] = {
      {"marca parada", arquivo5, parada, "", false, true},
      {"marca parada, a última reserva é a dela", arquivo5, parada,
       "5 " + ResumoDaProva(prova) + " " + std::string(44, '5') +
           " 2 documento " + outroLugar, false, true},
      {"nunca numerou", "[NFCe]\r\nNumero=7\r\n", "Marca=0\r\nProvaDaMarca=\r\n", "", false, true},
      {"marca andou", "[NFCe]\r\nNumero=7\r\n[Caixas]\r\n" + aa + "=6\r\n[Reservas]\r\n" + aa + "=" + prova + "\r\n",
       parada, "", false, false},
      {"outra reserva no mesmo número", "[NFCe]\r\nNumero=7\r\n[Caixas]\r\n" + aa + "=5\r\n[Reservas]\r\n" + aa +
           "=00000000000000cd\r\n", parada, "", false, false},
      {"reserva depois, cortada antes do arquivo de numeração", arquivo5, parada,
       "6 " + ResumoDaProva("00000000000000cd") + " " +
           std::string(44, '6') + " 2 aberta " + outroLugar,
       false, false},
      {"arquivo sem a marca (versão anterior)", arquivo5, "", "", false, false},
      {"arquivo de numeração ilegível", "", parada, "", false, false},
      {"com a máquina deste computador, sem o selo dela", arquivo5, parada, "", true, false},
  };
  int n = 0;
  for (const CasoSemVida& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(Xml());
    fs::create_directories(Xml());
    fs::remove(Programa() / kArquivoCaixa);
    const fs::path numeracao = FPasta / ("numeracao" + std::to_string(n) + ".ini");
    if (c.numeracao.empty()) {
      fs::create_directories(numeracao);
    } else {
      teste::GravarArquivo(numeracao, c.numeracao);
    }
    GravarIdentidadeNaPastaDoCaixa(Xml(), aa,
                                   "[Caixa]\r\nId=" + aa + "\r\nMaquina=" +
                                       (c.desteComputador ? maquina : "ffffffffffffffff") +
                                       "\r\nComputador=" + computador + "\r\nPasta=" + pasta +
                                       "\r\nSelo=0123456789abcdef0123456789abcdef\r\n" + c.marca);
    if (!c.reserva.empty())
      teste::GravarArquivo(PastaDasVendas(Xml(), aa) / kArquivoReservaDoCaixa, c.reserva + "\n");
    const TIdentidadeDoCaixa r =
        Obter(Programa(), LojaNova(("s" + std::to_string(n++) + ".sqlite").c_str()), {}, numeracao);
    if (c.tomada) {
      EXPECT_EQ(r.Id, aa) << r.Origem << Avisos(r);
      EXPECT_FALSE(r.Nova);
      EXPECT_NE(r.Origem.find("não andou"), std::string::npos) << r.Origem;
      EXPECT_NE(r.Origem.find(computador), std::string::npos) << r.Origem;
      // Taken with the mark's proof (the mark reads as this till's own); the home is this
      // machine's from now on.
      EXPECT_EQ(ProvaDoCaixa(Programa()), c.marca.starts_with("Marca=5") ? prova : "");
      EXPECT_NE(IdentidadeNaPastaDoCaixa(Xml(), aa).find("Maquina=" + maquina), std::string::npos);
    } else {
      EXPECT_TRUE(r.Nova) << r.Id;
      EXPECT_NE(r.Id, aa);
      if (!c.desteComputador) {
        EXPECT_NE(Avisos(r).find("Id=" + aa + " antes da primeira venda"), std::string::npos) << Avisos(r);
        EXPECT_EQ(IdentidadeNaPastaDoCaixa(Xml(), aa).find("Maquina=" + maquina), std::string::npos);
      }
    }
  }
  // A till's own file records the mark of when it came to stand there: its selling does not
  // move it (a mark moved since says the identity numbered after the file was written).
  const fs::path numeracao = FPasta / "propria.ini";
  teste::GravarArquivo(numeracao, "[NFCe]\r\nNumero=7\r\n");
  const std::string propria = Obter(Programa(), Base(), {}, numeracao).Id;
  fs::remove_all(PastaDasVendas(Xml(), propria));
  Obter(Programa(), Base(), {}, numeracao);
  const std::string escrito = IdentidadeNaPastaDoCaixa(Xml(), propria);
  EXPECT_NE(escrito.find("Marca=0\r\n"), std::string::npos) << escrito;
  teste::GravarArquivo(numeracao, "[NFCe]\r\nNumero=8\r\n[Caixas]\r\n" + propria + "=8\r\n");
  Obter(Programa(), Base(), {}, numeracao);
  EXPECT_EQ(IdentidadeNaPastaDoCaixa(Xml(), propria), escrito);
}

// A FIFO, a folder or a device under Caixa.ini: refused at once, saying what it is.
TEST_F(IdentidadeCaixa, CaixaIniQueNaoEArquivoComum) {
  const fs::path arquivo = Programa() / kArquivoCaixa;
  ASSERT_EQ(::mkfifo(arquivo.c_str(), 0600), 0);
  const auto falha = [&](const char* oQue) {
    SCOPED_TRACE(oQue);
    try {
      Obter(Programa(), Base());
      ADD_FAILURE() << "sem exceção";
    } catch (const EZeltException& e) {
      EXPECT_NE(std::string(e.what()).find(oQue), std::string::npos) << e.what();
    }
    EXPECT_THROW(DocumentosDoCaixa(Programa()), EZeltException);
  };
  falha("FIFO");
  fs::remove(arquivo);
  fs::create_directory(arquivo);
  falha("pasta");
  fs::remove(arquivo);
  fs::create_symlink("/dev/null", arquivo);
  falha("dispositivo");
}

}  // namespace
}  // namespace zelt::nfce
