// The owning thread's queue for tests and benchmarks of objects that hand results back through a
// post function: other threads post into it, the caller runs what arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace Tessaria::TestingSupport {

class PostQueue {
 public:
  std::function<void(std::function<void()>)> post() {
    return [this](std::function<void()> work) {
      const std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
      arrived_.notify_all();
    };
  }

  // Runs posted work until the condition holds (checked before each wait); false when nothing
  // arrived within the limit.
  bool runUntil(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (!runOne(deadline)) return false;
    }
    return true;
  }

  // Runs whatever arrives within the pause.
  void runFor(std::chrono::milliseconds pause) {
    const auto until = std::chrono::steady_clock::now() + pause;
    while (runOne(until)) {
    }
  }

 private:
  bool runOne(std::chrono::steady_clock::time_point until) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_until(lock, until, [&] { return !queue_.empty(); })) return false;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    return true;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace Tessaria::TestingSupport
