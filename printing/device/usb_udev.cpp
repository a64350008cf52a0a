// printing/device/usb_udev.cpp
// The system's USB enumerator on libudev: printers of the usblp driver (/dev/usb/lp*), ttys
// whose parent is a USB device (USB-serial adapters, CDC-ACM printers) and the USB devices
// themselves. The ids, maker and product come from the USB device above each node; the
// device's sysfs path is its identifier, so one physical device found twice is seen as one.
#include <libudev.h>

#include <memory>

#include "platform/core/text.hpp"
#include "printing/device/device_usb.hpp"

namespace zelt {
namespace {

struct TLiberaUdev {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

std::string Atributo(udev_device* d, const char* nome) {
  const char* v = udev_device_get_sysattr_value(d, nome);
  return v != nullptr ? Trim(v) : std::string();
}

class TEnumeradorUdev final : public TZeltUSBEnumerador {
 public:
  bool Listar(std::string_view classGUID, std::vector<TZeltUSBInterface>& saida) override {
    enum class C { Impressora, Serial, Usb } classe;
    if (classGUID == kGUIDImpressoraUSB) classe = C::Impressora;
    else if (classGUID == kGUIDPortasSeriais) classe = C::Serial;
    else if (classGUID == kGUIDDispositivoUSB) classe = C::Usb;
    else return true;  // printer-class and vendor classes have no nodes of their own here

    std::unique_ptr<udev, TLiberaUdev> u(udev_new());
    if (!u) return false;
    std::unique_ptr<udev_enumerate, TLiberaUdev> e(udev_enumerate_new(u.get()));
    if (!e) return false;
    int r = 0;
    switch (classe) {
      case C::Impressora: r = udev_enumerate_add_match_subsystem(e.get(), "usbmisc"); break;
      case C::Serial: r = udev_enumerate_add_match_subsystem(e.get(), "tty"); break;
      case C::Usb:
        r = udev_enumerate_add_match_subsystem(e.get(), "usb");
        if (r >= 0) r = udev_enumerate_add_match_property(e.get(), "DEVTYPE", "usb_device");
        break;
    }
    if (r < 0 || udev_enumerate_scan_devices(e.get()) < 0) return false;

    udev_list_entry* item = nullptr;
    udev_list_entry_foreach(item, udev_enumerate_get_list_entry(e.get())) {
      std::unique_ptr<udev_device, TLiberaUdev> d(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(item)));
      if (!d) continue;
      const char* no = udev_device_get_devnode(d.get());
      if (no == nullptr) continue;
      const std::string caminho = no;
      if (classe == C::Impressora && !ComecaCom(caminho, "/dev/usb/lp")) continue;
      // The USB device itself, or the one above the node (not owned: lives with d).
      udev_device* usb = classe == C::Usb ? d.get()
                                          : udev_device_get_parent_with_subsystem_devtype(d.get(), "usb", "usb_device");
      if (usb == nullptr) continue;
      TZeltUSBInterface i;
      i.Caminho = caminho;
      i.VendorID = Atributo(usb, "idVendor");
      i.ProductID = Atributo(usb, "idProduct");
      const char* sys = udev_device_get_syspath(usb);
      i.Identificador = sys != nullptr ? sys : "";
      const char* nome = udev_device_get_sysname(usb);
      i.Local = nome != nullptr ? nome : "";
      i.HardwareID = "USB\\VID_" + Maiusculas(i.VendorID) + "&PID_" + Maiusculas(i.ProductID);
      const std::string fabricante = Atributo(usb, "manufacturer"), produto = Atributo(usb, "product");
      std::string amigavel = Trim(fabricante + " " + produto);
      if (!amigavel.empty()) i.NomeAmigavel = amigavel + " (" + caminho + ")";
      saida.push_back(std::move(i));
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<TZeltUSBEnumerador> CriarEnumeradorUdev() { return std::make_unique<TEnumeradorUdev>(); }

}  // namespace zelt
