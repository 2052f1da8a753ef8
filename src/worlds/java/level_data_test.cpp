/*
 * Checks the level data functions against small worlds written to scratch folders and against
 * compounds built in memory. Most tests are tables whose rows pair an input with the expected
 * value, an empty optional standing for a thrown error. The player and region tests also pin the
 * order of the fallbacks, by offering several sources at once and expecting the earlier one. Each
 * row's label is streamed into its expectation, so a failure names its row.
 */
#include "worlds/java/level_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "platform/compression.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

// Gives the case of the error a callable throws, and nullopt when it throws none, which is what
// the accepted rows compare with.
constexpr auto errorCase = worldErrorCase;

// A root holding compounds 200 levels deep, past the NBT reader's depth budget.
std::string deeplyNested() {
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  std::string bytes("\x0a\x00\x00", 3);
  // The literal is split before "a" because a hex escape takes as many hex digits as follow, so
  // \x01a would be read as one escape.
  for (int i = 0; i < 200; ++i) bytes += std::string("\x0a\x00\x01" "a", 4);
  // One end tag for each of the 200 inner compounds and one for the root, so the data is complete
  // and only its depth is at issue.
  bytes += std::string(201, '\0');
  return deflateData(bytes, CompressionFormat::gzip);
}

// Covers both framings, gzip and zlib, both places of the name, and the inputs that must throw:
// uncompressed NBT, a stream cut after 20 bytes and nesting that is too deep.
TEST(LevelDataTest, ReadsTheNameWhereverItIs) {
  ScratchFolder folder{"level-name"};
  const JavaNBTCompound inData = levelData("Castle");
  const JavaNBTCompound onRoot = compoundOf({{"LevelName", nbtString("Root")}});
  // The name has the wrong type here, so row "d" expects the name of its folder instead.
  const JavaNBTCompound numeric = compoundOf({{"Data", JavaNBT::ofCompound(compoundOf({{"LevelName", JavaNBT::ofInt(3)}}))}});
  const struct {
    // Also the folder the file is written to, which makes the fallback name predictable.
    const char* world;
    std::string bytes;
    std::optional<std::string> name;
  } cases[] = {
      {"a", gzipNBT(inData), "Castle"},
      {"b", deflateData(NBTWriter::encodeRoot(inData, false), CompressionFormat::zlib), "Castle"},
      {"c", gzipNBT(onRoot), "Root"},
      {"d", gzipNBT(numeric), "d"},
      {"e", NBTWriter::encodeRoot(inData, false), std::nullopt},
      {"f", gzipNBT(inData).substr(0, 20), std::nullopt},
      {"g", deeplyNested(), std::nullopt},
  };
  for (const auto& c : cases) {
    const fs::path file = folder.write(fs::path(c.world) / "level.dat", c.bytes);
    // Stays empty when the read throws, so a single comparison covers both results and errors.
    std::optional<std::string> name;
    try {
      name = readLevelName(file);
    } catch (const Error&) {
    }
    EXPECT_EQ(name, c.name) << c.world;
  }
}

// The short 1 shows that only int and long tags count as numeric ids, and "mypack:sky_islands"
// that a string passes through even when it names no game dimension.
TEST(LevelDataTest, DimensionIDs) {
  const std::pair<JavaNBT, std::string> table[] = {
      {JavaNBT::ofInt(1), "minecraft:the_end"},
      {JavaNBT::ofLong(-1), "minecraft:the_nether"},
      {JavaNBT::ofShort(1), "minecraft:overworld"},
      {JavaNBT::ofInt(7), "minecraft:overworld"},
      {nbtString("minecraft:the_end"), "minecraft:the_end"},
      {nbtString("mypack:sky_islands"), "mypack:sky_islands"},
  };
  for (const auto& [value, id] : table) EXPECT_EQ(javaDimensionID(&value), id);
  EXPECT_EQ(javaDimensionID(nullptr), "minecraft:overworld");
}

TEST(LevelDataTest, PlayerCompounds) {
  const auto pos = [](std::vector<JavaNBT> values) {
    return compoundOf({{"Pos", listOf(NBTTag::double_, std::move(values))}});
  };
  JavaNBTCompound mixed = compoundOf({{"Pos", listOf(NBTTag::end, {})}});
  // Mixed lists do not exist in binary NBT; the reader skips non-numbers all the same.
  mixed.set("Pos", JavaNBT::ofList(NBTTag::double_, {JavaNBT::ofDouble(1.5), nbtString("x"),
                                                     JavaNBT::ofInt(64), JavaNBT::ofDouble(-3.25)}));
  // "x" is skipped, so the 64 behind it becomes y and the fourth element becomes z.
  const MinecraftPlayerSnapshot read = playerSnapshot(mixed);
  EXPECT_EQ(read.x, 1.5);
  EXPECT_EQ(read.y, 64);
  EXPECT_EQ(read.z, -3.25);
  EXPECT_EQ(read.yaw, 0);
  EXPECT_EQ(read.dimensionID, "minecraft:overworld");
  JavaNBTCompound rotated = pos({JavaNBT::ofDouble(0), JavaNBT::ofDouble(0), JavaNBT::ofDouble(0)});
  // A rotation of one element sets yaw and leaves pitch at 0.
  rotated.set("Rotation", listOf(NBTTag::float_, {JavaNBT::ofFloat(90)}));
  EXPECT_EQ(playerSnapshot(rotated).yaw, 90);
  EXPECT_EQ(playerSnapshot(rotated).pitch, 0);

  // The limit itself is allowed: 30,000,000 passes and half a block more is refused. "two values"
  // and "no Pos" fail before any coordinate is checked.
  const struct {
    const char* name;
    JavaNBTCompound player;
    bool accepted;
  } cases[] = {
      {"x at the limit", pos({JavaNBT::ofDouble(30'000'000), JavaNBT::ofDouble(0), JavaNBT::ofDouble(0)}), true},
      {"x past the limit", pos({JavaNBT::ofDouble(30'000'000.5), JavaNBT::ofDouble(0), JavaNBT::ofDouble(0)}), false},
      {"not finite", pos({JavaNBT::ofDouble(std::nan("")), JavaNBT::ofDouble(0), JavaNBT::ofDouble(0)}), false},
      {"two values", pos({JavaNBT::ofDouble(0), JavaNBT::ofDouble(0)}), false},
      {"no Pos", compoundOf({}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorCase([&] { playerSnapshot(c.player); }),
              c.accepted ? std::nullopt : std::optional(MinecraftWorldError::Case::missingPlayerData))
        << c.name;
  }
}

// The rows follow the order of the search: player file, "Player", "spawn", then the SpawnX fields.
// Where a row holds two sources, they describe different places, so the snapshot shows which one
// was used.
TEST(LevelDataTest, PlayerFallbacks) {
  ScratchFolder folder{"player"};
  // The player file of the UUID {1, 2, 3, 4}.
  writeBytes(folder.path() / "players/data/00000001-0000-0002-0000-000300000004.dat",
             gzipNBT(playerCompound(10.5, 70, -3, "minecraft:the_nether")));
  // A player file stored as zlib is read as well: the framing is detected wherever world files are.
  writeBytes(folder.path() / "players/data/00000005-0000-0006-0000-000700000008.dat",
             deflateData(NBTWriter::encodeRoot(playerCompound(-1, 2, 3, "minecraft:overworld"), false),
                         CompressionFormat::zlib));
  // Formatted as text, these four words give the name of the first file written above.
  const JavaNBT uuid = JavaNBT::ofIntArray({1, 2, 3, 4});
  const JavaNBT player = JavaNBT::ofCompound(playerCompound(1, 2, 3, "minecraft:the_end"));
  // There is no "pitch" here, so the row that uses this spawn expects 45 for yaw and 0 for pitch.
  const JavaNBT spawn = JavaNBT::ofCompound(
      compoundOf({{"pos", JavaNBT::ofIntArray({7, 80, 9})}, {"dimension", nbtString("minecraft:the_end")},
                  {"yaw", JavaNBT::ofFloat(45)}}));
  const JavaNBT spawnX = JavaNBT::ofInt(5);
  struct Row {
    const char* name;
    JavaNBTCompound data;
    // Empty when readPlayer must throw missingPlayerData.
    std::optional<MinecraftPlayerSnapshot> expected;
  };
  // The two rows with a bad uuid also hold a valid "Player", proving that a broken uuid is not
  // passed over. The short 64 and the long -8 show that the SpawnX fields may have different
  // integer types.
  const Row rows[] = {
      {"uuid wins over Player", compoundOf({{"singleplayer_uuid", uuid}, {"Player", player}}),
       MinecraftPlayerSnapshot{"minecraft:the_nether", 10.5, 70, -3, 90, 10}},
      {"uuid of a zlib file", compoundOf({{"singleplayer_uuid", JavaNBT::ofIntArray({5, 6, 7, 8})}}),
       MinecraftPlayerSnapshot{"minecraft:overworld", -1, 2, 3, 90, 10}},
      {"uuid of three values", compoundOf({{"singleplayer_uuid", JavaNBT::ofIntArray({1, 2, 3})}, {"Player", player}}),
       std::nullopt},
      {"uuid without its file", compoundOf({{"singleplayer_uuid", JavaNBT::ofIntArray({9, 9, 9, 9})}, {"Player", player}}),
       std::nullopt},
      {"Player", compoundOf({{"Player", player}, {"spawn", spawn}}),
       MinecraftPlayerSnapshot{"minecraft:the_end", 1, 2, 3, 90, 10}},
      {"spawn", compoundOf({{"spawn", spawn}, {"SpawnX", spawnX}}),
       MinecraftPlayerSnapshot{"minecraft:the_end", 7, 80, 9, 45, 0}},
      {"spawn without pos passes over",
       compoundOf({{"spawn", JavaNBT::ofCompound(compoundOf({{"pos", JavaNBT::ofIntArray({1, 2})}}))},
                   {"SpawnX", spawnX}, {"SpawnY", JavaNBT::ofShort(64)}, {"SpawnZ", JavaNBT::ofLong(-8)}}),
       MinecraftPlayerSnapshot{"minecraft:overworld", 5, 64, -8, 0, 0}},
      {"SpawnX past the limit",
       compoundOf({{"SpawnX", JavaNBT::ofInt(30'000'001)}, {"SpawnY", JavaNBT::ofInt(64)}, {"SpawnZ", JavaNBT::ofInt(0)}}),
       std::nullopt},
      {"SpawnY missing", compoundOf({{"SpawnX", spawnX}, {"SpawnZ", spawnX}}), std::nullopt},
  };
  for (const Row& row : rows) {
    std::optional<MinecraftPlayerSnapshot> snapshot;
    // The assignment happens only if readPlayer returns, so a throw leaves snapshot empty.
    const auto error = errorCase([&] { snapshot = readPlayer(folder.path(), row.data); });
    EXPECT_EQ(snapshot, row.expected) << row.name;
    if (!row.expected) {
      EXPECT_EQ(error, MinecraftWorldError::Case::missingPlayerData) << row.name;
    }
  }
}

TEST(LevelDataTest, RegionFoldersAndHostileDimensions) {
  ScratchFolder folder{"region-folder"};
  const fs::path world = folder.path();
  // The overworld gets both its new and its old folder, the nether only the old one and the end
  // none, one for each outcome of the search. "x/region" is real, so an id such as
  // "minecraft:../../x" would find a folder if the check let it through.
  for (const char* sub : {"region", "dimensions/minecraft/overworld/region", "DIM-1/region",
                          "dimensions/pack/deep/caves/region", "x/region"}) {
    fs::create_directories(world / sub);
  }
  EXPECT_EQ(regionFolder(world, "minecraft:overworld"), world / "dimensions/minecraft/overworld/region");
  EXPECT_EQ(regionFolder(world, "minecraft:the_nether"), world / "DIM-1/region");
  EXPECT_EQ(regionFolder(world, "minecraft:the_end"), std::nullopt);
  EXPECT_EQ(regionFolder(world, "pack:deep/caves"), world / "dimensions/pack/deep/caves/region");
  // Ids from world files never name a folder outside "dimensions".
  for (const char* id : {"../../x", "minecraft:../../x", "..:x", "pack:deep/../../../x", "pack:", ":x",
                         "nocolon", "Pack:x", "pack:./x", "pack:a//b"}) {
    EXPECT_FALSE(isSafeDimensionID(id)) << id;
    // The predicate and the throw are tested separately, since regionFolder has to apply the check
    // before it looks at the disk.
    EXPECT_EQ(TestingSupport::worldFault([&] { regionFolder(world, id); }), WorldFault::dimensionID) << id;
  }
  // Dots inside a longer part are fine; only a part that is exactly "." or ".." is refused.
  EXPECT_TRUE(isSafeDimensionID("my.pack-1:sky_islands/v2"));
}

}  // namespace
}  // namespace Tessaria
