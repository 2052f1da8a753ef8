#include "account/off_ui_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/task_runner.hpp"

namespace Tessaria {
namespace {

// A UI thread whose queued calls the test runs (or drops) by hand.
class HeldCalls {
 public:
  UIExecutor executor() {
    return [this](std::function<void()> call) {
      const std::lock_guard lock(mutex_);
      queued_.push_back(std::move(call));
      arrived_.notify_all();
    };
  }
  std::vector<std::function<void()>> take() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return !queued_.empty(); }));
    return std::move(queued_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::function<void()>> queued_;
};

// The reply reaches the next step on the UI thread only while its owner lives: one after the
// owner's end, or one whose call the executor drops (its event loop has ended), is dropped unrun,
// and what the step held is freed instead of leaked.
TEST(OffUIThreadTest, AReplyAfterTheOwnerEndedOrADroppedCallIsDroppedUnrunAndFreed) {
  enum class End { delivered, ownerEnded, callDropped };
  for (const End end : {End::delivered, End::ownerEnded, End::callDropped}) {
    SCOPED_TRACE(static_cast<int>(end));
    HeldCalls ui;
    TaskRunner runner(1, ui.executor());
    Lifetime owner;
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watched = held;
    std::optional<int> received;
    runOffUIThread(runner, [] { return 7; }, ui.executor(), owner.token(),
                   [held = std::move(held), &received](Reply<int> reply) {
                     received = valueOf(std::move(reply)) + *held;
                   });
    std::vector<std::function<void()>> calls = ui.take();
    ASSERT_EQ(calls.size(), 1u);
    if (end == End::ownerEnded) owner.end();
    if (end != End::callDropped) calls.front()();
    calls.clear();
    EXPECT_EQ(received, end == End::delivered ? std::optional(8) : std::nullopt);
    EXPECT_TRUE(watched.expired());
    runner.shutdown();
  }
}

TEST(OffUIThreadTest, TheWorksErrorArrivesAsItIs) {
  HeldCalls ui;
  TaskRunner runner(1, ui.executor());
  Lifetime owner;
  std::exception_ptr failure;
  runOffUIThread(runner, []() -> int { throw std::runtime_error("refused"); }, ui.executor(),
                 owner.token(), [&failure](Reply<int> reply) {
                   failure = failureOf([&] { valueOf(std::move(reply)); });
                 });
  for (const auto& call : ui.take()) call();
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
  runner.shutdown();
}

}  // namespace
}  // namespace Tessaria
