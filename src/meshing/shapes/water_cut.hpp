// Cutting a mesh around solid parts: water drawn into a scratch mesh is copied into the preview
// mesh with every piece that lies inside a block's solid boxes cut away. Polygons are convex and
// planar, in the local frame of the cell (sixteenths from its lower corner).
#pragma once

#include <array>
#include <span>
#include <vector>

#include "core/geometry.hpp"
#include "core/mesh_data.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria::Shapes {

// A corner of a polygon being cut, with its texture coordinate.
struct CutVertex {
  Vec3f p;
  Vec2f uv;
};
using CutPolygon = std::vector<CutVertex>;

// The turned box around a rectangle given by its corners in order (at least four): axes from the
// first corner toward the second and the fourth and their cross product; extents over every point
// (NaN coordinates are passed over).
OrientedBox polygonFrame(std::span<const Vec3f> points);

// The pieces of the polygon outside the box: at most one per box plane, texture coordinates
// interpolated. A polygon whose bounds do not reach the box comes back whole.
std::vector<CutPolygon> polygonMinusBox(const SixteenthBox& box, const CutPolygon& polygon);
std::vector<CutPolygon> polygonMinusOrientedBox(const CutPolygon& polygon, const OrientedBox& box);

// Copies the source's triangles into the sink's mesh at the cell, each cut around the boxes and
// then the oriented boxes (in the cell's frame of sixteenths); a piece keeps the normal of its
// triangle's first vertex and goes to the submesh of its source's key. Fan triangles of no area
// are left out.
void appendMeshOutsideBoxes(const MeshData& source, std::span<const SixteenthBox> boxes,
                            std::span<const OrientedBox> oriented, const V3i& cell, float scale,
                            MeshSink& sink);

}  // namespace Tessaria::Shapes
