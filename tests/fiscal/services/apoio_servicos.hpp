// tests/fiscal/services/apoio_servicos.hpp
// An issuing component ready for service calls in a test: the official schema package, a
// scratch save folder, its log lines and shown messages caught, a fixed clock, and an address
// table (the built-in one, or a small one pointing where the test says). The answer the
// application's transmit event gives back can be scripted, so the pipeline runs without
// sockets; the HTTPS tests point the table at the authority simulator instead. MensagemDe
// (the security tests' helper) gives the message a call raises.
//   TComponenteDeTeste c;
//   c.Tabela("https://127.0.0.1:8443/ws/");
//   c.Responder(EnvelopeDeResposta("NFeStatusServico4", RetStatus(107)));
//   c.NFe.WebServices().StatusServico().Executar();
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fiscal/security/apoio_teste.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt::teste {

// The authority's answer envelope around a result document (as the simulator builds it).
inline std::string EnvelopeDeResposta(const std::string& servico, const std::string& resultado,
                                      const std::string& elemento = "nfeResultMsg") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
         "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><" + elemento +
         " xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" + servico + "\">" + resultado + "</" +
         elemento + "></soap:Body></soap:Envelope>";
}

// A retConsStatServ; empty optional parts are left out.
inline std::string RetStatus(int cStat, const std::string& xMotivo = "Serviço em Operação",
                             const std::string& dhRecbto = "2024-05-06T10:20:30-03:00",
                             const std::string& tMed = "1", int cUF = 35,
                             const std::string& xObs = "") {
  std::string r = "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                  "<tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" +
                  std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo><cUF>" +
                  std::to_string(cUF) + "</cUF><dhRecbto>" + dhRecbto + "</dhRecbto>";
  if (!tMed.empty()) r += "<tMed>" + tMed + "</tMed>";
  if (!xObs.empty()) r += "<xObs>" + xObs + "</xObs>";
  return r + "</retConsStatServ>";
}

// The external transmitter: answer lines scripted, the call's parameters kept.
class TIntegradorFalso : public TZeltIntegrador {
 public:
  std::vector<std::string> Linhas;
  int Chamadas = 0;
  std::vector<std::pair<std::string, std::string>> UltimosParametros;
  std::string UltimoComponente;

 protected:
  std::vector<std::string> Transmitir() override {
    ++Chamadas;
    UltimosParametros = Parametros();
    UltimoComponente = NomeComponente;
    return Linhas;
  }
};

struct TComponenteDeTeste {
  PastaDescartavel Pasta{"zelt_servicos"};
  TRelogioFixo Relogio{TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30)};
  TZeltNFe NFe;
  std::vector<std::string> Linhas;    // every log line
  std::vector<std::string> Exibidas;  // messages shown to the user
  bool Tratar = false;                // the log handler marks errors handled
  std::vector<std::string> Enviados;  // envelopes the transmit event received
  std::function<void(std::string& resposta, int& http, int& interno)> AoTransmitir;

  TComponenteDeTeste() {
    TConfiguracoesNFe& c = NFe.Configuracoes();
    c.Arquivos().SetPathSchemas((std::filesystem::path(ZELT_SOURCE_DIR) / "schemas" / "PL_009_V4").string());
    c.Arquivos().SetPathSalvar((Pasta / "salvos").string());
    c.Arquivos().SetIniServicos((Pasta / "sem-arquivo.ini").string());
    c.Geral().SetModeloDF(TpcnModeloDF::moNFCe);
    NFe.SetRelogio(Relogio);
    NFe.OnGerarLog = [this](const std::string& linha, bool& tratado) {
      Linhas.push_back(linha);
      if (linha.rfind("ERRO: ", 0) == 0) tratado = Tratar;
    };
    NFe.OnExibirMensagem = [this](const std::string& m) { Exibidas.push_back(m); };
  }

  // The certificate a shop signs and connects with: OpenSSL, the A1 test certificate, the
  // test authorities' CA; and no proxy taken from the environment.
  void UsarCertificadoA1() {
    SemProxyNoAmbiente();
    TConfiguracoesNFe& conf = NFe.Configuracoes();
    conf.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    conf.Certificados().SetArquivoPFX((PkiTeste() / "a1.pfx").string());
    conf.Certificados().SetSenha("1234");
    conf.WebServices().SetCaminhoCA((PkiTeste() / "ca.pem").string());
  }

  // A small table: NF-e and NFC-e of SP and BA in homologation at base + the service's name.
  void Tabela(const std::string& base) {
    std::string t;
    for (const char* secao : {"NFe_SP_H", "NFCe_SP_H", "NFe_BA_H"}) {
      t += std::string("[") + secao + "]\r\n";
      t += "NfeStatusServico_4.00=" + base + "NFeStatusServico4\r\n";
      t += "NfeStatusServico_3.10=" + base + "NfeStatusServico2\r\n";
    }
    NFe.Configuracoes().WebServices().SetParamsTexto(t);
  }

  // Every send answered by the transmit event with this text (HTTP 200).
  void Responder(const std::string& resposta) {
    AoTransmitir = [resposta](std::string& r, int& http, int&) {
      r = resposta;
      http = 200;
    };
    LigarTransmissao();
  }
  void LigarTransmissao() {
    NFe.OnTransmit = [this](const std::string& dados, const std::string&, const std::string&,
                            const std::string&, std::string& resposta, int& http, int& interno) {
      Enviados.push_back(dados);
      AoTransmitir(resposta, http, interno);
    };
  }

  // The component as a shop sets it up for a real send: OpenSSL, the A1 certificate of the
  // test PKI, the authorities' CA, a short time-out, no proxy from the environment, and the
  // system clock (the certificate's validity is checked against now). The table is the
  // caller's (Tabela with the simulator's address).
  void ParaHttps() {
    UsarCertificadoA1();
    NFe.Configuracoes().WebServices().SetTimeOut(2000);
    NFe.SetRelogio(RelogioDoSistema());
  }

  std::filesystem::path Salvos() const { return Pasta / "salvos"; }
  // Names of the saved files, sorted.
  std::vector<std::string> ArquivosSalvos() const {
    std::vector<std::string> nomes;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Salvos(), ec))
      nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  static unsigned Modo(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
  }
};

}  // namespace zelt::teste
