// printing/device/device_usb.cpp
// The USB device list and its names, the API's enumeration, open/close, the packet reads and
// writes on a non-blocking descriptor, and the dtUSB port.
#include "printing/device/device_usb.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/core/text.hpp"
#include "printing/device/leitura_descritor.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {
namespace {

// Lists USB devices through an enumerator, names them from an id database, and talks to the chosen
// one over a non-blocking descriptor. FindUSBPrinters fills the device list, Connect resolves a
// port name against it and opens the node, and SendData and the Receive methods then need that
// open descriptor. FBuffer keeps bytes that arrived beyond what a counted or terminated read asked
// for, so the next such read starts there. The port class at the end maps the device's calls onto
// this API and can switch a USB port to the serial port found in its name.
constexpr std::size_t kTamanhoPacote = 1024;

bool EhHex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The system error code as the messages show it: eight hex digits.
std::string CodigoErro(int erro) {
  char b[16];
  // The width is a minimum, and a 32-bit value never needs more than eight digits: error 13 gives
  // "0000000D".
  std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(erro));
  return b;
}

// The text between the parentheses of a serial-port part of a name ("(COM3)", "(/dev/ttyUSB0)"),
// and where it starts; npos when the name has none.
std::size_t ParteSerial(std::string_view nome, std::string_view& dentro) {
  for (std::size_t p = nome.find('('); p != std::string_view::npos; p = nome.find('(', p + 1)) {
    const std::string_view resto = nome.substr(p + 1);
    // Other parentheses are passed over, so in "Serial (R) Port (COM3)" the search goes on from
    // "(R)" to "(COM3)". The view handed back points into the caller's name and lives no longer
    // than it.
    if (!ComecaCom(resto, "COM") && !ComecaCom(resto, "/dev/tty")) continue;
    const auto f = resto.find(')');
    if (f == std::string_view::npos) return std::string_view::npos;
    dentro = resto.substr(0, f);
    return p + 1;
  }
  return std::string_view::npos;
}

bool PrefixoSemCaixa(std::string_view texto, std::string_view prefixo) {
  return IgualSemCaixa(texto.substr(0, prefixo.size()), prefixo) && texto.size() >= prefixo.size();
}

}  // namespace

std::string NormalizarNomeCOM(std::string_view nome) {
  std::string_view dentro;
  // Puts a fixed word in place of the port, so "Printer (COM3)" and "Printer (COM7)" both become
  // "Printer (VCOM)". A stored name thus still matches after the system assigns another port
  // number.
  if (ParteSerial(nome, dentro) == std::string_view::npos || dentro.empty()) return std::string(nome);
  return SubstituirTudo(nome, dentro, "VCOM");
}

// Device.

TZeltUSBWinDevice::TZeltUSBWinDevice(TZeltUSBIDDataBase& dataBase, std::string_view vendorID,
                                     std::string_view productID)
    : FDataBase(dataBase) {
  SetVendorID(vendorID);
  SetProductID(productID);
}

void TZeltUSBWinDevice::SetVendorID(std::string_view v) {
  ValidarIdUSB("VendorID", v);
  FVendorID = Minusculas(v);
  // The names came from the previous id, so the next getter has to look them up again.
  FConsultado = false;
}

void TZeltUSBWinDevice::SetProductID(std::string_view v) {
  ValidarIdUSB("ProductID", v);
  FProductID = Minusculas(v);
  FConsultado = false;
}

void TZeltUSBWinDevice::Consultar() {
  // The lookup is put off until a name, kind or protocol is first asked for. FConsultado is set
  // after it, so a lookup that throws is tried again next time.
  if (FConsultado) return;
  FDataBase.FindDeviceByID(FVendorID, FProductID, FVendorName, FProductModel, FZeltProtocol, FDeviceKind);
  FConsultado = true;
}

const std::string& TZeltUSBWinDevice::VendorName() {
  Consultar();
  return FVendorName;
}
const std::string& TZeltUSBWinDevice::ProductModel() {
  Consultar();
  return FProductModel;
}
int TZeltUSBWinDevice::DeviceKind() {
  Consultar();
  return FDeviceKind;
}
int TZeltUSBWinDevice::ZeltProtocol() {
  Consultar();
  return FZeltProtocol;
}

std::string TZeltUSBWinDevice::DeviceZeltName() {
  Consultar();
  std::string r;
  // A model containing a comma is taken as already carrying its vendor. Vendor "ABC" with model
  // "X1" gives "ABC, X1", and model "ABC, X1" gives the same text without repeating the vendor.
  // With both blank the ids serve as the name, in the form "1a2b, 3c4d".
  if (FProductModel.find(',') == std::string::npos) r = FVendorName;
  if (!Trim(FProductModel).empty()) r += (r.empty() ? "" : ", ") + FProductModel;
  if (r.empty()) r = FVendorID + ", " + FProductID;
  return r;
}

std::string TZeltUSBWinDevice::DeviceName() {
  std::string r = DeviceZeltName();
  const auto virgula = r.find(',');
  if (FrendlyName.empty() || virgula == std::string::npos) return r;
  const std::string antes = r.substr(0, virgula);
  // Recognises the ids-only name: four hex digits, a comma, then hex. The system's friendly name
  // tells the user more in that case. It is also preferred when it starts with the text before the
  // comma, since the vendor is then not lost.
  const bool porIds = virgula == 4 && EhHex(antes) && EhHex(Trim(r.substr(virgula + 1)));
  if (porIds || ComecaCom(FrendlyName, antes)) return FrendlyName;
  return r;
}

// List.

TZeltUSBWinDevice& TZeltUSBWinDeviceList::New(std::string_view aVendorID, std::string_view aProductID) {
  auto d = std::make_unique<TZeltUSBWinDevice>(FDatabase, aVendorID, aProductID);
  // The device lives on the heap, so the returned reference stays valid while the vector grows,
  // until that device is removed from the list.
  FItens.push_back(std::move(d));
  return *FItens.back();
}

int TZeltUSBWinDeviceList::FindDeviceByGUID(std::string_view aGUID) {
  if (FItens.empty() || Trim(aGUID).empty()) return -1;
  const std::string g = Minusculas(aGUID);
  for (int i = 0; i < Count(); ++i)
    if ((*this)[i].GUID == g) return i;
  return -1;
}

int TZeltUSBWinDeviceList::FindDeviceByDescription(std::string_view aDeviceName) {
  if (FItens.empty()) return -1;
  // An empty name means the first device of a list that is not empty.
  if (aDeviceName.empty()) return 0;
  const std::string procurado = Maiusculas(NormalizarNomeCOM(aDeviceName));
  for (int i = 0; i < Count(); ++i) {
    const std::string nome = Maiusculas(NormalizarNomeCOM((*this)[i].DeviceName()));
    // Matches by prefix, without regard to case or port number, and the first hit in list order
    // wins: "abc, x" finds "ABC, X1 (COM5)". A short name can therefore select a different device
    // when the list order changes.
    if (nome.substr(0, procurado.size()) == procurado) return i;
  }
  return -1;
}

// API.

TZeltUSBWinDeviceAPI::TZeltUSBWinDeviceAPI() : FRelogio(&RelogioDoSistema()) {}

TZeltUSBWinDeviceAPI::~TZeltUSBWinDeviceAPI() {
  if (FFd >= 0) (void)::close(FFd);  // nothing to report from a destructor
}

void TZeltUSBWinDeviceAPI::SetEnumerador(std::unique_ptr<TZeltUSBEnumerador> e) {
  FEnumerador = std::move(e);
  FEnumeradorProprio = false;
}

void TZeltUSBWinDeviceAPI::LoadAPI() {
  // An enumerator already present is kept, whether given or created, so repeated searches reuse
  // it.
  if (FEnumerador) return;
  FEnumerador = CriarEnumeradorUdev();
  FEnumeradorProprio = true;
}

void TZeltUSBWinDeviceAPI::UnLoadAPI() {
  // A given enumerator stays: it stands for the system in the tests.
  if (FEnumeradorProprio) FEnumerador.reset();
}

void TZeltUSBWinDeviceAPI::SetDeviceIndex(int valor) {
  if (valor == FDeviceIndex) return;
  if (valor >= FDeviceList.Count())
    throw EZeltException("Dispositivo USB num: " + std::to_string(valor) + " não existe");
  // Closing comes before the change because Close may throw, and the index then still names the
  // old device. Choosing the current index again returns earlier and leaves the connection open.
  Close();
  FDeviceIndex = valor < 0 ? -1 : valor;
}

int TZeltUSBWinDeviceAPI::FindUSBDevicesByGUID(std::string_view aGUID, TZeltUSBWinDeviceList* aDeviceList,
                                               std::string_view deviceSufix) {
  TZeltUSBWinDeviceList& lista = aDeviceList != nullptr ? *aDeviceList : FDeviceList;
  LoadAPI();
  std::vector<TZeltUSBInterface> interfaces;
  // A failed listing is reported as -1, distinct from 0 for a listing that found nothing usable.
  // Devices are appended; clearing the list is up to the caller.
  if (!FEnumerador->Listar(aGUID, interfaces)) return -1;
  int n = 0;
  for (const auto& i : interfaces) {
    const std::string caminho = Trim(i.Caminho);
    // Without a path the device cannot be opened, and without both ids it cannot be looked up, so
    // such an interface is not counted.
    if (caminho.empty() || i.VendorID.empty() || i.ProductID.empty()) continue;
    TZeltUSBWinDevice& d = lista.New(i.VendorID, i.ProductID);
    d.ClassGUID = Minusculas(aGUID);
    d.GUID = Minusculas(Trim(i.Identificador));
    d.USBPort = Trim(i.Local);
    d.HardwareID = Trim(i.HardwareID);
    d.FrendlyName = Trim(i.NomeAmigavel);
    d.DeviceInterface = caminho + std::string(deviceSufix);
    ++n;
  }
  return n;
}

int TZeltUSBWinDeviceAPI::FindUSBPrinters(TZeltUSBWinDeviceList* aDeviceList) {
  TZeltUSBWinDeviceList& lista = aDeviceList != nullptr ? *aDeviceList : FDeviceList;
  // Rebuilding the API's own list makes the selected index meaningless, so the open device is
  // closed first. A search into a caller's list leaves the connection alone.
  if (&lista == &FDeviceList) {
    Close();
    FDeviceIndex = -1;
  }
  lista.Clear();
  int n = FindUSBDevicesByGUID(kGUIDImpressoraUSB, &lista);
  n += FindUSBDevicesByGUID(kGUIDPortasSeriais, &lista);
  n += FindUSBDevicesByGUID(kGUIDImpressoras, &lista);
  n += FindUSBDevicesByGUID(kGUIDEpsonTM, &lista, "\\TM");
  // Must run last: it drops devices whose GUID is already in the list, which works only once the
  // more specific classes have been added.
  n += FindUSBKnownDevices(&lista);
  return n;
}

int TZeltUSBWinDeviceAPI::FindUSBKnownDevices(TZeltUSBWinDeviceList* aDeviceList) {
  TZeltUSBWinDeviceList& lista = aDeviceList != nullptr ? *aDeviceList : FDeviceList;
  const int inicio = lista.Count();
  const int achados = FindUSBDevicesByGUID(kGUIDDispositivoUSB, &lista);
  if (achados <= 0) return achados;
  int mantidos = 0;
  // Filters just the entries appended by this call. After a Delete the next device moves into
  // position i, so i advances only when an entry is kept.
  for (int i = inicio; i < lista.Count();) {
    TZeltUSBWinDevice& d = lista[i];
    // htUnknown acts as "no filter"; another value keeps only devices whose kind in the id
    // database is equal to it.
    const bool tipoServe = HardwareType == TZeltUSBHardwareType::htUnknown ||
                           static_cast<int>(HardwareType) == d.DeviceKind();
    bool repetido = false;
    for (int j = 0; j < i && !repetido; ++j) repetido = Minusculas(lista[j].GUID) == Minusculas(d.GUID);
    if (tipoServe && !d.VendorName().empty() && !repetido) {
      ++mantidos;
      ++i;
    } else {
      lista.Delete(i);
    }
  }
  return mantidos;
}

void TZeltUSBWinDeviceAPI::Connect(std::string_view aInterfaceName) {
  Close();
  std::string nome = Trim(aInterfaceName);
  // Drops four characters, the prefix and its separator: "USB:ABC, X1" leaves "ABC, X1". Plain
  // "USB" leaves nothing, which selects the first device below.
  if (PrefixoSemCaixa(nome, "USB")) nome = nome.size() > 4 ? nome.substr(4) : std::string();
  // A list that already has entries is used as it is, so a device plugged in later appears only
  // after another FindUSBPrinters.
  if (FDeviceList.Count() == 0) FindUSBPrinters();
  std::string caminho;
  if (nome.empty()) {
    if (FDeviceList.Count() == 0) throw EZeltException("Nenhum dispositivo USB encontrado");
    SetDeviceIndex(0);
    caminho = FDeviceList[0].DeviceInterface;
  } else if (ComecaCom(nome, "\\\\") || ComecaCom(nome, "/")) {
    // A device node (or an old interface path) opened as given.
    FDeviceIndex = -1;
    caminho = nome;
  } else {
    const int i = FDeviceList.FindDeviceByDescription(nome);
    if (i < 0) throw EZeltException("Erro, dispositivo [" + std::string(aInterfaceName) + "] não encontrado");
    SetDeviceIndex(i);
    caminho = FDeviceList[i].DeviceInterface;
  }
  // O_NONBLOCK is what lets reads and writes keep their time-outs through poll. O_NOCTTY keeps a
  // serial node from becoming the controlling terminal of the process.
  const int fd = ::open(caminho.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    throw EZeltException("Erro " + CodigoErro(errno) + " ao abrir o Porta USB " + std::string(aInterfaceName));
  FFd = fd;
  // Bytes left over from the previous connection must not be taken as this device's answer.
  FBuffer.clear();
  FInterfaceName = std::string(aInterfaceName);
}

void TZeltUSBWinDeviceAPI::Close() {
  if (FFd < 0) return;
  const int r = ::close(FFd);
  // errno is saved at once, before later calls can change it. FFd is then reset ahead of the
  // possible throw, so a failed close is not repeated on a number the system may have reused.
  const int erro = errno;
  FFd = -1;
  const std::string nome = std::move(FInterfaceName);
  FInterfaceName.clear();
  if (r != 0 && erro != EINTR)
    throw EZeltException("Erro " + CodigoErro(erro) + " ao fechar a Porta USB " + nome);
}

void TZeltUSBWinDeviceAPI::Purge() {
  DoLog("Purge");
  FBuffer.clear();
  if (FFd < 0) return;
  DoLog("  RX");
  char lixo[kTamanhoPacote];
  // The descriptor is non-blocking, so read returns -1 when nothing is pending and the loop ends
  // without waiting.
  while (::read(FFd, lixo, sizeof lixo) > 0) {
  }
  DoLog("  TX");
}

int TZeltUSBWinDeviceAPI::SendData(std::string_view aData, int aTimeout) {
  if (FFd < 0) throw EZeltException("Dispositivo USB não está aberto");
  int erro = 0;
  const std::size_t n = EscreverComPrazo(FFd, aData, TempoOuPadrao(aTimeout), false, erro);
  if (erro == ETIMEDOUT)
    throw EZeltException("Erro TimeOut, ao enviar " + std::to_string(aData.size()) + " bytes para USB");
  if (erro != 0)
    throw EZeltException("Erro " + CodigoErro(erro) + ", ao enviar " + std::to_string(aData.size()) +
                         " bytes para USB");
  return static_cast<int>(n);
}

bool TZeltUSBWinDeviceAPI::LerPacoteParaBuffer(int timeOut) {
  const std::string p = ReceivePacket(timeOut);
  FBuffer += p;
  return !p.empty();
}

std::string TZeltUSBWinDeviceAPI::ReceivePacket(int aTimeOut) {
  if (FFd < 0) throw EZeltException("Dispositivo USB não está aberto");
  const int t = TempoOuPadrao(aTimeOut);
  DoLog("ReceivePacket: TimeOut: " + std::to_string(t));
  TPrazo prazo(t);
  std::string r;
  for (;;) {
    char buf[kTamanhoPacote];
    // Tries the read before waiting, so data already there costs no poll. It goes straight to the
    // descriptor; adding the packet to FBuffer is left to LerPacoteParaBuffer.
    ssize_t n = ::read(FFd, buf, sizeof buf);
    int erro = n < 0 ? errno : 0;
    DoLog("  ReadFile: Err: " + std::to_string(erro));
    if (n < 0 && (erro == EAGAIN || erro == EINTR)) {
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, prazo.Restante()) <= 0) {
        DoLog("  ReadFile: TimeOut");
        break;
      }
      n = ::read(FFd, buf, sizeof buf);
      erro = n < 0 ? errno : 0;
    }
    const std::size_t lidos = n > 0 ? static_cast<std::size_t>(n) : 0;
    DoLog("  Err: " + std::to_string(erro) + ", BytesReaded: " + std::to_string(lidos));
    if (lidos > 0) {
      DoLog("  Buffer Lido: " + std::string(buf, lidos), true);
      r.append(buf, lidos);
      // The first read that brings data ends the call, so one result holds at most 1024 bytes and
      // may be just part of an answer.
      break;
    }
    // A read error (the printer unplugged) or the end of the stream: what arrived so far.
    if (n <= 0 && erro != EAGAIN && erro != EINTR) break;
    if (prazo.Vencido()) break;
  }
  return r;
}

std::string TZeltUSBWinDeviceAPI::ReceiveNumBytes(int bytesToRead, int aTimeout) {
  if (bytesToRead < 1) return {};
  const int t = TempoOuPadrao(aTimeout);
  DoLog("ReceiveNumBytes: BytesToRead: " + std::to_string(bytesToRead) + ", TimeOut: " + std::to_string(t));
  TPrazo prazo(t);
  const auto n = static_cast<std::size_t>(bytesToRead);
  while (FBuffer.size() < n && !prazo.Vencido()) LerPacoteParaBuffer(prazo.Restante());
  // Takes what there is, so after a time-out the result can be shorter than asked. When 3 bytes
  // are wanted and 5 arrived, 3 are returned and 2 stay in FBuffer.
  std::string r = FBuffer.substr(0, n);
  FBuffer.erase(0, r.size());
  return r;
}

std::string TZeltUSBWinDeviceAPI::ReceiveTerminated(std::string_view aTerminator, int aTimeOut) {
  if (aTerminator.empty()) return {};
  const int t = TempoOuPadrao(aTimeOut);
  DoLog("ReceiveTerminated: Terminator: " + std::string(aTerminator) + ", TimeOut: " + std::to_string(t), true);
  TPrazo prazo(t);
  while (FBuffer.find(aTerminator) == std::string::npos && !prazo.Vencido()) LerPacoteParaBuffer(prazo.Restante());
  // Searching the joined buffer also finds a terminator split between two packets. With CR LF as
  // terminator, "OK", CR, LF, "AB" returns "OK", discards the terminator and keeps "AB". On a
  // time-out the result is empty and the bytes received stay in FBuffer for the next read.
  const auto p = FBuffer.find(aTerminator);
  if (p == std::string::npos) return {};
  std::string r = FBuffer.substr(0, p);
  FBuffer.erase(0, p + aTerminator.size());
  return r;
}

void TZeltUSBWinDeviceAPI::DoLog(std::string_view aMessage, bool translate, bool addTimeStamp) {
  const std::string msg = translate ? TraduzirBytesLog(aMessage) : std::string(aMessage);
  bool tratado = false;
  // The handler may set tratado to true, which keeps the message out of the log file.
  if (OnLog) OnLog(msg, tratado);
  if (tratado || LogFile.empty()) return;
  try {
    std::ofstream f(LogFile, std::ios::binary | std::ios::app);
    if (!f) return;
    if (addTimeStamp) f << "-- " << FRelogio->Agora().Format("dd/mm hh:nn:ss:zzz") << " - ";
    f << msg << "\r\n";
  } catch (...) {
    // A log that cannot be written never stops a receipt.
  }
}

// Port.

TZeltDeviceWinUSB::TZeltDeviceWinUSB(TZeltDevice& owner) : TZeltDeviceClass(owner) {}

void TZeltDeviceWinUSB::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  TZeltDeviceClass::Conectar(aPorta, aTimeOutMilissegundos);
  // Opens first and stores the time-out afterwards, so a failed Connect leaves the previous
  // TimeOut in place.
  FWinUSB.Connect(aPorta);
  FWinUSB.TimeOut = aTimeOutMilissegundos;
}

void TZeltDeviceWinUSB::Desconectar(bool ignorarErros) {
  TZeltDeviceClass::Desconectar(ignorarErros);
  try {
    FWinUSB.Close();
  } catch (const std::exception&) {
    // Even when the error is passed on, Close has already marked the device as closed.
    if (!ignorarErros) throw;
  }
}

void TZeltDeviceWinUSB::EnviaString(std::string_view aString) {
  GravaLog("  TZeltDeviceWinUSB.EnviaString");
  for (std::string_view pedaco : PedacosDeEnvio(aString, fpOwner.SendBytesCount())) {
    GravaLog("  BytesToSend:" + std::to_string(pedaco.size()));
    // Pieces go out in order, and a SendData that throws ends the loop, so the pieces after it are
    // not sent.
    FWinUSB.SendData(pedaco, 0);
    if (fpOwner.SendBytesInterval() > 0) {
      GravaLog("  Sleep(" + std::to_string(fpOwner.SendBytesInterval()) + ")");
      fpOwner.Dormidor().Dormir(fpOwner.SendBytesInterval());
    }
  }
}

std::string TZeltDeviceWinUSB::LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) {
  // The byte count takes precedence: when it is positive, the terminator is ignored. With neither
  // given, one packet is read as it comes.
  if (numBytes > 0) return FWinUSB.ReceiveNumBytes(numBytes, aTimeOutMilissegundos);
  if (!terminador.empty()) return FWinUSB.ReceiveTerminated(terminador, aTimeOutMilissegundos);
  return FWinUSB.ReceivePacket(aTimeOutMilissegundos);
}

void TZeltDeviceWinUSB::AcharPortasUSB(std::vector<std::string>& lista) {
  FWinUSB.DoLog("AcharPortasUSB");
  // This search rebuilds the API's own list, so it also closes a USB device that was open. The
  // "USB:" put before each name is the prefix Connect removes again.
  FWinUSB.FindUSBPrinters();
  for (int i = 0; i < FWinUSB.DeviceList().Count(); ++i) lista.push_back("USB:" + FWinUSB.DeviceList()[i].DeviceName());
}

void TZeltDeviceWinUSB::DetectarTipoEProtocoloDispositivoUSB(std::string_view aPorta, TZeltUSBHardwareType& tipoHardware,
                                                            int& protocoloZelt) {
  TZeltUSBWinDeviceList& lista = FWinUSB.DeviceList();
  if (lista.Count() == 0) FWinUSB.FindUSBPrinters();
  // Here, as when no device matches, both output parameters keep the values the caller gave them.
  if (lista.Count() == 0) return;
  const std::string p = Maiusculas(aPorta);
  // Serial names match the "(port)" part of the system's name: a COMn by its mapped tty too.
  const bool serial = ComecaCom(p, "COM") || ComecaCom(p, "/DEV/TTY");
  const std::string caminhoSerial = Maiusculas(fpOwner.CaminhoDaPorta(aPorta));
  const bool direto = ComecaCom(p, "\\\\?") || ComecaCom(p, "/DEV/USB/");
  // The name after "USB:" is compared as a prefix, in the way FindDeviceByDescription does; an
  // empty one matches the first device.
  const std::string n = Maiusculas(NormalizarNomeCOM(aPorta.size() > 4 ? aPorta.substr(4) : std::string_view()));
  for (int i = 0; i < lista.Count(); ++i) {
    TZeltUSBWinDevice& d = lista[i];
    bool achou = false;
    if (serial) {
      const std::string amigavel = Maiusculas(d.FrendlyName);
      // The parentheses are part of the search, so "(COM1)" does not match a device on "(COM10)".
      achou = amigavel.find("(" + p + ")") != std::string::npos ||
              amigavel.find("(" + caminhoSerial + ")") != std::string::npos;
    } else if (direto) {
      achou = Maiusculas(d.DeviceInterface.substr(0, p.size())) == p;
    } else if (ComecaCom(p, "USB")) {
      achou = Maiusculas(NormalizarNomeCOM(d.DeviceName())).substr(0, n.size()) == n;
    }
    if (!achou) continue;
    tipoHardware = static_cast<TZeltUSBHardwareType>(d.DeviceKind());
    protocoloZelt = d.ZeltProtocol();
    std::string_view dentro;
    const std::string nome = d.DeviceName();
    // A USB device that is really a serial adapter is switched to its serial name: "ABC, X1
    // (COM3)" sets the port to "COM3". This happens only if the owner is on a USB port, and after
    // the type and protocol have been stored.
    if (fpOwner.IsUSBPort() && ParteSerial(nome, dentro) != std::string_view::npos && !dentro.empty())
      fpOwner.SetPorta(dentro);
    return;
  }
}

}  // namespace zelt
