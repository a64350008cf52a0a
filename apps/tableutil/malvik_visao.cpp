// apps/tableutil/malvik_visao.cpp
#include "apps/tableutil/malvik_visao.hpp"

namespace zelt::malvik {

bool SET_VIEW(TMalvik& programa) { return programa.VisaoPadrao(); }

bool SETUP(TMalvik&) { return true; }

void CLEAR_DBF(TMalvik& programa, int area, int) { programa.RetirarArea(area); }

}  // namespace zelt::malvik
