// apps/cfegen/programa/main.cpp
// tressil <item table> <set-up table>: the CF-e XML of one sale (see apps/cfegen/tressil.hpp).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "apps/cfegen/tressil.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/datetime.hpp"

namespace {

// The day of issue. ZELT_TRESSIL_HOJE=yyyymmdd fixes it, so that the tests compare whole files.
zelt::TDateTime Hoje() {
  const char* fixo = std::getenv("ZELT_TRESSIL_HOJE");
  int a = 0, m = 0, d = 0;
  if (fixo != nullptr && std::sscanf(fixo, "%4d%2d%2d", &a, &m, &d) == 3)
    return zelt::TDateTime::EncodeDate(a, m, d);
  return zelt::RelogioDoSistema().Agora();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argumentos;
  for (int i = 1; i < argc; ++i) argumentos.emplace_back(argv[i]);
  std::error_code ec;
  const std::filesystem::path pasta = std::filesystem::current_path(ec);
  return zelt::tressil::MAIN(argumentos, ec ? std::filesystem::path(".") : pasta,
                             zelt::CaminhoDaPlataforma("C:\\"), Hoje(), std::cerr);
}
