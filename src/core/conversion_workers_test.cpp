#include "core/conversion_workers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

#include "core/run_detached.hpp"
#include "core/task_runner.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

// Each conversion spreads many sections over the pool's threads instead of starting threads of
// its own for every section (kernel thread ids, which are not handed on at once like
// std::thread::id).
TEST(ConversionWorkersTest, SectionsReuseThePoolsThreads) {
  TaskRunner runner(4);
  const ConversionWorkerScope workers(8, &runner);
  std::mutex mutex;
  std::set<pid_t> seen;
  std::set<std::size_t> limits;
  for (int section = 0; section < 30; ++section) {
    forEachConversionChunk(32, [&](std::size_t) {
      const std::lock_guard lock(mutex);
      seen.insert(gettid());
      limits.insert(conversionWorkerCount());
    });
  }
  EXPECT_LE(seen.size(), runner.threadCount() + 1);
  // The helpers work under the caller's limit.
  EXPECT_EQ(limits, std::set<std::size_t>{8});
}

// Without a runner of its own a section spreads over the pool of the job it runs in, and outside
// any job runs on its caller.
TEST(ConversionWorkersTest, SectionsTakeThePoolOfTheirJob) {
  TaskRunner runner(3);
  const auto threadsOfSection = [] {
    std::mutex mutex;
    std::set<pid_t> seen;
    for (int section = 0; section < 10; ++section) {
      forEachConversionChunk(64, [&](std::size_t) {
        const std::lock_guard lock(mutex);
        seen.insert(gettid());
      });
    }
    return seen;
  };
  EXPECT_EQ(threadsOfSection(), std::set<pid_t>{gettid()});
  EXPECT_LE(runDetached(runner, threadsOfSection).get().size(), runner.threadCount());
}

// A side task runs once: on a free pool thread, else on the thread that waits for it (a pool whose
// one thread is busy, no pool, one worker), under the starter's stop token and worker limit; its
// exception reaches the waiter wherever it ran.
TEST(ConversionWorkersTest, SideTaskRunsOnceOnAFreeThreadElseOnItsWaiter) {
  enum class Pool { free, busy, none, oneWorker };
  for (const Pool pool : {Pool::free, Pool::busy, Pool::none, Pool::oneWorker}) {
    for (const bool throws : {false, true}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(pool) << " " << throws);
      TaskRunner runner(1);
      std::promise<void> release;
      std::shared_future<void> released = release.get_future().share();
      if (pool == Pool::busy) runner.submit([released] { released.wait(); });
      const ConversionWorkerScope workers(pool == Pool::oneWorker ? 1 : 3,
                                          pool == Pool::none ? nullptr : &runner);
      std::stop_source stop;
      const CancellationScope cancellation(stop.get_token());
      stop.request_stop();
      int runs = 0;
      pid_t ranOn = 0;
      std::size_t limit = 0;
      bool stopped = false;
      std::promise<void> started;
      ConversionSideTask task([&] {
        ++runs;
        ranOn = gettid();
        limit = conversionWorkerCount();
        stopped = currentStopToken().stop_requested();
        if (pool == Pool::free) started.set_value();
        if (throws) throw std::runtime_error("side");
      });
      // A free thread takes the task before it is waited for.
      if (pool == Pool::free) started.get_future().wait();
      if (throws) {
        EXPECT_THROW(task.wait(), std::runtime_error);
      } else {
        task.wait();
      }
      release.set_value();
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(ranOn != gettid(), pool == Pool::free);
      EXPECT_EQ(limit, pool == Pool::oneWorker ? 1u : 3u);
      EXPECT_TRUE(stopped);
    }
  }
}

// A side task nobody waits for is dropped unless a thread has taken it; then its end is awaited.
TEST(ConversionWorkersTest, SideTaskNotWaitedForIsDroppedOrAwaited) {
  TaskRunner runner(1);
  const ConversionWorkerScope workers(2, &runner);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  runner.submit([released] { released.wait(); });
  int runs = 0;
  {
    const ConversionSideTask dropped([&] { ++runs; });
  }
  release.set_value();
  std::promise<void> started;
  std::promise<void> proceed;
  bool ended = false;
  {
    const ConversionSideTask awaited([&] {
      started.set_value();
      proceed.get_future().wait();
      ended = true;
    });
    started.get_future().wait();
    proceed.set_value();
  }
  EXPECT_TRUE(ended);
  runner.shutdown();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace Tessaria
