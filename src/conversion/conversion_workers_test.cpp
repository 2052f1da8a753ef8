#include "conversion/conversion_workers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <set>

#include "core/task_runner.hpp"

namespace tessaria {
namespace {

// Each conversion spreads many sections over the pool's threads instead of starting threads of
// its own for every section (kernel thread ids, which are not handed on at once like
// std::thread::id).
TEST(ConversionWorkersTest, SectionsReuseThePoolsThreads) {
  const ConversionWorkerScope workers(8);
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
  EXPECT_LE(seen.size(), TaskRunner::current().threadCount() + 1);
  // The helpers work under the caller's limit.
  EXPECT_EQ(limits, std::set<std::size_t>{8});
}

}  // namespace
}  // namespace tessaria
