#include "importers/mesh/polygon_triangulation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "platform/cancellation.hpp"

namespace Tessaria::OBJLoader {
namespace {

constexpr float normalLength = 1e-8f;
constexpr float areaTolerance = 1e-7f;
constexpr float insideTolerance = -1e-5f;
constexpr float degenerateArea = 1e-12f;
// Clipping steps between two cancellation checks.
constexpr std::size_t stepsPerCancellationCheck = 64;
// Corner visits of the ear tests allowed per corner of a face and halving of its corner count:
// a star of 100,000 corners needs about 136 a corner, a quarter of its allowance.
constexpr std::size_t workPerCornerAndHalving = 32;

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
  // The next corner without a division: most faces are triangles and quads, where a modulo per
  // corner would cost more than the sums.
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec3f& c = points[i];
    const Vec3f& n = points[i + 1 == points.size() ? 0 : i + 1];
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

namespace {

// Two times the signed area of the triangle (p, c, q): positive when it turns counter-clockwise.
float turnOf(const Vec2f& p, const Vec2f& c, const Vec2f& q) noexcept {
  return (c.x - p.x) * (q.y - p.y) - (c.y - p.y) * (q.x - p.x);
}

}  // namespace

void Triangulator::CornerGrid::build(std::span<const Vec2f> points) {
  const std::size_t n = points.size();
  minX = maxX = points[0].x;
  minY = maxY = points[0].y;
  for (const Vec2f& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  // About one corner a cell.
  side = std::max<std::size_t>(1, static_cast<std::size_t>(std::sqrt(static_cast<double>(n))));
  const float width = maxX - minX;
  const float height = maxY - minY;
  scaleX = width > 0 ? static_cast<float>(side) / width : 0;
  scaleY = height > 0 ? static_cast<float>(side) / height : 0;
  cellStart.assign(side * side + 1, 0);
  for (const Vec2f& p : points) ++cellStart[cellOf(p.x, p.y) + 1];
  for (std::size_t i = 1; i < cellStart.size(); ++i) cellStart[i] += cellStart[i - 1];
  corners.resize(n);
  fill.assign(cellStart.begin(), cellStart.end() - 1);
  for (std::size_t i = 0; i < n; ++i) corners[fill[cellOf(points[i].x, points[i].y)]++] = i;
}

std::size_t Triangulator::CornerGrid::column(float x) const noexcept {
  const float at = (x - minX) * scaleX;
  if (!(at > 0)) return 0;
  // Compared before the conversion: an extent of a few denormals makes the scale infinite.
  if (!(at < static_cast<float>(side))) return side - 1;
  return static_cast<std::size_t>(at);
}

std::size_t Triangulator::CornerGrid::row(float y) const noexcept {
  const float at = (y - minY) * scaleY;
  if (!(at > 0)) return 0;
  // Compared before the conversion: an extent of a few denormals makes the scale infinite.
  if (!(at < static_cast<float>(side))) return side - 1;
  return static_cast<std::size_t>(at);
}

std::size_t Triangulator::CornerGrid::cellOf(float x, float y) const noexcept {
  return row(y) * side + column(x);
}

bool Triangulator::isEar(std::size_t c, float area) {
  const std::size_t p = previous_[c];
  const std::size_t q = next_[c];
  const Vec2f& P = projected_[p];
  const Vec2f& C = projected_[c];
  const Vec2f& Q = projected_[q];
  const float d = (C.y - Q.y) * (P.x - Q.x) + (Q.x - C.x) * (P.y - Q.y);
  if (!(std::fabs(d) > areaTolerance)) return true;
  // Only a corner that does not turn the polygon's way can reach into an ear, and only one
  // within the ear's box; the grid finds those without visiting the whole polygon.
  const float lowX = std::min({P.x, C.x, Q.x}), highX = std::max({P.x, C.x, Q.x});
  const float lowY = std::min({P.y, C.y, Q.y}), highY = std::max({P.y, C.y, Q.y});
  const std::size_t firstColumn = grid_.column(lowX), lastColumn = grid_.column(highX);
  const std::size_t firstRow = grid_.row(lowY), lastRow = grid_.row(highY);
  for (std::size_t row = firstRow; row <= lastRow; ++row) {
    for (std::size_t column = firstColumn; column <= lastColumn; ++column) {
      const std::size_t cell = row * grid_.side + column;
      const std::size_t begin = grid_.cellStart[cell], end = grid_.cellStart[cell + 1];
      work_ += end - begin;
      for (std::size_t at = begin; at < end; ++at) {
        const std::size_t r = grid_.corners[at];
        if (removed_[r] || r == p || r == c || r == q) continue;
        const Vec2f& R = projected_[r];
        if (R.x < lowX || R.x > highX || R.y < lowY || R.y > highY) continue;
        // A corner written again where one of the ear's corners stands (a ring drawn as one
        // polygon through a bridge, a face that goes round twice) does not block it.
        if (R == P || R == C || R == Q) continue;
        const float turn = turnOf(projected_[previous_[r]], R, projected_[next_[r]]);
        if (area > 0 ? turn > areaTolerance : turn < -areaTolerance) continue;
        const float u = ((C.y - Q.y) * (R.x - Q.x) + (Q.x - C.x) * (R.y - Q.y)) / d;
        const float v = ((Q.y - P.y) * (R.x - Q.x) + (P.x - Q.x) * (R.y - Q.y)) / d;
        const float w = 1 - u - v;
        if (u >= insideTolerance && v >= insideTolerance && w >= insideTolerance) return false;
      }
    }
  }
  return true;
}

bool Triangulator::turnsWithFace(std::size_t p, std::size_t c, std::size_t q,
                                 float area) const noexcept {
  const float turn = turnOf(projected_[p], projected_[c], projected_[q]);
  return area > 0 ? turn > areaTolerance : turn < -areaTolerance;
}

float Triangulator::projectCleanCorners(std::span<const Vec3f> positions) {
  points_.clear();
  for (const OBJFaceVertex& corner : clean_) {
    points_.push_back(positions[static_cast<std::size_t>(corner.vertexIndex)]);
  }
  projectInto(points_, projected_);
  const std::size_t n = projected_.size();
  float twiceArea = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2f& a = projected_[i];
    const Vec2f& b = projected_[i + 1 == n ? 0 : i + 1];
    twiceArea += a.x * b.y - b.x * a.y;
  }
  return twiceArea * 0.5f;
}

void Triangulator::clipEars(float area) {
  const std::size_t n = clean_.size();
  // The corners left form a ring; each cut takes the ear at `current` and goes on two corners
  // further, so that the cuts go round the face and their triangles stay small (going on at the
  // next corner would fan from one corner, with ever longer triangles to test).
  previous_.resize(n);
  next_.resize(n);
  removed_.assign(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    previous_[i] = (i + n - 1) % n;
    next_[i] = (i + 1) % n;
  }
  grid_.build(projected_);
  cut_.clear();
  std::size_t left = n;
  std::size_t current = 0;
  // Corners tested since the last cut, and the first convex one among them.
  std::size_t tested = 0;
  std::optional<std::size_t> firstConvex;
  std::size_t steps = 0;
  // Faces whose corners pile up in a few places (a long face that repeats three points) would
  // make each ear test visit most of the face. Past a budget of corner visits the rest of such a
  // face is cut without ear tests, as faces without ears are, so no face can stall a conversion.
  work_ = 0;
  const std::size_t budget =
      workPerCornerAndHalving * n * static_cast<std::size_t>(std::bit_width(n)) + 4096;
  // Cuts the triangle of `c` and its neighbours off the ring and goes on two corners further.
  const auto cutOff = [&](std::size_t c) {
    cut_.push_back({clean_[previous_[c]], clean_[c], clean_[next_[c]]});
    removed_[c] = true;
    next_[previous_[c]] = next_[c];
    previous_[next_[c]] = previous_[c];
    --left;
    current = next_[next_[c]];
  };
  while (left > 3) {
    if (++steps % stepsPerCancellationCheck == 0) checkCancellation();
    if (work_ > budget) {
      cutOff(current);
      continue;
    }
    ++work_;
    const std::size_t q = next_[current];
    const bool convex = turnsWithFace(previous_[current], current, q, area);
    std::optional<std::size_t> cut;
    if (convex) {
      if (!firstConvex) firstConvex = current;
      if (isEar(current, area)) cut = current;
    }
    // Without an ear all the way round (a polygon that crosses itself, or ears that rounding
    // hides) the first convex corner is cut anyway, or the corner at hand when none is convex,
    // so that no part of the face is lost.
    if (!cut && ++tested >= left) cut = firstConvex.value_or(current);
    if (!cut) {
      current = q;
      continue;
    }
    cutOff(*cut);
    tested = 0;
    firstConvex.reset();
  }
  // The last three from the first of them in the face.
  std::size_t a = current;
  if (next_[a] < a && next_[a] < next_[next_[a]]) a = next_[a];
  else if (next_[next_[a]] < a && next_[next_[a]] < next_[a]) a = next_[next_[a]];
  const std::size_t b = next_[a], c = next_[b];
  cut_.push_back({clean_[a], clean_[b], clean_[c]});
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
  const float area = projectCleanCorners(positions);
  if (!(std::fabs(area) > areaTolerance)) return;
  // A quad whose first and third corners turn the face's way (every convex quad, and one whose
  // second or fourth corner points inwards) is cut at its first corner, as the clipping cuts it:
  // the first corner is an ear, since only the third could reach into it.
  if (n == 4 && turnsWithFace(3, 0, 1, area) && turnsWithFace(1, 2, 3, area)) {
    for (const Triangle& triangle : {Triangle{clean_[3], clean_[0], clean_[1]},
                                     Triangle{clean_[1], clean_[2], clean_[3]}}) {
      if (isNonDegenerateTriangle(triangle, positions)) out.push_back(triangle);
    }
    return;
  }
  clipEars(area);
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

}  // namespace Tessaria::OBJLoader
