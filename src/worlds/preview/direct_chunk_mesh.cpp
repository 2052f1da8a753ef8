/*
 * Turns one chunk of loaded world data into a preview mesh. A volume of the chunk plus a border of
 * neighbouring columns comes first: column tops and surfaces are measured, these fix the layer
 * range, and only then are blocks copied in under one shared palette. Sampling then sends the open
 * faces of cubes and leaves to a face collector and the other exposed blocks to a map of special
 * blocks. The shapes of those blocks, then the item frames, are appended to the extracted mesh.
 * Positions in the mesh are relative to the block that directPlayerBlock gives.
 */
#include "worlds/preview/direct_chunk_mesh.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "java/preview_water.hpp"
#include "meshing/core/direct_faces.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "platform/cancellation.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {

namespace {

bool endsWith(std::string_view text, std::string_view end) { return text.ends_with(end); }

// Neighbour steps in the order px, nx, py, ny, pz, nz.
constexpr std::int64_t neighbourSteps[6] = {1, -1, MinecraftDirectVolume::columns,
                                            -MinecraftDirectVolume::columns,
                                            MinecraftDirectVolume::side,
                                            -MinecraftDirectVolume::side};

// The palette slot of a block of a section at local coordinates; 0 where nothing can be read.
std::int64_t sectionSlot(const MinecraftDirectSection& section, int bits, std::int64_t x,
                         std::int64_t y, std::int64_t z) {
  // A one-entry palette comes without words, so it must be answered before the packed read below.
  if (section.palette.size() == 1) return 0;
  if (section.bedrockSlots) {
    // The two layouts order their axes differently: local (1, 2, 3) is entry 1·256 + 3·16 + 2 =
    // 306 here but 2·256 + 3·16 + 1 = 561 in the packed words.
    return section.bedrockSlots->size() == 4096
               ? (*section.bedrockSlots)[static_cast<std::size_t>(x * 256 + z * 16 + y)]
               : 0;
  }
  return packedPaletteIndex(y * 256 + z * 16 + x, bits, section.words, section.padded).value_or(0);
}

using Volume = MinecraftDirectVolume;

// The top block and the ground surface of each column of the volume; a column of the work's
// footprint under a surface above the work is clipped to the work's top (clip holds that top).
void measureColumns(Volume& volume, const MinecraftDirectWorldData& world,
                    const std::optional<AABBInt>& workBounds, std::vector<std::int64_t>& clip) {
  const AABBInt& bounds = world.context.bounds;
  // The surface test builds and compares name strings, so its answer is kept per state for all
  // columns of the volume.
  std::unordered_map<BlockID, bool> surfaceCache;
  for (std::int64_t z = volume.startZ; z < volume.startZ + Volume::side; ++z) {
    for (std::int64_t x = volume.startX; x < volume.startX + Volume::side; ++x) {
      // Columns skipped here or below keep the starting value worldMinY − 1 in tops and surfaces,
      // which the later steps take as "nothing measured".
      if (x < bounds.min.x || x > bounds.max.x || z < bounds.min.z || z > bounds.max.z) continue;
      // Shift and mask agree for negative coordinates too: x = −1 gives chunk −1 and local column
      // 15.
      const MinecraftDirectChunk* chunk = world.chunk({x >> 4, z >> 4});
      if (chunk == nullptr) continue;
      const auto t = chunk->topBlockY(x & 15, z & 15);
      if (!t) continue;
      checkCancellation();
      const std::int64_t col = volume.column(x, z);
      const std::int64_t top = std::min(*t, chunk->maxY);
      volume.tops[col] = top;
      // The scan goes down from the top to the first surface block and remembers the lowest other
      // block passed. With leaves at 72 to 70, logs at 69 to 66 and grass at 65, the top is 72 and
      // the surface 65. A column without any surface block uses its lowest non-air block instead.
      std::optional<std::int64_t> surface, lowestOther;
      for (std::int64_t y = top; y >= chunk->minY; --y) {
        const BlockID block = chunk->block(x, y, z);
        if (isAirKind(block)) continue;
        auto [cached, added] = surfaceCache.try_emplace(block, false);
        if (added) cached->second = isDirectSurfaceBlock(block);
        if (cached->second) {
          surface = y;
          break;
        }
        lowestOther = y;
      }
      std::int64_t found = surface.value_or(lowestOther.value_or(top));
      // Inside the footprint a surface above the work would hide it. With the work at y 20 to 30,
      // a surface at 64 and a top at 70, the column's top and clip become 30 and its surface 20,
      // so sampling starts from the work's floor. Both values stay at or above the chunk's minY.
      if (workBounds && workBounds->min.x <= x && x <= workBounds->max.x &&
          workBounds->min.z <= z && z <= workBounds->max.z && workBounds->max.y < found) {
        const std::int64_t c = std::max(chunk->minY, std::min(volume.tops[col], workBounds->max.y));
        volume.tops[col] = c;
        clip[col] = c;
        found = std::min(std::max(chunk->minY, workBounds->min.y), c);
      }
      volume.surfaces[col] = found;
    }
  }
}

// The layers the volume keeps: from depth under the lowest surface up to the highest top.
void setLayerRange(Volume& volume, std::int64_t depth) {
  std::optional<std::int64_t> lowest;
  for (const std::int64_t surface : volume.surfaces) {
    // Unmeasured columns hold worldMinY − 1 and must not pull the range down.
    if (surface >= volume.worldMinY) lowest = lowest ? std::min(*lowest, surface) : surface;
  }
  // With a lowest surface of 60 and a depth of 12 the range starts at 48, unless the world's floor
  // is higher. Without any measured surface it starts at the floor itself.
  volume.minY = std::max(volume.worldMinY, lowest.value_or(volume.worldMinY) - depth);
  volume.maxY = std::max(volume.minY, *std::max_element(volume.tops.begin(), volume.tops.end()));
  // Refused before the cells are allocated, so a column pair of extreme heights cannot ask for an
  // unbounded volume.
  if (volume.maxY - volume.minY >= Volume::layerLimit) throwWorldFault(WorldFault::tooLarge);
}

// A section's palette in the volume's: the volume slot of each entry (0 for air) and the full
// state of each waterlogged leaves entry. Reused from section to section.
struct SectionRemap {
  // Both lists are indexed by the section's own palette slot and have the length of its palette.
  std::vector<std::uint16_t> slots;
  std::vector<std::optional<BlockID>> waterlogged;
};

// Adds the section's new states to the volume's palette; false where the section holds only air.
bool remapSectionPalette(Volume& volume, std::unordered_map<BlockID, std::uint16_t>& indexOf,
                         const MinecraftDirectSection& section, SectionRemap& remap) {
  remap.slots.assign(section.palette.size(), 0);
  remap.waterlogged.assign(section.palette.size(), std::nullopt);
  bool any = false;
  for (std::size_t j = 0; j < section.palette.size(); ++j) {
    const BlockID& entry = section.palette[j];
    // The key below drops the properties of leaves, so the full state has to be saved per section
    // slot here.
    if (isWaterloggedLeaves(entry.raw())) remap.waterlogged[j] = entry;
    const std::string name = entry.name();
    // All states of one leaves type share a slot, whatever their properties. The sampler compares
    // slots to hide the faces between equal leaves, and would draw them if each state had its own.
    const BlockID key = endsWith(name, "_leaves") ? BlockID(name) : entry;
    // Each of the three air kinds stays at slot 0, so a zero cell is the one test for air.
    if (isAirKind(key)) continue;
    auto found = indexOf.find(key);
    if (found == indexOf.end()) {
      // Checked before the new slot number is narrowed to 16 bits.
      if (volume.palette.size() >= Volume::paletteLimit) throwWorldFault(WorldFault::tooLarge);
      found = indexOf.emplace(key, static_cast<std::uint16_t>(volume.palette.size())).first;
      // The palette and kinds grow together; a slot number indexes both.
      volume.palette.push_back(key);
      volume.kinds.push_back(directVolumeKind(key));
    }
    remap.slots[j] = found->second;
    any = true;
  }
  return any;
}

// The volume's blocks from a chunk's overlap [x0, x1] x [z0, z1] with the volume.
struct ChunkOverlap {
  std::int64_t x0, x1, z0, z1;
};

// Writes the part of one section that lies in the overlap and in y0 to y1, both ends inclusive.
// The remap must have been filled from this same section, as its lists are read by the section's
// slots.
void copySection(Volume& volume, const MinecraftDirectSection& section, const SectionRemap& remap,
                 const ChunkOverlap& overlap, std::int64_t y0, std::int64_t y1,
                 const std::vector<std::int64_t>& clip, bool clipped) {
  // blockStateBits needs two or more entries; the 4 is never used for unpacking, since sectionSlot
  // answers one-entry palettes first.
  const int bits = section.palette.size() > 1 ? blockStateBits(section.palette.size()) : 4;
  const auto paletteCount = static_cast<std::int64_t>(section.palette.size());
  for (std::int64_t y = y0; y <= y1; ++y) {
    for (std::int64_t z = overlap.z0; z <= overlap.z1; ++z) {
      for (std::int64_t x = overlap.x0; x <= overlap.x1; ++x) {
        const std::int64_t col = volume.column(x, z);
        // Blocks above the clip stay air, so the work's top faces count as open.
        if (clipped && y > clip[col]) continue;
        const std::int64_t slot = sectionSlot(section, bits, x & 15, y & 15, z & 15);
        // An index beyond the palette leaves the cell as air instead of reading past the remap
        // lists.
        if (slot >= paletteCount) continue;
        // Layer 0 is the border under minY, hence the + 1: with minY = 48, y = 47 lands in layer 0
        // and y = 48 in layer 1. The same index keys waterloggedLeaves, and the sampler looks it
        // up with volume.cell.
        const std::int64_t i = (y - volume.minY + 1) * Volume::columns + col;
        volume.cells[static_cast<std::size_t>(i)] = remap.slots[static_cast<std::size_t>(slot)];
        if (remap.waterlogged[static_cast<std::size_t>(slot)]) {
          volume.waterloggedLeaves[i] = *remap.waterlogged[static_cast<std::size_t>(slot)];
        }
      }
    }
  }
}

// The blocks of the chunks around the centre one, within the world's bounds and the volume.
void copyChunks(Volume& volume, const MinecraftDirectWorldData& world, std::int64_t chunkX,
                std::int64_t chunkZ, const std::vector<std::int64_t>& clip, bool clipped) {
  const AABBInt& bounds = world.context.bounds;
  // Slot 0 is already taken by the air entry that build put into the palette.
  std::unordered_map<BlockID, std::uint16_t> indexOf{{volume.palette[0], 0}};
  SectionRemap remap;
  for (std::int64_t cz = chunkZ - 1; cz <= chunkZ + 1; ++cz) {
    for (std::int64_t cx = chunkX - 1; cx <= chunkX + 1; ++cx) {
      const MinecraftDirectChunk* chunk = world.chunk({cx, cz});
      if (chunk == nullptr) continue;
      // Of a neighbouring chunk only the border is taken. For chunk 0 the volume starts at x = −1,
      // so chunk −1 (x −16 to −1) gives x0 = x1 = −1, a single column.
      const ChunkOverlap overlap{
          std::max({volume.startX, 16 * cx, bounds.min.x}),
          std::min({volume.startX + Volume::side - 1, 16 * cx + 15, bounds.max.x}),
          std::max({volume.startZ, 16 * cz, bounds.min.z}),
          std::min({volume.startZ + Volume::side - 1, 16 * cz + 15, bounds.max.z})};
      if (overlap.x0 > overlap.x1 || overlap.z0 > overlap.z1) continue;
      for (const auto& [sectionY, section] : chunk->sections) {
        checkCancellation();
        // One layer more than the range is copied on each side, so the faces of the lowest and
        // highest layers are tested against real neighbours. With minY = 48, section 2 (y 32 to
        // 47) still supplies y = 47.
        const std::int64_t y0 = std::max(volume.minY - 1, 16 * sectionY);
        const std::int64_t y1 = std::min(volume.maxY + 1, 16 * sectionY + 15);
        if (y0 > y1 || section.palette.empty()) continue;
        // Skipping an all-air section is enough, because the cells start out as 0.
        if (!remapSectionPalette(volume, indexOf, section, remap)) continue;
        copySection(volume, section, remap, overlap, y0, y1, clip, clipped);
      }
    }
  }
}

// A chunk's columns within the world's bounds.
struct ChunkSpan {
  std::int64_t x0, x1, z0, z1;
};

// Both ends are inclusive. With bounds of x 5 to 40, chunk 2 spans 32 to 40, while chunk 3 would
// run from 48 to 40 and is refused as lying outside.
ChunkSpan chunkSpan(const MinecraftDirectWorldData& world, std::int64_t chunkX, std::int64_t chunkZ) {
  const AABBInt& bounds = world.context.bounds;
  const ChunkSpan span{std::max(16 * chunkX, bounds.min.x), std::min(16 * chunkX + 15, bounds.max.x),
                       std::max(16 * chunkZ, bounds.min.z), std::min(16 * chunkZ + 15, bounds.max.z)};
  if (span.x0 > span.x1 || span.z0 > span.z1) throwWorldFault(WorldFault::areaOutsideChunk);
  return span;
}

// Meshes the open faces of the chunk's cubes and leaves into faces and gathers its other
// blocks (and waterlogged leaves) into special, from depth under the lowest surface around
// each column up to its top. Returns the count of blocks looked at.
std::int64_t sampleColumns(const MinecraftDirectWorldData& world, const Volume& volume,
                           const ChunkSpan& span, std::int64_t depth, MinecraftDirectFaces& faces,
                           std::unordered_map<V3i, BlockID>& special) {
  static const BlockID plainGrass("minecraft:grass_block[snowy=false]");
  std::int64_t sampled = 0;
  for (std::int64_t z = span.z0; z <= span.z1; ++z) {
    for (std::int64_t x = span.x0; x <= span.x1; ++x) {
      checkCancellation();
      const std::int64_t column = volume.column(x, z);
      std::int64_t m = volume.surfaces[static_cast<std::size_t>(column)];
      // The lowest surface of the column and its four neighbours sets the start, so that cliff
      // walls are covered. At a surface of 70 beside one of 50, a depth of 3 starts at 47 instead
      // of 67. The border columns keep column + step inside the volume at the chunk's edge.
      for (const std::int64_t step : {std::int64_t{-1}, std::int64_t{1}, -Volume::side, Volume::side}) {
        const std::int64_t other = volume.surfaces[static_cast<std::size_t>(column + step)];
        if (other < m && other >= volume.worldMinY) m = other;
      }
      const std::int64_t top = volume.tops[static_cast<std::size_t>(column)];
      // In a column without blocks the top is worldMinY − 1, below volume.minY, so the loop does
      // not run.
      for (std::int64_t y = std::max(volume.minY, m - depth); y <= top; ++y) {
        const std::int64_t i = volume.cell(x, y, z);
        const std::uint16_t p = volume.cells[static_cast<std::size_t>(i)];
        if (p == 0) continue;
        // Enclosed blocks count as well, since this comes before the test for open faces.
        ++sampled;
        const std::uint8_t kind = volume.kinds[p];
        bool open[6];
        bool anyOpen = false;
        for (int d = 0; d < 6; ++d) {
          const std::uint16_t q = volume.cells[static_cast<std::size_t>(i + neighbourSteps[d])];
          const std::uint8_t kq = volume.kinds[q];
          // A cube hides any face it touches. Leaves and see-through blocks hide only a neighbour
          // of the same slot: glass against the same glass has no face between, but glass against
          // another colour has. Special blocks and air hide nothing.
          open[d] = !(kq == Volume::cube ||
                      ((kq == Volume::leaves || kq == Volume::seeThrough) && q == p));
          anyOpen = anyOpen || open[d];
        }
        // Recorded before the test for open faces, so enclosed waterlogged leaves are kept too.
        // Their open faces are still added below from the plain leaves state.
        if (const auto leaves = volume.waterloggedLeaves.find(i); leaves != volume.waterloggedLeaves.end()) {
          special[V3i{x, y, z}] = leaves->second;
        }
        // A fully enclosed block adds no geometry; this also keeps the inside of a body of equal
        // water out of special.
        if (!anyOpen) continue;
        BlockID state = volume.palette[p];
        if (kind == Volume::cube || kind == Volume::leaves) {
          // This exact state is the one cube state that is resolved against its surroundings;
          // other cubes and leaves use their palette state directly.
          if (state == plainGrass) state = resolvedBlockState(world, state, x, y, z);
          for (int d = 0; d < 6; ++d) {
            // The direction number d follows the order of neighbourSteps, so the two have to
            // change together.
            if (open[d]) faces.addFace(x, y, z, state.raw(), d);
          }
        } else {
          special[V3i{x, y, z}] = resolvedBlockState(world, state, x, y, z);
        }
      }
    }
  }
  return sampled;
}

V3i relativeTo(const V3i& origin, const V3i& p) { return V3i{p.x - origin.x, p.y - origin.y, p.z - origin.z}; }

// The shown states around the special blocks (two blocks around a conduit, one elsewhere),
// which their shapes join to.
Shapes::StateMap statesAround(const MinecraftDirectWorldData& world,
                              const std::unordered_map<V3i, BlockID>& special, const V3i& origin) {
  Shapes::StateMap around;
  for (const auto& [position, state] : special) {
    // A conduit therefore looks at 5 · 5 · 5 = 125 positions, any other block at 3 · 3 · 3 = 27.
    const std::int64_t r = state.name() == "minecraft:conduit" ? 2 : 1;
    for (std::int64_t dx = -r; dx <= r; ++dx) {
      for (std::int64_t dy = -r; dy <= r; ++dy) {
        for (std::int64_t dz = -r; dz <= r; ++dz) {
          const V3i q{position.x + dx, position.y + dy, position.z + dz};
          // Read from the world and not from the volume, because two blocks around a conduit at
          // the chunk's edge can reach past the border columns. Blocks above the clip are thus
          // still seen here.
          const BlockID shown = resolvedBlockState(world, directBlockAt(world, q.x, q.y, q.z), q.x, q.y, q.z);
          if (!isAirKind(shown)) around[relativeTo(origin, q)] = shown.raw();
        }
      }
    }
  }
  return around;
}

// The block entities of the special blocks whose shapes read them.
Shapes::BlockEntityMap shapedBlockEntities(const MinecraftDirectChunk& chunk,
                                           const std::unordered_map<V3i, BlockID>& special,
                                           const V3i& origin) {
  Shapes::BlockEntityMap entities;
  for (const auto& [position, data] : chunk.previewBlockEntities) {
    // Matching is by world position; only the output key is made relative to the origin. A block
    // entity whose block was not gathered, for example because it is enclosed, is left out.
    const auto found = special.find(position);
    if (found == special.end()) continue;
    const std::string name = found->second.name();
    if (name == "minecraft:moving_piston" || name == "minecraft:decorated_pot" ||
        name == "minecraft:player_head" || name == "minecraft:player_wall_head" ||
        endsWith(name, "_banner")) {
      entities.emplace(relativeTo(origin, position), data);
    }
  }
  return entities;
}

// Appends the shapes of the special blocks, in cell order.
void appendSpecialBlocks(MeshData& mesh, const MinecraftDirectWorldData& world,
                         const MinecraftDirectChunk& chunk,
                         const std::unordered_map<V3i, BlockID>& special, const V3i& origin) {
  if (special.empty()) return;
  std::vector<Shapes::SpecialEntry> entries;
  entries.reserve(special.size());
  for (const auto& [position, state] : special) entries.push_back({relativeTo(origin, position), state});
  // The map's iteration order is unspecified; sorting gives the same entry order for the same
  // blocks.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return Meshing::cellOrderLess(a.cell, b.cell); });
  const Shapes::StateMap around = statesAround(world, special, origin);
  const Shapes::BlockEntityMap entities = shapedBlockEntities(chunk, special, origin);
  MeshData shapes;
  Shapes::renderSpecialBlocks(entries, shapes, &around, nullptr, 1,
                              entities.empty() ? nullptr : &entities);
  appendMeshData(mesh, shapes);
}

// Appends the item frames standing in the chunk's span.
void appendItemFrames(MeshData& mesh, const MinecraftDirectWorldData& world, std::int64_t chunkX,
                      std::int64_t chunkZ, const ChunkSpan& span, const V3i& origin) {
  const auto frames = world.itemFrames.find({chunkX, chunkZ});
  if (frames == world.itemFrames.end()) return;
  std::vector<Shapes::SpecialEntry> entries;
  for (const DirectItemFrame& frame : frames->second) {
    // The span is already cut to the world's bounds, so frames of this chunk outside them are
    // dropped.
    if (frame.position.x < span.x0 || frame.position.x > span.x1 || frame.position.z < span.z0 ||
        frame.position.z > span.z1) {
      continue;
    }
    entries.push_back({relativeTo(origin, frame.position), frame.blockID});
  }
  if (entries.empty()) return;
  // Frames are rendered without surrounding states and apart from special, which holds one state
  // per position; a frame can thus share its cell with a special block.
  const Shapes::StateMap none;
  MeshData shapes;
  Shapes::renderSpecialBlocks(entries, shapes, &none, nullptr, 1, nullptr);
  appendMeshData(mesh, shapes);
}

}  // namespace

// Sorts a state into the classes that sampleColumns works with: cubes and leaves become faces,
// see-through and special blocks become shapes. The see-through names matter only where the solid
// test fails, and that class differs from special in hiding faces between equal slots.
std::uint8_t directVolumeKind(const BlockID& state) {
  const std::string name = state.name();
  const bool seeThrough = name == "minecraft:water" || name == "minecraft:bubble_column" ||
                          name == "minecraft:glass" || name == "minecraft:tinted_glass" ||
                          endsWith(name, "_stained_glass");
  if (previewRenderKind(state.raw()) == 0 && !isGlassOrWaterBlock(state.raw())) {
    return name.find("leaves") != std::string::npos ? MinecraftDirectVolume::leaves
                                                     : MinecraftDirectVolume::cube;
  }
  return seeThrough ? MinecraftDirectVolume::seeThrough : MinecraftDirectVolume::special;
}

// Decides where the downward scan of measureColumns stops. Trunks, foliage, roots and the parts of
// huge fungi are rejected first, although many are full cubes, so that the scan passes through a
// tree to the ground below.
bool isDirectSurfaceBlock(const BlockID& state) {
  const std::string name = state.name();
  for (const std::string_view end : {"_leaves", "_log", "_wood", "_stem", "_hyphae", "_mushroom_block"}) {
    if (endsWith(name, end)) return false;
  }
  if (name == "minecraft:shroomlight" || name == "minecraft:mangrove_roots" ||
      name == "minecraft:muddy_mangrove_roots" || name == "minecraft:nether_wart_block" ||
      name == "minecraft:warped_wart_block") {
    return false;
  }
  if (previewRenderKind(state.raw()) == 0 && !isGlassOrWaterBlock(state.raw())) return true;
  // Liquids stop the scan at their top. A flat sea at 62 over a floor at 40 has its surface at 62,
  // so a depth of 3 samples from 59 and not down to the floor.
  return name == "minecraft:water" || name == "minecraft:lava";
}

// The steps depend on each other: measuring fills tops, surfaces and clip, the layer range is
// derived from the first two, and the cells can be sized and filled only once that range is known.
MinecraftDirectVolume MinecraftDirectVolume::build(const MinecraftDirectWorldData& world,
                                                   std::int64_t chunkX, std::int64_t chunkZ,
                                                   std::int64_t depth,
                                                   const std::optional<AABBInt>& workBounds) {
  const MinecraftDirectChunk* own = world.chunk({chunkX, chunkZ});
  if (own == nullptr) throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  MinecraftDirectVolume volume;
  volume.startX = 16 * chunkX - 1;
  volume.startZ = 16 * chunkZ - 1;
  volume.worldMinY = own->minY;
  volume.tops.assign(columns, volume.worldMinY - 1);
  volume.surfaces.assign(columns, volume.worldMinY - 1);
  // The largest value means "not clipped", as no y exceeds it.
  std::vector<std::int64_t> clip(columns, std::numeric_limits<std::int64_t>::max());
  measureColumns(volume, world, workBounds, clip);
  setLayerRange(volume, depth);

  // The range is inclusive and has a border layer on each side: 48 to 75 gives 75 − 48 + 3 = 30
  // layers. The sampler steps one layer up and down without a bounds check and relies on them.
  volume.cells.assign(static_cast<std::size_t>((volume.maxY - volume.minY + 3) * columns), 0);
  // Air must be slot 0 before any chunk is copied, because untouched cells are 0 and the slot
  // numbers continue from the palette's size.
  volume.palette = {BlockID("minecraft:air")};
  volume.kinds = {air};
  copyChunks(volume, world, chunkX, chunkZ, clip, workBounds.has_value());
  return volume;
}

// Keeps normals and uvs either empty or as long as positions. Submeshes are added as new ones,
// even where a material key is already present.
void appendMeshData(MeshData& mesh, const MeshData& other) {
  const std::uint64_t base = mesh.positions.size();
  // Checked before anything is changed, so a refused append leaves the mesh as it was.
  if (base + other.positions.size() > MeshData::maxPositionCount) throw LimitError("meshing.mesh.tooLarge");
  const bool normals = !other.normals.empty() || !mesh.normals.empty();
  const bool uvs = !other.uvs.empty() || !mesh.uvs.empty();
  // If only one side has normals, the other is filled with zero vectors. For 4 positions without
  // normals plus 3 with them, the list grows to 4 zeros and then to 7 entries; uvs work alike.
  if (normals) mesh.normals.resize(base, Vec3f{});
  if (uvs) mesh.uvs.resize(base, Vec2f{});
  mesh.positions.insert(mesh.positions.end(), other.positions.begin(), other.positions.end());
  if (normals) {
    mesh.normals.insert(mesh.normals.end(), other.normals.begin(), other.normals.end());
    mesh.normals.resize(mesh.positions.size(), Vec3f{});
  }
  if (uvs) {
    mesh.uvs.insert(mesh.uvs.end(), other.uvs.begin(), other.uvs.end());
    mesh.uvs.resize(mesh.positions.size(), Vec2f{});
  }
  for (const MeshData::Submesh& submesh : other.submeshes) {
    MeshData::Submesh moved{submesh.materialKey, {}};
    moved.indices.reserve(submesh.indices.size());
    for (const std::uint32_t index : submesh.indices) {
      // Indices count from the start of their own mesh, so they move by the positions already
      // present: with base 100, index 3 becomes 103.
      moved.indices.push_back(static_cast<std::uint32_t>(base + index));
    }
    mesh.submeshes.push_back(std::move(moved));
  }
}

// A chunk that is absent or wholly outside the world's bounds is refused before any block is
// copied. The time reported covers everything from here on, including the volume and the revision
// key.
MinecraftDirectChunkMesh MinecraftDirectChunkMesh::build(const MinecraftDirectWorldData& world,
                                                         std::int64_t chunkX, std::int64_t chunkZ,
                                                         bool detailed,
                                                         const std::optional<AABBInt>& workBounds) {
  const auto start = std::chrono::steady_clock::now();
  const MinecraftDirectChunk* chunk = world.chunk({chunkX, chunkZ});
  if (chunk == nullptr) throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  const ChunkSpan span = chunkSpan(world, chunkX, chunkZ);

  // One origin serves the faces, special blocks and frames; parts built with different origins
  // would not line up in the mesh.
  const V3i origin = directPlayerBlock(world);
  MinecraftDirectFaces faces(origin);
  std::unordered_map<V3i, BlockID> special;
  // The volume and the sampler get the same depth. The volume starts this far under its lowest
  // surface, so it holds each layer that the sampler asks for in any column.
  const std::int64_t depth = detailed ? 12 : 3;
  const MinecraftDirectVolume volume = MinecraftDirectVolume::build(world, chunkX, chunkZ, depth, workBounds);
  const std::int64_t sampled = sampleColumns(world, volume, span, depth, faces, special);
  MeshData mesh = faces.extract();
  appendSpecialBlocks(mesh, world, *chunk, special, origin);
  appendItemFrames(mesh, world, chunkX, chunkZ, span, origin);
  checkCancellation();

  MinecraftDirectChunkMesh result;
  result.key = {chunkX, chunkZ};
  // Built from the same detail flag and work bounds as the mesh, so the key belongs to exactly
  // this variant.
  result.revision = directChunkMeshRevisionKey(world, result.key, detailed, workBounds);
  result.mesh = std::move(mesh);
  result.detailed = detailed;
  result.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.sampledBlocks = sampled;
  return result;
}

}  // namespace Tessaria
