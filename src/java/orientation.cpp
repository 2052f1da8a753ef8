#include "java/orientation.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/block_constants.hpp"
#include "java/connections.hpp"
#include "java/orientation_names.hpp"

namespace Tessaria::BlockStateAutoOrienter {

using JavaNeighbourRules::offsetCell;

namespace {

using Rule = std::string (*)(std::string_view, const V3i&, JavaNeighbourRules::NeighbourStates&);

// The single-cell rule of each kind; the pair kinds and plain blocks have none.
Rule singleCellRule(OrientationKind kind) {
  switch (kind) {
    case OrientationKind::stair:
      return &orientStairs;
    case OrientationKind::button:
      return &orientButton;
    case OrientationKind::wallTorch:
      return &orientWallTorch;
    case OrientationKind::fence:
      return &connectedFenceState;
    case OrientationKind::fenceGate:
      return &orientFenceGate;
    case OrientationKind::wall:
      return &orientWall;
    case OrientationKind::bars:
      return &orientBars;
    case OrientationKind::plain:
    case OrientationKind::door:
    case OrientationKind::bed:
    case OrientationKind::plant:
      return nullptr;
  }
  return nullptr;
}

struct PendingCell {
  V3i position;
  BlockID state;
};

struct PairPass {
  std::vector<PendingCell> cells;
  std::unordered_set<V3i> anchors;
};

// One half of a pair, computed from the input grid and written after the first pass.
struct PlannedHalf {
  std::string state;
  V3i position;
  std::string_view pairKey;
};

// A state with what a single-cell rule can learn about the six cells around it. Rules read their
// neighbours only through NeighbourStates, so two cells of the same state whose neighbours answer
// alike (and are, or are not, the same block as the cell) get the same result. Converted grids
// repeat such neighbourhoods over and over, even where the blocks themselves are scattered, so
// each distinct one is worked out once per call.
struct Neighbourhood {
  BlockID state;
  // For each neighbour a rule reads: its answers number, doubled, plus one when it is the same
  // block as the cell, plus two; 0 for the cells the rule does not read.
  std::array<std::uint64_t, 6> around{};

  bool operator==(const Neighbourhood&) const = default;
};

struct NeighbourhoodHash {
  std::size_t operator()(const Neighbourhood& key) const noexcept {
    std::uint64_t h = mix64(key.state.hash());
    for (const std::uint64_t part : key.around) h = mix64(h ^ part) + 0x9e3779b97f4a7c15ULL;
    return static_cast<std::size_t>(h);
  }
};

// The key of a cell: the horizontal neighbours always, the cell above for walls (whose sides turn
// tall under some blocks), above and below for buttons.
Neighbourhood neighbourhoodOf(const BlockID& state, OrientationKind kind, const V3i& position,
                              JavaNeighbourRules::NeighbourStates& states) {
  constexpr std::array<std::array<std::int64_t, 3>, 6> offsets{
      {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}}};
  const std::size_t count = kind == OrientationKind::button ? 6
                            : kind == OrientationKind::wall ? 5
                                                            : 4;
  // The cells are looked up first, all together, so that their cache misses overlap.
  std::array<const BlockID*, 6> ids{};
  for (std::size_t i = 0; i < count; ++i) {
    ids[i] = states.cells().find(offsetCell(position, offsets[i][0], offsets[i][1], offsets[i][2]));
  }
  const std::uint32_t name = states.summaryOf(&state).name;
  Neighbourhood key{state, {}};
  for (std::size_t i = 0; i < count; ++i) {
    const auto around = states.summaryOf(ids[i]);
    key.around[i] = std::uint64_t{around.answers} * 2 + (around.name == name ? 1 : 0) + 2;
  }
  return key;
}

// Remembers the result of each neighbourhood while that pays: when early on fewer than half of
// the cells find their neighbourhood again (scattered blocks), it stops keeping them.
class NeighbourhoodMemo {
 public:
  template <class Compute>
  BlockID orient(const Neighbourhood& key, Compute&& compute) {
    if (!enabled_) return compute();
    ++queries_;
    auto [entry, inserted] = results_.try_emplace(key);
    if (inserted) {
      entry->second = compute();
    } else {
      ++hits_;
    }
    const BlockID result = entry->second;
    if (queries_ == probeQueries && hits_ * 2 < queries_) {
      enabled_ = false;
      results_.clear();
    }
    return result;
  }

 private:
  static constexpr std::uint64_t probeQueries = 16384;
  std::unordered_map<Neighbourhood, BlockID, NeighbourhoodHash> results_;
  std::uint64_t queries_ = 0;
  std::uint64_t hits_ = 0;
  bool enabled_ = true;
};

// A cell of a kind other than plain.
struct KindCell {
  V3i position;
  BlockID id;
  OrientationKind kind;
};

// The two-cell kinds' cells, taken aside for the pair pass.
struct PairPasses {
  PairPass doors;
  PairPass beds;
  PairPass plants;
};

}  // namespace

OrientationKind classifyOrientationKind(std::string_view state) {
  std::string buffer;
  const std::string_view name = JavaNeighbourRules::shortName(state, buffer);
  if (name.ends_with("_door")) return OrientationKind::door;
  if (name.ends_with("_bed")) return OrientationKind::bed;
  if (isDoublePlant(state)) return OrientationKind::plant;
  if (name.ends_with("_stairs")) return OrientationKind::stair;
  if (name.ends_with("_button")) return OrientationKind::button;
  if (name == "wall_torch" || name.ends_with("_wall_torch")) return OrientationKind::wallTorch;
  if (name.ends_with("_fence")) return OrientationKind::fence;
  if (name.ends_with("_fence_gate")) return OrientationKind::fenceGate;
  if (name.ends_with("_wall")) return OrientationKind::wall;
  if (name.ends_with("_bars") || name.ends_with("_pane") ||
      JavaNeighbourRules::contains(name, "glass_pane")) {
    return OrientationKind::bars;
  }
  return OrientationKind::plain;
}

namespace {

// The cells of every kind but plain, in the table's slot order: chunks of slots are sorted out
// on their own (each with its own memory of the kinds of states) and joined in order. Chunks of
// 8192 slots, so that a grid of a few hundred thousand blocks has enough of them for every thread.
std::vector<std::vector<KindCell>> sortOutKinds(const BlockGrid& input, ChunkRunner runChunks) {
  const std::size_t slots = input.blocks.capacity();
  const std::size_t chunkCount = std::clamp<std::size_t>(slots / 8192, 1, 64);
  std::vector<std::vector<KindCell>> kindCells(chunkCount);
  const auto sortOut = [&](std::size_t chunk) {
    std::unordered_map<BlockID, OrientationKind> kinds;
    std::vector<KindCell>& out = kindCells[chunk];
    const auto sort = [&](const V3i& position, const BlockID& id) {
      auto [entry, inserted] = kinds.try_emplace(id, OrientationKind::plain);
      if (inserted) entry->second = classifyOrientationKind(id.raw());
      if (entry->second != OrientationKind::plain) out.push_back({position, id, entry->second});
    };
    input.blocks.forEachInSlots(slots * chunk / chunkCount, slots * (chunk + 1) / chunkCount, sort);
  };
  if (runChunks != nullptr) {
    runChunks(chunkCount, sortOut);
  } else {
    for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) sortOut(chunk);
  }
  return kindCells;
}

// The single-cell rules' changes; the two-cell kinds' cells go to their pair passes.
std::vector<std::pair<V3i, BlockID>> applySingleCellRules(
    const std::vector<std::vector<KindCell>>& kindCells,
    JavaNeighbourRules::NeighbourStates& states, PairPasses& pairs) {
  NeighbourhoodMemo memo;
  std::vector<std::pair<V3i, BlockID>> changes;
  for (const std::vector<KindCell>& cells : kindCells) {
    for (const KindCell& cell : cells) {
      const V3i& position = cell.position;
      const BlockID& id = cell.id;
      const OrientationKind kind = cell.kind;
      switch (kind) {
        case OrientationKind::door:
          pairs.doors.cells.push_back({position, id});
          continue;
        case OrientationKind::bed:
          pairs.beds.cells.push_back({position, id});
          continue;
        case OrientationKind::plant:
          pairs.plants.cells.push_back({position, id});
          continue;
        default:
          break;
      }
      const BlockID result = memo.orient(neighbourhoodOf(id, kind, position, states), [&] {
        const std::string& state = id.raw();
        const std::string text = singleCellRule(kind)(state, position, states);
        return text == state ? id : BlockID::fromRaw(text);
      });
      if (!(result == id)) changes.emplace_back(position, result);
    }
  }
  return changes;
}

// Both halves of every pair, once per pair (by its anchor), in pair order.
std::vector<PlannedHalf> planPairs(PairPasses& pairs, const BlockGrid& input,
                                   JavaNeighbourRules::NeighbourStates& states) {
  std::vector<PlannedHalf> halves;
  const auto plan = [&halves](PairStates pair, const V3i& anchor, const V3i& partner,
                              std::string_view pairKey) {
    halves.push_back({std::move(pair.first), anchor, pairKey});
    halves.push_back({std::move(pair.second), partner, pairKey});
  };
  for (const PendingCell& cell : pairs.doors.cells) {
    const std::string& state = cell.state.raw();
    const V3i anchor = lowerHalfPosition(state, cell.position, input);
    if (!pairs.doors.anchors.insert(anchor).second) continue;
    plan(doorHalves(state, anchor, input, states), anchor, offsetCell(anchor, 0, 1, 0), "half");
  }
  for (const PendingCell& cell : pairs.beds.cells) {
    const std::string& state = cell.state.raw();
    const std::int64_t facing = bedFacingIndex(state, cell.position, input, states);
    const V3i anchor = bedFootPosition(state, cell.position, facing, input);
    if (!pairs.beds.anchors.insert(anchor).second) continue;
    plan(bedParts(state, anchor, facing, input), anchor,
         JavaNeighbourRules::neighbourCell(anchor, facing), "part");
  }
  for (const PendingCell& cell : pairs.plants.cells) {
    const std::string& state = cell.state.raw();
    const V3i anchor = lowerHalfPosition(state, cell.position, input);
    if (!pairs.plants.anchors.insert(anchor).second) continue;
    plan(doublePlantHalves(state, anchor, input), anchor, offsetCell(anchor, 0, 1, 0), "half");
  }
  return halves;
}

}  // namespace

BlockGrid orient(BlockGrid grid, ChunkRunner runChunks) {
  if (grid.blocks.empty()) return grid;
  // Every rule reads the grid as it came in; the changes are collected and applied at the end,
  // so the grid is never copied.
  const BlockGrid& input = grid;
  const std::vector<std::vector<KindCell>> kindCells = sortOutKinds(input, runChunks);

  // Every neighbour a rule looks at is read through this, once per distinct state.
  JavaNeighbourRules::NeighbourStates states(input.blocks);
  PairPasses pairs;
  const std::vector<std::pair<V3i, BlockID>> changes =
      applySingleCellRules(kindCells, states, pairs);
  const std::vector<PlannedHalf> halves = planPairs(pairs, input, states);

  // The halves go in after the first pass and in pair order, so that each sees the single-cell
  // results and the pairs placed before it.
  BlockGrid output = std::move(grid);
  for (const auto& [position, id] : changes) output.setBlock(position, id);
  for (const PlannedHalf& half : halves) {
    placeTwoBlockHalf(half.state, half.position, half.pairKey, output);
  }

  if (output.mayHaveLooseBounds) {
    AABBInt tight = AABBInt::empty();
    for (auto [position, id] : output.blocks) tight.include(position);
    output.bounds = tight;
  }
  output.mayHaveLooseBounds = false;
  return output;
}

}  // namespace Tessaria::BlockStateAutoOrienter
