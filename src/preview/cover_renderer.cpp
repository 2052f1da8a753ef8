#include "preview/cover_renderer.hpp"

#include <algorithm>
#include <optional>

#include "catalog/block_texture_cache.hpp"
#include "catalog/player_head_textures.hpp"
#include "preview/cover_image.hpp"
#include "preview/render/offscreen_renderer.hpp"
#include "preview/render/render_thread.hpp"

namespace Tessaria {

namespace {

// The render thread's texture cache over a catalog, which only the render thread touches. Made
// anew for a catalog of other tables or other player heads.
BlockTextureCache& renderThreadCatalog(const BlockCatalog& catalog) {
  thread_local std::optional<BlockTextureCache> copy;
  if (!copy || &copy->catalog().entries() != &catalog.entries() ||
      copy->playerHeads() != catalog.playerHeads()) {
    copy.emplace(catalog);
  }
  return *copy;
}

}  // namespace

std::optional<std::string> OffscreenCoverRenderer::render(const BlockGrid& grid,
                                                          const MeshData* mesh,
                                                          const BlockCatalog& catalog,
                                                          std::int64_t size) {
  if (size < 1 || grid.blocks.empty()) return std::nullopt;
  const auto side =
      static_cast<std::int32_t>(std::min<std::int64_t>(size, OffscreenRenderer::maxSide));
  // The heads' skins first, so the cover shows them rather than the default head.
  if (PlayerHeadTextureStore* heads = catalog.playerHeads()) heads->prepareTextures(grid);
  const StaticPreviewMesh prepared = prepareStaticPreviewMesh(mesh, grid);
  return drawOnRenderThread(runner_, [&](OffscreenRenderer& renderer) {
    return renderCoverSnapshot(renderer, makeCoverScene(prepared, &renderThreadCatalog(catalog)),
                               side);
  });
}

}  // namespace Tessaria
