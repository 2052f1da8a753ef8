// The readers of block-entity compounds from worlds and structure files, each asked whether it
// takes a compound, for the tests and the fuzz target that give them hostile data.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "blockentities/banners.hpp"
#include "blockentities/bedrock_reproducibility.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/command_blocks.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/preview_blocks.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/signs.hpp"
#include "blockentities/skulls.hpp"

namespace Tessaria::TestingSupport {

// The storage and actor readers (command and structure blocks, statues, chests, beds, shulker
// boxes, cauldrons, crafters, sculk sensors, pots) that take the compound for one the system
// writes.
inline std::vector<std::string> storageReadersThatAccept(const JavaNBTCompound& compound) {
  // The names are what the tests compare with, and the order here is the order of the result, so
  // renaming or moving a row changes expected lists. The lambdas refer to the caller's compound
  // and run before this function returns.
  const std::pair<const char*, std::function<bool()>> readers[] = {
      {"command block",
       [&] {
         // A check against default data also needs the block's own settings. They are fixed here,
         // so a "no" covers only this one variant.
         return isDefaultCommandBlockCompound(compound, {0, false});
       }},
      {"structure block",
       [&] { return isDefaultStructureBlockCompound(compound, BedrockStructureBlockType::save); }},
      {"statue pose", [&] { return bedrockStatuePoseFromCompound(compound).has_value(); }},
      {"statue", [&] { return isDefaultStatueCompound(compound); }},
      {"chest",
       [&] {
         // The half is read together with a block state, and only the north-facing chest is asked
         // about.
         return bedrockChestHalfFromCompound(compound,
                                             "minecraft:chest[minecraft:cardinal_direction=north]")
             .has_value();
       }},
      {"bed", [&] { return bedColorFromCompound(compound).has_value(); }},
      {"shulker box", [&] { return shulkerFacingFromCompound(compound).has_value(); }},
      {"cauldron", [&] { return isDefaultCauldronCompound(compound); }},
      {"crafter", [&] { return crafterMaskFromCompound(compound).has_value(); }},
      {"sculk", [&] { return isDefaultSculkSensorCompound(compound, "minecraft:sculk_sensor"); }},
      {"pot", [&] { return BedrockPotSherds::fromBedrockCompound(compound).has_value(); }},
  };
  std::vector<std::string> accepting;
  // The loop does not stop at the first "yes", because a compound may suit more than one reader.
  // An exception from a reader passes on to the caller, so refusing has to be a plain false or an
  // empty optional.
  for (const auto& [name, reads] : readers) {
    if (reads()) accepting.emplace_back(name);
  }
  return accepting;
}

// A preview that marks the data unknown counts as a "no".
inline bool acceptsPreview(const std::optional<std::string>& preview) {
  // The mark is searched for anywhere in the text: a preview ending in "[_unknown=true]" has a
  // value and still gives false, as does an empty optional.
  return preview && preview->find("_unknown=true") == std::string::npos;
}

// The family readers (signs, banners, heads, frames, pots, tables, comparators, portals) and
// the previews built on them that take the compound for one the system writes.
inline std::vector<std::string> familyReadersThatAccept(const JavaNBTCompound& compound) {
  // Shared by the skull reader and the skull preview, so both judge the compound for the same
  // floor head. The lambdas hold it by reference, so it must be declared before the table.
  const std::string floorHead = "minecraft:dragon_head[facing_direction=1]";
  // Several rows call one function with different block names, as for the two signs or the
  // enchanting table and the ender chest, because the answer may depend on the block as well as on
  // the compound.
  const std::pair<const char*, std::function<bool()>> readers[] = {
      {"sign", [&] { return javaSignCompoundFromBedrock(compound, "minecraft:sign").has_value(); }},
      {"hanging sign",
       [&] { return javaSignCompoundFromBedrock(compound, "minecraft:hanging_sign").has_value(); }},
      {"banner",
       [&] {
         // The Bedrock and the Java state must describe the same placed banner, here rotation 0 in
         // both, so that the compound alone decides the answer.
         return acceptsPreview(
             previewBannerBlock("minecraft:standing_banner[ground_sign_direction=0]",
                                "minecraft:black_banner[rotation=0]", compound));
       }},
      {"skull", [&] { return BedrockSkull::fromBedrockCompound(compound, floorHead).has_value(); }},
      {"skull preview",
       [&] {
         // This preview takes the compound first and the two states after it, unlike the banner's.
         return acceptsPreview(
             previewSkullBlock(compound, floorHead, "minecraft:dragon_head[rotation=0]"));
       }},
      {"frame",
       [&] {
         // The compound goes in by address here, and the item table is empty, so no item can be
         // found in it.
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
         // The two rows for this reader differ only in the block name, which shows whether a
         // compound of one block is also taken for the other.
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
         // The general preview function, with the Java state before the compound and the Bedrock
         // state after it. Both states face east and are unpowered.
         return acceptsPreview(previewBlockFromBedrock(
             "minecraft:lectern[facing=east,has_book=false,powered=false]", compound,
             "minecraft:lectern[minecraft:cardinal_direction=east,powered_bit=false]"));
       }},
  };
  std::vector<std::string> accepting;
  for (const auto& [name, reads] : readers) {
    // Each row is called once, and its name is kept only on a "yes", so an empty result means that
    // the whole table refused the compound.
    if (reads()) accepting.emplace_back(name);
  }
  return accepting;
}

}  // namespace Tessaria::TestingSupport
