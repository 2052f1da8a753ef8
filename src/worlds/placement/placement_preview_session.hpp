// The preview of the placement screen: the chosen world's loaded surroundings with the model
// standing in them. It loads the area around the player (a Java world from its region files, a
// Bedrock world from a preview copy of its database), prepares the model for the world's edition,
// meshes the chunks nearest first, shows the placed model's overlay and its supports, grows the
// loaded area on request and keeps the load's timings. A plain object on its owner's thread; the
// work runs on the task runner and comes back through the owner's post function, and a result
// whose load token, offset or turn is no longer current is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/block_grid.hpp"
#include "core/lifetime.hpp"
#include "core/mesh_data.hpp"
#include "core/run_detached.hpp"
#include "preview/world_placement_scene.hpp"
#include "worlds/placement/chunk_mesh_pass.hpp"
#include "worlds/placement/direct_supports.hpp"
#include "worlds/placement/placement_pose.hpp"
#include "worlds/placement/placement_rules.hpp"
#include "worlds/placement/placement_tasks.hpp"
#include "worlds/placement/preview_load.hpp"
#include "worlds/placement/support_columns.hpp"
#include "worlds/preview/direct_chunk_mesh.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {

class MinecraftBedrockWorldStore;
struct BedrockPreviewCopy;

class PlacementPreviewSession {
 public:
  struct Services {
    // Runs a function on the owner's thread.
    DetachedExecutor post;
    // The pool the reads and builds run on; required, and it outlives the session.
    TaskRunner* runner = nullptr;
    PlacementScheduler schedule;
    // The preview context of a Java world and the terrain of a context (defaults: the level data
    // reader and a loader owned by the session).
    std::function<MinecraftDirectPreviewContext(const MinecraftWorldDescriptor&, std::int64_t,
                                                const PreviewAreaExpansion&)>
        readJavaContext;
    std::function<MinecraftDirectWorldData(const MinecraftDirectPreviewContext&)> loadTerrain;
    // The model made fit for a world's edition and version (default: the world-block conversion
    // on the built-in tables). Runs on the pool.
    std::function<BlockGrid(const BlockGrid&, const ModelTarget&)> convertModel;
    std::string languageCode = "en";
    // Preview copies and area reads of Bedrock worlds; without one a Bedrock world shows
    // "worldError.bedrock.noStore" instead of its preview.
    MinecraftBedrockWorldStore* bedrockStore = nullptr;
    // The block textures of the preview; none draws plain colours.
    BlockTextureCache* catalog = nullptr;
  };

  // What the session tells its owner, on the owner's thread.
  struct Events {
    // After every change the screen shows.
    std::function<void()> changed;
    // The placement is to be checked again: a load placed the model, the model moved or turned
    // without terrain, or a Bedrock world's supports arrived (its edit is planned with them).
    std::function<void()> checkPlacement;
    // A load placed the model into its new snapshot (before the check).
    std::function<void()> placed;
    // The model was prepared afresh for a world (or its preparation failed).
    std::function<void()> modelPrepared;
  };

  // The delay that collapses a burst of moves into one refresh.
  static constexpr std::chrono::milliseconds refreshDelay{180};
  // The most chunk meshes built at once on the task runner's pool.
  static constexpr std::size_t maxChunkMeshWorkers = 4;

  // The model stands where `pose` says; the pose belongs to the owner and outlives the session.
  // A shared model is the owner's grid itself (a saved model's detail keeps it), not a copy.
  PlacementPreviewSession(std::shared_ptr<const BlockGrid> model, Services services,
                          const PlacementPose& pose, Events events);
  PlacementPreviewSession(BlockGrid model, Services services, const PlacementPose& pose,
                          Events events);
  ~PlacementPreviewSession();
  PlacementPreviewSession(const PlacementPreviewSession&) = delete;
  PlacementPreviewSession& operator=(const PlacementPreviewSession&) = delete;

  // Starts the load of a world, replacing the load token; `reset` starts from an empty scene.
  // A Bedrock world is read from a preview copy of its database; `keepBedrockCopy` reuses the copy
  // of the same world made by an earlier load instead of copying the database again.
  void load(const MinecraftWorldDescriptor& world, bool reset,
            std::optional<bool> showsModel = std::nullopt, bool keepBedrockCopy = false);
  // Drops every load, the Bedrock copy and the preview (no world is left to show).
  void clear();
  // clear(), and the placement back to its first state for a new scan: the first area, supports
  // off, the model shown with its own look, no message, no support profile known.
  void reset();
  // The placement back to its first state for another world, before its load: the first area,
  // supports off, the model shown with its own look, no support profile of the last world and no
  // chunk counted without terrain.
  void resetPlacement();
  // Cancels every task and timer; results still under way are dropped.
  void stop();

  // The loaded area back to its first size, or only its expansions back to none.
  void resetPreviewArea();
  void resetAreaExpansion() { expansion_ = {}; }
  bool canExpandPreviewArea(PreviewAreaDirection direction) const noexcept;
  // Grows the loaded area on one side, up to the largest area; the next load reads it.
  void growPreviewArea(PreviewAreaDirection direction);

  // After a move (`waitForSupports`) or a turn of the pose: the scene's transform and the delayed
  // refreshes of detail and supports.
  void placementMoved(bool waitForSupports);
  void updateDirectCameraFocus(const V3i& focus);
  // The model overlay while no terrain of the world is shown: the whole model, or with supports on
  // the model with its support columns built at the current place (a later move only shifts it,
  // and it is rebuilt once the moves pause). With terrain shown, the placement's transform and the
  // supports are refreshed instead.
  void refreshPlacementPreview();
  // The model's visible shell, which follows moves by its transform alone; nothing while supports
  // are on.
  void showLightweightPlacement();
  // Supports on or off: with terrain shown their build restarts; without, the overlay is shown
  // anew (with the supports, or as the light shell).
  void setSupportsEnabled(bool enabled);
  // Known support profiles, such as those a write read under the model; a new profile replaces
  // the one its column had.
  void mergeSupportColumns(const SupportColumnTable& profiles);
  // The carve guide's drawing in place of the model's own, and the guide's marks.
  void setUsesCarveGuide(bool uses);
  void showCarveGuide(const std::optional<MeshData>& guide) { scene_.showCarveGuide(guide); }
  // The model leaves the preview (a write queued it into the world).
  void hidePlacement();
  void setErrorMessage(std::optional<std::string> message) { errorMessage_ = std::move(message); }

  // State.
  const BlockGrid& modelGrid() const noexcept { return *modelGrid_; }
  const std::optional<std::string>& modelPreparationError() const noexcept {
    return modelPreparationError_;
  }
  bool placementModelWasAdjusted() const noexcept { return placementModelWasAdjusted_; }
  bool previewContainsJavaFrame() const noexcept { return previewContainsJavaFrame_; }
  std::int64_t modelMinimumPreviewRadius() const noexcept { return modelMinimumRadius_; }
  std::int64_t currentPreviewRadius() const noexcept { return currentPreviewRadius_; }
  const PreviewAreaExpansion& previewAreaExpansion() const noexcept { return expansion_; }
  const std::optional<PlacementSnapshot>& snapshot() const noexcept { return snapshot_; }
  bool isBedrockSnapshot() const noexcept;
  const MinecraftDirectWorldData* directWorld() const noexcept { return directWorld_.get(); }
  const std::shared_ptr<const MinecraftDirectWorldData>& sharedDirectWorld() const noexcept {
    return directWorld_;
  }
  // The last failure of a load, mesh, support build (or of the owner's scan or write); cleared
  // when a load starts.
  const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
  // The chunks of the loaded area without terrain, shown as grey slabs.
  std::int64_t unavailableChunkCount() const noexcept { return unavailableChunkCount_; }
  // The stored chunks of the loaded area that could not be read (among the grey ones), in chunk
  // order (z, then x); without those of a newer or an older format.
  std::vector<MinecraftWorldChunkKey> damagedChunks() const;
  // The Bedrock columns of the loaded area of a newer format than the program reads (grey too),
  // in chunk order.
  std::vector<MinecraftWorldChunkKey> newerFormatChunks() const;
  // The Bedrock columns of the loaded area of an older layout than the program reads (grey too),
  // which the game converts when it loads them, in chunk order.
  std::vector<MinecraftWorldChunkKey> olderFormatChunks() const;
  bool isLoadingPreview() const noexcept { return isLoadingPreview_; }
  bool isRefiningPreview() const noexcept { return isRefiningPreview_; }
  // Whether a preview copy of a Bedrock world's database is held, and for which world.
  std::optional<std::string> bedrockCopyWorldID() const;
  bool isPreparingDirectSupports() const noexcept { return isPreparingDirectSupports_; }
  bool directModelReady() const noexcept { return directModelReady_; }
  bool supportsEnabled() const noexcept { return supportsEnabled_; }
  bool showsPlacementModel() const noexcept { return showsPlacementModel_; }
  const std::optional<BlockGrid>& directSupportGrid() const noexcept { return directSupportGrid_; }
  const SupportColumnTable& supportColumns() const noexcept { return supportColumnsByKey_; }
  bool isShowingLightweightPlacement() const noexcept { return isShowingLightweightPlacement_; }
  // The size line of the shown overlay (the shell's cells while the shell is shown).
  const std::string& placementStatsText() const noexcept { return placementStatsText_; }
  const std::optional<std::string>& directTimingSummary() const noexcept { return timingSummary_; }
  const DirectLoadTimings& directTimings() const noexcept { return timings_; }
  std::uint64_t previewLoadToken() const noexcept { return loadToken_; }
  const WorldPlacementScene& scene() const noexcept { return scene_; }
  // Where the model's corner stands: the snapshot's origin moved by the pose.
  V3i placementOrigin() const noexcept;
  // The placed model's box relative to the player's block; none without snapshot or blocks.
  std::optional<AABBInt> placedModelBox() const noexcept;
  // The placed model without supports, in coordinates relative to the player's block.
  std::optional<BlockGrid> placedModelGrid() const;

 private:
  void changed() const {
    if (events_.changed) events_.changed();
  }
  void checkPlacement() const {
    if (events_.checkPlacement) events_.checkPlacement();
  }
  void loadJava(const MinecraftWorldDescriptor& world, std::uint64_t token, bool reset,
                bool showsModel, bool previouslyShown, std::int64_t radius,
                const PreviewAreaExpansion& expansion);
  void loadBedrock(const MinecraftWorldDescriptor& world, std::uint64_t token, bool reset,
                   bool showsModel, bool previouslyShown, std::int64_t radius,
                   const PreviewAreaExpansion& expansion);
  void loadFailed(std::uint64_t token, const std::exception_ptr& failure);
  void applyLoad(const MinecraftWorldDescriptor& world, std::uint64_t token, bool reset,
                 bool showsModel, bool previouslyShown,
                 std::shared_ptr<const MinecraftDirectWorldData> data,
                 std::optional<PlacementSnapshot> bedrockSnapshot);
  // Makes the model fit for the target unless it already is, then runs `then`; a result that
  // arrives for an older load is dropped, and so is the rest of that load.
  void prepareModel(const ModelTarget& target, std::uint64_t token, std::function<void()> then);
  void placeLoaded(std::uint64_t token, bool modelChanged, bool showsModel, bool previouslyShown,
                   std::shared_ptr<const MinecraftDirectWorldData> data,
                   std::optional<PlacementSnapshot> bedrockSnapshot);
  void runMeshPass(const PlacementTask& task, std::uint64_t token, bool keepExistingDetail,
                   bool nearestChunkOnly, std::function<void()> done);
  void applyChunkBatch(std::uint64_t token, std::vector<MinecraftDirectChunkMesh> batch);
  void finishLoad(std::uint64_t token);
  // The grey slabs over chunks without terrain and the four expansion arrows of the snapshot.
  void showPreviewMarkers();
  void showPlacedModel(bool rebuild);
  void updateTimingSummary();
  void restartDirectDetail();
  void restartDirectSupports(bool wait);
  void restartSupportPreview();
  void showOverlay(std::shared_ptr<const BlockGrid> grid, std::shared_ptr<const MeshData> mesh,
                   const V3i& baseOrigin, const V3i& offset, std::int64_t turns, bool simplified);

  Services services_;
  const PlacementPose& pose_;
  Events events_;
  std::shared_ptr<MinecraftDirectWorldLoader> loader_;
  Lifetime lifetime_;

  // The model as handed over, and as the edition takes it (the same grid where the edition
  // changes nothing); the scene and the background builds share it.
  std::shared_ptr<const BlockGrid> sourceModelGrid_;
  std::shared_ptr<const BlockGrid> modelGrid_;
  // The mesh of modelGrid_ moved to the origin as the scene shows it; the scene shares it.
  std::shared_ptr<const MeshData> directPreparedModelMesh_;
  std::optional<ModelTarget> preparedTarget_;
  std::optional<std::string> modelPreparationError_;
  bool placementModelWasAdjusted_ = false;
  bool previewContainsJavaFrame_ = false;
  std::int64_t modelMinimumRadius_ = minPreviewRadius;
  std::int64_t currentPreviewRadius_ = minPreviewRadius;
  PreviewAreaExpansion expansion_;
  std::optional<PlacementSnapshot> snapshot_;
  std::shared_ptr<const MinecraftDirectWorldData> directWorld_;
  std::optional<std::string> errorMessage_;
  std::int64_t unavailableChunkCount_ = 0;
  bool isLoadingPreview_ = false;
  bool isRefiningPreview_ = false;
  bool isPreparingDirectSupports_ = false;
  bool directModelReady_ = false;
  bool supportsEnabled_ = false;
  bool showsPlacementModel_ = true;
  bool usesCarveGuide_ = false;
  std::optional<BottomColumnTable> directBottomColumns_;
  std::optional<BlockGrid> directSupportGrid_;
  SupportColumnTable supportColumnsByKey_;
  std::shared_ptr<const BlockGrid> lightweightPlacementCache_;
  bool isShowingLightweightPlacement_ = false;
  V3i supportOverlayPlacementOffset_;
  std::string placementStatsText_;
  std::optional<V3i> directCameraFocus_;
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

  PlacementTask previewTask_;
  PlacementTask detailTask_;
  PlacementTask supportTask_;
  PlacementTask supportPreviewTask_;
};

}  // namespace Tessaria
