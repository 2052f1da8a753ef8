/*
 * Works out how fences, bars and walls join their neighbours and writes the missing connection
 * properties into block state text. A state's block name selects a table entry, its properties
 * select a numeric mask in that entry, and bits of the mask answer for one direction. Fences also
 * need a kind from the source block, which shifts the direction bit before the test; bars use the
 * bit as it is. Walls read one mask per side plus the mask of the cell above, which settles side
 * height and the centre post. The grid overloads wrap their blocks in a NeighbourStates and pass
 * it to the overload that does the work.
 */
#include "java/connections.hpp"

#include <array>

#include "java/orientation_names.hpp"

namespace Tessaria {

using JavaNeighbourRules::horizontalDirections;

namespace {

// The entry of a state's block in a table keyed by namespaced block names; the name is built only
// when the state leaves its namespace implied.
template <class Map>
auto findBlock(const Map& map, std::string_view state) {
  // The canonical name may be a view into this buffer, so it has to live until the lookup is done.
  // The returned iterator refers to the map alone and stays usable after the buffer is gone.
  std::string storage;
  return map.find(canonicalBlockNameView(state, storage));
}

// The bit of a direction in the fence and bars masks (south 1, west 2, north 4, east 8); 0 for
// any other text.
std::uint64_t directionBit(std::string_view direction) {
  if (direction == "north") return 4;
  if (direction == "east") return 8;
  if (direction == "south") return 1;
  if (direction == "west") return 2;
  return 0;
}

// The mask of a neighbour's entry for the neighbour's state; none when the state carries a
// property or value that the entry does not list, or the combination has no mask.
std::optional<std::int64_t> connectionMask(const MinecraftFenceConnections::Entry& entry,
                                           std::string_view neighbourState) {
  const BlockStateProperties properties = parseBlockStateProperties(neighbourState);
  for (const auto& [key, value] : properties) {
    const auto allowed = entry.properties.find(std::string_view(key));
    // One unlisted property rejects the whole state instead of being ignored, so the result is no
    // mask at all.
    if (allowed == entry.properties.end()) return std::nullopt;
    bool listed = false;
    for (const std::string& candidate : allowed->second) {
      if (candidate == value) {
        listed = true;
        break;
      }
    }
    if (!listed) return std::nullopt;
  }
  // The key follows the order of entry.keys, not the order in the state text. With keys east and
  // north, a default of false for east and a state that gives only north=true, it becomes
  // "east=false,north=true". A key with neither an own value nor a default keeps its "key=" part
  // with nothing after it.
  std::string maskKey;
  for (std::size_t i = 0; i < entry.keys.size(); ++i) {
    const std::string& key = entry.keys[i];
    if (i > 0) maskKey += ',';
    maskKey += key;
    maskKey += '=';
    if (const auto own = properties.find(key); own != properties.end()) {
      maskKey += own->second;
    } else if (const auto fallback = entry.defaults.find(key); fallback != entry.defaults.end()) {
      maskKey += fallback->second;
    }
  }
  const auto mask = entry.masks.find(std::string_view(maskKey));
  if (mask == entry.masks.end()) return std::nullopt;
  return mask->second;
}

// The direction bit moved by a fence kind: left for 0 to 63, right for -63 to -1, nothing beyond.
std::uint64_t shiftedBit(std::uint64_t bit, std::int64_t kind) {
  // The bounds matter because shifting a 64-bit value by 64 or more is undefined in C++. North is
  // 4, so kind 4 gives 64 and kind -2 gives 1; kind -3 pushes the bit out and gives 0, which
  // matches no mask.
  if (kind >= 0) return kind < 64 ? bit << kind : 0;
  return kind > -64 ? bit >> -kind : 0;
}

bool isWallSideValue(std::string_view value) {
  return value == "none" || value == "low" || value == "tall";
}

bool hasBit(std::int64_t mask, int bit) {
  // The cast makes the shift work on plain bits even for a negative mask. The bit number must lie
  // within 0 to 63.
  return ((static_cast<std::uint64_t>(mask) >> bit) & 1U) != 0;
}

// The mask of a neighbour's entry in a fence or bars table, for the neighbour's state.
template <class Table>
std::optional<std::int64_t> neighbourMask(std::string_view neighbourState,
                                          const std::optional<Table>& table) {
  // No table, no entry for the block and a state the entry does not accept all end as an empty
  // result, which the connect tests treat as not joined.
  if (!table) return std::nullopt;
  const auto entry = findBlock(table->blocks, neighbourState);
  if (entry == table->blocks.end()) return std::nullopt;
  return connectionMask(entry->second, neighbourState);
}

// The kind of a fence-like source block: a shift count into the mask bits.
std::optional<std::int64_t> fenceSourceKind(
    std::string_view sourceState, const std::optional<MinecraftFenceConnections::Table>& table) {
  if (!table) return std::nullopt;
  const auto kind = findBlock(table->sourceKinds, sourceState);
  if (kind == table->sourceKinds.end()) return std::nullopt;
  return kind->second;
}

// Joined when the shifted direction bit is set in the neighbour's mask. For west, bit 2, and a
// source of kind 4, the tested bit is 2 << 4 = 32, so a mask of 32 joins and a mask of 2 does not.
bool fenceMaskConnects(std::optional<std::int64_t> kind, std::optional<std::int64_t> mask,
                       std::string_view direction) {
  const std::uint64_t bit = directionBit(direction);
  if (!kind || !mask || bit == 0) return false;
  return (static_cast<std::uint64_t>(*mask) & shiftedBit(bit, *kind)) != 0;
}

bool barsMaskConnects(std::optional<std::int64_t> mask, std::string_view direction) {
  const std::uint64_t bit = directionBit(direction);
  return mask && bit != 0 && (static_cast<std::uint64_t>(*mask) & bit) != 0;
}

}  // namespace

// The two states are not interchangeable: the source supplies only its kind and the neighbour only
// its mask. The direction points from the source towards the neighbour.
bool fenceConnects(std::string_view sourceState, std::string_view neighbourState,
                   std::string_view direction,
                   const std::optional<MinecraftFenceConnections::Table>& table) {
  return fenceMaskConnects(fenceSourceKind(sourceState, table),
                           fenceNeighbourMask(neighbourState, table), direction);
}

bool fenceConnects(std::string_view sourceState, std::string_view neighbourState,
                   std::string_view direction) {
  return fenceConnects(sourceState, neighbourState, direction,
                       BlockTable<MinecraftFenceConnections>::shared());
}

// An empty result differs from a mask of 0: the first means nothing matched in the table, the
// second a match that joins nowhere.
std::optional<std::int64_t> fenceNeighbourMask(
    std::string_view neighbourState, const std::optional<MinecraftFenceConnections::Table>& table) {
  return neighbourMask(neighbourState, table);
}

std::optional<std::int64_t> barsNeighbourMask(
    std::string_view neighbourState, const std::optional<MinecraftBarsConnections::Table>& table) {
  return neighbourMask(neighbourState, table);
}

bool barsConnects(std::string_view neighbourState, std::string_view direction,
                  const std::optional<MinecraftBarsConnections::Table>& table) {
  return barsMaskConnects(barsNeighbourMask(neighbourState, table), direction);
}

bool barsConnects(std::string_view neighbourState, std::string_view direction) {
  return barsConnects(neighbourState, direction, BlockTable<MinecraftBarsConnections>::shared());
}

// Takes the mask by cell from states, so the caller needs neither the neighbour's text nor a
// table.
bool barsConnects(const V3i& neighbourCell, std::string_view direction,
                  JavaNeighbourRules::NeighbourStates& states) {
  return barsMaskConnects(states.barsMask(neighbourCell), direction);
}

std::string connectedFenceState(std::string_view state, const V3i& position,
                                JavaNeighbourRules::NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  // Depends on the source block alone, so it is read once for all four sides.
  const std::optional<std::int64_t> kind = fenceSourceKind(state, states.tables().fenceTable());
  for (std::size_t d = 0; d < 4; ++d) {
    const std::string_view name = horizontalDirections[d].name;
    // A side already present in the text wins over the neighbours, whatever its value.
    if (properties.contains(name)) continue;
    const V3i neighbour = JavaNeighbourRules::neighbourCell(position, static_cast<std::int64_t>(d));
    // Without a kind the neighbour is not looked up, and each missing side becomes false.
    const bool joined = kind && fenceMaskConnects(kind, states.fenceMask(neighbour), name);
    properties.emplace(name, joined ? "true" : "false");
  }
  JavaNeighbourRules::addMissing(properties, "waterlogged", "false");
  return JavaNeighbourRules::resultText(state, properties);
}

std::string connectedFenceState(std::string_view state, const V3i& position, const BlockGrid& grid,
                                const std::optional<MinecraftFenceConnections::Table>& table) {
  // The table is passed by address, so it must stay alive as long as states, which here ends with
  // the call.
  JavaNeighbourRules::NeighbourStates states(grid.blocks, {.fence = &table});
  return connectedFenceState(state, position, states);
}

std::string connectedFenceState(std::string_view state, const V3i& position,
                                const BlockGrid& grid) {
  JavaNeighbourRules::NeighbourStates states(grid.blocks);
  return connectedFenceState(state, position, states);
}

// True when "up" is missing or a side is missing or holds something other than none, low or tall,
// such as the plain true or false. The value of "up" itself is not checked.
bool wallSidesNeedUpgrade(const BlockStateProperties& properties) {
  if (!properties.contains("up")) return true;
  for (const auto& direction : horizontalDirections) {
    const auto side = properties.find(direction.name);
    if (side == properties.end() || !isWallSideValue(side->second)) return true;
  }
  return false;
}

// An absent state, an unknown block and an unlisted combination all give 0, which has no bit set
// and so neither connects a side nor raises one.
std::int64_t wallConnectionMask(std::optional<std::string_view> state,
                                const TessariaWallConnections::Table& table) {
  if (!state) return 0;
  const auto entry = findBlock(table, *state);
  if (entry == table.end()) return 0;
  // Unlike the fence and bars key, this one holds only the values joined by commas, without their
  // names; a block without keys is looked up under an empty key.
  std::string maskKey;
  if (!entry->second.keys.empty()) {
    const std::vector<std::string> values = stateValuesForKeys(
        entry->second.keys, entry->second.defaults, parseBlockStateProperties(*state));
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) maskKey += ',';
      maskKey += values[i];
    }
  }
  const auto mask = entry->second.masks.find(std::string_view(maskKey));
  return mask == entry->second.masks.end() ? 0 : mask->second;
}

std::int64_t wallConnectionMask(std::optional<std::string_view> state) {
  return wallConnectionMask(state, BlockTable<TessariaWallConnections>::sharedOrEmpty());
}

std::string connectedWallState(std::string_view state, const V3i& position,
                               JavaNeighbourRules::NeighbourStates& states) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  if (!wallSidesNeedUpgrade(properties)) return std::string(state);
  // Read after the early return, so a complete wall is handed back unchanged without any neighbour
  // lookup. In this mask bits 4 to 7 make the sides tall, and bits 8 and 9 concern the post.
  const std::int64_t above = states.wallMask(JavaNeighbourRules::offsetCell(position, 0, 1, 0));
  std::array<std::string_view, 4> sides{};
  for (std::size_t d = 0; d < 4; ++d) {
    const std::string_view name = horizontalDirections[d].name;
    const auto existing = properties.find(name);
    if (existing != properties.end() && isWallSideValue(existing->second)) {
      // The views point at literals rather than into properties, because the loop goes on to
      // modify that container while sides is still needed.
      sides[d] = existing->second == "none" ? "none" : existing->second == "low" ? "low" : "tall";
      continue;
    }
    bool connected = false;
    // A plain true or false settles whether the side connects without asking the neighbour; only
    // the height is still open. A missing side or any other text falls through to the neighbour's
    // mask.
    if (existing != properties.end() && existing->second == "true") {
      connected = true;
    } else if (existing == properties.end() || existing->second != "false") {
      const V3i neighbour =
          JavaNeighbourRules::neighbourCell(position, static_cast<std::int64_t>(d));
      // A neighbour's mask uses bits 0 to 3, numbered by the direction's index as seen from this
      // wall.
      connected = hasBit(states.wallMask(neighbour), static_cast<int>(d));
    }
    // For index 2, a connected side is tall if bit 6 of the mask above is set and low otherwise.
    // An unconnected side is none even when that bit is set.
    sides[d] = !connected ? "none" : hasBit(above, static_cast<int>(d) + 4) ? "tall" : "low";
    properties.insert_or_assign(std::string(name), std::string(sides[d]));
  }
  // Runs after the loop because the post depends on all four final sides. An "up" already in the
  // text is kept. Indices 0 and 2, and 1 and 3, are compared as opposite pairs.
  if (!properties.contains("up")) {
    const auto none = [&sides](std::size_t d) { return sides[d] == "none"; };
    const auto tall = [&sides](std::size_t d) { return sides[d] == "tall"; };
    bool post = false;
    if (hasBit(above, 9)) {
      // Checked first, so bit 9 forces a post even on a straight tall wall.
      post = true;
    } else if (none(0) && none(1) && none(2) && none(3)) {
      post = true;
    } else if (none(0) != none(2) || none(1) != none(3)) {
      // A side that ends on one side only needs the post to hold it.
      post = true;
    } else if ((tall(0) && tall(2)) || (tall(1) && tall(3))) {
      // From here on opposite sides are both present or both absent. A tall pair drops the post
      // even if bit 8 is set above.
      post = false;
    } else {
      // Left are straight runs and crossings without a tall pair: low, none, low, none gets a post
      // only if the mask above has bit 8.
      post = hasBit(above, 8);
    }
    properties.emplace("up", post ? "true" : "false");
  }
  return JavaNeighbourRules::resultText(state, properties);
}

std::string connectedWallState(std::string_view state, const V3i& position, const BlockGrid& grid,
                               const TessariaWallConnections::Table& table) {
  JavaNeighbourRules::NeighbourStates states(grid.blocks, {.walls = &table});
  return connectedWallState(state, position, states);
}

std::string connectedWallState(std::string_view state, const V3i& position, const BlockGrid& grid) {
  JavaNeighbourRules::NeighbourStates states(grid.blocks);
  return connectedWallState(state, position, states);
}

// A neighbour map that is given but empty still hides the fallback; only a null pointer selects
// it.
std::string connectedWallStateWith(std::string_view state, std::int64_t x, std::int64_t y,
                                   std::int64_t z, const CellMap<BlockID>* neighbours,
                                   const CellMap<BlockID>& fallback,
                                   const TessariaWallConnections::Table& table) {
  // The neighbour map, when given, answers alone; the fallback is not consulted then.
  JavaNeighbourRules::NeighbourStates states(neighbours != nullptr ? *neighbours : fallback,
                                             {.walls = &table});
  return connectedWallState(state, V3i{x, y, z}, states);
}

std::string connectedWallStateWith(std::string_view state, std::int64_t x, std::int64_t y,
                                   std::int64_t z, const CellMap<BlockID>* neighbours,
                                   const CellMap<BlockID>& fallback) {
  return connectedWallStateWith(state, x, y, z, neighbours, fallback,
                                BlockTable<TessariaWallConnections>::sharedOrEmpty());
}

}  // namespace Tessaria
