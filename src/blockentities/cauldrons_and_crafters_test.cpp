/*
 * Tests the preview and reading functions of cauldrons, crafters, bookshelves, lecterns and
 * jukeboxes, and the sculk block checks. They work on literal states and on small compounds built
 * by the shared helpers; javaEntity encodes Java compounds to bytes, so the functions have to
 * decode them as they would a stored record. Accepted input is compared with the exact result, and
 * refused input goes through refusesWith, which also checks the error key. Records take the
 * current registry's data version by default, so the crafter and bookshelf tests need that
 * registry to be loaded.
 */
#include "blockentities/cauldrons_and_crafters.hpp"

#include <gtest/gtest.h>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/sculk_blocks.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::javaEntity;
using TestingSupport::refusesWith;
using TestingSupport::withEntry;

TEST(Cauldrons, PreviewBlocks) {
  // Each row pairs a state and the reproducible flag with the expected preview, where nullopt
  // means no preview. Powder snow at fill 4 becomes level 2; water at fill 0 falls back to the
  // plain cauldron but keeps its liquid; lava has no level, and its fill +3 is written as 3. The
  // last row fails on the name alone, as its liquid and fill are valid.
  const std::pair<std::pair<const char*, bool>, std::optional<std::string>> cases[] = {
      {{"minecraft:cauldron[cauldron_liquid=water,fill_level=6]", true},
       "minecraft:water_cauldron[level=3,preview_bedrock_cauldron_fill=6,"
       "preview_bedrock_cauldron_liquid=water]"},
      {{"minecraft:cauldron[cauldron_liquid=powder_snow,fill_level=4]", false},
       "minecraft:powder_snow_cauldron[level=2,preview_bedrock_cauldron_fill=4,"
       "preview_bedrock_cauldron_liquid=powder_snow,preview_bedrock_cauldron_unknown=true]"},
      {{"minecraft:cauldron[cauldron_liquid=water,fill_level=0]", true},
       "minecraft:cauldron[preview_bedrock_cauldron_fill=0,preview_bedrock_cauldron_liquid=water]"},
      {{"minecraft:cauldron[cauldron_liquid=lava,fill_level=+3]", true},
       "minecraft:lava_cauldron[preview_bedrock_cauldron_fill=3,"
       "preview_bedrock_cauldron_liquid=lava]"},
      {{"minecraft:cauldron[cauldron_liquid=water,fill_level=7]", true}, std::nullopt},
      {{"minecraft:cauldron[cauldron_liquid=milk,fill_level=1]", true}, std::nullopt},
      {{"minecraft:cauldron[fill_level=1]", true}, std::nullopt},
      {{"minecraft:water_cauldron[cauldron_liquid=water,fill_level=1]", true}, std::nullopt},
  };
  for (const auto& [input, preview] : cases) {
    EXPECT_EQ(previewCauldronBlock(input.first, input.second), preview) << input.first;
  }
}

TEST(Cauldrons, BedrockState) {
  using Entry = BedrockStateMap::Entry;
  // Fill 5 is absent here, which a refused row below depends on.
  const BedrockTextMap<std::vector<BlockID>> variants{
      {"minecraft:cauldron",
       {BlockID("minecraft:cauldron[cauldron_liquid=water,fill_level=0]"),
        BlockID("minecraft:cauldron[cauldron_liquid=water,fill_level=4]"),
        BlockID("minecraft:cauldron[cauldron_liquid=water,fill_level=6]")}}};
  // The middle flag is true in the forward entries and false in an entry built from carried
  // contents, so comparing whole entries shows which path was taken.
  const Entry plain{BlockID("minecraft:cauldron[cauldron_liquid=water,fill_level=6]"), false, true,
                    true};
  const BedrockTextMap<Entry> forward{
      {"minecraft:water_cauldron[level=3]", plain},
      {"minecraft:water_cauldron[level=2]",
       {BlockID("minecraft:cauldron[cauldron_liquid=water,fill_level=4]"), false, true, true}},
      {"minecraft:stone", {BlockID("minecraft:stone"), false, true, true}}};

  EXPECT_EQ(bedrockCauldronState("minecraft:water_cauldron[level=3]",
                                 "minecraft:water_cauldron[level=3]", variants, forward),
            plain);
  EXPECT_EQ(bedrockCauldronState("minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=4,"
                                 "preview_bedrock_cauldron_liquid=water]",
                                 "minecraft:water_cauldron[level=2]", variants, forward),
            (Entry{BlockID("minecraft:cauldron[cauldron_liquid=water,fill_level=4]"), false, false,
                   true}));

  constexpr std::string_view signTextKey = "worldError.bedrock.cauldron";
  // Each row breaks one rule and keeps the others. The first carries a fill without a liquid, the
  // second is marked unknown though its Java state has an entry. Fill 4 is a listed variant, so
  // only the read-back level refuses it; fill 5 would give the right level 2, so only the variant
  // list does. Stone has a forward entry that is no cauldron, and level 1 has no entry at all.
  const std::pair<const char*, const char*> refused[] = {
      {"minecraft:water_cauldron[level=3,preview_bedrock_cauldron_fill=6]",
       "minecraft:water_cauldron[level=3]"},
      {"minecraft:water_cauldron[level=3,preview_bedrock_cauldron_unknown=true]",
       "minecraft:water_cauldron[level=3]"},
      // Fill 4 reads back as level 2, not the Java state's level 3.
      {"minecraft:water_cauldron[level=3,preview_bedrock_cauldron_fill=4,"
       "preview_bedrock_cauldron_liquid=water]",
       "minecraft:water_cauldron[level=3]"},
      // Not a variant of the Bedrock cauldron.
      {"minecraft:water_cauldron[level=2,preview_bedrock_cauldron_fill=5,"
       "preview_bedrock_cauldron_liquid=water]",
       "minecraft:water_cauldron[level=2]"},
      {"minecraft:stone", "minecraft:stone"},
      {"minecraft:water_cauldron[level=1]", "minecraft:water_cauldron[level=1]"},
  };
  for (const auto& [application, java] : refused) {
    EXPECT_TRUE(refusesWith([&] { bedrockCauldronState(application, java, variants, forward); },
                            signTextKey))
        << application;
  }
}

TEST(Cauldrons, DefaultCompound) {
  // The smallest default compound: the id, an int position and both potion entries as the short
  // -1. The checks below that alter it each change one entry of a copy.
  const JavaNBTCompound plain = compoundOf({{"id", JavaNBT::ofString("Cauldron")},
                                            {"x", JavaNBT::ofInt(0)},
                                            {"y", JavaNBT::ofInt(0)},
                                            {"z", JavaNBT::ofInt(0)},
                                            {"PotionId", JavaNBT::ofShort(-1)},
                                            {"PotionType", JavaNBT::ofShort(-1)}});
  EXPECT_TRUE(isDefaultCauldronCompound(plain));
  // An empty list counts as no items even with the end tag as its element type.
  EXPECT_TRUE(
      isDefaultCauldronCompound(withEntry(plain, "Items", JavaNBT::ofList(NBTTag::end, {}))));
  EXPECT_TRUE(isDefaultCauldronCompound(withEntry(plain, "isMovable", JavaNBT::ofByte(1))));
  // The value is right but the tag is not: the potion entries have to be shorts.
  EXPECT_FALSE(isDefaultCauldronCompound(withEntry(plain, "PotionId", JavaNBT::ofInt(-1))));
  // One empty compound in the list still counts as an entry, so the list is not empty.
  EXPECT_FALSE(isDefaultCauldronCompound(
      withEntry(plain, "Items", JavaNBT::ofList(NBTTag::compound, {compoundValue({})}))));
  EXPECT_FALSE(isDefaultCauldronCompound(withEntry(plain, "CustomColor", JavaNBT::ofInt(0))));
  // The key is allowed, but only with the value 0.
  EXPECT_FALSE(
      isDefaultCauldronCompound(withEntry(plain, "BlockEntityVersion", JavaNBT::ofInt(2))));
}

// Entries in extra are set over the base, so a row can also replace the id or a coordinate.
JavaNBTCompound javaCrafter(TestingSupport::Entries extra) {
  return TestingSupport::javaEntityCompound("minecraft:crafter", extra);
}

TEST(Crafters, Mask) {
  constexpr std::string_view signTextKey = "worldError.bedrock.crafterData";
  const std::string crafter = "minecraft:crafter[crafting=false,triggered=false]";
  // The lowest and highest slot: bits 0 and 8 give 1 + 256 = 257.
  const JavaNBT corners = JavaNBT::ofIntArray({0, 8});

  EXPECT_EQ(bedrockCrafterMask(crafter, std::nullopt), 0);
  EXPECT_EQ(bedrockCrafterMask(crafter, javaEntity(javaCrafter({{"disabled_slots", corners}}))),
            257);
  EXPECT_EQ(bedrockCrafterMask("minecraft:crafter[preview_bedrock_crafter_disabled_slots=257]",
                               javaEntity(javaCrafter({{"disabled_slots", corners}}))),
            257);
  // The highest mask, all nine bits, with a sign that the decimal reader accepts.
  EXPECT_EQ(bedrockCrafterMask("minecraft:crafter[preview_bedrock_crafter_disabled_slots=+511]",
                               std::nullopt),
            511);
  EXPECT_EQ(bedrockCrafterMask("minecraft:crafter[triggered=true]",
                               javaEntity(javaCrafter({{"triggered", JavaNBT::ofInt(1)}}))),
            0);
  // Empty items, empty components and zero remaining ticks are what an idle crafter may carry; the
  // default JavaNBT passes as an empty compound.
  EXPECT_EQ(
      bedrockCrafterMask(
          crafter, javaEntity(javaCrafter({{"Items", JavaNBT::ofList(NBTTag::end, {})},
                                           {"components", JavaNBT()},
                                           {"crafting_ticks_remaining", JavaNBT::ofInt(0)}}))),
      0);

  struct Case {
    const char* what;
    std::string state;
    std::optional<MinecraftBlockEntityData> entity;
  };
  // Each row has one reason to be refused. Slot 9 is one past the end, the empty int list has the
  // wrong tag although it names no slot, and the preview mask 256 lacks bit 0 of the entity's 257.
  // A triggered mismatch is tried in both directions. The rows without an entity show that the
  // property is checked by itself, and the last row passes data version 1 in place of the
  // registry's.
  const Case refused[] = {
      {"slot 9", crafter, javaEntity(javaCrafter({{"disabled_slots", JavaNBT::ofIntArray({9})}}))},
      {"a slot twice", crafter,
       javaEntity(javaCrafter({{"disabled_slots", JavaNBT::ofIntArray({1, 1})}}))},
      {"slots as a list", crafter,
       javaEntity(javaCrafter({{"disabled_slots", JavaNBT::ofList(NBTTag::int_, {})}}))},
      {"a preview mask that differs",
       "minecraft:crafter[preview_bedrock_crafter_disabled_slots=256]",
       javaEntity(javaCrafter({{"disabled_slots", corners}}))},
      {"a preview mask above 511", "minecraft:crafter[preview_bedrock_crafter_disabled_slots=512]",
       std::nullopt},
      {"a negative preview mask", "minecraft:crafter[preview_bedrock_crafter_disabled_slots=-1]",
       std::nullopt},
      {"busy", crafter, javaEntity(javaCrafter({{"crafting_ticks_remaining", JavaNBT::ofInt(3)}}))},
      {"triggered without the state", crafter,
       javaEntity(javaCrafter({{"triggered", JavaNBT::ofInt(1)}}))},
      {"the state triggered without the entity", "minecraft:crafter[triggered=true]",
       javaEntity(javaCrafter({}))},
      {"crafting", "minecraft:crafter[crafting=true]", javaEntity(javaCrafter({}))},
      {"an item", crafter,
       javaEntity(javaCrafter(
           {{"Items",
             JavaNBT::ofList(NBTTag::compound,
                             {compoundValue({{"id", JavaNBT::ofString("minecraft:dirt")}})})}}))},
      {"a custom name", crafter,
       javaEntity(javaCrafter({{"CustomName", JavaNBT::ofString("\"x\"")}}))},
      {"another id", crafter,
       javaEntity(javaCrafter({{"id", JavaNBT::ofString("minecraft:dropper")}}))},
      {"another data version", crafter, javaEntity(javaCrafter({}), 1)},
  };
  for (const Case& c : refused) {
    EXPECT_TRUE(refusesWith([&] { bedrockCrafterMask(c.state, c.entity); }, signTextKey)) << c.what;
  }
}

TEST(Crafters, CompoundAndPreview) {
  const auto compound = [](JavaNBT mask) {
    return compoundOf({{"id", JavaNBT::ofString("Crafter")}, {"disabled_slots", std::move(mask)}});
  };
  EXPECT_EQ(crafterMaskFromCompound(compound(JavaNBT::ofShort(257))), 257);
  EXPECT_FALSE(crafterMaskFromCompound(compound(JavaNBT::ofShort(512))));
  EXPECT_FALSE(crafterMaskFromCompound(compound(JavaNBT::ofShort(-1))));
  // In range, but an int where the entry has to be a short.
  EXPECT_FALSE(crafterMaskFromCompound(compound(JavaNBT::ofInt(3))));

  EXPECT_EQ(previewCrafterBlock("minecraft:crafter[orientation=up_east]", 257, false),
            "minecraft:crafter[orientation=up_east,preview_bedrock_crafter_disabled_slots=257,"
            "preview_bedrock_inventory_unknown=true]");
  // A reproducible preview removes a marker already present, and mask 0 writes no property, so
  // only the name is left.
  EXPECT_EQ(
      previewCrafterBlock("minecraft:crafter[preview_bedrock_inventory_unknown=true]", 0, true),
      "minecraft:crafter");
}

TEST(ChiseledBookshelves, LastInteractedSlot) {
  constexpr std::string_view signTextKey = "worldError.bedrock.bookshelfData";
  const auto shelf = [](std::string_view slot) {
    return "minecraft:chiseled_bookshelf[preview_bedrock_last_interacted_slot=" +
           std::string(slot) + "]";
  };
  const JavaNBTCompound entity =
      compoundOf({{"id", JavaNBT::ofString("minecraft:chiseled_bookshelf")},
                  {"x", JavaNBT::ofInt(0)},
                  {"y", JavaNBT::ofInt(0)},
                  {"z", JavaNBT::ofInt(0)},
                  {"last_interacted_slot", JavaNBT::ofInt(-1)}});
  // Differs from the accepted entity only in the slot, so the refusal below rests on that entry.
  JavaNBTCompound used = entity;
  used.set("last_interacted_slot", JavaNBT::ofInt(2));

  EXPECT_EQ(bedrockBookshelfSlot(shelf("-1"), std::nullopt), -1);
  EXPECT_EQ(bedrockBookshelfSlot(shelf("6"), javaEntity(entity)), 6);
  // An entity at -1 gives no slot by itself: without the property the result is empty, not -1.
  EXPECT_EQ(bedrockBookshelfSlot("minecraft:chiseled_bookshelf", javaEntity(entity)), std::nullopt);
  // The block name is checked first, so slot 9 on a lectern is ignored and not refused.
  EXPECT_EQ(bedrockBookshelfSlot("minecraft:lectern[preview_bedrock_last_interacted_slot=9]",
                                 std::nullopt),
            std::nullopt);
  EXPECT_TRUE(refusesWith([&] { bedrockBookshelfSlot(shelf("7"), std::nullopt); }, signTextKey));
  EXPECT_TRUE(refusesWith([&] { bedrockBookshelfSlot(shelf("two"), std::nullopt); }, signTextKey));
  EXPECT_TRUE(
      refusesWith([&] { bedrockBookshelfSlot("minecraft:chiseled_bookshelf", javaEntity(used)); },
                  signTextKey));
}

TEST(LecternsAndJukeboxes, PreviewBlocks) {
  EXPECT_EQ(previewLecternBlock("lectern[facing=south,has_book=false]", true, false),
            "minecraft:lectern[facing=south,has_book=true,preview_bedrock_inventory_unknown=true]");
  EXPECT_EQ(
      previewLecternBlock("minecraft:lectern[preview_bedrock_inventory_unknown=true]", false, true),
      "minecraft:lectern[has_book=false]");
  EXPECT_EQ(previewJukeboxBlock(),
            "minecraft:jukebox[has_record=true,preview_bedrock_inventory_unknown=true]");
}

TEST(SculkBlocks, RestingStatesAndDefaults) {
  // A resting state has to name its properties: a catalyst without bloom is not resting, and plain
  // sculk fails although its bloom is false, as the block is not one of the group. A power of 1
  // fails even in the inactive phase.
  const std::pair<const char*, bool> states[] = {
      {"minecraft:sculk_sensor[power=0,sculk_sensor_phase=inactive]", true},
      {"minecraft:sculk_sensor[power=1,sculk_sensor_phase=inactive]", false},
      {"minecraft:calibrated_sculk_sensor[power=0,sculk_sensor_phase=cooldown]", false},
      {"minecraft:sculk_catalyst[bloom=false]", true},
      {"minecraft:sculk_catalyst", false},
      {"minecraft:sculk_shrieker[shrieking=false]", true},
      {"minecraft:sculk[bloom=false]", false},
  };
  for (const auto& [state, resting] : states)
    EXPECT_EQ(isRestingSculkState(state), resting) << state;

  const auto at = [](std::initializer_list<std::pair<std::string_view, JavaNBT>> entries) {
    JavaNBTCompound compound =
        compoundOf({{"x", JavaNBT::ofInt(0)}, {"y", JavaNBT::ofInt(0)}, {"z", JavaNBT::ofInt(0)}});
    for (const auto& [key, value] : entries) compound.set(key, value);
    return compound;
  };
  const JavaNBT listener = compoundValue({{"selector", JavaNBT()}});
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    const char* state;
    bool isDefault;
  };
  // The id has to fit the block, so the calibrated id fails on a plain sensor. A listener with an
  // empty selector is accepted for a sensor but not for a catalyst, whose own list, cursors, may
  // be present when empty. A second entry in the listener, event, makes it non-default. The state
  // needs no properties for this check.
  const Case cases[] = {
      {"sensor with an empty selector",
       at({{"id", JavaNBT::ofString("SculkSensor")}, {"VibrationListener", listener}}),
       "minecraft:sculk_sensor[powered_bit=false]", true},
      {"bare sensor", at({{"id", JavaNBT::ofString("SculkSensor")}}), "minecraft:sculk_sensor",
       true},
      {"sensor with a pending vibration",
       at({{"id", JavaNBT::ofString("SculkSensor")},
           {"VibrationListener",
            compoundValue({{"selector", JavaNBT()}, {"event", JavaNBT::ofInt(1)}})}}),
       "minecraft:sculk_sensor", false},
      {"catalyst with a listener",
       at({{"id", JavaNBT::ofString("SculkCatalyst")}, {"VibrationListener", listener}}),
       "minecraft:sculk_catalyst", false},
      {"catalyst with an untyped empty cursor list",
       at({{"id", JavaNBT::ofString("SculkCatalyst")},
           {"cursors", JavaNBT::ofList(NBTTag::end, {})}}),
       "minecraft:sculk_catalyst", true},
      {"the calibrated id on a plain sensor",
       at({{"id", JavaNBT::ofString("CalibratedSculkSensor")}}), "minecraft:sculk_sensor", false},
      {"not a sculk block", at({{"id", JavaNBT::ofString("SculkSensor")}}), "minecraft:stone",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDefaultSculkSensorCompound(c.compound, c.state), c.isDefault) << c.what;
  }
  EXPECT_EQ(previewSensorBlock("minecraft:sculk_shrieker[can_summon=true]", false),
            "minecraft:sculk_shrieker[can_summon=true,preview_bedrock_sensor_unknown=true]");
  EXPECT_TRUE(isSculkBlock("minecraft:sculk_catalyst"));
  // The catalyst is in the sculk group but not among the sensors, so the two checks are not
  // interchangeable.
  EXPECT_FALSE(isSculkSensorBlock("minecraft:sculk_catalyst"));
}

}  // namespace
}  // namespace Tessaria
