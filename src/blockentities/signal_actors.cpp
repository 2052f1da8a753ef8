/*
 * Converts comparators and daylight detectors between Java states with block entities, Bedrock
 * states with compounds, preview states and JSON. Reading a Bedrock compound reports a mismatch as
 * an empty optional, while the conversions from Java and the building of a compound throw through
 * one shared refusal. A preview state carries what the plain Java state cannot hold, such as the
 * output signal or a differing Bedrock id, in extra properties that the Java-side functions read
 * back. A preview made without an actor is marked unknown, and that mark stops it from being
 * converted again.
 */
#include "blockentities/signal_actors.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "java/preview_water.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

constexpr std::string_view outputProperty = "preview_bedrock_comparator_output";
constexpr std::string_view comparatorIDProperty = "preview_bedrock_comparator_id";
constexpr std::string_view unknownProperty = "preview_bedrock_signal_actor_unknown";

[[noreturn]] void refuseActor() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.signalActor");
}

bool isBedrockComparator(std::string_view name) noexcept {
  return name == "minecraft:powered_comparator" || name == "minecraft:unpowered_comparator";
}

bool isBedrockDaylightDetector(std::string_view name) noexcept {
  return name == "minecraft:daylight_detector" || name == "minecraft:daylight_detector_inverted";
}

// A decimal 0 to 15 written exactly as its shortest text ("7", never "07" or "+7").
std::optional<std::int32_t> exactSignal(std::string_view text) noexcept {
  for (std::int32_t signal = 0; signal <= 15; ++signal) {
    if (text == std::to_string(signal)) return signal;
  }
  return std::nullopt;
}

}  // namespace

bool isSignalActorBlock(std::string_view name) noexcept {
  return name == "minecraft:comparator" || name == "minecraft:daylight_detector";
}

bool isBedrockSignalActorBlock(std::string_view name) noexcept {
  return isBedrockComparator(name) || isBedrockDaylightDetector(name);
}

// The output can come from the preview property, from the entity's "OutputSignal", or from both,
// in which case they must agree. With neither, a comparator gets 0. For example, a property of "7"
// with an entity value of 7 gives 7, while an entity value of 8 is refused.
BedrockSignalActor BedrockSignalActor::fromJava(
    std::string_view block, const std::optional<MinecraftBlockEntityData>& entity) {
  const std::string name = canonicalBlockName(block);
  if (!isSignalActorBlock(name)) refuseActor();
  // The mark's presence is enough to refuse, whatever its value, because the entity data behind it
  // was not understood.
  if (blockStateValue(unknownProperty, block)) refuseActor();
  const bool isComparator = name == "minecraft:comparator";
  std::optional<std::int32_t> explicitOutput;
  if (const auto output = blockStateValue(outputProperty, block)) {
    if (!isComparator) refuseActor();
    explicitOutput = exactSignal(*output);
    if (!explicitOutput) refuseActor();
  }
  const BedrockSignalActor plain =
      isComparator ? comparator(explicitOutput.value_or(0)) : daylight();
  if (!entity) return plain;

  const JavaNBTCompound compound = blockEntityRootCompound(*entity);
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // The entity is read only when its data version equals that of the loaded registry; without a
  // registry it is refused as well.
  if (registry == nullptr || registry->dataVersion != entity->dataVersion) refuseActor();
  if (compound.stringValue("id") != name || !hasIntPosition(compound) ||
      !hasOnlyKeys(compound, {"id", "x", "y", "z", "components", "OutputSignal"}) ||
      (compound.contains("components") && !isEmptyCompoundEntry(compound, "components"))) {
    refuseActor();
  }
  const JavaNBT* signal = compound.find("OutputSignal");
  // An entity without "OutputSignal" falls back to the value taken from the state.
  if (signal == nullptr) return plain;
  const std::optional<std::int32_t> value = signal->intValue();
  // A daylight detector carrying "OutputSignal" is refused here, even when the value is 0.
  if (!isComparator || !value || *value < 0 || *value > 15 ||
      (explicitOutput && *explicitOutput != *value)) {
    refuseActor();
  }
  return comparator(*value);
}

// The row is looked up by the normalized state, while the preview markers are read from the
// original block, so callers must pass both forms of the same block.
BedrockStateMap::Entry bedrockSignalActorState(
    std::string_view block, std::string_view normalizedState,
    const BedrockTextMap<std::vector<BlockID>>& variants,
    const BedrockTextMap<BedrockStateMap::Entry>& forward) {
  // Called only for its checks: it throws on a foreign block, an unknown mark or a malformed
  // output, and the actor it returns is dropped.
  BedrockSignalActor::fromJava(block, std::nullopt);
  const auto row = forward.find(normalizedState);
  if (row == forward.end()) refuseActor();
  const std::string nativeName = canonicalBlockName(row->second.native.raw());
  if (!isBedrockSignalActorBlock(nativeName)) refuseActor();
  // An absent water property is fine, but any value other than "true" or "false" is refused.
  const auto water = blockStateValue("preview_bedrock_water", block);
  if (water && *water != "true" && *water != "false") refuseActor();

  std::string bedrock = row->second.native.raw();
  if (const auto renamed = blockStateValue(comparatorIDProperty, block)) {
    if (canonicalBlockName(normalizedState) != "minecraft:comparator" ||
        !isBedrockComparator(*renamed)) {
      refuseActor();
    }
    // Only the id changes; the properties of the mapped row are kept. This restores a comparator
    // whose Bedrock id disagrees with its lit bit, as recorded by previewSignalActorBlock.
    bedrock = formatPreviewState(*renamed, parseBlockStateProperties(row->second.native.raw()));
  }
  const auto listed = variants.find(canonicalBlockName(bedrock));
  // The match is on the full state text, so a renamed state passes only if the variant list holds
  // that exact id and property combination.
  if (listed == variants.end() ||
      std::none_of(listed->second.begin(), listed->second.end(),
                   [&](const BlockID& variant) { return variant.raw() == bedrock; })) {
    refuseActor();
  }
  return {BlockID(bedrock), hasBedrockWaterPreview(block), false, true};
}

// The actor's kind must match the Bedrock block, and the signal is range-checked here because an
// actor read from JSON may hold any 32-bit integer.
JavaNBTCompound BedrockSignalActor::blockEntityCompound(const V3i& position,
                                                        std::string_view bedrockState) const {
  const std::string name = canonicalBlockName(bedrockState);
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("isMovable", JavaNBT::ofByte(1));
  if (const auto* c = std::get_if<Comparator>(&value)) {
    if (!isBedrockComparator(name) || c->outputSignal < 0 || c->outputSignal > 15) refuseActor();
    compound.set("id", JavaNBT::ofString("Comparator"));
    compound.set("OutputSignal", JavaNBT::ofInt(c->outputSignal));
  } else {
    if (!isBedrockDaylightDetector(name)) refuseActor();
    compound.set("id", JavaNBT::ofString("DaylightDetector"));
  }
  return compound;
}

// Returns none for a compound that holds more or other than an actor can carry, so that no entry
// is silently lost. "isMovable" and "BlockEntityVersion" may be missing, but if present must be 1
// and 0.
std::optional<BedrockSignalActor> BedrockSignalActor::fromBedrockCompound(
    const JavaNBTCompound& compound, std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  if (!isBedrockSignalActorBlock(name) || !hasIntPosition(compound) ||
      !hasOnlyKeys(compound,
                   {"id", "x", "y", "z", "isMovable", "BlockEntityVersion", "OutputSignal"}) ||
      !isAbsentOrByte(compound, "isMovable", 1) ||
      !isAbsentOrInt(compound, "BlockEntityVersion", 0)) {
    return std::nullopt;
  }
  if (isBedrockComparator(name)) {
    const std::optional<std::int32_t> signal = compound.intValue("OutputSignal");
    // Masking off the low four bits tests both ends of 0 to 15 at once: 16 leaves 16, and -1
    // leaves -16, so both are rejected.
    if (compound.stringValue("id") != "Comparator" || !signal || (*signal & ~0xF) != 0) {
      return std::nullopt;
    }
    return comparator(*signal);
  }
  if (compound.stringValue("id") != "DaylightDetector" || compound.contains("OutputSignal")) {
    return std::nullopt;
  }
  return daylight();
}

std::string previewSignalActorBlock(std::string_view bedrockState, bool waterlogged,
                                    const std::optional<BedrockSignalActor>& actor) {
  const std::string name = canonicalBlockName(bedrockState);
  BlockStateProperties properties;
  std::string javaName;
  if (isBedrockComparator(name)) {
    if (const auto facing = blockStateValue("minecraft:cardinal_direction", bedrockState)) {
      properties.emplace("facing", std::string(*facing));
    }
    // A missing bit reads as unlit, and likewise a missing subtract bit below reads as compare
    // mode.
    const bool lit = blockStateValue("output_lit_bit", bedrockState) == "true";
    properties.emplace("powered", lit ? "true" : "false");
    properties.emplace("mode", blockStateValue("output_subtract_bit", bedrockState) == "true"
                                   ? "subtract"
                                   : "compare");
    // The id is recorded only when it disagrees with the lit bit. "minecraft:powered_comparator"
    // with output_lit_bit=false keeps its id in the property, since "powered=false" alone would
    // stand for the unpowered one.
    if (name != (lit ? "minecraft:powered_comparator" : "minecraft:unpowered_comparator")) {
      properties.emplace(std::string(comparatorIDProperty), name);
    }
    if (!actor) {
      properties.emplace(std::string(unknownProperty), "true");
    } else if (const auto* c = std::get_if<BedrockSignalActor::Comparator>(&actor->value)) {
      properties.emplace(std::string(outputProperty), std::to_string(c->outputSignal));
    }
    javaName = "minecraft:comparator";
  } else {
    if (const auto power = blockStateValue("redstone_signal", bedrockState)) {
      properties.emplace("power", std::string(*power));
    }
    // Bedrock holds the inversion in the block id, whereas Java holds it in a property.
    properties.emplace("inverted", name == "minecraft:daylight_detector" ? "false" : "true");
    if (!actor) properties.emplace(std::string(unknownProperty), "true");
    javaName = "minecraft:daylight_detector";
  }
  if (waterlogged) properties.emplace("preview_bedrock_water", "true");
  return formatPreviewState(javaName, properties);
}

// The case name is the single key, and the signal sits under "_0": an output of 7 gives
// {"comparator":{"_0":7}}, and a detector gives {"daylight":{}}. bedrockSignalActorFromJson
// depends on this shape.
nlohmann::json toJson(const BedrockSignalActor& actor) {
  if (const auto* c = std::get_if<BedrockSignalActor::Comparator>(&actor.value)) {
    return nlohmann::json{{"comparator", {{"_0", c->outputSignal}}}};
  }
  return nlohmann::json{{"daylight", nlohmann::json::object()}};
}

BedrockSignalActor bedrockSignalActorFromJson(const nlohmann::json& json) {
  if (requireSingleCase(json, {"comparator", "daylight"}) == "daylight") {
    return BedrockSignalActor::daylight();
  }
  // Only the 32-bit range is checked, which makes the cast lossless; the 0 to 15 limit is applied
  // when the compound is built.
  return BedrockSignalActor::comparator(
      static_cast<std::int32_t>(requireIntInRange(json["comparator"], "_0", INT32_MIN, INT32_MAX)));
}

}  // namespace Tessaria
