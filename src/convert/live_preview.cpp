/*
 * Builds the preview grids and decides which build may reach the screen. An update replaces the
 * current run and stops the old one; the new run waits on a timer, builds on a detached thread and
 * comes back through the posted `apply`. Timers and completions outlive their run's turn, so each
 * checks the stop flag, and the shared block's `owner`, before touching the runs. One base grid is
 * cached under its key, so that a change of modifiers alone skips the file.
 */
#include "convert/live_preview.hpp"

#include <atomic>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_modifiers.hpp"
#include "conversion/conversion_services.hpp"
#include "conversion/palette_grid.hpp"
#include "conversion/raster_cells.hpp"
#include "conversion/surface_voxelizer.hpp"
#include "core/block_id.hpp"

namespace Tessaria::Convert {

// Holds what shapes the base grid and leaves out modifiers such as the roof block, so a change
// confined to them still finds the cached grid. The base block goes in as written: "stone" and
// "minecraft:stone" give different keys.
std::string baseGridKey(const std::filesystem::path& url, std::int64_t requestedSize,
                        const std::string& baseBlockID,
                        const std::vector<PreviewPaletteEntry>& palette) {
  std::string key = url.string() + "|" + std::to_string(requestedSize) + "|" + baseBlockID + "|";
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (i > 0) key += ',';
    key += palette[i].blockID;
  }
  return key;
}

std::string previewTaskID(const std::string& signature, std::int64_t requestedSize) {
  return signature + "|requestedSize:" + std::to_string(requestedSize);
}

PreviewBuildResult buildPreviewGrids(std::optional<BlockGrid> known,
                                     const std::filesystem::path& url, std::int64_t requestedSize,
                                     const ConversionOptions& options,
                                     const std::vector<PreviewPaletteEntry>& palette,
                                     ModelExportService::ConversionServices& services) {
  PreviewBuildResult result;
  // The preview keeps to the conversion's raster budget, so that no size makes it allocate
  // without bound.
  ConversionRasterBudget budget;
  if (known) {
    result.baseGrid = std::move(*known);
  } else {
    // Reads within the model file limit and throws CorruptFileError without triangles.
    const SurfaceVoxelizer::TriangleSoup soup = ModelExportService::loadSTLTriangleSoup(url);
    std::vector<ModelExportService::PaletteEntry> entries;
    entries.reserve(palette.size());
    for (const PreviewPaletteEntry& entry : palette) entries.push_back({entry.blockID, entry.rgba});
    result.baseGrid = ModelExportService::previewSTLGrid(
        soup, requestedSize, withDefaultNamespace(options.baseBlockID), entries,
        services.paletteSearches, SurfaceVoxelizer::quickInfo(soup.positions, soup.indices),
        &budget, &services.memory);
    result.shouldCacheBaseGrid = true;
  }
  // A run stopped during the base build ends here instead of going on to the modifiers.
  checkCancellation();
  // The modifiers write to a separate grid, so `baseGrid` stays unmodified and can be cached for
  // the next set of options.
  result.modifiedGrid = ModelExportService::applyModifiers(result.baseGrid, options, &budget);
  return result;
}

// What the builds share with the runs beyond the runs' own lifetime.
struct LivePreviewRuns::Shared {
  // Set to null by the destructor. Whoever still holds the block must test it first; it is read
  // and written on the UI thread, hence no atomic.
  LivePreviewRuns* owner = nullptr;
  // Atomic because the build thread raises it while the UI thread may read it.
  std::atomic<std::int64_t> baseGridBuilds = 0;
  std::atomic<std::int64_t> running = 0;
};

// Timer and completion hold the run by shared pointer, so its inputs and stop source remain valid
// after a newer run has taken its place.
struct LivePreviewRuns::Run {
  LivePreviewInputs inputs;
  std::string id;
  std::stop_source stop;
  bool building = false;
};

LivePreviewRuns::LivePreviewRuns(Setup setup)
    : setup_(std::move(setup)), shared_(std::make_shared<Shared>()) {
  shared_->owner = this;
}

LivePreviewRuns::~LivePreviewRuns() {
  // Cleared first, so that a timer or completion arriving later finds no owner and returns.
  shared_->owner = nullptr;
  cancel();
}

std::int64_t LivePreviewRuns::baseGridBuilds() const { return shared_->baseGridBuilds; }
std::int64_t LivePreviewRuns::runningBuilds() const { return shared_->running; }

void LivePreviewRuns::update(LivePreviewInputs inputs) {
  // The id is made before `inputs` is moved into the run.
  std::string id = previewTaskID(inputs.signature, inputs.requestedSize);
  if (current_ && current_->id == id) return;
  if (current_) current_->stop.request_stop();
  auto run = std::make_shared<Run>();
  run->inputs = std::move(inputs);
  run->id = std::move(id);
  current_ = run;
  start(run);
}

void LivePreviewRuns::cancel() {
  if (current_) current_->stop.request_stop();
}

void LivePreviewRuns::hideInteractionHint() {
  if (!showHint_) return;
  showHint_ = false;
  if (setup_.changed) setup_.changed();
}

void LivePreviewRuns::setPreparing(bool preparing) {
  preparing_ = preparing;
  if (setup_.changed) setup_.changed();
}

// Takes one of three ways: without a file it shows an empty grid at once, with an unusable palette
// it resets the preview and drops the cache, and otherwise it arms the settle timer. The first two
// never reach `build`.
void LivePreviewRuns::start(const std::shared_ptr<Run>& run) {
  showHint_ = true;
  const LivePreviewInputs& inputs = run->inputs;
  if (!inputs.url) {
    setPreparing(false);
    setup_.showFixedGrid(BlockGrid{});
    return;
  }
  const bool usable =
      !inputs.palette.empty() &&
      setup_.catalog->allHaveAverageColor(std::span<const std::string>(inputs.options.paletteBlockIDs));
  if (!usable) {
    cachedKey_.reset();
    cachedGrid_.reset();
    setPreparing(false);
    setup_.resetPreview();
    return;
  }
  if (setup_.changed) setup_.changed();
  // The weak pointer keeps a waiting timer from holding the shared block alive. Timers are not
  // withdrawn: one whose run was replaced still fires, sees the stop request and does nothing.
  setup_.schedule(settleDelay, [weak = std::weak_ptr<Shared>(shared_), run] {
    const auto shared = weak.lock();
    if (!shared || shared->owner == nullptr || run->stop.stop_requested()) return;
    shared->owner->build(run);
  });
}

void LivePreviewRuns::build(const std::shared_ptr<Run>& run) {
  run->building = true;
  setPreparing(true);
  const LivePreviewInputs& inputs = run->inputs;
  std::string key =
      baseGridKey(*inputs.url, inputs.requestedSize, inputs.options.baseBlockID, inputs.palette);
  std::optional<BlockGrid> known;
  // An empty `cachedKey_` equals no key. The grid is copied, not moved, because later runs may
  // need it again.
  if (cachedKey_ == key) known = cachedGrid_;
  ++shared_->running;
  // The work owns copies of all its inputs and never touches `this`, as the runs may be destroyed
  // while it is on its thread. The services are held by plain pointer and must outlive it.
  auto work = [known = std::move(known), url = *inputs.url, size = inputs.requestedSize,
               options = inputs.options, palette = inputs.palette,
               services = setup_.services, shared = shared_]() mutable {
    // Read before `known` is moved away. The counter rises only after the build returns, so one
    // that throws is not counted.
    const bool fresh = !known.has_value();
    PreviewBuildResult result =
        buildPreviewGrids(std::move(known), url, size, options, palette, *services);
    if (fresh) ++shared->baseGridBuilds;
    return result;
  };
  // If the start itself throws the cancellation, no completion will come, so the count is lowered
  // and the run closed here. Without a result, `apply` makes no use of the key.
  try {
    runDetached(setup_.services->runner, std::move(work), run->stop.get_token())
        .then(
            [shared = shared_, run,
             key = std::move(key)](DetachedOutcome<PreviewBuildResult> outcome) mutable {
              // Lowered before any early return, so the count reaches zero even when the owner is
              // gone.
              --shared->running;
              std::optional<PreviewBuildResult> result;
              try {
                result = std::move(outcome).get();
              } catch (...) {
                // A failed or cancelled build counts as no result.
              }
              if (shared->owner == nullptr) return;
              shared->owner->apply(run, std::move(result), key);
            },
            setup_.post);
  } catch (const CancellationError&) {
    --shared_->running;
    apply(run, std::nullopt, key);
  }
}

void LivePreviewRuns::apply(const std::shared_ptr<Run>& run,
                            std::optional<PreviewBuildResult> result, const std::string& key) {
  // Cleared before the test below: after `cancel()` this run is still `current_`, and a flag left
  // set would keep the panel busy for good.
  run->building = false;
  if (run->stop.stop_requested()) {
    // A newer run that is building keeps the busy state.
    if (!current_ || !current_->building) setPreparing(false);
    return;
  }
  if (result && result->shouldCacheBaseGrid) {
    cachedKey_ = key;
    cachedGrid_ = result->baseGrid;
  }
  setPreparing(false);
  // No result shows an empty grid and leaves the cache alone, so a broken file does not cost the
  // last good base grid.
  setup_.showFixedGrid(result ? std::move(result->modifiedGrid) : BlockGrid{});
}

}  // namespace Tessaria::Convert
