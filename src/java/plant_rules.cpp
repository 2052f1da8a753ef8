/*
 * Answers questions about plants, snow, scaffolding, gates and repeaters by reading block state
 * text. Column plants rest on one constant table indexed by the enum, and a reverse map from block
 * name to plant is derived from it, so a plant is described in a single place. The state builders
 * add a preview age and hand name and properties to the shared formatter. Both repeater tests run
 * the same template and differ only in where a side cell's state comes from.
 */
#include "java/plant_rules.hpp"

#include <unordered_map>

#include "core/block_id.hpp"
#include "java/orientation_names.hpp"

namespace Tessaria {

namespace {

struct ColumnPlantNames {
  std::string_view tip;
  std::string_view body;
  VoxelFace growth;
};

// Rows must stand in the order of the enum, because the enum value is the index: weepingVines has
// value 2 and reads the third row. A new plant needs a row here, an enumerator and an entry in
// allBedrockColumnPlants.
constexpr std::array<ColumnPlantNames, 3> columnPlantNames{{
    {"minecraft:kelp", "minecraft:kelp_plant", VoxelFace::py},
    {"minecraft:twisting_vines", "minecraft:twisting_vines_plant", VoxelFace::py},
    {"minecraft:weeping_vines", "minecraft:weeping_vines_plant", VoxelFace::ny},
}};

const ColumnPlantNames& namesOf(BedrockColumnPlant plant) noexcept {
  return columnPlantNames[static_cast<std::size_t>(plant)];
}

// Tip and body id of every column plant, built on first use.
const std::unordered_map<std::string_view, BedrockColumnPlant>& columnPlantTable() {
  // The keys are views of string literals from the constant table, so they stay valid for the
  // whole run. Three plants with two names each give six entries.
  static const std::unordered_map<std::string_view, BedrockColumnPlant> table = [] {
    std::unordered_map<std::string_view, BedrockColumnPlant> names;
    for (BedrockColumnPlant plant : allBedrockColumnPlants) {
      names.emplace(namesOf(plant).tip, plant);
      names.emplace(namesOf(plant).body, plant);
    }
    return names;
  }();
  return table;
}

std::string formatted(std::string_view name, const BlockStateProperties& properties) {
  return JavaNeighbourRules::resultText(name, properties, std::nullopt);
}

// A powered repeater or comparator in the side cell whose facing points along the side.
bool sideLocks(std::string_view neighbour, std::string_view sideName) {
  const JavaNeighbourRules::BlockNameView name = JavaNeighbourRules::blockNameView(neighbour);
  const bool isDiode = name == JavaNeighbourRules::BlockNameView{"minecraft:repeater", false} ||
                       name == JavaNeighbourRules::BlockNameView{"minecraft:comparator", false};
  if (!isDiode) return false;
  // A missing "powered" differs from "true" as well, so a diode written without it never locks.
  if (blockStateValue("powered", neighbour) != "true") return false;
  // With "facing" left out the diode counts as facing north, so it can lock only from the north
  // cell.
  return blockStateValue("facing", neighbour).value_or("north") == sideName;
}

// Looks only at the two cells beside the repeater, never in front or behind. For a repeater facing
// north at (0, 0, 0), a powered comparator at (1, 0, 0) locks it when its own facing is "east",
// the side it stands on.
template <class Lookup>
bool repeaterLockedBy(std::int64_t x, std::int64_t y, std::int64_t z, std::string_view state,
                      Lookup&& lookup) {
  const std::string_view facing = blockStateValue("facing", state).value_or("north");
  const V3i cell{x, y, z};
  if (facing == "north" || facing == "south") {
    // A string returned by the lookup lives until the end of this expression, which covers the
    // call that views it; keeping only a view of it for later would dangle. The second cell is not
    // asked for when the first one locks.
    return sideLocks(lookup(JavaNeighbourRules::offsetCell(cell, 1, 0, 0)), "east") ||
           sideLocks(lookup(JavaNeighbourRules::offsetCell(cell, -1, 0, 0)), "west");
  }
  return sideLocks(lookup(JavaNeighbourRules::offsetCell(cell, 0, 0, 1)), "south") ||
         sideLocks(lookup(JavaNeighbourRules::offsetCell(cell, 0, 0, -1)), "north");
}

}  // namespace

std::string_view rawValue(BedrockColumnPlant plant) noexcept { return namesOf(plant).tip; }

std::optional<BedrockColumnPlant> bedrockColumnPlantFromRawValue(
    std::string_view rawValue) noexcept {
  for (BedrockColumnPlant plant : allBedrockColumnPlants) {
    if (namesOf(plant).tip == rawValue) return plant;
  }
  return std::nullopt;
}

std::optional<BedrockColumnPlant> bedrockColumnPlantFromState(std::string_view state) {
  // Turns most other blocks away before a name is built, and keeps out names without a namespace,
  // which the canonical form would otherwise complete and match.
  if (!state.starts_with("minecraft:kelp") && !state.starts_with("minecraft:twisting_vines") &&
      !state.starts_with("minecraft:weeping_vines")) {
    return std::nullopt;
  }
  const auto& table = columnPlantTable();
  // The prefix test also lets through longer names such as "minecraft:kelp_plants"; the exact
  // lookup rejects those.
  const auto found = table.find(canonicalBlockName(state));
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::string_view plantBlockID(BedrockColumnPlant plant) noexcept { return namesOf(plant).body; }

VoxelFace growthDirection(BedrockColumnPlant plant) noexcept { return namesOf(plant).growth; }

std::string plantPreviewState(std::string_view age, BedrockColumnPlant plant) {
  BlockStateProperties properties;
  // The age is compared as text, so "00" is still written out.
  if (age != "0") properties.emplace(previewBedrockPlantAgeKey, age);
  return formatted(plantBlockID(plant), properties);
}

std::string caveVinesPlantState(bool berries, std::string_view age) {
  BlockStateProperties properties{{"berries", berries ? "true" : "false"}};
  if (age != "0") properties.emplace(previewBedrockVineAgeKey, age);
  return formatted("minecraft:cave_vines_plant", properties);
}

bool isCaveVines(std::string_view state) {
  const std::string name = canonicalBlockName(state);
  return name == "minecraft:cave_vines" || name == "minecraft:cave_vines_plant";
}

bool caveVinesHasNoBerries(std::string_view state) {
  // The bracket in the prefix shuts out "minecraft:cave_vines_plant[...]" and a state with no
  // properties.
  return state.starts_with("minecraft:cave_vines[") && blockStateValue("berries", state) == "false";
}

bool isSnowLike(std::string_view state) {
  const std::string name = canonicalBlockName(state);
  return name == "minecraft:snow" || name == "minecraft:snow_block" ||
         name == "minecraft:powder_snow";
}

const std::set<std::string, std::less<>>& snowyCapableBlocks() {
  // The transparent comparator lets callers search with a string_view without building a string.
  static const std::set<std::string, std::less<>> blocks{"minecraft:grass_block",
                                                         "minecraft:mycelium", "minecraft:podzol"};
  return blocks;
}

bool isFenceGate(std::string_view blockName) noexcept {
  // The plain gate needs its own test, since a colon and not an underscore comes before
  // "fence_gate". The argument must be a bare name: a trailing "[open=true]" makes both tests
  // fail.
  return blockName == "minecraft:fence_gate" ||
         (blockName.starts_with("minecraft:") && blockName.ends_with("_fence_gate"));
}

bool isFloatingScaffolding(std::string_view stateBelow, std::string_view state) {
  // The state itself is not checked to be scaffolding, so the caller has to know that. Distance
  // "0" settles the answer before the cell below is considered.
  if (blockStateValue("distance", state).value_or("7") == "0") return false;
  return canonicalBlockName(stateBelow) != "minecraft:scaffolding";
}

bool facingAxisNeighborMatches(std::int64_t x, std::int64_t y, std::int64_t z,
                               std::string_view state, const BlockGrid& grid) {
  return repeaterLockedBy(
      x, y, z, state, [&grid](const V3i& cell) { return JavaNeighbourRules::stateAt(grid, cell); });
}

bool facingAxisNeighborMatchesWith(std::int64_t x, std::int64_t y, std::int64_t z,
                                   const std::function<std::string(const V3i&)>& lookup,
                                   std::string_view state) {
  return repeaterLockedBy(x, y, z, state, [&lookup](const V3i& cell) { return lookup(cell); });
}

}  // namespace Tessaria
