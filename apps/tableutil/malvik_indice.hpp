// apps/tableutil/malvik_indice.hpp
// Malvik's index builder: an index of the current table built from a key expression.
#pragma once

#include <string>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

void MAKE_NTX(TMalvik& programa);
// The key expression stored in the index file's header; "" when it cannot be read.
std::string NTX_KEY(const std::string& arquivo);

}  // namespace zelt::malvik
