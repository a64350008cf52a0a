// printing/device/zelt_device.cpp
// The device: port-string rules, activation, routing to the port of the current kind, the
// trace log and positioned printing.
#include "printing/device/zelt_device.hpp"

#include <fstream>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "printing/device/device_bluetooth.hpp"
#include "printing/device/device_hook.hpp"
#include "printing/device/device_lpt.hpp"
#include "printing/device/device_raw.hpp"
#include "printing/device/device_serial.hpp"
#include "printing/device/device_tcp.hpp"
#include "printing/device/device_usb.hpp"

namespace zelt {
namespace {

// "COM3", "COM3:", "\\.\COM3" -> ("COM", 3); anything else -> number 0.
int NumeroDaPorta(std::string_view porta, std::string_view prefixo) {
  std::string u = MaiusculasAscii(Trim(porta));
  // Drops the four-character device prefix, so "\\.\COM3:" becomes "COM3:", then "3" once the
  // prefix and colon are gone, and yields 3.
  if (ComecaCom(u, "\\\\.\\")) u.erase(0, 4);
  if (!ComecaCom(u, prefixo)) return 0;
  std::string_view resto = std::string_view(u).substr(prefixo.size());
  if (!resto.empty() && resto.back() == ':') resto.remove_suffix(1);
  int n = 0;
  // The digits test comes before the parse so a sign is refused. Zero is the failure value, which
  // is why "COM0" counts as no port number.
  return SaoSomenteNumeros(resto) && LerInteiro(resto, n) && n > 0 ? n : 0;
}

}  // namespace

// The pieces are views into dados, which must outlive them. Ten bytes with a count of 4 give
// pieces of 4, 4 and 2. With empty data and a count of 0 the step would be 0, but the loop body
// never runs.
std::vector<std::string_view> PedacosDeEnvio(std::string_view dados, int sendBytesCount) {
  std::vector<std::string_view> r;
  const std::size_t n = sendBytesCount > 0 ? static_cast<std::size_t>(sendBytesCount) : dados.size();
  for (std::size_t p = 0; p < dados.size(); p += n) r.push_back(dados.substr(p, n));
  return r;
}

// FPortas owns one port per kind, and the typed pointers borrow from it for calls that only that
// kind offers. The positions used here must match the numbers returned by IndiceDoTipo, or
// operations would reach the wrong kind of port.
TZeltDevice::TZeltDevice() : FRelogio(&RelogioDoSistema()), FDormidor(&DormidorDoSistema()) {
  FPortas[0] = std::make_unique<TZeltDeviceClass>(*this);
  auto serial = std::make_unique<TZeltDeviceSerial>(*this);
  FSerial = serial.get();
  FPortas[1] = std::move(serial);
  auto tcp = std::make_unique<TZeltDeviceTCP>(*this);
  FTCP = tcp.get();
  FPortas[2] = std::move(tcp);
  auto lpt = std::make_unique<TZeltDeviceLPT>(*this);
  FLPT = lpt.get();
  FPortas[3] = std::move(lpt);
  auto hook = std::make_unique<TZeltDeviceHook>(*this);
  FHook = hook.get();
  FPortas[4] = std::move(hook);
  auto raw = std::make_unique<TZeltDeviceRaw>(*this);
  FRaw = raw.get();
  FPortas[5] = std::move(raw);
  auto usb = std::make_unique<TZeltDeviceWinUSB>(*this);
  FUSB = usb.get();
  FUSB->WinUSB().SetRelogio(*FRelogio);
  FPortas[6] = std::move(usb);
  auto bth = std::make_unique<TZeltDeviceBlueTooth>(*this);
  FBlueTooth = bth.get();
  FPortas[7] = std::move(bth);
  // Routing goes through FSlots rather than FPortas, so a slot can later be redirected while the
  // original port stays alive for the typed pointers.
  for (std::size_t i = 0; i < FPortas.size(); ++i) FSlots[i] = FPortas[i].get();
  FPortaAtiva = FSlots[0];
  SetDefaultValues();
}

TZeltDevice::~TZeltDevice() { GravaLog("Destroy"); }

// File and parallel share slot 3, so replacing one replaces both. A kind without a case of its own
// falls to slot 0, the null port.
int TZeltDevice::IndiceDoTipo(TZeltDeviceType t) {
  switch (t) {
    case TZeltDeviceType::dtSerial: return 1;
    case TZeltDeviceType::dtTCP: return 2;
    case TZeltDeviceType::dtFile:
    case TZeltDeviceType::dtParallel: return 3;
    case TZeltDeviceType::dtHook: return 4;
    case TZeltDeviceType::dtRawPrinter: return 5;
    case TZeltDeviceType::dtUSB: return 6;
    case TZeltDeviceType::dtBlueTooth: return 7;
    default: return 0;
  }
}

TZeltDeviceClass& TZeltDevice::PortaDoTipo(TZeltDeviceType t) const { return *FSlots[static_cast<std::size_t>(IndiceDoTipo(t))]; }

void TZeltDevice::SubstituirPorta(TZeltDeviceType t, std::unique_ptr<TZeltDeviceClass> porta) {
  const auto i = static_cast<std::size_t>(IndiceDoTipo(t));
  // Must be read before the slot is overwritten; afterwards the comparison could no longer tell
  // whether the replaced port was the active one.
  const bool eraAtiva = FPortaAtiva == FSlots[i];
  FSlots[i] = porta.get();
  // Replacements are kept until the device is destroyed, and the one they displace is not freed.
  // porta must not be null, since PortaDoTipo dereferences the slot.
  FSubstituidas.push_back(std::move(porta));
  if (eraAtiva) FPortaAtiva = FSlots[i];
}

void TZeltDevice::SetDefaultValues() {
  GravaLog("SetDefaultValues");
  FSerial->ValoresPadroes();
  FPosImp = {};
}

void TZeltDevice::MapearPorta(std::string_view nome, std::string_view caminho) {
  // The key is trimmed and upper-cased to match the name CaminhoDaPorta builds, so " com3 " is
  // stored as "COM3".
  FMapaPortas[MaiusculasAscii(Trim(nome))] = Trim(caminho);
}

std::string TZeltDevice::CaminhoDaPorta(std::string_view porta) const {
  for (std::string_view prefixo : {"COM", "LPT"}) {
    const int n = NumeroDaPorta(porta, prefixo);
    if (n == 0) continue;
    // Rebuilding the name from the number brings "com3:", "\\.\COM3" and "COM03" to the single key
    // "COM3".
    const std::string nome = std::string(prefixo) + std::to_string(n);
    if (auto it = FMapaPortas.find(nome); it != FMapaPortas.end()) return it->second;
    return (prefixo == "COM" ? "/dev/ttyS" : "/dev/lp") + std::to_string(n - 1);
  }
  return std::string(porta);
}

TZeltDeviceType TZeltDevice::DeduzirTipoPorta(std::string_view aPorta) {
  GravaLog("DeduzirTipoPorta(" + std::string(aPorta) + ")");
  const std::string u = Maiusculas(aPorta);
  // The first match wins, so the order of the tests is part of the rule: "COM1.TXT" is a file
  // because the ending is tested before the COM prefix, while "TCP:" wins over a ".TXT" ending.
  const auto deduzir = [&]() {
    using T = TZeltDeviceType;
    if (aPorta == "*") return T::dtRawPrinter;
    if (ComecaCom(u, "NULL")) return T::dtNenhum;
    if (ComecaCom(u, "TCP:")) return T::dtTCP;
    if (ComecaCom(u, "RAW:")) return T::dtRawPrinter;
    if (ComecaCom(u, "BTH:")) return T::dtBlueTooth;
    if (TerminaCom(u, ".TXT")) return T::dtFile;
    if (ComecaCom(u, "FILE:")) return T::dtFile;
    if (ComecaCom(u, "LPT")) return T::dtParallel;
    if (ComecaCom(u, "COM")) return T::dtSerial;
    if (ComecaCom(aPorta, "\\\\.\\")) return T::dtSerial;
    if (ComecaCom(u, "DLL")) return T::dtHook;
    if (ComecaCom(u, "USB")) return T::dtUSB;
    if (ComecaCom(Minusculas(aPorta), "\\\\?\\usb")) return T::dtUSB;
    // Linux device paths, before the printer list and the catch-all path rule.
    for (std::string_view p : {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM", "/dev/rfcomm"})
      if (ComecaCom(aPorta, p)) return T::dtSerial;
    if (ComecaCom(aPorta, "/dev/usb/lp")) return T::dtUSB;
    if (ComecaCom(aPorta, "/dev/lp")) return T::dtParallel;
    // Asked before the slash rule below, so a printer whose name contains a slash or backslash is
    // taken as a printer and not as a file path.
    if (!aPorta.empty() && FRaw->GetLabelPrinterIndex(aPorta) >= 0) return T::dtRawPrinter;
    if (aPorta.find('\\') != std::string_view::npos || aPorta.find('/') != std::string_view::npos)
      return T::dtFile;
    // Unrecognised text shares this kind with "NULL"; Ativar tells them apart by looking at the
    // port string again.
    return T::dtNenhum;
  };
  const TZeltDeviceType r = deduzir();
  GravaLog("  " + NomeDeviceType(r));
  return r;
}

void TZeltDevice::SetPorta(std::string_view valor) {
  // An identical string returns before the active check, so repeating the current port on an
  // active device is no error.
  if (valor == FPorta) return;
  GravaLog("SetPorta(" + std::string(valor) + ")");
  // DoException does not return, so nothing below runs while the device is active.
  if (FAtivo) DoException(EZeltException("Não é possível mudar a Porta com o Dispositivo Ativo"));
  std::string p = Trim(valor);
  const std::string u = Maiusculas(p);
  if (ComecaCom(u, "LPT") || ComecaCom(u, "COM")) p = u;
  // Stored before the kind is set, because SetDeviceType deduces again from FPorta and would
  // otherwise judge the new kind against the old port.
  FPorta = p;
  SetDeviceType(DeduzirTipoPorta(FPorta));
}

void TZeltDevice::SetDeviceType(TZeltDeviceType valor) {
  if (valor == FDeviceType) return;
  GravaLog("SetDeviceType(" + NomeDeviceType(valor) + ")");
  const TZeltDeviceType deduzido = DeduzirTipoPorta(FPorta);
  using T = TZeltDeviceType;
  bool aceito = true;
  switch (valor) {
    case T::dtFile:
    // Either kind fits when the string suggests file or serial: "COM3" may be switched to dtFile,
    // which routes it to the shared LPT/file port, whereas dtUSB on "COM3" falls to the default
    // case and is refused.
    case T::dtSerial: aceito = deduzido == T::dtFile || deduzido == T::dtSerial; break;
    case T::dtNenhum:
    case T::dtParallel: aceito = true; break;
    default: aceito = valor == deduzido; break;
  }
  if (!aceito) DoException(EZeltException("Tipo de dispositivo informado não condiz com o valor da Porta"));
  // The kind and the active port change together, and only after the check, so a refused kind
  // leaves both as they were.
  FDeviceType = valor;
  FPortaAtiva = &PortaDoTipo(valor);
}

void TZeltDevice::Ativar() {
  if (FAtivo) return;
  GravaLog("Ativar - Porta " + NomeCurtoDeviceType(FDeviceType) + ": " + FPorta);
  if (FPorta.empty()) DoException(EZeltException("Porta não definida"));
  // "NULL" is a valid port that discards the usual kinds, so only other strings of kind dtNenhum
  // are refused here.
  if (FDeviceType == TZeltDeviceType::dtNenhum && !ComecaCom(Maiusculas(FPorta), "NULL"))
    DoException(EZeltException("Porta não definida"));
  FPortaAtiva->Conectar(FPorta, FTimeOutMilissegundos);
  // Set only once Conectar has returned; if it throws, the device stays inactive and Ativar can be
  // called again.
  FAtivo = true;
}

void TZeltDevice::Desativar() {
  if (!FAtivo) return;
  GravaLog("Desativar");
  // If this throws, FAtivo stays true and Desativar can be tried again.
  FPortaAtiva->Desconectar(true);
  FAtivo = false;
}

void TZeltDevice::EnviaString(std::string_view aString) {
  // Logged before the send, so the trace shows what was attempted even when the port throws.
  GravaLog("EnviaString(" + TraduzirBytesLog(aString) + ")");
  FPortaAtiva->EnviaString(aString);
}

void TZeltDevice::EnviaByte(std::uint8_t aByte) {
  GravaLog("EnviaByte(" + std::to_string(aByte) + ")");
  FPortaAtiva->EnviaByte(aByte);
}

std::string TZeltDevice::LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) {
  // With the initial setting, a call without a time-out waits 3000 ms; a positive argument applies
  // to this read only.
  const int t = aTimeOutMilissegundos > 0 ? aTimeOutMilissegundos : FTimeOutMilissegundos;
  GravaLog("LeString(" + std::to_string(t) + ", " + std::to_string(numBytes) + ", " + TraduzirBytesLog(terminador) + ")");
  std::string r = FPortaAtiva->LeString(t, numBytes, terminador);
  GravaLog("  " + TraduzirBytesLog(r));
  return r;
}

std::uint8_t TZeltDevice::LeByte(int aTimeOutMilissegundos) {
  const int t = aTimeOutMilissegundos > 0 ? aTimeOutMilissegundos : FTimeOutMilissegundos;
  GravaLog("LeByte(" + std::to_string(t) + ")");
  const std::uint8_t b = FPortaAtiva->LeByte(t);
  GravaLog("  " + std::to_string(b));
  return b;
}

void TZeltDevice::Limpar() {
  GravaLog("Limpar");
  FPortaAtiva->Limpar();
}

int TZeltDevice::BytesParaLer() {
  const int n = FPortaAtiva->BytesParaLer();
  GravaLog("BytesParaLer: " + std::to_string(n));
  return n;
}

bool TZeltDevice::EmLinha(int aTimeOutSegundos) {
  GravaLog("EmLinha(" + std::to_string(aTimeOutSegundos) + ")");
  // The argument is in seconds and the port takes milliseconds; 0 or a negative value becomes
  // 1000.
  const bool r = FPortaAtiva->EmLinha(std::max(aTimeOutSegundos, 1) * 1000);
  GravaLog(std::string("  ") + TextoBool(r));
  return r;
}

bool TZeltDevice::PedirPermissoes() {
  GravaLog("PedirPermissoes");
  const bool r = FPortaAtiva->PedirPermissoes();
  GravaLog(std::string("  ") + TextoBool(r));
  return r;
}

bool TZeltDevice::PedirPermissoesBlueTooth() {
  GravaLog("PedirPermissoesBlueTooth");
  // Goes to the Bluetooth slot whatever kind is active, and therefore to a substituted port if
  // there is one.
  const bool r = PortaDoTipo(TZeltDeviceType::dtBlueTooth).PedirPermissoes();
  GravaLog(std::string("  ") + TextoBool(r));
  return r;
}

void TZeltDevice::AcharPortasSeriais(std::vector<std::string>& lista, int ultimaPorta) {
  // The searches use the device's own typed ports, not the slots, so SubstituirPorta does not
  // change what they find.
  FSerial->AcharPortasSeriais(lista, ultimaPorta);
}
void TZeltDevice::AcharPortasRAW(std::vector<std::string>& lista) { FRaw->AcharPortasRAW(lista); }
void TZeltDevice::AcharPortasUSB(std::vector<std::string>& lista) { FUSB->AcharPortasUSB(lista); }
void TZeltDevice::AcharPortasBlueTooth(std::vector<std::string>& lista, bool todasPortas) {
  FBlueTooth->AcharPortasBlueTooth(lista, todasPortas);
}

void TZeltDevice::AcharPortas(std::vector<std::string>& lista) {
  AcharPortasUSB(lista);
  AcharPortasSeriais(lista, 64);
  AcharPortasRAW(lista);
  AcharPortasBlueTooth(lista, true);
}

void TZeltDevice::DetectarTipoEProtocoloDispositivoUSB(TZeltUSBHardwareType& tipoHardware, int& protocoloZelt) {
  // tipoHardware is not reset here: for other kinds of port it keeps the caller's value, so the
  // caller must initialise it.
  protocoloZelt = 0;
  if (FDeviceType == TZeltDeviceType::dtSerial || FDeviceType == TZeltDeviceType::dtUSB)
    FUSB->DetectarTipoEProtocoloDispositivoUSB(FPorta, tipoHardware, protocoloZelt);
}

std::string TZeltDevice::DeviceToString(bool onlyException) { return FSerial->ParametrosSerial(onlyException); }
std::string TZeltDevice::ParamsString() { return FSerial->ParamsString(); }
void TZeltDevice::SetParamsString(std::string_view valor) { FSerial->SetParamsString(valor); }

void TZeltDevice::Eject() {
  // Byte 12 is the ASCII form feed. Only the line returns to 0; the column is kept, so a later
  // ImprimePos to a smaller column still sends a carriage return.
  EnviaByte(12);
  FPosImp.X = 0;
}

void TZeltDevice::ImprimePos(int linha, int coluna, std::string_view aString) {
  if (aString.empty() || linha < 0 || coluna < 0) return;
  if (linha < FPosImp.X) Eject();
  std::string prefixo;
  if (FPosImp.X < linha) {
    prefixo.append(static_cast<std::size_t>(linha - FPosImp.X), '\n');
    FPosImp.X = linha;
  }
  if (coluna < FPosImp.Y) {
    prefixo += '\r';
    FPosImp.Y = 0;
  }
  if (FPosImp.Y < coluna) {
    prefixo.append(static_cast<std::size_t>(coluna - FPosImp.Y), ' ');
    FPosImp.Y = coluna;
  }
  EnviaString(prefixo + std::string(aString));
  // Each byte counts as one column, and line breaks inside aString do not move the tracked line.
  FPosImp.Y += static_cast<int>(aString.size());
}

// The division drops the fraction: 2500 ms reads as 2, and 500 ms gives 0, which is raised to 1.
int TZeltDevice::TimeOut() const { return std::max(1, FTimeOutMilissegundos / 1000); }

void TZeltDevice::SetTimeOut(int segundos) {
  const int ms = std::max(segundos, 1) * 1000;
  if (ms == FTimeOutMilissegundos) return;
  FTimeOutMilissegundos = ms;
  GravaLog("SetTimeOut(" + std::to_string(segundos) + ")");
  // Passed on so that an open connection follows the change; a port of another kind receives the
  // value through Conectar when it is activated.
  FPortaAtiva->SetTimeOutMilissegundos(ms);
}

void TZeltDevice::SetTimeOutMilissegundos(int valor) {
  if (valor == FTimeOutMilissegundos) return;
  GravaLog("SetTimeOutMilissegundos(" + std::to_string(valor) + ")");
  // Stored without the one-second minimum of SetTimeOut, so finer values such as 250 ms are
  // possible.
  FTimeOutMilissegundos = valor;
  FPortaAtiva->SetTimeOutMilissegundos(valor);
}

int TZeltDevice::Baud() const { return FSerial->Baud(); }
void TZeltDevice::SetBaud(int valor) { FSerial->SetBaud(valor); }
int TZeltDevice::Data() const { return FSerial->Data(); }
void TZeltDevice::SetData(int valor) { FSerial->SetData(valor); }
TZeltSerialParity TZeltDevice::Parity() const { return FSerial->Parity(); }
void TZeltDevice::SetParity(TZeltSerialParity valor) { FSerial->SetParity(valor); }
TZeltSerialStop TZeltDevice::Stop() const { return FSerial->Stop(); }
void TZeltDevice::SetStop(TZeltSerialStop valor) { FSerial->SetStop(valor); }
TZeltHandShake TZeltDevice::HandShake() const { return FSerial->HandShake(); }
void TZeltDevice::SetHandShake(TZeltHandShake valor) { FSerial->SetHandShake(valor); }
bool TZeltDevice::SoftFlow() const { return FSerial->SoftFlow(); }
void TZeltDevice::SetSoftFlow(bool valor) { FSerial->SetSoftFlow(valor); }
bool TZeltDevice::HardFlow() const { return FSerial->HardFlow(); }
void TZeltDevice::SetHardFlow(bool valor) { FSerial->SetHardFlow(valor); }
const TZeltDevice::TOnStatus& TZeltDevice::OnStatus() const { return FSerial->OnStatus(); }
void TZeltDevice::SetOnStatus(TOnStatus valor) { FSerial->SetOnStatus(std::move(valor)); }

// Unlike the SendBytes settings, which the device holds, bandwidth belongs to the active port, so
// choosing another kind of port can change the value read here.
int TZeltDevice::MaxBandwidth() const { return FPortaAtiva->MaxSendBandwidth(); }
void TZeltDevice::SetMaxBandwidth(int valor) {
  GravaLog("SetMaxBandwidth(" + std::to_string(valor) + ")");
  FPortaAtiva->SetMaxSendBandwidth(valor);
}

std::string TZeltDevice::NomeDocumento() {
  // The default is stored, not just returned, so the name stays set after the first read.
  if (FNomeDocumento.empty()) FNomeDocumento = "TZeltDevice";
  return FNomeDocumento;
}

void TZeltDevice::SetNomeDocumento(std::string_view valor) {
  GravaLog("SetNomeDocumento(" + std::string(valor) + ")");
  FNomeDocumento = Trim(valor);
}

void TZeltDevice::GravaLog(std::string_view aString, bool traduz) {
  if (FArqLOG.empty()) return;
  try {
    // Opened and closed for each entry, so no handle stays open between entries. Binary mode keeps
    // the "\r\n" as written on every platform.
    std::ofstream f(FArqLOG, std::ios::binary | std::ios::app);
    if (!f) return;
    f << "-- " << FRelogio->Agora().Format("dd/mm hh:nn:ss:zzz") << ' '
      << (traduz ? TraduzirBytesLog(aString) : std::string(aString)) << "\r\n";
  } catch (...) {
    // A log that cannot be written must never stop a receipt.
  }
}

void TZeltDevice::LogarExcecao(const std::exception& e) { GravaLog(NomeDaExcecao(e) + ": " + e.what()); }

void TZeltDevice::DoExceptionAtual() {
  try {
    // Rethrows the exception in progress to learn its type; without one, this ends the program.
    // Exceptions not derived from std::exception pass through unlogged.
    throw;
  } catch (const std::exception& e) {
    LogarExcecao(e);
    // A bare throw keeps the original exception type, where throwing e would cut it down to
    // std::exception.
    throw;
  }
}

void TZeltDevice::Assign(TZeltDevice& source) {
  SetBaud(source.Baud());
  SetData(source.Data());
  SetParity(source.Parity());
  SetStop(source.Stop());
  // Reads from the source's active port and writes to this device's active port, so choose the
  // port kind before calling Assign if the limit should apply to it.
  SetMaxBandwidth(source.MaxBandwidth());
  SetSendBytesCount(source.SendBytesCount());
  SetSendBytesInterval(source.SendBytesInterval());
  SetHandShake(source.HandShake());
  SetSoftFlow(source.SoftFlow());
  SetHardFlow(source.HardFlow());
  SetProcessMessages(source.ProcessMessages());
  SetOnStatus(source.OnStatus());
  FHook->HookEnviaString = source.FHook->HookEnviaString;
  FHook->HookLeString = source.FHook->HookLeString;
  FHook->HookAtivar = source.FHook->HookAtivar;
  FHook->HookDesativar = source.FHook->HookDesativar;
}

void TZeltDevice::SetArqLOG(std::string_view valor) {
  if (valor == FArqLOG) return;
  FArqLOG = std::string(valor);
  // The USB layer holds its own log name, so it must be updated whenever FArqLOG changes.
  FUSB->WinUSB().LogFile = FArqLOG;
}

void TZeltDevice::SetRelogio(const TRelogio& relogio) {
  // Only the address is kept, so the clock must outlive the device: the destructor still writes a
  // time-stamped entry when a log is set. The USB layer gets the same clock so both use one time
  // source.
  FRelogio = &relogio;
  FUSB->WinUSB().SetRelogio(relogio);
}

TZeltDeviceHook& TZeltDevice::HookPort() const { return *FHook; }
TZeltUSBWinDeviceAPI& TZeltDevice::WinUSB() const { return FUSB->WinUSB(); }
TZeltDeviceWinUSB& TZeltDevice::USB() const { return *FUSB; }
TZeltDeviceBlueTooth& TZeltDevice::BlueTooth() const { return *FBlueTooth; }

}  // namespace zelt
