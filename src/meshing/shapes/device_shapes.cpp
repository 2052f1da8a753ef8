// Dispensers and droppers, hoppers, rails, lightning rods, snow layers and nether portals.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/block_id.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

Vec3f px(float x, float y, float z) noexcept { return {x / 16, y / 16, z / 16}; }

// The shape a rail is drawn with: straight and sloped shapes as they are, curves only for the
// plain rail, "north_south" for everything else.
std::string_view railShape(std::string_view name, std::string_view state) {
  // What is returned views one of the literals here, not the state, so it can outlive the state
  // string. As an example, "powered_rail[shape=north_east]" comes out as "north_south".
  // railTextureName and buildRail both ask this function, which keeps the corner texture and the
  // corner quads together.
  const std::string_view shape = blockStateValue("shape", state).value_or("north_south");
  for (std::string_view straight : {"north_south", "east_west", "ascending_north",
                                    "ascending_south", "ascending_east", "ascending_west"})
    if (shape == straight) return straight;
  if (name == "rail")
    for (std::string_view curve : {"north_east", "north_west", "south_east", "south_west"})
      if (shape == curve) return curve;
  return "north_south";
}

// One side of a rail, in fractions of the cell and not yet placed. The face is the suffix of the
// submesh it goes to.
struct RailQuad {
  std::array<Vec3f, 4> points;
  std::array<Vec2f, 4> uvs;
  Vec3f normal;
  std::string_view face;
};

// Each shape's two quads: the one facing down from the table's 20 numbers (x, y, z, u, v per
// vertex, in sixteenths), and the same vertices in the order 2, 1, 4, 3 facing up with v as 1 - v,
// so that seen from above the image's top row lies where the game's models put it.
const std::unordered_map<std::string_view, std::array<RailQuad, 2>>& railQuads() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. The map's keys view string literals and do not depend on the local rows array.
  static const auto table = [] {
    using Row = std::array<float, 20>;
    // Flat shapes lie at height 1. Slopes climb a full block from 1 to 17 toward the side they are
    // named for: "ascending_east" has 1 at x = 0 and 17 at x = 16.
    const std::array<std::pair<std::string_view, Row>, 10> rows{{
        {"north_south", {0, 1, 16, 0, 16, 0, 1, 0, 0, 0, 16, 1, 0, 16, 0, 16, 1, 16, 16, 16}},
        {"east_west", {0, 1, 16, 16, 16, 0, 1, 0, 0, 16, 16, 1, 0, 0, 0, 16, 1, 16, 16, 0}},
        {"ascending_east", {0, 1, 0, 0, 16, 16, 17, 0, 0, 0, 16, 17, 16, 16, 0, 0, 1, 16, 16, 16}},
        {"ascending_west", {0, 17, 0, 0, 16, 16, 1, 0, 0, 0, 16, 1, 16, 16, 0, 0, 17, 16, 16, 16}},
        {"ascending_north", {0, 1, 16, 0, 16, 0, 17, 0, 0, 0, 16, 17, 0, 16, 0, 16, 1, 16, 16, 16}},
        {"ascending_south", {0, 17, 16, 0, 16, 0, 1, 0, 0, 0, 16, 1, 0, 16, 0, 16, 17, 16, 16, 16}},
        {"south_east", {0, 1, 16, 0, 16, 0, 1, 0, 0, 0, 16, 1, 0, 16, 0, 16, 1, 16, 16, 16}},
        {"south_west", {0, 1, 16, 16, 16, 0, 1, 0, 0, 16, 16, 1, 0, 0, 0, 16, 1, 16, 16, 0}},
        {"north_east", {0, 1, 16, 0, 0, 0, 1, 0, 16, 0, 16, 1, 0, 16, 16, 16, 1, 16, 0, 16}},
        {"north_west", {0, 1, 16, 16, 0, 0, 1, 0, 16, 16, 16, 1, 0, 0, 16, 16, 1, 16, 0, 0}},
    }};
    std::unordered_map<std::string_view, std::array<RailQuad, 2>> quads;
    for (const auto& [shape, row] : rows) {
      std::array<RailQuad, 2> pair;
      for (std::size_t k = 0; k < 4; ++k) {
        // Start of vertex k's five numbers: k = 2 reads entries 10 to 14.
        const float* v = row.data() + 5 * k;
        pair[0].points[k] = px(v[0], v[1], v[2]);
        pair[0].uvs[k] = {v[3] / 16, v[4] / 16};
      }
      // Walking the corners as 1, 0, 3, 2 goes round the quad the other way, which is what makes
      // quadNormal point up for the second quad.
      constexpr std::array<std::size_t, 4> flipped{1, 0, 3, 2};
      for (std::size_t k = 0; k < 4; ++k) {
        pair[1].points[k] = pair[0].points[flipped[k]];
        pair[1].uvs[k] = {pair[0].uvs[flipped[k]].x, 1 - pair[0].uvs[flipped[k]].y};
      }
      for (RailQuad& quad : pair) {
        quad.normal = quadNormal(quad.points);
        // The slopes rise at 45 degrees, so the normal's y is not zero for any shape and its sign
        // alone tells top from bottom.
        quad.face = quad.normal.y > 0 ? "py" : "ny";
      }
      quads.emplace(shape, pair);
    }
    return quads;
  }();
  return table;
}

}  // namespace

// Gives none for a block that is not a rail. The plain rail picks between its straight and corner
// textures and ignores "powered"; other rails use their own name, so "powered_rail[powered=true]"
// becomes "powered_rail_on". A missing property counts as unpowered.
std::optional<std::string> railTextureName(std::string_view state) {
  const std::string_view name = plainBlockName(state);
  if (!isRailBlock(name)) return std::nullopt;
  if (name == "rail") {
    const std::string_view shape = railShape(name, state);
    const bool curve = shape == "north_east" || shape == "north_west" || shape == "south_east" ||
                       shape == "south_west";
    return std::string(curve ? "rail_corner" : "rail");
  }
  std::string texture(name);
  if (blockStateValue("powered", state) == "true") texture += "_on";
  return texture;
}

// Draws a full cube with one special face. Any name but "dispenser" gets the dropper's front.
void buildFrontFacing(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const bool dispenser = in.name == "dispenser";
  const bool vertical = facing == "up" || facing == "down";
  const std::string_view front = sink.texturedKey(
      in.state, dispenser ? (vertical ? "dispenser_front_vertical" : "dispenser_front")
                          : (vertical ? "dropper_front_vertical" : "dropper_front"));
  // Views into the sink's keys stay valid while it lives.
  const std::string_view side = sink.texturedKey(in.state, "furnace_side");
  const std::string_view top = sink.texturedKey(in.state, "furnace_top");
  // The order is down, up, north, south, west, east. This first set is the north one and also
  // serves a facing that none of the tests below matches.
  BoxFaceMaterials keys{top, top, front, side, side, side};
  // A vertical front takes the top texture on all the other faces; the horizontal cases use it
  // only above and below.
  if (facing == "up") keys = {top, front, top, top, top, top};
  if (facing == "down") keys = {front, top, top, top, top, top};
  if (facing == "south") keys = {top, top, side, front, side, side};
  if (facing == "west") keys = {top, top, side, side, front, side};
  if (facing == "east") keys = {top, top, side, side, side, front};
  appendFaceMaterialBox(in, sink, keys, {0, 0, 0}, {1, 1, 1});
}

// Stacks a floor slab at 10 to 11, four rim walls up to 16, the narrower bowl from 4 to 10 and a
// spout chosen by the facing.
void buildHopper(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view outside = sink.texturedKey(in.state, "hopper_outside");
  const std::string_view inside = sink.texturedKey(in.state, "hopper_inside");
  const std::size_t top = sink.texturedSubmesh(in.state, "hopper_top", "py");
  const auto box = [&](const BoxFaceMaterials& keys, float x0, float y0, float z0, float x1,
                       float y1, float z1) {
    appendFaceMaterialBox(in, sink, keys, px(x0, y0, z0), px(x1, y1, z1));
  };
  // Takes texture coordinates from the position in the cell, so the four strips show matching
  // parts of one hopper_top image and join without a seam.
  const auto rimTop = [&](float x0, float z0, float x1, float z1) {
    const std::array<Vec3f, 4> c{px(x0, 16, z0), px(x0, 16, z1), px(x1, 16, z1), px(x1, 16, z0)};
    sink.quad(top, {in.place(c[0]), in.place(c[1]), in.place(c[2]), in.place(c[3])}, {0, 1, 0},
              {Vec2f{c[0].x, c[0].z}, Vec2f{c[1].x, c[1].z}, Vec2f{c[2].x, c[2].z},
               Vec2f{c[3].x, c[3].z}});
  };
  // The unset up face is left out because rimTop draws it; each wall box therefore needs its
  // rimTop call, or its top stays open.
  const BoxFaceMaterials rim{outside, std::nullopt, outside, outside, outside, outside};
  box({inside, inside, outside, outside, outside, outside}, 0, 10, 0, 16, 11, 16);
  box(rim, 0, 11, 0, 2, 16, 16);
  rimTop(0, 0, 2, 16);
  box(rim, 14, 11, 0, 16, 16, 16);
  rimTop(14, 0, 16, 16);
  // This wall and the next span only x 2 to 14, since the first two already fill the corners. Full
  // width would put two faces in the same place there.
  box(rim, 2, 11, 0, 14, 16, 2);
  rimTop(2, 0, 14, 2);
  box(rim, 2, 11, 14, 14, 16, 16);
  rimTop(2, 14, 14, 16);
  // The up face is omitted because the slab at height 10 covers it.
  box({inside, std::nullopt, outside, outside, outside, outside}, 4, 4, 4, 12, 10, 12);
  const BoxFaceMaterials spout{inside, outside, outside, outside, outside, outside};
  // Side spouts sit at height 4 to 8 and reach from the bowl to the cell's edge. "down", a missing
  // facing and any other value give the spout below the bowl.
  const auto facing = blockStateValue("facing", in.state);
  if (facing == "north")
    box(spout, 6, 4, 0, 10, 8, 4);
  else if (facing == "south")
    box(spout, 6, 4, 12, 10, 8, 16);
  else if (facing == "west")
    box(spout, 0, 4, 6, 4, 8, 10);
  else if (facing == "east")
    box(spout, 12, 4, 6, 16, 8, 10);
  else
    box(spout, 6, 0, 6, 10, 4, 10);
}

// Draws nothing when the state is not a rail. Otherwise it places the shape's two ready-made
// quads, each in the submesh of its own face.
void buildRail(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::optional<std::string> texture = railTextureName(in.state);
  if (!texture) return;
  const auto& table = railQuads();
  const auto found = table.find(railShape(in.name, in.state));
  if (found == table.end()) return;
  // The normals were computed before placing, which holds as long as in.place only moves and
  // scales.
  for (const RailQuad& quad : found->second)
    sink.quad(sink.texturedSubmesh(in.state, *texture, quad.face),
              {in.place(quad.points[0]), in.place(quad.points[1]), in.place(quad.points[2]),
               in.place(quad.points[3])},
              quad.normal, quad.uvs);
}

void buildLightningRod(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  std::string_view texture = in.name;
  // Tested before the waxed prefix, so every powered rod, whatever its name, shows the same lit
  // texture.
  if (blockStateValue("powered", in.state) == "true")
    texture = "lightning_rod_on";
  else if (texture.starts_with("waxed_"))
    texture.remove_prefix(6);
  const BoxFaceMaterials keys = BoxFaceMaterials::all(sink.texturedKey(in.state, texture));
  const std::string_view facing = blockStateValue("facing", in.state).value_or("up");
  // Each box is x, y, z of the low corner and then of the high corner, in sixteenths.
  struct Rod {
    std::string_view facing;
    std::array<float, 6> knob;
    std::array<float, 6> rod;
  };
  // The knob is a cube of 4 at the end the rod faces, and the shaft, 2 thick and 12 long, fills
  // the rest of the cell's 16. The knob and shaft of a row meet at one plane, so they must be
  // changed together.
  static constexpr std::array<Rod, 6> rods{{
      {"up", {6, 12, 6, 10, 16, 10}, {7, 0, 7, 9, 12, 9}},
      {"down", {6, 0, 6, 10, 4, 10}, {7, 4, 7, 9, 16, 9}},
      {"north", {6, 6, 0, 10, 10, 4}, {7, 7, 4, 9, 9, 16}},
      {"south", {6, 6, 12, 10, 10, 16}, {7, 7, 0, 9, 9, 12}},
      {"west", {0, 6, 6, 4, 10, 10}, {4, 7, 7, 16, 9, 9}},
      {"east", {12, 6, 6, 16, 10, 10}, {0, 7, 7, 12, 9, 9}},
  }};
  // A facing not in the table keeps this row and is drawn upright.
  const Rod* rod = &rods[0];
  bool known = false;
  for (const Rod& r : rods)
    if (r.facing == facing) {
      rod = &r;
      known = true;
    }
  const PixelRect end{0, 4, 2, 6};
  // Two by twelve pixels, matching the shaft's thickness and length; the end rectangle is two by
  // two for its caps.
  const PixelRect side{0, 4, 2, 16};
  BoxFaceRects rodRects = BoxFaceRects::all(side);
  // The two faces across the shaft's axis are its caps, so which pair gets the square rectangle
  // depends on the facing.
  if (facing == "up" || facing == "down") rodRects.down = rodRects.up = end;
  if (facing == "north" || facing == "south") rodRects.north = rodRects.south = end;
  if (facing == "west" || facing == "east") rodRects.west = rodRects.east = end;
  if (!known) rodRects = BoxFaceRects::all(side);
  const auto& k = rod->knob;
  const auto& r = rod->rod;
  appendFaceSuffixedBox(in, sink, keys, BoxFaceRects::all(PixelRect{0, 0, 4, 4}),
                        px(k[0], k[1], k[2]), px(k[3], k[4], k[5]));
  appendFaceSuffixedBox(in, sink, keys, rodRects, px(r[0], r[1], r[2]), px(r[3], r[4], r[5]));
}

// The height from the layer count is used only when appendPartialBlockModel has not drawn the
// block.
void buildSnowLayer(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const auto layers = readStateInteger(blockStateValue("layers", in.state).value_or("1"));
  // Two sixteenths per layer: 3 layers give 6 and 8 give the full 16. Larger counts are held at 8,
  // while zero, negative or unreadable ones are drawn as a single layer.
  const float h = layers && *layers >= 1 ? 2.0F * static_cast<float>(std::min(*layers, 8L)) : 2;
  const PixelRect whole{0, 0, 16, 16};
  // Takes the image's lowest h rows so that its pixels keep their size at any height: for h = 6
  // that is rows 10 to 16.
  const PixelRect side{0, 16 - h, 16, 16};
  appendFaceSuffixedBox(in, sink, BoxFaceMaterials::all(in.state),
                        {whole, whole, side, side, side, side}, {0, 0, 0}, {1, h / 16, 1});
}

// Draws just the two broad faces of a slab 4 sixteenths thick; its narrow edges get no quad.
void buildNetherPortal(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  constexpr float near = 6.0F / 16;
  constexpr float far = 10.0F / 16;
  const auto quad = [&](std::string_view face, const std::array<Vec3f, 4>& c, const Vec3f& n) {
    sink.quad(sink.submesh(in.state, face),
              {in.place(c[0]), in.place(c[1]), in.place(c[2]), in.place(c[3])}, n, wholeTexture);
  };
  // For "z" the sheets stand at fixed x. Any other value, or none, gives sheets at fixed z.
  if (blockStateValue("axis", in.state) == "z") {
    // Corners go bottom, top, top, bottom, starting from the end that makes the winding agree with
    // the given normal. That lets all four sheets share wholeTexture.
    quad("nx", {Vec3f{near, 0, 1}, Vec3f{near, 1, 1}, Vec3f{near, 1, 0}, Vec3f{near, 0, 0}},
         {-1, 0, 0});
    quad("px", {Vec3f{far, 0, 0}, Vec3f{far, 1, 0}, Vec3f{far, 1, 1}, Vec3f{far, 0, 1}}, {1, 0, 0});
    return;
  }
  quad("nz", {Vec3f{0, 0, near}, Vec3f{0, 1, near}, Vec3f{1, 1, near}, Vec3f{1, 0, near}},
       {0, 0, -1});
  quad("pz", {Vec3f{1, 0, far}, Vec3f{1, 1, far}, Vec3f{0, 1, far}, Vec3f{0, 0, far}}, {0, 0, 1});
}

// The rod, the three feet (east, north-west, south-west) and a bottle arm toward each foot, a
// sheet seen from both sides that shows the bottle half of the texture when the slot holds one
// and the empty holder half when not.
void buildBrewingStand(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const std::string_view stand = sink.texturedKey(in.state, "brewing_stand");
  appendFaceMaterialBox(in, sink, BoxFaceMaterials::all(stand), px(7, 0, 7), px(9, 14, 9));
  const std::string_view base = sink.texturedKey(in.state, "brewing_stand_base");
  // Low x, low z, high x, high z of each foot in sixteenths; the height of 2 is set in the loop.
  constexpr std::array<std::array<float, 4>, 3> feet{
      {{9, 5, 15, 11}, {1, 1, 7, 7}, {1, 9, 7, 15}}};
  for (const auto& [x0, z0, x1, z1] : feet) {
    appendFaceMaterialBox(in, sink, BoxFaceMaterials::all(base), px(x0, 0, z0), px(x1, 2, z1));
  }
  // The square root of one half, which makes the slanted arms as long as the east one.
  constexpr float diagonal = 0.70710678F;
  // The index is the slot number in the has_bottle_ property, so reordering the rows would show
  // bottles on the wrong arms.
  constexpr std::array<std::array<float, 2>, 3> arms{
      {{1, 0}, {-diagonal, -diagonal}, {-diagonal, diagonal}}};
  const std::size_t submesh = sink.submesh(stand);
  for (std::size_t slot = 0; slot < arms.size(); ++slot) {
    const auto [dx, dz] = arms[slot];
    const std::string key = "has_bottle_" + std::to_string(slot);
    // The texture's u runs from 0.5 at the rod to this value at the arm's tip, so 0 selects the
    // left half and 1 the right. A missing property counts as an empty slot.
    const float outer = blockStateValue(key, in.state) == "true" ? 0.0F : 1.0F;
    const Vec3f centreLow = in.place({0.5F, 0, 0.5F});
    const Vec3f centreHigh = in.place({0.5F, 1, 0.5F});
    const Vec3f outerLow = in.place({0.5F + 0.5F * dx, 0, 0.5F + 0.5F * dz});
    const Vec3f outerHigh = in.place({0.5F + 0.5F * dx, 1, 0.5F + 0.5F * dz});
    // The normal is the arm's direction turned a quarter: for slot 0, (1, 0) gives (0, 0, -1), in
    // agreement with the corner order.
    sink.quad(submesh, {centreLow, centreHigh, outerHigh, outerLow}, {dz, 0, -dx},
              {Vec2f{0.5F, 0}, Vec2f{0.5F, 1}, Vec2f{outer, 1}, Vec2f{outer, 0}});
    // The same sheet from behind: corners and texture coordinates are reversed together, so each
    // corner keeps its part of the image.
    sink.quad(submesh, {outerLow, outerHigh, centreHigh, centreLow}, {-dz, 0, dx},
              {Vec2f{outer, 0}, Vec2f{outer, 1}, Vec2f{0.5F, 1}, Vec2f{0.5F, 0}});
  }
}

// The portal's surface as the game draws it: a top face at 12/16 and a bottom face at 6/16 of the
// cell, under the block's own key (whose material is the portal effect).
void buildEndPortal(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // The four side faces stay unset and are not drawn, so the box serves only to place the two
  // surfaces.
  BoxFaceMaterials faces;
  faces.down = faces.up = in.state;
  appendFaceMaterialBox(in, sink, faces, {0, 0.375F, 0}, {1, 0.75F, 1});
}

// The gateway shows the portal effect on all six faces of its cell.
void buildEndGateway(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCulledBox(in, sink, {0, 0, 0}, {1, 1, 1});
}

}  // namespace Tessaria::Shapes
