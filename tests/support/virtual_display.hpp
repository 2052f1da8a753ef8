// An X server of this process (Xvfb) on the first free display, for the window's runs on a
// desktop through Qt's xcb platform; stopped (by its process id) when the value goes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace Tessaria::TestingSupport {

// What the X and D-Bus client libraries and Mesa's GLX keep for the life of the process: the
// leak check of a test program with windows on the server leaves them out
// (`__lsan_default_suppressions` returns it).
inline constexpr const char* xClientLeakSuppressions =
    "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libxcb\nleak:libX11\n"
    "leak:swrast_dri\nleak:libgallium\nleak:libQt6XcbQpa\nleak:libfontconfig\n";

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Starts the server with one screen of `screen` (width x height x depth); false when it did
  // not start.
  bool start(const char* screen = "1600x1000x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      // The server ends with this process, also when it ends without stopping it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (poll(&wait, 1, 20000) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }
  const std::string& display() const { return display_; }

  // Starts a small window manager (openbox, package openbox) on the server, which then draws
  // its frames around the windows; false when it did not start. DISPLAY names the server
  // afterwards. Windows shown before it runs
  // get no frame: a test waits for one (QWidget::frameGeometry grows beyond geometry).
  bool startWindowManager() {
    if (display_.empty() || manager_ > 0) return manager_ > 0;
    // Set before the fork: the child only execs.
    setenv("DISPLAY", display_.c_str(), 1);
    manager_ = fork();
    if (manager_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (manager_ < 0) return false;
    // Still running after a moment: it found the server and took it (a window mapped while it
    // starts may still go unframed: shown again, it gets its frame).
    for (int wait = 0; wait < 10; ++wait) {
      usleep(100'000);
      if (waitpid(manager_, nullptr, WNOHANG) != 0) {
        manager_ = -1;
        return false;
      }
    }
    return true;
  }

  ~VirtualDisplay() {
    for (const pid_t pid : {manager_, pid_}) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  }

 private:
  pid_t pid_ = -1;
  pid_t manager_ = -1;
  std::string display_;
};

}  // namespace Tessaria::TestingSupport
