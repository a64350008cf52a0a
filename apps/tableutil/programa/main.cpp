// apps/tableutil/programa/main.cpp
// malvik [file] [/E] [/C | /M]: the full-screen table utility (see apps/tableutil/malvik.hpp).
#include "apps/tableutil/malvik.hpp"

int main(int argc, char** argv) {
  return zelt::malvik::MAIN(argc > 1 ? argv[1] : "", argc > 2 ? argv[2] : "", argc > 3 ? argv[3] : "");
}
