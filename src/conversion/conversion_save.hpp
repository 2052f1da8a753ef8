// The save of a conversion: the preview's grid from the grid cache (or a conversion in a detached
// task), the encoded block archive with its placement commands, the preview image drawn off the
// UI thread (a placeholder where no picture can be drawn), the names the archive is saved under
// and the statistics the library shows.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "conversion/conversion_services.hpp"
#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/mesh_data.hpp"
#include "core/run_detached.hpp"
#include "export/block_archive.hpp"

namespace Tessaria {
class BlockCatalog;
}

namespace Tessaria::ModelExportService {

// The slug of the input file's stem.
std::string exportBaseName(const ConversionConfig& config);
// The display file name, trimmed, when it holds anything; else the input file's name.
std::string sourceFilename(const ConversionConfig& config);

struct EncodedBlockArchive {
  std::string data;
  BlockArchiveCodec::Metadata metadata;
};
// The placement commands (checking cancellation between steps) and the archive; throws
// CancellationError or the encoder's errors.
EncodedBlockArchive encodeBlockArchive(const BlockGrid& grid,
                                       const BlockArchiveCodec::Metadata& metadata);

// The still image of a saved conversion. Called from the task runner's threads, one call per
// save at a time; the catalog is read only.
class PreviewImageRenderer {
 public:
  virtual ~PreviewImageRenderer() = default;
  // Image bytes of the grid (with the preview's mesh when there is one); none for an empty grid
  // or a size of 0 or less. Throws Error ("error.render.context") when this machine can draw no
  // picture: the save goes on with the placeholder cover. Its other errors end the save.
  virtual std::optional<std::string> render(const BlockGrid& grid, const MeshData* mesh,
                                            const BlockCatalog& catalog,
                                            std::int64_t size) = 0;
};

// The cover JPEG of a record whose picture could not be drawn: a pale block on the preview
// background, flat enough for the library's contrast check to draw it again later.
const std::string& placeholderCoverImage();

struct DrawnCover {
  std::optional<std::string> data;
  // The placeholder stands in for a picture that could not be drawn.
  bool placeholder = false;
};
// The renderer's cover, or the placeholder when it can draw no picture; none (and no
// placeholder) for an empty grid or a size below 1.
DrawnCover drawCover(PreviewImageRenderer& renderer, const BlockGrid& grid, const MeshData* mesh,
                     const BlockCatalog& catalog, std::int64_t size);

struct SavedBlockArchive {
  std::string blockArchiveFilename;
  std::string blockArchiveData;
  std::optional<std::string> previewImageData;
  // The image is the placeholder: the record's cover is to be drawn again.
  bool previewImageIsPlaceholder = false;
  std::int64_t totalBlocks = 0;
  std::int64_t blockHeight = 0;
  std::int64_t blockWidthCross = 0;
  std::int64_t blockLength = 0;
  std::int64_t totalCommands = 0;
  std::int64_t usedFillCommands = 0;
  std::int64_t usedSetblockCommands = 0;
  // The grid the archive holds, and the preview's mesh of it when the save took it from the grid
  // cache: the saved model's detail shows them without reading the archive again.
  std::shared_ptr<const BlockGrid> grid;
  std::shared_ptr<const MeshData> mesh;
};

// How a save ended: its result or its error.
using SaveOutcome = std::variant<SavedBlockArchive, std::exception_ptr>;

// Saves a conversion; called on the UI thread, which `uiThread` runs functions on. Takes the
// preview's grid from the services' grid cache (consuming it) or converts in a detached task,
// encodes and draws the preview image side by side in two more and hands the outcome (with the
// grid and the mesh it was drawn from) to `completion` on the UI thread. Errors of any step
// (cancellation of the caller's token included) end the save. The catalog (its data only: the
// cover draws with caches of its own) and the services must outlive the save.
void exportBlockArchive(const ConversionConfig& config, const BlockCatalog& catalog,
                        PreviewImageRenderer& renderer, DetachedExecutor uiThread,
                        std::function<void(SaveOutcome)> completion, ConversionServices& services);

}  // namespace Tessaria::ModelExportService
