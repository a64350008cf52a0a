// printing/device/usb_id_database.hpp
// TZeltUSBIDDataBase: the USB id table of the receipt-printer driver. It maps a vendor and a
// product id (four hex digits each) to the vendor's name, the model's description, the kind
// of hardware and the printer protocol (the printer model's ordinal), so the printer component
// can pick the command set of a USB printer and refuse ports that lead to label printers.
//   TZeltUSBIDDataBase t;                      // "ZeltUSBID.ini" beside the program, else built in
//   t.FindDeviceByID("04b8", "0e03", v, p, protocolo, tipo);   // "Epson", "TM-T20", 1, 1
// The table is INI text: [Vendors] vvvv=name, and one section per vendor with
// pppp=description;kind;protocol (a missing or non-numeric kind or protocol reads 0).
// Failures: an id that is not hexadecimal raises EZeltException "%S inválido [%s"]; naming a
// table file that does not exist raises "Arquivo: %s não encontrado".
#pragma once

#include <string>
#include <string_view>

#include "platform/core/ini_file.hpp"

namespace zelt {

inline constexpr const char* kRecursoUSBID = "ZeltUSBID";

// "VendorID inválido [xyz]" unless the text is hexadecimal digits only.
void ValidarIdUSB(std::string_view nome, std::string_view valor);

class TZeltUSBIDDataBase {
 public:
  // Empty names mean the program's folder + "ZeltUSBID.ini" and the built-in table.
  explicit TZeltUSBIDDataBase(std::string fileName = {}, std::string resourceName = {});

  const std::string& FileName() const { return FFileName; }
  // A different name of a missing file raises "Arquivo: %s não encontrado"; otherwise the
  // name is kept and the table loaded again.
  void SetFileName(std::string_view valor);
  const std::string& ResourceName() const { return FResourceName; }
  bool Loaded() const { return FLoaded; }

  // The file when it exists, else the built-in table.
  bool Load();
  void Clear();
  // True when a vendor name or a description was found; the outputs start empty / 0.
  bool FindDeviceByID(std::string_view aVendorID, std::string_view aProductID, std::string& aVendorName,
                      std::string& aProductModel, int& aZeltProtocol, int& aDeviceKind);

 private:
  std::string FFileName;
  std::string FResourceName;
  TZeltIniFile FIni;
  bool FLoaded = false;
};

}  // namespace zelt
