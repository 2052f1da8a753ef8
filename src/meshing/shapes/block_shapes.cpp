// Slabs and flat layers, pressure plates, chains, wall torches, anvils, shulker boxes, shelves and
// signs: blocks drawn as a few boxes or quads turned with their facing.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_id.hpp"
#include "java/block_tables.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/block_builders.hpp"
#include "meshing/shapes/box_emitters.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

// Takes pixels, 16 to a block, to block units: px(8, 4, 16) is {0.5, 0.25, 1}.
Vec3f px(float x, float y, float z) noexcept { return {x / 16, y / 16, z / 16}; }

// The face's corner table holds one flag per axis; a set flag takes the box's max there, a clear
// one its min, so one table serves boxes of any size.
Vec3f boxCorner(const BoxFace& face, int k, const Vec3f& min, const Vec3f& max) noexcept {
  const auto& pick = face.corners[k];
  return {pick[0] ? max.x : min.x, pick[1] ? max.y : min.y, pick[2] ? max.z : min.z};
}

// The result views either the caller's state or `storage`, so both must outlive it. Storage is
// written only when the state has no colon.
std::string_view namespaced(std::string_view state, std::string& storage) {
  if (state.find(':') != std::string_view::npos) return state;
  storage = "minecraft:";
  storage += state;
  return storage;
}

// The sign's wood: the name without the first sign ending it has, "oak" without one.
std::string_view signWood(std::string_view name) noexcept {
  // The longer endings come first because a name may end with several of them:
  // "oak_wall_hanging_sign" tested against "_sign" first would leave "oak_wall_hanging" instead of
  // "oak".
  for (std::string_view ending : {"_wall_hanging_sign", "_hanging_sign", "_wall_sign", "_sign"})
    if (name.ends_with(ending)) return name.substr(0, name.size() - ending.size());
  return "oak";
}

// A rectangle of a sign texture: origin and size in pixels.
struct SignRect {
  float u = 0;
  float v = 0;
  float width = 16;
  float height = 16;
};

// How a sign box takes its texture. `ends` goes to the two faces across z, which on a board are
// the broad ones; the other four take `main`.
struct SignBoxStyle {
  SignRect main;
  SignRect ends;
  // Every face on the main rectangle, the ends too.
  bool allMain = false;
  // The side faces' v grows upward (v = h.y) rather than downward.
  bool vUp = false;
  // With allMain: the side faces trade u and v.
  bool exchange = false;
  // The texture's edge length in pixels, by which the rectangles are divided: 64 for the wood
  // sheets, 16 for the chain's metal.
  float edge = 64;
};

// One box of a sign, its corners in pixels carried into the block by `place` (pixels to block
// units); every face wound outward from the carried centre, its key the face's world direction.
template <class Place>
void appendSignBox(const ShapeInput& in, MeshSink& sink, std::string_view key,
                   const SignBoxStyle& style, const Vec3f& lo, const Vec3f& hi, Place place) {
  // Corner positions are divided by this size below, so a box needs some extent on all three axes.
  const Vec3f size{hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  // The centre takes the same two steps as the corners. A `place` that mirrors, as the hanging
  // frame does with y, turns the table's corner order inside out, and only a centre carried along
  // shows which side is outward.
  const Vec3f centre =
      in.place(place(Vec3f{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2}));
  for (std::size_t f = 0; f < boxFaces.size(); ++f) {
    // In the face table 0 and 1 lie across y, 2 and 3 across x, 4 and 5 across z; the tests on f
    // below rely on this order.
    const SignRect& rect = f >= 4 && !style.allMain ? style.ends : style.main;
    std::array<Vec3f, 4> corners;
    std::array<Vec2f, 4> uvs;
    for (int k = 0; k < 4; ++k) {
      const Vec3f p = boxCorner(boxFaces[f], k, lo, hi);
      // The corner as a fraction of the box, 0 or 1 on each axis, taken before any turn so that
      // the picture turns with the box.
      const Vec3f h{(p.x - lo.x) / size.x, (p.y - lo.y) / size.y, (p.z - lo.z) / size.z};
      const float up = style.vUp ? h.y : 1 - h.y;
      float u = f < 2 ? h.x : f < 4 ? h.z : h.x;
      float v = f < 2 ? h.z : up;
      // The two z faces are seen from opposite sides, so one runs its u backward; otherwise one of
      // them would show the picture mirrored.
      if (f == 5) u = 1 - u;
      if (f >= 2 && style.exchange && style.allMain) std::swap(u, v);
      // The rectangle counts rows from the top while the mesh's v here counts from the bottom,
      // hence the 1 minus. The standing board's {0, 0, 24, 12} on a 64 pixel sheet spans u 0 to
      // 0.375 and v 1 down to 0.8125.
      uvs[k] = {(u * rect.width + rect.u) / style.edge,
                1 - (v * rect.height + rect.v) / style.edge};
      corners[k] = in.place(place(p));
    }
    // The direction is read from the finished corners, so a sign turned by a part of a quarter
    // goes under the face name its normal is nearest to.
    const Vec3f normal = windOutward(corners, uvs, centre);
    sink.quad(sink.submesh(key, dominantFaceName(normal)), corners, normal, uvs);
  }
}

// The turn of a point in pixels about the block's vertical centre line, x and z from that line.
struct SignTurn {
  float c = 1;
  float s = 0;
  // x and z are offsets from the centre line but y is a height above the floor. With a quarter
  // turn (c 0, s 1) the point {0, 0, 8} lands at x = 0.5 - 8/16 = 0 and z = 0.5.
  Vec3f operator()(const Vec3f& p) const noexcept {
    return {0.5F + (p.x * c - p.z * s) / 16, p.y / 16, 0.5F + (p.x * s + p.z * c) / 16};
  }
};

SignTurn signTurn(std::string_view state) {
  const float angle = signRotationAngle(state);
  return {std::cos(angle), std::sin(angle)};
}

}  // namespace

// The angle in radians. East, south and west decide it alone; north, or no facing, falls through
// to `rotation`, whose steps are a sixteenth of a full turn: rotation=2 gives about 0.785. A
// missing or unreadable rotation gives 0.
float signRotationAngle(std::string_view state) {
  const auto facing = blockStateValue("facing", state);
  if (facing == "east") return 1.57079625F;
  if (facing == "south") return 3.1415925F;
  if (facing == "west") return -1.57079625F;
  const auto rotation = readStateInteger(blockStateValue("rotation", state).value_or("0"));
  if (!rotation) return 0;
  return static_cast<float>(*rotation) * 0.39269906F;
}

// A plate one pixel high (0.0625). The side band is just as tall, 1 - 0.9375, so the texture is
// not squeezed on the edges.
void buildFlatLayer(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendOrientedPlate(in, sink, in.state, {0, 0, 0}, {1, 0.0625F, 1}, SideBand{0.9375F, 1});
}

// "top" spans 0.5 to 1 and "double" 0 to 1; any other type, a missing one included, is drawn as
// the lower half.
void buildSlab(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const auto type = blockStateValue("type", in.state);
  const float low = type == "top" ? 0.5F : 0;
  const float high = type == "top" || type == "double" ? 1 : 0.5F;
  appendOrientedPlate(in, sink, in.state, {0, low, 0}, {1, high, 1});
}

// Pressed means powered=true or, for plates with a signal strength, power above 0; a power that
// cannot be read counts as not pressed. The side band shrinks with the plate: half a pixel of
// height takes 0.03125 of the texture.
void buildPressurePlate(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  bool pressed = blockStateValue("powered", in.state) == "true";
  if (!pressed) {
    const auto power = readStateInteger(blockStateValue("power", in.state).value_or("0"));
    pressed = power && *power > 0;
  }
  if (pressed)
    appendOrientedPlate(in, sink, in.state, px(1, 0, 1), px(15, 0.5F, 15),
                        SideBand{0.9375F, 0.96875F});
  else
    appendOrientedPlate(in, sink, in.state, px(1, 0, 1), px(15, 1, 15), SideBand{0.9375F, 1});
}

// Two crossed quads along the axis, used only when appendPartialBlockModel has not drawn the block
// already. A missing axis means y.
void buildChain(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const std::string_view axis = blockStateValue("axis", in.state).value_or("y");
  // The strip runs diagonally between these two offsets: their distance 0.13258 times the square
  // root of 2 is 0.1875, three pixels, the same width as each quad's u range.
  constexpr float c0 = 0.43370873F;
  constexpr float c1 = 0.56629127F;
  struct Call {
    float a0, b0, a1, b1, u0, u1;
  };
  // The corners across the axis: the first quad joins (c0, c0) to (c1, c1), the second the other
  // diagonal, each with its own three pixel strip of the texture.
  static constexpr std::array<Call, 2> calls{
      {{c0, c0, c1, c1, 0.1875F, 0}, {c0, c1, c1, c0, 0.375F, 0.1875F}}};
  const std::size_t submesh = sink.submesh(in.state, "chain");
  for (const Call& call : calls) {
    std::array<Vec3f, 4> local;
    if (axis == "x")
      local = {Vec3f{0, call.a0, call.b0}, Vec3f{1, call.a0, call.b0}, Vec3f{1, call.a1, call.b1},
               Vec3f{0, call.a1, call.b1}};
    else if (axis == "z")
      local = {Vec3f{call.a0, call.b0, 0}, Vec3f{call.a0, call.b0, 1}, Vec3f{call.a1, call.b1, 1},
               Vec3f{call.a1, call.b1, 0}};
    else
      local = {Vec3f{call.a0, 0, call.b0}, Vec3f{call.a0, 1, call.b0}, Vec3f{call.a1, 1, call.b1},
               Vec3f{call.a1, 0, call.b1}};
    sink.quad(submesh,
              {in.place(local[0]), in.place(local[1]), in.place(local[2]), in.place(local[3])},
              quadNormal(local),
              {Vec2f{call.u0, 0}, Vec2f{call.u0, 1}, Vec2f{call.u1, 1}, Vec2f{call.u1, 0}});
  }
}

// Without a ready model the torch is laid out facing east, its wall at x = 0, then turned about
// the block's centre line. East, or a missing facing, needs no turn.
void buildWallTorch(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (appendPartialBlockModel(in, sink, in.state)) return;
  const auto facing = blockStateValue("facing", in.state);
  const float angle = facing == "south"   ? 1.5707963F
                      : facing == "west"  ? 3.1415925F
                      : facing == "north" ? -1.5707963F
                                          : 0.0F;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // The stick's four corner lines facing east, in pixels: A on the wall side, B outside, each at
  // z 7 and 9; foot then tip.
  const auto corner = [&](bool outer, bool tip, float z) {
    // A stick 2 pixels square and 10 long, leaning 22.5 degrees off the wall. The foot's middle
    // lies on the wall at height 3.5, so its inner edge reaches 0.92388 pixels outside the block:
    // tip minus foot is (3.82683, 9.2388), which has length 10.
    const float x = outer ? (tip ? 4.75071F : 0.92388F) : (tip ? 2.90295F : -0.92388F);
    const float y = outer ? (tip ? 12.35611F : 3.11732F) : (tip ? 13.12148F : 3.88268F);
    const float dx = x - 8;
    const float dz = z - 8;
    return px(8 + dx * c - dz * s, y, 8 + dx * s + dz * c);
  };
  const Vec3f aFoot7 = corner(false, false, 7), aFoot9 = corner(false, false, 9);
  const Vec3f aTip7 = corner(false, true, 7), aTip9 = corner(false, true, 9);
  const Vec3f bFoot7 = corner(true, false, 7), bFoot9 = corner(true, false, 9);
  const Vec3f bTip7 = corner(true, true, 7), bTip9 = corner(true, true, 9);
  static constexpr std::array<Vec2f, 4> footUVs{Vec2f{0.4375F, 0.8125F}, Vec2f{0.4375F, 0.9375F},
                                                Vec2f{0.5625F, 0.9375F}, Vec2f{0.5625F, 0.8125F}};
  static constexpr std::array<Vec2f, 4> sideUVs{Vec2f{0.4375F, 0.375F}, Vec2f{0.4375F, 1},
                                                Vec2f{0.5625F, 1}, Vec2f{0.5625F, 0.375F}};
  const auto face = [&](std::string_view name, const std::array<Vec3f, 4>& local,
                        const std::array<Vec2f, 4>& uvs) {
    sink.quad(sink.submesh(in.state, name),
              {in.place(local[0]), in.place(local[1]), in.place(local[2]), in.place(local[3])},
              quadNormal(local), uvs);
  };
  // These names belong to the stick facing east and do not follow the turn: "px" stays the side
  // away from the wall for every facing.
  face("ny", {aFoot7, bFoot7, bFoot9, aFoot9}, footUVs);
  face("nx", {aFoot9, aTip9, aTip7, aFoot7}, sideUVs);
  face("px", {bFoot7, bTip7, bTip9, bFoot9}, sideUVs);
  face("nz", {aFoot7, aTip7, bTip7, bFoot7}, sideUVs);
  face("pz", {bFoot9, bTip9, aTip9, aFoot9}, sideUVs);
}

// Four stacked boxes, from foot to top. Only the y faces of the top box carry the block's own
// state in their key; the rest share the plain anvil's, so anvils of different states differ just
// there.
void buildAnvil(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  struct Part {
    Vec3f min;
    Vec3f max;
    bool top;
  };
  static constexpr std::array<Part, 4> parts{{{{2, 0, 2}, {14, 4, 14}, false},
                                              {{4, 4, 3}, {12, 5, 13}, false},
                                              {{6, 5, 4}, {10, 10, 12}, false},
                                              {{3, 10, 0}, {13, 16, 16}, true}}};
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  const std::size_t side = sink.submesh("minecraft:anvil");
  for (const Part& part : parts)
    for (std::size_t f = 0; f < boxFaces.size(); ++f) {
      std::array<Vec3f, 4> local;
      std::array<Vec3f, 4> placed;
      std::array<Vec2f, 4> uvs;
      for (int k = 0; k < 4; ++k) {
        const Vec3f p = boxCorner(boxFaces[f], k, part.min, part.max);
        // Texture coordinates come from the unturned pixels, so the picture turns with the anvil.
        uvs[k] = f < 2   ? Vec2f{p.x / 16, p.z / 16}
                 : f < 4 ? Vec2f{p.z / 16, (16 - p.y) / 16}
                         : Vec2f{p.x / 16, (16 - p.y) / 16};
        // Two versions of the corner: `local` is turned in block units and serves the normal,
        // while `placed` comes from the anvil's own transform, which takes pixels and handles cell
        // and scale itself.
        local[k] = rotatePointByHorizontalFacing(facing, px(p.x, p.y, p.z));
        placed[k] = rotatePointForAnvil(facing, in.cell, p, in.scale);
      }
      const std::size_t submesh =
          part.top && f < 2 ? sink.submesh(in.state, boxFaces[f].name) : side;
      sink.quad(submesh, placed, quadNormal(local), uvs);
    }
}

// Built standing with its lid up, then turned to the facing; a missing facing means up. When the
// state has a water preview, both parts are also handed to `water` as boxes in pixels.
void buildShulkerBox(const ShapeInput& in, MeshSink& sink, WaterRoom& water) {
  const std::string_view facing = blockStateValue("facing", in.state).value_or("up");
  const auto turn = [facing](const Vec3f& p) { return rotatePointForShulkerBox(facing, p); };
  std::string storage;
  // `storage` has to live as long as the view made here, which is why it is declared outside the
  // call.
  const bool solid = hasBedrockWaterPreview(namespaced(in.state, storage));
  struct Part {
    Vec3f min;
    Vec3f max;
    float topV;
    float bottomV;
  };
  static constexpr std::array<Part, 2> parts{{
      {{1.0F / 16, 0, 1.0F / 16}, {15.0F / 16, 0.5F, 15.0F / 16}, 0.5F, 1.0F},
      {{0, 0.5F, 0}, {1, 1, 1}, 0.0F, 0.5F},
  }};
  if (solid) water.holdsWater = true;
  for (const Part& part : parts) {
    if (solid) {
      const Vec3f a = turn(part.min);
      const Vec3f b = turn(part.max);
      // The turn can swap which corner is the lower one, so each axis is sorted again before the
      // box is stored.
      water.boxes.push_back({std::min(a.x, b.x) * 16, std::min(a.y, b.y) * 16,
                             std::min(a.z, b.z) * 16, std::max(a.x, b.x) * 16,
                             std::max(a.y, b.y) * 16, std::max(a.z, b.z) * 16});
    }
    for (std::size_t f = 0; f < boxFaces.size(); ++f) {
      std::array<Vec3f, 4> local;
      std::array<Vec2f, 4> uvs;
      for (int k = 0; k < 4; ++k) {
        const Vec3f p = boxCorner(boxFaces[f], k, part.min, part.max);
        // The side texture is shared out by height: the lid takes v 0 to 0.5, the base 0.5 to 1.
        // The corner's y flag picks the end, before the turn.
        const float v = boxFaces[f].corners[k][1] ? part.topV : part.bottomV;
        uvs[k] = f < 2 ? Vec2f{p.x, p.z} : f < 4 ? Vec2f{p.z, v} : Vec2f{p.x, v};
        local[k] = turn(p);
      }
      // The face name is the one before the turn, so the lid's top keeps its key whichever way the
      // box points.
      sink.quad(sink.submesh(in.state, boxFaces[f].name),
                {in.place(local[0]), in.place(local[1]), in.place(local[2]), in.place(local[3])},
                quadNormal(local), uvs);
    }
  }
}

// Three ways, the first that fits: the shelf's model faces when the appearance has some, a full
// cube for the chiseled bookshelf, else a back panel with two ledges.
void buildShelf(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (const auto faces = MinecraftShelfAppearance::faces(in.state)) {
    TessariaBlockMesh::appendModelBoxes(*faces, sink.staging(), in.state, in.cell.x, in.cell.y,
                                        in.cell.z, in.scale);
    // The model boxes were written to the staging mesh and reach the sink's result only through
    // this merge.
    sink.mergeStaging();
    return;
  }
  if (in.name == "chiseled_bookshelf") {
    appendCulledBox(in, sink, {0, 0, 0}, {1, 1, 1});
    return;
  }
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  // The rectangles of the shelf facing north, "none" faces absent.
  struct ShelfBox {
    Vec3f min;
    Vec3f max;
    BoxFaceRects rects;
  };
  using R = PixelRect;
  // In pixels, facing north: the back panel, the lower ledge and the upper one. Rows count from
  // the top, so the lower ledge's front at y 0 to 4 takes rows 12 to 16. The absent faces are the
  // panel's front, whose open part is drawn on its own below, and the ledges' backs, which lie
  // against the panel.
  static const std::array<ShelfBox, 3> boxes{{
      {{0, 0, 13},
       {16, 16, 16},
       {R{0, 13, 16, 16}, R{0, 13, 16, 16}, std::nullopt, R{0, 0, 16, 16}, R{13, 0, 16, 16},
        R{13, 0, 16, 16}}},
      {{0, 0, 11},
       {16, 4, 13},
       {R{0, 11, 16, 13}, R{0, 11, 16, 13}, R{0, 12, 16, 16}, std::nullopt, R{11, 12, 13, 16},
        R{11, 12, 13, 16}}},
      {{0, 12, 11},
       {16, 16, 13},
       {R{0, 11, 16, 13}, R{0, 11, 16, 13}, R{0, 0, 16, 4}, std::nullopt, R{11, 0, 13, 4},
        R{11, 0, 13, 4}}},
  }};
  const std::string_view key = in.state;
  for (const ShelfBox& box : boxes) {
    const auto [min, max] = rotateBoxForBookshelf(facing, box.min, box.max);
    // The side rectangles move to the faces the turn takes them to.
    appendFaceSuffixedBox(in, sink, BoxFaceMaterials::all(key),
                          rotateFaceMaterials(box.rects, facing), min, max);
  }
  // The part of the panel's front left open between the ledges, y 4 to 12 at z 13.
  std::array<Vec3f, 4> inner{Vec3f{0, 0.25F, 13.0F / 16}, Vec3f{0, 0.75F, 13.0F / 16},
                             Vec3f{1, 0.75F, 13.0F / 16}, Vec3f{1, 0.25F, 13.0F / 16}};
  for (Vec3f& p : inner) p = in.place(rotatePointByHorizontalFacing(facing, p));
  const Vec3f normal = facing == "east"    ? Vec3f{1, 0, 0}
                       : facing == "south" ? Vec3f{0, 0, 1}
                       : facing == "west"  ? Vec3f{-1, 0, 0}
                                           : Vec3f{0, 0, -1};
  sink.quad(sink.submesh(in.state, dominantFaceName(normal)), inner, normal,
            {Vec2f{0, 0.25F}, Vec2f{0, 0.75F}, Vec2f{1, 0.75F}, Vec2f{1, 0.25F}});
}

// A wall sign is the board alone; a standing one adds its post. The sizes are those of a 24 by 12
// by 2 pixel board scaled by two thirds, hence the thirds: 16 by 8 by 4/3.
void buildSign(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const bool wall = in.name.ends_with("_wall_sign");
  std::string texture = "tessaria_bedrock_chalkboard";
  if (blockStateValue("preview_chalkboard", in.state) != "true") {
    texture = "tessaria_sign_";
    texture += signWood(in.name);
  }
  const std::string_view key = sink.texturedKey(in.state, texture);
  const SignTurn turn = signTurn(in.state);
  SignBoxStyle board{{32, 0, 16, 16}, {0, 0, 24, 12}};
  if (wall) {
    // The board's back stays a third of a pixel clear of the wall: 8 - 23/3.
    appendSignBox(in, sink, key, board, {-8, 13.0F / 3, 19.0F / 3}, {8, 37.0F / 3, 23.0F / 3},
                  turn);
    return;
  }
  // The board starts where the post ends, at 28/3, and its top at 52/3 reaches above the block's
  // 16 pixels.
  appendSignBox(in, sink, key, board, {-8, 28.0F / 3, -2.0F / 3}, {8, 52.0F / 3, 2.0F / 3}, turn);
  SignBoxStyle post = board;
  // The post's z faces would otherwise show the board's front picture, which is what `ends` holds.
  post.allMain = true;
  appendSignBox(in, sink, key, post, {-2.0F / 3, 0, -2.0F / 3}, {2.0F / 3, 28.0F / 3, 2.0F / 3},
                turn);
}

void buildHangingSign(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const bool wall = in.name.ends_with("_wall_hanging_sign");
  // A wall sign ignores `attached`.
  const bool attached = !wall && blockStateValue("attached", in.state) == "true";
  std::string texture = "tessaria_sign_";
  texture += signWood(in.name);
  const std::string_view wood = sink.texturedKey(in.state, texture);
  const SignTurn turn = signTurn(in.state);
  // The hanging frame: y counted down from 10 pixels above the floor.
  const auto hang = [turn](const Vec3f& p) { return turn({p.x, 10 - p.y, p.z}); };
  SignBoxStyle board{{32, 0, 16, 16}, {0, 16, 14, 10}};
  // hang flips y, so the box's y = 0 is its upper edge at height 10; letting v grow with h.y keeps
  // the picture upright.
  board.vUp = true;
  appendSignBox(in, sink, wood, board, {-7, 0, -1}, {7, 10, 1}, hang);
  if (wall) {
    SignBoxStyle beam = board;
    beam.allMain = true;
    beam.exchange = true;
    // The beam's y from -6 to -4 comes out at heights 16 to 14, directly under the block's top.
    appendSignBox(in, sink, wood, beam, {-8, -6, -2}, {8, -4, 2}, hang);
  }
  const std::string_view metal = sink.texturedKey(in.state, "tessaria_sign_metal");
  SignBoxStyle link{{0, 0, 16, 16}, {0, 0, 16, 16}, true, true, false, 16};
  struct Layout {
    int links;
    // Half a link's length. It exceeds half the spacing by 0.15, so neighbouring links overlap by
    // 0.3: three links over 5.4 are 1.8 apart and 2.1 long.
    float half;
    // Where the chain starts, in hanging pixels: -5.7 is height 15.7, and -4 is the underside of
    // the wall sign's beam.
    float start;
    float length;
    // The chain's centre line x at D = 0 and its growth with D.
    float x0;
    float dx;
    // The links' lean, which has to agree with `dx` and `length`: 4.3 / 6.903 and 5.4 / 6.903 for
    // the attached sign, whose chains spread from x 0.7 to 5.
    float sine;
    float cosine;
  };
  const Layout layout = attached
                            ? Layout{4, 1.01286F, -5.7F, 5.4F, 0.7F, 4.3F, 0.62292683F, 0.7822801F}
                        : wall ? Layout{2, 1.075F, -4, 3.7F, 5, 0, 0, 1}
                               : Layout{3, 1.05F, -5.7F, 5.4F, 5, 0, 0, 1};
  const float h = layout.half;
  // A link is a ring of four bars: two full-length sides and two crossbars fitted between them at
  // x -0.42 and 0.42, each 0.28 wide.
  const std::array<std::array<Vec3f, 2>, 4> parts{{
      {Vec3f{-0.7F, -h, -0.16F}, Vec3f{-0.42F, h, 0.16F}},
      {Vec3f{0.42F, -h, -0.16F}, Vec3f{0.7F, h, 0.16F}},
      {Vec3f{-0.42F, -h, -0.16F}, Vec3f{0.42F, 0.28F - h, 0.16F}},
      {Vec3f{-0.42F, h - 0.28F, -0.16F}, Vec3f{0.42F, h, 0.16F}},
  }};
  for (const float side : {-1.0F, 1.0F}) {
    // The sign of the side mirrors the lean, so both chains of an attached sign spread outward
    // toward the board.
    const float s = side * layout.sine;
    const float c = layout.cosine;
    for (int k = 0; k < layout.links; ++k) {
      // Links sit in the middle of equal shares of the chain: with three, d is 1/6, 1/2 and 5/6,
      // which puts the centres at heights 14.8, 13 and 11.2.
      const float d = (static_cast<float>(k) + 0.5F) / static_cast<float>(layout.links);
      const Vec3f centre{side * (layout.x0 + layout.dx * d), layout.start + layout.length * d, 0};
      const bool odd = k % 2 == 1;
      // Odd links are first given a quarter turn about their long axis, so that each crosses its
      // neighbours; only then is the link leaned, moved to its centre and flipped into the block
      // by hang. Turning after the lean would swing the link off the chain's line.
      const auto carry = [&, odd, centre, s, c](const Vec3f& p) {
        const float a = odd ? p.z : p.x;
        const float w = odd ? -p.x : p.z;
        return hang({c * a + s * p.y + centre.x, c * p.y - s * a + centre.y, w + centre.z});
      };
      for (const auto& part : parts) {
        appendSignBox(in, sink, metal, link, part[0], part[1], carry);
      }
    }
  }
}

}  // namespace Tessaria::Shapes
