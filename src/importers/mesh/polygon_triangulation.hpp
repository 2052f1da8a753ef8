// Polygon triangulation of OBJ and PLY faces: the corners are cleaned (bad indices and repeats
// dropped), the polygon is projected onto the plane of its dominant axis and cut by ear clipping.
// A corner written again where an ear's corner stands does not block the ear, so a ring written
// as one polygon through a bridge, or a face that goes round more than once, keeps its area; where
// no ear is found (a polygon that crosses itself) the first convex corner is cut anyway. Faces
// with more than maxEarClippingCorners corners are cut as a fan instead, and long clipping polls
// cancellation, so one hostile face cannot stall a conversion.
#pragma once

#include <span>
#include <vector>

#include "core/geometry.hpp"
#include "importers/mesh/obj_records.hpp"

namespace tessaria::OBJLoader {

// Ear clipping costs up to n³ point tests; above this corner count a fan from the first corner is
// used.
inline constexpr std::size_t maxEarClippingCorners = 1000;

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
  std::vector<OBJFaceVertex> clean_;
  std::vector<Vec3f> points_;
  std::vector<Vec2f> projected_;
  std::vector<std::size_t> remaining_;
  std::vector<Triangle> cut_;
};

// The triangles of one face (see Triangulator).
std::vector<Triangle> triangulateFace(std::span<const OBJFaceVertex> corners,
                                      std::span<const Vec3f> positions);

}  // namespace tessaria::OBJLoader
