/*
 * Renders a block grid to an encoded cover picture. The path runs from a given or newly built
 * mesh, with its bounds and sorted palette, to a scene with model, camera, lights and materials,
 * and then to a square rendering that is cropped and normalized. Camera and lights are placed from
 * the mesh bounds, so these are computed first. The renderer belongs to the caller and is told to
 * release its buffers after each picture.
 */
#include "preview/cover_image.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "preview/preview_mesh.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/offscreen_renderer.hpp"
#include "preview/snapshot_images.hpp"

namespace Tessaria {

// Rounds each extent up, so 2.1 counts as 3. A side that is zero, negative, not finite or too
// large for 64 bits becomes 0, and one such side turns the whole result into the default value,
// never a partly filled size.
PrebuiltMeshSize prebuiltMeshSize(const MeshBounds& bounds) noexcept {
  const auto side = [](float value) -> std::int64_t {
    const double up = std::ceil(static_cast<double>(value));
    // 2^63 itself does not fit.
    if (!std::isfinite(up) || !(up > 0) || up >= 9223372036854775808.0) return 0;
    return static_cast<std::int64_t>(up);
  };
  const std::int64_t w = side(bounds.size.x), h = side(bounds.size.y), l = side(bounds.size.z);
  if (w == 0 || h == 0 || l == 0) return {};
  return {w, h, l};
}

void refitCoverCamera(RenderNode& node, const MeshBounds& bounds) {
  if (!node.camera) return;
  // Only the camera and the transform are taken over; whatever else the node holds stays.
  const RenderNode fitted = makeFittedCamera(coverCameraFit, bounds);
  node.camera = fitted.camera;
  node.transform = fitted.transform;
}

// A request for 256 is rendered at 1024, one for 2000 at 2000.
std::int32_t coverRenderSide(std::int32_t requestedSize) noexcept {
  return std::max(requestedSize, std::int32_t{1024});
}

StaticPreviewMesh prepareStaticPreviewMesh(const MeshData* mesh,
                                           const BlockGrid& grid) {
  StaticPreviewMesh prepared;
  if (mesh != nullptr) {
    // Borrowed, not copied: the caller's mesh has to outlive the prepared value.
    prepared.given = mesh;
  } else {
    prepared.built = buildGreedyPreviewMesh(grid, {}, 1.0f).mesh;
  }
  prepared.bounds = computeMeshBounds(prepared.mesh().positions);
  // Distinct states first (equal ids share their state), then their texts in order.
  std::unordered_set<BlockID> states;
  for (const auto& [cell, id] : grid.blocks) states.insert(id);
  std::set<std::string, std::less<>> ids;
  for (const BlockID& id : states) ids.insert(id.raw());
  prepared.paletteBlockIDs.assign(ids.begin(), ids.end());
  return prepared;
}

RenderScene makeCoverScene(const StaticPreviewMesh& prepared, BlockTextureCache* catalog) {
  RenderScene scene;
  const std::int32_t model = addMeshNode(scene, RenderScene::root, prepared.mesh());
  scene.addNode(makePreviewCamera(CameraPreset::standard, prepared.bounds));
  addPreviewLights(scene, prepared.bounds.center, prepared.bounds.extent);
  PreviewMaterialOptions options;
  options.catalog = catalog;
  options.paletteBlockIDs = prepared.paletteBlockIDs;
  applyPreviewMaterials(scene, model, prepared.mesh(), options);
  // Replaces the framing of the standard preset with the cover's own fit; a negative index means
  // that the scene has no camera.
  if (const std::int32_t camera = scene.firstCameraNode(); camera >= 0) {
    refitCoverCamera(scene.node(camera), prepared.bounds);
  }
  scene.background = coverBackgroundColor;
  return scene;
}

std::optional<std::string> renderCoverSnapshot(OffscreenRenderer& renderer,
                                               const RenderScene& scene, std::int32_t size) {
  const std::int32_t side = coverRenderSide(size);
  // An oversized request gives no cover instead of a smaller one.
  if (side > OffscreenRenderer::maxSide) return std::nullopt;
  const Image picture = renderer.render(scene, scene.firstCameraNode(), side, side, 4);
  renderer.releaseBuffers();
  const std::optional<Image> cropped = cropSnapshotImage(picture);
  // When cropping yields nothing, the whole picture becomes the cover.
  return normalizeCoverImage(cropped ? *cropped : picture);
}

std::optional<std::string> renderStaticCoverImage(OffscreenRenderer& renderer,
                                                  const BlockGrid& grid,
                                                  const MeshData* mesh,
                                                  BlockTextureCache* catalog, std::int32_t size) {
  // Tested before any mesh is built; a grid without blocks gives no cover even when a mesh is
  // passed along.
  if (size < 1 || grid.blocks.empty()) return std::nullopt;
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(mesh, grid);
  return renderCoverSnapshot(renderer, makeCoverScene(prepared, catalog), size);
}

}  // namespace Tessaria
