// tests/support/falhas_dbf.hpp
// EsperarFalha: runs f and expects a failure of the table layer whose text holds each fragment
// (the message, the file it names, a detail).
//   EsperarFalha([&] { t->CriarTag(def); }, {"Key expression not valid", "T.DBF"});
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dbf/dbf_erros.hpp"

namespace zelt::teste {

template <typename F>
void EsperarFalha(F&& f, const std::vector<std::string>& fragmentos) {
  try {
    f();
    ADD_FAILURE() << "sem falha";
  } catch (const EZeltDbfException& e) {
    for (const auto& t : fragmentos) EXPECT_NE(std::string(e.what()).find(t), std::string::npos) << e.what();
  }
}

}  // namespace zelt::teste
