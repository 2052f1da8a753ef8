// Cover pictures of saved models without an on-screen view: the preview scene of a grid (same
// geometry, materials and lights as the interactive preview) framed by a slightly wider camera on
// the light grey-blue background, rendered offscreen, cropped to the model and made into the
// 512 × 512 cover JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/render/render_scene.hpp"

namespace Tessaria {

class BlockTextureCache;
class OffscreenRenderer;

inline constexpr RenderColor coverBackgroundColor{242 / 255.0f, 244 / 255.0f, 247 / 255.0f, 1};

// The size statistics of a prebuilt mesh: each side of its bounds rounded up; all three 0 unless
// every side is positive, finite and fits a signed 64-bit integer. A prebuilt mesh has no grid, so
// no block count.
struct PrebuiltMeshSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t length = 0;
  bool operator==(const PrebuiltMeshSize&) const = default;
};
PrebuiltMeshSize prebuiltMeshSize(const MeshBounds& bounds) noexcept;

// Re-aims a camera node with the cover fit; does nothing for a node without a camera.
void refitCoverCamera(RenderNode& node, const MeshBounds& bounds);

// The square side a cover of `requestedSize` renders at: at least 1024.
std::int32_t coverRenderSide(std::int32_t requestedSize) noexcept;

struct StaticPreviewMesh {
  // The given mesh, or the one built for the grid when none was given.
  const MeshData& mesh() const noexcept { return given ? *given : built; }

  const MeshData* given = nullptr;
  MeshData built;
  MeshBounds bounds;
  // Distinct, in ascending order.
  std::vector<std::string> paletteBlockIDs;
};

// The given mesh (not copied: it must outlive the result), or (null) the grid's preview mesh at
// scale 1 (special blocks in their shapes); its bounds and the grid's block ids.
StaticPreviewMesh prepareStaticPreviewMesh(const MeshData* mesh,
                                           const BlockGrid& grid);

// The cover scene: model, standard camera refitted for covers, lights, materials, background.
RenderScene makeCoverScene(const StaticPreviewMesh& prepared, BlockTextureCache* catalog);

// Renders the scene from its first camera at coverRenderSide(size) with 4× multisampling, crops
// it to the model and gives the cover JPEG; none when that fails.
std::optional<std::string> renderCoverSnapshot(OffscreenRenderer& renderer,
                                               const RenderScene& scene, std::int32_t size);

// The whole cover; none for a size below 1 or a grid without blocks.
std::optional<std::string> renderStaticCoverImage(OffscreenRenderer& renderer,
                                                  const BlockGrid& grid,
                                                  const MeshData* mesh,
                                                  BlockTextureCache* catalog, std::int32_t size);

}  // namespace Tessaria
