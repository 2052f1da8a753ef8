// The rule-based preview states and the pairing of application and Bedrock states, on a small
// map written out here, then over the shipped tables.
#include "blockentities/state_pairing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>

#include "bedrock/bedrock_connection_tables.hpp"
#include "blockentities/pistons.hpp"
#include "blockentities/preview_states.hpp"
#include "blockentities/registry_states_test_support.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {
namespace {

using Entry = BedrockStateMap::Entry;

// The value is a minecraft:chest state, so the cases that use it meet the rule for the inventory
// marker.
constexpr std::string_view enderChestName = "minecraft:chest[minecraft:cardinal_direction=north]";
constexpr std::string_view hopperState = "minecraft:hopper[facing_direction=0,toggle_bit=false]";
// Listed as a native state but given no dry row in the fixture, so its preview has to come from a
// rule.
constexpr std::string_view hopperUp = "minecraft:hopper[facing_direction=1,toggle_bit=false]";
constexpr std::string_view hopperJava = "minecraft:hopper[enabled=true,facing=down]";
constexpr std::string_view doorState =
    "minecraft:wooden_door[direction=0,door_hinge_bit=false,open_bit=false,upper_block_bit=false]";
constexpr std::string_view doorJava =
    "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false]";
constexpr std::string_view leverState = "minecraft:lever[lever_direction=north,open_bit=false]";
constexpr std::string_view leverJava = "minecraft:lever[face=wall,facing=north,powered=false]";
// Differs from leavesDry only in update_bit. The fixture gives rows to leavesDry alone, so this
// state can be previewed and paired only through the rule for leaves.
constexpr std::string_view leavesState =
    "minecraft:oak_leaves[persistent_bit=false,update_bit=true]";
constexpr std::string_view leavesDry =
    "minecraft:oak_leaves[persistent_bit=false,update_bit=false]";
constexpr std::string_view leavesJava =
    "minecraft:oak_leaves[distance=7,persistent=false,waterlogged=false]";
// Neither hanging nor attached, and facing up: the combination that isLossyPair reports as lossy
// whatever the Java state is.
constexpr std::string_view hangingSignState =
    "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=1,ground_sign_direction=0,"
    "hanging=false]";

// Three tables with different directions: nativeStates lists Bedrock states that exist, dry leads
// from Bedrock to Java without water, and forward leads from Java to Bedrock with its flags. The
// gaps between them matter, because a state missing from one table is what sends the code to a
// rule. Adding a row here can make a case pass through the table and stop testing that rule. The
// map is built once, on first use, and shared by the tests.
const BedrockStateMap& fixtureMap() {
  static const BedrockStateMap map = [] {
    BedrockStateMap m;
    const auto native = [&](std::string_view b) { m.nativeStates.emplace(b); };
    const auto dry = [&](std::string_view b, std::string_view j) { m.dry.emplace(b, BlockID(j)); };
    // Only water and reversible are chosen per row; the last flag is always true, so the fixture
    // holds no row that is barred from export.
    const auto forward = [&](std::string_view j, std::string_view b, bool water, bool reversible) {
      m.forward.emplace(j, Entry{BlockID(b), water, reversible, true});
    };
    // The elements of a braced list in a range-for must share one type, so the literals are
    // wrapped in std::string_view to match the named constants beside them.
    for (const std::string_view b :
         {enderChestName,
          hopperState,
          hopperUp,
          doorState,
          leverState,
          leavesState,
          leavesDry,
          hangingSignState,
          std::string_view("minecraft:jigsaw[facing_direction=2,rotation=2]"),
          std::string_view("minecraft:jigsaw[facing_direction=2,rotation=0]"),
          std::string_view("minecraft:jigsaw[facing_direction=1,rotation=2]"),
          std::string_view("minecraft:undyed_shulker_box"),
          std::string_view("minecraft:spruce_door[direction=0,door_hinge_bit=false,open_bit=false,"
                           "upper_block_bit=false]"),
          std::string_view("minecraft:stone_pressure_plate[redstone_signal=7]"),
          std::string_view("minecraft:stone_pressure_plate[redstone_signal=15]"),
          std::string_view("minecraft:element_12"),
          std::string_view("minecraft:element_x"),
          std::string_view("minecraft:beetroot[growth=2]"),
          std::string_view("minecraft:beetroot[growth=3]"),
          std::string_view("minecraft:chalkboard[direction=5]"),
          std::string_view("minecraft:unknown"),
          std::string_view("minecraft:stone"),
          std::string_view("minecraft:grass_block"),
          std::string_view("minecraft:invisible_bedrock"),
          std::string_view("minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_frame_"
                           "photo_bit=false]"),
          std::string_view("minecraft:cauldron[cauldron_liquid=water,fill_level=0]")}) {
      // Being native does not promise a preview: minecraft:element_x is in this list and still
      // must give none.
      native(b);
    }
    dry(enderChestName, "minecraft:chest[facing=north,type=single,waterlogged=false]");
    dry(hopperState, hopperJava);
    dry(doorState, doorJava);
    dry(leverState, leverJava);
    dry(leavesDry, leavesJava);
    // Rotation 0 has a row for the horizontal jigsaw but rotation 2 does not. The preview for
    // rotation 2 must therefore borrow north_up from this row and report the roll in a marker.
    dry("minecraft:jigsaw[facing_direction=2,rotation=0]",
        "minecraft:jigsaw[orientation=north_up]");
    dry("minecraft:jigsaw[facing_direction=1,rotation=2]", "minecraft:jigsaw[orientation=up_east]");
    // Only signal 15 has a row. A plate at signal 7 must come out as the same powered=true state.
    dry("minecraft:stone_pressure_plate[redstone_signal=15]",
        "minecraft:stone_pressure_plate[powered=true]");
    // Growth 0 and 4 have rows, while growth 2 and 3 are only native. Growth 2 is expected to take
    // the age of the first row, which is 0, and growth 3 that of the second, which is 2.
    dry("minecraft:beetroot[growth=0]", "minecraft:beetroots[age=0]");
    dry("minecraft:beetroot[growth=4]", "minecraft:beetroots[age=2]");
    // This row exists, and yet the unknown block must have no preview, so its name has to be
    // checked before the dry table is believed.
    dry("minecraft:unknown", "minecraft:stone");
    dry("minecraft:stone", "minecraft:stone");
    dry("minecraft:grass_block", "minecraft:grass_block[snowy=false]");
    // The chest, the hopper and the door have no forward row, so whatever pairing they get must
    // come from the rules.
    forward("minecraft:stone", "minecraft:stone", false, true);
    forward(leverJava, leverState, false, true);
    forward(leavesJava, leavesDry, false, true);
    forward("minecraft:grass_block[snowy=false]", "minecraft:grass_block", false, true);
    // Two Java states lead to the one Bedrock grass block, which can read back as only one of
    // them. The snowy row is therefore the one that is not reversible.
    forward("minecraft:grass_block[snowy=true]", "minecraft:grass_block", false, false);
    return m;
  }();
  return map;
}

std::optional<std::string> preview(std::string_view b, bool water) {
  return previewStateFromBedrock(fixtureMap(), b, water);
}

TEST(PreviewStates, Rules) {
  struct Case {
    const char* what;
    std::string bedrock;
    bool water;
    // Empty when the Bedrock state must have no preview at all, which is different from a preview
    // with a marker.
    std::optional<std::string> preview;
  };
  // Expected strings must list the properties in key order, markers included, which is why
  // preview_bedrock_inventory_unknown stands between facing and type on the chest. Water adds
  // preview_bedrock_water=true to the hopper, the shulker box and the oak door. The pressure
  // plate, the element, the frame and invisible bedrock have no preview in water, and neither has
  // the spruce door, which lacks a dry row. The vertical jigsaw has its own dry row, so it needs
  // no roll marker.
  const Case cases[] = {
      {"a listed state", "minecraft:stone", false, "minecraft:stone"},
      {"a dry chest is still marked", std::string(enderChestName), false,
       "minecraft:chest[facing=north,preview_bedrock_inventory_unknown=true,type=single,"
       "waterlogged=false]"},
      {"a state neither native nor listed", "minecraft:stone[foo=bar]", false, std::nullopt},
      {"the unknown block", "minecraft:unknown", false, std::nullopt},
      {"a hopper facing up", std::string(hopperUp), false,
       "minecraft:hopper[enabled=true,facing=down,preview_bedrock_hopper_up=true,preview_bedrock_"
       "inventory_unknown=true]"},
      {"a waterlogged hopper", std::string(hopperState), true,
       "minecraft:hopper[enabled=true,facing=down,preview_bedrock_inventory_unknown=true,preview_"
       "bedrock_water=true]"},
      {"a horizontal jigsaw rolled 2", "minecraft:jigsaw[facing_direction=2,rotation=2]", false,
       "minecraft:jigsaw[orientation=north_up,preview_bedrock_inventory_unknown=true,preview_"
       "bedrock_jigsaw_roll=2]"},
      {"a vertical jigsaw", "minecraft:jigsaw[facing_direction=1,rotation=2]", false,
       "minecraft:jigsaw[orientation=up_east,preview_bedrock_inventory_unknown=true]"},
      {"an undyed shulker box in water", "minecraft:undyed_shulker_box", true,
       "minecraft:shulker_box[facing=up,preview_bedrock_inventory_unknown=true,preview_bedrock_"
       "water=true]"},
      {"a waterlogged oak door", std::string(doorState), true,
       "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false,preview_"
       "bedrock_water=true]"},
      {"a waterlogged door without a dry row",
       "minecraft:spruce_door[direction=0,door_hinge_bit=false,open_bit=false,upper_block_bit="
       "false]",
       true, std::nullopt},
      {"a pressure plate at 7", "minecraft:stone_pressure_plate[redstone_signal=7]", false,
       "minecraft:stone_pressure_plate[powered=true]"},
      {"a pressure plate at 7 in water", "minecraft:stone_pressure_plate[redstone_signal=7]", true,
       std::nullopt},
      {"element 12", "minecraft:element_12", false, "minecraft:element_12"},
      {"element 12 in water", "minecraft:element_12", true, std::nullopt},
      {"an element that is no number", "minecraft:element_x", false, std::nullopt},
      {"beetroot growth 2", "minecraft:beetroot[growth=2]", false, "minecraft:beetroots[age=0]"},
      {"beetroot growth 3", "minecraft:beetroot[growth=3]", false, "minecraft:beetroots[age=2]"},
      {"a chalkboard", "minecraft:chalkboard[direction=5]", false,
       "minecraft:oak_sign[preview_chalkboard=true,rotation=5,waterlogged=false]"},
      {"invisible bedrock", "minecraft:invisible_bedrock", false, "minecraft:air"},
      {"invisible bedrock in water", "minecraft:invisible_bedrock", true, std::nullopt},
      {"leaves waiting for an update", std::string(leavesState), false,
       "minecraft:oak_leaves[distance=7,persistent=false,preview_bedrock_leaf_update=true,"
       "waterlogged=false]"},
      {"a frame without its compound",
       "minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_frame_photo_bit=false]",
       false, "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]"},
      {"a frame in water",
       "minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_frame_photo_bit=false]",
       true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(preview(c.bedrock, c.water), c.preview) << c.what;
}

TEST(StatePairing, PairedEntries) {
  const BedrockStateMap& map = fixtureMap();
  struct Case {
    const char* what;
    std::string java;
    std::string bedrock;
    bool water;
    std::optional<Entry> entry;
  };
  // The Java state is computed, not written out, so the dry case is a round trip from Bedrock to
  // Java and back. The result is dereferenced without a check, which means hangingSignState must
  // stay a state that has a preview.
  const std::string hangingJava = *previewHangingSignState(false, hangingSignState);
  // The wet lever shows what the marker is for: the plain Java lever is refused, since the Bedrock
  // lever reads back in water with preview_bedrock_water=true, and only the state with that marker
  // gives an entry with water set. The hopper with enabled=false fails because its Bedrock state
  // previews as enabled=true. Leaves with the marker fail against update_bit=false, whose preview
  // carries no marker. Stone in water finds its forward row, but that row is dry.
  const Case cases[] = {
      {"a chest never pairs", "minecraft:chest[facing=north,type=single,waterlogged=false]",
       std::string(enderChestName), false, std::nullopt},
      {"a moving block never pairs", "minecraft:moving_piston", "minecraft:moving_block", false,
       std::nullopt},
      {"a hopper and its preview", std::string(hopperJava), std::string(hopperState), false,
       Entry{BlockID(hopperState), false, true, true}},
      {"a hopper facing up, even with its marker",
       "minecraft:hopper[enabled=true,facing=down,preview_bedrock_hopper_up=true]",
       std::string(hopperUp), false, std::nullopt},
      {"a hopper and another state", "minecraft:hopper[enabled=false,facing=down]",
       std::string(hopperState), false, std::nullopt},
      {"a hanging sign dry", hangingJava, std::string(hangingSignState), false,
       Entry{BlockID(hangingSignState), false, true, true}},
      {"a dry hanging sign asked with water", hangingJava, std::string(hangingSignState), true,
       std::nullopt},
      {"a lever in water", std::string(leverJava), std::string(leverState), true, std::nullopt},
      {"a lever in water with the marker",
       "minecraft:lever[face=wall,facing=north,powered=false,preview_bedrock_water=true]",
       std::string(leverState), true, Entry{BlockID(leverState), true, true, true}},
      {"a dry lever", std::string(leverJava), std::string(leverState), false,
       Entry{BlockID(leverState), false, true, true}},
      {"a waterlogged door never pairs",
       "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false,preview_"
       "bedrock_water=true]",
       std::string(doorState), true, std::nullopt},
      {"leaves with the update marker",
       "minecraft:oak_leaves[distance=7,persistent=false,preview_bedrock_leaf_update=true,"
       "waterlogged=false]",
       std::string(leavesState), false, Entry{BlockID(leavesState), false, true, true}},
      {"leaves with the marker but no update bit",
       "minecraft:oak_leaves[distance=7,persistent=false,preview_bedrock_leaf_update=true,"
       "waterlogged=false]",
       std::string(leavesDry), false, std::nullopt},
      {"leaves without the marker follow the forward row", std::string(leavesJava),
       std::string(leavesDry), false, Entry{BlockID(leavesDry), false, true, true}},
      {"stone", "minecraft:stone", "minecraft:stone", false,
       Entry{BlockID("minecraft:stone"), false, true, true}},
      {"stone with water", "minecraft:stone", "minecraft:stone", true, std::nullopt},
  };
  // Whole entries are compared, so a case also fails on a wrong water or reversible flag, not just
  // on a wrong Bedrock state.
  for (const Case& c : cases)
    EXPECT_EQ(pairedEntry(map, c.java, c.bedrock, c.water), c.entry) << c.what;

  // The fixture map has no row for redstone wire, so these checks can succeed only through the
  // connection table, which is shared and not part of the map.
  const ConnectionTable* wire = connectionTable("minecraft:redstone_wire");
  // A fatal assertion is needed here, because the next line goes through the pointer.
  ASSERT_NE(wire, nullptr);
  // Takes whichever row comes first, so the checks below must hold for any row of the table, and
  // the table must not be empty.
  const auto& [wireBedrock, wireJava] = *wire->reverse.begin();
  EXPECT_EQ(pairedEntry(map, wireJava, wireBedrock, false),
            (Entry{BlockID(wireBedrock), false, true, true}));
  EXPECT_FALSE(isLossyPair(map, wireJava, wireBedrock, false));
  // The bare name without properties is not the Java state of that row, so it is lossy. The next
  // check keeps the right state and adds water, which is lossy as well.
  EXPECT_TRUE(isLossyPair(map, "minecraft:redstone_wire", wireBedrock, false));
  EXPECT_TRUE(isLossyPair(map, wireJava, wireBedrock, true));
}

TEST(StatePairing, LossyPairs) {
  const BedrockStateMap& map = fixtureMap();
  const std::string frame =
      "minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_frame_photo_bit=false]";
  struct Case {
    const char* what;
    std::string java;
    std::string bedrock;
    bool water;
    bool lossy;
  };
  // The hanging sign cases pass "x" as the Java state because only the Bedrock properties decide
  // them: facing 1 is lossy and facing 3 is not. The unmarked frame faces south while its Bedrock
  // state reads back as north, and it is still not lossy, since frames are judged by the marker
  // alone. The lever is not lossy because pairedEntry accepts it with its water marker, whereas
  // the waterlogged door has no pair and no forward row. Dirt against stone reaches the final
  // answer, as no row links the two.
  const Case cases[] = {
      {"a cauldron with water", "minecraft:cauldron",
       "minecraft:cauldron[cauldron_liquid=water,fill_level=0]", true, true},
      {"a frame without the marker", "minecraft:item_frame[facing=south,map=true]", frame, false,
       false},
      {"a frame with the marker",
       "minecraft:item_frame[facing=north,preview_bedrock_frame_unknown=true]", frame, false, true},
      {"a chest with the inventory marker",
       "minecraft:chest[facing=north,preview_bedrock_inventory_unknown=true,type=single,"
       "waterlogged=false]",
       std::string(enderChestName), false, true},
      {"an unattached hanging sign facing up", "x", std::string(hangingSignState), false, true},
      {"an unattached hanging sign facing south", "x",
       "minecraft:oak_hanging_sign[attached_bit=false,facing_direction=3,ground_sign_direction=0,"
       "hanging=false]",
       false, false},
      {"grass as its dry row", "minecraft:grass_block[snowy=false]", "minecraft:grass_block", false,
       false},
      {"snowy grass ends at its forward row", "minecraft:grass_block[snowy=true]",
       "minecraft:grass_block", false, true},
      {"stone", "minecraft:stone", "minecraft:stone", false, false},
      {"stone read with water", "minecraft:stone", "minecraft:stone", true, true},
      {"an unknown pairing", "minecraft:dirt", "minecraft:stone", false, true},
      {"a lever with water and its marker",
       "minecraft:lever[face=wall,facing=north,powered=false,preview_bedrock_water=true]",
       std::string(leverState), true, false},
      {"a waterlogged door",
       "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false,"
       "preview_bedrock_water=true]",
       std::string(doorState), true, true},
      {"invisible bedrock read as air", "minecraft:air", "minecraft:invisible_bedrock", false,
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isLossyPair(map, c.java, c.bedrock, c.water), c.lossy) << c.what;
}

// Why a forward row's Bedrock state does not pair back with its Java state.
std::string refusalReason(const BedrockStateMap& map, std::string_view java,
                          std::string_view bedrock, bool water) {
  // Tested before the read-back, so that a moving block gets this reason and not one of the later,
  // more general ones.
  if (isMovingBlock(java)) return "a moving block";
  const std::optional<std::string> back = previewStateFromBedrock(map, bedrock, water);
  if (!back) return "the Bedrock state does not read back";
  // One text search covers the markers whose keys end in _unknown, among them those for
  // inventories and frames. The hopper marker ends differently and needs a search of its own.
  if (back->find("_unknown=true") != std::string::npos ||
      back->find("_hopper_up=true") != std::string::npos) {
    return "its Bedrock block-entity data is not carried by the state";
  }
  // The read-back is not compared with the Java state here. This answer relies on the caller
  // having asked pairedEntry first and been refused.
  return "the Bedrock state reads back as another state";
}

// Every Java state of the 26.3 registry, each with the Bedrock state its forward row names: it
// pairs, or it is lossy for a reason counted here. The counts are printed for the record.
TEST(StatePairing, EveryRegistryStatePairsOrHasAReason) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // The skip leaves the test at once, so both pointers are set wherever they are used below.
  // Without the tables the test is skipped and does not fail.
  if (map == nullptr || registry == nullptr)
    GTEST_SKIP() << "the state map or the registry is not there";
  // Each state adds one to this count and one to either the paired count or a single reason; the
  // check at the end depends on it.
  std::size_t states = 0;
  std::size_t paired = 0;
  std::map<std::string, std::size_t> reasons;
  for (const auto& [name, entry] : registry->blocks) {
    for (const BlockStateProperties& properties :
         TestingSupport::everyPropertyCombination(entry)) {
      ++states;
      const std::string java = formatBlockState(name, properties);
      // The lookup is by exact text, so the formatted state must have the same spelling and
      // property order as the keys of the map. A difference would be counted as a missing forward
      // row.
      const auto row = map->forward.find(java);
      if (row == map->forward.end()) {
        ++reasons["no forward row"];
        continue;
      }
      // Counted before pairing is tried, so that such a row gets its own reason and refusalReason
      // never sees it.
      if (!row->second.exportable) {
        ++reasons["the forward row is not exportable"];
        continue;
      }
      // The Bedrock state and the water both come from the forward row, so the question is whether
      // the row's own target leads back to the state it started from.
      if (pairedEntry(*map, java, row->second.native.raw(), row->second.water)) {
        ++paired;
        continue;
      }
      const std::string reason =
          refusalReason(*map, java, row->second.native.raw(), row->second.water);
      // Only the presence of the variable is tested, so even an empty value turns on one printed
      // line per state that did not pair.
      if (std::getenv("TESSARIA_PRINT_PAIRS") != nullptr)
        std::cout << java << " -> " << reason << "\n";
      // The first use of a reason creates its counter at zero, so a new reason text needs no entry
      // anywhere else.
      ++reasons[reason];
    }
  }
  // Lossy here means every state that was not counted as paired, for whatever reason; isLossyPair
  // is not called in this test.
  std::size_t lossy = 0;
  for (const auto& [reason, count] : reasons) lossy += count;
  std::cout << "Java states of the 26.3 registry: " << states << ", paired: " << paired
            << ", lossy: " << lossy << "\n";
  for (const auto& [reason, count] : reasons)
    std::cout << "  lossy, " << reason << ": " << count << "\n";
  // Fails if a path through the loop counts a state twice or leaves without counting it, for
  // example after a new continue is added.
  EXPECT_EQ(paired + lossy, states);
  // The division rounds down, so 7 states would need at least 4 pairs. An empty registry fails as
  // well, since 0 is not greater than 0.
  EXPECT_GT(paired, states / 2);
}

}  // namespace
}  // namespace Tessaria
