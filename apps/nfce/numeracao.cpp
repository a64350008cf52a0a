// apps/nfce/numeracao.cpp
#include "apps/nfce/numeracao.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

[[noreturn]] void FalharSistema(const std::string& o_que, const std::filesystem::path& arquivo,
                                int erro) {
  throw EZeltException(o_que + arquivo.string() + " (" + std::strerror(erro) + ")");
}

// The file, opened and write-locked. The lock is an open-file-description lock: it belongs
// to this descriptor, so threads of one process exclude each other as processes do, and it
// goes with the descriptor.
class TArquivoTravado {
 public:
  TArquivoTravado(const std::filesystem::path& arquivo, std::chrono::milliseconds espera) {
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (;;) {
      FFd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (FFd < 0) FalharSistema("Não foi possível abrir o arquivo: ", arquivo, errno);
      struct flock trava = {};
      trava.l_type = F_WRLCK;
      trava.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
      if (::fcntl(FFd, F_OFD_SETLK, &trava) == 0) {
        // The holder before us may have replaced the file by renaming a new one over it:
        // the lock then guards a name that no longer leads here. Start again on the new file.
        struct stat nosso = {}, atual = {};
        if (::fstat(FFd, &nosso) == 0 && ::stat(arquivo.c_str(), &atual) == 0 &&
            nosso.st_ino == atual.st_ino && nosso.st_dev == atual.st_dev)
          return;
      } else if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        const int erro = errno;
        ::close(FFd);
        FalharSistema("Não foi possível bloquear o arquivo: ", arquivo, erro);
      }
      ::close(FFd);
      FFd = -1;
      if (std::chrono::steady_clock::now() >= limite)
        throw EZeltException("O arquivo de numeração " + arquivo.string() +
                             " está bloqueado por outro programa. Tente novamente.");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TArquivoTravado() {
    if (FFd >= 0) ::close(FFd);
  }
  TArquivoTravado(const TArquivoTravado&) = delete;
  TArquivoTravado& operator=(const TArquivoTravado&) = delete;

  std::string Ler(const std::filesystem::path& arquivo) const {
    std::string dados;
    char buf[4096];
    off_t pos = 0;
    for (;;) {
      const ssize_t n = ::pread(FFd, buf, sizeof buf, pos);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FalharSistema("Não foi possível ler o arquivo: ", arquivo, errno);
      if (n == 0) return dados;
      dados.append(buf, static_cast<std::size_t>(n));
      pos += n;
    }
  }

 private:
  int FFd = -1;
};

bool EhNumero(std::string_view texto, int& valor) {
  return SaoSomenteNumeros(texto) && LerInteiro(texto, valor);
}

// The stored number to count on from; blank is 0. Text that is no number stops the count: the
// file is left for someone to correct instead of numbering from 1 again.
int NumeroGuardado(const std::filesystem::path& arquivo, const std::string& atual) {
  int numero = 0;
  if (!TrimView(atual).empty() && !EhNumero(atual, numero))
    throw EZeltException("O arquivo " + arquivo.string() +
                         " guarda um número de NFC-e inválido: \"" + atual +
                         "\". Corrija-o antes de emitir.");
  return numero;
}

// The number the file's mark says that till reserved last; 0 without one (or without a till).
int MarcaDoCaixa(const TZeltIniFile& ini, const std::string& caixa) {
  int marca = 0;
  if (caixa.empty() || !EhNumero(ini.ReadString(kSecaoCaixas, caixa, ""), marca)) return 0;
  return marca;
}

void Gravar(const std::filesystem::path& arquivo, TZeltIniFile& ini, const std::string& numero) {
  ini.WriteString("NFCe", "Numero", numero);
  GravarArquivo(arquivo, SubstituirTudo(ini.Text(), "\n", "\r\n"), false);
}

}  // namespace

struct TReservaNumeroNFCe::TTrava {
  TTrava(const std::filesystem::path& arquivo, std::chrono::milliseconds espera)
      : Arquivo(arquivo, espera) {}
  TArquivoTravado Arquivo;
};

TReservaNumeroNFCe::TReservaNumeroNFCe(const std::filesystem::path& arquivo,
                                       std::chrono::milliseconds esperaTrava, int acimaDe,
                                       const TUltimoNumeroUsado& ultimoUsado, std::string caixa)
    : FArquivo(arquivo), FTrava(std::make_unique<TTrava>(arquivo, esperaTrava)),
      FCaixa(std::move(caixa)) {
  FConteudo = FTrava->Arquivo.Ler(arquivo);
  TZeltIniFile ini;
  ini.SetText(FConteudo);
  // A file without content is one the lock has just created.
  const std::string atual =
      TrimView(FConteudo).empty() ? std::string("0") : ini.ReadString("NFCe", "Numero", "0");
  const int guardado = NumeroGuardado(arquivo, atual);
  const int marca = MarcaDoCaixa(ini, FCaixa);
  FNumero = std::max(ultimoUsado ? ultimoUsado(guardado, marca) : guardado, acimaDe) + 1;
}

TReservaNumeroNFCe::~TReservaNumeroNFCe() = default;

void TReservaNumeroNFCe::Confirmar() {
  if (!FTrava) throw EZeltException("Número de NFC-e já confirmado: " + std::to_string(FNumero));
  TZeltIniFile ini;
  ini.SetText(FConteudo);
  if (!FCaixa.empty()) ini.WriteString(kSecaoCaixas, FCaixa, std::to_string(FNumero));
  Gravar(FArquivo, ini, std::to_string(FNumero));
  FTrava.reset();
}

int ControlarNumeroNFCe(const std::filesystem::path& arquivo, std::string_view NumNFCe,
                        bool Incrementar, std::chrono::milliseconds esperaTrava) {
  const std::string informado = Trim(NumNFCe);
  int valor = 0;
  if (!informado.empty() && !EhNumero(informado, valor))
    throw EConvertError("Número de NFC-e inválido: \"" + informado +
                        "\". Informe somente algarismos.");

  TArquivoTravado trava(arquivo, esperaTrava);
  const std::string conteudo = trava.Ler(arquivo);
  // A file without content is one this call has just created.
  const bool existia = !TrimView(conteudo).empty();

  TZeltIniFile ini;
  ini.SetText(conteudo);
  const std::string atual =
      existia ? ini.ReadString("NFCe", "Numero", "0") : (informado.empty() ? "0" : informado);
  std::string novo = atual;
  if (!informado.empty()) {
    novo = informado;
  } else if (Incrementar) {
    novo = std::to_string(NumeroGuardado(arquivo, atual) + 1);
  }

  if (!existia || novo != atual) Gravar(arquivo, ini, novo);
  int resultado = 0;
  return EhNumero(novo, resultado) ? resultado : 0;
}

int AvancarNumeroNFCe(const std::filesystem::path& arquivo, int numero,
                      std::chrono::milliseconds esperaTrava) {
  TArquivoTravado trava(arquivo, esperaTrava);
  const std::string conteudo = trava.Ler(arquivo);
  // A file without content is one this call has just created.
  const bool existia = !TrimView(conteudo).empty();

  TZeltIniFile ini;
  ini.SetText(conteudo);
  const int guardado = existia ? NumeroGuardado(arquivo, ini.ReadString("NFCe", "Numero", "0")) : 0;
  if (existia && numero <= guardado) return guardado;
  const int novo = std::max(numero, guardado);
  Gravar(arquivo, ini, std::to_string(novo));
  return novo;
}

bool DevolverNumeroNFCe(const std::filesystem::path& arquivo, int numero, int anterior,
                        std::chrono::milliseconds esperaTrava,
                        const std::function<void(bool devolvido)>& antes, std::string_view caixa) {
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec)) {
    if (antes) antes(false);
    return false;
  }
  TArquivoTravado trava(arquivo, esperaTrava);
  const std::string conteudo = trava.Ler(arquivo);
  TZeltIniFile ini;
  ini.SetText(conteudo);
  int guardado = 0;
  const bool devolvido = EhNumero(ini.ReadString("NFCe", "Numero", ""), guardado) &&
                         guardado == numero &&
                         (caixa.empty() || MarcaDoCaixa(ini, std::string(caixa)) == numero);
  if (antes) antes(devolvido);
  if (!devolvido) return false;
  // The mark goes with the number: the file no longer holds a number of this till's there.
  if (!caixa.empty()) {
    ini.DeleteKey(kSecaoCaixas, caixa);
    if (ini.ReadSection(kSecaoCaixas).empty()) ini.EraseSection(kSecaoCaixas);
  }
  Gravar(arquivo, ini, std::to_string(std::max(anterior, 0)));
  return true;
}

}  // namespace zelt::nfce
