// An edit over a column the area read found damaged: the planning and the submit both refuse it,
// naming the chunk, instead of taking the column for unread terrain with air in it. The world's
// database is written by Debian's LevelDB, one sub-chunk record spoiled by hand.
#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/block_grid.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/jobs/edit_payload.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

// Columns (0, 0) to (1, 1): stone in section 0, and in section 4 stone up to y 65, dirt up to
// y 67 and grass at y 68. The player stands at 24.5 69 24.5, in column (1, 1).
std::map<std::string, std::string> worldBeta() {
  std::map<std::string, std::string> entries = {{"~local_player", player(24.5F, 69, 24.5F)}};
  Layer surface{{state("minecraft:air"), state("minecraft:stone"), state("minecraft:dirt"),
                 state("minecraft:grass_block")},
                std::vector<std::uint32_t>(4096, 0)};
  for (int x = 0; x < 16; ++x) {
    for (int z = 0; z < 16; ++z) {
      for (int y = 64; y <= 68; ++y) surface.indices[cell(x, y, z)] = y <= 65 ? 1 : y <= 67 ? 2 : 3;
    }
  }
  for (std::int32_t cx = 0; cx <= 1; ++cx) {
    for (std::int32_t cz = 0; cz <= 1; ++cz) {
      entries[bedrockChunkRecordKey(cx, cz, overworld, BedrockChunkTag::version)] = "\x28";
      entries[bedrockSubChunkKey(cx, cz, overworld, 0)] = subChunk(0, {{{state("minecraft:stone")}, {}}});
      entries[bedrockSubChunkKey(cx, cz, overworld, 4)] = subChunk(4, {surface});
    }
  }
  return entries;
}

// A world folder whose database the library wrote from `entries`.
MinecraftWorldDescriptor writeWorld(const fs::path& folder, const std::map<std::string, std::string>& entries) {
  fs::create_directories(folder);
  writeLevelDat(folder / "level.dat", 50);
  ::leveldb::Options options;
  options.create_if_missing = true;
  ::leveldb::DB* raw = nullptr;
  const ::leveldb::Status opened = ::leveldb::DB::Open(options, (folder / "db").string(), &raw);
  EXPECT_TRUE(opened.ok()) << opened.ToString();
  std::unique_ptr<::leveldb::DB> db(raw);
  for (const auto& [key, value] : entries) EXPECT_TRUE(db->Put({}, key, value).ok());
  db.reset();
  return bedrockWorld("world-beta", "World Beta", folder);
}

// A cube of 2 × 2 × 2 glass over the dirt and grass of column (1, 1): y 67 and 68, x and z 24
// and 25.
BlockGrid cube() {
  BlockGrid grid;
  grid.fill({0, -2, 0}, {1, -1, 1}, BlockID("minecraft:glass"));
  return grid;
}

TEST(BedrockDamagedColumnEdit, PlanningAndSubmitRefuseAColumnTheAreaReadFoundDamaged) {
  ScratchFolder scratch{"bedrock-damaged-column"};
  const std::string y4 = bedrockSubChunkKey(1, 1, overworld, 4);
  const std::string y0 = bedrockSubChunkKey(1, 1, overworld, 0);
  struct Row {
    const char* label;
    std::function<void(std::map<std::string, std::string>&)> spoil;
  };
  const Row rows[] = {
      {"sound", nullptr},
      {"y 4 cut to 10 bytes", [&](auto& entries) { entries[y4].resize(10); }},
      {"y 0 cut in half", [&](auto& entries) { entries[y0].resize(entries[y0].size() / 2); }},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::map<std::string, std::string> entries = worldBeta();
    if (row.spoil) row.spoil(entries);
    const fs::path saves = scratch.path() / std::to_string(n++);
    const MinecraftWorldDescriptor world = writeWorld(saves / "World Beta", entries);
    MinecraftBedrockWorldStore store;
    const auto copy = store.makePreviewCopy(world);
    const BedrockAreaRead read = store.readArea(copy, 8, {}, {2, 2, 2}, false);
    const BedrockAreaEnvironment& snapshot = read.environment;
    if (!row.spoil) {
      // The sound world plans the cube over what stands there.
      const BedrockCapturedEdit edit = store.capturePlacement(cube(), snapshot);
      ASSERT_EQ(edit.undoCells.size(), 8u);
      for (const BedrockUndoCell& cell : edit.undoCells) {
        EXPECT_EQ(cell.before.raw(), cell.p.y == 68 ? "minecraft:grass_block" : "minecraft:dirt");
      }
      continue;
    }
    ASSERT_TRUE(read.blocks.damaged.contains({1, 1}));
    EXPECT_EQ(errorText([&] { store.capturePlacement(cube(), snapshot); }), "Could not read chunk 1, 1.");
    // Planned on the same preview as though the column had not been named, the edit is refused
    // by the submit, which installs nothing.
    BedrockAreaEnvironment unnamed = snapshot;
    unnamed.damagedChunks.clear();
    const BedrockCapturedEdit edit = store.capturePlacement(cube(), unnamed);
    EXPECT_EQ(errorText([&] { store.submitEdit(edit, snapshot, false); }), "Could not read chunk 1, 1.");
    EXPECT_FALSE(fs::exists(world.folderURL / "behavior_packs"));
    EXPECT_EQ(std::distance(fs::directory_iterator(saves), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace Tessaria
