// The lectern: a base plate and a post turned to the facing, and a top plate (with a closed book
// on it when the state has one) tilted back by 22.5 degrees before the turn.
#include "core/block_id.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/builders.hpp"

namespace Tessaria::Shapes {

namespace {

// A box of the sloping top in sixteenths of the north-facing lectern, tilted about the line
// y = 8, z = 8 so that it rises toward the back, then turned to the facing: the top plate through
// the pixel-point tilt, the book lying on it through the lectern's book tilt. Faces keep the names
// of the unturned box; normals come from the turned corners.
void appendTiltedPart(const ShapeInput& in, MeshSink& sink, std::string_view facing,
                      const BoxFaceMaterials& keys, const Vec3f& from, const Vec3f& to,
                      const BoxFaceRects& rects, const BoxFaceRotations& rotations,
                      bool book = false) {
  constexpr Vec3f pivot{8, 8, 8};
  for (const BoxFace& face : boxFaces) {
    const auto& key = keys.of(face.face);
    const auto& rect = rects.of(face.face);
    if (!key || !rect) continue;
    std::array<Vec3f, 4> local;
    std::array<Vec3f, 4> placed;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& pick = face.corners[i];
      const Vec3f p{pick[0] ? to.x : from.x, pick[1] ? to.y : from.y, pick[2] ? to.z : from.z};
      if (book) {
        local[i] = lecternTiltedPoint(facing, p);
        placed[i] = lecternBookPoint(facing, in.cell, p, in.scale);
      } else {
        local[i] = rotatePixelPoint(facing, {p.x / 16, p.y / 16, p.z / 16}, pivot, -22.5F);
        placed[i] = in.place(local[i]);
      }
    }
    Vec3f n = Meshing::unitNormal(local[0], local[1], local[2]);
    if (n == Vec3f{0, 0, 0}) n = {0, 1, 0};
    sink.quad(sink.submesh(*key, face.name), placed, n,
              turnedRectCorners(*rect, rotations.of(face.face)));
  }
}

BoxFaceRects rectsOf(PixelRect down, PixelRect up, PixelRect north, PixelRect south, PixelRect west,
                     PixelRect east) {
  return {down, up, north, south, west, east};
}

}  // namespace

void buildLectern(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const auto wood = BoxFaceMaterials::all(sink.texturedKey(in.state, "tessaria_lectern_wood"));

  BoxFaceRotations baseTurns;
  baseTurns.up = 180;
  appendOrientedPart(in, sink, facing, wood, {0, 0, 0}, {1, 0.125F, 1},
                     rectsOf({0, 0, 16, 16}, {0, 0, 16, 16}, {0, 14, 16, 16}, {0, 6, 16, 8},
                             {0, 6, 16, 8}, {0, 6, 16, 8}),
                     baseTurns);

  BoxFaceRects postRects;
  postRects.north = PixelRect{0, 0, 8, 13};
  postRects.south = PixelRect{8, 3, 16, 16};
  postRects.west = PixelRect{2, 8, 15, 16};
  postRects.east = PixelRect{2, 16, 15, 8};
  BoxFaceRotations postTurns;
  postTurns.west = 90;
  postTurns.east = 90;
  appendOrientedPart(in, sink, facing, wood, {0.25F, 0.125F, 0.25F}, {0.75F, 0.9375F, 0.75F},
                     postRects, postTurns);

  BoxFaceRotations topTurns;
  topTurns.up = 180;
  appendTiltedPart(in, sink, facing, wood, {0.0125F, 12, 3}, {15.9875F, 16, 16},
                   rectsOf({0, 0, 16, 13}, {0, 1, 16, 14}, {0, 0, 16, 4}, {0, 4, 16, 8},
                           {0, 4, 13, 8}, {0, 4, 13, 8}),
                   topTurns);

  if (blockStateValue("has_book", in.state) != "true") return;
  const auto whole = BoxFaceRects::all(PixelRect{0, 0, 16, 16});
  const auto cover = BoxFaceMaterials::all(sink.texturedKey(in.state, "tessaria_book_cover"));
  const auto page = BoxFaceMaterials::all(sink.texturedKey(in.state, "tessaria_book_page"));
  appendTiltedPart(in, sink, facing, cover, {3, 16.15F, 5}, {13, 16.45F, 14}, whole, {}, true);
  appendTiltedPart(in, sink, facing, page, {3.5F, 16.45F, 5.5F}, {7.9F, 16.65F, 13.5F}, whole, {},
                   true);
  appendTiltedPart(in, sink, facing, page, {8.1F, 16.45F, 5.5F}, {12.5F, 16.65F, 13.5F}, whole, {},
                   true);
}

}  // namespace Tessaria::Shapes
