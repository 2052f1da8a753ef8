// The readers of sign, banner, head, frame, pot, table, comparator and portal compounds from
// worlds, and the checks and previews built on them, given hostile compounds: each answers a
// plain "no" (or marks the preview unknown), without throwing and without reading past a budget.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "blockentities/banners.hpp"
#include "blockentities/bedrock_reproducibility.hpp"
#include "blockentities/blockentities_test_support.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/preview_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/signs.hpp"
#include "blockentities/skulls.hpp"

namespace tessaria {
namespace {

using blockentities_test::compoundOf;
using blockentities_test::nested;

// A preview that marks the data unknown counts as a "no".
bool acceptsPreview(const std::optional<std::string>& preview) {
  return preview && preview->find("_unknown=true") == std::string::npos;
}

std::vector<std::string> readersThatAccept(const JavaNBTCompound& compound) {
  const std::string floorHead = "minecraft:dragon_head[facing_direction=1]";
  const std::pair<const char*, std::function<bool()>> readers[] = {
      {"sign", [&] { return javaSignCompoundFromBedrock(compound, "minecraft:sign").has_value(); }},
      {"hanging sign",
       [&] { return javaSignCompoundFromBedrock(compound, "minecraft:hanging_sign").has_value(); }},
      {"banner",
       [&] {
         return acceptsPreview(
             previewBannerBlock("minecraft:standing_banner[ground_sign_direction=0]",
                                "minecraft:black_banner[rotation=0]", compound));
       }},
      {"skull", [&] { return BedrockSkull::fromBedrockCompound(compound, floorHead).has_value(); }},
      {"skull preview",
       [&] {
         return acceptsPreview(
             previewSkullBlock(compound, floorHead, "minecraft:dragon_head[rotation=0]"));
       }},
      {"frame",
       [&] {
         return acceptsPreview(
             previewFrameBlock("minecraft:frame[facing_direction=2,item_frame_map_bit=false,item_"
                               "frame_photo_bit=false]",
                               &compound, BlockTableMap<BedrockFrame::Item>{}));
       }},
      {"empty pot", [&] { return BedrockFlowerPot{}.matchesCompound(compound); }},
      {"pot preview",
       [&] {
         return acceptsPreview(
             previewFlowerPotBlock(compound, "minecraft:flower_pot[update_bit=false]"));
       }},
      {"enchanting table",
       [&] {
         return BedrockEnchantingActor::fromBedrockCompound(compound, "minecraft:enchanting_table")
             .has_value();
       }},
      {"ender chest",
       [&] {
         return BedrockEnchantingActor::fromBedrockCompound(compound, "minecraft:ender_chest")
             .has_value();
       }},
      {"comparator",
       [&] {
         return BedrockSignalActor::fromBedrockCompound(compound, "minecraft:powered_comparator")
             .has_value();
       }},
      {"gateway",
       [&] {
         return BedrockEndPortal::fromBedrockCompound(compound, "minecraft:end_gateway")
             .has_value();
       }},
      {"reproducible hopper",
       [&] {
         return isReproducibleBedrockBlockEntity(
             compound, "minecraft:hopper[facing_direction=0,toggle_bit=false]");
       }},
      {"lectern preview",
       [&] {
         return acceptsPreview(previewBlockFromBedrock(
             "minecraft:lectern[facing=east,has_book=false,powered=false]", compound,
             "minecraft:lectern[minecraft:cardinal_direction=east,powered_bit=false]"));
       }},
  };
  std::vector<std::string> accepting;
  for (const auto& [name, reads] : readers) {
    if (reads()) accepting.emplace_back(name);
  }
  return accepting;
}

TEST(FamilyWorldReaders, HostileCompoundsAreRefused) {
  const JavaNBT origin[] = {JavaNBT::ofInt(0), JavaNBT::ofInt(0), JavaNBT::ofInt(0)};
  const auto& at = blockentities_test::bedrockEntityCompound;
  std::vector<JavaNBTCompound::Entry> entries{{"id", JavaNBT::ofString("Sign")}};
  std::vector<std::string> keys;
  for (int i = 0; i < 20000; ++i) keys.push_back("k" + std::to_string(i));
  for (const std::string& key : keys) entries.push_back({key, JavaNBT::ofInt(1)});
  const JavaNBTCompound wide = *JavaNBTCompound::fromEntries(std::move(entries));
  const std::vector<JavaNBT> manyLayers(200000, JavaNBT::ofInt(0));
  const std::string longText(signTextByteLimit + 1, 'a');

  struct Case {
    const char* what;
    JavaNBTCompound compound;
  };
  const Case cases[] = {
      {"empty", {}},
      {"wide", wide},
      {"ids as ints",
       compoundOf(
           {{"id", JavaNBT::ofInt(1)}, {"x", origin[0]}, {"y", origin[1]}, {"z", origin[2]}})},
      {"a sign side nested deep",
       at("Sign", {{"FrontText", nested(62)}, {"BackText", nested(62)}})},
      {"a sign text over the budget",
       at("Sign",
          {{"FrontText", JavaNBT::ofCompound(compoundOf({{"Text", JavaNBT::ofString(longText)},
                                                         {"SignTextColor", JavaNBT::ofInt(0)}}))},
           {"BackText", JavaNBT::ofCompound(compoundOf({{"Text", JavaNBT::ofString("")},
                                                        {"SignTextColor", JavaNBT::ofInt(0)}}))}})},
      {"a banner with very many layers that are no compounds",
       at("Banner",
          {{"Base", JavaNBT::ofInt(1)}, {"Patterns", JavaNBT::ofList(NBTTag::int_, manyLayers)}})},
      {"a head whose rotation is a nested compound", at("Skull", {{"Rotation", nested(60)}})},
      {"a frame item nested deep", at("ItemFrame", {{"Item", nested(62)}})},
      {"a pot plant nested deep", at("FlowerPot", {{"PlantBlock", nested(62)}})},
      {"a table angle as a string", at("EnchantTable", {{"rott", JavaNBT::ofString("1")}})},
      {"a chest list of many items",
       at("EnderChest", {{"Items", JavaNBT::ofList(NBTTag::int_, manyLayers)}})},
      {"a comparator signal beyond four bits",
       at("Comparator", {{"OutputSignal", JavaNBT::ofInt(1 << 20)}})},
      {"a gateway exit of many values",
       at("EndGateway",
          {{"Age", JavaNBT::ofInt(0)}, {"ExitPortal", JavaNBT::ofList(NBTTag::int_, manyLayers)}})},
      {"a hopper whose items are nested deep",
       at("Hopper", {{"Items", JavaNBT::ofList(NBTTag::compound, {nested(62)})}})},
      {"a lectern whose book is nested deep", at("Lectern", {{"book", nested(62)}})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> accepting;
    EXPECT_NO_THROW(accepting = readersThatAccept(c.compound)) << c.what;
    EXPECT_EQ(accepting, std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
}  // namespace tessaria
