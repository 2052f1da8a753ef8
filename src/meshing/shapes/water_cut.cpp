#include "meshing/shapes/water_cut.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "meshing/core/mesh_quads.hpp"

namespace Tessaria::Shapes {

namespace {

Vec3f sub(const Vec3f& a, const Vec3f& b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f add(const Vec3f& a, const Vec3f& b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f mul(const Vec3f& a, float t) noexcept { return {a.x * t, a.y * t, a.z * t}; }
float dot(const Vec3f& a, const Vec3f& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f cross(const Vec3f& a, const Vec3f& b) noexcept {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3f normalise(const Vec3f& v) noexcept {
  const float length = std::sqrt(dot(v, v));
  return length > 0 ? mul(v, 1 / length) : Vec3f{};
}
float component(const Vec3f& v, int k) noexcept { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

// A convex polygon of at most 16 corners kept in place: a triangle cut by the six planes of a
// box gains at most one corner per plane, so the water cut never needs more and never allocates.
// The corners are raw storage that only the used ones are written to and copied from: a cut makes
// and copies many polygons of three to eight corners.
class SmallPolygon {
 public:
  // The storage stays unwritten until corners are added.
  SmallPolygon() noexcept {}
  SmallPolygon(const SmallPolygon& other) noexcept : size_(other.size_) {
    std::memcpy(storage_, other.storage_, size_ * sizeof(CutVertex));
  }
  SmallPolygon& operator=(const SmallPolygon& other) noexcept {
    if (this != &other) {
      size_ = other.size_;
      std::memcpy(storage_, other.storage_, size_ * sizeof(CutVertex));
    }
    return *this;
  }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const CutVertex& operator[](std::size_t i) const noexcept { return begin()[i]; }
  void push_back(const CutVertex& v) noexcept {
    if (size_ < capacity) std::memcpy(storage_ + size_++ * sizeof(CutVertex), &v, sizeof v);
  }
  void clear() noexcept { size_ = 0; }
  const CutVertex* begin() const noexcept {
    return std::launder(reinterpret_cast<const CutVertex*>(storage_));
  }
  const CutVertex* end() const noexcept { return begin() + size_; }

 private:
  static constexpr std::size_t capacity = 16;
  static_assert(std::is_trivially_copyable_v<CutVertex>);
  alignas(CutVertex) unsigned char storage_[capacity * sizeof(CutVertex)];
  std::size_t size_ = 0;
};

// Splits the polygon at each of the six planes in turn, appending the pieces outside to `result`;
// `distance(p, i)` is the signed inside distance of p to plane i.
template <class Polygon, class Distance>
void subtract(const Polygon& polygon, Distance distance, std::vector<Polygon>& result) {
  Polygon current = polygon;
  std::array<float, 16> fixed;
  std::vector<float> grown;
  for (int plane = 0; plane < 6 && !current.empty(); ++plane) {
    float* d = fixed.data();
    if (current.size() > fixed.size()) {
      grown.resize(current.size());
      d = grown.data();
    }
    bool allIn = true;
    bool allOut = true;
    for (std::size_t i = 0; i < current.size(); ++i) {
      d[i] = distance(current[i].p, plane);
      allIn = allIn && d[i] >= 0;
      allOut = allOut && d[i] <= 0;
    }
    if (allIn) continue;
    if (allOut) {
      result.push_back(std::move(current));
      return;
    }
    Polygon inside;
    Polygon outside;
    for (std::size_t j = 0; j < current.size(); ++j) {
      const std::size_t i = j == 0 ? current.size() - 1 : j - 1;
      const CutVertex& a = current[i];
      const CutVertex& b = current[j];
      const float da = d[i];
      const float db = d[j];
      if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
        const float t = da / (da - db);
        const CutVertex crossing{add(a.p, mul(sub(b.p, a.p), t)),
                                 {a.uv.x + (b.uv.x - a.uv.x) * t, a.uv.y + (b.uv.y - a.uv.y) * t}};
        inside.push_back(crossing);
        outside.push_back(crossing);
      }
      if (db >= 0) inside.push_back(b);
      if (db <= 0) outside.push_back(b);
    }
    if (outside.size() >= 3) result.push_back(std::move(outside));
    current = std::move(inside);
  }
}

// Whether the polygon's bounds reach the box on every axis (touching counts): otherwise nothing
// of it lies inside.
template <class Polygon>
bool reachesBox(const SixteenthBox& box, const Polygon& polygon) noexcept {
  for (int k = 0; k < 3; ++k) {
    bool reachesMin = false;
    bool reachesMax = false;
    for (const CutVertex& v : polygon) {
      reachesMin = reachesMin || component(v.p, k) >= box[k];
      reachesMax = reachesMax || component(v.p, k) <= box[k + 3];
    }
    if (!reachesMin || !reachesMax) return false;
  }
  return true;
}

template <class Polygon>
void subtractBox(const SixteenthBox& box, const Polygon& polygon, std::vector<Polygon>& result) {
  if (!reachesBox(box, polygon)) {
    result.push_back(polygon);
    return;
  }
  subtract(
      polygon,
      [&box](const Vec3f& p, int plane) {
        const int k = plane % 3;
        return plane < 3 ? component(p, k) - box[k] : box[k + 3] - component(p, k);
      },
      result);
}

template <class Polygon>
void subtractOrientedBox(const Polygon& polygon, const OrientedBox& box,
                         std::vector<Polygon>& result) {
  const auto distance = [&box](const Vec3f& p, int plane) {
    const int k = plane % 3;
    const float d = dot(sub(p, box.center), box.axes[k]);
    return plane < 3 ? component(box.half, k) + d : component(box.half, k) - d;
  };
  if (polygon.empty()) {
    result.push_back(polygon);
    return;
  }
  for (int plane = 0; plane < 6; ++plane) {
    bool allOut = true;
    for (const CutVertex& v : polygon) allOut = allOut && distance(v.p, plane) < 0;
    if (allOut) {
      result.push_back(polygon);
      return;
    }
  }
  subtract(polygon, distance, result);
}

}  // namespace

OrientedBox polygonFrame(std::span<const Vec3f> points) {
  OrientedBox box{};
  if (points.size() < 4) return box;
  const Vec3f a = points[0];
  const Vec3f e1 = normalise(sub(points[1], a));
  const Vec3f e2 = normalise(sub(points[3], a));
  const Vec3f e3 = normalise(cross(e1, e2));
  const std::array<Vec3f, 3> axes{e1, e2, e3};
  std::array<float, 3> lo{};
  std::array<float, 3> hi{};
  lo.fill(std::numeric_limits<float>::max());
  hi.fill(-std::numeric_limits<float>::max());
  for (const Vec3f& p : points)
    for (int k = 0; k < 3; ++k) {
      const float v = dot(p, axes[k]);
      if (std::isnan(v)) continue;
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
    }
  box.axes = axes;
  box.center = add(add(mul(e1, (lo[0] + hi[0]) / 2), mul(e2, (lo[1] + hi[1]) / 2)),
                   mul(e3, (lo[2] + hi[2]) / 2));
  box.half = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
  return box;
}

std::vector<CutPolygon> polygonMinusBox(const SixteenthBox& box, const CutPolygon& polygon) {
  std::vector<CutPolygon> result;
  subtractBox(box, polygon, result);
  return result;
}

std::vector<CutPolygon> polygonMinusOrientedBox(const CutPolygon& polygon, const OrientedBox& box) {
  std::vector<CutPolygon> result;
  subtractOrientedBox(polygon, box, result);
  return result;
}

namespace {

// The cell's frame in sixteenths.
struct SixteenthFrame {
  Vec3f origin;
  float f = 1;

  SixteenthFrame(const V3i& cell, float scale)
      : origin{static_cast<float>(cell.x) * scale, static_cast<float>(cell.y) * scale,
               static_cast<float>(cell.z) * scale},
        f(16 / scale) {}

  // A mesh position in the frame.
  Vec3f into(const Vec3f& position) const { return mul(sub(position, origin), f); }

  // A point of the frame as a mesh position.
  Vec3f outOf(const Vec3f& p) const {
    return {p.x / f + origin.x, p.y / f + origin.y, p.z / f + origin.z};
  }
};

// The triangle of indices k, k + 1, k + 2 of a submesh in the frame.
SmallPolygon frameTriangle(const MeshData& source, const MeshData::Submesh& submesh,
                           std::size_t k, const SixteenthFrame& frame) {
  SmallPolygon triangle;
  for (std::size_t v = 0; v < 3; ++v) {
    const std::uint32_t index = submesh.indices[k + v];
    triangle.push_back({frame.into(source.positions[index]),
                        index < source.uvs.size() ? source.uvs[index] : Vec2f{}});
  }
  return triangle;
}

// Cuts the pieces (one triangle at first) around the boxes, then the oriented boxes; boxes that
// the triangle's bounds or the one piece left does not reach are passed by.
void cutAroundBoxes(std::vector<SmallPolygon>& pieces, std::vector<SmallPolygon>& next,
                    std::span<const SixteenthBox> boxes, std::span<const OrientedBox> oriented) {
  // The triangle's bounds, good while no box has cut it yet.
  const SmallPolygon& triangle = pieces[0];
  Vec3f lo = triangle[0].p;
  Vec3f hi = lo;
  for (const CutVertex& v : triangle) {
    lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
    hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
  }
  bool whole = true;
  for (const SixteenthBox& box : boxes) {
    if (whole) {
      if (hi.x < box[0] || hi.y < box[1] || hi.z < box[2] || lo.x > box[3] || lo.y > box[4] ||
          lo.z > box[5])
        continue;
      whole = false;
    } else if (pieces.size() == 1 && !reachesBox(box, pieces[0])) {
      continue;
    }
    next.clear();
    for (const SmallPolygon& piece : pieces) subtractBox(box, piece, next);
    pieces.swap(next);
  }
  for (const OrientedBox& box : oriented) {
    next.clear();
    for (const SmallPolygon& piece : pieces) subtractOrientedBox(piece, box, next);
    pieces.swap(next);
  }
}

// Appends a piece's corners to the mesh and its fan's triangles to `indices`, leaving out those
// without area or facing away from `normal` once placed.
void appendCutPiece(const SmallPolygon& piece, const Vec3f& normal, const SixteenthFrame& frame,
                    MeshData& mesh, std::vector<std::uint32_t>& indices) {
  const std::uint32_t base = Meshing::checkedVertexBase(mesh.positions.size(), piece.size());
  for (const CutVertex& corner : piece) {
    mesh.positions.push_back(frame.outOf(corner.p));
    mesh.normals.push_back(normal);
    mesh.uvs.push_back(corner.uv);
  }
  for (std::size_t j = 2; j < piece.size(); ++j) {
    const Vec3f area = cross(sub(piece[j - 1].p, piece[0].p), sub(piece[j].p, piece[0].p));
    if (dot(area, area) <= 1e-12F) continue;
    // A sliver can also lose its area, or the side it faces, when its corners are rounded to
    // mesh units.
    const Vec3f p0 = mesh.positions[base];
    const Vec3f placed =
        cross(sub(mesh.positions[base + j - 1], p0), sub(mesh.positions[base + j], p0));
    if (dot(placed, normal) <= 0) continue;
    indices.insert(indices.end(), {base, base + static_cast<std::uint32_t>(j - 1),
                                   base + static_cast<std::uint32_t>(j)});
  }
}

}  // namespace

void appendMeshOutsideBoxes(const MeshData& source, std::span<const SixteenthBox> boxes,
                            std::span<const OrientedBox> oriented, const V3i& cell, float scale,
                            MeshSink& sink) {
  if (source.submeshes.empty()) return;
  MeshData& mesh = sink.mesh();
  const SixteenthFrame frame(cell, scale);
  // Kept between calls so that, once warm, cutting allocates nothing.
  thread_local std::vector<std::uint32_t> indices;
  thread_local std::vector<SmallPolygon> pieces;
  thread_local std::vector<SmallPolygon> next;
  for (const MeshData::Submesh& submesh : source.submeshes) {
    indices.clear();
    for (std::size_t k = 0; k + 3 <= submesh.indices.size(); k += 3) {
      const std::uint32_t first = submesh.indices[k];
      const Vec3f normal = first < source.normals.size() ? source.normals[first] : Vec3f{};
      pieces.assign(1, frameTriangle(source, submesh, k, frame));
      cutAroundBoxes(pieces, next, boxes, oriented);
      for (const SmallPolygon& piece : pieces) appendCutPiece(piece, normal, frame, mesh, indices);
    }
    if (!indices.empty()) {
      auto& target = mesh.submeshes[sink.submesh(submesh.materialKey)].indices;
      target.insert(target.end(), indices.begin(), indices.end());
    }
  }
}

}  // namespace Tessaria::Shapes
