/*
 * Converts enchanting tables and ender chests between the application's state text, a Bedrock
 * block entity compound and a stored JSON form, through a variant that holds either a table with
 * its book angle or a chest. The block name decides which of the two is allowed, and each
 * conversion checks it against the data. Reading a state and writing a compound refuse by
 * throwing, while reading a Bedrock compound answers none. The preview text writes the angle in a
 * form that the state reader parses back to the same float.
 */
#include "blockentities/enchanting_actors.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "blockentities/compound_rules.hpp"
#include "blockentities/family_json.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

constexpr std::string_view tableName = "minecraft:enchanting_table";
constexpr std::string_view chestName = "minecraft:ender_chest";
constexpr std::string_view rotationProperty = "preview_bedrock_book_rotation";
// Written by previewEnchantingActorBlock when there is no actor. fromJava refuses a state that
// carries it, so an unknown actor is not turned into a default one.
constexpr std::string_view unknownProperty = "preview_bedrock_enchanting_actor_unknown";

[[noreturn]] void refuseActor() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.enchantingActor");
}

std::optional<float> readFloat(std::string_view text) noexcept {
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end has to be compared too:
  // "22.5x" parses as 22.5 but is rejected here. A number too large for a float comes back as an
  // error. "inf" and "nan" do parse, which is why fromJava also tests for a finite value.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string shortestFloatText(float value) {
  char buffer[64];
  // Without a precision argument to_chars gives the shortest text that reads back as the same
  // float.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  std::string text(buffer, error == std::errc{} ? end : buffer);
  // Whole numbers come out without a point, so 0 becomes "0" and then "0.0". A text with an
  // exponent such as "1e+10" is left alone, because ".0" after the exponent would make it
  // unreadable.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

bool isEnchantingActorBlock(std::string_view name) noexcept {
  return name == tableName || name == chestName;
}

BedrockEnchantingActor BedrockEnchantingActor::fromJava(
    std::string_view state, const std::optional<MinecraftBlockEntityData>& entity) {
  const std::string name = canonicalBlockName(state);
  if (!isEnchantingActorBlock(name)) refuseActor();
  // Only the presence of these properties counts, not their value, so even "=false" is refused.
  if (blockStateValue(unknownProperty, state) || blockStateValue("preview_bedrock_water", state)) {
    refuseActor();
  }
  // The entity adds nothing to the result. It is checked only so that data this actor cannot hold
  // is refused and not silently dropped; the angle comes from the state property alone.
  if (entity) {
    const JavaNBTCompound compound = blockEntityRootCompound(*entity);
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    if (registry == nullptr || registry->dataVersion != entity->dataVersion) refuseActor();
    // A missing id compares unequal to the name and is refused as well.
    if (compound.stringValue("id") != name ||
        !hasOnlyKeys(compound, {"id", "components", "x", "y", "z"}) ||
        (compound.contains("components") && !isEmptyCompoundEntry(compound, "components"))) {
      refuseActor();
    }
    for (const std::string_view axis : {"x", "y", "z"}) {
      if (compound.contains(axis) && !compound.intValue(axis)) refuseActor();
    }
  }
  if (const auto rotation = blockStateValue(rotationProperty, state)) {
    // A chest has no angle to store, so the property on a chest is refused and not ignored.
    if (name != tableName) refuseActor();
    const std::optional<float> angle = readFloat(*rotation);
    if (!angle || !std::isfinite(*angle)) refuseActor();
    return table(*angle);
  }
  // Without the property a table gets the angle 0.
  return name == tableName ? table(0.0F) : chest();
}

JavaNBTCompound BedrockEnchantingActor::blockEntityCompound(const V3i& position,
                                                            std::string_view bedrockState) const {
  const std::string name = canonicalBlockName(bedrockState);
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("isMovable", JavaNBT::ofByte(1));
  // The kind held in the variant and the block name have to match, or the compound would describe
  // one block while standing on the other.
  if (std::holds_alternative<Chest>(value)) {
    if (name != chestName) refuseActor();
    compound.set("id", JavaNBT::ofString("EnderChest"));
    compound.set("Items", JavaNBT::ofList(NBTTag::compound, {}));
    compound.set("Findable", JavaNBT::ofByte(0));
  } else {
    const float angle = std::get<Table>(value).bookRotation;
    // The finite test turns away NaN as well as both infinities.
    if (name != tableName || !std::isfinite(angle)) refuseActor();
    compound.set("id", JavaNBT::ofString("EnchantTable"));
    compound.set("rott", JavaNBT::ofFloat(angle));
  }
  return compound;
}

std::optional<BedrockEnchantingActor> BedrockEnchantingActor::fromBedrockCompound(
    const JavaNBTCompound& compound, std::string_view bedrockState) {
  // Resolves the name first because it selects both the id to expect and the set of keys allowed
  // below.
  const std::string name = canonicalBlockName(bedrockState);
  const bool isTable = name == tableName;
  if (!isTable && name != chestName) return std::nullopt;
  if (compound.stringValue("id") != (isTable ? "EnchantTable" : "EnderChest")) return std::nullopt;
  const bool keysWithin =
      isTable
          ? hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "BlockEntityVersion", "rott"})
          : hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "BlockEntityVersion", "Items",
                                   "Findable"});
  // "isMovable" may be missing or has to be 1, the value blockEntityCompound writes.
  // "BlockEntityVersion" is not written there but is accepted when it is 0.
  if (!keysWithin || !hasIntPosition(compound) || !isAbsentOrByte(compound, "isMovable", 1) ||
      !isAbsentOrInt(compound, "BlockEntityVersion", 0)) {
    return std::nullopt;
  }
  if (!isTable) {
    const JavaNBT* items = compound.find("Items");
    // An absent "Items" counts as an empty chest. A list with entries gives none, since the chest
    // variant has no place to keep them.
    if ((items != nullptr && !isEmptyCompoundList(*items)) ||
        !isAbsentOrByte(compound, "Findable", 0)) {
      return std::nullopt;
    }
    return chest();
  }
  const JavaNBT* rott = compound.find("rott");
  const std::optional<float> angle = rott != nullptr ? rott->floatValue() : std::nullopt;
  // A table has to carry its angle here: a missing "rott" gives none, unlike a state without the
  // rotation property, which reads as 0.
  if (!angle || !std::isfinite(*angle)) return std::nullopt;
  return table(*angle);
}

std::string previewEnchantingActorBlock(std::string_view state,
                                        const std::optional<BedrockEnchantingActor>& actor) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  setUnknownMarker(properties, unknownProperty, actor.has_value());
  if (actor) {
    if (const auto* table = std::get_if<BedrockEnchantingActor::Table>(&actor->value)) {
      // Replaces an angle already in the state, so the text follows the actor.
      properties.insert_or_assign(std::string(rotationProperty),
                                  shortestFloatText(table->bookRotation));
    }
  }
  return formatPreviewState(canonicalBlockName(state), properties);
}

nlohmann::json toJson(const BedrockEnchantingActor& actor) {
  if (const auto* table = std::get_if<BedrockEnchantingActor::Table>(&actor.value)) {
    return nlohmann::json{{"table", {{"_0", table->bookRotation}}}};
  }
  return nlohmann::json{{"chest", nlohmann::json::object()}};
}

BedrockEnchantingActor bedrockEnchantingActorFromJson(const nlohmann::json& json) {
  const std::string kind = requireSingleCase(json, {"table", "chest"});
  if (kind == "chest") return BedrockEnchantingActor::chest();
  // Indexing a const JSON object needs the key to exist. That holds because requireSingleCase has
  // just reported "table" as the case.
  const nlohmann::json& angle = requireMember(json["table"], "_0");
  // Integers are accepted as well, so a stored 22 reads as 22.0.
  if (!angle.is_number()) throw JSONDecodingError("_0");
  return BedrockEnchantingActor::table(angle.get<float>());
}

}  // namespace Tessaria

std::size_t std::hash<Tessaria::BedrockEnchantingActor>::operator()(
    const Tessaria::BedrockEnchantingActor& actor) const noexcept {
  const auto* table = std::get_if<Tessaria::BedrockEnchantingActor::Table>(&actor.value);
  if (table == nullptr) return std::hash<int>{}(1);
  // 0.0 and -0.0 compare equal but have different bits, so both are folded to 0.0 before the bits
  // are hashed. Otherwise equal actors could land in different buckets of a hash container.
  const float angle = table->bookRotation == 0.0F ? 0.0F : table->bookRotation;
  std::size_t seed = std::hash<int>{}(0);
  seed ^= std::hash<std::uint32_t>{}(std::bit_cast<std::uint32_t>(angle)) + 0x9e3779b97f4a7c15ULL +
          (seed << 6) + (seed >> 2);
  return seed;
}
