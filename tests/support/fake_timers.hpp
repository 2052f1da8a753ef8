// A clock for tests of code that waits: a scheduler that keeps each action with its due time, and
// advance(), which moves the clock and runs the actions that came due, earliest first (also those
// that the actions themselves schedule within the step).
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace Tessaria::TestingSupport {

struct FakeTimers {
  struct Timer {
    std::chrono::nanoseconds due;
    std::function<void()> action;
  };
  std::chrono::nanoseconds now{0};
  std::vector<Timer> pending;

  std::function<void(std::chrono::nanoseconds, std::function<void()>)> scheduler() {
    return [this](std::chrono::nanoseconds delay, std::function<void()> action) {
      pending.push_back({now + delay, std::move(action)});
    };
  }
  void advance(std::chrono::nanoseconds by) {
    const std::chrono::nanoseconds end = now + by;
    while (true) {
      const auto next = std::min_element(
          pending.begin(), pending.end(),
          [](const Timer& a, const Timer& b) { return a.due < b.due; });
      if (next == pending.end() || next->due > end) break;
      now = std::max(now, next->due);
      std::function<void()> action = std::move(next->action);
      pending.erase(next);
      action();
    }
    now = end;
  }
};

}  // namespace Tessaria::TestingSupport
