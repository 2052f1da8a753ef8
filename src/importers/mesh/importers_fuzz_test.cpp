// Hostile inputs for the binary readers: a deterministic loop over mutated seeds (byte flips,
// cuts, counts and sizes turned huge, repeated and dropped bytes) of the ZIP central directory
// and the .vox chunks. Every input must read or fail with the reader's own errors, and no input
// may make a reader hold much more memory than its own size and fixed buffers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/mesh/magica_voxel_importer.hpp"
#include "importers/mesh/obj_parser.hpp"
#include "support/counting_allocator.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

using TestingSupport::Random;

// A regular file in memory holding the bytes, for the descriptor-based reader.
FileHandle memoryFile(const std::string& bytes) {
  FileHandle fd(::memfd_create("zip", MFD_CLOEXEC));
  EXPECT_TRUE(fd);
  writeAll(fd.get(), bytes);
  return fd;
}

template <class Read>
void expectBoundedPeak(std::size_t inputBytes, std::size_t fixedBytes, Read&& read) {
  const std::size_t baseline = countedLiveBytes.load();
  countedPeakBytes.store(baseline);
  read();
  EXPECT_LE(countedPeakBytes.load() - baseline, 16 * inputBytes + fixedBytes) << inputBytes;
}

TEST(ImportersFuzzTest, ZipDirectoriesReadOrFailWithArchiveErrors) {
  std::vector<std::string> seeds;
  for (const auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/zip", ".zip")) {
    seeds.push_back(bytes);
  }
  ASSERT_GE(seeds.size(), 4u);
  Random random{2024};
  std::size_t opened = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string input = TestingSupport::mutated(seeds[random.below(seeds.size())], random,
                                                       TestingSupport::Edits::binary);
    // Tail, one record, one input and one output chunk, the inflate state, the entry list.
    expectBoundedPeak(input.size(), 512 * 1024, [&] {
      try {
        ImportArchiveBudget budget = ImportArchiveBudget::standard();
        const BoundedImportZIP zip = BoundedImportZIP::open(memoryFile(input), budget);
        ++opened;
        for (const BoundedImportZIP::Entry& entry : zip.entries()) {
          std::int64_t delivered = 0;
          try {
            zip.readEntry(entry, [&](std::string_view chunk) {
              delivered += static_cast<std::int64_t>(chunk.size());
            });
          } catch (const BoundedImportZIP::InvalidArchive&) {
          }
          EXPECT_LE(delivered, entry.expanded);
        }
      } catch (const BoundedImportZIP::InvalidArchive&) {
      } catch (const BoundedImportZIP::ArchiveLimit&) {
      }
    });
  }
  EXPECT_GT(opened, 100u);
}

TEST(ImportersFuzzTest, OneHugeOBJFaceHoldsLittleMemory) {
  // Ten million corners on one line (20 MB of text): refused before the line is held as words
  // or corners.
  const TestingSupport::ScratchFolder folder;
  const OBJLoader::ModelRoot root(folder.path());
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  text.reserve(text.size() + 20'000'000);
  for (int i = 0; i < 10'000'000; ++i) text += i % 3 == 0 ? " 1" : i % 3 == 1 ? " 2" : " 3";
  const std::size_t baseline = countedLiveBytes.load();
  countedPeakBytes.store(baseline);
  EXPECT_THROW(OBJLoader::parseStatements(text, folder.path(), root),
               GLTFPackageResources::ResourceLimit);
  EXPECT_LE(countedPeakBytes.load() - baseline, std::size_t{4} << 20);
}

TEST(ImportersFuzzTest, VoxChunksReadOrFailWithVoxErrors) {
  std::vector<std::string> seeds;
  for (const auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/vox", ".vox")) {
    seeds.push_back(bytes);
  }
  ASSERT_GE(seeds.size(), 3u);
  const std::vector<MagicaVoxelImporter::PaletteBlock> palette{
      {"stone", {0.5f, 0.5f, 0.5f}}, {"red_wool", {0.9f, 0.1f, 0.1f}}, {"air", {0, 0, 1}}};
  ExactPaletteColorSearch::Cache searches;
  Random random{77};
  std::size_t read = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string input = TestingSupport::mutated(seeds[random.below(seeds.size())], random,
                                                       TestingSupport::Edits::binary);
    expectBoundedPeak(input.size(), 256 * 1024, [&] {
      try {
        const BlockGrid grid = MagicaVoxelImporter::importGrid(input, palette, searches);
        EXPECT_LE(grid.blocks.size() * 4, input.size());
        ++read;
      } catch (const MagicaVoxelImporter::ImportError&) {
      } catch (const MagicaVoxelImporter::CellLimit&) {
      }
    });
  }
  EXPECT_GT(read, 50u);
}

}  // namespace
}  // namespace Tessaria
