// The families whose Bedrock state depends on neighbours or on Bedrock-only facts kept in preview
// markers, and the general lookup that every other state takes.

#include <charconv>

#include "bedrock/bedrock_family_rules.hpp"
#include "blockentities/state_pairing.hpp"
#include "export/bedrock_translation_context.hpp"
#include "java/frames_and_banners.hpp"
#include "java/plant_rules.hpp"
#include "java/preview_water.hpp"

namespace Tessaria::BedrockFunctionExporter::Detail {
namespace {

constexpr std::string_view mappingKey = "worldError.export.mapping";

// Compares whole names, so a block whose name merely ends in "_button" is not held to the button
// rotation rule.
bool isButton(std::string_view name) {
  static const std::unordered_set<std::string_view> buttons{
      "minecraft:acacia_button",   "minecraft:bamboo_button",
      "minecraft:birch_button",    "minecraft:cherry_button",
      "minecraft:crimson_button",  "minecraft:dark_oak_button",
      "minecraft:jungle_button",   "minecraft:mangrove_button",
      "minecraft:oak_button",      "minecraft:pale_oak_button",
      "minecraft:polished_blackstone_button", "minecraft:poplar_button",
      "minecraft:spruce_button",   "minecraft:stone_button",
      "minecraft:warped_button",   "minecraft:wooden_button"};
  return buttons.contains(name);
}

// The entry of `state` in the forward table, else a refusal with the mapping key naming the
// given state.
const Entry& lookUpOrRefuse(const TranslationContext& c, std::string_view state) {
  const Entry* entry = c.find(state);
  // The refusal throws, so the dereference below is reached only with an entry.
  if (entry == nullptr) c.refuse(mappingKey);
  return *entry;
}

// The normalised state with a marker of the given state put back.
std::string withMarker(const TranslationContext& c, std::string_view key) {
  // The marker must be present, because the optional is dereferenced unchecked; both callers test
  // for it first.
  return withProperty(c, key, *c.marker(key));
}

// Resolves a sign that carries one of the three Bedrock markers by itself. Without a marker it
// only checks the angle and returns none, which sends the sign on to the later rules and in the
// end to the general lookup.
std::optional<Entry> hangingSign(const TranslationContext& c) {
  if (c.marker("preview_bedrock_hanging_facing") || c.marker("preview_bedrock_hanging_angle") ||
      c.marker("preview_bedrock_hanging_attached")) {
    const std::optional<std::string> bedrock = bedrockHangingSignState(c.givenText());
    if (!bedrock) c.refuse(mappingKey);
    const bool water = c.property("waterlogged") == "true";
    // The Bedrock state alone does not settle the entry: the water of the given sign is passed
    // along, and a pair that cannot be found is refused, not replaced by a near one.
    const std::optional<Entry> entry = pairedEntry(c.map, c.givenText(), *bedrock, water);
    if (!entry) c.refuse(mappingKey);
    return entry;
  }
  if (c.property("attached") == "false") {
    const std::string_view rotation = c.property("rotation").value_or("");
    int value = 0;
    const auto [end, error] =
        std::from_chars(rotation.data(), rotation.data() + rotation.size(), value);
    // A free-hanging sign passes only at quarter turns: rotation 8 goes on, while 6 leaves a
    // remainder of 2 and is refused. A missing or non-numeric rotation fails the parse and is left
    // to the lookup.
    if (error == std::errc() && end == rotation.data() + rotation.size() && value % 4 != 0) {
      c.refuseNormalized("worldError.bedrock.hangingSignAngle");
    }
  }
  return std::nullopt;
}

// Checks the two halves first and then, if the growth marker is there, looks up the state with
// that marker added. Without the marker it returns none and the ordinary lookup decides.
std::optional<Entry> pitcherCrop(const TranslationContext& c) {
  const std::string_view age = c.property("age").value_or("0");
  // Ages 3 and 4 need a match in the neighbour facts. At the other ages an upper half is refused
  // whatever its neighbours; a missing age counts as 0.
  if (age == "3" || age == "4") {
    if (!c.matched()) c.refuseNormalized("worldError.bedrock.pitcherPair");
  } else if (c.property("half") == "upper") {
    c.refuseNormalized("worldError.state.pitcher");
  }
  if (!c.marker("preview_bedrock_pitcher_growth")) return std::nullopt;
  return lookUpOrRefuse(c, withMarker(c, "preview_bedrock_pitcher_growth"));
}

// Treats both plants alike: the flag ("up" or "bottom") is checked against the neighbours and then
// set to false, and that state is looked up. A vine with up=true that has its match therefore
// takes the entry of the same vine with up=false.
Entry vineOrScaffolding(const TranslationContext& c, bool vine) {
  const std::string_view key = vine ? "up" : "bottom";
  const std::string_view refusal =
      vine ? "worldError.bedrock.vineCeiling" : "worldError.bedrock.scaffoldBottom";
  if (c.neighbours.inconsistentPlantGeometry.contains(c.given)) c.refuseNormalized(refusal);
  const bool set = c.property(key) == "true";
  // The tests differ by plant: a vine with up=true needs a match, while scaffolding with
  // bottom=true is refused at distance 0 and passes at other distances.
  if (vine && set && !c.matched()) c.refuseNormalized(refusal);
  if (!vine && set && c.property("distance") == "0") c.refuseNormalized(refusal);
  BlockStateProperties properties = parseBlockStateProperties(c.normalized);
  properties.insert_or_assign(std::string(key), "false");
  if (!vine) {
    // The properties were parsed from the normalised state, so the marker is put back by hand to
    // reach the entry kept for it.
    if (const auto stability = c.marker("preview_bedrock_stability_check")) {
      properties.insert_or_assign("preview_bedrock_stability_check", std::string(*stability));
    }
  }
  const Entry* entry = c.find(formatBlockState(c.javaName, properties));
  if (entry == nullptr || !entry->exportable) c.refuse(mappingKey);
  // The water preview of the given state counts for a vine; scaffolding takes its water from the
  // entry alone.
  return kept(*entry, entry->water || (vine && hasBedrockWaterPreview(c.givenText())));
}

// Uses the entry of the unlocked repeater, after checking that a locked one has its match among
// the neighbours. The water comes from the preview marker, not from the entry.
Entry repeater(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.repeaterLock";
  if (c.neighbours.inconsistentRepeaterLocks.contains(c.given)) c.refuseNormalized(key);
  if (c.property("locked") == "true" && !c.matched()) c.refuseNormalized(key);
  const Entry* entry = c.find(withProperty(c, "locked", "false"));
  if (entry == nullptr || !entry->exportable) c.refuseNormalized(mappingKey);
  return kept(*entry, hasBedrockWaterPreview(c.givenText()));
}

// Reached for snowy=true. The cover must be matched by the neighbours, because the entry returned
// is that of the bare block and the snow is no longer part of the state.
Entry snowySoil(const TranslationContext& c) {
  constexpr std::string_view key = "worldError.bedrock.snowCover";
  if (!c.matched()) c.refuseNormalized(key);
  const Entry* entry = c.find(c.javaName + "[snowy=false]");
  if (entry == nullptr || !entry->exportable) c.refuseNormalized(key);
  return kept(*entry, entry->water);
}

// The body block of the plant needs a match, the tip does not; a tip listed as joined to another
// vine is refused. The state is then built with the age marker and checked against the native
// states, without the forward table.
Entry columnPlant(const TranslationContext& c, BedrockColumnPlant plant) {
  if (c.javaName == plantBlockID(plant) && !c.matched()) {
    // The message names the side where the plant should continue: below for weeping vines, above
    // for the other column plants.
    c.refuseNormalized(plant == BedrockColumnPlant::weepingVines ? "worldError.bedrock.plantBelow"
                                                                 : "worldError.bedrock.plantAbove");
  }
  if (c.neighbours.joinedVineTips.contains(c.given)) {
    c.refuseNormalized("worldError.bedrock.plantTip");
  }
  const std::optional<Entry> entry = bedrockColumnPlantState(
      c.normalized, rawValue(plant), c.marker(previewBedrockPlantAgeKey), c.map.nativeStates);
  if (!entry) c.refuse(mappingKey);
  return *entry;
}

// A body block without berries needs a match, but one with berries passes without it. Joined tips
// are refused before the state is built from the age marker.
Entry caveVines(const TranslationContext& c) {
  if (c.javaName == "minecraft:cave_vines_plant" && c.property("berries") == "false" &&
      !c.matched()) {
    c.refuseNormalized("worldError.bedrock.vineContinuation");
  }
  if (c.neighbours.joinedVineTips.contains(c.given)) {
    c.refuseNormalized("worldError.bedrock.vineTip");
  }
  const std::optional<Entry> entry =
      bedrockCaveVinesState(c.normalized, c.marker(previewBedrockVineAgeKey), c.map.nativeStates);
  if (!entry) c.refuse(mappingKey);
  return *entry;
}

// The checks that refuse a state or let it go on to the general lookup.
void checkBeforeLookup(const TranslationContext& c) {
  const std::string& name = c.javaName;
  // A block without a "face" property counts as not on a wall.
  const bool onWall = c.property("face") == "wall";
  // Off the wall a lever passes with facing north or west and is refused for east and south.
  if (name == "minecraft:lever" && !onWall &&
      (c.property("facing") == "east" || c.property("facing") == "south")) {
    c.refuseNormalized("worldError.bedrock.leverAxis");
  }
  // A missing power also differs from "0" and is refused; the leaf distance below works the same
  // way.
  if (name == "minecraft:target" && c.property("power") != "0") {
    c.refuseNormalized("worldError.bedrock.targetPulse");
  }
  if (name == "minecraft:mangrove_propagule" && c.property("stage") == "1") {
    c.refuseNormalized("worldError.bedrock.propaguleStage");
  }
  if (isTrapdoor(name) && c.property("powered") == "true") {
    c.refuseNormalized("worldError.bedrock.trapdoorPowered");
  }
  // Stricter than the lever: off the wall a button passes with facing north alone.
  if (isButton(name) && !onWall && c.property("facing") != "north") {
    c.refuseNormalized("worldError.bedrock.buttonRotation");
  }
  if (isFenceGate(name) && c.property("powered") == "true") {
    c.refuseNormalized("worldError.bedrock.gatePowered");
  }
  if (isLeaves(name) && c.property("distance") != "7") {
    c.refuseNormalized("worldError.bedrock.leafDistance");
  }
}

// The last step for states no family has claimed. It needs an exportable entry and changes at most
// its water, except for leaves with an update marker.
Entry generalLookup(const TranslationContext& c) {
  if (c.lookup == nullptr || !c.lookup->exportable) c.refuseNormalized(mappingKey);
  const Entry& entry = *c.lookup;
  if (isLeaves(c.javaName) && c.marker("preview_bedrock_leaf_update")) {
    std::optional<Entry> leaves;
    // Any marker value but "true" leaves the result empty and ends in the refusal below.
    if (c.marker("preview_bedrock_leaf_update") == "true") {
      leaves = bedrockLeavesState(entry.native.raw(), entry.water, c.map.nativeStates);
    }
    if (!leaves) c.refuseNormalized(mappingKey);
    return *leaves;
  }
  bool water = entry.water;
  if (hasBedrockWaterPreview(c.givenText())) {
    // The water preview makes the block wet even where the entry is dry. A waterlogged door is the
    // exception and keeps the water of its entry.
    water = isBedrockWaterloggedDoor(c.givenText()) ? entry.water : true;
  }
  return kept(entry, water);
}

}  // namespace

// Tries the families in order, and the first that returns an entry ends the search. Hanging signs
// and pitcher crops may return none and then fall through to the tests after them. A family that
// returns here never reaches the checks before the general lookup, so it has to make its own.
Entry placementStateRules(const TranslationContext& c) {
  const std::string& name = c.javaName;
  if (name.ends_with("_hanging_sign")) {
    if (std::optional<Entry> entry = hangingSign(c)) return *entry;
  }
  if (c.marker("preview_bedrock_wall_sign_facing")) {
    return lookUpOrRefuse(c, withMarker(c, "preview_bedrock_wall_sign_facing"));
  }
  if (c.marker("preview_chalkboard")) c.refuse(mappingKey);
  if (name == "minecraft:pitcher_crop") {
    if (std::optional<Entry> entry = pitcherCrop(c)) return *entry;
  }
  if (name == "minecraft:vine") return vineOrScaffolding(c, true);
  if (name == "minecraft:scaffolding") return vineOrScaffolding(c, false);
  if (name == "minecraft:repeater") return repeater(c);
  if (name == "minecraft:bamboo_sapling" && c.marker("preview_bedrock_bamboo_shoot_age")) {
    // The candidate holds the marker as its single property; the other properties of the sapling
    // are left out.
    const std::string candidate = formatBlockState(
        name, {{"preview_bedrock_bamboo_shoot_age",
                std::string(*c.marker("preview_bedrock_bamboo_shoot_age"))}});
    const Entry* entry = c.find(candidate);
    if (entry == nullptr || !entry->exportable) c.refuse(mappingKey);
    return kept(*entry, entry->water);
  }
  // A block with snowy=false is not caught here and takes the general lookup.
  if (snowyCapableBlocks().contains(name) && c.property("snowy") == "true") return snowySoil(c);
  if (const std::optional<BedrockColumnPlant> plant = bedrockColumnPlantFromState(c.normalized)) {
    return columnPlant(c, *plant);
  }
  if (isCaveVines(name)) return caveVines(c);
  if (hugeMushroomBlockNames().contains(name)) {
    const std::optional<Entry> entry = bedrockMushroomState(
        c.normalized, c.marker(bedrockMushroomMarker), c.map.forward, c.map.dry);
    if (!entry) c.refuse("worldError.bedrock.mushroomFaces");
    return *entry;
  }
  // Must come before the lookup, which would otherwise return an entry for a state that these
  // checks refuse.
  checkBeforeLookup(c);
  return generalLookup(c);
}

}  // namespace Tessaria::BedrockFunctionExporter::Detail
