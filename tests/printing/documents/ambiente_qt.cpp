// tests/printing/documents/ambiente_qt.cpp
// The report printouts print through Qt: this program needs what every report test program
// needs before its first test (the offscreen platform, fontconfig's caches known to the leak
// checker), as the band engine's tests set it up.
#include "platform/report/ambiente_qt.cpp"  // NOLINT(bugprone-suspicious-include): one definition per program
