// The placement screen's view model: one saved model, the chosen world's loaded surroundings, the
// model's place and turn, its supports and carve marks, and every background task of the screen.
// A plain object living on one thread (the owning thread); observers are callbacks. Background work
// runs detached under its own stop token and hands its result back through the owning thread's
// post function; a result whose load token, offset or turn is no longer current is dropped.
#pragma once

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "core/mesh_data.hpp"
#include "core/run_detached.hpp"
#include "core/world_carve_shape.hpp"
#include "preview/world_placement_scene.hpp"
#include "worlds/placement/carve_marks.hpp"
#include "worlds/placement/chunk_mesh_pass.hpp"
#include "worlds/placement/direct_supports.hpp"
#include "worlds/placement/placement_pose.hpp"
#include "worlds/placement/placement_rules.hpp"
#include "worlds/placement/placement_world_list.hpp"
#include "worlds/placement/placement_world_write.hpp"
#include "worlds/placement/preview_load.hpp"
#include "platform/image.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/common/world_undo_model.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/placement/support_columns.hpp"
#include "worlds/preview/direct_chunk_mesh.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {

class MinecraftBedrockWorldStore;
struct BedrockCapturedEdit;
struct BedrockPreviewCopy;

class PlacementViewModel {
 public:
  // Runs an action on the owning thread after a delay.
  using Scheduler = std::function<void(std::chrono::nanoseconds, std::function<void()>)>;

  struct Services {
    // Runs a function on the owning thread.
    DetachedExecutor post;
    // The pool the reads, builds and writes run on; required, and it outlives the view model.
    TaskRunner* runner = nullptr;
    Scheduler schedule;
    // The preview context of a Java world and the terrain of a context (defaults: the level data
    // reader and a loader owned by the view model).
    std::function<MinecraftDirectPreviewContext(const MinecraftWorldDescriptor&, std::int64_t,
                                                const PreviewAreaExpansion&)>
        readJavaContext;
    std::function<MinecraftDirectWorldData(const MinecraftDirectPreviewContext&)> loadTerrain;
    // The Java state tables by data version; a world with a chunk outside them can be previewed
    // but not edited.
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
    // The saved model's cover at most the given number of pixels on its longer side, read on the
    // task runner's pool: the undo entries of its writes carry it as their thumbnail. None, or
    // no image returned, gives no thumbnail.
    std::function<std::optional<Image>(std::int32_t side)> undoCover;
    // The block textures of the preview; none draws plain colours.
    BlockTextureCache* catalog = nullptr;
  };

  // The delay that collapses a burst of moves into one refresh, and the step of held movement.
  static constexpr std::chrono::milliseconds refreshDelay{180};
  static constexpr std::chrono::milliseconds movementInterval{110};
  // The most chunk meshes built at once on the task runner's pool.
  static constexpr std::size_t maxChunkMeshWorkers = 4;

  // `undoModelTitle` names the model in the undo records.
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
  void setWorlds(std::vector<MinecraftWorldDescriptor> worlds);
  // After the list changed: selects the preferred world (and with `restartingPreview` loads it
  // afresh); with no world left, drops every load and the preview.
  void reselectPreferredWorld(bool restartingPreview);
  // Chooses a world by id and loads it afresh; an unknown id changes nothing.
  void chooseWorld(const std::string& id);
  // Starts the load of a world, replacing the load token; `reset` starts from an empty scene.
  // A Bedrock world is read from a preview copy of its database; `keepBedrockCopy` reuses the copy
  // of the same world made by an earlier load instead of copying the database again.
  void selectWorld(const MinecraftWorldDescriptor& world, bool reset,
                   std::optional<bool> showsModel = std::nullopt, bool keepBedrockCopy = false);
  bool canExpandPreviewArea(PreviewAreaDirection direction) const noexcept;
  // Grows the loaded area on one side and reloads the chosen world keeping the scene.
  void expandPreviewArea(PreviewAreaDirection direction);
  // Cancels every task and timer (the screen closes); results still under way are dropped. A world
  // write already started runs to its end and still reports its outcome, without reloading the
  // world; the next load opens the view model again.
  void stop();

  // Movement: a direction goes down (a repeated key-down of a held key adds nothing) or up.
  void directionPressed(PlacementMoveDirection direction);
  void directionReleased(PlacementMoveDirection direction);
  void stopMovement();
  void stepMovement();
  void movePlacement(const V3i& delta);
  void rotateModel();
  void updateDirectCameraFocus(const V3i& focus);
  // The model overlay while no terrain of the world is shown: the whole model, or with supports on
  // the model with its support columns built at the current place (a later move only shifts it,
  // and it is rebuilt once the moves pause). With terrain shown, the placement's transform and the
  // supports are refreshed instead.
  void refreshPlacementPreview();
  // The model's visible shell, which follows moves by its transform alone; nothing while supports
  // are on.
  void showLightweightPlacement();
  bool isShowingLightweightPlacement() const noexcept { return isShowingLightweightPlacement_; }
  // The size line of the shown overlay (the shell's cells while the shell is shown).
  const std::string& placementStatsText() const noexcept { return placementStatsText_; }
  void setSupportsEnabled(bool enabled);
  void setWorldEditMode(WorldEditMode mode);
  // Recomputes the validation message and restarts the preflight.
  void validatePlacement();
  // Hands the edit to the world's store once the user has answered the safety question for the
  // world `confirmedWorldID`; nothing happens unless the write may start and that world is still
  // the loaded one. The job runs to its end even when the screen closes meanwhile.
  void setInWorld(const std::optional<std::string>& confirmedWorldID, bool createCopy);
  const std::optional<std::string>& worldWriteMessage() const noexcept { return worldWriteMessage_; }
  // The placed model without supports, in coordinates relative to the player's block.
  std::optional<BlockGrid> placedModelGrid() const;

  // State.
  const BlockGrid& modelGrid() const noexcept { return modelGrid_; }
  const std::optional<std::string>& modelPreparationError() const noexcept { return modelPreparationError_; }
  bool placementModelWasAdjusted() const noexcept { return placementModelWasAdjusted_; }
  bool previewContainsJavaFrame() const noexcept { return previewContainsJavaFrame_; }
  std::int64_t modelMinimumPreviewRadius() const noexcept { return modelMinimumRadius_; }
  std::int64_t currentPreviewRadius() const noexcept { return currentPreviewRadius_; }
  const PreviewAreaExpansion& previewAreaExpansion() const noexcept { return expansion_; }
  // The model's offset, turns and held move directions.
  const PlacementPose& pose() const noexcept { return pose_; }
  const std::optional<PlacementSnapshot>& snapshot() const noexcept { return snapshot_; }
  const MinecraftDirectWorldData* directWorld() const noexcept { return directWorld_.get(); }
  const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
  const std::optional<std::string>& placementValidationMessage() const noexcept { return validationMessage_; }
  // The chunks of the loaded area without terrain, shown as grey slabs.
  std::int64_t unavailableChunkCount() const noexcept { return unavailableChunkCount_; }
  // The stored chunks of the loaded area that could not be read (among the grey ones), in chunk
  // order (z, then x).
  std::vector<MinecraftWorldChunkKey> damagedChunks() const;
  bool isLoadingPreview() const noexcept { return isLoadingPreview_; }
  bool isRefiningPreview() const noexcept { return isRefiningPreview_; }
  bool isWritingWorld() const noexcept { return worldWrite_.isWriting(); }
  bool isCheckingPlacement() const noexcept { return preflight_ != nullptr; }
  // The Bedrock edit the last check planned (placement or carve); none until it is planned.
  const BedrockCapturedEdit* preparedBedrockEdit() const noexcept { return preparedBedrockEdit_.get(); }
  // Whether a preview copy of a Bedrock world's database is held, and for which world.
  std::optional<std::string> bedrockCopyWorldID() const;
  bool isPreparingDirectSupports() const noexcept { return isPreparingDirectSupports_; }
  bool directModelReady() const noexcept { return directModelReady_; }
  bool supportsEnabled() const noexcept { return supportsEnabled_; }
  bool showsPlacementModel() const noexcept { return showsPlacementModel_; }
  WorldEditMode worldEditMode() const noexcept { return editMode_; }
  std::int64_t carveCount() const noexcept { return carveCount_; }
  const CellMap<BlockID>& javaCarveTargets() const noexcept { return javaCarveTargets_; }
  const std::optional<BlockGrid>& directSupportGrid() const noexcept { return directSupportGrid_; }
  bool movementTimerRunning() const noexcept { return movementTimer_ != nullptr; }
  const std::optional<std::string>& directTimingSummary() const noexcept { return timingSummary_; }
  const DirectLoadTimings& directTimings() const noexcept { return timings_; }
  std::uint64_t previewLoadToken() const noexcept { return loadToken_; }
  const WorldPlacementScene& scene() const noexcept { return scene_; }
  // The placed model's box relative to the player's block; none without snapshot or blocks.
  std::optional<AABBInt> placedModelBox() const noexcept;
  bool isPlacementBusy() const noexcept;
  bool canSetInWorld() const noexcept;

 private:
  // A cancellable piece of work: its stop source, shared with the callbacks that check it.
  using Task = std::shared_ptr<std::stop_source>;
  static Task startTask() { return std::make_shared<std::stop_source>(); }
  static void cancel(Task& task) {
    if (task) task->request_stop();
    task.reset();
  }
  // Runs `then` on the owning thread after the delay, unless the task was stopped or the view model
  // is gone by then.
  void after(std::chrono::nanoseconds delay, const Task& task, std::function<void()> then);
  template <class Work, class Then>
  void detached(const Task& task, Work work, Then then);

  void changed() {
    if (observer_) observer_();
  }
  void clearCarveSelection();
  V3i placementOrigin() const noexcept;
  void applyLoad(const MinecraftWorldDescriptor& world, std::uint64_t token, bool reset, bool showsModel,
                 bool previouslyShown, std::shared_ptr<const MinecraftDirectWorldData> data,
                 std::optional<PlacementSnapshot> bedrockSnapshot);
  void placeLoaded(std::uint64_t token, bool modelChanged, bool showsModel, bool previouslyShown,
                   std::shared_ptr<const MinecraftDirectWorldData> data,
                   std::optional<PlacementSnapshot> bedrockSnapshot);
  bool isBedrockSnapshot() const noexcept;
  // Makes the model fit for the target unless it already is, then runs `then`; a result that
  // arrives for an older load is dropped, and so is the rest of that load.
  void prepareModel(const ModelTarget& target, std::uint64_t token, std::function<void()> then);
  void runMeshPass(const Task& task, std::uint64_t token, bool keepExistingDetail, bool nearestChunkOnly,
                   std::function<void()> done);
  void finishLoad(std::uint64_t token);
  // The grey slabs over chunks without terrain and the four expansion arrows of the snapshot.
  void showPreviewMarkers();
  void applyChunkBatch(std::uint64_t token, std::vector<MinecraftDirectChunkMesh> batch);
  void showPlacedModel(bool rebuild);
  void updateTimingSummary();
  // The check, the scene's transform and the delayed refreshes after a move or a turn.
  void placementChanged(bool waitForSupports);
  void restartDirectDetail();
  void restartDirectSupports(bool wait);
  void restartSupportPreview();
  void showOverlay(BlockGrid grid, std::optional<MeshData> mesh, const V3i& baseOrigin, const V3i& offset,
                   std::int64_t turns, bool simplified);
  void startCarvePreflight();
  void startBedrockCapture();
  void finishPreflight(const Task& task);
  void movementTimerFired(const Task& timer);
  MinecraftBedrockWorldStore* bedrockStore() const noexcept;
  void loadBedrock(const MinecraftWorldDescriptor& world, std::uint64_t token, bool reset, bool showsModel,
                   bool previouslyShown, std::int64_t radius, const PreviewAreaExpansion& expansion);
  void loadFailed(std::uint64_t token, const std::exception_ptr& failure);
  void finishWorldWrite(const MinecraftWorldDescriptor& world, const PlacementSnapshot& startedFor,
                        std::int64_t changedCount);

  Services services_;
  std::shared_ptr<MinecraftDirectWorldLoader> loader_;
  Lifetime lifetime_;
  std::function<void()> observer_;

  PlacementWorldList worldList_;
  PlacementWorldWrite worldWrite_;
  BlockGrid sourceModelGrid_;
  BlockGrid modelGrid_;
  std::optional<MeshData> directPreparedModelMesh_;
  std::int64_t modelMinimumRadius_ = minPreviewRadius;
  std::int64_t currentPreviewRadius_ = minPreviewRadius;
  PreviewAreaExpansion expansion_;
  PlacementPose pose_;
  std::optional<PlacementSnapshot> snapshot_;
  std::shared_ptr<const MinecraftDirectWorldData> directWorld_;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> worldWriteMessage_;
  std::optional<std::string> validationMessage_;
  bool stopped_ = false;
  std::int64_t unavailableChunkCount_ = 0;
  bool isLoadingPreview_ = false;
  bool isRefiningPreview_ = false;
  bool isPreparingDirectSupports_ = false;
  bool directModelReady_ = false;
  bool supportsEnabled_ = false;
  bool showsPlacementModel_ = true;
  WorldEditMode editMode_ = WorldEditMode::place;
  std::optional<WorldCarveShape> carveShape_;
  CellMap<BlockID> javaCarveTargets_;
  std::int64_t carveCount_ = 0;
  std::optional<BottomColumnTable> directBottomColumns_;
  std::optional<BlockGrid> directSupportGrid_;
  SupportColumnTable supportColumnsByKey_;
  std::optional<BlockGrid> lightweightPlacementCache_;
  bool isShowingLightweightPlacement_ = false;
  V3i supportOverlayPlacementOffset_;
  std::string placementStatsText_;
  std::optional<V3i> directCameraFocus_;
  std::optional<ModelTarget> preparedTarget_;
  std::optional<std::string> modelPreparationError_;
  bool placementModelWasAdjusted_ = false;
  bool previewContainsJavaFrame_ = false;
  std::uint64_t loadToken_ = 0;
  std::chrono::steady_clock::time_point loadStarted_{};
  DirectLoadTimings timings_;
  std::optional<std::string> timingSummary_;
  WorldPlacementScene scene_;

  // The preview copy of the Bedrock world last loaded, kept for reloads of a wider area.
  struct BedrockCopy {
    MinecraftWorldDescriptor world;
    std::shared_ptr<const BedrockPreviewCopy> copy;
  };
  std::optional<BedrockCopy> bedrockCopy_;
  std::shared_ptr<const BedrockCapturedEdit> preparedBedrockEdit_;

  Task previewTask_;
  Task detailTask_;
  Task supportTask_;
  Task supportPreviewTask_;
  Task preflight_;
  Task movementTimer_;
};

}  // namespace Tessaria
