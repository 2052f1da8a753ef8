// The geometry road from a mesh to cells: the bounding summary of a triangle soup, the surface
// voxeliser that turns a soup into the solid cells of a BlockWorld at a size, and the plain cube
// mesh of a cell set for the preview. Nothing here knows blocks; all functions
// are pure, run on the caller's thread (the voxeliser spreads its cells over the conversion's
// workers) and never throw for bad data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/raster_cells.hpp"
#include "core/block_grid.hpp"
#include "core/import_types.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria {

namespace SurfaceVoxelizer {

// The box of the corners of a soup's usable triangles, and the index count / 3.
struct QuickInfo {
  Vec3f min;
  Vec3f max;
  std::int64_t triangles = 0;

  bool operator==(const QuickInfo&) const = default;
};

// The box of the corners of the usable triangles (usableCorners) and the index count / 3; all zero
// without a usable triangle.
QuickInfo quickInfo(const std::vector<Vec3f>& positions, const std::vector<std::uint32_t>& indices);

// The scaling of the model's bounds into `targetSize` cells along the longest axis, as the
// voxeliser computes it; none when no scale is usable.
struct Scaling {
  Vec3f origin;
  float scale = 0;
};
std::optional<Scaling> voxelScaling(const QuickInfo& info, std::int64_t targetSize) noexcept;

// The solid cells of the soup's surface at the size (cells along the longest axis), moved so that
// the lowest cells stand on y = 0. `summary` is the soup's quickInfo when the caller has it.
// Cancellation or a tripped budget gives an empty world, never a partial one.
BlockWorld voxelize(const TriangleSoup& soup, std::int64_t targetSize,
                    const std::optional<QuickInfo>& summary, ConversionRasterBudget* budget);

// Adds the cells of one triangle to `cells`, charging the budget (when given) once per reported
// cell with the set's new size.
void voxelizeTriangle(Vec3f p0, Vec3f p1, Vec3f p2, Vec3f origin, float scale, CellSet& cells,
                      ConversionRasterBudget* budget);

// One cube per cell, faces between two cells of the set left out, in one submesh "default";
// corners scaled by `scale`.
MeshData makeVoxelMesh(const BlockWorld& world, bool includeNormals, float scale);

}  // namespace SurfaceVoxelizer
}  // namespace Tessaria
