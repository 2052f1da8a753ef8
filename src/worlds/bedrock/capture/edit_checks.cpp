/*
 * Screens a set of block changes before they go into a Bedrock world. Block-entity and tick
 * records of a chunk column are read from the database and reduced to a set of positions, and door
 * cells are checked in pairs so that no half changes without a matching partner. The door check
 * works on Java states: a Bedrock door state has to translate to Java and back before its half is
 * read and compared. Nothing is written to the database here, and a failed check leaves as an
 * exception.
 */
#include "worlds/bedrock/capture/edit_checks.hpp"

#include <unordered_map>

#include "bedrock/bedrock_family_rules.hpp"
#include "blockentities/preview_states.hpp"
#include "blockentities/state_pairing.hpp"
#include "nbt/nbt_reader.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// An absent record adds nothing, while a record that is present must hold a "tickList" list. The
// positions already in the set stay.
void addTicks(const std::optional<std::string>& record, std::unordered_set<V3i>& positions) {
  if (!record) return;
  NBTReader reader(std::string_view(*record), true);
  const JavaNBTCompound root = reader.readRootCompound();
  const JavaNBT* list = root.size() == 0 ? nullptr : root.find("tickList");
  const auto ticks = list ? list->listValue() : NBTView<std::span<const JavaNBT>>();
  if (!ticks) throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.tickData");
  for (const JavaNBT& tick : *ticks) {
    const JavaNBTCompound* compound = tick.compoundValue();
    // One bad entry fails the whole record. Skipping it would leave out a position that has a
    // tick, and the caller would take that position as free.
    if (compound == nullptr) throwWorldFault(WorldFault::tickData);
    std::int64_t xyz[3];
    const char* keys[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      const JavaNBT* value = compound->find(keys[i]);
      const auto integer = value ? value->integerValue() : std::nullopt;
      if (!integer) throwWorldFault(WorldFault::tickData);
      xyz[i] = *integer;
    }
    positions.insert({xyz[0], xyz[1], xyz[2]});
  }
}

// The underscore matters: "oak_door" matches, "oak_trapdoor" does not, since a trapdoor has no
// second half.
bool isDoorState(const BlockID& state) { return state.name().ends_with("_door"); }

// The Java state a door state stands for, when the map places it back exactly.
std::optional<std::string> placeableDoor(const BedrockStateMap& map, const BlockID& state) {
  auto java = previewStateFromBedrock(map, state.raw(), false);
  if (!java || !pairedEntry(map, *java, state.raw(), false)) return std::nullopt;
  return java;
}

}  // namespace

std::unordered_set<V3i> protectedPositions(BedrockLevelDB& db, std::string_view prefix,
                                           const std::unordered_set<V3i>& excused) {
  std::unordered_set<V3i> positions;
  const std::string key(prefix);
  if (const auto entities = db.get(key + static_cast<char>(BedrockChunkTag::blockEntities))) {
    positions = blockEntityPositions(*entities);
  }
  // Excused positions are erased before the ticks are added, so a position in excused is still
  // returned when a tick is scheduled there.
  for (const V3i& position : excused) positions.erase(position);
  addTicks(db.get(key + static_cast<char>(BedrockChunkTag::pendingTicks)), positions);
  addTicks(db.get(key + static_cast<char>(BedrockChunkTag::randomTicks)), positions);
  return positions;
}

std::vector<BedrockUndoCell> checkDoorCells(const std::vector<BedrockUndoCell>& doors,
                                            const BedrockStateMap& map) {
  // The pointers refer into doors, which stays unchanged for the whole call. A second cell at one
  // position is refused because a partner lookup could then find either of two states.
  std::unordered_map<V3i, const BedrockUndoCell*> byPosition;
  for (const BedrockUndoCell& cell : doors) {
    if (!byPosition.emplace(cell.p, &cell).second) throwWorldFault(WorldFault::duplicateCell);
  }
  std::vector<BedrockUndoCell> work;
  std::unordered_set<V3i> taken;
  for (const BedrockUndoCell& cell : doors) {
    if (cell.changes()) {
      work.push_back(cell);
      taken.insert(cell.p);
    }
  }
  // The loop goes by index because work grows while it runs, and added partners get the same
  // checks. Example: the lower half at y 64 becomes air and the upper at y 65 is unchanged. The
  // before pass pairs them and adds the upper half; its own after pass then finds air at y 64 and
  // throws.
  for (std::size_t i = 0; i < work.size(); ++i) {
    for (const bool after : {false, true}) {
      const BedrockUndoCell c = work[i];
      const BlockID& state = after ? c.after : c.before;
      if (!isDoorState(state)) continue;
      const auto java = placeableDoor(map, state);
      if (!java) {
        throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.protectedTarget",
                                                      {std::string(state.raw())});
      }
      const bool lower = blockStateValue("half", *java) == std::optional<std::string_view>("lower");
      const V3i partnerPosition{c.p.x, c.p.y + (lower ? 1 : -1), c.p.z};
      const auto incomplete = [&] {
        return MinecraftNBTError::unsupportedLocalized("worldError.state.incomplete",
                                                       {c.p.x, c.p.y, c.p.z});
      };
      // The partner is looked up in doors only, so the caller has to pass unchanged neighbouring
      // halves too, or a complete door counts as incomplete.
      const auto found = byPosition.find(partnerPosition);
      if (found == byPosition.end()) throw incomplete();
      const BlockID& partnerState = after ? found->second->after : found->second->before;
      if (partnerState.name() != state.name()) throw incomplete();
      const auto partnerJava = placeableDoor(map, partnerState);
      if (!partnerJava || !mergeDoorHalves(*java, *partnerJava)) throw incomplete();
      // The taken set lets a position into work once. Without it two halves would keep adding each
      // other and the loop would not end.
      if (taken.insert(partnerPosition).second) work.push_back(*found->second);
    }
  }
  return work;
}

std::map<BedrockColumnKey, std::vector<BedrockUndoCell>> cellsByChunk(
    const std::vector<BedrockUndoCell>& cells) {
  std::map<BedrockColumnKey, std::vector<BedrockUndoCell>> columns;
  for (const BedrockUndoCell& cell : cells) {
    // The shift rounds down for negative coordinates: x = -1 gives column -1, where a division by
    // 16 would give 0.
    columns[{static_cast<std::int32_t>(cell.p.x >> 4), static_cast<std::int32_t>(cell.p.z >> 4)}]
        .push_back(cell);
  }
  return columns;
}

void refuseDamagedColumn(const std::set<BedrockColumnKey>& damaged, const BedrockColumnKey& column) {
  if (damaged.contains(column)) throw MinecraftWorldError::unreadableChunk(column.first, column.second);
}

}  // namespace Tessaria
