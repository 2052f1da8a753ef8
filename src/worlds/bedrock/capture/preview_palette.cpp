/*
 * Turns Bedrock states into preview blocks in two stages that share the same state mapping. The
 * first works from a cell's two layer states alone and appends an entry to the parallel lists of a
 * palette, marking heads and banners whose look is still unknown. The second takes a state with
 * its block entity and returns a finer block, or none when the entity gives nothing usable. A
 * moving block sends the block it carries through the second stage again; a carried moving block
 * is refused, so this goes one level deep.
 */
#include "worlds/bedrock/capture/preview_palette.hpp"

#include <exception>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "blockentities/banners.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/preview_blocks.hpp"
#include "blockentities/preview_states.hpp"
#include "blockentities/skulls.hpp"
#include "blockentities/state_pairing.hpp"

namespace Tessaria {
namespace {

constexpr std::string_view air = "minecraft:air";
// Compared as whole text, so water of another depth, such as liquid_depth=3, does not count as
// still water.
constexpr std::string_view stillWater = "minecraft:water[liquid_depth=0]";

std::optional<std::string> mapped(const BedrockStateMap& map, std::string_view state, bool water) {
  return previewStateFromBedrock(map, state, water);
}

// The state's canonical name with its properties plus one more, keys ascending.
std::string withProperty(std::string_view state, std::string_view key, std::string value) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  // A key already present is overwritten, so a mapped note block that has a note property ends up
  // with the entity's value and no second entry.
  properties.insert_or_assign(std::string(key), std::move(value));
  return withDefaultNamespace(formatBlockState(canonicalBlockName(state), properties));
}

// A missing key and a tag of another type both give none, so the id checks below treat them like a
// wrong id.
std::optional<std::string_view> stringTag(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  if (value == nullptr) return std::nullopt;
  const auto text = value->stringValue();
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// The note must be a byte from 0 to 24, the 25 pitches of a note block. 25 is refused, and so is a
// 3 stored as a short, since the value is read only as a byte.
std::optional<BlockID> noteBlock(std::string_view state, const JavaNBTCompound& compound,
                                 const BedrockStateMap& map) {
  if (stringTag(compound, "id") != std::optional<std::string_view>("Music")) return std::nullopt;
  const JavaNBT* note = compound.find("note");
  const std::optional<std::int8_t> value = note ? note->byteValue() : std::nullopt;
  if (!value || *value < 0 || *value > 24) return std::nullopt;
  const auto block = mapped(map, state, false);
  if (!block) return std::nullopt;
  return BlockID(withProperty(*block, "note", std::to_string(*value)));
}

// The colour must be a byte from 0 to 15, one for each of the sixteen dye colours; an absent or
// wider tag gives none instead of a default colour.
std::optional<BlockID> bedBlock(std::string_view state, const JavaNBTCompound& compound,
                                const BedrockStateMap& map) {
  const JavaNBT* color = compound.find("color");
  const std::optional<std::int8_t> value = color ? color->byteValue() : std::nullopt;
  if (!value || *value < 0 || *value > 15) return std::nullopt;
  const auto block = mapped(map, state, false);
  if (!block) return std::nullopt;
  return BlockID(previewBedBlock(*block, *value, bedColorFromCompound(compound).has_value()));
}

// A palette entry compound as a state; none when it does not decode.
std::optional<BlockID> paletteState(const JavaNBT* value) {
  const JavaNBTCompound* compound = value ? value->compoundValue() : nullptr;
  if (compound == nullptr) return std::nullopt;
  // A decoding error becomes none here, and movingBlock answers that by giving no preview.
  try {
    return BedrockChunkLayer::blockIDFromPaletteEntry(*compound);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Takes the carried block and its optional second layer, maps them as a pair, then refines the
// result from the carried block's own entity if there is one. This is also where unrelated names
// end up, so the first test turns away all but the bare moving block state.
std::optional<BlockID> movingBlock(std::string_view state, const JavaNBTCompound& compound,
                                   const BedrockStateMap& map) {
  if (state != "minecraft:moving_block") return std::nullopt;
  if (stringTag(compound, "id") != std::optional<std::string_view>("MovingBlock")) {
    return std::nullopt;
  }
  const std::optional<BlockID> moved = paletteState(compound.find("movingBlock"));
  // Nothing is shown for carried air. Refusing a carried moving block is what ends the recursion
  // through previewBlockFromBedrockEntity.
  if (!moved || moved->raw() == air || moved->name() == "minecraft:moving_block") {
    return std::nullopt;
  }
  bool water = false;
  // An absent second layer or air means dry and still water means waterlogged. Anything else, lava
  // for example, gives no preview, as does an entry that cannot be decoded.
  if (const JavaNBT* extra = compound.find("movingBlockExtra")) {
    const std::optional<BlockID> second = paletteState(extra);
    if (!second) return std::nullopt;
    if (second->raw() == stillWater) {
      water = true;
    } else if (second->raw() != air) {
      return std::nullopt;
    }
  }
  std::optional<std::string> result = mapped(map, moved->raw(), water);
  if (!result || *result == air) return std::nullopt;
  if (const JavaNBT* entity = compound.find("movingEntity")) {
    if (const JavaNBTCompound* entityCompound = entity->compoundValue()) {
      std::optional<std::string> refined;
      // The inventory refinement is tried only when the mapping left this marker, and it starts
      // from the mapped state, so waterlogging is already in it.
      if (blockStateValue("preview_bedrock_inventory_unknown", *result)) {
        refined = previewBlockFromBedrock(*result, *entityCompound, moved->raw());
      }
      if (refined) {
        // The entity route is the fallback, and only for a dry block: it takes no water argument,
        // so its result would replace a waterlogged one with a dry one. If neither route gives a
        // block, the plain mapping stays.
        result = std::move(refined);
      } else if (!water) {
        if (auto inner = previewBlockFromBedrockEntity(moved->raw(), *entityCompound, map)) {
          result = std::string(inner->raw());
        }
      }
    }
  }
  return BlockID(withProperty(*result, "preview_bedrock_moving_block", "true"));
}

}  // namespace

// Does not look for an equal pair, so appending the same one twice makes two entries.
std::size_t appendPreviewPaletteEntry(std::string_view first, std::string_view second,
                                      const BedrockStateMap& map, BedrockPreviewPalette& palette) {
  std::string key(first);
  if (second != air) {
    key += " + ";
    key += second;
  }
  const bool water = second == stillWater;
  const std::string name = canonicalBlockName(first);

  std::optional<std::string> preview;
  // With air in the first layer the second state is mapped on its own and dry: still water gives
  // the water block, not waterlogged air.
  if (first == air) {
    preview = second == air ? std::optional<std::string>(std::string(air))
                            : mapped(map, second, false);
  } else if (first == "minecraft:chorus_plant" && second == air) {
    preview = std::string(first);
  } else if (second != air && !water) {
    preview = std::nullopt;
  } else if ((headBlockNames().contains(name) || isBedrockBannerBlock(name)) && second == air) {
    // The marker says that the entity has yet to be read. It is set only when the second layer is
    // air; a head or banner in still water takes the plain mapping below.
    if (const auto block = mapped(map, first, false)) {
      const bool banner = isBedrockBannerBlock(name);
      preview = withProperty(*block,
                             banner ? "preview_bedrock_banner_unknown" : "preview_bedrock_skull_unknown",
                             "true");
    }
  } else {
    preview = mapped(map, first, water);
  }

  // Taken before the lists grow, so it is the new entry's position. The five lists have to be
  // extended together, since one index serves them all.
  const std::size_t index = palette.previews.size();
  palette.stateKeys.push_back(std::move(key));
  // An unmapped pair also shows air, so only its flag tells it from a cell that really is air.
  // Such an entry is never flagged as approximated.
  palette.previews.emplace_back(preview ? std::string_view(*preview) : air);
  palette.counts.push_back(0);
  palette.unmappedFlags.push_back(!preview);
  palette.approximatedFlags.push_back(preview && *preview != air &&
                                      isLossyPair(map, *preview, first, water));
  return index;
}

// Picks the reader by canonical name, so properties in the state do not affect the choice. Heads
// and banners need both the plain mapping and a usable entity; if either fails the answer is none.
std::optional<BlockID> previewBlockFromBedrockEntity(std::string_view state,
                                                     const JavaNBTCompound& compound,
                                                     const BedrockStateMap& map) {
  const std::string name = canonicalBlockName(state);
  if (name == "minecraft:end_portal" || name == "minecraft:end_gateway") {
    const auto portal = BedrockEndPortal::fromBedrockCompound(compound, state);
    if (!portal) return std::nullopt;
    return BlockID(portal->previewBlock());
  }
  if (name == "minecraft:noteblock") return noteBlock(state, compound, map);
  if (headBlockNames().contains(name)) {
    const auto block = mapped(map, state, false);
    if (!block) return std::nullopt;
    const auto skull = previewSkullBlock(compound, state, *block);
    return skull ? std::optional<BlockID>(BlockID(*skull)) : std::nullopt;
  }
  if (isBedrockBannerBlock(name)) {
    const auto block = mapped(map, state, false);
    if (!block) return std::nullopt;
    const auto banner = previewBannerBlock(state, *block, compound);
    return banner ? std::optional<BlockID>(BlockID(*banner)) : std::nullopt;
  }
  if (name == "minecraft:cauldron") {
    const auto cauldron = previewCauldronBlock(state, isDefaultCauldronCompound(compound));
    return cauldron ? std::optional<BlockID>(BlockID(*cauldron)) : std::nullopt;
  }
  if (name == "minecraft:flower_pot") return BlockID(previewFlowerPotBlock(compound, state));
  if (name == "minecraft:bed") return bedBlock(state, compound, map);
  if (bedrockFrameJavaNames().contains(name)) {
    // Used only as a test that the state maps at all; the preview itself is built from the Bedrock
    // state and the entity.
    if (!mapped(map, state, false)) return std::nullopt;
    const auto frame = previewFrameBlock(state, &compound);
    return frame ? std::optional<BlockID>(BlockID(*frame)) : std::nullopt;
  }
  return movingBlock(state, compound, map);
}

// canonicalBlockName drops the properties, which lets the suffix test work on full states. The
// underscore matters: "minecraft:trapdoor" ends in "door" but not in "_door".
std::vector<std::size_t> doorPaletteIndices(std::span<const BlockID> palette) {
  std::vector<std::size_t> doors;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (canonicalBlockName(palette[i].raw()).ends_with("_door")) doors.push_back(i);
  }
  return doors;
}

}  // namespace Tessaria
