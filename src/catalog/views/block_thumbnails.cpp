/*
 * Decodes block pictures on a task runner and keeps those used last. A lookup answers from the
 * stored entries or queues the id; a single job at a time works through the queue and posts each
 * result to the receiver, where it is stored and the observers are told. The mutex guards only the
 * queue and the job's flags and counter; entries, use order and pending ids are touched without
 * it, so lookups must stay on the receiver's thread.
 */
#include "catalog/views/block_thumbnails.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <exception>

#include "core/task_runner.hpp"

namespace Tessaria::UI {

QImage blockPicture(BlockTextureCache& catalog, std::string_view blockID, int maxSide) {
  TextureImage texture;
  try {
    texture = catalog.image(blockID);
  } catch (const std::exception&) {
    return {};
  }
  // The image below reads width × height × 4 bytes straight from the buffer, 1024 for 16 × 16, so
  // any other size is refused.
  if (!texture || texture->empty() ||
      texture->pixels.size() != static_cast<std::size_t>(texture->width) *
                                    static_cast<std::size_t>(texture->height) * 4) {
    return {};
  }
  const QImage view(texture->pixels.data(), texture->width, texture->height, texture->width * 4,
                    QImage::Format_RGBA8888_Premultiplied);
  // The view only borrows the texture's pixels; the conversion makes a copy that outlives them.
  QImage picture = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (std::max(picture.width(), picture.height()) > maxSide) {
    picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::FastTransformation);
  }
  return picture;
}

namespace {
// Requests one job decodes before it gives its pool thread back.
constexpr std::size_t drainBatch = 32;
}  // namespace

// With a capacity of 0 no request would ever pass the pending check, so it is at least 1.
BlockThumbnailCache::BlockThumbnailCache(const BlockCatalog& catalog,
                                         Tessaria::TaskRunner& runner, std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), runner_(runner), workerCatalog_(catalog) {}

BlockThumbnailCache::~BlockThumbnailCache() {
  std::unique_lock lock(mutex_);
  closing_ = true;
  // The job sees the closing flag before its next request, drops the rest of the queue and wakes
  // this wait.
  idle_.wait(lock, [this] { return !draining_; });
}

std::optional<QImage> BlockThumbnailCache::picture(std::string_view blockID) {
  std::string key(blockID);
  if (const auto found = entries_.find(key); found != entries_.end()) {
    // Splicing moves the list node without invalidating the iterator stored in the entry.
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second.image;
  }
  // An id stays pending until it lands, which keeps duplicates out. When the limit is reached the
  // request is dropped, and a later lookup has to ask again.
  if (pending_.size() < capacity_ && pending_.insert(key).second) {
    bool start = false;
    {
      const std::lock_guard lock(mutex_);
      // The latest request first: it is what the user looks at now.
      queue_.push_front(std::move(key));
      start = !draining_;
      draining_ = true;
    }
    // Outside the lock: a runner that has shut down runs the job right here, and the job takes the
    // same mutex.
    if (start) runner_.submit([this] { drain(); });
  }
  return std::nullopt;
}

void BlockThumbnailCache::drain() {
  for (std::size_t done = 0;; ++done) {
    std::string key;
    {
      std::unique_lock lock(mutex_);
      if (closing_ || queue_.empty() || done == drainBatch) {
        if (closing_ || queue_.empty()) {
          // Under the lock: once it is free, the destructor may end the cache.
          draining_ = false;
          idle_.notify_all();
          return;
        }
        // Queued again behind the pool's other jobs, outside the lock (a runner that has shut
        // down runs it at once); the flag stays set for it.
        lock.unlock();
        runner_.submit([this] { drain(); });
        return;
      }
      key = std::move(queue_.front());
      queue_.pop_front();
      ++inFlight_;
    }
    QImage image = blockPicture(workerCatalog_, key, maxPictureSide);
    QMetaObject::invokeMethod(
        &receiver_,
        [this, key = std::move(key), image = std::move(image)]() mutable {
          land(std::move(key), std::move(image));
        },
        Qt::QueuedConnection);
    {
      // Counted down only after the result is posted, so whoever sees zero can rely on the result
      // waiting at the receiver.
      const std::lock_guard lock(mutex_);
      --inFlight_;
    }
    idle_.notify_all();
  }
}

void BlockThumbnailCache::land(std::string key, QImage image) {
  pending_.erase(key);
  if (const auto found = entries_.find(key); found != entries_.end()) {
    found->second.image = std::move(image);
  } else {
    uses_.push_front(key);
    entries_.emplace(std::move(key), Entry{std::move(image), uses_.begin()});
    while (entries_.size() > capacity_) {
      // The key is read from the list's last node, so the entry goes before the node.
      entries_.erase(uses_.back());
      uses_.pop_back();
    }
  }
  landed_.notify();
}

void BlockThumbnailCache::waitUntilIdle() {
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && inFlight_ == 0; });
  }
  // Delivers the posted results now instead of waiting for the event loop; this must run on the
  // receiver's thread.
  QCoreApplication::sendPostedEvents(&receiver_, QEvent::MetaCall);
}

}  // namespace Tessaria::UI
