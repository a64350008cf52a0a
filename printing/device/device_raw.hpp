// printing/device/device_raw.hpp
// TZeltDeviceRaw: the spooler port. Each send is one raw job on an installed printer
// ("RAW:" + name, a bare printer name, "*" or "RAW:*" for the default printer), named after
// the device's NomeDocumento. The printer list comes from the printer service (CUPS unless a
// test gives another one).
// Failures: "Erro Nenhuma impressora Padrão foi detectada" (no printer service, or "*" with
// no printer at all), "Impressora não encontrada [%s]" (unknown name, or a printer the
// service refuses), and the service's own text for a job that cannot be completed. With no
// printer service a send fails: a receipt is never dropped silently.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printing/device/device_class.hpp"
#include "printing/device/servico_impressao.hpp"

namespace zelt {

class TZeltDeviceRaw : public TZeltDeviceClass {
 public:
  explicit TZeltDeviceRaw(TZeltDevice& owner);
  std::string NomeClasse() const override { return "TZeltDeviceRaw"; }

  void Conectar(const std::string& aPorta, int aTimeOutMilissegundos) override;
  void EnviaString(std::string_view aString) override;

  // "RAW:" + name for every printer, in the service's order.
  void AcharPortasRAW(std::vector<std::string>& lista);
  // Index of the name in the printer list (ignoring case), -1 when absent or no service.
  int GetLabelPrinterIndex(std::string_view aPrinterName);
  // Index of the port string's printer; raises the messages above.
  int GetPrinterIndex(std::string_view aPorta, TListaImpressoras* lista = nullptr);

  TServicoImpressao& ServicoImpressao() { return *FServico; }
  void SetServicoImpressao(std::unique_ptr<TServicoImpressao> servico) { FServico = std::move(servico); }

 private:
  std::unique_ptr<TServicoImpressao> FServico;
};

}  // namespace zelt
