// tests/e2e/nfce_concorrencia_test.cpp
// Issues that overlap: several copies of the real nfce program ("nfce E 1 VENDA<n>.DBF"), each
// for a sale of its own, started together or a few milliseconds apart over one program folder
// and one Gorvel data folder, against the authority simulator. They share the numbering file,
// the store, the log, the settings file, and the one Retorno.ini, which the sales system reads
// after each run of its own and which overlapping runs therefore overwrite: each run is judged
// instead by what stays, the store (the sqlite3 command), the simulator's request log and the
// numbering file.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/numeracao.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/processo_filho.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::ItemVenda;
using teste::PagamentoVenda;
using teste::SistemaVendas;

std::vector<std::string> Colunas(const std::string& linha) {
  std::vector<std::string> v;
  std::stringstream s(linha);
  for (std::string c; std::getline(s, c, '|');) v.push_back(c);
  return v;
}

// A shop whose program folder points at a simulator of its own; the receipt goes to a file.
class Concorrencia : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::SemProxyNoAmbiente();
    teste::OpcoesSimulador o;
    o.Schemas = "PL_009_V4";
    FSim = std::make_unique<teste::SimuladorAutoridade>(o);
    teste::PrepararPastaNfce(*FPasta, FSim->Url("/ws/"));
    fs::create_directories(Gorvel());
    // A time-out beyond the answer a round holds back (below).
    teste::GravarConfiguracaoNfce(*FPasta, {{"DANFE", "TipoDANFCE", "1"},
                                            {"PosPrinter", "Porta", (FPasta / "cupom.txt").string()},
                                            {"Alias", "pathgorvel", Gorvel().string()},
                                            {"WebService", "TimeOut", "60000"}});
    teste::GravarArquivo(FPasta / "roteiro", "");
  }

  // One nfce per item table, all running at once (each started intervalo after the one
  // before); returns when all have ended, failing for any that did not end well. With
  // primeiraRetida, the first run has its number before the others start, and the authority
  // holds its status answer back a while, so that it ends after them.
  void RodarJuntos(const std::vector<std::string>& tabelas, std::chrono::milliseconds intervalo,
                   bool primeiraRetida) {
    if (primeiraRetida) FSim->Roteiro(R"({"NFeStatusServico4": [{"delay": 8}]})");
    const std::size_t recebidas = FSim->Requisicoes().size();
    ::setenv("NFCE_HOME", (*FPasta).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZELT_UI_ROTEIRO", (FPasta / "roteiro").c_str(), 1);
    ::setenv("ZELT_UI_TRANSCRICAO", (FPasta / "transcricao").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FPasta / "xdg").c_str(), 1);
    ::setenv("CUPS_SERVER", (FPasta / "sem-cups.sock").c_str(), 1);
    // Bounds for runs that hang, not a measure of anything.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    std::vector<std::unique_ptr<teste::ProcessoFilho>> processos;
    for (const std::string& t : tabelas) {
      processos.push_back(std::make_unique<teste::ProcessoFilho>(
          std::vector<std::string>{ZELT_NFCE_EXE, "E", "1", t}, FPasta / ("saida-" + t + ".txt")));
      if (primeiraRetida && processos.size() == 1) {
        // The status request comes after the number is taken.
        const auto pediuStatus = [&] {
          const auto r = FSim->Requisicoes();
          return std::any_of(r.begin() + static_cast<std::ptrdiff_t>(recebidas), r.end(),
                             [](const auto& q) { return q.Caminho() == "/ws/NFeStatusServico4"; });
        };
        while (!pediuStatus() && processos[0]->Vivo() && std::chrono::steady_clock::now() < limite)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(pediuStatus()) << processos[0]->Saida();
      }
      if (intervalo.count() > 0) std::this_thread::sleep_for(intervalo);
    }
    for (const char* v : {"NFCE_HOME", "ZELT_UI_ROTEIRO", "ZELT_UI_TRANSCRICAO", "XDG_DATA_HOME", "CUPS_SERVER"})
      ::unsetenv(v);
    const auto algumVivo = [&] {
      return std::any_of(processos.begin(), processos.end(), [](const auto& p) { return p->Vivo(); });
    };
    while (algumVivo() && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (std::size_t i = 0; i < processos.size(); ++i) {
      EXPECT_FALSE(processos[i]->Vivo()) << tabelas[i] << " não terminou:\n" << processos[i]->Saida();
      EXPECT_EQ(processos[i]->Parar(), 0) << tabelas[i] << ":\n" << processos[i]->Saida();
    }
    FSim->Roteiro("{}");
  }

  fs::path Gorvel() const { return FPasta / "gorvel"; }
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }

  teste::PastaDescartavel FPasta{"zelt_e2e_concorrencia"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
};

// Rounds over the same shop, so the numbers run on from one round into the next: every sale
// is authorized once under a number of its own, the numbers of a round follow one another
// from where the last round stopped, and the numbering file ends at the highest.
TEST_F(Concorrencia, EmissoesSobrepostasNumeramEmSequencia) {
  using std::chrono::milliseconds;
  struct Rodada {
    const char* nome;
    int vendas;
    milliseconds intervalo;
    bool primeiraRetida;  // the run with the lowest number ends last
  };
  const Rodada rodadas[] = {
      {"quatro juntas", 4, milliseconds(0), false},
      {"oito juntas", 8, milliseconds(0), false},
      {"oito a poucos milissegundos uma da outra", 8, milliseconds(4), false},
      {"a primeira termina depois das outras três", 4, milliseconds(0), true},
  };
  int ultima = 0;    // the last NFC-e number issued
  int pedido = 6000;  // the sales system's sale numbers
  for (const Rodada& r : rodadas) {
    SCOPED_TRACE(r.nome);
    // Each sale its own item table; their payments all in the one FORPAG.
    std::vector<std::string> tabelas, vendas;
    std::vector<PagamentoVenda> pagamentos;
    for (int i = 1; i <= r.vendas; ++i) {
      ItemVenda item;
      item.Numero = std::to_string(++pedido);
      item.PrUnit = std::to_string(10 + i) + ".00";
      tabelas.push_back("VENDA" + std::to_string(i) + ".DBF");
      vendas.push_back(item.Numero);
      teste::GravarItens(Gorvel() / tabelas.back(), SistemaVendas::Gorvel, {item});
      pagamentos.push_back({item.Numero, "CD", item.PrUnit});
    }
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, pagamentos);
    const std::size_t recebidas = FSim->Requisicoes().size();
    const std::size_t linhasDoLog = teste::LinhasDoLog(FPasta / kArquivoLog).size();

    RodarJuntos(tabelas, r.intervalo, r.primeiraRetida);
    EXPECT_EQ(teste::LerArquivo(FPasta / "transcricao"), "");  // no box came up

    // The store: each sale once, authorized, under the number its key carries; the numbers
    // of the round one after the other.
    std::set<int> numeros;
    std::map<std::string, std::string> chaves;  // sale -> key
    for (const std::string& venda : vendas) {
      SCOPED_TRACE("venda " + venda);
      const std::string registro = teste::Sqlite(
          Base(), "SELECT NUMNF, OFF_LINE, CANCELADA, length(PROTOCOLO_EMISSAO), CHAVE_ACESSO "
                  "FROM nota WHERE trim(NUMERO) = '" + venda + "'");
      const std::vector<std::string> c = Colunas(registro);
      ASSERT_EQ(c.size(), 5u) << registro;  // one row, and only one
      EXPECT_EQ(c[1] + "|" + c[2] + "|" + c[3], "0|0|15") << registro;
      ASSERT_EQ(c[4].size(), 44u) << registro;
      EXPECT_EQ(std::stoi(c[4].substr(25, 9)), std::stoi(c[0])) << registro;
      numeros.insert(std::stoi(c[0]));
      chaves[venda] = c[4];
    }
    std::set<int> esperados;
    for (int n = ultima + 1; n <= ultima + r.vendas; ++n) esperados.insert(n);
    EXPECT_EQ(numeros, esperados);
    ultima += r.vendas;
    EXPECT_EQ(TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero"),
              std::to_string(ultima));

    // The authority: one authorization request per sale, each authorized, none refused as a
    // duplicate.
    const std::vector<teste::RequisicaoRegistrada> todas = FSim->Requisicoes();
    std::map<std::string, int> autorizadas;  // key -> authorizations
    int envios = 0;
    for (std::size_t i = recebidas; i < todas.size(); ++i) {
      if (todas[i].Caminho() != "/ws/NFeAutorizacao4") continue;
      ++envios;
      const std::string& resumo = todas[i].Resumo;
      EXPECT_EQ(resumo.find("<cStat>539</cStat>"), std::string::npos) << resumo;
      EXPECT_EQ(resumo.find("<cStat>204</cStat>"), std::string::npos) << resumo;
      for (const auto& [venda, chave] : chaves)
        if (resumo.find("<chNFe>" + chave + "</chNFe>") != std::string::npos &&
            resumo.find("<cStat>100</cStat>") != std::string::npos)
          ++autorizadas[chave];
    }
    EXPECT_EQ(envios, r.vendas);
    for (const auto& [venda, chave] : chaves) EXPECT_EQ(autorizadas[chave], 1) << venda << " " << chave;

    // The log, appended to by every run, lost no run's outcome.
    const std::vector<std::string> log = teste::LinhasDoLog(FPasta / kArquivoLog);
    const std::vector<std::string> daRodada(log.begin() + static_cast<std::ptrdiff_t>(linhasDoLog), log.end());
    for (const auto& [venda, chave] : chaves)
      EXPECT_EQ(std::count(daRodada.begin(), daRodada.end(), "Operação efetuada com sucesso![" + chave + "]"), 1)
          << venda;
    EXPECT_EQ(std::count(daRodada.begin(), daRodada.end(), "Sistema finalizado"), r.vendas);
    // Interleaved as they are, each line tells its run: every run ends once, with one sale.
    std::map<std::string, std::vector<std::string>> porExecucao;
    {
      const std::string texto = teste::LerArquivo(FPasta / kArquivoLog);
      std::size_t linha = 0;
      for (std::size_t pos = 0; pos < texto.size(); ++linha) {
        const std::size_t fim = texto.find("\r\n", pos);
        const std::string l = texto.substr(pos, fim - pos);
        pos = fim == std::string::npos ? texto.size() : fim + 2;
        if (linha < linhasDoLog || l.find('*') != std::string::npos) continue;
        const std::size_t abre = l.find(" - ["), fecha = l.find("] ", abre);
        ASSERT_TRUE(abre == 19 && fecha != std::string::npos) << l;
        porExecucao[l.substr(abre + 4, fecha - abre - 4)].push_back(l.substr(fecha + 2));
      }
    }
    EXPECT_EQ(porExecucao.size(), static_cast<std::size_t>(r.vendas));
    for (const auto& [execucao, linhas] : porExecucao) {
      SCOPED_TRACE("execução " + execucao);
      EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Sistema finalizado"), 1);
      EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                              [](const std::string& l) { return l.rfind("Operação efetuada com sucesso![", 0) == 0; }),
                1);
    }

    // Retorno.ini and Ultimavenda.ini, one of each for the whole folder, hold a whole answer of
    // one of the runs (the last to end).
    TZeltIniFile retorno;
    retorno.SetText(teste::LerArquivo(FPasta / kArquivoRetorno));
    EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "true");
    const std::string chaveRetorno = retorno.ReadString("Retorno", "ChaveXML");
    const std::string ultimaVenda =
        TZeltIniFile(FPasta / kArquivoUltimaVenda).ReadString("NFCe", "NomeArqXml");
    const auto daRodadaChave = [&](const std::string& chave) {
      return std::any_of(chaves.begin(), chaves.end(), [&](const auto& v) { return v.second == chave; });
    };
    EXPECT_TRUE(daRodadaChave(chaveRetorno)) << chaveRetorno;
    EXPECT_TRUE(ultimaVenda.size() > 8 && daRodadaChave(ultimaVenda.substr(0, ultimaVenda.size() - 8)))
        << ultimaVenda;
  }
}

}  // namespace
}  // namespace zelt::nfce
