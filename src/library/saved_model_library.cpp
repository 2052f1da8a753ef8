/*
 * Holds one owner's record list: reads the index in the background, tells waiters when it is
 * there, and stores edits of single records. startIndexRead queues a job on the worker, and
 * finishPendingIndexRead later applies its result on the library's own thread and resolves the
 * waiters. pending_ names the one read that still counts, and ownerGeneration_ rises with each
 * owner switch, so late results and old waiters are recognised. With no UI thread nothing is
 * posted back, and the next call that needs the list finishes the read itself.
 */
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
#include "library/record_listing.hpp"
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
  // Set under the mutex after `value` or `error` has been written, so whoever returns from wait()
  // may read both without the lock. A finished read has exactly one of the two.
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
  // Keeps a reference only, so the runner must outlive the worker and still run jobs while the
  // destructor waits for the queue to empty.
  explicit Worker(TaskRunner& runner) : runner_(runner) {}
  ~Worker() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
  }

  void add(std::function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      // A run already in progress takes the new job from the queue. Submitting a second one would
      // let two jobs run at once and break their order.
      if (running_) return;
      running_ = true;
    }
    // Submitted after the lock is released, because run() takes the same mutex.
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
      // Runs without the lock, so add() does not block behind a long job and a job may add further
      // ones.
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

// Roots are made absolute once, so a later change of the working directory does not move the
// library.
SavedModelLibrary::Options withAbsoluteRoots(SavedModelLibrary::Options options) {
  options.roots = options.roots.absolute();
  return options;
}

}  // namespace

SavedModelLibrary::SavedModelLibrary(std::optional<std::string> ownerUserID, Options options)
    : options_(withAbsoluteRoots(std::move(options))),
      context_(requiredRunner(options_), options_.uiThread, options_.languageCode),
      ownerUserID_(std::move(ownerUserID)),
      covers_(std::make_unique<CoverStore>(
          context_.runner(), options_.uiThread,
          [this](const RecordID& id, const std::string& path) {
            return listing_->isListedWithCover(id, path);
          },
          [this] { return downloadsFolder(); })),
      listing_(std::make_unique<RecordListing>(*covers_, changes_)),
      worker_(std::make_unique<Worker>(context_.runner())),
      archives_(std::make_unique<RecordArchives>(*this)),
      detailGrids_(std::make_unique<DetailGridLoads>(*this, *listing_)),
      exports_(std::make_unique<PackagedExports>(*this, *listing_, options_.shareRoot)),
      deletion_(std::make_unique<RecordDeletion>(*this, *listing_)) {
  // Comes last because the read may be finished right here, when loading in the background is off,
  // and that already needs the listing and the worker.
  startIndexRead();
}

SavedModelLibrary::~SavedModelLibrary() {
  lifetime_.end();
  // The jobs end their lives with the library's, before anything else goes: none of their
  // continuations runs from here on.
  deletion_.reset();
  exports_.reset();
  detailGrids_.reset();
  archives_.reset();
  // Both stops come before the worker is destroyed, since its destructor waits for all queued
  // jobs. Without them, closing could hang on a patient index read or on a wait for a locked edits
  // store.
  if (pending_) pending_->stop.request_stop();
  lockWait_.request_stop();
  worker_.reset();
}

const std::vector<SavedModelRecord>& SavedModelLibrary::downloads() const {
  return listing_->records();
}

const SavedModelRecord* SavedModelLibrary::record(const RecordID& id) const {
  return listing_->find(id);
}

void SavedModelLibrary::clearIndexNotice() {
  setAsideIndex_.reset();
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
  // Everything the job needs is copied out first, so an owner switch on the UI thread cannot
  // change the folder or key of a read that is already queued.
  auto read = std::make_shared<IndexRead>();
  const LibraryRoots roots = options_.roots;
  const std::shared_ptr<const ActiveStaging> staging = context_.staging();
  const std::string key = ownerKey();
  const bool hasOwner = ownerUserID_.has_value();
  const std::string language = context_.languageCode();
  pending_ = read;
  isLoading_ = true;
  LifetimeToken alive = lifetime_.token();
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
      // Differs when the owner was switched or when a blocking call such as requireReadable has
      // already finished this read. Either way its result must not be applied here.
      if (alive.ended() || pending_ != read) return;
      finishPendingIndexRead();
    });
  });
  // Blocks until the read is through, so the list is filled or the error set before this returns.
  if (!options_.loadsInBackground) finishPendingIndexRead();
}

// A failed read leaves the listed records as they are and only stores the error. A successful one
// clears the error and replaces the whole list.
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
    // Overwritten only by a new notice: a later read that set nothing aside leaves the earlier one
    // standing until it is cleared or the owner changes.
    if (read.value->setAsideIndex) setAsideIndex_ = read.value->setAsideIndex;
    listing_->replaceAll(std::move(read.value->records));
  }
}

void SavedModelLibrary::awaitEditsStore() {
  if (!options_.uiThread) return;
  // Ends an earlier wait, so at most one is still active. The wait occupies the worker, and index
  // reads queue behind it, which is why an owner switch and the destructor request this stop too.
  lockWait_.request_stop();
  lockWait_ = std::stop_source();
  const std::stop_token stop = lockWait_.get_token();
  const LibraryLocation where = LibraryFolders::locationOf(options_.roots, ownerKey());
  const std::uint64_t generation = ownerGeneration_;
  LifetimeToken alive = lifetime_.token();
  worker_->add([this, where, stop, generation, alive] {
    if (!LibraryIndex::waitForEditsStore(where, stop)) return;
    options_.uiThread([this, generation, alive] {
      // The world may have moved on while waiting: the owner switched, another read began, or the
      // error is no longer the lock. A new read is started only if none of that happened.
      if (alive.ended() || generation != ownerGeneration_ || pending_ ||
          !LibraryIndex::failedOnLock(indexReadError_)) {
        return;
      }
      startIndexRead();
    });
  });
}

// Stands in for awaitEditsStore when there is no UI thread to post to: each call that needs the
// list tries again. Errors other than the lock are not retried.
void SavedModelLibrary::retryLockedRead() {
  if (!options_.uiThread && !pending_ && LibraryIndex::failedOnLock(indexReadError_)) {
    startIndexRead();
  }
}

// Waits for the worker if it has not finished, so on the UI thread this can block. Does nothing
// when no read is pending, which makes repeated calls harmless.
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
  // A listener notified just before may have switched the owner and begun a new read; the waiters
  // then stay queued until that one finishes.
  if (pending_ || waiters_.empty()) return;
  // Moved into a local list first, because a completion may call whenLoaded again and add to
  // waiters_ during the loop.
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

// Calls `done` at once, before returning, when no read is pending; otherwise it is queued with the
// current generation. The argument is null after a good read and holds the read's error after a
// failed one.
void SavedModelLibrary::whenLoaded(Completion done) {
  retryLockedRead();
  if (pending_ && !options_.uiThread) finishPendingIndexRead();
  if (!pending_) {
    done(indexReadError_);
    return;
  }
  waiters_.push_back({ownerGeneration_, std::move(done)});
}

// The id is trimmed first: ` u1 ` becomes `u1`, and a blank one means no owner. The same owner
// again changes nothing and keeps the loaded list. Waiters of the previous owner are not called
// here; they get a CancellationError when the new read is finished.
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
  listing_->clear();
  detailGrids_->forget();
  covers_->reset();
  setAsideIndex_.reset();
  ownerUserID_ = std::move(ownerUserID);
  // Raised after the new owner is set and before the new read starts, so listeners and the read
  // both see the new state.
  ++ownerGeneration_;
  changes_.notify();
  startIndexRead();
}

// The blocking counterpart of whenLoaded: finishes a pending read on the spot and throws its
// error. After it returns, the list is the one read from disk.
void SavedModelLibrary::requireReadable() {
  retryLockedRead();
  finishPendingIndexRead();
  if (indexReadError_) std::rethrow_exception(indexReadError_);
}

// --- Changes of one record ---------------------------------------------------------------------

void SavedModelLibrary::storeEdits(const std::vector<SavedModelRecord>& changed) {
  // Compares against a copy of the list and keeps only real changes: of three records, one
  // unchanged and one unknown, a single row is written. The edits store comes before the listing,
  // so if opening or writing throws, memory still matches the disk.
  requireReadable();
  std::vector<SavedModelRecord> next = listing_->records();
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
  listing_->update(rows);
}

// The name is checked before the library is touched, so a blank title fails even while the index
// is unreadable. A title equal to the current one returns normally, and storeEdits writes no row.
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
  // An unknown id is ignored here, while renameRecord throws for it.
  if (current == nullptr) return;
  SavedModelRecord changed = *current;
  changed.isFavorite = favorite;
  storeEdits({changed});
}

}  // namespace Tessaria
