// The account store's waiting work: coroutines that run on the UI thread and suspend while a
// blocking step (a request) runs on a task runner's pool; the UI thread's executor resumes them.
// An Async starts at once and runs to its end whether or not anyone awaits it; any number of
// coroutines may await the same one and all see its outcome. A coroutine whose owner has gone
// while it waits is destroyed instead of resumed (see OffUIThread and core/lifetime.hpp), and the coroutines that
// wait for it go with it.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/run_detached.hpp"
#include "platform/http.hpp"

namespace Tessaria {

// Runs a function on the UI thread, later (a queued call).
using UIExecutor = DetachedExecutor;

template <class T = void>
class [[nodiscard]] Async {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    std::optional<Value> value;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiters;
    bool done() const { return value.has_value() || failure != nullptr; }
  };

  struct PromiseBase {
    std::shared_ptr<State> state = std::make_shared<State>();

    PromiseBase() = default;
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;
    // A frame destroyed before its end was abandoned: whoever waits for it can never go on, and
    // is destroyed as well (a frame that ended has handed its waiters on already).
    ~PromiseBase() {
      if (state->done()) return;
      std::vector<std::coroutine_handle<>> waiters = std::move(state->waiters);
      for (std::coroutine_handle<> waiter : waiters) waiter.destroy();
    }

    Async get_return_object() { return Async(state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    struct Final {
      bool await_ready() noexcept { return false; }
      template <class Promise>
      void await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        std::shared_ptr<State> state = handle.promise().state;
        handle.destroy();
        std::vector<std::coroutine_handle<>> waiters = std::move(state->waiters);
        for (std::coroutine_handle<> waiter : waiters) waiter.resume();
      }
      void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() { state->failure = std::current_exception(); }
  };
  struct ValuePromise : PromiseBase {
    void return_value(Value value) { this->state->value.emplace(std::move(value)); }
  };
  struct VoidPromise : PromiseBase {
    void return_void() { this->state->value.emplace(); }
  };
  using promise_type = std::conditional_t<std::is_void_v<T>, VoidPromise, ValuePromise>;

  bool done() const { return state_->done(); }
  // The outcome once done(): the value, or the work's error rethrown.
  T get() const { return await_resume(); }

  bool await_ready() const noexcept { return state_->done(); }
  void await_suspend(std::coroutine_handle<> waiter) const { state_->waiters.push_back(waiter); }
  T await_resume() const {
    if (state_->failure) std::rethrow_exception(state_->failure);
    if constexpr (!std::is_void_v<T>) return *state_->value;
  }

 private:
  explicit Async(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// The waiting coroutine until the continuation takes it. A continuation that its executor drops
// without running it (a queued call whose event loop has ended) destroys the waiter with it, so
// the coroutine and what it holds are freed instead of leaked.
class HeldWaiter {
 public:
  explicit HeldWaiter(std::coroutine_handle<> waiter) : waiter_(waiter) {}
  HeldWaiter(const HeldWaiter&) = delete;
  HeldWaiter& operator=(const HeldWaiter&) = delete;
  ~HeldWaiter() {
    if (waiter_) waiter_.destroy();
  }
  std::coroutine_handle<> take() { return std::exchange(waiter_, nullptr); }

 private:
  std::coroutine_handle<> waiter_;
};

// Awaiting it runs `work` on `runner`'s pool and resumes the coroutine on the UI thread
// with the work's value or error. With an owner (the life of the object whose coroutine awaits),
// a reply that comes back after the owner's life has ended is dropped unrun and the waiting
// coroutine destroyed with it: nothing of the dead owner is touched and nothing of the coroutine
// is left behind.
template <class Work>
class OffUIThread {
 public:
  using Result = std::invoke_result_t<Work&>;

  OffUIThread(TaskRunner& runner, UIExecutor executor, Work work)
      : runner_(runner), executor_(std::move(executor)), work_(std::move(work)) {}
  OffUIThread(TaskRunner& runner, UIExecutor executor, LifetimeToken owner, Work work)
      : runner_(runner),
        executor_(std::move(executor)),
        owner_(std::move(owner)),
        work_(std::move(work)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    auto resume = [this, held = std::make_shared<HeldWaiter>(waiter)](DetachedOutcome<Result> outcome) {
      const std::coroutine_handle<> waiting = held->take();
      outcome_.emplace(std::move(outcome));
      waiting.resume();
    };
    auto task = runDetached(runner_, std::move(work_), std::stop_token());
    if (owner_) {
      std::move(task).then(std::move(resume), executor_, *owner_);
    } else {
      std::move(task).then(std::move(resume), executor_);
    }
  }
  Result await_resume() { return std::move(*outcome_).get(); }

 private:
  TaskRunner& runner_;
  UIExecutor executor_;
  std::optional<LifetimeToken> owner_;
  Work work_;
  std::optional<DetachedOutcome<Result>> outcome_;
};

// Sends the request on `runner`'s pool; the awaiting coroutine goes on on the UI thread, or is
// destroyed when `owner` has ended by the time the reply arrives. (The awaitable and its work are
// named locals: GCC 12 miscompiles closures that are temporaries of a co_await expression.)
inline Async<HTTPResponse> sendOffUIThread(TaskRunner& runner, UIExecutor executor,
                                           LifetimeToken owner,
                                           std::shared_ptr<HTTPTransport> transport,
                                           HTTPRequest request) {
  auto work = [transport = std::move(transport), request = std::move(request)] {
    return transport->send(request);
  };
  OffUIThread<decltype(work)> sending(runner, std::move(executor), std::move(owner),
                                      std::move(work));
  co_return co_await sending;
}

}  // namespace Tessaria
