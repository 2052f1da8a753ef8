/*
 * Turns one Java block state, with its block entity and the facts about its neighbours, into a
 * Bedrock state, or throws an error that says why it cannot. The state is first normalised by the
 * registry and looked up in the forward table; both results go into a context that the family
 * functions read. The block-entity families are asked first, and what they leave goes to the
 * placement rules. A family checks the lookup, markers and neighbours, then takes over the native
 * state or edits it and tests that the result is a known variant. Nothing is changed between calls
 * apart from constant tables built on first use.
 */
#include "export/bedrock_translation.hpp"

#include <algorithm>
#include <array>

#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/java_reproducibility.hpp"
#include "blockentities/pistons.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/skulls.hpp"
#include "core/bedrock_state_keys.hpp"
#include "core/direction.hpp"
#include "export/bedrock_pack_files.hpp"
#include "export/bedrock_translation_context.hpp"
#include "java/frames_and_banners.hpp"
#include "java/preview_water.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria::BedrockFunctionExporter {
namespace Detail {

// Compares the whole text, so a candidate must have its properties in the same order and spelling
// as the variant table. An unknown block name gives false, not an error.
bool TranslationContext::knownState(std::string_view name, std::string_view text) const {
  const auto found = map.variants.find(name);
  if (found == map.variants.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [text](const BlockID& state) { return state.raw() == text; });
}

// Searches by exact text and returns a pointer into the map, or null. The entry is not copied, so
// the pointer is good for as long as the map is.
const Entry* TranslationContext::find(std::string_view javaState) const {
  const auto found = map.forward.find(javaState);
  return found != map.forward.end() ? &found->second : nullptr;
}

// Throws, which lets callers use a tested pointer or optional right after the test without a
// return. The error names the state as it was given, markers included.
void TranslationContext::refuse(std::string_view key) const {
  throw UnsupportedBlock::withKey(given.raw(), std::string(key));
}

// Names the normalised state in the error, for refusals that concern the state itself and not how
// it was given.
void TranslationContext::refuseNormalized(std::string_view key) const {
  throw UnsupportedBlock::withKey(normalized, std::string(key));
}

// Throws the NBT error type instead, and names no state. Code that catches UnsupportedBlock alone
// does not see it.
void TranslationContext::reject(std::string_view key) const {
  throw MinecraftNBTError::unsupportedLocalized(std::string(key));
}

// Called for its exceptions; the converted sign or banner is dropped here. Without an entity there
// is nothing to check.
void TranslationContext::entityCheck() const {
  if (entity) bedrockBlockEntity(*entity, given.raw());
}

// Starts from the normalised state, so markers of the given state are lost unless the key is one
// of them. The property is added when absent and replaced when present.
std::string withProperty(const TranslationContext& context, std::string_view key,
                         std::string_view value) {
  BlockStateProperties properties = parseBlockStateProperties(context.normalized);
  properties.insert_or_assign(std::string(key), std::string(value));
  return formatBlockState(context.javaName, properties);
}

}  // namespace Detail

namespace {

using Detail::Entry;
using Detail::kept;
using Detail::plain;
using Detail::TranslationContext;
using Detail::wet;

bool isTestBlock(std::string_view name) {
  return name == "minecraft:test_block" || name == "minecraft:test_instance_block";
}

// Gives none without a registry, for an unknown block and for a block without an entity. The view
// points into the registry and must not outlive it.
std::optional<std::string_view> registryBlockEntity(const MinecraftJavaStateRegistry* registry,
                                                    std::string_view name) {
  if (registry == nullptr) return std::nullopt;
  const auto found = registry->blocks.find(name);
  if (found == registry->blocks.end() || !found->second.blockEntity) return std::nullopt;
  return std::string_view(*found->second.blockEntity);
}

// An absent property counts as false.
bool isTrueValue(std::optional<std::string_view> value) { return value == "true"; }

// "waterlogged" absent needs a dry entry; present, its truth must be the entry's water.
bool waterAgrees(const TranslationContext& c, const Entry& entry) {
  const std::optional<std::string_view> waterlogged = c.property("waterlogged");
  if (!waterlogged) return !entry.water;
  return (*waterlogged == "true") == entry.water;
}

// Runs the test only when there is a lookup, so the predicates may use the entry freely. The last
// argument picks the error type: true throws the NBT error, false the UnsupportedBlock.
const Entry& requireLookup(const TranslationContext& c, bool (*ok)(const TranslationContext&,
                                                                  const Entry&),
                           std::string_view key, bool rejects) {
  if (c.lookup == nullptr || !ok(c, *c.lookup)) {
    if (rejects) c.reject(key);
    c.refuse(key);
  }
  return *c.lookup;
}

// Contents the preview could not read, or Bedrock-only water, refuse the block.
void refuseUnknownOrWet(const TranslationContext& c, std::string_view key) {
  if (c.carries("preview_bedrock_inventory_unknown") || c.carries("preview_bedrock_water")) {
    c.refuse(key);
  }
}

// Refuses unreadable contents, conflicting halves and an unmatched half before it looks at the
// entry, so a double chest is exported only as a consistent pair. A single chest needs no match.
Entry chest(const TranslationContext& c) {
  const std::string_view key = copperChestBlocks().contains(c.javaName)
                                   ? "worldError.bedrock.copperChestData"
                                   : "worldError.bedrock.chestData";
  refuseUnknownOrWet(c, key);
  if (c.neighbours.conflictingChests.contains(c.given)) c.refuse(key);
  if (c.property("type") != "single" && !c.matched()) c.refuse(key);
  const Entry& entry = requireLookup(
      c,
      [](const TranslationContext& t, const Entry& e) {
        // The exportable flag is not asked here; the name and readable native properties are
        // enough.
        return t.sameName(e) && bedrockStateProperties(e.native.raw());
      },
      key, false);
  c.entityCheck();
  return wet(entry);
}

// Accepts a native state whose single property is one of the six listed types. The export type is
// reached through a marker on a "save" block, and the changed text must again be a known variant.
Entry structureBlock(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.structureSettings";
  refuseUnknownOrWet(c, key);
  if (c.lookup == nullptr || !c.lookup->exportable || c.lookup->water) c.refuse(key);
  const std::string& native = c.lookup->native.raw();
  const BlockStateProperties properties = parseBlockStateProperties(native);
  static constexpr std::array<std::string_view, 6> types{"data",   "save",    "load",
                                                         "corner", "invalid", "export"};
  // The order matters: contains is tested before at, which would throw its own exception for a
  // missing key.
  if (canonicalBlockName(native) != "minecraft:structure_block" || properties.size() != 1 ||
      !properties.contains("structure_block_type") ||
      std::find(types.begin(), types.end(), properties.at("structure_block_type")) ==
          types.end()) {
    c.refuse(key);
  }
  std::string candidate = native;
  if (c.marker("preview_bedrock_structure_mode")) {
    // A marked block must have no entity. With the marker "export" on a native type of "save" the
    // candidate becomes the export type; any other marker value or type is refused.
    if (c.marker("preview_bedrock_structure_mode") != "export" ||
        properties.at("structure_block_type") != "save" || c.entity) {
      c.refuse(key);
    }
    candidate = c.javaName + "[structure_block_type=export]";
  }
  if (!c.knownState(c.javaName, candidate)) c.refuse(key);
  c.entityCheck();
  return plain(candidate);
}

// Takes the native state as it is, or with the roll from the marker written into "rotation".
Entry jigsaw(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.jigsawData";
  refuseUnknownOrWet(c, key);
  if (c.lookup == nullptr || !c.lookup->exportable || c.lookup->water || !c.sameName(*c.lookup)) {
    c.refuse(key);
  }
  std::string candidate = c.lookup->native.raw();
  if (const std::optional<std::string_view> roll = c.marker("preview_bedrock_jigsaw_roll")) {
    const std::optional<std::string_view> facing =
        blockStateValue("facing_direction", candidate);
    // A roll is accepted on facing_direction 2 to 5 only, with the values 1 to 3. Facing 3 with
    // roll 2 gives rotation=2; facing 1 with any roll is refused, and so is a marker of 0.
    const bool sideways = facing == "2" || facing == "3" || facing == "4" || facing == "5";
    if (!sideways || (*roll != "1" && *roll != "2" && *roll != "3")) c.refuse(key);
    BlockStateProperties properties = parseBlockStateProperties(candidate);
    properties.insert_or_assign("rotation", std::string(*roll));
    candidate = formatBlockState(c.javaName, properties);
  }
  // The rebuilt text may be a combination that Bedrock does not have, so it is checked before it
  // is used.
  if (!c.knownState(c.javaName, candidate)) c.refuse(key);
  c.entityCheck();
  return plain(candidate);
}

// A piston head counts as extended. An extended part needs its match and a pair that accepts the
// normalised state as partner; a retracted base needs an exportable entry instead.
Entry piston(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.pistonArm";
  const bool head = c.javaName == "minecraft:piston_head";
  const bool extended = head || c.property("extended") == "true";
  if (extended && !c.matched()) c.refuse(key);
  // The given text is tested, not the normalised one, so that every preview marker on the block is
  // seen. An entity is refused as well.
  if (c.entity || !hasNoPreviewProperties(parseBlockStateProperties(c.givenText()))) {
    c.refuse(key);
  }
  if (c.lookup == nullptr || c.lookup->water) c.refuse(key);
  const std::optional<BedrockPistonPair> pair =
      BedrockPistonPair::fromBlock(c.lookup->native.raw());
  if (!pair) c.refuse(key);
  // The exportable flag is not asked of an extended part, because the partner test decides there.
  if (extended) {
    if (!pair->javaPartner(c.normalized)) c.refuse(key);
  } else if (!c.lookup->exportable) {
    c.refuse(key);
  }
  return plain(c.lookup->native.raw());
}

// The native text must equal the normalised Java text letter for letter, so nothing is translated;
// a marker or a wet entry refuses the block.
Entry potentSulfur(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.potentSulfur";
  if (!hasNoPreviewProperties(parseBlockStateProperties(c.givenText())) || c.lookup == nullptr ||
      !c.lookup->exportable || c.lookup->water || c.lookup->native.raw() != c.normalized ||
      !bedrockStateProperties(c.lookup->native.raw())) {
    c.refuse(key);
  }
  c.entityCheck();
  return plain(c.lookup->native.raw());
}

// Here the water of the entry must agree with "waterlogged", so a wet shelf cannot take a dry
// entry or the other way round.
Entry shelf(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.shelfData";
  refuseUnknownOrWet(c, key);
  const Entry& entry = requireLookup(
      c,
      [](const TranslationContext& t, const Entry& e) {
        return e.exportable && t.sameName(e) && waterAgrees(t, e) &&
               bedrockStateProperties(e.native.raw());
      },
      key, false);
  c.entityCheck();
  return wet(entry);
}

// Follows the shelf but throws the NBT error throughout. A missing "cracked" is refused like
// "true".
Entry decoratedPot(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.decoratedPot";
  if (c.carries("preview_bedrock_inventory_unknown") || c.carries("preview_bedrock_water") ||
      c.property("cracked") != "false") {
    c.reject(key);
  }
  const Entry& entry = requireLookup(
      c,
      [](const TranslationContext& t, const Entry& e) {
        return e.exportable && t.sameName(e) && bedrockStateProperties(e.native.raw()) &&
               waterAgrees(t, e);
      },
      key, true);
  // The sherds are read for the errors this may raise; the value is not used, since the returned
  // state has no place for it.
  BedrockPotSherds::fromJava(c.givenText(), c.entity);
  return wet(entry);
}

Entry campfire(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.campfireData";
  refuseUnknownOrWet(c, key);
  if (c.lookup == nullptr || !c.sameName(*c.lookup)) c.refuse(key);
  // A wet campfire must be out. A missing "lit" also fails this test.
  if (c.lookup->water && c.property("lit") != "false") c.refuse(key);
  if (c.neighbours.inconsistentCampfires.contains(c.given)) c.refuse(key);
  // The signal property is accepted only when the neighbour facts match it; a campfire with
  // signal_fire=false needs no match.
  if (c.property("signal_fire") == "true" && !c.matched()) c.refuse(key);
  c.entityCheck();
  return wet(*c.lookup);
}

// Bedrock keeps "hanging" in the state, so it is taken from the marker, or set to false without
// one, and written over the native value. A marker of "true" gives hanging=true, and the result
// must be a known variant.
Entry suspiciousBlock(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.brushableData";
  refuseUnknownOrWet(c, key);
  if (c.lookup == nullptr || !c.sameName(*c.lookup) || !c.lookup->exportable ||
      !bedrockStateProperties(c.lookup->native.raw())) {
    c.refuse(key);
  }
  const std::string_view hanging = c.marker("preview_bedrock_brush_hanging").value_or("false");
  if (hanging != "false" && hanging != "true") c.refuse(key);
  BlockStateProperties properties = parseBlockStateProperties(c.lookup->native.raw());
  properties.insert_or_assign("hanging", std::string(hanging));
  const std::string candidate = formatBlockState(c.javaName, properties);
  if (!c.knownState(c.javaName, candidate)) c.refuse(key);
  c.entityCheck();
  return plain(candidate);
}

// The native state must be the bare block name, so the facing of the box is checked here but does
// not appear in the returned state. The entry is marked as not reversible.
Entry shulkerBox(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.shulkerData";
  const std::string bedrockName =
      c.javaName == "minecraft:shulker_box" ? "minecraft:undyed_shulker_box" : c.javaName;
  const bool water = hasBedrockWaterPreview(c.givenText());
  if (c.carries("preview_bedrock_inventory_unknown") ||
      (c.carries("preview_bedrock_water") && !water) || !shulkerFacing(c.normalized) ||
      c.lookup == nullptr || c.lookup->native.raw() != bedrockName) {
    c.refuse(key);
  }
  c.entityCheck();
  return {BlockID(bedrockName), water, false, true};
}

// Handles the remaining blocks with contents by one path. The checks for single blocks come first
// so that their own reason is reported; the general key covers the rest.
Entry blockWithEntity(const TranslationContext& c) {
  const std::string& name = c.javaName;
  const std::string key(blockEntityErrorKey(name));
  // A burning furnace is refused, and so is one without the property.
  if (isFurnaceBlock(name) && c.property("lit") != "false") {
    c.refuse("worldError.bedrock.furnaceData");
  }
  if (name == "minecraft:lectern" &&
      (c.property("has_book") != "false" || c.carries("preview_bedrock_water"))) {
    c.refuse("worldError.bedrock.lecternData");
  }
  if (name == "minecraft:jukebox" &&
      (c.property("has_record") != "false" || c.carries("preview_bedrock_water"))) {
    c.refuse("worldError.bedrock.jukeboxData");
  }
  if (name == "minecraft:crafter") {
    if (c.carries("preview_bedrock_water")) c.refuse("worldError.bedrock.crafterData");
    // Without an entity the later entity check does nothing, so the mask is read here for the
    // errors it may raise.
    if (!c.entity) bedrockCrafterMask(c.givenText(), std::nullopt);
  }
  // The spawner is the one block of this path whose Bedrock name differs; for the others the
  // native name must equal the Java name.
  const std::string bedrockName = name == "minecraft:spawner" ? "minecraft:mob_spawner" : name;
  if (c.carries("preview_bedrock_inventory_unknown") || c.carries("preview_bedrock_hopper_up")) {
    c.refuse(key);
  }
  const bool water = hasBedrockWaterPreview(c.givenText());
  const bool neverWet = isBeehiveBlock(name) || name == "minecraft:trial_spawner" ||
                        name == "minecraft:vault";
  // A water marker is accepted only if it is recognised as water and the block is not one of those
  // that stay dry.
  if (c.carries("preview_bedrock_water") && (neverWet || !water)) c.refuse(key);
  // The entry itself must be dry, since the water of the result comes from the marker alone.
  if (c.lookup == nullptr || !c.lookup->exportable || c.lookup->water ||
      canonicalBlockName(c.lookup->native.raw()) != bedrockName ||
      !bedrockStateProperties(c.lookup->native.raw())) {
    c.refuse(key);
  }
  // The slot is read to reject bad data and then dropped.
  bedrockBookshelfSlot(c.givenText(), c.entity);
  c.entityCheck();
  static const BlockTableSet neverReversible{
      "minecraft:lectern",       "minecraft:spawner",       "minecraft:crafter",
      "minecraft:vault",         "minecraft:trial_spawner", "minecraft:command_block",
      "minecraft:chain_command_block", "minecraft:repeating_command_block",
      "minecraft:creaking_heart", "minecraft:lodestone"};
  // For the listed blocks the reversible flag is cleared even if the table sets it; for the others
  // the table decides.
  return {c.lookup->native, water, c.lookup->reversible && !neverReversible.contains(name), true};
}

Entry statue(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.statueData";
  // Comes first, so an unreadable pose is reported before a failed lookup.
  bedrockStatuePoseFromJava(c.givenText(), c.entity);
  // The direction in the native state must repeat the Java facing, which guards against an entry
  // turned another way.
  if (c.lookup == nullptr || !c.sameName(*c.lookup) ||
      blockStateValue("minecraft:cardinal_direction", c.lookup->native.raw()) !=
          c.property("facing")) {
    c.reject(key);
  }
  if (isTrueValue(c.property("waterlogged")) != c.lookup->water) c.reject(key);
  return wet(*c.lookup);
}

// Reads the entity for its errors, then returns the entry with its own water and reversible flags.
Entry enchantingActor(const TranslationContext& c) {
  BedrockEnchantingActor::fromJava(c.givenText(), c.entity);
  if (c.lookup == nullptr || !c.lookup->exportable || !c.sameName(*c.lookup)) {
    c.reject("worldError.bedrock.enchantingActor");
  }
  return {c.lookup->native, c.lookup->water, c.lookup->reversible, true};
}

// Does not use the forward table: the normalised Java text must itself be a known Bedrock variant
// and is returned unchanged.
Entry endPortal(const TranslationContext& c) {
  if (!c.knownState(c.javaName, c.normalized)) c.reject("worldError.bedrock.portalData");
  BedrockEndPortal::fromJava(c.givenText(), c.entity);
  return plain(c.normalized);
}

// Only a resting block is exported, with its entry unchanged. Everything else is refused, with a
// separate reason for sensors; the refusal throws, so the end of the function is never reached.
Entry sculkBlock(const TranslationContext& c) {
  if (isRestingSculkState(c.normalized) && !c.carries("preview_bedrock_sensor_unknown") &&
      c.lookup != nullptr && c.sameName(*c.lookup)) {
    return *c.lookup;
  }
  c.refuse(isSculkSensorBlock(c.javaName) ? "worldError.bedrock.sensor"
                                          : "worldError.bedrock.sculkActivity");
}

// The block name alone decides whether the pot holds a plant, and this flag picks the Bedrock
// state.
Entry flowerPot(const TranslationContext& c) {
  const std::optional<BedrockFlowerPot> pot = BedrockFlowerPot::fromJava(c.javaName);
  if (!pot) c.reject("worldError.bedrock.flowerPot");
  return plain(bedrockFlowerPotState(c.givenText(), pot->plant.has_value()));
}

// The native block is minecraft:bed whatever the name of the Java bed, so the returned state does
// not tell the colour. An occupied bed, unknown data and a half without its match are refused in
// that order.
Entry bed(const TranslationContext& c) {
  if (c.property("occupied") != "false") c.refuse("worldError.bedrock.bedOccupied");
  if (c.carries("preview_bedrock_bed_unknown")) c.refuse("worldError.export.entity");
  if (!c.matched() || c.lookup == nullptr ||
      canonicalBlockName(c.lookup->native.raw()) != "minecraft:bed" || c.lookup->water) {
    c.refuse("worldError.state.bed");
  }
  return plain(c.lookup->native.raw());
}

Entry head(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.skull";
  if (c.lookup == nullptr || c.lookup->water) c.reject(key);
  std::string candidate = c.lookup->native.raw();
  if (const std::optional<std::string_view> down = c.marker("preview_bedrock_skull_down")) {
    // The marker turns facing_direction 1 into 0. On a skull with any other facing, or with a
    // value other than "true", it is rejected.
    if (*down != "true" || blockStateValue("facing_direction", candidate) != "1") c.reject(key);
    const std::string name = canonicalBlockName(candidate);
    candidate = name + "[facing_direction=0]";
    if (!c.knownState(name, candidate)) c.reject(key);
  }
  // Runs after the candidate is final, because the skull is checked against the state that will be
  // placed.
  BedrockSkull::fromJava(c.givenText(), candidate);
  return plain(candidate);
}

// Without the facing marker the native state is returned. The marker stands for the two facings 0
// and 1 and is accepted on a wall banner facing north: value 1 gives
// minecraft:wall_banner[facing_direction=1].
Entry banner(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.banner";
  if (c.lookup == nullptr || !isBedrockBannerBlock(canonicalBlockName(c.lookup->native.raw())) ||
      c.lookup->water) {
    c.reject(key);
  }
  const std::optional<std::string_view> facing = c.marker("preview_bedrock_banner_facing");
  if (!facing) return plain(c.lookup->native.raw());
  const std::string candidate = "minecraft:wall_banner[facing_direction=" + std::string(*facing) + "]";
  if (canonicalBlockName(c.lookup->native.raw()) != "minecraft:wall_banner" ||
      c.property("facing") != "north" || (*facing != "0" && *facing != "1") ||
      !c.knownState("minecraft:wall_banner", candidate)) {
    c.reject(key);
  }
  return plain(candidate);
}

// Works from the given state, without registry or tables, so frames can be translated when those
// are not loaded. A block entity is refused; the frame data is read for its errors.
Entry itemFrame(const BlockID& given, const std::optional<MinecraftBlockEntityData>& entity) {
  if (entity) throw MinecraftNBTError::unsupportedLocalized("worldError.export.frame");
  BedrockFrame::fromJava(given.raw());
  const std::optional<Direction> facing =
      directionNamed(blockStateValue("facing", given.raw()).value_or("north"));
  if (!facing) throw MinecraftNBTError::unsupportedLocalized("worldError.export.frame");
  const std::string name = canonicalBlockName(given.raw()) == "minecraft:item_frame"
                               ? "minecraft:frame"
                               : "minecraft:glow_frame";
  // The number of the Direction value is written straight into the state, so reordering that enum
  // would turn exported frames.
  return {BlockID(name + "[facing_direction=" + std::to_string(static_cast<int>(*facing)) +
                  ",item_frame_map_bit=false,item_frame_photo_bit=false]"),
          false, true, true};
}

// The block-entity families, in order; none when the state is none of theirs.
std::optional<Entry> entityFamilies(const TranslationContext& c) {
  // The first test that fits decides, so a name that fits two of them goes to the earlier one. A
  // new family belongs before any broader test that would also take its blocks.
  const std::string& name = c.javaName;
  if (doubleChestBlocks().contains(name)) return chest(c);
  if (name == "minecraft:structure_block") return structureBlock(c);
  if (name == "minecraft:jigsaw") return jigsaw(c);
  if (isPistonBlock(name) || name == "minecraft:piston_head") return piston(c);
  if (name == "minecraft:potent_sulfur") return potentSulfur(c);
  if (isShelfBlock(name)) return shelf(c);
  if (name == "minecraft:decorated_pot") return decoratedPot(c);
  if (isCampfireBlock(name)) return campfire(c);
  if (isSuspiciousBlock(name)) return suspiciousBlock(c);
  if (name == "minecraft:shulker_box" || shulkerBoxBlockNames().contains(name)) {
    return shulkerBox(c);
  }
  if (hasBedrockBlockEntity(name)) return blockWithEntity(c);
  if (copperGolemStatueNames().contains(name)) return statue(c);
  if (isEnchantingActorBlock(name)) return enchantingActor(c);
  if (isEndPortalBlock(name)) return endPortal(c);
  if (isSignalActorBlock(name)) {
    return bedrockSignalActorState(c.givenText(), c.normalized, c.map.variants, c.map.forward);
  }
  if (isSculkBlock(name)) return sculkBlock(c);
  if (cauldronBlockNames().contains(name)) {
    return bedrockCauldronState(c.givenText(), c.normalized, c.map.variants, c.map.forward);
  }
  if (isFlowerPotBlock(name)) return flowerPot(c);
  if (bedBlockColors().contains(name)) return bed(c);
  // Skulls are recognised by the entity kind in the registry, not by their names.
  if (registryBlockEntity(&c.registry, name) == "minecraft:skull") return head(c);
  // The suffix alone is not enough: a name that ends in "_banner" but cannot be read as one goes
  // on to the placement rules.
  if (name.ends_with("_banner") && BedrockBanner::fromJava(c.givenText(), std::nullopt)) {
    return banner(c);
  }
  return std::nullopt;
}

}  // namespace

// Goes by the prefix of the keys, so new markers need it to be seen here. An empty set gives true.
bool hasNoPreviewProperties(const BlockStateProperties& properties) {
  return std::none_of(properties.begin(), properties.end(),
                      [](const auto& pair) { return pair.first.starts_with("preview_"); });
}

// Returns a sign or a banner when the cell must carry data, and an empty result when the entity
// was checked but needs none. Data that cannot be carried over throws, so an empty result never
// means a failure.
BedrockCellEntity bedrockBlockEntity(const MinecraftBlockEntityData& blockEntity,
                                     std::string_view block) {
  const std::string name = canonicalBlockName(block);
  if (isTestBlock(name)) {
    throw UnsupportedBlock::withKey(name, "worldError.bedrock.javaTestBlock");
  }
  if (isMovingBlock(block)) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.movingBlock");
  }
  // The readers below take an optional, so the entity is wrapped in one here.
  const std::optional<MinecraftBlockEntityData> data = blockEntity;
  if (copperGolemStatueNames().contains(name)) {
    bedrockStatuePoseFromJava(block, data);
    return {};
  }
  if (isEnchantingActorBlock(name)) {
    BedrockEnchantingActor::fromJava(block, data);
    return {};
  }
  if (isEndPortalBlock(name)) {
    BedrockEndPortal::fromJava(block, data);
    return {};
  }
  if (isSignalActorBlock(name)) {
    BedrockSignalActor::fromJava(block, data);
    return {};
  }
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  // Without a registry this is none: the skull and sign branches are then skipped and such
  // entities have to pass the last test.
  const std::optional<std::string_view> entityID = registryBlockEntity(registry, name);
  if (entityID == "minecraft:skull") {
    validateSkullBlockEntity(blockEntity, block);
    return {};
  }
  if (std::optional<BedrockBanner> banner = BedrockBanner::fromJava(block, data)) {
    return {std::nullopt, std::move(banner)};
  }
  if (entityID && isSignBlockEntityID(entityID)) {
    return {BedrockSign::fromJava(blockEntity, block), std::nullopt};
  }
  // The last chance for an entity: if the block can be rebuilt without it, nothing is returned for
  // the cell; otherwise the error names the block.
  if (isReproducibleJavaBlockEntity(blockEntity, block)) return {};
  throw UnsupportedBlock::withKey(std::string(block), std::string(blockEntityErrorKey(name)));
}

std::optional<BlockID> bedrockTestBlockStandIn(std::string_view state) {
  const std::string name = canonicalBlockName(state);
  if (!isTestBlock(name)) return std::nullopt;
  // A test_block without a mode counts as "start" and becomes blue. A test_instance_block without
  // one gets an empty mode, matches no case and stays purple, as does any unlisted mode; mode=fail
  // gives red.
  std::string_view mode = blockStateValue("mode", state).value_or(
      name == "minecraft:test_block" ? std::string_view("start") : std::string_view());
  std::string_view colour = "purple";
  if (mode == "start") colour = "blue";
  if (mode == "accept") colour = "green";
  if (mode == "fail") colour = "red";
  if (mode == "log") colour = "yellow";
  return BlockID::fromRaw("minecraft:" + std::string(colour) + "_concrete");
}

// Runs in a fixed order: test and moving blocks are refused, frames are handled apart, then the
// state is normalised, looked up and given to the families and the placement rules. It returns an
// entry or throws; there is no empty result.
BedrockStateMap::Entry translateJavaToBedrock(const BlockID& state,
                                              const std::optional<MinecraftBlockEntityData>& entity,
                                              const PlacementNeighbors& neighbours) {
  const std::string& given = state.raw();
  const std::string givenName = canonicalBlockName(given);
  if (isTestBlock(givenName)) {
    throw UnsupportedBlock::withKey(givenName, "worldError.bedrock.javaTestBlock");
  }
  if (isMovingBlock(given)) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.movingBlock");
  }
  if (isItemFrameState(given)) return itemFrame(state, entity);
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  const BedrockStateMap* map = BedrockStateMap::shared();
  // Both tables are needed from here on, because the context dereferences them.
  if (registry == nullptr || map == nullptr) {
    throw UnsupportedBlock::withKey(givenName, "worldError.export.registry");
  }
  std::string normalized;
  try {
    normalized = registry->normalizedState(given);
  } catch (const MinecraftJavaStateRegistry::ValidationError& error) {
    // The validation error is turned into the exporter's own type with its key and arguments kept,
    // so callers can still group failures by reason.
    throw UnsupportedBlock(given, LocalizedArgument{error.key(), error.arguments()});
  }
  TranslationContext context{state, entity, neighbours, *registry, *map, std::move(normalized),
                             {}, nullptr};
  // Name and lookup are filled in afterwards because they depend on the normalised text, which has
  // by now moved into the context. The lookup stays null for a state without an entry, and the
  // families test for that.
  context.javaName = canonicalBlockName(context.normalized);
  context.lookup = context.find(context.normalized);
  if (std::optional<Entry> entry = entityFamilies(context)) return *entry;
  return Detail::placementStateRules(context);
}

}  // namespace Tessaria::BedrockFunctionExporter
