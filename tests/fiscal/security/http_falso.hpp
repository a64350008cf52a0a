// tests/fiscal/security/http_falso.hpp
// A transport double for the facade: answers from a script, records what it was asked, can
// take its time (ended early by Abortar) and can fail. Every instance made from one (the send
// worker's too) shares the script and the record.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fiscal/security/dfe_ssl.hpp"

namespace zelt::teste {

struct TRoteiroHttp {
  std::string Resposta = "<ok/>";
  int Status = 200;
  int EsperaMs = 0;
  bool Falhar = false;
  std::mutex Trava;
  std::vector<std::string> Eventos;  // "inicio METHOD URL", "fim"
  std::vector<std::string> Corpos;
  std::vector<std::string> Mimes;
  std::vector<std::vector<std::string>> Cabecalhos;
  void Registrar(std::string e) {
    std::lock_guard<std::mutex> l(Trava);
    Eventos.push_back(std::move(e));
  }
  std::vector<std::string> EventosAgora() {
    std::lock_guard<std::mutex> l(Trava);
    return Eventos;
  }
};

class THttpFalso : public TDFeSSLHttpClass {
 public:
  THttpFalso(TDFeSSL& ssl, std::shared_ptr<TRoteiroHttp> roteiro)
      : TDFeSSLHttpClass(ssl), FRoteiro(std::move(roteiro)) {}
  std::string NomeClasse() const override { return "THttpFalso"; }
  std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL& ssl) const override {
    return std::make_unique<THttpFalso>(ssl, FRoteiro);
  }
  std::string LastErrorDesc() const override { return "falha simulada"; }
  void Abortar() override { FAbortado = true; }
  void Execute() override {
    ConfigurarConexao();
    {
      std::lock_guard<std::mutex> l(FRoteiro->Trava);
      FRoteiro->Eventos.push_back("inicio " + Method + " " + URL);
      FRoteiro->Corpos.push_back(DataReq);
      FRoteiro->Mimes.push_back(MimeType);
      FRoteiro->Cabecalhos.push_back(HeaderReq);
    }
    for (int ms = 0; ms < FRoteiro->EsperaMs && !FAbortado; ms += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FRoteiro->Registrar("fim");
    if (FRoteiro->Falhar) throw std::runtime_error("conexão recusada");
    DataResp = FRoteiro->Resposta;
    HTTPResultCode = FRoteiro->Status;
  }

 private:
  std::shared_ptr<TRoteiroHttp> FRoteiro;
  std::atomic<bool> FAbortado{false};
};

}  // namespace zelt::teste
