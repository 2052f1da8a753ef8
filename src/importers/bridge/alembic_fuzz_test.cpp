// Hostile Alembic archives: cut, with forged positions and counts, with a group inside itself and
// randomly damaged; each imports into a handle that can be walked within its counts, or gives
// none, and none makes the bridge allocate far beyond the size of the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "importers/bridge/alembic_test_archives.hpp"
#include "importers/bridge/scene_bridge.h"
#include "importers/mesh/input_mutation_test_support.hpp"
#include "support/counting_allocator.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

using TestingSupport::Ogawa::dataFlag;

// Opens the bytes and, with a handle, reads everything it reports; whether it opened. The peak of
// live memory during the import stays within a multiple of the input plus the fixed costs.
bool importAndWalk(const std::string& bytes) {
  const std::size_t baseline = countedLiveBytes.load();
  countedPeakBytes.store(baseline);
  SceneBridgeHandle* handle = sceneBridgeOpen(bytes.data(), bytes.size(), "abc");
  EXPECT_LE(countedPeakBytes.load() - baseline, 64 * bytes.size() + 65'536) << bytes.size();
  if (handle == nullptr) return false;
  EXPECT_GT(sceneBridgeMeshCount(handle), 0u);
  for (uint32_t m = 0; m < sceneBridgeMeshCount(handle); ++m) {
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle, m);
    const uint32_t vertices = sceneBridgeVertexCount(mesh);
    for (uint32_t v = 0; v < vertices; ++v) {
      const SceneBridgeVertex vertex = sceneBridgeVertex(mesh, v);
      EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z));
    }
    for (uint32_t f = 0; f < sceneBridgeFaceCount(mesh); ++f) {
      uint32_t corners[3];
      EXPECT_EQ(sceneBridgeFace(mesh, f, corners), 1);
      for (const uint32_t c : corners) EXPECT_LT(c, vertices);
    }
  }
  sceneBridgeRelease(handle);
  return true;
}

std::uint64_t wordAt(const std::string& bytes, std::size_t at) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes.data() + at, 8);
  return word;
}

void putWord(std::string& bytes, std::size_t at, std::uint64_t word) {
  std::memcpy(bytes.data() + at, &word, 8);
}

TEST(AlembicFuzzTest, TheSeedsImport) {
  for (const auto& [name, bytes] : TestingSupport::sampleArchives()) {
    EXPECT_TRUE(importAndWalk(bytes)) << name;
  }
  // The fuzz target's seeds are the same archives.
  const auto files = TestingSupport::fixtureFiles("fuzz/ogawa", ".abc");
  const auto archives = TestingSupport::sampleArchives();
  ASSERT_EQ(files.size(), archives.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].first.filename().string(), archives[i].first);
    EXPECT_EQ(files[i].second, archives[i].second) << archives[i].first;
  }
}

TEST(AlembicFuzzTest, CutArchivesImportNothing) {
  // The root group is written last, so every cut loses part of it.
  for (const auto& [name, bytes] : TestingSupport::sampleArchives()) {
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      EXPECT_FALSE(importAndWalk(bytes.substr(0, length))) << name << " cut at " << length;
    }
  }
}

TEST(AlembicFuzzTest, ForgedPositionsAndCountsImportOrGiveNoHandle) {
  const std::string bytes = TestingSupport::hierarchyArchive();
  const std::uint64_t length = bytes.size();
  // Past the end, far past it, the same with the data flag, the file's first block, and the
  // enormous and the empty count.
  const std::uint64_t forged[] = {length, length + 8,    1ULL << 62, length | dataFlag, ~0ULL,
                                  16,     16 | dataFlag, 0,          dataFlag};
  for (std::size_t at = 8; at + 8 <= bytes.size(); at += 8) {
    for (const std::uint64_t value : forged) {
      std::string damaged = bytes;
      putWord(damaged, at, value);
      importAndWalk(damaged);
    }
    // A position that names the block it is written in.
    std::string self = bytes;
    putWord(self, at, at - at % 8);
    importAndWalk(self);
  }
}

TEST(AlembicFuzzTest, AnObjectGroupInsideItselfImportsNothing) {
  std::string bytes = TestingSupport::hierarchyArchive();
  // Root group → the top object's group (child 2) → its first child object becomes itself.
  const std::uint64_t root = wordAt(bytes, 8);
  const std::uint64_t topGroup = wordAt(bytes, root + 8 + 2 * 8);
  ASSERT_GE(wordAt(bytes, topGroup), 3u);
  putWord(bytes, topGroup + 8 + 8, topGroup);
  EXPECT_FALSE(importAndWalk(bytes));
}

TEST(AlembicFuzzTest, ChildHeadersNamingOneLongMetadataStayWithinTheMemoryBound) {
  namespace abc = TestingSupport::Ogawa;
  // Metadata of many short pairs, indexed once; 4,000 child headers of six bytes name it, and
  // their groups are all the empty group.
  std::string metaData;
  for (char key = 'a'; key <= 'z'; ++key) metaData += std::string(1, key) + "=;";
  for (char key = 'A'; key <= 'Z'; ++key) metaData += std::string(1, key) + "=;";
  constexpr std::size_t childCount = 4'000;
  std::string headers;
  for (std::size_t i = 0; i < childCount; ++i) {
    abc::appendWord(headers, 1, 4);
    headers += "o\x01";
  }
  headers.append(32, '\0');
  abc::Container container;
  std::vector<std::uint64_t> top(childCount + 2, 0);
  top.back() = container.data(headers);
  const std::uint64_t topGroup = container.group(top);
  const std::vector<std::uint64_t> root{
      container.data(abc::bytesOf(std::vector<std::int32_t>{0})),
      container.data(abc::bytesOf(std::vector<std::int32_t>{abc::ArchiveWriter::libraryVersion})),
      topGroup,
      container.data(""),
      container.data(""),
      container.data(std::string(1, static_cast<char>(metaData.size())) + metaData)};
  EXPECT_FALSE(importAndWalk(container.finish(container.group(root))));
}

TEST(AlembicFuzzTest, DamagedArchivesImportOrGiveNoHandle) {
  const auto archives = TestingSupport::sampleArchives();
  TestingSupport::Random random{4711};
  const auto below = [&](std::size_t n) { return random.below(n); };
  // A 32-bit field made a size, count or offset of the file, or one of the extremes.
  const auto word = [&](const std::string& out) -> std::uint32_t {
    const std::uint32_t values[] = {0,
                                    1,
                                    3,
                                    0xFF,
                                    0xFFFF,
                                    0x7FFF'FFFF,
                                    0xFFFF'FFFF,
                                    static_cast<std::uint32_t>(out.size()),
                                    static_cast<std::uint32_t>(random.below(out.size() + 1))};
    return values[random.below(std::size(values))];
  };
  // Kind 3: an aligned entry turned into another entry of the file (a group or data position,
  // perhaps of an ancestor) with or without the data flag; kind 4: a run of bytes repeated.
  const auto own = [&](std::string& out, std::size_t at, std::size_t kind) {
    if (kind == 3 && out.size() >= 24) {
      const std::size_t to = 8 + (at / 8 * 8) % (out.size() - 15);
      const std::size_t from = 8 + random.below((out.size() - 8) / 8) * 8;
      std::uint64_t entry = wordAt(out, std::min(from, out.size() - 8));
      if (random.below(2) == 0) entry ^= dataFlag;
      putWord(out, std::min(to, out.size() - 8), entry);
    } else {
      out.insert(at, out.substr(random.below(out.size()), 1 + random.below(24)));
    }
  };
  std::size_t opened = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string& seed = archives[random.below(archives.size())].second;
    opened += importAndWalk(TestingSupport::mutatedWith(seed, below, word, own)) ? 1 : 0;
  }
  // Damage that misses everything the import reads (keys, hashes, bounds) still opens.
  EXPECT_GT(opened, 100u);
}

}  // namespace
}  // namespace Tessaria
