// Damaged Bedrock records through the area read and the preview: a sub-chunk record cut short,
// of another index, of a bit width the game does not write or empty, and a block-entity record
// that is no NBT each cost their own column, which the screen names, draws grey and refuses; the
// other columns read exactly.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/placement/damaged_world_test_support.hpp"
#include "worlds/placement/preview_load.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Key = MinecraftWorldChunkKey;

const std::vector<Key> fixtureChunks = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// Four columns, each with a sub-chunk of its own block at section 4 (y 64 to 79) and a
// block entity; one record of column (1, 0) spoiled at a time.
std::string bedrockBlockOf(Key key) {
  static const char* const blocks[] = {"minecraft:stone", "minecraft:dirt", "minecraft:sand",
                                       "minecraft:gravel"};
  return blocks[key.x + 2 * key.z];
}

std::map<std::string, std::string> bedrockWorld() {
  std::map<std::string, std::string> entries = {{"~local_player", player(8.5F, 80, 8.5F)}};
  for (const Key& key : fixtureChunks) {
    Layer layer{{state("minecraft:air"), state(bedrockBlockOf(key).c_str())}, std::vector<std::uint32_t>(4096, 0)};
    for (int x = 0; x < 16; ++x) {
      for (int z = 0; z < 16; ++z) layer.indices[cell(x, 64, z)] = 1;
    }
    const auto cx = static_cast<std::int32_t>(key.x), cz = static_cast<std::int32_t>(key.z);
    entries[bedrockSubChunkKey(cx, cz, overworld, 4)] = subChunk(4, {layer});
    JavaNBTCompound sign = compoundOf({{"id", JavaNBT::ofString("Sign")},
                                       {"x", JavaNBT::ofInt(cx * 16 + 2)},
                                       {"y", JavaNBT::ofInt(66)},
                                       {"z", JavaNBT::ofInt(cz * 16 + 2)}});
    entries[bedrockChunkRecordKey(cx, cz, overworld, BedrockChunkTag::blockEntities)] = littleEndianNBT(sign);
  }
  return entries;
}

TEST(DamagedBedrockWorldTest, ABadRecordCostsItsColumnInTheAreaReadAndThePreview) {
  const Key k{1, 0};
  const std::string subChunkKey = bedrockSubChunkKey(1, 0, overworld, 4);
  const std::string entityKey = bedrockChunkRecordKey(1, 0, overworld, BedrockChunkTag::blockEntities);
  struct BedrockRow {
    std::string label;
    std::function<void(std::map<std::string, std::string>&)> spoil;
    bool damaged;
    // A sound record of a version or a state type this program does not read.
    bool newer = false;
    // A record of one of the layouts the game wrote before palettes.
    bool older = false;
  };
  // The column's sub-chunk with a state value of a type no game writes for it (a float).
  const auto floatState = [&](auto& entries) {
    Layer layer{{state("minecraft:air"), state("minecraft:dirt", compoundOf({{"dirt_type", JavaNBT::ofFloat(1)}}))},
                std::vector<std::uint32_t>(4096, 1)};
    entries[subChunkKey] = subChunk(4, {layer});
  };
  const std::vector<BedrockRow> rows = {
      {"sound", nullptr, false},
      {"sub-chunk record cut in half",
       [&](auto& entries) { entries[subChunkKey].resize(entries[subChunkKey].size() / 2); }, true},
      {"sub-chunk record of another index", [&](auto& entries) { entries[subChunkKey][2] = 5; }, true},
      {"palette width of 7 bits", [&](auto& entries) { entries[subChunkKey][3] = static_cast<char>(7 << 1); }, true},
      {"empty sub-chunk record", [&](auto& entries) { entries[subChunkKey].clear(); }, true},
      {"block-entity record that is not NBT", [&](auto& entries) { entries[entityKey] = "not nbt at all"; }, true},
      {"sub-chunk record of version 10", [&](auto& entries) { entries[subChunkKey][0] = 10; }, true, true},
      {"sub-chunk record of version 7", [&](auto& entries) { entries[subChunkKey][0] = 7; }, true, false, true},
      {"sub-chunk record of version 0", [&](auto& entries) { entries[subChunkKey][0] = 0; }, true, false, true},
      {"state value of a type no game writes", floatState, true, true},
  };
  for (const BedrockRow& row : rows) {
    SCOPED_TRACE(row.label);
    std::map<std::string, std::string> entries = bedrockWorld();
    if (row.spoil) row.spoil(entries);
    const BedrockPreviewCopy copy = copyOf(entries);
    BedrockAreaRead read;
    ASSERT_NO_THROW(read = readBedrockArea(copy, 8, {0, 15, 0, 15}, {1, 1, 1}, false));
    const BedrockPreviewLoad preview = bedrockPreviewLoad(read);
    for (const Key& key : fixtureChunks) {
      SCOPED_TRACE(std::to_string(key.x) + ", " + std::to_string(key.z));
      const BedrockColumnKey column{static_cast<std::int32_t>(key.x), static_cast<std::int32_t>(key.z)};
      const Outcome expected = row.damaged && key == k ? Outcome::damaged : Outcome::read;
      const Outcome area = read.blocks.damaged.contains(column) ? Outcome::damaged
                           : read.blocks.chunks.contains(column) ? Outcome::read
                                                                 : Outcome::absent;
      const Outcome shown = preview.snapshot.damagedWorldChunks.contains(key) ? Outcome::damaged
                            : preview.data->chunk(key) != nullptr            ? Outcome::read
                                                                             : Outcome::absent;
      EXPECT_EQ(nameOf(area), std::string(nameOf(expected))) << "area read";
      EXPECT_EQ(nameOf(shown), std::string(nameOf(expected))) << "preview";
      EXPECT_EQ(preview.data->damagedChunks.contains(key), expected == Outcome::damaged);
      EXPECT_EQ(read.environment.newerFormatChunks.contains(column), row.newer && key == k);
      EXPECT_EQ(read.environment.olderFormatChunks.contains(column), row.older && key == k);
      if (expected == Outcome::read) {
        const MinecraftDirectChunk* chunk = preview.data->chunk(key);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(BlockID(chunk->block(3, 64, 5)).name(), bedrockBlockOf(key));
        EXPECT_TRUE(chunk->block(3, 65, 5).isAir());
        EXPECT_TRUE(preview.snapshot.availableWorldChunks.contains(key));
        EXPECT_TRUE(read.blocks.revisions.contains(column));
      } else {
        EXPECT_FALSE(preview.snapshot.availableWorldChunks.contains(key));
        EXPECT_FALSE(read.blocks.revisions.contains(column));
        for (int s = -4; s <= 19; ++s) EXPECT_FALSE(read.environment.sectionHashes.contains(V3i{1, s, 0}));
      }
    }
    // The counts are those of the columns read: 256 blocks of each in the window.
    std::int64_t counted = 0;
    for (const auto& [stateKey, count] : read.environment.states) counted += count;
    EXPECT_EQ(counted, (row.damaged ? 3 : 4) * 256);
    expectNamedGreyAndRefused(preview.snapshot, MinecraftWorldDescriptor::Edition::bedrock);
  }
}

}  // namespace
}  // namespace Tessaria
