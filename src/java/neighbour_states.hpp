// The cells around a block as the Java neighbour rules ask about them. Each distinct block id is
// read once (its short-name tests, its facing, its connection masks in the tables) and the answers
// are kept with the object, so that a run over a large grid parses every state once rather than
// once for each neighbour that looks at it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "java/orientation_names.hpp"

namespace Tessaria::JavaNeighbourRules {

// The connection tables the rules read: each the one given, or the process-wide table (loaded when
// first asked) where none is given.
struct NeighbourTables {
  const std::optional<MinecraftFenceConnections::Table>* fence = nullptr;
  const std::optional<MinecraftBarsConnections::Table>* bars = nullptr;
  const TessariaWallConnections::Table* walls = nullptr;

  const std::optional<MinecraftFenceConnections::Table>& fenceTable() const;
  const std::optional<MinecraftBarsConnections::Table>& barsTable() const;
  const TessariaWallConnections::Table& wallTable() const;
};

// Answers about the cells of one map of placed blocks. Not thread-safe (it fills its memory as it
// is asked); the map and the tables must outlive it and stay unchanged.
class NeighbourStates {
 public:
  explicit NeighbourStates(const CellMap<BlockID>& cells, NeighbourTables tables = {});

  const CellMap<BlockID>& cells() const noexcept { return cells_; }
  const NeighbourTables& tables() const noexcept { return tables_; }

  // The state at a cell; "minecraft:air" for an empty one. The view lives as long as the ids.
  std::string_view stateAt(const V3i& cell) const;
  BlockNameView blockName(const V3i& cell);
  // isAttachmentSupport and joinsFenceGate of the cell's state.
  bool isAttachmentSupport(const V3i& cell);
  bool joinsFenceGate(const V3i& cell);
  // Whether the short name ends with "_wall".
  bool isWall(const V3i& cell);
  // The direction index (0 to 3) of the state's "facing"; 4 without a horizontal one.
  std::int64_t facingIndex(const V3i& cell);
  // The connection masks of the state as the neighbour of a fence or of bars (fenceNeighbourMask,
  // barsNeighbourMask), and its wall bits (wallConnectionMask; 0 for an empty cell).
  std::optional<std::int64_t> fenceMask(const V3i& cell);
  std::optional<std::int64_t> barsMask(const V3i& cell);
  std::int64_t wallMask(const V3i& cell);

  // Two numbers that sum up a cell, for remembering rule results across a grid: the block name,
  // and every answer above together. Two cells with the same answers number answer every question
  // alike; their block names are equal exactly when their name numbers are.
  struct Summary {
    std::uint32_t name = 0;
    std::uint32_t answers = 0;
  };
  Summary summaryAt(const V3i& cell);
  // The same for a state of the map (the id of a cell), or for an empty cell (null).
  Summary summaryOf(const BlockID* id);

 private:
  // What is known of one state; each group is worked out on its first question.
  struct Facts {
    std::string_view state;
    bool hasNameTests = false;
    bool hasFenceMask = false;
    bool hasBarsMask = false;
    bool hasWallMask = false;
    bool support = false;
    bool joinsGate = false;
    bool wall = false;
    std::int64_t facing = noDirection;
    std::optional<std::int64_t> fence;
    std::optional<std::int64_t> bars;
    std::int64_t wallBits = 0;
  };
  // One entry of the table below: the facts' position, and the summary once made.
  struct Slot {
    const void* key = nullptr;
    std::uint32_t fact = 0;
    bool summarised = false;
    Summary summary;
  };
  Slot& slotOf(const BlockID& id);
  Facts& factsOf(const BlockID* id) {
    return id == nullptr ? emptyCell_ : facts_[slotOf(*id).fact];
  }
  Facts& factsAt(const V3i& cell) { return factsOf(cells_.find(cell)); }
  Summary summarise(Facts& facts);
  Facts& withNameTests(Facts& facts);
  std::optional<std::int64_t> fenceMaskOf(Facts& facts);
  std::optional<std::int64_t> barsMaskOf(Facts& facts);
  std::int64_t wallMaskOf(Facts& facts);

  const CellMap<BlockID>& cells_;
  NeighbourTables tables_;
  // The facts of each state met, found through an open-addressing table keyed by the address of
  // the interned text (ids are interned, so the address is the state): a lookup per neighbour
  // must cost next to nothing.
  std::deque<Facts> facts_;
  std::vector<Slot> slots_;
  Facts emptyCell_;
  std::optional<Summary> emptyCellSummary_;
  std::map<std::string, std::uint32_t, std::less<>> nameNumbers_;
  std::map<std::tuple<bool, bool, bool, std::int64_t, std::optional<std::int64_t>,
                      std::optional<std::int64_t>, std::int64_t>,
           std::uint32_t>
      answerNumbers_;
};

}  // namespace Tessaria::JavaNeighbourRules
