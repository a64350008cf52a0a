// apps/tableutil/malvik_indice.cpp
#include "apps/tableutil/malvik_indice.hpp"

namespace zelt::malvik {

void MAKE_NTX(TMalvik&) {}

std::string NTX_KEY(const std::string&) { return {}; }

}  // namespace zelt::malvik
