// tests/fiscal/services/enderecos_publicados_test.cpp
// The built-in service-address table held against three published address lists
// (fixtures/enderecos): every address two of the lists agree on is what the component resolves
// through its own lookup (section name, "Usar", version keys, the QR-version-2 pages), and the
// 4.00 SOAP addresses the table holds are https addresses that parse.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/recursos.hpp"
#include "platform/core/text.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

struct Linha {
  std::string secao, chave;
  std::string listas[3];
};

std::vector<Linha> Publicados() {
  const std::filesystem::path csv =
      std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures/enderecos/enderecos_publicados.csv";
  std::vector<Linha> linhas;
  bool cabecalho = true;
  for (const std::string& bruta : Dividir(LerArquivo(csv.string()), '\n')) {
    const std::string texto = Trim(bruta);
    if (texto.empty()) continue;
    if (cabecalho) {
      EXPECT_EQ(texto, "secao,chave,lista_a,lista_b,lista_c");
      cabecalho = false;
      continue;
    }
    const std::vector<std::string> c = Dividir(texto, ',');
    if (c.size() != 5) {
      ADD_FAILURE() << "linha com " << c.size() << " campos: " << texto;
      continue;
    }
    linhas.push_back({c[0], c[1], {c[2], c[3], c[4]}});
  }
  return linhas;
}

// The lists differ in letter case, scheme, "?wsdl" and a trailing "?"; the QR builder puts
// "?p=" after any base without it, so a base with and without it gives the same text.
std::string Normalizado(std::string url) {
  url = Minusculas(Trim(url));
  for (const char* esquema : {"https://", "http://"})
    if (ComecaCom(url, esquema)) url.erase(0, std::string(esquema).size());
  for (const char* fim : {"?wsdl", "?p=", "?"})
    if (TerminaCom(url, fim)) url.erase(url.size() - std::string(fim).size());
  return url;
}

// The address two of the lists share (normalised), empty when no two agree.
std::string Acordado(const Linha& l) {
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (!l.listas[i].empty() && Normalizado(l.listas[i]) == Normalizado(l.listas[j]))
        return Normalizado(l.listas[i]);
  return {};
}

bool Placeholder(const std::string& url) { return url.find(".invalid/") != std::string::npos; }

class EnderecosPublicados : public ::testing::Test {
 protected:
  void SetUp() override {
    TConfiguracoesNFe& c = FNFe.Configuracoes();
    c.Arquivos().SetPathSchemas(std::string(ZELT_SOURCE_DIR) + "/schemas/PL_009_V4");
    c.Arquivos().SetIniServicos((FPasta / "nao-existe.ini").string());  // the built-in table
    c.Geral().SetVersaoDF(TpcnVersaoDF::ve400);
    c.Geral().SetVersaoQRCode(TpcnVersaoQrCode::veqr200);
    c.Geral().SetIdCSC("1");
    c.Geral().SetCSC("CSC-DE-TESTE");
  }

  // What the component resolves for a row: a service key through the table lookup the services
  // use (model, state or authority, environment, service name, the key's version); the QR and
  // consultation pages through the QR builders at QR version 2 for a 4.00 document. Empty when
  // the lookup finds no address (erro then holds its message, if it raised).
  std::string Resolver(const Linha& l, std::string& erro) {
    erro.clear();
    const std::size_t a = l.secao.find('_');
    const std::size_t b = l.secao.rfind('_');
    const std::string modelo = l.secao.substr(0, a);
    const std::string uf = l.secao.substr(a + 1, b - a - 1);
    const TpcnTipoAmbiente amb =
        l.secao.substr(b + 1) == "P" ? TpcnTipoAmbiente::taProducao : TpcnTipoAmbiente::taHomologacao;
    try {
      if (l.chave == "URL-QRCode") {
        const std::string texto = FNFe.GetURLQRCode(CodigoIBGEDaUF(uf), amb, kChave, "",
                                                    TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30),
                                                    Currency::FromUnits(105000), Currency(), "", 4.00);
        const std::size_t p = texto.find(kChave);
        EXPECT_NE(p, std::string::npos) << texto;
        return texto.substr(0, p);
      }
      if (l.chave == "URL-ConsultaNFCe")
        return FNFe.GetURLConsultaNFCe(CodigoIBGEDaUF(uf), amb, 4.00);
      const std::size_t sep = l.chave.rfind('_');
      double versao = LerDoubleDef(l.chave.substr(sep + 1), 0);
      std::string url;
      FNFe.LerServicoDeParams(modelo, uf, amb, l.chave.substr(0, sep), versao, url);
      return url;
    } catch (const EZeltDFeException& e) {
      erro = e.what();
      return {};
    }
  }

  static constexpr const char* kChave = "35240512345678000195650010000001231482135794";
  teste::PastaDescartavel FPasta{"zelt_enderecos"};
  TZeltNFe FNFe;
};

// Entries the lists agree on that the component never looks up where the lists put them: the
// registry and the inutilização always go to the state's own authority, never to a contingency
// authorizer, and the table's contingency sections keep the services the table's rules give
// them. Each stays unresolvable, so this list cannot go stale.
struct NaoConsultado {
  const char* secao;
  const char* chave;
};
constexpr NaoConsultado kNaoConsultados[] = {
    {"NFe_SVC-RS_P", "NfeConsultaCadastro_4.00"},
    {"NFe_SVC-RS_H", "NfeInutilizacao_4.00"},
};

TEST_F(EnderecosPublicados, TabelaEmbutidaConfereComAsListas) {
  std::size_t conferidas = 0, semNenhumaLista = 0;
  for (const Linha& l : Publicados()) {
    SCOPED_TRACE(l.secao + " " + l.chave);
    std::string erro;
    const std::string url = Resolver(l, erro);
    const std::string acordado = Acordado(l);

    bool naoConsultado = false;
    for (const NaoConsultado& n : kNaoConsultados)
      naoConsultado = naoConsultado || (l.secao == n.secao && l.chave == n.chave);
    if (naoConsultado) {
      EXPECT_FALSE(acordado.empty());
      EXPECT_EQ(url, "") << "now resolvable: hold it against the lists";
      continue;
    }

    if (!acordado.empty()) {
      ++conferidas;
      EXPECT_EQ(Normalizado(url), acordado) << url << erro;
    } else if (l.listas[0].empty() && l.listas[1].empty() && l.listas[2].empty()) {
      // An address no list gives is never one the table made up.
      ++semNenhumaLista;
      EXPECT_FALSE(Placeholder(url)) << url;
    }
  }
  EXPECT_EQ(conferidas, 868u);  // 870 rows where two lists agree, less the two above
  EXPECT_EQ(semNenhumaLista, 4u);
}

// MA publishes no registry of its own at 4.00: the lookup ends without an address (the
// service's "URL não definida" failure), not at the retired 2.00 placeholder beside it nor at
// SVAN, which has none. At 2.00 the retired key is still the one found.
TEST_F(EnderecosPublicados, CadastroDoMaranhaoSemEnderecoEm400) {
  for (TpcnTipoAmbiente amb : {TpcnTipoAmbiente::taProducao, TpcnTipoAmbiente::taHomologacao}) {
    double versao = 4.00;
    std::string url = "x";
    FNFe.LerServicoDeParams("NFe", "MA", amb, "NfeConsultaCadastro", versao, url);
    EXPECT_EQ(url, "");
    versao = 2.00;
    FNFe.LerServicoDeParams("NFe", "MA", amb, "NfeConsultaCadastro", versao, url);
    EXPECT_TRUE(Placeholder(url)) << url;
    EXPECT_DOUBLE_EQ(versao, 2.00);
  }
}

// Every SOAP address a 4.00 document may be sent to (the 4.00 keys, and the services whose
// current version is older: CSC, EPEC, distribution) is an https URL that libcurl parses, with
// a host, and none is a placeholder. Keys listed empty say there is no address.
TEST(TabelaDeServicos, EnderecosSoapDe400SaoHttpsValidos) {
  TZeltNFe nfe;  // registers the built-in table
  TZeltIniFile tabela;
  tabela.SetText(LerRecurso(kRecursoServicosNFe));
  const std::set<std::string> atuais = {"ADMINISTRARCSCNFCE_1.00", "EVENTOEPEC_1.00",
                                        "NFEDISTRIBUICAODFE_1.01"};
  std::set<std::string> vazias;
  std::size_t conferidos = 0;
  for (const std::string& secao : tabela.Sections()) {
    if (ComecaCom(secao, "WSDL_") || ComecaCom(secao, "SOAP_")) continue;
    for (const auto& [chave, valor] : tabela.ReadSectionValues(secao)) {
      const std::string k = Maiusculas(chave);
      if (ComecaCom(k, "URL-") || (!TerminaCom(k, "_4.00") && !atuais.count(k))) continue;
      SCOPED_TRACE(secao + " " + chave + "=" + valor);
      if (valor.empty()) {
        vazias.insert(secao + " " + chave);
        continue;
      }
      ++conferidos;
      EXPECT_FALSE(Placeholder(valor));
      CURLU* u = curl_url();
      ASSERT_NE(u, nullptr);
      EXPECT_EQ(curl_url_set(u, CURLUPART_URL, valor.c_str(), 0), CURLUE_OK);
      char* esquema = nullptr;
      char* host = nullptr;
      if (curl_url_get(u, CURLUPART_SCHEME, &esquema, 0) == CURLUE_OK) {
        EXPECT_STREQ(esquema, "https");
        curl_free(esquema);
      } else {
        ADD_FAILURE() << "sem esquema";
      }
      if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        EXPECT_GT(std::string(host).size(), 3u);
        curl_free(host);
      } else {
        ADD_FAILURE() << "sem host";
      }
      curl_url_cleanup(u);
    }
  }
  EXPECT_GT(conferidos, 300u);
  EXPECT_EQ(vazias, (std::set<std::string>{"NFe_MA_P NfeConsultaCadastro_4.00",
                                            "NFe_MA_H NfeConsultaCadastro_4.00",
                                            "NFCe_MG_P NfeConsultaCadastro_4.00",
                                            "NFCe_MG_H NfeConsultaCadastro_4.00"}));
}

}  // namespace
}  // namespace zelt
