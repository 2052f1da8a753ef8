// Crossed plants, fire, cobwebs, the face sheets of vines, multiface blocks and frogspawn, sea
// pickles, mangrove propagules, leaf litter, pink petals and wildflowers.
#include <algorithm>
#include <array>
#include <cmath>

#include "core/block_id.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/point_transforms.hpp"
#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"

namespace Tessaria::Shapes {

// Reads a block state's properties, picks measurements and a texture key from them, and hands the
// resulting quads to the mesh sink. Sizes are written in block units or in pixels; pixels are
// divided by 16 before in.place moves a corner into the mesh. Properties that are missing or
// unreadable fall back to a default, so such states still produce a shape. No builder keeps
// anything between calls: what varies comes from the arguments, and the layouts come from constant
// tables. The larger shapes share private helpers for crossed quads, side sheets and ground
// quarters.
void buildCrossedPlant(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  if (in.name == "twisting_vines_plant" || in.name == "weeping_vines_plant") {
    appendCrossedQuads(in, sink, in.state, 0.05F, 0, 1, 1);
    return;
  }
  if (in.name == "pale_hanging_moss") {
    // A state without a tip property counts as the tip, so only an explicit other value such as
    // tip=false gives the body texture. The || binds tighter than ?:, so both tests together
    // choose the key, and tip is dereferenced only when it holds a value.
    const auto tip = blockStateValue("tip", in.state);
    const std::string_view key = sink.texturedKey(
        in.state, !tip || *tip == "true" ? "pale_hanging_moss_tip" : "pale_hanging_moss");
    appendCrossedQuads(in, sink, key, 0.05F, 0, 1, 1);
    return;
  }
  appendCrossedQuads(in, sink, in.state, 0, 0, 1, 1);
}

void buildCobweb(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCrossedQuads(in, sink, in.state, 0.05F, 0, 1, 1);
}

void buildCactusFlower(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCrossedQuads(in, sink, in.state, 0.125F, 0, 1, 1);
}

void buildFire(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  appendCrossedQuads(in, sink, in.state, 0, 0, 1, 0.75F);
}

namespace {

bool isTrue(std::string_view key, std::string_view state) {
  // A property missing from the state compares unequal to "true" and so counts as false; callers
  // need no separate test for its presence.
  return blockStateValue(key, state) == "true";
}

struct SheetDirection {
  std::string_view property;
  VoxelFace face;
};

}  // namespace

void buildVine(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  static constexpr std::array<SheetDirection, 5> directions{{{"north", VoxelFace::nz},
                                                             {"east", VoxelFace::px},
                                                             {"south", VoxelFace::pz},
                                                             {"west", VoxelFace::nx},
                                                             {"up", VoxelFace::py}}};
  // Remembers whether a side was drawn, since a state with no side set still has to show
  // something. With east=true and up=true two sheets appear; with none of the five set, a single
  // sheet on the north side stands in.
  bool any = false;
  for (const SheetDirection& d : directions) {
    if (!isTrue(d.property, in.state)) continue;
    appendFaceSheet(in, sink, d.face, 0.05F);
    any = true;
  }
  if (!any) appendFaceSheet(in, sink, VoxelFace::nz, 0.05F);
}

void buildMultiface(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // A model accepted here replaces the sheets, so the builder must stop; going on would draw both.
  if (appendPartialBlockModel(in, sink, in.state)) return;
  static constexpr std::array<SheetDirection, 6> directions{{{"north", VoxelFace::nz},
                                                             {"south", VoxelFace::pz},
                                                             {"west", VoxelFace::nx},
                                                             {"east", VoxelFace::px},
                                                             {"up", VoxelFace::py},
                                                             {"down", VoxelFace::ny}}};
  bool any = false;
  // This pass must finish before the first sheet is drawn, because the choice below depends on all
  // six properties. With only down=true just the ny sheet appears; with none set, all six do.
  for (const SheetDirection& d : directions) any = any || isTrue(d.property, in.state);
  for (const SheetDirection& d : directions)
    if (!any || isTrue(d.property, in.state)) appendFaceSheet(in, sink, d.face, 0.00625F);
}

void buildFrogspawn(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  constexpr float a = 1.0F / 16;
  constexpr float b = 15.0F / 16;
  constexpr float h = 0.05F;
  // The corners run from (a, a) along z and then along x, which winds them counterclockwise seen
  // from above and agrees with the normal (0, 1, 0). The sheet stays one pixel inside the cell on
  // each side.
  appendTwoSidedQuad(
      sink, sink.submesh(in.state, "py"),
      {in.place({a, h, a}), in.place({a, h, b}), in.place({b, h, b}), in.place({b, h, a})},
      {0, 1, 0}, upwardTexture);
}

namespace {

// One pickle: its corner (x, z) and height in pixels.
struct Pickle {
  float x;
  float z;
  float h;
};

struct PickleLayout {
  std::array<Pickle, 4> pickles;
  std::size_t count;
};

// Row n - 1 is the layout of n pickles. Its count says how many slots are filled; the slots after
// it are zeroes and must not be drawn. Each pickle is 4 pixels wide, so the single one at corner 6
// spans 6 to 10 and stands in the middle of the cell.
constexpr std::array<PickleLayout, 4> pickleLayouts{{
    {{{{6, 6, 6}}}, 1},
    {{{{3, 3, 6}, {8, 8, 4}}}, 2},
    {{{{6, 9, 6}, {2, 2, 4}, {8, 4, 6}}}, 3},
    {{{{2, 2, 6}, {9, 10, 4}, {9, 2, 6}, {2, 8, 7}}}, 4},
}};

const PickleLayout& pickleLayout(std::string_view state) {
  const std::optional<long> count =
      readStateInteger(blockStateValue("pickles", state).value_or("1"));
  // An unreadable, zero or negative count takes the first row, which also keeps the subtraction
  // below from wrapping. Larger counts are capped: 7 becomes 4 and reads index 3, the last row.
  if (!count || *count <= 1) return pickleLayouts[0];
  return pickleLayouts[static_cast<std::size_t>(std::min(*count, 4L)) - 1];
}

Vec3f pixels(float x, float y, float z) noexcept { return {x / 16, y / 16, z / 16}; }

}  // namespace

void buildSeaPickle(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const PickleLayout& layout = pickleLayout(in.state);
  const auto waterlogged = blockStateValue("waterlogged", in.state);
  // The crown is left out only when waterlogged is present with a value other than "true"; a state
  // that does not mention it is drawn with a crown.
  const bool crowned = !waterlogged || *waterlogged == "true";
  const std::string_view key = sink.texturedKey(in.state, "sea_pickle");
  for (std::size_t i = 0; i < layout.count; ++i) {
    const Pickle& p = layout.pickles[i];
    const float h = p.h;
    // The side rectangles start at row 5 and end at 5 + h, so the texture is cut off rather than
    // squeezed on shorter pickles: height 4 shows rows 5 to 9, height 6 rows 5 to 11.
    appendFaceSuffixedBox(
        in, sink, key, pixels(p.x, 0, p.z), pixels(p.x + 4, h, p.z + 4),
        {PixelRect{8, 1, 12, 5}, PixelRect{4, 1, 8, 5}, PixelRect{8, 5, 12, 5 + h},
         PixelRect{12, 5, 16, 5 + h}, PixelRect{4, 5, 8, 5 + h}, PixelRect{0, 5, 4, 5 + h}});
    // A second upward face lies 0.05 pixels below the box's own top, so the two never share a
    // plane. Its texture range, 0.5 to 0.75 by 0.0625 to 0.3125, is the pixel rectangle 8, 1 to
    // 12, 5.
    const float top = h - 0.05F;
    sink.quad(
        sink.submesh(key, "py"),
        {in.place(pixels(p.x, top, p.z)), in.place(pixels(p.x, top, p.z + 4)),
         in.place(pixels(p.x + 4, top, p.z + 4)), in.place(pixels(p.x + 4, top, p.z))},
        {0, 1, 0},
        orientedFaceUvs(VoxelFace::py, {Vec2f{0.5F, 0.0625F}, Vec2f{0.5F, 0.3125F},
                                        Vec2f{0.75F, 0.3125F}, Vec2f{0.75F, 0.0625F}}));
    if (!crowned) continue;
    // The crown is centred on the 4 pixel wide pickle and begins below its top, so that no gap
    // shows between them. At height 6 it reaches from 5.2 to 8.7.
    const float cx = p.x + 2;
    const float cz = p.z + 2;
    constexpr float d = 0.7F;
    const float y0 = h - 0.8F;
    const float y1 = h + 2.7F;
    // Each crown leaf faces the side its corners wind toward, as the crossed quads do.
    constexpr float r = 0.70710677F;
    const std::size_t crown = sink.submesh(key);
    sink.quad(crown,
              {in.place(pixels(cx - d, y0, cz - d)), in.place(pixels(cx - d, y1, cz - d)),
               in.place(pixels(cx + d, y1, cz + d)), in.place(pixels(cx + d, y0, cz + d))},
              {r, 0, -r},
              {Vec2f{1.0F / 16, 5.0F / 16}, Vec2f{1.0F / 16, 0}, Vec2f{3.0F / 16, 0},
               Vec2f{3.0F / 16, 5.0F / 16}});
    sink.quad(crown,
              {in.place(pixels(cx + d, y0, cz - d)), in.place(pixels(cx + d, y1, cz - d)),
               in.place(pixels(cx - d, y1, cz + d)), in.place(pixels(cx - d, y0, cz + d))},
              {r, 0, r},
              {Vec2f{13.0F / 16, 5.0F / 16}, Vec2f{13.0F / 16, 0}, Vec2f{15.0F / 16, 0},
               Vec2f{15.0F / 16, 5.0F / 16}});
  }
}

}  // namespace Tessaria::Shapes

namespace Tessaria::Shapes {

namespace {

// Two crossed quads in pixels of the cell, from height y0 to y1 across the diagonal from h0 to
// h1, showing the texture rectangle upright.
void appendPixelCrossedQuads(const ShapeInput& in, MeshSink& sink, std::size_t submesh, float y0,
                             float y1, float h0, float h1, const PixelRect& rect) {
  // The order matches the corners passed to emit: bottom and top at the first end, then top and
  // bottom at the second. v grows downward in the image, so the bottom corners take rect[3] and
  // the top ones rect[1].
  const std::array<Vec2f, 4> uvs{
      Vec2f{rect[0] / 16, rect[3] / 16}, Vec2f{rect[0] / 16, rect[1] / 16},
      Vec2f{rect[2] / 16, rect[1] / 16}, Vec2f{rect[2] / 16, rect[3] / 16}};
  const auto emit = [&](const std::array<Vec3f, 4>& pixels) {
    std::array<Vec3f, 4> local;
    for (std::size_t i = 0; i < 4; ++i)
      local[i] = {pixels[i].x / 16, pixels[i].y / 16, pixels[i].z / 16};
    // The normal of the corners' winding, worked out in block units so that it does not depend on
    // the scale.
    const Vec3f u{local[1].x - local[0].x, local[1].y - local[0].y, local[1].z - local[0].z};
    const Vec3f v{local[2].x - local[0].x, local[2].y - local[0].y, local[2].z - local[0].z};
    Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A quad without area has no direction and would divide by zero here, so it gets a fixed
    // normal instead.
    n = length > 0 ? Vec3f{n.x / length, n.y / length, n.z / length} : Vec3f{0, 0, 1};
    appendTwoSidedQuad(
        sink, submesh,
        {in.place(local[0]), in.place(local[1]), in.place(local[2]), in.place(local[3])}, n, uvs);
  };
  // The second quad swaps the ends in x only, which gives the other diagonal. Both start at a
  // bottom corner and go up first, as the texture coordinates expect.
  emit({Vec3f{h0, y0, h0}, Vec3f{h0, y1, h0}, Vec3f{h1, y1, h1}, Vec3f{h1, y0, h1}});
  emit({Vec3f{h1, y0, h0}, Vec3f{h1, y1, h0}, Vec3f{h0, y1, h1}, Vec3f{h0, y0, h1}});
}

}  // namespace

void buildPropagule(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  const bool hanging = blockStateValue("hanging", in.state) == "true";
  if (!hanging) {
    const std::size_t key = sink.texturedSubmesh(in.state, "mangrove_propagule");
    // The crown rectangle is 6 rows high for heights 9 to 15 and the stem's is 9 rows for heights
    // 0 to 9, so each texture row covers one pixel of height and the two parts meet at 9.
    appendPixelCrossedQuads(in, sink, key, 9, 15, 4.5F, 11.5F, {4, 1, 11, 7});
    appendPixelCrossedQuads(in, sink, key, 0, 9, 7, 9, {7, 7, 9, 16});
    return;
  }
  // A missing, unreadable or negative age becomes 0 and an age above 4 is capped below, so the
  // index always stays within the five entries. Age 2, for instance, gives a stem that ends at
  // height 7.
  const long age =
      std::max(readStateInteger(blockStateValue("age", in.state).value_or("0")).value_or(0), 0L);
  static constexpr std::array<float, 5> stemBottoms{13, 10, 7, 3, 0};
  const float bottom = stemBottoms[static_cast<std::size_t>(std::min(age, 4L))];
  const std::size_t key = sink.texturedSubmesh(in.state, "mangrove_propagule_hanging");
  appendPixelCrossedQuads(in, sink, key, 13, 16, 6, 10, {0, 0, 5, 5});
  // At age 0 the bottom equals 13 and the stem would have no height, so it is skipped. Otherwise
  // the rows shown match the length: a bottom of 7 shows rows 7 to 13 over 6 pixels.
  if (bottom < 13) appendPixelCrossedQuads(in, sink, key, bottom, 13, 7, 9, {0, bottom, 5, 13});
}

namespace {

// One quarter of a ground cover: its corner in pixels and its texture rectangle.
struct Quarter {
  float x;
  float z;
  PixelRect rect;
};

void appendGroundQuarters(const ShapeInput& in, MeshSink& sink, std::size_t submesh,
                          std::string_view countKey, const std::array<Quarter, 4>& quarters) {
  const long count =
      readStateInteger(blockStateValue(countKey, in.state).value_or("1")).value_or(1);
  // The count is held between 1 and 4, so at least one quarter appears and the loop never passes
  // the table's end. Quarters are cumulative: a count of 3 draws the first three entries, which
  // makes the order of each table matter.
  const std::size_t n = count < 1 ? 1 : static_cast<std::size_t>(std::min(count, 4L));
  const std::string_view facing = blockStateValue("facing", in.state).value_or("north");
  // The cover is raised a quarter of a pixel so that it does not share a plane with the ground
  // under it.
  constexpr float h = 1.0F / 64;
  for (std::size_t i = 0; i < n; ++i) {
    const Quarter& q = quarters[i];
    const std::array<Vec2f, 4> ground{Vec2f{q.x, q.z}, Vec2f{q.x, q.z + 8}, Vec2f{q.x + 8, q.z + 8},
                                      Vec2f{q.x + 8, q.z}};
    std::array<Vec3f, 4> corners;
    for (std::size_t k = 0; k < 4; ++k) {
      // Only the positions turn with the facing; the texture coordinates stay tied to their
      // corners, so the picture turns along with the cover. The y of these planar points holds the
      // cell's z.
      const Vec2f turned = rotatePlanarPointByFacing(facing, ground[k].x / 16, ground[k].y / 16);
      corners[k] = in.place({turned.x, h, turned.y});
    }
    const float ua = q.rect[0] / 16;
    const float va = q.rect[1] / 16;
    const float ub = q.rect[2] / 16;
    const float vb = q.rect[3] / 16;
    appendTwoSidedQuad(
        sink, submesh, corners, {0, 1, 0},
        orientedFaceUvs(VoxelFace::py, {Vec2f{ua, va}, Vec2f{ua, vb}, Vec2f{ub, vb}, Vec2f{ub, va}}));
  }
}

}  // namespace

void buildLeafLitter(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // Before the facing is applied, a count of 2 covers the half with z from 0 to 8. Each rectangle
  // equals the quarter's own place in the cell, so the four together show the whole texture.
  static constexpr std::array<Quarter, 4> quarters{
      {{0, 0, {0, 0, 8, 8}}, {8, 0, {8, 0, 16, 8}}, {8, 8, {8, 8, 16, 16}}, {0, 8, {0, 8, 8, 16}}}};
  appendGroundQuarters(in, sink, sink.submesh(in.state, "py"), "segment_amount", quarters);
}

void buildWildflowers(const ShapeInput& in, MeshSink& sink, WaterRoom&) {
  // The quarters are those of the leaf litter in another order: a count of 2 covers the half with
  // x from 0 to 8.
  static constexpr std::array<Quarter, 4> quarters{
      {{0, 0, {0, 0, 8, 8}}, {0, 8, {0, 8, 8, 16}}, {8, 8, {8, 8, 16, 16}}, {8, 0, {8, 0, 16, 8}}}};
  // The texture follows in.name, so the same layout serves blocks of different names.
  appendGroundQuarters(in, sink, sink.texturedSubmesh(in.state, in.name, "py"), "flower_amount",
                       quarters);
}

}  // namespace Tessaria::Shapes
