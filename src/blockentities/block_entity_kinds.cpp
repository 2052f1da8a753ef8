/*
 * Sorts block names into kinds of Bedrock block entity and builds the default compound for each
 * kind. A name goes through entityBlockKind to a kind, and bedrockBlockEntityCompound uses that
 * kind as an index into a table of ids and fill functions. The name table and the row table are
 * both indexed by the enumerator value, so they and the enum must change together. The later
 * functions work on names alone: small family tests feed the broader questions of whether a block
 * has an entity and which error text fits it. The lookup sets and maps are built on first use and
 * only read afterwards.
 */
#include "blockentities/block_entity_kinds.hpp"

#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blockentities/compound_rules.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {

namespace {

// Indexed by the enumerator value in rawValue, so the order must match the enum. A missing name
// would still compile, shifting the later ones and leaving the last slot as an empty view, whereas
// a surplus one is rejected by the compiler.
constexpr std::array<std::string_view, bedrockEntityBlockKindCount> kindNames{
    "minecraft:sculk_sensor",
    "minecraft:sculk_catalyst",
    "minecraft:sculk_shrieker",
    "minecraft:calibrated_sculk_sensor",
    "minecraft:cauldron",
    "minecraft:chest",
    "minecraft:trapped_chest",
    "minecraft:crafter",
    "minecraft:decorated_pot",
    "minecraft:lectern",
    "minecraft:jukebox",
    "minecraft:vault",
    "minecraft:trial_spawner",
    "minecraft:mob_spawner",
    "minecraft:jigsaw",
    "minecraft:lodestone",
    "minecraft:piston",
    "minecraft:sticky_piston",
    "minecraft:potent_sulfur",
    "minecraft:creaking_heart",
    "minecraft:suspicious_sand",
    "minecraft:suspicious_gravel",
    "minecraft:campfire",
    "minecraft:soul_campfire",
    "minecraft:bee_nest",
    "minecraft:beehive",
    "minecraft:oak_shelf",
    "minecraft:barrel",
    "minecraft:chiseled_bookshelf",
    "minecraft:hopper",
    "minecraft:brewing_stand",
    "minecraft:furnace",
    "minecraft:blast_furnace",
    "minecraft:smoker",
    "minecraft:dispenser",
    "minecraft:dropper",
    "minecraft:bell",
    "minecraft:beacon",
    "minecraft:conduit",
};

// An NBT list carries an element type even with no elements, so the caller has to name it.
JavaNBT emptyList(NBTTag elementTag) { return JavaNBT::ofList(elementTag, {}); }

// Sets the entries in the order listed. Elements of an initializer_list are const, so the values
// can't be moved out and are passed on as const references.
void setEntries(JavaNBTCompound& compound,
                std::initializer_list<std::pair<std::string_view, JavaNBT>> entries) {
  for (const auto& [key, value] : entries) compound.set(key, value);
}

// Builds a nested compound in one expression, so that the tables below can be written as literals.
JavaNBT compoundValue(std::initializer_list<std::pair<std::string_view, JavaNBT>> entries) {
  JavaNBTCompound compound;
  setEntries(compound, entries);
  return JavaNBT::ofCompound(std::move(compound));
}

// The empty item slot of a shelf.
JavaNBT emptyShelfSlot() {
  return compoundValue({{"Name", JavaNBT::ofString("")},
                        {"Count", JavaNBT::ofByte(0)},
                        {"Damage", JavaNBT::ofShort(0)}});
}

void setID(JavaNBTCompound& compound, std::string_view id) {
  compound.set("id", JavaNBT::ofString(id));
}

}  // namespace

const std::array<BedrockEntityBlockKind, bedrockEntityBlockKindCount>&
allBedrockEntityBlockKinds() {
  static const auto kinds = [] {
    std::array<BedrockEntityBlockKind, bedrockEntityBlockKindCount> all{};
    // Casting each index is valid only while the enumerators count up from 0 without gaps.
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<BedrockEntityBlockKind>(i);
    return all;
  }();
  return kinds;
}

// The array access has no bounds check, so `kind` must be one of the declared enumerators.
std::string_view rawValue(BedrockEntityBlockKind kind) noexcept {
  return kindNames[static_cast<std::size_t>(kind)];
}

// The inverse of rawValue, matching the full name exactly. The map is filled from the same table,
// so a new kind needs no second entry here.
std::optional<BedrockEntityBlockKind> bedrockEntityBlockKindFromRawValue(
    std::string_view name) noexcept {
  static const auto byName = [] {
    std::unordered_map<std::string_view, BedrockEntityBlockKind> map;
    for (const BedrockEntityBlockKind kind : allBedrockEntityBlockKinds()) {
      // The key is a view of a string literal, which lives as long as the program, so the map can
      // hold it without a copy.
      map.emplace(rawValue(kind), kind);
    }
    return map;
  }();
  const auto found = byName.find(name);
  if (found == byName.end()) return std::nullopt;
  return found->second;
}

// Copper chests and shelves are tested first because the name table can't resolve those families:
// it has no copper chest and just one shelf name. They share the compound of the chest and shelf
// kinds. A name such as "minecraft:spawner" or "minecraft:command_block" has no kind and gives
// none.
std::optional<BedrockEntityBlockKind> entityBlockKind(std::string_view blockName) {
  if (copperChestBlocks().contains(blockName)) return BedrockEntityBlockKind::chest;
  if (isShelfBlock(blockName)) return BedrockEntityBlockKind::shelf;
  return bedrockEntityBlockKindFromRawValue(blockName);
}

// `ominous` changes two things, the key item and the loot table. The ranges, the count and the
// empty display override are the same for both vaults.
JavaNBTCompound vaultConfigCompound(bool ominous) {
  JavaNBTCompound config;
  setEntries(config,
             {{"activation_range", JavaNBT::ofFloat(4.0F)},
              {"deactivation_range", JavaNBT::ofFloat(4.5F)},
              {"key_item",
               compoundValue({{"Name", JavaNBT::ofString(ominous ? "minecraft:ominous_trial_key"
                                                                 : "minecraft:trial_key")},
                              {"Count", JavaNBT::ofByte(1)},
                              {"Damage", JavaNBT::ofShort(0)},
                              {"WasPickedUp", JavaNBT::ofByte(0)}})},
              {"loot_table", JavaNBT::ofString(ominous ? "loot_tables/chests/trial_chambers/"
                                                         "reward_ominous.json"
                                                       : "loot_tables/chests/trial_chambers/"
                                                         "reward.json")},
              {"override_loot_table_to_display", JavaNBT::ofString("")}});
  return config;
}

namespace {

using Options = BedrockBlockEntityOptions;
using Kind = BedrockEntityBlockKind;

// One kind's compound after the position and "isMovable": the id, then its own entries.
struct EntityRow {
  // Written first; empty where `fill` writes it itself.
  std::string_view id;
  // The kind's entries after the id, in order; none for kinds that hold only their id.
  void (*fill)(JavaNBTCompound&, Kind, const Options&) = nullptr;
};

// An item list with no elements, typed as compounds. Containers that start empty share it.
void setItems(JavaNBTCompound& c) { c.set("Items", emptyList(NBTTag::compound)); }

// Shared by the sensor, the calibrated sensor and the shrieker, whose rows differ only in their
// id.
void fillSculkSensor(JavaNBTCompound& c, Kind, const Options&) {
  c.set("VibrationListener", compoundValue({{"selector", JavaNBT()}}));
}

// Gives setItems the signature that EntityRow expects, so that it can stand in the table by
// itself.
void fillItemsOnly(JavaNBTCompound& c, Kind, const Options&) { setItems(c); }

// Also serves trapped chests and barrels.
void fillChest(JavaNBTCompound& c, Kind, const Options&) {
  setItems(c);
  c.set("Findable", JavaNBT::ofByte(0));
}

// The old and new state are equal, and so are the two progress values, so the compound describes
// an arm at rest. Extended gives 2, 2, 1.0, 1.0 and retracted gives zeros. The kind decides
// "Sticky" alone, since both pistons share one id.
void fillPiston(JavaNBTCompound& c, Kind kind, const Options& options) {
  const std::int8_t state = options.pistonExtended ? 2 : 0;
  const float progress = options.pistonExtended ? 1.0F : 0.0F;
  setEntries(c, {{"Sticky", JavaNBT::ofByte(kind == Kind::stickyPiston ? 1 : 0)},
                 {"State", JavaNBT::ofByte(state)},
                 {"NewState", JavaNBT::ofByte(state)},
                 {"Progress", JavaNBT::ofFloat(progress)},
                 {"LastProgress", JavaNBT::ofFloat(progress)},
                 {"AttachedBlocks", emptyList(NBTTag::int_)},
                 {"BreakBlocks", emptyList(NBTTag::int_)}});
}

// The furnace, blast furnace and smoker start with the same idle counters and differ only in their
// id.
void fillFurnace(JavaNBTCompound& c, Kind, const Options&) {
  setItems(c);
  setEntries(c, {{"BurnTime", JavaNBT::ofShort(0)},
                 {"BurnDuration", JavaNBT::ofShort(0)},
                 {"CookTime", JavaNBT::ofShort(0)},
                 {"StoredXPInt", JavaNBT::ofInt(0)}});
}

// Holds the four timers but no item entries, so an empty campfire is one without item keys rather
// than one with an empty list.
void fillCampfire(JavaNBTCompound& c, Kind, const Options&) {
  setEntries(c, {{"ItemTime1", JavaNBT::ofInt(0)},
                 {"ItemTime2", JavaNBT::ofInt(0)},
                 {"ItemTime3", JavaNBT::ofInt(0)},
                 {"ItemTime4", JavaNBT::ofInt(0)}});
}

void fillBeehive(JavaNBTCompound& c, Kind, const Options&) {
  c.set("Occupants", emptyList(NBTTag::compound));
  c.set("ShouldSpawnBees", JavaNBT::ofByte(0));
}

void fillBrushable(JavaNBTCompound& c, Kind kind, const Options&) {
  // Both suspicious blocks share the id "BrushableBlock", so "type" is what tells them apart. It
  // holds the full block name, for example "minecraft:suspicious_sand".
  setEntries(c, {{"type", JavaNBT::ofString(rawValue(kind))},
                 {"brush_count", JavaNBT::ofInt(0)},
                 {"brush_direction", JavaNBT::ofByte(6)}});
}

// The rows in the kinds' declaration order.
constexpr std::array<EntityRow, bedrockEntityBlockKindCount> entityRows{{
    {"SculkSensor", fillSculkSensor},
    {"SculkCatalyst", [](JavaNBTCompound& c, Kind,
                         const Options&) { c.set("cursors", emptyList(NBTTag::compound)); }},
    {"SculkShrieker", fillSculkSensor},
    {"CalibratedSculkSensor", fillSculkSensor},
    {"Cauldron",
     [](JavaNBTCompound& c, Kind, const Options&) {
       // This lambda and the others in the table capture nothing, which lets them convert to the
       // plain function pointer in EntityRow. Anything variable has to arrive through the kind or
       // the options.
       setEntries(c, {{"PotionId", JavaNBT::ofShort(-1)}, {"PotionType", JavaNBT::ofShort(-1)}});
       setItems(c);
     }},
    {"Chest", fillChest},
    {"Chest", fillChest},
    {"Crafter",
     [](JavaNBTCompound& c, Kind, const Options& options) {
       setItems(c);
       // The mask is stored as a bit pattern in a signed NBT short: a mask with bits 0 and 2 set
       // is written as 5.
       c.set("disabled_slots", JavaNBT::ofShort(static_cast<std::int16_t>(options.crafterMask)));
     }},
    {"DecoratedPot",
     [](JavaNBTCompound& c, Kind, const Options&) { c.set("animation", JavaNBT::ofByte(0)); }},
    {"Lectern",
     [](JavaNBTCompound& c, Kind, const Options&) { c.set("hasBook", JavaNBT::ofByte(0)); }},
    {"Jukebox"},
    {"Vault",
     [](JavaNBTCompound& c, Kind, const Options& options) {
       // The one row that reads `ominous`. The nested data starts with empty lists, whose element
       // types differ: compounds for the items, longs for the players.
       c.set("config", JavaNBT::ofCompound(vaultConfigCompound(options.ominous)));
       c.set("data", compoundValue({{"items_to_eject", emptyList(NBTTag::compound)},
                                    {"rewarded_players", emptyList(NBTTag::long_)}}));
     }},
    {"TrialSpawner",
     [](JavaNBTCompound& c, Kind, const Options&) {
       // Fixed defaults, with no option taken into account. At the game's 20 ticks a second,
       // "ticks_between_spawn" is one second.
       setEntries(c, {{"spawn_range", JavaNBT::ofInt(4)},
                      {"total_mobs", JavaNBT::ofFloat(6.0F)},
                      {"total_mobs_added_per_player", JavaNBT::ofFloat(1.0F)},
                      {"ticks_between_spawn", JavaNBT::ofInt(20)},
                      {"simultaneous_mobs", JavaNBT::ofFloat(2.0F)},
                      {"simultaneous_mobs_added_per_player", JavaNBT::ofFloat(1.0F)},
                      {"required_player_range", JavaNBT::ofInt(14)}});
     }},
    {"MobSpawner",
     [](JavaNBTCompound& c, Kind, const Options&) {
       // The delays are in ticks, 20 to the second: the first spawn waits 1 second and later ones
       // between 10 and 40 seconds. The numeric types matter as much as the values, as the
       // counters are shorts and the display sizes floats.
       setEntries(c, {{"EntityIdentifier", JavaNBT::ofString("")},
                      {"Delay", JavaNBT::ofShort(20)},
                      {"MinSpawnDelay", JavaNBT::ofShort(200)},
                      {"MaxSpawnDelay", JavaNBT::ofShort(800)},
                      {"SpawnCount", JavaNBT::ofShort(4)},
                      {"SpawnRange", JavaNBT::ofShort(4)},
                      {"RequiredPlayerRange", JavaNBT::ofShort(16)},
                      {"MaxNearbyEntities", JavaNBT::ofShort(6)},
                      {"DisplayEntityWidth", JavaNBT::ofFloat(0.8F)},
                      {"DisplayEntityHeight", JavaNBT::ofFloat(1.8F)},
                      {"DisplayEntityScale", JavaNBT::ofFloat(1.0F)}});
     }},
    // The jigsaw's defaults come before its id.
    {"",
     [](JavaNBTCompound& c, Kind, const Options&) {
       // Taking the entries from jigsawDefaults keeps a single list of these values. The id has to
       // be set here, after them, which is why this row leaves its own id empty.
       for (const JavaNBTCompound::Entry& entry : jigsawDefaults()) c.set(entry.name, entry.value);
       setID(c, "JigsawBlock");
     }},
    {"Lodestone"},
    {"PistonArm", fillPiston},
    {"PistonArm", fillPiston},
    {"PotentSulfurBlock"},
    {"CreakingHeart"},
    {"BrushableBlock", fillBrushable},
    {"BrushableBlock", fillBrushable},
    {"Campfire", fillCampfire},
    {"Campfire", fillCampfire},
    {"Beehive", fillBeehive},
    {"Beehive", fillBeehive},
    {"Shelf",
     [](JavaNBTCompound& c, Kind, const Options&) {
       // Unlike the other containers, a shelf always lists its slots, so an empty one has three
       // placeholder items instead of an empty list.
       c.set("Items", JavaNBT::ofList(NBTTag::compound,
                                      {emptyShelfSlot(), emptyShelfSlot(), emptyShelfSlot()}));
     }},
    {"Barrel", fillChest},
    {"ChiseledBookshelf",
     [](JavaNBTCompound& c, Kind, const Options& options) {
       // Without a known slot the key is left out altogether; no number is written in its place.
       if (options.shelfSlot) c.set("LastInteractedSlot", JavaNBT::ofInt(*options.shelfSlot));
     }},
    {"Hopper",
     [](JavaNBTCompound& c, Kind, const Options&) {
       setItems(c);
       c.set("TransferCooldown", JavaNBT::ofInt(0));
     }},
    {"BrewingStand",
     [](JavaNBTCompound& c, Kind, const Options&) {
       setItems(c);
       setEntries(c, {{"CookTime", JavaNBT::ofShort(0)},
                      {"FuelAmount", JavaNBT::ofShort(0)},
                      {"FuelTotal", JavaNBT::ofShort(0)}});
     }},
    {"Furnace", fillFurnace},
    {"BlastFurnace", fillFurnace},
    {"Smoker", fillFurnace},
    {"Dispenser", fillItemsOnly},
    {"Dropper", fillItemsOnly},
    {"Bell",
     [](JavaNBTCompound& c, Kind, const Options&) {
       setEntries(c, {{"Direction", JavaNBT::ofInt(255)},
                      {"Ticks", JavaNBT::ofInt(0)},
                      {"Ringing", JavaNBT::ofByte(0)}});
     }},
    {"Beacon",
     [](JavaNBTCompound& c, Kind, const Options&) {
       setEntries(c, {{"primary", JavaNBT::ofInt(0)}, {"secondary", JavaNBT::ofInt(0)}});
     }},
    {"Conduit",
     [](JavaNBTCompound& c, Kind, const Options&) {
       setEntries(c, {{"Active", JavaNBT::ofByte(0)}, {"Target", JavaNBT::ofLong(-1)}});
     }},
}};

}  // namespace

// Assembles the compound in a fixed order: position, "isMovable", id, then the kind's own entries.
// Keeping to that order matters wherever the order of keys is compared or written out.
JavaNBTCompound bedrockBlockEntityCompound(BedrockEntityBlockKind kind, const V3i& position,
                                           const BedrockBlockEntityOptions& options) {
  JavaNBTCompound c;
  setBlockEntityPosition(c, position);
  // The option counts only for the two piston kinds, so a stray `pistonExtended` leaves any other
  // block movable.
  const bool extendedPiston =
      (kind == Kind::piston || kind == Kind::stickyPiston) && options.pistonExtended;
  c.set("isMovable", JavaNBT::ofByte(extendedPiston ? 0 : 1));
  // Relies on entityRows having one row per enumerator in the same order; a misplaced row would
  // give a block another block's id and entries.
  const EntityRow& row = entityRows[static_cast<std::size_t>(kind)];
  // The jigsaw row has no id here because its fill function writes it later.
  if (!row.id.empty()) setID(c, row.id);
  // Kinds that consist of their id alone, such as the jukebox or the lodestone, have no fill
  // function.
  if (row.fill != nullptr) row.fill(c, kind, options);
  return c;
}

// Holds the sixteen dyed names only. The undyed box is left to isAnyShulkerBox, so a caller that
// wants it too must test for it separately.
const BlockTableSet& shulkerBoxBlockNames() {
  static const BlockTableSet names = [] {
    BlockTableSet set;
    for (const std::string_view colour :
         {"black", "red", "green", "brown", "blue", "purple", "cyan", "light_gray", "gray", "pink",
          "lime", "yellow", "light_blue", "magenta", "orange", "white"}) {
      set.insert("minecraft:" + std::string(colour) + "_shulker_box");
    }
    return set;
  }();
  return names;
}

// Serves both as the mode number of each command block and, through its keys, as the test for
// being one.
const BlockTableMap<std::int32_t>& commandBlockKinds() {
  static const BlockTableMap<std::int32_t> kinds{{"minecraft:command_block", 0},
                                                 {"minecraft:repeating_command_block", 1},
                                                 {"minecraft:chain_command_block", 2}};
  return kinds;
}

// One shared constant instance. The jigsaw row copies its entries in this order, so reordering
// them here changes the order of keys in the compound as well.
const JavaNBTCompound& jigsawDefaults() {
  static const JavaNBTCompound defaults = [] {
    JavaNBTCompound c;
    setEntries(c, {{"name", JavaNBT::ofString("minecraft:empty")},
                   {"target", JavaNBT::ofString("minecraft:empty")},
                   {"target_pool", JavaNBT::ofString("minecraft:empty")},
                   {"final_state", JavaNBT::ofString("minecraft:air")},
                   {"joint", JavaNBT::ofString("rollable")},
                   {"placement_priority", JavaNBT::ofInt(0)},
                   {"selection_priority", JavaNBT::ofInt(0)}});
    return c;
  }();
  return defaults;
}

bool isCampfireBlock(std::string_view name) noexcept {
  return name == "minecraft:campfire" || name == "minecraft:soul_campfire";
}

bool isBeehiveBlock(std::string_view name) noexcept {
  return name == "minecraft:bee_nest" || name == "minecraft:beehive";
}

bool isSuspiciousBlock(std::string_view name) noexcept {
  return name == "minecraft:suspicious_sand" || name == "minecraft:suspicious_gravel";
}

// Unlit names only; use isFurnaceOrLitFurnaceBlock for states that may come from a burning
// furnace.
bool isFurnaceBlock(std::string_view name) noexcept {
  return name == "minecraft:furnace" || name == "minecraft:blast_furnace" ||
         name == "minecraft:smoker";
}

// Bedrock gives a burning furnace a block name of its own, so both names must lead to the same
// answer. The lit names have no entry in the kind table, and entityBlockKind finds nothing for
// them.
bool isFurnaceOrLitFurnaceBlock(std::string_view name) noexcept {
  return isFurnaceBlock(name) || name == "minecraft:lit_furnace" ||
         name == "minecraft:lit_blast_furnace" || name == "minecraft:lit_smoker";
}

bool isDispenserBlock(std::string_view name) noexcept {
  return name == "minecraft:dispenser" || name == "minecraft:dropper";
}

namespace {

// Adds the undyed box under both of its names, with and without the "undyed_" prefix, to the dyed
// ones.
bool isAnyShulkerBox(std::string_view name) {
  return name == "minecraft:shulker_box" || name == "minecraft:undyed_shulker_box" ||
         shulkerBoxBlockNames().contains(name);
}

}  // namespace

// Covers a chosen group, not each block whose compound has an "Items" list: furnaces and
// dispensers have one but aren't tested here. hasBedrockBlockEntity brings those in by other
// means.
bool isItemHoldingEntityBlock(std::string_view name) {
  return isShelfBlock(name) || doubleChestBlocks().contains(name) ||
         name == "minecraft:decorated_pot" || isCampfireBlock(name) || name == "minecraft:hopper" ||
         name == "minecraft:brewing_stand" || isAnyShulkerBox(name);
}

// The set lists single names, and the families with a test of their own are joined in the return
// line. A block may have a kind and still give false here, for example the bell, the beacon or the
// conduit. A new kind is therefore not picked up until its name is added.
bool hasBedrockBlockEntity(std::string_view name) {
  static const BlockTableSet names{"minecraft:piston",
                                   "minecraft:sticky_piston",
                                   "minecraft:potent_sulfur",
                                   "minecraft:crafter",
                                   "minecraft:lectern",
                                   "minecraft:jukebox",
                                   "minecraft:vault",
                                   "minecraft:trial_spawner",
                                   "minecraft:mob_spawner",
                                   "minecraft:spawner",
                                   "minecraft:command_block",
                                   "minecraft:repeating_command_block",
                                   "minecraft:chain_command_block",
                                   "minecraft:structure_block",
                                   "minecraft:jigsaw",
                                   "minecraft:lodestone",
                                   "minecraft:creaking_heart",
                                   "minecraft:suspicious_sand",
                                   "minecraft:suspicious_gravel",
                                   "minecraft:bee_nest",
                                   "minecraft:beehive",
                                   "minecraft:dispenser",
                                   "minecraft:dropper",
                                   "minecraft:barrel",
                                   "minecraft:chiseled_bookshelf"};
  return names.contains(name) || isFurnaceOrLitFurnaceBlock(name) || isItemHoldingEntityBlock(name);
}

// The tests run in order and the first match wins. Copper chests come before the general chest
// set, so they get their own text even if a name is in both. The result is a key for a message,
// not the message itself.
std::string_view blockEntityErrorKey(std::string_view name) {
  if (isAnyShulkerBox(name)) return "worldError.bedrock.shulkerData";
  if (copperChestBlocks().contains(name)) return "worldError.bedrock.copperChestData";
  if (isShelfBlock(name)) return "worldError.bedrock.shelfData";
  if (doubleChestBlocks().contains(name)) return "worldError.bedrock.chestData";
  if (commandBlockKinds().contains(name)) return "worldError.bedrock.commandSettings";
  if (isSuspiciousBlock(name)) return "worldError.bedrock.brushableData";
  if (isCampfireBlock(name)) return "worldError.bedrock.campfireData";
  if (isBeehiveBlock(name)) return "worldError.bedrock.hiveData";
  if (isFurnaceOrLitFurnaceBlock(name)) return "worldError.bedrock.furnaceData";
  if (isDispenserBlock(name)) return "worldError.bedrock.dispenserInventory";
  // Reached only by names that no family test above has claimed, so a family member added here
  // would have no effect. Keys and values are views of literals. Both spawner names share one
  // text, as do the two pistons.
  static const std::unordered_map<std::string_view, std::string_view> keys{
      {"minecraft:crafter", "worldError.bedrock.crafterData"},
      {"minecraft:decorated_pot", "worldError.bedrock.decoratedPot"},
      {"minecraft:lectern", "worldError.bedrock.lecternData"},
      {"minecraft:jukebox", "worldError.bedrock.jukeboxData"},
      {"minecraft:vault", "worldError.bedrock.vaultData"},
      {"minecraft:trial_spawner", "worldError.bedrock.trialSpawnerData"},
      {"minecraft:mob_spawner", "worldError.bedrock.spawnerData"},
      {"minecraft:spawner", "worldError.bedrock.spawnerData"},
      {"minecraft:structure_block", "worldError.bedrock.structureSettings"},
      {"minecraft:jigsaw", "worldError.bedrock.jigsawData"},
      {"minecraft:lodestone", "worldError.bedrock.lodestoneData"},
      {"minecraft:piston", "worldError.bedrock.pistonArm"},
      {"minecraft:sticky_piston", "worldError.bedrock.pistonArm"},
      {"minecraft:potent_sulfur", "worldError.bedrock.potentSulfur"},
      {"minecraft:creaking_heart", "worldError.bedrock.creakingHeart"},
      {"minecraft:barrel", "worldError.bedrock.barrelData"},
      {"minecraft:chiseled_bookshelf", "worldError.bedrock.bookshelfData"},
      {"minecraft:hopper", "worldError.bedrock.hopperData"},
      {"minecraft:brewing_stand", "worldError.bedrock.brewingData"},
  };
  const auto found = keys.find(name);
  // An unlisted name such as "minecraft:bell" gets the general export text, so callers always
  // receive a usable key.
  return found != keys.end() ? found->second : "worldError.export.entity";
}

// Keeps the block's own name, unlike the bed preview, and changes just the marker: it is set when
// the inventory isn't known and removed when it is, so a marker left from an earlier preview
// doesn't linger.
std::string previewInventoryUnknown(std::string_view state, bool known) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  setUnknownMarker(properties, "preview_bedrock_inventory_unknown", known);
  return formatPreviewState(canonicalBlockName(state), properties);
}

}  // namespace Tessaria
