// tests/support/aplicacao_qt.hpp
// The one QApplication of a test process that opens windows (on Qt's offscreen platform, which
// the test run or support/ambiente_qt.hpp chooses):
//   AplicacaoDeTeste();   // before the first widget
// Made on first use and never destroyed: at exit Qt's own globals may already be gone.
#pragma once

#include <QApplication>

namespace zelt::teste {

inline QApplication& AplicacaoDeTeste() {
  static int argc = 1;
  static char nome[] = "zelt_test";
  static char* argv[] = {nome, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace zelt::teste
