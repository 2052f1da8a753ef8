// The owning thread's queue for tests and benchmarks of objects that hand results back through a
// post function: other threads post into it, the caller runs what arrived.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Tessaria::TestingSupport {

class PostQueue {
 public:
  PostQueue() = default;
  PostQueue(const PostQueue&) = delete;
  PostQueue& operator=(const PostQueue&) = delete;
  // What was posted and not run is dropped here, and so is what a background job posts later (a
  // reply nobody waits for any more that arrives after the test's queue has gone).
  ~PostQueue() {
    std::deque<std::function<void()>> dropped;
    const std::lock_guard lock(state_->mutex);
    state_->closed = true;
    dropped.swap(state_->queue);
  }

  // The post function shares the queue's state, so it stays safe to call after the queue's end.
  std::function<void(std::function<void()>)> post() {
    return [state = state_](std::function<void()> work) {
      std::unique_lock lock(state->mutex);
      if (state->closed) {
        lock.unlock();
        return;  // `work` is destroyed outside the lock
      }
      state->queue.push_back(std::move(work));
      state->arrived.notify_all();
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
  struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> queue;
    bool closed = false;
  };

  bool runOne(std::chrono::steady_clock::time_point until) {
    std::function<void()> work;
    {
      std::unique_lock lock(state_->mutex);
      if (!state_->arrived.wait_until(lock, until, [&] { return !state_->queue.empty(); })) {
        return false;
      }
      work = std::move(state_->queue.front());
      state_->queue.pop_front();
    }
    work();
    return true;
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace Tessaria::TestingSupport
