// The conversion entry: one ConversionConfig becomes a BlockGrid (target size, raster budget, the
// reader of the input's format, the colour or geometry road, the modifiers). Runs without a
// screen and is a pure function of the input file, the reader table and the palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "conversion/conversion_services.hpp"
#include "conversion/palette_grid.hpp"
#include "conversion/surface_voxelizer.hpp"
#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/triangle_soup.hpp"

namespace Tessaria::ModelExportService {

// Cells along the longest edge at most, and the bytes of a model file read whole.
inline constexpr std::int64_t maximumTargetSize = 65'536;
inline constexpr std::size_t maximumModelFileBytes = 524'288'000;

// A model file that holds no usable data (no triangle with three indices below the number of
// positions and three finite corners): "error.file.corrupt".
class CorruptFileError : public Error {
 public:
  CorruptFileError() : Error("error.file.corrupt") {}
};

// Reads an STL file whole and runs the reader its bytes choose. Throws the read error, or
// CorruptFileError when the soup has no positions or fewer than three indices.
TriangleSoup loadSTLTriangleSoup(const std::filesystem::path& url);

// The model's soups from the services' readers, with the palette's colour search built into their
// cache beside the read on another of the conversion's threads (a model read leaves most of them
// idle), so that the assembly finds it ready. Without a palette only the read runs; on one thread
// the read comes first. Throws the readers' errors, once a search beside the read has ended.
std::vector<TriangleSoup> readBesidePaletteSearch(InputSource::Kind kind,
                                                  const std::filesystem::path& url,
                                                  const std::vector<PaletteEntry>& palette,
                                                  ConversionServices& services);

// The conversion, reading with the services' readers and matching with their palette searches
// (never touching their grid cache, so it runs on any thread): throws
// ConversionRasterBudget::Exceeded for a size above 65,536 (before any file is read), an
// exhausted budget or more than 1,048,576 blocks, CorruptFileError for a model without a usable
// triangle, and the readers' errors.
BlockGrid buildGrid(const ConversionConfig& config, const std::vector<PaletteEntry>& palette,
                    ConversionServices& services);
// The format dispatch under a budget; reader errors pass through unchanged.
BlockGrid dispatchConversion(const ConversionConfig& config,
                             const std::vector<PaletteEntry>& palette, std::int64_t size,
                             ConversionRasterBudget& budget, ConversionServices& services);

// A function file read into a grid without modifiers; throws the read and importer errors.
BlockGrid previewFunctionGrid(const std::filesystem::path& url);
// The STL page's grid: the coloured road when the soup has one colour per triangle and the
// palette is not empty, else the voxeliser with the base block. No modifiers; never throws. The
// colour lists' pages come from `memory` when given.
BlockGrid previewSTLGrid(const TriangleSoup& soup, std::int64_t size, std::string_view baseBlockID,
                         const std::vector<PaletteEntry>& palette,
                         ExactPaletteColorSearch::Cache& searches,
                         const std::optional<SurfaceVoxelizer::QuickInfo>& summary,
                         ConversionRasterBudget* budget, ConversionMemory* memory = nullptr);

}  // namespace Tessaria::ModelExportService
