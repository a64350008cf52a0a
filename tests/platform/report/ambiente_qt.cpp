// tests/platform/report/ambiente_qt.cpp
// What every report test program needs before its first test: Qt on the offscreen platform
// (no display in CI), and the leak checker told about fontconfig's process-wide caches, which
// the library keeps until exit by design and which are no leak of ours.
#include <cstdlib>

namespace {
const bool kPlataformaOffscreen = (::setenv("QT_QPA_PLATFORM", "offscreen", 0), true);
}  // namespace

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
