#include "meshing/core/point_transforms.hpp"

#include <cmath>

namespace tessaria {

Vec3f rotatePointByHorizontalFacing(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "east") return {1 - p.z, p.y, p.x};
  if (facing == "south") return {1 - p.x, p.y, 1 - p.z};
  if (facing == "west") return {p.z, p.y, 1 - p.x};
  return p;
}

Vec3f rotatePointBySixFacings(std::string_view facing, const Vec3f& p) noexcept {
  if (facing == "up") return {p.x, 1 - p.z, p.y};
  if (facing == "down") return {p.x, p.z, 1 - p.y};
  return rotatePointByHorizontalFacing(facing, p);
}

Vec3f rotatePointForAttachment(std::string_view attachment, std::string_view facing,
                               const Vec3f& p) noexcept {
  Vec3f attached = p;
  if (attachment == "ceiling") {
    attached = {p.x, 1 - p.y, p.z};
  } else if (attachment == "wall") {
    attached = {p.x, p.z, 1 - p.y};
  }
  return rotatePointByHorizontalFacing(facing, attached);
}

Vec3f rotatePointQuarterTurns(std::int64_t turns, const Vec3f& p) noexcept {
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

Vec3f rotatePixelPoint(std::string_view facing, const Vec3f& p, const Vec3f& pivot,
                       float angleDegrees) noexcept {
  Vec3f q{p.x * 16, p.y * 16, p.z * 16};
  if (std::fabs(angleDegrees) > 0.001f) {
    constexpr float pi = 3.1415925f;
    const float theta = angleDegrees * pi / 180;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const Vec3f d{q.x - pivot.x, q.y - pivot.y, q.z - pivot.z};
    q = {pivot.x + d.x, pivot.y + (d.y * c - d.z * s), pivot.z + (d.y * s + d.z * c)};
  }
  if (facing == "east") {
    q = {16 - q.z, q.y, q.x};
  } else if (facing == "south") {
    q = {16 - q.x, q.y, 16 - q.z};
  } else if (facing == "west") {
    q = {q.z, q.y, 16 - q.x};
  }
  return {q.x * 0.0625f, q.y * 0.0625f, q.z * 0.0625f};
}

Vec3f swingPoint(const Vec3f& p, float side, float yawCosine, float yawSine) noexcept {
  const float a = p.x * side;
  const float phi = 0.22f * side;
  const float c = std::cos(phi);
  const float s = std::sin(phi);
  const float x = a * c - p.y * s + 0.5f;
  const float y = a * s + p.y * c + 1.02f;
  const float z = p.z + 0.5f;
  return {0.5f + (x - 0.5f) * yawCosine - (z - 0.5f) * yawSine, y,
          0.5f + (x - 0.5f) * yawSine + (z - 0.5f) * yawCosine};
}

}  // namespace tessaria
