/*
 * Checks the tables at three levels: small JSON documents built in the tests, the data files
 * shipped with the program, and the constant geometry of pot and sculptures. The later tests use a
 * hand-made state registry to see how the waterlogging sets are derived, then try the shared sets
 * and isWaterFilled on real block names. Tests that read shared tables depend on the shipped
 * resources being found; those built from JSON text or the hand-made registry do not.
 */
#include "meshing/core/preview_block_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "java/java_state_registry.hpp"
#include "meshing/core/meshing_test_support.hpp"
#include "meshing/core/waterlogging.hpp"

namespace Tessaria {
namespace {

using Meshing::WaterloggedShape;
using nlohmann::json;
using TestingSupport::ScratchFolder;

// Makes a family with the single state type=bottom and one box whose top is the given height, so
// the number at index 4 tells a test which family a block came from.
json family(std::vector<std::string> blocks, float height) {
  return {
      {"blocks", blocks},
      {"shape", {{"keys", {"type"}}, {"states", {{"type=bottom", {{0, 0, 0, 16, height, 16}}}}}}}};
}

TEST(WaterloggedShapes, LaterFamiliesWinAndBadFilesFallThrough) {
  // The sign stands in both families and the slab only in the first, so the expected tops are 4
  // for the sign and 8 for the slab.
  const json document = {family({"minecraft:oak_sign", "minecraft:stone_slab"}, 8),
                         family({"minecraft:oak_sign"}, 4)};
  const auto table = BlockTable<WaterloggedShape>::fromBytes(document.dump());
  EXPECT_EQ(table.at("minecraft:oak_sign").states.at("type=bottom").front()[4], 4);
  EXPECT_EQ(table.at("minecraft:stone_slab").states.at("type=bottom").front()[4], 8);
  EXPECT_EQ(table.at("minecraft:stone_slab").keys, (std::vector<std::string>{"type"}));

  const ScratchFolder folder;
  // The first candidate is valid JSON but an object instead of an array, so the search has to go
  // on to the second path.
  const auto object = folder.write("Core/Blocks/waterlogged_shapes_26_3.json", R"({"a": 1})");
  const auto valid = folder.write("Blocks/waterlogged_shapes_26_3.json", document.dump());
  const auto loaded = BlockTable<WaterloggedShape>::search({object, valid});
  EXPECT_EQ(loaded.status.source, valid);
  ASSERT_TRUE(loaded.table);
  EXPECT_EQ(loaded.table->size(), 2U);
  // Hostile files: a box of five numbers, a truncated text, nesting past the budget.
  json fiveNumbers = document;
  // Dropping one number leaves five in the box, and that one box has to fail the whole document.
  fiveNumbers[0]["shape"]["states"]["type=bottom"][0].erase(0);
  const std::string deep = std::string(100, '[') + std::string(100, ']');
  for (const std::string& bytes : {fiveNumbers.dump(), document.dump().substr(0, 30), deep}) {
    EXPECT_THROW(BlockTable<WaterloggedShape>::fromBytes(bytes), BlockTableError)
        << bytes.substr(0, 40);
  }
}

TEST(WaterloggedShapes, TheShippedTableHoldsTheWaterloggableFamilies) {
  const auto& table = Meshing::waterloggedShapeTable();
  // Stops with the load status when the table is empty, before at() would throw for a missing
  // block.
  ASSERT_FALSE(table.empty()) << BlockTable<WaterloggedShape>::sharedStatus().reason();
  const auto& stairs = table.at("minecraft:oak_stairs");
  EXPECT_EQ(stairs.keys, (std::vector<std::string>{"facing", "half", "shape"}));
  EXPECT_EQ(stairs.states.at("facing=north,half=bottom,shape=straight").size(), 2U);
  // Fences reach above their cell in the game; here only their part inside it counts.
  EXPECT_EQ(
      table.at("minecraft:oak_fence").states.at("east=false,north=false,south=false,west=false"),
      (std::vector<Meshing::SolidBox>{{6, 0, 6, 10, 16, 10}}));
  EXPECT_TRUE(table.at("minecraft:oak_sign").states.at("").empty());
  // A block outside the table is absent, which differs from a listed state with an empty box list
  // such as the sign's.
  EXPECT_FALSE(table.contains("minecraft:stone"));
}

TEST(FluidFlowBlockers, TheShippedListNamesSignsDoorsAndTheRuleBlocks) {
  const auto& blockers = Meshing::fluidFlowBlockers();
  ASSERT_FALSE(blockers.empty()) << BlockTable<Meshing::FluidFlowBlockers>::sharedStatus().reason();
  for (const char* name : {"minecraft:oak_sign", "minecraft:oak_wall_sign", "minecraft:iron_door",
                           "minecraft:ladder", "minecraft:sugar_cane", "minecraft:nether_portal"}) {
    EXPECT_TRUE(blockers.contains(name)) << name;
  }
  EXPECT_FALSE(blockers.contains("minecraft:oak_hanging_sign"));
  EXPECT_FALSE(blockers.contains("minecraft:stone"));
  EXPECT_THROW(BlockTable<Meshing::FluidFlowBlockers>::fromBytes(R"({"minecraft:oak_sign": true})"),
               BlockTableError);
  // One entry that is not a string rejects the complete list instead of being left out.
  EXPECT_THROW(BlockTable<Meshing::FluidFlowBlockers>::fromBytes(R"(["minecraft:oak_sign", 4])"),
               BlockTableError);
}

TEST(DecoratedPot, SolidAndNeckBoxesSplitAtTheCellTop) {
  EXPECT_EQ(Meshing::decoratedPotBoxes().size(), 18U);
  const auto& solid = Meshing::decoratedPotSolidBoxes();
  // Ten here and eight below add up to the 18 boxes, so none is dropped at the split.
  ASSERT_EQ(solid.size(), 10U);
  EXPECT_EQ(solid.front(), (Meshing::SolidBox{1, 0, 1, 15, 1, 15}));
  EXPECT_EQ(solid.back(), (Meshing::SolidBox{2, 1, 2, 14, 1.01f, 14}));
  const auto& neck = Meshing::decoratedPotNeckBoxes();
  ASSERT_EQ(neck.size(), 8U);
  EXPECT_EQ(neck.front(), (Meshing::SolidBox{4.8f, 0, 4.8f, 6, 1, 11.2f}));
  // Written as a subtraction because the comparison is exact: 19.9f - 16 is about 3.8999996, while
  // the literal 3.9f is about 3.9000001.
  EXPECT_EQ(neck.back(), (Meshing::SolidBox{6, 1, 10, 10, 19.9f - 16, 11.9f}));
  EXPECT_NEAR(neck.back()[4], 3.8999996f, 1e-6);
}

TEST(SculptureGeometry, EveryModelDecodesWithItsSlots) {
  const auto& table = Meshing::PreviewSculptureGeometry::sculptureFaces();
  const std::vector<std::pair<const char*, std::size_t>> counts{
      {"head", 6},           {"piglin", 36},         {"dragon", 42},
      {"player", 12},        {"golem_standing", 54}, {"golem_sitting", 66},
      {"golem_running", 54}, {"golem_star", 54}};
  ASSERT_EQ(table.size(), counts.size());
  for (const auto& [name, faces] : counts) {
    ASSERT_TRUE(table.contains(name)) << name;
    EXPECT_EQ(table.at(name).size(), faces) << name;
    for (const auto& face : table.at(name)) {
      EXPECT_NEAR(std::hypot(face.n.x, face.n.y, face.n.z), 1, 1e-5) << name;
    }
  }
  std::map<std::string, int> slots;
  for (const auto& face : table.at("player")) ++slots[face.slot];
  EXPECT_EQ(slots, (std::map<std::string, int>{{"hat", 6}, {"skin", 6}}));
  // The star pose's raised arms reach 8.21/16 from the pivot.
  float reach = 0;
  // The absolute value lets a reach to either side count; the factor 16 below converts block units
  // to sixteenths.
  for (const auto& face : table.at("golem_star")) {
    for (const Vec3f& p : face.p) reach = std::max(reach, std::fabs(p.x));
  }
  EXPECT_NEAR(reach * 16, 8.21f, 0.01f);
  // The star pose shares the standing pose's body: the boxes are kept once.
  const auto& standing = table.at("golem_standing");
  const auto& star = table.at("golem_star");
  // Quads 12 to 41 are compared exactly, so this also depends on both models listing the shared
  // boxes at the same positions. Both hold 54 quads, which keeps the range inside.
  EXPECT_TRUE(std::equal(standing.begin() + 12, standing.begin() + 42, star.begin() + 12));
}

TEST(ShapeRecords, VariantsDecodeByTheirKeysAlone) {
  // A shape without states gives no boxes for any state; a family without a shape does not
  // decode.
  const json empty =
      json::array({{{"blocks", {"minecraft:oak_sign"}},
                    {"shape", {{"keys", json::array()}, {"states", json::object()}}}}});
  const auto table = WaterloggedShape::fromJson(empty);
  EXPECT_TRUE(table.at("minecraft:oak_sign").states.empty());
  for (const char* key : {"blocks", "shape"}) {
    // A fresh copy for each key, so that exactly one member is missing at a time.
    json missing = empty;
    missing[0].erase(key);
    EXPECT_THROW(WaterloggedShape::fromJson(missing), Error) << key;
  }
  for (const char* key : {"keys", "states"}) {
    json missing = empty;
    missing[0]["shape"].erase(key);
    EXPECT_THROW(WaterloggedShape::fromJson(missing), Error) << key;
  }
}

MinecraftJavaStateRegistry registryOf(
    std::initializer_list<std::pair<const char*, std::vector<std::string>>> blocks) {
  MinecraftJavaStateRegistry registry;
  for (const auto& [name, properties] : blocks) {
    MinecraftJavaStateRegistry::Entry entry;
    // The two values are placeholders; the expectations below rest on block names, property names
    // and default states.
    for (const auto& property : properties) entry.properties[property] = {"a", "b"};
    // Names ending in _fern default to waterlogged and the others to dry, even a block without
    // that property.
    entry.defaultState =
        std::string(name) +
        (std::string(name).ends_with("_fern") ? "[waterlogged=true]" : "[waterlogged=false]");
    registry.blocks.emplace(name, std::move(entry));
  }
  return registry;
}

TEST(WaterloggingSets, AreDerivedFromTheRegistry) {
  const auto registry = registryOf({
      {"minecraft:oak_hanging_sign", {"attached", "rotation", "waterlogged"}},
      {"minecraft:oak_sign", {"rotation", "waterlogged"}},
      {"minecraft:oak_wall_sign", {"facing", "waterlogged"}},
      {"minecraft:iron_bars", {"east", "waterlogged"}},
      {"minecraft:dry_bars", {"east"}},
      {"minecraft:copper_golem_statue", {"copper_golem_pose", "waterlogged"}},
      {"minecraft:sea_fern", {"waterlogged"}},
  });
  // The hanging sign also has rotation and waterlogged and must still stay out; the wall sign has
  // facing in place of rotation.
  EXPECT_EQ(standingSignBlocks(&registry), (BlockTableSet{"minecraft:oak_sign"}));
  // The suffix alone is not enough: dry_bars matches it but lacks the waterlogged property.
  EXPECT_EQ(waterloggableBlocks("_bars", &registry), (BlockTableSet{"minecraft:iron_bars"}));
  EXPECT_EQ(waterloggableStatueBlocks(&registry), (BlockTableSet{"minecraft:copper_golem_statue"}));
  EXPECT_EQ(defaultWaterloggedBlocks(&registry), (BlockTableSet{"minecraft:sea_fern"}));
  EXPECT_TRUE(standingSignBlocks(nullptr).empty());
  EXPECT_TRUE(waterloggableBlocks("copper_grate", nullptr).empty());
  // The shared sets come from the 26.3 registry.
  EXPECT_TRUE(standingSignBlocks().contains("minecraft:oak_sign"));
  EXPECT_FALSE(standingSignBlocks().contains("minecraft:oak_hanging_sign"));
  EXPECT_TRUE(copperGrateBlocks().contains("minecraft:waxed_oxidized_copper_grate"));
  EXPECT_TRUE(waterloggableBarsBlocks().contains("minecraft:iron_bars"));
  // Compares addresses: both calls have to return the same shared set, not equal copies.
  EXPECT_EQ(&waterloggableBlocks("_bars"), &waterloggableBarsBlocks());
}

TEST(IsWaterFilled, ReadsTheWaterloggedPropertyOfListedBlocks) {
  // Block name and property values decide together. A double slab counts as dry despite its
  // property, kelp as filled without one, and stone as dry although its state says waterlogged.
  // The value must be lower-case true. The ladder without the property takes its expectation from
  // the default set, so that row holds whichever default the registry gives.
  const std::vector<std::pair<const char*, bool>> cases{
      {"minecraft:oak_stairs[facing=north,waterlogged=true]", true},
      {"minecraft:oak_stairs[facing=north,waterlogged=false]", false},
      {"minecraft:oak_stairs[waterlogged=TRUE]", false},
      {"ladder[facing=north,waterlogged=true]", true},
      {"minecraft:ladder[facing=north]", defaultWaterloggedBlocks().contains("minecraft:ladder")},
      {"minecraft:oak_slab[type=double,waterlogged=true]", false},
      {"minecraft:oak_slab[type=bottom,waterlogged=true]", true},
      {"minecraft:kelp_plant[age=3]", true},
      {"minecraft:kelp", true},
      {"minecraft:water", false},
      {"minecraft:seagrass", false},
      {"minecraft:stone[waterlogged=true]", false},
      {"minecraft:decorated_pot[waterlogged=true]", true},
      {"minecraft:chest[waterlogged=true]", true},
      {"minecraft:oak_door[preview_bedrock_water=true]", true},
      {"minecraft:torch[preview_texture=tessaria_bedrock_torch_underwater,waterlogged=true]", true},
  };
  for (const auto& [state, filled] : cases) EXPECT_EQ(isWaterFilled(state), filled) << state;
}

}  // namespace
}  // namespace Tessaria
