/*
 * Finds the Java preview state for a Bedrock state by asking ordered rules until one decides.
 * Family rules come first, then the table row of the state itself, then rewrites of single
 * properties; what is still open goes to normalizedPreviewStateFromBedrock, which swaps in a
 * variant that the table does list. The rules share one answer type that separates "no preview"
 * from "ask the next", and the first decision is final, so moving a rule changes results. Details
 * that the state text cannot tell are noted as extra "preview_" properties.
 */
#include "blockentities/preview_states.hpp"

#include <algorithm>
#include <array>

#include "bedrock/bedrock_connection_tables.hpp"
#include "bedrock/bedrock_family_rules.hpp"
#include "blockentities/banners.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/command_blocks.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/skulls.hpp"
#include "core/bedrock_state_keys.hpp"
#include "core/block_id.hpp"
#include "java/decimal_text.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "java/plant_rules.hpp"

namespace Tessaria {

namespace {

using Properties = BlockStateProperties;

// The whole text is the key, so a state with one property changed or left out finds nothing.
std::optional<std::string> lookUp(const BedrockTextMap<BlockID>& table, std::string_view state) {
  const auto found = table.find(state);
  if (found == table.end()) return std::nullopt;
  return found->second.raw();
}

// Existing values are overwritten: marking "waterlogged=false" with "true" leaves a single
// waterlogged=true.
std::string mark(std::string_view javaState,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  Properties properties = parseBlockStateProperties(javaState);
  for (const auto& [key, value] : pairs)
    properties.insert_or_assign(std::string(key), std::string(value));
  return formatPreviewState(canonicalBlockName(javaState), properties);
}

// Passes a failed lookup through as none, which lets a rule look up and mark in one expression.
// Returned from a rule, that none is a decision and stops the search.
std::optional<std::string> markIf(
    const std::optional<std::string>& javaState,
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  if (!javaState) return std::nullopt;
  return mark(*javaState, pairs);
}

// Returns a copy, so the result stays valid when a rule changes the properties afterwards.
std::optional<std::string> value(const Properties& properties, std::string_view key) {
  const auto found = properties.find(key);
  if (found == properties.end()) return std::nullopt;
  return found->second;
}

// Empty text is no number, and a sign is refused too.
bool isDecimalText(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

namespace {

// What the rules of previewStateFromBedrock read: the state, its canonical name, whether the map
// lists it as a native Bedrock state, and the table of the water form asked for.
struct Query {
  // The map, the table and the state text are borrowed from the caller, so a query must not
  // outlive the call that built it.
  const BedrockStateMap& map;
  std::string_view bedrock;
  bool water;
  std::string n;
  bool native;
  const BedrockTextMap<BlockID>& table;

  std::optional<std::string> listed(std::string_view state) const { return lookUp(table, state); }
  // Reads the dry table even for a water query, for rules that take the dry row and add the water
  // themselves.
  std::optional<std::string> listedDry(std::string_view state) const {
    return lookUp(map.dry, state);
  }
  // The rules of native states that have no water form.
  bool dryNative() const { return !water && native; }
};

// A rule's answer: the preview state or none when it decides, nothing when the next rule is asked.
using Answer = std::optional<std::optional<std::string>>;
// Empties the outer optional. Returning a plain optional string instead fills the outer one even
// when the string is absent, so a failed lookup returned directly means "no preview" and not "go
// on".
constexpr std::nullopt_t goOn = std::nullopt;
const Answer none{std::optional<std::string>()};

// A family of blocks with an entity or a preview of their own: the test of the name (and state),
// then the rule that answers for it.
struct FamilyRule {
  // Plain function pointers: the tests in the table are lambdas without captures, which convert to
  // them and keep the table constexpr.
  bool (*matches)(const Query&);
  Answer (*answer)(const Query&);
};

Answer frameState(const Query& q) {
  if (!q.dryNative()) return none;
  return previewFrameBlock(q.bedrock, nullptr);
}

Answer structureBlockState(const Query& q) {
  if (!q.dryNative()) return none;
  const std::optional<BedrockStructureBlockType> type = bedrockStructureBlockType(q.bedrock);
  if (!type) return none;
  return javaStructureBlockState(type);
}

// For the horizontal facings 2 to 5 the row with rotation 0 is used and the real rotation is kept
// as a marker: facing 2 with rotation 3 takes the row of rotation 0 and adds
// preview_bedrock_jigsaw_roll=3. For other facings the rotation stays part of the lookup.
Answer jigsawState(const Query& q) {
  const auto rotation = blockStateValue("rotation", q.bedrock);
  if (!q.dryNative() || !rotation) return none;
  const std::string roll(*rotation);
  Properties p = parseBlockStateProperties(q.bedrock);
  const auto facing = value(p, "facing_direction");
  const bool horizontal =
      facing && (*facing == "2" || *facing == "3" || *facing == "4" || *facing == "5");
  if (horizontal) p.insert_or_assign("rotation", "0");
  const std::optional<std::string> java = q.listedDry(formatBlockState(q.n, p));
  if (!java) return none;
  Properties j = parseBlockStateProperties(*java);
  if (horizontal && roll != "0") j.insert_or_assign("preview_bedrock_jigsaw_roll", roll);
  j.insert_or_assign("preview_bedrock_inventory_unknown", "true");
  return formatPreviewState(canonicalBlockName(*java), j);
}

// The pose is not in the state text, so "standing" is filled in and the marker says that the actor
// is unknown.
Answer statueState(const Query& q) {
  return markIf(q.listed(q.bedrock), {{"copper_golem_pose", "standing"},
                                      {"preview_bedrock_statue_actor_unknown", "true"}});
}

// Built without a table row: brushed_progress=2 becomes dusted=2 under the same block name.
Answer suspiciousBlockState(const Query& q) {
  const auto progress = blockStateValue("brushed_progress", q.bedrock);
  if (!q.dryNative() || !progress) return none;
  Properties p{{"dusted", std::string(*progress)}, {"preview_bedrock_inventory_unknown", "true"}};
  if (blockStateValue("hanging", q.bedrock) == "true") {
    p.emplace("preview_bedrock_brush_hanging", "true");
  }
  return formatPreviewState(q.n, p);
}

Answer inventoryUnknown(const Query& q) {
  return markIf(q.listed(q.bedrock), {{"preview_bedrock_inventory_unknown", "true"}});
}

// The facing belongs to the entity, so "up" only fills the place until previewBlockFromBedrock
// reads the real one.
Answer shulkerBoxState(const Query& q) {
  if (!q.native) return none;
  Properties p{{"facing", "up"}, {"preview_bedrock_inventory_unknown", "true"}};
  if (q.water) p.emplace("preview_bedrock_water", "true");
  return formatPreviewState(q.n == "minecraft:undyed_shulker_box" ? "minecraft:shulker_box" : q.n,
                            p);
}

Answer itemHoldingState(const Query& q) {
  if (!q.native) return none;
  std::string key(q.bedrock);
  bool hopperUp = false;
  // A hopper facing up borrows the row of facing 0 and is told apart by a marker; without the
  // changed key the lookup would use facing_direction=1.
  if (q.n == "minecraft:hopper" && blockStateValue("facing_direction", q.bedrock) == "1") {
    Properties p = parseBlockStateProperties(q.bedrock);
    p.insert_or_assign("facing_direction", "0");
    key = formatPreviewState(q.n, p);
    hopperUp = true;
  }
  // The dry row serves both forms; water is added below as a marker and not looked up.
  const std::optional<std::string> java = q.listedDry(key);
  if (!java) return none;
  Properties j = parseBlockStateProperties(*java);
  if (hopperUp) j.insert_or_assign("preview_bedrock_hopper_up", "true");
  if (q.water) j.insert_or_assign("preview_bedrock_water", "true");
  j.insert_or_assign("preview_bedrock_inventory_unknown", "true");
  return formatPreviewState(canonicalBlockName(*java), j);
}

// Water is refused outright here, unlike in itemHoldingState, which marks it.
Answer otherEntityState(const Query& q) {
  if (q.water) return none;
  return markIf(q.listedDry(q.bedrock), {{"preview_bedrock_inventory_unknown", "true"}});
}

Answer enchantingActorState(const Query& q) {
  return markIf(q.listed(q.bedrock), {{"preview_bedrock_enchanting_actor_unknown", "true"}});
}

Answer portalState(const Query& q) {
  if (!q.dryNative()) return none;
  return formatPreviewState(q.n, {{"preview_bedrock_portal_unknown", "true"}});
}

Answer signalActorState(const Query& q) {
  if (!q.native) return none;
  return previewSignalActorBlock(q.bedrock, q.water, std::nullopt);
}

// Doors, vines, redstone components and fence gates in water: their dry row, marked wet, when
// there is one.
Answer wetFromDryState(const Query& q) {
  if (const std::optional<std::string> dry = q.listedDry(q.bedrock)) {
    return mark(*dry, {{"preview_bedrock_water", "true"}});
  }
  // Going on leaves the wet table a chance, since listedState reads it next for a water query.
  return goOn;
}

Answer sculkState(const Query& q) {
  return markIf(q.listed(q.bedrock), {{"preview_bedrock_sensor_unknown", "true"}});
}

Answer cauldronState(const Query& q) {
  if (!q.dryNative()) return none;
  return previewCauldronBlock(q.bedrock, false);
}

Answer flowerPotState(const Query& q) {
  if (!q.dryNative()) return none;
  return previewFlowerPotState(q.n, q.bedrock, false);
}

Answer bedState(const Query& q) {
  if (q.water) return none;
  const std::optional<std::string> java = q.listedDry(q.bedrock);
  if (!java) return none;
  return previewBedBlock(*java, 14, false);
}

Answer skullDownState(const Query& q) {
  if (!q.dryNative()) return none;
  // The row of facing 1 stands for the skull, and the marker records that it faces down. The
  // table's test admits facing 0 only.
  return markIf(q.listedDry(q.n + "[facing_direction=1]"),
                {{"preview_bedrock_skull_down", "true"}});
}

// A wall banner facing down or up; other wall banners go on.
Answer verticalWallBannerState(const Query& q) {
  const auto facing = blockStateValue("facing_direction", q.bedrock);
  if (!facing || (*facing != "0" && *facing != "1")) return goOn;
  if (!q.dryNative()) return none;
  // The row of facing 2 supplies the Java banner; the full Bedrock text is handed on with it
  // because it still holds the real facing.
  const std::optional<std::string> java = q.listedDry("minecraft:wall_banner[facing_direction=2]");
  if (!java) return none;
  return previewWallBannerBlock(*java, q.bedrock, "black", {});
}

Answer hangingSignState(const Query& q) {
  if (!q.native) return none;
  return previewHangingSignState(q.water, q.bedrock);
}

// The families in the order they are asked; the first whose test holds and that decides answers.
constexpr std::array<FamilyRule, 21> familyRules{{
    {[](const Query& q) { return q.n == "minecraft:frame" || q.n == "minecraft:glow_frame"; },
     frameState},
    {[](const Query& q) { return q.n == "minecraft:structure_block"; }, structureBlockState},
    {[](const Query& q) { return q.n == "minecraft:jigsaw"; }, jigsawState},
    {[](const Query& q) { return copperGolemStatueNames().contains(q.n); }, statueState},
    {[](const Query& q) {
       return q.n == "minecraft:suspicious_sand" || q.n == "minecraft:suspicious_gravel";
     },
     suspiciousBlockState},
    {[](const Query& q) {
       // Stands before the broader entity tests on purpose: a name that passes several tests is
       // answered by the first. This rule reads the table of the form asked for, while
       // otherEntityState would refuse water.
       return isShelfBlock(q.n) || doubleChestBlocks().contains(q.n) ||
              q.n == "minecraft:decorated_pot" || isCampfireBlock(q.n);
     },
     inventoryUnknown},
    {[](const Query& q) {
       return q.n == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(q.n);
     },
     shulkerBoxState},
    {[](const Query& q) { return isItemHoldingEntityBlock(q.n); }, itemHoldingState},
    {[](const Query& q) { return hasBedrockBlockEntity(q.n); }, otherEntityState},
    {[](const Query& q) {
       return q.n == "minecraft:enchanting_table" || q.n == "minecraft:ender_chest";
     },
     enchantingActorState},
    {[](const Query& q) { return q.n == "minecraft:end_portal" || q.n == "minecraft:end_gateway"; },
     portalState},
    {[](const Query& q) { return isBedrockSignalActorBlock(q.n); }, signalActorState},
    {[](const Query& q) {
       // Holds for water queries only; the dry states of these blocks pass on to the later rules.
       // The suffix "_door" does not cover names ending in "_trapdoor".
       return q.water && (q.n.ends_with("_door") || q.n == "minecraft:vine" ||
                          isBedrockRedstoneComponent(q.n) || isFenceGate(q.n));
     },
     wetFromDryState},
    {[](const Query& q) { return isSculkBlock(q.n); }, sculkState},
    {[](const Query& q) { return q.n == "minecraft:cauldron"; }, cauldronState},
    {[](const Query& q) { return q.n == "minecraft:flower_pot"; }, flowerPotState},
    {[](const Query& q) { return q.n == "minecraft:bed"; }, bedState},
    {[](const Query& q) {
       // Only facing 0 is special; heads with another facing go on to their own rows.
       return headBlockNames().contains(q.n) &&
              blockStateValue("facing_direction", q.bedrock) == "0";
     },
     skullDownState},
    {[](const Query& q) { return q.n == "minecraft:wall_banner"; }, verticalWallBannerState},
    {[](const Query& q) { return q.n.ends_with("_hanging_sign"); }, hangingSignState},
    {[](const Query& q) { return q.bedrock == "minecraft:unknown"; },
     [](const Query&) { return none; }},
}};

// The row of the state, or of its connection table's reverse map.
Answer listedState(const Query& q) {
  // The lookup is tested before it is returned, because returning an empty one would count as a
  // decision and skip the connection table.
  if (std::optional<std::string> listed = q.listed(q.bedrock)) return listed;
  if (const ConnectionTable* connections = connectionTable(q.n)) {
    if (const auto reverse = connections->reverse.find(q.bedrock);
        reverse != connections->reverse.end()) {
      // A state known only through its connections has no water form, and this ends the search.
      if (q.water) return none;
      return reverse->second;
    }
  }
  return goOn;
}

// Gives nothing for an absent, empty or signed value, so the range checks of the callers need no
// test for negative numbers.
std::optional<std::int64_t> decimalValue(const Properties& p, std::string_view key) {
  const auto text = value(p, key);
  return text && isDecimalText(*text) ? readDecimalText(*text) : std::nullopt;
}

// The native states no row lists whose properties Java reads differently: some answer from a
// changed state at once; the others change `p` for the row looked up afterwards.
Answer nativePropertyState(const Query& q, Properties& p) {
  const std::string& n = q.n;
  // Only the suspended form is looked up. If it has no row either, the answer is none and later
  // rules are not asked.
  if (n == "minecraft:trip_wire" && value(p, "suspended_bit") == "false") {
    p.insert_or_assign("suspended_bit", "true");
    return q.listed(formatBlockState(n, p));
  }
  if (n.starts_with("minecraft:hard_") && n.find("glass") != std::string::npos) {
    // "minecraft:hard_" has 15 characters, so "minecraft:hard_glass" is looked up as
    // "minecraft:glass" with the same properties.
    return q.listed(formatBlockState("minecraft:" + n.substr(15), p));
  }
  if (n.ends_with("_pressure_plate")) {
    const std::optional<std::int64_t> level = decimalValue(p, "redstone_signal");
    // A pressed plate is drawn alike at any strength: signal 7 is looked up as 15. Signals 0 and
    // 15 are left unchanged.
    if (level && *level >= 1 && *level <= 14) {
      if (q.water) return none;
      p.insert_or_assign("redstone_signal", "15");
      return q.listedDry(formatBlockState(n, p));
    }
  }
  if (!q.water && (n == "minecraft:water" || n == "minecraft:lava")) {
    const std::optional<std::int64_t> level = decimalValue(p, "liquid_depth");
    // Needs no table row: liquid_depth=9 gives level=9. A depth above 15 goes on to the next
    // rules.
    if (level && *level <= 15) return formatPreviewState(n, {{"level", std::to_string(*level)}});
  }
  // The second test is needed because "double_cut_copper_slab" does not contain "double_slab".
  if (n.find("double_slab") != std::string::npos || n.ends_with("double_cut_copper_slab")) {
    p.insert_or_assign("minecraft:vertical_half", "bottom");
  }
  // Leaves awaiting an update share the row of update_bit=false, and the marker keeps the
  // difference.
  if (isLeaves(n) && value(p, "update_bit") == "true") {
    p.insert_or_assign("update_bit", "false");
    return markIf(q.listed(formatBlockState(n, p)), {{"preview_bedrock_leaf_update", "true"}});
  }
  // These changes return nothing themselves; previewStateFromBedrock sees that `p` differs and
  // looks the new state up once.
  if (n == "minecraft:bedrock") p.insert_or_assign("infiniburn_bit", "false");
  if (n == "minecraft:soul_fire") p.insert_or_assign("age", "0");
  if (n == "minecraft:bone_block" || n == "minecraft:hay_block") {
    p.insert_or_assign("deprecated", "0");
  }
  if (n == "minecraft:cave_vines_body_with_berries") {
    const auto age = value(p, "growing_plant_age");
    if (q.water || !age) return none;
    return caveVinesPlantState(true, *age);
  }
  return goOn;
}

}  // namespace

std::optional<std::string> previewStateFromBedrock(const BedrockStateMap& map,
                                                   std::string_view bedrock, bool water) {
  // The values follow the member order of Query, and the last one picks the table that q.listed
  // reads.
  const Query q{map,
                bedrock,
                water,
                canonicalBlockName(bedrock),
                map.nativeStates.contains(bedrock),
                water ? map.wet : map.dry};
  for (const FamilyRule& rule : familyRules) {
    if (!rule.matches(q)) continue;
    // This tests the outer optional only. A rule that goes on lets the remaining families be
    // asked, not just the later stages.
    if (Answer answer = rule.answer(q)) return std::move(*answer);
  }
  if (Answer answer = listedState(q)) return std::move(*answer);
  // A state outside the native list could still match a row above, but it is never rewritten.
  if (!q.native) return std::nullopt;
  // Kept for the comparison below: when no property really changed, the lookup would only repeat
  // the one that listedState has made.
  const Properties original = parseBlockStateProperties(bedrock);
  Properties p = original;
  if (Answer answer = nativePropertyState(q, p)) return std::move(*answer);
  if (p != original) {
    if (std::optional<std::string> changed = q.listed(formatBlockState(q.n, p))) return changed;
  }
  // Starts again from the given text, so changes made to `p` above are not carried along.
  return normalizedPreviewStateFromBedrock(map, bedrock, water);
}

namespace {

// What the rules of normalizedPreviewStateFromBedrock read: the short name, the properties (which
// a rule changes before it looks the state up), the growth and the table of the water form.
struct NormalizedQuery {
  // The map and the texts are borrowed as in Query, while the properties are an own copy that the
  // rules may change.
  const BedrockStateMap& map;
  std::string_view bedrock;
  bool water;
  std::string s;
  Properties p;
  std::int64_t g;
  const BedrockTextMap<BlockID>& table;

  // Formats the properties as they are at that moment, so a rule has to change `p` before it calls
  // this.
  std::optional<std::string> look(std::string_view shortName) const {
    return lookUp(table, formatBlockState("minecraft:" + std::string(shortName), p));
  }
  bool is(std::initializer_list<std::string_view> names) const {
    return std::find(names.begin(), names.end(), s) != names.end();
  }
};

// Facings that the table lists in one direction only.
Answer defaultFacingState(NormalizedQuery& q) {
  const std::string& s = q.s;
  Properties& p = q.p;
  // Facings 0 and 1 borrow the row of 2. Any other facing, or none, is a decided absence here.
  if (s.ends_with("_glazed_terracotta") || s.ends_with("wall_sign") || s == "ladder" ||
      s == "wall_banner") {
    const auto facing = value(p, "facing_direction");
    if (facing != "0" && facing != "1") return none;
    p.insert_or_assign("facing_direction", "2");
    return q.look(s);
  }
  if (s.ends_with("_skull") || s.ends_with("_head")) {
    if (value(p, "facing_direction") != "0") return none;
    p.insert_or_assign("facing_direction", "1");
    return q.look(s);
  }
  // Whatever direction the fan had, the row of direction 0 is used.
  if (s.ends_with("_coral_fan")) {
    p.insert_or_assign("coral_fan_direction", "0");
    return q.look(s);
  }
  // The coloured torches are kept out because bedrockOnlyState must handle them; decided here,
  // they would never receive their texture.
  const bool colouredTorch = s.starts_with("colored_torch_") || s == "underwater_torch";
  if (value(p, "torch_facing_direction") == "unknown" && !colouredTorch) {
    p.insert_or_assign("torch_facing_direction", "top");
    return q.look(s);
  }
  return goOn;
}

// Blocks of Bedrock alone, drawn under the program's own names or as a Java block marked with
// their texture; none of them holds water but the underwater torch.
Answer bedrockOnlyState(NormalizedQuery& q) {
  const std::string& s = q.s;
  Properties& p = q.p;
  const bool water = q.water;
  // The text after the 8 characters of "element_" must be digits: "element_12" answers with its
  // own Bedrock state, while "element_constructor" goes on to a later test.
  if (s.starts_with("element_") && isDecimalText(std::string_view(s).substr(8))) {
    if (water) return none;
    return std::string(q.bedrock);
  }
  if (s == "border_block") {
    if (water) return none;
    // Uses the wall row that has the border block's own properties, then marks it with the
    // texture.
    return markIf(lookUp(q.map.dry, formatBlockState("minecraft:red_nether_brick_wall", p)),
                  {{"preview_texture", "tessaria_bedrock_border"}});
  }
  if (q.is({"colored_torch_blue", "colored_torch_green", "colored_torch_purple",
            "colored_torch_red", "underwater_torch"})) {
    if (value(p, "torch_facing_direction") == "unknown")
      p.insert_or_assign("torch_facing_direction", "top");
    // The underwater torch alone has a water form. It also starts from the dry torch row, since
    // waterlogged is set by hand below.
    if (water && s != "underwater_torch") return none;
    const std::optional<std::string> torch =
        lookUp(q.map.dry, formatBlockState("minecraft:torch", p));
    if (!torch) return none;
    // "colored_torch_" has 14 characters, so "colored_torch_blue" leaves "blue" and the texture
    // becomes "tessaria_bedrock_torch_blue".
    const std::string colour = s == "underwater_torch" ? "underwater" : s.substr(14);
    const std::string texture = "tessaria_bedrock_torch_" + colour;
    if (water) return mark(*torch, {{"preview_texture", texture}, {"waterlogged", "true"}});
    return mark(*torch, {{"preview_texture", texture}});
  }
  if (q.is({"camera", "stonecutter", "allow", "deny", "netherreactor", "glowingobsidian",
            "element_constructor", "compound_creator", "lab_table", "material_reducer",
            "chemical_heat", "underwater_tnt"})) {
    if (water) return none;
    // The properties are kept under the program's own name, unlike in the next case, where three
    // blocks share one state without properties.
    return formatPreviewState("minecraft:tessaria_bedrock_" + s, p);
  }
  if (q.is({"info_update", "info_update2", "reserved6"})) {
    if (water) return none;
    return std::string("minecraft:tessaria_bedrock_missing_tile");
  }
  return goOn;
}

// States the table lists with one value of a property (or under another name) only.
Answer listedVariantState(NormalizedQuery& q) {
  const std::string& s = q.s;
  Properties& p = q.p;
  const std::int64_t g = q.g;
  if (s == "beetroot") {
    // Growth falls into two steps: 2 is looked up as 0, and 3 or more as 4.
    p.insert_or_assign("growth", g >= 3 ? "4" : "0");
    return q.look(s);
  }
  if (s == "big_dripleaf") {
    p.insert_or_assign("big_dripleaf_tilt", "none");
    return q.look(s);
  }
  // Dropping the 8 characters of "flowing_" turns "flowing_water" into "water", with the
  // properties unchanged.
  if (s == "flowing_water" || s == "flowing_lava") return q.look(s.substr(8));
  if (s == "grindstone") {
    p.insert_or_assign("attachment", "standing");
    return q.look(s);
  }
  if (s == "hopper" || s == "pumpkin_stem" || s == "melon_stem") {
    p.insert_or_assign("facing_direction", "0");
    return q.look(s);
  }
  if (q.is({"pink_petals", "wildflowers", "leaf_litter", "sweet_berry_bush"})) {
    p.insert_or_assign("growth", "3");
    return q.look(s);
  }
  if (s == "torchflower_crop") {
    // Here the step lies at 4, so growth 3 still uses the row of 0.
    p.insert_or_assign("growth", g >= 4 ? "4" : "0");
    return q.look(s);
  }
  if (s == "portal") {
    p.insert_or_assign("portal_axis", "x");
    return q.look(s);
  }
  if (s == "powered_comparator" || s == "unpowered_comparator") {
    // The lit bit picks the name, not the block's own: "unpowered_comparator" with
    // output_lit_bit=true is looked up as "powered_comparator".
    return q.look(value(p, "output_lit_bit") == "true" ? "powered_comparator"
                                                       : "unpowered_comparator");
  }
  if (s == "pumpkin") {
    p.insert_or_assign("minecraft:cardinal_direction", "north");
    return q.look(s);
  }
  if (s == "snow_layer") {
    p.insert_or_assign("covered_bit", "false");
    return q.look(s);
  }
  if (q.is({"chiseled_quartz_block", "quartz_block", "smooth_quartz", "purpur_block"})) {
    p.insert_or_assign("pillar_axis", "y");
    return q.look(s);
  }
  if (s == "deprecated_purpur_block_1" || s == "deprecated_purpur_block_2") {
    // Both deprecated names share the upright row of "purpur_block", so the name changes together
    // with the axis.
    p.insert_or_assign("pillar_axis", "y");
    return q.look("purpur_block");
  }
  if (s == "deprecated_anvil") return q.look("anvil");
  return goOn;
}

// Blocks drawn as another block: the chalkboard as a marked sign, invisible bedrock as air.
Answer standInState(const NormalizedQuery& q) {
  // The direction is copied unchanged into the sign's rotation: direction=4 gives rotation=4.
  // Without a direction there is no preview.
  if (q.s == "chalkboard") {
    const auto direction = value(q.p, "direction");
    if (q.water || !direction) return none;
    return formatPreviewState(
        "minecraft:oak_sign",
        {{"preview_chalkboard", "true"}, {"rotation", *direction}, {"waterlogged", "false"}});
  }
  if (q.s == "invisible_bedrock") {
    if (q.water) return none;
    return std::string("minecraft:air");
  }
  return goOn;
}

}  // namespace

std::optional<std::string> normalizedPreviewStateFromBedrock(const BedrockStateMap& map,
                                                             std::string_view bedrock, bool water) {
  const std::string name = canonicalBlockName(bedrock);
  Properties p = parseBlockStateProperties(bedrock);
  const auto growthText = value(p, "growth");
  // An absent or unreadable growth counts as 0, the lowest step of the growth rules.
  const std::int64_t g = growthText ? readDecimalText(*growthText).value_or(0) : 0;
  // "minecraft:" has 10 characters. A shorter name becomes an empty short name, which no rule
  // matches, instead of making substr throw.
  NormalizedQuery q{map,
                    bedrock,
                    water,
                    name.size() >= 10 ? name.substr(10) : std::string(),
                    std::move(p),
                    g,
                    water ? map.wet : map.dry};
  // The four rules share one query. Each of them changes `p` only on a path that then decides, so
  // the next rule still sees the properties as parsed; a new rule that changes them and goes on
  // would break this.
  if (Answer answer = defaultFacingState(q)) return std::move(*answer);
  if (Answer answer = bedrockOnlyState(q)) return std::move(*answer);
  if (Answer answer = listedVariantState(q)) return std::move(*answer);
  if (Answer answer = standInState(q)) return std::move(*answer);
  return std::nullopt;
}

}  // namespace Tessaria
