// Bells: a bronze bell of octagonal rings with a clapper inside and a wooden support that follows
// the bell's attachment (floor frame, ceiling post, wall beam), turned by the facing.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/block_id.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

// This literal lands on the float one step below the one closest to π; here it only places the
// reference points of the inner wall, where that step makes no visible difference.
constexpr float pi = 3.1415925F;

using Ring = std::vector<Vec3f>;

// A quad under `submesh` (world corners), wound and lit to face away from `reference` (block
// units).
void appendAwayFrom(const ShapeInput& in, MeshSink& sink, std::size_t submesh,
                    std::array<Vec3f, 4> corners, const Vec3f& reference) {
  // The corners are already in world space, so the reference has to be brought there too before
  // the two can be compared.
  const Vec3f ref = in.place(reference);
  std::array<Vec2f, 4> uvs = wholeTexture;
  const Vec3f n = windOutward(corners, uvs, ref);
  sink.quad(submesh, corners, n, uvs);
}

}  // namespace

// Builds the bell as quads between eight-cornered rings, then the clapper, then the wooden
// support. Nothing of the bell or clapper depends on attachment or facing; those two choose and
// turn the support alone. Each quad gets its direction from a reference point: outer surfaces face
// away from a point inside the bell, hollow ones away from a point on the far side of the wall or
// ceiling.
void buildBell(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  std::string_view attachment = blockStateValue("attachment", in.state).value_or("floor");
  // Any other value counts as floor, so a state with an unknown attachment still gets a complete
  // support.
  if (attachment != "ceiling" && attachment != "single_wall" && attachment != "double_wall")
    attachment = "floor";
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const std::size_t bronze = sink.texturedSubmesh(in.state, "tessaria_bell_bronze");
  const std::size_t rim = sink.texturedSubmesh(in.state, "tessaria_bell_rim");
  const Vec3f base{static_cast<float>(in.cell.x), static_cast<float>(in.cell.y),
                   static_cast<float>(in.cell.z)};
  const auto ring = [&](float h, float r) { return bellRingPoints(h, r, base, in.scale); };
  // Height, then radius, in sixteenths. Rings 0 to 4 run down the outside from the crown at 13 to
  // the lip at 4, ring 5 is the inner edge of the lip and ring 6 the ceiling of the hollow at 11.
  // The indices below rely on this order.
  const std::array<Ring, 7> rings{ring(13, 2.5F), ring(11.5F, 3), ring(6, 3.5F), ring(6, 4),
                                  ring(4, 4),     ring(4, 3.1F),  ring(11, 2.1F)};
  const Vec3f centre{0.5F, 0.5F, 0.5F};
  const Vec3f lowerRim{0.5F, 0.25F, 0.5F};
  const Vec3f ceiling{0.5F, 0.8125F, 0.5F};
  const auto band = [&](const Ring& from, const Ring& to, std::size_t submesh,
                        const Vec3f& reference) {
    // The index wraps at the end: j = 8 joins corner 7 back to corner 0 and closes the band.
    for (std::size_t j = 1; j <= 8; ++j)
      appendAwayFrom(in, sink, submesh, {from[j - 1], to[j - 1], to[j % 8], from[j % 8]},
                     reference);
  };
  band(rings[0], rings[1], bronze, centre);
  band(rings[1], rings[2], bronze, centre);
  band(rings[2], rings[3], rim, centre);
  band(rings[3], rings[4], rim, lowerRim);
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t next = (i + 1) % 8;
    appendAwayFrom(in, sink, rim, {rings[4][i], rings[5][i], rings[5][next], rings[4][next]},
                   centre);
    const float a = static_cast<float>(i) * pi / 4;
    // The inner wall has to face the axis, so its reference lies outside the bell, 12 sixteenths
    // from the axis: for i = 0 that is x 20, z 8 in sixteenths.
    appendAwayFrom(in, sink, rim, {rings[5][i], rings[6][i], rings[6][next], rings[5][next]},
                   {(8 + 12 * std::cos(a)) / 16, 0.5F, (8 + 12 * std::sin(a)) / 16});
  }
  // Three quads sharing corner 0 cover the octagon. The crown at height 13 faces up, away from the
  // centre; the ceiling at 11 faces down, away from a point above it at 13.
  for (const std::array<std::size_t, 4> cap :
       {std::array<std::size_t, 4>{0, 1, 2, 3}, std::array<std::size_t, 4>{0, 3, 4, 5},
        std::array<std::size_t, 4>{0, 5, 6, 7}}) {
    appendAwayFrom(in, sink, bronze,
                   {rings[0][cap[0]], rings[0][cap[1]], rings[0][cap[2]], rings[0][cap[3]]},
                   centre);
    appendAwayFrom(in, sink, rim,
                   {rings[6][cap[0]], rings[6][cap[1]], rings[6][cap[2]], rings[6][cap[3]]},
                   ceiling);
  }
  // The clapper is one sixteenth thick and ends at 3.5, half a sixteenth below the lip.
  appendKeyedBox(in, sink, rim, {7.5F / 16, 3.5F / 16, 7.5F / 16},
                 {8.5F / 16, 9.0F / 16, 8.5F / 16});

  const bool onWall = attachment == "single_wall" || attachment == "double_wall";
  // Quarter turns, each taking +x to +z. The wall beams are laid out for facing east and the floor
  // frame for north, so the same facing needs different counts. A facing outside these four leaves
  // the boxes as laid out.
  std::int64_t turns = 0;
  if (facing == "north") turns = onWall ? 3 : 0;
  if (facing == "east") turns = onWall ? 0 : 1;
  if (facing == "south") turns = onWall ? 1 : 2;
  if (facing == "west") turns = onWall ? 2 : 3;
  struct Box {
    Vec3f min;
    Vec3f max;
  };
  std::array<Box, 3> boxes{};
  std::size_t count = 1;
  if (attachment == "ceiling") {
    boxes[0] = {{7, 13, 7}, {9, 16, 9}};
  } else if (attachment == "single_wall") {
    boxes[0] = {{3, 13, 7}, {16, 15, 9}};
  } else if (attachment == "double_wall") {
    boxes[0] = {{0, 13, 7}, {16, 15, 9}};
  } else {
    // The crossbeam comes first, then the two posts; the ceiling and wall supports are a single
    // box, so count stays 1 for them.
    boxes = {{{{2, 13, 7}, {14, 15, 9}}, {{0, 0, 6}, {2, 16, 10}}, {{14, 0, 6}, {16, 16, 10}}}};
    count = 3;
  }
  // The support boxes are collected in the sink's staging mesh and merged once, after the last of
  // them.
  MeshData& staging = sink.staging();
  for (std::size_t i = 0; i < count; ++i) {
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = {boxes[i].min.x / 16, boxes[i].min.y / 16, boxes[i].min.z / 16};
    box.boxMax = {boxes[i].max.x / 16, boxes[i].max.y / 16, boxes[i].max.z / 16};
    box.sideTexture = "tessaria_fence_oak_grain";
    box.endTexture = "tessaria_fence_oak_end";
    box.autoEndAxis = true;
    TessariaBlockMesh::appendBellQuads(staging, in.cell.x, in.cell.y, in.cell.z, in.state, in.scale,
                                       box, turns);
  }
  sink.mergeStaging();
}

}  // namespace Tessaria::Shapes
