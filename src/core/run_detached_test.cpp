#include "core/run_detached.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tessaria {
namespace {

using namespace std::chrono_literals;

// The runner of this file's tasks.
TaskRunner& pool() {
  static TaskRunner runner(4);
  return runner;
}

// A caller's thread as the stores see it: functions queued to it run when it gets to them.
class CallerQueue {
 public:
  DetachedExecutor executor() {
    return [this](std::function<void()> function) {
      const std::lock_guard lock(mutex_);
      queued_.push_back(std::move(function));
      ready_.notify_one();
    };
  }
  // Runs the next queued function on this thread, waiting for one to arrive.
  void runNext() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queued_.empty(); });
    std::function<void()> next = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    next();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queued_;
};

TEST(RunDetachedTest, ReturnsTheValueFromAnotherThread) {
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  const int value = runDetached(pool(), [&] {
                      worker = std::this_thread::get_id();
                      return 42;
                    }).get();
  EXPECT_EQ(value, 42);
  EXPECT_NE(worker, caller);
}

// The call returns while the work still runs: the work waits for the caller to go on.
TEST(RunDetachedTest, TheCallerIsNotBlockedWhileTheWorkRuns) {
  std::promise<void> callerWentOn;
  auto wentOn = callerWentOn.get_future();
  auto task = runDetached(pool(), [&] {
    // Bounded, so that a runner that blocks its caller fails here instead of hanging.
    return wentOn.wait_for(30s) == std::future_status::ready;
  });
  EXPECT_FALSE(task.ready());
  callerWentOn.set_value();
  task.wait();
  EXPECT_TRUE(task.ready());
  EXPECT_TRUE(std::move(task).get());
}

TEST(RunDetachedTest, NoValueAndEmptyOptionalCompleteNormally) {
  bool ran = false;
  runDetached(pool(), [&] { ran = true; }).get();
  EXPECT_TRUE(ran);
  EXPECT_EQ(runDetached(pool(), [] { return std::optional<int>(); }).get(), std::nullopt);
  // Move-only results come back too, also through a continuation and an executor.
  EXPECT_EQ(*runDetached(pool(), [] { return std::make_unique<int>(7); }).get(), 7);
  CallerQueue caller;
  int received = 0;
  runDetached(pool(), [] { return std::make_unique<int>(8); })
      .then(
          [&](DetachedOutcome<std::unique_ptr<int>> outcome) {
            received = *std::move(outcome).get();
          },
          caller.executor());
  caller.runNext();
  EXPECT_EQ(received, 8);
}

// The outcome arrives on the caller's thread through its executor; without one, on the thread
// that finished the work, or at once when the work has already ended.
TEST(RunDetachedTest, ContinuationsRunWhereTheCallerAsks) {
  const auto callerThread = std::this_thread::get_id();
  CallerQueue caller;
  std::thread::id ranOn;
  int value = 0;
  runDetached(pool(), [] { return 5; })
      .then(
          [&](DetachedOutcome<int> outcome) {
            ranOn = std::this_thread::get_id();
            value = std::move(outcome).get();
          },
          caller.executor());
  caller.runNext();
  EXPECT_EQ(ranOn, callerThread);
  EXPECT_EQ(value, 5);

  std::promise<std::thread::id> workerThread;
  std::promise<std::thread::id> continuationThread;
  std::promise<void> attached;
  runDetached(pool(), [&, isAttached = attached.get_future()] {
    isAttached.wait();
    workerThread.set_value(std::this_thread::get_id());
  }).then([&](DetachedOutcome<void>) { continuationThread.set_value(std::this_thread::get_id()); });
  attached.set_value();
  const auto continuedOn = continuationThread.get_future().get();
  EXPECT_EQ(continuedOn, workerThread.get_future().get());
  EXPECT_NE(continuedOn, callerThread);

  auto finished = runDetached(pool(), [] { return 6; });
  finished.wait();
  std::move(finished).then([&](DetachedOutcome<int> outcome) {
    ranOn = std::this_thread::get_id();
    value = std::move(outcome).get();
  });
  EXPECT_EQ(ranOn, callerThread);
  EXPECT_EQ(value, 6);
}

// An owner's continuation runs on its executor while the owner lives; one that arrives after the
// owner has ended its life is dropped unrun, and so is a guarded callback; a default token has no
// life at all.
TEST(RunDetachedTest, AnOwnersContinuationRunsOnlyWhileTheOwnerLives) {
  CallerQueue caller;
  auto owner = std::make_unique<Lifetime>();
  int value = 0;
  runDetached(pool(), [] { return 7; })
      .then([&](DetachedOutcome<int> outcome) { value = std::move(outcome).get(); },
            caller.executor(), owner->token());
  caller.runNext();
  EXPECT_EQ(value, 7);

  bool ran = false;
  runDetached(pool(), [] { return 8; })
      .then([&](DetachedOutcome<int>) { ran = true; }, caller.executor(), owner->token());
  auto callback = owner->guard([&](int next) { value = next; });
  callback(9);
  EXPECT_EQ(value, 9);
  owner->end();
  EXPECT_TRUE(owner->ended());
  caller.runNext();
  callback(10);
  EXPECT_FALSE(ran);
  EXPECT_EQ(value, 9);

  const LifetimeToken kept = [] {
    const Lifetime gone;
    return gone.token();
  }();
  EXPECT_TRUE(kept.ended());
  EXPECT_TRUE(LifetimeToken().ended());
  EXPECT_FALSE(Lifetime().token().ended());
}

TEST(RunDetachedTest, AStepHandsItsValueOnAndEveryErrorToOnePlace) {
  CallerQueue caller;
  const Lifetime owner;
  std::vector<std::string> seen;
  const auto failed = [&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
      seen.push_back(std::string("failed: ") + thrown.what());
    }
  };
  runDetached(pool(), [] { return 7; })
      .then(valueOrFailure([&](int value) { seen.push_back(std::to_string(value)); }, failed),
            caller.executor(), owner.token());
  runDetached(pool(), [] {}).then(valueOrFailure([&] { seen.push_back("done"); }, failed),
                                  caller.executor(), owner.token());
  runDetached(pool(), []() -> int { throw std::runtime_error("work"); })
      .then(valueOrFailure([&](int) { seen.push_back("no value"); }, failed), caller.executor(),
            owner.token());
  runDetached(pool(), [] { return 1; })
      .then(valueOrFailure([](int) { throw std::runtime_error("next"); }, failed),
            caller.executor(), owner.token());
  for (int step = 0; step < 4; ++step) caller.runNext();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"7", "done", "failed: next", "failed: work"}));
}

// Made out of line: GCC 12 warns of an uninitialised stop_source when it inlines the state setup
// into the test body.
[[gnu::noinline]] std::stop_source stoppedSource() {
  std::stop_source source;
  source.request_stop();
  return source;
}
[[gnu::noinline]] std::stop_source freshSource() { return std::stop_source(); }

TEST(RunDetachedTest, AlreadyCancelledCallerNeverRunsTheWork) {
  const std::stop_source caller = stoppedSource();
  bool ran = false;
  EXPECT_THROW(runDetached(
                   pool(), [&] { ran = true; }, caller.get_token()),
               CancellationError);
  EXPECT_FALSE(ran);
  // The running task's token is the default caller token.
  const CancellationScope scope(caller.get_token());
  EXPECT_THROW(runDetached(pool(), [&] { ran = true; }), CancellationError);
  EXPECT_FALSE(ran);
}

TEST(RunDetachedTest, WorkErrorsPassThroughUnchanged) {
  struct WorkError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  try {
    runDetached(pool(), []() -> int { throw WorkError("broken"); }).get();
    FAIL() << "no error";
  } catch (const WorkError& error) {
    EXPECT_STREQ(error.what(), "broken");
  }
  EXPECT_THROW(runDetached(pool(), [] { throw LimitError("limit"); }).get(), LimitError);
  std::promise<bool> passed;
  runDetached(pool(), [] { throw LimitError("limit"); }).then([&](DetachedOutcome<void> outcome) {
    try {
      std::move(outcome).get();
      passed.set_value(false);
    } catch (const LimitError&) {
      passed.set_value(true);
    }
  });
  EXPECT_TRUE(passed.get_future().get());
}

TEST(RunDetachedTest, CallerCancellationReachesTheRunningWork) {
  std::stop_source caller;
  std::promise<void> started;
  std::atomic<bool> sawCancellation = false;
  // The work returns a value after seeing the stop: the value is discarded.
  auto task = runDetached(
      pool(),
      [&] {
        started.set_value();
        while (!isCancelled()) std::this_thread::sleep_for(1ms);
        sawCancellation = true;
        return 1;
      },
      caller.get_token());
  started.get_future().wait();
  caller.request_stop();
  EXPECT_THROW(std::move(task).get(), CancellationError);
  EXPECT_TRUE(sawCancellation);
}

TEST(RunDetachedTest, WorkErrorWinsOverALateCancellation) {
  std::stop_source caller;
  std::promise<void> started;
  auto task = runDetached(
      pool(),
      [&] {
        started.set_value();
        while (!isCancelled()) std::this_thread::sleep_for(1ms);
        throw std::logic_error("own error");
      },
      caller.get_token());
  started.get_future().wait();
  caller.request_stop();
  EXPECT_THROW(std::move(task).get(), std::logic_error);
}

// A stop of the caller after the work finished, before the caller took the value, discards it.
TEST(RunDetachedTest, ACallerStoppedBeforeTakingTheValueGetsCancellation) {
  std::stop_source caller = freshSource();
  bool ran = false;
  auto task = runDetached(
      pool(),
      [&] {
        ran = true;
        return 3;
      },
      caller.get_token());
  task.wait();
  caller.request_stop();
  EXPECT_THROW(std::move(task).get(), CancellationError);
  EXPECT_TRUE(ran);

  std::stop_source other = freshSource();
  CallerQueue queue;
  bool cancelled = false;
  runDetached(
      pool(), [] { return 4; }, other.get_token())
      .then(
          [&](DetachedOutcome<int> outcome) {
            try {
              std::move(outcome).get();
            } catch (const CancellationError&) {
              cancelled = true;
            }
          },
          queue.executor());
  other.request_stop();  // before the caller's thread runs the continuation
  queue.runNext();
  EXPECT_TRUE(cancelled);
}

TEST(RunDetachedTest, WorkRunsUnderItsOwnTokenAndTheForwardingEndsWithTheWork) {
  std::stop_source caller;
  std::stop_token workToken;
  bool ownToken = false;
  runDetached(
      pool(),
      [&] {
        workToken = currentStopToken();
        ownToken = workToken.stop_possible() && workToken != caller.get_token();
      },
      caller.get_token())
      .get();
  EXPECT_TRUE(ownToken);
  // Cancelling the caller after the call affects nothing of it.
  caller.request_stop();
  EXPECT_FALSE(workToken.stop_requested());
}

// The work's captures are gone when the outcome arrives, also when nobody holds the handle.
TEST(RunDetachedTest, CapturedStateIsReleasedBeforeTheOutcomeArrives) {
  auto shared = std::make_shared<int>(5);
  std::weak_ptr<int> watch = shared;
  const int value = runDetached(pool(), [captured = std::move(shared)] { return *captured; }).get();
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(watch.expired());

  struct SignalsWhenDestroyed {
    explicit SignalsWhenDestroyed(std::shared_ptr<std::promise<void>> promise)
        : destroyed(std::move(promise)) {}
    SignalsWhenDestroyed(SignalsWhenDestroyed&& other) noexcept
        : destroyed(std::move(other.destroyed)) {}
    std::shared_ptr<std::promise<void>> destroyed;
    ~SignalsWhenDestroyed() {
      if (destroyed) destroyed->set_value();
    }
  };
  auto destroyed = std::make_shared<std::promise<void>>();
  auto released = destroyed->get_future();
  std::promise<void> proceed;
  {
    auto dropped = runDetached(pool(), [signal = SignalsWhenDestroyed{destroyed},
                                        go = proceed.get_future().share()] { go.wait(); });
  }  // the handle goes first: the work goes on and ends by itself
  destroyed.reset();
  proceed.set_value();
  released.wait();
}

}  // namespace
}  // namespace Tessaria
