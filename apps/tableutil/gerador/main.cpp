// apps/tableutil/gerador/main.cpp
// malvik_hlp <file>: writes Malvik's help file from the program's own texts; the build puts it
// beside the program.
#include <fstream>
#include <iostream>

#include "apps/tableutil/malvik_ajuda.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "use: malvik_hlp <file>\n";
    return 2;
  }
  const std::string bytes = zelt::malvik::MontarArquivoAjuda(zelt::malvik::TextosDeAjuda());
  std::ofstream f(argv[1], std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  if (!f) {
    std::cerr << "malvik_hlp: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
