/*
 * Turns one textured box of a block into as many as six quads appended to a mesh. The public
 * functions differ in the point transform they hand to one shared template, which lists the box's
 * faces in its own frame and then transforms, moves and scales each corner. Textures, texture
 * coordinates and the omitted face are settled from the unturned box, while the winding, the
 * normal and the direction in the material key come from the placed corners.
 */
#include "meshing/core/oriented_boxes.hpp"

#include <array>
#include <string>

#include "meshing/core/block_mesh.hpp"
#include "core/material_key.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/point_transforms.hpp"

namespace Tessaria::TessariaBlockMesh {
namespace {

// An axis other than 0 or 1 reads z, so callers must keep to 0, 1 and 2.
float axisOf(const Vec3f& p, int axis) noexcept { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// A fixed endAxis is returned unchecked. In the automatic choice the order of the comparisons
// settles ties: 1 by 1 by 1 gives y, and 1 by 0.5 by 1 gives x because dx < dz is then false.
int endAxisOf(const TexturedBox& box) noexcept {
  if (!box.autoEndAxis) return box.endAxis;
  const float dx = box.boxMax.x - box.boxMin.x;
  const float dy = box.boxMax.y - box.boxMin.y;
  const float dz = box.boxMax.z - box.boxMin.z;
  if (dy >= dx && dy >= dz) return 1;
  return dx < dz ? 2 : 0;
}

// The one box routine: `transform` maps a block-local point of the box's frame to the block's.
template <typename Transform>
void appendTransformedBox(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                          std::string_view state, float scale, const TexturedBox& box,
                          const Transform& transform) {
  const Vec3f& a = box.boxMin;
  const Vec3f& b = box.boxMax;
  struct Face {
    int axis;
    VoxelFace own;
    std::array<Vec3f, 4> corners;
  };
  // The faces of the box in its own frame, in the order and corner order of appendBox.
  const std::array<Face, 6> faces{{
      {1, VoxelFace::ny, {{{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z}}}},
      {1, VoxelFace::py, {{{a.x, b.y, a.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, b.y, a.z}}}},
      {0, VoxelFace::nx, {{{a.x, a.y, b.z}, {a.x, b.y, b.z}, {a.x, b.y, a.z}, {a.x, a.y, a.z}}}},
      {0, VoxelFace::px, {{{b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}}}},
      {2, VoxelFace::nz, {{{a.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, a.y, a.z}}}},
      {2, VoxelFace::pz, {{{b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}, {a.x, a.y, b.z}}}},
  }};
  const int endAxis = endAxisOf(box);
  const Vec3f cell{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  // The transform must come first, as it works on block-local points; adding the cell first would
  // swing the box about the wrong place. A transformed x of 0.75 in cell 2 at scale 0.5 ends at
  // (0.75 + 2) * 0.5 = 1.375.
  const auto place = [&](const Vec3f& p) {
    const Vec3f t = transform(p);
    return Vec3f{(t.x + cell.x) * scale, (t.y + cell.y) * scale, (t.z + cell.z) * scale};
  };
  // The middle takes the same path as the corners, so it can serve as the inside point for the
  // winding check.
  const Vec3f centre = place({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2});
  const BlockID sideState = BlockID::fromRaw(materialKey(state, box.sideTexture));
  const BlockID endState = BlockID::fromRaw(materialKey(state, box.endTexture));
  const Vec3f extent{b.x - a.x, b.y - a.y, b.z - a.z};
  // Measured on the unturned corner, so the texture turns with the box. A side of no length gives
  // 0 instead of a division by zero.
  const auto relative = [&](const Vec3f& corner, int axis) {
    const float offset = axisOf(corner, axis) - axisOf(a, axis);
    if (box.uvInBlockUnits) return offset;
    const float size = axisOf(extent, axis);
    return size != 0 ? offset / size : 0.0f;
  };
  Meshing::SubmeshLookup lookup(mesh);
  for (const Face& face : faces) {
    // An empty omittedFace equals no face, so all six are then drawn.
    if (box.omittedFace == face.own) continue;
    const bool isEnd = face.axis == endAxis;
    // End faces: the two other axes in ascending order; side faces: the free axis, then the end
    // axis, so that v runs along the grain.
    int first = 0;
    int second = 0;
    if (isEnd) {
      first = face.axis == 0 ? 1 : 0;
      second = face.axis == 2 ? 1 : 2;
    } else {
      // The axis numbers add up to 3, so the subtraction leaves the third one: a face across x (0)
      // with end axis y (1) gives 3 - 0 - 1 = 2, which is z. This relies on endAxis lying within
      // 0..2.
      first = 3 - face.axis - endAxis;
      second = endAxis;
    }
    std::array<Vec3f, 4> positions{};
    std::array<Vec2f, 4> uvs{};
    for (std::size_t i = 0; i < 4; ++i) {
      positions[i] = place(face.corners[i]);
      uvs[i] = {relative(face.corners[i], first), relative(face.corners[i], second)};
    }
    Vec3f n = Meshing::unitNormal(positions[0], positions[1], positions[2]);
    // Whichever corner is taken, the product with n is the same apart from rounding, because
    // corners of one face differ only at right angles to n.
    const Vec3f out{positions[0].x - centre.x, positions[0].y - centre.y,
                    positions[0].z - centre.z};
    // A negative product means that n points toward the middle of the box. Exchanging corners 1
    // and 3 reverses the winding and leaves corner 0 in place; the texture coordinates move with
    // their corners, and n is negated to agree with the new order.
    if (out.x * n.x + out.y * n.y + out.z * n.z < 0) {
      std::swap(positions[1], positions[3]);
      std::swap(uvs[1], uvs[3]);
      n = {-n.x, -n.y, -n.z};
    }
    // This has to follow the flip, since the direction in the key is read from the final normal.
    const MaterialKey key(isEnd ? endState : sideState, Meshing::dominantFace(n));
    Meshing::appendQuad(mesh, lookup(key), positions, n, uvs);
  }
}

}  // namespace

void appendFlowerPotQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                          std::string_view state, float scale, const TexturedBox& box) {
  appendTransformedBox(mesh, x, y, z, state, scale, box, [](const Vec3f& p) { return p; });
}

void appendScaffoldQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                         std::string_view state, float scale, const TexturedBox& box) {
  appendTransformedBox(mesh, x, y, z, state, scale, box, [](const Vec3f& p) { return p; });
}

void appendLadderQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                       std::string_view state, float scale, const TexturedBox& box,
                       std::string_view facing) {
  appendTransformedBox(mesh, x, y, z, state, scale, box,
                       [&](const Vec3f& p) { return rotatePointByHorizontalFacing(facing, p); });
}

void appendPotQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                    std::string_view state, float scale, const TexturedBox& box,
                    std::string_view facing) {
  // Shares the ladder's turn, as campfires do, so a change to that function moves all three
  // shapes.
  appendLadderQuads(mesh, x, y, z, state, scale, box, facing);
}

void appendCampfireQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                         std::string_view state, float scale, const TexturedBox& box,
                         std::string_view facing) {
  appendLadderQuads(mesh, x, y, z, state, scale, box, facing);
}

void appendPaintedQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                        std::string_view state, float scale, const TexturedBox& box,
                        std::string_view facing) {
  appendTransformedBox(mesh, x, y, z, state, scale, box,
                       [&](const Vec3f& p) { return rotatePointBySixFacings(facing, p); });
}

void appendGrindstoneQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                           std::string_view state, float scale, const TexturedBox& box,
                           std::string_view attachment, std::string_view facing) {
  // A ceiling attachment mirrors the height, which turns each face inward and sends it through the
  // corner exchange in the shared routine.
  appendTransformedBox(mesh, x, y, z, state, scale, box, [&](const Vec3f& p) {
    return rotatePointForAttachment(attachment, facing, p);
  });
}

void appendBellQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                     std::string_view state, float scale, const TexturedBox& box,
                     std::int64_t quarterTurns) {
  appendTransformedBox(mesh, x, y, z, state, scale, box,
                       [&](const Vec3f& p) { return rotatePointQuarterTurns(quarterTurns, p); });
}

void appendTripwireHookQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                             std::string_view state, float scale, const TexturedBox& box,
                             std::string_view facing, const Vec3f& pivot, float tiltDegrees) {
  appendTransformedBox(mesh, x, y, z, state, scale, box, [&](const Vec3f& p) {
    return rotatePixelPoint(facing, p, pivot, tiltDegrees);
  });
}

void appendEnchantingBookQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                               std::string_view state, float scale, const TexturedBox& box,
                               float side, float yawCosine, float yawSine) {
  appendTransformedBox(mesh, x, y, z, state, scale, box,
                       [&](const Vec3f& p) { return swingPoint(p, side, yawCosine, yawSine); });
}

void appendEnchantingTableQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                                std::string_view state, float scale, const TexturedBox& box,
                                float yawCosine, float yawSine) {
  // The two factors must be the cosine and sine of one angle, or the box changes size. With 0 and
  // 1 the point (1, y, 0.5) goes to (0.5, y, 1), from the east side to the south side.
  appendTransformedBox(mesh, x, y, z, state, scale, box, [&](const Vec3f& p) {
    return Vec3f{0.5f + (p.x - 0.5f) * yawCosine - (p.z - 0.5f) * yawSine, p.y,
                 0.5f + (p.x - 0.5f) * yawSine + (p.z - 0.5f) * yawCosine};
  });
}

}  // namespace Tessaria::TessariaBlockMesh
