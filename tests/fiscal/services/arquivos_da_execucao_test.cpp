// tests/fiscal/services/arquivos_da_execucao_test.cpp
// The request and answer files of the service calls within one run, over HTTPS against the
// authority simulator: calls named by the same second each keep their own pair (the later
// ones numbered after the time stamp), and a new run names its first call's files as always.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoio_tabela.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/nfe_consulta_cadastro.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/web_services.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using teste::TComponenteDeTeste;

constexpr const char* kSegundo = "20240506102030";  // the test clock's, which does not move

// A component on the simulator whose every call falls in the same second, the registry lookup
// in the address table too, the downloaded documents kept apart from the saved calls.
void Preparar(TComponenteDeTeste& c, const teste::SimuladorAutoridade& sim) {
  teste::PrepararHttps(c, sim.Url("/ws/"));
  TConfiguracoesNFe& conf = c.NFe.Configuracoes();
  std::string tabela = teste::TabelaDeServicos(sim.Url("/ws/"));
  const std::string secao = "[NFe_SP_H]\r\n";
  tabela.insert(tabela.find(secao) + secao.size(),
                "NfeConsultaCadastro_4.00=" + sim.Url("/ws/") + "CadConsultaCadastro4\r\n");
  conf.WebServices().SetParamsTexto(tabela);
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFe);
  conf.Geral().SetSalvar(true);
  conf.WebServices().SetSalvar(false);
  conf.Arquivos().DownloadDFe().PathDownload = (c.Pasta / "down").string();
  c.NFe.SetRelogio(c.Relogio);
}

// The names n calls of one kind leave in one second: the first pair as always, then numbered.
void Pares(std::vector<std::string>& nomes, int n, const std::string& pedido, const std::string& resposta) {
  for (int i = 1; i <= n; ++i) {
    const std::string p = i == 1 ? std::string(kSegundo) : std::string(kSegundo) + "-" + std::to_string(i);
    nomes.push_back(p + "-" + pedido + ".xml");
    nomes.push_back(p + "-" + resposta + ".xml");
  }
}

TEST(ArquivosDaExecucaoHttps, ChamadasNoMesmoSegundoGuardamCadaPar) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";
  teste::SimuladorAutoridade sim(opcoes);
  TComponenteDeTeste c;
  Preparar(c, sim);
  TWebServices& ws = c.NFe.WebServices();

  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ws.StatusServico().Executar()) << ws.StatusServico().Msg;
  for (int i = 0; i < 4; ++i) {
    TNFeConsultaCadastro& cad = ws.ConsultaCadastro();
    cad.SetUF("SP");
    cad.SetCNPJ("12345678000195");
    EXPECT_TRUE(cad.Executar()) << cad.Msg;
  }
  for (int i = 0; i < 6; ++i) {
    TDistribuicaoDFe& d = ws.DistribuicaoDFe();
    d.cUFAutor = 35;
    d.CNPJCPF = "12345678000195";
    d.ultNSU = "0";
    EXPECT_TRUE(d.Executar()) << d.Msg;
  }
  ASSERT_EQ(sim.Requisicoes().size(), 13u);

  // Each pair is what one call sent and got: the requests the official schemas take, the
  // answers their own.
  struct Tipo {
    int chamadas;
    const char *pedido, *schemaPedido, *resposta, *schemaResposta;
  };
  std::vector<std::string> esperados;
  for (const Tipo& t : {Tipo{3, "ped-sta", "consStatServ_v4.00.xsd", "sta", "retConsStatServ_v4.00.xsd"},
                        Tipo{4, "ped-cad", "consCad_v2.00.xsd", "cad", "retConsCad_v2.00.xsd"},
                        Tipo{6, "con-dist-dfe", "distDFeInt_v1.01.xsd", "dist-dfe", "retDistDFeInt_v1.01.xsd"}}) {
    SCOPED_TRACE(t.resposta);
    std::vector<std::string> nomes;
    Pares(nomes, t.chamadas, t.pedido, t.resposta);
    std::vector<std::pair<std::string, std::string>> pedidos, respostas;
    for (std::size_t i = 0; i < nomes.size(); ++i)
      (i % 2 == 0 ? pedidos : respostas).emplace_back(nomes[i], teste::LerArquivo(c.Salvos() / nomes[i]));
    for (const auto& [nome, erros] : teste::ErrosDoXmllintPorDocumento(pedidos, teste::Schema("PL_009_V4", t.schemaPedido)))
      EXPECT_EQ(erros, "") << nome;
    for (const auto& [nome, erros] :
         teste::ErrosDoXmllintPorDocumento(respostas, teste::Schema("PL_009_V4", t.schemaResposta)))
      EXPECT_EQ(erros, "") << nome;
    esperados.insert(esperados.end(), nomes.begin(), nomes.end());
  }
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(c.ArquivosSalvos(), esperados);

  // Another run (another component) writing to the same folder names its first call's files
  // as the first run did: the numbering never outlives the run.
  TComponenteDeTeste outra;
  Preparar(outra, sim);
  outra.NFe.Configuracoes().Arquivos().SetPathSalvar(c.Salvos().string());
  EXPECT_TRUE(outra.NFe.WebServices().StatusServico().Executar());
  EXPECT_EQ(c.ArquivosSalvos(), esperados);
}

}  // namespace
}  // namespace zelt
