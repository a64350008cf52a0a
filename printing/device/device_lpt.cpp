// printing/device/device_lpt.cpp
#include "printing/device/device_lpt.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/core/text.hpp"
#include "printing/device/leitura_descritor.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {

std::string TZeltDeviceLPT::NomeArquivo() const {
  std::string_view p = fpPorta;
  if (p.size() >= 5 && IgualSemCaixa(p.substr(0, 5), "FILE:")) return std::string(p.substr(5));
  return fpOwner.CaminhoDaPorta(p);
}

void TZeltDeviceLPT::Fechar() {
  // Setting FFd to -1 afterwards lets Abrir, Desconectar, the error path and the destructor all
  // call this without closing a descriptor twice.
  if (FFd >= 0) (void)::close(FFd);  // the bytes are written already; a close error changes nothing
  FFd = -1;
}

void TZeltDeviceLPT::Abrir() {
  Fechar();
  const std::string nome = NomeArquivo();
  const bool arquivo = fpOwner.DeviceType() == TZeltDeviceType::dtFile;
  std::error_code ec;
  int flags = O_WRONLY | O_CLOEXEC;
  // O_CREAT is set only in the file branch, so a device path that does not exist fails in open
  // instead of being created.
  if (arquivo) flags |= std::filesystem::exists(nome, ec) ? O_APPEND : (O_CREAT | O_TRUNC);
  else flags |= O_NONBLOCK | O_TRUNC;  // a device or FIFO with nobody behind it must not hang the till
  const int fd = ::open(nome.c_str(), flags, 0644);
  if (fd < 0) {
    const std::string erro = nome + ": " + std::strerror(errno);
    if (FUsarStream && !arquivo) throw EInOutError("Porta " + fpPorta + " não acessível");
    throw EInOutError(erro);
  }
  // The lock does not wait: a file held by another process fails at once. It lasts until Fechar
  // closes the descriptor.
  if (FUsarStream && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The text is built before close, which may overwrite errno. FFd is not set yet, so the local
    // descriptor has to be closed here.
    const std::string erro = nome + ": " + std::strerror(errno);
    ::close(fd);
    throw EInOutError(arquivo ? erro : "Porta " + fpPorta + " não acessível");
  }
  FFd = fd;
}

void TZeltDeviceLPT::Escrever(std::string_view bytes) {
  int erro = 0;
  EscreverComPrazo(FFd, bytes, fpOwner.TimeOutMilissegundos(), false, erro);
  // A device that takes no bytes in time gets its own exception type, apart from other write
  // errors.
  if (erro == ETIMEDOUT)
    throw ETempoEsgotado("Tempo esgotado (" + std::to_string(fpOwner.TimeOutMilissegundos()) + " ms) gravando em " +
                         fpPorta);
  if (erro != 0) throw EInOutError(NomeArquivo() + ": " + std::strerror(erro));
}

void TZeltDeviceLPT::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  TZeltDeviceClass::Conectar(aPorta, aTimeOutMilissegundos);
  const std::string nome = NomeArquivo();
  GravaLog("  NomeArq: " + nome);
  std::error_code ec;
  if (fpOwner.DeviceType() == TZeltDeviceType::dtFile && std::filesystem::exists(nome, ec)) {
    GravaLog("  DeleteFile(" + nome + ")");
    // The error_code form does not throw when the delete fails; the open that follows decides
    // whether activation succeeds.
    std::filesystem::remove(nome, ec);
  }
  try {
    // An empty send still opens and closes the path, so an unreachable port fails at activation
    // rather than at the first receipt, and the file just deleted is created again, empty.
    EnviarStringNormal({});
  } catch (const EInOutError& e) {
    // This handler has to precede the std::exception one, which would otherwise take EInOutError
    // too and add the class name in stream mode as well.
    if (FUsarStream) fpOwner.DoException(e);
    fpOwner.DoException(EZeltException(NomeDaExcecao(e) + ": " + e.what()));
  } catch (const std::exception& e) {
    fpOwner.DoException(EZeltException(NomeDaExcecao(e) + ": " + e.what()));
  }
}

void TZeltDeviceLPT::Desconectar(bool ignorarErros) {
  TZeltDeviceClass::Desconectar(ignorarErros);
  Fechar();
}

void TZeltDeviceLPT::EnviarStringNormal(std::string_view aString) {
  Abrir();
  try {
    for (std::string_view pedaco : PedacosDeEnvio(aString, fpOwner.SendBytesCount())) {
      GravaLog("  BytesToSend:" + std::to_string(pedaco.size()));
      Escrever(pedaco);
      // The pause follows every piece, the last included: three pieces at 50 ms add 150 ms to the
      // send.
      if (fpOwner.SendBytesInterval() > 0) {
        GravaLog("  Sleep(" + std::to_string(fpOwner.SendBytesInterval()) + ")");
        fpOwner.Dormidor().Dormir(fpOwner.SendBytesInterval());
      }
    }
  } catch (...) {
    // Closing before the rethrow also releases the lock, so the next send can open the path again.
    Fechar();
    throw;
  }
  Fechar();
}

void TZeltDeviceLPT::EnviaString(std::string_view aString) {
  GravaLog("  TZeltDeviceLPT.EnviaString ");
  try {
    EnviarStringNormal(aString);
  } catch (const std::exception&) {
    fpOwner.DoExceptionAtual();
  }
}

}  // namespace zelt
