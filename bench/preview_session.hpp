// A preview of a bench model as the size step holds it (the view model, its post queue, the
// conversion services and the session's pictures), shared by the preview and save benchmarks.
#pragma once

#include <filesystem>
#include <memory>

#include "catalog/block_texture_cache.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/conversion_services.hpp"
#include "preview/preview_view_model.hpp"
#include "support/post_queue.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::Bench {

inline std::filesystem::path benchModel(const char* name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "bench" / "data" / name;
}

// The options of a bench conversion: stone below, the standard palette.
inline ConversionOptions benchConversionOptions() {
  ConversionOptions options;
  options.baseBlockID = "minecraft:stone";
  options.paletteBlockIDs.assign(standardPaletteBlockIDs.begin(), standardPaletteBlockIDs.end());
  return options;
}

struct Preview {
  TestingSupport::PostQueue queue;
  ModelExportService::ConversionServices services{TestingSupport::testTaskRunner()};
  // The session's pictures, as a screen owns them.
  BlockTextureCache textures{TestingSupport::testCatalog()};
  std::unique_ptr<PreviewPipelineViewModel> model;

  // `forSave`: as the size step makes it, leaving each grid and mesh in the grid cache for a save.
  explicit Preview(std::size_t workers, const char* name = "organic_blob.obj",
                   bool forSave = false) {
    PreviewPipelineViewModel::Setup setup;
    const auto file = benchModel(name);
    if (forSave) {
      setup.previewCacheInput = InputSource{InputSource::Kind::obj, file};
      setup.previewCacheOptions = benchConversionOptions();
    }
    setup.mode = previewModeFor({InputSource::Kind::obj, file});
    // The world preset records the phase times.
    setup.cameraPreset = CameraPreset::worldPreview;
    setup.catalog = &textures;
    setup.previewPaletteBlockIDs.assign(standardPaletteBlockIDs.begin(),
                                        standardPaletteBlockIDs.end());
    setup.post = queue.post();
    setup.services = &services;
    setup.conversionWorkers = workers;
    model = std::make_unique<PreviewPipelineViewModel>(std::move(setup));
  }

  std::int64_t build(std::int64_t size) {
    model->setPreviewSize(size);
    if (!queue.runUntil([&] { return !model->isBuildingPreview(); }) ||
        model->hasBlockingPreviewError()) {
      return -1;
    }
    return model->stats() ? model->stats()->blocks : 0;
  }
};

}  // namespace Tessaria::Bench
