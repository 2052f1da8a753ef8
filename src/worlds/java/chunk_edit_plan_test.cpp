/*
 * Runs MinecraftJavaWorldStore::applyToChunk on small chunks built in memory and checks the cells
 * it reports, the count it returns and the errors it raises. A chunk is put together from sections
 * packed by stringSection, then sampleChunk gives the common starting point that tests alter. The
 * plan helper turns a list of targets into the call and collects the cells, while planFailure
 * turns a world error into a value that can be compared. A registry table shared by all tests
 * supplies the data version and the block states.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java/registry_test_support.hpp"
#include "nbt/nbt_writer.hpp"
#include "support/java_world_writer.hpp"
#include "support/world_errors.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/undo_snapshot.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Case = MinecraftWorldError::Case;

// Built once on first use. The table lives until the program ends, so the pointers that lookup
// gives out stay valid.
const MinecraftJavaStateRegistry& registry() {
  static const MinecraftJavaStateRegistry table = testRegistry();
  return table;
}

// Knows one data version; any other gives null, which applyToChunk reports as a missing table.
const MinecraftJavaStateRegistry* lookup(std::int64_t version) {
  return version == registry().dataVersion ? &registry() : nullptr;
}

// The two door texts differ only in half, as the pair check works on that property. Both are in
// full form, with each property written out.
const std::string door =
    "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]";
const std::string doorTop =
    "minecraft:oak_door[facing=north,half=upper,hinge=left,open=false,powered=false]";
const std::string chest = "minecraft:chest[facing=north,type=single,waterlogged=false]";

// A section as the 26.3 data version stores it: names alone as strings, states with properties
// as compounds under "id".
JavaNBT stringSection(std::int64_t y, const std::vector<std::string>& palette,
                      const std::vector<int>& indices) {
  std::vector<JavaNBT> entries;
  for (const std::string& state : palette) {
    if (state.find('[') == std::string::npos) {
      // A bare name is wrapped in a compound with one string under an empty key, so that all
      // elements of the list share the compound tag. paletteEntryState reads it back as the plain
      // name.
      entries.push_back(JavaNBT::ofCompound(compoundOf({{"", nbtString(state)}})));
      continue;
    }
    // The helper builds the entry with "Name", which this data version refuses, so the value is
    // moved to "id".
    JavaNBTCompound entry = *paletteCompound(state).compoundValue();
    entry.set("id", *entry.find("Name"));
    entry.erase("Name");
    entries.push_back(JavaNBT::ofCompound(std::move(entry)));
  }
  JavaNBTCompound states;
  states.set("palette", listOf(NBTTag::compound, std::move(entries)));
  // A palette of one entry needs no index data: the decoder takes index 0 for all 4,096 blocks.
  // That is why callers may pass empty indices with it.
  if (palette.size() > 1) {
    states.set("data",
               JavaNBT::ofLongArray(packIndices(indices, indexBits(palette.size()), false)));
  }
  return JavaNBT::ofCompound(
      compoundOf({{"Y", JavaNBT::ofByte(static_cast<std::int8_t>(y))},
                  {"block_states", JavaNBT::ofCompound(std::move(states))}}));
}

// Chunk 0, 0 with one section at Y 4 (y 64 to 79): stone everywhere but a door at x 1, z 1 (y 64
// and 65), a chest at 2 64 2 and air at 3 64 3.
JavaNBTCompound sampleChunk(std::vector<JavaNBT> entities = {},
                            std::string_view status = "minecraft:full") {
  // Index 0 is the first palette entry, so the section starts as solid stone.
  std::vector<int> indices(4096, 0);
  // The terms are the row within the section, z and x. This one is index 17, at 1 64 1, and the
  // next is index 273, one row higher at 1 65 1.
  indices[0 * 256 + 1 * 16 + 1] = 1;
  indices[1 * 256 + 1 * 16 + 1] = 2;
  indices[0 * 256 + 2 * 16 + 2] = 3;
  indices[0 * 256 + 3 * 16 + 3] = 4;
  JavaNBTCompound chunk = modernChunk(
      0, 0, {stringSection(4, {"minecraft:stone", door, doorTop, chest, "minecraft:air"}, indices)},
      static_cast<std::int32_t>(registry().dataVersion), std::move(entities));
  // An empty status sets no tag here, which is how the case without a status is made.
  if (!status.empty()) chunk.set("Status", nbtString(status));
  return chunk;
}

// Keeps the returned count apart from the collected cells, so that a test can check the two
// against each other.
struct Plan {
  std::vector<JavaUndoCell> cells;
  std::int64_t count = 0;
};

Plan plan(const JavaNBTCompound& chunk, const std::vector<std::pair<V3i, std::string>>& targets,
          const CellMap<MinecraftBlockEntityData>& entities = {},
          const CellMap<BlockID>* carve = nullptr) {
  // A position listed twice keeps its last state, since the map holds one target per position.
  CellMap<BlockID> map;
  for (const auto& [position, state] : targets) map.insertOrAssign(position, BlockID(state));
  Plan result;
  // The chunk position is fixed at 0, 0, so targets need x and z from 0 to 15 to be accepted.
  result.count = MinecraftJavaWorldStore::applyToChunk(
      map, 0, 0, chunk, entities, carve,
      [&](JavaUndoCell&& cell) { result.cells.push_back(std::move(cell)); }, lookup);
  return result;
}

// An empty result means that the plan went through, which lets the table of cases hold accepted
// chunks beside refused ones.
std::optional<WorldFailure> planFailure(const JavaNBTCompound& chunk,
                                        const std::vector<std::pair<V3i, std::string>>& targets,
                                        const CellMap<MinecraftBlockEntityData>& entities = {},
                                        const CellMap<BlockID>* carve = nullptr) {
  return worldFailure([&] { plan(chunk, targets, entities, carve); });
}

// The chest's block entity as the model carries it and as the chunk would store it.
JavaNBTCompound chestEntity(std::int32_t x, std::int32_t y, std::int32_t z, std::string_view item) {
  JavaNBTCompound stack = compoundOf(
      {{"id", nbtString(item)}, {"count", JavaNBT::ofInt(1)}, {"Slot", JavaNBT::ofByte(0)}});
  return compoundOf({{"id", nbtString("minecraft:chest")},
                     {"x", JavaNBT::ofInt(x)},
                     {"y", JavaNBT::ofInt(y)},
                     {"z", JavaNBT::ofInt(z)},
                     {"Items", listOf(NBTTag::compound, {JavaNBT::ofCompound(std::move(stack))})}});
}

// The compound carries position 0 0 0; the real position is passed to blockEntityData separately,
// as with 2 64 2 in the tests below.
MinecraftBlockEntityData modelEntity(std::string_view item) {
  return {safePlacementDataVersion, NBTWriter::encodeRoot(chestEntity(0, 0, 0, item), false), 0};
}

TEST(ChunkEditPlanTest, ReportsOneCellPerChangingBlock) {
  // A target in a section the chunk does not store replaces air; the lowest row is allowed.
  const Plan result = plan(sampleChunk(), {{{5, 100, 5}, "minecraft:stone"},
                                           {{0, 64, 0}, "minecraft:stone"},
                                           {{4, -64, 4}, "minecraft:oak_stairs"},
                                           {{3, 64, 3}, "stone"}});
  // Four targets give three cells, because 0 64 0 already holds stone.
  ASSERT_EQ(result.count, 3);
  ASSERT_EQ(result.cells.size(), 3U);
  // The three cells have different heights, 100, -64 and 64, so y identifies each and the checks
  // don't depend on the order of reporting.
  std::map<std::int64_t, JavaUndoCell> byY;
  for (const JavaUndoCell& cell : result.cells) byY.emplace(cell.position.y, cell);
  EXPECT_EQ(byY.at(100).before.raw(), "minecraft:air");
  EXPECT_EQ(byY.at(100).after.raw(), "minecraft:stone");
  // The target named the stairs alone; the cell holds the state with its properties filled in.
  EXPECT_EQ(byY.at(-64).after.raw(),
            "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]");
  // This target was written as "stone" without a namespace and is still accepted.
  EXPECT_EQ(byY.at(64).before.raw(), "minecraft:air");
  EXPECT_EQ(byY.at(64).expectedEntity, std::nullopt);
}

TEST(ChunkEditPlanTest, ChunkAndTargetRefusals) {
  const WorldFailure incomplete{Case::worldWriteFailed, "worldError.java.incompleteChunk"};
  // The sample chunk has stone at 0 70 0 already, so an accepted chunk passes without a cell and
  // the cases depend on the chunk checks alone.
  const std::vector<std::pair<V3i, std::string>> stone{{{0, 70, 0}, "minecraft:stone"}};
  JavaNBTCompound otherVersion = sampleChunk();
  // The lookup has no table for this number, so the failure comes before the status and position
  // checks.
  otherVersion.set("DataVersion", JavaNBT::ofInt(4440));
  // The older layout, its data in "Level", is of a data version without a table.
  const JavaNBTCompound older = legacyChunk(0, 0, {}, 2730);
  // A "Level" tag beside a newer chunk's data is no part of it: the chunk is planned as the game
  // reads it, by its root.
  JavaNBTCompound strayLevel = sampleChunk({}, "full");
  strayLevel.set("Level", JavaNBT::ofCompound(compoundOf({{"xPos", JavaNBT::ofInt(0)}, {"zPos", JavaNBT::ofInt(0)}})));
  JavaNBTCompound strayLevelOther = sampleChunk({}, "full");
  // The 7 disagrees with the chunk's own position. The plan would fail if xPos were taken from
  // here.
  strayLevelOther.set("Level", JavaNBT::ofCompound(compoundOf({{"xPos", JavaNBT::ofInt(7)}})));
  JavaNBTCompound strayLevelInt = sampleChunk({}, "full");
  strayLevelInt.set("Level", JavaNBT::ofInt(1));
  // The section list's rule (SectionListCheck), as the preview and the area read apply it.
  JavaNBTCompound withoutY = sampleChunk();
  JavaNBTCompound section = *stringSection(4, {"minecraft:stone"}, {}).compoundValue();
  // Without "Y" the section can't be placed at a height, so the whole list is refused.
  section.erase("Y");
  withoutY.set("sections", listOf(NBTTag::compound, {JavaNBT::ofCompound(section)}));
  JavaNBTCompound intSections = sampleChunk();
  // The value is a list, but its elements are integers; this reaches the check of the elements,
  // not the one for the list itself.
  intSections.set("sections", listOf(NBTTag::int_, {JavaNBT::ofInt(4)}));
  JavaNBTCompound noSections = sampleChunk();
  noSections.erase("sections");
  // A 26.3 palette never holds a compound with "Name".
  JavaNBTCompound namedPalette = sampleChunk();
  // modernSection writes the entry with "Name", which is refused for the data version that uses
  // string palettes.
  namedPalette.set("sections", listOf(NBTTag::compound, {modernSection(4, {"minecraft:stone"}, {})}));
  JavaNBTCompound moved = sampleChunk();
  // The caller asks for chunk 0, 0, while the chunk now says 1, 0.
  moved.set("xPos", JavaNBT::ofInt(1));
  JavaNBTCompound badEntities = sampleChunk();
  // The list is looked for under "block_entities" and "TileEntities", so a wrong type under the
  // second key is found too.
  badEntities.set("TileEntities", JavaNBT::ofInt(0));
  JavaNBTCompound duplicateY = sampleChunk();
  // Both sections are valid alone; only the repeated height 4 makes the list malformed.
  duplicateY.set("sections", listOf(NBTTag::compound, {stringSection(4, {"minecraft:stone"}, {}),
                                                       stringSection(4, {"minecraft:stone"}, {})}));
  // The three position cases sit just past a limit: -65 and 320 are one block beyond the height
  // range, and x 16 is the first block of the next chunk.
  const struct {
    const char* name;
    JavaNBTCompound chunk;
    std::vector<std::pair<V3i, std::string>> targets;
    std::optional<WorldFailure> expected;
  } cases[] = {
      {"status full", sampleChunk({}, "full"), stone, std::nullopt},
      {"status features", sampleChunk({}, "minecraft:features"), stone, incomplete},
      {"no status", sampleChunk({}, ""), stone, incomplete},
      {"chunk at another position", moved, stone, incomplete},
      {"no table for the chunk", otherVersion, stone,
       WorldFailure{Case::worldWriteFailed, "worldError.java.registryMissing"}},
      {"older layout", older, stone,
       WorldFailure{Case::worldWriteFailed, "worldError.java.registryMissing"}},
      {"a Level compound naming the chunk beside the data", strayLevel, stone, std::nullopt},
      {"a Level compound naming another chunk beside the data", strayLevelOther, stone, std::nullopt},
      {"a Level int beside the data", strayLevelInt, stone, std::nullopt},
      {"a section without Y", withoutY, stone, malformedFailure(WorldFault::chunkSections)},
      {"sections that are no compounds", intSections, stone, malformedFailure(WorldFault::chunkSections)},
      {"no section list", noSections, stone, malformedFailure(WorldFault::chunkSections)},
      {"a palette compound with Name", namedPalette, stone, malformedFailure(WorldFault::sectionPalette)},
      {"block entities not a list", badEntities, stone, malformedFailure(WorldFault::blockEntities)},
      {"repeated section", duplicateY, stone, malformedFailure(WorldFault::chunkSections)},
      {"below the world", sampleChunk(), {{{0, -65, 0}, "minecraft:stone"}},
       malformedFailure(WorldFault::targetOutsideChunk)},
      {"above the world", sampleChunk(), {{{0, 320, 0}, "minecraft:stone"}},
       malformedFailure(WorldFault::targetOutsideChunk)},
      {"outside the chunk", sampleChunk(), {{{16, 70, 0}, "minecraft:stone"}},
       malformedFailure(WorldFault::targetOutsideChunk)},
  };
  for (const auto& c : cases) {
    // The name is printed on a mismatch, as the loop alone wouldn't tell which case failed.
    EXPECT_EQ(planFailure(c.chunk, c.targets), c.expected) << c.name;
  }
  // An invalid target state raises the registry's own error type and not a world error, so it is
  // checked outside the table.
  EXPECT_THROW(plan(sampleChunk(), {{{0, 70, 0}, "minecraft:stone[lit=true]"}}),
               MinecraftJavaStateRegistry::ValidationError);
}

// Covers the ways in which a plan could drop or overwrite block-entity data, followed by the one
// case in which new data is placed.
TEST(ChunkEditPlanTest, BlockEntitiesAreNeverLost) {
  // Made by the same registry call that the plan uses, with the same item and position, so the two
  // encodings are equal for sameData and differ for otherData.
  const JavaNBTCompound stored =
      *registry().blockEntityData(chest, modelEntity("minecraft:apple"), 2, 64, 2);
  const JavaNBTCompound chunk = sampleChunk({JavaNBT::ofCompound(stored)});
  CellMap<MinecraftBlockEntityData> sameData;
  sameData.insertOrAssign(V3i{2, 64, 2}, modelEntity("minecraft:apple"));
  CellMap<MinecraftBlockEntityData> otherData;
  otherData.insertOrAssign(V3i{2, 64, 2}, modelEntity("minecraft:stick"));

  // Same block and same data: nothing to change, so the count is 0 and there is no error.
  EXPECT_EQ(plan(chunk, {{{2, 64, 2}, chest}}, sameData).count, 0);
  EXPECT_EQ(planFailure(chunk, {{{2, 64, 2}, chest}}, otherData),
            (WorldFailure{Case::worldWriteFailed, "worldError.java.existingEntity"}));
  const WorldFailure entityPosition{Case::worldWriteFailed, "worldError.java.entityPosition"};
  // Replacing the chest, or a chest block that lost its entry, would drop its data.
  EXPECT_EQ(planFailure(chunk, {{{2, 64, 2}, "minecraft:stone"}}), entityPosition);
  // This chunk has the chest block but no entry for it; the block's type is enough to refuse the
  // change.
  EXPECT_EQ(planFailure(sampleChunk(), {{{2, 64, 2}, "minecraft:stone"}}), entityPosition);
  // A model block entity without a target in the chunk.
  CellMap<MinecraftBlockEntityData> stray;
  // The position 9 70 9 lies in chunk 0, 0, so the refusal is due to the missing target and not to
  // the place.
  stray.insertOrAssign(V3i{9, 70, 9}, modelEntity("minecraft:apple"));
  EXPECT_EQ(planFailure(chunk, {{{0, 70, 0}, "minecraft:stone"}}, stray),
            malformedFailure(WorldFault::orphanedEntity));
  // A new chest carries its block entity in the cell.
  CellMap<MinecraftBlockEntityData> placed;
  // The sample chunk has stone at 0 70 0, with no entity to lose, so the chest may replace it.
  placed.insertOrAssign(V3i{0, 70, 0}, modelEntity("minecraft:apple"));
  const Plan withChest = plan(sampleChunk(), {{{0, 70, 0}, chest}}, placed);
  ASSERT_EQ(withChest.cells.size(), 1U);
  EXPECT_EQ(
      withChest.cells[0].expectedEntity,
      NBTWriter::encodeRoot(
          *registry().blockEntityData(chest, modelEntity("minecraft:apple"), 0, 70, 0), false));
}

// Replacing the upper half alone would leave the lower half standing, and validatePairs refuses
// it. With both halves among the targets, the same change gives two cells.
TEST(ChunkEditPlanTest, TwoPartBlocksChangeWhole) {
  EXPECT_THROW(plan(sampleChunk(), {{{1, 65, 1}, "minecraft:stone"}}),
               MinecraftJavaStateRegistry::ValidationError);
  EXPECT_EQ(
      plan(sampleChunk(), {{{1, 65, 1}, "minecraft:stone"}, {{1, 64, 1}, "minecraft:stone"}}).count,
      2);
}

TEST(ChunkEditPlanTest, CarvesOnlyWhatThePreviewShowed) {
  // One entry agrees with the chunk, one shows air, and one shows dirt where the chunk has stone.
  CellMap<BlockID> shown;
  shown.insertOrAssign(V3i{0, 64, 0}, BlockID("minecraft:stone"));
  shown.insertOrAssign(V3i{3, 64, 3}, BlockID("minecraft:air"));
  shown.insertOrAssign(V3i{4, 64, 4}, BlockID("minecraft:dirt"));
  // The state in the target list plays no part in a carve: the target says stone, yet the cell
  // ends in air.
  const Plan carved = plan(sampleChunk(), {{{0, 64, 0}, "minecraft:stone"}}, {}, &shown);
  ASSERT_EQ(carved.cells.size(), 1U);
  EXPECT_EQ(carved.cells[0].before.raw(), "minecraft:stone");
  EXPECT_EQ(carved.cells[0].after.raw(), "minecraft:air");
  const WorldFailure changed{Case::worldWriteFailed, "worldPreview.carve.changed"};
  // Three reasons for one error: air can't be carved even if it was shown, 4 64 4 shows another
  // block than the chunk holds, and 5 64 5 wasn't shown at all.
  for (const V3i position : {V3i{3, 64, 3}, V3i{4, 64, 4}, V3i{5, 64, 5}}) {
    EXPECT_EQ(planFailure(sampleChunk(), {{position, "minecraft:stone"}}, {}, &shown), changed)
        << position.x;
  }
}

}  // namespace
}  // namespace Tessaria
