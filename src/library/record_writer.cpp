/*
 * Saves conversions and structure or voxel files as new library records. saveConversion and
 * saveArchive each fill a NewRecordContent and pass it to writeNewRecord, which signs and stages
 * the files on the task runner, builds the record on the UI thread once the list is loaded, places
 * files and index on the runner, and lists the record back on the UI thread. The owner generation
 * taken at the start goes along, so a save begun for one owner is cancelled or left unlisted when
 * another becomes active. writeNewRecordNow runs the same steps in one blocking call and throws
 * instead of calling `done`.
 */
#include "library/record_writer.hpp"

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_save.hpp"
#include "conversion/conversion_services.hpp"
#include "core/random_uuid.hpp"
#include "export/block_archive.hpp"
#include "library/artwork_migrations.hpp"
#include "library/detail_grids.hpp"
#include "library/direct_imports.hpp"
#include "library/library_index.hpp"
#include "library/record_listing.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// The staging folder of one save, which the index reads leave alone while it lives.
class StagingFolder {
 public:
  // The hold is taken in the initialiser list, before the folder exists, so an index read cannot
  // meet the folder unregistered. create_directory makes one level and returns false for a folder
  // that is already there: the Downloads folder must exist, and a name in use is refused instead
  // of shared.
  StagingFolder(std::shared_ptr<ActiveStaging> staging, const fs::path& folder)
      : held_(std::move(staging), folder) {
    std::error_code error;
    if (!fs::create_directory(folder, error) || error) {
      throw Error("error.file.write", {folder.string()});
    }
    // Replaces the whole mode, leaving group and others no access. The error code is not looked at
    // afterwards, so a failure here does not stop the save.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  // The body runs before held_ is destroyed, so the removal comes before the registration ends.
  // After a successful placement the files have been moved out and just the folder itself is left.
  ~StagingFolder() { LibraryFolders::removeQuietly(held_.folder()); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return held_.folder(); }

 private:
  ActiveStaging::Hold held_;
};

// The archive's signature, which the record's statistics and the detail's kept grid carry.
void signArchive(NewRecordContent& content) {
  // Must run before newRecordOf and showPlacedRecord, which copy the signature. It is handed the
  // complete archive bytes, which is why writeNewRecord calls it on the runner.
  content.archiveSignature = DetailGrids::archiveSignature(content.archiveData);
}

// The file names are fixed and placeStagedFiles looks for the same ones, so both must change
// together. The cover is dereferenced without a check: requireCover has to have passed before.
void writeStagedFiles(const fs::path& staging, const NewRecordContent& content) {
  writeFileAtomically(staging / "staged-archive.blockarchive", content.archiveData);
  writeFileAtomically(staging / "cover.jpg", *content.coverData);
  if (content.sourceBytes) writeFileAtomically(staging / "original.source", *content.sourceBytes);
}

// Treats an absent cover and an empty one alike. Both write paths call it before a staging folder
// is made, so a save without a cover leaves nothing on disk.
void requireCover(const NewRecordContent& content) {
  if (!content.coverData || content.coverData->empty()) throw Error("saved.previewFailed");
}

// Moves the staged files to the record's places and writes `next` as the index; takes back what it
// moved when a step fails. Touches no library state (runs off the UI thread).
void placeStagedFiles(const fs::path& staging, const NewRecordContent& content,
                      const LibraryLocation& location, const SavedModelRecord& record,
                      const std::vector<SavedModelRecord>& next) {
  const fs::path archive = record.archivePath();
  const fs::path source = LibraryFolders::sourceCopyPath(archive);
  // The archive moves last: before it is in place nothing of the record is visible to a read,
  // and once it is, a read that finds no record for it adopts it with its cover.
  std::vector<std::pair<fs::path, fs::path>> moves;
  if (content.sourceBytes) moves.emplace_back(staging / "original.source", source);
  moves.emplace_back(staging / "cover.jpg", record.previewImagePath);
  moves.emplace_back(staging / "staged-archive.blockarchive", archive);
  std::vector<fs::path> placed;
  // Deletes the files at their final places instead of moving them back. If the source copy and
  // the cover were moved and the archive then fails, `placed` holds two paths and both are
  // removed.
  const auto rollBack = [&placed] {
    for (const auto& path : placed) LibraryFolders::removeQuietly(path);
  };
  try {
    for (const auto& [from, to] : moves) {
      checkCancellation();
      std::error_code error;
      // A rename can silently replace an existing file, so a taken destination is refused first.
      // symlink_status does not follow links, so a dangling link counts as taken too.
      if (fs::exists(fs::symlink_status(to, error))) throw Error("error.file.write", {to.string()});
      fs::rename(from, to, error);
      if (error) throw Error("error.file.write", {to.string()});
      // Noted only after the rename succeeded. A destination refused above is therefore never in
      // the list, and the rollback cannot delete a file that this save did not put there.
      placed.push_back(to);
    }
    // The last point at which a stop can undo the save. From here the index is written, and if
    // that throws, the placed files are taken back as well.
    checkCancellation();
    LibraryIndex::writeIndex(location, next);
  } catch (...) {
    rollBack();
    throw;
  }
}

}  // namespace

RecordWriter::RecordWriter(SavedModelLibrary& library, Options options)
    : library_(library), listing_(library.listing()), options_(options) {}

RecordWriter::RecordWriter(SavedModelLibrary& library) : RecordWriter(library, Options{}) {}

RecordWriter::~RecordWriter() = default;

// Reads only the content and the location and writes nothing to disk or to the list. The archive
// and the cover share the id as their base name, so an id `abc` gives `abc.blockarchive` and
// `abc.jpg`, and filePath and blockArchivePath name the same file.
SavedModelRecord RecordWriter::newRecordOf(const NewRecordContent& content,
                                                const LibraryLocation& location) const {
  const RecordID id = RecordID::random();
  const fs::path archive = location.downloadsFolder / (id.text() + ".blockarchive");
  SavedModelRecord record;
  record.id = id;
  record.title =
      LibraryNaming::defaultTitle(content.sourceFilename, library_.context().languageCode());
  record.subtitle = content.subtitle;
  // Cut down to whole seconds: a save at 10:00:05.9 is recorded as 10:00:05.
  record.createdAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  record.filePath = archive.string();
  record.blockArchivePath = archive.string();
  record.previewImagePath = (location.downloadsFolder / (id.text() + ".jpg")).string();
  record.sourceFilename = content.sourceFilename;
  record.estimatedBlockCount = content.estimatedBlockCount;
  record.source = SavedModelSource::conversion;
  record.inputKind = content.inputKind;
  LibraryNaming::applyStats(record, content.stats);
  // The signature marks the statistics as counted from exactly these archive bytes. A direct
  // import leaves the flag false, so its record gets none here.
  if (content.statsCountedFromArchive) record.statsSignature = content.archiveSignature;
  return record;
}


// Runs after the index is on disk, so it only brings the memory side up to date. `revision` is the
// listing's revision from when the written index was computed, which lets listPlaced detect a
// change made in between.
void RecordWriter::showPlacedRecord(const SavedModelRecord& record,
                                    const NewRecordContent& content,
                                    const LibraryLocation& location, std::uint64_t revision) {
  listing_.listPlaced(record, location, revision);
  markNewRecordArtworkDone(record, content.coverIsPlaceholder);
  // Conversions bring a grid; saveArchive sets none, so nothing is kept for it. The signature and
  // the record id go along to tie the grid to this archive and record.
  if (content.grid) {
    DetailGrid kept;
    kept.grid = content.grid;
    kept.mesh = content.mesh;
    kept.signature = content.archiveSignature;
    kept.recordID = record.id;
    library_.detailGrids().keepSavedGrid(std::move(kept));
  }
}

// Blocks on staging, moving and index writing, and on a pending index read through
// requireReadable. Any failure is thrown; the local staging folder is then removed as the stack
// unwinds.
SavedModelRecord RecordWriter::writeNewRecordNow(NewRecordContent content) {
  requireCover(content);
  signArchive(content);
  library_.requireReadable();
  const LibraryLocation where = library_.location();
  const StagingFolder staging(library_.context().staging(),
                              where.downloadsFolder / (".staging-" + randomUUIDHex()));
  writeStagedFiles(staging.path(), content);
  // Built after signArchive, since the record may copy the signature, and after requireReadable,
  // so that withNewRecord below extends a loaded list and not an empty one.
  const SavedModelRecord record = newRecordOf(content, where);
  const std::uint64_t revision = listing_.revision();
  placeStagedFiles(staging.path(), content, where, record, listing_.withNewRecord(record));
  showPlacedRecord(record, content, where, revision);
  return record;
}

// The order is fixed: stage on the runner, wait for the list, place on the runner, show on the UI
// thread. Staging does not need the list, so it can go on while the index is still being read.
void RecordWriter::writeNewRecord(NewRecordContent content, std::stop_token stop,
                                  RecordCompletion done) {
  // Without a UI thread there is nowhere to post continuations, so the save runs to its end here
  // and `done` is called before this returns. The scope makes the stop token visible to
  // checkCancellation in placeStagedFiles.
  if (!library_.context().uiThread()) {
    try {
      const CancellationScope scope(stop);
      done(writeNewRecordNow(std::move(content)));
    } catch (...) {
      done(std::current_exception());
    }
    return;
  }
  try {
    requireCover(content);
    if (stop.stop_requested()) throw CancellationError();
    // Fails early when the last read is known to have failed. While a read is under way the stored
    // error may be outdated, so the decision is left to whenLoaded further down.
    if (library_.indexReadError() && !library_.isLoading()) {
      std::rethrow_exception(library_.indexReadError());
    }
    const LibraryLocation where = library_.location();
    const std::uint64_t generation = library_.ownerGeneration();
    // Shared by the callbacks below, so the folder lives until the last of them is released.
    // Dropping the chain at any step, by failure, stop or the writer's end, also removes the
    // folder.
    auto staging = std::make_shared<StagingFolder>(
        library_.context().staging(), where.downloadsFolder / (".staging-" + randomUUIDHex()));
    auto shared = std::make_shared<NewRecordContent>(std::move(content));
    const auto placeOnceLoaded = [this, staging, shared, where, generation, stop, done] {
      library_.whenLoaded(
          [this, staging, shared, where, generation, stop, done](std::exception_ptr failure) {
            try {
              if (failure) std::rethrow_exception(failure);
              // The generation is compared, not the owner's id: switching from one owner to
              // another and back raises it by two, and the save is cancelled although the id is
              // the same again.
              if (generation != library_.ownerGeneration() || stop.stop_requested()) {
                throw CancellationError();
              }
              // The files are moved and the index is written off the UI thread, from the records as
              // they stand now; a change in between is caught when the record is shown.
              auto record = std::make_shared<const SavedModelRecord>(newRecordOf(*shared, where));
              auto next =
                  std::make_shared<std::vector<SavedModelRecord>>(listing_.withNewRecord(*record));
              // Taken in the same UI-thread step as `next`, so both describe the same state of the
              // list. Reading it later would hide a change made while the files were being placed.
              const std::uint64_t revision = listing_.revision();
              // The save's stop reaches the placement until the index is written, never after: a
              // placed record is reported saved.
              runDetached(
                  library_.context().runner(),
                  [staging, shared, where, record, next, stop] {
                    const CancellationScope scope(stop);
                    placeStagedFiles(staging->path(), *shared, where, *record, *next);
                  },
                  std::stop_token())
                  .then(valueOrFailure(
                            [this, shared, where, record, revision, generation, done] {
                              // Placed in the folder of the owner it was saved for: shown only
                              // while that owner's library is open.
                              if (generation == library_.ownerGeneration()) {
                                showPlacedRecord(*record, *shared, where, revision);
                              }
                              // Reached even when the owner has changed: the record is on disk in
                              // the folder it was meant for, so the save counts as done and only
                              // the listing is left out.
                              done(*record);
                            },
                            done),
                        library_.context().uiThread(), lifetime_.token());
            } catch (...) {
              done(std::current_exception());
            }
          });
    };
    // Works on `shared` away from the UI thread; the UI thread does not touch the content again
    // until the continuation runs, so no lock is needed.
    runDetached(
        library_.context().runner(),
        [staging, shared] {
          signArchive(*shared);
          writeStagedFiles(staging->path(), *shared);
        },
        stop)
        .then(valueOrFailure(placeOnceLoaded, done), library_.context().uiThread(),
              lifetime_.token());
  } catch (...) {
    done(std::current_exception());
  }
}

// The export hands its result to a callback, which repacks it and goes on into writeNewRecord.
// `config` is copied, but the renderer and the services are held by reference and must stay alive
// until the save has ended.
void RecordWriter::saveConversion(const ConversionConfig& config,
                                  ModelExportService::PreviewImageRenderer& renderer,
                                  ModelExportService::ConversionServices& services,
                                  std::stop_token stop, RecordCompletion done) {
  LifetimeToken alive = lifetime_.token();
  library_.whenLoaded([this, alive, config, &renderer, &services, stop, done](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
      if (stop.stop_requested()) throw CancellationError();
      (void)library_.location();
      const std::uint64_t generation = library_.ownerGeneration();
      // Covers the call that starts the export on this thread. The callback may come after the
      // scope has ended, so it looks at the stop token itself.
      const CancellationScope scope(stop);
      ModelExportService::exportBlockArchive(
          config, catalog(), renderer, library_.context().uiThread(),
          [this, alive, config, generation, stop, done](ModelExportService::SaveOutcome outcome) {
            // Has to come first, since everything after it uses `this`. When the writer is gone
            // the callback returns without calling `done`.
            if (alive.ended()) return;
            try {
              if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
                std::rethrow_exception(*error);
              }
              // The export can take long enough for the owner to change or a stop to arrive.
              // Without this check the model would be saved into the library of whoever is active
              // now.
              if (generation != library_.ownerGeneration() || stop.stop_requested()) {
                throw CancellationError();
              }
              auto& saved = std::get<ModelExportService::SavedBlockArchive>(outcome);
              NewRecordContent content;
              content.archiveData = std::move(saved.blockArchiveData);
              content.coverData = std::move(saved.previewImageData);
              content.coverIsPlaceholder = saved.previewImageIsPlaceholder;
              content.grid = std::move(saved.grid);
              content.mesh = std::move(saved.mesh);
              content.sourceFilename = ModelExportService::sourceFilename(config);
              content.inputKind = LibraryNaming::inputKind(config);
              content.estimatedBlockCount = config.estimatedBlockCount;
              content.subtitle = LibraryNaming::conversionSubtitle(
                  config, saved.totalCommands, library_.context().languageCode());
              content.stats = {{saved.totalBlocks, saved.blockHeight, saved.blockWidthCross,
                                saved.blockLength},
                               saved.totalCommands, saved.usedFillCommands};
              // Counted from the archive's own placement commands, as the detail would count.
              content.statsCountedFromArchive = true;
              // From here writeNewRecord reports through `done`, with its own generation taken at
              // this moment; the check above makes it the same as the one the conversion began
              // with.
              writeNewRecord(std::move(content), stop, done);
            } catch (...) {
              done(std::current_exception());
            }
          },
          services);
    } catch (...) {
      done(std::current_exception());
    }
  });
}

// Turns a missing catalog into an exception. The callers use it inside their try blocks, so it
// arrives at `done` as a failed save.
const BlockCatalog& RecordWriter::catalog() const {
  if (options_.catalog == nullptr) throw std::logic_error("record writer: no catalog to draw with");
  return *options_.catalog;
}

// Three stages: the palette is prepared on the thread that runs the whenLoaded callback, the file
// is read, encoded and drawn on the runner, and writeNewRecord stores the result. The renderer,
// the services and `structures` are not copied, so they must outlive the job.
void RecordWriter::saveArchive(const fs::path& file,
                               ModelExportService::PreviewImageRenderer& renderer,
                               ModelExportService::ConversionServices& services,
                               StructureFileReader* structures, std::stop_token stop,
                               ImportCompletion done) {
  library_.whenLoaded([this, file, &renderer, &services, structures, stop,
              done](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
      const std::uint64_t generation = library_.ownerGeneration();
      (void)library_.location();
      const auto kind = DirectImports::kindOf(file);
      if (!kind) throw MinecraftNBTError::malformed();
      // Filled for voxel files only; for structure files the reader gets an empty list. It is
      // built before the job starts and not changed afterwards.
      auto palette = std::make_shared<std::vector<MagicaVoxelImporter::PaletteBlock>>();
      if (kind->inputKind == ModelInputKind::vox) {
        for (const auto& entry : ModelExportService::normalizedPaletteIDs(
                 catalog().standardConversionPalette(), &catalog())) {
          palette->push_back({entry.blockID, {entry.color[0], entry.color[1], entry.color[2]}});
        }
      }
      const std::string sourceFilename = file.filename().string();
      struct Prepared {
        NewRecordContent content;
        std::map<std::string, std::int64_t> changes;
      };
      // The job captures no `this`, only copies and outside references, so it does not depend on
      // the writer still being there. The catalog is resolved while the capture is built, so a
      // missing one fails before the file is read, even for a structure file.
      runDetached(
          library_.context().runner(),
          [file, kind = *kind, palette, &services, structures, sourceFilename, &renderer,
           shownCatalog = &catalog()] {
            DirectImports::ReadResult read =
                DirectImports::read(file, kind, *palette, services.paletteSearches, structures);
            checkCancellation();
            BlockArchiveCodec::Metadata metadata;
            metadata.createdAt =
                std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
            metadata.sourceFilename = sourceFilename;
            metadata.inputKind = std::string(kind.metadataKind);
            // Each entry of the grid's block list counts as one block: a list of 1200 entries
            // gives 1200, whatever the size of the bounds.
            metadata.totalBlocks = static_cast<std::int64_t>(read.grid.blocks.size());
            auto encoded = ModelExportService::encodeBlockArchive(read.grid, metadata);
            Prepared prepared;
            NewRecordContent& content = prepared.content;
            content.archiveData = std::move(encoded.data);
            content.sourceBytes = std::move(read.sourceBytes);
            content.sourceFilename = sourceFilename;
            content.inputKind = kind.inputKind;
            content.subtitle = std::string(kind.label);
            // The block count comes from the grid, but the command counts must come from the
            // metadata the encoder returns, because the metadata passed in never had them set.
            content.stats = {ModelStatistics::ofSize(metadata.totalBlocks, read.grid.bounds.size()),
                             encoded.metadata.totalCommands, encoded.metadata.fillCommands};
            checkCancellation();
            // Drawn here too, off the UI thread; a placeholder where no picture can be drawn.
            ModelExportService::DrawnCover cover =
                ModelExportService::drawCover(renderer, read.grid, nullptr, *shownCatalog, 512);
            content.coverData = std::move(cover.data);
            content.coverIsPlaceholder = cover.placeholder;
            prepared.changes = std::move(read.changes);
            return prepared;
          },
          stop)
          .then(
              valueOrFailure(
                  [this, generation, stop, done](Prepared prepared) {
                    // Reading and drawing took time off the UI thread, so owner and stop are
                    // checked again before anything is staged.
                    if (generation != library_.ownerGeneration() || stop.stop_requested()) {
                      throw CancellationError();
                    }
                    // Wraps the outcome so that the reader's changes travel with the record. The
                    // lambda is mutable because it moves the changes out, which is fine for a
                    // completion that is called once.
                    writeNewRecord(
                        std::move(prepared.content), stop,
                        [done, changes = std::move(prepared.changes)](RecordOutcome saved) mutable {
                          if (auto* record = std::get_if<SavedModelRecord>(&saved)) {
                            done(ArchiveImport{std::move(*record), std::move(changes)});
                          } else {
                            done(std::get<std::exception_ptr>(saved));
                          }
                        });
                  },
                  done),
              library_.context().uiThread(), lifetime_.token());
    } catch (...) {
      done(std::current_exception());
    }
  });
}

// Works out which re-renders the record would be due for and marks those keys as done. It catches
// standard exceptions itself, because by now the record is saved and listed and a flag problem
// must not turn that into a failure.
void RecordWriter::markNewRecordArtworkDone(const SavedModelRecord& record,
                                            bool coverIsPlaceholder) const {
  try {
    ArtworkMigrations::Flags flags(
        library_.location().artworkFlags(),
        options_.defaults);
    // Only the keys still present are marked. For a placeholder the contrast key is taken out
    // first, so that one stays due while the others are marked done.
    ArtworkMigrationKeys due = ArtworkMigrations::due(record, library_.ownerKey(), flags);
    // The placeholder is pale and flat on purpose: the contrast re-render finds it and draws it.
    if (coverIsPlaceholder) due.contrastKey.reset();
    flags.markDone(due.present());
  } catch (const std::exception& error) {
    logMessage(LogLevel::warning,
               std::string("library: the artwork flags of a new record were not set: ") +
                   error.what());
  }
}

}  // namespace Tessaria
