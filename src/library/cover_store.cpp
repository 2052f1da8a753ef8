/*
 * Turns cover files into thumbnails and hands them to waiting callbacks. load() answers from the
 * cache, joins a read under way or starts one on the runner; finish() comes back on the UI thread,
 * checks again that the request is current, caches the image and calls the waiters. Requests age
 * through epoch_ and versions_: coverChanged() moves one path on, reset() moves everything on. The
 * maps have no lock, so only readThumbnail(), which touches no member, may run on another thread.
 */
#include "library/cover_store.hpp"

#include <algorithm>

#include "library/library_folders.hpp"
#include "platform/log.hpp"

namespace Tessaria {

namespace {

// Averages the source pixels that fall into each target pixel.
Image scaledDown(const Image& source, std::int32_t side) {
  // With side 512, a 1024 x 600 image gets the scale 0.5 and becomes 512 x 300.
  const std::int32_t longer = std::max(source.width, source.height);
  if (longer <= side) return source;
  const double scale = static_cast<double>(side) / longer;
  Image out;
  // A very long, thin image would otherwise round to nothing: 4000 x 3 at side 512 gives a height
  // of 0.384, which is raised to 1.
  out.width = std::max(1, static_cast<std::int32_t>(source.width * scale));
  out.height = std::max(1, static_cast<std::int32_t>(source.height * scale));
  out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4, 0);
  for (std::int32_t y = 0; y < out.height; ++y) {
    // Each target row takes the source rows from y0 up to, not including, y1, and the next row
    // starts where this one ends. For 1000 rows onto 512, row 0 takes source row 0 and row 1 takes
    // rows 1 and 2. The product is formed in 64 bits because a tall image can exceed 32.
    const std::int32_t y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * source.height / out.height);
    const std::int32_t y1 = std::max(y0 + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(y + 1) * source.height / out.height));
    for (std::int32_t x = 0; x < out.width; ++x) {
      const std::int32_t x0 = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * source.width / out.width);
      const std::int32_t x1 = std::max(x0 + 1, static_cast<std::int32_t>(static_cast<std::int64_t>(x + 1) * source.width / out.width));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::int32_t sy = y0; sy < y1; ++sy) {
        for (std::int32_t sx = x0; sx < x1; ++sx) {
          const std::uint8_t* p = source.pixel(sx, sy);
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      }
      const auto count = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
      std::uint8_t* q = out.pixel(x, y);
      // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives 2, not 1.
      for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace

CoverStore::CoverStore(TaskRunner& runner, DetachedExecutor uiThread,
                       std::function<bool(const RecordID&, const std::string&)> isListed,
                       std::function<std::filesystem::path()> folder)
    : runner_(runner),
      uiThread_(std::move(uiThread)),
      isListed_(std::move(isListed)),
      folder_(std::move(folder)) {}

CoverStore::~CoverStore() {
  // Ended first, so a result still on its way to the UI thread no longer reaches this object.
  // Waiters left over are dropped without a call.
  lifetime_.end();
  for (auto& [request, read] : reads_) read.stop.request_stop();
}

CoverRequest CoverStore::request(const SavedModelRecord& record) const {
  CoverRequest request{record.id, record.previewImagePath, epoch_, std::nullopt};
  const auto version = versions_.find(record.previewImagePath);
  // A path not rewritten since the last reset has no version, and isCurrent() compares that
  // absence like a number.
  if (version != versions_.end()) request.version = version->second;
  return request;
}

bool CoverStore::isCurrent(const CoverRequest& request) const {
  if (request.epoch != epoch_) return false;
  const auto version = versions_.find(request.path);
  const std::optional<std::uint64_t> current =
      version == versions_.end() ? std::nullopt : std::optional(version->second);
  if (current != request.version) return false;
  return isListed_(request.recordID, request.path);
}

std::optional<Image> CoverStore::readThumbnail(const std::string& path,
                                               const std::filesystem::path& folder,
                                               std::int32_t side) {
  try {
    const std::string bytes =
        LibraryFolders::readConfinedFile(path, folder, std::size_t{64} << 20);
    // A stop that came during the file read saves the decoding.
    checkCancellation();
    ImageLimits limits;
    // Bounds the decoded size separately from the 64 MiB file limit, since a small file can
    // declare a huge image.
    limits.maxPixels = std::int64_t{8192} * 8192;
    return scaledDown(decodeImage(bytes, limits), side);
  } catch (const CancellationError&) {
    return std::nullopt;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// `done` can run before this returns, for a stale request, a cached image or a store without a UI
// thread, so callers must not count on having the waiter's number by then.
std::uint64_t CoverStore::load(const CoverRequest& request, std::function<void(CoverLoad)> done) {
  const std::uint64_t waiter = nextWaiter_++;
  if (!isCurrent(request)) {
    done({});
    return waiter;
  }
  // The path alone is enough as key, because coverChanged() and reset() drop the entries they
  // outdate.
  const auto cached = cache_.find(request.path);
  if (cached != cache_.end()) {
    cached->second.lastUse = ++useClock_;
    done({cached->second.image, false});
    return waiter;
  }
  const auto existing = reads_.find(request);
  if (existing != reads_.end()) {
    existing->second.waiters.emplace(waiter, std::move(done));
    return waiter;
  }
  Read& read = reads_[request];
  read.waiters.emplace(waiter, std::move(done));
  if (!uiThread_) {
    // Without a UI thread to come back to, the file is read here.
    finish(request, readThumbnail(request.path, folder_()));
    return waiter;
  }
  LifetimeToken alive = lifetime_.token();
  // Path and folder are copied now, on the UI thread; a later account switch does not move a read
  // that is under way.
  const std::string path = request.path;
  runDetached(
      runner_, [path, folder = folder_()] { return readThumbnail(path, folder); },
      read.stop.get_token())
      .then(
          [this, request](DetachedOutcome<std::optional<Image>> outcome) {
            std::optional<Image> image;
            try {
              image = std::move(outcome).get();
            } catch (const Error&) {
              // Stopped: the waiters have gone.
            }
            finish(request, std::move(image));
          },
          uiThread_, alive);
  return waiter;
}

void CoverStore::finish(const CoverRequest& request, std::optional<Image> image) {
  const auto found = reads_.find(request);
  // The read was cancelled or reset meanwhile, and its waiters have been answered.
  if (found == reads_.end()) return;
  // Waiters are taken out and the entry erased before any callback runs, since a callback may call
  // load() or cancel() and change reads_.
  auto waiters = std::move(found->second.waiters);
  const bool stopped = found->second.stop.stop_requested();
  reads_.erase(found);
  if (stopped || waiters.empty()) return;
  CoverLoad load;
  // The cover may have been rewritten during the read; the waiters then get an empty load that is
  // not marked missing.
  if (isCurrent(request)) {
    if (image && !image->empty()) {
      load.image = std::make_shared<const Image>(std::move(*image));
      remember(request.path, load.image);
    } else {
      load.missing = true;
      logOnce(LogLevel::warning, "library.cover:" + request.path,
              "library: the cover " + request.path + " is missing or unreadable");
    }
  }
  for (auto& [id, done] : waiters) done(load);
}

void CoverStore::cancel(const CoverRequest& request, std::uint64_t waiter) {
  const auto found = reads_.find(request);
  if (found == reads_.end()) return;
  auto waiterEntry = found->second.waiters.find(waiter);
  if (waiterEntry == found->second.waiters.end()) return;
  auto done = std::move(waiterEntry->second);
  found->second.waiters.erase(waiterEntry);
  if (found->second.waiters.empty()) {
    found->second.stop.request_stop();
    reads_.erase(found);
  }
  done({});
}

void CoverStore::remember(const std::string& path, std::shared_ptr<const Image> image) {
  const std::size_t cost = image->pixels.size();
  // An image above the whole limit would push out everything else and still not fit.
  if (cost > maxCacheBytes) return;
  auto [entry, inserted] = cache_.try_emplace(path);
  if (!inserted) cacheBytes_ -= entry->second.cost;
  entry->second = {std::move(image), cost, ++useClock_};
  cacheBytes_ += cost;
  // The new entry has the highest lastUse and goes last. A 512 x 512 thumbnail costs 1 MiB, so 32
  // of them reach the byte limit long before the count of 128.
  while (cacheBytes_ > maxCacheBytes || cache_.size() > maxCacheImages) {
    const auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    cacheBytes_ -= oldest->second.cost;
    cache_.erase(oldest);
  }
}

void CoverStore::coverChanged(const std::string& path) {
  // Reads of the old version run on; finish() finds them stale. The counter is not set back by
  // reset(), so no number is used twice.
  versions_[path] = nextVersion_++;
  const auto cached = cache_.find(path);
  if (cached != cache_.end()) {
    cacheBytes_ -= cached->second.cost;
    cache_.erase(cached);
  }
}

void CoverStore::reset() {
  // Clearing versions_ would make old requests without a version match again; the new epoch
  // prevents that.
  ++epoch_;
  auto reads = std::move(reads_);
  reads_.clear();
  for (auto& [request, read] : reads) {
    read.stop.request_stop();
    for (auto& [id, done] : read.waiters) done({});
  }
  cache_.clear();
  cacheBytes_ = 0;
  versions_.clear();
}

}  // namespace Tessaria
