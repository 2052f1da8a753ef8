/*
 * Turns Bedrock cauldron, crafter, bookshelf, lectern and jukebox data into preview states and
 * reads the kept values back when a Bedrock state is written. The preview functions put what a
 * Java state cannot express into properties named preview_bedrock_..., and the reading functions
 * parse those properties and check them against the Java state or entity. Input that does not
 * agree goes to refuse, which throws with the error key of the block at hand, so no partial value
 * is returned. Nothing is kept between calls but one constant name set.
 */
#include "blockentities/cauldrons_and_crafters.hpp"

#include <algorithm>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/compound_rules.hpp"
#include "java/decimal_text.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/block_entity_nbt.hpp"

namespace Tessaria {

namespace {

// Nine slots give bits 0 to 8, so the highest mask is 2^9 - 1 = 511.
constexpr std::int32_t maxCrafterMask = 511;

// Being noreturn lets callers read an optional or iterator right after the check that refuses when
// it is empty.
[[noreturn]] void refuse(std::string_view key) {
  throw MinecraftNBTError::unsupportedLocalized(std::string(key));
}

bool isCauldronLiquid(std::string_view liquid) noexcept {
  return liquid == "water" || liquid == "powder_snow" || liquid == "lava";
}

// The entity's compound, after checking that its data version is the 26.3 registry's.
JavaNBTCompound currentVersionCompound(const MinecraftBlockEntityData& entity,
                                       std::string_view refusalKey) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // A registry that did not load refuses as well, since without it no data version can be
  // confirmed.
  if (registry == nullptr || registry->dataVersion != entity.dataVersion) refuse(refusalKey);
  return blockEntityRootCompound(entity);
}

}  // namespace

const BlockTableSet& cauldronBlockNames() {
  static const BlockTableSet names{"minecraft:cauldron", "minecraft:water_cauldron",
                                   "minecraft:lava_cauldron", "minecraft:powder_snow_cauldron"};
  return names;
}

std::optional<std::string> previewCauldronBlock(std::string_view bedrockState, bool reproducible) {
  if (canonicalBlockName(bedrockState) != "minecraft:cauldron") return std::nullopt;
  const std::optional<std::string_view> liquid = blockStateValue("cauldron_liquid", bedrockState);
  if (!liquid || !isCauldronLiquid(*liquid)) return std::nullopt;
  const std::optional<std::string_view> fillText = blockStateValue("fill_level", bedrockState);
  const std::optional<std::int64_t> fill = fillText ? readDecimalText(*fillText) : std::nullopt;
  if (!fill || *fill < 0 || *fill > 6) return std::nullopt;

  // The fill is written from the parsed number, so +3 is stored as 3.
  BlockStateProperties properties{{"preview_bedrock_cauldron_fill", std::to_string(*fill)},
                                  {"preview_bedrock_cauldron_liquid", std::string(*liquid)}};
  if (!reproducible) properties.emplace("preview_bedrock_cauldron_unknown", "true");
  // Zero has to leave before the level is chosen, or it would fall into the first step and become
  // level 1. The liquid survives only in its preview property.
  if (*fill == 0) return formatPreviewState("minecraft:cauldron", properties);
  // Six Bedrock fills fold into three Java levels: 1 to 3 give 1, 4 and 5 give 2, 6 gives 3. Lava
  // gets no level.
  if (*liquid != "lava") properties.emplace("level", *fill <= 3 ? "1" : *fill <= 5 ? "2" : "3");
  return formatPreviewState("minecraft:" + std::string(*liquid) + "_cauldron", properties);
}

BedrockStateMap::Entry bedrockCauldronState(std::string_view applicationState,
                                            std::string_view javaState,
                                            const BedrockTextMap<std::vector<BlockID>>& variants,
                                            const BedrockTextMap<BedrockStateMap::Entry>& forward) {
  constexpr std::string_view signTextKey = "worldError.bedrock.cauldron";
  const BlockStateProperties properties = parseBlockStateProperties(applicationState);
  if (properties.contains("preview_bedrock_cauldron_unknown")) refuse(signTextKey);
  const auto entry = forward.find(javaState);
  if (entry == forward.end() || entry->second.native.name() != "minecraft:cauldron")
    refuse(signTextKey);
  const auto liquid = properties.find("preview_bedrock_cauldron_liquid");
  const auto fill = properties.find("preview_bedrock_cauldron_fill");
  if (liquid == properties.end() && fill == properties.end()) return entry->second;
  if (liquid == properties.end() || fill == properties.end()) refuse(signTextKey);

  // The carried text goes in unparsed, so it must pass two checks: being a listed variant of the
  // Bedrock cauldron, and previewing as this Java state.
  const std::string candidate =
      "minecraft:cauldron[cauldron_liquid=" + liquid->second + ",fill_level=" + fill->second + "]";
  const BlockID candidateID(candidate);
  const auto known = variants.find(std::string_view("minecraft:cauldron"));
  if (known == variants.end() ||
      std::find(known->second.begin(), known->second.end(), candidateID) == known->second.end()) {
    refuse(signTextKey);
  }
  // Runs the candidate back through the preview and compares name and level. Fill 4 gives level 2,
  // so it is refused for a Java state of level 3. When neither state has a level, the two empty
  // optionals compare equal.
  const std::optional<std::string> preview = previewCauldronBlock(candidate, true);
  if (!preview || canonicalBlockName(*preview) != canonicalBlockName(javaState) ||
      blockStateValue("level", *preview) != blockStateValue("level", javaState)) {
    refuse(signTextKey);
  }
  return BedrockStateMap::Entry{candidateID, false, false, true};
}

bool isDefaultCauldronCompound(const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "Cauldron" || !hasIntPosition(compound)) return false;
  for (const std::string_view key : {"PotionId", "PotionType"}) {
    const JavaNBT* potion = compound.find(key);
    // Only the short -1 counts; an int -1 has another tag and reads as no short.
    if (potion == nullptr || potion->shortValue() != -1) return false;
  }
  // A key outside this list makes the compound non-default, so unknown data is not taken for a
  // default.
  if (!hasOnlyKeys(compound, {"id", "x", "y", "z", "isMovable", "BlockEntityVersion", "PotionId",
                              "PotionType", "Items"})) {
    return false;
  }
  const JavaNBT* items = compound.find("Items");
  return (items == nullptr || isEmptyCompoundList(*items)) &&
         isAbsentOrByte(compound, "isMovable", 1) &&
         isAbsentOrInt(compound, "BlockEntityVersion", 0);
}

// Takes the mask from the preview property and, when there is an entity, builds it again from the
// entity's slot list; the two have to match. Without an entity the property alone decides, and
// without either the mask is 0.
std::uint16_t bedrockCrafterMask(std::string_view applicationState,
                                 const std::optional<MinecraftBlockEntityData>& entity) {
  constexpr std::string_view signTextKey = "worldError.bedrock.crafterData";
  std::optional<std::int32_t> remembered;
  if (const auto text =
          blockStateValue("preview_bedrock_crafter_disabled_slots", applicationState)) {
    // A mask is a set of slots: a negative number would be written as a different set.
    const std::optional<std::int16_t> value = readDecimalText<std::int16_t>(*text);
    if (!value || *value < 0 || *value > maxCrafterMask) refuse(signTextKey);
    remembered = *value;
  }
  if (!entity) return static_cast<std::uint16_t>(remembered.value_or(0));

  const JavaNBTCompound compound = currentVersionCompound(*entity, signTextKey);
  if (compound.stringValue("id") != "minecraft:crafter") refuse(signTextKey);
  if (blockStateValue("crafting", applicationState) == "true") refuse(signTextKey);
  if (!hasOnlyKeys(compound, {"id", "x", "y", "z", "components", "Items", "disabled_slots",
                              "crafting_ticks_remaining", "triggered"})) {
    refuse(signTextKey);
  }
  // Coordinates may be missing, but one that is present has to be an int.
  for (const std::string_view axis : {"x", "y", "z"}) {
    if (compound.contains(axis) && !compound.intValue(axis)) refuse(signTextKey);
  }
  if (compound.contains("components") && !isEmptyCompoundEntry(compound, "components")) {
    refuse(signTextKey);
  }
  if (const JavaNBT* items = compound.find("Items");
      items != nullptr && !isEmptyCompoundList(*items)) {
    refuse(signTextKey);
  }
  if (!isAbsentOrInt(compound, "crafting_ticks_remaining", 0)) refuse(signTextKey);
  // A missing entry counts as 0, so a state with triggered=true needs an entity that says 1.
  std::int32_t triggered = 0;
  if (compound.contains("triggered")) {
    const std::optional<std::int32_t> value = compound.intValue("triggered");
    if (!value) refuse(signTextKey);
    triggered = *value;
  }
  const bool stateTriggered = blockStateValue("triggered", applicationState) == "true";
  if (triggered != (stateTriggered ? 1 : 0)) refuse(signTextKey);

  // Sets one bit per slot: slots 0 and 8 give 1 + 256 = 257. The range check comes before the
  // shift, and a bit already set means the slot was named twice.
  std::uint16_t mask = 0;
  if (const JavaNBT* slots = compound.find("disabled_slots"); slots != nullptr) {
    const auto values = slots->intArrayValue();
    if (!values) refuse(signTextKey);
    for (const std::int32_t slot : *values) {
      if (slot < 0 || slot > 8) refuse(signTextKey);
      const auto bit = static_cast<std::uint16_t>(1U << slot);
      if ((mask & bit) != 0) refuse(signTextKey);
      mask = static_cast<std::uint16_t>(mask | bit);
    }
  }
  // Runs even when the entity lists no slots, so a remembered 256 is refused against an entity
  // mask of 0.
  if (remembered && *remembered != mask) refuse(signTextKey);
  return mask;
}

std::optional<std::uint16_t> crafterMaskFromCompound(const JavaNBTCompound& compound) {
  if (compound.stringValue("id") != "Crafter") return std::nullopt;
  const JavaNBT* slots = compound.find("disabled_slots");
  const std::optional<std::int16_t> mask = slots != nullptr ? slots->shortValue() : std::nullopt;
  if (!mask || *mask < 0 || *mask > maxCrafterMask) return std::nullopt;
  return static_cast<std::uint16_t>(*mask);
}

std::string previewCrafterBlock(std::string_view state, std::uint16_t mask, bool reproducible) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  // Adds the marker or, when reproducible, removes one already in the state.
  setUnknownMarker(properties, "preview_bedrock_inventory_unknown", reproducible);
  if (mask != 0) {
    properties.insert_or_assign("preview_bedrock_crafter_disabled_slots", std::to_string(mask));
  }
  return formatPreviewState(canonicalBlockName(state), properties);
}

// The slot comes from the preview property alone. An entity is only checked, and its int -1 does
// not override the property: property 6 with an entity at -1 gives 6.
std::optional<std::int32_t> bedrockBookshelfSlot(
    std::string_view applicationState, const std::optional<MinecraftBlockEntityData>& entity) {
  if (canonicalBlockName(applicationState) != "minecraft:chiseled_bookshelf") return std::nullopt;
  const std::string_view key = blockEntityErrorKey("minecraft:chiseled_bookshelf");
  std::optional<std::int32_t> slot;
  if (const auto text = blockStateValue("preview_bedrock_last_interacted_slot", applicationState)) {
    slot = readDecimalText<std::int32_t>(*text);
    if (!slot || *slot < -1 || *slot > 6) refuse(key);
  }
  if (entity) {
    const JavaNBTCompound compound = blockEntityRootCompound(*entity);
    if (!isAbsentOrInt(compound, "last_interacted_slot", -1)) refuse(key);
  }
  return slot;
}

std::string previewLecternBlock(std::string_view state, bool hasBook, bool reproducible) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  properties.insert_or_assign("has_book", hasBook ? "true" : "false");
  setUnknownMarker(properties, "preview_bedrock_inventory_unknown", reproducible);
  return formatPreviewState("minecraft:lectern", properties);
}

std::string previewJukeboxBlock() {
  return formatPreviewState(
      "minecraft:jukebox", {{"has_record", "true"}, {"preview_bedrock_inventory_unknown", "true"}});
}

}  // namespace Tessaria
