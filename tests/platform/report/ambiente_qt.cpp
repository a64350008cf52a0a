// tests/platform/report/ambiente_qt.cpp
// The report tests' Qt environment (offscreen platform, fontconfig's caches known to the leak
// checker): see support/ambiente_qt.hpp.
#include "support/ambiente_qt.hpp"
