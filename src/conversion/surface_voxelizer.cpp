#include "conversion/surface_voxelizer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "conversion/cell_chunks.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"

namespace tessaria {
namespace {

std::uint32_t readU32(std::string_view data, std::size_t at) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

float readF32(std::string_view data, std::size_t at) noexcept {
  const std::uint32_t bits = readU32(data, at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

float parseNumber(std::string_view token) noexcept {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  float value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return 0;
  return value;
}

// The line separators of the ASCII reader: LF, CR, VT, FF, U+0085, U+2028, U+2029 (as UTF-8);
// returns the separator's length at `at`, or 0.
std::size_t separatorAt(std::string_view text, std::size_t at) noexcept {
  const char c = text[at];
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c == '\xC2' && at + 1 < text.size() && text[at + 1] == '\x85') return 2;
  if (c == '\xE2' && at + 2 < text.size() && text[at + 1] == '\x80' &&
      (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
    return 3;
  }
  return 0;
}

// Handles one line of an ASCII file: a vertex line's position goes to `pending`.
void readVertexLine(std::string_view line, SurfaceVoxelizer::TriangleSoup& soup, Vec3f* pending,
                    int& pendingCount) {
  std::string_view tokens[4];
  int count = 0;
  std::size_t at = 0;
  while (at < line.size() && count < 4) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) tokens[count++] = line.substr(start, at - start);
  }
  if (count < 4 || tokens[0].size() != 6) return;
  for (std::size_t i = 0; i < 6; ++i) {
    if (asciiLower(tokens[0][i]) != "vertex"[i]) return;
  }
  pending[pendingCount++] = SurfaceVoxelizer::stlPosition(
      parseNumber(tokens[1]), parseNumber(tokens[2]), parseNumber(tokens[3]));
  if (pendingCount < 3) return;
  for (int i = 0; i < 3; ++i) {
    soup.indices.push_back(static_cast<std::int64_t>(soup.positions.size()));
    soup.positions.push_back(pending[i]);
  }
  pendingCount = 0;
}

// The soup's triangles, scaled, for the chunked rasteriser.
struct VoxelSource {
  const SurfaceVoxelizer::TriangleSoup& soup;
  Vec3f origin;
  float scale;

  std::size_t soupCount() const noexcept { return 1; }
  std::size_t triangleCount(std::size_t) const noexcept { return soup.indices.size() / 3; }
  bool vertices(std::size_t, std::size_t triangle, Vec3f& a, Vec3f& b, Vec3f& c) const noexcept {
    const Vec3f* corners[3];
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

Vec3f stlPosition(float x, float y, float z) noexcept { return {x, z, -y}; }

bool isASCIISTL(std::string_view data) {
  if (data.empty()) return false;
  std::string text = repairedUTF8(data.substr(0, std::min<std::size_t>(data.size(), 2048)));
  std::transform(text.begin(), text.end(), text.begin(), asciiLower);
  return text.starts_with("solid") && text.find("facet") != std::string::npos;
}

bool isBinarySTLSize(std::string_view data) {
  if (data.size() < 84) return false;
  const std::uint32_t count = readU32(data, 80);
  return count != 0 && (data.size() - 84) / 50 >= count;
}

bool isExactBinarySTLSize(std::string_view data) {
  if (data.size() < 84) return false;
  const std::uint32_t count = readU32(data, 80);
  return count != 0 && data.size() - 84 == 50 * static_cast<std::uint64_t>(count);
}

TriangleSoup readASCIISTL(std::string_view data) {
  const std::string text = repairedUTF8(data);
  TriangleSoup soup;
  soup.positions.reserve(32768);
  soup.indices.reserve(32768);
  Vec3f pending[3];
  int pendingCount = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t separator = at < text.size() ? separatorAt(text, at) : 1;
    if (separator == 0) {
      ++at;
      continue;
    }
    if (at > start) {
      readVertexLine(std::string_view(text).substr(start, at - start), soup, pending, pendingCount);
    }
    at += separator;
    start = at;
  }
  return soup;
}

std::optional<ColorRGBA> facetColor(std::uint16_t attribute, bool headerHasColorMarker) noexcept {
  if (attribute == 0) return std::nullopt;
  const auto field = [&](int shift) { return static_cast<float>((attribute >> shift) & 31) / 31; };
  if (headerHasColorMarker) return ColorRGBA{field(0), field(5), field(10), 1};
  if ((attribute & 0x8000) == 0) return std::nullopt;
  return ColorRGBA{field(10), field(5), field(0), 1};
}

TriangleSoup readBinarySTL(std::string_view data) {
  TriangleSoup soup;
  if (data.size() < 84) return soup;
  const std::uint64_t count = readU32(data, 80);
  if ((data.size() - 84) / 50 < count) return soup;
  std::string header = repairedUTF8(data.substr(0, 80));
  std::transform(header.begin(), header.end(), header.begin(), asciiUpper);
  const bool marker = header.find("COLOR=") != std::string::npos;
  soup.positions.reserve(3 * count);
  soup.indices.reserve(3 * count);
  std::vector<ColorRGBA> colors;
  colors.reserve(count);
  bool anyColor = false;
  for (std::uint64_t facet = 0; facet < count; ++facet) {
    const std::size_t at = 84 + 50 * facet + 12;
    for (std::size_t corner = 0; corner < 3; ++corner) {
      const std::size_t vertex = at + 12 * corner;
      soup.indices.push_back(static_cast<std::int64_t>(soup.positions.size()));
      soup.positions.push_back(
          stlPosition(readF32(data, vertex), readF32(data, vertex + 4), readF32(data, vertex + 8)));
    }
    const auto attribute = static_cast<std::uint16_t>(
        static_cast<unsigned char>(data[at + 36]) | static_cast<unsigned char>(data[at + 37]) << 8);
    const std::optional<ColorRGBA> color = facetColor(attribute, marker);
    anyColor = anyColor || color.has_value();
    colors.push_back(color.value_or(ColorRGBA{1, 1, 1, 1}));
  }
  if (anyColor) {
    soup.coloring = SoupColoring::facet;
    soup.triangleColors = std::move(colors);
  }
  return soup;
}

TriangleSoup readSTL(std::string_view data) {
  if (isExactBinarySTLSize(data)) return readBinarySTL(data);
  if (isASCIISTL(data) || !isBinarySTLSize(data)) return readASCIISTL(data);
  return readBinarySTL(data);
}

QuickInfo quickInfo(const std::vector<Vec3f>& positions,
                    const std::vector<std::uint32_t>& indices) {
  QuickInfo info;
  bool any = false;
  for (std::size_t t = 0; t < indices.size() / 3; ++t) {
    const Vec3f* corners[3];
    if (!usableCorners(positions, indices, t, corners)) continue;
    for (const Vec3f* p : corners) {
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
  if (longest == 0) longest = 0.000001f;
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
    if (budget != nullptr) budget->chargeVisit(static_cast<std::int64_t>(cells.size()));
  });
}

BlockWorld voxelize(const TriangleSoup& soup, std::int64_t targetSize,
                    const std::optional<QuickInfo>& summary, ConversionRasterBudget* budget) {
  if (isCancelled() || (budget != nullptr && budget->exceeded)) return {};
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
  const cell_chunks::Layout layout = cell_chunks::makeLayout(scaled(info.min), scaled(info.max));
  std::vector<CellSet> chunks = cell_chunks::rasterizeInChunks<CellSet>(source, layout, budget);
  if (isCancelled() || (budget != nullptr && budget->exceeded)) return {};
  std::size_t total = 0;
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
  mesh.submeshes.push_back({"default", {}});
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
}  // namespace tessaria
