#include "core/conversion_workers.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/run_detached.hpp"
#include "core/task_runner.hpp"
#include "platform/heap_memory.hpp"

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

// Work handed ahead runs once, with the caller's worker limit, on a thread of the pool or in the
// wait (on one thread, or when the pool has not taken it yet), and its failure comes back from
// the wait. A handle that goes unwaited drops work no thread has taken.
TEST(ConversionWorkersTest, WorkAheadRunsOnceAndHandsBackItsFailure) {
  TaskRunner runner(2);
  for (const std::size_t threads : {1, 8}) {
    SCOPED_TRACE(threads);
    const ConversionWorkerScope workers(threads, &runner);
    std::atomic<int> runs{0};
    std::size_t limit = 0;
    ConversionWorkAhead ahead([&] {
      ++runs;
      limit = conversionWorkerCount();
    });
    ahead.wait();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(limit, threads);
    ConversionWorkAhead failing([] { throw std::runtime_error("ahead"); });
    EXPECT_THROW(failing.wait(), std::runtime_error);
  }
  // Both pool threads held: the work waits in the queue, and the handle's end drops it.
  const ConversionWorkerScope workers(8, &runner);
  std::mutex hold;
  std::unique_lock held(hold);
  std::atomic<int> holding{0};
  for (int thread = 0; thread < 2; ++thread) {
    runner.submit([&] {
      ++holding;
      const std::lock_guard wait(hold);
    });
  }
  while (holding.load() < 2) std::this_thread::yield();
  std::atomic<int> runs{0};
  {
    const ConversionWorkAhead dropped([&] { ++runs; });
  }
  // Taken by the caller while the pool is busy.
  ConversionWorkAhead taken([&] { ++runs; });
  taken.wait();
  EXPECT_EQ(runs.load(), 1);
  held.unlock();
  runner.shutdown();
  EXPECT_EQ(runs.load(), 1);
}

// Rooms of 4 MiB or more together are mapped by the workers, whatever their alignment, and what
// was written in them stays; a smaller room is left to fault as it is written.
TEST(ConversionWorkersTest, PrefaultMapsLargeRoomsAndKeepsTheirBytes) {
  constexpr std::size_t page = 4096, pages = 1536;
  const auto mapped = [] {
    void* block =
        ::mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(block, MAP_FAILED);
    return static_cast<unsigned char*>(block);
  };
  const auto resident = [](unsigned char* block) {
    std::vector<unsigned char> states(pages);
    EXPECT_EQ(::mincore(block, pages * page, states.data()), 0);
    std::size_t count = 0;
    for (const unsigned char state : states) count += state & 1;
    return count;
  };
  unsigned char* const large = mapped();
  unsigned char* const small = mapped();
  if (::madvise(small, page, MADV_POPULATE_WRITE) != 0) {
    ::munmap(large, pages * page);
    ::munmap(small, pages * page);
    GTEST_SKIP() << "the kernel maps no pages ahead";
  }
  std::memset(large, 0x5a, 3 * page);
  TaskRunner runner(4);
  const ConversionWorkerScope workers(8, &runner);
  // 6 MiB less 200 bytes, from 100 bytes into the block: its first and last pages are partial.
  prefaultSideBySide({{large + 100, pages * page - 200}}, &forEachConversionChunk);
  EXPECT_GE(resident(large), pages - 1);
  EXPECT_EQ(std::count(large, large + 3 * page, 0x5a), 3 * static_cast<std::ptrdiff_t>(page));
  EXPECT_EQ(std::count(large + 3 * page, large + pages * page, 0),
            static_cast<std::ptrdiff_t>((pages - 3) * page));
  // Two rooms of 2 MiB less a page, together under 4 MiB.
  prefaultSideBySide({{small + page, 511 * page}, {small + 768 * page, 511 * page}},
                     &forEachConversionChunk);
  EXPECT_LE(resident(small), 1u);
  ::munmap(large, pages * page);
  ::munmap(small, pages * page);
}

}  // namespace
}  // namespace Tessaria
