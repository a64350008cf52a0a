// tests/platform/core/locale_brasil.hpp
// Runs a test body under the pt_BR.UTF-8 locale, where the C library writes "1,5": number
// text must come out the same there as under "C". Restores "C" when the scope ends.
#pragma once

#include <gtest/gtest.h>

#include <clocale>

namespace zelt::testes {

class LocaleBrasil : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "pt_BR.UTF-8") == nullptr)
      GTEST_SKIP() << "locale pt_BR.UTF-8 ausente (scripts/setup o gera)";
    // Proves the locale really changes the C library's numbers, or the test proves nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace zelt::testes
