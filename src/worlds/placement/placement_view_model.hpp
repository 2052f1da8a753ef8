// The placement screen's view model: one saved model placed into one world, composed of the world
// list (which world), the preview session (the world's loaded surroundings with the model in
// them), the pose (where the model stands) and the world write, behind the one observer the screen
// watches. It moves the pose, checks the placement (with the carve marks and the Bedrock edit
// planned before a write) and hands the write its request. A plain object living on one thread
// (the owning thread); background work runs on the task runner and comes back through the owning
// thread's post function.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "core/world_carve_shape.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/placement/placement_pose.hpp"
#include "worlds/placement/placement_preview_session.hpp"
#include "worlds/placement/placement_rules.hpp"
#include "worlds/placement/placement_tasks.hpp"
#include "worlds/placement/placement_world_list.hpp"
#include "worlds/placement/placement_world_write.hpp"

namespace Tessaria {

class MinecraftBedrockWorldStore;
struct BedrockCapturedEdit;

// The refusal of every edit a Java world gives before a model is placed into it, thrown: a job of
// the program in it still waits for the game (ensureNoPendingJavaUndo), the game has never opened
// it on this computer (no "session.lock", requireLockFile), or its folder holds an entry the
// safety copies cannot copy, named (MinecraftWorldEditDestination::ensureCopyable).
void checkJavaWorldEditable(const MinecraftWorldDescriptor& world);

class PlacementViewModel {
 public:
  // Runs an action on the owning thread after a delay.
  using Scheduler = PlacementScheduler;

  struct Services {
    // Runs a function on the owning thread.
    DetachedExecutor post;
    // The pool the reads, builds and writes run on; required, and it outlives the view model.
    TaskRunner* runner = nullptr;
    Scheduler schedule;
    // The preview context of a Java world and the terrain of a context (defaults: the level data
    // reader and a loader owned by the preview session).
    std::function<MinecraftDirectPreviewContext(const MinecraftWorldDescriptor&, std::int64_t,
                                                const PreviewAreaExpansion&)>
        readJavaContext;
    std::function<MinecraftDirectWorldData(const MinecraftDirectPreviewContext&)> loadTerrain;
    // The Java state tables by data version; a world whose level data or one of whose chunks is
    // outside them can be previewed but not edited.
    StateRegistryLookup registryFor;
    std::string languageCode = "en";
    // The program's Java world store, which outlives the view model: the default of the Java
    // functions below. Without it (and them) no Java world is found, and a Java edit fails.
    MinecraftJavaWorldStore* javaStore = nullptr;
    // The Java store's queueing of an edit and of a grid relative to the player, and its read of
    // the terrain under cells (defaults: `javaStore`). They run on the task runner's pool.
    PlacementWorldWrite::JavaApplyCarve javaApplyCarve;
    PlacementWorldWrite::JavaApplyPlacement javaApplyPlacement;
    PlacementWorldWrite::JavaReadBlocks javaReadBlocks;
    // The model made fit for a world's edition and version (default: the world-block conversion
    // on the built-in tables). Runs on the pool.
    std::function<BlockGrid(const BlockGrid&, const ModelTarget&)> convertModel;
    // Where the last shown world is remembered; none keeps no memory.
    UserDefaults* defaults = nullptr;
    // The program's Bedrock world store: preview copies, area reads, the planning of edits and
    // their jobs; its calls run on the task runner's pool. Without one a Bedrock world shows
    // "worldError.bedrock.noStore" instead of its preview.
    MinecraftBedrockWorldStore* bedrockStore = nullptr;
    // The world scan: the folders searched for Java worlds, the Java worlds found there, and the
    // Bedrock worlds of the granted folders, none when no granted folder has a worlds folder
    // (defaults: `javaStore`, and the Bedrock folder probe over `defaults`). They run
    // on the task runner's pool.
    std::function<std::vector<std::string>()> javaSearchedRoots;
    std::function<std::vector<MinecraftWorldDescriptor>()> discoverJavaWorlds;
    std::function<std::optional<std::vector<MinecraftWorldDescriptor>>()> scanBedrockWorlds;
    // The saved model's thumbnail as encoded image data (at most
    // PlacementWorldWrite::undoThumbnailSide pixels on its longer side), made on the task runner's
    // pool: the undo entries of its writes carry it. None, or no data returned, gives no
    // thumbnail.
    std::function<std::optional<std::string>()> undoThumbnail;
    // The block textures of the preview; none draws plain colours.
    BlockTextureCache* catalog = nullptr;
    // Throws the refusal of every edit that a loaded Java world gives before a model is placed
    // into it (a job of the program in it still waits for the game), so that the screen says so
    // before the safety question. Default with `javaStore`: checkJavaWorldEditable; without,
    // none. Runs on the pool.
    std::function<void(const MinecraftWorldDescriptor&)> checkJavaEditable;
  };

  // The delay that collapses a burst of moves into one refresh, and the step of held movement.
  static constexpr std::chrono::milliseconds refreshDelay = PlacementPreviewSession::refreshDelay;
  static constexpr std::chrono::milliseconds movementInterval{110};
  // How long a move button is held before its press repeats: a click, however slow a hand makes
  // it, is one step (Qt's own repeating buttons wait as long).
  static constexpr std::chrono::milliseconds buttonHoldDelay{300};

  // `undoModelTitle` names the model in the undo records.
  // A shared model is shared with the session (the owner's grid, not a copy).
  PlacementViewModel(std::shared_ptr<const BlockGrid> model, std::string undoModelTitle,
                     Services services);
  PlacementViewModel(BlockGrid model, std::string undoModelTitle, Services services);
  ~PlacementViewModel();
  PlacementViewModel(const PlacementViewModel&) = delete;
  PlacementViewModel& operator=(const PlacementViewModel&) = delete;

  // Called after every change the screen shows.
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  // World choice: the list of worlds, its scan and the chosen world's id.
  const PlacementWorldList& worldList() const noexcept { return worldList_; }
  // Lists the Java worlds, then the Bedrock worlds, and loads the preferred one. A failed Java scan
  // shows its error and lists no world; a failed Bedrock scan shows its error and keeps the Java
  // worlds. A new scan replaces a running one.
  void scanWorlds();
  // The reload of the screen: drops every load and check, puts the placement back to its first
  // state (the model shown where the load puts it, unturned, supports off, placing, no message)
  // and scans again. The list already shown stays until the scan replaces it, and a write under
  // way runs to its end. With `preferredWorldID` that world is the selected one before the scan,
  // so the scan shows it once it lists it.
  void reloadWorlds(std::optional<std::string> preferredWorldID = std::nullopt);
  void setWorlds(std::vector<MinecraftWorldDescriptor> worlds);
  // After the list changed: selects the preferred world (and with `restartingPreview` loads it
  // afresh); with no world left, drops every load and the preview.
  void reselectPreferredWorld(bool restartingPreview);
  // Chooses a world by id and loads it afresh, with the placement back to its first state (the
  // first area, unturned at the load's place, supports off, placing, no message); the world shown
  // already and an unknown id change nothing.
  void chooseWorld(const std::string& id);
  // Starts the load of a world, replacing the load token; `reset` starts from an empty scene.
  // A Bedrock world is read from a preview copy of its database; `keepBedrockCopy` reuses the copy
  // of the same world made by an earlier load instead of copying the database again.
  void selectWorld(const MinecraftWorldDescriptor& world, bool reset,
                   std::optional<bool> showsModel = std::nullopt, bool keepBedrockCopy = false);
  // Grows the loaded area on one side and reloads the chosen world keeping the scene.
  void expandPreviewArea(PreviewAreaDirection direction);
  // Cancels every task and timer (the screen closes); results still under way are dropped. A world
  // write already started runs to its end and still reports its outcome, without reloading the
  // world; the next load opens the view model again.
  void stop();

  // Movement: a direction goes down (a repeated key-down of a held key adds nothing) or up.
  // The first repetition comes after `firstRepeat` (a key's: the movement step; a button's:
  // buttonHoldDelay), the others every movement step.
  void directionPressed(PlacementMoveDirection direction,
                        std::chrono::nanoseconds firstRepeat = movementInterval);
  void directionReleased(PlacementMoveDirection direction);
  void stopMovement();
  void stepMovement();
  void movePlacement(const V3i& delta);
  void rotateModel();
  void updateDirectCameraFocus(const V3i& focus) { session_.updateDirectCameraFocus(focus); }
  // The model overlay while no terrain is shown (PlacementPreviewSession::refreshPlacementPreview).
  void refreshPlacementPreview() { session_.refreshPlacementPreview(); }
  void showLightweightPlacement() { session_.showLightweightPlacement(); }
  // Supports on or off. Switching them off checks the placement again; switched on, the check
  // follows the supports' own arrival (a Bedrock edit planned without them is dropped at once).
  void toggleSupports();
  void setSupportsEnabled(bool enabled) {
    if (enabled != session_.supportsEnabled()) toggleSupports();
  }
  // Placing or carving; nothing while a write runs or for the mode already set. Supports go off
  // before a carve; the last error goes, and the placement is checked again.
  void setWorldEditMode(WorldEditMode mode);
  // Recomputes the validation message and restarts the preflight.
  void validatePlacement();
  // Hands the edit to the world's store once the user has answered the safety question for the
  // world `confirmedWorldID`; nothing happens unless the write may start and that world is still
  // the loaded one. The job runs to its end even when the screen closes meanwhile.
  void setInWorld(const std::optional<std::string>& confirmedWorldID, bool createCopy);
  const std::optional<std::string>& worldWriteMessage() const noexcept {
    return worldWriteMessage_;
  }

  // The preview of the world with the model in it: the load, the scene, the overlay, the
  // supports and the loaded area.
  const PlacementPreviewSession& session() const noexcept { return session_; }
  // The model's offset, turns and held move directions.
  const PlacementPose& pose() const noexcept { return pose_; }
  const std::optional<std::string>& errorMessage() const noexcept {
    return session_.errorMessage();
  }
  const std::optional<std::string>& placementValidationMessage() const noexcept {
    return validationMessage_;
  }
  bool isWritingWorld() const noexcept { return worldWrite_.isWriting(); }
  bool isCheckingPlacement() const noexcept { return preflight_ != nullptr; }
  // The Bedrock edit the last check planned (placement or carve); none until it is planned.
  const BedrockCapturedEdit* preparedBedrockEdit() const noexcept {
    return preparedBedrockEdit_.get();
  }
  WorldEditMode worldEditMode() const noexcept { return editMode_; }
  std::int64_t carveCount() const noexcept { return carveCount_; }
  const CellMap<BlockID>& javaCarveTargets() const noexcept { return javaCarveTargets_; }
  bool movementTimerRunning() const noexcept { return movementTimer_ != nullptr; }
  bool isPlacementBusy() const noexcept;
  bool canSetInWorld() const noexcept;

 private:
  void changed() {
    if (observer_) observer_();
  }
  // What the preview and the write tell of the placement's readiness.
  PlacementReadiness readiness() const noexcept;
  void clearCarveSelection();
  void startCarvePreflight();
  void startBedrockCapture();
  void finishPreflight(const PlacementTask& task);
  void movementTimerFired(const PlacementTask& timer);
  void finishWorldWrite(const MinecraftWorldDescriptor& world, const PlacementSnapshot& startedFor,
                        std::int64_t changedCount);
  // Asks whether the loaded Java world refuses every edit, and checks the placement again then.
  void startJavaEditCheck();

  Services services_;
  Lifetime lifetime_;
  std::function<void()> observer_;

  PlacementWorldList worldList_;
  PlacementPose pose_;
  PlacementPreviewSession session_;
  PlacementWorldWrite worldWrite_;
  std::optional<std::string> worldWriteMessage_;
  std::optional<std::string> validationMessage_;
  bool stopped_ = false;
  WorldEditMode editMode_ = WorldEditMode::place;
  std::optional<WorldCarveShape> carveShape_;
  CellMap<BlockID> javaCarveTargets_;
  std::int64_t carveCount_ = 0;
  std::shared_ptr<const BedrockCapturedEdit> preparedBedrockEdit_;

  PlacementTask preflight_;
  PlacementTask movementTimer_;
  // The check of the loaded Java world's own refusal while it runs, and its refusal.
  PlacementTask javaEditCheck_;
  std::optional<std::string> javaEditRefusal_;
};

}  // namespace Tessaria
