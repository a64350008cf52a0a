// apps/tableutil/malvik_browse.hpp
// Malvik's browse: the grid of the current table or of the whole view, cell and memo editing,
// appending, deleting and the Move box.
#pragma once

#include <string>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

void BROWSE(TMalvik& programa);

}  // namespace zelt::malvik
