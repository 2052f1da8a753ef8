/*
 * Measures the time, peak heap and zip size of exporting one account's model library. A temporary
 * library of the requested size is written to disk first, and one untimed export runs before the
 * measured one. The heap figure comes from global counters shared with the counting allocator: the
 * peak is reset to the live byte count just before an export and read right after it. The
 * temporary folder is deleted when the benchmark function ends.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "library/device_model_export.hpp"
#include "library/library_index.hpp"
#include "library/library_test_support.hpp"
#include "support/counting_allocator.hpp"
#include "core/random_uuid.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

const std::string owner = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// A library of `count` models of 4,000 blocks each, with the index listing them all.
void fillLibrary(const fs::path& root, int count) {
  const fs::path account = root / "TessariaLibrary" / "Accounts" / ("user-" + owner);
  const LibraryLocation location{account, account / "Downloads", account / "downloads.json"};
  fs::create_directories(location.downloadsFolder);
  const std::string archive = TestingSupport::archiveBytes(4000, "Tower.stl");
  std::vector<SavedModelRecord> records;
  for (int i = 0; i < count; ++i) {
    SavedModelRecord record =
        TestingSupport::sampleRecord(static_cast<std::uint8_t>(i % 250), location.downloadsFolder);
    // The seed above repeats after 250 records, so this byte tells the rounds apart: records 0 and
    // 250 share seed 0 but carry 0 and 1 here.
    record.id.bytes[14] = static_cast<std::uint8_t>(i / 250);
    // The file name is derived from the id, so the id must be final by this point.
    record.filePath = (location.downloadsFolder / (record.id.text() + ".blockarchive")).string();
    record.blockArchivePath = record.filePath;
    // The temporary stream closes at the end of the statement, so the file is written out before
    // the index lists it.
    std::ofstream(record.filePath, std::ios::binary)
        .write(archive.data(), static_cast<std::streamsize>(archive.size()));
    records.push_back(std::move(record));
  }
  LibraryIndex::writeIndex(location, records);
}

void BM_DeviceExport(benchmark::State& state) {
  struct Folder {
    fs::path root = fs::temp_directory_path() / ("tessaria-device-export-bench-" + randomUUIDHex());
    const fs::path& path() const { return root; }
    ~Folder() {
      // The error_code overload reports a failed removal instead of throwing out of the
      // destructor.
      std::error_code ignored;
      fs::remove_all(root, ignored);
    }
  } folder;
  const int count = static_cast<int>(state.range(0));
  fillLibrary(folder.path() / "support", count);
  fs::create_directories(folder.path() / "tmp");
  // The first export of the process loads the block tables and the catalogue once; they stay.
  DeviceModelExport::makeZip(owner, {folder.path() / "support"}, folder.path() / "tmp");
  std::size_t peak = 0;
  std::uintmax_t zipBytes = 0;
  for (auto _ : state) {
    const std::size_t before = countedLiveBytes.load();
    countedPeakBytes.store(before);
    const DeviceModelExport::ExportedZip zip =
        DeviceModelExport::makeZip(owner, {folder.path() / "support"}, folder.path() / "tmp");
    // Growth over the starting level: 30 MiB live before and a peak of 50 MiB gives 20 MiB.
    peak = countedPeakBytes.load() - before;
    zipBytes = fs::file_size(zip.zipFile());
  }
  state.counters["peakHeapMiB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["zipMiB"] = static_cast<double>(zipBytes) / (1 << 20);
}
BENCHMARK(BM_DeviceExport)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace Tessaria
