// Textured boxes turned into a block's orientation: one axis-aligned box of a shape (a post, a
// rail, a pot wall, a book cover) drawn as six quads after a point transform, with an end
// texture on the two faces across its end axis and a side texture on the other four. Each member
// below is the same routine with its own transform.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria::TessariaBlockMesh {

// One box as its shape describes it, in block units of its own (unturned) frame.
struct TexturedBox {
  Vec3f boxMin;
  Vec3f boxMax;
  // A face of the box in its own frame that is not drawn.
  std::optional<VoxelFace> omittedFace;
  // Texture coordinates in block units from boxMin (true) or 0..1 across the box (false).
  bool uvInBlockUnits = false;
  std::string_view sideTexture;
  std::string_view endTexture;
  // 0, 1 or 2 (x, y, z); used when autoEndAxis is false.
  int endAxis = 1;
  // The end axis from the box's longest side: y on ties with y, else z when x is shorter, else x.
  bool autoEndAxis = false;
};

// The members draw the box of the cell (x, y, z) for the block `state`: each face under
// materialKey(state, its texture) + "|" + the name of the direction it looks in after the
// transform, winding outward (a face the transform turns inward, as a mirror does, has its
// corners 1 and 3 exchanged). Texture coordinates follow the unturned box: end faces take the
// two other axes in order, side faces the free axis and then the end axis. The scale is used as
// it comes. Throws LimitError ("meshing.mesh.tooLarge") rather than pass 32-bit indices.

// No transform: the flower-pot body.
void appendFlowerPotQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                          std::string_view state, float scale, const TexturedBox& box);
// No transform: scaffolding and beds.
void appendScaffoldQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                         std::string_view state, float scale, const TexturedBox& box);
// rotatePointByHorizontalFacing: ladders, decorated pots and campfires.
void appendLadderQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                       std::string_view state, float scale, const TexturedBox& box,
                       std::string_view facing);
void appendPotQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                    std::string_view state, float scale, const TexturedBox& box,
                    std::string_view facing);
void appendCampfireQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                         std::string_view state, float scale, const TexturedBox& box,
                         std::string_view facing);
// rotatePointBySixFacings: item frames.
void appendPaintedQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                        std::string_view state, float scale, const TexturedBox& box,
                        std::string_view facing);
// rotatePointForAttachment: grindstones.
void appendGrindstoneQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                           std::string_view state, float scale, const TexturedBox& box,
                           std::string_view attachment, std::string_view facing);
// rotatePointQuarterTurns: bells.
void appendBellQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                     std::string_view state, float scale, const TexturedBox& box,
                     std::int64_t quarterTurns);
// rotatePixelPoint: tripwire hooks (pivot in sixteenths, tilt in degrees).
void appendTripwireHookQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                             std::string_view state, float scale, const TexturedBox& box,
                             std::string_view facing, const Vec3f& pivot, float tiltDegrees);
// swingPoint: the covers and pages of the enchanting table's book.
void appendEnchantingBookQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                               std::string_view state, float scale, const TexturedBox& box,
                               float side, float yawCosine, float yawSine);
// A turn about the block's vertical centre line by the yaw's cosine and sine: the book's spine.
void appendEnchantingTableQuads(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                                std::string_view state, float scale, const TexturedBox& box,
                                float yawCosine, float yawSine);

}  // namespace Tessaria::TessariaBlockMesh
