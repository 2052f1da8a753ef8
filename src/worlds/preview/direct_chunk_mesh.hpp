// One chunk of preview terrain as a render mesh. Only a band of each column is meshed: from a few
// layers below the lowest ground surface around it (3 coarse, 12 detailed) up to its top, so that
// hills, trees and buildings show while the underground stays out. Full cubes become merged face
// planes; every other block, and the chunk's item frames, go to the shape builders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {

// The voxel snapshot of a chunk and a one-column border: 18 × 18 columns, column index
// (z − startZ)·18 + (x − startX), cells for the layers minY − 1 … maxY + 1 at
// (y − minY + 1)·324 + column.
struct MinecraftDirectVolume {
  static constexpr std::int64_t side = 18;
  static constexpr std::int64_t columns = side * side;
  // The most layers a range may hold and the most palette entries.
  static constexpr std::int64_t layerLimit = 4096;
  static constexpr std::size_t paletteLimit = 65535;

  // Kinds of palette entries.
  enum Kind : std::uint8_t { air = 0, cube = 1, leaves = 2, special = 3, seeThrough = 4 };

  std::int64_t minY = 0;
  std::int64_t maxY = 0;
  std::int64_t startX = 0;
  std::int64_t startZ = 0;
  // Entry 0 is air; leaves are kept by their bare name.
  std::vector<BlockID> palette;
  std::vector<std::uint8_t> kinds;
  std::unordered_map<std::int64_t, BlockID> waterloggedLeaves;
  std::vector<std::uint16_t> cells;
  std::vector<std::int64_t> tops;
  std::vector<std::int64_t> surfaces;
  std::int64_t worldMinY = 0;

  // Throws unreadableChunk for a chunk that is not loaded, malformedNBT for a range of 4,096
  // layers or more or more than 65,535 distinct states, CancellationError.
  static MinecraftDirectVolume build(const MinecraftDirectWorldData& world, std::int64_t chunkX,
                                     std::int64_t chunkZ, std::int64_t depth,
                                     const std::optional<AABBInt>& workBounds);

  std::int64_t column(std::int64_t x, std::int64_t z) const noexcept {
    return (z - startZ) * side + (x - startX);
  }
  std::int64_t cell(std::int64_t x, std::int64_t y, std::int64_t z) const noexcept {
    return (y - minY + 1) * columns + column(x, z);
  }
};

// The kind of a palette entry of the volume.
std::uint8_t directVolumeKind(const BlockID& state);

// A column's ground surface: solid cubes, water and lava; never tree parts.
bool isDirectSurfaceBlock(const BlockID& state);

struct MinecraftDirectChunkMesh {
  MinecraftWorldChunkKey key;
  // Equal texts mean interchangeable meshes.
  std::string revision;
  // Block units relative to the player's block.
  MeshData mesh;
  bool detailed = false;
  double milliseconds = 0;
  // Non-empty cells the meshing visited.
  std::int64_t sampledBlocks = 0;

  // Throws unreadableChunk for a chunk that is not loaded, malformedNBT for a chunk outside the
  // preview rectangle or a volume past its limits, CancellationError.
  static MinecraftDirectChunkMesh build(const MinecraftDirectWorldData& world, std::int64_t chunkX,
                                        std::int64_t chunkZ, bool detailed,
                                        const std::optional<AABBInt>& workBounds);
};

// Appends the other mesh's vertices and each of its submeshes as a new submesh, its indices raised
// by the vertex count before; LimitError ("meshing.mesh.tooLarge") past 32-bit indices.
void appendMeshData(MeshData& mesh, const MeshData& other);

}  // namespace Tessaria
