/*
 * Moves model points by swapping and mirroring coordinates inside a cell whose edge is 1, or 16
 * for the pixel version. Transforms for particular blocks first adapt units, tilt or attachment in
 * the model's own frame, and several finish with rotatePointByHorizontalFacing. World placement
 * comes last, as cell plus point, times scale. The functions share no state, but the mirror
 * constant has to match the unit of the point passed in.
 */
#include "meshing/core/point_transforms.hpp"

#include <algorithm>
#include <cmath>

namespace Tessaria {

// Each mirrored coordinate becomes 1 - v, which keeps the result in the same unit cell. East is
// one quarter turn and sends (0.5, y, 0) to (1, y, 0.5); south is that turn applied twice, west
// three times.
Vec3f rotatePointByHorizontalFacing(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "east") return {1 - p.z, p.y, p.x};
  if (facing == "south") return {1 - p.x, p.y, 1 - p.z};
  if (facing == "west") return {p.z, p.y, 1 - p.x};
  return p;
}

Vec3f rotatePixelPointByHorizontalFacing(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "east") return {16 - p.z, p.y, p.x};
  if (facing == "south") return {16 - p.x, p.y, 16 - p.z};
  if (facing == "west") return {p.z, p.y, 16 - p.x};
  return p;
}

Vec2f rotatePlanarPointByFacing(std::string_view facing, float x, float z) noexcept {
  const Vec3f turned = rotatePointByHorizontalFacing(facing, {x, 0, z});
  return {turned.x, turned.z};
}

// All five cases are pure rotations without a mirror, so the winding of a quad survives. For
// north, the top centre (0.5, 1, 0.5) goes to (0.5, 0.5, 0).
Vec3f rotatePointForShulkerBox(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "down") return {p.x, 1 - p.y, 1 - p.z};
  if (facing == "north") return {p.x, p.z, 1 - p.y};
  if (facing == "south") return {p.x, 1 - p.z, p.y};
  if (facing == "west") return {1 - p.y, p.z, 1 - p.x};
  if (facing == "east") return {p.y, p.z, p.x};
  return p;
}

namespace {

Vec3f placed(const V3i& cell, const Vec3f& p, float scale) noexcept {
  return {(static_cast<float>(cell.x) + p.x) * scale, (static_cast<float>(cell.y) + p.y) * scale,
          (static_cast<float>(cell.z) + p.z) * scale};
}

}  // namespace

Vec3f rotatePointForAnvil(std::string_view facing, const V3i& cell, const Vec3f& p,
                          float scale) noexcept {
  // The division by 16 has to precede the turn, which mirrors within a cell of edge 1.
  return placed(cell, rotatePointByHorizontalFacing(facing, {p.x / 16, p.y / 16, p.z / 16}), scale);
}

// A mirrored axis reverses order, so the new lower bound comes from the old upper one: for code 1,
// z from 0.25 to 0.5 becomes x from 0.5 to 0.75. The code is not masked, so 5 leaves the box
// alone, whereas rotatePointQuarterTurns treats 5 as 1.
std::pair<Vec3f, Vec3f> rotateBoxByDirectionCode(std::int64_t code, const Vec3f& min,
                                                 const Vec3f& max) noexcept {
  switch (code) {
    case 1:
      return {{1 - max.z, min.y, min.x}, {1 - min.z, max.y, max.x}};
    case 2:
      return {{1 - max.x, min.y, 1 - max.z}, {1 - min.x, max.y, 1 - min.z}};
    case 3:
      return {{min.z, min.y, 1 - max.x}, {max.z, max.y, 1 - min.x}};
    default:
      return {min, max};
  }
}

std::pair<Vec3f, Vec3f> rotateBoxForBookshelf(std::string_view facing, const Vec3f& min,
                                              const Vec3f& max) noexcept {
  constexpr float largest = 3.4028235e38F;
  Vec3f low{largest, largest, largest};
  Vec3f high{-largest, -largest, -largest};
  // Two separate tests, since the first corner has to replace both of the inverted starting
  // bounds.
  const auto widen = [](float v, float& lo, float& hi) {
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  };
  // Bits 0, 1 and 2 of the counter choose max over min for x, y and z: corner 5 takes max.x, min.y
  // and max.z.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3f p{(corner & 1 ? max.x : min.x) / 16, (corner & 2 ? max.y : min.y) / 16,
                  (corner & 4 ? max.z : min.z) / 16};
    const Vec3f q = rotatePointByHorizontalFacing(facing, p);
    widen(q.x, low.x, high.x);
    widen(q.y, low.y, high.y);
    widen(q.z, low.z, high.z);
  }
  return {low, high};
}

// Up and down tip the model's north side onto the top or bottom: (0.5, 0.5, 0) becomes (0.5, 1,
// 0.5) for up and (0.5, 0, 0.5) for down.
Vec3f rotatePointBySixFacings(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "up") return {p.x, 1 - p.z, p.y};
  if (facing == "down") return {p.x, p.z, 1 - p.y};
  return rotatePointByHorizontalFacing(facing, p);
}

Vec3f rotatePointForAttachment(std::string_view attachment, std::string_view facing,
                               const Vec3f& p) noexcept {
  // The attachment applies in the north-facing frame, so it must come before the facing. On a wall
  // facing east, the base point (0.5, 0, 0.5) moves to (0.5, 0.5, 1) and then to (0, 0.5, 0.5).
  // The ceiling case reverses the winding of a quad, the wall case does not.
  Vec3f attached = p;
  if (attachment == "ceiling") {
    attached = {p.x, 1 - p.y, p.z};
  } else if (attachment == "wall") {
    attached = {p.x, p.z, 1 - p.y};
  }
  return rotatePointByHorizontalFacing(facing, attached);
}

Vec3f rotatePointQuarterTurns(std::int64_t turns, const Vec3f& p) noexcept {
  // Masking also wraps negative counts: -1 acts as 3, and 5 as 1.
  switch (turns & 3) {
    case 1:
      return {1 - p.z, p.y, p.x};
    case 2:
      return {1 - p.x, p.y, 1 - p.z};
    case 3:
      return {p.z, p.y, 1 - p.x};
    default:
      return p;
  }
}

Vec3f rotatePointForChest(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "east") return {1 - p.z, p.y, p.x};
  if (facing == "north") return p;
  if (facing == "west") return {p.z, p.y, 1 - p.x};
  return {1 - p.x, p.y, 1 - p.z};
}

// A direction has no position, so 1 - v becomes -v. The cases must stay in step with
// rotatePointForChest; for east, (0, 0, -1) turns to (1, 0, 0).
Vec3f rotateNormalForChest(std::string_view facing, const Vec3f& v) noexcept {
  if (facing == "east") return {-v.z, v.y, v.x};
  if (facing == "north") return v;
  if (facing == "west") return {v.z, v.y, -v.x};
  return {-v.x, v.y, -v.z};
}

Vec3f rotatePointForFenceGate(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "north") return {1 - p.x, p.y, 1 - p.z};
  if (facing == "west") return {1 - p.z, p.y, p.x};
  if (facing == "east") return {p.z, p.y, 1 - p.x};
  return p;
}

Vec3f rotatePointForCoralFan(std::string_view axis, bool rescale, const Vec3f& p,
                             const Vec3f& origin, float angleDegrees) noexcept {
  constexpr float degree = 3.1415925F / 180;
  const float a = angleDegrees * degree;
  const float c = std::cos(a);
  const float s = std::sin(a);
  // At 45 degrees k is about 1.414, so an offset of 0.5 along one axis becomes 0.5 on both instead
  // of 0.354. The factor grows without bound toward 90 degrees.
  const float k = rescale ? 1 / c : 1;
  const Vec3f d{p.x - origin.x, p.y - origin.y, p.z - origin.z};
  if (axis == "x") {
    return {p.x, origin.y + (d.y * c - d.z * s) * k, origin.z + (d.y * s + d.z * c) * k};
  }
  if (axis == "y") {
    return {origin.x + (d.x * c + d.z * s) * k, p.y, origin.z + (d.z * c - d.x * s) * k};
  }
  return {origin.x + (d.x * c - d.y * s) * k, origin.y + (d.x * s + d.y * c) * k, p.z};
}

Vec3f rotatePointAboutPivot(bool rescale, const Vec3f& p, const Vec3f& pivot,
                            float angleDegrees) noexcept {
  if (std::fabs(angleDegrees) <= 0.001f) return p;
  constexpr float pi = 3.1415925f;
  const float theta = angleDegrees * pi / 180;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const Vec3f d{p.x - pivot.x, p.y - pivot.y, p.z - pivot.z};
  if (rescale) {
    const float k = 1 / c;
    return {pivot.x + d.x, pivot.y + (d.y * c - d.z * s) * k, pivot.z + (d.y * s + d.z * c) * k};
  }
  return {pivot.x + d.x, pivot.y + (d.y * c - d.z * s), pivot.z + (d.y * s + d.z * c)};
}

Vec3f rotatePixelPoint(std::string_view facing, const Vec3f& p, const Vec3f& pivot,
                       float angleDegrees) noexcept {
  // The tilt must precede the facing turn, because its axis is the model's own x axis.
  const Vec3f q = rotatePixelPointByHorizontalFacing(
      facing, rotatePointAboutPivot(false, {p.x * 16, p.y * 16, p.z * 16}, pivot, angleDegrees));
  return {q.x * 0.0625f, q.y * 0.0625f, q.z * 0.0625f};
}

Vec3f potSherdFacePoint(std::string_view side, float u, float v) noexcept {
  // The planes lie 0.005 sixteenths outside the body (1/16 to 15/16).
  constexpr float near = 0.995F / 16;
  constexpr float far = 15.005F / 16;
  // Back and right run u backwards, so that u goes from left to right on each side when seen from
  // outside.
  if (side == "back") return {(16 - u) / 16, v / 16, near};
  if (side == "left") return {near, v / 16, u / 16};
  if (side == "right") return {far, v / 16, (16 - u) / 16};
  return {u / 16, v / 16, far};
}

Vec2f quadBoundsUV(std::string_view axis, const std::array<Vec3f, 4>& corners,
                   const Vec3f& p) noexcept {
  const auto normalised = [&corners](float value, auto get) {
    float low = get(corners[0]), high = low;
    for (const Vec3f& q : corners) low = std::min(low, get(q)), high = std::max(high, get(q));
    // A flat extent gives 0 instead of a division by almost nothing. The result is not clamped, so
    // a point outside the corners falls below 0 or above 1.
    return high - low <= 0.0001F ? 0.0F : (value - low) / (high - low);
  };
  const auto x = [](const Vec3f& q) { return q.x; };
  const auto y = [](const Vec3f& q) { return q.y; };
  const auto z = [](const Vec3f& q) { return q.z; };
  return {axis == "z" ? normalised(p.z, z) : normalised(p.x, x), normalised(p.y, y)};
}

std::vector<Vec3f> bellRingPoints(float h, float r, const Vec3f& base, float scale) {
  constexpr float pi = 3.1415925F;
  std::vector<Vec3f> points;
  points.reserve(8);
  for (int j = 0; j < 8; ++j) {
    // With radius 4, point 2 sits at x 8/16 and z 12/16 of the cell. The first point is not
    // repeated, so a closed ring needs the edge from 7 back to 0.
    const float a = static_cast<float>(j) * pi / 4;
    points.push_back({((8 + r * std::cos(a)) / 16 + base.x) * scale, (h / 16 + base.y) * scale,
                      ((8 + r * std::sin(a)) / 16 + base.z) * scale});
  }
  return points;
}

Vec3f lecternTiltedPoint(std::string_view facing, const Vec3f& p) noexcept {
  // Cosine and sine of 22.5 degrees. The point (8, 16, 8) goes to about (0.5, 0.962, 0.309), so
  // the top leans north before the facing turn.
  constexpr float c = 0.92387956F;
  constexpr float s = 0.38268343F;
  const float y = p.y - 8;
  const float z = p.z - 8;
  return rotatePointByHorizontalFacing(
      facing, {p.x / 16, (y * c + z * s + 8) / 16, (z * c - y * s + 8) / 16});
}

Vec3f lecternBookPoint(std::string_view facing, const V3i& cell, const Vec3f& p,
                       float scale) noexcept {
  return placed(cell, lecternTiltedPoint(facing, p), scale);
}

Vec3f swingPoint(const Vec3f& p, float side, float yawCosine, float yawSine) noexcept {
  const float a = p.x * side;
  // Both the x offset and the tilt angle change sign with side, which makes the two sides mirror
  // images: p.x = 1 with p.y = 0 reaches y of about 1.238 on either.
  const float phi = 0.22f * side;
  const float c = std::cos(phi);
  const float s = std::sin(phi);
  const float x = a * c - p.y * s + 0.5f;
  const float y = a * s + p.y * c + 1.02f;
  const float z = p.z + 0.5f;
  // The yaw works on offsets from 0.5 and leaves y alone. Cosine and sine must belong to one
  // angle, or the shape changes size.
  return {0.5f + (x - 0.5f) * yawCosine - (z - 0.5f) * yawSine, y,
          0.5f + (x - 0.5f) * yawSine + (z - 0.5f) * yawCosine};
}

}  // namespace Tessaria
