/*
 * Turns boxes into quads, one for each face that has a material. The first two emitters leave the
 * box as it stands and differ in the texture: one derives the rectangle from the box's own bounds,
 * the other takes it in pixels from the caller. The third turns corners and normals through a
 * facing's basis before placing them in the world. All three walk boxFaces in order and write only
 * to the sink, so the quad order is fixed by that table.
 */
#include "meshing/shapes/box_emitters.hpp"

#include "meshing/shapes/plate_emitter.hpp"

namespace Tessaria::Shapes {

namespace {

// unit is the length that stands for the whole texture: 1 for rectangles in block units, 16 for
// pixels. The ends are not sorted, so a rectangle given backwards stays mirrored.
constexpr std::array<Vec2f, 4> rectCorners(const PixelRect& r, float unit) noexcept {
  const float ua = r[0] / unit;
  const float va = r[1] / unit;
  const float ub = r[2] / unit;
  const float vb = r[3] / unit;
  return {Vec2f{ua, va}, Vec2f{ua, vb}, Vec2f{ub, vb}, Vec2f{ub, va}};
}

// The part of the texture a box face covers, from where the face lies in the cell. The sides show
// the rows at the box's height (v grows upward, as on every whole face).
PixelRect boxTextureRect(VoxelFace face, const Vec3f& min, const Vec3f& max) noexcept {
  switch (face) {
    case VoxelFace::ny:
    case VoxelFace::py:
      return {min.x, min.z, max.x, max.z};
    case VoxelFace::nx:
    case VoxelFace::px:
      return {min.z, min.y, max.z, max.y};
    case VoxelFace::nz:
    case VoxelFace::pz:
      break;
  }
  return {min.x, min.y, max.x, max.y};
}

Vec3f operator*(const Vec3f& v, float s) noexcept { return {v.x * s, v.y * s, v.z * s}; }
Vec3f operator+(const Vec3f& a, const Vec3f& b) noexcept {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

void appendFaceMaterialBox(const ShapeInput& in, MeshSink& sink, const BoxFaceMaterials& keys,
                           const Vec3f& min, const Vec3f& max) {
  for (const BoxFace& face : boxFaces) {
    const auto& key = keys.of(face.face);
    // Skipping before submesh is called means that an absent face leaves no empty submesh behind.
    if (!key) continue;
    sink.quad(sink.submesh(*key, face.name), boxFaceCorners(in, face, min, max), face.normal,
              orientedFaceUvs(face.face, rectCorners(boxTextureRect(face.face, min, max), 1)));
  }
}

void appendFaceSuffixedBox(const ShapeInput& in, MeshSink& sink, const BoxFaceMaterials& keys,
                           const BoxFaceRects& rects, const Vec3f& min, const Vec3f& max) {
  for (const BoxFace& face : boxFaces) {
    const auto& key = keys.of(face.face);
    const auto& rect = rects.of(face.face);
    // Here the rectangle is independent of the box: a small box may show any part of the texture,
    // enlarged or shrunk to fit.
    if (!key || !rect) continue;
    sink.quad(sink.submesh(*key, face.name), boxFaceCorners(in, face, min, max), face.normal,
              orientedFaceUvs(face.face, rectCorners(*rect, 16)));
  }
}

std::array<Vec2f, 4> turnedRectCorners(const PixelRect& rect, int rotation) noexcept {
  const std::array<Vec2f, 4> base = rectCorners(rect, 16);
  // Quarter turns move each corner's coordinates on by one; only the two lowest bits count.
  const auto k = static_cast<unsigned>(rotation / 90);
  std::array<Vec2f, 4> uvs;
  for (unsigned i = 0; i < 4; ++i) uvs[i] = base[(k + i) & 3U];
  return uvs;
}

// In every basis right × up equals -front, so the turn never mirrors and the corners keep their
// winding. A new entry must hold to this, or its faces would be wound inward.
FacingBasis facingBasis(std::string_view facing) noexcept {
  if (facing == "south") return {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (facing == "east") return {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  if (facing == "west") return {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}};
  if (facing == "up") return {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  if (facing == "down") return {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
  return {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
}

void appendOrientedPart(const ShapeInput& in, MeshSink& sink, std::string_view facing,
                        const BoxFaceMaterials& keys, const Vec3f& from, const Vec3f& to,
                        const BoxFaceRects& rects, const BoxFaceRotations& rotations) {
  const FacingBasis basis = facingBasis(facing);
  // A point of the own frame, turned about the cell's centre.
  const auto turn = [&basis](const Vec3f& l) {
    // The front is the own -z, hence 0.5 - l.z. Facing east, the middle of the own north side
    // (0.5, 0.5, 0) goes to 0.5 + 0.5 = 1 in x and stays at 0.5 in y and z.
    return Vec3f{0.5F, 0.5F, 0.5F} + basis.right * (l.x - 0.5F) + basis.up * (l.y - 0.5F) +
           basis.front * (0.5F - l.z);
  };
  for (const BoxFace& face : boxFaces) {
    const auto& key = keys.of(face.face);
    const auto& rect = rects.of(face.face);
    if (!key || !rect) continue;
    std::array<Vec3f, 4> corners;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& pick = face.corners[i];
      // The turn comes before place because it works about 0.5 in cell units; place then applies
      // the cell and the scale.
      corners[i] = in.place(
          turn({pick[0] ? to.x : from.x, pick[1] ? to.y : from.y, pick[2] ? to.z : from.z}));
    }
    const Vec3f& m = face.normal;
    // The normal is a direction, so it is turned without the centre offset. Its z is negated for
    // the same reason as above: the own north normal (0, 0, -1) becomes +front.
    const Vec3f n = basis.right * m.x + basis.up * m.y + basis.front * -m.z;
    sink.quad(sink.submesh(*key, thresholdFaceName(n)), corners, n,
              turnedRectCorners(*rect, rotations.of(face.face)));
  }
}

}  // namespace Tessaria::Shapes
