#include "conversion/color_cells.hpp"

#include <algorithm>
#include <cmath>

#include "conversion/cell_chunks.hpp"
#include "importers/scene/import_colors.hpp"
#include "importers/scene/usd_textures.hpp"

namespace tessaria::ModelExportService {
namespace {

// How a glTF-family soup's visits are coloured.
enum class ColorRoad : std::uint8_t {
  sampled,
  legacyVertex,
  legacySpecular,
  legacyTexture,
  constant
};

bool hasOnePer(const auto& list, std::size_t positions) noexcept {
  return list.has_value() && list->size() == positions;
}

ColorRoad roadOf(const GLBLoader::PrimitiveSoup& soup) noexcept {
  if (soup.alphaMode != GLBLoader::AlphaMode::legacy) return ColorRoad::sampled;
  const std::size_t positions = soup.vertexPositions().size();
  if (hasOnePer(soup.vertexColors, positions)) return ColorRoad::legacyVertex;
  if (soup.specularGlossiness) return ColorRoad::legacySpecular;
  if (soup.baseColorTexture && hasOnePer(soup.texcoords, positions)) {
    return ColorRoad::legacyTexture;
  }
  return ColorRoad::constant;
}

// Whether a mask or blend soup can show at all: its largest possible alpha against the mode.
bool isVisible(const GLBLoader::PrimitiveSoup& soup) noexcept {
  if (soup.alphaMode != GLBLoader::AlphaMode::mask &&
      soup.alphaMode != GLBLoader::AlphaMode::blend) {
    return true;
  }
  float factorAlpha = soup.baseColorFactor[3];
  float textureAlpha = soup.baseColorTexture ? soup.baseColorTexture->maximumAlpha : 1.0f;
  if (soup.specularGlossiness) {
    const auto& diffuse = soup.specularGlossiness->material.diffuse;
    factorAlpha = diffuse.factor[3];
    if (diffuse.texture) textureAlpha = diffuse.texture->maximumAlpha;
  }
  float vertexAlpha = 1;
  if (soup.vertexColors && !soup.vertexColors->empty()) {
    vertexAlpha = (*soup.vertexColors)[0][3];
    for (const ColorRGBA& color : *soup.vertexColors) vertexAlpha = std::max(vertexAlpha, color[3]);
  }
  const float n = factorAlpha * textureAlpha * vertexAlpha;
  if (soup.alphaMode == GLBLoader::AlphaMode::mask) return n >= soup.alphaCutoff;
  return n > 0;
}

Vec2f blend(const std::vector<Vec2f>& uv, std::int64_t i0, std::int64_t i1, std::int64_t i2,
            float la, float lb, float lc) noexcept {
  const Vec2f& a = uv[static_cast<std::size_t>(i0)];
  const Vec2f& b = uv[static_cast<std::size_t>(i1)];
  const Vec2f& c = uv[static_cast<std::size_t>(i2)];
  return {la * a.x + lb * b.x + lc * c.x, la * a.y + lb * b.y + lc * c.y};
}

struct Scaling {
  Vec3f min;
  float scale = 0;
  Vec3f high;

  Vec3f apply(const Vec3f& p) const noexcept {
    return {(p.x - min.x) * scale, (p.y - min.y) * scale, (p.z - min.z) * scale};
  }
};

// The colour conventions' scaling: the longest extent (at least 0.000001) spans size cells.
Scaling scalingOf(Vec3f min, Vec3f max, std::int64_t size) noexcept {
  const float maxExtent = std::max({max.x - min.x, max.y - min.y, max.z - min.z, 0.000001f});
  Scaling scaling{min, static_cast<float>(std::max<std::int64_t>(1, size) - 1) / maxExtent, {}};
  scaling.high = scaling.apply(max);
  return scaling;
}

bool readTriangle(const std::vector<std::int64_t>& indices, std::size_t count, std::size_t triangle,
                  std::int64_t (&out)[3]) noexcept {
  for (std::size_t corner = 0; corner < 3; ++corner) {
    out[corner] = indices[triangle * 3 + corner];
    if (out[corner] < 0 || static_cast<std::size_t>(out[corner]) >= count) return false;
  }
  return true;
}

struct SoupSource {
  std::vector<const GLBLoader::PrimitiveSoup*> soups;
  std::vector<ColorRoad> roads;
  Scaling scaling;

  std::size_t soupCount() const noexcept { return soups.size(); }
  std::size_t triangleCount(std::size_t soup) const noexcept {
    return soups[soup]->indices.size() / 3;
  }
  bool vertices(std::size_t soup, std::size_t triangle, Vec3f& a, Vec3f& b, Vec3f& c) const {
    const GLBLoader::PrimitiveSoup& s = *soups[soup];
    const std::vector<Vec3f>& positions = s.vertexPositions();
    std::int64_t i[3];
    if (!readTriangle(s.indices, positions.size(), triangle, i)) return false;
    a = scaling.apply(positions[static_cast<std::size_t>(i[0])]);
    b = scaling.apply(positions[static_cast<std::size_t>(i[1])]);
    c = scaling.apply(positions[static_cast<std::size_t>(i[2])]);
    return true;
  }
  void record(std::size_t soup, std::size_t triangle, const RasterCellVisit& visit,
              CellMap<ColorAccumulator>& cells) const {
    const GLBLoader::PrimitiveSoup& s = *soups[soup];
    const std::int64_t i0 = s.indices[triangle * 3], i1 = s.indices[triangle * 3 + 1],
                       i2 = s.indices[triangle * 3 + 2];
    const float la = visit.barycentric[0], lb = visit.barycentric[1];
    const float lc = std::max(0.0f, 1 - la - lb);
    std::optional<ColorRGBA> color;
    switch (roads[soup]) {
      case ColorRoad::sampled:
        color = GLBLoader::sampleColor(s, i0, i1, i2, {la, lb, lc});
        break;
      case ColorRoad::legacyVertex:
        color = sampleTriangleColor(s, i0, i1, i2, la, lb);
        break;
      case ColorRoad::legacySpecular:
        color = SpecularGlossinessMaterial::surfaceColor(*s.specularGlossiness, i0, i1, i2,
                                                         {la, lb, lc}, {1, 1, 1, 1});
        break;
      case ColorRoad::legacyTexture:
        color =
            sampleTextureColor(s, blend(*s.texcoords, i0, i1, i2, la, lb, visit.barycentric[2]));
        break;
      case ColorRoad::constant:
        color = s.baseColor;
        break;
    }
    if (color) addColorSample(cells[visit.cell], *color, visit.area);
  }
};

struct STLSource {
  const SurfaceVoxelizer::TriangleSoup& soup;
  Scaling scaling;

  std::size_t soupCount() const noexcept { return 1; }
  std::size_t triangleCount(std::size_t) const noexcept { return soup.triangleColors->size(); }
  bool vertices(std::size_t, std::size_t triangle, Vec3f& a, Vec3f& b, Vec3f& c) const {
    std::int64_t i[3];
    if (!readTriangle(soup.indices, soup.positions.size(), triangle, i)) return false;
    a = scaling.apply(soup.positions[static_cast<std::size_t>(i[0])]);
    b = scaling.apply(soup.positions[static_cast<std::size_t>(i[1])]);
    c = scaling.apply(soup.positions[static_cast<std::size_t>(i[2])]);
    return true;
  }
  void record(std::size_t, std::size_t triangle, const RasterCellVisit& visit,
              CellMap<ColorAccumulator>& cells) const {
    addColorSample(cells[visit.cell], (*soup.triangleColors)[triangle], visit.area);
  }
};

// The positions a soup's indices name: a scene soup's may be shared with the other soups of its
// geometry.
const std::vector<Vec3f>& soupPositions(const PLYLoader::PrimitiveSoup& soup) noexcept {
  return soup.positions;
}
const std::vector<Vec3f>& soupPositions(const USDLoader::PrimitiveSoup& soup) noexcept {
  return soup.vertexPositions();
}

// The soups of a scene or PLY file with the scaling of all their positions.
template <class Soup, class Color>
struct ListSource {
  std::vector<const Soup*> soups;
  Scaling scaling;
  Color color;

  std::size_t soupCount() const noexcept { return soups.size(); }
  std::size_t triangleCount(std::size_t soup) const noexcept {
    return soups[soup]->indices.size() < 3 ? 0 : soups[soup]->indices.size() / 3;
  }
  bool vertices(std::size_t soup, std::size_t triangle, Vec3f& a, Vec3f& b, Vec3f& c) const {
    const Soup& s = *soups[soup];
    const std::vector<Vec3f>& positions = soupPositions(s);
    std::int64_t i[3];
    if (!readTriangle(s.indices, positions.size(), triangle, i)) return false;
    a = scaling.apply(positions[static_cast<std::size_t>(i[0])]);
    b = scaling.apply(positions[static_cast<std::size_t>(i[1])]);
    c = scaling.apply(positions[static_cast<std::size_t>(i[2])]);
    return true;
  }
  void record(std::size_t soup, std::size_t triangle, const RasterCellVisit& visit,
              CellMap<ColorAccumulator>& cells) const {
    const Soup& s = *soups[soup];
    const std::int64_t i[3] = {s.indices[triangle * 3], s.indices[triangle * 3 + 1],
                               s.indices[triangle * 3 + 2]};
    addColorSample(cells[visit.cell], color(s, i, visit), visit.area);
  }
};

// The bounds of every position of every soup (NaN coordinates passed over) and the chunked
// rasterisation; empty without soups or positions.
template <class Soup, class Color>
ColorCellChunks sampleSoupList(const std::vector<Soup>& soups, std::int64_t size,
                               ConversionRasterBudget* budget, Color color) {
  ListSource<Soup, Color> source{{}, {}, color};
  bool any = false;
  float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  const std::vector<Vec3f>* previous = nullptr;
  for (const Soup& soup : soups) {
    source.soups.push_back(&soup);
    const std::vector<Vec3f>& positions = soupPositions(soup);
    any = any || !positions.empty();
    // The soups of one geometry share their list and come one after another: bound it once.
    if (&positions == previous) continue;
    previous = &positions;
    for (const Vec3f& p : positions) {
      const float values[3] = {p.x, p.y, p.z};
      for (int axis = 0; axis < 3; ++axis) {
        if (values[axis] < low[axis]) low[axis] = values[axis];
        if (values[axis] > high[axis]) high[axis] = values[axis];
      }
    }
  }
  if (!any) return {};
  for (int axis = 0; axis < 3; ++axis) {
    if (low[axis] > high[axis]) low[axis] = high[axis] = 0;
  }
  source.scaling = scalingOf({low[0], low[1], low[2]}, {high[0], high[1], high[2]}, size);
  const cell_chunks::Layout layout = cell_chunks::makeLayout({0, 0, 0}, source.scaling.high);
  return cell_chunks::rasterizeInChunks<CellMap<ColorAccumulator>>(source, layout, budget);
}

}  // namespace

Vec2f sceneTextureCoordinate(const Matrix4f& m, float s, float t) noexcept {
  const float x = m[0] * s + m[4] * t + m[12];
  const float y = m[1] * s + m[5] * t + m[13];
  if (!std::isfinite(x) || !std::isfinite(y)) return {s, t};
  return {x, y};
}

ColorCellChunks sceneCellChunks(const std::vector<USDLoader::PrimitiveSoup>& soups,
                                std::int64_t size, ConversionRasterBudget* budget) {
  return sampleSoupList(
      soups, size, budget,
      [](const USDLoader::PrimitiveSoup& s, const std::int64_t(&i)[3],
         const RasterCellVisit& visit) -> ColorRGBA {
        const std::size_t positions = s.vertexPositions().size();
        const float la = visit.barycentric[0], lb = visit.barycentric[1];
        const float lc = std::max(0.0f, 1 - la - lb);
        if (hasOnePer(s.vertexColors, positions)) {
          const auto& vc = *s.vertexColors;
          ColorRGBA color;
          for (int k = 0; k < 4; ++k) {
            color[k] = la * vc[static_cast<std::size_t>(i[0])][k] +
                       lb * vc[static_cast<std::size_t>(i[1])][k] +
                       lc * vc[static_cast<std::size_t>(i[2])][k];
          }
          return color;
        }
        if (s.specularGlossiness) {
          return SpecularGlossinessMaterial::surfaceColor(*s.specularGlossiness, i[0], i[1], i[2],
                                                          {la, lb, lc}, {1, 1, 1, 1});
        }
        if (s.baseColorTexture && hasOnePer(s.texcoords, positions)) {
          const Vec2f st = blend(*s.texcoords, i[0], i[1], i[2], la, lb, visit.barycentric[2]);
          const Vec2f uv = sceneTextureCoordinate(s.baseColorTextureTransform, st.x, st.y);
          return USDLoader::sampleTexture(*s.baseColorTexture, uv.x, uv.y);
        }
        return s.baseColor;
      });
}

ColorCellChunks plyCellChunks(const std::vector<PLYLoader::PrimitiveSoup>& soups, std::int64_t size,
                              ConversionRasterBudget* budget) {
  return sampleSoupList(soups, size, budget,
                        [](const PLYLoader::PrimitiveSoup& s, const std::int64_t(&i)[3],
                           const RasterCellVisit&) -> ColorRGBA {
                          if (!hasOnePer(s.vertexColors, s.positions.size())) return s.baseColor;
                          const auto& vc = *s.vertexColors;
                          ColorRGBA color;
                          for (int k = 0; k < 4; ++k) {
                            color[k] = (vc[static_cast<std::size_t>(i[0])][k] +
                                        vc[static_cast<std::size_t>(i[1])][k] +
                                        vc[static_cast<std::size_t>(i[2])][k]) /
                                       3;
                          }
                          return color;
                        });
}

void addColorSample(ColorAccumulator& accumulator, const ColorRGBA& color, float area) noexcept {
  if (area > 0) {
    if (accumulator.surfaceWeight == 0) {
      accumulator.colorSum = {0, 0, 0, 0};
      accumulator.sampleCount = 0;
    }
    for (int k = 0; k < 4; ++k) accumulator.colorSum[k] += color[k] * area;
    accumulator.surfaceWeight += area;
    accumulator.sampleCount += 1;
    return;
  }
  if (accumulator.surfaceWeight != 0) return;
  for (int k = 0; k < 4; ++k) accumulator.colorSum[k] += color[k];
  accumulator.sampleCount += 1;
}

ColorRGBA averagedColor(const ColorAccumulator& accumulator) noexcept {
  if (accumulator.sampleCount < 1) return {1, 1, 1, 1};
  const float divisor = accumulator.surfaceWeight > 0 ? accumulator.surfaceWeight
                                                      : static_cast<float>(accumulator.sampleCount);
  ColorRGBA color;
  for (int k = 0; k < 4; ++k) color[k] = accumulator.colorSum[k] / divisor;
  return color;
}

SampledCell makeSampledCell(const V3i& cell, const ColorAccumulator& accumulator) noexcept {
  return {cell, averagedColor(accumulator)};
}

ColorRGBA sampleTriangleColor(const GLBLoader::PrimitiveSoup& soup, std::int64_t i0,
                              std::int64_t i1, std::int64_t i2, float la, float lb) noexcept {
  const float lc = std::max(0.0f, 1 - la - lb);
  const auto& vc = *soup.vertexColors;
  ColorRGBA v;
  for (int k = 0; k < 4; ++k) {
    v[k] = la * vc[static_cast<std::size_t>(i0)][k] + lb * vc[static_cast<std::size_t>(i1)][k] +
           lc * vc[static_cast<std::size_t>(i2)][k];
  }
  if (soup.specularGlossiness) {
    return SpecularGlossinessMaterial::surfaceColor(*soup.specularGlossiness, i0, i1, i2,
                                                    {la, lb, lc}, v);
  }
  ColorRGBA c;
  for (int k = 0; k < 4; ++k) c[k] = v[k] * soup.baseColorFactor[k];
  if (soup.baseColorTexture) {
    ColorRGBA texel = soup.baseColorTexture->averageColor;
    if (hasOnePer(soup.texcoords, soup.vertexPositions().size())) {
      const Vec2f uv = GLBLoader::apply(soup.baseColorTextureTransform,
                                        blend(*soup.texcoords, i0, i1, i2, la, lb, lc));
      texel = GLBLoader::sample(*soup.baseColorTexture, uv.x, uv.y);
    }
    for (int k = 0; k < 3; ++k) c[k] *= srgbToLinear(texel[k]);
    c[3] *= texel[3];
  }
  for (int k = 0; k < 3; ++k) c[k] = linearToSrgb(c[k]);
  return c;
}

ColorRGBA sampleTextureColor(const GLBLoader::PrimitiveSoup& soup, Vec2f uv) noexcept {
  const Vec2f t = GLBLoader::apply(soup.baseColorTextureTransform, uv);
  ColorRGBA texel = GLBLoader::sample(*soup.baseColorTexture, t.x, t.y);
  for (int k = 0; k < 4; ++k) texel[k] *= soup.baseColorFactor[k];
  return texel;
}

ColorCellChunks sampleCellChunks(const std::vector<GLBLoader::PrimitiveSoup>& soups,
                                 std::int64_t size, ConversionRasterBudget* budget) {
  SoupSource source;
  for (const GLBLoader::PrimitiveSoup& soup : soups) {
    if (!isVisible(soup)) continue;
    source.soups.push_back(&soup);
    source.roads.push_back(roadOf(soup));
  }
  // Bounds over every position of the remaining soups; a NaN coordinate is passed over (its
  // comparisons are false).
  bool any = false;
  float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  std::vector<const Vec3f*> seen;
  for (const GLBLoader::PrimitiveSoup* soup : source.soups) {
    const std::vector<Vec3f>& positions = soup->vertexPositions();
    any = any || !positions.empty();
    // A list that several records share is measured once.
    if (std::find(seen.begin(), seen.end(), positions.data()) != seen.end()) continue;
    seen.push_back(positions.data());
    for (const Vec3f& p : positions) {
      const float values[3] = {p.x, p.y, p.z};
      for (int axis = 0; axis < 3; ++axis) {
        if (values[axis] < low[axis]) low[axis] = values[axis];
        if (values[axis] > high[axis]) high[axis] = values[axis];
      }
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    if (low[axis] > high[axis]) low[axis] = high[axis] = 0;
  }
  if (!any) return {};
  source.scaling = scalingOf({low[0], low[1], low[2]}, {high[0], high[1], high[2]}, size);
  const cell_chunks::Layout layout = cell_chunks::makeLayout({0, 0, 0}, source.scaling.high);
  return cell_chunks::rasterizeInChunks<CellMap<ColorAccumulator>>(source, layout, budget);
}

CellMap<ColorAccumulator> joinedCells(const ColorCellChunks& chunks) {
  CellMap<ColorAccumulator> cells;
  std::size_t total = 0;
  for (const auto& chunk : chunks) total += chunk.size();
  cells.reserve(std::max<std::size_t>(total, 64000));
  for (const auto& chunk : chunks) {
    for (const auto [cell, accumulator] : chunk) cells.insertOrAssign(cell, accumulator);
  }
  return cells;
}

CellMap<ColorAccumulator> sampleCells(const std::vector<GLBLoader::PrimitiveSoup>& soups,
                                      std::int64_t size, ConversionRasterBudget* budget) {
  return joinedCells(sampleCellChunks(soups, size, budget));
}

std::vector<SampledCell> averagedCells(const std::vector<GLBLoader::PrimitiveSoup>& soups,
                                       std::int64_t size, ConversionRasterBudget* budget) {
  const ColorCellChunks chunks = sampleCellChunks(soups, size, budget);
  std::vector<SampledCell> cells;
  std::size_t total = 0;
  for (const auto& chunk : chunks) total += chunk.size();
  cells.reserve(total);
  for (const auto& chunk : chunks) {
    for (const auto [cell, accumulator] : chunk) {
      if (accumulator.sampleCount < 1) continue;
      if ((cells.size() & 1023) == 0 && isCancelled()) return {};
      cells.push_back(makeSampledCell(cell, accumulator));
    }
  }
  return cells;
}

ColorCellChunks stlCellChunks(const SurfaceVoxelizer::TriangleSoup& soup, std::int64_t size,
                              const std::optional<SurfaceVoxelizer::QuickInfo>& summary,
                              ConversionRasterBudget* budget) {
  if (soup.positions.empty() || soup.indices.size() < 3 || !soup.triangleColors ||
      soup.triangleColors->size() != soup.indices.size() / 3) {
    return {};
  }
  const SurfaceVoxelizer::QuickInfo info =
      summary ? *summary : SurfaceVoxelizer::quickInfo(soup.positions, soup.indices);
  const STLSource source{soup, scalingOf(info.min, info.max, size)};
  const cell_chunks::Layout layout = cell_chunks::makeLayout({0, 0, 0}, source.scaling.high);
  return cell_chunks::rasterizeInChunks<CellMap<ColorAccumulator>>(source, layout, budget);
}

}  // namespace tessaria::ModelExportService
