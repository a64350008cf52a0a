// tests/e2e/nfce_identidade_test.cpp
// A till keeps its identity through what a shop does in a year, end to end (caixas_nfce.hpp: two
// and three program folders, one Gorvel folder, the authority simulator, the real program):
// Caixa.ini deleted with a run killed after its number reached the numbering file; the program
// folder moved to another path with its store put back from a copy, or its store made new, the
// save folder kept; a disk cloned to set up a second till, found out by the numbering file before
// any number is taken and resolved by the shop's setting; a numbering file whose Numero a sales
// system took back below the tills' marks. And only regular files are read: a FIFO, a folder or
// a device as Caixa.ini or as the numbering file, or a number past an NFC-e's range, ends the
// sale at once with its reason, nothing numbered. Judged at the authority and in every store.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/identidade_caixa.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/vendas_do_caixa.hpp"
#include "e2e/caixas_nfce.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// The store's copy, as a backup takes it while nothing writes.
void CopiarLoja(const fs::path& de, const fs::path& para) {
  teste::Sqlite(de, "VACUUM INTO '" + para.string() + "'");
}

void PorDeVolta(const fs::path& copia, const fs::path& base) {
  std::error_code ec;
  for (const char* fim : {"-wal", "-shm"}) fs::remove(base.string() + fim, ec);
  fs::copy_file(copia, base, fs::copy_options::overwrite_existing);
}

std::string NumeroDoArquivo(const fs::path& gorvel) {
  return TZeltIniFile(gorvel / kArquivoNumeracao).ReadString("NFCe", "Numero", "");
}

// The authority out of reach while a sale goes into contingency, and while that run's catch-up
// would transmit it: its printed receipt's document stays on the till.
constexpr const char* kForaDoAr = R"({"NFeStatusServico4": {"cStat": 108, "times": -1}, )"
                                  R"("NFeAutorizacao4": {"http_status": 500, "times": -1}})";

class IdentidadeNaLoja : public CaixasDaLoja {
 protected:
  // Sales 501 to 504; till 1 sells 501, then till 2 is set up from a copy of its program folder
  // (store, Caixa.ini; its own save folder), as a disk copied whole. Returns the identity both
  // carry.
  std::string MontarCopiaDoCaixa1() {
    PrepararLoja(2, {{"501", "11.00"}, {"502", "12.00"}, {"503", "13.00"}, {"504", "14.00"}});
    Rodar(0, "501");
    fs::remove_all(Caixa(1));
    fs::copy(Caixa(0), Caixa(1), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(Caixa(1) / "nfe");
    ApontarBanco(1);  // a disk copied whole: the same path on the other machine
    return Identidade(0);
  }
};

// Caixa.ini deleted after a run was killed once its number reached the numbering file: the
// identity comes back from the store, so the number is this till's and is voided (never freed
// as if it had not reached the file); the sale sent again gets its own NFC-e.
TEST_F(IdentidadeNaLoja, CaixaIniApagadoDepoisDeUmaReservaInterrompida) {
  PrepararLoja(2, {{"501", "11.00"}, {"502", "12.00"}, {"503", "13.00"}});
  Rodar(0, "501");
  const std::string id = Identidade(0);
  RodarEMatar(0, "503", "número reservado no arquivo");
  fs::remove(Caixa(0) / kArquivoCaixa);
  Rodar(1, "502");
  Rodar(0, "503");
  EXPECT_EQ(Identidade(0), id);
  EXPECT_NE(Log(0).find("Identidade do caixa " + id + ": recuperada do banco de dados"),
            std::string::npos)
      << Log(0);
  EXPECT_EQ(Log(0).find("não chegou ao arquivo"), std::string::npos) << Log(0);
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = 2"), "a_inutilizar");
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  EXPECT_EQ(NumerosInutilizados(), std::set<int>{2});
  JulgarLoja([](const std::string& v) { return v == "502" ? 1 : 0; });
}

struct CasoPerdida {
  const char* nome;
  bool mover;     // the program folder moved to another path, its store put back from a copy
  bool lojaNova;  // else: the store made new at the same path
};

class IdentidadePerdida : public CaixasDaLoja, public ::testing::WithParamInterface<CasoPerdida> {};

// One save folder for both tills, kept. Till 1's answered sale and its contingency sale (receipt
// printed, never transmitted) happened after the store's copy; then Caixa.ini is lost with the
// store. Each sale sent again is answered with its own document once the shop's word
// (RetomarIdentidade=) says the till is that identity's (a store's copy alone is refused first,
// its marks made elsewhere since), and the printed receipt's document reaches the authority.
TEST_P(IdentidadePerdida, DocumentosDoCaixaContinuamDele) {
  FPastaComum = true;
  PrepararLoja(2, {{"501", "11.00"}, {"502", "12.00"}, {"503", "13.00"}, {"505", "15.00"}});
  const fs::path copia = FPasta / "copia.sqlite";
  Rodar(0, "501");
  CopiarLoja(Base(0), copia);
  const std::string id = Identidade(0);
  Rodar(0, "503");
  FSim->Roteiro(kForaDoAr);
  Rodar(0, "505");
  FSim->Roteiro("{}");
  ASSERT_EQ(teste::Sqlite(Base(0), "SELECT substr(CHAVE_ACESSO, 35, 1) || OFF_LINE || IMPRESSA "
                                   "FROM nota WHERE NUMERO = '505'"),
            "911");
  Rodar(1, "502");

  if (GetParam().mover) {
    const fs::path nova = FPasta / "caixa1-restaurado";
    fs::rename(Caixa(0), nova);
    FCaixas[0] = nova;
    ApontarBanco(0);  // as the shop names the store at its new place
    PorDeVolta(copia, Base(0));
  } else {
    fs::remove(Base(0));
    teste::PrepararPastaNfce(FPasta / "loja-nova", FSim->Url("/ws/"));
    fs::copy_file(FPasta / "loja-nova" / "Base" / "NFCe.sqlite", Base(0),
                  fs::copy_options::overwrite_existing);
  }
  fs::remove(Caixa(0) / kArquivoCaixa);
  // Without Caixa.ini and store nothing the till owns names its identity: the shop's word does.
  // With the store's copy, the till finds it there, but its marks (made at the old path after
  // the copy) are not its store's: the first run is refused, writing nothing, and says to give
  // that word, which keeps the identity.
  if (GetParam().mover) {
    Rodar(0, "503");
    const auto [resultado, mensagem] = Retorno(0);
    EXPECT_EQ(resultado, "false") << Log(0);
    EXPECT_NE(mensagem.find(std::string(kChaveRetomarIdentidade) + "=" + id), std::string::npos)
        << mensagem;
    EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota"), "1");
  }
  FAjustesDoCaixa[0] = {{"Caixa", kChaveRetomarIdentidade, id}};
  for (const char* venda : {"503", "505"}) Rodar(0, venda);
  EXPECT_EQ(Identidade(0), id) << Log(0);
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  JulgarLoja([](const std::string& v) { return v == "502" ? 1 : 0; });
}

INSTANTIATE_TEST_SUITE_P(Casos, IdentidadePerdida,
                         ::testing::Values(CasoPerdida{"PastaMovidaBancoDeCopia", true, false},
                                           CasoPerdida{"BancoNovo", false, true}),
                         [](const ::testing::TestParamInfo<CasoPerdida>& i) {
                           return std::string(i.param.nome);
                         });

// Till 1 sells 501, then loses Caixa.ini and its store (made new), its save folder kept: it draws
// an identity of its own. 501 sent again before the shop's word is that left identity's sale,
// never a new one: held, nothing numbered, signed or printed, the answer naming its NFC-e and the
// line that takes the identity back. Another sale sells under the new identity meanwhile, though
// the left identity's record of it names a document that is not there and 501's (a record is
// only a file: neither is that sale's); given the word, 501 is answered with its one NFC-e.
TEST_F(IdentidadeNaLoja, VendaDaIdentidadeDeixadaNaoEmitidaDeNovo) {
  PrepararLoja(1, {{"501", "11.00"}, {"502", "12.00"}});
  Rodar(0, "501");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  const std::string id = Identidade(0);
  const std::string chave = ChaveDoRetorno(0);
  fs::remove(Base(0));
  teste::PrepararPastaNfce(FPasta / "loja-nova", FSim->Url("/ws/"));
  fs::copy_file(FPasta / "loja-nova" / "Base" / "NFCe.sqlite", Base(0),
                fs::copy_options::overwrite_existing);
  fs::remove(Caixa(0) / kArquivoCaixa);
  GravarChaveDaVenda(Salvos(0), id, "502",
                     MontarChaveDeAcesso(std::stoi(chave.substr(0, 2)), chave.substr(6, 14), 1,
                                         RelogioDoSistema().Agora(), 7, 1, 12345678, 65));
  GravarChaveDaVenda(Salvos(0), id, "502", chave);
  const auto autorizacoes = [this] {
    std::size_t n = 0;
    for (const teste::RequisicaoRegistrada& r : FSim->Requisicoes())
      n += r.Caminho() == "/ws/NFeAutorizacao4" ? 1 : 0;
    return n;
  };
  const std::size_t enviadas = autorizacoes();

  Rodar(0, "501");
  const auto [resultado, mensagem] = Retorno(0);
  EXPECT_EQ(resultado, "false") << Log(0);
  ASSERT_NE(Identidade(0), id) << Log(0);
  for (const std::string& parte :
       {std::string("venda 501"),
        "NFC-e " + std::to_string(std::stoi(chave.substr(25, 9))) + " [" + chave + "]", id,
        std::string(kChaveRetomarIdentidade) + "=" + id})
    EXPECT_NE(mensagem.find(parte), std::string::npos) << parte << " em: " << mensagem;
  EXPECT_NE(Log(0).find(mensagem), std::string::npos) << Log(0);
  EXPECT_EQ(ChaveDoRetorno(0), "");
  EXPECT_EQ(autorizacoes(), enviadas);
  EXPECT_EQ(DocumentosAssinados().size(), 1u);
  EXPECT_EQ(teste::LerArquivo(Caixa(0) / "cupom.txt").find("Venda: 501"), std::string::npos);
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota"), "0");

  Rodar(0, "502");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_NE(ChaveDoRetorno(0), chave);
  FIdentidadeDaVenda["502"] = Identidade(0);

  FAjustesDoCaixa[0] = {{"Caixa", kChaveRetomarIdentidade, id}};
  Rodar(0, "501");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  EXPECT_EQ(ChaveDoRetorno(0), chave);
  EXPECT_EQ(Identidade(0), id) << Log(0);
  JulgarLoja([](const std::string&) { return 0; });
}

// Till 2 set up from a copy of till 1's disk (its program folder, store and Caixa.ini): one
// identity on two tills. Till 2's run is killed with its number only in its ledger; till 1 takes
// that number for a contingency sale and prints it. Till 2's next sale is refused before any
// number is taken, saying what to do; told so in its nfce.ini, it draws an identity of its own,
// frees the number it never held, and sells. Till 1's printed document is authorized: nothing of
// it was voided.
TEST_F(IdentidadeNaLoja, DiscoClonadoDescobertoAntesDeTomarNumero) {
  const std::string id = MontarCopiaDoCaixa1();
  ASSERT_EQ(Identidade(1), id);

  RodarEMatar(1, "502", "número reservado no livro");
  FSim->Roteiro(kForaDoAr);
  Rodar(0, "503");
  FSim->Roteiro("{}");
  ASSERT_EQ(teste::Sqlite(Base(0), "SELECT NUMNF || substr(CHAVE_ACESSO, 35, 1) || OFF_LINE || "
                                   "IMPRESSA FROM nota WHERE NUMERO = '503'"),
            "2911");

  const std::size_t pedidos = FSim->Requisicoes().size();
  Rodar(1, "504");
  const auto [resultado, mensagem] = Retorno(1);
  EXPECT_EQ(resultado, "false");
  EXPECT_NE(mensagem.find("Outro caixa usa a mesma identidade"), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find(std::string(kChaveCopiadoDeOutroCaixa) + "=" + id), std::string::npos)
      << mensagem;
  EXPECT_EQ(NumeroDoArquivo(Gorvel()), "2");
  EXPECT_EQ(teste::Sqlite(Base(1), "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = 2"), "reservado");
  for (std::size_t i = pedidos; i < FSim->Requisicoes().size(); ++i)
    EXPECT_NE(FSim->Requisicoes()[i].Caminho(), "/ws/NFeAutorizacao4");

  FAjustesDoCaixa[1] = {{"Caixa", kChaveCopiadoDeOutroCaixa, id}};
  Rodar(1, "502");
  Rodar(1, "504");
  EXPECT_NE(Identidade(1), id);
  EXPECT_EQ(Identidade(0), id);
  EXPECT_EQ(teste::Sqlite(Base(1), "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = 2"), "devolvido");
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  EXPECT_TRUE(NumerosInutilizados().empty());
  JulgarLoja([](const std::string& v) { return v == "502" || v == "504" ? 1 : 0; });
}

// Till 2 set up from a copy of till 1's program folder (store, Caixa.ini), both selling in turn,
// no run killed: the copy's first sale goes (its copied store drew the proof of the last mark);
// till 1's next sale finds its identity's mark written from the other program folder with a
// proof its store never drew, and is refused before any number is taken, naming that folder and
// the way out. Told so in its nfce.ini, the copy draws an identity of its own at its next sale
// and leaves the old one's mark; till 1 then sells. Nothing voided, every sale one NFC-e.
TEST_F(IdentidadeNaLoja, CopiaQueVendeEmTurnosRecusadaNaPrimeiraCruzada) {
  const std::string id = MontarCopiaDoCaixa1();
  ASSERT_EQ(Identidade(1), id);
  Rodar(1, "502");
  ASSERT_EQ(Retorno(1).first, "true") << Retorno(1).second;

  const std::size_t pedidos = FSim->Requisicoes().size();
  Rodar(0, "503");
  const auto [resultado, mensagem] = Retorno(0);
  EXPECT_EQ(resultado, "false");
  EXPECT_NE(mensagem.find("Outro caixa usa a mesma identidade"), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find(Caixa(1).filename().string()), std::string::npos) << mensagem;
  EXPECT_NE(mensagem.find(std::string(kChaveCopiadoDeOutroCaixa) + "=" + id), std::string::npos)
      << mensagem;
  EXPECT_EQ(NumeroDoArquivo(Gorvel()), "2");
  for (std::size_t i = pedidos; i < FSim->Requisicoes().size(); ++i)
    EXPECT_NE(FSim->Requisicoes()[i].Caminho(), "/ws/NFeAutorizacao4");

  FAjustesDoCaixa[1] = {{"Caixa", kChaveCopiadoDeOutroCaixa, id}};
  Rodar(1, "504");
  EXPECT_NE(Identidade(1), id);
  Rodar(0, "503");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << Log(0);
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);
  EXPECT_TRUE(NumerosInutilizados().empty());
  JulgarLoja([](const std::string& v) { return v == "504" ? 1 : 0; });
}

// Three tills on one numbering file; a sales system takes Numero back to 0 and keeps the tills'
// marks (its INI writer keeps the sections it does not know): the next numbers are above every
// mark, none repeated, none refused as another document's.
TEST_F(IdentidadeNaLoja, ProximoNumeroAcimaDasMarcasDeTodosOsCaixas) {
  PrepararLoja(3, {{"501", "11.00"}, {"502", "12.00"}, {"503", "13.00"}, {"504", "14.00"}});
  Rodar(0, "501");
  Rodar(1, "502");
  {
    TZeltIniFile ini(Gorvel() / kArquivoNumeracao);
    ini.WriteString("NFCe", "Numero", "0");
    ini.UpdateFile(false);
  }
  Rodar(2, "503");
  Rodar(0, "504");
  EXPECT_EQ(NumeroDoArquivo(Gorvel()), "4");
  EXPECT_EQ(teste::Sqlite(Base(2), "SELECT NUMNF FROM nota WHERE NUMERO = '503'"), "3");
  for (const teste::RequisicaoRegistrada& r : FSim->Requisicoes())
    EXPECT_EQ(r.Resumo.find("<cStat>539</cStat>"), std::string::npos) << r.Resumo;
  JulgarLoja([](const std::string& v) { return v == "501" || v == "504" ? 0 : v == "502" ? 1 : 2; });
}

// The first sale after the store was made new, beside a save folder of a few hundred files the
// new store knows nothing of (named as the till's documents and another till's, each naming its
// till, the till's own a sale of their own, but none a whole document: what a crash or another
// program leaves): answered online, as any sale, and the look through the folder runs only once
// the answer is written; it sets those files aside one by one, none of them stopping it (the
// newest few are read in the look itself, the rest in bounded steps, as many as time allows).
TEST_F(IdentidadeNaLoja, PrimeiraVendaDeBancoNovoRespondidaAntesDoOlharNaPasta) {
  PrepararLoja(1, {{"501", "11.00"}, {"502", "12.00"}});
  Rodar(0, "501");
  const std::string id = Identidade(0);
  TZeltIniFile ini(Caixa(0) / "nfce.ini");
  std::string cnpj;
  for (const char c : ini.ReadString("Emitente", "CNPJ", ""))
    if (c >= '0' && c <= '9') cnpj += c;
  const int uf = CodigoIBGEDaUF(ini.ReadString("Emitente", "UF", ""));
  for (int n = 100001; n <= 100300; ++n) {
    int codigo = 10000000 + n;
    while (!CodigoNumericoAceito(codigo, n, 8)) ++codigo;
    const std::string chave =
        MontarChaveDeAcesso(uf, cnpj, 1, RelogioDoSistema().Agora(), n, 1, codigo, 65);
    const bool proprio = n % 2 == 0;
    teste::GravarArquivo(
        Salvos(0) / (chave + "-nfe.xml"),
        "<NFe><infNFe Id=\"NFe" + chave + "\"><infAdic><obsCont xCampo=\"Caixa\"><xTexto>" +
            (proprio ? id : std::string("0123456789abcdef")) + "</xTexto></obsCont>" +
            (proprio ? "<obsCont xCampo=\"Venda\"><xTexto>A" + std::to_string(n) +
                           "</xTexto></obsCont>"
                     : "") +
            "</infAdic></infNFe></NFe>");
  }
  fs::remove(Base(0));
  for (const char* fim : {"-wal", "-shm"}) fs::remove(Base(0).string() + fim);
  teste::PrepararPastaNfce(FPasta / "loja-nova", FSim->Url("/ws/"));
  fs::copy_file(FPasta / "loja-nova" / "Base" / "NFCe.sqlite", Base(0));

  const auto p = Iniciar(0, "502", "", {{"ZELT_NFCE_FASES", "1"}});
  Terminar(*p);
  const auto [resultado, mensagem] = Retorno(0);
  EXPECT_EQ(resultado, "true") << mensagem << "\n" << Log(0);
  EXPECT_EQ(mensagem.find("contingencia"), std::string::npos) << mensagem;
  TZeltIniFile retorno;
  retorno.SetText(teste::LerArquivo(Caixa(0) / kArquivoRetorno));
  const std::string chave = retorno.ReadString("Retorno", "ChaveXML", "");
  ASSERT_EQ(chave.size(), 44u) << mensagem;
  EXPECT_EQ(chave[34], '1') << "emitida em contingência: " << chave;
  // The look is the settlement's, which the run's answer starts in a process of its own: after
  // the answer by the marks' clock (the machine's time since boot, one for both processes).
  const std::string saida = p->Saida();
  const std::string acerto = teste::LerArquivo(Caixa(0) / "saida-acerto.txt");
  const auto quando = [](const std::string& marcas, const std::string& fase) {
    const std::size_t onde = marcas.find(" " + fase);
    const std::size_t linha = onde == std::string::npos ? onde : marcas.rfind("fase ", onde);
    return linha == std::string::npos ? -1.0 : std::strtod(marcas.c_str() + linha + 5, nullptr);
  };
  const double respondida = quando(saida, "Retorno.ini gravado\n");
  const double olhar = quando(acerto, "Procurando na pasta dos XML");
  ASSERT_GT(respondida, 0) << saida;
  ASSERT_GT(olhar, 0) << "a pasta não foi olhada:\n" << saida << "\n" << acerto;
  EXPECT_EQ(saida.find(" Procurando na pasta dos XML"), std::string::npos) << saida;
  EXPECT_LT(respondida, olhar) << saida << "\n" << acerto;
  const std::string log = Log(0);
  EXPECT_EQ(log.find("Falha ao procurar na pasta dos XML"), std::string::npos) << log;
  int deixados = 0;
  for (std::size_t i = log.find("não é um documento legível"); i != std::string::npos;
       i = log.find("não é um documento legível", i + 1))
    ++deixados;
  EXPECT_GE(deixados, kLidosNaProcura) << log;
}

// Caixa.ini and the numbering file as a FIFO, a folder or a device, and a numbering file past an
// NFC-e's range: the sale ends at once, answered false with the reason, nothing numbered nor
// sent to the authority; with the files put right, the same sale goes through.
TEST_F(IdentidadeNaLoja, SoArquivosComunsNenhumNumeroTomado) {
  PrepararLoja(1, {{"501", "11.00"}, {"502", "12.00"}});
  Rodar(0, "501");  // a first sale: the store, Caixa.ini and the numbering file exist
  const fs::path caixaIni = Caixa(0) / kArquivoCaixa;
  const fs::path numeracao = Gorvel() / kArquivoNumeracao;
  const std::string caixaIniBom = teste::LerArquivo(caixaIni);
  struct Estrago {
    const char* nome;
    fs::path arquivo;
    int tipo;  // 0 FIFO, 1 folder, 2 device, 3 text
    const char* texto;
    const char* motivo;
  };
  const std::vector<Estrago> estragos = {
      {"Caixa.ini FIFO", caixaIni, 0, "", "FIFO"},
      {"Caixa.ini pasta", caixaIni, 1, "", "pasta"},
      {"Caixa.ini dispositivo", caixaIni, 2, "", "dispositivo"},
      {"numeração FIFO", numeracao, 0, "", "FIFO"},
      {"numeração pasta", numeracao, 1, "", "pasta"},
      {"numeração dispositivo", numeracao, 2, "", "dispositivo"},
      {"numeração 2147483647", numeracao, 3, "[NFCe]\r\nNumero=2147483647\r\n", "acima do maior"},
  };
  for (const Estrago& e : estragos) {
    SCOPED_TRACE(e.nome);
    const std::string antes = teste::LerArquivo(numeracao);
    fs::remove(e.arquivo);
    switch (e.tipo) {
      case 0: ASSERT_EQ(::mkfifo(e.arquivo.c_str(), 0600), 0); break;
      case 1: fs::create_directory(e.arquivo); break;
      case 2: fs::create_symlink("/dev/null", e.arquivo); break;
      default: teste::GravarArquivo(e.arquivo, e.texto); break;
    }
    const std::size_t pedidos = FSim->Requisicoes().size();
    Rodar(0, "502");
    const auto [resultado, mensagem] = Retorno(0);
    EXPECT_EQ(resultado, "false");
    EXPECT_NE(mensagem.find(e.motivo), std::string::npos) << mensagem << "\n" << Log(0);
    EXPECT_EQ(teste::Sqlite(Base(0), "SELECT count(*) FROM nota WHERE NUMERO = '502'"), "0");
    for (std::size_t i = pedidos; i < FSim->Requisicoes().size(); ++i)
      EXPECT_NE(FSim->Requisicoes()[i].Caminho(), "/ws/NFeAutorizacao4");
    if (e.arquivo != numeracao || e.tipo == 3) {
      EXPECT_EQ(teste::LerArquivo(numeracao), e.tipo == 3 ? e.texto : antes);
    }
    fs::remove(e.arquivo);
    teste::GravarArquivo(e.arquivo, e.arquivo == caixaIni ? caixaIniBom : antes);
  }
  Rodar(0, "502");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second;
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT NUMNF FROM nota WHERE NUMERO = '502'"), "2");
}

}  // namespace
}  // namespace zelt::nfce
