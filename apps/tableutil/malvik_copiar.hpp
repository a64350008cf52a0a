// apps/tableutil/malvik_copiar.hpp
// Malvik's Copy, Append and Replace boxes over the current table.
#pragma once

#include <string>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

// item 1 Copy, 2 Append, 3 Replace.
void CAPPREP(TMalvik& programa, int item);

}  // namespace zelt::malvik
