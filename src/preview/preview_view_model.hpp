// The state behind every 3D preview: what it shows, the published scene, statistics, status line
// and flags, and the caches that make repeated builds cheap. Plain C++ owned by one thread (the
// UI thread); observers are callbacks. A size request starts a build as a job of the task runner
// under a stop token, numbered by a generation that only grows; the build makes the grid, the mesh
// and the scene, hands them back through the owner's `post` function, and only the newest
// generation's result is applied. The builds read the conversion services (which outlive the
// runner's jobs) and a catalog of their own, never the view model.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/lifetime.hpp"
#include "core/mesh_data.hpp"
#include "core/model_statistics.hpp"
#include "preview/preview_build_inputs.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_scene.hpp"
#include "preview/world_placement_scene.hpp"

namespace Tessaria {

class BlockTextureCache;
class TaskRunner;
class ModelSourceCache;
namespace ModelExportService {
struct ConversionServices;
}

// The phases of one build (kept for the world preset): the grid or world without its meshing,
// every mesh build of the preview, and the scene's materials.
struct PreviewBuildTimings {
  double gridOrWorldMilliseconds = 0;
  double meshMilliseconds = 0;
  double sceneMaterialMilliseconds = 0;
  double totalMilliseconds = 0;
  std::int64_t submeshCount = 0;
};

struct CachedSTLQuickInfo {
  std::filesystem::path url;
  SurfaceVoxelizer::QuickInfo info;
};

class PreviewPipelineViewModel {
 public:
  // Runs a function on the owning thread later (the Qt side queues it to the object's thread).
  using Post = std::function<void(std::function<void()>)>;

  static constexpr std::int64_t maximumPreviewSize = 65'536;
  // The largest base grid kept for modifier changes: the conversion's largest cell count fits.
  static constexpr std::int64_t baseGridCacheByteLimit = 134'217'728;
  // A build that kept, or replaced a preview that kept, at least this much has the allocator give
  // its free pages back.
  static constexpr std::int64_t memoryReleaseBytes = 16'777'216;

  struct Setup {
    PreviewMode mode;
    CameraPreset cameraPreset = CameraPreset::standard;
    std::optional<std::string> baseBlockID;
    // Colours and textures of blocks; outlives the view model.
    BlockTextureCache* catalog = nullptr;
    std::vector<std::string> previewPaletteBlockIDs;
    std::optional<InputSource> previewCacheInput;
    std::optional<ConversionOptions> previewCacheOptions;
    std::optional<ConversionOptions> dynamicPreviewOptions;
    std::string languageCode = "en";
    Post post;
    // The application's readers, palette searches and grid cache; required, outlives the view
    // model.
    ModelExportService::ConversionServices* services = nullptr;
    // The threads a build's conversion may use (0: all cores).
    std::size_t conversionWorkers = 0;
    // The largest base grid the view model keeps for modifier changes; a larger one is dropped
    // and a modifier change converts anew.
    std::int64_t baseGridByteLimit = baseGridCacheByteLimit;
  };

  explicit PreviewPipelineViewModel(Setup setup);
  // The runner of the setup's services, which the builds run on.
  TaskRunner& runner() const;
  // Stops the running build and returns at once; the build ends by itself and its result is
  // dropped.
  ~PreviewPipelineViewModel();
  PreviewPipelineViewModel(const PreviewPipelineViewModel&) = delete;
  PreviewPipelineViewModel& operator=(const PreviewPipelineViewModel&) = delete;

  // Asks for a preview whose longest edge is `size` blocks: above 65,536 the preview is reset
  // with the range message; below 1 counts as 1. A running build is stopped; the new one waits
  // for it.
  void setPreviewSize(std::int64_t size);
  // Stops the current build; its results are never applied.
  void cancelBuild();
  // Shows a finished mesh (a published model's preview mesh): any build is stopped and the scene
  // of the mesh published at once, with the scale environment when it is switched on. No grid,
  // no statistics.
  void showPrebuiltPreview(MeshData mesh);
  // An empty preview: build stopped, caches renewed, statistics and messages cleared. The
  // recommended size and the last committed size stay.
  void resetPreview();
  // Shows a finished grid: the mode becomes fixedGrid with it, the model-source and base-grid
  // caches start afresh, and it is meshed at `size` (the last committed size when none).
  void showFixedGrid(BlockGrid grid, std::optional<std::int64_t> size = std::nullopt);
  // The usable entries of the list with their catalog colours (ids without ":" looked up under
  // "minecraft:", states cut at "["): entries without a colour are skipped, or empty the whole
  // result in strict mode.
  std::vector<PaletteColorOption> resolvePaletteOptions(const std::vector<std::string>& blockIDs,
                                                        bool strict) const;
  // The options the fine-tune controls try; they win over the screen's options.
  void setDynamicPreviewOptions(std::optional<ConversionOptions> options);

  // Called on the owning thread after every change of the published state.
  void addObserver(std::function<void()> observer);

  // Changes the placement, the world-area nodes or the world chunks of the published scene (the
  // world placement screen's operations); observers hear of it when the scene changed. Every
  // finished build rebuilds the placement, refits the scale environment and reattaches the
  // world-area nodes in its new scene.
  void changeWorldScene(const std::function<void(WorldPlacementScene&)>& change);
  // Shows the world scene of the area (see WorldPlacementScene::showDirectWorldScene). The
  // running build is cancelled first: it would otherwise replace the world with its model.
  // Building the base scene anew resets the preview as a new model would.
  void showDirectWorldScene(const AABBInt& area, const std::optional<AABBInt>& focus, bool rebuild,
                            const std::set<ChunkKey>& keptChunks);
  const WorldPlacementScene& worldScene() const noexcept { return world_; }
  // Shows or hides the scale environment under the model. While the shared environment is still
  // being built nothing shows; it is placed once it is ready.
  void setScaleEnvironmentEnabled(bool enabled);
  bool isScaleEnvironmentEnabled() const noexcept { return world_.scaleEnvironmentEnabled(); }

  // Published state.
  const RenderScene& scene() const noexcept { return world_.scene(); }
  std::int32_t modelNode() const noexcept { return world_.modelNode(); }
  // Grows with every change of the scene: a new build's scene or a change of the world scene.
  std::uint64_t sceneRevision() const noexcept { return sceneRevision_ + world_.revision(); }
  const std::string& statsText() const noexcept { return statsText_; }
  const std::optional<ModelStatistics>& stats() const noexcept { return stats_; }
  const std::optional<std::int64_t>& recommendedInitialSize() const noexcept {
    return recommendedInitialSize_;
  }
  bool isBuildingPreview() const noexcept { return isBuildingPreview_; }
  bool hasBlockingPreviewError() const noexcept { return hasBlockingPreviewError_; }
  const std::optional<PreviewBuildTimings>& lastBuildTimings() const noexcept {
    return lastBuildTimings_;
  }

  const PreviewMode& mode() const noexcept { return setup_.mode; }
  std::int64_t lastCommittedPreviewSize() const noexcept { return lastCommittedPreviewSize_; }
  const std::optional<ModelStatistics>& lastFinalPreviewStats() const noexcept {
    return lastFinalPreviewStats_;
  }
  std::int64_t buildGeneration() const noexcept { return buildGeneration_; }
  // The mesh of the last applied build (empty before one).
  const MeshData& lastMesh() const noexcept;
  // Loads of model files by the current source cache (cache misses).
  std::int64_t modelImports() const;
  // The bytes of the results the view model keeps between builds: the last mesh (which the scene
  // and the save's grid cache share) and the kept base grid, each once. The parsed model of the
  // source cache is not counted.
  std::int64_t keptBytes() const;

  struct Request;
  struct Outcome;

 private:
  struct Task {
    std::stop_source stop;
    std::shared_future<void> done;
  };

  // A wait for the shared scale environment on behalf of this view model; the placement it posts
  // finds it by number, or finds it stopped.
  struct EnvironmentWait {
    std::uint64_t number = 0;
  };

  void publish();
  void apply(const Request& request, Outcome outcome);
  // Clears the preview and shows `text` in place of the statistics, blocking the save.
  void showBlockingPreviewError(std::string text);
  // The request of a build at `size`; none when the file's voxels have no palette to take.
  std::optional<Request> buildRequest(std::int64_t size);
  // Runs a build on the runner once `previous` has ended; its outcome is posted back.
  void startBuild(Request request, std::shared_future<void> previous);
  // Has the allocator give its free pages back on the runner when `bytes` (of a preview that went
  // or was built) are at least memoryReleaseBytes.
  void releaseFreeMemoryAfter(std::int64_t bytes);
  // Places the scale environment once the shared one is ready, when it is switched on.
  void placeScaleEnvironmentWhenReady();
  // Stops the wait for the environment; a placement it already posted is dropped.
  void stopEnvironmentWait();

  Setup setup_;
  Lifetime lifetime_;
  std::vector<std::function<void()>> observers_;

  // The published scene with its placement, world-area and world chunk nodes.
  WorldPlacementScene world_;
  std::uint64_t sceneRevision_ = 0;
  std::optional<EnvironmentWait> environmentWait_;
  std::uint64_t environmentWaits_ = 0;
  std::string statsText_;
  std::optional<ModelStatistics> stats_;
  std::optional<std::int64_t> recommendedInitialSize_;
  bool isBuildingPreview_ = false;
  bool hasBlockingPreviewError_ = false;
  std::optional<PreviewBuildTimings> lastBuildTimings_;

  // The last base grid before modifiers, so that a change of modifiers alone converts nothing;
  // one grid of at most baseGridCacheByteLimit.
  std::optional<std::pair<std::string, std::shared_ptr<const BlockGrid>>> modifierBaseGridCache_;
  std::shared_ptr<ModelSourceCache> modelSourceCache_;
  std::optional<CachedSTLQuickInfo> stlQuickInfoCache_;
  std::optional<Task> buildTask_;
  // The builds' own texture caches (they fill as scenes are made); one build at a time uses them,
  // as each waits for the one before.
  std::shared_ptr<BlockTextureCache> buildCatalog_;
  std::int64_t buildGeneration_ = 0;
  std::int64_t lastCommittedPreviewSize_ = 64;
  std::optional<ModelStatistics> lastFinalPreviewStats_;
  // Shared with the grid cache's entry.
  std::shared_ptr<const MeshData> lastMesh_;
};

}  // namespace Tessaria
