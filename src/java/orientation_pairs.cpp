/*
 * Completes blocks that fill two cells by working out one shared set of properties and writing it
 * as two state texts that differ in the pair key. The anchor cell, the lower half or the foot, has
 * to be known first, because the builders start from its position. They prefer what the anchor
 * cell holds, then take listed values from the partner cell, then add defaults. These steps only
 * read the grid; the placing function at the end changes it.
 */
#include "java/orientation_pairs.hpp"

#include <array>
#include <optional>

#include "java/decimal_text.hpp"
#include "java/orientation_names.hpp"
#include "java/orientation_rules.hpp"

namespace Tessaria::BlockStateAutoOrienter {

using JavaNeighbourRules::addMissing;
using JavaNeighbourRules::horizontalDirections;
using JavaNeighbourRules::neighbourCell;
using JavaNeighbourRules::noDirection;
using JavaNeighbourRules::offsetCell;
using JavaNeighbourRules::resultText;
using JavaNeighbourRules::sameBlock;
using JavaNeighbourRules::stateAt;

namespace {

// Compared with the whole short name. The pitcher crop is absent because its name alone does not
// settle the answer; its half and age do.
constexpr std::array<std::string_view, 9> doublePlantNames{
    "tall_grass", "large_fern",    "sunflower",      "lilac",        "rose_bush",
    "peony",      "tall_seagrass", "small_dripleaf", "pitcher_plant"};

constexpr std::array<std::string_view, 4> doorCopiedKeys{"facing", "hinge", "open", "powered"};
constexpr std::array<std::string_view, 2> bedCopiedKeys{"facing", "occupied"};
constexpr std::array<std::string_view, 3> plantCopiedKeys{"age", "facing", "waterlogged"};

// The view from shortName may point into the buffer, so the suffix test has to finish while the
// buffer is alive.
bool shortNameEndsWith(std::string_view state, std::string_view suffix) {
  std::string buffer;
  return JavaNeighbourRules::shortName(state, buffer).ends_with(suffix);
}

// Fills gaps and overwrites nothing: with open=true in the properties and open=false,hinge=right
// in the source, open stays true and hinge=right is added.
template <std::size_t N>
void copyMissing(BlockStateProperties& properties, std::string_view source,
                 const std::array<std::string_view, N>& keys) {
  for (std::string_view key : keys) {
    if (properties.contains(key)) continue;
    if (const auto value = blockStateValue(key, source)) properties.emplace(key, *value);
  }
}

// The two texts of a pair from the shared properties: the anchor keeps the base's key order, the
// partner the order of its own cell when that already holds the block family.
PairStates pairTexts(std::string_view base, BlockStateProperties properties,
                     std::string_view pairKey, std::string_view anchorValue,
                     std::string_view partnerValue, std::string_view partnerOrder) {
  const std::string name = canonicalBlockName(base);
  // This must replace, not just fill a gap: a base taken from an upper half still carries
  // half=upper, while the anchor has to say lower.
  properties.insert_or_assign(std::string(pairKey), std::string(anchorValue));
  std::string anchor = resultText(name, properties, base);
  // The same map is reused with this one value changed, which keeps the halves equal in their
  // other properties. The anchor text must be finished before this.
  properties.insert_or_assign(std::string(pairKey), std::string(partnerValue));
  std::string partner = resultText(name, properties, partnerOrder);
  return {std::move(anchor), std::move(partner)};
}

std::string_view directionName(std::int64_t index) {
  return horizontalDirections[static_cast<std::size_t>(index)].name;
}

// Steps against the facing: from {0,0,0} with facing 1, east, the result is {-1,0,0}.
V3i behind(const V3i& position, std::int64_t facing) {
  const auto& d = horizontalDirections[static_cast<std::size_t>(facing)];
  return offsetCell(position, -d.dx, 0, -d.dz);
}

}  // namespace

bool isDoublePlant(std::string_view state) {
  std::string buffer;
  const std::string_view name = JavaNeighbourRules::shortName(state, buffer);
  for (std::string_view plant : doublePlantNames) {
    if (name == plant) return true;
  }
  if (name != "pitcher_crop") return false;
  if (blockStateValue("half", state)) return true;
  // A missing age reads as 0. Text that is not a number, such as age=x, yields no value and the
  // answer is false.
  const auto age = readDecimalText(blockStateValue("age", state).value_or("0"));
  return age && *age > 2;
}

// A half given in the state decides alone, so an upper half answers with the cell below even when
// that cell is empty. Without one, the block below has to be the same: of two unmarked oak doors
// at y 0 and y 1, the upper one answers y 0.
V3i lowerHalfPosition(std::string_view state, const V3i& position, const BlockGrid& grid) {
  const V3i below = offsetCell(position, 0, -1, 0);
  const auto half = blockStateValue("half", state);
  if (half == "upper") return below;
  if (half == "lower") return position;
  const std::string_view belowState = stateAt(grid, below);
  if (!sameBlock(state, belowState)) return position;
  // A same block below that is itself an upper half tops another pair.
  return blockStateValue("half", belowState) == "upper" ? position : below;
}

// The door's own facing is not read here; doorHalves keeps it by adding this result only where
// facing is missing.
std::int64_t doorFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid,
                             JavaNeighbourRules::NeighbourStates& states) {
  const std::int64_t same = sameBlockNeighbourFacingIndex(state, position, states);
  if (same < noDirection) return same;
  const AABBInt& bounds = grid.bounds;
  // The z faces are tested before the x faces, so a corner cell faces north or south, and a lone
  // cell, where min equals max, gets 0.
  if (position.z == bounds.min.z) return 0;
  if (position.z == bounds.max.z) return 2;
  if (position.x == bounds.min.x) return 3;
  if (position.x == bounds.max.x) return 1;
  std::array<bool, 4> support{};
  for (std::int64_t d = 0; d < 4; ++d) {
    support[static_cast<std::size_t>(d)] = states.isAttachmentSupport(neighbourCell(position, d));
  }
  const bool north = support[0], east = support[1], south = support[2], west = support[3];
  // Support to the east or west makes the door face north, unless there is support to the south
  // and none to the north. Then east support gives 1 and west support alone gives 2; with both,
  // east is tested first and gives 1.
  if (east || west) {
    if (north || !south) return 0;
    return east ? 1 : 2;
  }
  // Supports on the z sides alone turn the door east, across their line. No support at all gives
  // north.
  return north || south ? 1 : 0;
}

std::int64_t doorFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid) {
  JavaNeighbourRules::NeighbourStates states(grid.blocks);
  return doorFacingIndex(state, position, grid, states);
}

PairStates doorHalves(std::string_view state, const V3i& lowerPosition, const BlockGrid& grid,
                      JavaNeighbourRules::NeighbourStates& states) {
  const std::string_view lower = stateAt(grid, lowerPosition);
  const std::string_view upper = stateAt(grid, offsetCell(lowerPosition, 0, 1, 0));
  const std::string_view base = shortNameEndsWith(lower, "_door") ? lower : state;
  const bool upperIsDoor = shortNameEndsWith(upper, "_door");
  BlockStateProperties properties = parseBlockStateProperties(base);
  // Must come before the defaults: a default put in first would keep the upper cell's value out.
  if (upperIsDoor) copyMissing(properties, upper, doorCopiedKeys);
  addMissing(properties, "facing",
             directionName(doorFacingIndex(base, lowerPosition, grid, states)));
  if (!properties.contains("hinge")) {
    const std::int64_t facing =
        JavaNeighbourRules::directionIndex(properties.find("facing")->second);
    // The tested cell lies beside the door in its own plane. Of two north-facing oak doors at x -1
    // and x 0, the one at 0 finds its twin to the west and gets right, while the one at -1, with
    // no such door at x -2, gets left.
    const V3i test = facing == 1 || facing == 3 ? offsetCell(lowerPosition, 0, 0, -1)
                                                : offsetCell(lowerPosition, -1, 0, 0);
    properties.emplace("hinge", sameBlock(stateAt(grid, test), base) ? "right" : "left");
  }
  addMissing(properties, "open", "false");
  addMissing(properties, "powered", "false");
  return pairTexts(base, std::move(properties), "half", "lower", "upper",
                   upperIsDoor ? upper : base);
}

PairStates doorHalves(std::string_view state, const V3i& lowerPosition, const BlockGrid& grid) {
  JavaNeighbourRules::NeighbourStates states(grid.blocks);
  return doorHalves(state, lowerPosition, grid, states);
}

std::int64_t bedFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid,
                            JavaNeighbourRules::NeighbourStates& states) {
  if (const auto facing = blockStateValue("facing", state)) {
    const std::int64_t index = JavaNeighbourRules::directionIndex(*facing);
    if (index < noDirection) return index;
  }
  const std::int64_t same = sameBlockNeighbourFacingIndex(state, position, states);
  if (same < noDirection) return same;
  const AABBInt& bounds = grid.bounds;
  if (bounds.isEmpty()) return 0;
  // Spans compared as unsigned differences, which hold any box inside the 64-bit range.
  const std::uint64_t spanX =
      static_cast<std::uint64_t>(bounds.max.x) - static_cast<std::uint64_t>(bounds.min.x);
  const std::uint64_t spanZ =
      static_cast<std::uint64_t>(bounds.max.z) - static_cast<std::uint64_t>(bounds.min.z);
  // Equal spans give north. For x 0 to 4 and z 0 to 0 the spans are 4 and 0, so the result is 1,
  // east.
  return spanZ < spanX ? 1 : 0;
}

std::int64_t bedFacingIndex(std::string_view state, const V3i& position, const BlockGrid& grid) {
  JavaNeighbourRules::NeighbourStates states(grid.blocks);
  return bedFacingIndex(state, position, grid, states);
}

// The facing points from foot to head, so the foot lies one step behind. A head answers with that
// cell without reading it. Any other cell needs the same bed there with part=foot; an unmarked bed
// behind does not count, and the cell is then its own anchor.
V3i bedFootPosition(std::string_view state, const V3i& position, std::int64_t facingIndex,
                    const BlockGrid& grid) {
  const V3i back = behind(position, facingIndex);
  if (blockStateValue("part", state) == "head") return back;
  const std::string_view backState = stateAt(grid, back);
  if (sameBlock(backState, state) && blockStateValue("part", backState) == "foot") return back;
  return position;
}

PairStates bedParts(std::string_view state, const V3i& footPosition, std::int64_t facingIndex,
                    const BlockGrid& grid) {
  const std::string_view foot = stateAt(grid, footPosition);
  const std::string_view head = stateAt(grid, neighbourCell(footPosition, facingIndex));
  const std::string_view base = shortNameEndsWith(foot, "_bed") ? foot : state;
  const bool headIsBed = shortNameEndsWith(head, "_bed");
  BlockStateProperties properties = parseBlockStateProperties(base);
  if (headIsBed) copyMissing(properties, head, bedCopiedKeys);
  addMissing(properties, "facing", directionName(facingIndex));
  addMissing(properties, "occupied", "false");
  return pairTexts(base, std::move(properties), "part", "foot", "head", headIsBed ? head : base);
}

PairStates doublePlantHalves(std::string_view state, const V3i& lowerPosition,
                             const BlockGrid& grid) {
  const std::string_view lower = stateAt(grid, lowerPosition);
  const std::string_view upper = stateAt(grid, offsetCell(lowerPosition, 0, 1, 0));
  const std::string_view base = isDoublePlant(lower) ? lower : state;
  const bool upperIsPlant = isDoublePlant(upper);
  BlockStateProperties properties = parseBlockStateProperties(base);
  if (upperIsPlant) copyMissing(properties, upper, plantCopiedKeys);
  // Small dripleaf alone gets a default besides half; lone tall grass ends as
  // tall_grass[half=lower].
  if (JavaNeighbourRules::shortNameOf(base) == "small_dripleaf")
    addMissing(properties, "facing", "north");
  return pairTexts(base, std::move(properties), "half", "lower", "upper",
                   upperIsPlant ? upper : base);
}

void placeTwoBlockHalf(std::string_view state, const V3i& position, std::string_view pairKey,
                       BlockGrid& grid) {
  const BlockID* existingID = grid.blocks.find(position);
  if (existingID == nullptr || isAirBlockName(existingID->raw())) {
    grid.setBlock(position, BlockID::fromRaw(state));
    return;
  }
  // The text lives in the id pool, so it stays valid while the grid changes.
  const std::string& existing = existingID->raw();
  if (!sameBlock(existing, state)) return;
  // A cell that already names its half accepts only a text naming the same one; a text without the
  // key is turned away too.
  if (const auto own = blockStateValue(pairKey, existing)) {
    if (blockStateValue(pairKey, state) != own) return;
  }
  // Starting from the existing text makes its values and key order win; the new text only adds
  // keys it lacks.
  BlockStateProperties properties = parseBlockStateProperties(existing);
  for (auto& [key, value] : parseBlockStateProperties(state)) addMissing(properties, key, value);
  grid.setBlock(position,
                BlockID::fromRaw(resultText(canonicalBlockName(existing), properties, existing)));
}

}  // namespace Tessaria::BlockStateAutoOrienter
