// The covers of the listed records as the views load them: a request names one version of one
// record's cover file; loads of the same request share one read off the UI thread; decoded
// thumbnails (at most 512 pixels on the longer side) are kept within 32 MiB and 128 images; a
// rewritten cover, a removed record or a switched account makes older requests stale, and a
// stale request never receives an image. Used on the UI thread.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "library/saved_model_record.hpp"
#include "platform/image.hpp"

namespace Tessaria {

struct CoverRequest {
  RecordID recordID;
  std::string path;
  // The store's epoch and the path's version when the request was made.
  std::uint64_t epoch = 0;
  std::optional<std::uint64_t> version;

  auto operator<=>(const CoverRequest&) const = default;
};

struct CoverLoad {
  std::shared_ptr<const Image> image;
  // The file is missing or holds no readable image (reported once per path to the log).
  bool missing = false;
};

class CoverStore {
 public:
  inline static constexpr std::size_t maxCacheBytes = std::size_t{32} << 20;
  inline static constexpr std::size_t maxCacheImages = 128;
  inline static constexpr std::int32_t thumbnailSide = 512;

  // `isListed` tells whether a record is listed with that cover path; `folder` gives the folder
  // that every cover read is confined to (the active account's Downloads folder).
  // The reads run on `runner`, which outlives the store.
  CoverStore(TaskRunner& runner, DetachedExecutor uiThread,
             std::function<bool(const RecordID&, const std::string&)> isListed,
             std::function<std::filesystem::path()> folder);
  ~CoverStore();
  CoverStore(const CoverStore&) = delete;
  CoverStore& operator=(const CoverStore&) = delete;

  CoverRequest request(const SavedModelRecord& record) const;
  // Counts resets: requests of an earlier epoch are stale.
  std::uint64_t epoch() const { return epoch_; }
  // Same epoch, same version of the path, and the record still listed with the path.
  bool isCurrent(const CoverRequest& request) const;

  // Hands the cover to `done` on the UI thread (an empty load for a stale request or a stopped
  // load). Returns the waiter's number for cancel().
  std::uint64_t load(const CoverRequest& request, std::function<void(CoverLoad)> done);
  // The waiter no longer waits; the read stops when nobody waits for it any more.
  void cancel(const CoverRequest& request, std::uint64_t waiter);

  // The file at `path` was rewritten or removed: older requests of it are stale.
  void coverChanged(const std::string& path);
  // Every request made so far is stale, every read stopped, the cache emptied.
  void reset();

  // The thumbnail of a file inside `folder` (LibraryFolders::readConfinedFile: no link, no
  // pipe): decoded and scaled to at most `side` pixels on its longer side (never enlarged); none
  // when the file is missing, outside the folder, too large or not an image.
  static std::optional<Image> readThumbnail(const std::string& path,
                                            const std::filesystem::path& folder,
                                            std::int32_t side = thumbnailSide);

 private:
  struct Read {
    std::stop_source stop;
    std::map<std::uint64_t, std::function<void(CoverLoad)>> waiters;
  };
  struct Cached {
    std::shared_ptr<const Image> image;
    std::size_t cost = 0;
    std::uint64_t lastUse = 0;
  };

  void finish(const CoverRequest& request, std::optional<Image> image);
  void remember(const std::string& path, std::shared_ptr<const Image> image);

  TaskRunner& runner_;
  DetachedExecutor uiThread_;
  std::function<bool(const RecordID&, const std::string&)> isListed_;
  std::function<std::filesystem::path()> folder_;
  std::uint64_t epoch_ = 1;
  std::uint64_t nextVersion_ = 1;
  std::uint64_t nextWaiter_ = 1;
  std::uint64_t useClock_ = 0;
  std::map<std::string, std::uint64_t> versions_;
  std::map<CoverRequest, Read> reads_;
  std::map<std::string, Cached> cache_;
  std::size_t cacheBytes_ = 0;
  Lifetime lifetime_;
};

}  // namespace Tessaria
