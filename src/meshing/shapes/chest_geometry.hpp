// The parts of a chest and how a chest finds its partner half.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

enum class ChestKind : std::uint8_t { single, left, right };

// One part of a chest facing north: its box in block units, the texture origin (U, V) and size
// (W, H, D) in pixels of the 64 × 64 chest texture.
struct ChestPart {
  Vec3f min;
  Vec3f max;
  Vec2f origin;
  Vec3f size;
};

// Body, lid and latch of a chest of that kind.
std::array<ChestPart, 3> chestParts(ChestKind kind);

// The state's "type", else a matching chest of the same facing beside it: the cell on its left
// (seen from the front) makes it the left half, the cell on its right the right half. Ender chests
// are always single.
ChestKind chestKind(const ShapeInput& in);

// The chest texture of a block name (without namespace) and kind: "normal", "trapped", "ender",
// "copper" and the copper stages, "_left" or "_right" for the halves of a double chest.
std::string chestTextureName(std::string_view name, ChestKind kind);

}  // namespace Tessaria::Shapes
