// The still image of a saved conversion: the cover picture, its mesh prepared on the calling
// thread and drawn on the render thread.
#pragma once

#include "conversion/conversion_save.hpp"

namespace Tessaria {

class TaskRunner;

class OffscreenCoverRenderer : public ModelExportService::PreviewImageRenderer {
 public:
  // Draws on `runner`'s render thread; the runner outlives the renderer.
  explicit OffscreenCoverRenderer(TaskRunner& runner) : runner_(runner) {}

  // The 512 × 512 cover JPEG. Throws Error ("error.render.context") where the render thread has
  // no context: the save then keeps the record with the placeholder cover.
  std::optional<std::string> render(const BlockGrid& grid, const MeshData* mesh,
                                    const BlockCatalog& catalog, std::int64_t size) override;

 private:
  TaskRunner& runner_;
};

}  // namespace Tessaria
