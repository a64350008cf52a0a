// apps/tableutil/malvik_estrutura.hpp
// Malvik's structure editor: a table's fields edited and the data carried over.
#pragma once

#include <string>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

void MODI_STRU(TMalvik& programa);

}  // namespace zelt::malvik
