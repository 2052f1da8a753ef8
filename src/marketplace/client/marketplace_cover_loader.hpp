// The loader of marketplace covers: a memory cache of recent covers (96 entries, 32 MiB of
// encoded and decoded bytes) whose freshness follows the server's Cache-Control and Age, one
// network load per cover shared by all who wait for it and stopped when the last one gives up,
// the session token only where the client sends it too, and decoding into bitmaps of at most
// 1,280 pixels a side. Expired covers without a token are asked again with their validators, so
// that an unchanged cover costs a 304. Safe to use from any thread; loads block their caller.
// The network loads run on the task runner's pool, so at most as many run at once as it has
// threads; a caller on a pool thread that waits for a load still queued runs it itself, so that
// callers on the pool never wait for a pool that is all waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "account/api_configuration.hpp"
#include "account/session_user.hpp"
#include "core/task_runner.hpp"
#include "platform/error.hpp"
#include "platform/http.hpp"
#include "platform/image.hpp"

namespace Tessaria {

struct MarketplaceCoverRequest {
  std::string url;
  std::optional<std::string> sessionToken;

  auto operator<=>(const MarketplaceCoverRequest&) const = default;
};

class MarketplaceCoverLoader {
 public:
  // A cover load that got no usable image: the reply was no 2xx with a body (badServerResponse)
  // or its bytes are no image (cannotDecodeContentData).
  class Failure : public Error {
   public:
    enum class Kind { badServerResponse, cannotDecodeContentData };
    explicit Failure(Kind kind);
    Kind kind() const noexcept { return kind_; }

   private:
    Kind kind_;
  };

  // One cover's bytes, fixed once made; the bitmap is decoded at most once.
  class Asset {
   public:
    Asset(std::string data, SessionTime expires, std::optional<std::string> entityTag = {},
          std::optional<std::string> lastModified = {});
    const std::string& data() const noexcept { return data_; }
    SessionTime expires() const noexcept { return expires_; }
    const std::optional<std::string>& entityTag() const noexcept { return entityTag_; }
    const std::optional<std::string>& lastModified() const noexcept { return lastModified_; }
    // The bitmap, and whether this call decoded it. Throws Failure cannotDecodeContentData.
    std::pair<std::shared_ptr<const Image>, bool> image() const;

   private:
    std::string data_;
    SessionTime expires_;
    std::optional<std::string> entityTag_;
    std::optional<std::string> lastModified_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Image> pixels_;
  };

  static constexpr std::size_t cacheCountLimit = 96;
  static constexpr std::size_t cacheCostLimit = 33'554'432;
  static constexpr std::int32_t maximumPixelSide = 1'280;
  // A cover's reply is read up to this many bytes.
  static constexpr std::size_t maximumCoverBytes = 8u << 20;
  // Redirects followed before a load fails.
  static constexpr int maximumRedirects = 5;

  using Clock = std::function<SessionTime()>;

  // `configuration` names the API origin, the only one that is sent the session token. The
  // loads run on `runner`, which outlives the loader.
  MarketplaceCoverLoader(TaskRunner& runner, std::shared_ptr<HTTPTransport> transport,
                         MarketplaceAPIConfiguration configuration, Clock now = {});
  // Stops the loads in flight and waits for them.
  ~MarketplaceCoverLoader();
  MarketplaceCoverLoader(const MarketplaceCoverLoader&) = delete;
  MarketplaceCoverLoader& operator=(const MarketplaceCoverLoader&) = delete;

  // Caches bytes the caller already holds for 300 s, stopping a load of the same request.
  void storeCover(std::string bytes, const MarketplaceCoverRequest& request);
  // The cover at the request's address was replaced by `bytes`: they are kept for the request as
  // storeCover keeps them, every other copy and load of that address (for any token) goes, and
  // the address's revision moves on.
  void replaceCover(std::string bytes, const MarketplaceCoverRequest& request);
  // How often the cover at `url` was replaced in this run (0 when never): what the screens tell
  // a cover they hold from the one that replaced it at the same address.
  std::uint64_t revision(const std::string& url) const;
  // The cover's bytes: fresh from the cache, or from the one load of this request (joined when
  // one runs). Throws CancellationError when `stop` asks, Failure, or the transport's HTTPError.
  std::shared_ptr<const Asset> loadData(const MarketplaceCoverRequest& request,
                                        std::stop_token stop = {});
  // The decoded cover; a cover whose bytes do not decode leaves the cache.
  std::shared_ptr<const Image> loadImage(const MarketplaceCoverRequest& request,
                                         std::stop_token stop = {});
  // The request sent for a cover: 60 s, the token only to the API origin over HTTPS.
  HTTPRequest authorize(const MarketplaceCoverRequest& request) const;
  // When a reply stops being fresh: no-store or no-cache is already past; else max-age (300 s
  // when absent or unreadable) less Age, within 0 and 86,400 s.
  static SessionTime expiryDate(const HTTPResponse& response, SessionTime now);

  // How many covers the cache holds and their cost (for tests and diagnostics).
  std::size_t cachedCount() const;
  std::size_t cachedCost() const;

 private:
  struct Flight;
  struct Entry {
    std::shared_ptr<const Asset> asset;
    std::size_t cost = 0;
  };

  static std::string keyOf(const MarketplaceCoverRequest& request);
  std::shared_ptr<Flight> startFlight(const MarketplaceCoverRequest& request,
                                      std::shared_ptr<const Asset> stale);
  void leave(const MarketplaceCoverRequest& request, const std::shared_ptr<Flight>& flight);
  // A waiter on a pool thread runs the flight itself when no thread has taken it yet.
  void runAsWaiter(const MarketplaceCoverRequest& request, const std::shared_ptr<Flight>& flight,
                   const std::stop_token& stop);
  // Under the mutex: the entry moved to the front, then the oldest dropped past the limits.
  void putLocked(const std::string& key, std::shared_ptr<const Asset> asset, std::size_t cost);
  void eraseLocked(const std::string& key);

  TaskRunner& runner_;
  std::shared_ptr<HTTPTransport> transport_;
  MarketplaceAPIConfiguration configuration_;
  Clock now_;

  mutable std::mutex mutex_;
  // Most recently used first.
  std::list<std::string> order_;
  std::map<std::string, std::pair<Entry, std::list<std::string>::iterator>> cache_;
  std::size_t cost_ = 0;
  std::map<MarketplaceCoverRequest, std::shared_ptr<Flight>> flights_;
  std::map<std::string, std::uint64_t> revisions_;
  std::uint64_t nextFlightID_ = 1;
  // The loads not known to have finished, waited for by the destructor; those finished are
  // dropped on the next start.
  std::vector<std::shared_ptr<Flight>> started_;
};

}  // namespace Tessaria
