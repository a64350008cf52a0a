// apps/tableutil/malvik_relacoes.cpp
#include "apps/tableutil/malvik_relacoes.hpp"

namespace zelt::malvik {

void SET_RELATION(TMalvik&) {}

void GET_FILTER(TMalvik&) {}

std::string CTRL_KEY(TMalvik&, int) { return {}; }

}  // namespace zelt::malvik
