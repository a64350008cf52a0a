// tests/fiscal/services/envio_lote_test.cpp
// The two callers of the lote services, on canned answers:
//   - TWebServices::Envia: when it polls after the send, when it raises the failing service's
//     message, and what a log handler that marks errors handled changes;
//   - TZeltNFe::Enviar: its refusals before anything is signed, signing and validation before
//     the send, and printing only the confirmed documents through a linked DANFE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "apoio_lote.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/web_services.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::InfRec;
using teste::MensagemDe;
using teste::ProtNFe;
using teste::RetConsReciNFe;
using teste::RetEnviNFe;
using teste::TLoteDeTeste;

std::string Autorizacao(const std::string& ret) { return EnvelopeDeResposta("NFeAutorizacao4", ret); }
std::string Ret(const std::string& ret) { return EnvelopeDeResposta("NFeRetAutorizacao4", ret); }
std::string Recebido() {
  return Autorizacao(RetEnviNFe(103, InfRec("351000000000555"), "Lote recebido com sucesso"));
}

TEST(Envia, QuandoConsultaOReciboEQuandoFalha) {
  struct Caso {
    const char* nome;
    bool nfce;
    bool sincrono;
    bool tratar;  // the log handler marks errors handled
    std::vector<std::string> (*respostas)(NotaFiscal&);
    std::string erro;  // "": returns true
    int envios, consultas;
    bool confirmada;
  };
  const Caso casos[] = {
      {"síncrono autorizado", true, true, false,
       [](NotaFiscal& n) { return std::vector<std::string>{Autorizacao(RetEnviNFe(104, ProtNFe(n, 100)))}; }, "", 1,
       0, true},
      // A synchronous lote the authority kept for later is authorized at its receipt: polled
      // like a lote sent by receipt, with no error on the way.
      {"síncrono guardado para depois", true, true, false,
       [](NotaFiscal& n) {
         return std::vector<std::string>{Recebido(), Ret(RetConsReciNFe(105, "", "Lote em processamento")),
                                         Ret(RetConsReciNFe(104, ProtNFe(n, 100)))};
       },
       "", 1, 2, true},
      {"síncrono guardado para depois, log que trata erros", true, true, true,
       [](NotaFiscal& n) {
         return std::vector<std::string>{Recebido(), Ret(RetConsReciNFe(104, ProtNFe(n, 100)))};
       },
       "", 1, 1, true},
      {"síncrono guardado para depois, consulta rejeitada", true, true, false,
       [](NotaFiscal&) {
         return std::vector<std::string>{Recebido(), Ret(RetConsReciNFe(215, "", "Rejeição: Falha no schema XML"))};
       },
       "Rejeição: Falha no schema XML", 1, 1, false},
      {"síncrono denegado", true, true, false,
       [](NotaFiscal& n) {
         return std::vector<std::string>{Autorizacao(RetEnviNFe(104, ProtNFe(n, 110, "Uso Denegado")))};
       },
       "Uso Denegado", 1, 0, false},
      {"NFC-e pedida por recibo volta processada", true, false, false,
       [](NotaFiscal& n) { return std::vector<std::string>{Autorizacao(RetEnviNFe(104, ProtNFe(n, 100)))}; }, "", 1,
       0, true},
      {"por recibo", false, false, false,
       [](NotaFiscal& n) {
         return std::vector<std::string>{Recebido(), Ret(RetConsReciNFe(104, ProtNFe(n, 100)))};
       },
       "", 1, 1, true},
      {"por recibo, lote rejeitado", false, false, false,
       [](NotaFiscal&) {
         return std::vector<std::string>{Autorizacao(RetEnviNFe(225, "", "Rejeição: Falha no Schema XML da NFe"))};
       },
       "Rejeição: Falha no Schema XML da NFe", 1, 0, false},
      {"por recibo, consulta rejeitada", false, false, false,
       [](NotaFiscal&) {
         return std::vector<std::string>{Recebido(), Ret(RetConsReciNFe(215, "", "Rejeição: Falha no schema XML"))};
       },
       "Rejeição: Falha no schema XML", 1, 1, false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    NotaFiscal& nota = k.nfce ? c.Nova() : c.NovaNFe();
    c.NFe.NotasFiscais().Assinar();
    c.Tratar = k.tratar;
    c.Fila(k.respostas(nota));
    TWebServices& ws = c.NFe.WebServices();
    if (k.erro.empty()) {
      EXPECT_TRUE(ws.Envia("12", k.sincrono, false));
    } else {
      EXPECT_EQ(MensagemDe([&] { ws.Envia("12", k.sincrono, false); }), k.erro);
    }
    EXPECT_EQ(c.EnviosPara("NFeAutorizacao4"), k.envios);
    EXPECT_EQ(c.EnviosPara("NFeRetAutorizacao4"), k.consultas);
    EXPECT_EQ(nota.Confirmada(), k.confirmada);
    // A lote received for later is no error, whatever the log handler does with errors.
    EXPECT_EQ(std::count(c.Linhas.begin(), c.Linhas.end(), "ERRO: Lote recebido com sucesso"), 0);
  }
  // The integer lote number goes as its decimal text.
  TLoteDeTeste c;
  NotaFiscal& nota = c.Nova();
  c.NFe.NotasFiscais().Assinar();
  c.Fila({Autorizacao(RetEnviNFe(104, ProtNFe(nota, 100)))});
  EXPECT_TRUE(c.NFe.WebServices().Envia(std::int64_t{48213579}, true));
  EXPECT_NE(c.Enviados[0].find("<idLote>48213579</idLote>"), std::string::npos);
}

// A DANFE that records what it was asked to print.
class TDANFeRegistrador : public TZeltDFeDANFeReport {
 public:
  std::string NomeClasse() const override { return "TDANFeRegistrador"; }
  void ImprimirDANFE(const TNFe* nfe) override { Impressas.push_back(nfe != nullptr ? nfe->Ide.nNF : 0); }
  std::vector<int> Impressas;
};

// Refused before anything is signed: an empty list and more than 50 documents.
TEST(Enviar, RecusasAntesDeAssinar) {
  struct Caso {
    const char* nome;
    int documentos;
    std::string erro;
  };
  const Caso casos[] = {
      {"lista vazia", 0, "ERRO: Nenhuma NF-e adicionada ao Lote"},
      {"51 documentos", 51, "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    c.Fila({});
    for (int i = 0; i < k.documentos; ++i) c.NovaNFe().NFe().Ide.nNF = i + 1;
    EXPECT_EQ(MensagemDe([&] { c.NFe.Enviar("1", false, false, false); }), k.erro);
    EXPECT_TRUE(c.Enviados.empty());
    for (int i = 0; i < k.documentos; ++i) EXPECT_EQ(c.NFe.NotasFiscais()[i].NFe().signature.DigestValue, "");
    EXPECT_EQ(c.Linhas.back(), "ERRO: " + k.erro);
  }
}

// Signed and validated before the send: a document the schema refuses stops everything.
TEST(Enviar, ValidaAntesDeEnviar) {
  TLoteDeTeste c;
  c.Fila({});
  TNFe invalida = fixtures::NFCeExemplo();
  invalida.Ide.natOp.clear();
  c.Nova(invalida);
  EXPECT_EQ(MensagemDe([&] { c.NFe.Enviar("1", false, true, false); }).rfind("Falha na validação dos dados da nota: 123", 0),
            0u);
  EXPECT_TRUE(c.Enviados.empty());
}

// Printed through the linked DANFE: the confirmed documents only, and only when asked.
TEST(Enviar, ImprimeAsConfirmadas) {
  struct Caso {
    const char* nome;
    bool imprimir;
    bool danfe;
    std::vector<int> impressas;
  };
  const Caso casos[] = {
      {"imprimir", true, true, {1}},
      {"sem imprimir", false, true, {}},
      {"sem DANFE", true, false, {}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    TDANFeRegistrador danfe;
    if (k.danfe) c.NFe.SetDANFE(&danfe);
    c.NovaNFe().NFe().Ide.nNF = 1;
    c.NovaNFe().NFe().Ide.nNF = 2;
    // The answers need the signed documents: the component signs them again the same way.
    c.NFe.NotasFiscais().Assinar();
    TNotasFiscais& lista = c.NFe.NotasFiscais();
    c.Fila({Recebido(),
            Ret(RetConsReciNFe(104, ProtNFe(lista[0], 100) + ProtNFe(lista[1], 302, "Uso Denegado")))});
    EXPECT_TRUE(c.NFe.Enviar("3", k.imprimir, false, false));
    EXPECT_EQ(danfe.Impressas, k.impressas);
    EXPECT_TRUE(lista[0].Confirmada());
    c.NFe.SetDANFE(nullptr);
  }
}

}  // namespace
}  // namespace zelt
