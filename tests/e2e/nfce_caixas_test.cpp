// tests/e2e/nfce_caixas_test.cpp
// Two tills of one shop, end to end: two program folders (each with its own store and receipt
// printer on a file, and its own save folder, or both saving to one folder, as a shop that gathers
// every XML for its accountant does), one Gorvel data folder holding the shop's numbering file, one
// authority simulator, the real nfce program run as the sales system runs it. Till 1's sale is
// killed at a point of its online or contingency road (with its machine's power cut at some:
// its store as the disk holds it, support/queda_de_energia.hpp; the data folder lives on the
// shop's server and keeps what was written; a store that synced nothing makes the till's next run
// look for its documents in the save folder, the other till's among them when the folder is
// shared), while till 2 sells after it or at the same time.
// Then the shop goes on: the sales system sends the killed sale again, each till sells once
// more, both at once, and on each till every pending document is transmitted and every number
// to void is voided, as the panel's "Emitir Offline" does. Judged at the authority and in both
// stores: no number on two documents, every receipt printed names an authorized document, each
// sale has one authorized document, every number up to the last either holds an authorized
// document or was voided, and neither ledger keeps a number open; each sale's one live document is
// its own (it names that sale and the till that sold it), and each store holds only documents of
// its own till.
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/numeracao.hpp"
#include "apps/nfce/reemissao.hpp"
#include "e2e/caixas_nfce.hpp"
#include "e2e/reposicao_nfce.hpp"
#include "e2e/retaguarda_nfce.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/processo_filho.hpp"
#include "support/queda_de_energia.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// Till 1's power cut, if any: its store as its disk holds it; one that syncs nothing (an earlier
// build) is back where it was before the sale, so the till's next run finds the store behind what
// it wrote and looks at the save folder for its documents.
enum class QuedaDoCaixa { Nenhuma, Sincronizada, SemSincronia };

// Where till 1's first sale is cut, and how the other till sells meanwhile.
struct PontoCaixas {
  const char* nome;
  const char* parada;  // the mark the run stops at before it is killed (ZELT_NFCE_PARAR_EM)
  bool contingencia;   // the authority's service is paralysed: the sale goes on in contingency
  bool juntos;         // till 2's sale runs at the same time (else after the kill)
  QuedaDoCaixa queda;
  int inutilizados;  // numbers voided in the end: the one till 1 reserved and never used
  bool tambemComum;  // run again with both tills saving to one folder (a sample of the points)
};

// Each point with every till saving to its own folder; the sample also with one folder for both.
// The points of the reservation and of the registration before the send are cut again with what a
// shop does to till 1 before the re-send (reposicao_nfce.hpp): its Caixa.ini deleted, its store
// put back from a copy taken before the sale, or its program folder put back whole from that
// copy. The copy holds an earlier sale of till 1 (503, sold first), so it knows the till; the
// tills' next sales at the same moment are left out there (they show nothing the re-send does
// not), and so is 503 where Caixa.ini alone is lost.
struct CasoCaixas {
  PontoCaixas ponto;
  bool pastaComum;
  Reposicao reposicao = Reposicao::Nenhuma;
};

// The sales of the test: till 1 sells 501 (cut) and 503, till 2 sells 502 and 504; each sale
// its own total, so its documents are told by their vNF.
const std::map<std::string, std::string> kTotais = {
    {"501", "11.00"}, {"502", "12.00"}, {"503", "13.00"}, {"504", "14.00"}};
int CaixaDaVenda(const std::string& venda) { return venda == "501" || venda == "503" ? 0 : 1; }

void PrintTo(const CasoCaixas& c, std::ostream* os) {
  *os << c.ponto.nome << (c.pastaComum ? ", uma pasta dos XML para os dois caixas" : "") << " "
      << NomeDaReposicao(c.reposicao);
}

// The shop's tills, folders and sales (caixas_nfce.hpp).
class DoisCaixas : public CaixasDaLoja, public ::testing::WithParamInterface<CasoCaixas> {
 protected:
  void SetUp() override { PrepararLoja(2, kTotais); }
};

TEST_P(DoisCaixas, NenhumNumeroEmDuasNFCeNenhumCupomSemAutorizacao) {
  const PontoCaixas& k = GetParam().ponto;
  FPastaComum = GetParam().pastaComum;
  const Reposicao reposicao = GetParam().reposicao;
  const bool reposta = reposicao != Reposicao::Nenhuma;
  const bool daCopia = reposicao == Reposicao::BancoDeVolta || reposicao == Reposicao::PastaDeVolta;
  // The sales judged: all four, or, with a twist, the killed 501, 502, and 503 when it was sold
  // first for the copy.
  std::map<std::string, std::string> totais = kTotais;
  CopiaDaPasta manha;
  if (reposta) {
    totais.erase("504");
    if (!daCopia) totais.erase("503");
  }
  if (daCopia) {
    Rodar(0, "503");
    manha = CopiarPasta(Caixa(0), FPasta / "manha");
  }
  FSim->Roteiro(k.contingencia ? R"({"NFeStatusServico4": {"cStat": 108, "times": 2}})" : "{}");
  {
    std::optional<teste::QuedaDeEnergia> queda;
    if (k.queda != QuedaDoCaixa::Nenhuma)
      queda.emplace(teste::QuedaDeEnergia::BaseSqlite(Base(0)),
                    k.queda == QuedaDoCaixa::Sincronizada);
    const auto cortado = Iniciar(0, "501", k.parada, queda ? queda->Ambiente() : VariaveisDoCaixa{});
    // Till 2 at the same moment: it waits for the numbering file while till 1 holds it.
    std::unique_ptr<teste::ProcessoFilho> outro;
    if (k.juntos) outro = Iniciar(1, "502");
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (cortado->Vivo() && !cortado->Parado() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(cortado->Vivo()) << "nfce terminou antes da queda:\n" << cortado->Saida();
    cortado->Matar();
    if (queda) queda->Cortar();
    if (outro) Terminar(*outro);
  }
  ASSERT_EQ(teste::Sqlite(Base(0), "PRAGMA integrity_check"), "ok");
  FSim->Roteiro("{}");
  const std::string identidade = Identidade(0);
  Repor(reposicao, Caixa(0), manha);
  if (!k.juntos) Rodar(1, "502");
  // The sales system never got the answer of 501: it sends it again.
  Rodar(0, "501");
  if (reposta) {
    EXPECT_EQ(Identidade(0), identidade) << Log(0);
  } else {
    const auto a = Iniciar(0, "503");
    const auto b = Iniciar(1, "504");
    Terminar(*a);
    Terminar(*b);
  }
  RegularizarNoPainel(0);
  RegularizarNoPainel(1);

  // Every document either till signed: as the authority received it, and as saved (one never
  // sent is known only in its save folder); then what the authority holds of each.
  const std::map<std::string, std::string> documentos = DocumentosAssinados();
  Retaguarda retaguarda(Caixa(0), Base(0));
  std::map<std::string, int> situacao;
  std::map<int, std::vector<std::string>> autorizadasPorNumero;
  std::map<std::string, int> autorizadasPorTotal;
  std::map<std::string, std::vector<std::string>> autorizadasPorVenda;  // by the sale they name
  for (const auto& [chave, documento] : documentos) {
    const int cStat = retaguarda.Situacao(chave).first;
    situacao[chave] = cStat;
    if (cStat != 100) continue;
    autorizadasPorNumero[std::stoi(chave.substr(25, 9))].push_back(chave);
    ++autorizadasPorTotal[Valor(documento, "vNF")];
    const std::string venda = ObservacaoDoContribuinte(documento, "Venda");
    autorizadasPorVenda[venda].push_back(chave);
    if (totais.count(venda) == 0) continue;
    EXPECT_EQ(Valor(documento, "vNF"), totais.at(venda))
        << "NFC-e " << chave << " da venda " << venda;
    EXPECT_EQ(ObservacaoDoContribuinte(documento, "Caixa"), Identidade(CaixaDaVenda(venda)))
        << "NFC-e " << chave << " da venda " << venda;
  }
  const std::string livros =
      "caixa 1:\n" + teste::Sqlite(Base(0), "SELECT NNF, ESTADO FROM NFCE_LIVRO ORDER BY NNF") +
      "\ncaixa 2:\n" + teste::Sqlite(Base(1), "SELECT NNF, ESTADO FROM NFCE_LIVRO ORDER BY NNF");
  for (const auto& [numero, chaves] : autorizadasPorNumero)
    EXPECT_EQ(chaves.size(), 1u) << "número " << numero << " em duas NFC-e autorizadas\n" << livros;
  for (const auto& [venda, total] : totais) {
    EXPECT_EQ(autorizadasPorTotal[total], 1) << "venda " << venda << "\n"
                                             << Log(0) << "\n"
                                             << Log(1);
    EXPECT_EQ(autorizadasPorVenda[venda].size(), 1u) << "venda " << venda;
  }
  EXPECT_EQ(autorizadasPorVenda.size(), totais.size()) << "NFC-e autorizada de nenhuma das vendas";
  // Each store holds only its own till's documents: by what the document names, and never a key
  // the other store holds (a number voided has no document to name its till).
  std::array<std::set<std::string>, 2> chavesDosCaixas;
  for (int c : {0, 1}) {
    std::stringstream s(
        teste::Sqlite(Base(c), "SELECT CHAVE_ACESSO FROM nota WHERE IFNULL(CHAVE_ACESSO, '') <> '' "
                               "UNION SELECT CHAVE FROM NFCE_LIVRO WHERE ESTADO <> 'devolvido'"));
    for (std::string chave; s >> chave;) {
      chavesDosCaixas[c].insert(chave);
      const auto d = documentos.find(chave);
      if (d == documentos.end()) continue;
      EXPECT_EQ(ObservacaoDoContribuinte(d->second, "Caixa"), Identidade(c))
          << "a NFC-e " << chave << " no banco do caixa " << c + 1;
    }
  }
  for (const std::string& chave : chavesDosCaixas[0])
    EXPECT_EQ(chavesDosCaixas[1].count(chave), 0u)
        << "a NFC-e " << chave << " nos bancos dos dois caixas";
  std::set<std::string> impressas;
  for (int c : {0, 1})
    for (const std::string& chave : ChavesImpressas(c)) {
      impressas.insert(chave);
      EXPECT_EQ(situacao[chave], 100)
          << "cupom impresso no caixa " << c + 1 << " da NFC-e " << chave;
    }
  EXPECT_GE(impressas.size(), totais.size())  // every sale's receipt came out
      << teste::Sqlite(Base(0), "SELECT NUMERO, IMPRESSA, CHAVE_ACESSO FROM nota") << "\n"
      << teste::Sqlite(Base(1), "SELECT NUMERO, IMPRESSA, CHAVE_ACESSO FROM nota");

  // Every number up to the last holds an authorized document or was voided, once.
  const std::set<int> inutilizados = NumerosInutilizados();
  const int ultimo =
      std::stoi(TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero", "0"));
  for (int n = 1; n <= ultimo; ++n)
    EXPECT_NE(autorizadasPorNumero.count(n) + inutilizados.count(n), 0u)
        << "número " << n << " sem NFC-e autorizada e não inutilizado\n"
        << livros;
  for (const int n : inutilizados)
    EXPECT_EQ(autorizadasPorNumero.count(n), 0u) << "número " << n << " inutilizado e autorizado";
  EXPECT_EQ(inutilizados.size(), static_cast<std::size_t>(k.inutilizados)) << livros;
  for (int c : {0, 1})
    EXPECT_EQ(
        teste::Sqlite(Base(c), "SELECT count(*) FROM NFCE_LIVRO WHERE ESTADO IN ('reservado', "
                               "'registrado', 'contingencia', 'a_regularizar', 'a_inutilizar')"),
        "0")
        << livros;
}

// The number till 1 reserved and never used (killed once the file moved to it), voided: an
// authority that does not answer the voiding leaves it as it was, saying nothing was voided and
// to try again; a voiding whose run is killed before the store recorded it (its answer saved)
// is recorded by the till's next sale from that answer, without asking the authority again.
TEST_F(DoisCaixas, InutilizacaoSemRespostaEInterrompidaAntesDoRegistro) {
  FSim->Roteiro("{}");
  {
    const auto cortado = Iniciar(0, "501", "número reservado no arquivo");
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (cortado->Vivo() && !cortado->Parado() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(cortado->Vivo()) << cortado->Saida();
    cortado->Matar();
  }
  Rodar(1, "502");
  Rodar(0, "501");
  const std::vector<std::string> nota = [&] {
    std::vector<std::string> v;
    std::stringstream s(teste::Sqlite(
        Base(0), "SELECT NUMNF || ' ' || CHAVE_ACESSO FROM nota WHERE CANCELADA = 4"));
    for (std::string c; s >> c;) v.push_back(c);
    return v;
  }();
  ASSERT_EQ(nota.size(), 2u) << Log(0);
  EXPECT_EQ(nota[0], "1");  // the number the file moved to for the killed run
  const std::string& chave = nota[1];
  {
    Configurar(0);
    Retaguarda r(Caixa(0), Base(0));
    TEmissaoNFCe emissao(*r.Controlador, *r.Conf);
    FSim->Roteiro(R"({"NFeInutilizacao4": {"http_status": 500}})");
    try {
      emissao.fInutilizaNumero(chave, "Numero reservado e nao utilizado pelo caixa");
      ADD_FAILURE() << "inutilização sem resposta tomada por feita";
    } catch (const std::exception& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("nenhum número foi inutilizado. Tente de novo"), std::string::npos) << m;
    }
    FSim->Roteiro("{}");
    // Voided at the authority, then the run dies before the store hears of it.
    EXPECT_FALSE(
        emissao.fInutilizaNumero(chave, "Numero reservado e nao utilizado pelo caixa").empty());
  }
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = 1"), "a_inutilizar");
  const std::size_t antes = FSim->Requisicoes().size();
  Rodar(0, "503");
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT ESTADO FROM NFCE_LIVRO WHERE NNF = 1"), "inutilizado")
      << Log(0);
  EXPECT_EQ(teste::Sqlite(Base(0), "SELECT CANCELADA || '|' || length(PROTOCOLO_CANCELAMENTO) FROM "
                                   "nota WHERE CHAVE_ACESSO = '" +
                                       chave + "'"),
            "1|15");
  for (std::size_t i = antes; i < FSim->Requisicoes().size(); ++i)
    EXPECT_NE(FSim->Requisicoes()[i].Caminho(), "/ws/NFeInutilizacao4");
}

constexpr QuedaDoCaixa kSem = QuedaDoCaixa::Nenhuma;
constexpr QuedaDoCaixa kSincronizada = QuedaDoCaixa::Sincronizada;
constexpr QuedaDoCaixa kSemSincronia = QuedaDoCaixa::SemSincronia;
const PontoCaixas kPontos[] = {
    {"OnlineReservaSoNoLivro", "número reservado no livro", false, false, kSem, 0, false},
    {"OnlineReservaNoArquivo", "número reservado no arquivo", false, false, kSincronizada, 1,
     false},
    {"OnlineRegistrada", "venda registrada antes do envio", false, false, kSem, 0, false},
    {"OnlineRegistradaLojaSemSincronia", "venda registrada antes do envio", false, false,
     kSemSincronia, 0, true},
    {"OnlineConcluida", "emissão concluída", false, false, kSincronizada, 0, true},
    {"ContingenciaReservaSoNoLivro", "número reservado no livro", true, false, kSincronizada, 0,
     true},
    {"ContingenciaReservaNoArquivo", "número reservado no arquivo", true, false, kSem, 1, true},
    {"ContingenciaAntesDoCupom", "contingência registrada, antes da impressão", true, false,
     kSincronizada, 0, true},
    {"ContingenciaImpressaLojaSemSincronia", "emissão concluída", true, false, kSemSincronia, 0,
     true},
    {"JuntosReservaSoNoLivro", "número reservado no livro", false, true, kSem, 0, false},
    {"JuntosReservaNoArquivo", "número reservado no arquivo", false, true, kSincronizada, 1, false},
    {"JuntosRegistrada", "venda registrada antes do envio", false, true, kSem, 0, false}};

std::vector<CasoCaixas> Casos() {
  std::vector<CasoCaixas> casos;
  for (const PontoCaixas& p : kPontos) casos.push_back({p, false});
  for (const PontoCaixas& p : kPontos)
    if (p.tambemComum) casos.push_back({p, true});
  // Till 1 alone at the kill: the points on its own roads up to the send (the power-cut table
  // of nfce_falhas_test.cpp takes the twists from the send on).
  for (const Reposicao r :
       {Reposicao::CaixaIniApagado, Reposicao::BancoDeVolta, Reposicao::PastaDeVolta})
    for (const PontoCaixas& p : kPontos)
      if (!p.juntos && std::string_view(p.parada) != "emissão concluída" &&
          std::string_view(p.parada) != "contingência registrada, antes da impressão" &&
          std::string_view(p.nome).find("SemSincronia") == std::string_view::npos)
        casos.push_back({p, false, r});
  return casos;
}

INSTANTIATE_TEST_SUITE_P(Pontos, DoisCaixas, ::testing::ValuesIn(Casos()),
                         [](const ::testing::TestParamInfo<CasoCaixas>& i) {
                           return std::string(i.param.ponto.nome) +
                                  (i.param.pastaComum ? "NaPastaComum" : "") +
                                  NomeDaReposicao(i.param.reposicao);
                         });

}  // namespace
}  // namespace zelt::nfce
