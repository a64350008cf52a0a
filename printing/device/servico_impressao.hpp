// printing/device/servico_impressao.hpp
// TServicoImpressao: the system's printer service as the spooler port uses it: the list of
// printers with the default one, and one raw job per send. TServicoImpressaoCups talks to a
// CUPS server (the machine's own, or the "host:port" or socket path it is given).
//   TServicoImpressaoCups cups;            // the machine's CUPS
//   auto l = cups.Listar();                // l.Servico false when no CUPS answers
//   cups.EnviarRaw("termica", "NFCe 123", bytes);
// EnviarRaw raises EZeltException: "Impressora não encontrada [%s]" when the server refuses
// the printer, "Erro ao enviar documento para a impressora [%s]: <server's text>" when the
// job cannot be completed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

struct TListaImpressoras {
  bool Servico = false;             // a printer service answered
  std::vector<std::string> Nomes;   // in the service's order
  int Padrao = -1;                  // index of the default printer, -1 for none
};

class TServicoImpressao {
 public:
  virtual ~TServicoImpressao() = default;
  virtual TListaImpressoras Listar() = 0;
  virtual void EnviarRaw(const std::string& impressora, const std::string& documento,
                         std::string_view dados) = 0;
};

class TServicoImpressaoCups final : public TServicoImpressao {
 public:
  // servidor: "" for the machine's CUPS, else "host:port" or a socket path.
  explicit TServicoImpressaoCups(std::string servidor = {});
  ~TServicoImpressaoCups() override;
  TListaImpressoras Listar() override;
  void EnviarRaw(const std::string& impressora, const std::string& documento,
                 std::string_view dados) override;

 private:
  struct TConexao;
  std::unique_ptr<TConexao> Conectar() const;
  std::string FServidor;
};

}  // namespace zelt
