#include "library/saved_model_library.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/ascii.hpp"
#include "core/task_runner.hpp"
#include "library/library_index.hpp"
#include "library/library_naming.hpp"
#include "library/record_edits.hpp"
#include "platform/cancellation.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

namespace tessaria {
namespace fs = std::filesystem;

// --- The index worker --------------------------------------------------------------------------

struct SavedModelLibrary::IndexRead {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable finishedChanged;
  bool finished = false;
  std::optional<LibraryIndex::ReadResult> value;
  std::exception_ptr error;

  void wait() {
    std::unique_lock lock(mutex);
    finishedChanged.wait(lock, [this] { return finished; });
  }
};

// The library's index work, one job at a time in the order added, on the task runner: a job on
// the pool runs the queue and ends when it is empty. The destructor lets the queued jobs run and
// waits for them.
class SavedModelLibrary::Worker {
 public:
  explicit Worker(TaskRunner& runner) : runner_(runner) {}
  ~Worker() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
  }

  void add(std::function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (running_) return;
      running_ = true;
    }
    runner_.submit([this] { run(); });
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        const std::lock_guard lock(mutex_);
        if (jobs_.empty()) {
          // Under the lock: once it is free, the destructor may end the worker.
          running_ = false;
          idle_.notify_all();
          return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  TaskRunner& runner_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  // Whether a job on the runner runs the queue (at most one does).
  bool running_ = false;
};

// --- Construction and state --------------------------------------------------------------------

namespace {

TaskRunner& requiredRunner(const SavedModelLibrary::Options& options) {
  if (options.runner == nullptr) throw std::invalid_argument("a library needs a task runner");
  return *options.runner;
}

SavedModelLibrary::Options withAbsoluteRoots(SavedModelLibrary::Options options) {
  options.roots = options.roots.absolute();
  return options;
}

}  // namespace

SavedModelLibrary::SavedModelLibrary(std::optional<std::string> ownerUserID, Options options)
    : options_(withAbsoluteRoots(std::move(options))),
      ownerUserID_(std::move(ownerUserID)),
      covers_(std::make_unique<CoverStore>(
          requiredRunner(options_), options_.uiThread,
          [this](const RecordID& id, const std::string& path) {
            const auto found = coverPathByID_.find(id);
            return found != coverPathByID_.end() && found->second == path;
          },
          [this] { return downloadsFolder(); })),
      worker_(std::make_unique<Worker>(requiredRunner(options_))),
      steps_(requiredRunner(options_), options_.uiThread) {
  startIndexRead();
}

SavedModelLibrary::~SavedModelLibrary() {
  steps_.drop();
  if (pending_) pending_->stop.request_stop();
  lockWait_.request_stop();
  worker_.reset();
}

std::string SavedModelLibrary::languageCode() const {
  return options_.languageCode ? options_.languageCode() : std::string("en");
}

const SavedModelRecord* SavedModelLibrary::record(const RecordID& id) const {
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [&](const SavedModelRecord& r) { return r.id == id; });
  return found == records_.end() ? nullptr : &*found;
}

void SavedModelLibrary::clearIndexNotice() {
  setAsideIndex_.reset();
  changes_.notify();
}

void SavedModelLibrary::setDownloads(std::vector<SavedModelRecord> records) {
  records_ = std::move(records);
  ++recordsRevision_;
  changes_.notify();
}

LibraryLocation SavedModelLibrary::location() const {
  return LibraryFolders::libraryLocation(options_.roots, ownerKey(), ownerUserID_.has_value());
}

fs::path SavedModelLibrary::downloadsFolder() const {
  return LibraryFolders::locationOf(options_.roots, ownerKey()).downloadsFolder;
}

// --- Reading -----------------------------------------------------------------------------------

void SavedModelLibrary::startIndexRead() {
  auto read = std::make_shared<IndexRead>();
  const LibraryRoots roots = options_.roots;
  const std::shared_ptr<const ActiveStaging> staging = staging_;
  const std::string key = ownerKey();
  const bool hasOwner = ownerUserID_.has_value();
  const std::string language = languageCode();
  pending_ = read;
  isLoading_ = true;
  LifetimeToken alive = steps_.lifetime();
  worker_->add([this, read, roots, staging, key, hasOwner, language, alive] {
    try {
      if (read->stop.stop_requested()) throw CancellationError();
      const LibraryLocation location = LibraryFolders::libraryLocation(roots, key, hasOwner);
      read->value = LibraryIndex::readIndexPatiently(location, language, *staging,
                                                       read->stop.get_token());
    } catch (...) {
      read->error = std::current_exception();
    }
    {
      const std::lock_guard lock(read->mutex);
      read->finished = true;
    }
    read->finishedChanged.notify_all();
    if (!options_.uiThread) return;
    options_.uiThread([this, read, alive] {
      if (alive.ended() || pending_ != read) return;
      finishPendingIndexRead();
    });
  });
  if (!options_.loadsInBackground) finishPendingIndexRead();
}

void SavedModelLibrary::applyRead(IndexRead& read) {
  if (read.error) {
    try {
      std::rethrow_exception(read.error);
    } catch (const CancellationError&) {
      // A read cancelled by an owner switch changes nothing.
    } catch (...) {
      indexReadError_ = read.error;
      if (LibraryIndex::failedOnLock(read.error)) awaitEditsStore();
    }
  } else if (read.value) {
    indexReadError_ = nullptr;
    coverPathByID_.clear();
    for (const auto& record : read.value->records) {
      coverPathByID_[record.id] = record.previewImagePath;
    }
    if (read.value->setAsideIndex) setAsideIndex_ = read.value->setAsideIndex;
    records_ = std::move(read.value->records);
    ++recordsRevision_;
  }
}

void SavedModelLibrary::awaitEditsStore() {
  if (!options_.uiThread) return;
  lockWait_.request_stop();
  lockWait_ = std::stop_source();
  const std::stop_token stop = lockWait_.get_token();
  const LibraryLocation where = LibraryFolders::locationOf(options_.roots, ownerKey());
  const std::uint64_t generation = ownerGeneration_;
  LifetimeToken alive = steps_.lifetime();
  worker_->add([this, where, stop, generation, alive] {
    if (!LibraryIndex::waitForEditsStore(where, stop)) return;
    options_.uiThread([this, generation, alive] {
      if (alive.ended() || generation != ownerGeneration_ || pending_ ||
          !LibraryIndex::failedOnLock(indexReadError_)) {
        return;
      }
      startIndexRead();
    });
  });
}

void SavedModelLibrary::retryLockedRead() {
  if (!options_.uiThread && !pending_ && LibraryIndex::failedOnLock(indexReadError_)) {
    startIndexRead();
  }
}

void SavedModelLibrary::finishPendingIndexRead() {
  if (!pending_) return;
  const std::shared_ptr<IndexRead> read = std::move(pending_);
  read->wait();
  pending_ = nullptr;
  applyRead(*read);
  isLoading_ = false;
  changes_.notify();
  resolveWaiters();
}

void SavedModelLibrary::resolveWaiters() {
  if (pending_ || waiters_.empty()) return;
  std::vector<Waiter> waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& waiter : waiters) {
    if (waiter.generation != ownerGeneration_) {
      waiter.done(std::make_exception_ptr(CancellationError()));
    } else {
      waiter.done(indexReadError_);
    }
  }
}

void SavedModelLibrary::whenLoaded(Completion done) {
  retryLockedRead();
  if (pending_ && !options_.uiThread) finishPendingIndexRead();
  if (!pending_) {
    done(indexReadError_);
    return;
  }
  waiters_.push_back({ownerGeneration_, std::move(done)});
}

void SavedModelLibrary::setActiveOwner(std::optional<std::string> ownerUserID) {
  if (ownerUserID) {
    *ownerUserID = std::string(trimmedASCII(*ownerUserID));
    if (ownerUserID->empty()) ownerUserID.reset();
  }
  if (ownerUserID == ownerUserID_) return;
  if (pending_) {
    pending_->stop.request_stop();
    pending_ = nullptr;
  }
  lockWait_.request_stop();
  records_.clear();
  ++recordsRevision_;
  coverPathByID_.clear();
  archiveRevisions_.clear();
  savedGrid_.reset();
  covers_->reset();
  setAsideIndex_.reset();
  ownerUserID_ = std::move(ownerUserID);
  ++ownerGeneration_;
  changes_.notify();
  startIndexRead();
}

void SavedModelLibrary::requireReadable() {
  retryLockedRead();
  finishPendingIndexRead();
  if (indexReadError_) std::rethrow_exception(indexReadError_);
}

// --- What the writers build on -----------------------------------------------------------------

bool SavedModelLibrary::isListedWithCover(const SavedModelRecord& record) const {
  const auto cover = coverPathByID_.find(record.id);
  return cover != coverPathByID_.end() && cover->second == record.previewImagePath;
}

bool SavedModelLibrary::isPathShared(const std::string& path, const RecordID& id,
                                     bool archive) const {
  for (const auto& record : records_) {
    if (record.id == id) continue;
    if ((archive ? record.archivePath() : record.previewImagePath) == path) return true;
  }
  return false;
}

std::vector<SavedModelRecord> SavedModelLibrary::withNewRecord(
    const SavedModelRecord& record) const {
  std::vector<SavedModelRecord> next;
  next.reserve(records_.size() + 1);
  next.push_back(record);
  next.insert(next.end(), records_.begin(), records_.end());
  return next;
}

void SavedModelLibrary::addRecord(const SavedModelRecord& record) {
  std::vector<SavedModelRecord> next = withNewRecord(record);
  LibraryIndex::writeIndex(location(), next);
  coverPathByID_[record.id] = record.previewImagePath;
  setDownloads(std::move(next));
}

void SavedModelLibrary::listPlacedRecord(const SavedModelRecord& record,
                                         const LibraryLocation& location,
                                         std::uint64_t revision) {
  std::vector<SavedModelRecord> next = withNewRecord(record);
  if (revision != recordsRevision_) {
    // Another change (a save, a deletion, an edit) came in between: the index gets both.
    try {
      LibraryIndex::writeIndex(location, next);
    } catch (const std::exception& error) {
      // The record's files are in place: the next read of the folder adopts it.
      logMessage(LogLevel::warning,
                 std::string("library: the index was not written again: ") + error.what());
    }
  }
  coverPathByID_[record.id] = record.previewImagePath;
  setDownloads(std::move(next));
}

void SavedModelLibrary::renewArchiveRevision(const RecordID& id) {
  archiveRevisions_[id] = RecordID::random();
}

void SavedModelLibrary::coverRewritten(const std::string& path) {
  covers_->coverChanged(path);
  changes_.notify();
}

// --- Changes of one record ---------------------------------------------------------------------

void SavedModelLibrary::storeEdits(const std::vector<SavedModelRecord>& changed) {
  requireReadable();
  std::vector<SavedModelRecord> next = records_;
  std::vector<SavedModelRecord> rows;
  for (const auto& record : changed) {
    const auto found = std::find_if(next.begin(), next.end(),
                                    [&](const SavedModelRecord& r) { return r.id == record.id; });
    if (found == next.end() || *found == record) continue;
    *found = record;
    rows.push_back(record);
  }
  if (rows.empty()) return;
  const auto database = RecordEdits::openWritable(location().editsStore());
  RecordEdits::storeEdits(*database, rows);
  for (const auto& record : rows) coverPathByID_[record.id] = record.previewImagePath;
  setDownloads(std::move(next));
}

SavedModelRecord SavedModelLibrary::renameRecord(const RecordID& id, const std::string& title) {
  const std::string name(trimmedASCII(title));
  if (name.empty()) throw Error("saved.nameRequired");
  requireReadable();
  const SavedModelRecord* current = record(id);
  if (current == nullptr) throw Error("library.archiveMissing");
  SavedModelRecord changed = *current;
  changed.title = name;
  storeEdits({changed});
  return changed;
}

void SavedModelLibrary::setFavorite(const RecordID& id, bool favorite) {
  requireReadable();
  const SavedModelRecord* current = record(id);
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  changed.isFavorite = favorite;
  storeEdits({changed});
}

// --- Deleting ----------------------------------------------------------------------------------

void SavedModelLibrary::commitDeletion(std::size_t position, const std::string& indexText) {
  if (indexReadError_) std::rethrow_exception(indexReadError_);
  const SavedModelRecord victim = records_[position];
  const LibraryLocation where = location();
  std::vector<fs::path> files;
  const std::string& archive = victim.archivePath();
  if (!isPathShared(archive, victim.id, true)) {
    files.push_back(archive);
    files.push_back(LibraryFolders::sourceCopyPath(archive));
    files.push_back(LibraryFolders::renderCachePath(archive));
    files.push_back(LibraryFolders::oldMeshCachePath(archive));
  }
  if (!isPathShared(victim.previewImagePath, victim.id, false)) {
    files.push_back(victim.previewImagePath);
  }

  const fs::path stagingPath = where.downloadsFolder / (".deleting-" + victim.id.text());
  std::vector<std::pair<fs::path, fs::path>> moved;
  {
    const ActiveStaging::Hold held(staging_, stagingPath);
    std::error_code error;
    if (!fs::create_directory(stagingPath, error) || error) {
      throw Error("error.file.write", {stagingPath.string()});
    }
    try {
      for (const fs::path& file : files) {
        // Only files inside the Downloads folder are ever moved or removed.
        if (!LibraryFolders::isConfinedFile(file.string(), where.downloadsFolder)) continue;
        const fs::path staged = stagingPath / file.filename();
        if (fs::exists(fs::symlink_status(staged, error))) continue;
        fs::rename(file, staged, error);
        if (error) throw Error("error.file.write", {file.string()});
        moved.emplace_back(file, staged);
      }
      writeFileAtomically(where.indexFile, indexText);
    } catch (...) {
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        fs::rename(it->second, it->first, error);
        if (error) throw Error("error.file.write", {it->first.string()});
      }
      LibraryFolders::removeQuietly(stagingPath);
      throw;
    }
    RecordEdits::clearEditsIfPresent(where.editsStore());
    LibraryFolders::removeQuietly(stagingPath);
  }
  std::vector<SavedModelRecord> next = records_;
  next.erase(next.begin() + static_cast<std::ptrdiff_t>(position));
  coverPathByID_.erase(victim.id);
  archiveRevisions_.erase(victim.id);
  covers_->coverChanged(victim.previewImagePath);
  setDownloads(std::move(next));
  std::error_code error;
  fs::remove(where.favoriteOverrides() / (victim.id.text() + (victim.isFavorite ? ".on" : ".off")),
             error);
}

void SavedModelLibrary::deleteRecordNow(const RecordID& id) {
  finishPendingIndexRead();
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [&](const SavedModelRecord& r) { return r.id == id; });
  if (found == records_.end()) return;
  const auto position = static_cast<std::size_t>(found - records_.begin());
  std::vector<SavedModelRecord> remaining = records_;
  remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(position));
  commitDeletion(position, encodeIndex(remaining));
}

void SavedModelLibrary::deleteRecord(const RecordID& id, std::stop_token stop, Completion done) {
  if (!options_.uiThread) {
    try {
      if (stop.stop_requested()) throw CancellationError();
      deleteRecordNow(id);
      done(nullptr);
    } catch (...) {
      done(std::current_exception());
    }
    return;
  }
  whenLoaded([this, id, stop, done](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
      if (stop.stop_requested()) throw CancellationError();
      const auto found = std::find_if(records_.begin(), records_.end(),
                                      [&](const SavedModelRecord& r) { return r.id == id; });
      if (found == records_.end()) {
        done(nullptr);
        return;
      }
      auto snapshot = std::make_shared<std::vector<SavedModelRecord>>(records_);
      const auto position = static_cast<std::size_t>(found - records_.begin());
      const std::uint64_t generation = ownerGeneration_;
      steps_.then(
          [snapshot, position] {
            std::vector<SavedModelRecord> remaining = *snapshot;
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(position));
            return encodeIndex(remaining);
          },
          stop, done,
          [this, snapshot, id, generation, done](const std::string& text) {
            if (generation != ownerGeneration_) throw CancellationError();
            finishPendingIndexRead();
            const auto again = std::find_if(records_.begin(), records_.end(),
                                            [&](const SavedModelRecord& r) { return r.id == id; });
            if (again != records_.end()) {
              if (records_ == *snapshot) {
                commitDeletion(static_cast<std::size_t>(again - records_.begin()), text);
              } else {
                deleteRecordNow(id);
              }
            }
            done(nullptr);
          });
    } catch (...) {
      done(std::current_exception());
    }
  });
}

fs::path SavedModelLibrary::archivePath(const SavedModelRecord& record) const {
  std::string path;
  if (record.blockArchivePath) {
    path = *record.blockArchivePath;
  } else if (record.filePath.ends_with(".blockarchive")) {
    path = record.filePath;
  } else {
    throw Error("library.archiveMissing");
  }
  const LibraryLocation where = LibraryFolders::locationOf(options_.roots, ownerKey());
  if (!LibraryFolders::confinedPath(path, where.downloadsFolder)) {
    throw Error("library.archiveMissing");
  }
  return path;
}

fs::path SavedModelLibrary::renderCachePath(const SavedModelRecord& record) {
  return LibraryFolders::renderCachePath(record.archivePath());
}

void SavedModelLibrary::loadGrid(const SavedModelRecord& record, std::stop_token stop,
                                 std::function<void(std::variant<BlockGrid, std::exception_ptr>)> done) {
  try {
    const fs::path archive = archivePath(record);
    steps_.then(
        [archive] {
          const std::string bytes = readFileBytes(archive, LibraryIndex::maxAdoptedArchiveBytes);
          checkCancellation();
          return DetailGrids::expandArchive(bytes);
        },
        stop, done, [done](BlockGrid grid) { done(std::move(grid)); });
  } catch (...) {
    done(std::current_exception());
  }
}

// --- Detail grids and statistics ---------------------------------------------------------------

std::optional<RecordID> SavedModelLibrary::archiveRevision(const RecordID& id) const {
  const auto found = archiveRevisions_.find(id);
  if (found == archiveRevisions_.end()) return std::nullopt;
  return found->second;
}

void SavedModelLibrary::validateDetailGrid(const DetailGrid& grid,
                                           const std::stop_token& stop) const {
  if (grid.owner != ownerGeneration_ || stop.stop_requested() ||
      archiveRevision(grid.recordID) != grid.revision || !coverPathByID_.contains(grid.recordID)) {
    throw CancellationError();
  }
}

void SavedModelLibrary::keepSavedGrid(DetailGrid grid) {
  grid.owner = ownerGeneration_;
  grid.revision = archiveRevision(grid.recordID);
  savedGrid_ = std::move(grid);
}

void SavedModelLibrary::loadDetailGrid(
    const SavedModelRecord& record, std::stop_token stop,
    std::function<void(std::variant<DetailGrid, std::exception_ptr>)> done) {
  try {
    if (savedGrid_ && savedGrid_->recordID == record.id) {
      DetailGrid kept = std::move(*savedGrid_);
      savedGrid_.reset();
      // Taken only while the account and the archive are the ones it was saved under.
      if (kept.owner == ownerGeneration_ && kept.revision == archiveRevision(record.id)) {
        post([this, alive = steps_.lifetime(), kept = std::move(kept), stop, done]() mutable {
          if (alive.ended()) return;
          try {
            validateDetailGrid(kept, stop);
            done(std::move(kept));
          } catch (...) {
            done(std::current_exception());
          }
        });
        return;
      }
    }
    const fs::path archive = archivePath(record);
    const std::uint64_t owner = ownerGeneration_;
    const std::optional<RecordID> revision = archiveRevision(record.id);
    const RecordID id = record.id;
    steps_.then(
        [archive, owner, revision, id] {
          return DetailGrids::makeDetailGrid(archive, owner, revision, id);
        },
        stop, done,
        [this, stop, done](DetailGrid grid) {
          validateDetailGrid(grid, stop);
          done(std::move(grid));
        });
  } catch (...) {
    done(std::current_exception());
  }
}

void SavedModelLibrary::refreshStats(const SavedModelRecord& record, const DetailGrid& grid,
                                     std::stop_token stop, RecordCompletion done) {
  try {
    validateDetailGrid(grid, stop);
    if (record.id != grid.recordID) throw CancellationError();
    // An unchanged archive was counted before: nothing to plan.
    if (const SavedModelRecord* listed = this->record(record.id)) {
      if (listed->statsSignature == grid.signature) {
        done(*listed);
        return;
      }
    }
    steps_.then(
        [cells = grid.grid] { return DetailGrids::computeDerivedStats(*cells); }, stop, done,
        [this, record, grid, stop, done](const LibraryNaming::DerivedStats& stats) {
          validateDetailGrid(grid, stop);
          done(applyDerivedStats(record, stats, grid.signature));
        });
  } catch (...) {
    done(std::current_exception());
  }
}

SavedModelRecord SavedModelLibrary::applyDerivedStats(const SavedModelRecord& record,
                                                      const LibraryNaming::DerivedStats& stats,
                                                      const std::string& signature) {
  finishPendingIndexRead();
  const SavedModelRecord* listed = this->record(record.id);
  if (listed == nullptr) return record;
  // Built from the listed record: edits made while the statistics were planned stay.
  SavedModelRecord updated = DetailGrids::withDerivedStats(*listed, stats, signature);
  if (updated == *listed) return *listed;
  storeEdits({updated});
  return updated;
}

void SavedModelLibrary::exportFile(
    const SavedModelRecord& record, const std::string& kind, ShareExports::PackageBuilder builder,
    std::stop_token stop,
    std::function<void(std::variant<fs::path, std::exception_ptr>)> done) {
  try {
    if (!isListedWithCover(record)) throw CancellationError();
    if (!ShareExports::isKnownKind(kind)) throw Error("library.shareFolder", {kind});
    const fs::path archive = archivePath(record);
    const std::uint64_t generation = ownerGeneration_;
    const fs::path root = options_.shareRoot;
    const fs::path folder = root / ownerKey() / record.id.text() / kind / RecordID::random().text();
    LifetimeToken alive = steps_.lifetime();
    runDetached(
        steps_.runner(),
        [archive, builder = std::move(builder), title = record.title, root, folder] {
          return ShareExports::writeExport(archive, builder, title, root, folder);
        },
        stop)
        .then(
            [this, alive, generation, stop, root, folder, done](DetachedOutcome<fs::path> outcome) {
              try {
                fs::path file = std::move(outcome).get();
                if (alive.ended() || generation != ownerGeneration_ ||
                    stop.stop_requested()) {
                  ShareExports::removeExport(file, root);
                  throw CancellationError();
                }
                done(std::move(file));
              } catch (...) {
                done(std::current_exception());
              }
            },
            steps_.uiThread());
  } catch (...) {
    done(std::current_exception());
  }
}

void SavedModelLibrary::removeShareExport(const fs::path& file) const {
  ShareExports::removeExport(file, options_.shareRoot);
}

}  // namespace tessaria
