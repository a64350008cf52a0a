// tests/apps/nfce/identidade_caixa_test.cpp
// The till's identity is kept in its own facts and found again in either: Caixa.ini deleted, the
// store made new, the program folder moved. A file of the shared save folder gives none back: a
// till with neither draws its own, naming the one it left, unless the shop's word takes it back;
// a new one is drawn too when the shop says the till was set up from another's disk. A name
// under Caixa.ini that is no regular file is refused at once.
#include "apps/nfce/identidade_caixa.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <map>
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
                           const std::string& copiado = {}, const fs::path& numeracao = {},
                           const std::string& retomar = {}) {
    TSqlConexao loja(base);
    TFontesDaIdentidade f;
    f.PastaPrograma = programa;
    f.Loja = &loja;
    f.PastaDosXml = Xml();
    f.CopiadoDeOutroCaixa = copiado;
    f.ArquivoDaNumeracao = numeracao;
    f.RetomarIdentidade = retomar;
    return ObterIdentidadeDoCaixa(f);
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
    // A file of the shared save folder gives no identity back: the till draws its own and says
    // which one it left.
    {"Caixa.ini apagado e loja nova", true, true, false, false, "deixada para trás: "},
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
    if (!c.mesmoId && !c.outroLugar) {
      EXPECT_NE(Avisos(id).find("RetomarIdentidade=" + primeira.Id), std::string::npos) << Avisos(id);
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

// Leaving the identity it was copied with, the till first lists the documents its store holds
// under it beside that identity's records (the till keeping the identity takes none of them) and
// keeps that identity in Caixa.ini (LevadasDe); a list that cannot be written leaves the
// identity as it was, nothing written through a link.
TEST_F(IdentidadeCaixa, CopiadoDeOutroCaixaListaAntesAsNFCeQueLeva) {
  const std::string antiga = Obter(Programa(), Base()).Id;
  const std::string chave = std::string(43, '3') + '1';
  Sqlite(Base(), "INSERT INTO NFCE_LIVRO (CNPJ, MODELO, SERIE, AMBIENTE, NNF, CHAVE, ESTADO, CAIXA) "
                 "VALUES ('12345678000195', 65, 1, 2, 7, '" + chave + "', 'registrado', '" + antiga + "')");
  const fs::path casa = PastaDasVendas(Xml(), antiga);
  fs::remove_all(casa);
  fs::create_directories(FPasta / "fora");
  fs::create_directory_symlink(FPasta / "fora", casa);
  EXPECT_THROW(Obter(Programa(), Base(), antiga), EZeltException);
  EXPECT_EQ(DoIni(Programa()), antiga);
  EXPECT_TRUE(fs::is_empty(FPasta / "fora"));
  fs::remove(casa);
  const TIdentidadeDoCaixa nova = Obter(Programa(), Base(), antiga);
  ASSERT_NE(nova.Id, antiga);
  EXPECT_EQ(LevadasDaPastaDoCaixa(Xml(), antiga),
            (std::map<std::string, std::string>{{chave, nova.Id}}));
  EXPECT_EQ(IdentidadesLevadas(Programa(), nova.Id), std::vector<std::string>{antiga});
}

// Two tills of one machine and one save folder: the file of the other till's folder is never
// named as this one's.
TEST_F(IdentidadeCaixa, PastaDosXmlDeDoisCaixasNaMesmaMaquina) {
  const fs::path outro = FPasta / "caixa2";
  fs::create_directories(outro);
  const std::string a = Obter(Programa(), Base()).Id;
  const std::string b = Obter(outro, LojaNova("b.sqlite")).Id;
  ASSERT_NE(a, b);
  // Lost with its store, the till draws its own and names only the identity written in its own
  // folder as the one it left.
  fs::remove(Programa() / kArquivoCaixa);
  const TIdentidadeDoCaixa r = Obter(Programa(), LojaNova("a2.sqlite"));
  EXPECT_TRUE(r.Nova);
  EXPECT_EQ(r.Deixadas, std::vector<std::string>{a});
}

// No file of the save folder gives an identity back, whoever wrote it (this machine, with its
// seal, or another of the same host name: tills installed alike, a disk cloned whole): the till
// draws its own and names the identity; only the one this machine wrote in this program folder
// is left behind, with the setting that takes it back (another computer's is another till's).
// The shop's word (RetomarIdentidade=) takes it, with the marks as they stand, once.
TEST_F(IdentidadeCaixa, SoAPalavraDaLojaRetomaUmaIdentidade) {
  const auto [maquina, computador, pasta] = PartesDoLugar();
  ASSERT_FALSE(maquina.empty());
  fs::create_directories(ArquivoDaIdentidadeNaPasta(Xml(), "00000000000000aa").parent_path());
  teste::GravarArquivo(ArquivoDaIdentidadeNaPasta(Xml(), "00000000000000aa"),
                       "[Caixa]\r\nId=00000000000000aa\r\nMaquina=ffffffffffffffff\r\nComputador=" +
                           computador + "\r\nPasta=" + pasta + "\r\n");
  const TIdentidadeDoCaixa outra = Obter(Programa(), Base());
  EXPECT_TRUE(outra.Nova);
  EXPECT_NE(outra.Id, "00000000000000aa");
  EXPECT_NE(Avisos(outra).find("a identidade 00000000000000aa, gravada nesta mesma pasta"),
            std::string::npos) << Avisos(outra);
  // Another computer's: named as another till's, with no line that would take it.
  EXPECT_EQ(Avisos(outra).find("RetomarIdentidade=00000000000000aa"), std::string::npos)
      << Avisos(outra);
  EXPECT_NE(Avisos(outra).find("é de outro caixa"), std::string::npos) << Avisos(outra);
  EXPECT_TRUE(outra.Deixadas.empty());

  // This machine's own file, sealed: not taken either.
  fs::remove(Programa() / kArquivoCaixa);
  const TIdentidadeDoCaixa outraVez = Obter(Programa(), LojaNova("b.sqlite"));
  EXPECT_TRUE(outraVez.Nova);
  EXPECT_NE(outraVez.Id, outra.Id);
  EXPECT_NE(Avisos(outraVez).find("a identidade " + outra.Id + ", gravada por este computador"),
            std::string::npos) << Avisos(outraVez);
  // This program folder's own past: left behind, with the line that takes it back.
  EXPECT_NE(Avisos(outraVez).find("RetomarIdentidade=" + outra.Id), std::string::npos)
      << Avisos(outraVez);
  EXPECT_EQ(outraVez.Deixadas, std::vector<std::string>{outra.Id});

  // The shop's word, with the identity's mark and last reservation as they stand.
  const fs::path numeracao = FPasta / "numeracao.ini";
  teste::GravarArquivo(numeracao, "[NFCe]\r\nNumero=7\r\n[Caixas]\r\n00000000000000aa=5\r\n"
                                  "[Reservas]\r\n00000000000000aa=00000000000000ab\r\n");
  teste::GravarArquivo(PastaDasVendas(Xml(), "00000000000000aa") / kArquivoReservaDoCaixa,
                       "6 " + ResumoDaProva("00000000000000cd") + " " + std::string(44, '6') +
                           " 2 aberta ffffffffffffffff-0;" + computador + ";" + pasta + "\n");
  const TIdentidadeDoCaixa palavra =
      Obter(Programa(), LojaNova("c.sqlite"), {}, numeracao, "00000000000000aa");
  EXPECT_EQ(palavra.Id, "00000000000000aa");
  EXPECT_FALSE(palavra.Nova);
  EXPECT_NE(palavra.Origem.find("palavra da loja"), std::string::npos) << palavra.Origem;
  EXPECT_NE(palavra.Origem.find("número 5"), std::string::npos) << palavra.Origem;
  EXPECT_NE(palavra.Origem.find(outraVez.Id + ", fica para trás"), std::string::npos) << palavra.Origem;
  EXPECT_EQ(ProvasRetomadas(Programa()),
            (std::vector<std::string>{ResumoDaProva("00000000000000ab"), ResumoDaProva("00000000000000cd")}));
  EXPECT_EQ(DoIni(Programa()), "00000000000000aa");
  // Once: the setting left in place takes nothing more on.
  teste::GravarArquivo(numeracao, "[NFCe]\r\nNumero=8\r\n[Caixas]\r\n00000000000000aa=8\r\n"
                                  "[Reservas]\r\n00000000000000aa=00000000000000ef\r\n");
  const TIdentidadeDoCaixa depois =
      Obter(Programa(), LojaNova("c2.sqlite"), {}, numeracao, "00000000000000aa");
  EXPECT_EQ(depois.Id, "00000000000000aa");
  EXPECT_EQ(depois.Origem, "");
  EXPECT_EQ(ProvasRetomadas(Programa()).size(), 2u);
  // Id= written into Caixa.ini without a proof is Caixa.ini's own identity, nothing more: no
  // mark is taken on by it.
  fs::remove(Programa() / kArquivoCaixa);
  TZeltIniFile ini;
  ini.WriteString("Caixa", "Id", "00000000000000bb");
  ini.SaveToFile(Programa() / kArquivoCaixa);
  teste::GravarArquivo(numeracao, "[NFCe]\r\nNumero=8\r\n[Caixas]\r\n00000000000000bb=8\r\n"
                                  "[Reservas]\r\n00000000000000bb=00000000000000ef\r\n");
  const TIdentidadeDoCaixa soId = Obter(Programa(), LojaNova("d.sqlite"), {}, numeracao);
  EXPECT_EQ(soId.Id, "00000000000000bb");
  EXPECT_EQ(soId.Origem, "");
  EXPECT_EQ(ProvaDoCaixa(Programa()), "");
  EXPECT_TRUE(ProvasRetomadas(Programa()).empty());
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

// A till of the previous layout (its identity file in Caixas/, its count in Caixa.ini) keeps its
// identity from Caixa.ini, its count going into the till's home, nothing lost; a cut at any write
// of the upgrade leaves the next run to finish it (the count never lowered). The old file stays
// as it was, for a till of the previous version sharing the folder, and gives nothing back.
TEST_F(IdentidadeCaixa, ArrumacaoAnteriorLidaUmaVezNaAtualizacao) {
  const std::string id = Obter(Programa(), Base()).Id;
  // The previous layout's file, as this machine wrote it (the same lines, without a mark).
  const std::string antigo = teste::LerArquivo(ArquivoDaIdentidadeNaPasta(Xml(), id));
  ASSERT_EQ(antigo.find("Marca="), std::string::npos) << antigo;
  const fs::path velho = Xml() / kPastaDosCaixas / (id + ".ini");
  fs::create_directories(velho.parent_path());
  const CasoArrumacaoAnterior casos[] = {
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
    EXPECT_EQ(DoIni(Programa()), id);
    EXPECT_NE(IdentidadeNaPastaDoCaixa(Xml(), id).find("Selo="), std::string::npos);
    EXPECT_EQ(DocumentosNaPastaDoCaixa(Xml(), id), c.contagem);
    EXPECT_EQ(DocumentosDoCaixa(Programa()), -1);
    EXPECT_EQ(teste::LerArquivo(velho), antigo);
  }
  // Without Caixa.ini and store, the old file gives nothing back: it is named, as every file
  // of the save folder written at this place.
  fs::remove_all(Xml() / ("Caixa-" + id));
  fs::remove(Programa() / kArquivoCaixa);
  const TIdentidadeDoCaixa r = Obter(Programa(), LojaNova("depois.sqlite"));
  EXPECT_TRUE(r.Nova);
  EXPECT_NE(Avisos(r).find("RetomarIdentidade=" + id), std::string::npos) << Avisos(r);
  EXPECT_EQ(teste::LerArquivo(velho), antigo);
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
