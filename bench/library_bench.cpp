// The saved-model library: reading an account's index of 1,000 and 10,000 records (one in ten
// with a row in the edits table, every file present), saving a converted grid of a million cells
// (archive encoding included), and deleting one record of a thousand.
#include <benchmark/benchmark.h>

#include <fstream>

#include "scratch_folder.hpp"
#include "library/library_index.hpp"
#include "library/library_test_support.hpp"
#include "library/record_edits.hpp"
#include "library/saved_model_library.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;


// Fills a scratch account on disk and measures the library's index, save and delete paths on it.
// This function writes the records, their small archive and cover files, the index and the edits
// store; the load and decode benchmarks read that index back, and the delete benchmark opens a
// library on the same roots. The save benchmark starts from an empty folder and a shared grid of a
// million cells. Preparation stays outside the timed parts.
LibraryLocation fillAccount(const fs::path& root, int count) {
  const LibraryLocation where =
      LibraryFolders::libraryLocation({root / "support", root / "documents"}, "user-bench", true);
  std::vector<SavedModelRecord> records;
  std::vector<SavedModelRecord> edited;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    SavedModelRecord record = TestingSupport::sampleRecord(0, where.downloadsFolder, count - i);
    // The file names below are made from the ID, so it has to be set before the paths.
    record.id = RecordID::random();
    record.filePath = (where.downloadsFolder / (record.id.text() + ".blockarchive")).string();
    record.blockArchivePath = record.filePath;
    record.previewImagePath = (where.downloadsFolder / (record.id.text() + ".jpg")).string();
    record.tags = {"castle", "stone"};
    std::ofstream(record.filePath) << "archive";
    std::ofstream(record.previewImagePath) << "cover";
    // Gives 100 edited rows for 1000 records and 1000 for 10,000. The new title goes only into the
    // edits store; the index keeps the old one.
    if (i % 10 == 0) {
      SavedModelRecord changed = record;
      changed.title = "Edited " + std::to_string(i);
      edited.push_back(std::move(changed));
    }
    // The record is moved from here, so the edited copy has to be taken above.
    records.push_back(std::move(record));
  }
  // The temporary stream closes at the end of the statement, so the index is on disk before the
  // function returns.
  std::ofstream(where.indexFile) << encodeIndex(records);
  RecordEdits::storeEdits(*RecordEdits::openWritable(where.editsStore()), edited);
  return where;
}

void BM_IndexLoad(benchmark::State& state) {
  const Bench::ScratchFolder folder("tessaria-library-bench");
  const LibraryLocation where = fillAccount(folder.path(), static_cast<int>(state.range(0)));
  const ActiveStaging staging;
  for (auto _ : state) {
    auto result = LibraryIndex::readIndex(where, "en", staging);
    benchmark::DoNotOptimize(result.records.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IndexLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The JSON decoding alone, the larger part of a load.
void BM_IndexDecode(benchmark::State& state) {
  const Bench::ScratchFolder folder("tessaria-library-bench");
  const LibraryLocation where = fillAccount(folder.path(), static_cast<int>(state.range(0)));
  // Read once before the loop, so file access is not part of the figure.
  const std::string text = readFileBytes(where.indexFile, maxIndexBytes);
  for (auto _ : state) benchmark::DoNotOptimize(decodeIndex(text).data());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IndexDecode)->Arg(1000)->Unit(benchmark::kMillisecond);

// About a million cells in bands of sixteen states, as a colour conversion gives them.
const BlockGrid& millionCellGrid() {
  static const BlockGrid grid = [] {
    BlockGrid result;
    result.blocks.reserve(1000000);
    const char* colours[] = {"white", "orange", "magenta", "light_blue", "yellow", "lime",
                             "pink",  "gray",   "light_gray", "cyan", "purple", "blue",
                             "brown", "green",  "red",   "black"};
    for (std::int64_t x = 0; x < 125; ++x) {
      for (std::int64_t y = 0; y < 80; ++y) {
        for (std::int64_t z = 0; z < 100; ++z) {
          // Bands five layers high, with the edges mixed by an offset of 0 to 2. At x = 1, y = 79,
          // z = 0 this is 15 + 7 % 3 = 16, which wraps to 0, white.
          const auto index = static_cast<std::size_t>((y / 5 + (x * 7 + z * 13) % 3) % 16);
          result.setBlock({x, y, z}, BlockID(std::string("minecraft:") + colours[index] + "_concrete"));
        }
      }
    }
    return result;
  }();
  return grid;
}

SavedModelLibrary::Options benchOptions(const fs::path& root) {
  SavedModelLibrary::Options options;
  // The same two folders as in fillAccount; with others the library would not look where the
  // account was written.
  options.roots = {root / "support", root / "documents"};
  // Loading on the calling thread keeps background work from overlapping the timed loop.
  options.loadsInBackground = false;
  options.runner = &TestingSupport::testTaskRunner();
  options.languageCode = [] { return std::string("en"); };
  return options;
}

void BM_SaveMillionCellConversion(benchmark::State& state) {
  const Bench::ScratchFolder folder("tessaria-library-bench");
  // Fetched before the loop, so building the grid is not timed, while the encoding in each pass
  // is.
  const BlockGrid& grid = millionCellGrid();
  SavedModelLibrary library("bench", benchOptions(folder.path()));
  for (auto _ : state) {
    BlockArchiveCodec::Metadata metadata;
    metadata.sourceFilename = "castle.stl";
    metadata.inputKind = "stl";
    auto encoded = ModelExportService::encodeBlockArchive(grid, metadata);
    NewRecordContent content = TestingSupport::sampleContent("castle.stl");
    // Only the bytes are moved out; encoded.metadata stays valid and is read just below.
    content.archiveData = std::move(encoded.data);
    content.stats = {ModelStatistics::ofSize(encoded.metadata.totalBlocks, grid.bounds.size()),
                     encoded.metadata.totalCommands, encoded.metadata.fillCommands};
    benchmark::DoNotOptimize(TestingSupport::saveNow(library, content).id);
  }
}
// Each pass adds a record to the same library, so the fixed count limits its growth to three.
BENCHMARK(BM_SaveMillionCellConversion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteRecordOfAThousand(benchmark::State& state) {
  const Bench::ScratchFolder folder("tessaria-library-bench");
  fillAccount(folder.path(), 1000);
  SavedModelLibrary library("bench", benchOptions(folder.path()));
  for (auto _ : state) {
    state.PauseTiming();
    // Adds the record that the timed part deletes, so the library has the same size in every pass
    // however many passes are run.
    const RecordID id = TestingSupport::saveNow(library, TestingSupport::sampleContent()).id;
    state.ResumeTiming();
    library.deletion().deleteRecordNow(id);
  }
}
BENCHMARK(BM_DeleteRecordOfAThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
