// apps/tableutil/malvik_vew.cpp
#include "apps/tableutil/malvik_vew.hpp"

namespace zelt::malvik {

void SAVE_VIEW(TMalvik&) {}

bool SET_FROM(TMalvik&) { return false; }

bool DO_OPENVEW(TMalvik&, const std::string&) { return false; }

}  // namespace zelt::malvik
