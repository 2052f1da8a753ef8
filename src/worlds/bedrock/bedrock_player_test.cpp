// The local player, the spawn fallback, and lodestone tracking records.
#include "worlds/bedrock/bedrock_player.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/scratch_folder.hpp"
#include "worlds/bedrock/bedrock_store_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::faultText;
using TestingSupport::littleEndianNBT;
using TestingSupport::ScratchFolder;

JavaNBT list(NBTTag tag, std::vector<JavaNBT> values) { return JavaNBT::ofList(tag, std::move(values)); }

// Takes floats because the game stores these numbers as 32-bit values, so the cases carry the same
// rounding error as a real record.
JavaNBT floats(std::initializer_list<float> values) {
  std::vector<JavaNBT> elements;
  for (const float v : values) elements.push_back(JavaNBT::ofFloat(v));
  return list(NBTTag::float_, std::move(elements));
}

// Each case writes one player record and expects either a snapshot or a particular fault.
TEST(BedrockPlayer, ReadsTheLocalPlayerWithinTheRules) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // An empty optional leaves the tag out of the record, which differs from writing a tag of the
    // wrong type.
    std::optional<JavaNBT> pos;
    std::optional<JavaNBT> rotation;
    std::optional<JavaNBT> dimension;
    std::optional<MinecraftPlayerSnapshot> expected;  // none: refused for `fault`
    WorldFault fault = WorldFault::bedrockPlayer;
  };
  // Above 16,777,216 a 32-bit float moves in steps of 2, so 30,000,002 is the first float beyond
  // the limit; 30,000,001 would round back to the allowed value. The string list yields no numbers
  // and fails the count of three.
  const std::vector<Case> cases = {
      // "Pos" is at eye height: 1.62 above the feet, which the snapshot holds.
      {"floats, no rotation, no dimension", floats({1.5F, 65.62F, -2}), std::nullopt, std::nullopt,
       MinecraftPlayerSnapshot{"minecraft:overworld", 1.5, 64, -2, 0, 0}},
      {"the end with angles", floats({0, 1.62F, 0}), floats({90, -10}), JavaNBT::ofInt(2),
       MinecraftPlayerSnapshot{"minecraft:the_end", 0, 0, 0, 90, -10}},
      {"30,000,000 is allowed", floats({30'000'000, 1.62F, 0}), std::nullopt, JavaNBT::ofByte(1),
       MinecraftPlayerSnapshot{"minecraft:the_nether", 30'000'000, 0, 0, 0, 0}},
      {"beyond 30,000,000", floats({30'000'002, 0, 0}), std::nullopt, std::nullopt, std::nullopt},
      {"infinite", floats({inf, 0, 0}), std::nullopt, std::nullopt, std::nullopt},
      {"two numbers and a string",
       list(NBTTag::string, {JavaNBT::ofString("a")}), std::nullopt, std::nullopt, std::nullopt},
      {"three angles", floats({0, 0, 0}), floats({1, 2, 3}), std::nullopt, std::nullopt},
      {"dimension 3", floats({0, 0, 0}), std::nullopt, JavaNBT::ofInt(3), std::nullopt,
       WorldFault::bedrockDimension},
      {"no position", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch("bedrock-player");
    JavaNBTCompound player;
    if (c.pos) player.set("Pos", *c.pos);
    if (c.rotation) player.set("Rotation", *c.rotation);
    if (c.dimension) player.set("DimensionId", *c.dimension);
    const auto db = TestingSupport::openDatabase(scratch.path() / "db",
                                                  {{"~local_player", littleEndianNBT(player)}});
    if (c.expected) {
      // No level.dat is written in this test, so falling back to the spawn would fail here instead
      // of passing unnoticed.
      EXPECT_EQ(readLocalPlayer(*db, scratch.path() / "level.dat"), *c.expected);
    } else {
      EXPECT_EQ(errorText([&] { readLocalPlayer(*db, scratch.path() / "level.dat"); }), faultText(c.fault));
    }
  }
}

// The block the player stands on, from the eye height the game stores: a spawn at 65 keeps the
// eyes at 66.62; in mid-air the feet's block is the one below the feet.
TEST(BedrockPlayer, TheFeetBlockLiesOneEyeHeightBelowThePosition) {
  // 66.0 gives feet at 64.38, in block 64. 65.63 gives 64.01, which is further from 64 than the
  // snap allows but floors to the same block. 1.61 gives -0.01, also outside the snap, and floors
  // to -1.
  const std::vector<std::pair<float, std::int64_t>> cases = {
      {66.62F, 65}, {66.0F, 64}, {65.63F, 64}, {-62.38F, -64}, {1.61F, -1}};
  for (const auto& [eyes, feetBlock] : cases) {
    SCOPED_TRACE(eyes);
    ScratchFolder scratch("bedrock-eyes");
    JavaNBTCompound player;
    player.set("Pos", floats({0.5F, eyes, 0.5F}));
    const auto db = TestingSupport::openDatabase(scratch.path() / "db",
                                                  {{"~local_player", littleEndianNBT(player)}});
    const MinecraftPlayerSnapshot read = readLocalPlayer(*db, scratch.path() / "level.dat");
    // Compares the floored block and not the raw height, since the block is what the snap is there
    // to protect.
    EXPECT_EQ(flooredBlockPosition(read.x, read.y, read.z).y, feetBlock);
  }
}

TEST(BedrockPlayer, FallsBackToTheSpawn) {
  ScratchFolder scratch("bedrock-spawn");
  // With no player record in the database, the reader has to turn to the level data.
  const auto db = TestingSupport::openDatabase(scratch.path() / "db", {});
  JavaNBTCompound level;
  // The three coordinates use three integer widths on purpose: each of them is accepted.
  level.set("SpawnX", JavaNBT::ofInt(10));
  level.set("SpawnY", JavaNBT::ofShort(70));
  level.set("SpawnZ", JavaNBT::ofLong(-5));
  // The reader skips the first eight bytes without looking at them, so any filler will do.
  const std::string header(8, '\x0a');
  scratch.write("level.dat", header + littleEndianNBT(level));
  EXPECT_EQ(readLocalPlayer(*db, scratch.path() / "level.dat"),
            (MinecraftPlayerSnapshot{"minecraft:overworld", 10, 70, -5, 0, 0}));
  // A string is not converted, even when its text is a number.
  level.set("SpawnZ", JavaNBT::ofString("-5"));
  scratch.write("level.dat", header + littleEndianNBT(level));
  EXPECT_EQ(errorText([&] { readLocalPlayer(*db, scratch.path() / "level.dat"); }), faultText(WorldFault::bedrockPlayer));
  // Eight bytes are the header alone, one short of the minimum, so the fault names the level data
  // and not the player.
  scratch.write("level.dat", header);
  EXPECT_EQ(errorText([&] { readLocalPlayer(*db, scratch.path() / "level.dat"); }), faultText(WorldFault::levelData));
}

std::string trackingRecord(JavaNBT dim, JavaNBT pos) {
  JavaNBTCompound record;
  record.set("dim", std::move(dim));
  record.set("pos", std::move(pos));
  // An extra tag that the parser does not read; it must not disturb the result.
  record.set("id", JavaNBT::ofLong(7));
  return littleEndianNBT(record);
}

JavaNBT ints(std::int32_t x, std::int32_t y, std::int32_t z) {
  return JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(x), JavaNBT::ofInt(y), JavaNBT::ofInt(z)});
}

TEST(BedrockPlayer, TrackedLodestonesStopTheEditInTheirDimensionOnly) {
  ScratchFolder scratch("bedrock-lodestones");
  // The last two keys frame the scan. "PosTrackDA" sorts before the prefix, so the seek passes
  // over it; "PosTrackDB." sorts after it, as '.' follows '-', and ends the loop. Parsing either
  // would throw: one is no NBT, and the other has a byte as "dim".
  const auto db = TestingSupport::openDatabase(
      scratch.path() / "db",
      {{"PosTrackDB-0x1", trackingRecord(JavaNBT::ofInt(0), ints(1, 2, 3))},
       {"PosTrackDB-0x2", trackingRecord(JavaNBT::ofInt(1), ints(4, 5, 6))},
       {"PosTrackDB.", trackingRecord(JavaNBT::ofByte(0), ints(4, 5, 6))},  // past the prefix
       {"PosTrackDA", "not even NBT"}});
  // Written without a namespace and with a state, so a match depends on the canonical block name.
  const auto lodestone = [](V3i p) { return PlacedCell{p, BlockID("lodestone[x=1]")}; };
  EXPECT_EQ(errorText([&] {
              checkPlacedLodestones(*db, {lodestone({1, 2, 3})}, "minecraft:overworld");
            }),
            "Minecraft has a tracking record at (1, 2, 3). The lodestone edit was stopped.");
  checkPlacedLodestones(*db, {lodestone({4, 5, 6})}, "minecraft:overworld");  // the nether's
  // A tracked position, but the block placed there is stone, so it is not among the positions
  // looked up.
  checkPlacedLodestones(*db, {PlacedCell{V3i{1, 2, 3}, BlockID("minecraft:stone")}},
                        "minecraft:overworld");
  // The vector is typed because empty braces would fit both overloads. With no positions, the
  // unknown dimension goes unnoticed.
  checkPlacedLodestones(*db, std::vector<PlacedCell>{}, "minecraft:moon");  // nothing read
  // Covers the overload for undo cells, with the lodestone as the block after the edit; that it
  // throws is enough here.
  EXPECT_NE(errorText([&] {
              checkPlacedLodestones(
                  *db, {TestingSupport::undoCell({1, 2, 3}, "minecraft:air", "lodestone")},
                  "minecraft:overworld");
            }),
            "");
  // No record points at this position, so the error can only come from the dimension name, which
  // is checked once there is a lodestone to look up.
  EXPECT_EQ(errorText([&] { checkPlacedLodestones(*db, {lodestone({9, 9, 9})}, "minecraft:moon"); }),
            "Unknown Bedrock dimension.");

  // The values 1, 2 and 3 would fit an int; the list is refused for its element type alone.
  EXPECT_EQ(errorText([] {
              parsePosTrackRecord(trackingRecord(JavaNBT::ofInt(0),
                                                 JavaNBT::ofList(NBTTag::long_, {JavaNBT::ofLong(1),
                                                                                 JavaNBT::ofLong(2),
                                                                                 JavaNBT::ofLong(3)})),
                                  0);
            }),
            faultText(WorldFault::trackingRecord));
  // The byte 0 equals the wanted dimension but is refused, whereas the player's "DimensionId" may
  // be a byte.
  EXPECT_EQ(errorText([] { parsePosTrackRecord(trackingRecord(JavaNBT::ofByte(0), ints(1, 2, 3)), 0); }),
            faultText(WorldFault::trackingRecord));
  EXPECT_EQ(bedrockSubchunkRange("minecraft:overworld"), std::make_pair(-4, 19));
  EXPECT_EQ(bedrockSubchunkRange("minecraft:the_nether"), std::make_pair(0, 7));
  // An unknown name still gets a range here, while the chunk key and the lodestone scan refuse it.
  EXPECT_EQ(bedrockSubchunkRange("other:place"), std::make_pair(0, 15));
}

}  // namespace
}  // namespace Tessaria
