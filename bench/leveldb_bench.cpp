// The LevelDB reader next to Debian's LevelDB on one snappy database of about 100 MB, which the
// program makes with the library in a temporary folder at start and removes at exit: random gets
// (keys per second, value MB/s) and a full iteration (keys per second, MB/s of keys and values).
// Both read with checksums verified and an 8 MiB block cache.
#include <benchmark/benchmark.h>
#include <leveldb/cache.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scratch_folder.hpp"
#include "worlds/leveldb/leveldb_reader.hpp"

namespace Tessaria {
namespace {

// Compares two readers on the same database files. The Fixture writes and closes the database on
// first use; after that each benchmark opens it through its own reader, before its timed loop. The
// get benchmarks draw the same key sequence and the iteration benchmarks walk the whole database,
// so the paired figures can be set side by side. A failed open, write or library read aborts the
// program.
constexpr int keyCount = 100'000;
constexpr std::size_t valueBytes = 1000;

std::string keyOf(int i) {
  char text[24];
  // Zero padding makes byte order equal to number order: 42 gives chunk0000000042, 15 characters,
  // which fits the buffer with its terminator.
  std::snprintf(text, sizeof text, "chunk%010d", i);
  return text;
}

// The database, made once. Values compress to about half with snappy, like block data.
class Fixture {
 public:
  static Fixture& shared() {
    // Built by whichever benchmark asks first and destroyed at normal exit, when root_ goes with
    // it.
    static Fixture fixture;
    return fixture;
  }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  Fixture() {
    folder_ = root_.path() / "db";
    ::leveldb::Options options;
    options.create_if_missing = true;
    options.compression = ::leveldb::kSnappyCompression;
    ::leveldb::DB* db = nullptr;
    if (!::leveldb::DB::Open(options, folder_.string(), &db).ok()) std::abort();
    std::mt19937 random(3);
    std::string value(valueBytes, '\0');
    // Writes 100 batches of 1000 keys. keyCount has to stay a multiple of 1000, or the last batch
    // would run past it.
    for (int i = 0; i < keyCount; i += 1000) {
      ::leveldb::WriteBatch batch;
      for (int k = i; k < i + 1000; ++k) {
        // Even bytes are random and odd bytes repeat every 16 bytes: after b = 18 comes the value
        // 2. The step of two needs an even valueBytes.
        for (std::size_t b = 0; b < valueBytes; b += 2) {
          value[b] = static_cast<char>(random() & 0xff);
          value[b + 1] = static_cast<char>(b & 0x0f);
        }
        batch.Put(keyOf(k), value);
      }
      if (!db->Write({}, &batch).ok()) std::abort();
    }
    // Compacts the whole key range, so the reads that follow come from settled table files and not
    // from the write log.
    db->CompactRange(nullptr, nullptr);
    // Closing releases the database's lock; without this the Open in Library would fail.
    delete db;
  }

  const Bench::ScratchFolder root_{"tessaria-ldb-bench"};
  std::filesystem::path folder_;
};

std::vector<std::string> randomKeys() {
  // The fixed seed gives both get benchmarks the same keys in the same order. Each is below
  // keyCount, so each exists, though one may be drawn twice.
  std::mt19937 random(9);
  std::vector<std::string> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(keyOf(static_cast<int>(random() % keyCount)));
  return keys;
}

struct Library {
  std::unique_ptr<::leveldb::Cache> cache;
  std::unique_ptr<::leveldb::DB> db;
  Library() {
    ::leveldb::Options options;
    options.block_cache = ::leveldb::NewLRUCache(8u << 20);
    options.max_open_files = 64;
    // LevelDB does not take ownership of a block cache passed in the options, so it is held here.
    cache.reset(options.block_cache);
    ::leveldb::DB* raw = nullptr;
    if (!::leveldb::DB::Open(options, Fixture::shared().folder().string(), &raw).ok()) std::abort();
    db.reset(raw);
  }
  // The database must go before the cache it uses. The member order would give the same result;
  // the reset makes it explicit.
  ~Library() { db.reset(); }
};

::leveldb::ReadOptions checkedReads() {
  ::leveldb::ReadOptions read;
  // LevelDB leaves this off by default for reads, and the library would then do less work per
  // block than the other reader.
  read.verify_checksums = true;
  return read;
}

void BM_RandomGets_Ours(benchmark::State& state) {
  const auto reader = LevelDBReader::open(Fixture::shared().folder());
  const std::vector<std::string> keys = randomKeys();
  std::size_t at = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const auto value = reader->get(keys[at++ % keys.size()]);
    bytes += static_cast<std::int64_t>(value->size());
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RandomGets_Ours);

void BM_RandomGets_Library(benchmark::State& state) {
  Library library;
  const std::vector<std::string> keys = randomKeys();
  const ::leveldb::ReadOptions read = checkedReads();
  std::size_t at = 0;
  std::int64_t bytes = 0;
  // Kept outside the loop so that Get can reuse the string's buffer.
  std::string value;
  for (auto _ : state) {
    if (!library.db->Get(read, keys[at++ % keys.size()], &value).ok()) std::abort();
    bytes += static_cast<std::int64_t>(value.size());
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RandomGets_Library);

void BM_FullIteration_Ours(benchmark::State& state) {
  const auto reader = LevelDBReader::open(Fixture::shared().folder());
  std::int64_t keys = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    LevelDBReader::Iterator it = reader->newIterator();
    for (it.seekToFirst(); it.valid(); it.next()) {
      ++keys;
      bytes += static_cast<std::int64_t>(it.key().size() + it.value().size());
    }
  }
  // The count already runs over all passes, 100,000 keys in each, so it is not multiplied by the
  // iterations.
  state.SetItemsProcessed(keys);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FullIteration_Ours)->Unit(benchmark::kMillisecond);

void BM_FullIteration_Library(benchmark::State& state) {
  Library library;
  std::int64_t keys = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Freed at the end of each pass, as LevelDB requires its iterators to be gone before the
    // database is closed.
    std::unique_ptr<::leveldb::Iterator> it(library.db->NewIterator(checkedReads()));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
      ++keys;
      bytes += static_cast<std::int64_t>(it->key().size() + it->value().size());
    }
  }
  state.SetItemsProcessed(keys);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FullIteration_Library)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
