#include "java/neighbour_states.hpp"

#include "core/block_constants.hpp"
#include "java/connections.hpp"
#include "java/orientation_rules.hpp"

namespace tessaria::javarules {

namespace {

// The value, worked out by `compute` on the first call only.
template <class Value, class Compute>
Value remembered(bool& known, Value& value, Compute&& compute) {
  if (!known) {
    value = compute();
    known = true;
  }
  return value;
}

}  // namespace

const std::optional<MinecraftFenceConnections::Table>& NeighbourTables::fenceTable() const {
  return fence != nullptr ? *fence : MinecraftFenceConnections::loadTable();
}

const std::optional<MinecraftBarsConnections::Table>& NeighbourTables::barsTable() const {
  return bars != nullptr ? *bars : MinecraftBarsConnections::loadTable();
}

const TessariaWallConnections::Table& NeighbourTables::wallTable() const {
  return walls != nullptr ? *walls : TessariaWallConnections::loadTable();
}

NeighbourStates::NeighbourStates(const CellMap<BlockID>& cells, NeighbourTables tables)
    : cells_(cells), tables_(tables) {
  // An empty cell reads as air, but has no wall bits (no state at all).
  emptyCell_.state = airBlockID().raw();
  emptyCell_.hasWallMask = true;
}

std::string_view NeighbourStates::stateAt(const V3i& cell) const {
  const BlockID* id = cells_.find(cell);
  return std::string_view(id == nullptr ? airBlockID().raw() : id->raw());
}

NeighbourStates::Facts& NeighbourStates::factsAt(const V3i& cell) {
  const BlockID* id = cells_.find(cell);
  if (id == nullptr) return emptyCell_;
  auto [entry, inserted] = facts_.try_emplace(*id);
  if (inserted) entry->second.state = id->raw();
  return entry->second;
}

NeighbourStates::Facts& NeighbourStates::withNameTests(const V3i& cell) {
  Facts& facts = factsAt(cell);
  if (!facts.hasNameTests) {
    facts.hasNameTests = true;
    facts.support = BlockStateAutoOrienter::isAttachmentSupport(facts.state);
    facts.joinsGate = BlockStateAutoOrienter::joinsFenceGate(facts.state);
    std::string buffer;
    facts.wall = shortName(facts.state, buffer).ends_with("_wall");
    const auto facing = blockStateValue("facing", facts.state);
    facts.facing = facing ? directionIndex(*facing) : noDirection;
  }
  return facts;
}

BlockNameView NeighbourStates::blockName(const V3i& cell) {
  return blockNameView(factsAt(cell).state);
}

bool NeighbourStates::isAttachmentSupport(const V3i& cell) { return withNameTests(cell).support; }

bool NeighbourStates::joinsFenceGate(const V3i& cell) { return withNameTests(cell).joinsGate; }

bool NeighbourStates::isWall(const V3i& cell) { return withNameTests(cell).wall; }

std::int64_t NeighbourStates::facingIndex(const V3i& cell) { return withNameTests(cell).facing; }

std::optional<std::int64_t> NeighbourStates::fenceMask(const V3i& cell) {
  Facts& facts = factsAt(cell);
  return remembered(facts.hasFenceMask, facts.fence,
                    [&] { return fenceNeighbourMask(facts.state, tables_.fenceTable()); });
}

std::optional<std::int64_t> NeighbourStates::barsMask(const V3i& cell) {
  Facts& facts = factsAt(cell);
  return remembered(facts.hasBarsMask, facts.bars,
                    [&] { return barsNeighbourMask(facts.state, tables_.barsTable()); });
}

std::int64_t NeighbourStates::wallMask(const V3i& cell) {
  Facts& facts = factsAt(cell);
  return remembered(facts.hasWallMask, facts.wallBits,
                    [&] { return wallConnectionMask(facts.state, tables_.wallTable()); });
}

NeighbourStates::Summary NeighbourStates::summaryAt(const V3i& cell) {
  Facts& facts = withNameTests(cell);
  if (!facts.summary) {
    const BlockNameView name = blockNameView(facts.state);
    std::string canonical = name.implicitNamespace ? "minecraft:" : "";
    canonical.append(name.text);
    const auto nameNumber =
        nameNumbers_
            .try_emplace(std::move(canonical), static_cast<std::uint32_t>(nameNumbers_.size()))
            .first->second;
    const auto answers = std::make_tuple(facts.support, facts.joinsGate, facts.wall, facts.facing,
                                         fenceMask(cell), barsMask(cell), wallMask(cell));
    const auto answersNumber =
        answerNumbers_.try_emplace(answers, static_cast<std::uint32_t>(answerNumbers_.size()))
            .first->second;
    facts.summary = Summary{nameNumber, answersNumber};
  }
  return *facts.summary;
}

}  // namespace tessaria::javarules
