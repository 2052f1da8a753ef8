// Copper grates, ladders, scaffolding, end rods, eggs, redstone wire, tripwire and grindstones.
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "catalog/palette_lists.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "java/block_tables.hpp"
#include "java/partial_blocks.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Shapes {

namespace {

// Turns pixel coordinates into block units, so 14.4 becomes 0.9; the literals below are in pixels
// unless written as fractions of a block.
Vec3f sixteenths(float x, float y, float z) noexcept { return {x / 16, y / 16, z / 16}; }

}  // namespace

// Draws the cube face by face, leaving out a face whose neighbour has the same canonical block
// name or belongs to the colour palette. A cell with no known neighbour leaves the face visible.
void buildCopperGrate(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  struct GrateFace {
    std::string_view name;
    V3i offset;
    Vec3f normal;
    std::array<Vec3f, 4> corners;
  };
  // Corners run so that the cross product of the first two edges gives the listed normal. For "px"
  // the edges (0,0,-1) and (0,1,-1) give (1,0,0). Keep that order when editing a row, or the
  // winding and the normal will disagree.
  static constexpr std::array<GrateFace, 6> faces{{
      {"px",
       {1, 0, 0},
       {1, 0, 0},
       {Vec3f{1, 0, 1}, Vec3f{1, 0, 0}, Vec3f{1, 1, 0}, Vec3f{1, 1, 1}}},
      {"nx",
       {-1, 0, 0},
       {-1, 0, 0},
       {Vec3f{0, 0, 0}, Vec3f{0, 0, 1}, Vec3f{0, 1, 1}, Vec3f{0, 1, 0}}},
      {"py",
       {0, 1, 0},
       {0, 1, 0},
       {Vec3f{0, 1, 1}, Vec3f{1, 1, 1}, Vec3f{1, 1, 0}, Vec3f{0, 1, 0}}},
      {"ny",
       {0, -1, 0},
       {0, -1, 0},
       {Vec3f{0, 0, 0}, Vec3f{1, 0, 0}, Vec3f{1, 0, 1}, Vec3f{0, 0, 1}}},
      {"pz",
       {0, 0, 1},
       {0, 0, 1},
       {Vec3f{0, 0, 1}, Vec3f{1, 0, 1}, Vec3f{1, 1, 1}, Vec3f{0, 1, 1}}},
      {"nz",
       {0, 0, -1},
       {0, 0, -1},
       {Vec3f{1, 0, 0}, Vec3f{0, 0, 0}, Vec3f{0, 1, 0}, Vec3f{1, 1, 0}}},
  }};
  // Shared by all six faces: on the four upright ones corners 0 and 1 lie at y 0 and corners 2 and
  // 3 at y 1, so v grows upwards.
  static constexpr std::array<Vec2f, 4> uvs{Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}, Vec2f{0, 1}};
  // Two buffers are needed because `own` can be a view into the first and is read on every pass,
  // while the second is refilled for each neighbour.
  std::string ownStorage;
  std::string storage;
  const std::string_view own = canonicalBlockNameView(in.state, ownStorage);
  const auto& palette = colorPaletteBlockSet();
  for (const GrateFace& face : faces) {
    if (const auto neighbour = in.neighbours.at(offsetCell(in.cell, face.offset))) {
      const std::string_view name = namespacedBlockName(*neighbour, storage);
      // Only names are compared, so a waterlogged and a dry grate of the same kind still hide the
      // face between them.
      if (name == own || palette.contains(name)) continue;
    }
    // The face name goes into the key, which puts each side in a submesh of its own, for example
    // one ending in "|px".
    sink.quad(sink.submesh(in.state, face.name),
              {in.place(face.corners[0]), in.place(face.corners[1]), in.place(face.corners[2]),
               in.place(face.corners[3])},
              face.normal, uvs);
  }
}

// Builds two rails and five rungs as they stand for a ladder facing north. Each part goes into the
// staging mesh and, when the block is waterlogged, also into the list of boxes that the water must
// leave free.
void buildLadder(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  struct Part {
    Vec3f min;
    Vec3f max;
  };
  // The rails come first and the rungs follow, 3 pixels apart from y 1 to y 13. Everything lies at
  // z 14 or beyond, which is the back of a north-facing ladder.
  static const std::array<Part, 7> parts{{
      {sixteenths(2, 0, 14.4F), sixteenths(4, 16, 16)},
      {sixteenths(12, 0, 14.4F), sixteenths(14, 16, 16)},
      {sixteenths(3, 1, 14), sixteenths(13, 2.5F, 15.5F)},
      {sixteenths(3, 4, 14), sixteenths(13, 5.5F, 15.5F)},
      {sixteenths(3, 7, 14), sixteenths(13, 8.5F, 15.5F)},
      {sixteenths(3, 10, 14), sixteenths(13, 11.5F, 15.5F)},
      {sixteenths(3, 13, 14), sixteenths(13, 14.5F, 15.5F)},
  }};
  // Only the exact text "true" counts, so a state without the property is treated as dry and
  // reports no boxes.
  const bool waterlogged = blockStateValue("waterlogged", in.state) == "true";
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  water.holdsWater = waterlogged;
  MeshData& staged = sink.staging();
  for (const Part& part : parts) {
    if (waterlogged) {
      // Turning can exchange the low and high ends of an axis, so the smaller and larger values
      // are picked again. Facing east, the first rail's z range of 14.4 to 16 becomes x 1.6 to 0,
      // which is stored as 0 to 1.6. The factor 16 brings the result back to the pixels that water
      // boxes use.
      const Vec3f a = rotatePointByHorizontalFacing(facing, part.min);
      const Vec3f b = rotatePointByHorizontalFacing(facing, part.max);
      water.boxes.push_back({std::min(a.x, b.x) * 16, std::min(a.y, b.y) * 16,
                             std::min(a.z, b.z) * 16, std::max(a.x, b.x) * 16,
                             std::max(a.y, b.y) * 16, std::max(a.z, b.z) * 16});
    }
    // The box keeps its north-facing position here; the facing travels beside it as an argument of
    // the append call.
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = part.min;
    box.boxMax = part.max;
    box.uvInBlockUnits = true;
    box.sideTexture = "tessaria_fence_oak_grain";
    box.endTexture = "tessaria_fence_oak_end";
    box.autoEndAxis = true;
    TessariaBlockMesh::appendLadderQuads(staged, in.cell.x, in.cell.y, in.cell.z, in.state,
                                         in.scale, box, facing);
  }
  sink.mergeStaging();
}

// Assembles 20 boxes, or 24 with the bottom frame: four poles with four bindings, four top rails
// and eight slats, then four lower rails.
void buildScaffolding(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const bool waterlogged = blockStateValue("waterlogged", in.state) == "true";
  water.holdsWater = waterlogged;
  MeshData& staged = sink.staging();
  // Takes its bounds in pixels and records the same bounds for the water, so the drawn wood and
  // the space kept free cannot drift apart. With `bindingAxis` set the end texture stays on the y
  // axis; otherwise the axis is chosen automatically.
  const auto add = [&](float x0, float y0, float z0, float x1, float y1, float z1,
                       std::string_view side, bool bindingAxis) {
    if (waterlogged) water.boxes.push_back({x0, y0, z0, x1, y1, z1});
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = sixteenths(x0, y0, z0);
    box.boxMax = sixteenths(x1, y1, z1);
    box.sideTexture = side;
    box.endTexture = "tessaria_scaffold_end";
    box.endAxis = 1;
    box.autoEndAxis = !bindingAxis;
    TessariaBlockMesh::appendScaffoldQuads(staged, in.cell.x, in.cell.y, in.cell.z, in.state,
                                           in.scale, box);
  };
  // These are the low edges of parts 2 pixels wide, so 14 reaches exactly to the cell's far side
  // at 16.
  constexpr std::array<float, 2> corners{0, 14};
  constexpr std::array<float, 4> slats{3, 6, 9, 12};
  for (const float c : corners)
    for (const float d : corners) {
      // The pole is drawn in by 0.1 on each side, 14.1 to 15.9 at the far corner, so that the
      // full-width binding around it stands out and their side faces do not share a plane.
      add(c + 0.1F, 0, d + 0.1F, c + 1.9F, 16, d + 1.9F, "tessaria_scaffold_pole", false);
      add(c, 12.5F, d, c + 2, 13.5F, d + 2, "tessaria_scaffold_binding", true);
    }
  // Rails run from 1.8 to 14.2 while the poles' inner sides are at 1.9 and 14.1, so each end sinks
  // 0.1 into a pole and no gap shows.
  for (const float d : corners) add(1.8F, 14, d, 14.2F, 16, d + 2, "tessaria_scaffold_pole", false);
  for (const float c : corners) add(c, 14, 1.8F, c + 2, 16, 14.2F, "tessaria_scaffold_pole", false);
  // Slats lie in two crossing layers. The lower one ends at 15.45 and the upper one starts at
  // 15.5, which keeps their faces from coinciding where they cross.
  for (const float s : slats) {
    add(2, 15, s, 14, 15.45F, s + 1, "tessaria_scaffold_slat", false);
    add(s, 15.5F, 2, s + 1, 16, 14, "tessaria_scaffold_slat", false);
  }
  // A state without this property gets no lower frame.
  if (blockStateValue("bottom", in.state) == "true") {
    for (const float d : corners) add(1.8F, 0, d, 14.2F, 2, d + 2, "tessaria_scaffold_pole", false);
    for (const float c : corners) add(c, 0, 1.8F, c + 2, 2, 14.2F, "tessaria_scaffold_pole", false);
  }
  sink.mergeStaging();
}

// Draws a post 4 pixels thick through the whole cell. Opposite facings give the same box, and a
// missing or unrecognised facing gives the upright one.
void buildEndRod(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view facing = blockStateValue("facing", in.state).value_or("up");
  constexpr float a = 0.375F;
  constexpr float b = 0.625F;
  Vec3f min{a, 0, a};
  Vec3f max{b, 1, b};
  if (facing == "north" || facing == "south") {
    min = {a, a, 0};
    max = {b, b, 1};
  } else if (facing == "east" || facing == "west") {
    min = {0, a, a};
    max = {1, b, b};
  }
  appendKeyedBox(in, sink, sink.submesh(in.state), min, max);
}

// Chooses the model by plain block name; a name other than these three draws nothing.
void buildEgg(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (in.name == "dragon_egg") {
    struct Layer {
      std::array<float, 6> box;
      PixelRect ends;
      PixelRect sides;
    };
    // The boxes are nested, and each texture rectangle follows from its box: the ends use the x
    // and z range, the sides use the x range with v = 16 - y. The fifth box spans y 1 to 11, so
    // its sides read v 5 to 15. Change both together to keep the pixels from stretching.
    static constexpr std::array<Layer, 6> layers{{
        {{6, 15, 6, 10, 16, 10}, {6, 6, 10, 10}, {6, 0, 10, 1}},
        {{5, 14, 5, 11, 15, 11}, {5, 5, 11, 11}, {5, 1, 11, 2}},
        {{4, 13, 4, 12, 14, 12}, {4, 4, 12, 12}, {4, 2, 12, 3}},
        {{3, 0, 3, 13, 13, 13}, {3, 3, 13, 13}, {3, 3, 13, 16}},
        {{2, 1, 2, 14, 11, 14}, {2, 2, 14, 14}, {2, 5, 14, 15}},
        {{1, 3, 1, 15, 8, 15}, {1, 1, 15, 15}, {1, 8, 15, 13}},
    }};
    for (const Layer& layer : layers) {
      const auto& b = layer.box;
      appendFaceSuffixedBox(
          in, sink, in.state, sixteenths(b[0], b[1], b[2]), sixteenths(b[3], b[4], b[5]),
          {layer.ends, layer.ends, layer.sides, layer.sides, layer.sides, layer.sides});
    }
    return;
  }
  if (in.name == "turtle_egg") {
    // The egg count and the hatch stage do not alter the shape: it is one box of 5 × 7 × 5 pixels,
    // and they survive only in the material key.
    appendKeyedBox(in, sink, sink.texturedSubmesh(in.state, "turtle_egg"), sixteenths(5, 0, 4),
                   sixteenths(10, 7, 9));
  } else if (in.name == "sniffer_egg") {
    // Each face shows the whole texture of its side (the catalog has no combined texture).
    static constexpr std::array<std::string_view, 6> textures{
        "sniffer_egg_not_cracked_bottom", "sniffer_egg_not_cracked_top",
        "sniffer_egg_not_cracked_west",   "sniffer_egg_not_cracked_east",
        "sniffer_egg_not_cracked_north",  "sniffer_egg_not_cracked_south"};
    const Vec3f min = sixteenths(2, 0, 1);
    const Vec3f max = sixteenths(14, 14, 15);
    // `textures` is indexed by the position in `boxFaces`, so both must list bottom, top, west,
    // east, north and south in the same order.
    for (std::size_t f = 0; f < boxFaces.size(); ++f)
      sink.quad(sink.texturedSubmesh(in.state, textures[f]),
                boxFaceCorners(in, boxFaces[f], min, max), boxFaces[f].normal,
                orientedFaceUvs(boxFaces[f].face, wholeTexture));
  }
}

namespace {

// Adds the preview properties to those of the state and marks the upward face.
// "minecraft:tripwire[east=true]" becomes
// "minecraft:tripwire[east=true,preview=solid_wire,preview_wire_kind=tripwire]|py".
std::string wireKey(std::string_view state, bool tripwire) {
  BlockStateProperties props = parseBlockStateProperties(state);
  props["preview"] = "solid_wire";
  props["preview_wire_kind"] = tripwire ? "tripwire" : "redstone";
  return formatBlockState(canonicalBlockName(state), props, state) + "|py";
}

}  // namespace

// Uses the partial-block model when there is one. Otherwise it lays flat strips from the middle of
// the cell towards each connected side.
void buildWire(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const bool tripwire = in.name == "tripwire";
  // Each side's property is named for its direction.
  const auto& sides = compassDirections;
  std::array<bool, 4> connected{};
  std::string storage;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    // A property that is present decides alone, even when it says "none" or "false"; the neighbour
    // is asked only when the property is missing.
    if (const auto value = blockStateValue(sides[i].name, in.state)) {
      connected[i] = tripwire ? *value == "true" : (*value == "side" || *value == "up");
      continue;
    }
    const auto neighbour = in.neighbours.at(offsetCell(in.cell, sides[i].offset));
    if (!neighbour) continue;
    std::string_view name = namespacedBlockName(*neighbour, storage);
    // Drops the ten characters of the namespace so that the plain names below match.
    if (name.starts_with("minecraft:")) name.remove_prefix(10);
    connected[i] =
        tripwire ? name == "tripwire" : (name == "redstone_wire" || name == "redstone_dust");
  }
  const std::size_t submesh = sink.submesh(
      sink.derivedKey(tripwire ? "wire:tripwire" : "wire:redstone", in.state,
                      [tripwire](std::string_view state) { return wireKey(state, tripwire); }));
  // Tripwire is 1 pixel wide and spans 7.5 to 8.5; redstone is 2 pixels wide and spans 7 to 9.
  const float w = tripwire ? 1.0F / 16 : 1.0F / 8;
  const float c0 = 0.5F - w / 2;
  const float c1 = 0.5F + w / 2;
  // Lifts the strip a quarter of a pixel, clear of the plane of the floor beneath it.
  constexpr float h = 1.0F / 64;
  // Expects ax < bx and az < bz; with the bounds exchanged on one axis the winding would face
  // down, against the fixed upward normal.
  const auto strip = [&](float ax, float az, float bx, float bz) {
    sink.quad(submesh,
              {in.place({ax, h, az}), in.place({ax, h, bz}), in.place({bx, h, bz}),
               in.place({bx, h, az})},
              {0, 1, 0}, wholeTexture);
  };
  // With no connection at all, two crossed strips half a block long mark the wire.
  if (connected == std::array<bool, 4>{}) {
    strip(c0, 0.25F, c1, 0.75F);
    strip(0.25F, c0, 0.75F, c1);
    return;
  }
  // The indices rely on `compassDirections` being ordered north, east, south, west. Each arm stops
  // at 0.5, so opposite arms meet without overlapping.
  if (connected[0]) strip(c0, 0, c1, 0.5F);
  if (connected[1]) strip(0.5F, c0, 1, c1);
  if (connected[2]) strip(c0, 0.5F, c1, 1);
  if (connected[3]) strip(0, c0, 0.5F, c1);
}

}  // namespace Tessaria::Shapes

namespace Tessaria::Shapes {

namespace {

// A quad whose normal comes from its corners, turned (corners and texture coordinates 1 and 3
// exchanged) so that it faces away from `centre`.
void appendFacingAwayQuad(MeshSink& sink, std::size_t submesh, std::array<Vec3f, 4> corners,
                          std::array<Vec2f, 4> uvs, const Vec3f& centre) {
  // The reference stays valid through the swap below, which leaves corner 0 in place.
  const Vec3f& p0 = corners[0];
  const Vec3f u{corners[1].x - p0.x, corners[1].y - p0.y, corners[1].z - p0.z};
  const Vec3f v{corners[2].x - p0.x, corners[2].y - p0.y, corners[2].z - p0.z};
  Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Corners without area keep a zero normal instead of dividing by zero; `side` is then 0 and the
  // quad is not turned.
  if (length > 0) n = {n.x / length, n.y / length, n.z / length};
  // Signed distance of the quad's plane from `centre`: negative means that the normal points
  // inwards.
  const float side = (p0.x - centre.x) * n.x + (p0.y - centre.y) * n.y + (p0.z - centre.z) * n.z;
  if (side < 0) {
    // Exchanging corners 1 and 3 reverses the winding but keeps corner 0 first, and the texture
    // coordinates move along so that the picture stays on its corners.
    std::swap(corners[1], corners[3]);
    std::swap(uvs[1], uvs[3]);
    n = {-n.x, -n.y, -n.z};
  }
  sink.quad(submesh, corners, n, uvs);
}

}  // namespace

// Makes 32 quads in a fixed order: 18 for two legs and the axle, 8 around the rim of an
// eight-sided wheel, then 3 for each of its flat sides.
void buildGrindstone(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view face = blockStateValue("face", in.state).value_or("floor");
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  MeshData& staged = sink.staging();
  static constexpr std::array<std::array<float, 6>, 3> wood{
      {{12, 0, 6, 14, 10, 10}, {2, 0, 6, 4, 10, 10}, {2, 8, 6, 14, 12, 10}}};
  for (const auto& b : wood) {
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = sixteenths(b[0], b[1], b[2]);
    box.boxMax = sixteenths(b[3], b[4], b[5]);
    box.uvInBlockUnits = true;
    box.sideTexture = "tessaria_fence_oak_grain";
    box.endTexture = "tessaria_fence_oak_end";
    box.autoEndAxis = true;
    TessariaBlockMesh::appendGrindstoneQuads(staged, in.cell.x, in.cell.y, in.cell.z, in.state,
                                             in.scale, box, face, facing);
  }
  // Merging before the wheel is added puts the wood first in the mesh.
  sink.mergeStaging();
  // The wheel's corners and its centre all pass through here, so the inside and outside test is
  // made in the final, turned position.
  const auto place = [&](float x, float y, float z) {
    return in.place(rotatePointForAttachment(face, facing, sixteenths(x, y, z)));
  };
  std::array<float, 8> ys{};
  std::array<float, 8> zs{};
  // Walks round the wheel from its top: corner 0 is at y 16, z 8, corner 1 at y 14.24, z 12.24,
  // and corner 2 at y 10, z 14.
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * (3.1415925F / 4);
    ys[i] = 10 + 6 * std::cos(a);
    zs[i] = 8 + 6 * std::sin(a);
  }
  const Vec3f centre = place(8, 10, 8);
  const std::size_t rim = sink.texturedSubmesh(in.state, "tessaria_grindstone_rim");
  for (int i = 0; i < 8; ++i) {
    // The last face wraps back to corner 0, while `v1` uses i + 1 rather than j so that its
    // texture ends at 1 and does not run back to 0.
    const int j = (i + 1) % 8;
    const float v0 = static_cast<float>(i) / 8;
    const float v1 = static_cast<float>(i + 1) / 8;
    appendFacingAwayQuad(sink, rim,
                         {place(4, ys[i], zs[i]), place(12, ys[i], zs[i]), place(12, ys[j], zs[j]),
                          place(4, ys[j], zs[j])},
                         {Vec2f{0, v0}, Vec2f{1, v0}, Vec2f{1, v1}, Vec2f{0, v1}}, centre);
  }
  const std::size_t sideKey = sink.texturedSubmesh(in.state, "tessaria_grindstone_face");
  // Cuts the octagon into three quads that share corner 0.
  static constexpr std::array<std::array<int, 4>, 3> fans{
      {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6, 7}}};
  for (const float x : {4.0F, 12.0F})
    for (const auto& fan : fans) {
      std::array<Vec3f, 4> corners;
      std::array<Vec2f, 4> uvs;
      for (std::size_t k = 0; k < 4; ++k) {
        const int c = fan[k];
        corners[k] = place(x, ys[c], zs[c]);
        // The wheel covers z 2 to 14 and y 4 to 16, so both ranges map onto 0 to 1; corner 0 gets
        // (0.5, 1).
        uvs[k] = {(zs[c] - 2) / 12, (ys[c] - 4) / 12};
      }
      // Both sides use the same corner order, which winds the wrong way for one of them; the
      // helper turns that one.
      appendFacingAwayQuad(sink, sideKey, corners, uvs, centre);
    }
}

}  // namespace Tessaria::Shapes

namespace Tessaria::Shapes {

// Gathers the known blocks nearby, counts the frame and draws the model chosen by that count.
void buildConduit(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // The conduit looks at the 5 × 5 × 5 cells around it: the water cube and the frame.
  CellMap<BlockID> around;
  around.reserve(125);
  for (std::int64_t dx = -2; dx <= 2; ++dx)
    for (std::int64_t dy = -2; dy <= 2; ++dy)
      for (std::int64_t dz = -2; dz <= 2; ++dz) {
        const V3i cell = offsetCell(in.cell, {dx, dy, dz});
        // Cells with no known block are left out of the map.
        if (const auto state = in.neighbours.at(cell)) around[cell] = BlockID::fromRaw(*state);
      }
  const int frame = conduitFrameCount(in.cell.x, in.cell.y, in.cell.z, in.state, around);
  // One complete 5 × 5 ring has 16 cells and gives "active". Three crossing rings have 48 cells
  // less the 6 they share, so 42 gives "open".
  const std::string_view model = frame < 16 ? "inactive" : frame < 42 ? "active" : "open";
  const auto& models = conduitModels();
  const auto found = models.find(model);
  // Without an entry for the model nothing is drawn.
  if (found == models.end()) return;
  TessariaBlockMesh::appendModelBoxes(found->second, sink.staging(), in.state, in.cell.x, in.cell.y,
                                      in.cell.z, in.scale);
  sink.mergeStaging();
}

}  // namespace Tessaria::Shapes
