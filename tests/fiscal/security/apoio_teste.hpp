// tests/fiscal/security/apoio_teste.hpp
// Shared by the security tests: a scratch folder, a component whose
// configuration is the NF-e one (as the issuing component's will be), and a log catcher.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/security/configuracoes_nfe.hpp"
#include "fiscal/security/zelt_dfe.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::teste {

// A scratch folder (support/arquivos_temporarios.hpp: removed at the end, swept by a later
// process when this one dies first) with the interface these tests use.
class PastaTemporaria {
 public:
  PastaTemporaria() : FPasta("zelt-seguranca") {}
  const std::filesystem::path& Caminho() const { return *FPasta; }
  std::string Texto() const { return Caminho().string(); }
  std::string operator/(std::string_view nome) const { return (FPasta / nome).string(); }

 private:
  PastaDescartavel FPasta;
};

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

// The message of the exception that f raises (fails the test when none is raised).
template <class F>
std::string MensagemDe(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "nenhuma exceção";
  return {};
}

}  // namespace zelt::teste
