/*
 * Turns boxes, crossed planes and flat sheets, given in cell units from 0 to 1, into quads for the
 * block builders. The box helpers share one face table, which ties corner order, normals and
 * texture coordinates together by index; corners pass through in.place before they reach the sink.
 * Name helpers cut a state down to the block name, and the glass and water helpers use such names
 * to drop faces between like neighbours. Crossed planes first try the partial-block models and
 * draw their own quads only when there is none.
 */
#include "meshing/shapes/emitters.hpp"

#include <charconv>

#include "java/partial_blocks.hpp"
#include "meshing/core/block_mesh.hpp"

namespace Tessaria::Shapes {

namespace {
// In the corner table, o picks the box's min on an axis and l its max.
constexpr bool o = false;
constexpr bool l = true;
}  // namespace

// The row order is the order in which box quads are drawn and in which appendFaceSuffixedBox reads
// its rectangles. Corners run so that the cross product of the first two edges points along the
// normal; reordering a row would turn the face over or shift its texture, since coordinates are
// matched by index.
const std::array<BoxFace, 6> boxFaces{{
    {VoxelFace::ny, "ny", {0, -1, 0}, {0, -1, 0}, {{{o, o, o}, {l, o, o}, {l, o, l}, {o, o, l}}}},
    {VoxelFace::py, "py", {0, 1, 0}, {0, 1, 0}, {{{o, l, o}, {o, l, l}, {l, l, l}, {l, l, o}}}},
    {VoxelFace::nx, "nx", {-1, 0, 0}, {-1, 0, 0}, {{{o, o, l}, {o, l, l}, {o, l, o}, {o, o, o}}}},
    {VoxelFace::px, "px", {1, 0, 0}, {1, 0, 0}, {{{l, o, o}, {l, l, o}, {l, l, l}, {l, o, l}}}},
    {VoxelFace::nz, "nz", {0, 0, -1}, {0, 0, -1}, {{{o, o, o}, {o, l, o}, {l, l, o}, {l, o, o}}}},
    {VoxelFace::pz, "pz", {0, 0, 1}, {0, 0, 1}, {{{l, o, l}, {l, l, l}, {o, l, l}, {o, o, l}}}},
}};

// The top face is mirrored about the middle of the whole texture, not of the part in use: a top
// rectangle with v from 0 to 0.25 ends up reading 1 down to 0.75.
std::array<Vec2f, 4> orientedFaceUvs(VoxelFace face, std::array<Vec2f, 4> uvs) noexcept {
  if (face == VoxelFace::py)
    for (Vec2f& uv : uvs) uv.y = 1 - uv.y;
  return uvs;
}

// Expects min not above max on each axis; swapping one pair would reverse the corner order against
// the normal.
std::array<Vec3f, 4> boxFaceCorners(const ShapeInput& in, const BoxFace& face, const Vec3f& min,
                                    const Vec3f& max) noexcept {
  std::array<Vec3f, 4> corners;
  for (int i = 0; i < 4; ++i) {
    const auto& pick = face.corners[i];
    corners[i] =
        in.place({pick[0] ? max.x : min.x, pick[1] ? max.y : min.y, pick[2] ? max.z : min.z});
  }
  return corners;
}

bool appendPartialBlockModel(const ShapeInput& in, MeshSink& sink, std::string_view key) {
  const auto faces = partialBlockGeometry(key);
  // Nothing has been appended yet, so the caller can draw its own shape instead.
  if (!faces) return false;
  TessariaBlockMesh::appendModelBoxes(*faces, sink.staging(), key, in.cell.x, in.cell.y, in.cell.z,
                                      in.scale);
  // The model's faces go to the staging mesh first and need this merge to join the sink's mesh.
  sink.mergeStaging();
  return true;
}

// Draws two upright planes along the cell's diagonals, two-sided, so four quads in one submesh. An
// inset of 0.1 runs them from 0.1 to 0.9. When a model exists for the key, inset, heights and
// texture height have no effect.
void appendCrossedQuads(const ShapeInput& in, MeshSink& sink, std::string_view key, float inset,
                        float bottom, float top, float textureHeight) {
  if (appendPartialBlockModel(in, sink, key)) return;
  const float a = inset;
  const float b = 1 - inset;
  // Half the square root of two, which gives the diagonal normals length 1.
  constexpr float r = 0.70710677F;
  // Here v is 0 at the bottom edge and textureHeight at the top, so 0.5 uses half of the texture.
  const std::array<Vec2f, 4> uvs{Vec2f{0, 0}, Vec2f{0, textureHeight}, Vec2f{1, textureHeight},
                                 Vec2f{1, 0}};
  const std::size_t submesh = sink.submesh(key);
  appendTwoSidedQuad(sink, submesh,
                     {in.place({a, bottom, a}), in.place({a, top, a}), in.place({b, top, b}),
                      in.place({b, bottom, b})},
                     {r, 0, -r}, uvs);
  appendTwoSidedQuad(sink, submesh,
                     {in.place({b, bottom, a}), in.place({b, top, a}), in.place({a, top, b}),
                      in.place({a, bottom, b})},
                     {r, 0, r}, uvs);
}

void appendTwoSidedQuad(MeshSink& sink, std::size_t submesh, const std::array<Vec3f, 4>& corners,
                        const Vec3f& normal, const std::array<Vec2f, 4>& uvs) {
  sink.quad(submesh, corners, normal, uvs);
  // The back runs through the corners the other way and takes the coordinates along, so a point
  // shows the same texel from both sides.
  sink.quad(submesh, {corners[3], corners[2], corners[1], corners[0]},
            {-normal.x, -normal.y, -normal.z}, {uvs[3], uvs[2], uvs[1], uvs[0]});
}

namespace {

// The hidden test comes before the submesh is asked for, so a dropped face requests no key.
template <class Hidden>
void appendBoxFaces(const ShapeInput& in, MeshSink& sink, const Vec3f& min, const Vec3f& max,
                    Hidden hidden) {
  for (const BoxFace& face : boxFaces) {
    if (hidden(face)) continue;
    sink.quad(sink.submesh(in.state, face.name), boxFaceCorners(in, face, min, max), face.normal,
              orientedFaceUvs(face.face, wholeTexture));
  }
}

}  // namespace

// "minecraft:oak_door[half=upper]" gives "oak_door"; another namespace stays in the name. The
// result is a view into the state and lasts only as long as that text.
std::string_view plainBlockName(std::string_view state) noexcept {
  std::string_view name = state.substr(0, state.find('['));
  if (name.starts_with("minecraft:")) name.remove_prefix(10);
  return name;
}

// from_chars takes no plus sign, hence the strip. The whole text must be a number: "+5" gives 5,
// while "5a", a lone "+", empty text and values too large for a long give nothing.
std::optional<long> readStateInteger(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The result points into the state when that holds a colon and into storage otherwise, so both
// must outlive it and storage must not be reused meanwhile.
std::string_view namespacedBlockName(std::string_view state, std::string& storage) {
  const std::string_view name = state.substr(0, state.find('['));
  if (state.find(':') != std::string_view::npos) return name;
  storage.assign("minecraft:");
  storage += name;
  return storage;
}

// Expects a name without its namespace: "minecraft:glass" would pass neither test. Panes do not
// count.
bool isGlassLikeName(std::string_view name) noexcept {
  return name == "glass" || name.ends_with("_glass");
}

// Goes by name alone, so a waterlogged slab is not water and the water beside it keeps its face.
bool isWaterLikeName(std::string_view name) noexcept {
  return name == "water" || name == "bubble_column" || name.ends_with("_water");
}

void appendCulledBox(const ShapeInput& in, MeshSink& sink, const Vec3f& min, const Vec3f& max) {
  // Only a box that fills the cell touches its neighbours, so smaller glass boxes keep all six
  // faces. The bounds are compared exactly.
  const bool culls = isGlassLikeName(in.name) && min == Vec3f{0, 0, 0} && max == Vec3f{1, 1, 1};
  appendBoxFaces(in, sink, min, max, [&](const BoxFace& face) {
    if (!culls) return false;
    const auto neighbour = in.neighbours.at(offsetCell(in.cell, face.offset));
    // An empty neighbour cell hides nothing; any glass colour hides the face of any other.
    return neighbour && isGlassLikeName(plainBlockName(*neighbour));
  });
}

void appendWaterCube(const ShapeInput& in, MeshSink& sink) {
  appendBoxFaces(in, sink, {0, 0, 0}, {1, 1, 1}, [&](const BoxFace& face) {
    const auto neighbour = in.neighbours.at(offsetCell(in.cell, face.offset));
    return neighbour && isWaterLikeName(plainBlockName(*neighbour));
  });
}

// All six faces share the caller's submesh and take the whole texture, however small the box is.
void appendKeyedBox(const ShapeInput& in, MeshSink& sink, std::size_t submesh, const Vec3f& min,
                    const Vec3f& max) {
  for (const BoxFace& face : boxFaces)
    sink.quad(submesh, boxFaceCorners(in, face, min, max), face.normal,
              orientedFaceUvs(face.face, wholeTexture));
}

// The sheet lies inset inward from the named side and looks out through it: 1/16 on pz puts it at
// z = 0.9375. The corners keep the order of the face table, so the same normals and coordinates
// fit.
void appendFaceSheet(const ShapeInput& in, MeshSink& sink, VoxelFace face, float inset) {
  const float t = inset;
  const float u = 1 - inset;
  std::array<Vec3f, 4> local;
  switch (face) {
    case VoxelFace::nz:
      local = {Vec3f{0, 0, t}, Vec3f{0, 1, t}, Vec3f{1, 1, t}, Vec3f{1, 0, t}};
      break;
    case VoxelFace::pz:
      local = {Vec3f{1, 0, u}, Vec3f{1, 1, u}, Vec3f{0, 1, u}, Vec3f{0, 0, u}};
      break;
    case VoxelFace::nx:
      local = {Vec3f{t, 0, 1}, Vec3f{t, 1, 1}, Vec3f{t, 1, 0}, Vec3f{t, 0, 0}};
      break;
    case VoxelFace::px:
      local = {Vec3f{u, 0, 0}, Vec3f{u, 1, 0}, Vec3f{u, 1, 1}, Vec3f{u, 0, 1}};
      break;
    case VoxelFace::ny:
      local = {Vec3f{0, t, 0}, Vec3f{1, t, 0}, Vec3f{1, t, 1}, Vec3f{0, t, 1}};
      break;
    case VoxelFace::py:
      local = {Vec3f{0, u, 0}, Vec3f{0, u, 1}, Vec3f{1, u, 1}, Vec3f{1, u, 0}};
      break;
  }
  sink.quad(sink.submesh(in.state, voxelFaceName(face)),
            {in.place(local[0]), in.place(local[1]), in.place(local[2]), in.place(local[3])},
            normal(face), orientedFaceUvs(face, wholeTexture));
}

void appendFaceSuffixedBox(const ShapeInput& in, MeshSink& sink, std::string_view key,
                           const Vec3f& min, const Vec3f& max,
                           const std::array<PixelRect, 6>& rects) {
  for (std::size_t f = 0; f < boxFaces.size(); ++f) {
    const BoxFace& face = boxFaces[f];
    const PixelRect& r = rects[f];
    // Rectangles are in sixteenths. On the four sides the first corner is a lower one, so r[1] is
    // the v of the bottom edge and r[3] that of the top: {0, 0, 16, 4} runs from 0 up to 0.25.
    const float ua = r[0] / 16;
    const float va = r[1] / 16;
    const float ub = r[2] / 16;
    const float vb = r[3] / 16;
    sink.quad(sink.submesh(key, face.name), boxFaceCorners(in, face, min, max), face.normal,
              orientedFaceUvs(face.face, {Vec2f{ua, va}, Vec2f{ua, vb}, Vec2f{ub, vb}, Vec2f{ub, va}}));
  }
}

}  // namespace Tessaria::Shapes
