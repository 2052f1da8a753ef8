#include "preview/preview_view_model.hpp"

#include <chrono>
#include <algorithm>
#include <atomic>
#include <future>
#include <unordered_map>

#include "catalog/block_texture_cache.hpp"
#include "conversion/color_cells.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_modifiers.hpp"
#include "core/conversion_workers.hpp"
#include "conversion/grid_cache.hpp"
#include "conversion/model_source_cache.hpp"
#include "conversion/palette_grid.hpp"
#include "core/task_runner.hpp"
#include "java/orientation.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/heap_memory.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/scale_environment.hpp"

namespace Tessaria {

namespace {

using Clock = std::chrono::steady_clock;
using Kind = PreviewModeKind;
using Format = ModelSourceCache::Format;
using ModelExportService::GridCacheKey;
using ModelExportService::PaletteEntry;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

Format cacheFormat(InputSource::Kind kind) {
  using Source = InputSource::Kind;
  switch (kind) {
    case Source::stl: return Format::stl;
    case Source::glb: return Format::glb;
    case Source::gltf: return Format::gltf;
    case Source::usd: return Format::usd;
    case Source::sceneFile: return Format::sceneFile;
    case Source::ply: return Format::ply;
    case Source::off: return Format::off;
    case Source::amf: return Format::amf;
    case Source::x3d: return Format::x3d;
    case Source::threeMF: return Format::threeMF;
    case Source::obj: return Format::obj;
    case Source::fbx:
    case Source::mcfunction: break;
  }
  return Format::fbx;
}

}  // namespace

// The owner's liveness, shared with the builds: a posted result finds the view model through it
// on the owning thread, or finds it gone.
// Everything a build takes from the view model at request time.
struct PreviewPipelineViewModel::Request {
  std::int64_t generation = 0;
  PreviewMode mode;
  std::int64_t size = 1;
  std::vector<PaletteColorOption> paletteOptions;
  std::optional<ConversionOptions> options;
  std::optional<std::string> baseBlock;
  std::shared_ptr<const BlockGrid> cachedBaseGrid;
  std::optional<CachedSTLQuickInfo> stlQuickInfo;
  std::shared_ptr<ModelSourceCache> sourceCache;
  std::optional<std::string> baseGridKey;
  bool recommendationPresent = false;
  CameraPreset cameraPreset = CameraPreset::standard;
  std::optional<InputSource> cacheInput;
  std::string languageCode;
  ModelExportService::ConversionServices* services = nullptr;
  std::shared_ptr<BlockTextureCache> catalog;
  // The key the build's grid is left under for the save, made before the model is read so that a
  // file changed during the build misses.
  std::optional<GridCacheKey> gridCacheKey;
  std::size_t conversionWorkers = 0;
  std::int64_t baseGridByteLimit = 0;
};

// What a build hands back to the owner.
struct PreviewPipelineViewModel::Outcome {
  std::optional<std::string> message;
  std::optional<BlockGrid> grid;
  // In place of `grid` when the shown grid is the kept base grid.
  std::shared_ptr<const BlockGrid> sharedGrid;
  // Made while building; shared once finished.
  MeshData mesh;
  std::shared_ptr<const MeshData> sharedMesh;
  std::optional<std::pair<std::string, std::shared_ptr<const BlockGrid>>> baseGrid;
  std::optional<CachedSTLQuickInfo> stlQuickInfo;
  std::optional<std::int64_t> recommendation;
  ModelStatistics stats;
  std::string statusText;
  std::optional<PreviewBuildTimings> timings;
  std::optional<GridCacheKey> gridCacheKey;
  std::optional<PreviewScene> scene;
  Clock::time_point start;
};

namespace {

using Request = PreviewPipelineViewModel::Request;
using Outcome = PreviewPipelineViewModel::Outcome;

std::vector<PaletteEntry> paletteEntries(const std::vector<PaletteColorOption>& options) {
  std::vector<PaletteEntry> palette;
  palette.reserve(options.size());
  for (const auto& option : options) {
    palette.push_back({withDefaultNamespace(option.blockID),
                       {option.rgba[0], option.rgba[1], option.rgba[2], option.rgba[3]}});
  }
  return palette;
}

ConversionOptions effectiveOptions(const Request& request) {
  if (request.options) return *request.options;
  ConversionOptions options;
  options.baseBlockID = request.baseBlock.value_or("minecraft:stone");
  for (const auto& option : request.paletteOptions) options.paletteBlockIDs.push_back(option.blockID);
  return options;
}

// The converted grid of a model file before modifiers, through the build's source cache.
BlockGrid convertModel(const Request& request, const ConversionOptions& options,
                       ConversionRasterBudget& budget, Outcome& outcome) {
  const InputSource::Kind source = *fileVoxelFormat(request.mode.kind);
  const Format format = cacheFormat(source);
  const std::filesystem::path& url = request.mode.url;
  ModelSourceCache& cache = *request.sourceCache;
  const std::vector<PaletteEntry> palette = paletteEntries(request.paletteOptions);
  ExactPaletteColorSearch::Cache& searches = request.services->paletteSearches;
  ModelExportService::ConversionMemory& memory = request.services->memory;
  switch (source) {
    case InputSource::Kind::stl: {
      const auto soup =
          cache.cachedTriangleSoup(url, format, &ModelSourceCache::loadSTLTriangleSoup);
      const auto info = SurfaceVoxelizer::quickInfo(soup->positions, soup->indices);
      outcome.stlQuickInfo = CachedSTLQuickInfo{url, info};
      return ModelExportService::previewSTLGrid(*soup, request.size,
                                                withDefaultNamespace(options.baseBlockID), palette,
                                                searches, info, &budget, &memory);
    }
    case InputSource::Kind::glb:
    case InputSource::Kind::gltf:
      return ModelExportService::assemblePreviewGrid(
          cache.sampledCells(url, format, request.size, &budget, &memory), palette, searches,
          &budget);
    default: break;
  }
  using Soups = std::vector<TriangleSoup>;
  const auto soups = cache.cachedModel<TriangleSoup>(
      url, format, std::function<Soups(const std::filesystem::path&)>(
                       [&cache, format](const auto& path) {
                         return cache.loadPrimitiveSoups(path, format);
                       }));
  if (!ModelExportService::hasUsableTriangle(*soups)) {
    throw ModelExportService::CorruptFileError();
  }
  return ModelExportService::colorGrid(*soups, request.size, palette, searches, &budget, &memory);
}

// Whether the modifiers would hand the grid back as it is: none of the user's modifiers is set,
// no state takes part in orientation (which completes only doors, stairs, fences and their kin)
// and the bounds are the box of the cells, as orientation leaves them. Conservative: a modifier
// that is set but would change nothing still counts as a change.
bool modifiersKeepGrid(const BlockGrid& grid, const ConversionOptions& options) {
  if (options.heightLayers || options.randomDiscoloration || options.roofBlockID ||
      !options.overlayBlockIDs.empty() || grid.mayHaveLooseBounds) {
    return false;
  }
  if (grid.blocks.empty()) return true;
  const std::size_t slots = grid.blocks.capacity();
  const std::size_t chunkCount = std::clamp<std::size_t>(slots / 65536, 1, 64);
  std::atomic<bool> oriented{false};
  std::vector<AABBInt> boxes(chunkCount);
  forEachConversionChunk(chunkCount, [&](std::size_t chunk) {
    std::unordered_map<BlockID, bool> plain;
    AABBInt& box = boxes[chunk];
    grid.blocks.forEachInSlots(
        slots * chunk / chunkCount, slots * (chunk + 1) / chunkCount,
        [&](const V3i& cell, const BlockID& id) {
          box.include(cell);
          auto [entry, inserted] = plain.try_emplace(id, true);
          if (inserted) {
            entry->second = BlockStateAutoOrienter::classifyOrientationKind(id.raw()) ==
                            BlockStateAutoOrienter::OrientationKind::plain;
            if (!entry->second) oriented.store(true, std::memory_order_relaxed);
          }
        });
  });
  AABBInt cells;
  for (const AABBInt& box : boxes) {
    if (!box.isEmpty()) {
      cells.include(box.min);
      cells.include(box.max);
    }
  }
  return !oriented.load() && cells.min == grid.bounds.min && cells.max == grid.bounds.max;
}

std::string voxelFailureText(const Request& request, const std::exception& failure) {
  const auto* error = dynamic_cast<const Error*>(&failure);
  if (request.mode.kind == Kind::stlVoxels) {
    if (dynamic_cast<const ConversionRasterBudget::Exceeded*>(&failure) != nullptr) {
      return localizedString("convert.rasterLimit", {}, request.languageCode);
    }
    if (dynamic_cast<const ModelExportService::CorruptFileError*>(&failure) != nullptr) {
      return localizedString("convert.stlNoTriangles", {}, request.languageCode);
    }
    return localizedString("convert.importError", {}, request.languageCode);
  }
  if (error != nullptr) return localizedText(*error, request.languageCode);
  return localizedString("convert.importError", {}, request.languageCode);
}

// The preview surface of an STL file at a size, and its quick information.
std::pair<MeshData, CachedSTLQuickInfo> readSTLPreviewSurfaceOf(const std::filesystem::path& url,
                                                                float size) {
  const std::string bytes = readFileBytes(url, ModelExportService::maximumModelFileBytes);
  std::optional<MeshData> mesh = readBinarySTLPreviewMesh(bytes);
  if (!mesh) mesh = readASCIISTLPreviewMesh(bytes);
  CachedSTLQuickInfo info{url, {}};
  const MeshBounds bounds = computeMeshBounds(mesh->positions);
  if (!mesh->positions.empty()) {
    info.info.min = bounds.min;
    info.info.max = bounds.max;
  }
  info.info.triangles = static_cast<std::int64_t>(mesh->positions.size() / 3);
  return {fitSTLPreviewMesh(std::move(*mesh), size, bounds.min, bounds.max), info};
}

// What the grid phase of a build leaves for the mesh phase and the statistics.
struct BuildProgress {
  ConversionRasterBudget budget;
  std::int64_t blockCount = 0;
  AABBInt bounds;
  bool hasNumbers = false;
  bool hasMesh = false;
  std::optional<BlockWorld> world;
  // The time the grid phase spent meshing, counted as the mesh phase's.
  double meshMilliseconds = 0;

  // The preview mesh that `make` builds, its time counted as meshing.
  template <class Make>
  PreviewMeshResult timedMesh(Make&& make) {
    const Clock::time_point start = Clock::now();
    PreviewMeshResult result = make();
    meshMilliseconds += millisecondsBetween(start, Clock::now());
    return result;
  }

  // Takes a preview's mesh and numbers into the outcome; gives back its grid.
  BlockGrid takePreview(PreviewMeshResult result, Outcome& outcome) {
    outcome.mesh = std::move(result.mesh);
    blockCount = result.blockCount;
    bounds = result.bounds;
    hasNumbers = true;
    hasMesh = true;
    return std::move(result.grid);
  }
};

// The grid of a model file (kept or converted) with the modifiers applied, and its mesh; the
// failure's text in the outcome when it fails. False when stopped.
bool buildModelGrid(const Request& request, const ConversionOptions& options,
                    BuildProgress& progress, Outcome& outcome) {
  ConversionRasterBudget& budget = progress.budget;
  try {
    std::shared_ptr<const BlockGrid> base = request.cachedBaseGrid;
    if (base) {
      if (request.mode.kind == Kind::stlVoxels && request.stlQuickInfo &&
          request.stlQuickInfo->url == request.mode.url) {
        outcome.stlQuickInfo = request.stlQuickInfo;
      }
    } else {
      base = std::make_shared<const BlockGrid>(convertModel(request, options, budget, outcome));
      if (request.baseGridKey &&
          ModelExportService::storageBytes(*base) <= request.baseGridByteLimit) {
        outcome.baseGrid.emplace(*request.baseGridKey, base);
      }
    }
    if (isCancelled()) return false;
    const auto checkLimits = [&budget](const BlockGrid& grid) {
      if (budget.exceeded || static_cast<std::int64_t>(grid.blocks.size()) >
                                 ConversionRasterBudget::defaultCellLimit) {
        throw ConversionRasterBudget::Exceeded();
      }
    };
    if (!budget.exceeded && modifiersKeepGrid(*base, options)) {
      // The grid shown is the base grid itself, shared with the kept base and the save.
      checkLimits(*base);
      progress.takePreview(progress.timedMesh([&] { return buildPreviewMeshOnly(*base, {}, 1); }),
                           outcome);
      outcome.sharedGrid = base;
    } else {
      BlockGrid grid = ModelExportService::applyModifiers(BlockGrid(*base), options, &budget);
      checkLimits(grid);
      outcome.grid = progress.takePreview(
          progress.timedMesh([&] { return buildPreviewMesh(std::move(grid), {}, 1); }), outcome);
    }
  } catch (const CancellationError&) {
    return false;
  } catch (const std::exception& failure) {
    outcome.message = voxelFailureText(request, failure);
    outcome.grid.reset();
    outcome.sharedGrid.reset();
    outcome.baseGrid.reset();
    outcome.mesh = {};
  }
  return true;
}

// The grid phase: the grid and its mesh, or the world that the mesh phase meshes. False when
// stopped.
bool runGridPhase(const Request& request, const ConversionOptions& options,
                  BuildProgress& progress, Outcome& outcome) {
  switch (request.mode.kind) {
    case Kind::minecraftFunction:
      try {
        BlockGrid grid = ModelExportService::previewFunctionGrid(request.mode.url);
        outcome.grid = progress.takePreview(
            progress.timedMesh([&] { return buildPreviewMesh(std::move(grid), {}, 1); }), outcome);
      } catch (const CancellationError&) {
        return false;
      } catch (const Error& error) {
        outcome.message = localizedText(error, request.languageCode);
      }
      break;
    case Kind::fixedGrid: {
      // The grid is shown as its owner shares it, never copied (a saved model's grid can take
      // tens of megabytes).
      std::shared_ptr<const BlockGrid> grid = request.mode.grid;
      if (!grid) grid = std::make_shared<const BlockGrid>();
      outcome.sharedGrid = grid;
      if (request.mode.mesh) {
        outcome.sharedMesh = request.mode.mesh;
        progress.blockCount = static_cast<std::int64_t>(grid->blocks.size());
        progress.bounds = grid->bounds;
        progress.hasNumbers = true;
        progress.hasMesh = true;
        break;
      }
      PreviewMeshResult result =
          progress.timedMesh([&] { return buildPreviewMeshOnly(*grid, {}, 1); });
      result.bounds = grid->bounds;
      progress.takePreview(std::move(result), outcome);
      break;
    }
    case Kind::fixedWorld: progress.world = request.mode.world; break;
    case Kind::worldProvider:
      if (request.mode.provider) progress.world = request.mode.provider(request.size);
      break;
    case Kind::syntheticPlate:
      try {
        progress.world = makeSyntheticPlateWorld(request.size, progress.budget);
      } catch (const CancellationError&) {
        return false;
      } catch (const std::exception&) {
        outcome.message = localizedString("convert.rasterLimit", {}, request.languageCode);
      }
      break;
    case Kind::stl: break;
    default: return buildModelGrid(request, options, progress, outcome);
  }
  return true;
}

// The mesh phase: the world's mesh, or an STL file's surface, when the grid phase made no mesh.
// False when stopped.
bool runMeshPhase(const Request& request, BuildProgress& progress, Outcome& outcome) {
  if (!progress.hasMesh && progress.world) {
    const BlockWorld& world = *progress.world;
    if (request.baseBlock) {
      outcome.grid =
          ModelExportService::gridFromVoxels(world, withDefaultNamespace(*request.baseBlock));
    }
    outcome.mesh = meshBlockWorld(world, true, 1);
    progress.blockCount = static_cast<std::int64_t>(world.solid.size());
    progress.bounds = world.bounds;
    progress.hasNumbers = true;
  } else if (!progress.hasMesh && request.mode.kind == Kind::stl) {
    try {
      auto [mesh, info] =
          readSTLPreviewSurfaceOf(request.mode.url, static_cast<float>(request.size));
      outcome.mesh = std::move(mesh);
      outcome.stlQuickInfo = info;
    } catch (const CancellationError&) {
      return false;
    } catch (const std::exception&) {
      outcome.mesh = {};
    }
  }
  return true;
}

// The size recommendation, the statistics and the status line.
void setStatistics(const Request& request, const BuildProgress& progress, Outcome& outcome) {
  std::optional<SurfaceVoxelizer::QuickInfo> info;
  if (outcome.stlQuickInfo) info = outcome.stlQuickInfo->info;
  const STLSizeEstimate estimate = estimateSTLSize(info, request.size, request.recommendationPresent);
  outcome.recommendation = estimate.recommendedSize;
  if (progress.hasNumbers) {
    outcome.stats = ModelStatistics::of(progress.blockCount, progress.bounds);
  } else if (estimate.extents) {
    AABBInt box;
    box.min = {0, 0, 0};
    box.max = {(*estimate.extents)[0], (*estimate.extents)[1], (*estimate.extents)[2]};
    outcome.stats = ModelStatistics::of(progress.blockCount, box);
  } else {
    outcome.stats = ModelStatistics::of(progress.blockCount, std::nullopt);
  }
  if (outcome.message) {
    outcome.statusText = *outcome.message;
  } else {
    outcome.statusText = statsSummaryLine(outcome.stats.blocks, outcome.stats.height,
                                          outcome.stats.width, outcome.stats.length,
                                          request.languageCode);
  }
}

// The scene is made here too, off the owner's thread; only the GPU upload of its buffers is left
// to the view that draws it.
void makeScene(const Request& request, Outcome& outcome) {
  std::vector<std::string> paletteIDs;
  for (const auto& option : request.paletteOptions) paletteIDs.push_back(option.blockID);
  // One mesh for the scene's vertex arrays, the grid cache and lastMesh (a fixed grid's mesh made
  // before comes shared already).
  if (!outcome.sharedMesh) {
    outcome.sharedMesh = std::make_shared<const MeshData>(std::move(outcome.mesh));
  }
  outcome.scene = makePreviewScene(outcome.sharedMesh, request.cameraPreset, request.baseBlock,
                                   request.catalog.get(), paletteIDs);
}

// The grid and mesh phases of a build; none when it was stopped.
std::optional<Outcome> runBuild(const Request& request) {
  Outcome outcome;
  outcome.start = Clock::now();
  const Clock::time_point gridStart = outcome.start;
  BuildProgress progress;
  const ConversionOptions options = effectiveOptions(request);
  outcome.gridCacheKey = request.gridCacheKey;
  if (!runGridPhase(request, options, progress, outcome)) return std::nullopt;
  const Clock::time_point gridEnd = Clock::now();
  if (isCancelled()) return std::nullopt;

  const Clock::time_point meshStart = Clock::now();
  if (!runMeshPhase(request, progress, outcome)) return std::nullopt;
  const Clock::time_point meshEnd = Clock::now();
  if (isCancelled()) return std::nullopt;

  setStatistics(request, progress, outcome);
  makeScene(request, outcome);
  if (isCancelled()) return std::nullopt;
  if (request.cameraPreset == CameraPreset::worldPreview) {
    PreviewBuildTimings timings;
    // The grid phase's meshing counts as mesh time, so that each figure is the work it names.
    timings.gridOrWorldMilliseconds =
        std::max(0.0, millisecondsBetween(gridStart, gridEnd) - progress.meshMilliseconds);
    timings.meshMilliseconds = progress.meshMilliseconds + millisecondsBetween(meshStart, meshEnd);
    timings.sceneMaterialMilliseconds = outcome.scene->milliseconds;
    timings.submeshCount = static_cast<std::int64_t>(outcome.sharedMesh->submeshes.size());
    outcome.timings = timings;
  }
  return outcome;
}

}  // namespace

TaskRunner& PreviewPipelineViewModel::runner() const { return setup_.services->runner; }

PreviewPipelineViewModel::PreviewPipelineViewModel(Setup setup)
    : setup_(std::move(setup)),
      world_(setup_.catalog),
      modelSourceCache_(std::make_shared<ModelSourceCache>(setup_.services->readers)) {
  world_.cameraPreset = setup_.cameraPreset;
  // The builds' own texture cache over the owner's catalog.
  if (setup_.catalog != nullptr)
    buildCatalog_ = std::make_shared<BlockTextureCache>(setup_.catalog->catalog());
}

PreviewPipelineViewModel::~PreviewPipelineViewModel() {
  lifetime_.end();
  if (buildTask_) buildTask_->stop.request_stop();
  stopEnvironmentWait();
  // The screen closes: what its preview left for a save goes with it, and the scene, the mesh and
  // the caches are let go here, before the allocator is asked to give their pages back.
  const std::int64_t kept = keptBytes();
  setup_.services->gridCache.releaseEntryOf(lastMesh_.get());
  world_.showEmptyScene();
  world_.placementGrid.reset();
  world_.placementMesh.reset();
  lastMesh_.reset();
  modifierBaseGridCache_.reset();
  modelSourceCache_.reset();
  releaseFreeMemoryAfter(kept);
}

void PreviewPipelineViewModel::changeWorldScene(
    const std::function<void(WorldPlacementScene&)>& change) {
  const std::uint64_t before = world_.revision();
  change(world_);
  if (world_.revision() != before) publish();
}

void PreviewPipelineViewModel::showDirectWorldScene(const AABBInt& area,
                                                    const std::optional<AABBInt>& focus,
                                                    bool rebuild,
                                                    const std::set<ChunkKey>& keptChunks) {
  cancelBuild();
  if (rebuild || world_.scene().children(RenderScene::root).empty()) resetPreview();
  changeWorldScene([&](WorldPlacementScene& world) {
    world.showDirectWorldScene(area, focus, rebuild, keptChunks);
  });
}

void PreviewPipelineViewModel::setScaleEnvironmentEnabled(bool enabled) {
  changeWorldScene(
      [enabled](WorldPlacementScene& world) { world.setScaleEnvironmentEnabled(enabled); });
  if (enabled && !readyScaleEnvironment()) placeScaleEnvironmentWhenReady();
}

void PreviewPipelineViewModel::placeScaleEnvironmentWhenReady() {
  // One wait at a time: the one under way places the environment when it comes.
  if (environmentWait_) return;
  const std::uint64_t number = ++environmentWaits_;
  environmentWait_ = EnvironmentWait{number};
  whenScaleEnvironmentReady(setup_.services->runner, [this, number, life = lifetime_.token(),
                                                      post = setup_.post] {
    post([this, life, number] {
      if (life.ended()) return;
      PreviewPipelineViewModel& owner = *this;
      // A stopped wait places nothing, nor does one into a reset scene (the next build does).
      if (!owner.environmentWait_ || owner.environmentWait_->number != number) return;
      owner.environmentWait_.reset();
      if (!owner.world_.scaleEnvironmentEnabled() || owner.modelNode() < 0) return;
      owner.world_.updateScaleEnvironment();
      ++owner.sceneRevision_;
      owner.publish();
    });
  });
}

void PreviewPipelineViewModel::stopEnvironmentWait() {
  // The placement already posted, if any, finds no wait of its number.
  environmentWait_.reset();
}

void PreviewPipelineViewModel::addObserver(std::function<void()> observer) {
  observers_.push_back(std::move(observer));
}

void PreviewPipelineViewModel::publish() {
  for (const auto& observer : observers_) observer();
}

std::int64_t PreviewPipelineViewModel::modelImports() const { return modelSourceCache_->imports(); }

std::int64_t PreviewPipelineViewModel::keptBytes() const {
  std::int64_t bytes = lastMesh_ ? ModelExportService::storageBytes(*lastMesh_) : 0;
  if (modifierBaseGridCache_ && modifierBaseGridCache_->second) {
    bytes += ModelExportService::storageBytes(*modifierBaseGridCache_->second);
  }
  return bytes;
}

void PreviewPipelineViewModel::releaseFreeMemoryAfter(std::int64_t bytes) {
  if (bytes < memoryReleaseBytes) return;
  // The arrays of a large preview and of its build are freed into the allocator's arenas of the
  // threads that made them; without a trim they stay resident until later builds reuse them.
  setup_.services->runner.submit([] { releaseFreeHeapMemory(); });
}

const MeshData& PreviewPipelineViewModel::lastMesh() const noexcept {
  static const MeshData none;
  return lastMesh_ ? *lastMesh_ : none;
}

void PreviewPipelineViewModel::setDynamicPreviewOptions(std::optional<ConversionOptions> options) {
  setup_.dynamicPreviewOptions = std::move(options);
}

std::vector<PaletteColorOption> PreviewPipelineViewModel::resolvePaletteOptions(
    const std::vector<std::string>& blockIDs, bool strict) const {
  std::vector<PaletteColorOption> options;
  if (setup_.catalog == nullptr) return options;
  for (const std::string& id : blockIDs) {
    const std::optional<std::array<float, 4>> color = setup_.catalog->catalog().averageColor(id);
    if (!color) {
      if (strict) return {};
      continue;
    }
    options.push_back({id, *color});
  }
  return options;
}

void PreviewPipelineViewModel::cancelBuild() {
  if (buildTask_) buildTask_->stop.request_stop();
  stopEnvironmentWait();
  ++buildGeneration_;
  isBuildingPreview_ = false;
  publish();
}

void PreviewPipelineViewModel::showPrebuiltPreview(MeshData mesh) {
  if (buildTask_) buildTask_->stop.request_stop();
  stopEnvironmentWait();
  ++buildGeneration_;
  // The owning thread's texture cache: the builds' own may still be in a stopped build's hands.
  PreviewScene built = makePreviewScene(mesh, setup_.cameraPreset, setup_.baseBlockID,
                                        setup_.catalog, setup_.previewPaletteBlockIDs);
  world_.showScene(std::move(built.scene), built.modelNode);
  if (world_.scaleEnvironmentEnabled() && !readyScaleEnvironment()) {
    placeScaleEnvironmentWhenReady();
  }
  ++sceneRevision_;
  isBuildingPreview_ = false;
  hasBlockingPreviewError_ = false;
  stats_.reset();
  statsText_.clear();
  lastMesh_ = std::make_shared<const MeshData>(std::move(mesh));
  publish();
}

void PreviewPipelineViewModel::resetPreview() {
  const std::int64_t replacedBytes = keptBytes();
  if (buildTask_) buildTask_->stop.request_stop();
  stopEnvironmentWait();
  ++buildGeneration_;
  modelSourceCache_ = std::make_shared<ModelSourceCache>(setup_.services->readers);
  modifierBaseGridCache_.reset();
  stlQuickInfoCache_.reset();
  hasBlockingPreviewError_ = false;
  // An empty scene without placement, world-area nodes or world chunks; the placement previews
  // built so far and the environment switch stay.
  world_.placementGrid.reset();
  world_.placementMesh.reset();
  world_.placementBaseOrigin = world_.placementOffset = V3i{0, 0, 0};
  world_.placementRotationQuarterTurns = 0;
  world_.placementUsesWorldCoordinates = false;
  world_.placementUsesSimplifiedMaterials = false;
  world_.setWorldAreaExpansionNodes({});
  world_.showEmptyScene();
  ++sceneRevision_;
  statsText_.clear();
  stats_.reset();
  lastFinalPreviewStats_.reset();
  lastBuildTimings_.reset();
  isBuildingPreview_ = false;
  lastMesh_.reset();
  publish();
  releaseFreeMemoryAfter(replacedBytes);
}

void PreviewPipelineViewModel::showFixedGrid(BlockGrid grid, std::optional<std::int64_t> size) {
  setup_.mode = PreviewMode{};
  setup_.mode.kind = Kind::fixedGrid;
  setup_.mode.grid = std::make_shared<const BlockGrid>(std::move(grid));
  modelSourceCache_ = std::make_shared<ModelSourceCache>(setup_.services->readers);
  modifierBaseGridCache_.reset();
  setPreviewSize(size.value_or(lastCommittedPreviewSize_));
}

void PreviewPipelineViewModel::setPreviewSize(std::int64_t size) {
  if (size > maximumPreviewSize) {
    showBlockingPreviewError(
        localizedString("convert.sizeRange", {maximumPreviewSize}, setup_.languageCode));
    return;
  }
  const std::int64_t clamped = std::max<std::int64_t>(size, 1);
  lastCommittedPreviewSize_ = clamped;
  std::shared_future<void> previous;
  if (buildTask_) {
    buildTask_->stop.request_stop();
    previous = buildTask_->done;
  }
  ++buildGeneration_;
  isBuildingPreview_ = true;

  std::optional<Request> request = buildRequest(clamped);
  if (!request) {
    showBlockingPreviewError(localizedString("convert.paletteRequired", {}, setup_.languageCode));
    return;
  }
  publish();
  startBuild(std::move(*request), std::move(previous));
}

void PreviewPipelineViewModel::showBlockingPreviewError(std::string text) {
  resetPreview();
  hasBlockingPreviewError_ = true;
  statsText_ = std::move(text);
  publish();
}

std::optional<PreviewPipelineViewModel::Request> PreviewPipelineViewModel::buildRequest(
    std::int64_t size) {
  Request request;
  request.generation = buildGeneration_;
  request.mode = setup_.mode;
  request.size = size;
  request.options = setup_.dynamicPreviewOptions ? setup_.dynamicPreviewOptions
                                                 : setup_.previewCacheOptions;
  const std::vector<std::string>& list =
      request.options ? request.options->paletteBlockIDs : setup_.previewPaletteBlockIDs;
  const bool fileVoxels = usesFileVoxels(setup_.mode.kind);
  request.paletteOptions = resolvePaletteOptions(list, fileVoxels);
  if (fileVoxels && request.paletteOptions.empty()) return std::nullopt;
  request.baseBlock = request.options ? std::optional(request.options->baseBlockID)
                                      : setup_.baseBlockID;
  request.baseGridKey =
      baseGridCacheKey(setup_.mode, size, request.paletteOptions, request.baseBlock);
  if (request.baseGridKey && modifierBaseGridCache_ &&
      modifierBaseGridCache_->first == *request.baseGridKey) {
    request.cachedBaseGrid = modifierBaseGridCache_->second;
  } else {
    modifierBaseGridCache_.reset();
  }
  request.stlQuickInfo = stlQuickInfoCache_;
  request.sourceCache = modelSourceCache_;
  request.recommendationPresent = recommendedInitialSize_.has_value();
  request.cameraPreset = setup_.cameraPreset;
  request.cacheInput = setup_.previewCacheInput;
  request.languageCode = setup_.languageCode;
  request.services = setup_.services;
  request.catalog = buildCatalog_;
  request.conversionWorkers = setup_.conversionWorkers;
  request.baseGridByteLimit = setup_.baseGridByteLimit;
  if (request.options && request.cacheInput) {
    request.gridCacheKey = ModelExportService::makeGridCacheKey(
        *request.cacheInput, std::max<std::int64_t>(size, 1), effectiveOptions(request));
    // The grid left for a save of another size or other options is of no use once this build
    // starts; it goes now rather than beside the grid and mesh this build makes.
    setup_.services->gridCache.keepOnly(*request.gridCacheKey);
  }
  return request;
}

void PreviewPipelineViewModel::startBuild(Request request, std::shared_future<void> previous) {
  Task task;
  auto finished = std::make_shared<std::promise<void>>();
  task.done = finished->get_future().share();
  const std::stop_token token = task.stop.get_token();
  buildTask_ = std::move(task);
  TaskRunner& runner = setup_.services->runner;
  runner.submit([request = std::move(request), previous, token, finished = std::move(finished),
                 this, life = lifetime_.token(), post = setup_.post, &runner]() mutable {
    // The next build waits for this one however it ends (the runner's jobs report no errors).
    struct Finish {
      std::shared_ptr<std::promise<void>> promise;
      ~Finish() { promise->set_value(); }
    } const finish{finished};
    // The builds run in order: a stopped predecessor ends soon.
    if (previous.valid()) previous.wait();
    if (token.stop_requested() || runner.stopToken().stop_requested()) return;
    const CancellationScope scope(token);
    const ConversionWorkerScope workers(request.conversionWorkers);
    std::optional<Outcome> outcome;
    try {
      outcome = runBuild(request);
    } catch (const CancellationError&) {
    }
    // A stopped build clears the busy flag only while it is still the newest.
    const std::int64_t generation = request.generation;
    if (!outcome) {
      post([this, life, generation] {
        if (life.ended() || buildGeneration_ != generation) return;
        isBuildingPreview_ = false;
        publish();
      });
      return;
    }
    post([this, life, request = std::move(request), outcome = std::move(*outcome)]() mutable {
      if (!life.ended()) apply(request, std::move(outcome));
    });
  });
}

void PreviewPipelineViewModel::apply(const Request& request, Outcome outcome) {
  if (buildGeneration_ != request.generation) return;
  const std::int64_t replacedBytes = keptBytes();
  PreviewScene built = std::move(*outcome.scene);
  std::shared_ptr<const MeshData> mesh = std::move(outcome.sharedMesh);
  if (outcome.timings) {
    outcome.timings->totalMilliseconds = millisecondsBetween(outcome.start, Clock::now());
  }
  if (!outcome.message && outcome.gridCacheKey && (outcome.grid || outcome.sharedGrid)) {
    // The grid is not needed here after; the mesh stays as the last mesh.
    if (!outcome.sharedGrid) {
      outcome.sharedGrid = std::make_shared<const BlockGrid>(std::move(*outcome.grid));
    }
    setup_.services->gridCache.store(*outcome.gridCacheKey, std::move(outcome.sharedGrid), mesh);
  }
  // The placement, the scale environment and the world-area nodes come back in the new scene.
  world_.showScene(std::move(built.scene), built.modelNode);
  if (world_.scaleEnvironmentEnabled() && !readyScaleEnvironment()) {
    placeScaleEnvironmentWhenReady();
  }
  ++sceneRevision_;
  isBuildingPreview_ = false;
  hasBlockingPreviewError_ = outcome.message.has_value();
  if (outcome.message) {
    stats_.reset();
  } else {
    stats_ = outcome.stats;
  }
  statsText_ = outcome.statusText;
  lastFinalPreviewStats_ = stats_;
  lastBuildTimings_ = outcome.timings;
  if (outcome.baseGrid && !outcome.message) modifierBaseGridCache_ = std::move(outcome.baseGrid);
  if (outcome.stlQuickInfo) stlQuickInfoCache_ = std::move(outcome.stlQuickInfo);
  if (outcome.recommendation && !recommendedInitialSize_) {
    recommendedInitialSize_ = outcome.recommendation;
  }
  lastMesh_ = std::move(mesh);
  publish();
  // The observers have taken the new scene: the replaced preview is gone, and so are the build's
  // own working arrays, which are about as large as what it kept.
  releaseFreeMemoryAfter(std::max(replacedBytes, keptBytes()));
}

}  // namespace Tessaria
