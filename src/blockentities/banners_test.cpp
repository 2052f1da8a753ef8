/*
 * Runs the banner conversions in each direction, mostly over tables of cases that change one thing
 * in a small valid input. The Java tests pair an input with the layers it has to give, or with
 * none when it has to be refused with the banner error. The Bedrock tests compare whole compounds
 * and whole preview texts, so an extra or missing entry fails as well. Two round trips close the
 * loop: a preview read back through fromJava, and a banner through its JSON form.
 */
#include "blockentities/banners.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/compound_rules.hpp"
#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

using TestingSupport::compoundOf;
using TestingSupport::compoundValue;
using TestingSupport::javaEntity;
using TestingSupport::javaEntityCompound;
using TestingSupport::refusesWith;
using Layers = std::vector<BedrockBanner::Layer>;

// Has to stay equal to the key refuseBanner throws with.
constexpr std::string_view signTextKey = "worldError.bedrock.banner";

// Takes the names unchecked, so that cases can pass wrong ones such as "Lime".
JavaNBT javaLayer(std::string_view pattern, std::string_view color) {
  return compoundValue(
      {{"pattern", JavaNBT::ofString(pattern)}, {"color", JavaNBT::ofString(color)}});
}

JavaNBTCompound javaBanner(std::vector<JavaNBT> patterns) {
  return javaEntityCompound("minecraft:banner",
                            {{"patterns", JavaNBT::ofList(NBTTag::compound, std::move(patterns))}});
}

TEST(Banners, Tables) {
  // Sixteen dyes, each with a standing and a wall block.
  EXPECT_EQ(bannerBlockColors().size(), 32U);
  EXPECT_EQ(bannerBlockColors().at("minecraft:red_wall_banner"), "red");
  EXPECT_EQ(ominousBannerLayers().size(), 8U);
  EXPECT_EQ(bannerLayersPropertyValue({{"stripe_top", "red"}, {"border", "black"}}),
            "stripe_top.red~border.black");
  EXPECT_TRUE(isBedrockBannerBlock("minecraft:wall_banner"));
  EXPECT_FALSE(isBedrockBannerBlock("minecraft:red_banner"));
}

TEST(Banners, FromJavaStates) {
  struct Case {
    const char* state;
    std::optional<Layers> layers;  // none: refused
  };
  // Layers{} means accepted without layers, std::nullopt means refused. The refused rows cover the
  // mark even when it says false, a property without a value, a trailing "~" that leaves an empty
  // piece, a third part after the colour, a pattern name not in the table, and a colour that
  // differs only in case.
  const Case cases[] = {
      {"minecraft:red_banner[rotation=4]", Layers{}},
      {"minecraft:red_banner[preview_bedrock_banner_layers=stripe_top.red~border.black]",
       Layers{{"stripe_top", "red"}, {"border", "black"}}},
      {"minecraft:red_banner[preview_bedrock_banner_unknown=false]", std::nullopt},
      {"minecraft:red_banner[preview_bedrock_banner_layers=]", std::nullopt},
      {"minecraft:red_banner[preview_bedrock_banner_layers=stripe_top.red~]", std::nullopt},
      {"minecraft:red_banner[preview_bedrock_banner_layers=stripe_top.red.x]", std::nullopt},
      {"minecraft:red_banner[preview_bedrock_banner_layers=spiral.red]", std::nullopt},
      {"minecraft:red_banner[preview_bedrock_banner_layers=stripe_top.Red]", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.layers) {
      // No entity is passed, so the layers can come from the property alone.
      const std::optional<BedrockBanner> banner = BedrockBanner::fromJava(c.state, std::nullopt);
      ASSERT_TRUE(banner) << c.state;
      EXPECT_EQ(banner->color, "red") << c.state;
      EXPECT_EQ(banner->layers, *c.layers) << c.state;
    } else {
      EXPECT_TRUE(refusesWith([&] { BedrockBanner::fromJava(c.state, std::nullopt); }, signTextKey))
          << c.state;
    }
  }
  // A block that is no banner gives none and does not throw, unlike the refused rows above.
  EXPECT_FALSE(BedrockBanner::fromJava("minecraft:oak_planks", std::nullopt));
  EXPECT_EQ(BedrockBanner::fromJava("minecraft:red_wall_banner[facing=north]", std::nullopt)->color,
            "red");
}

TEST(Banners, FromJavaEntities) {
  const std::string red = "minecraft:red_banner";
  const std::string withProperty =
      "minecraft:red_banner[preview_bedrock_banner_layers=creeper.lime]";
  struct Case {
    const char* what;
    std::string state;
    JavaNBTCompound compound;
    std::optional<Layers> layers;
  };
  // The plain red rows test the entity alone, the rows with the property how both sources combine.
  // The whole lists are compared: a second pattern fails even though the first agrees with
  // "creeper.lime". With no "patterns" at all the property stands by itself. An empty list tagged
  // end is accepted as no layers, while a list of strings is refused for its element tag.
  const Case cases[] = {
      {"namespaced creeper", red, javaBanner({javaLayer("minecraft:creeper", "lime")}),
       Layers{{"creeper", "lime"}}},
      {"bare creeper", red, javaBanner({javaLayer("creeper", "lime")}),
       Layers{{"creeper", "lime"}}},
      {"another namespace", red, javaBanner({javaLayer("other:creeper", "lime")}), std::nullopt},
      {"a third key", red,
       javaBanner({compoundValue({{"pattern", JavaNBT::ofString("creeper")},
                                  {"color", JavaNBT::ofString("lime")},
                                  {"x", JavaNBT::ofByte(1)}})}),
       std::nullopt},
      {"no colour", red, javaBanner({compoundValue({{"pattern", JavaNBT::ofString("creeper")}})}),
       std::nullopt},
      {"a colour in capitals", red, javaBanner({javaLayer("creeper", "Lime")}), std::nullopt},
      {"an empty list of end", red,
       javaEntityCompound("minecraft:banner", {{"patterns", JavaNBT::ofList(NBTTag::end, {})}}),
       Layers{}},
      {"a list of strings", red,
       javaEntityCompound(
           "minecraft:banner",
           {{"patterns", JavaNBT::ofList(NBTTag::string, {JavaNBT::ofString("cre")})}}),
       std::nullopt},
      {"property and patterns agree", withProperty, javaBanner({javaLayer("creeper", "lime")}),
       Layers{{"creeper", "lime"}}},
      {"property and patterns differ", withProperty, javaBanner({javaLayer("creeper", "red")}),
       std::nullopt},
      {"more patterns than the property", withProperty,
       javaBanner({javaLayer("creeper", "lime"), javaLayer("border", "black")}), std::nullopt},
      {"only the property", withProperty, javaEntityCompound("minecraft:banner"),
       Layers{{"creeper", "lime"}}},
      {"a custom name", red,
       javaEntityCompound("minecraft:banner", {{"CustomName", JavaNBT::ofString("x")}}),
       std::nullopt},
      {"non-empty components", red,
       javaEntityCompound("minecraft:banner",
                          {{"components", compoundValue({{"a", JavaNBT::ofByte(1)}})}}),
       std::nullopt},
      {"another id", red, javaEntityCompound("minecraft:sign"), std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.layers) {
      const std::optional<BedrockBanner> banner =
          BedrockBanner::fromJava(c.state, javaEntity(c.compound));
      ASSERT_TRUE(banner) << c.what;
      EXPECT_EQ(banner->layers, *c.layers) << c.what;
    } else {
      EXPECT_TRUE(refusesWith([&] { BedrockBanner::fromJava(c.state, javaEntity(c.compound)); },
                              signTextKey))
          << c.what;
    }
  }
  // The compound holds nothing to refuse; the 7 passed with it is a data version without a
  // registry, which fromJava refuses before it reads the compound.
  EXPECT_TRUE(refusesWith(
      [&] { BedrockBanner::fromJava(red, javaEntity(javaEntityCompound("minecraft:banner"), 7)); },
      signTextKey));
}

TEST(Banners, BedrockCompound) {
  const BedrockBanner banner{"red", {{"creeper", "lime"}}};
  const JavaNBTCompound compound = banner.blockEntityCompound({1, 2, 3});
  // Tag types are part of the expectation: "isMovable" is a byte, the other numbers are ints. The
  // names turn into table positions, red into 1 and lime into 10, and the pattern into its code
  // "cre".
  EXPECT_TRUE(sameEncodedCompound(
      compound, compoundOf({{"id", JavaNBT::ofString("Banner")},
                            {"x", JavaNBT::ofInt(1)},
                            {"y", JavaNBT::ofInt(2)},
                            {"z", JavaNBT::ofInt(3)},
                            {"isMovable", JavaNBT::ofByte(1)},
                            {"Base", JavaNBT::ofInt(1)},
                            {"Type", JavaNBT::ofInt(0)},
                            {"Patterns",
                             JavaNBT::ofList(NBTTag::compound,
                                             {compoundValue({{"Pattern", JavaNBT::ofString("cre")},
                                                             {"Color", JavaNBT::ofInt(10)}})})}})));
  const JavaNBTCompound plain = BedrockBanner{"white", {}}.blockEntityCompound({0, 0, 0});
  // "Patterns" is written even without layers, as an empty list that still has the compound
  // element tag.
  const JavaNBT* none = plain.find("Patterns");
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->listValue()->empty());
  EXPECT_EQ(none->listElementTag(), static_cast<std::uint8_t>(NBTTag::compound));
  // BedrockBanner can be filled with any text, so the writer has to catch an unknown base colour
  // itself, and below an unknown pattern.
  EXPECT_TRUE(refusesWith(
      [] {
        BedrockBanner{"teal", {}}.blockEntityCompound({0, 0, 0});
      },
      signTextKey));
  EXPECT_TRUE(refusesWith(
      [] {
        BedrockBanner{"red", {{"spiral", "red"}}}.blockEntityCompound({0, 0, 0});
      },
      signTextKey));
  EXPECT_TRUE(refusesWith(
      [] {
        // 1LL << 35 is 34359738368, above the int32 maximum of 2147483647. Colour and layers are
        // valid here, so the refusal can only come from the coordinate.
        BedrockBanner{"red", {}}.blockEntityCompound({1LL << 35, 0, 0});
      },
      signTextKey));
}

// Starts from "Base" 1, red. The extra entries are set afterwards, so a case can replace "Base" or
// "id" as well as add keys.
JavaNBTCompound bedrockBanner(TestingSupport::Entries extra) {
  JavaNBTCompound compound =
      TestingSupport::bedrockEntityCompound("Banner", {{"Base", JavaNBT::ofInt(1)}});
  for (const auto& [key, value] : extra) compound.set(key, value);
  return compound;
}

TEST(Banners, PreviewFromBedrock) {
  const std::string standing = "minecraft:standing_banner[ground_sign_direction=4]";
  // The row is black on purpose: no case expects black, so the colour in a result has to come from
  // "Base" or the type. The rotation is carried over from this row.
  const std::string javaRow = "minecraft:black_banner[rotation=4]";
  const JavaNBT creeper =
      compoundValue({{"Pattern", JavaNBT::ofString("cre")}, {"Color", JavaNBT::ofInt(10)}});
  struct Case {
    const char* what;
    JavaNBTCompound compound;
    std::optional<std::string> preview;
  };
  // std::nullopt means no preview at all, which only a wrong "id" or an unusable "Base" causes; a
  // byte 2 is read as an integer, a float 1 is not. Other problems keep the preview and add the
  // mark. Type 2 keeps the red base, while type 1 switches to white with the fixed eight layers.
  // The unknown code "zz" is dropped and the creeper behind it stays, but a layer with an extra
  // key is shown and only marked.
  const Case cases[] = {
      {"red", bedrockBanner({}), "minecraft:red_banner[rotation=4]"},
      {"Base 15", bedrockBanner({{"Base", JavaNBT::ofInt(15)}}),
       "minecraft:white_banner[rotation=4]"},
      {"Base as a byte", bedrockBanner({{"Base", JavaNBT::ofByte(2)}}),
       "minecraft:green_banner[rotation=4]"},
      {"Base 16", bedrockBanner({{"Base", JavaNBT::ofInt(16)}}), std::nullopt},
      {"Base -1", bedrockBanner({{"Base", JavaNBT::ofInt(-1)}}), std::nullopt},
      {"Base as a float", bedrockBanner({{"Base", JavaNBT::ofFloat(1)}}), std::nullopt},
      {"a lower-case id", bedrockBanner({{"id", JavaNBT::ofString("banner")}}), std::nullopt},
      {"one layer", bedrockBanner({{"Patterns", JavaNBT::ofList(NBTTag::compound, {creeper})}}),
       "minecraft:red_banner[preview_bedrock_banner_layers=creeper.lime,rotation=4]"},
      {"Type 1", bedrockBanner({{"Type", JavaNBT::ofInt(1)}}),
       "minecraft:white_banner[preview_bedrock_banner_layers=rhombus.cyan~stripe_bottom.light_gray~"
       "stripe_center.gray~border.light_gray~stripe_middle.black~half_horizontal.light_gray~"
       "circle.light_gray~border.black,preview_bedrock_banner_unknown=true,rotation=4]"},
      {"Type 2", bedrockBanner({{"Type", JavaNBT::ofInt(2)}}),
       "minecraft:red_banner[preview_bedrock_banner_unknown=true,rotation=4]"},
      {"isMovable 0", bedrockBanner({{"isMovable", JavaNBT::ofByte(0)}}),
       "minecraft:red_banner[preview_bedrock_banner_unknown=true,rotation=4]"},
      {"an unknown code dropped",
       bedrockBanner(
           {{"Patterns",
             JavaNBT::ofList(NBTTag::compound, {compoundValue({{"Pattern", JavaNBT::ofString("zz")},
                                                               {"Color", JavaNBT::ofInt(1)}}),
                                                creeper})}}),
       "minecraft:red_banner[preview_bedrock_banner_layers=creeper.lime,"
       "preview_bedrock_banner_unknown=true,rotation=4]"},
      {"a layer with an extra key",
       bedrockBanner(
           {{"Patterns", JavaNBT::ofList(NBTTag::compound,
                                         {compoundValue({{"Pattern", JavaNBT::ofString("cre")},
                                                         {"Color", JavaNBT::ofInt(10)},
                                                         {"x", JavaNBT::ofInt(0)}})})}}),
       "minecraft:red_banner[preview_bedrock_banner_layers=creeper.lime,"
       "preview_bedrock_banner_unknown=true,rotation=4]"},
      {"Patterns that is no list", bedrockBanner({{"Patterns", JavaNBT::ofInt(0)}}),
       "minecraft:red_banner[preview_bedrock_banner_unknown=true,rotation=4]"},
      {"an extra key", bedrockBanner({{"CustomName", JavaNBT::ofString("x")}}),
       "minecraft:red_banner[preview_bedrock_banner_unknown=true,rotation=4]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(previewBannerBlock(standing, javaRow, c.compound), c.preview) << c.what;
  }
  // Direction 1 is kept in the extra facing property beside the Java "facing"; direction 3 adds
  // nothing.
  const std::string wallRow = "minecraft:black_wall_banner[facing=north]";
  EXPECT_EQ(
      previewBannerBlock("minecraft:wall_banner[facing_direction=1]", wallRow, bedrockBanner({})),
      "minecraft:red_wall_banner[facing=north,preview_bedrock_banner_facing=1]");
  EXPECT_EQ(
      previewBannerBlock("minecraft:wall_banner[facing_direction=3]", wallRow, bedrockBanner({})),
      "minecraft:red_wall_banner[facing=north]");
  // The preview reads back into the same banner.
  const std::string preview = *previewBannerBlock(
      standing, javaRow,
      bedrockBanner({{"Patterns", JavaNBT::ofList(NBTTag::compound, {creeper})}}));
  // No entity is passed, so "creeper.lime" has to survive in the property text alone. This works
  // because the preview is unmarked; fromJava would refuse one with the unknown mark.
  EXPECT_EQ(BedrockBanner::fromJava(preview, std::nullopt),
            (BedrockBanner{"red", {{"creeper", "lime"}}}));
}

TEST(Banners, StoredForm) {
  const BedrockBanner banner{"red", {{"creeper", "lime"}, {"border", "black"}}};
  EXPECT_EQ(bedrockBannerFromJson(toJson(banner)), banner);
  // Equal banners have to hash equally, or lookups in unordered containers would miss them.
  EXPECT_EQ(std::hash<BedrockBanner>{}(bedrockBannerFromJson(toJson(banner))),
            std::hash<BedrockBanner>{}(banner));
  nlohmann::json broken = toJson(banner);
  // The second layer is damaged, not the first, so the reader has to check past the start of the
  // list.
  broken["layers"][1].erase("color");
  EXPECT_THROW(bedrockBannerFromJson(broken), JSONDecodingError);
  // A missing "layers" is an error and does not mean an empty list.
  EXPECT_THROW(bedrockBannerFromJson(nlohmann::json{{"color", "red"}}), JSONDecodingError);
}

}  // namespace
}  // namespace Tessaria
