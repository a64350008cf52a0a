// apps/nfce/portas_seriais.cpp
#include "apps/nfce/portas_seriais.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace zelt::nfce {

// Scans the folder once, keeps names made of a known prefix followed only by digits, and sorts
// them by prefix and number before returning the paths alone.
std::vector<std::string> PortasSeriaisDoSistema(const std::filesystem::path& pasta) {
  static constexpr std::string_view kPrefixos[] = {"ttyS", "ttyUSB", "ttyACM"};
  // (prefix's place, number, path)
  std::vector<std::pair<std::pair<int, unsigned long>, std::string>> achadas;
  std::error_code ec;
  // A failure to open or advance the listing lands in ec and ends the loop, keeping the ports
  // found so far.
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    for (int p = 0; p < 3; ++p) {
      const std::string_view prefixo = kPrefixos[p];
      if (nome.size() <= prefixo.size() || nome.compare(0, prefixo.size(), prefixo) != 0) continue;
      const std::string_view numero = std::string_view(nome).substr(prefixo.size());
      // At most six digits, so std::stoul cannot overflow.
      if (numero.size() > 6 ||
          !std::all_of(numero.begin(), numero.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      achadas.push_back({{p, std::stoul(std::string(numero))}, (pasta / nome).string()});
    }
  }
  // Numbers compare as values: ttyS2 comes before ttyS10, and both before ttyUSB0.
  std::sort(achadas.begin(), achadas.end());
  std::vector<std::string> portas;
  for (auto& a : achadas) portas.push_back(std::move(a.second));
  return portas;
}

}  // namespace zelt::nfce
