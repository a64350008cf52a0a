// tests/fiscal/dfe/apoio_dfe.hpp
// A component built the way document components are (NF-e configuration, its own model name,
// one service with a schema of its own) with a log catcher; and the security tests' helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/security/apoio_teste.hpp"

namespace zelt::teste {

// A component built the way document components are: NF-e configuration, its own model name
// and one service with a schema of its own.
class TDFeTeste : public TZeltDFe {
 public:
  TDFeTeste() : TZeltDFe(TAdiarCriacao{}) { Inicializar(); }
  TConfiguracoesNFe& ConfNFe() { return static_cast<TConfiguracoesNFe&>(Configuracoes()); }
  std::string GetNomeModeloDFe() const override { return "NFCe"; }
  std::string NomeSchemaDoServico(const std::string& servico) const override {
    return servico == "NfeStatusServico" ? "consStatServ" : std::string();
  }
  // Every log line, as OnGerarLog received it; tratar decides whether errors are handled.
  std::vector<std::string> Linhas;
  bool Tratar = false;
  void CapturarLog() {
    OnGerarLog = [this](const std::string& linha, bool& tratado) {
      Linhas.push_back(linha);
      tratado = Tratar;
    };
  }

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override {
    return std::make_unique<TConfiguracoesNFe>(this);
  }
};

}  // namespace zelt::teste
