/*
 * Converts end portals and gateways by checking every part of the input and giving up on anything
 * the value cannot hold, so no data is dropped silently. Java input goes through fromJava, which
 * reads the preview properties first and then the entity, and throws on a problem; Bedrock input
 * goes through fromBedrockCompound, which returns none instead. Both directions share
 * validateGatewayExit for the exit's limits. The factories and the JSON reader do not apply those
 * limits, which is why blockEntityCompound checks the age and exit again before it writes them.
 */
#include "blockentities/end_portals.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"
#include "core/block_id.hpp"
#include "java/decimal_text.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

constexpr std::string_view portalName = "minecraft:end_portal";
constexpr std::string_view gatewayName = "minecraft:end_gateway";
constexpr std::string_view ageProperty = "preview_bedrock_gateway_age";
constexpr std::string_view exitProperty = "preview_bedrock_gateway_exit";

// Never returns, so callers can use an optional or pointer right after `if (!x) refuse();`. The
// default key covers the general case; a missing or zero exit and an exact teleport pass their
// own.
[[noreturn]] void refuse(std::string_view key = "worldError.bedrock.portalData") {
  throw MinecraftNBTError::unsupportedLocalized(std::string(key));
}

// Reads the age and exit from the preview properties. None means that neither is present; one
// without the other is refused, and so is an age on a block that is not a gateway.
std::optional<BedrockEndPortal::Gateway> previewGateway(std::string_view block, bool isGateway) {
  const auto age = blockStateValue(ageProperty, block);
  const auto exit = blockStateValue(exitProperty, block);
  if (!age) {
    if (exit) refuse();
    return std::nullopt;
  }
  if (!isGateway) refuse();
  const std::optional<std::int32_t> ageValue = readDecimalText<std::int32_t>(*age);
  // `exit` is tested here because the loop below reads it without a further check.
  if (!ageValue || *ageValue < 0 || !exit) refuse();
  std::vector<std::int32_t> parts;
  std::string_view rest = *exit;
  // Splits the exit at its colons: "100:64:-20" gives 100 with "64:-20" left, then 64 with "-20"
  // left, then -20, where no colon is found and the loop ends.
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::optional<std::int32_t> part = readDecimalText<std::int32_t>(rest.substr(0, colon));
    // Tested before the push, so a fourth number is refused here. Fewer than three leave the loop
    // normally and are refused by validateGatewayExit.
    if (!part || parts.size() == 3) refuse();
    parts.push_back(*part);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return BedrockEndPortal::Gateway{*ageValue, validateGatewayExit(parts)};
}

}  // namespace

// Compares whole names, so callers pass a canonical name without properties.
bool isEndPortalBlock(std::string_view name) noexcept {
  return name == portalName || name == gatewayName;
}

V3i validateGatewayExit(std::span<const std::int32_t> values) {
  // The count comes first because the indexing below does not check bounds.
  if (values.size() != 3) refuse();
  const std::int32_t x = values[0];
  const std::int32_t y = values[1];
  const std::int32_t z = values[2];
  if (x < -30000000 || x > 30000000 || z < -30000000 || z > 30000000 || y < -64 || y > 319)
    refuse();
  // The origin lies inside all the ranges above, so it needs its own test; it is treated as no
  // exit and gets the same key as a missing one.
  if (x == 0 && y == 0 && z == 0) refuse("worldError.bedrock.gatewayExit");
  return {x, y, z};
}

BedrockEndPortal BedrockEndPortal::fromJava(std::string_view block,
                                            const std::optional<MinecraftBlockEntityData>& entity) {
  const std::string name = canonicalBlockName(block);
  if (!isEndPortalBlock(name)) refuse();
  const bool isGateway = name == gatewayName;
  // Tests only whether the properties are present, so even "preview_bedrock_water=false" is
  // refused.
  if (blockStateValue("preview_bedrock_portal_unknown", block) ||
      blockStateValue("preview_bedrock_water", block)) {
    refuse();
  }
  // Read even when an entity follows, so a malformed preview is refused whatever the entity holds.
  const std::optional<Gateway> preview = previewGateway(block, isGateway);
  if (!entity) {
    if (preview) return {*preview};
    if (!isGateway) return portal();
    refuse("worldError.bedrock.gatewayExit");
  }

  const JavaNBTCompound compound = blockEntityRootCompound(*entity);
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // The entity is accepted only when its data version equals that of the current registry; with no
  // registry set, no entity is accepted.
  if (registry == nullptr || registry->dataVersion != entity->dataVersion) refuse();
  if (compound.stringValue("id") != name) refuse();
  // A list of allowed keys: an entry outside it would be lost in the conversion, so it causes a
  // refusal.
  const bool keysWithin = isGateway ? hasOnlyKeys(compound, {"id", "x", "y", "z", "components",
                                                             "Age", "ExactTeleport", "exit_portal"})
                                    : hasOnlyKeys(compound, {"id", "x", "y", "z", "components"});
  if (!keysWithin ||
      (compound.contains("components") && !isEmptyCompoundEntry(compound, "components"))) {
    refuse();
  }
  if (!isGateway) return portal();
  if (!isAbsentOrByte(compound, "ExactTeleport", 0)) refuse("worldError.bedrock.gatewayExact");
  const JavaNBT* exitValue = compound.find("exit_portal");
  if (exitValue == nullptr) refuse("worldError.bedrock.gatewayExit");
  const auto exit = exitValue->intArrayValue();
  // The Java exit has to be an int array; a list of three ints is refused, while the Bedrock form
  // uses just such a list.
  if (!exit) refuse();
  // A gateway entity without "Age" counts as age 0.
  std::int32_t age = 0;
  if (const JavaNBT* ageValue = compound.find("Age")) {
    const std::optional<std::int64_t> ticks = ageValue->longValue();
    // The range is checked on the 64-bit value before the cast: 2147483648 is refused and does not
    // wrap to a negative age.
    if (!ticks || *ticks < 0 || *ticks > std::numeric_limits<std::int32_t>::max()) refuse();
    age = static_cast<std::int32_t>(*ticks);
  }
  const Gateway gateway{age, validateGatewayExit(*exit)};
  // Preview and entity must agree in both age and exit: age 5 in the preview with 6 in the entity
  // is refused.
  if (preview && *preview != gateway) refuse();
  return {gateway};
}

JavaNBTCompound BedrockEndPortal::blockEntityCompound(const V3i& position,
                                                      std::string_view bedrockState) const {
  const std::string name = canonicalBlockName(bedrockState);
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("isMovable", JavaNBT::ofByte(1));
  const auto* gateway = std::get_if<Gateway>(&value);
  if (gateway == nullptr) {
    if (name != portalName) refuse();
    compound.set("id", JavaNBT::ofString("EndPortal"));
    return compound;
  }
  if (name != gatewayName || gateway->age < 0) refuse();
  // The exit is held in 64 bits, so it is checked before it is narrowed. Without this, an x of
  // 2^40 + 5 would become 5 and pass the limits below.
  for (const std::int64_t part : {gateway->exit.x, gateway->exit.y, gateway->exit.z}) {
    if (part < std::numeric_limits<std::int32_t>::min() ||
        part > std::numeric_limits<std::int32_t>::max()) {
      refuse();
    }
  }
  const std::array<std::int32_t, 3> exit{static_cast<std::int32_t>(gateway->exit.x),
                                         static_cast<std::int32_t>(gateway->exit.y),
                                         static_cast<std::int32_t>(gateway->exit.z)};
  validateGatewayExit(exit);
  compound.set("id", JavaNBT::ofString("EndGateway"));
  compound.set("Age", JavaNBT::ofInt(gateway->age));
  compound.set("ExitPortal",
               JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(exit[0]), JavaNBT::ofInt(exit[1]),
                                              JavaNBT::ofInt(exit[2])}));
  return compound;
}

// Any mismatch gives none. Unlike in fromJava, "Age" is required here and has no default.
std::optional<BedrockEndPortal> BedrockEndPortal::fromBedrockCompound(
    const JavaNBTCompound& compound, std::string_view bedrockState) {
  const std::string name = canonicalBlockName(bedrockState);
  if (!isEndPortalBlock(name)) return std::nullopt;
  const bool isGateway = name == gatewayName;
  if (compound.stringValue("id") != (isGateway ? "EndGateway" : "EndPortal")) return std::nullopt;
  const bool keysWithin =
      isGateway ? hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "BlockEntityVersion",
                                         "Age", "ExitPortal"})
                : hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "BlockEntityVersion"});
  // "isMovable" and "BlockEntityVersion" may be absent, but if present must be 1 and 0, since the
  // value has no field to keep another setting.
  if (!keysWithin || !hasIntPosition(compound) || !isAbsentOrByte(compound, "isMovable", 1) ||
      !isAbsentOrInt(compound, "BlockEntityVersion", 0)) {
    return std::nullopt;
  }
  if (!isGateway) return portal();
  const std::optional<std::int32_t> age = compound.intValue("Age");
  const JavaNBT* exitValue = compound.find("ExitPortal");
  // The null test has to precede the element tag, which is read through the pointer. The tag check
  // turns away an int array and lists of other types.
  if (!age || *age < 0 || exitValue == nullptr ||
      exitValue->listElementTag() != static_cast<std::uint8_t>(NBTTag::int_)) {
    return std::nullopt;
  }
  const auto elements = exitValue->listValue();
  if (!elements || elements->size() != 3) return std::nullopt;
  std::array<std::int32_t, 3> exit{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<std::int32_t> part = (*elements)[i].intValue();
    if (!part) return std::nullopt;
    exit[i] = *part;
  }
  // validateGatewayExit reports a bad exit by throwing; here that becomes none, as for the other
  // mismatches.
  try {
    return gateway(*age, validateGatewayExit(exit));
  } catch (const MinecraftNBTError&) {
    return std::nullopt;
  }
}

bool BedrockEndPortal::matches(const JavaNBTCompound& found,
                               std::string_view foundBedrockState) const {
  const std::optional<BedrockEndPortal> world = fromBedrockCompound(found, foundBedrockState);
  if (!world) return false;
  const auto* planned = std::get_if<Gateway>(&value);
  const auto* present = std::get_if<Gateway>(&world->value);
  // Reached when at least one side is a portal, so the two match only if both are.
  if (planned == nullptr || present == nullptr) return planned == nullptr && present == nullptr;
  // The exit must be equal, but the found age may be higher: planned 0 matches a found 1200,
  // planned 6 does not match a found 5.
  return planned->exit == present->exit && present->age >= planned->age;
}

void BedrockEndPortal::validateExit(std::int64_t low, std::int64_t high) const {
  const auto* gateway = std::get_if<Gateway>(&value);
  if (gateway == nullptr) return;
  // The shift rounds down for negative values too: 319 gives 19, 320 gives 20, -64 gives -4 and
  // -65 gives -5. A division by 16 would put -65 in sub-chunk -4.
  const std::int64_t subChunk = gateway->exit.y >> 4;
  if (subChunk < low || subChunk > high) refuse();
}

// Writes the properties in the form previewGateway reads, so a valid gateway comes back unchanged
// from fromJava.
std::string BedrockEndPortal::previewBlock() const {
  const auto* gateway = std::get_if<Gateway>(&value);
  if (gateway == nullptr) return std::string(portalName);
  return formatPreviewState(gatewayName,
                            {{std::string(ageProperty), std::to_string(gateway->age)},
                             {std::string(exitProperty), std::to_string(gateway->exit.x) + ":" +
                                                             std::to_string(gateway->exit.y) + ":" +
                                                             std::to_string(gateway->exit.z)}});
}

nlohmann::json toJson(const BedrockEndPortal& portal) {
  if (const auto* gateway = std::get_if<BedrockEndPortal::Gateway>(&portal.value)) {
    return nlohmann::json{{"gateway", {{"age", gateway->age}, {"exit", toJson(gateway->exit)}}}};
  }
  return nlohmann::json{{"portal", nlohmann::json::object()}};
}

BedrockEndPortal bedrockEndPortalFromJson(const nlohmann::json& json) {
  // Must run before json["gateway"]: it settles that the one key is "gateway" when it is not
  // "portal", and indexing a const object with an absent key is undefined.
  if (requireSingleCase(json, {"portal", "gateway"}) == "portal") return BedrockEndPortal::portal();
  const nlohmann::json& gateway = json["gateway"];
  // Checks only that the age fits 32 bits; its sign and the exit's limits are checked when the
  // compound is written.
  return BedrockEndPortal::gateway(
      static_cast<std::int32_t>(requireIntInRange(gateway, "age", INT32_MIN, INT32_MAX)),
      V3i::fromJson(requireMember(gateway, "exit")));
}

}  // namespace Tessaria
