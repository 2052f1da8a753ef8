// Colour cells: every cell a model's surface passes through, with the area-weighted mean of the
// colour samples its triangles leave there (one sample per triangle per cell, taken at the
// centroid of the triangle's piece). The one colour road of every reader's records: each record
// is sampled by the rule its reader set (SoupColoring).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "conversion/raster_cells.hpp"
#include "core/cell_map.hpp"
#include "core/triangle_soup.hpp"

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

// The colour cells of the records at the size (cells along the longest extent of the corners of
// their usable triangles), per chunk. A usable triangle has three indices below the number of
// positions and three finite corners; records whose largest possible alpha cannot pass their
// mask or blend mode are left out, and so are facet-coloured records without one colour per
// triangle. Empty when nothing remains, when cancelled and when the budget trips (which then
// reads exceeded).
ColorCellChunks sampleCellChunks(std::span<const TriangleSoup> soups, std::int64_t size,
                                 ConversionRasterBudget* budget);
// The same in one map.
CellMap<ColorAccumulator> sampleCells(std::span<const TriangleSoup> soups, std::int64_t size,
                                      ConversionRasterBudget* budget);
// Every cell with a sample and its averaged colour, chunk by chunk; empty when cancelled.
std::vector<SampledCell> averagedCells(std::span<const TriangleSoup> soups, std::int64_t size,
                                       ConversionRasterBudget* budget);

// Whether any record holds a usable triangle (whatever its colour and alpha).
bool hasUsableTriangle(std::span<const TriangleSoup> soups) noexcept;

// The chunks joined in one map, chunk by chunk.
CellMap<ColorAccumulator> joinedCells(const ColorCellChunks& chunks);

}  // namespace tessaria::ModelExportService
