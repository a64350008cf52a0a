// apps/tableutil/malvik_relacoes.hpp
// Malvik's relations window and filter box: they edit the view's relation lists and filters;
// the view applies them to the tables.
#pragma once

#include <string>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

void SET_RELATION(TMalvik& programa);
void GET_FILTER(TMalvik& programa);
// The key expression of the controlling index of the area (its first index file).
std::string CTRL_KEY(TMalvik& programa, int area);

}  // namespace zelt::malvik
