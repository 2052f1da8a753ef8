/*
 * Turns a map of terrain blocks into one support profile per column, then uses those profiles to
 * fill the gap between the terrain and the lowest layer of a model. Names are classified first,
 * and a top-down scan of each column uses those classes to find its surface and anchor.
 * applySupportColumns joins the resulting table with the model's bottom columns, thins out the
 * stilts through stiltColumns and writes the fill blocks into a copy of the grid. The functions
 * share no mutable state, and the table's keys must be in the same coordinates as the grid.
 */
#include "worlds/placement/support_columns.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "worlds/placement/grid_transforms.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {
namespace {

// The block name without any "minecraft:" in it.
std::string bareName(const BlockID& block) {
  std::string name = canonicalBlockName(block.raw());
  constexpr std::string_view prefix = "minecraft:";
  // The search resumes at the cut, so later occurrences go too. Other namespaces stay in the name,
  // which is why "other:ice" does not compare equal to "ice".
  for (std::size_t at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at)) {
    name.erase(at, prefix.size());
  }
  return name;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Needs both forms of the name: the water tests compare the full name, the ice tests the bare one.
// The suffix test ignores the namespace, so "other:swamp_water" counts as water.
bool isWaterOrIceName(std::string_view name, std::string_view bare) {
  if (name == "minecraft:water" || name == "minecraft:bubble_column" || name.ends_with("_water")) {
    return true;
  }
  return bare == "ice" || bare == "packed_ice" || bare == "blue_ice" || bare == "frosted_ice";
}

bool isGroundName(std::string_view bare) {
  constexpr std::array<std::string_view, 11> names{"grass_block", "dirt",    "coarse_dirt", "podzol",
                                                   "mud",         "sand",    "red_sand",    "sandstone",
                                                   "gravel",      "stone",   "snow_block"};
  if (std::find(names.begin(), names.end(), bare) != names.end()) return true;
  // The underscore in the suffix matters: "end_stone" is ground, while "cobblestone" and
  // "stone_bricks" are not. Terracotta and deepslate match anywhere in the name, so
  // "deepslate_bricks" counts as ground as well.
  return bare.ends_with("_stone") || bare.ends_with("_sandstone") || contains(bare, "terracotta") ||
         contains(bare, "deepslate");
}

bool isPassOverName(std::string_view bare) {
  constexpr std::array<std::string_view, 23> names{
      "short_grass", "tall_grass",    "fern",         "large_fern",          "dead_bush",
      "short_dry_grass", "tall_dry_grass", "seagrass", "tall_seagrass",      "kelp",
      "kelp_plant",  "torch",         "wall_torch",   "redstone_torch",      "redstone_wall_torch",
      "soul_torch",  "soul_wall_torch", "tripwire",   "redstone_wire",       "glow_lichen",
      "hanging_roots", "pink_petals", "moss_carpet"};
  constexpr std::array<std::string_view, 17> fragments{
      "flower", "sapling", "bush",   "mushroom", "vine",  "roots",    "coral", "fan",
      "rail",   "carpet",  "candle", "petals",   "dripleaf", "crop", "pressure_plate", "button",
      "sign"};
  if (std::find(names.begin(), names.end(), bare) != names.end()) return true;
  return std::any_of(fragments.begin(), fragments.end(),
                     [&](std::string_view part) { return contains(bare, part); });
}

// |value| as an unsigned number, so that the smallest integer has one too.
std::uint64_t magnitude(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  // Negating in unsigned arithmetic avoids the signed overflow that the smallest integer would
  // cause: -5 gives 5, and the minimum gives 2^63.
  return value < 0 ? ~bits + 1 : bits;
}

// Signed overflow is undefined behaviour, so the product is taken unsigned, where it wraps modulo
// 2^64, and then converted back.
std::int64_t wrappingProduct(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

}  // namespace

bool isWaterOrIceBlock(const BlockID& block) {
  const std::string name = canonicalBlockName(block.raw());
  return isWaterOrIceName(name, bareName(block));
}

bool isGroundBlock(const BlockID& block) {
  if (isWaterOrIceBlock(block)) return false;
  return isGroundName(bareName(block));
}

bool isSupportPassOverBlock(const BlockID& block) { return isPassOverName(bareName(block)); }

SupportSurfaceKind supportSurfaceKind(const BlockID& block) {
  const std::string name = canonicalBlockName(block.raw());
  const std::string bare = bareName(block);
  if (isWaterOrIceName(name, bare)) return SupportSurfaceKind::waterOrIce;
  // Leaves go straight to the ground test; the pass-over names decide thin blocks early. Either
  // way a block that is not ground is passed over.
  if (!contains(bare, "leaves") && isPassOverName(bare)) return SupportSurfaceKind::passOver;
  return isGroundName(bare) ? SupportSurfaceKind::ground : SupportSurfaceKind::passOver;
}

std::optional<std::size_t> supportSurfaceIndex(
    const std::vector<std::pair<std::int64_t, BlockID>>& column) {
  // The index is that of the topmost surface only if the caller has sorted the column by falling
  // y.
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (supportSurfaceKind(column[i].second) != SupportSurfaceKind::passOver) return i;
  }
  return std::nullopt;
}

BlockID groundFillBlock(const BlockID& surface) {
  if (bareName(surface) == "grass_block") return BlockID("minecraft:dirt");
  return surface;
}

BlockID stiltLogBlock(std::int64_t x, std::int64_t z) {
  static const std::array<BlockID, 4> logs{BlockID("minecraft:oak_log"), BlockID("minecraft:spruce_log"),
                                           BlockID("minecraft:dark_oak_log"),
                                           BlockID("minecraft:mangrove_log")};
  // Column (0, 0) hashes to 0 and gets oak; (1, 0) gives 73856093, which leaves 1 modulo 4, so
  // spruce. Changing the factors or the order of the logs changes the wood of existing columns.
  const std::int64_t h = wrappingProduct(x, 73856093) ^ wrappingProduct(z, 19349663);
  return logs[magnitude(h) % 4];
}

SupportColumnTable supportColumnProfiles(const std::unordered_map<V3i, BlockID>& blocks) {
  std::map<SupportColumnKey, std::vector<std::pair<std::int64_t, BlockID>>> columns;
  for (const auto& [position, block] : blocks) {
    columns[{position.x, position.z}].emplace_back(position.y, block);
  }
  SupportColumnTable profiles;
  for (auto& [key, column] : columns) {
    // The unordered map yields blocks in no fixed order, and the scan needs the highest first.
    // Positions are unique keys, so no two entries of a column tie on y.
    std::sort(column.begin(), column.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::optional<std::size_t> surface = supportSurfaceIndex(column);
    if (!surface) continue;
    const auto& [surfaceY, surfaceBlock] = column[*surface];
    SupportColumnProfile profile;
    profile.surfaceY = surfaceY;
    if (isWaterOrIceBlock(surfaceBlock)) {
      profile.anchorY = surfaceY;
      // Walks down past water, ice and non-ground blocks to the first ground. Water at 62 and 61
      // over gravel at 60 gives surfaceY 62 and anchorY 60.
      for (std::size_t i = *surface + 1; i < column.size(); ++i) {
        if (isGroundBlock(column[i].second)) {
          profile.anchorY = column[i].first;
          break;
        }
      }
      profile.fillBlockID = stiltLogBlock(key.x, key.z);
      profile.usesWoodStilt = true;
    } else {
      profile.anchorY = surfaceY;
      profile.fillBlockID = groundFillBlock(surfaceBlock);
    }
    profiles.emplace(key, profile);
  }
  return profiles;
}

void mergeSupportProfiles(SupportColumnTable& table, const SupportColumnTable& computed) {
  for (const auto& [key, profile] : computed) table.insert_or_assign(key, profile);
}

std::set<SupportColumnKey> stiltColumns(const std::vector<SupportColumnKey>& columns) {
  std::set<SupportColumnKey> selected;
  if (columns.size() <= 4) {
    selected.insert(columns.begin(), columns.end());
    return selected;
  }
  std::int64_t minX = columns.front().x, maxX = minX, minZ = columns.front().z, maxZ = minZ;
  for (const SupportColumnKey& c : columns) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minZ = std::min(minZ, c.z);
    maxZ = std::max(maxZ, c.z);
  }
  // Depends on the rectangle's minimum corner alone, so moving the footprint can shift the pattern
  // while resizing it from that corner does not.
  const std::int64_t seed = wrappingProduct(minX, 17) ^ wrappingProduct(minZ, 13);
  std::map<std::int64_t, SupportColumnKey> fallbacks;
  std::set<std::int64_t> ringsWithStilt;
  for (const SupportColumnKey& c : columns) {
    // Distance to the nearest side of the rectangle: 0 on the outline, growing inwards. In a 9 × 9
    // footprint the centre is ring 4.
    const std::int64_t ring = std::min({c.x - minX, maxX - c.x, c.z - minZ, maxZ - c.z});
    if ((c.x == minX || c.x == maxX) && (c.z == minZ || c.z == maxZ)) {
      selected.insert(c);
      ringsWithStilt.insert(ring);
      continue;
    }
    // Stilts thin out inwards: every third position on ring 0, every fourth on ring 1, up to every
    // ninth from ring 6 on.
    const std::int64_t spacing = std::min<std::int64_t>(std::max<std::int64_t>(ring, 0) + 3, 9);
    const std::int64_t x0 = minX + ring, x1 = maxX - ring, z0 = minZ + ring, z1 = maxZ - ring;
    std::int64_t p = 0;
    // p is the column's position along its ring, starting at (x0, z0) and running along z0, x1, z1
    // and back up x0. The order of the branches gives a shared corner one position. On the outline
    // of a 9 × 9 footprint at the origin, (8, 0) has p = 8, (8, 8) has 16 and (0, 1) has 31.
    if (c.z == z0) {
      p = c.x - x0;
    } else if (c.x == x1) {
      p = (c.x - x0) + (c.z - z0);
    } else if (c.z == z1) {
      p = (x1 - x0) + (c.z - z0) + (x1 - c.x);
    } else {
      p = 2 * (x1 - x0) + (z1 - z0) + (z1 - c.z);
    }
    const auto phase = static_cast<std::int64_t>(
        magnitude(wrappingProduct(ring, 31) ^ seed) % static_cast<std::uint64_t>(spacing));
    if ((p + phase) % spacing == 0) {
      selected.insert(c);
      ringsWithStilt.insert(ring);
    } else {
      // try_emplace keeps the ring's first unchosen column, so the fallback follows the order of
      // the input list.
      fallbacks.try_emplace(ring, c);
    }
  }
  for (const auto& [ring, fallback] : fallbacks) {
    if (!ringsWithStilt.contains(ring)) selected.insert(fallback);
  }
  if (selected.empty()) selected.insert(columns.front());
  return selected;
}

BottomColumnTable bottomModelColumns(const BlockGrid& grid) {
  BottomColumnTable bottom;
  if (grid.blocks.empty()) return bottom;
  // Relies on bounds.min.y being the lowest occupied layer; if it lay lower, no cell would match
  // and the table would come out empty.
  const std::int64_t lowest = grid.bounds.min.y;
  for (const auto [position, block] : grid.blocks) {
    if (position.y == lowest) bottom.insert_or_assign({position.x, position.z}, BottomModelColumn{position.y, block});
  }
  return bottom;
}

std::vector<V3i> bottomModelCells(const BlockGrid& grid) {
  std::vector<V3i> cells;
  for (const auto& [key, column] : bottomModelColumns(grid)) cells.push_back({key.x, column.y, key.z});
  return cells;
}

BlockGrid applySupportColumns(const BlockGrid& grid, const SupportColumnTable& profiles) {
  BlockGrid result = grid;
  const BottomColumnTable bottom = bottomModelColumns(grid);
  std::vector<SupportColumnKey> candidates;
  for (const auto& [key, column] : bottom) {
    const auto profile = profiles.find(key);
    // Land columns stay out of the candidates, so the rectangle and its rings span just the
    // columns over water or ice.
    if (profile != profiles.end() && profile->second.usesWoodStilt) candidates.push_back(key);
  }
  const std::set<SupportColumnKey> stilts = stiltColumns(candidates);
  for (const auto& [key, column] : bottom) {
    const auto found = profiles.find(key);
    if (found == profiles.end()) continue;
    const SupportColumnProfile& profile = found->second;
    if (profile.usesWoodStilt && !stilts.contains(key)) continue;
    // An anchor directly under the model, or higher, leaves no cell to fill. With the model at 5,
    // anchor 4 adds nothing and anchor 2 fills 3 and 4.
    if (profile.anchorY >= column.y - 1) continue;
    const BlockID fill = profile.usesWoodStilt ? stiltLogBlock(key.x, key.z) : profile.fillBlockID;
    for (std::int64_t y = profile.anchorY + 1; y <= column.y - 1; ++y) result.setBlock({key.x, y, key.z}, fill);
  }
  tightenBounds(result);
  return result;
}

std::int64_t terrainHeight(std::int64_t x, std::int64_t z, std::int64_t fallback,
                           const MinecraftDirectWorldData* world, const SupportColumnTable& profiles) {
  if (world != nullptr) {
    const V3i player = directPlayerBlock(*world);
    const std::optional<std::int64_t> top = directTopBlockY(*world, player.x + x, player.z + z);
    // With a world given, the profiles are not consulted, even when the column has no top block.
    return top ? *top - player.y : fallback;
  }
  const SupportColumnProfile* best = nullptr;
  std::int64_t bestDistance = 0;
  for (std::int64_t dz = -10; dz <= 10; ++dz) {
    for (std::int64_t dx = -10; dx <= 10; ++dx) {
      const auto found = profiles.find({x + dx, z + dz});
      if (found == profiles.end()) continue;
      const std::int64_t distance = std::abs(dx) + std::abs(dz);
      // The strict comparison keeps the first profile found at a given distance, and the loop
      // order thereby settles ties.
      if (best == nullptr || distance < bestDistance) {
        best = &found->second;
        bestDistance = distance;
      }
    }
  }
  return best != nullptr ? best->surfaceY : fallback;
}

}  // namespace Tessaria
