// tests/fiscal/services/apoio_lote.hpp
// What the lote tests (authorization, receipt polling, the service owner, the component's
// Enviar) share: a component set up as a shop sets it for issuing (NFC-e of SP in
// homologation, the test PKI's A1 certificate, the official schema package, every file saved
// in a scratch folder, the pauses recorded instead of slept), the address table with the lote
// services at a base address (canned answers or the authority simulator), a queue of canned
// answers, and the authority's messages as texts.
//   TLoteDeTeste c;
//   NotaFiscal& nota = c.Nova();                 // the sample NFC-e
//   c.NFe.NotasFiscais().Assinar();
//   c.Fila({EnvelopeDeResposta("NFeAutorizacao4", RetEnviNFe(104, ProtNFe(nota, 100)))});
//   c.NFe.WebServices().Envia("1", true);
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "apoio_servicos.hpp"
#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/apoio_documentos.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fixtures/documentos.hpp"
#include "platform/core/espera.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt::teste {

// Records each pause and moves the test's clock on by it.
class TEsperaRegistrada : public TEspera {
 public:
  explicit TEsperaRegistrada(TRelogioFixo* relogio = nullptr) : FRelogio(relogio) {}
  void Aguardar(std::uint32_t ms) const override {
    Pausas.push_back(ms);
    if (FRelogio != nullptr) FRelogio->Definir(FRelogio->Agora().IncSeconds(ms / 1000));
  }
  mutable std::vector<std::uint32_t> Pausas;

 private:
  TRelogioFixo* FRelogio;
};

// The QR-code table of the document tests with the status, authorization and receipt services
// of NFC-e and NF-e of SP (homologation) at base + the service's name.
inline std::string TabelaDoLote(const std::string& base) {
  const std::string servicos = "NfeStatusServico_4.00=" + base + "NFeStatusServico4\r\n" +
                               "NfeAutorizacao_4.00=" + base + "NFeAutorizacao4\r\n" +
                               "NfeRetAutorizacao_4.00=" + base + "NFeRetAutorizacao4\r\n";
  std::string t = TabelaDeEnderecosNFCe();
  const std::string secao = "[NFCe_SP_H]\r\n";
  t.insert(t.find(secao) + secao.size(), servicos);
  return t + "[NFe_SP_H]\r\n" + servicos;
}

struct TLoteDeTeste : TComponenteDeTeste {
  TEsperaRegistrada Espera{&Relogio};

  TLoteDeTeste() {
    TConfiguracoesNFe& c = NFe.Configuracoes();
    ConfigurarParaTeste(c);
    c.Arquivos().SetPathSchemas((PastaDosSchemas() / "PL_009_V4").string());
    c.Arquivos().SetPathSalvar(Salvos().string());
    c.Arquivos().SetPathNFe((Pasta / "nfe").string());
    c.Arquivos().SetSalvar(true);
    c.Geral().SetSalvar(true);
    c.WebServices().SetSalvar(true);
    Tabela("https://autoridade.test/ws/");
    NFe.SetEspera(Espera);
  }

  void Tabela(const std::string& base) {
    NFe.Configuracoes().WebServices().SetParamsTexto(TabelaDoLote(base));
  }

  // A new document of the list (the sample NFC-e unless another is given).
  NotaFiscal& Nova(TNFe documento = fixtures::NFCeExemplo()) {
    NotaFiscal& n = NFe.NotasFiscais().Add();
    n.NFe() = std::move(documento);
    return n;
  }
  // The sample NF-e issued by the certificate's company, the component set for NF-e.
  NotaFiscal& NovaNFe() {
    NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFe);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Emit.CNPJCPF = "12345678000195";
    return Nova(nfe);
  }

  // Each send takes the next answer; one past the last fails the test and answers nothing.
  // Every envelope sent goes to Enviados, its SOAP action to Acoes.
  void Fila(std::vector<std::string> respostas) {
    FFila.assign(respostas.begin(), respostas.end());
    NFe.OnTransmit = [this](const std::string& dados, const std::string&, const std::string& acao,
                            const std::string&, std::string& resposta, int& http, int&) {
      Enviados.push_back(dados);
      Acoes.push_back(acao);
      if (FFila.empty()) {
        ADD_FAILURE() << "envio sem resposta na fila";
        return;
      }
      resposta = FFila.front();
      FFila.pop_front();
      http = 200;
    };
  }
  std::vector<std::string> Acoes;
  // How many sent envelopes went to the service (its namespace in the body element).
  int EnviosPara(const std::string& servico) const {
    int n = 0;
    for (const std::string& e : Enviados)
      if (e.find("/wsdl/" + servico + "\"") != std::string::npos) ++n;
    return n;
  }

 private:
  std::deque<std::string> FFila;
};

// ---- the authority's messages ----

// A protNFe of the document's key and digest (a protocol number for 100, 110, 150, 301, 302).
inline std::string ProtNFe(const std::string& chave, int cStat, const std::string& xMotivo,
                           const std::string& digVal, const std::string& nProt = "135240000000001") {
  const bool comNumero = cStat == 100 || cStat == 150 || cStat == 110 || cStat == 301 || cStat == 302;
  std::string p = "<protNFe versao=\"4.00\"><infProt" +
                  (comNumero ? " Id=\"ID" + nProt + "\"" : std::string()) +
                  "><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
                  "</chNFe><dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto>";
  if (comNumero) p += "<nProt>" + nProt + "</nProt>";
  if (!digVal.empty()) p += "<digVal>" + digVal + "</digVal>";
  return p + "<cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo></infProt></protNFe>";
}
inline std::string ProtNFe(NotaFiscal& nota, int cStat,
                           const std::string& xMotivo = "Autorizado o uso da NF-e") {
  return ProtNFe(nota.NumID(), cStat, xMotivo, nota.NFe().signature.DigestValue);
}

// retEnviNFe: cStat and xMotivo of the lote, then what follows them (a protNFe or an infRec).
inline std::string RetEnviNFe(int cStat, const std::string& resto = {},
                              const std::string& xMotivo = "Lote processado") {
  return "<retEnviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         xMotivo + "</xMotivo><cUF>35</cUF><dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto>" + resto +
         "</retEnviNFe>";
}
inline std::string InfRec(const std::string& nRec, int tMed = 1) {
  return "<infRec><nRec>" + nRec + "</nRec><tMed>" + std::to_string(tMed) + "</tMed></infRec>";
}

// retConsReciNFe with its protocols.
inline std::string RetConsReciNFe(int cStat, const std::string& protocolos = {},
                                  const std::string& xMotivo = "Lote processado",
                                  const std::string& nRec = "355000000000001") {
  return "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><nRec>" + nRec + "</nRec><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>" + xMotivo + "</xMotivo><cUF>35</cUF>"
         "<dhRecbto>2024-05-06T10:20:35-03:00</dhRecbto>" + protocolos + "</retConsReciNFe>";
}

}  // namespace zelt::teste
