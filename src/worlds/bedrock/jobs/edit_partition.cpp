/*
 * Cuts an edit into lists of cell indices along a fixed grid, but first finds the cells that may
 * not be separated. Frames and two-block pieces are checked and recorded as links between
 * positions; the links are then walked as a graph, and each connected group whose box spans
 * several tiles gets an anchor of its own. The remaining cells go by their tile. All links must
 * exist before the groups are walked, since a later link could join two groups. The link table
 * keeps a reference to the cells and pointers into them, so the vector must not change meanwhile.
 */
#include "worlds/bedrock/jobs/edit_partition.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/pistons.hpp"
#include "core/cell_map.hpp"
#include "java/java_state_registry.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

[[noreturn]] void refuse(const char* key) { throw MinecraftNBTError::unsupportedLocalized(key); }

bool isFrameName(std::string_view name) {
  return name == "minecraft:frame" || name == "minecraft:glow_frame";
}

bool isPairName(std::string_view name) {
  return name == "minecraft:piston_arm_collision" ||
         name == "minecraft:sticky_piston_arm_collision" || name.ends_with("_door") ||
         name == "minecraft:bed";
}

// What a state's name says about its cell, found once for each state: states are interned, one
// text at one address.
class StateKinds {
 public:
  bool isFrame(const BlockID& block) { return (of(block) & frame) != 0; }
  bool isPair(const BlockID& block) { return (of(block) & pair) != 0; }

 private:
  enum : unsigned char { frame = 1, pair = 2 };
  unsigned char of(const BlockID& block) {
    // Two memos in a row: a run of equal states is answered from the last one, other states from
    // the map. The name string is built only when a state is first met.
    if (!(block == last_)) {
      const auto [found, added] = kinds_.try_emplace(&block.raw(), 0);
      if (added) {
        const std::string name = block.name();
        found->second = static_cast<unsigned char>((isFrameName(name) ? frame : 0) |
                                                   (isPairName(name) ? pair : 0));
      }
      last_ = block;
      lastKinds_ = found->second;
    }
    return lastKinds_;
  }
  std::unordered_map<const std::string*, unsigned char> kinds_;
  BlockID last_;  // the state asked last, and its kinds
  unsigned char lastKinds_ = 0;
};

bool touchesFrame(StateKinds& kinds, const BedrockUndoCell& cell) {
  return kinds.isFrame(cell.after) || kinds.isFrame(cell.before);
}

bool isPairCell(StateKinds& kinds, const BedrockUndoCell& cell) {
  return cell.pistonExtended == true || cell.chestHalf || kinds.isPair(cell.before) ||
         kinds.isPair(cell.after);
}

// Orders positions by x, then y, then z, which gives the parts a fixed order that does not depend
// on hashing.
struct KeyLess {
  bool operator()(const V3i& a, const V3i& b) const {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  }
};

V3i plus(const V3i& a, const V3i& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The cells that must land in the same part, linked both ways. The cells' positions are gathered
// on the first look-up: an edit without frames and two-block pieces makes none.
struct CellLinks {
  explicit CellLinks(const std::vector<BedrockUndoCell>& cells) : cells(cells) {}
  void link(const V3i& a, const V3i& b) {
    links[a].insert(b);
    links[b].insert(a);
  }
  const BedrockUndoCell* cellAt(const V3i& p) {
    // The empty map doubles as the "not gathered yet" mark. The stored pointers lead into the
    // caller's vector.
    if (byPosition.empty()) {
      byPosition.reserve(cells.size());
      for (const BedrockUndoCell& cell : cells) byPosition.tryEmplace(cell.p, &cell);
    }
    const BedrockUndoCell* const* found = byPosition.find(p);
    return found == nullptr ? nullptr : *found;
  }
  const std::vector<BedrockUndoCell>& cells;
  CellMap<const BedrockUndoCell*> byPosition;
  // Holds positions, not cells: a door links the position above it without a look-up. Such a
  // position still counts towards its group's box.
  std::unordered_map<V3i, std::unordered_set<V3i>> links;
  StateKinds kinds;
};

// A frame goes with the block it hangs on, where the edit changes that block too.
void linkFrames(CellLinks& links, const std::vector<BedrockUndoCell>& cells) {
  for (const BedrockUndoCell& cell : cells) {
    if (!touchesFrame(links.kinds, cell)) continue;
    // Where a frame replaces a frame, the new one decides which block is the support.
    const bool placing = links.kinds.isFrame(cell.after);
    const BlockID& frame = placing ? cell.after : cell.before;
    const auto offset = frameFacingDirection(frame.raw());
    if (!offset) refuse("worldError.export.frame");
    const V3i support = plus(cell.p, *offset);
    const BedrockUndoCell* supportCell = links.cellAt(support);
    // A support outside the edit has nothing to be linked to; for a placed frame, addCellChecks in
    // edit_payload.cpp passes it on to the script.
    if (supportCell == nullptr) continue;
    // Judged only when placing, by the block the edit leaves there. A frame being removed may lose
    // its support in the same edit.
    if (placing && !isFrameSupportBlock(supportCell->after.name())) {
      refuse("worldError.bedrock.frameSupport");
    }
    links.link(cell.p, support);
  }
}

// Links a two-block piece (extended piston and its arm, double chest, bed, door) on the
// before (after false) or after side of the edit; a piece whose other half is missing is refused.
void linkPairCell(CellLinks& links, const BedrockUndoCell& cell, bool after) {
  // Both halves are read from the same side of the edit, so a removed piece is never matched with
  // a placed one.
  const auto side = [after](const BedrockUndoCell& c) -> const BlockID& {
    return after ? c.after : c.before;
  };
  const BlockID& b = side(cell);
  const std::string name = b.name();
  if (const auto pair = BedrockPistonPair::fromBlock(b.raw())) {
    if (b == pair->base) {
      // A retracted piston fills one block and needs no link.
      if (cell.pistonExtended != true) return;
      const BedrockUndoCell* head = links.cellAt(plus(cell.p, pair->offset));
      if (head == nullptr || side(*head) != pair->head) refuse("worldError.bedrock.pistonArm");
      links.link(cell.p, head->p);
    } else {
      // The offset points from base to arm, so the arm subtracts it: with offset (0, 1, 0), an arm
      // at y 6 looks for its base at y 5. The base must be marked as extended too.
      const V3i back{cell.p.x - pair->offset.x, cell.p.y - pair->offset.y, cell.p.z - pair->offset.z};
      const BedrockUndoCell* base = links.cellAt(back);
      if (base == nullptr || side(*base) != pair->base || base->pistonExtended != true) {
        refuse("worldError.bedrock.pistonArm");
      }
      links.link(cell.p, back);
    }
  } else if (doubleChestBlocks().contains(name)) {
    if (!cell.chestHalf) throwWorldFault(WorldFault::cellData);
    if (*cell.chestHalf == BedrockChestHalf::single) return;
    const auto offset =
        chestPartnerOffset(blockStateValue("minecraft:cardinal_direction", b.raw()), *cell.chestHalf);
    const BedrockUndoCell* partner =
        offset ? links.cellAt({cell.p.x + offset->x, cell.p.y, cell.p.z + offset->z}) : nullptr;
    const BedrockChestHalf opposite =
        *cell.chestHalf == BedrockChestHalf::left ? BedrockChestHalf::right : BedrockChestHalf::left;
    // Equal states mean the same chest type and the same facing; the halves must also be opposite,
    // so two left halves are refused.
    if (partner == nullptr || side(*partner) != b || partner->chestHalf != opposite) {
      refuse("worldError.state.chest");
    }
    links.link(cell.p, partner->p);
  } else if (name == "minecraft:bed") {
    const auto offset = bedrockBedPartnerOffset(b.raw());
    const BedrockUndoCell* partner = offset ? links.cellAt(plus(cell.p, *offset)) : nullptr;
    if (partner == nullptr || side(*partner).raw() != bedrockBedOtherHalf(b.raw())) {
      refuse("worldError.state.bed");
    }
    // Colour is compared only for the bed being placed. The first test also refuses two halves
    // that both have no colour.
    if (after && (!cell.bedColor || cell.bedColor != partner->bedColor)) refuse("worldError.state.bed");
    links.link(cell.p, partner->p);
  } else if (name.ends_with("_door")) {
    // The lower half makes the link for both, as links run both ways.
    if (blockStateValue("upper_block_bit", b.raw()) == std::optional<std::string_view>("false")) {
      links.link(cell.p, {cell.p.x, cell.p.y + 1, cell.p.z});
    }
  }
}

// The structure tile of the origin's grid a position falls in.
V3i tileOf(const V3i& origin, const V3i& p) {
  // Division rounds towards zero, so the grid is regular only for positions not below the origin.
  // With origin x 100, x 163 falls in tile 0 and x 164 in tile 1.
  return V3i{(p.x - origin.x) / 64, (p.y - origin.y) / 256, (p.z - origin.z) / 64};
}

// The part anchor of each linked group that crosses a tile edge: the group's own corner on the
// crossed axes, the tile's elsewhere. A group too large for one structure is refused.
std::unordered_map<V3i, V3i> crossingGroupAnchors(CellLinks& cellLinks, const V3i& origin) {
  auto& links = cellLinks.links;
  std::unordered_map<V3i, V3i> anchors;
  std::unordered_set<V3i> visited;
  for (const auto& [start, ignored] : links) {
    if (!visited.insert(start).second) continue;
    std::vector<V3i> group{start};
    // Walks by index because the vector grows, and may reallocate, during the loop.
    for (std::size_t i = 0; i < group.size(); ++i) {
      // Each linked position is already a key, as link() enters both ends. The look-up therefore
      // inserts nothing, which could otherwise rehash the map being iterated.
      for (const V3i& next : links[group[i]]) {
        if (visited.insert(next).second) group.push_back(next);
      }
    }
    V3i lo = group[0];
    V3i hi = group[0];
    for (const V3i& p : group) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const V3i a = tileOf(origin, lo);
    const V3i b = tileOf(origin, hi);
    if (a == b) continue;
    if (hi.x - lo.x + 1 > 64 || hi.y - lo.y + 1 > 256 || hi.z - lo.z + 1 > 64) {
      refuse("worldError.bedrock.pairSpan");
    }
    // With origin (100, 10, -50), a pair at x 163 and 164, y 12, z -50 is anchored at (163, 10,
    // -50). Groups with the same anchor share a part, and it still fits one tile's size, since
    // none of them reaches further than that from the anchor.
    const V3i anchor{a.x == b.x ? a.x * 64 + origin.x : lo.x, a.y == b.y ? a.y * 256 + origin.y : lo.y,
                     a.z == b.z ? a.z * 64 + origin.z : lo.z};
    for (const V3i& p : group) anchors.insert_or_assign(p, anchor);
  }
  return anchors;
}

}  // namespace

std::vector<std::vector<std::size_t>> partitionEditCells(const std::vector<BedrockUndoCell>& cells,
                                                         const V3i& origin) {
  CellLinks links(cells);
  linkFrames(links, cells);
  for (const BedrockUndoCell& cell : cells) {
    if (!isPairCell(links.kinds, cell)) continue;
    // Both sides are needed: a chest may be removed and a bed placed at the same cell.
    for (const bool after : {false, true}) linkPairCell(links, cell, after);
  }
  const std::unordered_map<V3i, V3i> anchors = crossingGroupAnchors(links, origin);

  std::map<V3i, std::vector<std::size_t>, KeyLess> tiles;
  std::map<V3i, std::vector<std::size_t>, KeyLess> groups;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const V3i& p = cells[i].p;
    if (const auto anchor = anchors.find(p); anchor != anchors.end()) {
      groups[anchor->second].push_back(i);
    } else {
      tiles[tileOf(origin, p)].push_back(i);
    }
  }
  std::vector<std::vector<std::size_t>> parts;
  parts.reserve(tiles.size() + groups.size());
  for (auto& [key, part] : tiles) parts.push_back(std::move(part));
  for (auto& [key, part] : groups) parts.push_back(std::move(part));
  return parts;
}

}  // namespace Tessaria
