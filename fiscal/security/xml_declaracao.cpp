// fiscal/security/xml_declaracao.cpp
#include "fiscal/security/xml_declaracao.hpp"

#include "platform/core/text.hpp"

namespace zelt {

namespace {

// [inicio, fim) of the declaration, or inicio == npos.
std::pair<std::size_t, std::size_t> Limites(std::string_view xml) {
  std::size_t i = 0;
  while (i < xml.size() && static_cast<unsigned char>(xml[i]) <= ' ') ++i;
  if (xml.substr(i, 5) != "<?xml") return {std::string_view::npos, 0};
  const std::size_t fim = xml.find("?>", i);
  if (fim == std::string_view::npos) return {std::string_view::npos, 0};
  return {i, fim + 2};
}

}  // namespace

bool DeclaraUTF8(std::string_view xml) {
  const std::string inicio = Minusculas(SubTexto(xml, 0, 50));
  const std::size_t p = inicio.find("encoding");
  return p != std::string::npos && inicio.find("utf-8", p) != std::string::npos;
}

std::string Declaracao(std::string_view xml) {
  const auto [ini, fim] = Limites(xml);
  return ini == std::string_view::npos ? std::string() : std::string(xml.substr(ini, fim - ini));
}

std::string SemDeclaracao(std::string_view xml) {
  const auto [ini, fim] = Limites(xml);
  return ini == std::string_view::npos ? std::string(xml) : std::string(xml.substr(fim));
}

}  // namespace zelt
