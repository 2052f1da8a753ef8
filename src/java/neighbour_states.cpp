/*
 * Turns a cell into answers in steps: the map gives an id or null, null leads to one fixed set of
 * facts for empty cells, and an id leads through a hash table to the facts of its state. Single
 * questions fill only the group of facts they need. Summaries fill every group and then number the
 * block name and the combined answers. All of them share the same memory, so a question may grow
 * the tables even though it looks like a read.
 */
#include "java/neighbour_states.hpp"

#include <cstdint>
#include <utility>

#include "core/block_constants.hpp"
#include "core/geometry.hpp"
#include "java/connections.hpp"
#include "java/orientation_rules.hpp"

namespace Tessaria::JavaNeighbourRules {

namespace {

// The value, worked out by `compute` on the first call only.
template <class Value, class Compute>
Value remembered(bool& known, Value& value, Compute&& compute) {
  if (!known) {
    value = compute();
    known = true;
  }
  // Returns a copy, so the caller's answer does not depend on the stored one; the flag is set only
  // after the computation has ended.
  return value;
}

}  // namespace

// Only a null pointer selects the shared table; a given table that holds nullopt is handed on as
// it is.
const std::optional<MinecraftFenceConnections::Table>& NeighbourTables::fenceTable() const {
  return fence != nullptr ? *fence : BlockTable<MinecraftFenceConnections>::shared();
}

const std::optional<MinecraftBarsConnections::Table>& NeighbourTables::barsTable() const {
  return bars != nullptr ? *bars : BlockTable<MinecraftBarsConnections>::shared();
}

const TessariaWallConnections::Table& NeighbourTables::wallTable() const {
  return walls != nullptr ? *walls : BlockTable<TessariaWallConnections>::sharedOrEmpty();
}

NeighbourStates::NeighbourStates(const CellMap<BlockID>& cells, NeighbourTables tables)
    : cells_(cells), tables_(tables) {
  // An empty cell reads as air, but has no wall bits (no state at all).
  emptyCell_.state = airBlockID().raw();
  // With the flag already set, wallMaskOf returns the initial 0 and never consults the wall table.
  // A placed air block has an id, so it gets facts of its own and does not take this shortcut.
  emptyCell_.hasWallMask = true;
}

std::string_view NeighbourStates::stateAt(const V3i& cell) const {
  const BlockID* id = cells_.find(cell);
  return std::string_view(id == nullptr ? airBlockID().raw() : id->raw());
}

NeighbourStates::Slot& NeighbourStates::slotOf(const BlockID& id) {
  const void* key = &id.raw();
  // At most half of the slots are taken, so that probes stay short.
  if ((facts_.size() + 1) * 2 > slots_.size()) {
    // Sizes stay powers of two, as the masks below need. The first call makes 64 slots; with 32
    // facts stored, 33 * 2 = 66 exceeds 64, so the next call grows to 128, even for a known state.
    // Growing moves the slots, so a Slot reference must not be kept across another call.
    std::vector<Slot> grown(slots_.empty() ? 64 : slots_.size() * 2);
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : slots_) {
      if (slot.key == nullptr) continue;
      // The wider mask changes the home index, so each key is placed anew; keys are distinct, so
      // looking for a free slot is enough.
      std::size_t index = mix64(reinterpret_cast<std::uintptr_t>(slot.key)) & mask;
      while (grown[index].key != nullptr) index = (index + 1) & mask;
      grown[index] = slot;
    }
    slots_ = std::move(grown);
  }
  const std::size_t mask = slots_.size() - 1;
  // Needs no end test: at least half of the slots are free, so the probe meets the key or a null
  // one.
  for (std::size_t index = mix64(reinterpret_cast<std::uintptr_t>(key)) & mask;;
       index = (index + 1) & mask) {
    Slot& slot = slots_[index];
    if (slot.key == key) return slot;
    if (slot.key == nullptr) {
      slot.key = key;
      // The index is taken before the append, so it names the new element. The deque keeps
      // references to earlier facts valid while it grows at the end.
      slot.fact = static_cast<std::uint32_t>(facts_.size());
      facts_.emplace_back().state = id.raw();
      return slot;
    }
  }
}

NeighbourStates::Facts& NeighbourStates::withNameTests(Facts& facts) {
  if (!facts.hasNameTests) {
    facts.hasNameTests = true;
    facts.support = BlockStateAutoOrienter::isAttachmentSupport(facts.state);
    facts.joinsGate = BlockStateAutoOrienter::joinsFenceGate(facts.state);
    std::string buffer;
    facts.wall = shortName(facts.state, buffer).ends_with("_wall");
    const auto facing = blockStateValue("facing", facts.state);
    // A facing such as "up" also gives noDirection, just like a missing one.
    facts.facing = facing ? directionIndex(*facing) : noDirection;
  }
  return facts;
}

std::optional<std::int64_t> NeighbourStates::fenceMaskOf(Facts& facts) {
  return remembered(facts.hasFenceMask, facts.fence,
                    [&] { return fenceNeighbourMask(facts.state, tables_.fenceTable()); });
}

std::optional<std::int64_t> NeighbourStates::barsMaskOf(Facts& facts) {
  return remembered(facts.hasBarsMask, facts.bars,
                    [&] { return barsNeighbourMask(facts.state, tables_.barsTable()); });
}

std::int64_t NeighbourStates::wallMaskOf(Facts& facts) {
  return remembered(facts.hasWallMask, facts.wallBits,
                    [&] { return wallConnectionMask(facts.state, tables_.wallTable()); });
}

BlockNameView NeighbourStates::blockName(const V3i& cell) {
  return blockNameView(factsAt(cell).state);
}

bool NeighbourStates::isAttachmentSupport(const V3i& cell) {
  return withNameTests(factsAt(cell)).support;
}

bool NeighbourStates::joinsFenceGate(const V3i& cell) {
  return withNameTests(factsAt(cell)).joinsGate;
}

bool NeighbourStates::isWall(const V3i& cell) { return withNameTests(factsAt(cell)).wall; }

std::int64_t NeighbourStates::facingIndex(const V3i& cell) {
  return withNameTests(factsAt(cell)).facing;
}

std::optional<std::int64_t> NeighbourStates::fenceMask(const V3i& cell) {
  return fenceMaskOf(factsAt(cell));
}

std::optional<std::int64_t> NeighbourStates::barsMask(const V3i& cell) {
  return barsMaskOf(factsAt(cell));
}

std::int64_t NeighbourStates::wallMask(const V3i& cell) { return wallMaskOf(factsAt(cell)); }

NeighbourStates::Summary NeighbourStates::summaryAt(const V3i& cell) {
  return summaryOf(cells_.find(cell));
}

NeighbourStates::Summary NeighbourStates::summaryOf(const BlockID* id) {
  if (id == nullptr) {
    // An empty cell has no text address to serve as a key, so its summary is kept outside the
    // slots.
    if (!emptyCellSummary_) emptyCellSummary_ = summarise(emptyCell_);
    return *emptyCellSummary_;
  }
  Slot& slot = slotOf(*id);
  if (!slot.summarised) {
    // Summarising reads the facts only, so the slot stays where it is.
    slot.summary = summarise(facts_[slot.fact]);
    slot.summarised = true;
  }
  return slot.summary;
}

NeighbourStates::Summary NeighbourStates::summarise(Facts& facts) {
  withNameTests(facts);
  const BlockNameView name = blockNameView(facts.state);
  // Writing out the implied prefix lets "oak_stairs" and "minecraft:oak_stairs" share one number.
  std::string canonical = name.implicitNamespace ? "minecraft:" : "";
  canonical.append(name.text);
  // A new name gets the count of names so far (0, then 1, and so on), while a known one keeps its
  // number. The numbers therefore compare only within one object.
  const auto nameNumber =
      nameNumbers_
          .try_emplace(std::move(canonical), static_cast<std::uint32_t>(nameNumbers_.size()))
          .first->second;
  // Any answer added for the rules must join this tuple, or cells that differ in it would share a
  // number and a remembered rule result.
  const auto answers = std::make_tuple(facts.support, facts.joinsGate, facts.wall, facts.facing,
                                       fenceMaskOf(facts), barsMaskOf(facts), wallMaskOf(facts));
  const auto answersNumber =
      answerNumbers_.try_emplace(answers, static_cast<std::uint32_t>(answerNumbers_.size()))
          .first->second;
  return Summary{nameNumber, answersNumber};
}

}  // namespace Tessaria::JavaNeighbourRules
