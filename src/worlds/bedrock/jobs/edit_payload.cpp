/*
 * Turns the cells of an edit into one JSON request for a script and one encoded structure for each
 * part of the edit. Each part is gathered into tables indexed by a cell's place in the part's box;
 * the structure and the JSON are both built from them, so their indices agree. Changed cells are
 * written to the structure, while unchanged ones only add an expected state. Checks on blocks
 * around the edit are added part by part. The partition refers to cells by input position, so the
 * cells are put into part order only as the last step, when they become the undo records.
 */
#include "worlds/bedrock/jobs/edit_payload.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "bedrock/bedrock_connection_tables.hpp"
#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/pistons.hpp"
#include "core/cell_map.hpp"
#include "core/random_uuid.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/cancellation.hpp"
#include "worlds/bedrock/bedrock_player.hpp"
#include "worlds/bedrock/capture/live_terrain.hpp"
#include "worlds/bedrock/jobs/edit_block_entities.hpp"
#include "worlds/bedrock/jobs/edit_partition.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using json = nlohmann::json;

constexpr std::string_view air = "minecraft:air";

// A free function around the member, so that it can be passed to count_if.
bool changes(const BedrockUndoCell& cell) { return cell.changes(); }

// "fire[age=N]" and "redstone_wire[redstone_signal=N]" for N 0 to 15, and the plain chorus plant.
bool isLegacyConnectionState(std::string_view state) {
  if (state == "minecraft:chorus_plant") return true;
  for (const std::string_view prefix : {std::string_view("minecraft:fire[age="),
                                        std::string_view("minecraft:redstone_wire[redstone_signal=")}) {
    if (!state.starts_with(prefix) || !state.ends_with("]")) continue;
    // The prefix ends in "=", so the closing bracket lies beyond it and the length cannot wrap
    // below zero.
    const std::string_view digits = state.substr(prefix.size(), state.size() - prefix.size() - 1);
    // At most two digits also keeps stoi from overflowing.
    if (digits.empty() || digits.size() > 2) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // Only the plain spelling counts: "7" passes, "07" does not.
    if (digits.size() == 2 && digits[0] == '0') return false;
    return std::stoi(std::string(digits)) <= 15;
  }
  return false;
}

bool isConnectionBlock(std::string_view name) {
  return name == "minecraft:chorus_plant" || name == "minecraft:fire" || name == "minecraft:redstone_wire";
}

json xyz(const V3i& p) { return {{"x", p.x}, {"y", p.y}, {"z", p.z}}; }
json triple(const V3i& p) { return json::array({p.x, p.y, p.z}); }

// Block states are interned: one state's text is always at one address, which the tables of a
// part look states up by.
using StateKey = const std::string*;

std::int32_t paletteIndex(const BlockID& state, std::unordered_map<StateKey, std::int32_t>& cache,
                          std::vector<JavaNBT>& palette) {
  // One look-up both finds and reserves the entry; the 0 is a placeholder until the real index is
  // known. Blocks and fluids share one palette, so a state used in both has one index.
  const auto [found, added] = cache.try_emplace(&state.raw(), 0);
  if (added) {
    found->second = static_cast<std::int32_t>(palette.size());
    palette.push_back(JavaNBT::ofCompound(bedrockBlockStateCompound(state.raw())));
  }
  return found->second;
}

// Water is part of the key: the same block with and without fluid needs two entries.
std::size_t expectedIndex(const BlockID& state, bool water,
                          std::map<std::pair<StateKey, bool>, std::size_t>& cache, json& expected) {
  const auto [found, added] = cache.try_emplace(std::make_pair(&state.raw(), water), 0);
  if (added) {
    expected.push_back(
        {{"type", state.name()}, {"states", stateJSONSample(state)}, {"water", water}});
    // Taken from the array, not from the cache's size, because the array may also hold the live
    // terrain entry, which the cache does not know.
    found->second = expected.size() - 1;
  }
  return found->second;
}

const std::vector<std::string>& frameSupportTypes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    // Without a state map the list stays empty. It is built once, on first use, and sorted so that
    // it does not depend on the map's order.
    if (const BedrockStateMap* map = BedrockStateMap::shared()) {
      for (const auto& [name, variants] : map->variants) {
        if (isFrameSupportBlock(name)) out.push_back(name);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return names;
}

// A part's box: its lowest corner and its size.
struct PartBox {
  V3i lo;
  V3i size;
};

PartBox partBox(const std::vector<BedrockUndoCell>& cells, const std::vector<std::size_t>& part) {
  // Needs a non-empty part, which the partition guarantees.
  V3i lo = cells[part.front()].p;
  V3i hi = lo;
  for (const std::size_t i : part) {
    const BedrockUndoCell& cell = cells[i];
    lo = {std::min(lo.x, cell.p.x), std::min(lo.y, cell.p.y), std::min(lo.z, cell.p.z)};
    hi = {std::max(hi.x, cell.p.x), std::max(hi.y, cell.p.y), std::max(hi.z, cell.p.z)};
  }
  // Both corners are inside the box, hence the + 1: x 163 to 164 is a size of 2.
  return {lo, {hi.x - lo.x + 1, hi.y - lo.y + 1, hi.z - lo.z + 1}};
}

// What a part's cells add up to: the structure's block and fluid indices, palette and block
// data, and the script's expected states, signs, pistons and chests by cell index.
struct PartTables {
  // In a Bedrock structure, index -1 leaves the world's block as it is. Positions of the box that
  // belong to no cell, and cells that do not change, keep this value.
  explicit PartTables(std::size_t volume) : blocks(volume, -1), fluids(volume, -1) {}
  std::vector<std::int32_t> blocks;
  std::vector<std::int32_t> fluids;
  std::unordered_map<StateKey, std::int32_t> paletteCache;
  std::vector<JavaNBT> palette;
  JavaNBTCompound positionData;
  // The new states whose blocks carry no block data of their own (without a crafter mask).
  std::unordered_set<StateKey> withoutBlockData;
  // The key pairs a state with whether the cell held fluid; the value is a position in `expected`.
  std::map<std::pair<StateKey, bool>, std::size_t> expectedCache;
  json expected = json::array();
  // Position in `expected` of the one entry shared by all changed live terrain cells, unset until
  // the first of them.
  std::optional<std::size_t> liveEntry;
  json signs = json::object();
  json pistons = json::object();
  json chests = json::object();
  // (cell index, expected entry), sorted into runs at the end.
  std::vector<std::pair<std::size_t, std::size_t>> entries;
};

// The chest the cell places or removes, with the offset to its partner.
json chestObject(const BedrockUndoCell& cell, const std::string& beforeName) {
  // The old block comes first: where one chest replaces another, the old one is described and
  // "removing" is true.
  const bool removing = doubleChestBlocks().contains(beforeName);
  const BlockID& chest = removing ? cell.before : cell.after;
  if (!doubleChestBlocks().contains(chest.name())) throwWorldFault(WorldFault::cellData);
  // Asked for the left half whichever half the cell is, so dx and dz are the same for both cells
  // of a pair; "half" tells them apart.
  const auto offset = chestPartnerOffset(blockStateValue("minecraft:cardinal_direction", chest.raw()),
                                         BedrockChestHalf::left);
  if (!offset) throwWorldFault(WorldFault::cellData);
  return {{"type", chest.name()},
          {"dx", offset->x},
          {"dz", offset->z},
          {"half", std::string(rawValue(*cell.chestHalf))},
          {"removing", removing}};
}

JavaNBTCompound noteBlockEntity(const BedrockUndoCell& cell) {
  // The note must be set; the caller tests it. Coordinates are those of the world, not of the
  // part's box.
  JavaNBTCompound note;
  note.set("id", JavaNBT::ofString("Music"));
  note.set("note", JavaNBT::ofByte(*cell.note));
  note.set("isMovable", JavaNBT::ofByte(1));
  note.set("x", JavaNBT::ofInt(static_cast<std::int32_t>(cell.p.x)));
  note.set("y", JavaNBT::ofInt(static_cast<std::int32_t>(cell.p.y)));
  note.set("z", JavaNBT::ofInt(static_cast<std::int32_t>(cell.p.z)));
  return note;
}

// The new block, fluid and block data of a changed cell.
void writeChangedCell(PartTables& tables, const BedrockUndoCell& cell, std::size_t i) {
  tables.blocks[i] = paletteIndex(cell.after, tables.paletteCache, tables.palette);
  // Fluid on either side needs an index. Where water is removed, the new fluid is air and gets
  // air's palette index; -1 would leave the water standing. With air on both sides the layer stays
  // at -1.
  if (cell.fluidAfter.raw() != air || cell.fluidBefore.raw() != air) {
    tables.fluids[i] = paletteIndex(cell.fluidAfter, tables.paletteCache, tables.palette);
  }
  // A block's data depends on its cell only once its state carries any: a state without it
  // (and a cell without a crafter mask, which only a crafter may have) is not asked again.
  std::optional<JavaNBTCompound> data;
  if (cell.crafterMask || !tables.withoutBlockData.contains(&cell.after.raw())) {
    data = editBlockEntityCompound(cell);
    // An empty answer is remembered only for cells without a crafter mask, as the answer for a
    // masked cell says nothing about its state in general.
    if (!data && !cell.crafterMask) tables.withoutBlockData.insert(&cell.after.raw());
  }
  // The note is used only where the cell has no other block data, so it never replaces any.
  if (!data && cell.note) data = noteBlockEntity(cell);
  if (data) {
    JavaNBTCompound holder;
    holder.set("block_entity_data", JavaNBT::ofCompound(std::move(*data)));
    // Structures key block data by the block's index in the box, written as decimal text.
    tables.positionData.set(std::to_string(i), JavaNBT::ofCompound(std::move(holder)));
  }
}

void addPartCell(PartTables& tables, const BedrockUndoCell& cell, std::size_t i) {
  // Most cells have none of these, and are spared the key and name strings.
  if (cell.pistonExtended == true || cell.chestHalf || cell.expectedSign) {
    const std::string key = std::to_string(i);
    const std::string beforeName = cell.before.name();
    // Lists only cells that held a piston before the edit. One that the edit itself places is not
    // in the world yet, so it gets no entry here.
    if (cell.pistonExtended == true &&
        (beforeName == "minecraft:piston" || beforeName == "minecraft:sticky_piston")) {
      tables.pistons[key] = true;
    }
    if (cell.chestHalf) tables.chests[key] = chestObject(cell, beforeName);
    if (cell.expectedSign) {
      const BedrockSign& sign = *cell.expectedSign;
      tables.signs[key] = {{"waxed", sign.waxed},
                           {"text", json::array({sign.front.text, sign.back.text})},
                           {"colors", json::array({sign.front.color, sign.back.color})}};
    }
  }
  // An unchanged cell skips the structure but still gets an expected entry below, so the script
  // knows what should be there.
  const bool changed = changes(cell);
  if (changed) writeChangedCell(tables, cell, i);
  std::size_t entry = 0;
  // A changed live terrain cell is not tied to its recorded old state; all such cells point to one
  // shared marker. An unchanged one still expects its exact state.
  if (changed && cell.liveTerrainPart) {
    if (!tables.liveEntry) {
      tables.expected.push_back({{"liveTerrain", true}});
      tables.liveEntry = tables.expected.size() - 1;
    }
    entry = *tables.liveEntry;
  } else {
    entry = expectedIndex(cell.before, cell.fluidBefore.raw() != air, tables.expectedCache,
                          tables.expected);
  }
  tables.entries.emplace_back(i, entry);
}

// The (start, count, entry) runs of consecutive cell indices expecting the same entry.
json expectedRuns(std::vector<std::pair<std::size_t, std::size_t>>& entries, std::size_t volume) {
  // A part's cells lie at distinct indices of its box: put in order through a table of the box
  // rather than sorted, unless one index comes twice.
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  // An entry number can never reach the largest size_t, which is therefore free to mean an unused
  // index.
  std::vector<std::size_t> byIndex(volume, none);
  const bool distinct = std::all_of(entries.begin(), entries.end(), [&](const auto& entry) {
    // Stores the new value and tests the old one in a single step. A repeated index stops the pass
    // with the table half filled, but `entries` is still untouched and can be sorted instead.
    return std::exchange(byIndex[entry.first], entry.second) == none;
  });
  if (distinct) {
    entries.clear();
    for (std::size_t i = 0; i < volume; ++i) {
      if (byIndex[i] != none) entries.emplace_back(i, byIndex[i]);
    }
  } else {
    std::sort(entries.begin(), entries.end());
  }
  json runs = json::array();
  std::size_t start = 0, count = 0, current = 0;
  for (const auto& [i, e] : entries) {
    // A run grows only while the index follows on and the entry stays the same. The pairs (0,0),
    // (1,0), (2,1), (5,1) give the runs [0,2,0], [2,1,1] and [5,1,1].
    if (count > 0 && i == start + count && e == current) {
      ++count;
      continue;
    }
    if (count > 0) runs.push_back(json::array({start, count, current}));
    start = i;
    count = 1;
    current = e;
  }
  // The loop writes a run only when the next one starts, so the last is still pending. With no
  // entries the count is 0 and the list stays empty.
  if (count > 0) runs.push_back(json::array({start, count, current}));
  return runs;
}

JavaNBT intList(const V3i& v) {
  return JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(static_cast<std::int32_t>(v.x)),
                                        JavaNBT::ofInt(static_cast<std::int32_t>(v.y)),
                                        JavaNBT::ofInt(static_cast<std::int32_t>(v.z))});
}

// The part's structure file.
JavaNBTCompound structureRoot(const PartBox& box, PartTables& tables) {
  // Moves the palette and block data out of the tables, so it can be called once for each part.
  JavaNBTCompound defaults;
  defaults.set("block_palette", JavaNBT::ofList(NBTTag::compound, std::move(tables.palette)));
  defaults.set("block_position_data", JavaNBT::ofCompound(std::move(tables.positionData)));
  JavaNBTCompound paletteCompound;
  paletteCompound.set("default", JavaNBT::ofCompound(std::move(defaults)));
  JavaNBTCompound structure;
  // Two layers of equal length: the blocks first, then the fluids that share their cells. Both
  // point into the one default palette.
  structure.set("block_indices", JavaNBT::ofList(NBTTag::intArray, {JavaNBT::ofIntArray(tables.blocks),
                                                                   JavaNBT::ofIntArray(tables.fluids)}));
  structure.set("entities", JavaNBT::ofList(NBTTag::compound, {}));
  structure.set("palette", JavaNBT::ofCompound(std::move(paletteCompound)));
  JavaNBTCompound root;
  root.set("format_version", JavaNBT::ofInt(2));
  root.set("size", intList(box.size));
  root.set("structure_world_origin", intList(box.lo));
  root.set("structure", JavaNBT::ofCompound(std::move(structure)));
  return root;
}

// The sample states of the connection blocks the edit reads or writes; a state the world's
// engine would change is refused.
json connectionSamples(const std::vector<BedrockUndoCell>& cells, std::int32_t engine) {
  json samples = json::object();
  std::unordered_set<StateKey> seen;
  const BedrockUndoCell* previous = nullptr;
  for (const BedrockUndoCell& cell : cells) {
    // Neighbouring cells mostly hold the states of the cell before them.
    if (previous != nullptr && cell.before == previous->before && cell.after == previous->after) {
      continue;
    }
    previous = &cell;
    for (const BlockID* state : {&cell.before, &cell.after}) {
      if (!seen.insert(&state->raw()).second) continue;
      const std::string name = state->name();
      if (!isConnectionBlock(name)) continue;
      // Below engine 60 only the short legacy forms are accepted; from 60 on, the table of known
      // connection states decides.
      const bool accepted =
          engine < 60 ? isLegacyConnectionState(state->raw()) : isKnownConnectionState(state->raw());
      if (!accepted) throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.stateChanged", {name});
      // One sample for each block name is enough, so the first state met is kept. Later states of
      // that name are still checked above.
      if (!samples.contains(name)) samples[name] = stateJSONSample(*state);
    }
  }
  return samples;
}

std::string lowercaseUUID() {
  std::string id = randomUUIDString();
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

// The positions of a list of cells (of the changing ones only, when asked), gathered on the first
// question: most edits place no frame, sticky piston or campfire and ask none.
class CellPositions {
 public:
  CellPositions(const std::vector<BedrockUndoCell>& cells, bool changingOnly)
      : cells_(cells), changingOnly_(changingOnly) {}
  bool contains(const V3i& p) {
    // A flag rather than a test for an empty set: when only changing cells are wanted, the set may
    // be empty after gathering too.
    if (!gathered_) {
      positions_.reserve(cells_.size());
      for (const BedrockUndoCell& cell : cells_) {
        if (!changingOnly_ || changes(cell)) positions_.insert(cell.p);
      }
      gathered_ = true;
    }
    return positions_.contains(p);
  }

 private:
  const std::vector<BedrockUndoCell>& cells_;
  bool changingOnly_;
  bool gathered_ = false;
  CellSet positions_;
};

// The cells next to a part the script checks: frames' neighbours and supports and the cells a
// sticky piston pulls from.
struct PartChecks {
  json frameNeighbors = json::array();
  json frameSupports = json::array();
  json stickyClearance = json::array();
};

void addCellChecks(PartChecks& checks, const BedrockUndoCell& cell, CellPositions& positions,
                   std::pair<int, int> subchunks) {
  // Lists changed cells whose new block cannot hold a frame, as a frame next to them may lose its
  // support. A cell that was air before is left out, unless it is live terrain, where the recorded
  // air may be out of date.
  if (changes(cell) && !(cell.before.raw() == air && !cell.liveTerrainPart) &&
      !isFrameSupportBlock(cell.after.name())) {
    checks.frameNeighbors.push_back(triple(cell.p));
  }
  if (const auto offset = frameFacingDirection(cell.after.raw());
      offset && (cell.after.name() == "minecraft:frame" || cell.after.name() == "minecraft:glow_frame")) {
    const V3i support{cell.p.x + offset->x, cell.p.y + offset->y, cell.p.z + offset->z};
    // A support inside the edit was already checked by linkFrames, against the block the edit
    // leaves there. Only those outside are left for the script.
    if (!positions.contains(support)) checks.frameSupports.push_back(xyz(support));
  }
  if (cell.pistonExtended != true) return;
  // Takes the new piston if the edit places a sticky one, else the old one, so that both placing
  // and removing are covered.
  const BlockID& piston = cell.after.name() == "minecraft:sticky_piston" ? cell.after : cell.before;
  if (piston.name() != "minecraft:sticky_piston") return;
  if (const auto pair = BedrockPistonPair::fromBlock(piston.raw())) {
    // Two steps from the base: for a piston at y 64 facing up, the arm is at 65 and the cell it
    // pulls from at 66.
    const V3i clear{cell.p.x + 2 * pair->offset.x, cell.p.y + 2 * pair->offset.y,
                    cell.p.z + 2 * pair->offset.z};
    // The shift rounds down for negative heights too: y -1 gives section -1, where a division by
    // 16 would give 0. Cells above or below the dimension's sections are not asked for, and both
    // limits of the range are included.
    const std::int64_t section = clear.y >> 4;
    if (section >= subchunks.first && section <= subchunks.second && !positions.contains(clear)) {
      checks.stickyClearance.push_back(xyz(clear));
    }
  }
}

// Empty lists leave their key out of the object. The list of supporting blocks is sent only when
// there is a support to compare with it.
void addPartChecks(json& object, PartChecks& checks) {
  if (!checks.frameNeighbors.empty()) object["frameNeighbors"] = std::move(checks.frameNeighbors);
  if (!checks.frameSupports.empty()) {
    object["frameSupports"] = std::move(checks.frameSupports);
    object["frameSupportTypes"] = frameSupportTypes();
  }
  if (!checks.stickyClearance.empty()) object["stickyClearance"] = std::move(checks.stickyClearance);
}

// The frames the edit removes and the campfires' supports it leaves in place.
void addRemovedFramesAndCampfires(json& root, const std::vector<BedrockUndoCell>& cells) {
  json removedFrames = json::array();
  CellPositions changed(cells, true);
  for (const BedrockUndoCell& cell : cells) {
    const std::string name = cell.before.name();
    if (name == "minecraft:frame" || name == "minecraft:glow_frame") {
      removedFrames.push_back(triple(cell.p));
    }
  }
  json campfires = json::array();
  for (const BedrockUndoCell& cell : cells) {
    if (!cell.campfireSignal) continue;
    const V3i below{cell.p.x, cell.p.y - 1, cell.p.z};
    // Only supports the edit does not change are listed. A cell that is in the edit but stays the
    // same counts as left in place, which is why `changed` holds the changing cells alone.
    if (!changed.contains(below)) {
      campfires.push_back({{"x", below.x}, {"y", below.y}, {"z", below.z}, {"hay", *cell.campfireSignal}});
    }
  }
  if (!removedFrames.empty()) root["removedFrames"] = std::move(removedFrames);
  if (!campfires.empty()) root["campfireSupports"] = std::move(campfires);
}

// The cells part by part. An edit within one tile keeps its order, and its cells are not moved.
std::vector<BedrockUndoCell> inPartOrder(std::vector<BedrockUndoCell> cells,
                                         const std::vector<std::vector<std::size_t>>& partition) {
  std::size_t next = 0;
  const bool kept = std::all_of(partition.begin(), partition.end(), [&](const std::vector<std::size_t>& part) {
    // The counter runs on across the parts, so this holds only if all indices read one after the
    // other are 0, 1, 2 and so on.
    return std::all_of(part.begin(), part.end(), [&](std::size_t i) { return i == next++; });
  });
  if (kept) return cells;
  std::vector<BedrockUndoCell> ordered;
  ordered.reserve(cells.size());
  for (const std::vector<std::size_t>& part : partition) {
    // Each index occurs once in the partition, so no cell is moved from twice. The parts {0, 2}
    // and {1} give the order 0, 2, 1.
    for (const std::size_t i : part) ordered.push_back(std::move(cells[i]));
  }
  return ordered;
}

}  // namespace

// The escapes change only the text: a parser reads back the same strings. A string that is not
// valid UTF-8 makes dump throw.
std::string scriptSafeJSON(const json& value) {
  // Every character outside ASCII as \uXXXX (U+2028 and U+2029 among them), and "<" as \u003c
  // so that no "</script" or "<!--" can appear; "<" occurs in the text only inside strings.
  const std::string ascii = value.dump(-1, ' ', true);
  std::string out;
  out.reserve(ascii.size());
  for (const char c : ascii) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

json stateJSONSample(const BlockID& state) {
  const JavaNBTCompound compound = bedrockBlockStateCompound(state.raw());
  json states = json::object();
  const JavaNBT* found = compound.find("states");
  const JavaNBTCompound* values = found ? found->compoundValue() : nullptr;
  // A block without a states compound gives an empty object rather than an error.
  if (values == nullptr) return states;
  for (const JavaNBTCompound::Entry& entry : *values) {
    const std::string key(entry.name);
    if (const auto text = entry.value.stringValue()) {
      states[key] = std::string(*text);
    } else if (const auto integer = entry.value.intValue()) {
      states[key] = *integer;
    } else if (const auto byte = entry.value.byteValue()) {
      // Bytes stand for true and false in Bedrock states, integers for numbers: byte 1 becomes
      // true, while integer 1 stays 1. Other tag types are refused.
      states[key] = *byte != 0;
    } else {
      throwWorldFault(WorldFault::cellData);
    }
  }
  return states;
}

BedrockEncodedPart encodeEditPart(const std::vector<BedrockUndoCell>& cells,
                                  const std::vector<std::size_t>& indices) {
  const PartBox box = partBox(cells, indices);
  const V3i& lo = box.lo;
  const V3i& size = box.size;
  // A part from partitionEditCells is at most 64 × 256 × 64, or 1,048,576 positions, so the tables
  // stay bounded even when a few cells lie far apart.
  PartTables tables(static_cast<std::size_t>(size.x * size.y * size.z));
  tables.entries.reserve(indices.size());
  for (const std::size_t index : indices) {
    const BedrockUndoCell& cell = cells[index];
    // The order of Bedrock structures: z runs fastest, then y, then x. In a box of size (2, 3, 4),
    // the cell at offset (1, 2, 3) gets (1 * 3 + 2) * 4 + 3 = 23, the last of 24.
    const auto i = static_cast<std::size_t>(((cell.p.x - lo.x) * size.y + (cell.p.y - lo.y)) * size.z +
                                            (cell.p.z - lo.z));
    addPartCell(tables, cell, i);
  }
  json runs = expectedRuns(tables.entries, tables.blocks.size());

  BedrockEncodedPart part;
  part.structure = NBTWriter::encodeRoot(structureRoot(box, tables), true);
  // The third number of each run is a position in "expected", so that array must be sent in the
  // order it was filled.
  part.object = {{"size", triple(size)}, {"origin", triple(lo)}, {"runs", std::move(runs)},
                 {"expected", std::move(tables.expected)}, {"signs", std::move(tables.signs)}};
  if (!tables.pistons.empty()) part.object["extendedPistons"] = std::move(tables.pistons);
  if (!tables.chests.empty()) part.object["chests"] = std::move(tables.chests);
  return part;
}

BedrockCapturedEdit buildEditPayload(std::vector<BedrockUndoCell> cells, const V3i& origin,
                                     const std::string& worldID,
                                     const std::optional<std::filesystem::path>& previewDirectory,
                                     const std::string& dimension, std::int32_t engine) {
  if (cells.empty()) throwWorldFault(WorldFault::noCells);
  // Comes before the costly work, so an edit with a refused connection state fails early.
  json samples = connectionSamples(cells, engine);

  BedrockCapturedEdit edit;
  edit.id = lowercaseUUID();
  // Keeps a reference to `cells`, so it must not be asked after they are moved at the end. It
  // covers unchanged cells too, as those are also checked within the edit.
  CellPositions positions(cells, false);
  const auto subchunks = bedrockSubchunkRange(dimension);

  json parts = json::array();
  bool anyLive = false;
  const std::vector<std::vector<std::size_t>> partition = partitionEditCells(cells, origin);
  for (const std::vector<std::size_t>& part : partition) {
    checkCancellation();
    BedrockEncodedPart encoded = encodeEditPart(cells, part);
    // The size before this part is added is the index it will have.
    const auto partIndex = static_cast<std::int64_t>(parts.size());
    PartChecks checks;
    for (const std::size_t i : part) {
      BedrockUndoCell& cell = cells[i];
      if (cell.liveTerrainPart) {
        // Whatever number the cell came with is replaced by the part it really landed in. The
        // encoding above tests only whether one is set, so the later change does not affect it.
        cell.liveTerrainPart = partIndex;
        anyLive = true;
      }
      addCellChecks(checks, cell, positions, subchunks);
    }
    addPartChecks(encoded.object, checks);
    edit.structures.push_back(std::move(encoded.structure));
    parts.push_back(std::move(encoded.object));
  }

  // A single part becomes the root itself, with its keys at the top level; several are put under
  // "parts". The shared keys below go on the root in both cases.
  json root = parts.size() == 1 ? std::move(parts[0]) : json{{"parts", std::move(parts)}};
  root["id"] = edit.id;
  root["dimension"] = dimension == "minecraft:the_nether" ? std::string("minecraft:nether") : dimension;
  root["packTemplates"] = true;
  if (anyLive) {
    root["liveTerrainTypes"] =
        std::vector<std::string>(bedrockLiveTerrainTypes().begin(), bedrockLiveTerrainTypes().end());
  }
  // Reads the cells, so it has to run before they are moved into part order.
  addRemovedFramesAndCampfires(root, cells);
  if (!samples.empty()) root["paletteSamples"] = std::move(samples);

  edit.request = scriptSafeJSON(root);
  edit.worldID = worldID;
  edit.engine = engine;
  edit.previewDirectory = previewDirectory;
  // Counted before the next line moves the cells away. Cells that are only checked are not part of
  // the count.
  edit.count = static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), changes));
  // Undo records follow the order of the parts, so the cells of one structure lie side by side.
  edit.undoCells = inPartOrder(std::move(cells), partition);
  return edit;
}

}  // namespace Tessaria
