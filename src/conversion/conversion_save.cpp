#include "conversion/conversion_save.hpp"

#include <chrono>
#include <memory>

#include "catalog/block_catalog_store.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_modifiers.hpp"
#include "conversion/conversion_palette.hpp"
#include "export/export_names.hpp"
#include "export/placement_commands.hpp"

namespace tessaria::ModelExportService {

std::string exportBaseName(const ConversionConfig& config) {
  return fileSlug(config.input.url.stem().string());
}

std::string sourceFilename(const ConversionConfig& config) {
  if (config.displayFilename) {
    std::string trimmed = trimmedBlockText(*config.displayFilename);
    if (!trimmed.empty()) return trimmed;
  }
  return config.input.url.filename().string();
}

EncodedBlockArchive encodeBlockArchive(const BlockGrid& grid,
                                       const BlockArchiveCodec::Metadata& metadata) {
  auto commands =
      McFunctionExporter::placementCommandsCancellable(grid, [] { checkCancellation(); });
  BlockArchiveCodec::EncodedArchive encoded =
      BlockArchiveCodec::encodeGrid(grid, metadata, std::move(commands));
  return {std::move(encoded.data), std::move(encoded.archive.metadata)};
}

void exportBlockArchive(const ConversionConfig& config, const BlockCatalogStore* catalog,
                        PreviewImageRenderer& renderer, DetachedExecutor uiThread,
                        std::function<void(SaveOutcome)> completion, ConversionServices& services) {
  struct Save {
    ConversionConfig config;
    const BlockCatalogStore* catalog;
    PreviewImageRenderer* renderer;
    DetachedExecutor uiThread;
    std::function<void(SaveOutcome)> completion;
    std::stop_token token;
    // Shared read-only with the encoding task.
    std::shared_ptr<const BlockGrid> grid;
    std::optional<MeshData> mesh;
    std::string baseName;
  };
  auto save = std::make_shared<Save>(Save{config,
                                          catalog,
                                          &renderer,
                                          std::move(uiThread),
                                          std::move(completion),
                                          currentStopToken(),
                                          {},
                                          {},
                                          {}});
  auto fail = [save](std::exception_ptr error) { save->completion(std::move(error)); };

  // After the grid: encode in a second detached task, then draw the image on the UI thread.
  auto encodeAndFinish = [save, fail] {
    save->baseName = exportBaseName(save->config);
    BlockArchiveCodec::Metadata metadata;
    metadata.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    metadata.sourceFilename = sourceFilename(save->config);
    metadata.inputKind = inputKindName(save->config.input);
    metadata.targetMaxEdgeBlocks = save->config.targetMaxEdgeBlocks;
    metadata.estimatedBlockCount = save->config.estimatedBlockCount;
    metadata.totalBlocks = static_cast<std::int64_t>(save->grid->blocks.size());
    runDetached([grid = save->grid, metadata] { return encodeBlockArchive(*grid, metadata); },
                save->token)
        .then(
            [save, fail](DetachedOutcome<EncodedBlockArchive> outcome) {
              try {
                EncodedBlockArchive encoded = std::move(outcome).get();
                const BlockGrid& grid = *save->grid;
                const V3i extent = grid.bounds.size();
                std::optional<BlockCatalogStore> made;
                if (save->catalog == nullptr) made.emplace();
                const BlockCatalogStore& shown = save->catalog != nullptr ? *save->catalog : *made;
                SavedBlockArchive result;
                result.previewImageData =
                    save->renderer->render(grid, save->mesh ? &*save->mesh : nullptr, shown, 512);
                result.blockArchiveFilename = save->baseName + ".blockarchive";
                result.blockArchiveData = std::move(encoded.data);
                result.totalBlocks = static_cast<std::int64_t>(grid.blocks.size());
                result.blockHeight = extent.y;
                result.blockWidthCross = extent.x;
                result.blockLength = extent.z;
                result.totalCommands = encoded.metadata.totalCommands;
                result.usedFillCommands = encoded.metadata.fillCommands;
                result.usedSetblockCommands = encoded.metadata.setblockCommands;
                save->completion(std::move(result));
              } catch (...) {
                fail(std::current_exception());
              }
            },
            save->uiThread);
  };

  try {
    if (std::optional<CachedGrid> cached = services.gridCache.take(config)) {
      save->grid = std::make_shared<const BlockGrid>(std::move(cached->grid));
      save->mesh = std::move(cached->mesh);
      encodeAndFinish();
      return;
    }
    const std::vector<PaletteEntry> palette = paletteBlockIDs(config, catalog);
    runDetached([config, palette, &services] { return buildGrid(config, palette, services); },
                save->token)
        .then(
            [save, fail, encodeAndFinish](DetachedOutcome<BlockGrid> outcome) {
              try {
                save->grid = std::make_shared<const BlockGrid>(std::move(outcome).get());
                encodeAndFinish();
              } catch (...) {
                fail(std::current_exception());
              }
            },
            save->uiThread);
  } catch (...) {
    fail(std::current_exception());
  }
}

}  // namespace tessaria::ModelExportService
