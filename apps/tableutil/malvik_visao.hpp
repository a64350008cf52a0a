// apps/tableutil/malvik_visao.hpp
// Malvik's view screen: the six areas with their data files, index files and field lists, and
// the application of the view to the open tables.
#pragma once

#include <string>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

// The view screen loop; false when the user leaves the program.
bool SET_VIEW(TMalvik& programa);
// Applies what the view flags mark to the open tables; false with VIEW_ERR saying why.
bool SETUP(TMalvik& programa);
// Closes (deslocamento 0), inserts before (1) or deletes (2) view area 'area', carrying the
// view's lists, filters and relations along.
void CLEAR_DBF(TMalvik& programa, int area, int deslocamento);

}  // namespace zelt::malvik
