/*
 * Checks that an enchanting table's rotation and an ender chest keep their value through four
 * forms: Java block states with an optional entity, Bedrock compounds, preview states and stored
 * JSON. The tests build a value, write it in one form and read it back, then change one detail at
 * a time to find where reading stops. Failure looks different in each direction: fromJava and
 * blockEntityCompound refuse with a localized key, fromBedrockCompound returns an empty optional,
 * and the JSON reader throws decoding errors.
 */
#include "blockentities/enchanting_actors.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/family_json.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::javaEntity;
using TestingSupport::javaEntityCompound;
using TestingSupport::refusesWith;
using Actor = BedrockEnchantingActor;

// The key that every refusesWith check in these tests expects, whichever detail caused the
// refusal.
constexpr std::string_view signTextKey = "worldError.bedrock.enchantingActor";
constexpr std::string_view enchantingTableName = "minecraft:enchanting_table";
constexpr std::string_view enderChestName = "minecraft:ender_chest";

TEST(EnchantingActors, FromJava) {
  struct Case {
    std::string state;
    std::optional<MinecraftBlockEntityData> entity;
    // Empty where fromJava must refuse the row, otherwise the exact value it must return.
    std::optional<Actor> actor;
  };
  // A bare table means rotation 0.0, and exponents are read, so "1e2" gives 100. "1e99" is a valid
  // number but beyond the range of a float (about 3.4e38), so it is refused like "inf" and "nan".
  // A preview property that does not belong to the block is refused even when its value is
  // "false". An entity must carry the id of its block, and an extra entry such as "CustomName" is
  // refused, not dropped.
  const Case cases[] = {
      {std::string(enchantingTableName), std::nullopt, Actor::table(0.0F)},
      {std::string(enderChestName), std::nullopt, Actor::chest()},
      {"minecraft:chest", std::nullopt, std::nullopt},
      {"minecraft:ender_chest[preview_bedrock_book_rotation=1.0]", std::nullopt, std::nullopt},
      {"minecraft:enchanting_table[preview_bedrock_book_rotation=22.5]", std::nullopt,
       Actor::table(22.5F)},
      {"minecraft:enchanting_table[preview_bedrock_book_rotation=1e2]", std::nullopt,
       Actor::table(100.0F)},
      {"minecraft:enchanting_table[preview_bedrock_book_rotation=inf]", std::nullopt, std::nullopt},
      {"minecraft:enchanting_table[preview_bedrock_book_rotation=nan]", std::nullopt, std::nullopt},
      {"minecraft:enchanting_table[preview_bedrock_book_rotation=22.5.1]", std::nullopt,
       std::nullopt},
      {"minecraft:enchanting_table[preview_bedrock_book_rotation=1e99]", std::nullopt,
       std::nullopt},
      {"minecraft:enchanting_table[preview_bedrock_water=false]", std::nullopt, std::nullopt},
      {"minecraft:enchanting_table[preview_bedrock_enchanting_actor_unknown=true]", std::nullopt,
       std::nullopt},
      {std::string(enchantingTableName), javaEntity(javaEntityCompound(enchantingTableName)),
       Actor::table(0.0F)},
      {std::string(enchantingTableName),
       javaEntity(
           javaEntityCompound(enchantingTableName, {{"CustomName", JavaNBT::ofString("x")}})),
       std::nullopt},
      {std::string(enchantingTableName), javaEntity(javaEntityCompound(enderChestName)),
       std::nullopt},
      {std::string(enderChestName), javaEntity(javaEntityCompound(enderChestName), 1),
       std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.actor) {
      EXPECT_EQ(Actor::fromJava(c.state, c.entity), *c.actor) << c.state;
    } else {
      EXPECT_TRUE(refusesWith([&] { Actor::fromJava(c.state, c.entity); }, signTextKey)) << c.state;
    }
  }
}

TEST(EnchantingActors, Compounds) {
  const JavaNBTCompound chest = Actor::chest().blockEntityCompound({1, 2, 3}, enderChestName);
  // The exact entry count makes the test fail when an entry is added or lost, even one not checked
  // by name here.
  EXPECT_EQ(chest.size(), 7U);
  EXPECT_EQ(chest.stringValue("id"), "EnderChest");
  EXPECT_EQ(chest.find("Findable")->byteValue(), 0);
  const JavaNBTCompound table =
      Actor::table(0.0F).blockEntityCompound({1, 2, 3}, enchantingTableName);
  EXPECT_EQ(table.size(), 6U);
  EXPECT_EQ(table.find("rott")->floatValue(), 0.0F);
  // The actor and the block must agree: a chest value is not written for a table block.
  EXPECT_TRUE(refusesWith(
      [] {
        Actor::chest().blockEntityCompound({0, 0, 0}, enchantingTableName);
      },
      signTextKey));
  // Building and writing share one lambda, so the check holds whichever of the two calls refuses
  // the infinite rotation.
  EXPECT_TRUE(refusesWith(
      [] {
        Actor::table(std::numeric_limits<float>::infinity())
            .blockEntityCompound({0, 0, 0}, enchantingTableName);
      },
      signTextKey));

  EXPECT_EQ(Actor::fromBedrockCompound(chest, enderChestName), Actor::chest());
  EXPECT_EQ(Actor::fromBedrockCompound(table, enchantingTableName), Actor::table(0.0F));
  // Takes the compound by value, so each check below changes one entry of a fresh copy and leaves
  // `chest` and `table` as they were written.
  const auto with = [](JavaNBTCompound compound, std::string_view key,
                       std::optional<JavaNBT> value) {
    return TestingSupport::withEntry(std::move(compound), key, std::move(value));
  };
  // A list with even one empty compound counts as contents and gives no value, while the empty
  // list a few lines down still reads as a chest.
  EXPECT_FALSE(Actor::fromBedrockCompound(
      with(chest, "Items", JavaNBT::ofList(NBTTag::compound, {JavaNBT::ofCompound({})})),
      enderChestName));
  EXPECT_FALSE(
      Actor::fromBedrockCompound(with(chest, "Findable", JavaNBT::ofByte(1)), enderChestName));
  EXPECT_EQ(Actor::fromBedrockCompound(with(chest, "Items", JavaNBT::ofList(NBTTag::end, {})),
                                       enderChestName),
            Actor::chest());
  EXPECT_FALSE(Actor::fromBedrockCompound(with(table, "rott", std::nullopt), enchantingTableName));
  // The number type matters as well as the value: a double is not accepted where the writer puts a
  // float.
  EXPECT_FALSE(
      Actor::fromBedrockCompound(with(table, "rott", JavaNBT::ofDouble(1)), enchantingTableName));
  EXPECT_FALSE(Actor::fromBedrockCompound(with(table, "BlockEntityVersion", JavaNBT::ofInt(1)),
                                          enchantingTableName));
  EXPECT_FALSE(Actor::fromBedrockCompound(table, enderChestName));
}

TEST(EnchantingActors, PreviewsAndStoredForm) {
  // The old "unknown" marker is replaced, not kept beside the rotation; fromJava would refuse a
  // state that still had it.
  EXPECT_EQ(previewEnchantingActorBlock(
                "minecraft:enchanting_table[preview_bedrock_enchanting_actor_unknown=true]",
                Actor::table(22.5F)),
            "minecraft:enchanting_table[preview_bedrock_book_rotation=22.5]");
  // Rotation 0 is written out in full, although a bare table would read back as the same value.
  EXPECT_EQ(previewEnchantingActorBlock(enchantingTableName, Actor::table(0.0F)),
            "minecraft:enchanting_table[preview_bedrock_book_rotation=0.0]");
  EXPECT_EQ(previewEnchantingActorBlock(enderChestName, std::nullopt),
            "minecraft:ender_chest[preview_bedrock_enchanting_actor_unknown=true]");
  // The preview text reads back as the same float.
  const float odd = 0.1F;
  // 0.1 has no exact binary form, so text cut to too few digits for some floats, or read at
  // another precision, is the risk this round trip guards against.
  const std::string preview = previewEnchantingActorBlock(enchantingTableName, Actor::table(odd));
  EXPECT_EQ(Actor::fromJava(preview, std::nullopt), Actor::table(odd));

  // Floats compare 0.0 and -0.0 as equal although their bits differ, so the hash has to treat them
  // alike too; otherwise equal actors could land in different buckets of an unordered container.
  EXPECT_EQ(Actor::table(0.0F), Actor::table(-0.0F));
  EXPECT_EQ(std::hash<Actor>{}(Actor::table(0.0F)), std::hash<Actor>{}(Actor::table(-0.0F)));
  // Equality follows float comparison, where NaN differs from itself.
  EXPECT_NE(Actor::table(std::numeric_limits<float>::quiet_NaN()),
            Actor::table(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_NE(Actor::chest(), Actor::table(0.0F));
  // 22.5 is exact both as a float and as a double, so the JSON number can be compared with the
  // literal directly.
  EXPECT_EQ(toJson(Actor::table(22.5F)), (nlohmann::json{{"table", {{"_0", 22.5}}}}));
  EXPECT_EQ(toJson(Actor::chest()), (nlohmann::json{{"chest", nlohmann::json::object()}}));
  EXPECT_EQ(bedrockEnchantingActorFromJson(toJson(Actor::table(22.5F))), Actor::table(22.5F));
  EXPECT_EQ(bedrockEnchantingActorFromJson(toJson(Actor::chest())), Actor::chest());
  EXPECT_THROW(bedrockEnchantingActorFromJson(nlohmann::json::object()), CaseCountDecodingError);
  // Exactly one case must be present: none and two both fail with the count error, before a
  // payload matters.
  EXPECT_THROW(bedrockEnchantingActorFromJson(
                   nlohmann::json{{"chest", nlohmann::json::object()}, {"table", {{"_0", 1.0}}}}),
               CaseCountDecodingError);
  // Here the case count is right but the payload lacks "_0", which is a different error.
  EXPECT_THROW(bedrockEnchantingActorFromJson(nlohmann::json{{"table", nlohmann::json::object()}}),
               JSONDecodingError);
}

}  // namespace
}  // namespace Tessaria
