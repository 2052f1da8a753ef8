/*
 * Hands out detail grids and writes their derived statistics back, with the heavy work on the task
 * runner and the checks in continuations on the UI thread. Loading and refreshing share one
 * pattern: take owner and revision stamps first, compute detached, then validate those stamps
 * again before a result is delivered or stored. A grid kept from a save goes through the same
 * validation as one read from the archive. Errors, cancellation among them, reach the caller
 * through `done`.
 */
#include "library/detail_grid_loads.hpp"

#include "core/run_detached.hpp"
#include "library/record_archives.hpp"
#include "library/record_listing.hpp"
#include "library/saved_model_library.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

// Compares the grid's stamps with the present state: a grid stamped with owner 4 is refused once
// ownerGeneration() returns 5, even if its archive is unchanged.
void DetailGridLoads::validate(const DetailGrid& grid, const std::stop_token& stop) const {
  if (grid.owner != library_.ownerGeneration() || stop.stop_requested() ||
      listing_.archiveRevision(grid.recordID) != grid.revision ||
      !listing_.isListed(grid.recordID)) {
    throw CancellationError();
  }
}

void DetailGridLoads::keepSavedGrid(DetailGrid grid) {
  // Both stamps are overwritten here, so whatever owner and revision the caller filled in do not
  // count; recordID must already be set, as the revision is looked up by it.
  grid.owner = library_.ownerGeneration();
  grid.revision = listing_.archiveRevision(grid.recordID);
  savedGrid_ = std::move(grid);
}

void DetailGridLoads::load(const SavedModelRecord& record, std::stop_token stop,
                           std::function<void(std::variant<DetailGrid, std::exception_ptr>)> done) {
  const LibraryContext& context = library_.context();
  try {
    if (savedGrid_ && savedGrid_->recordID == record.id) {
      // Taken out before the checks, so a stale grid is dropped too and the load falls through to
      // the archive. A load of another record leaves the kept grid in place.
      DetailGrid kept = std::move(*savedGrid_);
      savedGrid_.reset();
      // Taken only while the account and the archive are the ones it was saved under; handed
      // over on the UI thread's next turn, as a loaded grid would be.
      if (kept.owner == library_.ownerGeneration() &&
          kept.revision == listing_.archiveRevision(record.id)) {
        auto handOver = [this, alive = lifetime_.token(), kept = std::move(kept), stop,
                         done]() mutable {
          // Must come before any use of `this`; if the loads are gone, `done` is not called.
          if (alive.ended()) return;
          try {
            validate(kept, stop);
            done(std::move(kept));
          } catch (...) {
            done(std::current_exception());
          }
        };
        if (context.uiThread()) {
          context.uiThread()(std::move(handOver));
        } else {
          handOver();
        }
        return;
      }
    }
    const fs::path archive = library_.archives().archivePath(record);
    // Stamps are read before the work starts, so a change during decoding shows up as a mismatch
    // in validate. Read afterwards, they would mark old contents as current.
    const std::uint64_t owner = library_.ownerGeneration();
    const std::optional<RecordID> revision = listing_.archiveRevision(record.id);
    const RecordID id = record.id;
    runDetached(
        context.runner(),
        [archive, owner, revision, id] {
          return DetailGrids::makeDetailGrid(archive, owner, revision, id);
        },
        stop)
        .then(valueOrFailure(
                  [this, stop, done](DetailGrid grid) {
                    validate(grid, stop);
                    done(std::move(grid));
                  },
                  done),
              context.uiThread(), lifetime_.token());
  } catch (...) {
    done(std::current_exception());
  }
}

void DetailGridLoads::refreshStats(const SavedModelRecord& record, const DetailGrid& grid,
                                   std::stop_token stop, std::function<void(RecordOutcome)> done) {
  try {
    validate(grid, stop);
    if (record.id != grid.recordID) throw CancellationError();
    // An unchanged archive was counted before: nothing to plan.
    if (const SavedModelRecord* listed = library_.record(record.id)) {
      // Compares against the listed record, since the caller's copy may be older. On this path
      // `done` runs before refreshStats returns.
      if (listed->statsSignature == grid.signature) {
        done(*listed);
        return;
      }
    }
    const LibraryContext& context = library_.context();
    runDetached(
        context.runner(), [cells = grid.grid] { return DetailGrids::computeDerivedStats(*cells); },
        stop)
        .then(valueOrFailure(
                  [this, record, grid, stop, done](const LibraryNaming::DerivedStats& stats) {
                    validate(grid, stop);
                    done(applyDerivedStats(record, stats, grid.signature));
                  },
                  done),
              context.uiThread(), lifetime_.token());
  } catch (...) {
    done(std::current_exception());
  }
}

SavedModelRecord DetailGridLoads::applyDerivedStats(const SavedModelRecord& record,
                                                    const LibraryNaming::DerivedStats& stats,
                                                    const std::string& signature) {
  library_.finishPendingIndexRead();
  const SavedModelRecord* listed = library_.record(record.id);
  // The record is no longer listed: the caller's copy goes back and nothing is stored.
  if (listed == nullptr) return record;
  // Built from the listed record: edits made while the statistics were planned stay.
  SavedModelRecord updated = DetailGrids::withDerivedStats(*listed, stats, signature);
  if (updated == *listed) return *listed;
  library_.storeEdits({updated});
  return updated;
}

}  // namespace Tessaria
