// The STL page's live preview without its widgets: the key of the cached base grid, the identity
// of a preview run, the grid build (the STL voxelised or colour-matched at the size, then the
// modifiers), and the runs themselves. A run starts whenever the settings or the size change and
// cancels the one before; it waits 420 ms, then builds on a detached thread, reusing the one
// cached base grid when only the modifiers changed, and hands the modified grid to the preview.
// Everything but the build runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "convert/stl_page_state.hpp"
#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/run_detached.hpp"

namespace Tessaria {
class BlockCatalog;
namespace ModelExportService {
struct ConversionServices;
}
}  // namespace Tessaria

namespace Tessaria::Convert {

// "<path>|<size>|<base block>|<palette ids joined by ','>".
std::string baseGridKey(const std::filesystem::path& url, std::int64_t requestedSize,
                        const std::string& baseBlockID,
                        const std::vector<PreviewPaletteEntry>& palette);
// "<signature>|requestedSize:<size>".
std::string previewTaskID(const std::string& signature, std::int64_t requestedSize);

struct PreviewBuildResult {
  BlockGrid baseGrid;
  BlockGrid modifiedGrid;
  // The base grid was built by this run (not taken from the cache).
  bool shouldCacheBaseGrid = false;
};

// The base grid (`known`, else read from `url` and built at the size) and the modified grid.
// Throws the read errors, CorruptFileError for a file without triangles, and CancellationError.
PreviewBuildResult buildPreviewGrids(std::optional<BlockGrid> known,
                                     const std::filesystem::path& url, std::int64_t requestedSize,
                                     const ConversionOptions& options,
                                     const std::vector<PreviewPaletteEntry>& palette,
                                     ModelExportService::ConversionServices& services);

// What the page hands the panel on every update.
struct LivePreviewInputs {
  std::optional<std::filesystem::path> url;
  ConversionOptions options;
  std::int64_t requestedSize = 16;
  std::vector<PreviewPaletteEntry> palette;
  std::string signature;
};

class LivePreviewRuns {
 public:
  static constexpr std::chrono::milliseconds settleDelay{420};

  struct Setup {
    // Runs a function on the UI thread after a delay.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule;
    // Runs a function on the UI thread later; callable from any thread.
    DetachedExecutor post;
    // Both outlive the runs.
    const BlockCatalog* catalog = nullptr;
    ModelExportService::ConversionServices* services = nullptr;
    // The preview's operations: a finished grid, and an empty preview.
    std::function<void(BlockGrid)> showFixedGrid;
    std::function<void()> resetPreview;
    // The flags below changed.
    std::function<void()> changed;
  };

  explicit LivePreviewRuns(Setup setup);
  // Cancels the running build; its result is dropped.
  ~LivePreviewRuns();
  LivePreviewRuns(const LivePreviewRuns&) = delete;
  LivePreviewRuns& operator=(const LivePreviewRuns&) = delete;

  // Starts a run when the run's identity (signature and size) differs from the current one's.
  void update(LivePreviewInputs inputs);
  // The panel went away: the running run is cancelled.
  void cancel();
  void hideInteractionHint();

  bool isPreparingPreview() const { return preparing_; }
  bool showInteractionHint() const { return showHint_; }
  const std::optional<std::string>& cachedBaseGridKey() const { return cachedKey_; }
  // Base grids built from the file so far.
  std::int64_t baseGridBuilds() const;
  // Builds still running on their threads (finished or dropped ones excluded).
  std::int64_t runningBuilds() const;

 private:
  struct Shared;
  struct Run;

  void start(const std::shared_ptr<Run>& run);
  void build(const std::shared_ptr<Run>& run);
  void apply(const std::shared_ptr<Run>& run, std::optional<PreviewBuildResult> result,
             const std::string& key);
  void setPreparing(bool preparing);

  Setup setup_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Run> current_;
  bool preparing_ = false;
  bool showHint_ = true;
  std::optional<std::string> cachedKey_;
  std::optional<BlockGrid> cachedGrid_;
};

}  // namespace Tessaria::Convert
