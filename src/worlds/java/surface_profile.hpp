// The surface around the player: per column the top block from the chunks' heightmaps, a ground
// height, the biome at the top, the height range worth reading per chunk, and the ground block as
// the biome shows it (snow in snowy biomes, sand in deserts).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

enum class MinecraftJavaBiomeCategory {
  snowy,
  desert,
  badlands,
  swamp,
  mangrove,
  forest,
  jungle,
  plains,
  taiga,
  ocean,
  river,
  mountain,
  cave,
  nether,
  end,
  mushroom,
  unknown,
};

// The case name ("snowy" ... "unknown").
std::string_view biomeCategoryRawValue(MinecraftJavaBiomeCategory category) noexcept;

// A column without data.
inline constexpr std::int64_t unknownHeight = std::numeric_limits<std::int64_t>::min();

// One loaded chunk as the profile reads it.
struct ChunkLoadRecord {
  std::int64_t chunkX = 0;
  std::int64_t chunkZ = 0;
  // The chunk's data compound (chunkDataCompound): its "Level" for the older layout, the root's
  // "DataVersion" copied in, else its root.
  JavaNBTCompound levelCompound;
  // The "sections" (or "Sections") list, checked (checkedSectionList).
  std::vector<JavaNBT> sections;
  // The lowest section's Y × 16; 0 without sections.
  std::int64_t worldMinY = 0;
};

using ChunkLoadRecords = std::unordered_map<MinecraftWorldChunkKey, ChunkLoadRecord>;

// The columns of an area, in rows of x: column (x, z) at (z - minZ) × width + (x - minX).
struct SurfaceProfileContext {
  std::int64_t minX = 0;
  std::int64_t minZ = 0;
  std::int64_t width = 0;
  std::int64_t depth = 0;
  std::vector<std::int64_t> topYByColumn;
  std::vector<std::int64_t> explicitFloorYByColumn;
  std::vector<std::optional<MinecraftJavaBiomeCategory>> biomeCategoryByColumn;

  // The column's index, or none outside the area.
  std::optional<std::size_t> index(std::int64_t x, std::int64_t z) const noexcept;
};

// One chunk's columns at local z × 16 + local x.
struct ChunkSurfaceProfile {
  std::array<std::int64_t, 256> topYByLocalColumn{};
  std::array<std::int64_t, 256> floorYByLocalColumn{};
  std::array<std::optional<MinecraftJavaBiomeCategory>, 256> biomeCategoryByLocalColumn{};
  std::int64_t minY = 0;
  std::int64_t maxY = 0;
};

// The context of the area from the chunks' heightmaps. The caller keeps the area's column count
// bounded (the store refuses larger areas before it reads any chunk).
SurfaceProfileContext makeSurfaceProfileContext(const ChunkLoadRecords& chunks,
                                                const AABBInt& area);

// The chunk's profile; none when none of its columns inside the area has a known top.
std::optional<ChunkSurfaceProfile> chunkSurfaceProfile(std::int64_t chunkX, std::int64_t chunkZ,
                                                       const SurfaceProfileContext& context,
                                                       const AABBInt& area,
                                                       std::int64_t depthBelowFloor);

// Whether a neighbour column with a known top lies more than 4 below `topY`.
bool hasDropBeside(std::int64_t x, std::int64_t z, std::int64_t topY,
                   const SurfaceProfileContext& context);
// The lower fifth of the known tops sampled every second column up to 16 away; none without any.
std::optional<std::int64_t> lowerQuintileTopY(std::int64_t x, std::int64_t z,
                                              const SurfaceProfileContext& context);

// 256 values of 9 bits, 7 to a word; missing words read as 0.
std::array<std::int64_t, 256> unpackHeightmap(std::span<const std::int64_t> words);

// The biome name at a column's height from the sections' biome palettes; none without one.
std::optional<std::string> biomeName(int localX, std::int64_t y, int localZ,
                                     std::span<const JavaNBT> sections);
// 64 biome palette indices.
std::array<std::uint32_t, 64> unpackBiomeIndices(std::size_t paletteCount,
                                                 std::optional<std::span<const std::int64_t>> data);

MinecraftJavaBiomeCategory biomeCategoryForName(std::string_view name);
// The numeric biome id of a column in older chunks ("Biomes" as int or byte array).
std::optional<std::int64_t> legacyBiomeID(int localX, int localZ, const JavaNBTCompound& chunk);
MinecraftJavaBiomeCategory biomeCategoryForLegacyID(std::int64_t id) noexcept;

// The ground block as the biome shows it; unchanged without a category or off the floor. Blocks
// are compared by name, so "minecraft:grass_block[snowy=false]" counts as a grass block.
std::string biomeSurfaceBlock(std::string_view state,
                              std::optional<MinecraftJavaBiomeCategory> category, bool isFloor);
// True for dirt, coarse dirt, rooted dirt, podzol and mycelium (with or without namespace and
// properties).
bool isDirtLikeBlock(std::string_view state);

}  // namespace Tessaria
