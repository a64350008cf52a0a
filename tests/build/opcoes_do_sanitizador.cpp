// Linked into every program of the sanitizer build. Undefined behaviour there ends in a trap
// (an illegal instruction) at the place it happens; AddressSanitizer reports that signal with
// the stack, file and line, only when asked to. Options given in ASAN_OPTIONS come after these.
extern "C" const char* __asan_default_options() { return "handle_sigill=1"; }
