/*
 * Coordinates the world list, the preview session, the model's pose and the world write for
 * placing or carving a model. A chosen world goes through selectWorld to the session's load;
 * moves, turns and mode changes go through validatePlacement, which sets a message or starts a
 * delayed background plan. The plan's result waits in members until setInWorld hands it to the
 * write, and finishWorldWrite then loads the written world. Background results return through
 * services_.post and are dropped once their task is cancelled or the lifetime has ended. Code that
 * makes a plan outdated therefore has to cancel its task and clear its stored result together.
 */
#include "worlds/placement/placement_view_model.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/placement/carve_marks.hpp"
#include "worlds/placement/grid_transforms.hpp"

namespace Tessaria {
namespace {

// The world write's services: the view model's, with the program's Java store behind the edits
// where none is given (without a store an edit fails: there is no process-wide store to fall back
// on).
PlacementWorldWrite::Services worldWriteServices(const PlacementViewModel::Services& services,
                                                 std::string undoModelTitle) {
  // The three Java functions may still be empty after this copy. Only the empty ones are filled
  // below, so a function given by the caller wins over the store.
  PlacementWorldWrite::Services write{.post = services.post,
                                      .runner = services.runner,
                                      .languageCode = services.languageCode,
                                      .javaApplyCarve = services.javaApplyCarve,
                                      .javaApplyPlacement = services.javaApplyPlacement,
                                      .javaReadBlocks = services.javaReadBlocks,
                                      .bedrockStore = services.bedrockStore,
                                      .undoModelTitle = std::move(undoModelTitle),
                                      .undoThumbnail = services.undoThumbnail};
  // The pointer is copied out because the lambdas outlive the `services` reference. The store is
  // not owned here and has to live as long as these functions can be called.
  MinecraftJavaWorldStore* const java = services.javaStore;
  // The null check runs at each call and not while the services are built. A view model without a
  // Java store can thus be constructed, and throws only when an edit or a block read falls back to
  // the store.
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
    // Unlike the write's fallbacks, the list treats a missing store as having nothing to show: no
    // roots and no worlds, without an exception.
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
    // An empty optional means that no scan result exists, because there are no defaults or the
    // probe returned none. That stays distinct from a scan that ran and found an empty list.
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

// Returns normally when the world may be edited. A refusal is an exception, which
// startJavaEditCheck catches and turns into the text that blocks the placement. The checks run in
// this order, so the first one to throw decides which reason is shown.
void checkJavaWorldEditable(const MinecraftWorldDescriptor& world) {
  JavaWorldUndoPack::ensureNoPendingJavaUndo(world.folderURL);
  // A world the game has never opened here is refused by the edit's lock: said before the
  // safety question rather than after it.
  requireLockFile(world.folderURL / "session.lock");
  // The first edit copies the world, and the safety question offers a copy too.
  MinecraftWorldEditDestination::ensureCopyable(world.folderURL);
}

namespace {

// The view model's services with the check of a Java world's unfinished job where the program's
// Java store stands behind them and no check is given.
PlacementViewModel::Services withJavaEditCheck(PlacementViewModel::Services services) {
  // With neither a given check nor a Java store the function stays empty. startJavaEditCheck then
  // returns before it creates a task, so canSetInWorld does not wait for an answer.
  if (!services.checkJavaEditable && services.javaStore != nullptr) {
    services.checkJavaEditable = checkJavaWorldEditable;
  }
  return services;
}

// The preview session's services: the view model's.
PlacementPreviewSession::Services sessionServices(const PlacementViewModel::Services& services) {
  return {.post = services.post,
          .runner = services.runner,
          .schedule = services.schedule,
          .readJavaContext = services.readJavaContext,
          .loadTerrain = services.loadTerrain,
          .convertModel = services.convertModel,
          .languageCode = services.languageCode,
          .bedrockStore = services.bedrockStore,
          .catalog = services.catalog};
}

}  // namespace

// Moves the grid into a shared constant one and delegates, so both constructors go through the
// same setup.
PlacementViewModel::PlacementViewModel(BlockGrid model, std::string undoModelTitle,
                                       Services services)
    : PlacementViewModel(std::make_shared<const BlockGrid>(std::move(model)),
                         std::move(undoModelTitle), std::move(services)) {}

// Members are initialised in the order of their declaration, so services_ has to stay declared
// ahead of worldList_, session_ and worldWrite_, which are built from it. The session's callbacks
// capture `this`, so the object must stay at one address.
PlacementViewModel::PlacementViewModel(std::shared_ptr<const BlockGrid> model,
                                       std::string undoModelTitle, Services services)
    : services_(withJavaEditCheck(std::move(services))),
      worldList_(worldListServices(services_)),
      session_(std::move(model), sessionServices(services_), pose_,
               {.changed = [this] { changed(); },
                .checkPlacement = [this] { validatePlacement(); },
                .placed =
                    [this] {
                      // The session has to hold a snapshot by the time it calls this: it is
                      // dereferenced here and again in startJavaEditCheck.
                      const PlacementSnapshot& snapshot = *session_.snapshot();
                      startJavaEditCheck();
                      // In other cases worldWriteMessage_ is left as it is, so the line that
                      // finishWorldWrite sets survives the load it starts right afterwards.
                      if (session_.isBedrockSnapshot() && snapshot.captureEditStatus) {
                        worldWriteMessage_ = copyStatusText(
                            *snapshot.captureEditStatus, snapshot.world.displayName, services_.languageCode,
                            distinguishingFolderName(snapshot.world, worldList_.worlds()));
                      }
                    },
                .modelPrepared = [this] { carveShape_.reset(); }}),
      worldWrite_(worldWriteServices(services_, std::move(undoModelTitle))) {}

PlacementViewModel::~PlacementViewModel() {
  // Ended before the work is stopped, so a callback that arrives from here on is dropped and does
  // not reach an object being destroyed.
  lifetime_.end();
  stop();
}

void PlacementViewModel::scanWorlds() {
  worldList_.scan([this](PlacementWorldList::ScanEnd end) {
    // Either error ends the scan's handling without selecting a world, and end.error is shown in
    // preference to javaError. A Bedrock error is milder: the preferred world is still loaded and
    // the message is set afterwards.
    if (end.error || end.javaError) {
      session_.setErrorMessage(end.error ? end.error : end.javaError);
      changed();
      return;
    }
    if (end.preferred) {
      session_.resetPreviewArea();
      selectWorld(*end.preferred, true);
    }
    // After the load's start, which clears the last error.
    if (end.bedrockError) session_.setErrorMessage(end.bedrockError);
    changed();
  });
  changed();
}

// Puts the placement back to its starting state and scans again. The carve shape goes too, so the
// next carve plan builds it anew.
void PlacementViewModel::reloadWorlds(std::optional<std::string> preferredWorldID) {
  if (preferredWorldID) worldList_.select(std::move(*preferredWorldID));
  cancelPlacementTask(preflight_);
  clearCarveSelection();
  carveShape_.reset();
  preparedBedrockEdit_.reset();
  pose_.resetPlace();
  editMode_ = WorldEditMode::place;
  validationMessage_.reset();
  worldWriteMessage_.reset();
  // Cleared here as well as in selectWorld, because a scan that ends without a preferred world
  // does not get that far.
  stopped_ = false;
  session_.reset();
  scanWorlds();
}

void PlacementViewModel::setWorlds(std::vector<MinecraftWorldDescriptor> worlds) {
  worldList_.setWorlds(std::move(worlds));
  changed();
}

// Selects the list's preferred world. Without `restartingPreview` only the selection changes and
// the session keeps what it shows.
void PlacementViewModel::reselectPreferredWorld(bool restartingPreview) {
  if (const std::optional<MinecraftWorldDescriptor> world = worldList_.preferredWorld(worldList_.worlds())) {
    worldList_.select(world->id);
    if (restartingPreview) {
      session_.resetAreaExpansion();
      selectWorld(*world, true);
    }
    changed();
    return;
  }
  // No world is left to prefer. The plan is cancelled before the session is cleared, so a late
  // result cannot store an edit for a world that is no longer selected.
  cancelPlacementTask(preflight_);
  preparedBedrockEdit_.reset();
  session_.clear();
  worldList_.select({});
  worldWriteMessage_.reset();
  changed();
}

void PlacementViewModel::chooseWorld(const std::string& id) {
  // The world shown already keeps its placement, its messages and its load.
  if (id == worldList_.selectedWorldID()) return;
  // Looked up before the selection changes, so an unknown id leaves the selected world and its
  // placement untouched.
  const std::optional<MinecraftWorldDescriptor> world = worldList_.find(id);
  if (!world) return;
  worldList_.select(id);
  // Nothing of the last world's placement carries over: the model stands where this world's load
  // puts it, unturned, without supports, placed, and no line speaks of the last world.
  pose_.resetPlace();
  editMode_ = WorldEditMode::place;
  worldWriteMessage_.reset();
  validationMessage_.reset();
  session_.resetPlacement();
  selectWorld(*world, true);
}

// The common way into a load, for a first choice, a larger area and the reload after a write. The
// plan and the Java check belong to the snapshot being replaced, so both are cancelled here; the
// session's `placed` callback starts a new check. validationMessage_ is not cleared, which is why
// chooseWorld does that itself.
void PlacementViewModel::selectWorld(const MinecraftWorldDescriptor& world, bool reset,
                                     std::optional<bool> showsModel, bool keepBedrockCopy) {
  worldList_.rememberShown(world);
  stopped_ = false;
  preparedBedrockEdit_.reset();
  cancelPlacementTask(preflight_);
  cancelPlacementTask(javaEditCheck_);
  javaEditRefusal_.reset();
  clearCarveSelection();
  session_.load(world, reset, showsModel, keepBedrockCopy);
}

void PlacementViewModel::expandPreviewArea(PreviewAreaDirection direction) {
  if (!session_.canExpandPreviewArea(direction)) return;
  const std::optional<MinecraftWorldDescriptor> world = worldList_.find(worldList_.selectedWorldID());
  if (!world) return;
  // The area grows before the load starts, so that the load works with the new area. The load is
  // then asked for without a reset, because the world stays the same.
  session_.growPreviewArea(direction);
  selectWorld(*world, false, std::nullopt, true);
}

// Cancels the scan, the preview work, the plan, the Java check and the key repeat, but not a world
// write in progress. When such a write ends, stopped_ makes finishWorldWrite record the result
// without loading the world again.
void PlacementViewModel::stop() {
  stopped_ = true;
  worldList_.stopScan();
  session_.stop();
  cancelPlacementTask(preflight_);
  cancelPlacementTask(javaEditCheck_);
  stopMovement();
}

void PlacementViewModel::directionPressed(PlacementMoveDirection direction, std::chrono::nanoseconds firstRepeat) {
  // A key held down repeats its key-down: only the first one steps, the timer does the rest.
  if (!pose_.press(direction)) return;
  // Steps at once, so a short tap moves the model even when the key is released before the timer
  // first fires.
  stepMovement();
  // One timer serves the directions held together. A second key pressed while the first is down
  // steps once by itself and then shares the running repeat, so the rate does not double.
  if (movementTimer_) return;
  movementTimer_ = startPlacementTask();
  afterDelay(services_.schedule, firstRepeat, lifetime_, movementTimer_,
             [this, timer = movementTimer_] { movementTimerFired(timer); });
}

void PlacementViewModel::movementTimerFired(const PlacementTask& timer) {
  // Compares the task itself: releasing and pressing again creates a new timer, and a firing that
  // belongs to the old one must not start a second repeat chain.
  if (timer != movementTimer_) return;
  stepMovement();
  // Schedules the next firing even when stepMovement did nothing, for example during a load. A key
  // still held then moves the model again once the preview is ready. The chain ends when the
  // timer's task is cancelled, since afterDelay drops the step.
  afterDelay(services_.schedule, movementInterval, lifetime_, timer,
             [this, timer] { movementTimerFired(timer); });
}

void PlacementViewModel::directionReleased(PlacementMoveDirection direction) {
  if (pose_.release(direction)) cancelPlacementTask(movementTimer_);
}

void PlacementViewModel::stopMovement() {
  pose_.releaseAll();
  cancelPlacementTask(movementTimer_);
}

void PlacementViewModel::stepMovement() {
  if (!session_.showsPlacementModel() || session_.isLoadingPreview() || isPlacementBusy() ||
      worldWrite_.isWriting() || pose_.held().empty())
    return;
  const V3i sum = pose_.step();
  // A zero step is skipped because movePlacement would throw away the current plan and start an
  // equal one for a model that has not moved.
  if (sum != V3i{}) movePlacement(sum);
}

void PlacementViewModel::movePlacement(const V3i& delta) {
  // The pose changes first: validatePlacement reads the placed box from the session, which was
  // constructed with pose_, and has to see the new position.
  pose_.move(delta);
  validatePlacement();
  session_.placementMoved(true);
}

void PlacementViewModel::rotateModel() {
  pose_.turn();
  validatePlacement();
  session_.placementMoved(false);
}

void PlacementViewModel::toggleSupports() {
  const bool enabled = !session_.supportsEnabled();
  if (enabled) {
    // The edit planned without supports is not the one the write would now be asked for.
    if (session_.isBedrockSnapshot()) {
      cancelPlacementTask(preflight_);
      preparedBedrockEdit_.reset();
    }
  }
  session_.setSupportsEnabled(enabled);
  // Turning supports off checks at once, so that a new plan can be made without them. Turning them
  // on does not check here, because their blocks may not be ready yet.
  if (!enabled) validatePlacement();
  changed();
}

void PlacementViewModel::setWorldEditMode(WorldEditMode mode) {
  // Ignored during a write, and also for the mode already set, which would otherwise discard a
  // finished plan for nothing.
  if (worldWrite_.isWriting() || mode == editMode_) return;
  // toggleSupports runs while editMode_ still has its old value and validates in that mode. The
  // validatePlacement below cancels whatever plan this starts and checks again for removal.
  if (mode == WorldEditMode::remove && session_.supportsEnabled()) toggleSupports();
  editMode_ = mode;
  session_.setUsesCarveGuide(mode == WorldEditMode::remove);
  session_.setErrorMessage(std::nullopt);
  validatePlacement();
  changed();
}

// Drops the results of a carve plan but keeps carveShape_, which depends on the model and not on
// where it stands, so the next plan can reuse it.
void PlacementViewModel::clearCarveSelection() {
  javaCarveTargets_.clear();
  carveCount_ = 0;
  session_.showCarveGuide(std::nullopt);
}

// Checks the placement from scratch: the running plan and the stored results go first, then the
// state is gathered into `input`, and checkPlacement decides on the message and on which plan to
// start. Because old results are cleared before anything else, an edit planned for an earlier
// position cannot be written while the new plan is pending.
void PlacementViewModel::validatePlacement() {
  cancelPlacementTask(preflight_);
  clearCarveSelection();
  preparedBedrockEdit_.reset();
  const std::optional<PlacementSnapshot>& snapshot = session_.snapshot();
  PlacementCheckInput input;
  input.showsPlacementModel = session_.showsPlacementModel();
  input.hasSnapshot = snapshot.has_value();
  input.mode = editMode_;
  input.modelPreparationError = session_.modelPreparationError();
  input.containsJavaFrame = session_.previewContainsJavaFrame();
  input.placedBox = session_.placedModelBox();
  input.currentPreviewRadius = session_.currentPreviewRadius();
  input.hasDirectWorld = session_.directWorld() != nullptr;
  input.languageCode = services_.languageCode;
  // Without a snapshot these fields keep their defaults, and hasSnapshot tells checkPlacement so.
  if (snapshot) {
    input.edition = snapshot->world.edition;
    input.worldDisplayName = snapshot->world.displayName;
    input.worldFolder = distinguishingFolderName(snapshot->world, worldList_.worlds());
    input.bedrockUndoID = snapshot->bedrockUndoID;
    input.captureEditStatus = snapshot->captureEditStatus;
    input.previewBounds = snapshot->previewBounds;
    input.playerBlock = snapshot->playerBlock();
    input.availableWorldChunks = snapshot->availableWorldChunks;
    input.damagedWorldChunks = snapshot->damagedWorldChunks;
  }
  if (session_.directWorld() && services_.registryFor && !session_.isBedrockSnapshot()) {
    // The write refuses a level or a chunk of a version without state tables.
    const std::optional<std::int64_t> level = snapshot ? snapshot->javaDataVersion : std::nullopt;
    // True only when the level's data version is known and has no registry. In that case the
    // search for a single newer chunk is skipped, as the whole world is already of a newer format.
    input.newerFormat = level && services_.registryFor(*level) == nullptr;
    if (!input.newerFormat && input.placedBox) {
      input.newerChunk = firstChunkWithoutRegistry(*session_.directWorld(), *input.placedBox, input.playerBlock,
                                                   services_.registryFor, level);
    }
    // A chunk the game has not saved since it upgraded the world refuses only an edit over it.
    if (level && input.placedBox) {
      input.olderChunk = firstOlderChunk(*session_.directWorld(), *input.placedBox, input.playerBlock, *level,
                                         services_.registryFor);
    }
  }
  if (snapshot && !session_.isBedrockSnapshot()) {
    // Holds the answer of the last finished Java check. While one is running it is unset, and
    // canSetInWorld blocks the write by looking at javaEditCheck_ instead.
    input.worldRefusal = javaEditRefusal_;
    if (session_.directWorld() && input.placedBox) {
      input.externalChunk =
          firstChunkUnder(*input.placedBox, input.playerBlock, session_.directWorld()->externalChunks);
      input.regionRefusal =
          firstRefusedRegion(*input.placedBox, input.playerBlock, session_.directWorld()->refusedRegions);
    }
  }
  if (snapshot && session_.isBedrockSnapshot() && snapshot->bedrockEnvironment) {
    const BedrockAreaEnvironment& environment = *snapshot->bedrockEnvironment;
    for (const auto& [x, z] : environment.newerFormatChunks) input.newerFormatChunks.insert({x, z});
    for (const auto& [x, z] : environment.olderFormatChunks) input.olderFormatChunks.insert({x, z});
    // A world of a version the edits do not support is refused before any plan is made.
    if (!snapshot->bedrockWriterVersion && environment.writerVersionFailure) {
      input.worldRefusal = localizedFailureText(environment.writerVersionFailure, services_.languageCode);
    }
  }
  const PlacementCheck check = checkPlacement(input);
  // Assigned also when there is no message, which removes the line of an earlier position.
  validationMessage_ = check.message;
  if (check.preflight == PlacementPreflight::carve) startCarvePreflight();
  if (check.preflight == PlacementPreflight::bedrockCapture) startBedrockCapture();
}

// Plans a carve in three steps: a delay on the owner's thread, the planning on the runner, and the
// result back on the owner's thread. The inputs are captured now and not after the delay; a later
// move or turn goes through validatePlacement, which cancels this task and captures afresh.
void PlacementViewModel::startCarvePreflight() {
  preflight_ = startPlacementTask();
  const PlacementTask task = preflight_;
  struct Planned {
    WorldCarveShape shape;
    CarveMarks marks;
    std::shared_ptr<const BedrockCapturedEdit> bedrockEdit;
  };
  // Needs a snapshot to be present. The reference serves only while `run` is built; the closure
  // holds its own values, so a later load cannot change what this plan is based on.
  const PlacementSnapshot& snapshot = *session_.snapshot();
  const auto run = [this, task, shape = carveShape_, model = session_.modelGrid(),
                    world = session_.sharedDirectWorld(), origin = session_.placementOrigin(),
                    turns = pose_.quarterTurns(), player = snapshot.playerBlock(),
                    environment = snapshot.bedrockEnvironment, store = services_.bedrockStore] {
    runDetached(
        *services_.runner,
        [shape, model, world, origin, turns, player, environment, store] {
          // The shape from an earlier plan is reused when there is one. Otherwise it is built
          // here, away from the owner's thread, and handed back with the result.
          Planned planned{shape ? *shape : WorldCarveShape(model), {}, nullptr};
          if (environment) {
            // A Bedrock carve is planned by the store; its marks are the cells the plan changes.
            planned.bedrockEdit = std::make_shared<const BedrockCapturedEdit>(
                requiredBedrockStore(store).carve(planned.shape, origin, turns, *environment));
            // Lets a plan cancelled during the store's work end before the marks are computed.
            checkCancellation();
            planned.marks = bedrockCarveMarks(*planned.bedrockEdit, player);
          } else {
            planned.marks = javaCarveMarks(*world, planned.shape, origin, turns, player);
          }
          return planned;
        },
        task->get_token())
        .then(
            [this, task](DetachedOutcome<Planned> outcome) {
              // The outcome may already have been posted when the task was cancelled, so the stop
              // request is looked at again before any member is touched.
              if (task->stop_requested()) return;
              try {
                Planned planned = std::move(outcome).get();
                carveShape_ = std::move(planned.shape);
                session_.showCarveGuide(std::move(planned.marks.guide));
                javaCarveTargets_ = std::move(planned.marks.javaTargets);
                preparedBedrockEdit_ = std::move(planned.bedrockEdit);
                carveCount_ = planned.marks.count;
              } catch (...) {
                // A cancellation is not a failure to show, so it ends here without a message.
                if (isCancellation(std::current_exception())) return;
                validationMessage_ =
                    localizedFailureText(std::current_exception(), services_.languageCode);
              }
              finishPreflight(task);
              changed();
            },
            services_.post, lifetime_.token());
  };
  // The delay gathers quick changes. Five moves within refreshDelay of one another schedule five
  // steps, but each move cancels the task before it, so only the last one reaches the runner.
  afterDelay(services_.schedule, refreshDelay, lifetime_, task, run);
}

// Plans a Bedrock placement. Unlike the carve plan, it reads the grid, the environment and the
// supports after the delay, so it uses what the session holds at that moment.
void PlacementViewModel::startBedrockCapture() {
  preflight_ = startPlacementTask();
  const PlacementTask task = preflight_;
  // Remembers which load the plan was started for. If the token differs when the result arrives,
  // neither the edit nor its failure message is kept, though the task is still finished.
  const std::uint64_t token = session_.previewLoadToken();
  afterDelay(services_.schedule, refreshDelay, lifetime_, task, [this, task, token] {
    std::optional<BlockGrid> grid = session_.placedModelGrid();
    const std::shared_ptr<const BedrockAreaEnvironment> environment =
        session_.snapshot() ? session_.snapshot()->bedrockEnvironment : nullptr;
    if (!grid || !environment) {
      finishPreflight(task);
      changed();
      return;
    }
    if (session_.supportsEnabled()) {
      // The arrival of the supports checks the placement again and plans then.
      const std::optional<BlockGrid>& supports = session_.directSupportGrid();
      if (!supports) {
        // Ends without a prepared edit, which canSetInWorld is told through
        // hasPreparedBedrockEdit.
        finishPreflight(task);
        changed();
        return;
      }
      for (const auto [cell, block] : supports->blocks) grid->setBlock(cell, block);
      tightenBounds(*grid);
    }
    runDetached(
        *services_.runner,
        [store = services_.bedrockStore, grid = std::move(*grid), environment] {
          return std::make_shared<const BedrockCapturedEdit>(requiredBedrockStore(store).capturePlacement(grid, *environment));
        },
        task->get_token())
        .then(
            [this, task,
             token](DetachedOutcome<std::shared_ptr<const BedrockCapturedEdit>> outcome) {
              if (task->stop_requested()) return;
              try {
                std::shared_ptr<const BedrockCapturedEdit> edit = std::move(outcome).get();
                if (token == session_.previewLoadToken()) preparedBedrockEdit_ = std::move(edit);
              } catch (...) {
                if (isCancellation(std::current_exception())) return;
                if (token == session_.previewLoadToken()) {
                  validationMessage_ =
                      localizedFailureText(std::current_exception(), services_.languageCode);
                }
              }
              finishPreflight(task);
              changed();
            },
            services_.post, lifetime_.token());
  });
}

// Asks in the background whether the Java world can be edited at all. While javaEditCheck_ is set,
// canSetInWorld treats the open question like a validation message. Bedrock worlds skip this.
void PlacementViewModel::startJavaEditCheck() {
  cancelPlacementTask(javaEditCheck_);
  javaEditRefusal_.reset();
  if (!services_.checkJavaEditable || session_.isBedrockSnapshot()) return;
  javaEditCheck_ = startPlacementTask();
  const PlacementTask task = javaEditCheck_;
  runDetached(
      *services_.runner, [check = services_.checkJavaEditable, world = session_.snapshot()->world] { check(world); },
      task->get_token())
      .then(
          [this, task](DetachedOutcome<void> outcome) {
            if (task->stop_requested()) return;
            // Reset before the outcome is read, so the write is no longer held back by a pending
            // check whether the check passed or threw.
            javaEditCheck_.reset();
            try {
              std::move(outcome).get();
            } catch (...) {
              if (isCancellation(std::current_exception())) return;
              javaEditRefusal_ = localizedFailureText(std::current_exception(), services_.languageCode);
            }
            // Checks again because an earlier validatePlacement ran without this answer; only now
            // can the refusal reach the message.
            validatePlacement();
            changed();
          },
          services_.post, lifetime_.token());
}

void PlacementViewModel::finishPreflight(const PlacementTask& task) {
  // The comparison protects a newer plan: if another task has taken the place of this one, it
  // stays registered.
  if (preflight_ == task) preflight_.reset();
}

// Fills only the part of the state that describes running work and loaded content. canSetInWorld
// adds the selection, the plan and the message to the same structure.
PlacementReadiness PlacementViewModel::readiness() const noexcept {
  PlacementReadiness state;
  state.isLoadingPreview = session_.isLoadingPreview();
  state.isRefiningPreview = session_.isRefiningPreview();
  state.isWritingWorld = worldWrite_.isWriting();
  state.isPreparingDirectSupports = session_.isPreparingDirectSupports();
  state.hasDirectWorld = session_.directWorld() != nullptr;
  state.showsPlacementModel = session_.showsPlacementModel();
  state.directModelReady = session_.directModelReady();
  return state;
}

bool PlacementViewModel::isPlacementBusy() const noexcept {
  // The qualification is needed: inside the class the member of the same name hides the free
  // function.
  return Tessaria::isPlacementBusy(readiness());
}

bool PlacementViewModel::canSetInWorld() const noexcept {
  PlacementReadiness state = readiness();
  const std::optional<PlacementSnapshot>& snapshot = session_.snapshot();
  // After another world is chosen, the session can still hold the last world's snapshot until the
  // new load arrives. Comparing the ids keeps a write from going to a world other than the
  // selected one.
  state.snapshotMatchesSelection = snapshot && snapshot->world.id == worldList_.selectedWorldID();
  state.isBedrockWorld = session_.isBedrockSnapshot();
  state.hasPreparedBedrockEdit = preparedBedrockEdit_ != nullptr;
  state.mode = editMode_;
  state.carveCount = carveCount_;
  // Until the world's own check has answered, the placement is not known to be possible.
  state.hasValidationMessage = validationMessage_.has_value() || javaEditCheck_ != nullptr;
  return Tessaria::canSetInWorld(state);
}

// Collects everything the write needs into one request and starts it. The conditions are tested
// again here, and the call does nothing unless the confirmed id is that of the snapshot's world,
// so a confirmation given for another world has no effect.
void PlacementViewModel::setInWorld(const std::optional<std::string>& confirmedWorldID, bool createCopy) {
  if (!canSetInWorld() || !session_.snapshot()) return;
  // A copy, because the completion callback needs the world the write was started for even if the
  // session has loaded another by then.
  const PlacementSnapshot snapshot = *session_.snapshot();
  if (!confirmedWorldID || *confirmedWorldID != snapshot.world.id) return;
  const std::optional<BlockGrid> placed = session_.placedModelGrid();
  if (!placed) return;
  const V3i p = snapshot.playerBlock();
  PlacementWorldWrite::Request request;
  request.snapshot = snapshot;
  request.grid = *placed;
  request.createCopy = createCopy;
  request.modelCells.reserve(placed->blocks.size());
  // Grid cells are relative to the player's block, while modelCells are world positions: cell (2,
  // 0, -3) with the player at (100, 64, 200) becomes (102, 64, 197). This runs before supports
  // join request.grid, so modelCells covers the model alone.
  for (const auto [cell, block] : placed->blocks) request.modelCells.insert({cell.x + p.x, cell.y + p.y, cell.z + p.z});
  session_.setErrorMessage(std::nullopt);
  worldWriteMessage_.reset();
  const bool bedrock = snapshot.world.edition == MinecraftWorldDescriptor::Edition::bedrock;
  const bool placing = editMode_ == WorldEditMode::place;
  if (bedrock) {
    request.bedrockEdit = preparedBedrockEdit_;
  } else if (editMode_ == WorldEditMode::remove) {
    request.carveTargets = javaCarveTargets_;
  } else if (session_.directWorld() && session_.supportsEnabled()) {
    const std::optional<BlockGrid>& supports = session_.directSupportGrid();
    // Supports are switched on but not ready. The write is not started with a model that lacks
    // them; the message says so and the user can try again.
    if (!supports) {
      session_.setErrorMessage(
          localizedString("worldPreview.supportsLoading", {}, services_.languageCode));
      changed();
      return;
    }
    for (const auto [cell, block] : supports->blocks) request.grid.setBlock(cell, block);
    tightenBounds(request.grid);
  } else if (session_.supportsEnabled()) {
    // Without a direct world there is no support grid to merge, so the known columns are passed
    // along and the write works out the supports from them.
    request.supportsFromColumns = session_.supportColumns();
  }
  // resetsMode is fixed at the start, from the mode and edition that this request was built with,
  // and does not depend on what is selected when the write ends.
  worldWrite_.start(std::move(request), [this, snapshot, resetsMode = placing && !bedrock](
                                            PlacementWorldWrite::Outcome outcome) {
    // The columns the write read under the model are known from now on, also after a failure.
    if (outcome.supportProfiles) session_.mergeSupportColumns(*outcome.supportProfiles);
    if (outcome.world) {
      if (resetsMode) {
        editMode_ = WorldEditMode::place;
        session_.setSupportsEnabled(false);
      }
      finishWorldWrite(*outcome.world, snapshot, outcome.count);
    } else if (outcome.failure) {
      session_.setErrorMessage(std::move(outcome.failure));
    }
    changed();
  });
  changed();
}

void PlacementViewModel::finishWorldWrite(const MinecraftWorldDescriptor& world, const PlacementSnapshot& startedFor,
                                          std::int64_t changedCount) {
  // Compares with the world the write started from, since the written world may carry a different
  // id. If the user has chosen another world meanwhile, the list, the selection and the message
  // are left alone.
  if (worldList_.selectedWorldID() != startedFor.world.id) return;
  // Added before the message is built, because distinguishingFolderName compares the world with
  // the others in the list.
  worldList_.add(world);
  worldList_.select(world.id);
  // A count of zero or less gives the line that nothing changed; a count of 1 or more gives the
  // status text for a pending copy.
  worldWriteMessage_ = changedCount <= 0
                           ? std::optional(localizedString("worldSafety.noChange", {}, services_.languageCode))
                           : copyStatusText("pending", world.displayName, services_.languageCode,
                                            distinguishingFolderName(world, worldList_.worlds()));
  session_.hidePlacement();
  // A closed screen loads nothing more.
  if (stopped_) {
    changed();
    return;
  }
  // Loads the written world without a reset and with the model hidden, so the preview shows the
  // result and not the model on top of it.
  selectWorld(world, false, false);
}

}  // namespace Tessaria
