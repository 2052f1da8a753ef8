#include "account/async.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/task_runner.hpp"

namespace Tessaria {
namespace {

// Awaits `work` off the UI thread, holding `token` in its frame.
Async<int> awaitHolding(TaskRunner& runner, UIExecutor executor, std::shared_ptr<int> token,
                        bool& resumed) {
  auto work = [] { return 7; };
  OffUIThread<decltype(work)> running(runner, std::move(executor), std::move(work));
  const int value = co_await running;
  resumed = true;
  co_return value + *token;
}

// A continuation that the UI executor runs resumes the coroutine; one that it drops (its event
// loop has ended) frees the coroutine and what it holds instead of leaking them.
TEST(OffUIThreadTest, ADroppedContinuationFreesTheWaitingCoroutine) {
  for (const bool delivered : {true, false}) {
    SCOPED_TRACE(delivered ? "delivered" : "dropped");
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::function<void()>> queued;
    TaskRunner runner(1, [&](std::function<void()> call) {
      const std::lock_guard lock(mutex);
      queued.push_back(std::move(call));
      arrived.notify_all();
    });
    auto token = std::make_shared<int>(1);
    const std::weak_ptr<int> watched = token;
    bool resumed = false;
    [[maybe_unused]] Async<int> waiting =
        awaitHolding(runner, runner.uiExecutor(), std::move(token), resumed);
    std::vector<std::function<void()>> calls;
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return !queued.empty(); }));
      calls = std::move(queued);
    }
    ASSERT_EQ(calls.size(), 1u);
    if (delivered) calls.front()();
    calls.clear();
    EXPECT_EQ(resumed, delivered);
    EXPECT_TRUE(watched.expired());
    runner.shutdown();
  }
}

}  // namespace
}  // namespace Tessaria
