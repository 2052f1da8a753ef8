// Runs one blocking computation on a task runner's pool (the detached task) without
// blocking the caller: the caller gets a handle and awaits the outcome when it needs it, or
// attaches a continuation that its own thread runs. The caller's cancellation is forwarded to the
// task, and values and errors pass through unchanged.
#pragma once

#include <atomic>
#include <concepts>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/lifetime.hpp"
#include "core/task_runner.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

// A work function without arguments whose result is nothing or a movable value (no reference).
template <class Work>
concept DetachedWork = std::invocable<Work&> && !std::is_reference_v<std::invoke_result_t<Work&>> &&
                       (std::is_void_v<std::invoke_result_t<Work&>> ||
                        std::is_move_constructible_v<std::invoke_result_t<Work&>>);

// The caller's thread, as a way to run a function on it (a queued call to the UI thread, a
// store's task queue). Empty: the function runs on the thread that finished the work.
using DetachedExecutor = std::function<void(std::function<void()>)>;

// How one detached task ended: its value or its error, taken once by the caller.
template <class Result>
class DetachedOutcome {
 public:
  // The work's value; rethrows the work's error unchanged. When the work returned a value but the
  // caller's token has been stopped by now, the value is discarded and CancellationError thrown.
  Result get() && {
    if (failure_) std::rethrow_exception(failure_);
    if (callerToken_.stop_requested()) throw CancellationError();
    if constexpr (!std::is_void_v<Result>) return std::move(*value_);
  }

 private:
  template <class>
  friend class DetachedState;
  using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;

  std::exception_ptr failure_;
  std::optional<Stored> value_;
  std::stop_token callerToken_;
};

// The state one call shares between the caller's handle and the job on the runner.
template <class Result>
class DetachedState {
 public:
  using Continuation = std::function<void(DetachedOutcome<Result>)>;

  DetachedState(std::stop_token callerToken, TaskRunner& runner) : runner_(runner) {
    outcome_.callerToken_ = std::move(callerToken);
  }
  virtual ~DetachedState() = default;
  DetachedState(const DetachedState&) = delete;
  DetachedState& operator=(const DetachedState&) = delete;

  // Runs the work unless it has run or is running already (on a pool thread, or on a pool thread
  // that waits for it and takes it over).
  void runOnce() noexcept {
    if (!claimed_.exchange(true)) execute();
  }

  std::stop_token detachedToken() const noexcept { return detachedStop_.get_token(); }

  // The cancellation handler: its one action is to stop the detached task. Registered before the
  // job is queued; a caller stopped meanwhile runs it at once.
  void forwardCallerStop() {
    const std::lock_guard lock(mutex_);
    if (!finished_) forward_.emplace(outcome_.callerToken_, StopDetached{detachedStop_});
  }

  // Runs on the detached thread. The work (and what it captured) is destroyed before the outcome
  // is published, so a caller that holds the outcome holds none of the work's state.
  template <class Work>
  void run(std::optional<Work>& work) noexcept {
    {
      const CancellationScope scope(detachedStop_.get_token());
      try {
        if (detachedStop_.stop_requested()) throw CancellationError();
        if constexpr (std::is_void_v<Result>) {
          (*work)();
          outcome_.value_.emplace(true);
        } else {
          outcome_.value_.emplace((*work)());
        }
        if (detachedStop_.stop_requested()) {
          outcome_.value_.reset();
          throw CancellationError();
        }
      } catch (...) {
        outcome_.failure_ = std::current_exception();
      }
    }
    work.reset();
    finish();
  }

  void wait() {
    takeOverOnPool();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
  }

  bool ready() {
    const std::lock_guard lock(mutex_);
    return finished_;
  }

  DetachedOutcome<Result> take() {
    takeOverOnPool();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    return std::move(outcome_);
  }

  void attach(Continuation continuation, DetachedExecutor executor) {
    std::unique_lock lock(mutex_);
    if (!finished_) {
      continuation_ = std::move(continuation);
      executor_ = std::move(executor);
      return;
    }
    lock.unlock();
    deliver(std::move(continuation), std::move(executor), std::move(outcome_));
  }

 protected:
  struct StopDetached {
    std::stop_source source;
    void operator()() noexcept { source.request_stop(); }
  };

  // Runs the work with the runner's stop forwarded to the task's own.
  virtual void execute() noexcept = 0;
  TaskRunner& runner() const noexcept { return runner_; }
  std::stop_source detachedStop_;

 private:
  // A pool thread that waits for a task still queued runs it itself: the pool's threads may all
  // be waiting, and the queued task would then never start.
  void takeOverOnPool() {
    if (runner_.onPoolThread()) runOnce();
  }

  static void deliver(Continuation continuation, DetachedExecutor executor,
                      DetachedOutcome<Result> outcome) {
    if (!executor) {
      continuation(std::move(outcome));
      return;
    }
    // Held through a shared pointer: the executor's function must be copyable, a value need not.
    auto held = std::make_shared<DetachedOutcome<Result>>(std::move(outcome));
    executor([continuation = std::move(continuation), held = std::move(held)] {
      continuation(std::move(*held));
    });
  }

  void finish() {
    std::unique_lock lock(mutex_);
    finished_ = true;
    // The forwarding lasts as long as the work: a later stop of the caller reaches nothing.
    forward_.reset();
    Continuation continuation = std::move(continuation_);
    DetachedExecutor executor = std::move(executor_);
    lock.unlock();
    done_.notify_all();
    if (continuation) deliver(std::move(continuation), std::move(executor), std::move(outcome_));
  }

  TaskRunner& runner_;
  std::atomic<bool> claimed_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::optional<std::stop_callback<StopDetached>> forward_;
  DetachedOutcome<Result> outcome_;
  Continuation continuation_;
  DetachedExecutor executor_;
};

// The state with the work it runs.
template <class Result, class Work>
class DetachedJob final : public DetachedState<Result> {
 public:
  DetachedJob(Work work, std::stop_token callerToken, TaskRunner& runner)
      : DetachedState<Result>(std::move(callerToken), runner), work_(std::move(work)) {}

 private:
  void execute() noexcept override {
    using Stop = typename DetachedState<Result>::StopDetached;
    // A runner that shuts down stops the task (at once when it already has).
    const std::stop_callback<Stop> onRunnerStop(this->runner().stopToken(),
                                                Stop{this->detachedStop_});
    this->run(work_);
  }

  std::optional<Work> work_;
};

// The caller's handle on one detached task. Dropping it neither blocks nor stops the work: the
// work runs to its end and its outcome goes to the continuation, if one was attached, or is
// discarded.
template <class Result>
class DetachedTask {
 public:
  explicit DetachedTask(std::shared_ptr<DetachedState<Result>> state) : state_(std::move(state)) {}

  // Whether the work has ended.
  bool ready() const { return state().ready(); }
  // Blocks until the work has ended (from a worker thread, never the UI thread).
  void wait() const { state().wait(); }

  // Blocks until the work has ended, then answers as DetachedOutcome::get. Takes the outcome:
  // the handle is empty afterwards.
  Result get() && { return takeState()->take().get(); }

  // Hands the outcome to `continuation` when the work ends, through `executor` (the caller's
  // thread) when one is given; at once when the work has already ended. Takes the outcome: the
  // handle is empty afterwards. The continuation calls get() on the outcome, on its own thread,
  // so a stop of the caller up to that moment still discards the value. The continuation must not
  // throw (without an executor it runs on the detached thread, which has no one to hand it to).
  void then(std::function<void(DetachedOutcome<Result>)> continuation,
            DetachedExecutor executor = {}) && {
    takeState()->attach(std::move(continuation), std::move(executor));
  }
  // As then(), for the continuation of an owner (the way background work of a view, a view model
  // or a store comes back): on `executor` it first checks `life` and is dropped unrun when the
  // owner's life has ended meanwhile.
  void then(std::function<void(DetachedOutcome<Result>)> continuation, DetachedExecutor executor,
            LifetimeToken life) && {
    std::move(*this).then(
        [life = std::move(life),
         continuation = std::move(continuation)](DetachedOutcome<Result> outcome) mutable {
          if (life.ended()) return;
          continuation(std::move(outcome));
        },
        std::move(executor));
  }

 private:
  DetachedState<Result>& state() const {
    if (!state_) throw std::logic_error("the outcome of this detached task was already taken");
    return *state_;
  }
  std::shared_ptr<DetachedState<Result>> takeState() {
    state();
    return std::exchange(state_, nullptr);
  }

  std::shared_ptr<DetachedState<Result>> state_;
};

// Queues `work` on `runner`'s pool with a stop source of its own and returns at
// once with the handle; the caller awaits the outcome through get() or a continuation (then()).
//
// Cancellation (cooperative, the one CancellationError of the platform):
//   - `callerToken` already stopped: throws CancellationError here and never starts the work;
//   - a stop request on `callerToken` while the work runs requests a stop of the detached task,
//     whose token the work sees through currentStopToken()/checkCancellation(); a running work is
//     not interrupted, it ends early only where it polls;
//   - the detached task checks its own token before the work runs and after it returns: a value
//     finished after a stop is discarded and CancellationError delivered; an error of the work is
//     passed on as it is, even after a stop;
//   - when the caller takes a value, `callerToken` is checked once more: stopped means the value
//     is discarded and CancellationError thrown.
// The forwarding of the caller's stop lasts as long as the work runs; a shutdown of the runner
// stops the task as well (a task still queued then ends in CancellationError without running).
// The work and what it captured are destroyed on the thread that ran it before the outcome is
// delivered; the work must not touch state that the caller's thread owns. The pool thread does
// not see the caller's thread-local state (its running token in particular). Calls beyond the
// pool's size wait in its queue, in order; a pool thread that waits for a queued task (get(),
// wait()) runs it itself.
template <DetachedWork Work>
DetachedTask<std::invoke_result_t<Work&>> runDetached(
    TaskRunner& runner, Work work, std::stop_token callerToken = currentStopToken()) {
  using Result = std::invoke_result_t<Work&>;
  if (callerToken.stop_requested()) throw CancellationError();

  auto state =
      std::make_shared<DetachedJob<Result, Work>>(std::move(work), std::move(callerToken), runner);
  state->forwardCallerStop();
  runner.submit([state] { state->runOnce(); });
  return DetachedTask<Result>(std::move(state));
}

// The continuation of one step of an owner's background work, for DetachedTask::then: hands the
// work's value (nothing for work without one) to `next`, and an error of the work or of `next`
// itself to `failed` (a function of std::exception_ptr). Chained as
//   runDetached(runner, work, stop).then(valueOrFailure(next, failed), executor, life.token());
// so that `next` runs on the owner's executor while the owner lives, and a failure of any step
// ends in the one place the owner names.
namespace Detail {
// Hands `outcome`'s value to `next` (nothing for work without one); rethrows its error. A template
// of its own, so that the branch not taken is not checked against `next`.
template <class Next, class Outcome>
void handOn(Next& next, Outcome&& outcome) {
  if constexpr (std::is_void_v<decltype(std::move(outcome).get())>) {
    std::move(outcome).get();
    next();
  } else {
    next(std::move(outcome).get());
  }
}
}  // namespace Detail

template <class Next, class Failed>
auto valueOrFailure(Next next, Failed failed) {
  return [next = std::move(next), failed = std::move(failed)](auto outcome) mutable {
    try {
      Detail::handOn(next, std::move(outcome));
    } catch (...) {
      failed(std::current_exception());
    }
  };
}

}  // namespace Tessaria
