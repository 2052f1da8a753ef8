// Turning Java block states by quarter turns about the vertical axis, so that a turned structure
// keeps the look and the connections of each block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tessaria {

// The state turned by `quarterTurns` clockwise quarter turns seen from above (north becomes
// east); only the count modulo 4 matters, so -1 is three turns. Zero turns answer the input
// exactly as given. Turns directions, axes, 16-step rotations, rail shapes, side keys and
// orientations, plus the Bedrock-only values that preview states carry. Never fails.
std::string rotateBlockState(std::int64_t quarterTurns, std::string_view state);

// "north", "east", "south" or "west" turned by the quarter turns; any other text unchanged.
std::string_view turnHorizontalDirection(std::string_view value,
                                         std::int64_t quarterTurns) noexcept;

}  // namespace Tessaria
