// The main of every test program. Like GoogleTest's own, but a run whose every case was
// skipped (a tool the machine lacks) ends with 77, which CTest shows as skipped: several cases
// share one CTest test, so the word "SKIPPED" in the output can no longer tell a skipped test
// from a passed one, and a failure beside a skip must never read as skipped.
//
// The sanitized programs a test starts (nfce, Malvik, the helpers) each check for leaks at
// their end, and matching the leaks fontconfig keeps by design against the suppression of its
// library first named the allocation's innermost frame, in the sanitizer's runtime: every such
// program loaded that runtime's debug information, a quarter of a second of CPU a start, which
// the end-to-end tests pay hundreds of times. The suppression is by library and needs no names:
// the programs started from here run without symbolizing, and still check for leaks. A report of
// theirs names each frame by module and offset; ProcessoFilho::Saida names them again
// (support/relatorio_sanitizador.hpp), and so does addr2line -f -e <module> <offset> by hand.
// This program read its own options before main and still names its frames; an explicit
// symbolize= in ASAN_OPTIONS is left as it is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void FilhosSemSimbolizar() {
  const char* atual = std::getenv("ASAN_OPTIONS");
  std::string opcoes = atual != nullptr ? atual : "";
  if (opcoes.find("symbolize=") != std::string::npos) return;
  opcoes += opcoes.empty() ? "symbolize=0" : ":symbolize=0";
  ::setenv("ASAN_OPTIONS", opcoes.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  FilhosSemSimbolizar();
  testing::InitGoogleTest(&argc, argv);
  const int resultado = RUN_ALL_TESTS();
  const testing::UnitTest& testes = *testing::UnitTest::GetInstance();
  if (resultado == 0 && testes.successful_test_count() == 0 && testes.skipped_test_count() > 0)
    return 77;
  return resultado;
}
