/*
 * Redraws a saved cover when a migration is due for its record, and flags the migration when it is
 * finished. A run goes from the flags to the contrast check, the archive's grid, the mesh, the
 * render cache and the picture, and may end early at each stage. Slow stages are detached tasks
 * whose results come back on the UI thread, where the run and the set of requests in progress are
 * changed. The run is shared by the callbacks and ends through endArtwork, which decides whether
 * the flags are set.
 */
#include "library/artwork_regeneration.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_save.hpp"
#include "core/run_detached.hpp"
#include "export/block_archive.hpp"
#include "library/artwork_checks.hpp"
#include "library/detail_grids.hpp"
#include "library/library_index.hpp"
#include "library/record_listing.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/user_defaults.hpp"
#include "preview/preview_mesh.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// The grid to draw again, or none when nothing asks for it: a forced or pale cover always
// needs one; a chest migration only when the archive's block table names a chest.
std::optional<BlockGrid> gridForRerender(bool forced, bool lowContrast, bool chestDue,
                                         const fs::path& archive) {
  if (!forced && !lowContrast && !chestDue) return std::nullopt;
  const std::string bytes = readFileBytes(archive, LibraryIndex::maxAdoptedArchiveBytes);
  const BlockArchiveCodec::Archive decoded = BlockArchiveCodec::decodeArchive(bytes);
  // The block table answers the chest question before the grid is expanded, which spares the
  // larger work for a model without chests.
  if (!forced && !lowContrast) {
    const bool namesChest =
        std::any_of(decoded.blockTable.begin(), decoded.blockTable.end(),
                    [](const std::string& state) { return ArtworkChecks::isChestBlock(state); });
    if (!namesChest) return std::nullopt;
  }
  // The callback lets a long expansion be broken off when the run is cancelled.
  return BlockArchiveCodec::expandToGrid(decoded, [] { checkCancellation(); });
}

}  // namespace

// What one run carries from stage to stage. The callbacks hold it by shared pointer, so it lives
// until the last of them is gone.
struct ArtworkRegeneration::ArtworkRun {
  SavedModelRecord record;
  // Identifies the run among those in progress. Its path is the cover tested for contrast, and its
  // epoch decides whether flags may still be set.
  CoverRequest request;
  // Read once at the start; exactly these keys are stored at the end.
  ArtworkMigrationKeys keys;
  fs::path archive;
  // Borrowed from the caller, who must keep the renderer alive until the run has ended.
  ModelExportService::PreviewImageRenderer* renderer = nullptr;
  std::stop_token stop;
  std::function<void()> done;
  // Stays false when the contrast migration is not due, since the cover is then not looked at.
  bool lowContrast = false;
  BlockGrid grid;
  MeshData mesh;
  // True only if the chest migration is due and a cell of the grid holds a chest.
  bool hasChest = false;
};

ArtworkRegeneration::ArtworkRegeneration(SavedModelLibrary& library, Options options)
    : library_(library), listing_(library.listing()), options_(std::move(options)) {}

ArtworkRegeneration::ArtworkRegeneration(SavedModelLibrary& library) : ArtworkRegeneration(library, Options{}) {}

ArtworkRegeneration::~ArtworkRegeneration() = default;

// Throws when the options brought no catalog. ensureArtwork calls it early for that check alone,
// before work is spent on a picture that cannot be drawn.
const BlockCatalog& ArtworkRegeneration::catalog() const {
  if (options_.catalog == nullptr) throw std::logic_error("artwork regeneration: no catalog to draw with");
  return *options_.catalog;
}

// Flags can be neither copied nor moved, so it has to be built in the return statement itself.
// Each call starts with an unopened store at the library's present location.
ArtworkMigrations::Flags ArtworkRegeneration::artworkFlags() const {
  return ArtworkMigrations::Flags(
      library_.location().artworkFlags(),
      options_.defaults);
}

ArtworkMigrationKeys ArtworkRegeneration::artworkMigrations(const SavedModelRecord& record) const {
  ArtworkMigrations::Flags flags = artworkFlags();
  return ArtworkMigrations::due(record, library_.ownerKey(), flags);
}

void ArtworkRegeneration::markArtworkMigrationsDone(const SavedModelRecord& record) const {
  ArtworkMigrations::Flags flags = artworkFlags();
  // The due keys are asked for first and through the same flags. A record with nothing due gives
  // an empty list, and nothing is written.
  flags.markDone(ArtworkMigrations::due(record, library_.ownerKey(), flags).present());
}

// Asks both whether the covers still accept the request and whether the record would make the same
// request today. It is repeated after each long stage that leads to a write, because the library
// may have changed meanwhile.
bool ArtworkRegeneration::isArtworkCurrent(const ArtworkRun& run) const {
  CoverStore& covers = library_.covers();
  return !run.stop.stop_requested() && covers.isCurrent(run.request) &&
         covers.request(run.record) == run.request;
}

void ArtworkRegeneration::endArtwork(const ArtworkRun& run, bool markDone) {
  // After a stop or a change of epoch the flags stay unset, so the migrations remain due and a
  // later request can take them up.
  if (markDone && run.request.epoch == library_.covers().epoch() && !run.stop.stop_requested()) {
    try {
      artworkFlags().markDone(run.keys.present());
    } catch (const std::exception& error) {
      // The cover itself is finished, so a failed store costs only a repeated run later and must
      // not keep the caller from being told.
      logMessage(LogLevel::warning,
                 std::string("library: the artwork flags were not set: ") + error.what());
    }
  }
  // Erased before the callback, so that a new request for the same cover made from there is not
  // turned away as already running.
  artworkInProgress_.erase(run.request);
  if (run.done) run.done();
}

void ArtworkRegeneration::ensureArtwork(const SavedModelRecord& record,
                                        const CoverRequest& request,
                                        ModelExportService::PreviewImageRenderer& renderer,
                                        std::stop_token stop, std::function<void()> done) {
  // Runs of an account no longer shown block no request of the one shown now.
  if (inProgressOwner_ != library_.ownerGeneration()) {
    artworkInProgress_.clear();
    inProgressOwner_ = library_.ownerGeneration();
  }
  auto run = std::make_shared<ArtworkRun>();
  run->record = record;
  run->request = request;
  run->renderer = &renderer;
  run->stop = stop;
  run->done = std::move(done);
  // The order matters: an outdated request is never entered into the set. A refused one calls its
  // callback directly, because endArtwork would erase the entry that belongs to the run already
  // under way.
  if (!isArtworkCurrent(*run) || !artworkInProgress_.insert(request).second) {
    if (run->done) run->done();
    return;
  }
  // A failure at any later stage ends the run without flags, so its migrations stay due.
  const auto fail = [this, run](std::exception_ptr) { endArtwork(*run, false); };
  try {
    run->keys = artworkMigrations(record);
    // These two migrations apply by the record's name alone, so the cover is redrawn whatever it
    // looks like and whatever blocks it holds.
    const bool forced = run->keys.debugBlockKey || run->keys.polishedBlockKey;
    if (!run->keys.contrastKey && !forced && !run->keys.chestKey) {
      endArtwork(*run, false);
      return;
    }
    // Every run from here may draw: without a catalog it ends with its migrations still due.
    (void)catalog();
    run->archive = library_.archives().archivePath(record);
    // Used at once or after the contrast check. The task gets copies of the values it needs, taken
    // when this is called, and does not touch the run.
    const auto findGrid = [this, run, fail, forced] {
      runDetached(
          library_.context().runner(),
          [forced, lowContrast = run->lowContrast, chestDue = run->keys.chestKey.has_value(),
           archive = run->archive] {
            return gridForRerender(forced, lowContrast, chestDue, archive);
          },
          run->stop)
          .then(valueOrFailure(
                    [this, run](std::optional<BlockGrid> grid) {
                      // Nothing to draw: the migrations are done as they stand.
                      if (!grid) return endArtwork(*run, true);
                      run->grid = std::move(*grid);
                      renderArtwork(run);
                    },
                    fail),
                library_.context().uiThread(), lifetime_.token());
    };
    // The cover is decoded only when its contrast is in question.
    if (!run->keys.contrastKey) return findGrid();
    const fs::path downloads = library_.downloadsFolder();
    runDetached(
        library_.context().runner(),
        [cover = request.path, downloads] {
          return ArtworkChecks::isLowContrastCover(cover, downloads);
        },
        stop)
        .then(valueOrFailure(
                  [run, findGrid](bool lowContrast) {
                    // Must be set before findGrid, which copies the value into its task.
                    run->lowContrast = lowContrast;
                    findGrid();
                  },
                  fail),
              library_.context().uiThread(), lifetime_.token());
  } catch (...) {
    // Reached when something throws before a task is under way, such as an unreadable flag store
    // or a missing catalog.
    endArtwork(*run, false);
  }
}

void ArtworkRegeneration::renderArtwork(std::shared_ptr<ArtworkRun> run) {
  const auto fail = [this, run](std::exception_ptr) { endArtwork(*run, false); };
  runDetached(
      library_.context().runner(),
      [grid = run->grid, chestDue = run->keys.chestKey.has_value()] {
        std::pair<MeshData, bool> meshed;
        meshed.first = buildPreviewMesh(grid, {}, 1.0f).mesh;
        // The cells are searched even if the block table was read earlier: forced and pale covers
        // skip that test, and a table can name a state that no cell uses.
        if (chestDue) {
          for (const auto& [cell, id] : grid.blocks) {
            if (ArtworkChecks::isChestBlock(id.raw())) {
              meshed.second = true;
              break;
            }
          }
        }
        return meshed;
      },
      run->stop)
      .then(valueOrFailure(
                [this, run, fail](std::pair<MeshData, bool> meshed) {
                  // Checked before anything is written, as the request may have become outdated
                  // while the mesh was built.
                  if (!isArtworkCurrent(*run)) return endArtwork(*run, false);
                  run->mesh = std::move(meshed.first);
                  run->hasChest = meshed.second;
                  // Paleness is not counted here: it calls for a new picture, but the stored mesh
                  // still holds.
                  const bool meshChanged =
                      run->keys.debugBlockKey || run->keys.polishedBlockKey || run->hasChest;
                  // Reached, for example, when the table names a chest but no cell holds one and
                  // the cover is not pale. The migrations are then done without drawing.
                  if (!meshChanged && !run->lowContrast) return endArtwork(*run, true);
                  if (meshChanged && options_.renderCachePacket) {
                    const fs::path cache = LibraryFolders::renderCachePath(run->archive);
                    try {
                      ArtworkChecks::writeRenderCache(options_.renderCachePacket(run->mesh), cache);
                    } catch (const LimitError&) {
                      // Too large for a packet: no stale cache may stay.
                      std::error_code ignored;
                      fs::remove(cache, ignored);
                    }
                  }
                  // The picture is drawn off the UI thread (on the render thread); a machine that
                  // can draw none ends the run with its migrations still due.
                  runDetached(
                      library_.context().runner(),
                      [run, catalog = options_.catalog] {
                        // Reads the grid and mesh straight from the run, which the capture keeps
                        // alive; nothing else changes them during the drawing.
                        return run->renderer->render(run->grid, &run->mesh, *catalog, 512);
                      },
                      run->stop)
                      .then(valueOrFailure(
                                [this, run](std::optional<std::string> cover) {
                                  if (!cover || !isArtworkCurrent(*run))
                                    return endArtwork(*run, false);
                                  const fs::path downloads = library_.downloadsFolder();
                                  // The path comes from the record, so it is confirmed to lie
                                  // inside the downloads folder before a file there is replaced.
                                  if (!LibraryFolders::confinedPath(run->record.previewImagePath,
                                                                    downloads)) {
                                    return endArtwork(*run, false);
                                  }
                                  writeFileAtomically(run->record.previewImagePath, *cover);
                                  // The listing is told after the file is replaced and the flags
                                  // come last, so a write that fails leaves the migrations due.
                                  listing_.coverRewritten(run->record.previewImagePath);
                                  endArtwork(*run, true);
                                },
                                fail),
                            library_.context().uiThread(), lifetime_.token());
                },
                fail),
            library_.context().uiThread(), lifetime_.token());
}

}  // namespace Tessaria
