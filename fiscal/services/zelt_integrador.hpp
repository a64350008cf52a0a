// fiscal/services/zelt_integrador.hpp
// TZeltIntegrador: what the SOAP calls need of an external transmitter, a component of another
// vendor that some states let NFC-e messages travel through instead of the HTTPS transport.
// The issuing component only links one (TZeltDFe::SetIntegrador, borrowed); the application
// implements Transmitir for the transmitter it uses (tests use a fake).
//   integrador.Clear();
//   integrador.SetParametro("versaoDados", "4.00");
//   integrador.NomeComponente = "NFCE";
//   integrador.SetMetodo("NfeStatusServico2Soap12", true);
//   integrador.Enviar(true);             // adds "numeroSessao" = the running call number
//   integrador.Resposta()                // the answer lines: 3rd an error text, 7th the answer
// Transmitir may raise; Enviar lets its exception through unchanged.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelt {

class TZeltIntegrador {
 public:
  virtual ~TZeltIntegrador() = default;

  // Empties the parameters, the component and method names and the last answer.
  void Clear();

  // Named text parameters, in the order first set; setting a name again replaces its value.
  void SetParametro(std::string_view nome, std::string_view valor);
  std::string Parametro(std::string_view nome) const;  // empty when not set
  const std::vector<std::pair<std::string, std::string>>& Parametros() const { return FParametros; }

  // The document family the call is for ("NFCE", "NFE").
  std::string NomeComponente;
  // The transmitter's method and whether it is a homologation call.
  void SetMetodo(std::string_view nome, bool homologacao);
  const std::string& Metodo() const { return FMetodo; }
  bool Homologacao() const { return FHomologacao; }

  // One call: with adicionarNumeroSessao the running call number (1 for the first call of
  // this object) is set as the parameter "numeroSessao" first. The answer lines replace the
  // previous ones.
  void Enviar(bool adicionarNumeroSessao);
  const std::vector<std::string>& Resposta() const { return FResposta; }
  int NumeroSessao() const { return FNumeroSessao; }

 protected:
  // The exchange with the transmitter: the answer lines of the call described by the
  // parameters, the component name and the method.
  virtual std::vector<std::string> Transmitir() = 0;

 private:
  std::vector<std::pair<std::string, std::string>> FParametros;
  std::string FMetodo;
  bool FHomologacao = false;
  std::vector<std::string> FResposta;
  int FNumeroSessao = 0;
};

}  // namespace zelt
