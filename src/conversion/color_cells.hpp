// Colour cells: every cell a model's surface passes through, with the area-weighted mean of the
// colour samples its triangles leave there (one sample per triangle per cell, taken at the
// centroid of the triangle's piece). The glTF family (GLB, glTF, OBJ, FBX, OFF, AMF, X3D, 3MF)
// samples its materials per visit; STL facets bring one colour per triangle.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "conversion/raster_cells.hpp"
#include "conversion/surface_voxelizer.hpp"
#include "core/cell_map.hpp"
#include "core/import_types.hpp"
#include "core/matrix4.hpp"

namespace tessaria::ModelExportService {

// One cell's samples: while only zero-area samples came, their plain sum; from the first sample
// with area on, the area-weighted sum (the zero-area ones dropped, later ones ignored).
struct ColorAccumulator {
  ColorRGBA colorSum{0, 0, 0, 0};
  std::int64_t sampleCount = 0;
  float surfaceWeight = 0;

  bool operator==(const ColorAccumulator&) const = default;
};
using GLBColorAccumulator = ColorAccumulator;
using BlockColorAccumulator = ColorAccumulator;

// The accumulators of a model, one map per chunk of space (cell_chunks.hpp), in chunk order;
// every cell is in exactly one map.
using ColorCellChunks = std::vector<CellMap<ColorAccumulator>>;

// A cell and its final colour.
struct SampledCell {
  V3i position;
  ColorRGBA color{1, 1, 1, 1};

  bool operator==(const SampledCell&) const = default;
};

void addColorSample(ColorAccumulator& accumulator, const ColorRGBA& color, float area) noexcept;

// colorSum / surfaceWeight when there is weight, else colorSum / sampleCount; (1, 1, 1, 1) for an
// accumulator without samples.
ColorRGBA averagedColor(const ColorAccumulator& accumulator) noexcept;
SampledCell makeSampledCell(const V3i& cell, const ColorAccumulator& accumulator) noexcept;

// The colour of a legacy soup with vertex colours at (λa, λb, max(0, 1 − λa − λb)): the blended
// vertex colour through the specular-glossiness surface, or times the factor and the decoded
// texel, sRGB-encoded.
ColorRGBA sampleTriangleColor(const GLBLoader::PrimitiveSoup& soup, std::int64_t i0,
                              std::int64_t i1, std::int64_t i2, float la, float lb) noexcept;
// The texel of a legacy soup at a texture coordinate (after its transform), times the factor.
ColorRGBA sampleTextureColor(const GLBLoader::PrimitiveSoup& soup, Vec2f uv) noexcept;

// The colour cells of the soups at the size (cells along the longest extent), per chunk. Soups
// whose largest possible alpha cannot pass their mask or blend mode are left out. Empty when
// nothing remains, when cancelled and when the budget trips (which then reads exceeded).
ColorCellChunks sampleCellChunks(const std::vector<GLBLoader::PrimitiveSoup>& soups,
                                 std::int64_t size, ConversionRasterBudget* budget);
// The same in one map.
CellMap<ColorAccumulator> sampleCells(const std::vector<GLBLoader::PrimitiveSoup>& soups,
                                      std::int64_t size, ConversionRasterBudget* budget);
// Every cell with a sample and its averaged colour, chunk by chunk; empty when cancelled.
std::vector<SampledCell> averagedCells(const std::vector<GLBLoader::PrimitiveSoup>& soups,
                                       std::int64_t size, ConversionRasterBudget* budget);

// The colour cells of an STL soup with one colour per triangle, scaled by the bounds of
// `summary` (the soup's quickInfo when absent). Empty for a soup without positions, with fewer
// than three indices or without a colour per triangle.
ColorCellChunks stlCellChunks(const SurfaceVoxelizer::TriangleSoup& soup, std::int64_t size,
                              const std::optional<SurfaceVoxelizer::QuickInfo>& summary,
                              ConversionRasterBudget* budget);

// The colour cells of scene soups (USD and the scene files of the import bridge): vertex colours,
// else the specular-glossiness surface, else the texture, else the base colour, all as they come.
ColorCellChunks sceneCellChunks(const std::vector<USDLoader::PrimitiveSoup>& soups,
                                std::int64_t size, ConversionRasterBudget* budget);
// The colour cells of PLY soups: the mean of a triangle's vertex colours, else the base colour.
ColorCellChunks plyCellChunks(const std::vector<PLYLoader::PrimitiveSoup>& soups, std::int64_t size,
                              ConversionRasterBudget* budget);

// (x, y) of M · (s, t, 0, 1) for the soup's texture transform; (s, t) when either is not finite.
Vec2f sceneTextureCoordinate(const Matrix4f& transform, float s, float t) noexcept;

// The chunks joined in one map, chunk by chunk.
CellMap<ColorAccumulator> joinedCells(const ColorCellChunks& chunks);

}  // namespace tessaria::ModelExportService
