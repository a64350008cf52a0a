// tests/fiscal/xml/nfe_xml_outros_emissores_test.cpp
// Documents as other issuers write them, in forms the layout allows and our own writer does not
// produce: an invoice (fat) without nFat, an emitter with an alphanumeric CNPJ, a volume with
// weights only, an NFC-e whose consumer carries no indIEDest. Each one is read and written
// again; the rewrite is judged by xmllint against both official packages and field by field:
// it must say what the original said (the whole text), read back into the same model, and the
// model read must hold the original's values.
//
// Each original starts as our writer's text of a shared fixture (placeholder signature) and is
// then edited into the other issuer's form; an edit that no longer finds its text fails the
// test, so a changed fixture cannot silently turn a row into a no-op.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fixtures/documentos.hpp"
#include "leitor_teste.hpp"
#include "nfe_xml_writer_teste.hpp"
#include "support/chave_de_referencia.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

const char* const kPacotes[] = {"PL_009_V4", "PL_010_V1.21"};

// Our writer's text of a fixture, signed with placeholders so that the schema sees a whole NFe.
// The model gets the key and codes the writer stores back.
std::string TextoDoFixture(TNFe& nfe) {
  teste::AssinaturaProvisoria(nfe);
  TNFeXmlWriter w(nfe);
  w.Opcoes().GerarTagAssinatura = TpcnTagAssinatura::taSempre;
  w.GerarXml();
  return w.Document().SaveToXml();
}

// The text with its one occurrence of `de` replaced; the edit must find exactly one.
std::string Trocar(std::string texto, const std::string& de, const std::string& para) {
  const auto p = texto.find(de);
  EXPECT_NE(p, std::string::npos) << "not found: " << de;
  if (p == std::string::npos) return texto;
  EXPECT_EQ(texto.find(de, p + 1), std::string::npos) << "more than once: " << de;
  return texto.replace(p, de.size(), para);
}

using teste::ChaveComDigito;
using teste::kCNPJAlfanumerico;

// The NFC-e fixture's key with the alphanumeric emitter: SP, 2024-05, model 65, series 1,
// number 123, normal emission, code 48213579.
const std::string kChaveAlfanumerica =
    ChaveComDigito(std::string("352405") + kCNPJAlfanumerico + "650010000001231" + "48213579");

struct Resultado {
  TNFe lida;
  std::string reescrita;
  std::vector<std::string> alertas;
  std::string nomeArquivo;
  TNFe relida;  // the rewrite read again
};

Resultado LerEReescrever(const std::string& xml) {
  Resultado r;
  teste::LerEm(r.lida, xml);
  TNFe copia = r.lida;
  TNFeXmlWriter w(copia);
  teste::AlertasCompactos(w);
  w.GerarXml();
  r.reescrita = w.Document().SaveToXml();
  r.alertas = w.ListaDeAlertas;
  r.nomeArquivo = w.ObterNomeArquivo();
  teste::LerEm(r.relida, r.reescrita);
  return r;
}

struct Caso {
  std::string nome;
  std::string original;           // as the other issuer wrote it
  std::string reescritaEsperada;  // what the rewrite must be, whole
  // Every complaint of xmllint about the original or the rewrite must name this text; empty:
  // the document must validate.
  std::string queixaDoOriginal;
  std::string queixaDaReescrita;
  std::vector<std::string> alertas;
  std::function<void(const Resultado&)> conferir;
};

std::vector<Caso> Casos() {
  std::vector<Caso> casos;

  {
    TNFe nfe = fixtures::NFeExemplo();
    const std::string original = Trocar(TextoDoFixture(nfe), "<nFat>004521</nFat>", "");
    casos.push_back({"fat sem nFat", original, original, "", "",
                     {"Y03|nFat|Número da fatura|Nenhum valor informado"},
                     [](const Resultado& r) {
                       EXPECT_EQ(r.lida.Cobr.Fat.nFat, "");
                       EXPECT_EQ(r.lida.Cobr.Fat.vLiq, Currency::FromString("1849.66"));
                       EXPECT_EQ(r.reescrita.find("<nFat>"), std::string::npos);
                     }});
  }
  {
    TNFe nfe = fixtures::NFCeExemplo();
    std::string base = TextoDoFixture(nfe);
    const std::string chave = nfe.infNFe.ID.substr(3);
    EXPECT_EQ(chave.substr(6, 14), "12345678000195") << "the fixture's emitter moved";
    base = Trocar(base, "Id=\"NFe" + chave + "\"", "Id=\"NFe" + kChaveAlfanumerica + "\"");
    base = Trocar(base, "URI=\"#NFe" + chave + "\"", "URI=\"#NFe" + kChaveAlfanumerica + "\"");
    base = Trocar(base, "<cDV>" + chave.substr(43) + "</cDV>", "<cDV>" + kChaveAlfanumerica.substr(43) + "</cDV>");
    base = Trocar(base, "<CNPJ>12345678000195</CNPJ>", std::string("<CNPJ>") + kCNPJAlfanumerico + "</CNPJ>");
    // The official packages predate the alphanumeric CNPJ (TCnpj is [0-9]{14}, the Id
    // NFe[0-9]{44}): they refuse exactly the emitter's CNPJ and the Id that carries it, and
    // nothing else.
    casos.push_back({"emitente com CNPJ alfanumerico", base, base, kCNPJAlfanumerico, kCNPJAlfanumerico, {},
                     [](const Resultado& r) {
                       EXPECT_EQ(r.lida.Emit.CNPJCPF, kCNPJAlfanumerico);
                       EXPECT_EQ(r.lida.infNFe.ID, "NFe" + kChaveAlfanumerica);
                       EXPECT_EQ(r.relida.infNFe.ID, "NFe" + kChaveAlfanumerica);
                       EXPECT_EQ(r.relida.Ide.cDV, kChaveAlfanumerica[43] - '0');
                       EXPECT_EQ(r.relida.Ide.cNF, 48213579);
                       EXPECT_EQ(r.relida.signature.URI, "#NFe" + kChaveAlfanumerica);
                       EXPECT_EQ(r.nomeArquivo, kChaveAlfanumerica + "-nfe.xml");
                       EXPECT_TRUE(ConferirChaveDeAcesso(r.relida.infNFe.ID));
                       EXPECT_EQ(ParteEmitenteDaChave(CaracteresDaChave(r.relida.infNFe.ID)), r.relida.Emit.CNPJCPF);
                     }});
  }
  {
    TNFe nfe = fixtures::NFeExemplo();
    const std::string original =
        Trocar(TextoDoFixture(nfe), "<vol><qVol>4</qVol><esp>BALDE</esp><marca>FIXAFORTE</marca><nVol>11-14</nVol>",
               "<vol>");
    casos.push_back({"volume so com pesos", original, original, "", "", {},
                     [](const Resultado& r) {
                       ASSERT_EQ(r.lida.Transp.Vol.Count(), 2);
                       EXPECT_EQ(r.lida.Transp.Vol[0].qVol, 10);
                       EXPECT_FALSE(r.lida.Transp.Vol[1].qVol);
                       EXPECT_EQ(r.lida.Transp.Vol[1].pesoB, Currency::FromString("76"));
                       EXPECT_NE(r.reescrita.find("<vol><pesoL>72.000</pesoL><pesoB>76.000</pesoB></vol>"),
                                 std::string::npos);
                     }});
  }
  {
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Dest.CNPJCPF = "52998224725";
    nfe.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
    const std::string base = TextoDoFixture(nfe);
    // The indicator is mandatory in the schema; the rewrite states the only value an NFC-e has.
    casos.push_back({"NFC-e com consumidor sem indIEDest", Trocar(base, "<indIEDest>9</indIEDest>", ""), base,
                     "indIEDest", "", {},
                     [](const Resultado& r) {
                       EXPECT_EQ(r.lida.Dest.CNPJCPF, "52998224725");
                       EXPECT_EQ(r.lida.Dest.indIEDest, TpcnindIEDest::inNaoContribuinte);
                     }});
  }
  return casos;
}

// "" when the texts are equal, else where they first differ, with a little of each around it
// (whole documents are too long to read in a failure).
std::string OndeDiferem(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  const std::size_t de = p < 60 ? 0 : p - 60;
  return "at " + std::to_string(p) + ":\n  got      ..." + a.substr(de, 160) + "\n  expected ..." + b.substr(de, 160);
}

// Each complaint of xmllint (its "validity error" lines) must name `queixa`, and there must be
// one; with an empty `queixa` the document must validate.
void ConferirVeredito(const std::string& erros, const std::string& queixa) {
  if (queixa.empty()) {
    EXPECT_EQ(erros, "");
    return;
  }
  int queixas = 0;
  std::istringstream in(erros);
  for (std::string linha; std::getline(in, linha);) {
    if (linha.find("validity error") == std::string::npos) continue;
    ++queixas;
    EXPECT_NE(linha.find(queixa), std::string::npos) << linha;
  }
  EXPECT_GT(queixas, 0) << erros;
}

TEST(NFeDeOutrosEmissores, LerReescreverValidarEConferirCampos) {
  teste::FusoPorEstado fuso;
  const std::vector<Caso> casos = Casos();
  ASSERT_FALSE(testing::Test::HasFailure());  // every edit found its text

  std::vector<Resultado> resultados;
  std::vector<std::pair<std::string, std::string>> textos;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    resultados.push_back(LerEReescrever(casos[i].original));
    textos.emplace_back("original" + std::to_string(i), casos[i].original);
    textos.emplace_back("reescrita" + std::to_string(i), resultados[i].reescrita);
  }
  std::map<std::string, std::map<std::string, std::string>> vereditos;
  for (const char* pacote : kPacotes)
    vereditos[pacote] = teste::ErrosDoXmllintPorDocumento(textos, teste::Schema(pacote, "nfe_v4.00.xsd"));

  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    const Resultado& r = resultados[i];
    SCOPED_TRACE(c.nome);
    for (const char* pacote : kPacotes) {
      SCOPED_TRACE(pacote);
      {
        SCOPED_TRACE("original");
        ConferirVeredito(vereditos[pacote]["original" + std::to_string(i)], c.queixaDoOriginal);
      }
      ConferirVeredito(vereditos[pacote]["reescrita" + std::to_string(i)], c.queixaDaReescrita);
    }
    EXPECT_EQ(OndeDiferem(r.reescrita, c.reescritaEsperada), "");
    EXPECT_EQ(r.alertas, c.alertas);
    EXPECT_TRUE(r.relida == r.lida) << "the rewrite reads back into another model";
    c.conferir(r);
  }
}

}  // namespace
}  // namespace zelt
