/*
 * Walks the cells of a grid once and records, per state text or per cell, how each block fits its
 * neighbours. A cell's state is first sorted into a family, which selects the rule and the
 * neighbour cells to look at. Pistons and beds also need the state's Bedrock entry, which is
 * looked up once per state and cached. Successes and failures are gathered in separate sets, and
 * only after the last cell are the failed states taken out of the matched ones.
 */
#include "export/bedrock_neighbours.hpp"

#include <optional>
#include <string>
#include <unordered_map>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/pistons.hpp"
#include "java/block_tables.hpp"
#include "java/java_state_registry.hpp"
#include "java/plant_rules.hpp"

namespace Tessaria::BedrockFunctionExporter {
namespace {

// The rule a state is judged by. It follows from the state text alone, never from the cell, which
// is what allows Scan to cache it per state.
enum class Family : std::uint8_t {
  none,
  piston,
  chest,
  bed,
  campfire,
  repeater,
  pitcher,
  vine,
  scaffolding,
  columnPlant,
  caveVines,
  snowySoil,
};

V3i plus(const V3i& a, const V3i& b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3i times(const V3i& a, std::int64_t factor) noexcept {
  return {a.x * factor, a.y * factor, a.z * factor};
}
V3i above(const V3i& cell) noexcept { return {cell.x, cell.y + 1, cell.z}; }
V3i below(const V3i& cell) noexcept { return {cell.x, cell.y - 1, cell.z}; }

// The character after the name must be the opening bracket, so "minecraft:vine[up=true]" passes
// for "minecraft:vine" but a longer block name with the same beginning does not.
bool startsState(std::string_view text, std::string_view name) {
  return text == name || (text.starts_with(name) && text.size() > name.size() &&
                          text[name.size()] == '[');
}

// A missing key counts as false, because an empty optional never equals "true".
bool isTrue(std::string_view key, std::string_view state) {
  return blockStateValue(key, state) == "true";
}

Family classify(const BlockID& id) {
  const std::string& text = id.raw();
  const std::string name = canonicalBlockName(text);
  if (name == "minecraft:piston" || name == "minecraft:sticky_piston" ||
      name == "minecraft:piston_head") {
    return Family::piston;
  }
  if (doubleChestBlocks().contains(name)) return Family::chest;
  // The substring test is only a quick filter ahead of the table; the table decides.
  if (text.find("_bed") != std::string::npos && bedBlockColors().contains(name)) {
    return Family::bed;
  }
  if (isCampfireBlock(name)) return Family::campfire;
  if (startsState(text, "minecraft:repeater")) return Family::repeater;
  if (text.starts_with("minecraft:pitcher_crop") && name == "minecraft:pitcher_crop") {
    // A missing age reads as 0. Only ages 3 and 4 are judged as two-part plants; age=2, for
    // example, gets no family and leaves no trace in the result.
    const std::string_view age = blockStateValue("age", text).value_or("0");
    return age == "3" || age == "4" ? Family::pitcher : Family::none;
  }
  if (startsState(text, "minecraft:vine")) return Family::vine;
  if (startsState(text, "minecraft:scaffolding")) return Family::scaffolding;
  if (bedrockColumnPlantFromState(text)) return Family::columnPlant;
  // Cave vines with berries=true get no family, so they end up neither in matched nor in
  // joinedVineTips.
  if (text.starts_with("minecraft:cave_vines") &&
      (name == "minecraft:cave_vines" || name == "minecraft:cave_vines_plant") &&
      !isTrue("berries", text)) {
    return Family::caveVines;
  }
  // Only snowy=true has something to prove; soil with snowy=false is left out of the result.
  if (text.find("snowy=true") != std::string::npos &&
      (name == "minecraft:grass_block" || name == "minecraft:mycelium" ||
       name == "minecraft:podzol") &&
      isTrue("snowy", text)) {
    return Family::snowySoil;
  }
  return Family::none;
}

// One scan: the grid, the shared tables and the per-state caches.
class Scan {
 public:
  // Both table pointers may be null. lookup() then finds nothing, and pistons and beds fail while
  // the families that read only the state text still work.
  explicit Scan(const BlockGrid& grid)
      : grid_(grid),
        registry_(MinecraftJavaStateRegistry::current()),
        map_(BedrockStateMap::shared()) {}

  PlacementNeighbors run() {
    for (const auto [cell, id] : grid_.blocks) visit(cell, id);
    // Has to wait until every cell was visited: a state may succeed in one cell and fail in
    // another, in either order. The result is moved out afterwards, so a Scan runs once.
    for (const BlockID& state : failed_) result_.matched.erase(state);
    return std::move(result_);
  }

 private:
  void visit(const V3i& cell, const BlockID& id) {
    switch (family(id)) {
      case Family::none: return;
      case Family::piston: return piston(cell, id);
      case Family::chest: return chest(cell, id);
      case Family::bed: return bed(cell, id);
      case Family::campfire: {
        const bool hay = canonicalBlockName(at(below(cell)).raw()) == "minecraft:hay_block";
        const bool signal = isTrue("signal_fire", id.raw());
        return agree(id, signal, hay, result_.inconsistentCampfires);
      }
      case Family::repeater: {
        const bool locked = isTrue("locked", id.raw());
        const bool side = facingAxisNeighborMatches(cell.x, cell.y, cell.z, id.raw(), grid_);
        return agree(id, locked, side, result_.inconsistentRepeaterLocks);
      }
      case Family::pitcher: return pitcher(cell, id);
      case Family::vine: {
        // The block above decides: up=true under a ceiling is matched, and up=true without one or
        // up=false with one is inconsistent.
        const bool ceiling = isVineCeiling(at(above(cell)).raw());
        return agree(id, isTrue("up", id.raw()), ceiling, result_.inconsistentPlantGeometry);
      }
      case Family::scaffolding: return scaffolding(cell, id);
      case Family::columnPlant: return columnPlant(cell, id);
      case Family::caveVines: {
        // Cave vines hang, so their continuation is the cell below. Only the name is compared
        // there, so a vine with berries continues the plant too.
        const std::string under = canonicalBlockName(at(below(cell)).raw());
        const bool continues =
            under == "minecraft:cave_vines" || under == "minecraft:cave_vines_plant";
        return tipOrBody(id, canonicalBlockName(id.raw()) == "minecraft:cave_vines_plant",
                         continues);
      }
      case Family::snowySoil: return judge(id, isSnowLike(at(above(cell)).raw()));
    }
  }

  Family family(const BlockID& id) {
    const auto found = families_.find(id);
    if (found != families_.end()) return found->second;
    return families_.emplace(id, classify(id)).first->second;
  }

  BlockID at(const V3i& cell) const { return blockOrAir(grid_, cell); }

  // One state can land in both sets through different cells; run() lets the failure win.
  void judge(const BlockID& id, bool ok) {
    if (ok) {
      result_.matched.insert(id);
    } else {
      failed_.insert(id);
    }
  }

  // A stored flag against what the neighbours give: different goes into `inconsistent`, both
  // set is matched, neither set is nothing.
  void agree(const BlockID& id, bool stored, bool found, StateSet& inconsistent) {
    // A difference is not entered in failed_, so a state that agrees in one cell and differs in
    // another is in both matched and the inconsistent set.
    if (stored != found) {
      inconsistent.insert(id);
    } else if (stored) {
      result_.matched.insert(id);
    }
  }

  // A body needs more of the plant after it and fails at the end of the column. A tip is recorded
  // only when the plant goes on past it; a tip at the end is the normal case and leaves no entry.
  void tipOrBody(const BlockID& id, bool body, bool continues) {
    if (body) {
      judge(id, continues);
    } else if (continues) {
      result_.joinedVineTips.insert(id);
    }
  }

  // The normalised state and its Bedrock entry, once per state; none when either is missing.
  struct Lookup {
    std::string normalized;
    BlockID native;
  };
  // Misses are cached as well, as an empty optional. The returned reference stays valid when later
  // lookups add entries, because unordered_map never moves its elements; piston() and bed() rely
  // on this when they hold two lookups at once.
  const std::optional<Lookup>& lookup(const BlockID& id) {
    const auto found = lookups_.find(id);
    if (found != lookups_.end()) return found->second;
    std::optional<Lookup> value;
    if (registry_ != nullptr && map_ != nullptr) {
      try {
        std::string normalized = registry_->normalizedState(id.raw());
        const auto entry = map_->forward.find(normalized);
        if (entry != map_->forward.end()) value = Lookup{std::move(normalized), entry->second.native};
      } catch (const Error&) {
      }
    }
    return lookups_.emplace(id, std::move(value)).first->second;
  }

  // Goes from the cell's Bedrock block to the piston pair, and from the pair to the offset and
  // Java state its partner must have. If any step yields nothing, the state fails.
  void piston(const V3i& cell, const BlockID& id) {
    const std::optional<Lookup>& own = lookup(id);
    std::optional<BedrockPistonPair> pair;
    std::optional<BedrockPistonPartner> partner;
    if (own) pair = BedrockPistonPair::fromBlock(own->native.raw());
    if (pair) partner = pair->javaPartner(own->normalized);
    if (!partner) return judge(id, false);
    const BlockID other = at(plus(cell, partner->offset));
    const std::optional<Lookup>& otherLookup = lookup(other);
    // Both sides are normalised texts and must be equal in full, so the right block with one
    // differing property is not a partner.
    if (!otherLookup || otherLookup->normalized != partner->state.raw()) return judge(id, false);
    judge(id, true);
    // The head belongs to the same pair, so it is excluded by name; the cell recorded is that of
    // the base.
    const bool stickyBase = canonicalBlockName(pair->head.raw()) ==
                                "minecraft:sticky_piston_arm_collision" &&
                            canonicalBlockName(id.raw()) != "minecraft:piston_head";
    // Twice the offset is the cell in front of the head: for a base at y=0 facing up, the head is
    // at y=1 and the cell tested is y=2.
    if (stickyBase && grid_.blocks.contains(plus(cell, times(pair->offset, 2)))) {
      result_.stickyNeighborsInModel.insert(cell);
    }
  }

  void chest(const V3i& cell, const BlockID& id) {
    const std::string& text = id.raw();
    const std::string name = canonicalBlockName(text);
    const std::string_view facing = blockStateValue("facing", text).value_or("north");
    // A missing type reads as single, but an unknown one such as "middle" gives no half and makes
    // the chest conflicting.
    const std::optional<BedrockChestHalf> half =
        bedrockChestHalfFromRawValue(blockStateValue("type", text).value_or("single"));
    // The left half's offset serves every chest as its sideways direction. Facing north it is one
    // step along x, so the loop below visits x+1 and x-1 and never the cells in front or behind.
    const std::optional<V2i> left = chestPartnerOffset(facing, BedrockChestHalf::left);
    if (!half || !left) {
      result_.conflictingChests.insert(id);
      return;
    }
    std::optional<V3i> partnerCell;
    if (*half != BedrockChestHalf::single) {
      const V2i step = *chestPartnerOffset(facing, *half);
      partnerCell = V3i{cell.x + step.x, cell.y, cell.z + step.z};
    }
    // Copper chests of different names count as the same kind when they conflict, yet a partner
    // must have exactly the same name. A copper half whose partner cell holds another copper
    // variant is therefore conflicting.
    const bool copper = copperChestBlocks().contains(name);
    for (const std::int64_t sign : {1, -1}) {
      const V3i side{cell.x + sign * left->x, cell.y, cell.z + sign * left->z};
      const BlockID other = at(side);
      const std::string& otherText = other.raw();
      const std::string otherName = canonicalBlockName(otherText);
      // This side must hold the exact counterpart: same name, opposite type, same facing. On any
      // other side a chest of the same kind conflicts, whatever its own type or facing.
      if (partnerCell && side == *partnerCell) {
        const std::string_view opposite = *half == BedrockChestHalf::left ? "right" : "left";
        const bool partners = otherName == name &&
                              blockStateValue("type", otherText) == opposite &&
                              blockStateValue("facing", otherText).value_or("north") == facing;
        if (!partners) {
          result_.conflictingChests.insert(id);
          continue;
        }
        result_.matched.insert(id);
        if (const auto water = blockStateValue("waterlogged", otherText)) {
          result_.chestPartnerWater.insertOrAssign(cell, *water == "true");
        }
      } else if (otherName == name || (copper && copperChestBlocks().contains(otherName))) {
        result_.conflictingChests.insert(id);
      }
    }
  }

  void bed(const V3i& cell, const BlockID& id) {
    const std::optional<Lookup>& own = lookup(id);
    const std::optional<V3i> offset =
        own ? bedrockBedPartnerOffset(own->native.raw()) : std::nullopt;
    if (!offset) return judge(id, false);
    const BlockID other = at(plus(cell, *offset));
    // The name carries the colour, so a red foot does not pair with a blue head. A neighbour that
    // has the preview_bedrock_bed_unknown property is refused whatever its value.
    if (canonicalBlockName(other.raw()) != canonicalBlockName(id.raw()) ||
        blockStateValue("preview_bedrock_bed_unknown", other.raw())) {
      return judge(id, false);
    }
    const std::optional<Lookup>& otherLookup = lookup(other);
    // The neighbour's Bedrock block must be exactly the other half of this cell's block.
    judge(id, otherLookup && otherLookup->native.raw() == bedrockBedOtherHalf(own->native.raw()));
  }

  void pitcher(const V3i& cell, const BlockID& id) {
    const std::string& text = id.raw();
    const bool upper = blockStateValue("half", text) == "upper";
    const BlockID other = at(upper ? below(cell) : above(cell));
    const std::string& otherText = other.raw();
    bool ok = canonicalBlockName(otherText) == "minecraft:pitcher_crop" &&
              blockStateValue("age", otherText).value_or("0") ==
                  blockStateValue("age", text).value_or("0");
    if (ok) {
      const std::optional<std::string_view> otherHalf = blockStateValue("half", otherText);
      // A missing half reads as lower, so an upper cell accepts a neighbour without the property,
      // while a lower cell insists on an explicit "upper".
      ok = upper ? (!otherHalf || *otherHalf == "lower") : otherHalf == "upper";
    }
    judge(id, ok);
  }

  void scaffolding(const V3i& cell, const BlockID& id) {
    const BlockID under = at(below(cell));
    const bool floating = isFloatingScaffolding(under.raw(), id.raw());
    const bool bottom = isTrue("bottom", id.raw());
    if (bottom == floating) return;
    // Reached only when the flag and the support disagree. bottom=true without floating is always
    // recorded; a floating block with bottom=false is recorded only when the cell below is not
    // air. Scaffolding never enters matched.
    if (!isGridAir(under) || bottom) result_.inconsistentPlantGeometry.insert(id);
  }

  void columnPlant(const V3i& cell, const BlockID& id) {
    // The optional holds a value here, since classify() chose this family by the same call on the
    // same text.
    const BedrockColumnPlant plant = *bedrockColumnPlantFromState(id.raw());
    const bool up = growthDirection(plant) == VoxelFace::py;
    const BlockID next = at(up ? above(cell) : below(cell));
    // An unrelated block gives an empty optional, which equals no plant.
    const bool continues = bedrockColumnPlantFromState(next.raw()) == plant;
    tipOrBody(id, canonicalBlockName(id.raw()) == plantBlockID(plant), continues);
  }

  // Only a reference is held, so the grid must outlive the scan.
  const BlockGrid& grid_;
  const MinecraftJavaStateRegistry* registry_;
  const BedrockStateMap* map_;
  PlacementNeighbors result_;
  StateSet failed_;
  std::unordered_map<BlockID, Family> families_;
  std::unordered_map<BlockID, std::optional<Lookup>> lookups_;
};

}  // namespace

BlockID blockOrAir(const BlockGrid& grid, const V3i& cell) {
  static const BlockID air("minecraft:air");
  const BlockID* found = grid.blocks.find(cell);
  return found != nullptr ? *found : air;
}

PlacementNeighbors placementNeighbors(const BlockGrid& grid) { return Scan(grid).run(); }

}  // namespace Tessaria::BedrockFunctionExporter
