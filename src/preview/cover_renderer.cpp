#include "preview/cover_renderer.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/error.hpp"
#include "preview/cover_image.hpp"
#include "preview/render/offscreen_renderer.hpp"

namespace tessaria {

OffscreenCoverRenderer::OffscreenCoverRenderer() = default;
OffscreenCoverRenderer::~OffscreenCoverRenderer() = default;

std::optional<std::string> OffscreenCoverRenderer::render(const BlockGrid& grid,
                                                          const MeshData* mesh,
                                                          const BlockCatalogStore& catalog,
                                                          std::int64_t size) {
  if (size < 1 || grid.blocks.empty() || unavailable_) return std::nullopt;
  if (!renderer_) {
    try {
      renderer_ = std::make_unique<OffscreenRenderer>();
    } catch (const Error& error) {
      unavailable_ = true;
      std::fprintf(stderr, "tessaria: saving without covers: %s\n", error.what());
      return std::nullopt;
    }
  }
  const auto side = static_cast<std::int32_t>(std::min<std::int64_t>(size, OffscreenRenderer::maxSide));
  // The scene reads the catalog only.
  return renderStaticCoverImage(*renderer_, grid, mesh, const_cast<BlockCatalogStore*>(&catalog),
                                side);
}

}  // namespace tessaria
