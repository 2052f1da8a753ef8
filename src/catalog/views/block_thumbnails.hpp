// The block pictures the pickers and chips draw, decoded once off the UI thread and kept in a
// bounded cache: a lookup answers at once with the picture, with "no picture", or with "not yet"
// (and queues it for one job at a time on the task runner, most recent requests first); observers
// hear of each picture that lands, on the UI thread.
#pragma once

#include <QImage>
#include <QObject>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "catalog/block_texture_cache.hpp"
#include "core/change_notifier.hpp"

namespace Tessaria {
class TaskRunner;
}

namespace Tessaria::UI {

class BlockThumbnailCache {
 public:
  // Pictures are kept at most this many pixels on a side (pixel art is shrunk without blending).
  static constexpr int maxPictureSide = 64;
  static constexpr std::size_t defaultCapacity = 2048;

  // The jobs on `runner` decode with a texture cache of their own over `catalog`. Lives on the UI
  // thread, and ends before the runner is shut down.
  BlockThumbnailCache(const BlockCatalog& catalog, Tessaria::TaskRunner& runner,
                      std::size_t capacity = defaultCapacity);
  // Waits for the running job, which takes no further request.
  ~BlockThumbnailCache();
  BlockThumbnailCache(const BlockThumbnailCache&) = delete;
  BlockThumbnailCache& operator=(const BlockThumbnailCache&) = delete;

  // The picture of a block id or state: a null image when the block has none, nothing while it
  // is being decoded (the request is queued once; while as many requests as the capacity wait,
  // further ones are left for a later lookup).
  std::optional<QImage> picture(std::string_view blockID);

  // Called on the UI thread after answers have landed (views repaint what they show).
  ChangeNotifier::Token observe(std::function<void()> callback) {
    return landed_.observe(std::move(callback));
  }
  void removeObserver(ChangeNotifier::Token token) { landed_.remove(token); }

  std::size_t size() const { return entries_.size(); }
  std::size_t capacity() const { return capacity_; }
  // Blocks until every queued request has landed (tests and benchmarks).
  void waitUntilIdle();

 private:
  struct Entry {
    QImage image;
    std::list<std::string>::iterator use;
  };

  // Decodes a batch of requests, then queues itself again while requests wait.
  void drain();
  void land(std::string key, QImage image);

  std::size_t capacity_;
  // The UI thread's side: answers in least-recently-used order, and what is asked for.
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> uses_;
  std::unordered_set<std::string> pending_;
  ChangeNotifier landed_;
  QObject receiver_;

  Tessaria::TaskRunner& runner_;
  // Shared with the job, under the mutex.
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  std::size_t inFlight_ = 0;
  // Whether a job is queued or running (at most one is); once closing, none starts.
  bool draining_ = false;
  bool closing_ = false;

  BlockTextureCache workerCatalog_;
};

// The picture of a block id as the cache keeps it: the catalog's picture, shrunk to at most
// `maxSide` on a side without blending; a null image for none. Safe on any thread with a cache of
// its own.
QImage blockPicture(BlockTextureCache& catalog, std::string_view blockID, int maxSide);

}  // namespace Tessaria::UI
