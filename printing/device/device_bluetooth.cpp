// printing/device/device_bluetooth.cpp
// The dtBlueTooth port and the descriptor socket its sockets share.
#include "printing/device/device_bluetooth.hpp"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/core/text.hpp"
#include "printing/device/device_tipos.hpp"
#include "printing/device/leitura_descritor.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {
namespace {

// Errors that mean the link broke, after which a new connection may carry the send.
bool ErroDeLigacao(int erro) {
  // Enviar words these errors as "ioexception", the mark by which EnviaString decides to
  // reconnect.
  return erro == EPIPE || erro == ECONNRESET || erro == ENOTCONN || erro == EIO || erro == EHOSTDOWN;
}

// The time the printer needs for the bytes at 9600 bytes a second, at least 100 ms.
int TempoDeImpressao(std::size_t bytes) {
  // 4800 bytes give 500 ms; 480 bytes would give 50 and are raised to 100.
  return static_cast<int>(std::max<std::size_t>(100, bytes * 1000 / 9600));
}

}  // namespace

// Returns once the kernel has taken all the bytes, which may need several sends; empty input sends
// nothing. An error that is neither an interruption nor a full buffer ends it by exception.
void TZeltBluetoothSocketFd::Enviar(std::string_view bytes) {
  if (FFd < 0) throw EInOutError("Bluetooth ioexception: socket fechado");
  std::size_t enviados = 0;
  while (enviados < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a broken link into EPIPE; without it SIGPIPE could end the
    // process.
    const ssize_t n = ::send(FFd, bytes.data() + enviados, bytes.size() - enviados, MSG_NOSIGNAL);
    if (n >= 0) {
      enviados += static_cast<std::size_t>(n);
      continue;
    }
    const int erro = errno;
    if (erro == EINTR) continue;
    if (erro == EAGAIN) {
      pollfd p{FFd, POLLOUT, 0};
      (void)::poll(&p, 1, 1000);  // a full buffer: wait for room, then try again
      continue;
    }
    if (ErroDeLigacao(erro)) throw EInOutError(std::string("Bluetooth ioexception: ") + std::strerror(erro));
    throw EInOutError(std::string("Erro Bluetooth: ") + std::strerror(erro));
  }
}

// A closed socket, a timeout, an error and the end of the stream all give an empty string; the
// caller cannot tell them apart. One call returns at most 1024 bytes.
std::string TZeltBluetoothSocketFd::Receber(int timeOutMs) {
  if (FFd < 0) return {};
  pollfd p{FFd, POLLIN, 0};
  // A negative timeout would make poll wait without end, so it is raised to 0, which only looks.
  if (::poll(&p, 1, std::max(timeOutMs, 0)) <= 0) return {};
  char buf[1024];
  const ssize_t n = ::recv(FFd, buf, sizeof buf, MSG_DONTWAIT);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void TZeltBluetoothSocketFd::Fechar() {
  if (FFd >= 0) (void)::close(FFd);  // nothing left to recover after a failed close
  // The -1 makes a second Fechar harmless and keeps a descriptor number that the system has reused
  // from being closed by mistake.
  FFd = -1;
}

TZeltDeviceBlueTooth::TZeltDeviceBlueTooth(TZeltDevice& owner) : TZeltDeviceClass(owner) {}

TZeltDeviceBlueTooth::~TZeltDeviceBlueTooth() { FecharSocket(); }

void TZeltDeviceBlueTooth::SetBlueTooth(std::unique_ptr<TZeltBluetoothManager> m) {
  // The open socket came from the manager about to be replaced, so it goes first. After a null m,
  // BlueTooth() creates the BlueZ manager at the next use.
  FecharSocket();
  FBluetooth = std::move(m);
}

TZeltBluetoothManager& TZeltDeviceBlueTooth::BlueTooth() {
  if (!FBluetooth) FBluetooth = CriarGerenteBlueZ();
  return *FBluetooth;
}

bool TZeltDeviceBlueTooth::PedirPermissoes() {
  FTemPermissao = true;
  return true;
}

void TZeltDeviceBlueTooth::Preparar() {
  PedirPermissoes();
  // The result of switching on is not checked here: AcharPortasBlueTooth asks Conectado
  // afterwards, and a connection fails when its device is not found.
  if (!BlueTooth().Habilitado()) BlueTooth().Habilitar();
}

// Does not create a manager just to answer; until one exists the answer is 5000.
int TZeltDeviceBlueTooth::TimeOutMilissegundos() const { return FBluetooth ? FBluetooth->TimeOutSocket() : 5000; }

void TZeltDeviceBlueTooth::SetTimeOutMilissegundos(int v) {
  if (!FBluetooth) return;
  Preparar();
  FBluetooth->SetTimeOutSocket(v);
}

// Both bits of 0x600 must be set: a class of 0x680 passes, while 0x200 has only one of them and
// fails.
bool TZeltDeviceBlueTooth::IsPrinterDevice(const TZeltBluetoothDevice& d) { return (d.ClasseDispositivo & 0x600) == 0x600; }

void TZeltDeviceBlueTooth::AcharPortasBlueTooth(std::vector<std::string>& lista, bool todasPortas) {
  GravaLog("AcharPortasBlueTooth");
  Preparar();
  const bool conectado = BlueTooth().Conectado();
  GravaLog(conectado ? "BlueTooth Conectado!" : "BlueTooth Desconetado!");
  if (!conectado) return;
  // Appends to lista without clearing it. The BTH: prefix is the one NomeDaPorta takes off again.
  for (const auto& d : BlueTooth().Pareados())
    if (todasPortas || IsPrinterDevice(d)) lista.push_back("BTH:" + d.Nome);
}

bool TZeltDeviceBlueTooth::GetBluetoothDevice(std::string_view aName, TZeltBluetoothDevice& d) {
  Preparar();
  for (const auto& p : BlueTooth().Pareados()) {
    // aName need only be the beginning of the paired name: "MPT" finds "MPT-II". The first match
    // in the order of Pareados wins, and an empty aName matches the first device.
    if (IgualSemCaixa(std::string_view(p.Nome).substr(0, aName.size()), aName)) {
      d = p;
      return true;
    }
  }
  return false;
}

std::string TZeltDeviceBlueTooth::NomeDaPorta() const {
  std::string_view p = fpPorta;
  // The prefix is optional and its case does not matter: "bth: MPT-II" and "MPT-II" both give
  // "MPT-II".
  if (IgualSemCaixa(p.substr(0, 4), "BTH:")) p.remove_prefix(4);
  return Trim(p);
}

void TZeltDeviceBlueTooth::FecharSocket() {
  if (!FSocket) return;
  FSocket->Fechar();
  FSocket.reset();
}

void TZeltDeviceBlueTooth::AbrirSocket() {
  FecharSocket();
  FSocket = BlueTooth().CriarSocket(FDevice, kUUIDSerialPortProfile);
  if (!FSocket) fpOwner.DoException(EZeltException("Erro ao conectar com Dispositivo [" + FDevice.Nome + "]"));
  try {
    // A failure here is only logged; whether the connection stands is judged below by Conectado().
    FSocket->Conectar();
  } catch (const std::exception& e) {
    // The platform's reason stays in the log; the caller gets the system's message.
    GravaLog("  " + std::string(e.what()));
  }
  if (!FSocket->Conectado()) {
    // Dropped before the error is raised, so that FSocket is non-null only for a socket that
    // connected.
    FecharSocket();
    fpOwner.DoException(EZeltException("Erro ao conectar com Dispositivo [" + FDevice.Nome + "]"));
  }
}

void TZeltDeviceBlueTooth::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  TZeltDeviceClass::Conectar(aPorta, aTimeOutMilissegundos);
  Preparar();
  FTemDevice = GetBluetoothDevice(NomeDaPorta(), FDevice);
  if (!FTemDevice) fpOwner.DoException(EZeltException("Dispositivo [" + aPorta + "] não encontrado ou não pareado"));
  // Has to come before AbrirSocket: CriarSocket hands the manager's timeout to the socket when it
  // is created.
  BlueTooth().SetTimeOutSocket(aTimeOutMilissegundos);
  // Unread bytes of an earlier connection must not pass for an answer of this one.
  FBuffer.clear();
  AbrirSocket();
}

void TZeltDeviceBlueTooth::Desconectar(bool ignorarErros) {
  TZeltDeviceClass::Desconectar(ignorarErros);
  FecharSocket();
  FTemPermissao = false;
}

// Sends the whole string, then sleeps for the estimated printing time. When the link breaks it
// reopens the socket and sends again from the first byte, at most five times, so six sends in all.
void TZeltDeviceBlueTooth::EnviaString(std::string_view aString) {
  GravaLog("  TZeltDeviceBlueTooth.EnviaString");
  if (!FSocket) fpOwner.DoException(EZeltException("Porta " + fpOwner.Porta() + " não está conectada"));
  int reconexoes = 0;
  for (;;) {
    try {
      FSocket->Enviar(aString);
      fpOwner.Dormidor().Dormir(TempoDeImpressao(aString.size()));
      return;
    } catch (const std::exception& e) {
      // Errors without the "ioexception" mark, such as those Enviar words as "Erro Bluetooth", are
      // passed on at once; so is a sixth failure in a row.
      if (!ContemSemCaixaAscii(e.what(), "ioexception") || reconexoes >= 5) fpOwner.DoExceptionAtual();
      ++reconexoes;
      GravaLog("  " + std::string(e.what()) + ", reconectando (" + std::to_string(reconexoes) + ")");
    }
    FecharSocket();
    fpOwner.Dormidor().Dormir(100);
    // Outside the try: an exception from reopening leaves EnviaString and is not counted as
    // another attempt.
    AbrirSocket();
  }
}

bool TZeltDeviceBlueTooth::LerPacote(int timeOutMs) {
  if (!FSocket) return false;
  TPrazo prazo(timeOutMs);
  std::string r;
  // The body runs before the deadline is checked, so even a timeout of 0 picks up bytes that have
  // already arrived.
  do {
    r = FSocket->Receber(prazo.Restante());
  } while (r.empty() && !prazo.Vencido());
  FBuffer += r;
  return !r.empty();
}

// Reads through FBuffer in one of three ways: a byte count, which takes precedence, then a
// terminator, then whatever the next packet brings. Bytes beyond the part returned by the first
// two stay in FBuffer for the next call.
std::string TZeltDeviceBlueTooth::LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) {
  const int t = aTimeOutMilissegundos == 0 ? 5000 : aTimeOutMilissegundos;
  TPrazo prazo(t);
  if (numBytes > 0) {
    const auto n = static_cast<std::size_t>(numBytes);
    while (FBuffer.size() < n && !prazo.Vencido()) LerPacote(prazo.Restante());
    // After a timeout this is shorter than n: with 3 of 10 bytes received, those 3 are returned
    // and removed.
    std::string r = FBuffer.substr(0, n);
    FBuffer.erase(0, r.size());
    return r;
  }
  if (!terminador.empty()) {
    while (FBuffer.find(terminador) == std::string::npos && !prazo.Vencido()) LerPacote(prazo.Restante());
    const auto p = FBuffer.find(terminador);
    // Without the terminator the partial text stays in FBuffer, so a later call can complete it.
    if (p == std::string::npos) return {};
    std::string r = FBuffer.substr(0, p);
    // The terminator is removed but not returned: "OK\r\nAB" with "\r\n" returns "OK" and leaves
    // "AB".
    FBuffer.erase(0, p + terminador.size());
    return r;
  }
  LerPacote(t);
  std::string r = std::move(FBuffer);
  // A moved-from string has an unspecified value, so it is emptied explicitly.
  FBuffer.clear();
  return r;
}

}  // namespace zelt
