/*
 * Tests the reproducibility check by feeding it built defaults and altered copies of them. One
 * test sweeps the block kinds, one runs a table of altered compounds against single rules, and one
 * covers the slot list helper directly. The sweep and the table take their block states from the
 * shared state map through passingState, and are skipped when that map is not there.
 */
#include "blockentities/bedrock_reproducibility.hpp"

#include <gtest/gtest.h>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/blockentities_test_support.hpp"
#include "core/bedrock_state_keys.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::withEntry;
using Kind = BedrockEntityBlockKind;

// A state of the block that the state check passes, from the states table; empty when none.
std::string passingState(std::string_view name) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  if (map == nullptr) return {};
  const auto variants = map->variants.find(name);
  if (variants == map->variants.end()) return {};
  // The first variant that passes is taken, so the result follows the order of the table. An
  // unknown name and a block whose variants all fail both give an empty string, which the sweep
  // skips and the table reports as a failure.
  for (const BlockID& state : variants->second) {
    if (bedrockStateProperties(state.raw())) return state.raw();
  }
  return {};
}

// Builds the smallest slot the check accepts, with just Name and Count.
JavaNBT slot(TestingSupport::Entries extra = {}) {
  JavaNBTCompound compound =
      compoundOf({{"Name", JavaNBT::ofString("")}, {"Count", JavaNBT::ofByte(0)}});
  // Extras are set last, so they can replace a base entry as well as add one: passing Count as an
  // int 0 turns the slot into one with the wrong tag.
  for (const auto& [key, value] : extra) compound.set(key, value);
  return JavaNBT::ofCompound(std::move(compound));
}

// The list holds copies of one slot, so a defect put into that slot appears in every element.
JavaNBT slots(std::size_t count, const JavaNBT& each) {
  return JavaNBT::ofList(NBTTag::compound, std::vector<JavaNBT>(count, each));
}

// One stone is enough to make the list non-empty, which is what the generic item rule refuses.
JavaNBT oneItem() {
  return JavaNBT::ofList(NBTTag::compound,
                         {compoundValue({{"Name", JavaNBT::ofString("minecraft:stone")},
                                         {"Count", JavaNBT::ofByte(1)}})});
}

TEST(BedrockReproducibility, EveryDefaultCompoundWithAPassingStateIsReproducible) {
  if (BedrockStateMap::shared() == nullptr) GTEST_SKIP() << "no state map";
  std::size_t checked = 0;
  for (const Kind kind : allBedrockEntityBlockKinds()) {
    const std::string state = passingState(rawValue(kind));
    if (state.empty()) continue;  // the state check refuses the block itself (sculk, bells, ...)
    BedrockBlockEntityOptions options;
    // The check derives the ominous option from the state, so the compound must be built from the
    // same state or an ominous variant would not match its own default.
    options.ominous = blockStateValue("ominous", state) == "true";
    // A position away from the origin, with a negative y, shows that the coordinates are taken
    // from the compound and not compared with fixed ones.
    const JavaNBTCompound compound = bedrockBlockEntityCompound(kind, {4, -2, 9}, options);
    EXPECT_TRUE(isReproducibleBedrockBlockEntity(compound, state)) << state;
    // One foreign key must be enough to refuse any kind, whichever rule set it goes through.
    EXPECT_FALSE(isReproducibleBedrockBlockEntity(
        withEntry(compound, "CustomName", JavaNBT::ofString("x")), state))
        << state;
    ++checked;
  }
  // Kinds without a passing state are skipped above, so this floor stops the test from succeeding
  // after checking few kinds or none.
  EXPECT_GE(checked, 25U);
}

TEST(BedrockReproducibility, GenericRuleRows) {
  if (BedrockStateMap::shared() == nullptr) GTEST_SKIP() << "no state map";
  const std::string chestState = passingState("minecraft:chest");
  // The chest is written out key by key, so its rows do not depend on the default builder as the
  // compounds below do.
  const JavaNBTCompound chest = compoundOf({{"id", JavaNBT::ofString("Chest")},
                                            {"x", JavaNBT::ofInt(1)},
                                            {"y", JavaNBT::ofInt(2)},
                                            {"z", JavaNBT::ofInt(3)},
                                            {"Items", JavaNBT::ofList(NBTTag::compound, {})},
                                            {"Findable", JavaNBT::ofByte(0)},
                                            {"isMovable", JavaNBT::ofByte(1)}});
  const std::string hopperState = passingState("minecraft:hopper");
  // The remaining compounds start as built defaults, so a row that alters one key can only change
  // the answer through that key.
  const JavaNBTCompound hopper = bedrockBlockEntityCompound(Kind::hopper, {0, 0, 0});
  const std::string bookshelfState = passingState("minecraft:chiseled_bookshelf");
  const JavaNBTCompound bookshelf = bedrockBlockEntityCompound(Kind::chiseledBookshelf, {0, 0, 0});
  const std::string shelfState = passingState("minecraft:oak_shelf");
  const JavaNBTCompound shelf = bedrockBlockEntityCompound(Kind::shelf, {0, 0, 0});
  const std::string sandState = passingState("minecraft:suspicious_sand");
  const JavaNBTCompound sand = bedrockBlockEntityCompound(Kind::suspiciousSand, {0, 0, 0});
  const std::string jigsawState = passingState("minecraft:jigsaw");
  const JavaNBTCompound jigsaw = bedrockBlockEntityCompound(Kind::jigsaw, {0, 0, 0});
  const std::string lecternState = passingState("minecraft:lectern");
  const JavaNBTCompound lectern = bedrockBlockEntityCompound(Kind::lectern, {0, 0, 0});
  const std::string potState = passingState("minecraft:decorated_pot");
  const JavaNBTCompound pot = bedrockBlockEntityCompound(Kind::decoratedPot, {0, 0, 0});
  const std::string pistonState = passingState("minecraft:sticky_piston");
  const JavaNBTCompound piston = bedrockBlockEntityCompound(Kind::stickyPiston, {0, 0, 0});
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::string block;
    bool reproducible;
  };
  // Passing nullopt to withEntry removes the key. Many rows come in pairs around a limit:
  // bookshelf slot 6 passes and 7 fails, three shelf slots pass and four fail. Others keep the
  // number and change only the tag, as with isMovable as int 1 or the cooldown as short 0. The
  // last rows cover a sign, a banner and a good chest compound under a refused state.
  const Case cases[] = {
      {"an empty chest", chest, chestState, true},
      {"a chest without Items", withEntry(chest, "Items", std::nullopt), chestState, false},
      {"a chest with an item", withEntry(chest, "Items", oneItem()), chestState, false},
      {"isMovable byte 0", withEntry(chest, "isMovable", JavaNBT::ofByte(0)), chestState, false},
      {"isMovable int 1", withEntry(chest, "isMovable", JavaNBT::ofInt(1)), chestState, false},
      {"BlockEntityVersion int 1", withEntry(chest, "BlockEntityVersion", JavaNBT::ofInt(1)),
       chestState, false},
      {"BlockEntityVersion int 0", withEntry(chest, "BlockEntityVersion", JavaNBT::ofInt(0)),
       chestState, true},
      {"a found chest", withEntry(chest, "Findable", JavaNBT::ofByte(1)), chestState, false},
      {"a hopper cooling -1", withEntry(hopper, "TransferCooldown", JavaNBT::ofInt(-1)),
       hopperState, true},
      {"a hopper cooling 1", withEntry(hopper, "TransferCooldown", JavaNBT::ofInt(1)), hopperState,
       false},
      {"a hopper cooling short 0", withEntry(hopper, "TransferCooldown", JavaNBT::ofShort(0)),
       hopperState, false},
      {"a bookshelf slot 6", withEntry(bookshelf, "LastInteractedSlot", JavaNBT::ofInt(6)),
       bookshelfState, true},
      {"a bookshelf slot 7", withEntry(bookshelf, "LastInteractedSlot", JavaNBT::ofInt(7)),
       bookshelfState, false},
      {"a bookshelf slot -2", withEntry(bookshelf, "LastInteractedSlot", JavaNBT::ofInt(-2)),
       bookshelfState, false},
      {"a bookshelf without Items", withEntry(bookshelf, "Items", std::nullopt), bookshelfState,
       true},
      {"a bookshelf of six empty slots", withEntry(bookshelf, "Items", slots(6, slot())),
       bookshelfState, true},
      {"a shelf with an empty list",
       withEntry(shelf, "Items", JavaNBT::ofList(NBTTag::compound, {})), shelfState, false},
      {"a shelf of three empty slots", withEntry(shelf, "Items", slots(3, slot())), shelfState,
       true},
      {"a shelf of four empty slots", withEntry(shelf, "Items", slots(4, slot())), shelfState,
       false},
      {"a shelf slot with Damage byte 0",
       withEntry(shelf, "Items", slots(3, slot({{"Damage", JavaNBT::ofByte(0)}}))), shelfState,
       true},
      {"a shelf slot with a name",
       withEntry(shelf, "Items", slots(3, slot({{"Name", JavaNBT::ofString("x")}}))), shelfState,
       false},
      {"a pot item with Damage byte 0",
       withEntry(pot, "item", slot({{"Damage", JavaNBT::ofByte(0)}})), potState, false},
      {"a pot item with Damage short 0",
       withEntry(pot, "item", slot({{"Damage", JavaNBT::ofShort(0)}})), potState, true},
      {"a lectern with a book", withEntry(lectern, "book", compoundValue({})), lecternState, false},
      {"a jigsaw without a joint", withEntry(jigsaw, "joint", std::nullopt), jigsawState, false},
      {"a jigsaw joint as an int", withEntry(jigsaw, "joint", JavaNBT::ofInt(0)), jigsawState,
       false},
      {"suspicious sand of gravel type",
       withEntry(sand, "type", JavaNBT::ofString("minecraft:suspicious_gravel")), sandState, false},
      {"suspicious sand brushed once", withEntry(sand, "brush_count", JavaNBT::ofInt(1)), sandState,
       false},
      {"suspicious sand with Items",
       withEntry(sand, "Items", JavaNBT::ofList(NBTTag::compound, {})), sandState, false},
      {"piston lists of end",
       withEntry(withEntry(piston, "AttachedBlocks", JavaNBT::ofList(NBTTag::end, {})),
                 "BreakBlocks", JavaNBT::ofList(NBTTag::end, {})),
       pistonState, true},
      {"a piston with an attached block",
       withEntry(piston, "AttachedBlocks", JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1)})),
       pistonState, false},
      {"a sign", compoundOf({{"id", JavaNBT::ofString("Sign")}}),
       "minecraft:wall_sign[facing_direction=2]", false},
      {"a banner", compoundOf({{"id", JavaNBT::ofString("Banner")}}), "minecraft:standing_banner",
       false},
      {"a chest state that fails the check", chest, "minecraft:chest[facing_direction=2]", false},
  };
  for (const Case& c : cases) {
    // A row without a state stops the test, because a row expecting false could otherwise pass
    // without ever reaching the rule it names.
    ASSERT_FALSE(c.block.empty()) << c.what;
    EXPECT_EQ(isReproducibleBedrockBlockEntity(c.compound, c.block), c.reproducible) << c.what;
  }
  // The extended default is what an extended piston must match.
  BedrockBlockEntityOptions extended;
  // The block state is the same in both checks below, so only the flag decides: the extended
  // compound matches with true and is refused with false.
  extended.pistonExtended = true;
  const JavaNBTCompound arm = bedrockBlockEntityCompound(Kind::stickyPiston, {0, 0, 0}, extended);
  EXPECT_TRUE(isReproducibleBedrockBlockEntity(arm, pistonState, true));
  EXPECT_FALSE(isReproducibleBedrockBlockEntity(arm, pistonState, false));
}

TEST(BedrockReproducibility, EmptyItemSlotLists) {
  // Zero slots is a valid count, and an empty list passes it if its element type is compound. The
  // next line has the same size and fails on the element type alone.
  EXPECT_TRUE(isEmptyItemSlotList(JavaNBT::ofList(NBTTag::compound, {}), 0));
  EXPECT_FALSE(isEmptyItemSlotList(JavaNBT::ofList(NBTTag::end, {}), 0));
  // The optional pickup flag may be present as byte 0, while byte 1 in the next line makes the
  // whole list fail.
  EXPECT_TRUE(isEmptyItemSlotList(slots(2, slot({{"WasPickedUp", JavaNBT::ofByte(0)}})), 2));
  EXPECT_FALSE(isEmptyItemSlotList(slots(2, slot({{"WasPickedUp", JavaNBT::ofByte(1)}})), 2));
  // Count has the right number but the wrong tag: an int 0 yields no byte value, so the slot is
  // not empty by the rule.
  EXPECT_FALSE(isEmptyItemSlotList(slots(2, slot({{"Count", JavaNBT::ofInt(0)}})), 2));
  // A value that is no list is refused rather than treated as a list of zero slots.
  EXPECT_FALSE(isEmptyItemSlotList(JavaNBT::ofInt(0), 0));
}

}  // namespace
}  // namespace Tessaria
