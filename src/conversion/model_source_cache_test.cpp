/*
 * Checks the model cache mainly through imports(), a running count that tells whether a call
 * loaded the model or was answered from what is kept. The remaining tests cover the storage
 * estimates and the recorder that notes the state of source files. Tests that need files write
 * them to a scratch folder of their own, so they can touch or delete them freely. Within a test
 * the order matters, since each expected count builds on the calls before it.
 */
#include "conversion/model_source_cache.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "conversion/conversion_test_support.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using Format = ModelSourceCache::Format;

using TestingSupport::fixtureBytes;

// The scratch folder of the running test.
struct Scratch : TestingSupport::NamedScratchFolder {
  // The process id keeps parallel runs of the binary apart, the test name the tests of one run.
  // GoogleTest has a current test only while one runs, so a Scratch must be made inside a test
  // body.
  Scratch()
      : NamedScratchFolder(std::string("source-") + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
};

// Only the modification time changes, counted from the file's own time rather than the clock;
// whole seconds show even where timestamps are coarse.
void touch(const fs::path& file) {
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
}

TEST(ModelSourceCache, SizeChangesReuseTheModelAndTouchingReloads) {
  Scratch scratch;
  const fs::path model = scratch.write("pyramid.glb", fixtureBytes("pyramid.glb"));
  ModelSourceCache cache(TestingSupport::conversionServices().readers);
  const auto at12 = cache.sampledCells(model, Format::glb, 12, nullptr);
  EXPECT_EQ(cache.imports(), 1);
  EXPECT_FALSE(at12.empty());
  // A new size samples the kept model again: more cells, but no second import.
  const auto at20 = cache.sampledCells(model, Format::glb, 20, nullptr);
  EXPECT_EQ(cache.imports(), 1);
  EXPECT_GT(at20.size(), at12.size());
  EXPECT_EQ(cache.sampledCells(model, Format::glb, 12, nullptr), at12);
  EXPECT_EQ(cache.imports(), 1);
  touch(model);
  // The bytes are the same after touch(), so the cells are equal and only the count reveals the
  // reload.
  EXPECT_EQ(cache.sampledCells(model, Format::glb, 12, nullptr), at12);
  EXPECT_EQ(cache.imports(), 2);

  // A tripped budget fails and keeps no cells.
  ConversionRasterBudget tight;
  tight.remainingVisits = 3;
  // Size 30 was not asked for before, so no kept cells can answer and the sampling has to spend
  // the budget.
  EXPECT_THROW(cache.sampledCells(model, Format::glb, 30, &tight),
               ConversionRasterBudget::Exceeded);
  EXPECT_EQ(cache.sampledCells(model, Format::glb, 12, nullptr), at12);
  // Still 2: the failed sampling did not cost the cache its loaded model.
  EXPECT_EQ(cache.imports(), 2);
}

TEST(ModelSourceCache, SideFilesAndFailures) {
  Scratch scratch;
  // A .gltf whose buffer lies beside it: deleting the buffer makes the next call load again.
  std::string document = fixtureBytes("pyramid.gltf");
  const std::size_t start = document.find("data:");
  // The search stops at the quote that closes the URI, and substr(end) keeps that quote, so
  // "data:..." becomes "pyramid.bin" and the JSON stays well formed.
  const std::size_t end = document.find('"', start);
  scratch.write("pyramid.gltf", document.substr(0, start) + "pyramid.bin" + document.substr(end));
  {
    // A separate cache, so that this load does not enter the counts checked on `cache` below.
    ModelSourceCache probe(TestingSupport::conversionServices().readers);
    // The buffer's bytes come from the embedded form of the same model.
    const auto soups = probe.cachedModel<GLBLoader::PrimitiveSoup>(
        fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/conversion/pyramid.gltf", Format::gltf,
        [&probe](const fs::path& url) { return probe.loadPrimitiveSoups(url, Format::gltf); });
    ASSERT_FALSE(soups->empty());
  }
  // A .glb pads its chunks to multiples of 4 bytes; 96 needs no padding, so the file's last 96
  // bytes are exactly the buffer.
  const std::string glb = fixtureBytes("pyramid.glb");
  // The BIN chunk of the .glb is the same buffer: 60 bytes of positions and 36 of indices.
  scratch.write("pyramid.bin", glb.substr(glb.size() - 96, 96));
  ModelSourceCache cache(TestingSupport::conversionServices().readers);
  const fs::path gltf = scratch.folder / "pyramid.gltf";
  const auto first = cache.sampledCells(gltf, Format::gltf, 10, nullptr);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(cache.sampledCells(gltf, Format::gltf, 10, nullptr), first);
  EXPECT_EQ(cache.imports(), 1);
  fs::remove(scratch.folder / "pyramid.bin");
  // The .gltf itself is unchanged; the loss of its side file alone must keep the cells of the
  // earlier calls from being returned.
  EXPECT_THROW(cache.sampledCells(gltf, Format::gltf, 10, nullptr), Error);
  // A load that throws counts as an import too.
  EXPECT_EQ(cache.imports(), 2);
  // The failed load left both slots empty: the next call loads again.
  EXPECT_THROW(cache.sampledCells(gltf, Format::gltf, 10, nullptr), Error);
  EXPECT_EQ(cache.imports(), 3);

  // STL soups through the corrupt-file check; a missing file is never kept.
  const fs::path stl = scratch.write("p.stl", fixtureBytes("pyramid_binary.stl"));
  const auto soup =
      cache.cachedTriangleSoup(stl, Format::stl, ModelSourceCache::loadSTLTriangleSoup);
  EXPECT_EQ(soup->indices.size(), 18u);
  EXPECT_EQ(cache.cachedTriangleSoup(stl, Format::stl, ModelSourceCache::loadSTLTriangleSoup),
            soup);
  // Three imports came from the .gltf, and the two STL requests add just one.
  EXPECT_EQ(cache.imports(), 4);
}

TEST(ModelSourceCache, StorageEstimatesCountASharedPositionsListOnce) {
  const auto positions = std::make_shared<const std::vector<Vec3f>>(1000);
  std::vector<USDLoader::PrimitiveSoup> one(1), two(2);
  one[0].sharedPositions.list = positions;
  for (auto& soup : two) soup.sharedPositions.list = positions;
  // The second soup adds its own struct but not another 1000 positions, as both point to one list.
  EXPECT_EQ(storageEstimate(two) - storageEstimate(one),
            static_cast<std::int64_t>(sizeof(USDLoader::PrimitiveSoup)));
  std::vector<USDLoader::PrimitiveSoup> owned(2);
  for (auto& soup : owned) soup.positions.resize(1000);
  // Two owned lists hold 2000 positions against the 1000 shared ones, which leaves a difference of
  // 1000.
  EXPECT_EQ(storageEstimate(owned) - storageEstimate(two),
            static_cast<std::int64_t>(1000 * sizeof(Vec3f)));
}

TEST(ModelSourceDependencies, RecorderStates) {
  Scratch scratch;
  ModelSourceDependencies::FileRecorder recorder;
  // The file does not exist yet: its absence is the recorded state, so creating it makes the
  // record invalid.
  recorder.record(scratch.folder / "later.png");
  EXPECT_TRUE(recorder.isValid());
  scratch.write("later.png", "x");
  EXPECT_FALSE(recorder.isValid());

  ModelSourceDependencies::FileRecorder many;
  // The <= records one name more than maximumFiles, the smallest number that passes the limit.
  for (std::size_t i = 0; i <= ModelSourceDependencies::FileRecorder::maximumFiles; ++i) {
    many.record(scratch.folder / std::string("f").append(std::to_string(i)));
  }
  EXPECT_FALSE(many.cacheable());

  // A confined file recorded twice with different states is not cacheable.
  ModelSourceDependencies::FileRecorder confined;
  const fs::path file = scratch.write("a.bin", "abc");
  const FileHandle handle = ConfinedFiles::openRegularFile(FileHandle(), file);
  confined.recordConfined(file, &handle,
                          [file] { return ConfinedFiles::openRegularFile(FileHandle(), file); });
  // The same handle again agrees with the first record, so the recorder stays valid.
  confined.recordConfined(file, &handle, {});
  EXPECT_TRUE(confined.isValid());
  // No handle for a path recorded with one is the conflicting state.
  confined.recordConfined(file, nullptr, {});
  EXPECT_FALSE(confined.cacheable());
}

}  // namespace
}  // namespace Tessaria
