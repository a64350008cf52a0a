// tests/e2e/nfce_concorrencia_test.cpp
// Issues that overlap: several copies of the real nfce program ("nfce E 1 VENDA<n>.DBF"), each
// for a sale of its own, started together or a few milliseconds apart over one program folder
// and one Gorvel data folder, against the authority simulator. The folder has one Retorno.ini,
// one Ultimavenda.ini and one settings file, so its runs take turns: each holds the folder
// from its start until its answer is written, and the others wait. Judged from outside: the
// store (the sqlite3 command), the simulator's request log, the numbering file, the log (one
// run at a time), and every Retorno.ini seen while they ran (Python's configparser), each one
// run's whole answer.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "e2e/nfce_processo.hpp"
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

std::vector<std::string> ColunasConcorrencia(const std::string& linha) {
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
    teste::GravarConfiguracaoNfce(*FPasta, {{"DANFE", "TipoDANFCE", "1"},
                                            {"PosPrinter", "Porta", (FPasta / "cupom.txt").string()},
                                            {"Alias", "pathgorvel", Gorvel().string()}});
    teste::GravarArquivo(FPasta / "roteiro", "");
  }

  // One nfce per item table, all running at once (each started intervalo after the one
  // before); returns when all have ended, failing for any that did not end well, with every
  // distinct Retorno.ini read while they ran.
  std::vector<std::string> RodarJuntos(const std::vector<std::string>& tabelas,
                                       std::chrono::milliseconds intervalo) {
    ::setenv("NFCE_HOME", (*FPasta).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZELT_UI_ROTEIRO", (FPasta / "roteiro").c_str(), 1);
    ::setenv("ZELT_UI_TRANSCRICAO", (FPasta / "transcricao").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FPasta / "xdg").c_str(), 1);
    ::setenv("CUPS_SERVER", (FPasta / "sem-cups.sock").c_str(), 1);
    const auto [variavelDoAcerto, saidaDoAcerto] = teste::SaidaDoAcerto(*FPasta);
    ::setenv(variavelDoAcerto.c_str(), saidaDoAcerto.c_str(), 1);
    std::vector<std::unique_ptr<teste::ProcessoFilho>> processos;
    std::vector<std::string> vistos;
    // What the sales system would read, whenever it looked; the last round's answer aside.
    std::error_code ec;
    const std::string anterior =
        fs::exists(FPasta / kArquivoRetorno, ec) ? teste::LerArquivo(FPasta / kArquivoRetorno) : "";
    const auto olhar = [&] {
      // Opened, not merely seen: the next run may remove it between a look and a read, and a
      // file that is gone is no answer the sales system could read.
      std::ifstream f(FPasta / kArquivoRetorno, std::ios::binary);
      if (!f) return;
      const std::string texto{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      if (texto != anterior && std::find(vistos.begin(), vistos.end(), texto) == vistos.end())
        vistos.push_back(texto);
    };
    for (const std::string& t : tabelas) {
      processos.push_back(std::make_unique<teste::ProcessoFilho>(
          std::vector<std::string>{ZELT_NFCE_EXE, "E", "1", t}, FPasta / ("saida-" + t + ".txt")));
      if (intervalo.count() > 0) std::this_thread::sleep_for(intervalo);
    }
    for (const char* v : {"NFCE_HOME", "ZELT_UI_ROTEIRO", "ZELT_UI_TRANSCRICAO", "XDG_DATA_HOME", "CUPS_SERVER",
                          kVariavelSaidaDoAcerto})
      ::unsetenv(v);
    const auto algumVivo = [&] {
      return std::any_of(processos.begin(), processos.end(), [](const auto& p) { return p->Vivo(); });
    };
    // A bound for runs that hang, not a measure of anything.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (algumVivo() && std::chrono::steady_clock::now() < limite) {
      olhar();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    olhar();
    for (std::size_t i = 0; i < processos.size(); ++i) {
      EXPECT_FALSE(processos[i]->Vivo()) << tabelas[i] << " não terminou:\n" << processos[i]->Saida();
      EXPECT_EQ(processos[i]->Parar(), 0) << tabelas[i] << ":\n" << processos[i]->Saida();
    }
    // What the runs left after their answers, in a settlement of its own, ends too.
    EXPECT_EQ(teste::EsperarAcerto(*FPasta), "");
    return vistos;
  }

  fs::path Gorvel() const { return FPasta / "gorvel"; }
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }

  teste::PastaDescartavel FPasta{"zelt_e2e_concorrencia"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
};

// Rounds over the same shop, so the numbers run on from one round into the next: the runs of
// a round take turns (the log shows one whole run after the other), every sale is authorized
// once under a number of its own, the numbers follow one another from where the last round
// stopped, every Retorno.ini written is one run's whole answer, and at the end Retorno.ini and
// Ultimavenda.ini name the last run's sale.
TEST_F(Concorrencia, ExecucoesNaMesmaPastaUmaDeCadaVez) {
  using std::chrono::milliseconds;
  struct Rodada {
    const char* nome;
    int vendas;
    milliseconds intervalo;
  };
  const Rodada rodadas[] = {
      {"oito juntas", 8, milliseconds(0)},
      {"quatro a poucos milissegundos uma da outra", 4, milliseconds(4)},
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

    const std::vector<std::string> retornos = RodarJuntos(tabelas, r.intervalo);
    EXPECT_EQ(teste::LerArquivo(FPasta / "transcricao"), "");  // no box came up

    // The store: each sale once, authorized, under the number its key carries; the numbers
    // of the round one after the other.
    std::set<int> numeros;
    std::map<std::string, std::string> chaves;  // key -> sale
    for (const std::string& venda : vendas) {
      SCOPED_TRACE("venda " + venda);
      const std::string registro = teste::Sqlite(
          Base(), "SELECT NUMNF, OFF_LINE, CANCELADA, length(PROTOCOLO_EMISSAO), CHAVE_ACESSO "
                  "FROM nota WHERE trim(NUMERO) = '" + venda + "'");
      const std::vector<std::string> c = ColunasConcorrencia(registro);
      ASSERT_EQ(c.size(), 5u) << registro;  // one row, and only one
      EXPECT_EQ(c[1] + "|" + c[2] + "|" + c[3], "0|0|15") << registro;
      ASSERT_EQ(c[4].size(), 44u) << registro;
      EXPECT_EQ(std::stoi(c[4].substr(25, 9)), std::stoi(c[0])) << registro;
      numeros.insert(std::stoi(c[0]));
      chaves[c[4]] = venda;
    }
    std::set<int> esperados;
    for (int n = ultima + 1; n <= ultima + r.vendas; ++n) esperados.insert(n);
    EXPECT_EQ(numeros, esperados);
    ultima += r.vendas;
    EXPECT_EQ(TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero"),
              std::to_string(ultima));

    // The authority: one authorization request per sale, each authorized.
    const std::vector<teste::RequisicaoRegistrada> todas = FSim->Requisicoes();
    std::map<std::string, int> autorizadas;  // key -> authorizations
    int envios = 0;
    for (std::size_t i = recebidas; i < todas.size(); ++i) {
      if (todas[i].Caminho() != "/ws/NFeAutorizacao4") continue;
      ++envios;
      const std::string& resumo = todas[i].Resumo;
      EXPECT_NE(resumo.find("<cStat>100</cStat>"), std::string::npos) << resumo;
      for (const auto& [chave, venda] : chaves)
        if (resumo.find("<chNFe>" + chave + "</chNFe>") != std::string::npos) ++autorizadas[chave];
    }
    EXPECT_EQ(envios, r.vendas);
    for (const auto& [chave, venda] : chaves) EXPECT_EQ(autorizadas[chave], 1) << venda << " " << chave;

    // The log: the runs one after the other, each whole (its lines together, from its
    // separator to "Sistema finalizado"), each with one sale.
    std::vector<std::string> ordem;                                    // runs, in log order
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
        const std::string execucao = l.substr(abre + 4, fecha - abre - 4);
        if (ordem.empty() || ordem.back() != execucao) ordem.push_back(execucao);
        porExecucao[execucao].push_back(l.substr(fecha + 2));
      }
    }
    EXPECT_EQ(ordem.size(), static_cast<std::size_t>(r.vendas)) << teste::LerArquivo(FPasta / kArquivoLog);
    EXPECT_EQ(porExecucao.size(), static_cast<std::size_t>(r.vendas));
    std::string chaveDaUltima;
    for (const std::string& execucao : ordem) {
      SCOPED_TRACE("execução " + execucao);
      const std::vector<std::string>& linhas = porExecucao[execucao];
      EXPECT_EQ(linhas.back(), "Sistema finalizado");
      EXPECT_EQ(std::count(linhas.begin(), linhas.end(), "Sistema finalizado"), 1);
      int sucessos = 0;
      for (const std::string& l : linhas)
        if (l.rfind("Operação efetuada com sucesso![", 0) == 0) {
          ++sucessos;
          chaveDaUltima = l.substr(l.find('[') + 1, 44);
        }
      EXPECT_EQ(sucessos, 1);
    }
    EXPECT_EQ(chaves.count(chaveDaUltima), 1u) << chaveDaUltima;

    // Every Retorno.ini the sales system could have read is one run's whole answer, as its INI
    // reader takes it; none is read twice for two runs.
    std::set<std::string> respondidas;
    for (const std::string& texto : retornos) {
      teste::GravarArquivo(FPasta / "retorno-lido.ini", texto);
      const teste::RetornoLido lido = teste::LerRetorno(FPasta / "retorno-lido.ini");
      EXPECT_EQ(lido.Chaves, "ChaveXML,Mensagem,Resultado") << texto;
      EXPECT_EQ(lido.Resultado, "true") << texto;
      EXPECT_EQ(lido.Mensagem, "Operação efetuada com sucesso!") << texto;
      EXPECT_EQ(chaves.count(lido.Chave), 1u) << texto;
      EXPECT_TRUE(respondidas.insert(lido.Chave).second) << texto;
    }
    EXPECT_FALSE(retornos.empty());

    // What stays in the folder is the last run's: its Retorno.ini and Ultimavenda.ini.
    EXPECT_EQ(teste::LerRetorno(FPasta / kArquivoRetorno).Chave, chaveDaUltima);
    EXPECT_EQ(TZeltIniFile(FPasta / kArquivoUltimaVenda).ReadString("NFCe", "NomeArqXml"),
              chaveDaUltima + "-nfe.xml");
  }
}

}  // namespace
}  // namespace zelt::nfce
