/*
 * Splits the cells of a planned edit into parts, keeping blocks that depend on each other in the
 * same part. Frames, pistons, double chests, beds and doors are examined first, and each dependent
 * pair of positions is linked. Linked positions are then gathered into groups, and a group that
 * crosses a border of the 64 x 256 x 64 tiles counted from `origin` gets its own anchor. Finally
 * each cell is copied into the part of its anchor, or else of its tile. A refusal along the way
 * throws, so no partial split is returned.
 */
#include "worlds/bedrock/edit_partition.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/pistons.hpp"
#include "java/java_state_registry.hpp"

namespace tessaria {
namespace {

[[noreturn]] void refuse(const char* key) { throw MinecraftNBTError::unsupportedLocalized(key); }

bool isFrameName(std::string_view name) {
  return name == "minecraft:frame" || name == "minecraft:glow_frame";
}

// Either side counts, so a frame being removed is tied to its support just like one being placed.
bool touchesFrame(const BedrockUndoCell& cell) {
  return isFrameName(cell.after.name()) || isFrameName(cell.before.name());
}

// The suffix includes the underscore, which keeps trapdoors out: "oak_trapdoor" ends in
// "_trapdoor", not in "_door".
bool isPairCell(const BedrockUndoCell& cell) {
  if (cell.pistonExtended == true || cell.chestHalf) return true;
  for (const BlockID* block : {&cell.before, &cell.after}) {
    const std::string name = block->name();
    if (name == "minecraft:piston_arm_collision" || name == "minecraft:sticky_piston_arm_collision" ||
        name.ends_with("_door") || name == "minecraft:bed") {
      return true;
    }
  }
  return false;
}

// Orders positions by x, then y, then z, so that the order of the parts does not depend on
// hashing.
struct KeyLess {
  bool operator()(const V3i& a, const V3i& b) const {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  }
};

V3i plus(const V3i& a, const V3i& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

}  // namespace

std::vector<std::vector<BedrockUndoCell>> partitionEditCells(const std::vector<BedrockUndoCell>& cells,
                                                             const V3i& origin) {
  std::unordered_map<V3i, const BedrockUndoCell*> byPosition;
  // If a position occurs twice, the first cell is the one found here. The pointers refer into
  // `cells`, which must not change during the split.
  for (const BedrockUndoCell& cell : cells) byPosition.emplace(cell.p, &cell);
  std::unordered_map<V3i, std::unordered_set<V3i>> links;
  // Linking both ways lets a group be walked from any of its positions. It also makes each linked
  // position a key of `links`, so the lookups in the walk below never insert while the map is
  // being iterated.
  const auto link = [&](const V3i& a, const V3i& b) {
    links[a].insert(b);
    links[b].insert(a);
  };
  const auto cellAt = [&](const V3i& p) -> const BedrockUndoCell* {
    const auto found = byPosition.find(p);
    return found == byPosition.end() ? nullptr : found->second;
  };

  for (const BedrockUndoCell& cell : cells) {
    if (!touchesFrame(cell)) continue;
    const bool placing = isFrameName(cell.after.name());
    const BlockID& frame = placing ? cell.after : cell.before;
    const auto offset = frameFacingDirection(frame.raw());
    if (!offset) refuse("worldError.export.frame");
    const V3i support = plus(cell.p, *offset);
    const BedrockUndoCell* supportCell = cellAt(support);
    // A support outside the edit stays as it is, so there is nothing to keep together.
    if (supportCell == nullptr) continue;
    if (placing && !isFrameSupportBlock(supportCell->after.name())) {
      refuse("worldError.bedrock.frameSupport");
    }
    link(cell.p, support);
  }

  for (const BedrockUndoCell& cell : cells) {
    if (!isPairCell(cell)) continue;
    // The old and the new block are examined separately, since a cell may hold half a bed before
    // and half a door after. Links from both passes add up.
    for (const bool after : {false, true}) {
      const auto side = [after](const BedrockUndoCell& c) -> const BlockID& {
        return after ? c.after : c.before;
      };
      const BlockID& b = side(cell);
      const std::string name = b.name();
      if (const auto pair = BedrockPistonPair::fromBlock(b.raw())) {
        if (b == pair->base) {
          // A retracted base has no arm to look for.
          if (cell.pistonExtended != true) continue;
          const BedrockUndoCell* head = cellAt(plus(cell.p, pair->offset));
          if (head == nullptr || side(*head) != pair->head) refuse("worldError.bedrock.pistonArm");
          link(cell.p, head->p);
        } else {
          // The offset leads from base to head, so the arm subtracts it: with offset y +1, a head
          // at y 65 looks for its base at y 64.
          const V3i back{cell.p.x - pair->offset.x, cell.p.y - pair->offset.y, cell.p.z - pair->offset.z};
          const BedrockUndoCell* base = cellAt(back);
          if (base == nullptr || side(*base) != pair->base || base->pistonExtended != true) {
            refuse("worldError.bedrock.pistonArm");
          }
          link(cell.p, back);
        }
      } else if (doubleChestBlocks().contains(name)) {
        // A cell without chest data can still get here when its other block, such as a bed, made
        // it a pair cell.
        if (!cell.chestHalf) throw MinecraftNBTError::malformed();
        if (*cell.chestHalf == BedrockChestHalf::single) continue;
        const auto offset =
            chestPartnerOffset(blockStateValue("minecraft:cardinal_direction", b.raw()), *cell.chestHalf);
        const BedrockUndoCell* partner =
            offset ? cellAt({cell.p.x + offset->x, cell.p.y, cell.p.z + offset->z}) : nullptr;
        const BedrockChestHalf opposite =
            *cell.chestHalf == BedrockChestHalf::left ? BedrockChestHalf::right : BedrockChestHalf::left;
        // Both halves must have the same block state; only `chestHalf` tells them apart, so a left
        // half needs a right one beside it.
        if (partner == nullptr || side(*partner) != b || partner->chestHalf != opposite) {
          refuse("worldError.state.chest");
        }
        link(cell.p, partner->p);
      } else if (name == "minecraft:bed") {
        const auto offset = bedrockBedPartnerOffset(b.raw());
        const BedrockUndoCell* partner = offset ? cellAt(plus(cell.p, *offset)) : nullptr;
        if (partner == nullptr || side(*partner).raw() != bedrockBedOtherHalf(b.raw())) {
          refuse("worldError.state.bed");
        }
        if (after && (!cell.bedColor || cell.bedColor != partner->bedColor)) refuse("worldError.state.bed");
        link(cell.p, partner->p);
      } else if (name.ends_with("_door")) {
        // Only the lower half makes the link, which covers both. The position above is linked
        // whether or not the edit has a cell there.
        if (blockStateValue("upper_block_bit", b.raw()) == std::optional<std::string_view>("false")) {
          link(cell.p, {cell.p.x, cell.p.y + 1, cell.p.z});
        }
      }
    }
  }

  // Division rounds toward zero, so this expects no cell below `origin` on any axis. With origin x
  // 100, x 163 is in tile 0 and x 164 in tile 1.
  const auto tileOf = [&](const V3i& p) {
    return V3i{(p.x - origin.x) / 64, (p.y - origin.y) / 256, (p.z - origin.z) / 64};
  };
  std::unordered_map<V3i, V3i> anchors;
  std::unordered_set<V3i> visited;
  for (const auto& [start, ignored] : links) {
    if (!visited.insert(start).second) continue;
    std::vector<V3i> group{start};
    // The group grows while it is walked, so it is indexed; iterators would not survive
    // `push_back`.
    for (std::size_t i = 0; i < group.size(); ++i) {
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
    const V3i a = tileOf(lo);
    const V3i b = tileOf(hi);
    if (a == b) continue;
    if (hi.x - lo.x + 1 > 64 || hi.y - lo.y + 1 > 256 || hi.z - lo.z + 1 > 64) {
      refuse("worldError.bedrock.pairSpan");
    }
    // An axis within one tile uses the tile's start, a crossing axis the group's lowest
    // coordinate. With origin 0, a bed at x 63 and 64, y 70, z 10 gets anchor (63, 0, 0). A second
    // bed at the same x and y but z 20 gets the same anchor and so shares its part.
    const V3i anchor{a.x == b.x ? a.x * 64 + origin.x : lo.x, a.y == b.y ? a.y * 256 + origin.y : lo.y,
                     a.z == b.z ? a.z * 64 + origin.z : lo.z};
    for (const V3i& p : group) anchors.insert_or_assign(p, anchor);
  }

  std::map<V3i, std::vector<BedrockUndoCell>, KeyLess> tiles;
  std::map<V3i, std::vector<BedrockUndoCell>, KeyLess> groups;
  for (const BedrockUndoCell& cell : cells) {
    if (const auto anchor = anchors.find(cell.p); anchor != anchors.end()) {
      groups[anchor->second].push_back(cell);
    } else {
      tiles[tileOf(cell.p)].push_back(cell);
    }
  }
  std::vector<std::vector<BedrockUndoCell>> parts;
  parts.reserve(tiles.size() + groups.size());
  for (auto& [key, part] : tiles) parts.push_back(std::move(part));
  for (auto& [key, part] : groups) parts.push_back(std::move(part));
  return parts;
}

}  // namespace tessaria
