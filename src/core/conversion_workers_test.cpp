#include "core/conversion_workers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "core/run_detached.hpp"
#include "core/task_runner.hpp"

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

// The work beside a section's chunks runs once, on one thread before them; every chunk runs once
// on several threads as on one, and without that work the chunks run alone.
TEST(ConversionWorkersTest, WorkBesideASectionRunsOnceAsItsFirstIndex) {
  TaskRunner runner(4);
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const ConversionWorkerScope workers(threads, &runner);
    std::mutex mutex;
    std::multiset<std::size_t> chunks;
    int firsts = 0;
    bool firstBeforeChunks = true;
    const auto chunk = [&](std::size_t index) {
      const std::lock_guard lock(mutex);
      chunks.insert(index);
      if (threads == 1 && firsts == 0) firstBeforeChunks = false;
    };
    forEachConversionChunkBeside(
        [&] {
          const std::lock_guard lock(mutex);
          ++firsts;
        },
        20, chunk);
    EXPECT_EQ(firsts, 1);
    EXPECT_TRUE(firstBeforeChunks);
    std::multiset<std::size_t> expected;
    for (std::size_t index = 0; index < 20; ++index) expected.insert(index);
    EXPECT_EQ(chunks, expected);
    chunks.clear();
    forEachConversionChunkBeside({}, 20, chunk);
    EXPECT_EQ(chunks, expected);
  }
}

}  // namespace
}  // namespace Tessaria
