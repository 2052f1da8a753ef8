/*
 * Runs bedrockEntityStructure on a range of blocks and payloads and checks what it returns or
 * throws. One test reads finished files back and looks at the palette, the index layers and the
 * block-entity data by cell. Another walks a table of states, water flags and payloads, each with
 * the expected outcome, and then tries box sizes that must be refused. The last compares complete
 * files with fixtures on disk, or rewrites those fixtures on request. The cases share no state, so
 * a row can be added or dropped without touching the others.
 */
#include "blockentities/entity_structures.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/compound_rules.hpp"

namespace Tessaria {
namespace {

using TestingSupport::childCompound;
using TestingSupport::isMalformed;
using TestingSupport::readBackStructure;
using TestingSupport::refusesWith;
using Payloads = BedrockEntityPayloads;

// The lectern and the hopper are the two sides of the water check: with water the lectern is
// refused and the hopper accepted. Both also need no payload, so they serve wherever a plain,
// valid block is wanted.
constexpr std::string_view lecternState =
    "minecraft:lectern[minecraft:cardinal_direction=east,powered_bit=false]";
constexpr std::string_view hopperState = "minecraft:hopper[facing_direction=0,toggle_bit=false]";
const V3i one{1, 1, 1};

// The result refers into the tree that was read back, so callers keep the root in a named variable
// while they use it. The index must lie within the palette, as it is not checked here.
const JavaNBTCompound& paletteEntry(const JavaNBTCompound& root, std::size_t index) {
  const JavaNBTCompound& palette =
      childCompound(childCompound(childCompound(root, "structure"), "palette"), "default");
  return *(*palette.find("block_palette")->listValue())[index].compoundValue();
}

// Block-entity data by cell, keyed by the cell's index written as a decimal string: "0" for a
// single cell, "5" for the last of six. A cell without a block entity has no key, so plain stone
// leaves the compound empty.
const JavaNBTCompound& positionData(const JavaNBTCompound& root) {
  return childCompound(
      childCompound(childCompound(childCompound(root, "structure"), "palette"), "default"),
      "block_position_data");
}

TEST(EntityStructures, OneLectern) {
  const JavaNBTCompound root =
      readBackStructure(bedrockEntityStructure(lecternState, one, false, {}));
  // Entry 0 is the block itself and entry 1 is what fills the second layer: air for a dry
  // structure, water for the waterlogged box further down.
  EXPECT_EQ(paletteEntry(root, 0).stringValue("name"), "minecraft:lectern");
  EXPECT_EQ(paletteEntry(root, 1).stringValue("name"), "minecraft:air");
  const JavaNBTCompound& data = positionData(root);
  ASSERT_EQ(data.size(), 1U);
  // The position inside the compound is counted from the box's own corner, so a lone cell is
  // expected at (0, 0, 0).
  EXPECT_TRUE(
      sameEncodedCompound(childCompound(childCompound(data, "0"), "block_entity_data"),
                          bedrockBlockEntityCompound(BedrockEntityBlockKind::lectern, {0, 0, 0})));
  const auto layers = childCompound(root, "structure").find("block_indices")->listValue();
  ASSERT_TRUE(layers);
  // An assertion, not an expectation, because both layers are indexed below and a shorter list
  // must stop the test here.
  ASSERT_EQ(layers->size(), 2U);
  // Each layer holds one palette index per cell. For one cell the first layer is {0}, the lectern,
  // and the second is {1}, the air.
  EXPECT_EQ(std::vector<std::int32_t>((*layers)[0].intArrayValue()->begin(),
                                      (*layers)[0].intArrayValue()->end()),
            std::vector<std::int32_t>{0});
  EXPECT_EQ(std::vector<std::int32_t>((*layers)[1].intArrayValue()->begin(),
                                      (*layers)[1].intArrayValue()->end()),
            std::vector<std::int32_t>{1});

  // A block without a block entity is still written as a structure; only its position data stays
  // empty.
  const JavaNBTCompound stone =
      readBackStructure(bedrockEntityStructure("minecraft:stone", one, false, {}));
  EXPECT_TRUE(positionData(stone).empty());

  // A box of 2 x 1 x 3 has 6 cells, and each must get a compound of its own, not one shared by the
  // box.
  const JavaNBTCompound box =
      readBackStructure(bedrockEntityStructure(hopperState, {2, 1, 3}, true, {}));
  EXPECT_EQ(positionData(box).size(), 6U);
  EXPECT_EQ(paletteEntry(box, 1).stringValue("name"), "minecraft:water");
  // Key "5" is the far corner, x = 1 and z = 2. That corner is last whichever axis runs fastest,
  // so the check covers the positions but does not pin the order of the cells.
  const JavaNBTCompound& last =
      childCompound(childCompound(positionData(box), "5"), "block_entity_data");
  EXPECT_EQ(last.intValue("x"), 1);
  EXPECT_EQ(last.intValue("z"), 2);
}

TEST(EntityStructures, PayloadChecks) {
  // 512 is 1 << 9, the first mask that needs a tenth bit, and must be refused even on a crafter.
  // Mask 1 is small enough, so its refusals on the hopper and on stone come from the block alone.
  Payloads mask512;
  mask512.crafterMask = 512;
  Payloads mask1;
  mask1.crafterMask = 1;
  Payloads slot7;
  slot7.shelfSlot = 7;
  // A slot of -1 is accepted on a bookshelf but refused on a hopper: what makes the payload
  // present is that the optional is set, not that its value is zero or more.
  Payloads slotMinus1;
  slotMinus1.shelfSlot = -1;
  Payloads facing;
  facing.shulkerFacing = 1;
  Payloads banner;
  banner.banner = BedrockBanner{"red", {}};
  // The enchanting, frame and portal values go with the blocks they belong to, so in those rows
  // the water is the only reason for refusal.
  Payloads enchanting;
  enchanting.enchanting = BedrockEnchantingActor::table(0.0F);
  Payloads frame;
  frame.frame = BedrockFrame{};
  Payloads portal;
  portal.portal = BedrockEndPortal::portal();
  const std::string bookshelf = "minecraft:chiseled_bookshelf[books_stored=0,direction=0]";
  const std::string shulker = "minecraft:red_shulker_box";
  const std::string campfire =
      "minecraft:campfire[extinguished=false,minecraft:cardinal_direction=east]";
  const std::string outCampfire =
      "minecraft:campfire[extinguished=true,minecraft:cardinal_direction=east]";
  struct Case {
    const char* what;
    std::string state;
    bool water;
    Payloads payloads;
    std::string_view key;  // "" accepted, "malformed", or the refusal's key
  };
  // Many rows differ from a neighbour in one input, such as the lit and the extinguished campfire
  // or the shulker box with and without its facing, which ties the outcome to that input. A
  // missing payload is not reported alike for every family: the banner, comparator and shulker box
  // count as malformed, while the statue, enchanting table and frame answer with their own key.
  const Case cases[] = {
      {"a waterlogged lectern",
       std::string(lecternState),
       true,
       {},
       "worldError.bedrock.lecternData"},
      {"a waterlogged hopper", std::string(hopperState), true, {}, ""},
      {"a waterlogged lit campfire", campfire, true, {}, "worldError.bedrock.campfireData"},
      {"a waterlogged campfire that is out", outCampfire, true, {}, ""},
      {"a crafter mask of 512",
       "minecraft:crafter[crafting=false,orientation=north_up,triggered_bit=false]", false, mask512,
       "malformed"},
      {"a mask on a hopper", std::string(hopperState), false, mask1, "malformed"},
      {"a mask on stone", "minecraft:stone", false, mask1, "malformed"},
      {"a bookshelf slot of 7", bookshelf, false, slot7, "malformed"},
      {"a bookshelf slot of -1", bookshelf, false, slotMinus1, ""},
      {"a shelf slot on a hopper", std::string(hopperState), false, slotMinus1, "malformed"},
      {"a shulker box without facing", shulker, false, {}, "malformed"},
      {"a shulker box with facing", shulker, false, facing, ""},
      {"a facing on a barrel", "minecraft:barrel[facing_direction=1,open_bit=false]", false, facing,
       "malformed"},
      {"a bed",
       "minecraft:bed[direction=0,head_piece_bit=false,occupied_bit=false]",
       false,
       {},
       "malformed"},
      {"a banner without its payload",
       "minecraft:standing_banner[ground_sign_direction=0]",
       false,
       {},
       "malformed"},
      {"a banner payload on stone", "minecraft:stone", false, banner, "malformed"},
      {"a statue without a pose",
       "minecraft:copper_golem_statue[minecraft:cardinal_direction=north]",
       false,
       {},
       "worldError.bedrock.statueData"},
      {"an enchanting table without its value",
       "minecraft:enchanting_table",
       false,
       {},
       "worldError.bedrock.enchantingActor"},
      {"a waterlogged enchanting table", "minecraft:enchanting_table", true, enchanting,
       "worldError.bedrock.enchantingActor"},
      {"a waterlogged portal", "minecraft:end_portal", true, portal,
       "worldError.bedrock.portalData"},
      {"a waterlogged frame",
       "minecraft:frame[facing_direction=0,item_frame_map_bit=false,item_frame_photo_bit=false]",
       true, frame, "worldError.export.frame"},
      {"a frame without its value",
       "minecraft:frame[facing_direction=0,item_frame_map_bit=false,item_frame_photo_bit=false]",
       false,
       {},
       "worldError.export.frame"},
      {"a comparator without its value",
       "minecraft:unpowered_comparator[minecraft:cardinal_direction=east,output_lit_bit=false,"
       "output_subtract_bit=false]",
       false,
       {},
       "malformed"},
  };
  for (const Case& c : cases) {
    // The returned bytes are dropped, since only the throw matters. The lambda holds the row by
    // reference and is run within the same turn of the loop.
    const auto run = [&] { bedrockEntityStructure(c.state, one, c.water, c.payloads); };
    if (c.key.empty()) {
      EXPECT_NO_THROW(run()) << c.what;
    } else if (c.key == "malformed") {
      EXPECT_TRUE(isMalformed(run)) << c.what;
    } else {
      EXPECT_TRUE(refusesWith(run, c.key)) << c.what;
    }
  }
  // Zero and negative edges, then 1025 * 1024 = 1049600 cells, just above the limit of 1048576.
  // The last size would have 2^80 cells, which in 64 bits wraps to 0, so a plain product of the
  // edges cannot be relied on to find it too large.
  for (const V3i& size :
       {V3i{0, 1, 1}, V3i{1, -1, 1}, V3i{1025, 1024, 1}, V3i{1LL << 40, 1LL << 40, 1}}) {
    EXPECT_TRUE(isMalformed([&] { bedrockEntityStructure(hopperState, size, false, {}); }))
        << size.x;
  }
}

// One structure per family's compound at (0, 0, 0), little-endian, equal to its committed file byte
// for byte; TESSARIA_UPDATE_FIXTURES=1 rewrites the files instead.
TEST(EntityStructures, FamilyStructuresMatchTheirFixtures) {
  // Starts from empty payloads and lets the row set its own member, so that no other family's
  // value is present by accident.
  const auto with = [](auto assign) {
    Payloads payloads;
    assign(payloads);
    return payloads;
  };
  // The text has an empty line in the middle, and only the front is filled in, so the fixture also
  // fixes how a blank line and an untouched back are written.
  BedrockSign sign;
  sign.front = {"a\n\nb", "light_blue", true};
  sign.waxed = true;
  struct Case {
    const char* file;
    std::string state;
    Payloads payloads;
  };
  const Case cases[] = {
      {"sign", "minecraft:wall_sign[facing_direction=2]",
       with([&](Payloads& p) { p.sign = sign; })},
      {"banner", "minecraft:standing_banner[ground_sign_direction=4]", with([](Payloads& p) {
         p.banner = BedrockBanner{"red", {{"creeper", "lime"}}};
       })},
      {"skull", "minecraft:dragon_head[facing_direction=1]", with([](Payloads& p) {
         p.skull = BedrockSkull{4, true, 40};
       })},
      {"frame",
       "minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_frame_photo_bit=false]",
       with([](Payloads& p) {
         p.frame = BedrockFrame{BedrockFrame::Item{"minecraft:diamond", 0}, std::nullopt, 3};
       })},
      {"flower_pot", "minecraft:flower_pot[update_bit=false]",
       with([](Payloads& p) { p.pot = BedrockFlowerPot{}; })},
      {"enchanting_table", "minecraft:enchanting_table",
       with([](Payloads& p) { p.enchanting = BedrockEnchantingActor::table(22.5F); })},
      {"ender_chest", "minecraft:ender_chest[minecraft:cardinal_direction=east]",
       with([](Payloads& p) { p.enchanting = BedrockEnchantingActor::chest(); })},
      {"comparator",
       "minecraft:unpowered_comparator[minecraft:cardinal_direction=east,output_lit_bit=false,"
       "output_subtract_bit=false]",
       with([](Payloads& p) { p.signal = BedrockSignalActor::comparator(7); })},
      {"daylight_detector", "minecraft:daylight_detector[redstone_signal=0]",
       with([](Payloads& p) { p.signal = BedrockSignalActor::daylight(); })},
      {"end_portal", "minecraft:end_portal",
       with([](Payloads& p) { p.portal = BedrockEndPortal::portal(); })},
      {"end_gateway", "minecraft:end_gateway", with([](Payloads& p) {
         p.portal = BedrockEndPortal::gateway(5, {100, 64, -20});
       })},
  };
  // Only the presence of the variable counts: setting it to 0 or to an empty value also switches
  // to rewriting.
  const bool update = std::getenv("TESSARIA_UPDATE_FIXTURES") != nullptr;
  for (const Case& c : cases) {
    const std::string bytes = bedrockEntityStructure(c.state, one, false, c.payloads);
    // Done before the branch, so a run that rewrites the fixtures puts the new bytes through the
    // reader as well.
    readBackStructure(bytes);
    const std::filesystem::path path = std::filesystem::path(TESSARIA_SOURCE_DIR) /
                                       "tests/fixtures/blockentities" /
                                       (std::string("entity_structure_") + c.file + ".mcstructure");
    // A rewriting run compares nothing, so the test has to be run again without the variable to
    // check the files. Binary mode keeps bytes that look like line ends from being translated on
    // Windows.
    if (update) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
      continue;
    }
    // A fixture that cannot be opened reads as an empty string and so fails the comparison instead
    // of being passed over.
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    EXPECT_EQ(read.str(), bytes) << path;
  }
}

}  // namespace
}  // namespace Tessaria
