// apps/tableutil/malvik_vew.hpp
// Malvik's view files (.VEW): a whole view saved to a table of name/value rows and restored.
#pragma once

#include <string>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

void SAVE_VIEW(TMalvik& programa);
// The restore box of the view screen; true when a view was restored.
bool SET_FROM(TMalvik& programa);
// Restores the view of the file; false with the message shown.
bool DO_OPENVEW(TMalvik& programa, const std::string& arquivo);

}  // namespace zelt::malvik
