/*
 * Sorts block states into render kinds by walking an ordered table of steps; the first step that
 * settles a state wins, and a plain cube is the fallback. A step compares the block's name with
 * texts, a set or a predicate, and may carry a refinement that looks at the whole state and either
 * picks a kind or lets the search go on. The render class joins that kind with three flags: glass
 * or water, water-filled, and needing the neighbour map. Lookups by BlockID go through a sharded
 * cache that lives as long as the process, so an answer must depend on the state alone.
 */
#include "meshing/core/render_kind.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "java/block_appearance.hpp"
#include "java/java_state_registry.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"
#include "meshing/core/waterlogging.hpp"

namespace Tessaria {
namespace {

// The flowers, saplings, mushrooms, fungi, roots, dead bushes and cobwebs drawn as crossed planes
// in their own colours.
constexpr std::array<std::string_view, 34> crossPlantFlowers{
    "dandelion",          "golden_dandelion", "poppy",
    "blue_orchid",        "allium",           "azure_bluet",
    "red_tulip",          "orange_tulip",     "white_tulip",
    "pink_tulip",         "oxeye_daisy",      "cornflower",
    "lily_of_the_valley", "wither_rose",      "torchflower",
    "brown_mushroom",     "red_mushroom",     "crimson_fungus",
    "warped_fungus",      "dead_bush",        "cobweb",
    "crimson_roots",      "warped_roots",     "nether_sprouts",
    "oak_sapling",        "spruce_sapling",   "birch_sapling",
    "jungle_sapling",     "acacia_sapling",   "cherry_sapling",
    "dark_oak_sapling",   "pale_oak_sapling", "bamboo_sapling",
    "poplar_sapling"};
// The other plants the preview draws from its own plant models.
constexpr std::array<std::string_view, 16> otherPreviewPlants{
    "lilac",         "rose_bush",         "peony",         "sunflower", "tall_grass",
    "bush",          "red_shrub",         "cactus_flower", "azalea",    "flowering_azalea",
    "hanging_roots", "pale_hanging_moss", "fire",          "soul_fire", "fern",
    "large_fern"};

// Joins both arrays on the first call. A function-local static is initialised by one thread while
// others wait, and afterwards the set is only read, so the returned reference can be shared
// without a lock.
const BlockTableSet& previewPlantNames() {
  static const BlockTableSet names = [] {
    BlockTableSet set;
    for (const std::string_view name : crossPlantFlowers) set.emplace(name);
    for (const std::string_view name : otherPreviewPlants) set.emplace(name);
    return set;
  }();
  return names;
}

// A name in this set is a candidate, not a decision: it becomes model boxes only if the
// partial-block table describes the state. Otherwise a hopper goes on to its own step further
// down, while a beacon matches no later step and ends as a cube.
const BlockTableSet& previewModelNames() {
  static const BlockTableSet names{"end_portal",
                                   "end_gateway",
                                   "vault",
                                   "trial_spawner",
                                   "beacon",
                                   "honey_block",
                                   "slime_block",
                                   "hopper",
                                   "heavy_core",
                                   "stonecutter",
                                   "daylight_detector",
                                   "shelf_mushroom",
                                   "straw_bed",
                                   "cocoa",
                                   "cave_vines",
                                   "cave_vines_plant",
                                   "big_dripleaf",
                                   "big_dripleaf_stem",
                                   "pointed_dripstone",
                                   "sulfur_spike",
                                   "seagrass",
                                   "tall_seagrass",
                                   "frogspawn",
                                   "sea_pickle",
                                   "lily_pad",
                                   "turtle_egg",
                                   "sniffer_egg",
                                   "dried_ghast",
                                   "chorus_plant",
                                   "chorus_flower",
                                   "cauldron",
                                   "water_cauldron",
                                   "lava_cauldron",
                                   "powder_snow_cauldron",
                                   "vine",
                                   "resin_clump",
                                   "end_portal_frame",
                                   "mangrove_roots",
                                   "pitcher_crop",
                                   "pitcher_plant",
                                   "mangrove_propagule",
                                   "melon_stem",
                                   "pumpkin_stem",
                                   "attached_melon_stem",
                                   "attached_pumpkin_stem",
                                   "leaf_litter",
                                   "pink_petals",
                                   "wildflowers",
                                   "firefly_bush",
                                   "open_eyeblossom",
                                   "closed_eyeblossom"};
  return names;
}

// This set is consulted in the middle of the table, so earlier steps take some of its names first:
// sunflower and cactus_flower have kinds of their own, and plants that the partial-block table
// draws are already model boxes by then.
const BlockTableSet& crossedPlantNames() {
  static const BlockTableSet names{"short_grass",
                                   "tall_grass",
                                   "fern",
                                   "large_fern",
                                   "dead_bush",
                                   "short_dry_grass",
                                   "tall_dry_grass",
                                   "dandelion",
                                   "poppy",
                                   "blue_orchid",
                                   "allium",
                                   "azure_bluet",
                                   "red_tulip",
                                   "orange_tulip",
                                   "white_tulip",
                                   "pink_tulip",
                                   "oxeye_daisy",
                                   "cornflower",
                                   "lily_of_the_valley",
                                   "wither_rose",
                                   "torchflower",
                                   "closed_eyeblossom",
                                   "open_eyeblossom",
                                   "brown_mushroom",
                                   "red_mushroom",
                                   "crimson_fungus",
                                   "warped_fungus",
                                   "bush",
                                   "firefly_bush",
                                   "cactus_flower",
                                   "lilac",
                                   "peony",
                                   "pitcher_plant",
                                   "rose_bush",
                                   "sugar_cane",
                                   "sunflower"};
  return names;
}

// These words match anywhere in a name, so their step has to stand near the end of the table.
// "torch" is meant to catch soul_torch, but it would also take soul_wall_torch from the wall torch
// step, and "kelp" would take dried_kelp_block from its cube step.
constexpr std::array<std::string_view, 6> crossedPlantWords{"fern", "sprouts", "seagrass",
                                                            "kelp", "torch",   "ladder"};

// The wanted value is wrapped in an optional so that a state without the property compares unequal
// to it.
bool hasProperty(std::string_view state, std::string_view key, std::string_view value) {
  return blockStateValue(key, state) == std::optional<std::string_view>(value);
}

// What the steps look at: the state, its canonical name and the name without namespace.
struct Subject {
  // A view of the caller's text, so a Subject must not outlive the string it was made from. The
  // two names are strings of its own.
  std::string_view state;
  std::string canonical;
  std::string name;
};

// How a step compares the name without namespace with its texts: equal to one, ending with one,
// beginning with one, holding one; or whether a set holds the name or the canonical name; or a
// test of its own.
enum class Match : std::uint8_t { exact, suffix, prefix, contains, nameSet, canonicalSet, custom };

// A step's refinement of a match: the kind to give, or none to go on with the next step.
using Refine = std::optional<RenderKind> (*)(const Subject&);

// One row of the table. The match alone decides which of texts, set and test is read, and matches
// calls set or test without looking for null, so a row must fill the field that belongs to its
// match. The helper functions below do this.
struct Step {
  Match match;
  // Views only, so the texts must outlive the table; string literals do.
  std::vector<std::string_view> texts;
  RenderKind kind;
  // Without one, a match gives `kind`.
  Refine refine = nullptr;
  const BlockTableSet& (*set)() = nullptr;
  bool (*test)(const Subject&) = nullptr;

  bool matches(const Subject& s) const {
    const std::string_view n = s.name;
    // True if the comparison holds for at least one text; an empty list never matches.
    const auto any = [this](auto&& holds) {
      return std::any_of(texts.begin(), texts.end(), holds);
    };
    switch (match) {
      case Match::exact:
        return any([n](std::string_view t) { return n == t; });
      case Match::suffix:
        return any([n](std::string_view t) { return n.ends_with(t); });
      case Match::prefix:
        return any([n](std::string_view t) { return n.starts_with(t); });
      case Match::contains:
        return any([n](std::string_view t) { return n.find(t) != std::string_view::npos; });
      case Match::nameSet:
        // Sets differ in the form of name they hold. This one is asked with the name without
        // namespace, canonicalSet with the canonical name, and a set paired with the wrong match
        // would miss its blocks.
        return set().contains(s.name);
      case Match::canonicalSet:
        return set().contains(s.canonical);
      case Match::custom:
        return test(s);
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enumeration.
    return false;
  }
};

// This helper and those after it fill a Step by position, so their values must follow the order of
// its fields: match, texts, kind, refine, set, test. Fields left out keep their defaults. A change
// to the order in Step has to be carried through all of them.
Step exact(std::vector<std::string_view> names, RenderKind kind, Refine refine = nullptr) {
  return {Match::exact, std::move(names), kind, refine};
}
Step suffix(std::vector<std::string_view> ends, RenderKind kind, Refine refine = nullptr) {
  return {Match::suffix, std::move(ends), kind, refine};
}
Step prefix(std::string_view begin, RenderKind kind) { return {Match::prefix, {begin}, kind}; }
Step contains(std::vector<std::string_view> words, RenderKind kind) {
  return {Match::contains, std::move(words), kind};
}
Step inNameSet(const BlockTableSet& (*set)(), RenderKind kind, Refine refine = nullptr) {
  return {Match::nameSet, {}, kind, refine, set};
}
Step inCanonicalSet(const BlockTableSet& (*set)(), RenderKind kind) {
  return {Match::canonicalSet, {}, kind, nullptr, set};
}
// The test is a plain function pointer, so a lambda passed here can capture nothing; all it needs
// must come from the Subject.
Step custom(bool (*test)(const Subject&), RenderKind kind, Refine refine = nullptr) {
  return {Match::custom, {}, kind, refine, nullptr, test};
}

// Refinements.
std::optional<RenderKind> modelBoxesOrGoOn(const Subject& s) {
  // The whole state is asked about, not just the name, so properties can count. An empty answer
  // hands the block to the later steps, which is what lets the broad sets stand at the top of the
  // table.
  if (hasPartialBlockAppearance(s.state)) return RenderKind::modelBoxes;
  return std::nullopt;
}
// Blocks the partial-block table draws are model boxes, the others the step's own kind.
template <RenderKind Kind>
std::optional<RenderKind> modelBoxesOr(const Subject& s) {
  // This always gives a kind, so unlike modelBoxesOrGoOn it ends the search. The kind is a
  // template argument because a Refine is a bare function pointer and can carry no data; a row
  // therefore names its kind twice, and the two should agree.
  return hasPartialBlockAppearance(s.state) ? RenderKind::modelBoxes : Kind;
}
// Blocks the directional-cube table gives a north face are cubes.
template <RenderKind Kind>
std::optional<RenderKind> cubeWithDirectionalFront(const Subject& s) {
  // "nz" is the north face. A dispenser whose state has one in the table is drawn as a cube with
  // directional textures, otherwise as frontFacing. Either way the search ends here.
  return directionalCubeFace(s.state, "nz").has_value() ? RenderKind::cube : Kind;
}
std::optional<RenderKind> snowLayers(const Subject& s) {
  // Eight layers fill the whole block, so that state can be a cube. Any other count, or no layers
  // property, stays a snow layer.
  return hasProperty(s.state, "layers", "8") ? RenderKind::cube : RenderKind::snowLayer;
}
std::optional<RenderKind> brickShape(const Subject& s) {
  // A double slab fills its block and is settled before the table is asked. Other shapes without a
  // model-box appearance go on, so stairs and slabs still reach the "_stairs" and "_slab" steps.
  if (hasProperty(s.state, "type", "double")) return RenderKind::cube;
  return modelBoxesOrGoOn(s);
}
std::optional<RenderKind> smoothStoneSlab(const Subject& s) {
  if (hasProperty(s.state, "type", "double")) return RenderKind::cube;
  // Here the geometry is asked for, not the appearance as in brickShape. Without one the search
  // goes on to the "_slab" step, which this name matches as well.
  if (partialBlockGeometry(s.state)) return RenderKind::modelBoxes;
  return std::nullopt;
}

// The steps in their order; the first that matches and does not go on decides.
const std::vector<Step>& steps() {
  using K = RenderKind;
  // Built once and only read afterwards, so threads can walk it together. The order carries
  // meaning: where two rows overlap, the narrower must come first. "_hanging_sign" stands before
  // "_sign", or an oak_hanging_sign would be a plain sign; "_lightning_rod" and end_rod stand
  // before "_rod", and muddy_mangrove_roots before "_roots". When adding a row, check which rows
  // above it already take the name and which names it would take from rows below.
  static const std::vector<Step> table{
      // Plants, models and corals that the model-box table describes.
      inNameSet(previewPlantNames, K::modelBoxes, modelBoxesOrGoOn),
      inNameSet(previewModelNames, K::modelBoxes, modelBoxesOrGoOn),
      suffix({"_coral", "_coral_fan"}, K::modelBoxes, modelBoxesOrGoOn),
      exact({"light", "barrier", "structure_void"}, K::invisible),
      exact({"water", "bubble_column", "lava"}, K::fluid),
      inCanonicalSet(copperGrateBlocks, K::copperGrate),
      exact({"scaffolding"}, K::scaffolding),
      exact({"ladder"}, K::ladder),
      exact({"item_frame", "glow_item_frame"}, K::itemFrame),
      exact({"conduit"}, K::conduit),
      exact({"decorated_pot"}, K::decoratedPot),
      exact({"lectern"}, K::lectern),
      exact({"dried_kelp_block"}, K::cube),
      exact({"end_rod"}, K::endRod, modelBoxesOr<K::endRod>),
      exact({"frogspawn"}, K::frogspawn),
      exact({"glow_lichen", "resin_clump", "sculk_vein"}, K::multiface),
      exact({"vine"}, K::vine),
      exact({"mangrove_propagule"}, K::propagule),
      exact({"muddy_mangrove_roots"}, K::cube),
      exact({"sea_pickle"}, K::seaPickle),
      exact({"twisting_vines_plant", "weeping_vines_plant", "pale_hanging_moss"}, K::crossedPlant),
      exact({"leaf_litter"}, K::leafLitter),
      exact({"pink_petals", "wildflowers"}, K::wildflowers),
      exact({"tripwire", "redstone_wire", "redstone_dust"}, K::wire),
      exact({"dragon_egg", "turtle_egg", "sniffer_egg"}, K::egg),
      exact({"cactus_flower"}, K::cactusFlower),
      exact({"cactus"}, K::cactus),
      exact({"flower_pot"}, K::flowerPot),
      prefix("potted_", K::pottedPlant),
      exact({"bamboo"}, K::bamboo),
      exact({"cobweb"}, K::cobweb),
      exact({"melon_stem", "pumpkin_stem"}, K::stem),
      exact({"attached_melon_stem", "attached_pumpkin_stem"}, K::attachedStem),
      exact({"creeper_head", "creeper_wall_head", "dragon_head", "dragon_wall_head", "piglin_head",
             "piglin_wall_head", "player_head", "player_wall_head", "skeleton_skull",
             "skeleton_wall_skull", "wither_skeleton_skull", "wither_skeleton_wall_skull",
             "zombie_head", "zombie_wall_head"},
            K::head),
      exact({"wheat", "carrots", "potatoes", "beetroots", "nether_wart", "sweet_berry_bush",
             "torchflower_crop"},
            K::crop),
      exact({"cocoa"}, K::cocoa),
      exact({"pitcher_crop"}, K::pitcherCrop),
      exact({"brewing_stand"}, K::brewingStand),
      exact({"dispenser", "dropper"}, K::frontFacing, cubeWithDirectionalFront<K::frontFacing>),
      exact({"hopper"}, K::hopper),
      exact({"chorus_plant"}, K::chorusPlant),
      exact({"chorus_flower"}, K::chorusFlower),
      exact({"copper_golem_statue"}, K::copperGolemStatue),
      suffix({"_copper_golem_statue"}, K::copperGolemStatue),
      exact({"lightning_rod"}, K::lightningRod),
      suffix({"_lightning_rod"}, K::lightningRod),
      exact({"stonecutter"}, K::stonecutter),
      exact({"tripwire_hook"}, K::tripwireHook),
      exact({"grindstone"}, K::grindstone),
      exact({"daylight_detector"}, K::daylightDetector),
      exact({"anvil", "chipped_anvil", "damaged_anvil"}, K::anvil, modelBoxesOr<K::anvil>),
      exact({"shulker_box"}, K::shulkerBox),
      suffix({"_shulker_box"}, K::shulkerBox),
      exact({"banner"}, K::banner),
      suffix({"_banner"}, K::banner),
      suffix({"_hanging_sign"}, K::hangingSign),
      suffix({"_sign"}, K::sign),
      custom([](const Subject& s) { return isAmethystBlock(s.name); }, K::crossedPlant),
      exact({"pointed_dripstone", "sulfur_spike"}, K::pointedDripstone),
      exact({"azalea", "flowering_azalea"}, K::azalea),
      exact({"sculk_sensor", "calibrated_sculk_sensor", "sculk_shrieker"}, K::sculkSensor),
      exact({"enchanting_table"}, K::enchantingTable),
      exact({"end_portal_frame"}, K::endPortalFrame),
      exact({"end_portal"}, K::endPortal),
      exact({"end_gateway"}, K::endGateway),
      exact({"nether_portal"}, K::netherPortal),
      exact({"big_dripleaf"}, K::bigDripleaf),
      exact({"big_dripleaf_stem"}, K::bigDripleafStem),
      exact({"small_dripleaf"}, K::smallDripleaf),
      exact({"spore_blossom"}, K::sporeBlossom),
      exact({"sunflower"}, K::sunflower),
      exact({"snow"}, K::snowLayer, snowLayers),
      exact({"dirt_path", "farmland"}, K::farmland),
      suffix({"_coral_fan", "_coral_wall_fan"}, K::coralFan),
      inCanonicalSet(chestBlocks, K::chest),
      inNameSet(crossedPlantNames, K::crossedPlant),
      custom([](const Subject& s) { return isRailBlock(s.name); }, K::rail),
      exact({"cake"}, K::cake),
      exact({"candle_cake"}, K::candleCake),
      suffix({"_candle_cake"}, K::candleCake),
      exact({"candle"}, K::candle),
      suffix({"_candle"}, K::candle),
      suffix({"_bed"}, K::bed),
      exact({"bell"}, K::bell),
      exact({"composter"}, K::composter),
      exact({"comparator", "repeater"}, K::redstoneComponent),
      exact({"lever"}, K::lever),
      exact({"lantern", "soul_lantern"}, K::lantern),
      suffix({"copper_lantern"}, K::lantern),
      exact({"jack_o_lantern", "carved_pumpkin"}, K::carvedPumpkin,
            cubeWithDirectionalFront<K::carvedPumpkin>),
      exact({"beehive"}, K::beehive, cubeWithDirectionalFront<K::beehive>),
      exact({"piston", "sticky_piston", "moving_piston"}, K::piston),
      exact({"piston_head"}, K::pistonHead),
      exact({"fire", "soul_fire"}, K::fire),
      exact({"cauldron"}, K::cauldron),
      suffix({"_cauldron"}, K::cauldron),
      exact({"campfire", "soul_campfire"}, K::campfire),
      custom(
          [](const Subject& s) {
            // Walls are held back so that they reach the "_wall" step and keep the wall kind.
            // Whether their sides have to be worked out from neighbours is answered separately by
            // needsNeighbourMap.
            return TessariaBrickShapes::blockNames().contains(s.name) && !s.name.ends_with("_wall");
          },
          K::modelBoxes, brickShape),
      suffix({"_stairs"}, K::stairs),
      suffix({"_button"}, K::button),
      suffix({"_fence_gate"}, K::fenceGate),
      suffix({"_wall"}, K::wall),
      suffix({"_pressure_plate"}, K::pressurePlate),
      exact({"chiseled_bookshelf"}, K::shelf),
      suffix({"_shelf"}, K::shelf),
      exact({"smooth_stone_slab"}, K::modelBoxes, smoothStoneSlab),
      suffix({"_slab"}, K::slab),
      suffix({"_trapdoor"}, K::trapdoor),
      suffix({"_bars"}, K::bars),
      suffix({"_petals"}, K::flatLayer),
      exact({"moss_carpet"}, K::flatLayer),
      suffix({"_carpet"}, K::flatLayer),
      exact({"lily_pad"}, K::flatLayer),
      suffix({"_door", "_pane"}, K::doorOrPane),
      contains({"glass_pane"}, K::doorOrPane),
      exact({"chain"}, K::chain),
      suffix({"_chain"}, K::chain),
      exact({"wall_torch"}, K::wallTorch),
      suffix({"_wall_torch"}, K::wallTorch),
      suffix({"_fence", "_rod"}, K::fenceOrRod),
      contains({crossedPlantWords.begin(), crossedPlantWords.end()}, K::crossedPlant),
      suffix({"_sapling", "_roots", "_vine", "_coral"}, K::crossedPlant),
      exact({"cave_vines", "cave_vines_plant", "weeping_vines", "twisting_vines"}, K::crossedPlant),
  };
  // Names that the first rows let go on are caught again further down: without a model-box
  // appearance, a "_coral_fan" block becomes coralFan and a "_coral" block crossedPlant. Removing
  // such a later row would turn those blocks into cubes.
  return table;
}

// The classes of the ids asked so far, for the life of the process. Sharded by the id's hash so
// that threads asking at the same time rarely wait; answers never change once stored.
class RenderClassCache {
 public:
  // Looks under a shared lock first and takes the exclusive lock only to store a new answer. Two
  // threads that miss the same id may both run compute, so it must give the same result each time
  // and have no side effects that count.
  template <class Compute>
  RenderClass get(const BlockID& id, const Compute& compute) {
    // With 16 shards the remainder uses only the lowest four bits, so the hash is mixed first to
    // let its other bits take part in the choice.
    Shard& shard = shards_[mix64(id.hash()) % shards_.size()];
    {
      // The inner block ends this lock before the exclusive one is requested. A shared_mutex
      // cannot be upgraded, and a thread that asked for exclusive access while still holding
      // shared access would block itself.
      const std::shared_lock lock(shard.mutex);
      if (const auto found = shard.classes.find(id); found != shard.classes.end()) {
        return found->second;
      }
    }
    // No lock is held while the class is worked out, so a slow walk through the table does not
    // keep other threads out of the shard.
    const RenderClass computed = compute();
    const std::unique_lock lock(shard.mutex);
    // If another thread stored the id in the meantime, try_emplace leaves that entry in place and
    // it is the one returned. The result is copied out before the lock is released.
    return shard.classes.try_emplace(id, computed).first->second;
  }

 private:
  // The mutex guards only the map beside it, so work on one shard never waits for another.
  struct Shard {
    std::shared_mutex mutex;
    std::unordered_map<BlockID, RenderClass> classes;
  };
  // A fixed array suits the shards, since a mutex can be neither copied nor moved.
  std::array<Shard, 16> shards_;
};

// Never destroyed, like the interned ids it is keyed by.
RenderClassCache& renderClassCache() {
  // Static initialisation makes the single instance even if several threads arrive first together.
  // As no destructor runs at exit, lookups made during shutdown still find a live cache.
  static RenderClassCache* const cache = new RenderClassCache();
  return *cache;
}

}  // namespace

// Reduces a state to the plain name that the exact and suffix comparisons expect. Only
// "minecraft:" is removed here; any other namespace left in the canonical name stays, so such a
// block can match by its ending but not by an exact name.
std::string bareBlockName(std::string_view state) {
  std::string name = canonicalBlockName(state);
  for (std::size_t at = name.find("minecraft:"); at != std::string::npos;
       at = name.find("minecraft:", at)) {
    // The prefix is ten characters long. The text behind it slides to the same position, so the
    // search resumes there without stepping forward, and since each pass shortens the name, the
    // loop ends.
    name.erase(at, 10);
  }
  return name;
}

// Expects a name without namespace or properties, as bareBlockName gives it. The search runs over
// the constant array and allocates nothing, which fits the noexcept.
bool isCrossPlantFlower(std::string_view name) noexcept {
  return std::find(crossPlantFlowers.begin(), crossPlantFlowers.end(), name) !=
         crossPlantFlowers.end();
}

// Unlike the check above, the first call may build the set and allocate, so this is not noexcept.
bool isPreviewPlant(std::string_view name) { return previewPlantNames().contains(name); }

bool isPreviewModel(std::string_view name) { return previewModelNames().contains(name); }

// Full names are compared because other blocks share the word: amethyst_block gives false here and
// ends as a cube.
bool isAmethystBlock(std::string_view name) noexcept {
  return name == "amethyst_cluster" || name == "small_amethyst_bud" ||
         name == "medium_amethyst_bud" || name == "large_amethyst_bud";
}

bool isRailBlock(std::string_view name) noexcept {
  return name == "rail" || name == "powered_rail" || name == "detector_rail" ||
         name == "activator_rail";
}

bool isGlassOrWaterBlock(std::string_view state) {
  const std::string n = bareBlockName(state);
  // Only the name counts, so a waterlogged stair is not water here; isWaterFilled answers for
  // that. Plain "glass" needs its own test because the ending includes the underscore, and glass
  // panes end in "_pane" and stay out.
  return n.ends_with("_glass") || n == "glass" || n == "tinted_glass" || n == "water" ||
         n == "bubble_column" || n.ends_with("_water");
}

RenderKind renderKind(std::string_view state) {
  // The names are derived once and shared by all steps, since a walk may try the whole table.
  const Subject subject{state, canonicalBlockName(state), bareBlockName(state)};
  for (const Step& step : steps()) {
    if (!step.matches(subject)) continue;
    if (step.refine == nullptr) return step.kind;
    // An empty refinement does not fall back on the step's own kind; the loop simply moves on. For
    // snow with layers=8 the snow step matches and its refinement returns cube in place of
    // snowLayer.
    if (const std::optional<RenderKind> kind = step.refine(subject)) return *kind;
  }
  // Ordinary full blocks such as stone end here. So does a block with an unusual shape until a
  // step names it, which makes a missing row show up as a cube.
  return RenderKind::cube;
}

std::uint8_t previewRenderKind(std::string_view state) {
  // Works from the text on each call and does not go through the cache.
  return renderKindNumber(renderKind(state));
}

RenderClass renderClass(std::string_view state) {
  // The values follow the field order of RenderClass. Several of these calls derive the block name
  // from the text again, and that repeated work is what the BlockID overload saves.
  return {renderKind(state), isGlassOrWaterBlock(state), isWaterFilled(state),
          needsNeighbourMap(state)};
}

RenderClass renderClass(const BlockID& id) {
  // Capturing the id by reference is enough, because get runs the lambda before it returns and
  // does not keep it.
  return renderClassCache().get(id, [&id] { return renderClass(id.raw()); });
}

}  // namespace Tessaria
