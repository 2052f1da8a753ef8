/*
 * Checks the block-entity kinds, their default compounds and the name-based helpers against
 * expected values written out by hand or stored as binary fixtures. Most tests are a table of
 * cases and a loop that streams the failing name into the message, so a new case is usually just a
 * new row. The fixture test covers whole compounds byte by byte, while the option test picks out
 * the entries that fixtures built with default options cannot reach. The tests share no state and
 * can run in any order.
 */
#include "blockentities/block_entity_kinds.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "blockentities/blockentities_test_support.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {
namespace {

using TestingSupport::childCompound;
using Kind = BedrockEntityBlockKind;

// Drops the namespace with its colon, so "minecraft:oak_shelf" leads to "oak_shelf.nbt". A name
// without a colon would stay whole, because npos + 1 wraps to 0 and nothing is erased.
std::filesystem::path fixturePath(Kind kind) {
  std::string name(rawValue(kind));
  name.erase(0, name.find(':') + 1);
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/blockentities" /
         (name + ".nbt");
}

// A file that cannot be opened gives an empty string and no exception, so a missing fixture shows
// up as a failed comparison. Binary mode keeps the bytes free of newline translation.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BlockEntityKinds, NamesRoundTripInDeclarationOrder) {
  const auto& kinds = allBedrockEntityBlockKinds();
  ASSERT_EQ(kinds.size(), 39U);
  EXPECT_EQ(rawValue(kinds.front()), "minecraft:sculk_sensor");
  EXPECT_EQ(rawValue(kinds.back()), "minecraft:conduit");
  // The set compares the text of the views, so two kinds with one name would leave it smaller than
  // the list of kinds.
  std::set<std::string_view> names;
  for (const Kind kind : kinds) {
    names.insert(rawValue(kind));
    EXPECT_EQ(bedrockEntityBlockKindFromRawValue(rawValue(kind)), kind) << rawValue(kind);
  }
  EXPECT_EQ(names.size(), kinds.size());

  // `exact` is the answer of the whole-name lookup and `kind` that of the family lookup. They
  // differ where one kind stands for several blocks: birch_shelf has no exact kind but is written
  // as `shelf`.
  struct Case {
    std::string_view name;
    std::optional<Kind> exact;
    std::optional<Kind> kind;
  };
  // The near misses matter as much as the hits: "stone_shelf" shows that the ending "_shelf" is
  // not enough to be a shelf, and "sculk_sensor" that a name without its namespace finds nothing.
  const Case cases[] = {
      {"minecraft:birch_shelf", std::nullopt, Kind::shelf},
      {"minecraft:oak_shelf", Kind::shelf, Kind::shelf},
      {"minecraft:exposed_copper_chest", std::nullopt, Kind::chest},
      {"minecraft:waxed_oxidized_copper_chest", std::nullopt, Kind::chest},
      {"minecraft:trapped_chest", Kind::trappedChest, Kind::trappedChest},
      {"minecraft:spawner", std::nullopt, std::nullopt},
      {"minecraft:mob_spawner", Kind::mobSpawner, Kind::mobSpawner},
      {"minecraft:stone_shelf", std::nullopt, std::nullopt},
      {"minecraft:shulker_box", std::nullopt, std::nullopt},
      {"sculk_sensor", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bedrockEntityBlockKindFromRawValue(c.name), c.exact) << c.name;
    EXPECT_EQ(entityBlockKind(c.name), c.kind) << c.name;
  }
}

// Every kind's default compound, little-endian as it goes into structure files, equals its
// committed fixture byte for byte: a changed key, type or value shows as a changed fixture.
// TESSARIA_UPDATE_FIXTURES=1 rewrites the fixtures instead.
TEST(BlockEntityKinds, DefaultCompoundsMatchTheirFixtures) {
  // The presence of the variable counts and not its value, so setting it to 0 also rewrites the
  // fixtures.
  const bool update = std::getenv("TESSARIA_UPDATE_FIXTURES") != nullptr;
  for (const Kind kind : allBedrockEntityBlockKinds()) {
    // The three coordinates differ and one is negative, so swapped axes or a lost sign change the
    // bytes. Changing the position means rewriting every fixture.
    const std::string bytes =
        NBTWriter::encodeRoot(bedrockBlockEntityCompound(kind, {-3, 64, 7}), true);
    if (update) {
      // The stream is a temporary that closes at the end of the statement, which flushes the
      // bytes. The loop then moves on without comparing.
      std::ofstream(fixturePath(kind), std::ios::binary | std::ios::trunc) << bytes;
      continue;
    }
    EXPECT_EQ(readFile(fixturePath(kind)), bytes) << fixturePath(kind);
  }
}

TEST(BlockEntityKinds, DefaultCompoundEntriesThatTheOptionsChange) {
  BedrockBlockEntityOptions extended;
  extended.pistonExtended = true;
  const JavaNBTCompound sticky =
      bedrockBlockEntityCompound(Kind::stickyPiston, {1, 2, 3}, extended);
  const JavaNBTCompound retracted = bedrockBlockEntityCompound(Kind::piston, {1, 2, 3});

  struct Case {
    const char* what;
    // A reference, so the rows share the two compounds built above instead of holding copies.
    const JavaNBTCompound& compound;
    std::string_view key;
    // Each row sets exactly one of `integer` and `real`. The loop looks at `integer` first and
    // compares a float when it is empty.
    std::optional<std::int8_t> integer;  // a byte
    std::optional<float> real;
  };
  const Case cases[] = {
      {"extended sticky", sticky, "Sticky", 1, {}},
      {"extended sticky", sticky, "State", 2, {}},
      {"extended sticky", sticky, "NewState", 2, {}},
      {"extended sticky", sticky, "Progress", {}, 1.0F},
      {"extended sticky", sticky, "LastProgress", {}, 1.0F},
      {"extended sticky", sticky, "isMovable", 0, {}},
      {"retracted", retracted, "Sticky", 0, {}},
      {"retracted", retracted, "State", 0, {}},
      {"retracted", retracted, "NewState", 0, {}},
      {"retracted", retracted, "Progress", {}, 0.0F},
      {"retracted", retracted, "isMovable", 1, {}},
  };
  for (const Case& c : cases) {
    const JavaNBT* value = c.compound.find(c.key);
    // A missing key has to end the test here, since the next lines dereference the pointer.
    ASSERT_NE(value, nullptr) << c.what << " " << c.key;
    if (c.integer) {
      EXPECT_EQ(value->byteValue(), *c.integer) << c.what << " " << c.key;
    } else {
      EXPECT_EQ(value->floatValue(), c.real) << c.what << " " << c.key;
    }
  }

  // An extended flag is read by pistons only.
  EXPECT_EQ(bedrockBlockEntityCompound(Kind::chest, {}, extended).find("isMovable")->byteValue(),
            1);

  BedrockBlockEntityOptions allDisabled;
  allDisabled.crafterMask = 0xFFFF;
  // The mask is unsigned but is read back as a signed short: with all 16 bits set, 65535 becomes
  // 65535 - 65536 = -1. A clamp to the signed range would give 32767 and lose the top bit.
  EXPECT_EQ(bedrockBlockEntityCompound(Kind::crafter, {}, allDisabled)
                .find("disabled_slots")
                ->shortValue(),
            -1);

  BedrockBlockEntityOptions slot;
  // An empty `shelfSlot` leaves the key out altogether. The value -1 is different: it is a slot
  // value of its own and must be written.
  EXPECT_FALSE(
      bedrockBlockEntityCompound(Kind::chiseledBookshelf, {}, slot).contains("LastInteractedSlot"));
  slot.shelfSlot = -1;
  EXPECT_EQ(
      bedrockBlockEntityCompound(Kind::chiseledBookshelf, {}, slot).intValue("LastInteractedSlot"),
      -1);

  BedrockBlockEntityOptions ominous;
  ominous.ominous = true;
  // `config` is bound by reference, so the compound it is read from stays in a named variable
  // while it is used.
  const JavaNBTCompound vault = bedrockBlockEntityCompound(Kind::vault, {}, ominous);
  const JavaNBTCompound& config = childCompound(vault, "config");
  EXPECT_EQ(childCompound(config, "key_item").stringValue("Name"), "minecraft:ominous_trial_key");
  EXPECT_EQ(config.stringValue("loot_table"),
            "loot_tables/chests/trial_chambers/reward_ominous.json");
  // Without options `ominous` is false, and the same path through the compound ends at the plain
  // key.
  EXPECT_EQ(childCompound(childCompound(bedrockBlockEntityCompound(Kind::vault, {}), "config"),
                          "key_item")
                .stringValue("Name"),
            "minecraft:trial_key");
}

TEST(BlockEntityKinds, SharedIDsAndCoordinates) {
  const auto id = [](Kind kind) {
    // The compound is a temporary that is gone after this statement, so the id is returned as a
    // string that owns its text.
    return std::string(*bedrockBlockEntityCompound(kind, {}).stringValue("id"));
  };
  EXPECT_EQ(id(Kind::campfire), "Campfire");
  EXPECT_EQ(id(Kind::soulCampfire), "Campfire");
  EXPECT_EQ(id(Kind::beeNest), "Beehive");
  EXPECT_EQ(id(Kind::beehive), "Beehive");
  EXPECT_EQ(id(Kind::chest), "Chest");
  EXPECT_EQ(id(Kind::trappedChest), "Chest");
  EXPECT_EQ(id(Kind::suspiciousSand), "BrushableBlock");
  EXPECT_EQ(id(Kind::suspiciousGravel), "BrushableBlock");
  // Both suspicious blocks share one id, so "type" is the entry that tells them apart.
  EXPECT_EQ(bedrockBlockEntityCompound(Kind::suspiciousGravel, {}).stringValue("type"),
            "minecraft:suspicious_gravel");

  const JavaNBTCompound shelf = bedrockBlockEntityCompound(Kind::shelf, {});
  const auto slots = shelf.find("Items")->listValue();
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->size(), 3U);

  // Both ends of the signed 32-bit range must come through unchanged; the y of 2147483648 further
  // down is one past the upper end and must throw instead of wrapping round.
  const JavaNBTCompound far =
      bedrockBlockEntityCompound(Kind::bell, {-2147483648LL, 0, 2147483647});
  // Written as a subtraction because the literal 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(far.intValue("x"), -2147483647 - 1);
  EXPECT_EQ(far.intValue("z"), 2147483647);
  EXPECT_TRUE(TestingSupport::isMalformed([] {
    bedrockBlockEntityCompound(Kind::bell, {0, 2147483648LL, 0});
  }));
}

TEST(BlockEntityKinds, Predicates) {
  struct Case {
    std::string_view name;
    bool itemHolding;
    bool entity;
  };
  // Holding items implies block-entity data in these rows, but not the reverse: a barrel has data
  // and is still not counted as item holding. The sculk sensor, cauldron, bell, beacon and conduit
  // have kinds and yet answer false twice.
  const Case cases[] = {
      {"minecraft:undyed_shulker_box", true, true},
      {"minecraft:shulker_box", true, true},
      {"minecraft:lime_shulker_box", true, true},
      {"minecraft:cherry_shelf", true, true},
      {"minecraft:copper_chest", true, true},
      {"minecraft:hopper", true, true},
      {"minecraft:brewing_stand", true, true},
      {"minecraft:decorated_pot", true, true},
      {"minecraft:lit_smoker", false, true},
      {"minecraft:spawner", false, true},
      {"minecraft:structure_block", false, true},
      {"minecraft:chain_command_block", false, true},
      {"minecraft:barrel", false, true},
      {"minecraft:sculk_sensor", false, false},
      {"minecraft:cauldron", false, false},
      {"minecraft:bell", false, false},
      {"minecraft:beacon", false, false},
      {"minecraft:conduit", false, false},
      {"minecraft:ender_chest", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isItemHoldingEntityBlock(c.name), c.itemHolding) << c.name;
    EXPECT_EQ(hasBedrockBlockEntity(c.name), c.entity) << c.name;
  }
  // The set alone therefore does not recognise every shulker box; the two uncoloured names pass
  // isItemHoldingEntityBlock above without being in it.
  EXPECT_FALSE(shulkerBoxBlockNames().contains("minecraft:undyed_shulker_box"));
  EXPECT_FALSE(shulkerBoxBlockNames().contains("minecraft:shulker_box"));
  EXPECT_EQ(shulkerBoxBlockNames().size(), 16U);
  EXPECT_FALSE(isFurnaceBlock("minecraft:lit_furnace"));
  EXPECT_TRUE(isFurnaceOrLitFurnaceBlock("minecraft:lit_furnace"));
  EXPECT_EQ(commandBlockKinds().at("minecraft:repeating_command_block"), 1);
}

TEST(BlockEntityKinds, ErrorKeys) {
  // The families here are finer or coarser than the kinds. A copper chest has its own key although
  // its kind is `chest`, and a bell, which has a kind, gets the same general key as stone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"minecraft:undyed_shulker_box", "worldError.bedrock.shulkerData"},
      {"minecraft:red_shulker_box", "worldError.bedrock.shulkerData"},
      {"minecraft:exposed_copper_chest", "worldError.bedrock.copperChestData"},
      {"minecraft:trapped_chest", "worldError.bedrock.chestData"},
      {"minecraft:pale_oak_shelf", "worldError.bedrock.shelfData"},
      {"minecraft:spawner", "worldError.bedrock.spawnerData"},
      {"minecraft:command_block", "worldError.bedrock.commandSettings"},
      {"minecraft:sticky_piston", "worldError.bedrock.pistonArm"},
      {"minecraft:lit_blast_furnace", "worldError.bedrock.furnaceData"},
      {"minecraft:dropper", "worldError.bedrock.dispenserInventory"},
      {"minecraft:soul_campfire", "worldError.bedrock.campfireData"},
      {"minecraft:chiseled_bookshelf", "worldError.bedrock.bookshelfData"},
      {"minecraft:bell", "worldError.export.entity"},
      {"minecraft:stone", "worldError.export.entity"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(blockEntityErrorKey(name), key) << name;
}

TEST(BlockEntityKinds, InventoryMarker) {
  // The text is normalised even when the contents are known: the first row only has its keys
  // sorted. Removing the last property takes the brackets away too, and a bare "jukebox" gains its
  // namespace.
  const std::pair<std::pair<std::string_view, bool>, std::string_view> cases[] = {
      {{"minecraft:crafter[triggered_bit=false,orientation=north_up]", true},
       "minecraft:crafter[orientation=north_up,triggered_bit=false]"},
      {{"minecraft:crafter[orientation=north_up]", false},
       "minecraft:crafter[orientation=north_up,preview_bedrock_inventory_unknown=true]"},
      {{"minecraft:lectern[preview_bedrock_inventory_unknown=true]", true}, "minecraft:lectern"},
      {{"jukebox", false}, "minecraft:jukebox[preview_bedrock_inventory_unknown=true]"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(previewInventoryUnknown(input.first, input.second), expected) << input.first;
  }
}

}  // namespace
}  // namespace Tessaria
