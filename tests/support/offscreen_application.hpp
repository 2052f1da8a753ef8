// The QApplication of a widget test binary, on Qt's offscreen platform whatever environment runs
// the tests, so widgets are drawn without a display.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <string>

namespace Tessaria::TestingSupport {

// Made once per process; the caller deletes it before Qt's own statics go at exit.
inline QApplication* makeOffscreenApplication(const char* programName) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static std::string name = programName;
  static char* argv[] = {name.data(), nullptr};
  return new QApplication(argc, argv);
}

}  // namespace Tessaria::TestingSupport
