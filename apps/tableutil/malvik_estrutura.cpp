// apps/tableutil/malvik_estrutura.cpp
#include "apps/tableutil/malvik_estrutura.hpp"

namespace zelt::malvik {

void MODI_STRU(TMalvik&) {}

}  // namespace zelt::malvik
