// printing/device/device_raw.cpp
#include "printing/device/device_raw.hpp"

#include "platform/core/text.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {
namespace {

// "RAW:*" gives "*" and "raw:Caixa" gives "Caixa"; a string without the prefix is already the
// name.
std::string NomeDaImpressora(std::string_view aPorta) {
  if (aPorta.size() >= 4 && IgualSemCaixa(aPorta.substr(0, 4), "RAW:")) return std::string(aPorta.substr(4));
  return std::string(aPorta);
}

// When names differ only in case, the first one in the list wins.
int IndiceSemCaixa(const std::vector<std::string>& nomes, std::string_view nome) {
  for (std::size_t i = 0; i < nomes.size(); ++i)
    if (IgualSemCaixa(nomes[i], nome)) return static_cast<int>(i);
  return -1;
}

}  // namespace

TZeltDeviceRaw::TZeltDeviceRaw(TZeltDevice& owner)
    : TZeltDeviceClass(owner), FServico(std::make_unique<TServicoImpressaoCups>()) {}

int TZeltDeviceRaw::GetLabelPrinterIndex(std::string_view aPrinterName) {
  const TListaImpressoras l = FServico->Listar();
  // Unlike GetPrinterIndex this raises nothing for an unknown name, and it neither strips "RAW:"
  // nor tries the printer part of a share.
  return l.Servico ? IndiceSemCaixa(l.Nomes, aPrinterName) : -1;
}

int TZeltDeviceRaw::GetPrinterIndex(std::string_view aPorta, TListaImpressoras* lista) {
  GravaLog("GetPrinterIndex");
  const std::string nome = NomeDaImpressora(aPorta);
  // The list is fetched anew on each call, so the index is valid only with this list; callers that
  // need the name take both through lista.
  TListaImpressoras l = FServico->Listar();
  if (!l.Servico) fpOwner.DoException(EZeltException("Erro Nenhuma impressora Padrão foi detectada"));
  int indice = -1;
  if (nome == "*") {
    indice = l.Padrao;
    // A negative Padrao means the service names no default; the first printer then stands in for
    // it.
    if (indice < 0) {
      if (l.Nomes.empty()) fpOwner.DoException(EZeltException("Erro Nenhuma impressora Padrão foi detectada"));
      indice = 0;
    }
  } else {
    indice = IndiceSemCaixa(l.Nomes, nome);
    // A network share "\\server\printer" is also found by its printer part alone.
    for (std::size_t i = 0; indice < 0 && i < l.Nomes.size(); ++i) {
      const std::string& n = l.Nomes[i];
      if (!ComecaCom(n, "\\\\")) continue;
      // The search starts after the two leading backslashes: in "\\loja\caixa" it stops at
      // position 6 and compares "caixa". An exact match found above keeps this loop from running.
      const auto barra = n.find('\\', 2);
      if (barra != std::string::npos && IgualSemCaixa(std::string_view(n).substr(barra + 1), nome))
        indice = static_cast<int>(i);
    }
    if (indice < 0) fpOwner.DoException(EZeltException("Impressora não encontrada [" + nome + "]"));
  }
  GravaLog("  " + std::to_string(indice));
  if (lista != nullptr) *lista = std::move(l);
  return indice;
}

void TZeltDeviceRaw::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  TZeltDeviceClass::Conectar(aPorta, aTimeOutMilissegundos);
  // Called only for its exceptions, so an unknown printer fails at activation; no job is opened
  // here.
  GetPrinterIndex(aPorta);
}

void TZeltDeviceRaw::EnviaString(std::string_view aString) {
  GravaLog("  TZeltDeviceRaw.EnviaStringWindows");
  TListaImpressoras l;
  // Looked up again at each send because the list may have changed since activation. It stays
  // outside the try because its failures have already gone through DoException.
  const int indice = GetPrinterIndex(fpPorta, &l);
  try {
    FServico->EnviarRaw(l.Nomes[static_cast<std::size_t>(indice)], fpOwner.NomeDocumento(), aString);
  } catch (const std::exception&) {
    fpOwner.DoExceptionAtual();
  }
}

void TZeltDeviceRaw::AcharPortasRAW(std::vector<std::string>& lista) {
  const TListaImpressoras l = FServico->Listar();
  // Without a service nothing is raised and lista keeps what it held; otherwise names are added
  // after its existing entries.
  if (!l.Servico) return;
  for (const auto& n : l.Nomes) lista.push_back("RAW:" + n);
}

}  // namespace zelt
