// The scale environment's block grid: a fixed neighbourhood of 200 × 200 columns around the origin
// (rolling grass terrain, a road with a dashed centre line, two footpaths, a deck with a house and
// an annex, ten trees, a water tower, scattered grass and flowers). Built only from constants and
// integer and double arithmetic in a fixed order, so every process builds the same grid.
#pragma once

#include <cstdint>

#include "core/block_grid.hpp"

namespace Tessaria {

// The side length the preview always asks for.
inline constexpr std::int64_t scaleEnvironmentSide = 200;

// An integer hash of two coordinates and a stream number: multiply, xor-shift, multiply,
// xor-shift on signed 64-bit values with wrap-around, then the magnitude.
std::uint64_t scaleEnvironmentHash(std::int64_t a, std::int64_t b, std::int64_t stream) noexcept;

// The terrain height of a column, 0 to 3: six broad hills and hollows plus a 3 × 3 weighted
// blend of hashed noise over 12-block cells.
std::int64_t scaleEnvironmentTerrainHeight(std::int64_t x, std::int64_t z) noexcept;

// The grid for a side length (raised to 1; the layout assumes 200). Its bounds are exact.
BlockGrid buildScaleEnvironmentGrid(std::int64_t side);

}  // namespace Tessaria
