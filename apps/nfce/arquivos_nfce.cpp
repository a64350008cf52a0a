// apps/nfce/arquivos_nfce.cpp
#include "apps/nfce/arquivos_nfce.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace zelt::nfce {

std::string ValorDeUmaLinha(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      r += " | ";
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
      r += c;
    }
  }
  return r;
}

std::string TextoRetorno(const TRetornoNFCe& retorno) {
  // The sales system reads this file as INI: a value carrying a line break (an authority's
  // answer, a transport error with its body) would be cut, or add keys of its own.
  return "\xEF\xBB\xBF[Retorno]\r\nResultado=" + std::string(retorno.Resultado ? "true" : "false") +
         "\r\nMensagem=" + ValorDeUmaLinha(retorno.Mesagem) +
         "\r\nChaveXML=" + ValorDeUmaLinha(retorno.ChaveXml) + "\r\n";
}

std::string LinhaLog(std::string_view texto, TDateTime agora) {
  if (texto.find('*') != std::string_view::npos) return std::string(texto) + "\r\n";
  return agora.Format("dd/mm/yyyy hh:nn:ss") + " - " + std::string(texto) + "\r\n";
}

void GravarLog(const std::filesystem::path& arquivo, std::string_view texto, TDateTime agora) {
  std::string erro;
  try {
    const std::string linha = LinhaLog(texto, agora);
    const int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      erro = std::strerror(errno);
    } else {
      ssize_t n;
      do {
        n = ::write(fd, linha.data(), linha.size());
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        erro = std::strerror(errno);
      } else if (static_cast<std::size_t>(n) != linha.size()) {
        erro = "gravação incompleta";
      }
      if (::close(fd) != 0 && erro.empty()) erro = std::strerror(errno);
    }
  } catch (const std::exception& e) {
    erro = e.what();
  }
  if (!erro.empty()) {
    std::fputs(("Erro ao gravar log: " + arquivo.string() + ": " + erro + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

bool LerPrimeiraLinha(const std::filesystem::path& arquivo, std::string& caminho) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return false;
  std::string linha;
  if (!std::getline(in, linha)) return false;
  if (!linha.empty() && linha.back() == '\r') linha.pop_back();
  caminho = linha;
  return true;
}

}  // namespace zelt::nfce
