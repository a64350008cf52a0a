// printing/device/bluetooth_bluez.cpp
// The system's Bluetooth manager on BlueZ: the adapter's power and the paired devices come
// from bluetoothd over the system D-Bus (org.bluez: Adapter1, Device1, ObjectManager); the
// sockets are RFCOMM streams to the channel the device's SDP record gives for the service.
#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QVariant>
#include <cstring>

#include "printing/device/device_bluetooth.hpp"
#include "printing/device/device_tipos.hpp"

using TPropriedades = QMap<QString, QVariant>;
using TInterfaces = QMap<QString, TPropriedades>;
using TObjetos = QMap<QDBusObjectPath, TInterfaces>;
// The macro specialises a Qt template, so it has to stand outside namespace zelt. Its argument may
// hold no bare comma, so the nested maps go by their aliases.
Q_DECLARE_METATYPE(TPropriedades)
Q_DECLARE_METATYPE(TInterfaces)
Q_DECLARE_METATYPE(TObjetos)

namespace zelt {
namespace {

const QString kBlueZ = QStringLiteral("org.bluez");

// The channel of the Serial Port Profile in the device's SDP record; 1 when it gives none.
std::uint8_t CanalSerial(const bdaddr_t& destino) {
  // An all-zero address is BDADDR_ANY: the system chooses the local adapter for the SDP link.
  bdaddr_t qualquer{};
  sdp_session_t* s = sdp_connect(&qualquer, &destino, SDP_RETRY_IF_BUSY);
  // Without an SDP session channel 1 is still worth a try; the connect that follows in Conectar
  // decides.
  if (s == nullptr) return 1;
  uuid_t servico;
  sdp_uuid16_create(&servico, SERIAL_PORT_SVCLASS_ID);
  sdp_list_t* busca = sdp_list_append(nullptr, &servico);
  // Under SDP_ATTR_REQ_RANGE one 32-bit item holds the first attribute id in its high half and the
  // last in its low half, so 0x0000ffff asks for ids 0x0000 to 0xffff.
  std::uint32_t faixa = 0x0000ffff;
  sdp_list_t* atributos = sdp_list_append(nullptr, &faixa);
  sdp_list_t* registros = nullptr;
  std::uint8_t canal = 1;
  if (sdp_service_search_attr_req(s, busca, SDP_ATTR_REQ_RANGE, atributos, &registros) == 0) {
    for (sdp_list_t* r = registros; r != nullptr; r = r->next) {
      auto* reg = static_cast<sdp_record_t*>(r->data);
      sdp_list_t* protos = nullptr;
      if (sdp_get_access_protos(reg, &protos) == 0) {
        const int c = sdp_get_proto_port(protos, RFCOMM_UUID);
        // A result of 0 or less leaves canal as it was. With several records the last one that
        // gives a port wins: ports 3 and then 5 end in 5.
        if (c > 0) canal = static_cast<std::uint8_t>(c);
        // protos is a list of lists: the inner lists go first, each through sdp_list_free with a
        // null destructor, and then the outer nodes.
        sdp_list_foreach(protos, reinterpret_cast<sdp_list_func_t>(sdp_list_free), nullptr);
        sdp_list_free(protos, nullptr);
      }
      sdp_record_free(reg);
    }
    sdp_list_free(registros, nullptr);
  }
  // The nodes of both request lists point at servico and faixa on the stack, so they are freed
  // without a destructor for their data.
  sdp_list_free(busca, nullptr);
  sdp_list_free(atributos, nullptr);
  sdp_close(s);
  return canal;
}

// Adds only the connection to the descriptor socket: Conectar fills FFd, and the base class sends,
// receives and closes through it.
class TSocketRfcomm final : public TZeltBluetoothSocketFd {
 public:
  TSocketRfcomm(std::string endereco, int timeOutMs) : FEndereco(std::move(endereco)), FTimeOut(timeOutMs) {}
  void Conectar() override {
    // Calling Conectar again must not leak the descriptor of an earlier connection.
    Fechar();
    sockaddr_rc a{};
    a.rc_family = AF_BLUETOOTH;
    if (str2ba(FEndereco.c_str(), &a.rc_bdaddr) != 0) throw EInOutError("Endereço Bluetooth inválido: " + FEndereco);
    a.rc_channel = CanalSerial(a.rc_bdaddr);
    // Non-blocking, so that connect returns at once and the poll below can bound the wait; the
    // same flag makes a later send report EAGAIN when the buffer is full.
    const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0) throw EInOutError(std::string("Bluetooth ioexception: ") + std::strerror(errno));
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int erro = r == 0 ? 0 : errno;
    if (r != 0 && erro == EINPROGRESS) {
      // POLLOUT comes up when the attempt ends, whether it worked or not. SO_ERROR then overwrites
      // erro with the outcome: 0 for a link, otherwise the reason. A timeout of 0 or less waits
      // 5000 ms.
      pollfd p{fd, POLLOUT, 0};
      r = ::poll(&p, 1, FTimeOut > 0 ? FTimeOut : 5000);
      socklen_t t = sizeof erro;
      if (r <= 0) erro = ETIMEDOUT;
      else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &t) != 0) erro = errno;
    }
    if (erro != 0) {
      ::close(fd);
      // The text comes from the saved erro, since close may have changed errno by now.
      throw EInOutError(std::string("Bluetooth ioexception: ") + std::strerror(erro));
    }
    // Set only once the link stands, so a failed attempt leaves FFd at the -1 that Fechar gave it.
    FFd = fd;
  }

 private:
  std::string FEndereco;
  int FTimeOut;
};

class TGerenteBlueZ final : public TZeltBluetoothManager {
 public:
  TGerenteBlueZ() {
    qDBusRegisterMetaType<TPropriedades>();
    qDBusRegisterMetaType<TInterfaces>();
    qDBusRegisterMetaType<TObjetos>();
  }
  // Asks bluetoothd afresh through Ler, so a change of power shows at the next call.
  bool Habilitado() override { return Adaptador(true) != nullptr; }
  void Habilitar() override {
    const QString* a = Adaptador(false);
    if (a == nullptr) return;
    QDBusMessage m = QDBusMessage::createMethodCall(kBlueZ, *a, "org.freedesktop.DBus.Properties", "Set");
    // The third argument of Properties.Set has the D-Bus type variant; the QDBusVariant wrapper
    // gives it that type, where a bare bool would not match the signature.
    m << QStringLiteral("org.bluez.Adapter1") << QStringLiteral("Powered") << QVariant::fromValue(QDBusVariant(true));
    (void)QDBusConnection::systemBus().call(m);  // refused power leaves the adapter off: seen as not connected
  }
  bool Conectado() override { return Adaptador(true) != nullptr; }
  std::vector<TZeltBluetoothDevice> Pareados() override {
    std::vector<TZeltBluetoothDevice> r;
    // If bluetoothd gives no usable reply, the map stays empty and so does the result.
    Ler();
    for (auto it = FObjetos.cbegin(); it != FObjetos.cend(); ++it) {
      const auto d = it.value().find(QStringLiteral("org.bluez.Device1"));
      // A property that is absent reads as an invalid QVariant: false here, an empty text for the
      // names, and 0 for Class, which IsPrinterDevice rejects.
      if (d == it.value().cend() || !d.value().value(QStringLiteral("Paired")).toBool()) continue;
      TZeltBluetoothDevice b;
      QString nome = d.value().value(QStringLiteral("Name")).toString();
      if (nome.isEmpty()) nome = d.value().value(QStringLiteral("Alias")).toString();
      b.Nome = nome.toStdString();
      b.Endereco = d.value().value(QStringLiteral("Address")).toString().toStdString();
      b.ClasseDispositivo = d.value().value(QStringLiteral("Class")).toUInt();
      r.push_back(std::move(b));
    }
    return r;
  }
  std::unique_ptr<TZeltBluetoothSocket> CriarSocket(const TZeltBluetoothDevice& d, std::string_view) override {
    // The null result is the caller's to handle: AbrirSocket reports it as a failed connection.
    // The service argument is unused, because CanalSerial looks for the serial port on its own.
    if (d.Endereco.empty()) return nullptr;
    return std::make_unique<TSocketRfcomm>(d.Endereco, TimeOutSocket());
  }

 private:
  void Ler() {
    // Emptied before the call, so a failed one leaves no stale adapters or devices behind.
    FObjetos.clear();
    QDBusMessage m = QDBusMessage::createMethodCall(kBlueZ, "/", "org.freedesktop.DBus.ObjectManager",
                                                    "GetManagedObjects");
    const QDBusMessage r = QDBusConnection::systemBus().call(m);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return;
    r.arguments().at(0).value<QDBusArgument>() >> FObjetos;
  }
  // The path of the first adapter (powered only, when asked); nullptr when there is none.
  const QString* Adaptador(bool ligado) {
    Ler();
    // QMap iterates in key order, so the first adapter is the one with the lowest path:
    // /org/bluez/hci0 comes before /org/bluez/hci1.
    for (auto it = FObjetos.cbegin(); it != FObjetos.cend(); ++it) {
      const auto a = it.value().find(QStringLiteral("org.bluez.Adapter1"));
      if (a == it.value().cend()) continue;
      if (ligado && !a.value().value(QStringLiteral("Powered")).toBool()) continue;
      FCaminho = it.key().path();
      // Points into this object: the next successful Adaptador call overwrites the path.
      return &FCaminho;
    }
    return nullptr;
  }
  // Object path to interface name to properties, as the last Ler found them.
  TObjetos FObjetos;
  QString FCaminho;
};

}  // namespace

std::unique_ptr<TZeltBluetoothManager> CriarGerenteBlueZ() { return std::make_unique<TGerenteBlueZ>(); }

}  // namespace zelt
