/*
 * Checks the cover loader's freshness rules, token handling, sharing, cancellation, pool use and
 * limits without a network. GatedTransport answers from a table of replies and can hold requests
 * back, which lets a test act while a load is known to be under way. Most tests take their loader
 * from Fixture, whose clock moves when a test moves it, so expiry needs no waiting. Request counts
 * and pointer comparisons tell a cached or shared cover from one loaded again.
 */
#include "marketplace/client/marketplace_cover_loader.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <map>

#include "core/run_detached.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using Failure = MarketplaceCoverLoader::Failure;

// Answers by address; while closed, holds every request until it opens or the load is stopped.
class GatedTransport final : public HTTPTransport {
 public:
  HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    // Recorded before the gate is looked at, so that waitForRequests also sees requests that are
    // being held.
    sent.push_back(request);
    onPool.push_back(TaskRunner::callingPool() != nullptr);
    changed_.notify_all();
    const std::stop_callback wake(stop, [this] {
      const std::lock_guard inner(mutex_);
      changed_.notify_all();
    });
    changed_.wait(lock, [&] { return open_ || stop.stop_requested(); });
    // The loader's waiters do not see this error: the flight's stop was requested, and loadData
    // checks that first and throws CancellationError.
    if (stop.stop_requested()) throw HTTPError(HTTPError::Kind::cancelled, "stopped");
    const auto found = replies.find(request.url);
    // An address without a reply gets a 404, which the loader reports as badServerResponse.
    return found != replies.end() ? found->second : HTTPResponse{404, {}, ""};
  }
  void setOpen(bool open) {
    const std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }
  // Counts every request since the transport was made, so a test's second load is waited for with
  // 2, not 1.
  void waitForRequests(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sent.size() >= count; });
  }
  std::size_t sentCount() {
    const std::lock_guard lock(mutex_);
    return sent.size();
  }
  HTTPRequest sentAt(std::size_t i) {
    const std::lock_guard lock(mutex_);
    return sent.at(i);
  }

  std::map<std::string, HTTPResponse> replies;
  // Whether each request was sent from a task runner's pool thread.
  std::vector<bool> onPool;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  std::vector<HTTPRequest> sent;
};

// A small valid image of the given size, as PNG bytes.
std::string pngOf(std::int32_t width, std::int32_t height) {
  Image image = Image::transparent(width, height);
  // Every fourth byte is alpha, which makes the image an opaque grey. The tests build the expected
  // bytes by calling this again, so they count on equal images encoding to equal bytes.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = (i % 4 == 3) ? 255 : 90;
  return encodePNG(image);
}

HTTPResponse coverReply(std::string body, HTTPHeaders headers = {}) {
  return HTTPResponse{200, std::move(headers), std::move(body)};
}

// The loader is declared last and so destroyed first, while the runner, transport and clock it
// uses still exist.
struct Fixture {
  TaskRunner runner{4};
  std::shared_ptr<GatedTransport> transport = std::make_shared<GatedTransport>();
  // Starts at the real time and then stands still until a test adds to it. The loader reads it
  // through `this`, on pool threads too.
  SessionTime clock = SessionClock::now();
  std::unique_ptr<MarketplaceCoverLoader> loader;

  Fixture() {
    MarketplaceAPIConfiguration configuration;
    configuration.baseURL = "https://api.example.org";
    loader = std::make_unique<MarketplaceCoverLoader>(runner, transport, configuration,
                                                      [this] { return clock; });
  }
};

// On the origin that Fixture configures as the API, so requests for it may carry the token.
const std::string coverURL = "https://api.example.org/covers/a.png";

TEST(MarketplaceCoverLoaderTest, ReadsFreshnessFromTheReply) {
  const SessionTime now = SessionClock::now();
  struct Case {
    HTTPHeaders headers;
    std::optional<double> seconds;  // none: already past
  };
  // In turn: the default of 300 s, Age taken off it, Age taken off max-age, the cap of one day, a
  // negative rest raised to 0, upper case, an unreadable first max-age, a negative Age ignored,
  // and the two directives that forbid reuse, one of them after a max-age and one among blanks.
  const Case cases[] = {
      {{}, 300},
      {{{"Age", "100"}}, 200},
      {{{"Cache-Control", "public, max-age=600"}, {"Age", "100"}}, 500},
      {{{"Cache-Control", "max-age=100000"}}, 86'400},
      {{{"Cache-Control", "max-age=600"}, {"Age", "700"}}, 0},
      {{{"Cache-Control", "MAX-AGE=60"}}, 60},
      {{{"Cache-Control", "max-age=abc, max-age=60"}}, 300},
      {{{"Cache-Control", "max-age=60"}, {"Age", "-5"}}, 60},
      {{{"Cache-Control", "max-age=60, no-cache"}}, std::nullopt},
      {{{"Cache-Control", " no-store\t"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    const SessionTime expiry = MarketplaceCoverLoader::expiryDate(HTTPResponse{200, c.headers, "x"}, now);
    if (c.seconds) {
      // Exact comparison of doubles works because the lifetimes are whole seconds.
      EXPECT_EQ(std::chrono::duration<double>(expiry - now).count(), *c.seconds);
    } else {
      EXPECT_LT(expiry, now);
    }
  }
}

TEST(MarketplaceCoverLoaderTest, SendsTheTokenOnlyToTheAPIOrigin) {
  Fixture f;
  const std::pair<const char*, bool> cases[] = {
      {"https://api.example.org/covers/a.png", true},
      {"https://cdn.example.org/covers/a.png", false},
      {"http://api.example.org/covers/a.png", false},
  };
  for (const auto& [url, carries] : cases) {
    const HTTPRequest request = f.loader->authorize({url, "tok"});
    const HTTPHeaders withToken{{"X-Session-Token", "tok"}};
    // The whole header list is compared, so an extra header would fail the case as well.
    EXPECT_EQ(request.headers == withToken, carries) << url;
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    EXPECT_TRUE(f.loader->authorize({url, std::nullopt}).headers.empty());
  }
  // A redirect off the origin drops the token for the rest of the chain.
  f.transport->replies[coverURL] = {302, {{"Location", "https://cdn.example.org/x.png"}}, ""};
  // The chain returns to the API origin with its third request, which shows that a dropped token
  // is not added again.
  f.transport->replies["https://cdn.example.org/x.png"] = {
      307, {{"Location", "https://api.example.org/covers/b.png"}}, ""};
  f.transport->replies["https://api.example.org/covers/b.png"] = coverReply(pngOf(2, 2));
  EXPECT_EQ(f.loader->loadData({coverURL, "tok"})->data(), pngOf(2, 2));
  ASSERT_EQ(f.transport->sentCount(), 3U);
  EXPECT_FALSE(f.transport->sentAt(0).headers.empty());
  EXPECT_TRUE(f.transport->sentAt(1).headers.empty());
  EXPECT_TRUE(f.transport->sentAt(2).headers.empty());
  // A loop of redirects ends as a bad reply.
  f.transport->replies["https://api.example.org/loop"] = {301, {{"Location", "/loop"}}, ""};
  try {
    f.loader->loadData({"https://api.example.org/loop", std::nullopt});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), Failure::Kind::badServerResponse);
  }
}

TEST(MarketplaceCoverLoaderTest, CachesFreshCoversPerTokenAndRefusesBadReplies) {
  Fixture f;
  f.transport->replies[coverURL] = coverReply(pngOf(4, 4), {{"Cache-Control", "max-age=60"}});
  const auto first = f.loader->loadData({coverURL, std::nullopt});
  // The same pointer, not just equal bytes: the second call got the cached asset.
  EXPECT_EQ(f.loader->loadData({coverURL, std::nullopt}), first);
  EXPECT_EQ(f.transport->sentCount(), 1U);
  f.loader->loadData({coverURL, "tok"});
  EXPECT_EQ(f.transport->sentCount(), 2U) << "another token, another entry";
  EXPECT_EQ(f.loader->cachedCount(), 2U);
  // One second past the 60 s lifetime. The reply had no validator, so the cover is asked for in
  // full.
  f.clock += std::chrono::seconds(61);
  f.loader->loadData({coverURL, std::nullopt});
  EXPECT_EQ(f.transport->sentCount(), 3U) << "expired";

  // A 304 is a failure here because nothing was cached that it could confirm.
  const std::pair<std::string, HTTPResponse> bad[] = {
      {"https://api.example.org/304", {304, {}, ""}},
      {"https://api.example.org/404", {404, {}, "missing"}},
      {"https://api.example.org/empty", {200, {}, ""}},
  };
  for (const auto& [url, reply] : bad) {
    f.transport->replies[url] = reply;
    EXPECT_THROW(f.loader->loadData({url, std::nullopt}), Failure) << url;
  }
  // no-cache wins over the max-age beside it. The caller still gets the bytes, but they are
  // already expired and so are not stored.
  f.transport->replies["https://api.example.org/nocache"] =
      coverReply("x", {{"Cache-Control", "no-cache, max-age=60"}});
  f.loader->loadData({"https://api.example.org/nocache", std::nullopt});
  const std::size_t before = f.transport->sentCount();
  f.loader->loadData({"https://api.example.org/nocache", std::nullopt});
  EXPECT_EQ(f.transport->sentCount(), before + 1) << "never cached";
}

TEST(MarketplaceCoverLoaderTest, AsksAnExpiredCoverAgainWithItsValidator) {
  Fixture f;
  f.transport->replies[coverURL] =
      coverReply(pngOf(3, 3), {{"Cache-Control", "max-age=10"}, {"ETag", "\"v1\""}});
  const auto first = f.loader->loadData({coverURL, std::nullopt});
  f.clock += std::chrono::seconds(11);
  // The 304 brings no ETag, so the new asset keeps "v1"; its 10 s count from the clock as moved
  // above.
  f.transport->replies[coverURL] = {304, {{"Cache-Control", "max-age=10"}}, ""};
  const auto second = f.loader->loadData({coverURL, std::nullopt});
  EXPECT_EQ(second->data(), first->data());
  EXPECT_GT(second->expires(), f.clock);
  // The first reply had no Last-Modified, so If-None-Match is the single header.
  EXPECT_EQ(f.transport->sentAt(1).headers,
            (HTTPHeaders{{"If-None-Match", "\"v1\""}}));
  // The pointer is that of the asset made from the 304, which shows that it took the expired one's
  // place in the cache.
  EXPECT_EQ(f.loader->loadData({coverURL, std::nullopt}), second) << "fresh again";
}

TEST(MarketplaceCoverLoaderTest, SharesOneLoadAndStopsItWhenEveryoneLeaves) {
  Fixture f;
  f.transport->replies[coverURL] = coverReply(pngOf(2, 2));
  f.transport->setOpen(false);
  auto a = std::async(std::launch::async, [&] { return f.loader->loadData({coverURL, std::nullopt}); });
  // Makes sure the first load is held in the transport before the second caller starts.
  f.transport->waitForRequests(1);
  auto b = std::async(std::launch::async, [&] { return f.loader->loadData({coverURL, std::nullopt}); });
  // The second caller joins the load, or finds its result cached: one request either way.
  f.transport->setOpen(true);
  // Equal pointers: both callers hold one asset.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(f.transport->sentCount(), 1U);

  // One of two leaving keeps the load; both leaving stops it.
  const std::string other = "https://api.example.org/covers/b.png";
  f.transport->replies[other] = coverReply(pngOf(2, 2));
  f.transport->setOpen(false);
  std::stop_source leaver;
  auto stays = std::async(std::launch::async, [&] { return f.loader->loadData({other, std::nullopt}); });
  auto leaves = std::async(std::launch::async,
                           [&] { return f.loader->loadData({other, std::nullopt}, leaver.get_token()); });
  // The total includes the request of the first half of this test.
  f.transport->waitForRequests(2);
  leaver.request_stop();
  EXPECT_THROW(leaves.get(), CancellationError);
  // Opened after one caller has left, so the remaining caller's load has to get past that
  // departure to deliver its bytes.
  f.transport->setOpen(true);
  EXPECT_EQ(stays.get()->data(), pngOf(2, 2));

  const std::string third = "https://api.example.org/covers/c.png";
  f.transport->setOpen(false);
  std::stop_source all;
  auto one = std::async(std::launch::async,
                        [&] { return f.loader->loadData({third, std::nullopt}, all.get_token()); });
  auto two = std::async(std::launch::async,
                        [&] { return f.loader->loadData({third, std::nullopt}, all.get_token()); });
  f.transport->waitForRequests(3);
  all.request_stop();
  EXPECT_THROW(one.get(), CancellationError);
  EXPECT_THROW(two.get(), CancellationError);
  // The covers of the first two addresses; the stopped load left nothing behind.
  EXPECT_EQ(f.loader->cachedCount(), 2U);
  f.transport->setOpen(true);
}

// The loads run on the runner's pool. Callers on that pool that wait for loads queued behind
// them run those loads themselves, so a pool of one thread full of waiting callers still gets
// through; a loader going away drops its queued loads and waits for none of them.
TEST(MarketplaceCoverLoaderTest, LoadsRunOnThePoolAndCallersOnItNeverWaitForEachOther) {
  TaskRunner single(1);
  const auto transport = std::make_shared<GatedTransport>();
  MarketplaceAPIConfiguration configuration;
  configuration.baseURL = "https://api.example.org";
  auto loader = std::make_unique<MarketplaceCoverLoader>(single, transport, configuration);
  std::vector<DetachedTask<std::string>> callers;
  for (const char* name : {"a", "b", "c"}) {
    const std::string url = std::string("https://api.example.org/covers/") + name + ".png";
    transport->replies[url] = coverReply(pngOf(2, 2));
    // Each caller occupies the only pool thread while its own load waits in the queue behind it.
    // It gets through because loadData runs that load on the caller's thread; the queued job later
    // finds the flight claimed and returns.
    callers.push_back(runDetached(single, [&loader, url] { return loader->loadData({url, std::nullopt})->data(); }));
  }
  for (auto& caller : callers) EXPECT_EQ(std::move(caller).get(), pngOf(2, 2));
  // One request a cover, so no load ran both on its caller and from the queue.
  ASSERT_EQ(transport->onPool.size(), 3U);
  for (const bool pooled : transport->onPool) EXPECT_TRUE(pooled);

  // A load whose only pool thread is busy stays queued; the loader goes without waiting for it.
  transport->setOpen(false);
  std::promise<void> release;
  // Keeps the only pool thread busy until `release` is set, so the next load cannot start.
  single.submit([held = release.get_future().share()] { held.wait(); });
  std::stop_source stop;
  // This caller is not on the pool, so it does not run the queued load itself and has to wait.
  auto waiting = std::async(std::launch::async, [&] {
    return loader->loadData({"https://api.example.org/covers/d.png", std::nullopt}, stop.get_token());
  });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  stop.request_stop();
  EXPECT_THROW(waiting.get(), CancellationError);
  // The pool thread is still held here. The destructor returns because it claims the queued flight
  // and ends it as cancelled; waiting for the pool to reach the job would hang the test.
  loader.reset();
  release.set_value();
  transport->setOpen(true);
  single.shutdown();
  // Still the three requests from before: the load of d.png did not reach the transport.
  EXPECT_EQ(transport->sentCount(), 3U);
}

TEST(MarketplaceCoverLoaderTest, ALoadStoppedBeforeItWaitsEndsAtOnce) {
  Fixture f;
  f.transport->replies[coverURL] = coverReply(pngOf(2, 2));
  f.transport->setOpen(false);
  std::stop_source stopped;
  // Requested before loadData is entered, and with the transport closed, so a load that waited for
  // its reply would hang instead of throwing.
  stopped.request_stop();
  // Used to wait on itself for ever: the stop's callback ran under the lock it takes.
  auto load = std::async(std::launch::async, [&] {
    return f.loader->loadData({coverURL, std::nullopt}, stopped.get_token());
  });
  EXPECT_THROW(load.get(), CancellationError);
  f.transport->setOpen(true);
}

TEST(MarketplaceCoverLoaderTest, StoredBytesReplaceARunningLoad) {
  Fixture f;
  // A body unlike the stored bytes, so that a late reply getting into the cache would show.
  f.transport->replies[coverURL] = coverReply("late");
  f.transport->setOpen(false);
  auto waiting = std::async(std::launch::async, [&] { return f.loader->loadData({coverURL, std::nullopt}); });
  f.transport->waitForRequests(1);
  // Takes the running flight out and stops it, which is why its waiter is cancelled rather than
  // handed the stored cover.
  f.loader->storeCover(pngOf(5, 5), {coverURL, std::nullopt});
  EXPECT_THROW(waiting.get(), CancellationError);
  f.transport->setOpen(true);
  EXPECT_EQ(f.loader->loadData({coverURL, std::nullopt})->data(), pngOf(5, 5));
  // Stored covers last 300 s, so one second before the end the cache still answers.
  f.clock += std::chrono::seconds(299);
  EXPECT_EQ(f.loader->loadData({coverURL, std::nullopt})->data(), pngOf(5, 5));
  EXPECT_EQ(f.transport->sentCount(), 1U);
}

TEST(MarketplaceCoverLoaderTest, DecodesWithinItsLimits) {
  Fixture f;
  // 12 million pixels, within the 40 million that the loader agrees to decode.
  const std::string large = pngOf(4'000, 3'000);
  f.transport->replies[coverURL] = coverReply(large);
  const auto big = f.loader->loadImage({coverURL, std::nullopt});
  // The longer side is brought to 1,280, a factor of 0.32, which makes the 3,000 rows 960.
  EXPECT_EQ(std::pair(big->width, big->height), std::pair(1'280, 960));
  EXPECT_EQ(f.loader->loadImage({coverURL, std::nullopt}), big) << "decoded once";
  // The encoded bytes plus 4,915,200 for the bitmap; the second loadImage did not add the bitmap
  // again.
  EXPECT_EQ(f.loader->cachedCost(), large.size() + 1'280u * 4 * 960);

  // A JPEG with bytes after its end marker is a cover like any other.
  Image photo = Image::transparent(16, 16);
  std::fill(photo.pixels.begin(), photo.pixels.end(), 255);
  const std::string jpeg = encodeJPEG(photo, 0.8) + std::string("trailing bytes");
  f.transport->replies["https://api.example.org/j"] = coverReply(jpeg);
  EXPECT_EQ(f.loader->loadImage({"https://api.example.org/j", std::nullopt})->width, 16);

  // Bytes that are no image leave the cache, so the next call loads again.
  const std::string broken = "https://api.example.org/broken";
  f.transport->replies[broken] = coverReply("<html>not an image</html>");
  // The reply would be fresh for 300 s by default, so a second request is sent just because the
  // failed decode removed the entry.
  for (int i = 0; i < 2; ++i) {
    try {
      f.loader->loadImage({broken, std::nullopt});
      ADD_FAILURE() << "decoded";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), Failure::Kind::cannotDecodeContentData);
    }
  }
  // One for the large cover, one for the JPEG and two for the broken one.
  EXPECT_EQ(f.transport->sentCount(), 4U);
  // A PNG declaring a huge size is refused before its pixels are allocated.
  std::string forged = pngOf(1, 1);
  // The width is a big-endian number at offset 16, after the 8-byte signature and the header
  // chunk's length and type. With 0x7f in front, a width of 1 becomes 2,130,706,433.
  forged[16] = '\x7f';  // width's high byte
  f.transport->replies["https://api.example.org/forged"] = coverReply(forged);
  EXPECT_THROW(f.loader->loadImage({"https://api.example.org/forged", std::nullopt}), Failure);

  // The cache keeps at most 96 covers and 32 MiB.
  for (int i = 0; i < 120; ++i) {
    // 120 covers of 100,000 bytes come to 12,000,000, well below the cost limit, so here the count
    // limit does the evicting.
    f.loader->storeCover(std::string(100'000, 'c'), {coverURL + std::to_string(i), std::nullopt});
  }
  EXPECT_LE(f.loader->cachedCount(), MarketplaceCoverLoader::cacheCountLimit);
  for (int i = 0; i < 8; ++i) {
    // Eight of these come to 40,000,000 bytes. Six fit in 33,554,432, so the cost limit evicts
    // although the count stays low.
    f.loader->storeCover(std::string(5'000'000, 'c'), {coverURL + "big" + std::to_string(i), std::nullopt});
  }
  EXPECT_LE(f.loader->cachedCost(), MarketplaceCoverLoader::cacheCostLimit);
}

}  // namespace
}  // namespace Tessaria
