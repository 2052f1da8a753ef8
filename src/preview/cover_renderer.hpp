// The still image of a saved conversion: the cover picture drawn through an offscreen context that
// is made on the first save and kept for the next ones.
#pragma once

#include <memory>

#include "conversion/conversion_save.hpp"

namespace tessaria {

class OffscreenRenderer;

class OffscreenCoverRenderer : public ModelExportService::PreviewImageRenderer {
 public:
  OffscreenCoverRenderer();
  ~OffscreenCoverRenderer() override;
  OffscreenCoverRenderer(const OffscreenCoverRenderer&) = delete;
  OffscreenCoverRenderer& operator=(const OffscreenCoverRenderer&) = delete;

  // The 512 × 512 cover JPEG. A machine without an OpenGL 3.3 context saves without a cover
  // (none) rather than losing the conversion; it does not try again in this process.
  std::optional<std::string> render(const BlockGrid& grid, const MeshData* mesh,
                                    const BlockCatalogStore& catalog,
                                    std::int64_t size) override;

 private:
  std::unique_ptr<OffscreenRenderer> renderer_;
  bool unavailable_ = false;
};

}  // namespace tessaria
