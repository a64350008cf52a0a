// tests/support/ambiente_qt.hpp
// What a test program that opens Qt windows or paints needs before its first test: Qt on the
// offscreen platform (no display in CI), and the leak checker told about fontconfig's
// process-wide caches, which the library keeps until exit by design and which are no leak of
// ours. Include it in exactly one source file of the test program.
#pragma once

#include <cstdlib>

namespace zelt::teste {
inline const bool kPlataformaOffscreen = (::setenv("QT_QPA_PLATFORM", "offscreen", 0), true);
}  // namespace zelt::teste

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
