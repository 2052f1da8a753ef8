/*
 * Answers questions about chunks that are already loaded, without changing them: the block at a
 * position, the state to show for it, the top of a column, where a model starts and whether a
 * chunk's mesh is still current. Block reads go through directBlockAt, which gives air where no
 * chunk is loaded, so callers need no check of their own. resolvedBlockState builds on it for
 * Bedrock worlds and derives some properties from the neighbours. Those neighbours are read as
 * stored, not resolved, so the result does not depend on the order in which blocks are visited.
 */
#include "worlds/preview/direct_world_queries.hpp"

#include <algorithm>
#include <array>

#include "java/block_tables.hpp"
#include "java/plant_rules.hpp"

namespace Tessaria {

namespace {

// The state with the property set to "true", keys sorted.
BlockID withTrue(const BlockID& block, std::string_view property) {
  // insert_or_assign matters here: the property is often present as "false", and a plain insert
  // would leave it so.
  BlockStateProperties properties = block.properties();
  properties.insert_or_assign(std::string(property), "true");
  return BlockID(formatBlockState(block.name(), properties));
}

std::string nameAt(const MinecraftDirectWorldData& data, std::int64_t x, std::int64_t y,
                   std::int64_t z) {
  return directBlockAt(data, x, y, z).name();
}

// Returns none when no rule applies, and the caller then keeps the block. The first rule that fits
// wins; a block that matches a rule's kind but not its neighbour falls through to the later ones.
std::optional<BlockID> bedrockNeighbourState(const MinecraftDirectWorldData& data,
                                             const BlockID& block, std::int64_t x, std::int64_t y,
                                             std::int64_t z) {
  const std::string& state = block.raw();
  // Comes before all other rules, so a block carrying this marker is never altered by its
  // neighbours.
  if (state.find("preview_bedrock_moving_block") != std::string::npos) return block;
  const std::string name = block.name();
  if ((name == "minecraft:campfire" || name == "minecraft:soul_campfire") &&
      nameAt(data, x, y - 1, z) == "minecraft:hay_block") {
    return withTrue(block, "signal_fire");
  }
  if (state.starts_with("minecraft:repeater[") &&
      facingAxisNeighborMatchesWith(
          x, y, z, [&](const V3i& p) { return directBlockAt(data, p.x, p.y, p.z).raw(); }, state)) {
    return withTrue(block, "locked");
  }
  if (state.starts_with("minecraft:vine[") && isVineCeiling(directBlockAt(data, x, y + 1, z).raw())) {
    return withTrue(block, "up");
  }
  if (state.starts_with("minecraft:scaffolding[") &&
      isFloatingScaffolding(directBlockAt(data, x, y - 1, z).raw(), state)) {
    return withTrue(block, "bottom");
  }
  // Compares the whole state, so grass that is already snowy, or that carries no such property, is
  // left alone.
  if (state == "minecraft:grass_block[snowy=false]") {
    const std::string above = nameAt(data, x, y + 1, z);
    if (above == "minecraft:snow" || above == "minecraft:snow_block" ||
        above == "minecraft:powder_snow") {
      return BlockID("minecraft:grass_block[snowy=true]");
    }
  }
  if (const auto plant = bedrockColumnPlantFromState(state)) {
    if (const auto age = blockStateValue("age", state)) {
      // Looks one block further along the growth direction: a plant at y 70 checks y 71 if it
      // grows up and y 69 if it grows down. The same plant there means this block is not the
      // growing end, so its state is rebuilt from its age. At the end itself the stored state
      // stays.
      const std::int64_t step = growthDirection(*plant) == VoxelFace::ny ? -1 : 1;
      if (bedrockColumnPlantFromState(directBlockAt(data, x, y + step, z).raw()) == plant) {
        return BlockID(plantPreviewState(*age, *plant));
      }
    }
  }
  if (caveVinesHasNoBerries(state)) {
    // Cave vines hang down, so more vine below means this block is not the tip and takes the plant
    // state, still without berries.
    const std::string below = nameAt(data, x, y - 1, z);
    const auto age = blockStateValue("age", state);
    if ((below == "minecraft:cave_vines" || below == "minecraft:cave_vines_plant") && age) {
      return BlockID(caveVinesPlantState(false, *age));
    }
  }
  // Matches only the bare name, without properties. All six sides are then written out, true or
  // false, so the new state is complete.
  if (state == "minecraft:chorus_plant") {
    struct Side {
      const char* key;
      std::int64_t dx, dy, dz;
    };
    constexpr std::array<Side, 6> sides{{{"down", 0, -1, 0},
                                         {"east", 1, 0, 0},
                                         {"north", 0, 0, -1},
                                         {"south", 0, 0, 1},
                                         {"up", 0, 1, 0},
                                         {"west", -1, 0, 0}}};
    BlockStateProperties properties;
    for (const Side& side : sides) {
      const std::string neighbour = nameAt(data, x + side.dx, y + side.dy, z + side.dz);
      // End stone joins only from below; beside or above the plant it counts as not joined.
      const bool joined = neighbour == "minecraft:chorus_plant" ||
                          neighbour == "minecraft:chorus_flower" ||
                          (side.dy < 0 && neighbour == "minecraft:end_stone");
      properties.emplace(side.key, joined ? "true" : "false");
    }
    return BlockID(formatBlockState("minecraft:chorus_plant", properties));
  }
  return std::nullopt;
}

}  // namespace

BlockID directBlockAt(const MinecraftDirectWorldData& data, std::int64_t x, std::int64_t y,
                      std::int64_t z) {
  // The shift rounds down, so x -1 belongs to chunk -1, where a division by 16 would give chunk 0.
  if (const MinecraftDirectChunk* chunk = data.chunk({x >> 4, z >> 4})) return chunk->block(x, y, z);
  static const BlockID air("minecraft:air");
  return air;
}

BlockID resolvedBlockState(const MinecraftDirectWorldData& data, const BlockID& block,
                           std::int64_t x, std::int64_t y, std::int64_t z) {
  // A door override wins over both the stored block and the neighbour rules, so it has to be
  // looked up first.
  if (const auto door = data.bedrockDoorOverrides.find(V3i{x, y, z});
      door != data.bedrockDoorOverrides.end()) {
    return door->second;
  }
  if (data.context.world.edition != MinecraftWorldDescriptor::Edition::bedrock) return block;
  return bedrockNeighbourState(data, block, x, y, z).value_or(block);
}

std::optional<std::int64_t> directTopBlockY(const MinecraftDirectWorldData& data, std::int64_t x,
                                            std::int64_t z) {
  const MinecraftDirectChunk* chunk = data.chunk({x >> 4, z >> 4});
  // The column is given within the chunk, and the mask also holds for negative blocks: -1 & 15 is
  // 15. The result is none both for a chunk that is not loaded and for a column without a top.
  return chunk != nullptr ? chunk->topBlockY(x & 15, z & 15) : std::nullopt;
}

// Leaves out chunks that were loaded only for the margin around the bounds. With x bounds 0 to 15,
// chunk 1 starts at 16 and chunk -1 ends at -1, so both are dropped. The keys come in the map's
// order, which is unspecified.
std::vector<MinecraftWorldChunkKey> directChunkKeysOverlappingBounds(
    const MinecraftDirectWorldData& data) {
  const AABBInt& bounds = data.context.bounds;
  std::vector<MinecraftWorldChunkKey> keys;
  for (const auto& [key, chunk] : data.chunks) {
    if (key.x * 16 <= bounds.max.x && key.x * 16 + 15 >= bounds.min.x &&
        key.z * 16 <= bounds.max.z && key.z * 16 + 15 >= bounds.min.z) {
      keys.push_back(key);
    }
  }
  return keys;
}

V3i directPlayerBlock(const MinecraftDirectWorldData& data) {
  const MinecraftPlayerSnapshot& player = data.context.player;
  return flooredBlockPosition(player.x, player.y, player.z);
}

// The result is an offset from the player's block, not a world position. It centres the model on x
// and z and puts its bottom just above the highest top in the 5 by 5 columns around the player.
// With the player at y 70 and a highest top of 64, y is 64 - 70 + 1 = -5, which is world y 65.
V3i initialPlacementOrigin(const MinecraftDirectWorldData& data, const V3i& modelSize) {
  const V3i p = directPlayerBlock(data);
  std::int64_t top = p.y - 1;
  bool found = false;
  for (std::int64_t dz = -2; dz <= 2; ++dz) {
    for (std::int64_t dx = -2; dx <= 2; ++dx) {
      if (const auto t = directTopBlockY(data, p.x + dx, p.z + dz)) {
        // The first top found replaces the starting value instead of competing with it; otherwise
        // ground lower than the block under the player could never be chosen. With no top at all
        // the offset stays 0.
        top = found ? std::max(top, *t) : *t;
        found = true;
      }
    }
  }
  return V3i{-(modelSize.x / 2), top - p.y + 1, -(modelSize.z / 2)};
}

// Two equal keys mean that a mesh built earlier can be kept, so anything the mesh depends on has
// to be part of the text. The eight neighbours' revisions are included because a change in one can
// alter this chunk's mesh. An absent and a damaged chunk both read as "missing".
std::string directChunkMeshRevisionKey(const MinecraftDirectWorldData& data,
                                       MinecraftWorldChunkKey chunk, bool detailed,
                                       const std::optional<AABBInt>& workBounds) {
  std::string key;
  for (std::int64_t z = chunk.z - 1; z <= chunk.z + 1; ++z) {
    for (std::int64_t x = chunk.x - 1; x <= chunk.x + 1; ++x) {
      if (!key.empty()) key += ';';
      const auto found = data.revisions.find({x, z});
      key += found != data.revisions.end() ? found->second : "missing";
    }
  }
  const AABBInt& bounds = data.context.bounds;
  const V3i p = directPlayerBlock(data);
  const auto number = [](std::int64_t value) { return std::to_string(value); };
  key += std::string("|") + (detailed ? "true" : "false") + "|";
  // The bounds are cut to the chunk plus one block on each side, so moving a distant edge keeps
  // the key. For chunk 0, x bounds of -100 to 100 and of -90 to 110 both give -1,16.
  key += number(std::max(bounds.min.x, 16 * chunk.x - 1)) + "," +
         number(std::min(16 * chunk.x + 16, bounds.max.x)) + "," +
         number(std::max(bounds.min.z, 16 * chunk.z - 1)) + "," +
         number(std::min(16 * chunk.z + 16, bounds.max.z));
  // The player's block goes in uncut, so a step into another block changes the key of every chunk.
  key += "|" + number(p.x) + "," + number(p.y) + "," + number(p.z);
  if (workBounds) {
    key += "|work/" + number(workBounds->min.x) + "," + number(workBounds->min.y) + "," +
           number(workBounds->min.z) + "/" + number(workBounds->max.x) + "," +
           number(workBounds->max.y) + "," + number(workBounds->max.z);
  }
  return key;
}

}  // namespace Tessaria
