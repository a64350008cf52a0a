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

std::string TextoRetorno(const TRetornoNFCe& retorno) {
  return "\xEF\xBB\xBF[Retorno]\r\nResultado=" + std::string(retorno.Resultado ? "true" : "false") +
         "\r\nMensagem=" + retorno.Mesagem + "\r\nChaveXML=" + retorno.ChaveXml + "\r\n";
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
