/*
 * Turns a pixel into a world-space ray and finds the nearest triangle it meets among the nodes
 * that stand for a side. Nodes without a side are skipped before their geometry is read, which is
 * why terrain cannot block an arrow. Vertices are moved into world space one triangle at a time,
 * so distances from different nodes can be compared directly.
 */
#include "worlds/views/area_hit_test.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "worlds/placement/preview_markers.hpp"

namespace Tessaria {
namespace {

struct Ray {
  Vec3f origin;
  Vec3f direction;
};

Vec3f minus(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The distance along the ray to the triangle (both faces), or none (Möller and Trumbore).
std::optional<float> hitTriangle(const Ray& ray, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  const Vec3f e1 = minus(b, a);
  const Vec3f e2 = minus(c, a);
  const Vec3f p = cross(ray.direction, e2);
  const float det = dot(e1, p);
  // A determinant near zero means that the ray runs parallel to the triangle or the triangle has
  // no area; dividing by it would give useless values.
  if (std::fabs(det) < 1e-9f) return std::nullopt;
  const float inverse = 1 / det;
  const Vec3f s = minus(ray.origin, a);
  const float u = dot(s, p) * inverse;
  if (u < 0 || u > 1) return std::nullopt;
  const Vec3f q = cross(s, e1);
  const float v = dot(ray.direction, q) * inverse;
  if (v < 0 || u + v > 1) return std::nullopt;
  const float t = dot(e2, q) * inverse;
  // A hit at or behind the camera does not count.
  if (t <= 0) return std::nullopt;
  return t;
}

// The side a node stands for through its own name or the nearest named ancestor that names one.
std::optional<PreviewAreaDirection> nodeSide(const RenderScene& scene, std::int32_t index) {
  // The walk includes the node itself and ends at a negative parent index.
  for (std::int32_t i = index; i >= 0; i = scene.node(i).parent) {
    if (const auto side = areaExpansionDirection(scene.node(i).name)) return side;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PreviewAreaDirection> areaExpansionHit(const RenderScene& scene, const Matrix4f& cameraTransform,
                                                     double fieldOfViewDegrees, double width, double height,
                                                     double x, double y) {
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  // Dividing by 360 halves the angle while converting to radians: 60 degrees gives tan(30°), about
  // 0.577.
  const double tangent = std::tan(fieldOfViewDegrees * std::numbers::pi / 360);
  // Pixels map to -1..1: in a view 800 wide, x = 400 gives 0 and x = 0 gives -1. The vertical axis
  // is flipped because pixels count downwards.
  const double ndcX = 2 * x / width - 1;
  const double ndcY = 1 - 2 * y / height;
  const Vec3f local{static_cast<float>(ndcX * tangent * width / height), static_cast<float>(ndcY * tangent), -1};
  const Vec3f origin = transformPoint(cameraTransform, {0, 0, 0});
  // The direction is left unnormalised, so t counts in its lengths; that is enough to rank hits
  // along one ray.
  const Ray ray{origin, minus(transformPoint(cameraTransform, local), origin)};

  std::vector<Matrix4f> transforms;
  scene.worldTransforms(transforms);
  float nearest = std::numeric_limits<float>::infinity();
  std::optional<PreviewAreaDirection> result;
  for (std::int32_t index = 0; index < scene.nodeCount(); ++index) {
    const RenderNode& node = scene.node(index);
    if (!node.geometry || !node.geometry->sources || node.hidden) continue;
    const auto side = nodeSide(scene, index);
    if (!side) continue;
    const Matrix4f& m = transforms[static_cast<std::size_t>(index)];
    const std::vector<Vec3f>& positions = node.geometry->sources->vertexPositions();
    const auto corner = [&](std::uint32_t i) { return transformPoint(m, positions.at(i)); };
    for (const RenderElement& element : node.geometry->elements) {
      const std::size_t count = element.indexCount();
      // Testing i + 2 skips an incomplete last triple and avoids the unsigned wrap that count - 2
      // would have on a short list.
      for (std::size_t i = 0; i + 2 < count; i += 3) {
        const auto at = [&](std::size_t k) {
          return element.wide ? element.wideIndices()[k] : static_cast<std::uint32_t>(element.indices16[k]);
        };
        const auto t = hitTriangle(ray, corner(at(i)), corner(at(i + 1)), corner(at(i + 2)));
        // On equal distances the triangle found first keeps the result.
        if (t && *t < nearest) {
          nearest = *t;
          result = side;
        }
      }
    }
  }
  return result;
}

}  // namespace Tessaria
