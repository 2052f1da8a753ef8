/*
 * Loads the terrain around a placement, fits the model to the world's edition and keeps the scene
 * showing both. A load is a chain: load picks loadJava or loadBedrock, both end in applyLoad, then
 * come prepareModel, placeLoaded, the mesh passes and finishLoad. Heavy steps run on the runner
 * and come back through services_.post, where each step compares its token with loadToken_, so a
 * load that has been replaced drops out. Moving or turning the model loads nothing: it updates the
 * transform or overlay and restarts detail and supports under tasks of their own. The pose is read
 * here and never changed.
 */
#include "worlds/placement/placement_preview_session.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <tuple>
#include <utility>

#include "localization/localizer.hpp"
#include "meshing/shapes/block_map_mesh.hpp"
#include "platform/cancellation.hpp"
#include "platform/heap_memory.hpp"
#include "preview/placement_nodes.hpp"
#include "worlds/bedrock/bedrock_database_error.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/placement/grid_transforms.hpp"
#include "worlds/placement/placement_world_write.hpp"
#include "worlds/placement/preview_markers.hpp"
#include "worlds/preview/direct_world_queries.hpp"
#include "worlds/transfer/model_transfer.hpp"

namespace Tessaria {
namespace {

// Uses the steady clock, so a change of the system time during a load cannot bend the figures.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

// Puts the grid under shared ownership, so that background jobs can hold it without copying it.
PlacementPreviewSession::PlacementPreviewSession(BlockGrid model, Services services,
                                                 const PlacementPose& pose, Events events)
    : PlacementPreviewSession(std::make_shared<const BlockGrid>(std::move(model)),
                              std::move(services), pose, std::move(events)) {}

// A null model becomes an empty grid, so the rest of the class dereferences both grid pointers
// without a test. modelGrid_ is initialised from sourceModelGrid_ and scene_ from services_, so
// the declaration order of these members matters.
PlacementPreviewSession::PlacementPreviewSession(std::shared_ptr<const BlockGrid> model,
                                                 Services services, const PlacementPose& pose,
                                                 Events events)
    : services_(std::move(services)),
      pose_(pose),
      events_(std::move(events)),
      loader_(std::make_shared<MinecraftDirectWorldLoader>()),
      sourceModelGrid_(model ? std::move(model) : std::make_shared<const BlockGrid>()),
      modelGrid_(sourceModelGrid_),
      scene_(services_.catalog) {
  // Services left unset get their defaults here, and the loads can then call them without asking
  // whether they exist.
  if (!services_.readJavaContext) services_.readJavaContext = readJavaPreviewContext;
  if (!services_.loadTerrain) {
    // The closure shares ownership of the loader: a load still running on a worker keeps it alive
    // after the session is gone.
    services_.loadTerrain = [loader = loader_](const MinecraftDirectPreviewContext& context) {
      return loader->load(context);
    };
  }
  if (!services_.convertModel) {
    services_.convertModel = [](const BlockGrid& grid, const ModelTarget& target) {
      using MinecraftModelTransfer::WorldEdition;
      const WorldEdition edition = target.edition == MinecraftWorldDescriptor::Edition::bedrock
                                       ? WorldEdition::bedrock
                                       : WorldEdition::java;
      // A target without a Bedrock version passes 0 together with true; version 50 passes 50 and
      // false. The callback lets a cancelled load leave a long conversion half way.
      return MinecraftModelTransfer::worldBlocks(grid, edition, target.bedrockVersion.value_or(0),
                                                 !target.bedrockVersion,
                                                 [] { checkCancellation(); });
    };
  }
  // Taken once from the source model. Converting the model for an edition later does not change
  // this radius.
  modelMinimumRadius_ = Tessaria::modelMinimumPreviewRadius(
      modelGrid_->blocks.empty() ? AABBInt{} : modelGrid_->bounds);
  currentPreviewRadius_ = initialPreviewRadius(modelMinimumRadius_);
}

// The lifetime ends first, because callbacks already posted hold `this` and are guarded by its
// token. Stopping the tasks then lets the workers give up early.
PlacementPreviewSession::~PlacementPreviewSession() {
  lifetime_.end();
  stop();
}

// Drops the world and all loads in flight, but keeps the prepared model and its mesh, so that a
// next world with the same target needs no conversion.
void PlacementPreviewSession::clear() {
  bedrockCopy_.reset();
  // Callbacks already on their way carry the old number and return at their first check, even if
  // their work had finished before the cancel.
  ++loadToken_;
  cancelPlacementTask(previewTask_);
  cancelPlacementTask(detailTask_);
  cancelPlacementTask(supportTask_);
  directWorld_.reset();
  isLoadingPreview_ = false;
  isRefiningPreview_ = false;
  snapshot_.reset();
  unavailableChunkCount_ = 0;
  scene_.showEmptyScene();
}

// Calls changed once, at the end, so listeners see the finished state and none of the steps
// between.
void PlacementPreviewSession::reset() {
  clear();
  directModelReady_ = false;
  directCameraFocus_.reset();
  timingSummary_.reset();
  errorMessage_.reset();
  resetPlacement();
  changed();
}

// Puts the area, supports, visibility and overlay back to their starting values. The pose is not
// touched; its owner has to reset it.
void PlacementPreviewSession::resetPlacement() {
  cancelPlacementTask(supportPreviewTask_);
  directSupportGrid_.reset();
  isPreparingDirectSupports_ = false;
  resetPreviewArea();
  supportsEnabled_ = false;
  showsPlacementModel_ = true;
  setUsesCarveGuide(false);
  supportColumnsByKey_.clear();
  lightweightPlacementCache_.reset();
  supportOverlayPlacementOffset_ = {};
  isShowingLightweightPlacement_ = false;
  unavailableChunkCount_ = 0;
}

// The merged columns feed the support overlay shown without terrain and the surface heights of the
// preview markers.
void PlacementPreviewSession::mergeSupportColumns(const SupportColumnTable& profiles) {
  mergeSupportProfiles(supportColumnsByKey_, profiles);
}

// Asks all four tasks to stop and leaves what is shown, and loadToken_, as they are.
void PlacementPreviewSession::stop() {
  cancelPlacementTask(previewTask_);
  cancelPlacementTask(detailTask_);
  cancelPlacementTask(supportTask_);
  cancelPlacementTask(supportPreviewTask_);
}

void PlacementPreviewSession::resetPreviewArea() {
  currentPreviewRadius_ = initialPreviewRadius(modelMinimumRadius_);
  expansion_ = {};
}

// Only records the wider area; the terrain follows with the next load. If the side cannot grow,
// the expansion stays as it was.
void PlacementPreviewSession::growPreviewArea(PreviewAreaDirection direction) {
  if (const auto grown = expandedPreviewArea(currentPreviewRadius_, expansion_, direction))
    expansion_ = *grown;
}

// The flag is set first because the calls below read it: showLightweightPlacement, for one, does
// nothing while supports are on. With terrain loaded the supports are a mesh of their own and the
// model stays; without terrain they are part of the overlay, which is built anew.
void PlacementPreviewSession::setSupportsEnabled(bool enabled) {
  supportsEnabled_ = enabled;
  if (directWorld_) {
    restartDirectSupports(false);
    return;
  }
  cancelPlacementTask(supportPreviewTask_);
  if (enabled) {
    refreshPlacementPreview();
  } else {
    showLightweightPlacement();
  }
}

// The scene keeps its own copy of the flag, so both have to change together.
void PlacementPreviewSession::setUsesCarveGuide(bool uses) {
  usesCarveGuide_ = uses;
  scene_.usesCarveGuide = uses;
}

// The cleared flag matters as much as the cleared node: refreshPlacementPreview,
// showLightweightPlacement and restartDirectSupports return early on it and so do not bring the
// model back.
void PlacementPreviewSession::hidePlacement() {
  showsPlacementModel_ = false;
  scene_.clearPlacement();
}

// Copies the database if no copy is held, then reads the area from the copy, both on the runner.
// The store and the held copy are captured by value, so the job reads no member of the session.
void PlacementPreviewSession::loadBedrock(const MinecraftWorldDescriptor& world,
                                          std::uint64_t token, bool reset, bool showsModel,
                                          bool previouslyShown, std::int64_t radius,
                                          const PreviewAreaExpansion& expansion) {
  // Carries the copy along with the data, so that the session takes the copy over only after the
  // area has been read from it.
  struct Loaded {
    std::shared_ptr<const BedrockPreviewCopy> copy;
    BedrockPreviewLoad load;
  };
  // Measured on the grid of this moment: the conversion for this world comes only after the read.
  const V3i modelSize = modelGrid_->blocks.empty() ? V3i{} : modelGrid_->bounds.size();
  runDetached(
      *services_.runner,
      [store = services_.bedrockStore, world, held = bedrockCopy_ ? bedrockCopy_->copy : nullptr,
       radius, expansion, modelSize] {
        std::shared_ptr<const BedrockPreviewCopy> copy = held;
        const bool newCopy = copy == nullptr;
        if (newCopy)
          copy = std::make_shared<const BedrockPreviewCopy>(
              requiredBedrockStore(store).makePreviewCopy(world));
        // A load cancelled during the long copy stops here and does not start the read.
        checkCancellation();
        const BedrockAreaExpansion sides{expansion.negativeX, expansion.positiveX,
                                         expansion.negativeZ, expansion.positiveZ};
        return Loaded{copy, bedrockPreviewLoad(requiredBedrockStore(store).readArea(
                                *copy, radius, sides, modelSize, newCopy))};
      },
      previewTask_->get_token())
      .then(
          [this, world, token, reset, showsModel,
           previouslyShown](DetachedOutcome<Loaded> outcome) {
            // Tested before the outcome is looked at, because bedrockCopy_ may by now belong to a
            // newer load that this one must neither replace nor reset.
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
          },
          services_.post, lifetime_.token());
}

namespace {

// What the screen says of a load that failed: a Bedrock world whose database cannot be read says
// so with the reason and what the user can do about it, also when the database folder cannot be
// copied to be read (its CURRENT file is missing, or one of its files is no regular file); any
// other failure in its own words.
std::string loadFailureText(const std::exception_ptr& failure, std::string_view languageCode) {
  constexpr std::string_view unreadable = "worldPreview.bedrock.unreadableDatabase";
  try {
    std::rethrow_exception(failure);
  } catch (const BedrockDatabaseError& error) {
    // The first argument of the database error is its reason. An error without arguments gets the
    // general open message, so the sentence never lacks one.
    const FormatArgument reason = error.arguments().empty()
                                      ? FormatArgument(LocalizedArgument{BedrockDatabaseError::openKey, {}})
                                      : error.arguments().front();
    return localizedString(unreadable, {reason}, languageCode);
  } catch (const Error& error) {
    // Only these two keys count as an unreadable database. Errors with other keys, and exceptions
    // of other types, pass through the empty handler to the last return.
    if (error.key() == "worldError.bedrock.missingCurrent" || error.key() == worldFaultKey(WorldFault::databaseFile)) {
      return localizedString(unreadable, {LocalizedArgument{error.key(), error.arguments()}}, languageCode);
    }
  } catch (...) {
  }
  return localizedFailureText(failure, languageCode);
}

}  // namespace

// A stale or cancelled load reports nothing. Otherwise both progress flags end here and snapshot_
// stays: a failed widening still shows the old terrain beside the message, while a load with reset
// had already cleared it.
void PlacementPreviewSession::loadFailed(std::uint64_t token, const std::exception_ptr& failure) {
  if (token != loadToken_ || isCancellation(failure)) return;
  errorMessage_ = loadFailureText(failure, services_.languageCode);
  isLoadingPreview_ = false;
  isRefiningPreview_ = false;
  changed();
}

void PlacementPreviewSession::applyLoad(const MinecraftWorldDescriptor& world, std::uint64_t token,
                                        bool reset, bool showsModel, bool previouslyShown,
                                        std::shared_ptr<const MinecraftDirectWorldData> data,
                                        std::optional<PlacementSnapshot> bedrockSnapshot) {
  const ModelTarget target{world.edition,
                           bedrockSnapshot ? bedrockSnapshot->bedrockWriterVersion : std::nullopt};
  // Compared before prepareModel, which overwrites preparedTarget_. Widening the same world keeps
  // the target and has no reset, so the value is false and the placement may stay where it is.
  const bool modelChanged = preparedTarget_ != target || reset;
  // The closure is mutable so that the snapshot can be moved out of it when placeLoaded runs.
  prepareModel(target, token,
               [this, token, modelChanged, showsModel, previouslyShown, data = std::move(data),
                bedrockSnapshot = std::move(bedrockSnapshot)]() mutable {
                 placeLoaded(token, modelChanged, showsModel, previouslyShown, data,
                             std::move(bedrockSnapshot));
               });
}

// `then` runs at once if the model is already prepared for the target, otherwise later through
// services_.post. It also runs after a failed conversion, so that the terrain still appears; after
// a cancelled or replaced load it does not run.
void PlacementPreviewSession::prepareModel(const ModelTarget& target, std::uint64_t token,
                                           std::function<void()> then) {
  if (preparedTarget_ == target) {
    then();
    return;
  }
  runDetached(
      *services_.runner,
      [convert = services_.convertModel, source = sourceModelGrid_, target] {
        BlockGrid converted = convert(*source, target);
        bool frame = false;
        // The flag is worked out for Java targets alone, and one frame settles it. The names are
        // matched whole or with an opening bracket, so a longer name that merely begins the same
        // does not count.
        if (target.edition == MinecraftWorldDescriptor::Edition::java) {
          for (const auto [cell, block] : converted.blocks) {
            const std::string& raw = block.raw();
            if (raw == "minecraft:item_frame" || raw == "minecraft:glow_item_frame" ||
                raw.starts_with("minecraft:item_frame[") ||
                raw.starts_with("minecraft:glow_item_frame[")) {
              frame = true;
              break;
            }
          }
        }
        // Cells and block entities decide; a difference in the bounds alone is no adjustment.
        const bool adjusted = !(converted.blocks == source->blocks &&
                                converted.blockEntities == source->blockEntities);
        // A model the edition takes as it is stays one grid with its source.
        std::shared_ptr<const BlockGrid> grid =
            adjusted ? std::make_shared<const BlockGrid>(std::move(converted)) : source;
        return std::make_tuple(std::move(grid), adjusted, frame);
      },
      previewTask_->get_token())
      .then(
          [this, target, token,
           then = std::move(then)](DetachedOutcome<std::tuple<std::shared_ptr<const BlockGrid>, bool, bool>> outcome) {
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
              modelPreparationError_ =
                  localizedFailureText(std::current_exception(), services_.languageCode);
              modelGrid_ = sourceModelGrid_;
              placementModelWasAdjusted_ = false;
              previewContainsJavaFrame_ = false;
              // Without a prepared target the next load tries the conversion again and does not
              // take the shortcut at the top.
              preparedTarget_.reset();
            }
            // Mesh, bottom columns and shell were made from the previous modelGrid_. They have to
            // go before `then`, which would otherwise show them for the new grid.
            directPreparedModelMesh_.reset();
            directBottomColumns_.reset();
            lightweightPlacementCache_.reset();
            // The owner hears of the new model before it is placed, so what it derives from the
            // model can be ready for the check in placeLoaded.
            if (events_.modelPrepared) events_.modelPrepared();
            then();
          },
          services_.post, lifetime_.token());
}

void PlacementPreviewSession::placeLoaded(std::uint64_t token, bool modelChanged, bool showsModel,
                                          bool previouslyShown,
                                          std::shared_ptr<const MinecraftDirectWorldData> data,
                                          std::optional<PlacementSnapshot> bedrockSnapshot) {
  // Needs the old directWorld_ and the old snapshot_, so it has to run before both are replaced
  // below.
  const bool kept =
      keepsPlacement(modelChanged, directWorld_.get(), *data) && snapshot_.has_value();
  const bool bedrock = bedrockSnapshot.has_value();
  V3i origin;
  if (kept) {
    // A kept placement holds on to its old origin, although the wider area may suggest another;
    // the model would otherwise jump when the area grows.
    origin = snapshot_->insertedModelOrigin;
  } else if (bedrock) {
    origin = bedrockSnapshot->insertedModelOrigin;
  } else {
    origin =
        initialPlacementOrigin(*data, modelGrid_->blocks.empty() ? V3i{} : modelGrid_->bounds.size());
  }
  directWorld_ = std::move(data);
  if (bedrock) {
    snapshot_ = std::move(*bedrockSnapshot);
    // Puts the kept origin into the new snapshot. Without a kept placement this writes back the
    // value just read from it.
    snapshot_->insertedModelOrigin = origin;
  } else {
    snapshot_ = javaPlacementSnapshot(*directWorld_, origin);
  }
  showsPlacementModel_ = showsModel;
  // Comes after the snapshot and the visibility are set and before the check, so the owner's
  // handler sees the new placement.
  if (events_.placed) events_.placed();
  std::set<ChunkKey> loaded;
  for (const MinecraftWorldChunkKey& key : directChunkKeysOverlappingBounds(*directWorld_)) {
    loaded.insert({static_cast<std::int32_t>(key.x), static_cast<std::int32_t>(key.z)});
  }
  scene_.showDirectWorldScene(snapshot_->previewBounds,
                              showsPlacementModel_ ? placedModelBox() : std::nullopt, !kept,
                              loaded);
  showPreviewMarkers();
  checkPlacement();
  updateTimingSummary();
  changed();
  // The node may stay only if the placement was kept and the model was visible before. A model
  // that was hidden has no node left to reuse.
  const bool rebuildModel = !(kept && previouslyShown);
  // A Bedrock world shows its nearest chunk first and then every chunk's overview before the
  // detail; a Java world's first pass meshes every chunk at once.
  const auto lastPasses = [this, token, bedrock] {
    // The detail pass closes both kinds of load, and finishLoad hangs on its end.
    const auto detail = [this, token] {
      runMeshPass(previewTask_, token, false, false, [this, token] { finishLoad(token); });
    };
    if (bedrock) {
      runMeshPass(previewTask_, token, true, false, detail);
    } else {
      detail();
    }
  };
  // Java runs all chunks, model, detail; Bedrock runs nearest chunk, model, all chunks, detail.
  // Either way the model waits for the first terrain and not for the whole area.
  runMeshPass(previewTask_, token, true, bedrock, [this, token, rebuildModel, lastPasses] {
    // Read when the pass has ended and not when it began, since hidePlacement may have been called
    // in between.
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
    // The mesh outlives a load as long as the model grid stays the same, so widening the area does
    // not mesh the model again.
    if (directPreparedModelMesh_) {
      afterModel();
      return;
    }
    runDetached(
        *services_.runner,
        [grid = modelGrid_] { return translatePositionsToOrigin(buildBlockMapMesh(*grid), *grid); },
        previewTask_->get_token())
        .then(
            [this, token, afterModel](DetachedOutcome<MeshData> outcome) {
              if (token != loadToken_) return;
              try {
                directPreparedModelMesh_ =
                    std::make_shared<const MeshData>(std::move(outcome).get());
              } catch (...) {
                if (isCancellation(std::current_exception())) return;
                // The message is set and the chain goes on: a model that cannot be meshed must not
                // hold back the remaining terrain passes.
                errorMessage_ =
                    localizedFailureText(std::current_exception(), services_.languageCode);
              }
              afterModel();
            },
            services_.post, lifetime_.token());
  });
}

// Dereferences snapshot_ without a test, so it may run only once a snapshot is set.
void PlacementPreviewSession::showPreviewMarkers() {
  const PlacementSnapshot& snapshot = *snapshot_;
  const V3i player = snapshot.playerBlock();
  const auto surface = [this, floor = snapshot.previewBounds.min.y](std::int64_t x,
                                                                    std::int64_t z) {
    return terrainHeight(x, z, floor, directWorld_.get(), supportColumnsByKey_);
  };
  const auto unavailable =
      unavailablePreviewChunks(snapshot.previewBounds, player, snapshot.availableWorldChunks);
  unavailableChunkCount_ = static_cast<std::int64_t>(unavailable.size());
  std::vector<RenderScene> markers =
      makeUnavailableChunkMarkers(unavailable, player.x, player.z, snapshot.previewBounds, surface);
  for (RenderScene& arrow : makeAreaExpansionMarkers(snapshot.previewBounds, surface))
    markers.push_back(std::move(arrow));
  // Hands over the complete list, gray chunks and arrows together, because both are set in this
  // one call.
  scene_.setWorldAreaExpansionNodes(std::move(markers));
}

// Ends the refining state that load began; the loading state mostly ended earlier, with the first
// chunk batch. Until this point restartDirectDetail holds its own pass back.
void PlacementPreviewSession::finishLoad(std::uint64_t token) {
  if (token != loadToken_) return;
  timings_.readyMS = millisecondsSince(loadStarted_);
  isLoadingPreview_ = false;
  isRefiningPreview_ = false;
  updateTimingSummary();
  changed();
  // The load's reads, conversion and chunk meshes lie free in the pool threads' heaps now; they
  // go back to the system (a job of the runner: the trim takes every arena's lock).
  if (services_.runner != nullptr) services_.runner->submit([] { releaseFreeHeapMemory(); });
}

// `done` runs once, after the last worker has ended, and also after a failure, so that a load can
// finish with its message shown. It does not run if the pass was cancelled, the load was replaced,
// or there is no terrain to mesh.
void PlacementPreviewSession::runMeshPass(const PlacementTask& task, std::uint64_t token,
                                          bool keepExistingDetail, bool nearestChunkOnly,
                                          std::function<void()> done) {
  if (!directWorld_ || !task || task->stop_requested()) return;
  ChunkMeshPassInput input;
  // The plan is given the chunks already shown, the model's box and the camera focus as they stand
  // now; later changes need a new pass.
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
  // The end state of the pass. The workers never touch it; it changes only in the callbacks that
  // run through services_.post.
  struct Pass {
    std::size_t running = 0;
    bool cancelled = false;
    std::exception_ptr failure;
    std::function<void()> done;
  };
  auto pass = std::make_shared<Pass>();
  // Without any job there is still one worker. Its loop does nothing, but its end callback is what
  // calls `done`.
  pass->running = workers;
  pass->done = std::move(done);
  const auto shared = std::make_shared<const std::vector<DirectChunkMeshJob>>(std::move(jobs));
  // Copied for the workers, which may outlive the session and so must not reach for services_
  // through `this`.
  const DetachedExecutor post = services_.post;
  LifetimeToken alive = lifetime_.token();
  for (std::size_t worker = 0; worker < workers; ++worker) {
    runDetached(
        *services_.runner,
        [this, jobs = shared, worker, workers, world = directWorld_, post, alive, token, task] {
          // Meshes go back in batches: each worker's first one alone, so that the nearest terrain
          // shows at once, then eight at a time.
          std::vector<MinecraftDirectChunkMesh> batch;
          bool handedOver = false;
          const auto handOver = [&] {
            auto meshes = std::make_shared<std::vector<MinecraftDirectChunkMesh>>(std::move(batch));
            // The closure uses `this`, so it is guarded by the lifetime and by the task;
            // applyChunkBatch then checks the token as a third condition.
            post(alive.guard(unlessCancelled(
                task, [this, token, meshes] { applyChunkBatch(token, std::move(*meshes)); })));
            // A moved-from vector has no promised content, so the next batch starts from a new
            // one.
            batch = {};
            handedOver = true;
          };
          // With four workers and ten jobs, worker 1 takes jobs 1, 5 and 9. No job is taken twice,
          // so the workers need no lock between them.
          for (std::size_t index = worker; index < jobs->size(); index += workers) {
            checkCancellation();
            const DirectChunkMeshJob& job = (*jobs)[index];
            batch.push_back(MinecraftDirectChunkMesh::build(*world, job.chunk.x, job.chunk.z,
                                                            job.detailed, job.detailRegion));
            if (handsOverChunkBatch(batch.size(), handedOver)) handOver();
          }
          // Hands over what the batch rule left behind: a worker with ten chunks sends 1, then 8,
          // and here the last 1.
          if (!batch.empty()) handOver();
        },
        task->get_token())
        .then(
            [this, token, pass](DetachedOutcome<void> outcome) {
              try {
                std::move(outcome).get();
              } catch (...) {
                if (isCancellation(std::current_exception())) {
                  // Noted apart from a failure, because a cancelled pass shows no message and does
                  // not call `done`.
                  pass->cancelled = true;
                } else if (!pass->failure) {
                  pass->failure = std::current_exception();
                }
              }
              // The count goes down before the other tests, so a cancelled worker is counted as
              // well. Of several failures the first one is shown.
              if (--pass->running > 0 || pass->cancelled || token != loadToken_) return;
              if (pass->failure) {
                errorMessage_ = localizedFailureText(pass->failure, services_.languageCode);
                changed();
              }
              pass->done();
            },
            services_.post, alive);
  }
}

// Puts finished chunks into the scene. Batches of the load and of a later detail pass both arrive
// here; those of a replaced load are dropped.
void PlacementPreviewSession::applyChunkBatch(std::uint64_t token,
                                              std::vector<MinecraftDirectChunkMesh> batch) {
  if (token != loadToken_) return;
  std::vector<DirectChunkMesh> meshes;
  meshes.reserve(batch.size());
  // The workers run side by side, so these sums are working time and can exceed the time that has
  // passed.
  for (MinecraftDirectChunkMesh& chunk : batch) {
    (chunk.detailed ? timings_.detailMS : timings_.overviewMS) += chunk.milliseconds;
    meshes.push_back(
        {{static_cast<std::int32_t>(chunk.key.x), static_cast<std::int32_t>(chunk.key.z)},
         std::move(chunk.revision),
         std::move(chunk.mesh),
         chunk.detailed});
  }
  timings_.sceneMS += scene_.replaceDirectChunkNodes(meshes);
  // Set by the first batch after a load began and then left alone, since load clears the timings.
  if (!timings_.firstChunkMS) timings_.firstChunkMS = millisecondsSince(loadStarted_);
  // Some terrain is visible now, so the loading state ends; refining goes on until finishLoad.
  isLoadingPreview_ = false;
  updateTimingSummary();
  changed();
}

// Runs once the model's mesh is ready or has failed. The pose is read only now, so moves made
// during the load are included.
void PlacementPreviewSession::showPlacedModel(bool rebuild) {
  scene_.usesCarveGuide = usesCarveGuide_;
  if (rebuild && snapshot_) {
    scene_.placementGrid = modelGrid_;
    if (directPreparedModelMesh_) scene_.placementMesh = directPreparedModelMesh_;
    scene_.placementBaseOrigin = snapshot_->insertedModelOrigin;
    scene_.placementOffset = pose_.offset();
    scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(pose_.quarterTurns());
    scene_.placementUsesWorldCoordinates = false;
    scene_.placementUsesSimplifiedMaterials = false;
    scene_.rebuildPlacementNode();
  }
  directModelReady_ = true;
  // Supports switched on during the load could be asked for earlier, but the bottom columns and
  // the placement may have changed since, so they are built again.
  if (supportsEnabled_) restartDirectSupports(false);
  changed();
}

void PlacementPreviewSession::updateTimingSummary() {
  if (!directWorld_) return;
  timingSummary_ = Tessaria::directTimingSummary(*directWorld_, timings_, services_.languageCode);
}

bool PlacementPreviewSession::canExpandPreviewArea(PreviewAreaDirection direction) const noexcept {
  return Tessaria::canExpandPreviewArea(currentPreviewRadius_, expansion_, direction);
}

// With terrain only the node's transform changes and the supports are rebuilt in the background.
// Without terrain the overlay itself is made again, with the supports merged into its grid if they
// are on.
void PlacementPreviewSession::refreshPlacementPreview() {
  if (!showsPlacementModel_ || !snapshot_) return;
  if (directWorld_) {
    scene_.placementOffset = pose_.offset();
    scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(pose_.quarterTurns());
    scene_.updatePlacementTransform();
    restartDirectSupports(false);
    changed();
    return;
  }
  checkPlacement();
  if (supportsEnabled_) {
    // Empty for a model without cells, in which case the overlay stays as it is.
    std::optional<BlockGrid> placed = placedModelGrid();
    if (!placed) return;
    BlockGrid grid = applySupportColumns(*placed, supportColumnsByKey_);
    // placementMoved shifts this overlay by the distance from here: built at offset x 2 with the
    // pose now at x 5, it stands 3 blocks further on until it is rebuilt.
    supportOverlayPlacementOffset_ = pose_.offset();
    isShowingLightweightPlacement_ = false;
    // The grid is placed and turned already: the node stands at its corner, untransformed.
    const V3i corner = grid.blocks.empty() ? V3i{} : grid.bounds.min;
    showOverlay(std::make_shared<const BlockGrid>(std::move(grid)), nullptr, corner, {}, 0, false);
    return;
  }
  cancelPlacementTask(supportPreviewTask_);
  isShowingLightweightPlacement_ = false;
  showOverlay(modelGrid_, directPreparedModelMesh_, snapshot_->insertedModelOrigin, pose_.offset(),
              pose_.quarterTurns(), false);
}

// Shows only the model's shell while it is being moved. The cached shell carries no offset or
// turn, since the node applies them, so one shell serves every pose until the model changes.
void PlacementPreviewSession::showLightweightPlacement() {
  if (!showsPlacementModel_ || !snapshot_ || supportsEnabled_) return;
  cancelPlacementTask(supportPreviewTask_);
  if (!lightweightPlacementCache_)
    lightweightPlacementCache_ =
        std::make_shared<const BlockGrid>(lightweightPlacementGrid(*modelGrid_));
  isShowingLightweightPlacement_ = true;
  showOverlay(lightweightPlacementCache_, nullptr, snapshot_->insertedModelOrigin, pose_.offset(),
              pose_.quarterTurns(), true);
}

// Shared end of the overlay paths. Setting the mesh even when it is null keeps the scene from
// holding on to the mesh of an earlier grid.
void PlacementPreviewSession::showOverlay(std::shared_ptr<const BlockGrid> grid,
                                          std::shared_ptr<const MeshData> mesh,
                                          const V3i& baseOrigin, const V3i& offset,
                                          std::int64_t turns, bool simplified) {
  // Size and count are read first, because the grid pointer is moved into the scene below. They
  // describe the grid passed in, including any supports merged into it.
  const bool empty = grid->blocks.empty();
  const V3i size = empty ? V3i{} : grid->bounds.size();
  placementStatsText_ = statsSummaryLine(static_cast<std::int64_t>(grid->blocks.size()), size.y,
                                         size.x, size.z, services_.languageCode);
  scene_.placementGrid = std::move(grid);
  scene_.placementMesh = std::move(mesh);
  scene_.placementBaseOrigin = baseOrigin;
  scene_.placementOffset = offset;
  scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(turns);
  scene_.placementUsesWorldCoordinates = false;
  scene_.placementUsesSimplifiedMaterials = simplified;
  scene_.rebuildPlacementNode();
  changed();
}

// Each call cancels the one still waiting, so a run of quick moves rebuilds the supports once,
// after the last. The flag is read again after the delay because supports may have been switched
// off meanwhile.
void PlacementPreviewSession::restartSupportPreview() {
  cancelPlacementTask(supportPreviewTask_);
  supportPreviewTask_ = startPlacementTask();
  afterDelay(services_.schedule, refreshDelay, lifetime_, supportPreviewTask_, [this] {
    if (supportsEnabled_) refreshPlacementPreview();
  });
}

// A camera move within the same focus column changes nothing for the plan and must not restart the
// meshing on every frame.
void PlacementPreviewSession::updateDirectCameraFocus(const V3i& focus) {
  if (!directWorld_) return;
  if (directCameraFocus_ && sameFocusColumn(*directCameraFocus_, focus)) return;
  directCameraFocus_ = focus;
  restartDirectDetail();
}

// Meshes the detail anew around the current focus and model, after a pause. While a load is
// refining it does nothing, because that load ends with a detail pass of its own.
void PlacementPreviewSession::restartDirectDetail() {
  cancelPlacementTask(detailTask_);
  detailTask_ = startPlacementTask();
  const std::uint64_t token = loadToken_;
  // The closure holds this task by value; detailTask_ may name a newer one by the time the delay
  // is over.
  afterDelay(services_.schedule, refreshDelay, lifetime_, detailTask_,
             [this, token, task = detailTask_] {
               if (!directWorld_ || isRefiningPreview_ || token != loadToken_) return;
               runMeshPass(task, token, false, false, [] {});
             });
}

// Takes the old supports away before asking whether new ones are wanted, so it also serves to
// switch them off. With `wait` the build starts after a delay, which a further move cancels and
// starts again.
void PlacementPreviewSession::restartDirectSupports(bool wait) {
  cancelPlacementTask(supportTask_);
  directSupportGrid_.reset();
  isPreparingDirectSupports_ = false;
  scene_.showDirectWorldSupports(std::nullopt);
  if (!supportsEnabled_ || !showsPlacementModel_ || !directWorld_ || !snapshot_) return;
  isPreparingDirectSupports_ = true;
  supportTask_ = startPlacementTask();
  const PlacementTask task = supportTask_;
  const std::uint64_t token = loadToken_;
  const V3i offset = pose_.offset();
  const std::int64_t turns = pose_.quarterTurns();
  // Supports fit only the pose they were built for: a build for offset x 1 that ends when the
  // model stands at x 2 is dropped.
  const auto fresh = [this, token, offset, turns] {
    return token == loadToken_ && offset == pose_.offset() && turns == pose_.quarterTurns();
  };
  // World, model, columns and position are captured as they are now, so a move during the build
  // cannot mix two states.
  const auto build = [this, task, fresh, world = directWorld_, model = modelGrid_,
                      bottom = directBottomColumns_, origin = placementOrigin(), turns] {
    runDetached(
        *services_.runner,
        [world, model, bottom, origin, turns] {
          return buildDirectSupports(*world, *model, bottom, origin, turns);
        },
        task->get_token())
        .then(
            [this, task, fresh](DetachedOutcome<DirectSupportBuild> outcome) {
              if (task->stop_requested()) return;
              try {
                DirectSupportBuild result = std::move(outcome).get();
                if (!fresh() || !supportsEnabled_) return;
                // Kept and passed to the next build, which therefore need not start without them;
                // prepareModel drops them when the model changes.
                directBottomColumns_ = std::move(result.bottomColumns);
                directSupportGrid_ = std::move(result.supportGrid);
                isPreparingDirectSupports_ = false;
                scene_.showDirectWorldSupports(std::move(result.supportMesh));
                // A Bedrock edit is planned with its supports, which have only now arrived.
                if (isBedrockSnapshot()) checkPlacement();
              } catch (...) {
                if (isCancellation(std::current_exception()) || !fresh()) return;
                isPreparingDirectSupports_ = false;
                errorMessage_ =
                    localizedFailureText(std::current_exception(), services_.languageCode);
              }
              changed();
            },
            services_.post, lifetime_.token());
  };
  if (wait) {
    afterDelay(services_.schedule, refreshDelay, lifetime_, task, build);
  } else {
    build();
  }
}

// The load's origin plus the user's moves: (-1, 0, 4) with an offset of (1, 0, 0) gives (0, 0, 4).
// Without a snapshot the base is zero.
V3i PlacementPreviewSession::placementOrigin() const noexcept {
  const V3i base = snapshot_ ? snapshot_->insertedModelOrigin : V3i{};
  return {base.x + pose_.offset().x, base.y + pose_.offset().y, base.z + pose_.offset().z};
}

// Works from the model's bounds alone, so it is cheap enough for every pass; no turned grid is
// built.
std::optional<AABBInt> PlacementPreviewSession::placedModelBox() const noexcept {
  if (!snapshot_) return std::nullopt;
  return placedModelBounds(modelGrid_->bounds, !modelGrid_->blocks.empty(), pose_.quarterTurns(),
                           placementOrigin());
}

std::optional<BlockGrid> PlacementPreviewSession::placedModelGrid() const {
  if (!snapshot_ || modelGrid_->blocks.empty()) return std::nullopt;
  // Moved to the origin before the turn because rotatedGrid returns an unturned grid unchanged. A
  // model with its corner at (5, 0, 0) and no turn would otherwise end five blocks too far along
  // x.
  const BlockGrid turned = rotatedGrid(translateGridToOrigin(*modelGrid_), pose_.quarterTurns());
  BlockGrid placed = translatedGrid(turned, placementOrigin());
  // Needed for an origin of (0, 0, 0): translatedGrid then returns the grid as it is, loose bounds
  // included.
  tightenBounds(placed);
  return placed;
}

std::optional<std::string> PlacementPreviewSession::bedrockCopyWorldID() const {
  if (!bedrockCopy_) return std::nullopt;
  return bedrockCopy_->world.id;
}

namespace {

// The format of a damaged chunk of the snapshot: 0 damaged, 1 of a newer format, 2 of an older
// layout.
int damagedFormat(const PlacementSnapshot& snapshot, const MinecraftWorldChunkKey& key) {
  // Without a Bedrock environment nothing tells the formats apart, so the chunk counts as damaged.
  // A chunk in both sets counts as newer, since that set is asked first.
  if (!snapshot.bedrockEnvironment) return 0;
  const BedrockColumnKey column{static_cast<std::int32_t>(key.x), static_cast<std::int32_t>(key.z)};
  if (snapshot.bedrockEnvironment->newerFormatChunks.contains(column)) return 1;
  return snapshot.bedrockEnvironment->olderFormatChunks.contains(column) ? 2 : 0;
}

// The damaged chunks of the snapshot of one format (damagedFormat), in chunk order.
std::vector<MinecraftWorldChunkKey> damagedOfFormat(const PlacementSnapshot& snapshot, int format) {
  std::vector<MinecraftWorldChunkKey> chunks;
  for (const MinecraftWorldChunkKey& key : snapshot.damagedWorldChunks) {
    if (damagedFormat(snapshot, key) == format) chunks.push_back(key);
  }
  // Rows by z first, then x, so chunk x 5, z 0 comes before x -1, z 1. The sort makes the result
  // independent of the order in which the snapshot stores its chunks.
  std::sort(chunks.begin(), chunks.end(),
            [](const MinecraftWorldChunkKey& a, const MinecraftWorldChunkKey& b) {
              return a.z != b.z ? a.z < b.z : a.x < b.x;
            });
  return chunks;
}

}  // namespace

// This and the two lists below divide the damaged chunks among them: damagedFormat gives one
// number per chunk, so none appears in two lists.
std::vector<MinecraftWorldChunkKey> PlacementPreviewSession::damagedChunks() const {
  return snapshot_ ? damagedOfFormat(*snapshot_, 0) : std::vector<MinecraftWorldChunkKey>{};
}

std::vector<MinecraftWorldChunkKey> PlacementPreviewSession::newerFormatChunks() const {
  return snapshot_ ? damagedOfFormat(*snapshot_, 1) : std::vector<MinecraftWorldChunkKey>{};
}

std::vector<MinecraftWorldChunkKey> PlacementPreviewSession::olderFormatChunks() const {
  return snapshot_ ? damagedOfFormat(*snapshot_, 2) : std::vector<MinecraftWorldChunkKey>{};
}

bool PlacementPreviewSession::isBedrockSnapshot() const noexcept {
  return snapshot_ && snapshot_->world.edition == MinecraftWorldDescriptor::Edition::bedrock;
}

// Starts a load and replaces the one in flight. Without `showsModel` the model stays shown or
// hidden as it is. With `reset` the old terrain goes at once; without it the old terrain stays
// until placeLoaded exchanges it, so widening the area shows no empty scene.
void PlacementPreviewSession::load(const MinecraftWorldDescriptor& world, bool reset,
                                   std::optional<bool> showsModel, bool keepBedrockCopy) {
  cancelPlacementTask(previewTask_);
  cancelPlacementTask(detailTask_);
  cancelPlacementTask(supportTask_);
  directSupportGrid_.reset();
  isPreparingDirectSupports_ = false;
  // Raised after the old tasks were told to stop; whatever they still deliver carries a smaller
  // number and is ignored.
  const std::uint64_t token = ++loadToken_;
  const std::int64_t radius = currentPreviewRadius_;
  const PreviewAreaExpansion expansion = expansion_;
  const bool shows = showsModel.value_or(showsPlacementModel_);
  // Kept apart because placeLoaded overwrites the flag, and needs the old value to decide whether
  // the model's node can stay.
  const bool previouslyShown = showsPlacementModel_;
  // Loading means there is nothing to show yet. A wider area of a world already shown counts as
  // refining only.
  isLoadingPreview_ = reset || !snapshot_;
  isRefiningPreview_ = true;
  errorMessage_.reset();
  loadStarted_ = std::chrono::steady_clock::now();
  timings_ = {};
  if (reset && preparedTarget_ && preparedTarget_->edition != world.edition) {
    // The model made for the other edition serves no more: its grid, mesh and the scene's preview
    // of it go now rather than beside the new edition's while that loads and converts.
    modelGrid_ = sourceModelGrid_;
    preparedTarget_.reset();
    directPreparedModelMesh_.reset();
    directBottomColumns_.reset();
    lightweightPlacementCache_.reset();
    scene_.clearPlacement();
  }
  if (reset) {
    // With the old world gone, placeLoaded finds no snapshot and takes a new origin for the model.
    directWorld_.reset();
    snapshot_.reset();
    unavailableChunkCount_ = 0;
    directCameraFocus_.reset();
    directModelReady_ = false;
    scene_.showEmptyScene();
  }
  // Has to exist before the load calls below, which take their stop token from it.
  previewTask_ = startPlacementTask();
  // Only a wider area of the same world reuses the database copy; any other load copies afresh.
  if (!(keepBedrockCopy && bedrockCopy_ && bedrockCopy_->world == world)) bedrockCopy_.reset();
  if (world.edition == MinecraftWorldDescriptor::Edition::bedrock) {
    loadBedrock(world, token, reset, shows, previouslyShown, radius, expansion);
  } else {
    loadJava(world, token, reset, shows, previouslyShown, radius, expansion);
  }
  changed();
}

// Reads the context and then the terrain in one job on the runner. It passes no snapshot on, and
// placeLoaded takes that absence as the sign of a Java world and makes the snapshot itself.
void PlacementPreviewSession::loadJava(const MinecraftWorldDescriptor& world, std::uint64_t token,
                                       bool reset, bool showsModel, bool previouslyShown,
                                       std::int64_t radius, const PreviewAreaExpansion& expansion) {
  runDetached(
      *services_.runner,
      [read = services_.readJavaContext, load = services_.loadTerrain, world, radius, expansion] {
        return std::make_shared<const MinecraftDirectWorldData>(
            load(read(world, radius, expansion)));
      },
      previewTask_->get_token())
      .then(
          [this, world, token, reset, showsModel, previouslyShown](
              DetachedOutcome<std::shared_ptr<const MinecraftDirectWorldData>> outcome) {
            if (token != loadToken_) return;
            std::shared_ptr<const MinecraftDirectWorldData> data;
            try {
              data = std::move(outcome).get();
            } catch (...) {
              loadFailed(token, std::current_exception());
              return;
            }
            applyLoad(world, token, reset, showsModel, previouslyShown, std::move(data),
                      std::nullopt);
          },
          services_.post, lifetime_.token());
}

// Called after the pose has changed; `waitForSupports` is true for a move, which may be one of
// many, and false for a turn.
void PlacementPreviewSession::placementMoved(bool waitForSupports) {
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
      // The first move exchanges the full overlay for the shell; the following ones find the shell
      // in place and change only the transform.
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
  // Also reached with no snapshot, in which case the scene just takes over the pose.
  scene_.placementOffset = pose_.offset();
  scene_.placementRotationQuarterTurns = static_cast<std::int32_t>(pose_.quarterTurns());
  scene_.updatePlacementTransform();
  if (directWorld_) {
    // The detail plan depends on where the model stands, so a move or turn needs a new pass even
    // if the camera stays still.
    restartDirectDetail();
    if (supportsEnabled_) restartDirectSupports(waitForSupports);
  }
  changed();
}

}  // namespace Tessaria
