// The steps of a library job that run off the UI thread: each step's work runs on the task
// runner, and its continuation on the UI thread while the owner of the steps lives. An owner gone
// meanwhile drops the continuation; an error of the work or of the continuation goes to `done`.
#pragma once

#include <functional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "core/run_detached.hpp"

namespace Tessaria {

class DetachedSteps {
 public:
  // The work runs on `runner`, which outlives the owner's jobs. `uiThread` empty (tests and
  // tools): continuations run where the work finished.
  DetachedSteps(TaskRunner& runner, DetachedExecutor uiThread)
      : runner_(runner), uiThread_(std::move(uiThread)) {}
  ~DetachedSteps() { drop(); }
  DetachedSteps(const DetachedSteps&) = delete;
  DetachedSteps& operator=(const DetachedSteps&) = delete;

  TaskRunner& runner() const { return runner_; }
  const DetachedExecutor& uiThread() const { return uiThread_; }
  // Runs `work` on the UI thread, or at once without one.
  void post(std::function<void()> work) const {
    if (uiThread_) {
      uiThread_(std::move(work));
    } else {
      work();
    }
  }
  // Lives as long as the owner: a continuation that finds it ended must not run.
  LifetimeToken lifetime() const { return lifetime_.token(); }
  // No continuation runs from now on (the owner's destructor calls this first).
  void drop() { lifetime_.end(); }

  // Runs `work` off the UI thread, then `next` with its value on the UI thread while the owner
  // lives.
  template <class Work, class Done, class Next>
  void then(Work work, std::stop_token stop, Done done, Next next) const {
    using Result = std::invoke_result_t<Work&>;
    runDetached(runner_, std::move(work), std::move(stop))
        .then(
            [done = std::move(done), next = std::move(next)](DetachedOutcome<Result> outcome) mutable {
              try {
                if constexpr (std::is_void_v<Result>) {
                  std::move(outcome).get();
                  next();
                } else {
                  next(std::move(outcome).get());
                }
              } catch (...) {
                done(std::current_exception());
              }
            },
            uiThread_, lifetime());
  }

 private:
  TaskRunner& runner_;
  DetachedExecutor uiThread_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
