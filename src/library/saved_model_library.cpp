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

namespace Tessaria {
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
      steps_(requiredRunner(options_), options_.uiThread),
      archives_(std::make_unique<RecordArchives>(*this)),
      detailGrids_(std::make_unique<DetailGridLoads>(*this)),
      exports_(std::make_unique<PackagedExports>(*this, options_.shareRoot)),
      deletion_(std::make_unique<RecordDeletion>(*this)) {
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
  detailGrids_->forget();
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

void SavedModelLibrary::coverRewritten(const std::string& path) {
  covers_->coverChanged(path);
  changes_.notify();
}

void SavedModelLibrary::unlistDeletedRecord(const RecordID& id) {
  const auto found = std::find_if(records_.begin(), records_.end(),
                                  [&](const SavedModelRecord& r) { return r.id == id; });
  if (found == records_.end()) return;
  const std::string cover = found->previewImagePath;
  std::vector<SavedModelRecord> next = records_;
  next.erase(next.begin() + (found - records_.begin()));
  coverPathByID_.erase(id);
  archiveRevisions_.erase(id);
  covers_->coverChanged(cover);
  setDownloads(std::move(next));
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

}  // namespace Tessaria
