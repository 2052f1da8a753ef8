/*
 * Converts heads between Java states, the BedrockSkull value, Bedrock compounds and preview
 * states. Functions fed from Java throw localized errors, while those fed from a Bedrock compound
 * return none, as world data may hold anything. The strict reader fromBedrockCompound is the base
 * of both matching and previews, and a preview falls back to a looser reading when it fails.
 * Previews add properties of their own to the Java state, which fromJava later picks up or
 * refuses.
 */
#include "blockentities/skulls.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"
#include "core/block_id.hpp"
#include "java/decimal_text.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

// These names exist only in preview states. fromJava reads the ticks back from the first and
// refuses a state that carries the second.
constexpr std::string_view ticksProperty = "preview_bedrock_skull_ticks";
constexpr std::string_view unknownProperty = "preview_bedrock_skull_unknown";

// Being noreturn, it lets callers dereference a pointer, iterator or optional right after the
// check that guards it.
[[noreturn]] void refuseSkull() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.skull");
}

// Expects a bare block name; callers strip the state's properties with canonicalBlockName first.
bool canAnimate(std::string_view name) noexcept {
  return name == "minecraft:dragon_head" || name == "minecraft:piglin_head";
}

// The sixteenth turns of finite degrees, before rounding: the remainder of the degrees divided by
// 360 (with their sign), divided by 22.5.
double sixteenthTurns(float degrees) noexcept {
  // Both the remainder and 22.5 are exact in double, so true sixteenth turns give whole numbers:
  // 382.5 leaves 22.5 and gives 1, and -45 gives -2.
  return std::fmod(static_cast<double>(degrees), 360.0) / 22.5;
}

// The remainder keeps the sign of its operand, hence the second step: -2 becomes 14. A rounded 16
// wraps to 0. The cast needs finite turns, which callers ensure.
std::int32_t wrapRotation(double turns) noexcept {
  return (static_cast<std::int32_t>(turns) % 16 + 16) % 16;
}

}  // namespace

const BlockTableSet& headBlockNames() {
  static const BlockTableSet names{"minecraft:skeleton_skull", "minecraft:wither_skeleton_skull",
                                   "minecraft:zombie_head",    "minecraft:player_head",
                                   "minecraft:creeper_head",   "minecraft:dragon_head",
                                   "minecraft:piglin_head"};
  return names;
}

float skullRotationDegrees(std::int32_t rotation) noexcept {
  // The upper half turns negative, so 7 gives 157.5 but 8 gives -180 and 15 gives -22.5.
  // wrapRotation undoes this on reading.
  const std::int32_t steps = rotation < 8 ? rotation : rotation - 16;
  return static_cast<float>(steps) * 22.5F;
}

std::optional<std::int32_t> skullRotationFromDegrees(float degrees) noexcept {
  // Must come first: the remainder of an infinity is NaN, and converting NaN to an integer is
  // undefined.
  if (!std::isfinite(degrees)) return std::nullopt;
  const double turns = sixteenthTurns(degrees);
  // Nothing is rounded here: 30 degrees is 1.33 turns and yields none.
  if (turns != std::trunc(turns)) return std::nullopt;
  return wrapRotation(turns);
}

void validateSkullBlockEntity(const MinecraftBlockEntityData& entity, std::string_view javaState) {
  const JavaNBTCompound compound = blockEntityRootCompound(entity);
  const MinecraftJavaStateRegistry* registry =
      MinecraftJavaStateRegistry::registry(entity.dataVersion);
  if (registry == nullptr) refuseSkull();
  const auto block = registry->blocks.find(canonicalBlockName(javaState));
  // Asks for the block's entity kind instead of its name, and tests for a missing block before
  // looking at it.
  if (block == registry->blocks.end() || block->second.blockEntity != "minecraft:skull") {
    refuseSkull();
  }
  // BedrockSkull::fromJava sees only the state, so entity data beyond these keys would be lost
  // silently if it were let through.
  if (compound.stringValue("id") != "minecraft:skull" ||
      !hasOnlyKeys(compound, {"id", "x", "y", "z", "components"}) ||
      (compound.contains("components") && !isEmptyCompoundEntry(compound, "components"))) {
    refuseSkull();
  }
}

BedrockSkull BedrockSkull::fromJava(std::string_view javaState, std::string_view bedrockState) {
  const BlockStateProperties properties = parseBlockStateProperties(javaState);
  const std::string bedrockName = canonicalBlockName(bedrockState);
  BedrockSkull skull;
  // Comes before the head check, so a powered block that cannot animate gets the more specific
  // message.
  if (const auto powered = properties.find("powered");
      powered != properties.end() && powered->second == "true") {
    if (!canAnimate(bedrockName)) {
      throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.skullPower");
    }
    skull.active = true;
  }
  if (!headBlockNames().contains(bedrockName)) refuseSkull();
  if (properties.contains(unknownProperty) || properties.contains("preview_skin")) refuseSkull();
  const auto rotation = properties.find("rotation");
  // A state without a rotation, such as a wall head, counts as 0. Reading 64 bits before the range
  // check keeps a large number from wrapping into 0 to 15.
  const std::optional<std::int64_t> turns =
      rotation == properties.end() ? 0 : readDecimalText(rotation->second);
  if (!turns || *turns < 0 || *turns > 15) refuseSkull();
  skull.rotation = static_cast<std::int32_t>(*turns);
  const auto ticks = properties.find(ticksProperty);
  // An absent count means 0, which matches previewSkullState leaving zero ticks out.
  const std::optional<std::int32_t> count =
      ticks == properties.end() ? 0 : readDecimalText<std::int32_t>(ticks->second);
  if (!count || *count < 0) refuseSkull();
  skull.ticks = *count;
  return skull;
}

// The tag types matter as much as the values: fromBedrockCompound rejects a "SkullType" that is
// not a byte or a "MouthTickCount" that is not an int.
JavaNBTCompound BedrockSkull::blockEntityCompound(const V3i& position) const {
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("id", JavaNBT::ofString("Skull"));
  compound.set("SkullType", JavaNBT::ofByte(-1));
  compound.set("isMovable", JavaNBT::ofByte(1));
  compound.set("Rotation", JavaNBT::ofFloat(skullRotationDegrees(rotation)));
  compound.set("DoingAnimation", JavaNBT::ofByte(active ? 1 : 0));
  compound.set("MouthTickCount", JavaNBT::ofInt(ticks));
  return compound;
}

std::optional<BedrockSkull> BedrockSkull::fromBedrockCompound(const JavaNBTCompound& compound,
                                                              std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  if (!headBlockNames().contains(name)) return std::nullopt;
  if (compound.stringValue("id") != "Skull") return std::nullopt;
  // Wider than what blockEntityCompound writes: "BlockEntityVersion" is accepted when it is int 0,
  // and missing entries are allowed.
  if (!hasOnlyKeys(compound, {"id", "x", "y", "z", "SkullType", "isMovable", "Rotation",
                              "DoingAnimation", "MouthTickCount", "BlockEntityVersion"}) ||
      !hasIntPosition(compound) || !isAbsentOrInt(compound, "BlockEntityVersion", 0) ||
      !isAbsentOrByte(compound, "isMovable", 1) || !isAbsentOrByte(compound, "SkullType", -1)) {
    return std::nullopt;
  }
  BedrockSkull skull;
  // An absent "Rotation", "DoingAnimation" or "MouthTickCount" keeps the default of the skull.
  if (const JavaNBT* degrees = compound.find("Rotation")) {
    const std::optional<float> value = degrees->floatValue();
    const std::optional<std::int32_t> rotation =
        value ? skullRotationFromDegrees(*value) : std::nullopt;
    if (!rotation) return std::nullopt;
    skull.rotation = *rotation;
  }
  // Only a head with "facing_direction" 0 or 1 may be turned. With rotation 0 the facing is not
  // looked at, so wall heads pass.
  if (skull.rotation != 0) {
    const auto facing = blockStateValue("facing_direction", bedrockState);
    if (!facing || (*facing != "0" && *facing != "1")) return std::nullopt;
  }
  if (const JavaNBT* animation = compound.find("DoingAnimation")) {
    const std::optional<std::int8_t> value = animation->byteValue();
    if (!value || *value < 0 || *value > 1) return std::nullopt;
    if (*value == 1 && !canAnimate(name)) return std::nullopt;
    skull.active = *value == 1;
  }
  if (const JavaNBT* ticks = compound.find("MouthTickCount")) {
    const std::optional<std::int32_t> value = ticks->intValue();
    if (!value || *value < 0) return std::nullopt;
    skull.ticks = *value;
  }
  return skull;
}

bool BedrockSkull::matches(const JavaNBTCompound& found, std::string_view foundBedrockState) const {
  const std::optional<BedrockSkull> skull = fromBedrockCompound(found, foundBedrockState);
  if (!skull || skull->rotation != rotation || skull->active != active) return false;
  // The count may have moved on while the animation runs: planned 5 and found 9 match when active,
  // but not when the head is still.
  return active ? skull->ticks >= ticks : skull->ticks == ticks;
}

std::string previewSkullState(std::string_view javaState, const BedrockSkull& skull) {
  BlockStateProperties properties = parseBlockStateProperties(javaState);
  // Wall heads have no such property, and adding one would make a state the block does not have.
  if (properties.contains("rotation")) {
    properties.insert_or_assign("rotation", std::to_string(skull.rotation));
  }
  properties.insert_or_assign("powered", skull.active ? "true" : "false");
  if (skull.ticks > 0) {
    properties.insert_or_assign(std::string(ticksProperty), std::to_string(skull.ticks));
  }
  return formatPreviewState(canonicalBlockName(javaState), properties);
}

std::optional<std::string> previewSkullBlock(const JavaNBTCompound& compound,
                                             std::string_view bedrockState,
                                             std::string_view javaState) {
  if (compound.stringValue("id") != "Skull") return std::nullopt;
  // A compound that reads strictly is shown as it is; the code below handles the rest and shows
  // what it can.
  if (const std::optional<BedrockSkull> skull =
          BedrockSkull::fromBedrockCompound(compound, bedrockState)) {
    return previewSkullState(javaState, *skull);
  }
  BlockStateProperties properties = parseBlockStateProperties(javaState);
  if (properties.contains("rotation")) {
    const JavaNBT* degrees = compound.find("Rotation");
    const std::optional<float> value = degrees != nullptr ? degrees->floatValue() : std::nullopt;
    if (value && std::isfinite(*value)) {
      // Rounds to the nearest step, unlike the strict reader: 30 degrees shows as 1, and 355 gives
      // 15.78, then 16, which wraps to 0.
      properties.insert_or_assign("rotation",
                                  std::to_string(wrapRotation(std::round(sixteenthTurns(*value)))));
    }
  }
  const JavaNBT* animation = compound.find("DoingAnimation");
  // An entry that is not a byte gives no value and so never equals 1, leaving "powered" as the
  // state had it.
  if (canAnimate(canonicalBlockName(bedrockState)) && animation != nullptr &&
      animation->byteValue() == 1) {
    properties.insert_or_assign("powered", "true");
  }
  // The marker makes fromJava refuse the state, so an approximate preview cannot be taken for a
  // skull that was fully read.
  properties.insert_or_assign(std::string(unknownProperty), "true");
  return formatPreviewState(canonicalBlockName(javaState), properties);
}

nlohmann::json toJson(const BedrockSkull& skull) {
  return nlohmann::json{
      {"rotation", skull.rotation}, {"active", skull.active}, {"ticks", skull.ticks}};
}

BedrockSkull bedrockSkullFromJson(const nlohmann::json& json) {
  BedrockSkull skull;
  // The bounds are those of the 32-bit type, so the cast cannot change the number; the same goes
  // for the ticks.
  skull.rotation = static_cast<std::int32_t>(
      requireIntInRange(json, "rotation", std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max()));
  skull.active = requireBool(json, "active");
  skull.ticks = static_cast<std::int32_t>(
      requireIntInRange(json, "ticks", std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max()));
  return skull;
}

}  // namespace Tessaria
