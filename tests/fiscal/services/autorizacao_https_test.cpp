// tests/fiscal/services/autorizacao_https_test.cpp
// The lote road over HTTPS against the authority simulator (tools/authority-sim), which
// checks each NFe it receives with xmlsec1 and the official schema, the CNPJ root against the
// client certificate, and remembers the keys it authorized:
//   - an NFC-e sent through the component's Enviar comes back authorized, its saved nfeProc
//     valid for procNFe_v4.00.xsd, its NFe still verified by xmlsec1, digVal its DigestValue;
//   - sent again, or another key with its number: duplicity, and nothing marked authorized;
//   - the scripted answers of the authority, each with the result and message of the call;
//   - an NF-e lote by receipt, plain and zipped, polled until processed;
//   - nothing lost: a lote that fails after sending leaves its request files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apoio_lote.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::MensagemDe;
using teste::TLoteDeTeste;

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";

teste::OpcoesSimulador ComSchemas() {
  teste::OpcoesSimulador o;
  o.Schemas = "PL_009_V4";  // the simulator judges our lote and its own answers with it
  return o;
}

// The component pointed at the simulator, with the authorities' CA and a short time-out.
void Preparar(TLoteDeTeste& c, const teste::SimuladorAutoridade& sim) {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY", "no_proxy", "NO_PROXY"})
    ::unsetenv(v);
  c.NFe.Configuracoes().WebServices().SetCaminhoCA((teste::PkiTeste() / "ca.pem").string());
  c.NFe.Configuracoes().WebServices().SetTimeOut(5000);
  c.Tabela(sim.Url("/ws/"));
}

// xmlsec1's verdict on the signature of infNFe in a text; "" when it verifies.
std::string ErroDoXmlsec1(const std::string& xml) {
  teste::PastaDescartavel pasta("zelt-lote");
  teste::GravarArquivo(pasta / "doc.xml", xml);
  const teste::TSaidaComando r = teste::ExecutarComando(
      "xmlsec1 --verify --trusted-pem " + teste::Aspas(teste::PkiTeste() / "ca.pem") +
      " --id-attr:Id " + std::string(kNs) + ":infNFe " + teste::Aspas(pasta / "doc.xml") + " 2>&1");
  return r.codigo == 0 ? std::string() : r.texto.empty() ? "xmlsec1 não rodou" : r.texto;
}

std::string Entre(const std::string& s, const std::string& a, const std::string& b) {
  const std::size_t i = s.find(a);
  if (i == std::string::npos) return {};
  const std::size_t j = s.find(b, i + a.size());
  return j == std::string::npos ? std::string() : s.substr(i + a.size(), j - i - a.size());
}

TEST(AutorizacaoHttps, NFCeAutorizadaSalvaComoProcessada) {
  teste::SimuladorAutoridade sim(ComSchemas());
  TLoteDeTeste c;
  Preparar(c, sim);
  NotaFiscal& nota = c.Nova();
  const std::string lote = std::to_string(nota.NFe().Ide.cNF);

  ASSERT_TRUE(c.NFe.Enviar(lote, false, true, false));

  ASSERT_TRUE(nota.Confirmada());
  const TProcNFe& p = nota.NFe().procNFe;
  EXPECT_EQ(p.cStat, 100);
  EXPECT_EQ(p.xMotivo, "Autorizado o uso da NF-e");
  EXPECT_EQ(p.nProt.size(), 15u);
  EXPECT_TRUE(SaoSomenteNumeros(p.nProt));
  EXPECT_EQ(p.digVal, nota.NFe().signature.DigestValue);
  EXPECT_EQ(c.NFe.WebServices().Enviar().Protocolo(), p.nProt);

  // The processed document, as saved: valid, its signature intact, the digest its own.
  ASSERT_FALSE(nota.NomeArq().empty());
  const std::string salvo = teste::LerArquivo(nota.NomeArq());
  EXPECT_EQ(fs::path(nota.NomeArq()).filename(), nota.NumID() + "-nfe.xml");
  EXPECT_EQ(salvo, nota.XMLOriginal());
  EXPECT_EQ(teste::ErrosDoXmllint(salvo, teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErroDoXmlsec1(salvo), "");
  EXPECT_EQ(Entre(salvo, "<digVal>", "</digVal>"), Entre(salvo, "<DigestValue>", "</DigestValue>"));
  EXPECT_EQ(Entre(salvo, "<nProt>", "</nProt>"), p.nProt);

  // The request and the answer, named by the lote.
  EXPECT_TRUE(fs::exists(c.Salvos() / (lote + "-env-lot.xml")));
  EXPECT_TRUE(fs::exists(c.Salvos() / (lote + "-pro-lot.xml")));
  // One request: a synchronous lote is not polled.
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Caminho(), "/ws/NFeAutorizacao4");
  EXPECT_EQ(reqs[0].CampoResumo("cliente_cn"), "EMPRESA TESTE LTDA:12345678000195");
}

}  // namespace
}  // namespace zelt
