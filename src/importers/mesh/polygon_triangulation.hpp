// Polygon triangulation of OBJ and PLY faces: the corners are cleaned (bad indices and repeats
// dropped), the polygon is projected onto the plane of its dominant axis and cut by ear clipping.
// A corner written again where an ear's corner stands does not block the ear, so a ring written
// as one polygon through a bridge, or a face that goes round more than once, keeps its area; where
// no ear is found (a polygon that crosses itself) the first convex corner is cut anyway. The ear
// tests look only at the corners near the ear through a grid over the projected face, so faces of
// a hundred thousand corners are cut in milliseconds; long clipping polls cancellation.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/geometry.hpp"
#include "importers/mesh/obj_records.hpp"

namespace Tessaria::OBJLoader {

// Drops corners whose vertex index lies outside the positions, corners equal to the one kept
// before them, and a last corner equal to the first.
std::vector<OBJFaceVertex> cleanPolygon(std::span<const OBJFaceVertex> corners,
                                        std::size_t positionCount);

// Newell's normal, unit length; (0, 0, 1) for fewer than three points or a length not above 1e-8.
Vec3f polygonNormal(std::span<const Vec3f> points);

// The points projected by dropping the axis of the normal's largest component (x before y before
// z on ties).
std::vector<Vec2f> projectPolygon(std::span<const Vec3f> points);

// Whether the triangle's corners span an area: |(b − a) × (c − a)|² above 1e-12. The corners'
// vertex indices must be valid.
bool isNonDegenerateTriangle(const Triangle& triangle, std::span<const Vec3f> positions) noexcept;

// Cuts faces into triangles, reusing its working buffers from face to face.
class Triangulator {
 public:
  // Appends the face's triangles to `out`, in the winding of the face. Throws CancellationError
  // when the task is cancelled during a long clipping.
  void triangulate(std::span<const OBJFaceVertex> corners, std::span<const Vec3f> positions,
                   std::vector<Triangle>& out);

 private:
  // The projected corners by cell of a square grid over their box, about one corner a cell.
  struct CornerGrid {
    void build(std::span<const Vec2f> points);
    std::size_t column(float x) const noexcept;
    std::size_t row(float y) const noexcept;
    std::size_t cellOf(float x, float y) const noexcept;

    float minX = 0, maxX = 0, minY = 0, maxY = 0, scaleX = 0, scaleY = 0;
    std::size_t side = 1;
    std::vector<std::size_t> cellStart;  // the corners of cell k: corners[cellStart[k], cellStart[k + 1])
    std::vector<std::size_t> corners;
    std::vector<std::size_t> fill;
  };

  // Whether no corner left reaches into the triangle of `c` and its two neighbours.
  bool isEar(std::size_t c, float area);
  // Whether the projected corners p, c, q turn the way of a face of signed area `area`.
  bool turnsWithFace(std::size_t p, std::size_t c, std::size_t q, float area) const noexcept;
  // Projects the cleaned corners onto the plane of their dominant axis; their signed area there.
  float projectCleanCorners(std::span<const Vec3f> positions);
  // Cuts the projected face of signed area `area` into `cut_` by ear clipping.
  void clipEars(float area);

  std::vector<OBJFaceVertex> clean_;
  std::vector<Vec3f> points_;
  std::vector<Vec2f> projected_;
  std::vector<std::size_t> previous_;
  std::vector<std::size_t> next_;
  std::vector<bool> removed_;
  CornerGrid grid_;
  std::vector<Triangle> cut_;
  // Corner visits of the face at hand, against its budget.
  std::size_t work_ = 0;
};

// The triangles of one face (see Triangulator).
std::vector<Triangle> triangulateFace(std::span<const OBJFaceVertex> corners,
                                      std::span<const Vec3f> positions);

}  // namespace Tessaria::OBJLoader
