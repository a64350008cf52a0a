// printing/device/usb_id_database.cpp
#include "printing/device/usb_id_database.hpp"

#include <filesystem>
#include <mutex>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/recursos.hpp"
#include "platform/core/text.hpp"
#include "printing/device/device_tipos.hpp"

namespace zelt {

namespace embedded {
// Resolves USB vendor and product ids to names, hardware kind and protocol from an INI table.
// Construction only picks the two source names and registers the built-in text; the first lookup
// loads the table, from the file if it exists and otherwise from the resource. The loaded flag
// links the steps: clearing resets it, so the next lookup loads again, while a changed file name
// loads at once.
extern const std::string_view ZeltUSBID;  // printing/device/resources/ZeltUSBID.ini
}

namespace {

void RegistrarTabelaUSB() {
  static std::once_flag uma;
  std::call_once(uma, [] { RegistrarRecurso(kRecursoUSBID, embedded::ZeltUSBID); });
}

int InteiroOuZero(std::string_view s) { return static_cast<int>(LerInteiroDef(Trim(s), 0)); }

}  // namespace

void ValidarIdUSB(std::string_view nome, std::string_view valor) {
  // The empty test is needed because find_first_not_of also returns npos for empty text.
  const bool hex = !valor.empty() && valor.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  if (!hex) throw EZeltException(std::string(nome) + " inválido [" + std::string(valor) + "]");
}

TZeltUSBIDDataBase::TZeltUSBIDDataBase(std::string fileName, std::string resourceName)
    : FFileName(fileName.empty() ? PastaDoPrograma() + "ZeltUSBID.ini" : std::move(fileName)),
      FResourceName(resourceName.empty() ? kRecursoUSBID : std::move(resourceName)) {
  RegistrarTabelaUSB();
}

void TZeltUSBIDDataBase::SetFileName(std::string_view valor) {
  if (valor == FFileName) return;
  const std::string nome(valor);
  // Checked before anything changes, so a failed call keeps the old name and table.
  if (!nome.empty() && !ArquivoExiste(nome)) throw EZeltException("Arquivo: " + nome + " não encontrado");
  FFileName = nome;
  Load();
}

void TZeltUSBIDDataBase::Clear() {
  FIni.Clear();
  FLoaded = false;
}

bool TZeltUSBIDDataBase::Load() {
  // Clearing first leaves FLoaded false if reading throws, so the next lookup tries again.
  Clear();
  if (ArquivoExiste(FFileName)) FIni.LoadFromFile(FFileName);
  else FIni.SetText(LerRecurso(FResourceName));
  FLoaded = true;
  return FLoaded;
}

bool TZeltUSBIDDataBase::FindDeviceByID(std::string_view aVendorID, std::string_view aProductID,
                                        std::string& aVendorName, std::string& aProductModel, int& aZeltProtocol,
                                        int& aDeviceKind) {
  aVendorName.clear();
  aProductModel.clear();
  aZeltProtocol = 0;
  aDeviceKind = 0;
  // Validation follows the resets, so even a rejected id leaves the outputs empty.
  ValidarIdUSB("VendorID", aVendorID);
  ValidarIdUSB("ProductID", aProductID);
  if (!FLoaded) Load();
  const std::string v = Minusculas(aVendorID), p = Minusculas(aProductID);
  aVendorName = FIni.ReadString("Vendors", v);
  const std::vector<std::string> campos = Dividir(FIni.ReadString(v, p), ';');
  if (!campos.empty()) aProductModel = Trim(campos[0]);
  // The table holds kind before protocol, the reverse of the output parameters.
  if (campos.size() > 1) aDeviceKind = InteiroOuZero(campos[1]);
  if (campos.size() > 2) aZeltProtocol = InteiroOuZero(campos[2]);
  // A known vendor with an unlisted product still returns true, with an empty model and zeros.
  return !aVendorName.empty() || !aProductModel.empty();
}

}  // namespace zelt
