/*
 * Emits boxes as six textured quads and answers small questions about the direction of free quads.
 * The plate works in block units and leaves placing the corners to boxFaceCorners; the other
 * functions depend on their arguments alone. windOutward builds on quadNormal, and the normal it
 * returns can be passed on to either face name function.
 */
#include "meshing/shapes/plate_emitter.hpp"

#include <cmath>

namespace Tessaria::Shapes {

void appendOrientedPlate(const ShapeInput& in, MeshSink& sink, std::string_view key,
                         const Vec3f& lo, const Vec3f& hi, std::optional<SideBand> band) {
  const auto [lower, upper] = band.value_or(SideBand{1 - hi.y, 1 - lo.y});
  // Per face: the (low, high) pair its u and its v run over.
  const std::array<std::array<std::pair<float, float>, 2>, 6> ranges{{
      {{{lo.x, hi.x}, {lo.z, hi.z}}},
      {{{lo.x, hi.x}, {lo.z, hi.z}}},
      {{{lo.z, hi.z}, {lower, upper}}},
      {{{lo.z, hi.z}, {lower, upper}}},
      {{{lo.x, hi.x}, {lower, upper}}},
      {{{lo.x, hi.x}, {lower, upper}}},
  }};
  // The ranges are matched to boxFaces by index, so their rows must keep its order: ny, py, nx,
  // px, nz, pz.
  for (std::size_t f = 0; f < boxFaces.size(); ++f) {
    const BoxFace& face = boxFaces[f];
    const auto [u, v] = ranges[f];
    sink.quad(sink.submesh(key, face.name), boxFaceCorners(in, face, lo, hi), face.normal,
              orientedFaceUvs(face.face, {Vec2f{u.first, v.first}, Vec2f{u.first, v.second},
                                          Vec2f{u.second, v.second}, Vec2f{u.second, v.first}}));
  }
}

Vec3f quadNormal(const std::array<Vec3f, 4>& c) noexcept {
  const Vec3f a{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
  const Vec3f b{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
  const Vec3f n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  const float square = n.x * n.x + n.y * n.y + n.z * n.z;
  // Only a quad without area falls back: the small boxes of chain links and studs have products
  // far below any fixed threshold and still a direction.
  if (!(square > 0) || !std::isfinite(square)) return {0, 1, 0};
  const float length = std::sqrt(square);
  return {n.x / length, n.y / length, n.z / length};
}

std::string_view dominantFaceName(const Vec3f& n) noexcept {
  const float ax = std::fabs(n.x);
  const float ay = std::fabs(n.y);
  const float az = std::fabs(n.z);
  // A zero normal passes this test and gives "py".
  if (ay >= ax && ay >= az) return n.y >= 0 ? "py" : "ny";
  if (ax >= az) return n.x >= 0 ? "px" : "nx";
  return n.z >= 0 ? "pz" : "nz";
}

std::string_view thresholdFaceName(const Vec3f& n) noexcept {
  // The order decides: (0.6, 0.6, 0) gives "px" here but "py" by the dominant rule.
  if (n.x > 0.5F) return "px";
  if (n.x < -0.5F) return "nx";
  if (n.y > 0.5F) return "py";
  if (n.y < -0.5F) return "ny";
  if (n.z > 0.5F) return "pz";
  return "nz";
}

Vec3f windOutward(std::array<Vec3f, 4>& corners, std::array<Vec2f, 4>& uvs,
                  const Vec3f& centre) noexcept {
  Vec3f n = quadNormal(corners);
  const Vec3f d{corners[0].x - centre.x, corners[0].y - centre.y, corners[0].z - centre.z};
  if (d.x * n.x + d.y * n.y + d.z * n.z < 0) {
    // Swapping corners 1 and 3 reverses the winding while corner 0 and the diagonal to corner 2
    // stay put. Their texture coordinates must move with them.
    std::swap(corners[1], corners[3]);
    std::swap(uvs[1], uvs[3]);
    n = {-n.x, -n.y, -n.z};
  }
  return n;
}

}  // namespace Tessaria::Shapes
