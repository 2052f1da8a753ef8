/*
 * Turns a triangle soup into a set of solid grid cells, and a cell set into a cube mesh. voxelize
 * takes the soup's box, derives one uniform scale from it, rasterises the scaled triangles in
 * chunks through VoxelSource, then merges the chunks and moves them onto y = 0. The box and the
 * rasteriser both fetch corners through usableCorners, so what is drawn is also what was measured.
 * Cancellation and the budget are checked before and after rasterising.
 */
#include "conversion/surface_voxelizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "conversion/cell_chunks.hpp"

namespace Tessaria {
namespace {

// The soup's triangles, scaled, for the chunked rasteriser.
struct VoxelSource {
  const SurfaceVoxelizer::TriangleSoup& soup;
  Vec3f origin;
  float scale;

  std::size_t soupCount() const noexcept { return 1; }
  std::size_t triangleCount(std::size_t) const noexcept { return soup.indices.size() / 3; }
  bool vertices(std::size_t, std::size_t triangle, Vec3f& a, Vec3f& b, Vec3f& c) const noexcept {
    const Vec3f* corners[3];
    // A false result leaves a, b and c unwritten, so they must not be read after it.
    if (!usableCorners(soup.positions, soup.indices, triangle, corners)) return false;
    Vec3f* out[3] = {&a, &b, &c};
    for (std::size_t corner = 0; corner < 3; ++corner) {
      const Vec3f& p = *corners[corner];
      *out[corner] = {(p.x - origin.x) * scale, (p.y - origin.y) * scale, (p.z - origin.z) * scale};
    }
    return true;
  }
  void record(std::size_t, std::size_t, const RasterCellVisit& visit, CellSet& cells) const {
    cells.insert(visit.cell);
  }
};

}  // namespace

namespace SurfaceVoxelizer {

QuickInfo quickInfo(const std::vector<Vec3f>& positions,
                    const std::vector<std::uint32_t>& indices) {
  QuickInfo info;
  bool any = false;
  for (std::size_t t = 0; t < indices.size() / 3; ++t) {
    const Vec3f* corners[3];
    if (!usableCorners(positions, indices, t, corners)) continue;
    for (const Vec3f* p : corners) {
      // The first usable corner seeds the box; starting from zeros would stretch a model lying at
      // x = 100 to 110 back to the origin.
      if (!any) {
        info.min = info.max = *p;
        any = true;
        continue;
      }
      info.min = {std::min(info.min.x, p->x), std::min(info.min.y, p->y),
                  std::min(info.min.z, p->z)};
      info.max = {std::max(info.max.x, p->x), std::max(info.max.y, p->y),
                  std::max(info.max.z, p->z)};
    }
  }
  if (!any) return QuickInfo{};
  info.triangles = static_cast<std::int64_t>(indices.size() / 3);
  return info;
}

std::optional<Scaling> voxelScaling(const QuickInfo& info, std::int64_t targetSize) noexcept {
  float longest = 0;
  for (const float extent :
       {info.max.x - info.min.x, info.max.y - info.min.y, info.max.z - info.min.z}) {
    if (extent >= 0.000001f && extent > longest) longest = extent;
  }
  // A model flat on all three axes would divide by zero below, so it is scaled as if it were a
  // millionth long.
  if (longest == 0) longest = 0.000001f;
  // Spans targetSize - 1 steps because both end cells count: length 5 at size 10 gives 9 / 5 =
  // 1.8, which maps 0 to 0 and 5 to 9, ten cells. Sizes of 1 and below give scale 0, which puts
  // every corner on the origin.
  const float scale = static_cast<float>(std::max<std::int64_t>(targetSize, 1) - 1) / longest;
  if (!std::isfinite(scale)) return std::nullopt;
  return Scaling{info.min, scale};
}

void voxelizeTriangle(Vec3f p0, Vec3f p1, Vec3f p2, Vec3f origin, float scale, CellSet& cells,
                      ConversionRasterBudget* budget) {
  for (const float value : {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z}) {
    if (!std::isfinite(value)) return;
  }
  auto map = [&](Vec3f p) {
    return Vec3f{(p.x - origin.x) * scale, (p.y - origin.y) * scale, (p.z - origin.z) * scale};
  };
  rasterizeTriangleCells(budget, map(p0), map(p1), map(p2), [&](const RasterCellVisit& visit) {
    cells.insert(visit.cell);
    // Charged after the insert, so the size includes this cell; a visit to a cell already in the
    // set is charged too, with the size unchanged.
    if (budget != nullptr) budget->chargeVisit(static_cast<std::int64_t>(cells.size()));
  });
}

BlockWorld voxelize(const TriangleSoup& soup, std::int64_t targetSize,
                    const std::optional<QuickInfo>& summary, ConversionRasterBudget* budget) {
  if (isCancelled() || (budget != nullptr && budget->exceeded)) return {};
  // A given summary is used as it stands, so it has to describe this very soup: origin, scale and
  // chunk layout all come from it.
  const QuickInfo info = summary ? *summary : quickInfo(soup.positions, soup.indices);
  if (info.triangles <= 0) return {};
  const std::optional<Scaling> scaling = voxelScaling(info, targetSize);
  if (!scaling) return {};
  const VoxelSource source{soup, scaling->origin, scaling->scale};
  const auto scaled = [&](Vec3f p) {
    return Vec3f{(p.x - scaling->origin.x) * scaling->scale,
                 (p.y - scaling->origin.y) * scaling->scale,
                 (p.z - scaling->origin.z) * scaling->scale};
  };
  // Uses the same arithmetic as VoxelSource::vertices, so the layout's box agrees with the corners
  // the rasteriser gets; change both together.
  const CellChunks::Layout layout = CellChunks::makeLayout(scaled(info.min), scaled(info.max));
  std::vector<CellSet> chunks = CellChunks::rasterizeInChunks<CellSet>(source, layout, budget);
  if (isCancelled() || (budget != nullptr && budget->exceeded)) return {};
  std::size_t total = 0;
  // Keeps this value only when no chunk holds a cell, and then the subtraction below never runs.
  std::int64_t minimumY = std::numeric_limits<std::int64_t>::max();
  for (const CellSet& chunk : chunks) {
    total += chunk.size();
    for (const V3i& cell : chunk) minimumY = std::min(minimumY, cell.y);
  }
  CellSet cells;
  cells.reserve(total);
  for (const CellSet& chunk : chunks) {
    for (const V3i& cell : chunk) cells.insert({cell.x, cell.y - minimumY, cell.z});
  }
  return BlockWorld(std::move(cells));
}

MeshData makeVoxelMesh(const BlockWorld& world, bool includeNormals, float scale) {
  MeshData mesh;
  mesh.submeshes.push_back({MaterialKey(BlockID::fromRaw("default")), {}});
  std::vector<std::uint32_t>& indices = mesh.submeshes[0].indices;
  const std::size_t cells = world.solid.size();
  mesh.positions.reserve(24 * cells);
  mesh.uvs.reserve(24 * cells);
  if (includeNormals) mesh.normals.reserve(24 * cells);
  indices.reserve(36 * cells);
  struct Face {
    V3i offset;
    // Corners as (x, y, z) picks of 0 (the low side) or 1 (the high side), and their UVs.
    int corners[4][3];
    Vec2f uvs[4];
  };
  // The row order has to match allVoxelFaces, which supplies the normal by the same index. Corners
  // run counter-clockwise seen from outside: in the first row, (1,0,0) to (1,1,0) to (1,1,1) turns
  // about +x.
  static constexpr Face faces[6] = {
      {{1, 0, 0}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {{-1, 0, 0}, {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}, {{1, 0}, {1, 1}, {0, 1}, {0, 0}}},
      {{0, 1, 0}, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
      {{0, 0, -1}, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
  };
  for (const V3i& cell : world.solid) {
    for (std::size_t face = 0; face < 6; ++face) {
      const Face& f = faces[face];
      if (world.solid.contains({cell.x + f.offset.x, cell.y + f.offset.y, cell.z + f.offset.z})) {
        continue;
      }
      const auto base = static_cast<std::uint32_t>(mesh.positions.size());
      for (int corner = 0; corner < 4; ++corner) {
        const auto at = [&](std::int64_t c, int pick) {
          // Adding as integers first gives neighbours identical corners: the high side of cell 4
          // and the low side of cell 5 both become 5 * scale, so no gap opens.
          return static_cast<float>(c + pick) * scale;
        };
        mesh.positions.push_back({at(cell.x, f.corners[corner][0]),
                                  at(cell.y, f.corners[corner][1]),
                                  at(cell.z, f.corners[corner][2])});
        mesh.uvs.push_back(f.uvs[corner]);
        if (includeNormals) mesh.normals.push_back(normal(allVoxelFaces[face]));
      }
      for (const std::uint32_t offset : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + offset);
    }
  }
  return mesh;
}

}  // namespace SurfaceVoxelizer
}  // namespace Tessaria
