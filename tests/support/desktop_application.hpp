// The window tests' application as a desktop runs it: an X server of the test program (Xvfb),
// Qt's xcb platform with its default GLX, and HOME and the XDG folders in a scratch folder.
#pragma once

#include <QApplication>

#include <cstdlib>
#include <string>

#include "support/scratch_folder.hpp"
#include "support/virtual_display.hpp"

namespace Tessaria::TestingSupport {

// The application of the test program `programName` on the started X server `display`, through
// Qt's xcb platform with its default GLX; once per test program.
inline QApplication* startXcbApplication(const VirtualDisplay& display, const char* programName) {
  ::setenv("DISPLAY", display.display().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Qt's default on X11: GLX for the windows' OpenGL.
  ::unsetenv("QT_XCB_GL_INTEGRATION");
  static int argc = 1;
  static std::string name;
  static char* argv[] = {nullptr, nullptr};
  name = programName;
  argv[0] = name.data();
  return new QApplication(argc, argv);
}

// Starts it once per test program (from SetUpTestSuite); null when Xvfb did not start. The
// application stays until the process ends, so that the leak check can name the libraries its
// platform plugin and drivers loaded; deleting `display` stops the X server.
inline QApplication* startDesktopApplication(const char* homeName, const char* programName,
                                             ScratchFolder*& home, VirtualDisplay*& display) {
  home = new ScratchFolder(homeName);
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    ::setenv(name, home->path().c_str(), 1);
  }
  display = new VirtualDisplay();
  if (!display->start()) return nullptr;
  return startXcbApplication(*display, programName);
}

}  // namespace Tessaria::TestingSupport
