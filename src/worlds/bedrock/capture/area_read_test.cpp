/*
 * Checks the terrain read and the column templates against small databases built entry by entry: a
 * map of record keys to bytes becomes a preview copy, the copy is read, and the result is compared
 * with positions, counts and hashes worked out by hand. The read tests cover a sound world,
 * damaged records, an area without sub-chunks, cancellation and captured columns. columnTemplate
 * builds the records that both the captured-column test and the table of template rules use, and
 * the table changes one field per case. The tests share no state: each builds its own entries and
 * copy.
 */
#include "worlds/bedrock/capture/area_read.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "nbt/block_entity_nbt.hpp"
#include "platform/cancellation.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/bedrock_world_test_support.hpp"
#include "worlds/bedrock/capture/column_templates.hpp"
#include "worlds/bedrock/sha256_stream.hpp"

namespace Tessaria {
namespace {

using TestingSupport::errorText;
using TestingSupport::littleEndianNBT;

using namespace TestingSupport;

// A radius of 4 around x and z 8 gives blocks 4 to 12, all inside chunk (0, 0), so exactly one
// column is expected. Only the sections with saved records appear, although the chunk's range runs
// over the dimension's whole height, y -64 to 319.
TEST(BedrockAreaRead, ReadsTheSectionsOfATestWorld) {
  const auto entries = testWorld();
  const BedrockPreviewCopy copy = copyOf(entries);
  const BedrockAreaRead read = readBedrockArea(copy, 4, {}, {5, 1, 1}, false);
  const BedrockAreaBlocks& blocks = read.blocks;
  ASSERT_EQ(blocks.chunks.size(), 1u);
  const BedrockPreviewChunk& chunk = blocks.chunks.at({0, 0});
  ASSERT_EQ(chunk.sections.size(), 2u);
  // Section 3 covers y 48 to 63. It is stone alone, and a palette of one entry carries no slots;
  // section 4 mixes blocks and must have them.
  const BedrockPreviewSection& stone = chunk.sections.at(3);
  EXPECT_EQ(stone.palette, std::vector<BlockID>{BlockID("minecraft:stone")});
  EXPECT_FALSE(stone.slots);
  ASSERT_TRUE(chunk.sections.at(4).slots);
  // Heights are indexed x + 16 × z and hold world y: the column at (8, 8) ends at the upper door
  // half, y 70, while the one at (0, 0) ends at the top of stone section 3, y 63.
  EXPECT_EQ(chunk.heights[8 + 16 * 8], 70);
  EXPECT_EQ(chunk.heights[6 + 16 * 6], 65);
  EXPECT_EQ(chunk.heights[0], 63);
  EXPECT_EQ(chunk.minY, -64);
  EXPECT_EQ(chunk.maxY, 319);

  // Each door half is completed from the other.
  EXPECT_EQ(blocks.doorOverrides.size(), 2u);
  EXPECT_TRUE(blocks.doorOverrides.contains(V3i{8, 69, 8}));
  EXPECT_TRUE(blocks.doorOverrides.contains(V3i{8, 70, 8}));

  const BedrockAreaEnvironment& environment = read.environment;
  EXPECT_TRUE(environment.states.contains("minecraft:barrier + minecraft:water[liquid_depth=0]"));
  // The window is y 22 to 118 over x and z 4 to 12: 9 × 9 × 16 stone cells of section 3.
  EXPECT_EQ(environment.states.at("minecraft:stone"), 9 * 9 * 16);
  EXPECT_EQ(environment.sectionHashes.size(), 2u);
  // The hash is taken over the record's stored bytes, not over the preview blocks made from it, so
  // any change to the record shows even where the preview looks the same.
  EXPECT_EQ(environment.sectionHashes.at(V3i{0, 3, 0}),
            Sha256Stream::digest(entries.at(bedrockSubChunkKey(0, 0, overworld, 3))));
  ASSERT_TRUE(blocks.revisions.contains({0, 0}));
  EXPECT_TRUE(decodeBase64(blocks.revisions.at({0, 0})).has_value());
  // A SHA-256 digest has 32 bytes, which padded Base64 writes as 44 characters.
  EXPECT_EQ(blocks.revisions.at({0, 0}).size(), 44u);
  EXPECT_EQ(environment.availableWorldChunks, (std::set<BedrockColumnKey>{{0, 0}}));
  EXPECT_TRUE(environment.capturedColumns.empty());
  // The model is 5 wide: from x -2 it fills -2 to 2 and leaves x 3 free before the area begins at
  // x 4. In z it starts level with the area's lower edge.
  EXPECT_EQ(environment.insertedModelOrigin, (V3i{-2, 0, 4}));
  EXPECT_EQ(blocks.bounds.min, (V3i{4, 22, 4}));
  EXPECT_EQ(blocks.bounds.max, (V3i{12, 118, 12}));
  EXPECT_FALSE(environment.undoID);
  EXPECT_EQ(environment.bedrockWriterVersion, 50);

  // Through the store, with the copy's time included.
  EXPECT_GE(MinecraftBedrockWorldStore().readArea(copy, 4, {}, {}, true).environment.loadMilliseconds,
            1000);
}

// Only a block-entity record is added; the sub-chunk records stay the same. A revision taken from
// the sub-chunks alone would miss the edit of a sign's text or a chest's contents.
TEST(BedrockAreaRead, ARevisionChangesWithTheBlockEntities) {
  auto entries = testWorld();
  const BedrockPreviewCopy plain = copyOf(entries);
  const std::string before = readBedrockArea(plain, 4, {}, {}, false).blocks.revisions.at({0, 0});
  JavaNBTCompound sign;
  sign.set("id", JavaNBT::ofString("Sign"));
  sign.set("x", JavaNBT::ofInt(1));
  sign.set("y", JavaNBT::ofInt(1));
  sign.set("z", JavaNBT::ofInt(1));
  entries[bedrockChunkRecordKey(0, 0, overworld, BedrockChunkTag::blockEntities)] = littleEndianNBT(sign);
  const BedrockPreviewCopy withEntity = copyOf(entries);
  // The lookup with at() also shows that the column still decodes, since a damaged column has no
  // revision and would throw here.
  EXPECT_NE(readBedrockArea(withEntity, 4, {}, {}, false).blocks.revisions.at({0, 0}), before);
}

TEST(BedrockAreaRead, RefusesAnAreaWithoutSubChunks) {
  JavaNBTCompound chest;
  chest.set("x", JavaNBT::ofInt(1));
  chest.set("y", JavaNBT::ofInt(1));
  chest.set("z", JavaNBT::ofInt(1));
  // The player record is there so that the read gets as far as the columns. The chest's record is
  // whole: a damaged column would count as something found, and the refusal would not come.
  const BedrockPreviewCopy copy =
      copyOf({{"~local_player", player(8, 70, 8)},
              {bedrockChunkRecordKey(0, 0, overworld, BedrockChunkTag::blockEntities),
               littleEndianNBT(chest)}});
  EXPECT_EQ(errorText([&] { readBedrockArea(copy, 4, {}, {}, false); }),
            "The selected area contains no saved Bedrock subchunks.");
}

// A record that does not decode costs its column: the column is named damaged and left out (with
// its hashes and revision); the read itself goes on.
TEST(BedrockAreaRead, ADamagedRecordCostsItsColumn) {
  // Two ways to damage the same column: a sub-chunk cut to half its length, and block-entity data
  // that ends two bytes early, inside the value of x.
  auto truncatedSection = testWorld();
  std::string& record = truncatedSection[bedrockSubChunkKey(0, 0, overworld, 4)];
  record.resize(record.size() / 2);
  auto truncatedEntities = testWorld();
  JavaNBTCompound entity;
  entity.set("x", JavaNBT::ofInt(1));
  const std::string bytes = littleEndianNBT(entity);
  truncatedEntities[bedrockChunkRecordKey(0, 0, overworld, BedrockChunkTag::blockEntities)] =
      bytes.substr(0, bytes.size() - 2);
  for (const auto& entries : {truncatedSection, truncatedEntities}) {
    const BedrockPreviewCopy copy = copyOf(entries);
    // Declared outside the assertion so that the checks below can use what the read returns. The
    // world's only column is damaged here, yet the read must not fail with the error for an area
    // without sub-chunks.
    BedrockAreaRead read;
    ASSERT_NO_THROW(read = readBedrockArea(copy, 4, {}, {}, false));
    EXPECT_EQ(read.blocks.damaged, (std::set<BedrockColumnKey>{{0, 0}}));
    EXPECT_TRUE(read.blocks.chunks.empty());
    EXPECT_TRUE(read.blocks.revisions.empty());
    EXPECT_TRUE(read.environment.sectionHashes.empty());
    EXPECT_TRUE(read.environment.availableWorldChunks.empty());
  }
}

TEST(BedrockAreaRead, StopsWhenCancelled) {
  const BedrockPreviewCopy copy = copyOf(testWorld());
  std::stop_source stop;
  stop.request_stop();
  // The read takes no token as an argument and learns of the stop through this scope. The copy is
  // made before the scope begins, so the exception comes from the read itself.
  CancellationScope scope(stop.get_token());
  EXPECT_THROW(readBedrockArea(copy, 4, {}, {}, false), CancellationError);
}

// A column template of the capture index: stone throughout, one sign entity at index 0.
std::string columnTemplate(std::int64_t chunkX, std::int64_t chunkZ, std::int32_t fromY,
                           std::int32_t height,
                           const std::function<void(JavaNBTCompound&, JavaNBTCompound&)>& change = {}) {
  const auto ints = [](std::vector<std::int32_t> values) {
    std::vector<JavaNBT> list;
    for (const std::int32_t v : values) list.push_back(JavaNBT::ofInt(v));
    return JavaNBT::ofList(NBTTag::int_, std::move(list));
  };
  // One index per cell of a 16 × height × 16 box, so 49,152 for a height of 192. Index 0 is the
  // palette's single entry, stone.
  const std::vector<std::int32_t> zeros(static_cast<std::size_t>(height) * 256, 0);
  // In the second layer -1 stands for a cell without a block.
  const std::vector<std::int32_t> none(zeros.size(), -1);
  JavaNBTCompound defaults;
  defaults.set("block_palette", JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound(state("minecraft:stone"))}));
  JavaNBTCompound palette;
  palette.set("default", JavaNBT::ofCompound(std::move(defaults)));
  JavaNBTCompound structure;
  structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, {JavaNBT::ofIntArray(zeros),
                                                                   JavaNBT::ofIntArray(none)}));
  structure.set("palette", JavaNBT::ofCompound(std::move(palette)));
  JavaNBTCompound root;
  root.set("format_version", JavaNBT::ofInt(1));
  root.set("size", ints({16, height, 16}));
  root.set("structure_world_origin",
           ints({static_cast<std::int32_t>(chunkX * 16), fromY, static_cast<std::int32_t>(chunkZ * 16)}));
  // The change has to run before the structure is moved into the root, or what it sets there would
  // be lost. It runs after the defaults, so it can replace any field set above.
  if (change) change(root, structure);
  root.set("structure", JavaNBT::ofCompound(std::move(structure)));
  return littleEndianNBT(root);
}

// The player at x -8, z 152 stands in chunk (-1, 9), which has no sub-chunk record and is known
// only through the index. The template names carry the chunk position modulo 8: -1 gives 7 and 9
// gives 1, hence c7_1.
TEST(BedrockAreaRead, RebuildsCapturedColumnsFromTheirTemplates) {
  JavaNBTCompound pack;
  pack.set(captureIndexProperty,
           JavaNBT::ofString(nlohmann::json{{"schema", 2},
                                            {"columns", nlohmann::json::array({{{"x", -1},
                                                                                {"z", 9},
                                                                                {"dimension", overworld}}})}}
                                 .dump()));
  JavaNBTCompound properties;
  properties.set(bedrockCapturePackUUID, JavaNBT::ofCompound(std::move(pack)));
  std::map<std::string, std::string> entries = {
      {"~local_player", player(-8, 70, 152)},
      {"DynamicProperties", littleEndianNBT(properties)},
      {"structuretemplate_tessaria_capture:c7_1_0", columnTemplate(-1, 9, -64, 192)},
      {"structuretemplate_tessaria_capture:c7_1_1", columnTemplate(-1, 9, 128, 192)},
      // A neighbouring column that the world itself holds.
      {bedrockSubChunkKey(0, 9, overworld, 0), subChunk(0, {{{state("minecraft:dirt")}, {}}})}};
  // A radius of 8 reaches x 0, the first block of chunk (0, 9), which brings the saved neighbour
  // into the same read. The two sets below must keep captured and saved columns apart.
  const BedrockAreaRead read = readBedrockArea(copyOf(entries), 8, {}, {}, false);
  EXPECT_EQ(read.environment.capturedColumns, (std::set<BedrockColumnKey>{{-1, 9}}));
  EXPECT_EQ(read.environment.availableWorldChunks, (std::set<BedrockColumnKey>{{0, 9}}));
  const BedrockPreviewChunk& captured = read.blocks.chunks.at({-1, 9});
  // Two templates of 192 blocks stack to 384, y -64 to 319, which makes 24 sections numbered -4 to
  // 19.
  EXPECT_EQ(captured.sections.size(), 24u);
  EXPECT_EQ(captured.heights[0], 319);
  // The template's second layer is empty (-1): its cells read as the stone of the first.
  const BedrockPreviewSection& lowest = captured.sections.at(-4);
  ASSERT_TRUE(lowest.slots);
  EXPECT_EQ(lowest.palette.at(lowest.slots->front()), BlockID("minecraft:stone"));

  // A probe manifest that does not read beside the index hides nothing of the index's columns,
  // and the world still reads.
  JavaNBTCompound withBrokenProbe = properties;
  JavaNBTCompound probePack;
  // The JSON breaks off inside its list, so the manifest fails to parse as a whole and adds no
  // tiles.
  probePack.set(probeManifestProperty, JavaNBT::ofString("{\"schema\": 1, \"tiles\": ["));
  withBrokenProbe.set(bedrockProbePackUUID, JavaNBT::ofCompound(std::move(probePack)));
  std::map<std::string, std::string> brokenProbe = entries;
  brokenProbe["DynamicProperties"] = littleEndianNBT(withBrokenProbe);
  const BedrockAreaRead beside = readBedrockArea(copyOf(brokenProbe), 8, {}, {}, false);
  EXPECT_EQ(beside.environment.capturedColumns, (std::set<BedrockColumnKey>{{-1, 9}}));
  EXPECT_EQ(beside.blocks.chunks.at({-1, 9}).sections.size(), 24u);

  // A template that does not read leaves the column out.
  entries["structuretemplate_tessaria_capture:c7_1_1"] = columnTemplate(-1, 9, 128, 128);
  // The upper template is now 128 blocks high where its tile asks for 192. The sound lower one
  // does not save the column: half a column is never shown. The saved neighbour (0, 9) keeps the
  // read from being refused.
  const BedrockAreaRead broken = readBedrockArea(copyOf(entries), 8, {}, {}, false);
  EXPECT_TRUE(broken.environment.capturedColumns.empty());
  EXPECT_FALSE(broken.blocks.chunks.contains({-1, 9}));
}

// Calls the template reader directly, without the index, so that each rule is tested on a tile
// given by hand.
TEST(BedrockColumnTemplates, ReadsTemplatesWithinTheirRules) {
  using Change = std::function<void(JavaNBTCompound&, JavaNBTCompound&)>;
  const auto ints = [](std::vector<std::int32_t> values) {
    std::vector<JavaNBT> list;
    for (const std::int32_t v : values) list.push_back(JavaNBT::ofInt(v));
    return JavaNBT::ofList(NBTTag::int_, std::move(list));
  };
  // `change` bends the template built by columnTemplate, and `reads` tells whether the reader must
  // still accept it; an empty change leaves it as built.
  struct Case {
    const char* name;
    Change change;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"as written", {}, true},
      {"version 2 as a long", [](auto& root, auto&) { root.set("format_version", JavaNBT::ofLong(2)); }, true},
      {"version 3", [](auto& root, auto&) { root.set("format_version", JavaNBT::ofInt(3)); }, false},
      {"four sizes", [&](auto& root, auto&) { root.set("size", ints({16, 32, 16, 0})); }, false},
      {"another origin", [&](auto& root, auto&) { root.set("structure_world_origin", ints({0, 0, 0})); }, false},
      {"no first layer",
       [](auto&, auto& structure) {
         // At 8,192 entries the layer has the full length for 16 × 32 × 16 cells, so its length is
         // not what gets it refused.
         const std::vector<std::int32_t> none(32 * 256, -1);
         structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, {JavaNBT::ofIntArray(none)}));
       },
       false},
      {"a short layer",
       [](auto&, auto& structure) {
         const std::vector<std::int32_t> few(100, 0);
         structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, {JavaNBT::ofIntArray(few)}));
       },
       false},
      {"an index past the palette",
       [](auto&, auto& structure) {
         // The palette holds stone alone, so 1 is the first index out of range. The reader itself
         // uses 1 for the air it adds, so without a check on the stored value this layer would
         // pass as air.
         const std::vector<std::int32_t> past(32 * 256, 1);
         structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, {JavaNBT::ofIntArray(past)}));
       },
       false},
  };
  // The tile is chunk (1, 2) from y 0 to 31, both ends included: two sections. Its id with the
  // prefix "structuretemplate_" is the record's key.
  const std::vector<BedrockCaptureTile> tiles = {{"t", {16, 0, 32}, {31, 31, 47}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BedrockPreviewCopy copy = copyOf({{"structuretemplate_t", columnTemplate(1, 2, 0, 32, c.change)}});
    auto db = BedrockLevelDB::open(copy.directory->url() / "db");
    Sha256Stream hash;
    if (c.reads) {
      const BedrockColumnTemplates read = readColumnTemplates(tiles, 1, 2, *db, hash);
      EXPECT_EQ(read.sections.size(), 2u);
      // The outer key is the section's y; the inner list holds its storage layers, first and
      // second.
      EXPECT_EQ(read.sections.at(1).size(), 2u);
      EXPECT_EQ(read.sections.at(1)[1].indices[0], 1u);  // -1: the air put after the palette
    } else {
      // The refused cases all end in the same fault text, so only the trace name tells which one
      // failed.
      EXPECT_EQ(errorText([&] { readColumnTemplates(tiles, 1, 2, *db, hash); }),
                TestingSupport::faultText(WorldFault::captureTemplate));
    }
  }
  // A tile whose record is not in the database at all is refused with the same fault as a
  // malformed one.
  const BedrockPreviewCopy empty = copyOf({});
  auto db = BedrockLevelDB::open(empty.directory->url() / "db");
  Sha256Stream hash;
  EXPECT_EQ(errorText([&] { readColumnTemplates(tiles, 1, 2, *db, hash); }),
            TestingSupport::faultText(WorldFault::captureTemplate));
}

}  // namespace
}  // namespace Tessaria
