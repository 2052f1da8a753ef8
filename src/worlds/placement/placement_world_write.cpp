/*
 * Sorts a write request into one of four jobs: a planned Bedrock edit, a Java carve, a Java
 * placement that first reads the columns under the model, or a plain Java placement. The choice is
 * made on the owner's thread, and the job's closure takes its own copies or moved values, so the
 * pool reads neither this object nor the request. All four go through one helper, which raises the
 * writing flag, runs the closure and turns its result or exception into an outcome back on the
 * owner's thread.
 */
#include "worlds/placement/placement_world_write.hpp"

#include <unordered_map>
#include <utility>

#include "localization/localizer.hpp"
#include "platform/error.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/placement/placement_rules.hpp"

namespace Tessaria {

// The Bedrock job calls this inside its work, so a null store reaches the caller as failure text
// in the outcome, not as an exception out of start.
MinecraftBedrockWorldStore& requiredBedrockStore(MinecraftBedrockWorldStore* store) {
  if (store == nullptr) throw Error("worldError.bedrock.noStore");
  return *store;
}

// Work must return the pair of world and 64-bit count that the continuation unpacks. A job that
// reads no columns leaves profiles null.
template <class Work>
void PlacementWorldWrite::run(Work work, std::function<void(Outcome)> done,
                              std::shared_ptr<std::optional<SupportColumnTable>> profiles) {
  writing_ = true;
  // Not under any of the screen's stop tokens: a job once started is queued to its end.
  runDetached(*services_.runner, std::move(work), std::stop_token{})
      .then(
          [this, done = std::move(done), profiles = std::move(profiles)](
              DetachedOutcome<std::pair<MinecraftWorldDescriptor, std::int64_t>> outcome) {
            // Cleared before done is called, so the callback already sees isWriting() as false.
            writing_ = false;
            Outcome end;
            // Written by the work before it ended, which happens before this continuation.
            if (profiles) end.supportProfiles = std::move(*profiles);
            // get() rethrows what the work threw. The profiles are in the outcome by then, so a
            // failed apply still delivers them.
            try {
              auto [world, count] = std::move(outcome).get();
              end.world = std::move(world);
              end.count = count;
            } catch (...) {
              end.failure = localizedFailureText(std::current_exception(), services_.languageCode);
            }
            done(std::move(end));
          },
          services_.post, lifetime_.token());
}

void PlacementWorldWrite::start(Request request, std::function<void(Outcome)> done) {
  // The thumbnail is made on the pool, in the write's own work; a missing one is no failure.
  const auto undoInfo = [title = services_.undoModelTitle, thumbnail = services_.undoThumbnail] {
    return WorldUndoModel{title, thumbnail ? thumbnail() : std::nullopt};
  };
  const auto counted = [](const JavaEditResult& result) { return std::make_pair(result.world, result.count); };
  const PlacementSnapshot& snapshot = request.snapshot;
  if (snapshot.world.edition == MinecraftWorldDescriptor::Edition::bedrock) {
    // Nothing is planned, so done is called at once, before start returns, with an empty outcome
    // and without the writing flag ever being raised.
    if (!request.bedrockEdit || !snapshot.bedrockEnvironment) {
      done({});
      return;
    }
    // The planned edit is shared and const; the marks and the model info go into this copy.
    BedrockCapturedEdit edit = *request.bedrockEdit;
    // Cells of the edit outside the model's own cells are supports, carved cells or terrain.
    for (BedrockUndoCell& cell : edit.undoCells) {
      // With no model cells given, every undo cell is marked as outside.
      if (request.modelCells.empty() || !request.modelCells.contains(cell.p)) cell.outsideModel = true;
    }
    run([store = services_.bedrockStore, edit = std::move(edit), environment = snapshot.bedrockEnvironment,
         createCopy = request.createCopy, undoInfo]() mutable {
      edit.modelInfo = undoInfo();
      return std::make_pair(requiredBedrockStore(store).submitEdit(edit, *environment, createCopy).world,
                            static_cast<std::int64_t>(edit.count));
    }, std::move(done));
    return;
  }
  if (request.carveTargets) {
    run([apply = services_.javaApplyCarve, changes = javaCarveChanges(*request.carveTargets),
         targets = std::move(*request.carveTargets), snapshot, undoInfo, modelCells = std::move(request.modelCells),
         createCopy = request.createCopy, counted] {
      return counted(
          apply(changes, snapshot.world, snapshot.player.dimensionID, targets, undoInfo(), modelCells, createCopy));
    }, std::move(done));
    return;
  }
  if (request.supportsFromColumns) {
    // Carries the profiles from the work to the continuation beside the returned pair; it stays
    // empty when the read throws.
    auto profiles = std::make_shared<std::optional<SupportColumnTable>>();
    run([read = services_.javaReadBlocks, apply = services_.javaApplyPlacement,
         known = std::move(*request.supportsFromColumns), grid = std::move(request.grid), snapshot, undoInfo,
         modelCells = std::move(request.modelCells), createCopy = request.createCopy, counted, profiles]() mutable {
      const BlockGrid terrain = read(snapshot.world, snapshot.player, bottomModelCells(grid));
      std::unordered_map<V3i, BlockID> blocks;
      for (const auto [cell, block] : terrain.blocks) blocks.emplace(cell, block);
      *profiles = supportColumnProfiles(blocks);
      // The slot is filled before this merge, so the outcome reports the columns just read, while
      // the supports are built from the known ones too.
      mergeSupportProfiles(known, **profiles);
      return counted(apply(snapshot.world, applySupportColumns(grid, known), snapshot.player, undoInfo(), modelCells,
                           createCopy));
    }, std::move(done), profiles);
    return;
  }
  run([apply = services_.javaApplyPlacement, grid = std::move(request.grid), snapshot, undoInfo,
       modelCells = std::move(request.modelCells), createCopy = request.createCopy, counted] {
    return counted(apply(snapshot.world, grid, snapshot.player, undoInfo(), modelCells, createCopy));
  }, std::move(done));
}

}  // namespace Tessaria
