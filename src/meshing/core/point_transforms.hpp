// The point transforms that turn a block shape modelled facing north (or on the floor) into the
// block's orientation. Points are block-local, in block units; a facing or attachment value a
// transform does not know leaves the point unchanged. Values are compared as exact strings.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry.hpp"

namespace Tessaria {

// About the vertical line through the block centre: "east" (1 − z, y, x), "south"
// (1 − x, y, 1 − z), "west" (z, y, 1 − x); "north" and anything else unchanged.
Vec3f rotatePointByHorizontalFacing(std::string_view facing, const Vec3f& p) noexcept;

// The same turn in sixteenths: "east" (16 − z, y, x), "south" (16 − x, y, 16 − z), "west"
// (z, y, 16 − x).
Vec3f rotatePixelPointByHorizontalFacing(std::string_view facing, const Vec3f& p) noexcept;

// The horizontal turn on the ground plane, (x, z) in block units.
Vec2f rotatePlanarPointByFacing(std::string_view facing, float x, float z) noexcept;

// The horizontal turns above, and "up" (x, 1 − z, y), "down" (x, z, 1 − y).
Vec3f rotatePointBySixFacings(std::string_view facing, const Vec3f& p) noexcept;

// First by attachment, "ceiling" (x, 1 − y, z), a mirror, or "wall" (x, z, 1 − y); "floor" and
// anything else unchanged; then by the horizontal facing.
Vec3f rotatePointForAttachment(std::string_view attachment, std::string_view facing,
                               const Vec3f& p) noexcept;

// A shape modelled facing up, its top turned to the facing: "down" (x, 1 − y, 1 − z), "north"
// (x, z, 1 − y), "south" (x, 1 − z, y), "west" (1 − y, z, 1 − x), "east" (y, z, x); "up" and
// anything else unchanged.
Vec3f rotatePointForShulkerBox(std::string_view facing, const Vec3f& p) noexcept;

// A point of the anvil in sixteenths, turned by the horizontal facing and placed in the world:
// (cell + turned(p / 16)) × scale.
Vec3f rotatePointForAnvil(std::string_view facing, const V3i& cell, const Vec3f& p,
                          float scale) noexcept;

// Quarter turns by the two low bits of `turns`: 1 (1 − z, y, x), 2 (1 − x, y, 1 − z),
// 3 (z, y, 1 − x).
Vec3f rotatePointQuarterTurns(std::int64_t turns, const Vec3f& p) noexcept;

// A box (block units) turned by quarter turns as rotatePointQuarterTurns turns its points, the
// corners sorted again: code 1 (east), 2 (south), 3 (west); any other code unchanged.
std::pair<Vec3f, Vec3f> rotateBoxByDirectionCode(std::int64_t code, const Vec3f& min,
                                                 const Vec3f& max) noexcept;

// A box in sixteenths, its eight corners brought to block units and turned by the horizontal
// facing; the result is their bounds (a NaN component leaves a bound as it was).
std::pair<Vec3f, Vec3f> rotateBoxForBookshelf(std::string_view facing, const Vec3f& min,
                                              const Vec3f& max) noexcept;

// The side entries of a per-face record (fields down, up, north, south, west, east) moved with the
// horizontal turn of the facing; down and up stay.
template <class Faces>
Faces rotateFaceMaterials(const Faces& m, std::string_view facing) {
  Faces turned = m;
  if (facing == "east") {
    turned.north = m.west, turned.east = m.north, turned.south = m.east, turned.west = m.south;
  } else if (facing == "south") {
    turned.north = m.south, turned.south = m.north, turned.east = m.west, turned.west = m.east;
  } else if (facing == "west") {
    turned.north = m.east, turned.west = m.north, turned.south = m.west, turned.east = m.south;
  }
  return turned;
}

// In sixteenths: the point (block units) times 16, tilted about the x axis through `pivot`
// (sixteenths) by `angleDegrees` when its magnitude exceeds 0.001, turned by the horizontal
// facing in sixteenths, and brought back to block units.
Vec3f rotatePixelPoint(std::string_view facing, const Vec3f& p, const Vec3f& pivot,
                       float angleDegrees) noexcept;

// Chests: "east" (1 − z, y, x), "north" unchanged, "west" (z, y, 1 − x), and anything else,
// "south" among them, (1 − x, y, 1 − z); the normal turns the same way without translation.
Vec3f rotatePointForChest(std::string_view facing, const Vec3f& p) noexcept;
Vec3f rotateNormalForChest(std::string_view facing, const Vec3f& v) noexcept;

// A fence gate modelled facing south: "north" (1 − x, y, 1 − z), "west" (1 − z, y, x), "east"
// (z, y, 1 − x); "south" and anything else unchanged.
Vec3f rotatePointForFenceGate(std::string_view facing, const Vec3f& p) noexcept;

// The model-element rotation by `angleDegrees` about the axis line through `origin`, right-handed
// ("x": +y toward +z, "y": +z toward +x, anything else the z axis: +x toward +y); with `rescale`
// the two offsets across the axis are divided by cos(angle), so a tilted face keeps its extent.
Vec3f rotatePointForCoralFan(std::string_view axis, bool rescale, const Vec3f& p,
                             const Vec3f& origin, float angleDegrees) noexcept;

// The "x" rotation above through `pivot`, or the point unchanged for angles up to 0.001 degrees.
Vec3f rotatePointAboutPivot(bool rescale, const Vec3f& p, const Vec3f& pivot,
                            float angleDegrees) noexcept;

// A point on a side of the decorated pot (u, v in sixteenths on the face), just outside the body:
// "back", "left", "right", and "front" or anything else.
Vec3f potSherdFacePoint(std::string_view side, float u, float v) noexcept;

// The texture coordinate of `p` in the bounding rectangle of a quad: u along z when `axis` is "z",
// else along x; v along y; an extent of 0.0001 or less gives 0.
Vec2f quadBoundsUV(std::string_view axis, const std::array<Vec3f, 4>& corners,
                   const Vec3f& p) noexcept;

// The eight world points of a horizontal octagon about the cell's vertical centre line at height
// h, radius r (both sixteenths), point j at the angle j·π/4 from east toward south:
// ((cos·r + 8) / 16 + base.x, h / 16 + base.y, (sin·r + 8) / 16 + base.z) × scale.
std::vector<Vec3f> bellRingPoints(float h, float r, const Vec3f& base, float scale);

// A point of the lectern's top and book in sixteenths, tilted back by 22.5 degrees about the line
// y = 8, z = 8 and turned by the horizontal facing, in block units; lecternBookPoint places it in
// the world, (cell + point) × scale.
Vec3f lecternTiltedPoint(std::string_view facing, const Vec3f& p) noexcept;
Vec3f lecternBookPoint(std::string_view facing, const V3i& cell, const Vec3f& p,
                       float scale) noexcept;

// A page or cover of the enchanting table's book: mirrored in x for side −1, tilted by
// 0.22 × side radians in the x–y plane, moved to (0.5, 1.02, 0.5) and turned about the block's
// vertical centre line by the yaw's cosine and sine.
Vec3f swingPoint(const Vec3f& p, float side, float yawCosine, float yawSine) noexcept;

}  // namespace Tessaria
