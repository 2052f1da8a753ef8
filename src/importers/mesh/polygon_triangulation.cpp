#include "importers/mesh/polygon_triangulation.hpp"

#include <cmath>
#include <optional>

#include "platform/cancellation.hpp"

namespace tessaria::OBJLoader {
namespace {

constexpr float normalLength = 1e-8f;
constexpr float areaTolerance = 1e-7f;
constexpr float insideTolerance = -1e-5f;
constexpr float degenerateArea = 1e-12f;
// Clipping steps between two cancellation checks.
constexpr std::size_t stepsPerCancellationCheck = 64;

void cleanInto(std::span<const OBJFaceVertex> corners, std::size_t positionCount,
               std::vector<OBJFaceVertex>& out) {
  out.clear();
  for (const OBJFaceVertex& corner : corners) {
    if (corner.vertexIndex < 0 || static_cast<std::size_t>(corner.vertexIndex) >= positionCount) {
      continue;
    }
    if (!out.empty() && out.back().vertexIndex == corner.vertexIndex) continue;
    out.push_back(corner);
  }
  if (out.size() > 1 && out.back().vertexIndex == out.front().vertexIndex) out.pop_back();
}

void projectInto(std::span<const Vec3f> points, std::vector<Vec2f>& out) {
  const Vec3f n = polygonNormal(points);
  const float ax = std::fabs(n.x);
  const float ay = std::fabs(n.y);
  const float az = std::fabs(n.z);
  out.clear();
  for (const Vec3f& p : points) {
    if (ax >= ay && ax >= az) {
      out.push_back({p.y, p.z});
    } else if (ay >= az) {
      out.push_back({p.x, p.z});
    } else {
      out.push_back({p.x, p.y});
    }
  }
}

}  // namespace

std::vector<OBJFaceVertex> cleanPolygon(std::span<const OBJFaceVertex> corners,
                                        std::size_t positionCount) {
  std::vector<OBJFaceVertex> out;
  cleanInto(corners, positionCount, out);
  return out;
}

Vec3f polygonNormal(std::span<const Vec3f> points) {
  if (points.size() < 3) return {0, 0, 1};
  Vec3f sum;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3f& c = points[i];
    const Vec3f& n = points[(i + 1) % points.size()];
    sum.x += (c.y - n.y) * (c.z + n.z);
    sum.y += (c.z - n.z) * (c.x + n.x);
    sum.z += (c.x - n.x) * (c.y + n.y);
  }
  const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  if (!(length > normalLength)) return {0, 0, 1};
  return {sum.x / length, sum.y / length, sum.z / length};
}

std::vector<Vec2f> projectPolygon(std::span<const Vec3f> points) {
  std::vector<Vec2f> out;
  projectInto(points, out);
  return out;
}

bool isNonDegenerateTriangle(const Triangle& triangle, std::span<const Vec3f> positions) noexcept {
  const Vec3f& a = positions[static_cast<std::size_t>(triangle[0].vertexIndex)];
  const Vec3f& b = positions[static_cast<std::size_t>(triangle[1].vertexIndex)];
  const Vec3f& c = positions[static_cast<std::size_t>(triangle[2].vertexIndex)];
  const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const float cx = uy * vz - uz * vy;
  const float cy = uz * vx - ux * vz;
  const float cz = ux * vy - uy * vx;
  return cx * cx + cy * cy + cz * cz > degenerateArea;
}

void Triangulator::triangulate(std::span<const OBJFaceVertex> corners,
                               std::span<const Vec3f> positions, std::vector<Triangle>& out) {
  cleanInto(corners, positions.size(), clean_);
  const std::size_t n = clean_.size();
  if (n < 3) return;
  if (n == 3) {
    out.push_back({clean_[0], clean_[1], clean_[2]});
    return;
  }
  points_.clear();
  for (const OBJFaceVertex& corner : clean_) {
    points_.push_back(positions[static_cast<std::size_t>(corner.vertexIndex)]);
  }
  projectInto(points_, projected_);
  float twiceArea = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2f& a = projected_[i];
    const Vec2f& b = projected_[(i + 1) % n];
    twiceArea += a.x * b.y - b.x * a.y;
  }
  const float area = twiceArea * 0.5f;
  if (!(std::fabs(area) > areaTolerance)) return;

  cut_.clear();
  if (n > maxEarClippingCorners) {
    for (std::size_t i = 1; i + 1 < n; ++i) cut_.push_back({clean_[0], clean_[i], clean_[i + 1]});
  } else {
    remaining_.resize(n);
    for (std::size_t i = 0; i < n; ++i) remaining_[i] = i;
    std::size_t steps = 0;
    while (remaining_.size() > 3) {
      if (++steps % stepsPerCancellationCheck == 0) checkCancellation();
      const std::size_t count = remaining_.size();
      std::optional<std::size_t> ear;
      std::optional<std::size_t> firstConvex;
      for (std::size_t k = 0; k < count && !ear; ++k) {
        const std::size_t p = remaining_[(k + count - 1) % count];
        const std::size_t c = remaining_[k];
        const std::size_t q = remaining_[(k + 1) % count];
        const Vec2f& P = projected_[p];
        const Vec2f& C = projected_[c];
        const Vec2f& Q = projected_[q];
        const float turn = (C.x - P.x) * (Q.y - P.y) - (C.y - P.y) * (Q.x - P.x);
        const bool convex = area > 0 ? turn > areaTolerance : turn < -areaTolerance;
        if (!convex) continue;
        if (!firstConvex) firstConvex = k;
        const float d = (C.y - Q.y) * (P.x - Q.x) + (Q.x - C.x) * (P.y - Q.y);
        bool inside = false;
        if (std::fabs(d) > areaTolerance) {
          for (const std::size_t r : remaining_) {
            if (r == p || r == c || r == q) continue;
            const Vec2f& R = projected_[r];
            // A corner written again where one of the ear's corners stands (a ring drawn as one
            // polygon through a bridge, a face that goes round twice) does not block it.
            if (R == P || R == C || R == Q) continue;
            const float u = ((C.y - Q.y) * (R.x - Q.x) + (Q.x - C.x) * (R.y - Q.y)) / d;
            const float v = ((Q.y - P.y) * (R.x - Q.x) + (P.x - Q.x) * (R.y - Q.y)) / d;
            const float w = 1 - u - v;
            if (u >= insideTolerance && v >= insideTolerance && w >= insideTolerance) {
              inside = true;
              break;
            }
          }
        }
        if (!inside) ear = k;
      }
      // Without an ear (a polygon that crosses itself, or ears that rounding hides) the first
      // convex corner is cut anyway, or the first corner when none is convex, so that no part
      // of the face is lost.
      const std::size_t k = ear ? *ear : firstConvex.value_or(0);
      cut_.push_back({clean_[remaining_[(k + count - 1) % count]], clean_[remaining_[k]],
                      clean_[remaining_[(k + 1) % count]]});
      remaining_.erase(remaining_.begin() + static_cast<std::ptrdiff_t>(k));
    }
    if (remaining_.size() == 3) {
      cut_.push_back({clean_[remaining_[0]], clean_[remaining_[1]], clean_[remaining_[2]]});
    }
  }
  for (const Triangle& triangle : cut_) {
    if (isNonDegenerateTriangle(triangle, positions)) out.push_back(triangle);
  }
}

std::vector<Triangle> triangulateFace(std::span<const OBJFaceVertex> corners,
                                      std::span<const Vec3f> positions) {
  std::vector<Triangle> out;
  Triangulator().triangulate(corners, positions, out);
  return out;
}

}  // namespace tessaria::OBJLoader
