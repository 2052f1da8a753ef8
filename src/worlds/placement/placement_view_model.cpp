#include "worlds/placement/placement_view_model.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <exception>
#include <stdexcept>
#include <utility>

#include "localization/localizer.hpp"
#include "meshing/shapes/block_map_mesh.hpp"
#include "platform/cancellation.hpp"
#include "platform/image.hpp"
#include "preview/placement_nodes.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/placement/grid_transforms.hpp"
#include "worlds/placement/preview_markers.hpp"
#include "worlds/preview/direct_chunk_mesh.hpp"
#include "worlds/preview/direct_world_queries.hpp"
#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria {
namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The world write's services: the view model's, with the program's Java store behind the edits
// where none is given (without a store an edit fails: there is no process-wide store to fall back
// on).
PlacementWorldWrite::Services worldWriteServices(const PlacementViewModel::Services& services,
                                                 std::string undoModelTitle) {
  PlacementWorldWrite::Services write{.post = services.post,
                                      .runner = services.runner,
                                      .languageCode = services.languageCode,
                                      .javaApplyCarve = services.javaApplyCarve,
                                      .javaApplyPlacement = services.javaApplyPlacement,
                                      .javaReadBlocks = services.javaReadBlocks,
                                      .bedrockStore = services.bedrockStore,
                                      .undoModelTitle = std::move(undoModelTitle),
                                      .undoCover = services.undoCover};
  MinecraftJavaWorldStore* const java = services.javaStore;
  const auto javaStore = [java]() -> MinecraftJavaWorldStore& {
    if (java == nullptr) throw std::logic_error("placement: no Java world store");
    return *java;
  };
  if (!write.javaApplyCarve) {
    write.javaApplyCarve = [javaStore](const JavaEditChanges& changes, const MinecraftWorldDescriptor& world,
                                       const std::string& dimension, const CellMap<BlockID>& carve,
                                       const WorldUndoModel& model, const CellSet& cells, bool copy) {
      return javaStore().applyEdit({.changes = changes,
                                    .world = world,
                                    .dimensionID = dimension,
                                    .carve = carve,
                                    .model = model,
                                    .modelCells = cells,
                                    .makeCopy = copy});
    };
  }
  if (!write.javaApplyPlacement) {
    write.javaApplyPlacement = [javaStore](const MinecraftWorldDescriptor& world, const BlockGrid& grid,
                                           const MinecraftPlayerSnapshot& player, const WorldUndoModel& model,
                                           const CellSet& cells, bool copy) {
      return javaStore().applyOffsetEdit(world, grid, player, model, cells, copy);
    };
  }
  if (!write.javaReadBlocks) {
    write.javaReadBlocks = [javaStore](const MinecraftWorldDescriptor& world, const MinecraftPlayerSnapshot& player,
                                       const std::vector<V3i>& cells) {
      return javaStore().readBlocks(world, player, cells);
    };
  }
  return write;
}

// The world list's services: the view model's, with the program's stores behind the scan where
// none is given.
PlacementWorldList::Services worldListServices(const PlacementViewModel::Services& services) {
  PlacementWorldList::Services list{.post = services.post,
                                    .runner = services.runner,
                                    .languageCode = services.languageCode,
                                    .defaults = services.defaults,
                                    .javaSearchedRoots = services.javaSearchedRoots,
                                    .discoverJavaWorlds = services.discoverJavaWorlds,
                                    .scanBedrockWorlds = services.scanBedrockWorlds};
  MinecraftJavaWorldStore* const java = services.javaStore;
  if (!list.javaSearchedRoots) {
    list.javaSearchedRoots = [java] {
      return java != nullptr ? java->searchedRootPaths() : std::vector<std::string>{};
    };
  }
  if (!list.discoverJavaWorlds) {
    list.discoverJavaWorlds = [java] {
      return java != nullptr ? java->discoverWorlds() : std::vector<MinecraftWorldDescriptor>{};
    };
  }
  if (!list.scanBedrockWorlds) {
    list.scanBedrockWorlds = [defaults = services.defaults]() -> std::optional<std::vector<MinecraftWorldDescriptor>> {
      if (defaults == nullptr) return std::nullopt;
      std::optional<MinecraftBedrockWorldFolderProbe::Result> found = MinecraftBedrockWorldFolderProbe::scan(*defaults);
      if (!found) return std::nullopt;
      return std::move(found->worlds);
    };
  }
  return list;
}

}  // namespace

PlacementViewModel::PlacementViewModel(BlockGrid model, std::string undoModelTitle, Services services)
    : services_(std::move(services)),
      loader_(std::make_shared<MinecraftDirectWorldLoader>()),
      worldList_(worldListServices(services_)),
      worldWrite_(worldWriteServices(services_, std::move(undoModelTitle))),
      sourceModelGrid_(std::move(model)),
      modelGrid_(sourceModelGrid_),
      scene_(services_.catalog) {
  if (!services_.readJavaContext) services_.readJavaContext = readJavaPreviewContext;
  if (!services_.loadTerrain) {
    services_.loadTerrain = [loader = loader_](const MinecraftDirectPreviewContext& context) {
      return loader->load(context);
    };
  }
  if (!services_.convertModel) {
    services_.convertModel = [](const BlockGrid& grid, const ModelTarget& target) {
      using MinecraftModelTransfer::WorldEdition;
      const WorldEdition edition = target.edition == MinecraftWorldDescriptor::Edition::bedrock ? WorldEdition::bedrock
                                                                                               : WorldEdition::java;
      return MinecraftModelTransfer::worldBlocks(grid, edition, target.bedrockVersion.value_or(0), !target.bedrockVersion,
                         [] { checkCancellation(); });
    };
  }
  modelMinimumRadius_ = Tessaria::modelMinimumPreviewRadius(modelGrid_.blocks.empty() ? AABBInt{} : modelGrid_.bounds);
  currentPreviewRadius_ = initialPreviewRadius(modelMinimumRadius_);
}

PlacementViewModel::~PlacementViewModel() {
  lifetime_.end();
  stop();
}

void PlacementViewModel::after(std::chrono::nanoseconds delay, const Task& task, std::function<void()> then) {
  services_.schedule(delay, [alive = lifetime_.token(), task, then = std::move(then)] {
    if (alive.ended() || task->stop_requested()) return;
    then();
  });
}

template <class Work, class Then>
void PlacementViewModel::detached(const Task& task, Work work, Then then) {
  using Result = std::invoke_result_t<Work&>;
  if (task->stop_requested()) return;
  runDetached(*services_.runner, std::move(work), task->get_token())
      .then(
          [task, then = std::move(then)](DetachedOutcome<Result> outcome) mutable {
            if (task->stop_requested()) return;
            then(std::move(outcome));
          },
          services_.post, lifetime_.token());
}

MinecraftBedrockWorldStore* PlacementViewModel::bedrockStore() const noexcept { return services_.bedrockStore; }

std::optional<std::string> PlacementViewModel::bedrockCopyWorldID() const {
  if (!bedrockCopy_) return std::nullopt;
  return bedrockCopy_->world.id;
}

std::vector<MinecraftWorldChunkKey> PlacementViewModel::damagedChunks() const {
  std::vector<MinecraftWorldChunkKey> chunks;
  if (!snapshot_) return chunks;
  chunks.assign(snapshot_->damagedWorldChunks.begin(), snapshot_->damagedWorldChunks.end());
  std::sort(chunks.begin(), chunks.end(), [](const MinecraftWorldChunkKey& a, const MinecraftWorldChunkKey& b) {
    return a.z != b.z ? a.z < b.z : a.x < b.x;
  });
  return chunks;
}

bool PlacementViewModel::isBedrockSnapshot() const noexcept {
  return snapshot_ && snapshot_->world.edition == MinecraftWorldDescriptor::Edition::bedrock;
}

void PlacementViewModel::scanWorlds() {
  worldList_.scan([this](PlacementWorldList::ScanEnd end) {
    if (end.error || end.javaError) {
      errorMessage_ = end.error ? end.error : end.javaError;
      changed();
      return;
    }
    if (end.preferred) {
      currentPreviewRadius_ = initialPreviewRadius(modelMinimumRadius_);
      expansion_ = {};
      selectWorld(*end.preferred, true);
    }
    // After the load's start, which clears the last error.
    if (end.bedrockError) errorMessage_ = end.bedrockError;
    changed();
  });
  changed();
}

void PlacementViewModel::setWorlds(std::vector<MinecraftWorldDescriptor> worlds) {
  worldList_.setWorlds(std::move(worlds));
  changed();
}

void PlacementViewModel::reselectPreferredWorld(bool restartingPreview) {
  if (const std::optional<MinecraftWorldDescriptor> world = worldList_.preferredWorld(worldList_.worlds())) {
    worldList_.select(world->id);
    if (restartingPreview) {
      expansion_ = {};
      selectWorld(*world, true);
    }
    changed();
    return;
  }
  bedrockCopy_.reset();
  ++loadToken_;
  cancel(previewTask_);
  cancel(preflight_);
  cancel(detailTask_);
  cancel(supportTask_);
  preparedBedrockEdit_.reset();
  directWorld_.reset();
  isLoadingPreview_ = false;
  isRefiningPreview_ = false;
  worldList_.select({});
  worldWriteMessage_.reset();
  snapshot_.reset();
  unavailableChunkCount_ = 0;
  scene_.showEmptyScene();
  changed();
}

void PlacementViewModel::chooseWorld(const std::string& id) {
  const std::optional<MinecraftWorldDescriptor> world = worldList_.find(id);
  if (!world) return;
  worldList_.select(id);
  currentPreviewRadius_ = initialPreviewRadius(modelMinimumRadius_);
  expansion_ = {};
  selectWorld(*world, true);
}

void PlacementViewModel::selectWorld(const MinecraftWorldDescriptor& world, bool reset,
                                     std::optional<bool> showsModel, bool keepBedrockCopy) {
  worldList_.rememberShown(world);
  stopped_ = false;
  preparedBedrockEdit_.reset();
  cancel(preflight_);
  clearCarveSelection();
  cancel(previewTask_);
  cancel(detailTask_);
  cancel(supportTask_);
  directSupportGrid_.reset();
  isPreparingDirectSupports_ = false;
  const std::uint64_t token = ++loadToken_;
  const std::int64_t radius = currentPreviewRadius_;
  const PreviewAreaExpansion expansion = expansion_;
  const bool shows = showsModel.value_or(showsPlacementModel_);
  const bool previouslyShown = showsPlacementModel_;
  isLoadingPreview_ = reset || !snapshot_;
  isRefiningPreview_ = true;
  errorMessage_.reset();
  loadStarted_ = std::chrono::steady_clock::now();
  timings_ = {};
  if (reset) {
    directWorld_.reset();
    snapshot_.reset();
    unavailableChunkCount_ = 0;
    directCameraFocus_.reset();
    directModelReady_ = false;
    scene_.showEmptyScene();
  }
  previewTask_ = startTask();
  // Only a wider area of the same world reuses the database copy; any other load copies afresh.
  if (!(keepBedrockCopy && bedrockCopy_ && bedrockCopy_->world == world)) bedrockCopy_.reset();
  if (world.edition == MinecraftWorldDescriptor::Edition::bedrock) {
    loadBedrock(world, token, reset, shows, previouslyShown, radius, expansion);
    changed();
    return;
  }
  auto read = services_.readJavaContext;
  auto load = services_.loadTerrain;
  detached(
      previewTask_,
      [read, load, world, radius, expansion] {
        return std::make_shared<const MinecraftDirectWorldData>(load(read(world, radius, expansion)));
      },
      [this, world, token, reset, shows, previouslyShown](
          DetachedOutcome<std::shared_ptr<const MinecraftDirectWorldData>> outcome) {
        if (token != loadToken_) return;
        std::shared_ptr<const MinecraftDirectWorldData> data;
        try {
          data = std::move(outcome).get();
        } catch (...) {
          loadFailed(token, std::current_exception());
          return;
        }
        applyLoad(world, token, reset, shows, previouslyShown, std::move(data), std::nullopt);
      });
  changed();
}

void PlacementViewModel::loadBedrock(const MinecraftWorldDescriptor& world, std::uint64_t token, bool reset,
                                     bool showsModel, bool previouslyShown, std::int64_t radius,
                                     const PreviewAreaExpansion& expansion) {
  struct Loaded {
    std::shared_ptr<const BedrockPreviewCopy> copy;
    BedrockPreviewLoad load;
  };
  const V3i modelSize = modelGrid_.blocks.empty() ? V3i{} : modelGrid_.bounds.size();
  detached(
      previewTask_,
      [store = bedrockStore(), world, held = bedrockCopy_ ? bedrockCopy_->copy : nullptr, radius, expansion,
       modelSize] {
        std::shared_ptr<const BedrockPreviewCopy> copy = held;
        const bool newCopy = copy == nullptr;
        if (newCopy) copy = std::make_shared<const BedrockPreviewCopy>(requiredBedrockStore(store).makePreviewCopy(world));
        checkCancellation();
        const BedrockAreaExpansion sides{expansion.negativeX, expansion.positiveX, expansion.negativeZ,
                                         expansion.positiveZ};
        return Loaded{copy, bedrockPreviewLoad(requiredBedrockStore(store).readArea(*copy, radius, sides, modelSize, newCopy))};
      },
      [this, world, token, reset, showsModel, previouslyShown](DetachedOutcome<Loaded> outcome) {
        if (token != loadToken_) return;
        Loaded loaded;
        try {
          loaded = std::move(outcome).get();
        } catch (...) {
          // The next load makes a new copy.
          if (!isCancellation(std::current_exception())) bedrockCopy_.reset();
          loadFailed(token, std::current_exception());
          return;
        }
        bedrockCopy_ = BedrockCopy{world, std::move(loaded.copy)};
        applyLoad(world, token, reset, showsModel, previouslyShown, std::move(loaded.load.data),
                  std::move(loaded.load.snapshot));
      });
}

void PlacementViewModel::loadFailed(std::uint64_t token, const std::exception_ptr& failure) {
  if (token != loadToken_ || isCancellation(failure)) return;
  errorMessage_ = localizedFailureText(failure, services_.languageCode);
  isLoadingPreview_ = false;
  isRefiningPreview_ = false;
  changed();
}

void PlacementViewModel::applyLoad(const MinecraftWorldDescriptor& world, std::uint64_t token, bool reset,
                                   bool showsModel, bool previouslyShown,
                                   std::shared_ptr<const MinecraftDirectWorldData> data,
                                   std::optional<PlacementSnapshot> bedrockSnapshot) {
  const ModelTarget target{world.edition, bedrockSnapshot ? bedrockSnapshot->bedrockWriterVersion : std::nullopt};
  const bool modelChanged = preparedTarget_ != target || reset;
  prepareModel(target, token,
               [this, token, modelChanged, showsModel, previouslyShown, data = std::move(data),
                bedrockSnapshot = std::move(bedrockSnapshot)]() mutable {
                 placeLoaded(token, modelChanged, showsModel, previouslyShown, data, std::move(bedrockSnapshot));
               });
}

void PlacementViewModel::prepareModel(const ModelTarget& target, std::uint64_t token, std::function<void()> then) {
  if (preparedTarget_ == target) {
    then();
    return;
  }
  detached(
      previewTask_,
      [convert = services_.convertModel, source = sourceModelGrid_, target] {
        BlockGrid converted = convert(source, target);
        bool frame = false;
        if (target.edition == MinecraftWorldDescriptor::Edition::java) {
          for (const auto [cell, block] : converted.blocks) {
            const std::string& raw = block.raw();
            if (raw == "minecraft:item_frame" || raw == "minecraft:glow_item_frame" ||
                raw.starts_with("minecraft:item_frame[") || raw.starts_with("minecraft:glow_item_frame[")) {
              frame = true;
              break;
            }
          }
        }
        const bool adjusted = !(converted.blocks == source.blocks && converted.blockEntities == source.blockEntities);
        return std::make_tuple(std::move(converted), adjusted, frame);
      },
      [this, target, token, then = std::move(then)](DetachedOutcome<std::tuple<BlockGrid, bool, bool>> outcome) {
        if (token != loadToken_) return;
        try {
          auto [grid, adjusted, frame] = std::move(outcome).get();
          modelGrid_ = std::move(grid);
          placementModelWasAdjusted_ = adjusted;
          previewContainsJavaFrame_ = frame;
          modelPreparationError_.reset();
          preparedTarget_ = target;
        } catch (...) {
          if (isCancellation(std::current_exception())) return;
          // The untouched model is shown, and the reason keeps it from being written.
          modelPreparationError_ = localizedFailureText(std::current_exception(), services_.languageCode);
          modelGrid_ = sourceModelGrid_;
          placementModelWasAdjusted_ = false;
          previewContainsJavaFrame_ = false;
          preparedTarget_.reset();
        }
        directPreparedModelMesh_.reset();
        directBottomColumns_.reset();
        lightweightPlacementCache_.reset();
        carveShape_.reset();
        then();
      });
}

void PlacementViewModel::placeLoaded(std::uint64_t token, bool modelChanged, bool showsModel, bool previouslyShown,
                                     std::shared_ptr<const MinecraftDirectWorldData> data,
                                     std::optional<PlacementSnapshot> bedrockSnapshot) {
  const bool kept = keepsPlacement(modelChanged, directWorld_.get(), *data) && snapshot_.has_value();
  const bool bedrock = bedrockSnapshot.has_value();
  V3i origin;
  if (kept) {
    origin = snapshot_->insertedModelOrigin;
  } else if (bedrock) {
    origin = bedrockSnapshot->insertedModelOrigin;
  } else {
    origin = initialPlacementOrigin(*data, modelGrid_.blocks.empty() ? V3i{} : modelGrid_.bounds.size());
  }
  directWorld_ = std::move(data);
  if (bedrock) {
    snapshot_ = std::move(*bedrockSnapshot);
    snapshot_->insertedModelOrigin = origin;
    if (snapshot_->captureEditStatus) {
      worldWriteMessage_ =
          copyStatusText(*snapshot_->captureEditStatus, snapshot_->world.displayName, services_.languageCode);
    }
  } else {
    snapshot_ = javaPlacementSnapshot(*directWorld_, origin);
  }
  showsPlacementModel_ = showsModel;
  std::set<ChunkKey> loaded;
  for (const MinecraftWorldChunkKey& key : directChunkKeysOverlappingBounds(*directWorld_)) {
    loaded.insert({static_cast<std::int32_t>(key.x), static_cast<std::int32_t>(key.z)});
  }
  scene_.showDirectWorldScene(snapshot_->previewBounds, showsPlacementModel_ ? placedModelBox() : std::nullopt,
                              !kept, loaded);
  showPreviewMarkers();
  validatePlacement();
  updateTimingSummary();
  changed();
  const bool rebuildModel = !(kept && previouslyShown);
  // A Bedrock world shows its nearest chunk first and then every chunk's overview before the
  // detail; a Java world's first pass meshes every chunk at once.
  const auto lastPasses = [this, token, bedrock] {
    const auto detail = [this, token] {
      runMeshPass(previewTask_, token, false, false, [this, token] { finishLoad(token); });
    };
    if (bedrock) {
      runMeshPass(previewTask_, token, true, false, detail);
    } else {
      detail();
    }
  };
  runMeshPass(previewTask_, token, true, bedrock, [this, token, rebuildModel, lastPasses] {
    if (!showsPlacementModel_) {
      scene_.clearPlacement();
      scene_.showDirectWorldSupports(std::nullopt);
      lastPasses();
      return;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto afterModel = [this, rebuildModel, started, lastPasses] {
      showPlacedModel(rebuildModel);
      timings_.modelMS = millisecondsSince(started);
      lastPasses();
    };
    if (directPreparedModelMesh_) {
      afterModel();
      return;
    }
    detached(previewTask_, [grid = modelGrid_] { return buildBlockMapMesh(grid); },
             [this, token, afterModel](DetachedOutcome<MeshData> outcome) {
               if (token != loadToken_) return;
               try {
                 directPreparedModelMesh_ = std::move(outcome).get();
               } catch (...) {
                 if (isCancellation(std::current_exception())) return;
                 errorMessage_ = localizedFailureText(std::current_exception(), services_.languageCode);
               }
               afterModel();
             });
  });
}

void PlacementViewModel::showPreviewMarkers() {
  const PlacementSnapshot& snapshot = *snapshot_;
  const V3i player = snapshot.playerBlock();
  const auto surface = [this, floor = snapshot.previewBounds.min.y](std::int64_t x, std::int64_t z) {
    return terrainHeight(x, z, floor, directWorld_.get(), supportColumnsByKey_);
  };
  const auto unavailable = unavailablePreviewChunks(snapshot.previewBounds, player, snapshot.availableWorldChunks);
  unavailableChunkCount_ = static_cast<std::int64_t>(unavailable.size());
  std::vector<RenderScene> markers =
      makeUnavailableChunkMarkers(unavailable, player.x, player.z, snapshot.previewBounds, surface);
  for (RenderScene& arrow : makeAreaExpansionMarkers(snapshot.previewBounds, surface)) markers.push_back(std::move(arrow));
  scene_.setWorldAreaExpansionNodes(std::move(markers));
}

void PlacementViewModel::finishLoad(std::uint64_t token) {
  if (token != loadToken_) return;
  timings_.readyMS = millisecondsSince(loadStarted_);
  isLoadingPreview_ = false;
  isRefiningPreview_ = false;
  updateTimingSummary();
  changed();
}

void PlacementViewModel::runMeshPass(const Task& task, std::uint64_t token, bool keepExistingDetail,
                                     bool nearestChunkOnly, std::function<void()> done) {
  if (!directWorld_ || !task) return;
  ChunkMeshPassInput input;
  input.existing = scene_.directChunkNodeTable();
  input.placedBox = placedModelBox();
  input.cameraFocus = directCameraFocus_;
  input.showsPlacementModel = showsPlacementModel_;
  input.keepExistingDetail = keepExistingDetail;
  input.nearestChunkOnly = nearestChunkOnly;
  std::vector<DirectChunkMeshJob> jobs = planChunkMeshJobs(*directWorld_, input);
  // Up to four workers mesh the chunks, worker k taking jobs k, k + 4, …, so that the nearest
  // chunks still come first. The pass ends when every worker has ended.
  const std::size_t workers = std::clamp<std::size_t>(jobs.size(), 1, maxChunkMeshWorkers);
  struct Pass {
    std::size_t running = 0;
    bool cancelled = false;
    std::exception_ptr failure;
    std::function<void()> done;
  };
  auto pass = std::make_shared<Pass>();
  pass->running = workers;
  pass->done = std::move(done);
  const auto shared = std::make_shared<const std::vector<DirectChunkMeshJob>>(std::move(jobs));
  const DetachedExecutor post = services_.post;
  LifetimeToken alive = lifetime_.token();
  for (std::size_t worker = 0; worker < workers; ++worker) {
    detached(
        task,
        [this, jobs = shared, worker, workers, world = directWorld_, post, alive, token, task] {
          // Meshes go back in batches: each worker's first one alone, so that the nearest terrain
          // shows at once, then eight at a time.
          std::vector<MinecraftDirectChunkMesh> batch;
          bool handedOver = false;
          const auto handOver = [&] {
            post([this, alive, token, task,
                  meshes = std::make_shared<std::vector<MinecraftDirectChunkMesh>>(std::move(batch))] {
              if (!alive.ended() && !task->stop_requested()) applyChunkBatch(token, std::move(*meshes));
            });
            batch = {};
            handedOver = true;
          };
          for (std::size_t index = worker; index < jobs->size(); index += workers) {
            checkCancellation();
            const DirectChunkMeshJob& job = (*jobs)[index];
            batch.push_back(MinecraftDirectChunkMesh::build(*world, job.chunk.x, job.chunk.z, job.detailed,
                                                            job.detailRegion));
            if (handsOverChunkBatch(batch.size(), handedOver)) handOver();
          }
          if (!batch.empty()) handOver();
        },
        [this, token, pass](DetachedOutcome<void> outcome) {
          try {
            std::move(outcome).get();
          } catch (...) {
            if (isCancellation(std::current_exception())) {
              pass->cancelled = true;
            } else if (!pass->failure) {
              pass->failure = std::current_exception();
            }
          }
          if (--pass->running > 0 || pass->cancelled || token != loadToken_) return;
          if (pass->failure) {
            errorMessage_ = localizedFailureText(pass->failure, services_.languageCode);
            changed();
          }
          pass->done();
        });
  }
}

void PlacementViewModel::applyChunkBatch(std::uint64_t token, std::vector<MinecraftDirectChunkMesh> batch) {
  if (token != loadToken_) return;
  std::vector<DirectChunkMesh> meshes;
  meshes.reserve(batch.size());
  for (MinecraftDirectChunkMesh& chunk : batch) {
    (chunk.detailed ? timings_.detailMS : timings_.overviewMS) += chunk.milliseconds;
    meshes.push_back({{static_cast<std::int32_t>(chunk.key.x), static_cast<std::int32_t>(chunk.key.z)},
                      std::move(chunk.revision), std::move(chunk.mesh), chunk.detailed});
  }
  timings_.sceneMS += scene_.replaceDirectChunkNodes(meshes);
  if (!timings_.firstChunkMS) timings_.firstChunkMS = millisecondsSince(loadStarted_);
  isLoadingPreview_ = false;
  updateTimingSummary();
  changed();
}

void PlacementViewModel::showPlacedModel(bool rebuild) {
  scene_.usesCarveGuide = editMode_ == WorldEditMode::remove;
  if (rebuild && snapshot_) {
    scene_.placementGrid = modelGrid_;
    if (directPreparedModelMesh_) {
      scene_.placementMesh = std::make_shared<const MeshData>(
          translatePositionsToOrigin(*directPreparedModelMesh_, modelGrid_));
    }
    scene_.placementBaseOrigin = snapshot_->insertedModelOrigin;
    scene_.placementOffset = pose_.offset();
    scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(pose_.quarterTurns());
    scene_.placementUsesWorldCoordinates = false;
    scene_.placementUsesSimplifiedMaterials = false;
    scene_.rebuildPlacementNode();
  }
  directModelReady_ = true;
  if (supportsEnabled_) restartDirectSupports(false);
  changed();
}

void PlacementViewModel::updateTimingSummary() {
  if (!directWorld_) return;
  timingSummary_ = Tessaria::directTimingSummary(*directWorld_, timings_, services_.languageCode);
}

bool PlacementViewModel::canExpandPreviewArea(PreviewAreaDirection direction) const noexcept {
  return Tessaria::canExpandPreviewArea(currentPreviewRadius_, expansion_, direction);
}

void PlacementViewModel::expandPreviewArea(PreviewAreaDirection direction) {
  const auto grown = expandedPreviewArea(currentPreviewRadius_, expansion_, direction);
  if (!grown) return;
  const std::optional<MinecraftWorldDescriptor> world = worldList_.find(worldList_.selectedWorldID());
  if (!world) return;
  expansion_ = *grown;
  selectWorld(*world, false, std::nullopt, true);
}

void PlacementViewModel::stop() {
  stopped_ = true;
  worldList_.stopScan();
  cancel(previewTask_);
  cancel(detailTask_);
  cancel(supportTask_);
  cancel(supportPreviewTask_);
  cancel(preflight_);
  stopMovement();
}

void PlacementViewModel::directionPressed(PlacementMoveDirection direction) {
  // A key held down repeats its key-down: only the first one steps, the timer does the rest.
  if (!pose_.press(direction)) return;
  stepMovement();
  if (movementTimer_) return;
  movementTimer_ = startTask();
  after(movementInterval, movementTimer_, [this, timer = movementTimer_] { movementTimerFired(timer); });
}

void PlacementViewModel::movementTimerFired(const Task& timer) {
  if (timer != movementTimer_) return;
  stepMovement();
  after(movementInterval, timer, [this, timer] { movementTimerFired(timer); });
}

void PlacementViewModel::directionReleased(PlacementMoveDirection direction) {
  if (pose_.release(direction)) cancel(movementTimer_);
}

void PlacementViewModel::stopMovement() {
  pose_.releaseAll();
  cancel(movementTimer_);
}

void PlacementViewModel::stepMovement() {
  if (!showsPlacementModel_ || isLoadingPreview_ || isPlacementBusy() || worldWrite_.isWriting() || pose_.held().empty()) return;
  const V3i sum = pose_.step();
  if (sum != V3i{}) movePlacement(sum);
}

void PlacementViewModel::movePlacement(const V3i& delta) {
  pose_.move(delta);
  placementChanged(true);
}

void PlacementViewModel::rotateModel() {
  pose_.turn();
  placementChanged(false);
}

void PlacementViewModel::placementChanged(bool waitForSupports) {
  validatePlacement();
  if (!directWorld_ && snapshot_) {
    // Without terrain a move only moves the shown overlay; a turn shows it anew.
    if (!waitForSupports) {
      if (supportsEnabled_) {
        refreshPlacementPreview();
      } else {
        showLightweightPlacement();
      }
      changed();
      return;
    }
    if (!supportsEnabled_) {
      if (!isShowingLightweightPlacement_) showLightweightPlacement();
      scene_.placementOffset = pose_.offset();
      scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(pose_.quarterTurns());
    } else {
      // The support overlay was built at its own offset and is only shifted until it is rebuilt.
      scene_.placementOffset = {pose_.offset().x - supportOverlayPlacementOffset_.x,
                                pose_.offset().y - supportOverlayPlacementOffset_.y,
                                pose_.offset().z - supportOverlayPlacementOffset_.z};
      scene_.placementRotationQuarterTurns = 0;
    }
    scene_.updatePlacementTransform();
    if (supportsEnabled_) restartSupportPreview();
    changed();
    return;
  }
  scene_.placementOffset = pose_.offset();
  scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(pose_.quarterTurns());
  scene_.updatePlacementTransform();
  if (directWorld_) {
    restartDirectDetail();
    if (supportsEnabled_) restartDirectSupports(waitForSupports);
  }
  changed();
}

void PlacementViewModel::refreshPlacementPreview() {
  if (!showsPlacementModel_ || !snapshot_) return;
  if (directWorld_) {
    scene_.placementOffset = pose_.offset();
    scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(pose_.quarterTurns());
    scene_.updatePlacementTransform();
    restartDirectSupports(false);
    changed();
    return;
  }
  validatePlacement();
  if (supportsEnabled_) {
    std::optional<BlockGrid> placed = placedModelGrid();
    if (!placed) return;
    BlockGrid grid = applySupportColumns(*placed, supportColumnsByKey_);
    supportOverlayPlacementOffset_ = pose_.offset();
    isShowingLightweightPlacement_ = false;
    // The grid is placed and turned already: the node stands at its corner, untransformed.
    const V3i corner = grid.blocks.empty() ? V3i{} : grid.bounds.min;
    showOverlay(std::move(grid), std::nullopt, corner, {}, 0, false);
    return;
  }
  cancel(supportPreviewTask_);
  isShowingLightweightPlacement_ = false;
  std::optional<MeshData> mesh;
  if (directPreparedModelMesh_) mesh = translatePositionsToOrigin(*directPreparedModelMesh_, modelGrid_);
  showOverlay(modelGrid_, std::move(mesh), snapshot_->insertedModelOrigin, pose_.offset(), pose_.quarterTurns(),
              false);
}

void PlacementViewModel::showLightweightPlacement() {
  if (!showsPlacementModel_ || !snapshot_ || supportsEnabled_) return;
  cancel(supportPreviewTask_);
  if (!lightweightPlacementCache_) lightweightPlacementCache_ = lightweightPlacementGrid(modelGrid_);
  isShowingLightweightPlacement_ = true;
  showOverlay(*lightweightPlacementCache_, std::nullopt, snapshot_->insertedModelOrigin, pose_.offset(),
              pose_.quarterTurns(), true);
}

void PlacementViewModel::showOverlay(BlockGrid grid, std::optional<MeshData> mesh, const V3i& baseOrigin,
                                     const V3i& offset, std::int64_t turns, bool simplified) {
  const bool empty = grid.blocks.empty();
  const V3i size = empty ? V3i{} : grid.bounds.size();
  placementStatsText_ = statsSummaryLine(static_cast<std::int64_t>(grid.blocks.size()), size.y, size.x, size.z,
                                         services_.languageCode);
  scene_.placementGrid = std::move(grid);
  scene_.placementMesh = mesh ? std::make_shared<const MeshData>(std::move(*mesh)) : nullptr;
  scene_.placementBaseOrigin = baseOrigin;
  scene_.placementOffset = offset;
  scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(turns);
  scene_.placementUsesWorldCoordinates = false;
  scene_.placementUsesSimplifiedMaterials = simplified;
  scene_.rebuildPlacementNode();
  changed();
}

void PlacementViewModel::restartSupportPreview() {
  cancel(supportPreviewTask_);
  supportPreviewTask_ = startTask();
  after(refreshDelay, supportPreviewTask_, [this] {
    if (supportsEnabled_) refreshPlacementPreview();
  });
}

void PlacementViewModel::updateDirectCameraFocus(const V3i& focus) {
  if (!directWorld_) return;
  if (directCameraFocus_ && sameFocusColumn(*directCameraFocus_, focus)) return;
  directCameraFocus_ = focus;
  restartDirectDetail();
}

void PlacementViewModel::setSupportsEnabled(bool enabled) {
  supportsEnabled_ = enabled;
  validatePlacement();
  restartDirectSupports(false);
  changed();
}

void PlacementViewModel::setWorldEditMode(WorldEditMode mode) {
  editMode_ = mode;
  scene_.usesCarveGuide = mode == WorldEditMode::remove;
  validatePlacement();
  changed();
}

void PlacementViewModel::restartDirectDetail() {
  cancel(detailTask_);
  detailTask_ = startTask();
  const std::uint64_t token = loadToken_;
  after(refreshDelay, detailTask_, [this, token, task = detailTask_] {
    if (!directWorld_ || isRefiningPreview_ || token != loadToken_) return;
    runMeshPass(task, token, false, false, [] {});
  });
}

void PlacementViewModel::restartDirectSupports(bool wait) {
  cancel(supportTask_);
  directSupportGrid_.reset();
  isPreparingDirectSupports_ = false;
  scene_.showDirectWorldSupports(std::nullopt);
  if (!supportsEnabled_ || !showsPlacementModel_ || !directWorld_ || !snapshot_) return;
  isPreparingDirectSupports_ = true;
  supportTask_ = startTask();
  const Task task = supportTask_;
  const std::uint64_t token = loadToken_;
  const V3i offset = pose_.offset();
  const std::int64_t turns = pose_.quarterTurns();
  const auto fresh = [this, token, offset, turns] {
    return token == loadToken_ && offset == pose_.offset() && turns == pose_.quarterTurns();
  };
  const auto build = [this, task, fresh, world = directWorld_, model = modelGrid_, bottom = directBottomColumns_,
                      origin = placementOrigin(), turns] {
    detached(
        task, [world, model, bottom, origin, turns] { return buildDirectSupports(*world, model, bottom, origin, turns); },
        [this, fresh](DetachedOutcome<DirectSupportBuild> outcome) {
          try {
            DirectSupportBuild result = std::move(outcome).get();
            if (!fresh() || !supportsEnabled_) return;
            directBottomColumns_ = std::move(result.bottomColumns);
            directSupportGrid_ = std::move(result.supportGrid);
            isPreparingDirectSupports_ = false;
            scene_.showDirectWorldSupports(std::move(result.supportMesh));
            // A Bedrock edit is planned with its supports, which have only now arrived.
            if (isBedrockSnapshot()) validatePlacement();
          } catch (...) {
            if (isCancellation(std::current_exception()) || !fresh()) return;
            isPreparingDirectSupports_ = false;
            errorMessage_ = localizedFailureText(std::current_exception(), services_.languageCode);
          }
          changed();
        });
  };
  if (wait) {
    after(refreshDelay, task, build);
  } else {
    build();
  }
}

V3i PlacementViewModel::placementOrigin() const noexcept {
  const V3i base = snapshot_ ? snapshot_->insertedModelOrigin : V3i{};
  return {base.x + pose_.offset().x, base.y + pose_.offset().y, base.z + pose_.offset().z};
}

std::optional<AABBInt> PlacementViewModel::placedModelBox() const noexcept {
  if (!snapshot_) return std::nullopt;
  return placedModelBounds(modelGrid_.bounds, !modelGrid_.blocks.empty(), pose_.quarterTurns(), placementOrigin());
}

void PlacementViewModel::clearCarveSelection() {
  javaCarveTargets_.clear();
  carveCount_ = 0;
  scene_.showCarveGuide(std::nullopt);
}

void PlacementViewModel::validatePlacement() {
  cancel(preflight_);
  clearCarveSelection();
  preparedBedrockEdit_.reset();
  PlacementCheckInput input;
  input.showsPlacementModel = showsPlacementModel_;
  input.hasSnapshot = snapshot_.has_value();
  input.mode = editMode_;
  input.modelPreparationError = modelPreparationError_;
  input.containsJavaFrame = previewContainsJavaFrame_;
  input.placedBox = placedModelBox();
  input.currentPreviewRadius = currentPreviewRadius_;
  input.hasDirectWorld = directWorld_ != nullptr;
  input.languageCode = services_.languageCode;
  if (snapshot_) {
    input.edition = snapshot_->world.edition;
    input.worldDisplayName = snapshot_->world.displayName;
    input.bedrockUndoID = snapshot_->bedrockUndoID;
    input.captureEditStatus = snapshot_->captureEditStatus;
    input.previewBounds = snapshot_->previewBounds;
    input.playerBlock = snapshot_->playerBlock();
    input.availableWorldChunks = snapshot_->availableWorldChunks;
    input.damagedWorldChunks = snapshot_->damagedWorldChunks;
  }
  if (directWorld_ && services_.registryFor && !isBedrockSnapshot()) {
    input.newerFormat = hasChunkWithoutRegistry(*directWorld_, services_.registryFor);
  }
  const PlacementCheck check = checkPlacement(input);
  validationMessage_ = check.message;
  if (check.preflight == PlacementPreflight::carve) startCarvePreflight();
  if (check.preflight == PlacementPreflight::bedrockCapture) startBedrockCapture();
}

void PlacementViewModel::startCarvePreflight() {
  preflight_ = startTask();
  const Task task = preflight_;
  struct Planned {
    WorldCarveShape shape;
    CarveMarks marks;
    std::shared_ptr<const BedrockCapturedEdit> bedrockEdit;
  };
  const auto run = [this, task, shape = carveShape_, model = modelGrid_, world = directWorld_,
                    origin = placementOrigin(), turns = pose_.quarterTurns(),
                    player = snapshot_->playerBlock(), environment = snapshot_->bedrockEnvironment,
                    store = bedrockStore()] {
    detached(
        task,
        [shape, model, world, origin, turns, player, environment, store] {
          Planned planned{shape ? *shape : WorldCarveShape(model), {}, nullptr};
          if (environment) {
            // A Bedrock carve is planned by the store; its marks are the cells the plan changes.
            planned.bedrockEdit = std::make_shared<const BedrockCapturedEdit>(
                requiredBedrockStore(store).carve(planned.shape, origin, turns, *environment));
            checkCancellation();
            planned.marks = bedrockCarveMarks(*planned.bedrockEdit, player);
          } else {
            planned.marks = javaCarveMarks(*world, planned.shape, origin, turns, player);
          }
          return planned;
        },
        [this, task](DetachedOutcome<Planned> outcome) {
          try {
            Planned planned = std::move(outcome).get();
            carveShape_ = std::move(planned.shape);
            scene_.showCarveGuide(std::move(planned.marks.guide));
            javaCarveTargets_ = std::move(planned.marks.javaTargets);
            preparedBedrockEdit_ = std::move(planned.bedrockEdit);
            carveCount_ = planned.marks.count;
          } catch (...) {
            if (isCancellation(std::current_exception())) return;
            validationMessage_ = localizedFailureText(std::current_exception(), services_.languageCode);
          }
          finishPreflight(task);
          changed();
        });
  };
  after(refreshDelay, task, run);
}

void PlacementViewModel::startBedrockCapture() {
  preflight_ = startTask();
  const Task task = preflight_;
  const std::uint64_t token = loadToken_;
  after(refreshDelay, task, [this, task, token] {
    std::optional<BlockGrid> grid = placedModelGrid();
    const std::shared_ptr<const BedrockAreaEnvironment> environment =
        snapshot_ ? snapshot_->bedrockEnvironment : nullptr;
    if (!grid || !environment) {
      finishPreflight(task);
      changed();
      return;
    }
    if (supportsEnabled_) {
      // The arrival of the supports checks the placement again and plans then.
      if (!directSupportGrid_) {
        finishPreflight(task);
        changed();
        return;
      }
      for (const auto [cell, block] : directSupportGrid_->blocks) grid->setBlock(cell, block);
      tightenBounds(*grid);
    }
    detached(
        task,
        [store = bedrockStore(), grid = std::move(*grid), environment] {
          return std::make_shared<const BedrockCapturedEdit>(requiredBedrockStore(store).capturePlacement(grid, *environment));
        },
        [this, task, token](DetachedOutcome<std::shared_ptr<const BedrockCapturedEdit>> outcome) {
          try {
            std::shared_ptr<const BedrockCapturedEdit> edit = std::move(outcome).get();
            if (token == loadToken_) preparedBedrockEdit_ = std::move(edit);
          } catch (...) {
            if (isCancellation(std::current_exception())) return;
            if (token == loadToken_) {
              validationMessage_ = localizedFailureText(std::current_exception(), services_.languageCode);
            }
          }
          finishPreflight(task);
          changed();
        });
  });
}

void PlacementViewModel::finishPreflight(const Task& task) {
  if (preflight_ == task) preflight_.reset();
}

bool PlacementViewModel::isPlacementBusy() const noexcept {
  PlacementReadiness state;
  state.isLoadingPreview = isLoadingPreview_;
  state.isRefiningPreview = isRefiningPreview_;
  state.isWritingWorld = worldWrite_.isWriting();
  state.hasDirectWorld = directWorld_ != nullptr;
  state.showsPlacementModel = showsPlacementModel_;
  state.directModelReady = directModelReady_;
  return Tessaria::isPlacementBusy(state);
}

bool PlacementViewModel::canSetInWorld() const noexcept {
  PlacementReadiness state;
  state.isLoadingPreview = isLoadingPreview_;
  state.isRefiningPreview = isRefiningPreview_;
  state.isWritingWorld = worldWrite_.isWriting();
  state.isPreparingDirectSupports = isPreparingDirectSupports_;
  state.hasDirectWorld = directWorld_ != nullptr;
  state.showsPlacementModel = showsPlacementModel_;
  state.directModelReady = directModelReady_;
  state.snapshotMatchesSelection = snapshot_ && snapshot_->world.id == worldList_.selectedWorldID();
  state.isBedrockWorld = isBedrockSnapshot();
  state.hasPreparedBedrockEdit = preparedBedrockEdit_ != nullptr;
  state.mode = editMode_;
  state.carveCount = carveCount_;
  state.hasValidationMessage = validationMessage_.has_value();
  return Tessaria::canSetInWorld(state);
}

std::optional<BlockGrid> PlacementViewModel::placedModelGrid() const {
  if (!snapshot_ || modelGrid_.blocks.empty()) return std::nullopt;
  const BlockGrid turned = rotatedGrid(translateGridToOrigin(modelGrid_), pose_.quarterTurns());
  BlockGrid placed = translatedGrid(turned, placementOrigin());
  tightenBounds(placed);
  return placed;
}

void PlacementViewModel::setInWorld(const std::optional<std::string>& confirmedWorldID, bool createCopy) {
  if (!canSetInWorld() || !snapshot_) return;
  const PlacementSnapshot snapshot = *snapshot_;
  if (!confirmedWorldID || *confirmedWorldID != snapshot.world.id) return;
  const std::optional<BlockGrid> placed = placedModelGrid();
  if (!placed) return;
  const V3i p = snapshot.playerBlock();
  PlacementWorldWrite::Request request;
  request.snapshot = snapshot;
  request.grid = *placed;
  request.createCopy = createCopy;
  request.modelCells.reserve(placed->blocks.size());
  for (const auto [cell, block] : placed->blocks) request.modelCells.insert({cell.x + p.x, cell.y + p.y, cell.z + p.z});
  errorMessage_.reset();
  worldWriteMessage_.reset();
  const bool bedrock = snapshot.world.edition == MinecraftWorldDescriptor::Edition::bedrock;
  const bool placing = editMode_ == WorldEditMode::place;
  if (bedrock) {
    request.bedrockEdit = preparedBedrockEdit_;
  } else if (editMode_ == WorldEditMode::remove) {
    request.carveTargets = javaCarveTargets_;
  } else if (directWorld_ && supportsEnabled_) {
    if (!directSupportGrid_) {
      errorMessage_ = localizedString("worldPreview.supportsLoading", {}, services_.languageCode);
      changed();
      return;
    }
    for (const auto [cell, block] : directSupportGrid_->blocks) request.grid.setBlock(cell, block);
    tightenBounds(request.grid);
  } else if (supportsEnabled_) {
    request.supportsFromColumns = supportColumnsByKey_;
  }
  worldWrite_.start(std::move(request), [this, snapshot, resetsMode = placing && !bedrock](
                                            PlacementWorldWrite::Outcome outcome) {
    if (outcome.world) {
      if (resetsMode) {
        editMode_ = WorldEditMode::place;
        supportsEnabled_ = false;
      }
      finishWorldWrite(*outcome.world, snapshot, outcome.count);
    } else if (outcome.failure) {
      errorMessage_ = std::move(outcome.failure);
    }
    changed();
  });
  changed();
}

void PlacementViewModel::finishWorldWrite(const MinecraftWorldDescriptor& world, const PlacementSnapshot& startedFor,
                                          std::int64_t changedCount) {
  if (worldList_.selectedWorldID() != startedFor.world.id) return;
  worldList_.add(world);
  worldList_.select(world.id);
  worldWriteMessage_ = changedCount <= 0
                           ? std::optional(localizedString("worldSafety.noChange", {}, services_.languageCode))
                           : copyStatusText("pending", world.displayName, services_.languageCode);
  showsPlacementModel_ = false;
  scene_.clearPlacement();
  // A closed screen loads nothing more.
  if (stopped_) {
    changed();
    return;
  }
  selectWorld(world, false, false);
}

}  // namespace Tessaria
