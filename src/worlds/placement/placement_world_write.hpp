// The write of a placement into its world: the Java store's queueing of the placed model (with
// its supports) or of a carve, or the Bedrock store's job for the edit the last check planned.
// The write runs on the task runner under no stop token of the screen: a job once started is
// queued to its end, and its end goes to the owner while the owner lives. A plain object on its
// owner's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/block_grid.hpp"
#include "core/cell_map.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "worlds/common/world_undo_model.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/placement/preview_load.hpp"
#include "worlds/placement/support_columns.hpp"

namespace Tessaria {

class MinecraftBedrockWorldStore;
struct BedrockCapturedEdit;

// The Bedrock store a placement was given; without one a Bedrock world can be neither read nor
// written ("worldError.bedrock.noStore").
MinecraftBedrockWorldStore& requiredBedrockStore(MinecraftBedrockWorldStore* store);

class PlacementWorldWrite {
 public:
  // The Java store's queueing of a carve and of a grid relative to the player, and its read of
  // the terrain under cells.
  using JavaApplyCarve =
      std::function<JavaEditResult(const JavaEditChanges&, const MinecraftWorldDescriptor&, const std::string&,
                                   const CellMap<BlockID>&, const WorldUndoModel&, const CellSet&, bool)>;
  using JavaApplyPlacement =
      std::function<JavaEditResult(const MinecraftWorldDescriptor&, const BlockGrid&, const MinecraftPlayerSnapshot&,
                                   const WorldUndoModel&, const CellSet&, bool)>;
  using JavaReadBlocks =
      std::function<BlockGrid(const MinecraftWorldDescriptor&, const MinecraftPlayerSnapshot&, const std::vector<V3i>&)>;

  struct Services {
    // Runs a function on the owner's thread.
    DetachedExecutor post;
    // The pool the writes run on; required, and it outlives the owner.
    TaskRunner* runner = nullptr;
    std::string languageCode = "en";
    // The Java edits; they run on the task runner's pool.
    JavaApplyCarve javaApplyCarve;
    JavaApplyPlacement javaApplyPlacement;
    JavaReadBlocks javaReadBlocks;
    // The program's Bedrock world store; without one a Bedrock write fails.
    MinecraftBedrockWorldStore* bedrockStore = nullptr;
    // The model's name and its thumbnail (encoded image data, at most undoThumbnailSide pixels
    // on its longer side), made on the pool: the undo entries of the writes carry them. None, or
    // no data returned, gives an entry without a thumbnail.
    std::string undoModelTitle;
    std::function<std::optional<std::string>()> undoThumbnail;
  };

  // One write, as the screen stands when it starts.
  struct Request {
    PlacementSnapshot snapshot;
    // The placed model relative to the player's block; with the terrain shown, its supports are
    // in it already.
    BlockGrid grid;
    // The model's own cells in world coordinates: the undo entry marks the others.
    CellSet modelCells;
    bool createCopy = false;
    // Java: the marked cells to carve, instead of placing the grid.
    std::optional<CellMap<BlockID>> carveTargets;
    // Java without the terrain shown: the supports come from the store's read of the columns
    // under the bottom layer, inside the job, added to these known columns.
    std::optional<SupportColumnTable> supportsFromColumns;
    // Bedrock: the edit the last check planned.
    std::shared_ptr<const BedrockCapturedEdit> bedrockEdit;
  };

  // How a write ended: the world written to (the copy, when one was made) and the number of
  // changed blocks, or the failure's text; neither when there was nothing to write.
  struct Outcome {
    std::optional<MinecraftWorldDescriptor> world;
    std::int64_t count = 0;
    std::optional<std::string> failure;
    // The support profiles of the columns read under the model (supportsFromColumns), once the
    // read succeeded, whether or not the job was then queued.
    std::optional<SupportColumnTable> supportProfiles;
  };

  // The longer side of the undo entries' thumbnails, in pixels.
  static constexpr std::int32_t undoThumbnailSide = 216;

  explicit PlacementWorldWrite(Services services) : services_(std::move(services)) {}
  PlacementWorldWrite(const PlacementWorldWrite&) = delete;
  PlacementWorldWrite& operator=(const PlacementWorldWrite&) = delete;

  // Starts the write; `done` hears its end on the owner's thread while the owner lives.
  void start(Request request, std::function<void(Outcome)> done);
  bool isWriting() const noexcept { return writing_; }

 private:
  template <class Work>
  void run(Work work, std::function<void(Outcome)> done,
           std::shared_ptr<std::optional<SupportColumnTable>> profiles = nullptr);

  Services services_;
  Lifetime lifetime_;
  bool writing_ = false;
};

}  // namespace Tessaria
