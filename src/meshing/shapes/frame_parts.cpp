/*
 * Draws one box of an item frame and builds the material key for a bars block's collar or plate.
 * Both ways of drawing the box write into the sink's staging mesh, and the single merge at the end
 * hands the result over.
 */
#include "meshing/shapes/frame_parts.hpp"

#include <algorithm>
#include <array>

#include "meshing/core/block_mesh.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/point_transforms.hpp"

namespace Tessaria::Shapes {

void appendItemFramePart(const ShapeInput& in, MeshSink& sink, std::string_view partKey,
                         std::string_view frameKey, const Vec3f& min, const Vec3f& max,
                         std::string_view woodKey, std::string_view facing) {
  MeshData& staged = sink.staging();
  if (partKey == frameKey) {
    TessariaBlockMesh::TexturedBox box;
    box.boxMin = min;
    box.boxMax = max;
    box.sideTexture = "tessaria_fence_oak_grain";
    box.endTexture = "tessaria_fence_oak_end";
    box.autoEndAxis = true;
    TessariaBlockMesh::appendPaintedQuads(staged, in.cell.x, in.cell.y, in.cell.z, woodKey,
                                          in.scale, box, facing);
  } else {
    // A turn can swap or flip axes, so min and max are found again from the turned corners. Bits
    // 0, 1 and 2 of i pick max for x, y and z: i = 5 is (max.x, min.y, max.z).
    Vec3f lo{};
    Vec3f hi{};
    for (int i = 0; i < 8; ++i) {
      const Vec3f p = rotatePointBySixFacings(
          facing, {(i & 1) != 0 ? max.x : min.x, (i & 2) != 0 ? max.y : min.y,
                   (i & 4) != 0 ? max.z : min.z});
      // Corner 0 seeds both bounds; the zeros in lo and hi would otherwise stretch the box to the
      // origin.
      lo = i == 0 ? p : Vec3f{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = i == 0 ? p : Vec3f{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    TessariaBlockMesh::appendBox(staged, in.cell.x, in.cell.y, in.cell.z, partKey, in.scale, lo,
                                 hi);
  }
  sink.mergeStaging();
}

std::string barsCollarMaterialKey(std::string_view slot, std::string_view collarTexture,
                                  std::string_view plateTexture, std::string_view base) {
  std::string key(base);
  key += "[preview_texture=";
  key += slot == "collar" ? collarTexture : plateTexture;
  key += ']';
  return key;
}

}  // namespace Tessaria::Shapes
