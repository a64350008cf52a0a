// apps/tableutil/malvik_browse.cpp
#include "apps/tableutil/malvik_browse.hpp"

namespace zelt::malvik {

void BROWSE(TMalvik&) {}

}  // namespace zelt::malvik
