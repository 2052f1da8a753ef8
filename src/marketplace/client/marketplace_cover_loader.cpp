/*
 * Fetches marketplace covers over HTTP for many threads and keeps recent ones in memory. loadData
 * answers from the cache, or joins or starts a flight for the same request; the flight's load
 * follows redirects and turns the reply into an Asset, which the first waiter to come back puts in
 * the cache. loadImage builds on that, decodes the Asset and raises its cost by the bitmap's size.
 * The loader's mutex_ guards the cache, the flights, their waiter counts and the revisions, while
 * a flight's own mutex guards its result. Where both are held, the loader's is taken first.
 */
#include "marketplace/client/marketplace_cover_loader.hpp"

#include <charconv>
#include <cmath>
#include <atomic>
#include <condition_variable>

#include "core/ascii.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "platform/cancellation.hpp"
#include "preview/snapshot_images.hpp"

namespace Tessaria {

namespace {

constexpr std::chrono::seconds storedLifetime{300};
constexpr double defaultMaxAge = 300;
// In seconds, like defaultMaxAge; both are doubles because expiryDate calculates with the parsed
// header numbers.
constexpr double longestLifetime = 86'400;
// A cover's declared size beyond this is refused before its pixels are decoded.
constexpr std::int64_t maximumCoverPixels = 40'000'000;

void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CancellationError();
}

// A number as the whole text; none for anything else.
std::optional<double> numberOf(std::string_view text) {
  double value = 0;
  // from_chars skips no blanks and stops at the first character that does not fit, so "60s" leaves
  // `end` short of the text's end and gives none. It does accept "1e9", "inf" and "nan", which
  // expiryDate has to clamp.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// 304 is left out on purpose: it must reach the check that renews a stale cover.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a Location header names, seen from `from`: absolute, scheme-relative or an
// absolute path; none for other forms.
std::optional<std::string> redirectTarget(const std::string& from, std::string_view location) {
  const std::optional<URLParts> base = splitURL(from);
  if (!base) return std::nullopt;
  // Built by appending to one string: GCC 12 at -O3 misreads chains of string operator+ as
  // overlapping copies.
  std::string url = base->scheme;
  // Tested before the single slash, which "//cdn.example.org/x" also starts with; otherwise that
  // host would be appended to the old one as a path.
  if (location.starts_with("//")) {
    url += ':';
    url += location;
    return url;
  }
  if (location.starts_with("/")) {
    url += "://";
    url += base->host;
    if (base->port) {
      url += ':';
      url += std::to_string(*base->port);
    }
    url += location;
    return url;
  }
  if (splitURL(location)) return std::string(location);
  return std::nullopt;
}

// An address that does not split matches nothing, not even itself, so a doubtful redirect loses
// the token instead of keeping it.
bool sameOrigin(const std::string& a, const std::string& b) {
  const std::optional<URLParts> first = splitURL(a);
  const std::optional<URLParts> second = splitURL(b);
  return first && second && first->scheme == second->scheme &&
         asciiLowercased(first->host) == asciiLowercased(second->host) &&
         first->port == second->port;
}

// Compares names exactly, so the name must be spelled as authorize writes it.
void dropHeader(HTTPHeaders& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& header) { return header.first == name; });
}

}  // namespace

// One network load. It runs once: on the pool thread that takes its job, or on a pool thread
// that waits for it while it is still queued, or never when the loader goes first.
struct MarketplaceCoverLoader::Flight {
  std::uint64_t id = 0;
  // Requested by the last waiter to leave, by storeCover and replaceCover, by the loader's
  // destructor, and through runOnce by the runner's stop.
  std::stop_source stop;
  // Guarded by the loader's mutex_, not by the mutex below.
  std::size_t waiters = 0;
  // The load; taken by the one thread that claims the flight.
  std::function<std::shared_ptr<const Asset>(std::stop_token)> load;
  std::atomic<bool> claimed{false};

  // Guards finished, asset and error while the load is under way. finish sets them together and
  // they do not change afterwards, so a thread that has seen finished set may read the result
  // without this lock.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::shared_ptr<const Asset> asset;
  std::exception_ptr error;

  // Runs the load unless another thread has claimed it; `stopping` (the runner's) stops it too.
  void runOnce(const std::stop_token& stopping) {
    // exchange hands false to exactly one caller, so a pool job and a waiter may both come here
    // and one of them returns at once.
    if (claimed.exchange(true)) return;
    auto work = std::move(load);
    std::shared_ptr<const Asset> loaded;
    std::exception_ptr failure;
    {
      // If the runner is already stopping, the callback runs inside this constructor, and the
      // check below then ends the load before anything is sent. The enclosing block unregisters it
      // before the result is published.
      const std::stop_callback onRunnerStop(stopping, [this] { stop.request_stop(); });
      try {
        throwIfStopped(stop.get_token());
        loaded = work(stop.get_token());
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // Releases what the load captured, such as the transport, before the flight counts as
    // finished, so that whoever waits for it does not go on while those references are still held
    // here.
    work = nullptr;
    finish(std::move(loaded), failure);
  }
  // A flight nobody will run ends cancelled.
  void drop() {
    // A claimed flight is left alone, since its runner will finish it; finishing here too would
    // overwrite that result.
    if (!claimed.exchange(true)) finish(nullptr, std::make_exception_ptr(CancellationError()));
  }
  void finish(std::shared_ptr<const Asset> loaded, std::exception_ptr failure) {
    const std::lock_guard lock(mutex);
    asset = std::move(loaded);
    error = failure;
    finished = true;
    done.notify_all();
  }
};

MarketplaceCoverLoader::Failure::Failure(Kind kind)
    : Error(kind == Kind::badServerResponse ? "market.cover.badResponse"
                                            : "market.cover.undecodable"),
      kind_(kind) {}

MarketplaceCoverLoader::Asset::Asset(std::string data, SessionTime expires,
                                     std::optional<std::string> entityTag,
                                     std::optional<std::string> lastModified)
    : data_(std::move(data)),
      expires_(expires),
      entityTag_(std::move(entityTag)),
      lastModified_(std::move(lastModified)) {}

std::pair<std::shared_ptr<const Image>, bool> MarketplaceCoverLoader::Asset::image() const {
  // Held through the decoding, so that threads asking at the same time wait for one decode and
  // share its bitmap. A failed decode stores nothing, and the next call tries and throws again.
  const std::lock_guard lock(mutex_);
  if (pixels_) return {pixels_, false};
  ImageLimits limits;
  limits.maxPixels = maximumCoverPixels;
  Image decoded;
  try {
    decoded = decodeImage(data_, limits);
  } catch (const Error&) {
    throw Failure(Failure::Kind::cannotDecodeContentData);
  }
  // Keeps the reduced bitmap alone; the full-size one goes when this call returns.
  pixels_ = std::make_shared<const Image>(thumbnailImage(decoded, maximumPixelSide));
  return {pixels_, true};
}

MarketplaceCoverLoader::MarketplaceCoverLoader(TaskRunner& runner,
                                               std::shared_ptr<HTTPTransport> transport,
                                               MarketplaceAPIConfiguration configuration,
                                               Clock now)
    : runner_(runner),
      transport_(std::move(transport)),
      configuration_(std::move(configuration)),
      now_(now ? std::move(now) : Clock([] { return SessionClock::now(); })) {}

MarketplaceCoverLoader::~MarketplaceCoverLoader() {
  std::vector<std::shared_ptr<Flight>> started;
  {
    // The list is moved out under the lock, but the waiting below happens without it, because a
    // waiter that is leaving needs this mutex.
    const std::lock_guard lock(mutex_);
    for (auto& [request, flight] : flights_) flight->stop.request_stop();
    started = std::move(started_);
  }
  // A load still queued never runs; one running stops at its transport's next check and is
  // waited for here.
  for (const std::shared_ptr<Flight>& flight : started) {
    flight->stop.request_stop();
    flight->drop();
    std::unique_lock wait(flight->mutex);
    flight->done.wait(wait, [&] { return flight->finished; });
  }
}

std::string MarketplaceCoverLoader::keyOf(const MarketplaceCoverRequest& request) {
  // The first newline separates token from address. A missing and an empty token share a key,
  // which fits authorize: it sends no header for either.
  return request.sessionToken.value_or(std::string()) + "\n" + request.url;
}

HTTPRequest MarketplaceCoverLoader::authorize(const MarketplaceCoverRequest& request) const {
  HTTPRequest http;
  http.url = request.url;
  http.timeout = std::chrono::seconds(60);
  http.maxResponseBytes = maximumCoverBytes;
  if (request.sessionToken && !request.sessionToken->empty() &&
      MarketplaceHTTPClient::mayCarrySessionToken(configuration_, request.url)) {
    http.headers.emplace_back("X-Session-Token", *request.sessionToken);
  }
  return http;
}

SessionTime MarketplaceCoverLoader::expiryDate(const HTTPResponse& response, SessionTime now) {
  const std::string control = asciiLowercased(response.header("Cache-Control").value_or(""));
  std::optional<double> maxAge;
  bool sawMaxAge = false;
  std::size_t start = 0;
  // The bound is inclusive so that an empty header still makes one pass, with an empty directive,
  // and then ends as `start` becomes 1.
  while (start <= control.size()) {
    const std::size_t end = std::min(control.find(',', start), control.size());
    std::string_view directive(control.data() + start, end - start);
    while (!directive.empty() && (directive.front() == ' ' || directive.front() == '\t')) {
      directive.remove_prefix(1);
    }
    while (!directive.empty() && (directive.back() == ' ' || directive.back() == '\t')) {
      directive.remove_suffix(1);
    }
    // The clock's epoch, which counts as expired. It wins wherever it stands in the list, even
    // after a max-age.
    if (directive == "no-store" || directive == "no-cache") return SessionTime{};
    // The first max-age decides even when its number is unreadable: "max-age=abc, max-age=60"
    // falls back to 300 s.
    if (!sawMaxAge && directive.starts_with("max-age=")) {
      sawMaxAge = true;
      maxAge = numberOf(directive.substr(8));
    }
    start = end + 1;
  }
  const double age = numberOf(response.header("Age").value_or("")).value_or(0);
  const double maximum = maxAge.value_or(defaultMaxAge);
  // A negative Age is ignored. "max-age=600" with Age 100 leaves 500 s; with Age 700 it gives
  // -100, which is raised to 0 below.
  double lifetime = age >= 0 ? maximum - age : maximum;
  // Must come before the cast: a huge, infinite or NaN number of seconds does not fit the clock's
  // integer ticks.
  if (std::isnan(lifetime) || lifetime > longestLifetime) lifetime = longestLifetime;
  lifetime = std::max(0.0, lifetime);
  return now + std::chrono::duration_cast<SessionClock::duration>(
                   std::chrono::duration<double>(lifetime));
}

void MarketplaceCoverLoader::storeCover(std::string bytes, const MarketplaceCoverRequest& request) {
  const std::lock_guard lock(mutex_);
  // Taking the flight out of the map keeps its result from overwriting the stored bytes, since
  // loadData caches just what is still registered. Its waiters get a CancellationError.
  if (const auto found = flights_.find(request); found != flights_.end()) {
    found->second->stop.request_stop();
    flights_.erase(found);
  }
  // Read before the call below, where `bytes` is moved from and the order in which arguments are
  // evaluated is not fixed.
  const std::size_t cost = bytes.size();
  putLocked(keyOf(request),
            std::make_shared<const Asset>(std::move(bytes), now_() + storedLifetime), cost);
}

void MarketplaceCoverLoader::replaceCover(std::string bytes, const MarketplaceCoverRequest& request) {
  {
    const std::lock_guard lock(mutex_);
    for (auto flight = flights_.begin(); flight != flights_.end();) {
      if (flight->first.url != request.url) {
        ++flight;
        continue;
      }
      flight->second->stop.request_stop();
      flight = flights_.erase(flight);
    }
    std::vector<std::string> copies;
    for (const auto& [key, entry] : cache_) {
      // The key must be a token, one newline and this address. Requiring the first newline to be
      // the separator keeps an address "a\nb" from matching a replaced "b"; the size test comes
      // first so that the subtraction cannot wrap.
      if (key.size() > request.url.size() && key.ends_with("\n" + request.url) &&
          key.find('\n') == key.size() - request.url.size() - 1) {
        copies.push_back(key);
      }
    }
    // Erased in a second pass, because eraseLocked would invalidate the iterator of the loop
    // above.
    for (const std::string& key : copies) eraseLocked(key);
    ++revisions_[request.url];
  }
  // Called after the lock is released: storeCover takes the same mutex, which is not recursive.
  storeCover(std::move(bytes), request);
}

std::uint64_t MarketplaceCoverLoader::revision(const std::string& url) const {
  const std::lock_guard lock(mutex_);
  const auto found = revisions_.find(url);
  return found == revisions_.end() ? 0 : found->second;
}

std::shared_ptr<MarketplaceCoverLoader::Flight> MarketplaceCoverLoader::startFlight(
    const MarketplaceCoverRequest& request, std::shared_ptr<const Asset> stale) {
  // The caller holds mutex_, which covers nextFlightID_ and started_ and lets loadData register
  // the flight before another thread can look for it.
  auto flight = std::make_shared<Flight>();
  flight->id = nextFlightID_++;
  HTTPRequest http = authorize(request);
  if (stale) {
    if (stale->entityTag()) http.headers.emplace_back("If-None-Match", *stale->entityTag());
    if (stale->lastModified()) http.headers.emplace_back("If-Modified-Since", *stale->lastModified());
  }
  // A finished flight leaves the destructor nothing to wait for; without this the list would grow
  // with each load.
  std::erase_if(started_, [](const std::shared_ptr<Flight>& started) {
    const std::lock_guard lock(started->mutex);
    return started->finished;
  });
  // Captures copies and no pointer to the loader, so a job still in the pool's queue stays valid
  // after the loader is gone. It is mutable because each hop rewrites the request.
  flight->load = [http = std::move(http), stale, transport = transport_,
                  now = now_](std::stop_token stop) mutable -> std::shared_ptr<const Asset> {
    std::string url = http.url;
    HTTPResponse response;
    for (int hop = 0;; ++hop) {
      response = transport->send(http, stop);
      if (!isRedirect(response.status)) break;
      const std::optional<std::string> location = response.header("Location");
      const std::optional<std::string> next =
          location ? redirectTarget(url, *location) : std::nullopt;
      // `hop` counts the redirects already followed, so five are followed and a sixth redirect,
      // the answer to the sixth request, fails. A redirect without a usable Location fails at
      // once.
      if (!next || hop == maximumRedirects) {
        throw Failure(Failure::Kind::badServerResponse);
      }
      // Leaving the origin drops the token, for the rest of the chain.
      if (!sameOrigin(url, *next)) dropHeader(http.headers, "X-Session-Token");
      url = *next;
      http.url = url;
    }
    // The server confirmed the old bytes: they get a new lifetime, and validators missing from the
    // reply are carried over. The new Asset has no bitmap yet, so its image is decoded again. A
    // 304 to a request without validators fails below.
    if (response.status == 304 && stale) {
      return std::make_shared<const Asset>(
          stale->data(), expiryDate(response, now()),
          response.header("ETag") ? response.header("ETag") : stale->entityTag(),
          response.header("Last-Modified") ? response.header("Last-Modified")
                                           : stale->lastModified());
    }
    if (response.status < 200 || response.status > 299 || response.body.empty()) {
      throw Failure(Failure::Kind::badServerResponse);
    }
    throwIfStopped(stop);
    return std::make_shared<const Asset>(std::move(response.body), expiryDate(response, now()),
                                         response.header("ETag"), response.header("Last-Modified"));
  };
  started_.push_back(flight);
  runner_.submit([flight, stopping = runner_.stopToken()] { flight->runOnce(stopping); });
  return flight;
}

void MarketplaceCoverLoader::leave(const MarketplaceCoverRequest& request,
                                   const std::shared_ptr<Flight>& flight) {
  const std::lock_guard lock(mutex_);
  const auto found = flights_.find(request);
  // The flight may have been finished, replaced or stopped meanwhile, and a newer one may stand
  // under the same request; its count must not be touched.
  if (found == flights_.end() || found->second != flight) return;
  if (--flight->waiters == 0) {
    // Removed before it is stopped, so that the next caller starts a new load instead of joining a
    // dying one. request_stop runs the registered callbacks here, with mutex_ held, so they must
    // not call into the loader.
    flights_.erase(found);
    flight->stop.request_stop();
  }
}

void MarketplaceCoverLoader::runAsWaiter(const MarketplaceCoverRequest& request,
                                         const std::shared_ptr<Flight>& flight,
                                         const std::stop_token& stop) {
  // A shortcut; runOnce makes the binding decision.
  if (flight->claimed.load()) return;
  // While this waiter runs the load, its stop leaves the flight as a waiter's stop does: the
  // load stops when nobody else waits for it.
  const std::stop_callback onStop(stop, [&] { leave(request, flight); });
  flight->runOnce(runner_.stopToken());
}

std::shared_ptr<const MarketplaceCoverLoader::Asset> MarketplaceCoverLoader::loadData(
    const MarketplaceCoverRequest& request, std::stop_token stop) {
  throwIfStopped(stop);
  const std::string key = keyOf(request);
  std::shared_ptr<Flight> flight;
  {
    const std::lock_guard lock(mutex_);
    std::shared_ptr<const Asset> stale;
    if (const auto found = cache_.find(key); found != cache_.end()) {
      const Entry& entry = found->second.first;
      if (entry.asset->expires() > now_()) {
        // splice moves the node without invalidating the iterator that cache_ keeps to it.
        order_.splice(order_.begin(), order_, found->second.second);
        return entry.asset;
      }
      // An expired cover that was asked for with a token is loaded in full, without validators.
      const bool revalidates = !request.sessionToken &&
                               (entry.asset->entityTag() || entry.asset->lastModified());
      if (revalidates) stale = entry.asset;
    }
    auto found = flights_.find(request);
    if (found == flights_.end()) {
      found = flights_.emplace(request, startFlight(request, std::move(stale))).first;
    }
    flight = found->second;
    // Counted under the lock that found the flight, so leave cannot bring the count to zero in
    // between.
    ++flight->waiters;
  }
  {
    // Registered before the lock is taken: a stop asked for already runs the callback at once,
    // on this thread, which must not hold the flight's mutex then.
    const std::stop_callback wake(stop, [&flight] {
      const std::lock_guard lock(flight->mutex);
      flight->done.notify_all();
    });
    // On a pool thread, a load still queued is run here: the pool's threads may all be waiting.
    if (runner_.onPoolThread()) runAsWaiter(request, flight, stop);
    std::unique_lock wait(flight->mutex);
    flight->done.wait(wait, [&] { return flight->finished || stop.stop_requested(); });
    if (!flight->finished) {
      // leave takes mutex_, and startFlight locks a flight while holding mutex_; keeping the
      // flight locked here would reverse that order and could deadlock.
      wait.unlock();
      leave(request, flight);
      throw CancellationError();
    }
  }
  {
    const std::lock_guard lock(mutex_);
    const auto found = flights_.find(request);
    // The first waiter to get here removes the flight and may cache the asset; the others find it
    // gone and just return the same asset. Failures are removed too, so the next call loads anew.
    const bool registered = found != flights_.end() && found->second == flight;
    if (registered) flights_.erase(found);
    // Comes before the error, so that a stopped flight reports cancellation whatever its transport
    // threw, and even if it had already produced an asset.
    if (flight->stop.stop_requested()) throw CancellationError();
    if (flight->error) std::rethrow_exception(flight->error);
    // A reply that is already stale, such as one with no-cache, still goes to its waiters but is
    // not stored.
    if (registered && flight->asset->expires() > now_()) {
      putLocked(key, flight->asset, flight->asset->data().size());
    }
  }
  throwIfStopped(stop);
  return flight->asset;
}

std::shared_ptr<const Image> MarketplaceCoverLoader::loadImage(
    const MarketplaceCoverRequest& request, std::stop_token stop) {
  const std::shared_ptr<const Asset> asset = loadData(request, stop);
  const std::string key = keyOf(request);
  // Needs mutex_ held. The entry may have been evicted or replaced during the decoding, so the
  // asset itself is compared and not just the key.
  const auto holdsThisAsset = [&] {
    const auto found = cache_.find(key);
    return found != cache_.end() && found->second.first.asset == asset;
  };
  std::pair<std::shared_ptr<const Image>, bool> decoded;
  try {
    throwIfStopped(stop);
    decoded = asset->image();
  } catch (const Failure&) {
    if (!stop.stop_requested()) {
      const std::lock_guard lock(mutex_);
      if (holdsThisAsset()) eraseLocked(key);
    }
    throw;
  }
  if (decoded.second) {
    const std::lock_guard lock(mutex_);
    if (holdsThisAsset()) {
      const Image& image = *decoded.first;
      // Stores the same asset again at its full cost, four bytes a pixel: a 1,280 x 960 bitmap
      // adds 4,915,200 bytes. This may push older covers out.
      putLocked(key, asset,
                asset->data().size() + static_cast<std::size_t>(image.width) * 4 *
                                           static_cast<std::size_t>(image.height));
    }
  }
  throwIfStopped(stop);
  return decoded.first;
}

void MarketplaceCoverLoader::putLocked(const std::string& key, std::shared_ptr<const Asset> asset,
                                       std::size_t cost) {
  // Removing an earlier entry first keeps each key once in order_ and its cost counted once.
  eraseLocked(key);
  order_.push_front(key);
  cache_.emplace(key, std::pair{Entry{std::move(asset), cost}, order_.begin()});
  cost_ += cost;
  // Drops from the back until both limits hold. An entry larger than the whole cost limit ends up
  // dropping itself, which is why the list may run empty.
  while (!order_.empty() && (cache_.size() > cacheCountLimit || cost_ > cacheCostLimit)) {
    eraseLocked(order_.back());
  }
}

void MarketplaceCoverLoader::eraseLocked(const std::string& key) {
  const auto found = cache_.find(key);
  if (found == cache_.end()) return;
  cost_ -= found->second.first.cost;
  // `key` may refer to this very list node, as it does when putLocked passes order_.back(), so it
  // must not be read after this; the map entry goes by iterator.
  order_.erase(found->second.second);
  cache_.erase(found);
}

std::size_t MarketplaceCoverLoader::cachedCount() const {
  const std::lock_guard lock(mutex_);
  return cache_.size();
}

std::size_t MarketplaceCoverLoader::cachedCost() const {
  const std::lock_guard lock(mutex_);
  return cost_;
}

}  // namespace Tessaria
