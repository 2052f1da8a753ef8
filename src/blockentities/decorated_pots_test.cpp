/*
 * Exercises the pot code through its public functions: the name tables, reading Java states and
 * entities, writing and reading Bedrock compounds, the preview text and the JSON form. The Java
 * cases sit in one table whose rows either expect four sides or expect a refusal with the pot's
 * message key. The Bedrock cases expect none for unusable compounds and a refusal only when
 * writing. Small builders at the top make the pot compound and the string lists that the cases
 * share.
 */
#include "blockentities/decorated_pots.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "blockentities/blockentities_test_support.hpp"
#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::javaEntity;
using TestingSupport::refusesWith;
using Items = std::vector<std::string>;

// The same key that the pot code throws with. Passing it to refusesWith ties a refusal to this
// message instead of accepting just any error.
constexpr std::string_view signTextKey = "worldError.bedrock.decoratedPot";
// A std::string and not a view, so that it can be concatenated with literals when a case builds
// its state text.
const std::string heart = "minecraft:heart_pottery_sherd";

// Supplies the id that fromJava demands, so a case has to name only the entries it is about.
JavaNBTCompound javaPot(TestingSupport::Entries extra) {
  return TestingSupport::javaEntityCompound("minecraft:decorated_pot", extra);
}

// Takes any number of items, which lets cases build lists that are too short as well as valid
// ones.
JavaNBT stringList(std::initializer_list<std::string_view> items) {
  std::vector<JavaNBT> elements;
  for (const std::string_view item : items) elements.push_back(JavaNBT::ofString(item));
  return JavaNBT::ofList(NBTTag::string, std::move(elements));
}

TEST(DecoratedPots, Tables) {
  EXPECT_EQ(potterySherdNames().size(), 23U);
  EXPECT_EQ(potterySherdNames().front(), "angler");
  EXPECT_EQ(potterySherdNames().back(), "snort");
  // The 23 motifs plus "minecraft:brick" and the empty text.
  EXPECT_EQ(potterySherdItemNames().size(), 25U);
  // A motif containing an underscore, which shows that the motif text is split at spaces alone.
  EXPECT_TRUE(potterySherdItemNames().contains("minecraft:arms_up_pottery_sherd"));
  EXPECT_TRUE(potterySherdItemNames().contains(""));
  // Items(4) is four empty texts, the plain pot, and stands for that throughout these tests.
  EXPECT_EQ(defaultPotSherds(), Items(4));
}

TEST(DecoratedPots, FromJava) {
  const Items bricks(4, "minecraft:brick");
  struct Case {
    const char* what;
    std::string state;
    std::optional<MinecraftBlockEntityData> entity;
    std::optional<Items> items;  // none: refused
  };
  // A last field of {} is an empty optional and so means a refusal, not an empty list; a plain pot
  // is written Items(4). In the cases with three or five pieces every piece is the allowed empty
  // text, so only the count can cause the refusal. The same holds for the list of three. The two
  // final cases give sides in both places, once in conflict and once in agreement.
  const Case cases[] = {
      {"a plain state", "minecraft:decorated_pot", std::nullopt, Items(4)},
      {"four bricks",
       "minecraft:decorated_pot[preview_bedrock_pot_sherds=minecraft:brick/minecraft:brick/"
       "minecraft:brick/minecraft:brick]",
       std::nullopt, bricks},
      {"four empty sides", "minecraft:decorated_pot[preview_bedrock_pot_sherds=///]", std::nullopt,
       Items(4)},
      {"three pieces", "minecraft:decorated_pot[preview_bedrock_pot_sherds=//]", std::nullopt, {}},
      {"five pieces", "minecraft:decorated_pot[preview_bedrock_pot_sherds=////]", std::nullopt, {}},
      {"a capital letter",
       "minecraft:decorated_pot[preview_bedrock_pot_sherds=minecraft:Angler_pottery_sherd///]",
       std::nullopt,
       {}},
      {"another item",
       "minecraft:decorated_pot[preview_bedrock_pot_sherds=minecraft:stone///]",
       std::nullopt,
       {}},
      {"an entity without sherds", "minecraft:decorated_pot", javaEntity(javaPot({})), Items(4)},
      {"empty components", "minecraft:decorated_pot",
       javaEntity(javaPot({{"components", JavaNBT()}})), Items(4)},
      {"components with an entry",
       "minecraft:decorated_pot",
       javaEntity(javaPot({{"components", compoundValue({{"a", JavaNBT::ofInt(1)}})}})),
       {}},
      {"a stored item",
       "minecraft:decorated_pot",
       javaEntity(
           javaPot({{"item", compoundValue({{"id", JavaNBT::ofString("minecraft:dirt")}})}})),
       {}},
      {"a loot table",
       "minecraft:decorated_pot",
       javaEntity(javaPot({{"LootTable", JavaNBT::ofString("minecraft:chests/x")}})),
       {}},
      {"only the front", "minecraft:decorated_pot",
       javaEntity(javaPot({{"sherds", compoundValue({{"front", JavaNBT::ofString(heart)}})}})),
       Items{"", "", "", heart}},
      {"a side as an item with count 1", "minecraft:decorated_pot",
       javaEntity(javaPot(
           {{"sherds", compoundValue({{"left", compoundValue({{"id", JavaNBT::ofString(heart)},
                                                              {"count", JavaNBT::ofInt(1)}})}})}})),
       Items{"", heart, "", ""}},
      {"a side as an item with count 2",
       "minecraft:decorated_pot",
       javaEntity(javaPot(
           {{"sherds", compoundValue({{"left", compoundValue({{"id", JavaNBT::ofString(heart)},
                                                              {"count", JavaNBT::ofInt(2)}})}})}})),
       {}},
      {"an empty string side",
       "minecraft:decorated_pot",
       javaEntity(javaPot({{"sherds", compoundValue({{"back", JavaNBT::ofString("")}})}})),
       {}},
      {"an unknown side",
       "minecraft:decorated_pot",
       javaEntity(javaPot({{"sherds", compoundValue({{"top", JavaNBT::ofString(heart)}})}})),
       {}},
      {"a list of four", "minecraft:decorated_pot",
       javaEntity(javaPot({{"sherds", stringList({"minecraft:brick", "", "", heart})}})),
       Items{"minecraft:brick", "", "", heart}},
      {"a list of three",
       "minecraft:decorated_pot",
       javaEntity(javaPot({{"sherds", stringList({"", "", ""})}})),
       {}},
      {"another data version", "minecraft:decorated_pot", javaEntity(javaPot({}), 77), {}},
      {"the state and the entity disagree",
       "minecraft:decorated_pot[preview_bedrock_pot_sherds=minecraft:brick/minecraft:brick/"
       "minecraft:brick/minecraft:brick]",
       javaEntity(javaPot({})),
       {}},
      {"the state and the entity agree",
       "minecraft:decorated_pot[preview_bedrock_pot_sherds=///" + heart + "]",
       javaEntity(javaPot({{"sherds", compoundValue({{"front", JavaNBT::ofString(heart)}})}})),
       Items{"", "", "", heart}},
  };
  // The description is streamed into each check because all the rows share these two lines, and a
  // failure would otherwise not say which row it came from.
  for (const Case& c : cases) {
    if (c.items) {
      EXPECT_EQ(BedrockPotSherds::fromJava(c.state, c.entity).items, *c.items) << c.what;
    } else {
      EXPECT_TRUE(refusesWith([&] { BedrockPotSherds::fromJava(c.state, c.entity); }, signTextKey))
          << c.what;
    }
  }
}

TEST(DecoratedPots, BedrockCompounds) {
  JavaNBTCompound pot = compoundOf({{"id", JavaNBT::ofString("DecoratedPot")}});
  BedrockPotSherds::appendSherds(pot, defaultPotSherds());
  // Only "id" is left, so the plain pot did not add an empty "sherds" entry.
  EXPECT_EQ(pot.size(), 1U);
  // Four different values, with the empty text in third place, so that a swapped or dropped side
  // would show in the round trip below.
  const Items sides{"minecraft:brick", heart, "", "minecraft:snort_pottery_sherd"};
  BedrockPotSherds::appendSherds(pot, sides);
  // 8 is the NBT tag number of a string, written out here so that the check does not depend on the
  // enum that the writer uses.
  EXPECT_EQ(pot.find("sherds")->listElementTag(), 8);
  EXPECT_EQ(BedrockPotSherds::fromBedrockCompound(pot), BedrockPotSherds{sides});
  // Both items are allowed on their own, so it is the count of two that is refused.
  EXPECT_TRUE(refusesWith(
      [&] {
        BedrockPotSherds::appendSherds(pot, Items{"", ""});
      },
      signTextKey));

  // The same sides under the older key have to read back as the same pot.
  const JavaNBTCompound shards = compoundOf(
      {{"id", JavaNBT::ofString("DecoratedPot")},
       {"shards", stringList({"minecraft:brick", heart, "", "minecraft:snort_pottery_sherd"})}});
  EXPECT_EQ(BedrockPotSherds::fromBedrockCompound(shards), BedrockPotSherds{sides});
  // With neither key present the pot is plain, which is a value and not none.
  EXPECT_EQ(BedrockPotSherds::fromBedrockCompound(
                compoundOf({{"id", JavaNBT::ofString("DecoratedPot")}})),
            BedrockPotSherds{defaultPotSherds()});
  // The Java id is not accepted on the Bedrock side, even though the compound is otherwise a
  // readable plain pot.
  EXPECT_FALSE(BedrockPotSherds::fromBedrockCompound(
      compoundOf({{"id", JavaNBT::ofString("minecraft:decorated_pot")}})));
  // An item outside the table gives none here, where the Java reader would throw.
  EXPECT_FALSE(BedrockPotSherds::fromBedrockCompound(
      compoundOf({{"id", JavaNBT::ofString("DecoratedPot")},
                  {"sherds", stringList({"minecraft:diamond", "", "", ""})}})));
  // An empty list is not the same as a missing one: it is present but does not hold four strings,
  // so the result is none and not the plain pot.
  EXPECT_FALSE(BedrockPotSherds::fromBedrockCompound(compoundOf(
      {{"id", JavaNBT::ofString("DecoratedPot")}, {"sherds", JavaNBT::ofList(NBTTag::end, {})}})));
}

TEST(DecoratedPots, PreviewAndStoredForm) {
  // A known, plain pot adds neither the marker nor the sherd property, and the unrelated "facing"
  // passes through unchanged.
  EXPECT_EQ(
      previewDecoratedPotBlock("minecraft:decorated_pot[facing=north]", true, defaultPotSherds()),
      "minecraft:decorated_pot[facing=north]");
  // Covers three things at once: the name gains its namespace, the marker appears because known is
  // false, and the leading empty sides survive as bare slashes.
  EXPECT_EQ(previewDecoratedPotBlock("decorated_pot", false, Items{"", "", "", heart}),
            "minecraft:decorated_pot[preview_bedrock_inventory_unknown=true,"
            "preview_bedrock_pot_sherds=///minecraft:heart_pottery_sherd]");

  const BedrockPotSherds sherds{Items{"minecraft:brick", "", "", heart}};
  const nlohmann::json json = toJson(sherds);
  EXPECT_EQ(json.dump(), R"({"items":["minecraft:brick","","","minecraft:heart_pottery_sherd"]})");
  nlohmann::json extra = json;
  extra["other"] = 1;
  EXPECT_EQ(bedrockPotSherdsFromJson(extra), sherds);
  // A missing "items" and a number in place of the text both have to surface as JSONDecodingError,
  // not as an exception of the JSON library.
  EXPECT_THROW(bedrockPotSherdsFromJson(nlohmann::json::object()), JSONDecodingError);
  EXPECT_THROW(bedrockPotSherdsFromJson(nlohmann::json{{"items", {1}}}), JSONDecodingError);

  // Two of the three entries are equal, so a size of 2 needs the hash and the equality to agree on
  // them and to keep the plain pot apart.
  const std::unordered_set<BedrockPotSherds> set{sherds, sherds,
                                                 BedrockPotSherds{defaultPotSherds()}};
  EXPECT_EQ(set.size(), 2U);
}

}  // namespace
}  // namespace Tessaria
