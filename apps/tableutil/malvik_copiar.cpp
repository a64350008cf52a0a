// apps/tableutil/malvik_copiar.cpp
#include "apps/tableutil/malvik_copiar.hpp"

namespace zelt::malvik {

void CAPPREP(TMalvik&, int) {}

}  // namespace zelt::malvik
