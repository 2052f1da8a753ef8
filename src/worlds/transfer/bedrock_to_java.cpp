// One Bedrock cell as a Java state, and the stand-ins of blocks that only Bedrock has.
#include <charconv>
#include <string>
#include <string_view>

#include "bedrock/bedrock_connection_tables.hpp"
#include "blockentities/preview_blocks.hpp"
#include "blockentities/preview_states.hpp"
#include "blockentities/state_pairing.hpp"
#include "worlds/transfer/model_transfer.hpp"
#include "worlds/transfer/transfer_support.hpp"

namespace Tessaria::MinecraftModelTransfer {

namespace {

constexpr std::string_view airName = "minecraft:air";

// The caller has already limited n to 0 to 118. For example 6 gives yellow concrete, 60 pink
// concrete and 30, which no case or range names, light gray concrete.
std::string_view elementSubstitute(int n) {
  switch (n) {
    case 1: case 6: case 7: case 8: case 15: case 16: case 34:
      return "yellow_concrete";
    case 2: case 10: case 18: case 36: case 54: case 86: case 118:
      return "cyan_concrete";
    case 3: case 11: case 19: case 37: case 55: case 87:
      return "red_concrete";
    case 4: case 12: case 20: case 38: case 56: case 88:
      return "orange_concrete";
    case 5: case 14: case 32: case 33: case 51: case 52:
      return "green_concrete";
    case 9: case 17: case 35: case 53: case 85: case 117:
      return "lime_concrete";
    case 26:
      return "iron_block";
    case 29:
      return "copper_block";
    case 79:
      return "gold_block";
    default:
      break;
  }
  if (n >= 57 && n <= 71) return "pink_concrete";
  if (n >= 89 && n <= 103) return "purple_concrete";
  return "light_gray_concrete";
}

// Both names are written without the "minecraft:" namespace; the lookup strips it and
// substituteCell adds it back to the Java name.
struct FixedSubstitute {
  std::string_view bedrock;
  std::string_view java;
};

// These rows also apply to blocks that already have a Java state in the table, because translate
// asks for a substitute in that case too. Adding a row therefore changes how a mapped block is
// shown.
constexpr FixedSubstitute fixedSubstitutes[] = {
    {"element_constructor", "crafting_table"},
    {"lab_table", "smithing_table"},
    {"material_reducer", "blast_furnace"},
    {"compound_creator", "crafter"},
    {"chemical_heat", "magma_block"},
    {"underwater_tnt", "tnt"},
    {"allow", "lime_concrete"},
    {"deny", "red_concrete"},
    {"camera", "observer"},
    {"invisible_bedrock", "barrier"},
    {"glowingobsidian", "crying_obsidian"},
    {"netherreactor", "respawn_anchor"},
    {"stonecutter", "stonecutter"},
    {"info_update", "magenta_glazed_terracotta"},
    {"info_update2", "magenta_glazed_terracotta"},
    {"unknown", "magenta_glazed_terracotta"},
    {"reserved6", "barrier"},
    {"client_request_placeholder_block", "barrier"},
};

// The key holds the full Bedrock state with its properties, unlike the keys of frames and ordinary
// blocks, which start with the bare block name.
JavaCell substituteCell(const BlockID& block, std::string_view substitute,
                        const MinecraftJavaStateRegistry& registry) {
  BlockID state(registry.normalizedState("minecraft:" + std::string(substitute)));
  std::string key = block.raw() + std::string(changeArrow) + state.raw();
  return {std::move(state), std::move(key)};
}

// The variant a bare block name stands for: its first variant, or the Bedrock form of the Java
// default state when that is a variant of the same block.
BlockID bareNameVariant(const std::string& text, const BedrockStateMap& map,
                        const MinecraftJavaStateRegistry& registry) {
  const auto variants = map.variants.find(text);
  // A text with properties is not a bare name and is refused, as is a name without variants.
  if (canonicalBlockName(text) != text || variants == map.variants.end() || variants->second.empty()) {
    throw MinecraftNBTError::unsupported(text);
  }
  BlockID variant = variants->second.front();
  // The dry form is tried before the waterlogged one; either is enough to learn which Java block
  // this is.
  std::optional<std::string> java = previewStateFromBedrock(map, variant.raw(), false);
  if (!java) java = previewStateFromBedrock(map, variant.raw(), true);
  if (!java) throw MinecraftNBTError::unsupported(text);
  if (const auto* entry = registryEntry(registry, canonicalBlockName(*java))) {
    const auto forward = map.forward.find(entry->defaultState);
    // Several Bedrock blocks can lead to one Java block, so the default's Bedrock form is taken
    // only when it carries the name that was asked for.
    if (forward != map.forward.end() && canonicalBlockName(forward->second.native.raw()) == text) {
      variant = forward->second.native;
    }
  }
  return variant;
}

// The Java preview state of a block, refined by its block entity; mapped is false where only
// the waterlogged form has a row. No state where neither form has one.
struct PreviewBase {
  std::optional<std::string> state;
  bool mapped = true;
};

// Looks for the form matching the second layer first, then the dry form, then the waterlogged one.
// The block entity refines only a state found by the first lookup.
PreviewBase previewBase(const BedrockStateMap& map, const std::string& text, bool wet, bool hasSecond,
                        const JavaNBTCompound* blockEntity) {
  PreviewBase base;
  base.state = previewStateFromBedrock(map, text, wet);
  if (base.state && blockEntity != nullptr) {
    if (auto withEntity = previewBlockFromBedrock(*base.state, *blockEntity, text)) {
      base.state = std::move(withEntity);
    }
  }
  if (base.state) return base;
  // Reached for instance when the cell holds water but the block has no waterlogged row: the dry
  // form is used, and translate later sees that the water was lost.
  if (hasSecond) base.state = previewStateFromBedrock(map, text, false);
  if (!base.state) {
    base.state = previewStateFromBedrock(map, text, true);
    base.mapped = false;
  }
  return base;
}

// A frame keeps its facing; one whose facing the world did not say faces north.
JavaCell frameCell(const std::string& blockName, std::string base) {
  // The marker property is not part of a Java state, so the state is rebuilt with its facing
  // alone.
  if (blockStateValue("preview_bedrock_frame_unknown", base)) {
    const std::string facing(blockStateValue("facing", base).value_or("north"));
    base = withDefaultNamespace(
        formatBlockState(canonicalBlockName(base), BlockStateProperties{{"facing", facing}}));
  }
  std::string key = blockName + std::string(changeArrow) + canonicalBlockName(base);
  return {BlockID::fromRaw(base), std::move(key)};
}

// Yields the Java state with a key naming the change, or without a key when nothing was lost.
// resolvedBareName is true only in the call this function makes to itself.
JavaCell translate(const BlockID& primary, const BlockID& secondary,
                   const JavaNBTCompound* blockEntity, const BedrockStateMap& map,
                   const MinecraftJavaStateRegistry& registry, bool resolvedBareName) {
  const bool primaryIsAir = primary.raw() == airName;
  // With air in the first layer the second layer is the cell's block, and the cell then counts as
  // having no second layer.
  const BlockID& block = primaryIsAir ? secondary : primary;
  const std::string& text = block.raw();

  if (!map.nativeStates.contains(text) && !isKnownConnectionState(text)) {
    // A bare name is resolved once; if the chosen variant is unknown as well, the call throws
    // instead of recursing again.
    if (resolvedBareName) throw MinecraftNBTError::unsupported(text);
    return translate(bareNameVariant(text, map, registry),
                     primaryIsAir ? BlockID::fromRaw(airName) : secondary, blockEntity, map, registry,
                     true);
  }

  const bool hasSecond = !primaryIsAir && secondary.raw() != airName;
  // Only a water source counts as wet. Water of another depth is a second layer that the Java
  // state cannot keep.
  const bool wet = hasSecond && secondary == bedrockWaterSource();
  const PreviewBase base = previewBase(map, text, wet, hasSecond, blockEntity);
  if (!base.state) {
    // With false, moving_block may become a piston, since no Java state was found for it.
    if (auto substitute = bedrockOnlySubstitute(text, false)) {
      return substituteCell(block, *substitute, registry);
    }
    throw MinecraftNBTError::unsupported(text);
  }

  const std::string blockName = canonicalBlockName(text);
  // Frames return before the registry normalizes the state, and before the substitutes are looked
  // at.
  if (isFrameState(*base.state)) return frameCell(blockName, *base.state);
  // Here a state exists, yet a fixed substitute still takes its place; with true, moving_block
  // keeps the state it has.
  if (auto substitute = bedrockOnlySubstitute(text, true)) {
    return substituteCell(block, *substitute, registry);
  }
  std::string normalized;
  try {
    normalized = registry.normalizedState(*base.state);
  } catch (const MinecraftJavaStateRegistry::ValidationError&) {
    // The error names the Bedrock block the caller passed or the variant chosen for it, not the
    // Java state that the registry refused.
    throw MinecraftNBTError::unsupported(text);
  }
  // Water over a block whose Java state has waterlogged=true is kept. Water over a block without
  // that property is lost, and so is any other second layer, such as snow.
  const bool waterKept =
      !hasSecond || (secondary == bedrockWaterSource() &&
                     blockStateValue("waterlogged", normalized) == std::string_view("true"));
  // A cell goes without a key only if all of this holds. A block entity alone is enough to have
  // the cell listed, even when its state is exact.
  if (base.mapped && blockEntity == nullptr && !isLossyPair(map, *base.state, text, hasSecond) &&
      waterKept) {
    return {BlockID::fromRaw(normalized), std::nullopt};
  }
  std::string key = blockName + std::string(changeArrow) + normalized;
  return {BlockID::fromRaw(normalized), std::move(key)};
}

}  // namespace

// Compared for equality with a cell's second layer, and also supplied as that layer when a
// placement is turned back into Java, so both directions agree on what a water source is.
const BlockID& bedrockWaterSource() {
  static const BlockID water("minecraft:water[liquid_depth=0]");
  return water;
}

// Gives the Java block's name without namespace, or none. mappedAlready affects only moving_block;
// elements and the fixed rows are answered either way.
std::optional<std::string> bedrockOnlySubstitute(std::string_view state, bool mappedAlready) {
  const std::string name = canonicalBlockName(state);
  // 10 is the length of "minecraft:". Taking the rest of a shorter name would throw.
  if (name.size() < 10) return std::nullopt;
  const std::string_view bare = std::string_view(name).substr(10);
  if (bare.starts_with("element_")) {
    const std::string_view digits = bare.substr(8);
    int n = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole rest must be digits within range: "element_6" passes, "element_119" does not.
    // "element_constructor" also starts with "element_", fails here and is then found among the
    // fixed rows.
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
        digits.front() != '+' && digits.front() != '-' && n >= 0 && n <= 118) {
      return std::string(elementSubstitute(n));
    }
  }
  for (const FixedSubstitute& entry : fixedSubstitutes) {
    if (bare == entry.bedrock) return std::string(entry.java);
  }
  if (bare == "moving_block" && !mappedAlready) return std::string("piston");
  return std::nullopt;
}

JavaCell javaBlockFromBedrock(const BlockID& primary, const BlockID& secondary,
                              const JavaNBTCompound* blockEntity, const BedrockStateMap& map,
                              const MinecraftJavaStateRegistry& registry) {
  return translate(primary, secondary, blockEntity, map, registry, false);
}

}  // namespace Tessaria::MinecraftModelTransfer
