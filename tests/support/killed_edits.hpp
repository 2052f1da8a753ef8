// A world edit run in a forked child that ends where a kill would: at a named step of its writes
// (EditSteps), without unwinding, so that a test sees exactly what such a kill leaves.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

#include "worlds/common/edit_steps.hpp"

namespace Tessaria::TestingSupport {

// How `work` ran in a forked child that ends at once when it reaches `step`: "killed" there,
// else "finished" or "threw" (and "child failed" when it ended otherwise).
inline std::string runKilledAtEditStep(std::string_view step, const std::function<void()>& work) {
  static std::string target;
  target = step;
  constexpr int killedCode = 86;
  const pid_t child = ::fork();
  if (child == 0) {
    EditSteps::observe([](std::string_view reached) {
      if (reached == target) ::_exit(killedCode);
    });
    int code = 0;
    try {
      work();
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "child failed";
  switch (WEXITSTATUS(status)) {
    case killedCode:
      return "killed";
    case 0:
      return "finished";
    case 1:
      return "threw";
    default:
      return "child failed";
  }
}

}  // namespace Tessaria::TestingSupport
