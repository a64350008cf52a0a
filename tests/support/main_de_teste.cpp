// The main of every test program. Like GoogleTest's own, but a run whose every case was
// skipped (a tool the machine lacks) ends with 77, which CTest shows as skipped: several cases
// share one CTest test, so the word "SKIPPED" in the output can no longer tell a skipped test
// from a passed one, and a failure beside a skip must never read as skipped.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int resultado = RUN_ALL_TESTS();
  const testing::UnitTest& testes = *testing::UnitTest::GetInstance();
  if (resultado == 0 && testes.successful_test_count() == 0 && testes.skipped_test_count() > 0)
    return 77;
  return resultado;
}
