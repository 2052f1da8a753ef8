// MagicaVoxel .vox files straight into a block grid: one model with its size, its voxels and an
// optional embedded palette; every voxel becomes the block of the palette colour nearest to its
// own. Scene graphs, several models and child chunks are refused as unsupported.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/exact_palette_color_search.hpp"
#include "core/block_grid.hpp"
#include "platform/error.hpp"

namespace Tessaria::MagicaVoxelImporter {

// The three ways a file is refused, in this order; each case's key is its localisation key.
enum class Failure : std::uint8_t { malformed, unsupported, missingPalette };

// "vox.invalid", "vox.unsupported", "vox.missingPalette".
std::string_view rawValue(Failure failure) noexcept;
// The case of a key; none for any other text.
std::optional<Failure> failureFromRawValue(std::string_view key) noexcept;

class ImportError : public Error {
 public:
  explicit ImportError(Failure failure)
      : Error(std::string(rawValue(failure))), failure_(failure) {}
  Failure failure() const noexcept { return failure_; }
  bool operator==(const ImportError& other) const noexcept { return failure_ == other.failure_; }

 private:
  Failure failure_;
};

// A volume with more voxels than a conversion may produce cells (cellLimit), refused before the
// grid is filled. Shown as "vox.tooLarge".
class CellLimit : public LimitError {
 public:
  CellLimit() : LimitError("vox.tooLarge") {}
};

// The cell budget shared with the conversions.
inline constexpr std::int64_t cellLimit = 1'048'576;

// One colour R, G, B, A; index i (1 to 255) of a voxel names entry i − 1.
using VoxelColor = std::array<std::uint8_t, 4>;
using VoxelPalette = std::array<VoxelColor, 255>;

// One block of the palette to match against: its id (the namespace may be missing) and colour.
struct PaletteBlock {
  std::string blockID;
  PaletteColor color;
};

// The format's published default palette, used when a file has no "RGBA" chunk: the 6 × 6 × 6
// cube over 255, 204, 153, 102, 51, 0 (red outermost, black left out), then ramps of ten levels
// in red, green, blue and grey. Built once.
const VoxelPalette& defaultPalette();

// Reads a whole file. An empty block palette fails with missingPalette before anything else.
// Throws ImportError, CellLimit, or CancellationError (checked once per chunk and every 4,096
// voxels); no partial grid is returned. The palette's colour search comes from `searches`, the
// caller's cache.
BlockGrid importGrid(std::string_view bytes, std::span<const PaletteBlock> palette,
                     ExactPaletteColorSearch::Cache& searches);

// The reading itself over bytes in place; importGrid's body.
BlockGrid parse(const unsigned char* begin, const unsigned char* end,
                std::span<const PaletteBlock> palette, ExactPaletteColorSearch::Cache& searches);

}  // namespace Tessaria::MagicaVoxelImporter
