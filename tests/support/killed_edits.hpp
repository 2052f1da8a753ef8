// A world edit run in a forked child that ends where a kill would: at a named step of its writes
// (EditSteps), without unwinding, so that a test sees exactly what such a kill leaves.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "worlds/common/edit_steps.hpp"

namespace Tessaria::TestingSupport {

// How `work` ran in a forked child that ends at once when it reaches `step`: "killed" there,
// else "finished" or "threw" (and "child failed" when it ended otherwise). `atKill`, when given,
// runs in the child at the step just before it ends: what it does stands for the part of the
// step's next work that a kill a moment later would have let happen.
inline std::string runKilledAtEditStep(std::string_view step, const std::function<void()>& work,
                                       const std::function<void()>& atKill = {}) {
  static std::string target;
  static std::function<void()> lastWork;
  target = step;
  lastWork = atKill;
  constexpr int killedCode = 86;
  const pid_t child = ::fork();
  if (child == 0) {
    EditSteps::observe([](std::string_view reached) {
      if (reached != target) return;
      if (lastWork) lastWork();
      ::_exit(killedCode);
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

// Runs `work` once to time it, `before` ahead of every run after it, then `work` in forked
// children: the first `kills` each killed (SIGKILL) at a moment spread evenly over the time the
// timed run took, the `ends` after them left to run to their end; `after(point)` looks at what
// each child left once it ended. False when a child could not be started.
inline bool runKilledAtSpreadMoments(int kills, int ends, const std::function<void()>& work,
                                     const std::function<void()>& before,
                                     const std::function<void(int point)>& after) {
  const auto started = std::chrono::steady_clock::now();
  work();
  const auto whole =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  for (int point = 0; point < kills + ends; ++point) {
    before();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      try {
        work();
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    if (point < kills) {
      ::usleep(static_cast<useconds_t>(whole * point / kills));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    after(point);
  }
  return true;
}

}  // namespace Tessaria::TestingSupport
