#include "core/task_runner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/run_detached.hpp"

namespace Tessaria {
namespace {

using namespace std::chrono_literals;

// Kernel thread ids: unlike std::thread::id they are not handed to the next thread at once.
std::set<pid_t> threadsOfSections(TaskRunner& runner, int sections) {
  std::mutex mutex;
  std::set<pid_t> seen;
  for (int section = 0; section < sections; ++section) {
    runner.parallelFor(64, 0, [&](std::size_t) {
      const std::lock_guard lock(mutex);
      seen.insert(gettid());
    });
  }
  return seen;
}

TEST(TaskRunnerTest, SectionsAndDetachedTasksRunOnTheSameFewThreads) {
  TaskRunner runner(3);
  std::set<pid_t> seen = threadsOfSections(runner, 40);
  EXPECT_LE(seen.size(), 4u);  // three pool threads and the caller
  std::vector<DetachedTask<pid_t>> tasks;
  for (int i = 0; i < 30; ++i) tasks.push_back(runDetached(runner, [] { return gettid(); }));
  for (auto& task : tasks) seen.insert(std::move(task).get());
  EXPECT_LE(seen.size(), 4u);
}

// A job's sections fan out over its own pool; elsewhere there is no pool to take.
TEST(TaskRunnerTest, OnlyThePoolsThreadsKnowTheirRunner) {
  TaskRunner runner(2);
  TaskRunner other(1);
  EXPECT_EQ(TaskRunner::callingPool(), nullptr);
  EXPECT_EQ(runDetached(runner, [] { return TaskRunner::callingPool(); }).get(), &runner);
  EXPECT_EQ(runDetached(other, [] { return TaskRunner::callingPool(); }).get(), &other);
  std::promise<TaskRunner*> dedicated;
  runner.submitDedicated([&] { dedicated.set_value(TaskRunner::callingPool()); });
  EXPECT_EQ(dedicated.get_future().get(), nullptr);
}

TEST(TaskRunnerTest, EveryIndexRunsOnceAndTheFirstErrorComesBack) {
  TaskRunner runner(4);
  std::vector<std::atomic<int>> calls(1000);
  runner.parallelFor(calls.size(), 0, [&](std::size_t index) { ++calls[index]; });
  for (const auto& count : calls) ASSERT_EQ(count.load(), 1);
  std::atomic<int> ran = 0;
  EXPECT_THROW(runner.parallelFor(100, 0,
                                  [&](std::size_t index) {
                                    ++ran;
                                    if (index == 7) throw std::runtime_error("seven");
                                  }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 100);
}

// A section asks for helpers through the helpers already woken: every thread it may use comes.
// Each call waits until all of them run at once (or until a long time has passed, so that a
// helper that never comes fails the test instead of hanging it).
TEST(TaskRunnerTest, ASectionGetsEveryThreadItMayUse) {
  for (const std::size_t threads : {2u, 7u, 15u}) {
    TaskRunner runner(threads);
    std::mutex mutex;
    std::condition_variable allThere;
    std::size_t arrived = 0, sawAll = 0;
    runner.parallelFor(threads + 1, 0, [&](std::size_t) {
      std::unique_lock lock(mutex);
      if (++arrived == threads + 1) allThere.notify_all();
      if (allThere.wait_for(lock, 30s, [&] { return arrived == threads + 1; })) ++sawAll;
    });
    EXPECT_EQ(sawAll, threads + 1) << threads << " pool threads";
  }
}

// Every pool thread busy in a job that runs a section, or that waits for a task queued behind
// it: neither waits for a thread that never comes.
TEST(TaskRunnerTest, WorkInsideThePoolNeverWaitsForABusyPool) {
  TaskRunner runner(2);
  std::vector<DetachedTask<std::size_t>> outer;
  for (int job = 0; job < 6; ++job) {
    outer.push_back(runDetached(runner, [&runner] {
      std::atomic<std::size_t> sum = 0;
      runner.parallelFor(50, 0, [&](std::size_t index) { sum += index; });
      // A task queued behind this one's siblings, awaited here.
      return sum.load() + runDetached(runner, [] { return std::size_t{1}; }).get();
    }));
  }
  for (auto& task : outer) EXPECT_EQ(std::move(task).get(), 1226u);
}

// Shutting down stops the running job, lets it end, ends queued tasks without running them, and
// runs later jobs at once with the runner stopped: nothing runs after shutdown() returns.
TEST(TaskRunnerTest, ShutdownStopsWaitsAndCancelsWhatIsQueued) {
  auto runner = std::make_unique<TaskRunner>(1);
  std::promise<void> started;
  std::atomic<bool> running = false;
  auto blocking = runDetached(*runner, [&] {
    running = true;
    started.set_value();
    while (!isCancelled()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    running = false;
  });
  started.get_future().wait();
  bool queuedRan = false;
  auto queued = runDetached(*runner, [&] { queuedRan = true; });
  runner->shutdown();
  EXPECT_FALSE(running);
  EXPECT_THROW(std::move(blocking).get(), CancellationError);
  EXPECT_THROW(std::move(queued).get(), CancellationError);
  EXPECT_FALSE(queuedRan);

  bool late = false;
  bool lateSawStop = false;
  runner->submit([&] {
    late = true;
    lateSawStop = runner->stopToken().stop_requested();
  });
  EXPECT_TRUE(late);
  EXPECT_TRUE(lateSawStop);
  EXPECT_THROW(runDetached(*runner, [] { return 1; }).get(), CancellationError);
}

TEST(TaskRunnerTest, TheDedicatedThreadRunsJobsInOrderOnOneThread) {
  TaskRunner runner(2);
  std::mutex mutex;
  std::vector<int> order;
  std::set<pid_t> threads;
  std::promise<void> done;
  for (int i = 0; i < 20; ++i) {
    runner.submitDedicated([&, i] {
      const std::lock_guard lock(mutex);
      order.push_back(i);
      threads.insert(gettid());
      EXPECT_TRUE(runner.onDedicatedThread());
      if (i == 19) done.set_value();
    });
  }
  done.get_future().wait();
  EXPECT_EQ(threads.size(), 1u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(runner.onDedicatedThread());
}

}  // namespace
}  // namespace Tessaria
