// printing/device/device_serial.cpp
// The serial port: open and configure through the line, paced sends with a failure count,
// reads, the on-line test by handshake line, and the parameter string both ways.
#include "printing/device/device_serial.hpp"

#include <errno.h>

#include <algorithm>
#include <filesystem>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {
namespace {

// The order must match TZeltSerialParity: Parity and SetParity convert between letter and enum by
// position.
constexpr char kLetrasParidade[] = {'N', 'O', 'E', 'M', 'S'};

const char* TextoHandShake(TZeltHandShake h) {
  switch (h) {
    case TZeltHandShake::hsXON_XOFF: return "XON/XOFF";
    case TZeltHandShake::hsDTR_DSR: return "DTR/DSR";
    case TZeltHandShake::hsRTS_CTS: return "RTS/CTS";
    default: return "";
  }
}

// The value of a key: first occurrence anywhere, at most 200 characters after it, one "="
// dropped, up to the first blank.
std::string ValorDaChave(const std::string& texto, std::string_view chave) {
  // The search is case-sensitive, so callers pass upper-case text. With "BAUD = 9600 DATA=8" and
  // key "BAUD" the rest is "= 9600 DATA=8"; dropping "=" and trimming leaves "9600 DATA=8", cut at
  // the blank to "9600".
  const auto p = texto.find(chave);
  if (p == std::string::npos) return {};
  std::string resto = Trim(std::string_view(texto).substr(p + chave.size(), 200));
  if (!resto.empty() && resto.front() == '=') resto = Trim(std::string_view(resto).substr(1));
  const auto b = resto.find(' ');
  return b == std::string::npos ? resto : resto.substr(0, b);
}

}  // namespace

// FLinha carries the port's own traffic; FFabrica makes the separate lines that AcharPortasSeriais
// probes with.
TZeltDeviceSerial::TZeltDeviceSerial(TZeltDevice& owner)
    : TZeltDeviceClass(owner),
      FLinha(std::make_unique<TLinhaSerialTermios>()),
      FFabrica([] { return std::make_unique<TLinhaSerialTermios>(); }) {}

TZeltDeviceSerial::~TZeltDeviceSerial() {
  if (FLinha) FLinha->Fechar();
}

void TZeltDeviceSerial::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  TZeltDeviceClass::Conectar(aPorta, aTimeOutMilissegundos);
  // A second Conectar without a Desconectar between them starts from a closed line.
  FLinha->Fechar();
  FTimeOut = aTimeOutMilissegundos;
  try {
    FLinha->Abrir(fpOwner.CaminhoDaPorta(aPorta));
    Status(1, aPorta);
    // Must follow Abrir, since it does nothing on a closed line. Limpar comes last, so bytes
    // already waiting are not taken for the device's first answer.
    ConfigurarSerial();
    Limpar();
  } catch (const ELinhaSerial& e) {
    // Closed before raising, so a port that opened but could not be configured does not stay open.
    FLinha->Fechar();
    if (e.Codigo() == ENOENT) fpOwner.DoException(EZeltException("Porta " + aPorta + " não encontrada"));
    fpOwner.DoException(EZeltException(e.what()));
  } catch (const std::exception& e) {
    FLinha->Fechar();
    fpOwner.DoException(EZeltException(NomeDaExcecao(e) + ": " + e.what()));
  }
}

void TZeltDeviceSerial::Desconectar(bool ignorarErros) {
  TZeltDeviceClass::Desconectar(ignorarErros);
  // Status 2 is reported only when a line was really open, so repeated calls stay quiet.
  if (FLinha->Aberta()) {
    FLinha->Fechar();
    Status(2, fpPorta);
  }
}

void TZeltDeviceSerial::ConfigurarSerial() {
  // Lets the setters run before activation: they store their value in FConfig and Conectar applies
  // it later.
  if (!FLinha->Aberta()) return;
  GravaLog("  ConfigurarSerial");
  FLinha->Configurar(FConfig);
  // Only the chosen handshake raises its line; with XON/XOFF or none neither RTS nor DTR is
  // switched on here.
  if (FHandShake == TZeltHandShake::hsRTS_CTS) {
    GravaLog("  Serial.RTS");
    FLinha->LigarRTS();
  } else if (FHandShake == TZeltHandShake::hsDTR_DSR) {
    GravaLog("  Serial.DTR");
    FLinha->LigarDTR();
  }
}

bool TZeltDeviceSerial::EmLinha(int aTimeOutMilissegundos) {
  if (!FLinha->Aberta()) return false;
  // Counted in 10 ms steps so the test does not depend on how long a sleep really lasts.
  const int passos = std::max(1, aTimeOutMilissegundos / 10);
  // Tests first and sleeps after, so a ready device answers without delay. With 100 ms passos is
  // 10: up to 11 tests and 10 sleeps. Without an RTS or DTR handshake the first pass returns true.
  for (int i = 0;; ++i) {
    bool resposta = true;
    if (FHandShake == TZeltHandShake::hsRTS_CTS) resposta = FLinha->CTS();
    else if (FHandShake == TZeltHandShake::hsDTR_DSR) resposta = FLinha->DSR();
    if (resposta || i >= passos) return resposta;
    fpOwner.Dormidor().Dormir(10);
  }
}

int TZeltDeviceSerial::BytesParaLer() {
  try {
    return FLinha->BytesEsperando();
  } catch (const std::exception&) {
    // DoExceptionAtual has to leave by an exception: no return value follows it here or in
    // LeString.
    fpOwner.DoExceptionAtual();
  }
}

void TZeltDeviceSerial::EnviaString(std::string_view aString) {
  GravaLog("  TZeltDeviceSerial.EnviaString");
  const std::size_t l = aString.size();
  // A count of 0 or less sends everything as one piece. With 250 bytes and a count of 100 the
  // pieces are 100, 100 and 50, as substr clips the last one.
  const std::size_t n = fpOwner.SendBytesCount() > 0 ? static_cast<std::size_t>(fpOwner.SendBytesCount()) : l;
  std::size_t pos = 0;
  int falhas = 0;
  // Counts failures in a row: any progress resets falhas, so a slow device may take many rounds,
  // but ten without a byte end the send.
  while (pos < l && falhas < 10) {
    GravaLog("  BytesToSend:" + std::to_string(n));
    int escritos = 0;
    try {
      escritos = FLinha->Enviar(aString.substr(pos, n), FTimeOut);
    } catch (const std::exception&) {
      fpOwner.DoExceptionAtual();
    }
    // A negative count is treated as no progress; cast to size_t below, it would move pos
    // backwards.
    if (escritos < 0) escritos = 0;
    if (escritos > 0) {
      falhas = 0;
      Status(3, std::to_string(escritos));
    } else {
      ++falhas;
      GravaLog("  FailCount:" + std::to_string(falhas));
    }
    // Also applies after a failed try, which gives the device time before the next one.
    if (fpOwner.SendBytesInterval() > 0) {
      GravaLog("  Sleep(" + std::to_string(fpOwner.SendBytesInterval()) + ")");
      fpOwner.Dormidor().Dormir(fpOwner.SendBytesInterval());
    }
    // Waits as long as the bytes should take at the limit, rounded down: 120 bytes at 9600 give 12
    // ms. The product is taken in long long because it can exceed an int.
    if (FMaxBandwidth > 0 && escritos > 0)
      fpOwner.Dormidor().Dormir(static_cast<int>(static_cast<long long>(escritos) * 1000 / FMaxBandwidth));
    // Moves on only by what was accepted: if 60 of 100 bytes went out, the next piece starts at
    // byte 60.
    pos += static_cast<std::size_t>(escritos);
  }
  // An empty string never enters the loop, so it succeeds without touching the line.
  if (falhas >= 10) fpOwner.DoException(EZeltException("Erro ao enviar dados para a porta: " + fpPorta));
}

// One try, without the pacing and retries of EnviaString; a byte not accepted is an error at once.
void TZeltDeviceSerial::EnviaByte(std::uint8_t aByte) {
  const char c = static_cast<char>(aByte);
  int escritos = 0;
  try {
    escritos = FLinha->Enviar(std::string_view(&c, 1), FTimeOut);
  } catch (const std::exception&) {
    fpOwner.DoExceptionAtual();
  }
  if (escritos < 1) fpOwner.DoException(EZeltException("Erro ao enviar dados para a porta: " + fpPorta));
}

std::string TZeltDeviceSerial::LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) {
  try {
    return FLinha->Receber(aTimeOutMilissegundos, numBytes, terminador);
  } catch (const std::exception&) {
    fpOwner.DoExceptionAtual();
  }
}

std::uint8_t TZeltDeviceSerial::LeByte(int aTimeOutMilissegundos) {
  const std::string s = LeString(aTimeOutMilissegundos, 1, {});
  return s.empty() ? 0 : static_cast<std::uint8_t>(s[0]);
}

// Purges the line instead of reading until it falls silent as the base class does, so it does not
// wait for time-outs; a closed line is left alone.
void TZeltDeviceSerial::Limpar() {
  try {
    if (FLinha->Aberta()) FLinha->Purgar();
  } catch (const std::exception&) {
    fpOwner.DoExceptionAtual();
  }
}

// Changes only the stored values; an open line keeps its settings until ConfigurarSerial runs.
void TZeltDeviceSerial::ValoresPadroes() {
  FConfig = TConfigLinhaSerial{};
  FHandShake = TZeltHandShake::hsNenhum;
}

void TZeltDeviceSerial::SetBaud(int valor) {
  // An unchanged value returns before the log and the range check, and spares an open line a
  // reconfiguration.
  if (valor == Baud()) return;
  GravaLog("SetBaud(" + std::to_string(valor) + ")");
  // Checked before storing, so a refused value leaves FConfig as it was.
  if (valor < 50 || valor > 4000000)
    fpOwner.DoException(EZeltException(
        "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600"));
  FConfig.Baud = static_cast<unsigned>(valor);
  ConfigurarSerial();
}

void TZeltDeviceSerial::SetData(int valor) {
  if (valor == Data()) return;
  GravaLog("SetData(" + std::to_string(valor) + ")");
  if (valor < 5 || valor > 8)
    fpOwner.DoException(EZeltException(
        "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8"));
  FConfig.Data = static_cast<unsigned>(valor);
  ConfigurarSerial();
}

TZeltSerialParity TZeltDeviceSerial::Parity() const {
  for (int i = 0; i < 5; ++i)
    if (kLetrasParidade[i] == FConfig.Paridade) return static_cast<TZeltSerialParity>(i);
  // A letter outside the table reads as no parity.
  return TZeltSerialParity::pNone;
}

void TZeltDeviceSerial::SetParity(TZeltSerialParity valor) {
  if (valor == Parity()) return;
  GravaLog("SetParity(" + NomeSerialParity(valor) + ")");
  FConfig.Paridade = kLetrasParidade[static_cast<int>(valor)];
  ConfigurarSerial();
}

void TZeltDeviceSerial::SetStop(TZeltSerialStop valor) {
  if (valor == Stop()) return;
  GravaLog("SetStop(" + NomeSerialStop(valor) + ")");
  // The stored number is the enum's position: 0 is one stop bit, 1 is 1,5 and 2 is two, as
  // ParametrosSerial writes them.
  FConfig.Stop = static_cast<int>(valor);
  ConfigurarSerial();
}

void TZeltDeviceSerial::SetHandShake(TZeltHandShake valor) {
  GravaLog("SetHandShake(" + NomeHandShake(valor) + ")");
  FHandShake = valor;
  // Both flags are assigned each time, so changing handshake clears the previous one's flag;
  // DTR/DSR and none clear both.
  FConfig.HardFlow = valor == TZeltHandShake::hsRTS_CTS;
  FConfig.SoftFlow = valor == TZeltHandShake::hsXON_XOFF;
  ConfigurarSerial();
}

// As the settings files have always behaved: the flag names the handshake line and leaves
// the flow flag the line is configured with untouched.
void TZeltDeviceSerial::SetHardFlow(bool valor) {
  GravaLog(std::string("SetHardFlow(") + TextoBool(valor) + ")");
  // Switching off removes only RTS/CTS; another handshake already chosen stays.
  if (valor) FHandShake = TZeltHandShake::hsRTS_CTS;
  else if (FHandShake == TZeltHandShake::hsRTS_CTS) FHandShake = TZeltHandShake::hsNenhum;
}

void TZeltDeviceSerial::SetSoftFlow(bool valor) {
  GravaLog(std::string("SetSoftFlow(") + TextoBool(valor) + ")");
  // The same rule for XON/XOFF: false does not disturb RTS/CTS or DTR/DSR.
  if (valor) FHandShake = TZeltHandShake::hsXON_XOFF;
  else if (FHandShake == TZeltHandShake::hsXON_XOFF) FHandShake = TZeltHandShake::hsNenhum;
}

std::string TZeltDeviceSerial::ParametrosSerial(bool apenasExcecoes) {
  std::string r;
  // The blank after each item is what ends a value when ValorDaChave reads the string back; the
  // last one is trimmed below.
  const auto item = [&r](const std::string& s) { r += s + " "; };
  if (!apenasExcecoes || FConfig.Baud != 9600) item("BAUD=" + std::to_string(FConfig.Baud));
  if (!apenasExcecoes || FConfig.Data != 8) item("DATA=" + std::to_string(FConfig.Data));
  if (!apenasExcecoes || FConfig.Paridade != 'N') item(std::string("PARITY=") + FConfig.Paridade);
  if (!apenasExcecoes || FConfig.Stop != 0)
    item(std::string("STOP=") + (FConfig.Stop == 1 ? "1,5" : FConfig.Stop == 2 ? "2" : "1"));
  if (!apenasExcecoes || FHandShake != TZeltHandShake::hsNenhum)
    item(std::string("HANDSHAKE=") + TextoHandShake(FHandShake));
  // Taken from the line's own flags, not from FHandShake, so they appear only when SetHandShake
  // set them.
  if (FConfig.HardFlow) item("HARDFLOW");
  if (FConfig.SoftFlow) item("SOFTFLOW");
  // The bandwidth and pacing values belong to the device, not to FConfig, and are read from it and
  // written back to it.
  if (!apenasExcecoes || fpOwner.MaxBandwidth() > 0) item("MAXBANDWIDTH=" + std::to_string(fpOwner.MaxBandwidth()));
  if (!apenasExcecoes || fpOwner.SendBytesCount() > 0)
    item("SENDBYTESCOUNT=" + std::to_string(fpOwner.SendBytesCount()));
  if (!apenasExcecoes || fpOwner.SendBytesInterval() > 0)
    item("SENDBYTESINTERVAL=" + std::to_string(fpOwner.SendBytesInterval()));
  r = Trim(r);
  GravaLog("  DeviceToString: " + r);
  return r;
}

void TZeltDeviceSerial::SetParamsString(std::string_view valor) {
  GravaLog("SetParamsString(" + std::string(valor) + ")");
  // Line settings missing from the string return to their defaults. The device's bandwidth and
  // pacing are not reset: without their keys they keep their current values.
  ValoresPadroes();
  const std::string s = MaiusculasAscii(Trim(valor));
  int n = 0;
  if (LerInteiro(ValorDaChave(s, "BAUD"), n)) SetBaud(n);
  if (const std::string p = ValorDaChave(s, "PARITY"); !p.empty()) {
    // Only the first letter counts, so "EVEN" gives 'E'; an unknown letter leaves the default 'N'.
    if (std::string_view("EMNOS").find(p[0]) != std::string_view::npos) FConfig.Paridade = p[0];
  }
  if (LerInteiro(ValorDaChave(s, "DATA"), n)) SetData(n);
  const std::string stop = ValorDaChave(s, "STOP");
  FConfig.Stop = stop == "1,5" ? 1 : stop == "2" ? 2 : 0;
  // The flags come before HANDSHAKE so that a handshake named there wins. With both flags and no
  // such name, XON/XOFF stays because it is set last.
  SetHardFlow(s.find("HARDFLOW") != std::string::npos);
  SetSoftFlow(s.find("SOFTFLOW") != std::string::npos);
  // An empty "HANDSHAKE= MAXBANDWIDTH=0" yields "MAXBANDWIDTH=0", since the blanks after "=" are
  // trimmed; it matches no name, so the handshake stays as the flags left it.
  const std::string hs = ValorDaChave(s, "HANDSHAKE");
  if (hs == "XON/XOFF") SetHandShake(TZeltHandShake::hsXON_XOFF);
  else if (hs == "DTR/DSR") SetHandShake(TZeltHandShake::hsDTR_DSR);
  else if (hs == "RTS/CTS") SetHandShake(TZeltHandShake::hsRTS_CTS);
  if (LerInteiro(ValorDaChave(s, "MAXBANDWIDTH"), n)) fpOwner.SetMaxBandwidth(n);
  if (LerInteiro(ValorDaChave(s, "SENDBYTESCOUNT"), n)) fpOwner.SetSendBytesCount(n);
  if (LerInteiro(ValorDaChave(s, "SENDBYTESINTERVAL"), n)) fpOwner.SetSendBytesInterval(n);
  // Needed even after the setters: parity and stop were written straight to FConfig, and a setter
  // given the default value returns without configuring.
  ConfigurarSerial();
}

void TZeltDeviceSerial::AcharPortasSeriais(std::vector<std::string>& lista, int ultimaPorta) {
  GravaLog("AcharPortasSeriais(" + std::to_string(ultimaPorta) + ")");
  // Below 1 the adapters are not listed either.
  if (ultimaPorta < 1) return;
  const auto existe = [this](const std::string& caminho) {
    try {
      // Probes with a line of its own, so FLinha and a port in use by this object keep their
      // state.
      auto linha = FFabrica();
      linha->Abrir(caminho);
      linha->Fechar();
      return true;
    } catch (const ELinhaSerial& e) {
      // A node without hardware answers EIO; a missing one ENOENT; a forbidden one EACCES.
      const int c = e.Codigo();
      // Any other code, such as EBUSY, means that the port exists but cannot be opened now, so it
      // is listed.
      return !(c == ENOENT || c == EACCES || c == EPERM || c == EIO || c == ENXIO || c == ENODEV ||
               c == ENOTTY);
    } catch (const std::exception&) {
      return false;
    }
  };
  for (int i = 1; i <= ultimaPorta; ++i) {
    const std::string nome = "COM" + std::to_string(i);
    if (existe(fpOwner.CaminhoDaPorta(nome))) lista.push_back(nome);
  }
  // USB serial adapters have no COM number of their own: list them by device path.
  std::error_code ec;
  std::vector<std::string> adaptadores;
  // With the error_code form a missing directory gives an empty range, hence no adapters, rather
  // than an exception.
  for (const auto& e : std::filesystem::directory_iterator("/sys/class/tty", ec)) {
    const std::string nome = e.path().filename().string();
    if (ComecaCom(nome, "ttyUSB") || ComecaCom(nome, "ttyACM")) adaptadores.push_back("/dev/" + nome);
  }
  // Directory order is unspecified, so sorting makes the result repeatable. It is text order:
  // ttyUSB10 comes before ttyUSB2.
  std::sort(adaptadores.begin(), adaptadores.end());
  // A path already in lista is neither added twice nor opened for a probe, as the search runs
  // first.
  for (const auto& a : adaptadores)
    if (std::find(lista.begin(), lista.end(), a) == lista.end() && existe(a)) lista.push_back(a);
}

}  // namespace zelt
