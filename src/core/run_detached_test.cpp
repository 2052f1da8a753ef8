#include "core/run_detached.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tessaria {
namespace {

using namespace std::chrono_literals;

TEST(RunDetachedTest, ReturnsTheValueFromAnotherThread) {
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  const int value = runDetached([&] {
    worker = std::this_thread::get_id();
    return 42;
  });
  EXPECT_EQ(value, 42);
  EXPECT_NE(worker, caller);
}

TEST(RunDetachedTest, NoValueAndEmptyOptionalCompleteNormally) {
  bool ran = false;
  runDetached([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(runDetached([] { return std::optional<int>(); }), std::nullopt);
  // Move-only results come back too.
  EXPECT_EQ(*runDetached([] { return std::make_unique<int>(7); }), 7);
}

// Made out of line: GCC 12 warns of an uninitialised stop_source when it inlines the state setup
// into the test body.
[[gnu::noinline]] std::stop_source stoppedSource() {
  std::stop_source source;
  source.request_stop();
  return source;
}

TEST(RunDetachedTest, AlreadyCancelledCallerNeverRunsTheWork) {
  const std::stop_source caller = stoppedSource();
  bool ran = false;
  EXPECT_THROW(runDetached([&] { ran = true; }, caller.get_token()), CancellationError);
  EXPECT_FALSE(ran);
  // The running task's token is the default caller token.
  const CancellationScope scope(caller.get_token());
  EXPECT_THROW(runDetached([&] { ran = true; }), CancellationError);
  EXPECT_FALSE(ran);
}

TEST(RunDetachedTest, WorkErrorsPassThroughUnchanged) {
  struct WorkError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  try {
    runDetached([]() -> int { throw WorkError("broken"); });
    FAIL() << "no error";
  } catch (const WorkError& error) {
    EXPECT_STREQ(error.what(), "broken");
  }
  EXPECT_THROW(runDetached([] { throw LimitError("limit"); }), LimitError);
}

TEST(RunDetachedTest, CallerCancellationReachesTheRunningWork) {
  std::stop_source caller;
  std::atomic<bool> started = false;
  std::atomic<bool> sawCancellation = false;
  std::thread canceller([&] {
    while (!started) std::this_thread::sleep_for(1ms);
    caller.request_stop();
  });
  // The work returns a value after seeing the stop: the value is discarded.
  EXPECT_THROW(runDetached(
                   [&] {
                     started = true;
                     while (!isCancelled()) std::this_thread::sleep_for(1ms);
                     sawCancellation = true;
                     return 1;
                   },
                   caller.get_token()),
               CancellationError);
  canceller.join();
  EXPECT_TRUE(sawCancellation);
}

TEST(RunDetachedTest, WorkErrorWinsOverALateCancellation) {
  std::stop_source caller;
  std::atomic<bool> started = false;
  std::thread canceller([&] {
    while (!started) std::this_thread::sleep_for(1ms);
    caller.request_stop();
  });
  EXPECT_THROW(runDetached(
                   [&] {
                     started = true;
                     while (!isCancelled()) std::this_thread::sleep_for(1ms);
                     throw std::logic_error("own error");
                   },
                   caller.get_token()),
               std::logic_error);
  canceller.join();
}

TEST(RunDetachedTest, WorkRunsUnderItsOwnTokenAndTheForwardingEndsWithTheCall) {
  std::stop_source caller;
  std::stop_token workToken;
  bool ownToken = false;
  runDetached(
      [&] {
        workToken = currentStopToken();
        ownToken = workToken.stop_possible() && workToken != caller.get_token();
      },
      caller.get_token());
  EXPECT_TRUE(ownToken);
  // Cancelling the caller after the call affects nothing of it.
  caller.request_stop();
  EXPECT_FALSE(workToken.stop_requested());
}

TEST(RunDetachedTest, CapturedStateIsReleasedBeforeTheCallReturns) {
  auto shared = std::make_shared<int>(5);
  std::weak_ptr<int> watch = shared;
  const int value = runDetached([captured = std::move(shared)] { return *captured; });
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace tessaria
