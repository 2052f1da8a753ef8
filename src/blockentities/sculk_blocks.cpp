/*
 * Decides whether sculk blocks are idle, from the Java state on one side and the Bedrock block
 * entity on the other. The compound check is strict: it accepts known keys with default values,
 * and anything else counts as not default. The resulting verdict can be passed to the preview
 * function, which turns it into a marker on the state.
 */
#include "blockentities/sculk_blocks.hpp"

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/compound_rules.hpp"
#include "core/block_id.hpp"

namespace Tessaria {

bool isSculkBlock(std::string_view name) noexcept {
  return isSculkSensorBlock(name) || name == "minecraft:sculk_catalyst" ||
         name == "minecraft:sculk_shrieker";
}

bool isSculkSensorBlock(std::string_view name) noexcept {
  return name == "minecraft:sculk_sensor" || name == "minecraft:calibrated_sculk_sensor";
}

// A property missing from the state compares unequal to its expected text, so a bare
// "minecraft:sculk_catalyst" does not count as at rest.
bool isRestingSculkState(std::string_view javaState) {
  const std::string name = canonicalBlockName(javaState);
  if (name == "minecraft:sculk_catalyst") return blockStateValue("bloom", javaState) == "false";
  if (name == "minecraft:sculk_shrieker") {
    return blockStateValue("shrieking", javaState) == "false";
  }
  if (isSculkSensorBlock(name)) {
    return blockStateValue("sculk_sensor_phase", javaState) == "inactive" &&
           blockStateValue("power", javaState) == "0";
  }
  return false;
}

bool isDefaultSculkSensorCompound(const JavaNBTCompound& compound, std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  if (!isSculkBlock(name)) return false;
  const std::optional<BedrockEntityBlockKind> kind = entityBlockKind(name);
  if (!kind) return false;
  // The expected id is taken from the compound built for this kind, so the check follows whatever
  // id that builder writes.
  const JavaNBTCompound defaults = bedrockBlockEntityCompound(*kind, {});
  const auto id = defaults.stringValue("id");
  if (!id || compound.stringValue("id") != *id) return false;
  if (!hasIntPosition(compound)) return false;
  const bool catalyst = *kind == BedrockEntityBlockKind::sculkCatalyst;
  const std::string_view extra = catalyst ? "cursors" : "VibrationListener";
  // An unlisted key means data that a default block would not reproduce, so it fails the whole
  // compound.
  if (!hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "BlockEntityVersion", extra})) {
    return false;
  }
  if (!isAbsentOrByte(compound, "isMovable", 1) ||
      !isAbsentOrInt(compound, "BlockEntityVersion", 0)) {
    return false;
  }
  const JavaNBT* value = compound.find(extra);
  // The extra entry is optional for both kinds; only when present must it be empty.
  if (value == nullptr) return true;
  if (catalyst) return isEmptyCompoundList(*value);
  const JavaNBTCompound* listener = value->compoundValue();
  if (listener == nullptr || !hasOnlyKeys(*listener, {"selector"})) return false;
  return !listener->contains("selector") || isEmptyCompoundEntry(*listener, "selector");
}

std::string previewSensorBlock(std::string_view state, bool reproducible) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  setUnknownMarker(properties, "preview_bedrock_sensor_unknown", reproducible);
  return formatPreviewState(canonicalBlockName(state), properties);
}

}  // namespace Tessaria
