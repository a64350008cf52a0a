// fiscal/security/pins_recusados.cpp
#include "fiscal/security/pins_recusados.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

constexpr const char* kSecao = "PINsRecusados";
constexpr int kBytesSal = 16;
constexpr int kBytesImpressao = 32;

// Hexadecimal digits to bytes; false for anything else.
bool DeHex(std::string_view hex, std::string& bytes) {
  const auto valor = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int a = valor(hex[i]), b = valor(hex[i + 1]);
    if (a < 0 || b < 0) return false;
    bytes += static_cast<char>(a * 16 + b);
  }
  return true;
}

// One certificate's entry: the salt, the rounds and the fingerprints of its refused PINs.
struct TEntrada {
  std::string Sal;  // bytes
  int Rodadas = kRodadasPINRecusado;
  std::vector<std::string> Impressoes;  // hexadecimal

  static TEntrada Ler(std::string_view valor) {
    TEntrada e;
    const std::vector<std::string> partes = Dividir(valor, ':');
    if (partes.size() != 3) return e;
    if (!DeHex(partes[0], e.Sal) || e.Sal.size() != kBytesSal) return {};
    if (!LerInteiro(partes[1], e.Rodadas) || e.Rodadas < 1000 || e.Rodadas > 10000000) return {};
    for (const std::string& i : Dividir(partes[2], ','))
      if (i.size() == 2 * kBytesImpressao) e.Impressoes.push_back(Maiusculas(i));
    return e;
  }

  std::string Texto() const {
    std::string t = ParaHex(Sal, true) + ":" + std::to_string(Rodadas) + ":";
    for (std::size_t i = 0; i < Impressoes.size(); ++i) t += (i == 0 ? "" : ",") + Impressoes[i];
    return t;
  }

  // The PIN's fingerprint under this entry's salt; empty when the library fails.
  std::string Impressao(const TSegredo& pin) const {
    unsigned char saida[kBytesImpressao];
    if (PKCS5_PBKDF2_HMAC(pin.Texto().data(), static_cast<int>(pin.Texto().size()),
                          reinterpret_cast<const unsigned char*>(Sal.data()),
                          static_cast<int>(Sal.size()), Rodadas, EVP_sha256(), kBytesImpressao,
                          saida) != 1)
      return {};
    return ParaHex(std::string_view(reinterpret_cast<const char*>(saida), kBytesImpressao), true);
  }
};

// What this process knows, per file name ("" for none): the file's last content as read or
// written, which stands in for a file that cannot be written.
std::mutex& Trava() {
  static std::mutex m;
  return m;
}

std::map<std::string, TZeltIniFile>& Memoria() {
  static std::map<std::string, TZeltIniFile> m;
  return m;
}

// The certificate's key: its serial number as a number ("008A1B" and "8A1B" alike).
std::string Chave(std::string_view serie) {
  std::string s = Maiusculas(Trim(serie));
  const std::size_t p = s.find_first_not_of('0');
  return p == std::string::npos ? std::string("0") : s.substr(p);
}

// The entries: the file's when it reads, merged with what this process remembered. A file
// written over by an older copy of itself (another process, a backup) lacks some refusals of
// this process: the fingerprints of an entry of the same salt are joined. An entry the file
// made anew (another salt) stands as the file has it.
TZeltIniFile Ler(const std::filesystem::path& arquivo) {
  TZeltIniFile ini;
  if (!arquivo.empty()) {
    try {
      std::error_code ec;
      if (std::filesystem::is_regular_file(arquivo, ec)) ini.SetText(LerArquivo(arquivo, 1 << 20));
    } catch (const std::exception&) {
      ini.Clear();
    }
  }
  const auto it = Memoria().find(arquivo.string());
  if (it != Memoria().end())
    for (const auto& [chave, valor] : it->second.ReadSectionValues(kSecao)) {
      TEntrada lida = TEntrada::Ler(ini.ReadString(kSecao, chave, ""));
      if (lida.Sal.empty()) {
        ini.WriteString(kSecao, chave, valor);
        continue;
      }
      const TEntrada lembrada = TEntrada::Ler(valor);
      if (lembrada.Sal != lida.Sal || lembrada.Rodadas != lida.Rodadas) continue;
      for (const std::string& i : lembrada.Impressoes)
        if (std::find(lida.Impressoes.begin(), lida.Impressoes.end(), i) == lida.Impressoes.end())
          lida.Impressoes.push_back(i);
      ini.WriteString(kSecao, chave, lida.Texto());
    }
  return ini;
}

void Gravar(const std::filesystem::path& arquivo, const TZeltIniFile& ini) {
  Memoria()[arquivo.string()] = ini;
  if (arquivo.empty()) return;
  try {
    GravarArquivo(arquivo, ini.Text(), true);
  } catch (const std::exception&) {
    // Remembered for this process all the same.
  }
}

}  // namespace

bool PINRecusado(const std::filesystem::path& arquivo, std::string_view serie, const TSegredo& pin) {
  std::lock_guard<std::mutex> l(Trava());
  const TEntrada e = TEntrada::Ler(Ler(arquivo).ReadString(kSecao, Chave(serie), ""));
  if (e.Sal.empty() || e.Impressoes.empty()) return false;
  const std::string impressao = e.Impressao(pin);
  for (const std::string& i : e.Impressoes)
    if (!impressao.empty() && i == impressao) return true;
  return false;
}

void RegistrarPINRecusado(const std::filesystem::path& arquivo, std::string_view serie,
                          const TSegredo& pin) {
  std::lock_guard<std::mutex> l(Trava());
  TZeltIniFile ini = Ler(arquivo);
  TEntrada e = TEntrada::Ler(ini.ReadString(kSecao, Chave(serie), ""));
  if (e.Sal.empty()) {
    e = TEntrada();
    e.Sal.resize(kBytesSal);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(e.Sal.data()), kBytesSal) != 1) return;
  }
  const std::string impressao = e.Impressao(pin);
  if (impressao.empty()) return;
  for (const std::string& i : e.Impressoes)
    if (i == impressao) return;
  e.Impressoes.push_back(impressao);
  ini.WriteString(kSecao, Chave(serie), e.Texto());
  Gravar(arquivo, ini);
}

}  // namespace zelt
