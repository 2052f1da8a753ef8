/*
 * Tests the skin downloader and the texture store without a network. The downloader gets a
 * transport made for the test: ScriptedServices looks answers up by URL, while GatedServices holds
 * requests back so that the number in flight and their order can be seen. The store gets a fetch
 * function that reads from a map and counts its calls, a scratch folder as its disk cache, and a
 * clock that the tests move by hand. Whether an image came from the network or from a cache is
 * told by the count of fetches.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "catalog/player_head_downloader.hpp"
#include "catalog/player_head_keys.hpp"
#include "catalog/player_head_textures.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/http.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::ScratchFolder;

// A hash of full length. It needs no relation to the skin bytes served under it.
const std::string hash(64, 'a');
// Lower case, as the session address is expected to spell it.
const std::string idHex = "0123456789abcdef0123456789abcdef";

std::string texturesValue(const std::string& url) {
  return encodeBase64(R"({"textures":{"SKIN":{"url":")" + url + R"("}}})");
}

// A skin of our own: a 64 × height image of one colour, with the given alpha on the right half.
std::string skinPNG(int height, std::uint8_t rightAlpha = 255, int width = 64) {
  Image image = Image::transparent(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t a = x >= 32 ? rightAlpha : 255;
      std::uint8_t* p = image.pixel(x, y);
      // The colour is scaled by alpha before it is stored: with an alpha of 100 the red byte is
      // 200 * 100 / 255 = 78.
      p[0] = static_cast<std::uint8_t>(200 * a / 255);
      p[1] = static_cast<std::uint8_t>(120 * a / 255);
      p[2] = static_cast<std::uint8_t>(40 * a / 255);
      p[3] = a;
    }
  }
  return encodePNG(image);
}

// Answers by path: the status, body and headers the test set; unknown paths are 404.
class ScriptedServices : public HTTPTransport {
 public:
  // The constructor lets a row be written as {200, body} or {302, "", headers}; without arguments
  // it is an empty 200.
  struct Answer {
    Answer(long s = 200, std::string b = {}, HTTPHeaders h = {})
        : status(s), body(std::move(b)), headers(std::move(h)) {}
    long status;
    std::string body;
    HTTPHeaders headers;
  };
  // Keyed by the full URL, host included, so a request to a wrong service finds nothing and gets
  // the 404.
  std::map<std::string, Answer> answers;
  std::vector<std::string> requested;
  std::mutex mutex;

  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    std::lock_guard lock(mutex);
    // Noted before the look-up, so requests that end in a 404 or an exception are counted too.
    requested.push_back(request.url);
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.body.empty());
    // Two limits on every request: ten seconds without a byte, twenty in all.
    EXPECT_EQ(request.idleTimeout, std::chrono::seconds(10));
    EXPECT_EQ(request.timeout, std::chrono::seconds(20));
    HTTPResponse response;
    const auto found = answers.find(request.url);
    if (found == answers.end()) {
      response.status = 404;
      return response;
    }
    // Plays the part of a transport that enforces the byte budget of the request: a body that is
    // too long gives an exception, not a cut body. A body of exactly the limit passes.
    if (found->second.body.size() > request.maxResponseBytes) {
      throw HTTPError(HTTPError::Kind::tooLarge, "over budget");
    }
    response.status = found->second.status;
    response.body = found->second.body;
    response.headers = found->second.headers;
    return response;
  }
};

// In the field order of Hosts: lookup, session, textures. Three different hosts show which service
// a request was meant for.
PlayerHeadDownloader::Hosts stubHosts() {
  return {"https://profiles.test", "https://sessions.test", "https://skins.test"};
}

// Follows the chain through its three requests. The lookup answers with the id in upper case, but
// the session answer is stored under the lower-case id, so the chain breaks unless the id is
// lowered in between. The textures value names the public host, yet the skin is served from the
// configured one: only the hash is carried over.
TEST(PlayerHeadDownloaderTest, FollowsANameToItsSkin) {
  auto services = std::make_shared<ScriptedServices>();
  services->answers["https://profiles.test/minecraft/profile/lookup/name/Steve"] = {
      200, R"({"id": ")" + std::string("0123456789ABCDEF0123456789ABCDEF") + R"(", "name": "Steve"})"};
  services->answers["https://sessions.test/session/minecraft/profile/" + idHex] = {
      200, R"({"properties": [{"name": "textures", "value": ")" +
               texturesValue("http://textures.minecraft.net/texture/" + hash) + R"("}]})"};
  const std::string skin = skinPNG(64);
  services->answers["https://skins.test/texture/" + hash] = {200, skin};
  PlayerHeadDownloader downloader(stubHosts(), services);
  EXPECT_EQ(downloader.download("name_Steve"), skin);
  EXPECT_EQ(services->requested.size(), 3u);
  // A texture key makes one request and passes the body on unchecked.
  services->answers["https://skins.test/texture/" + hash] = {200, "not a png"};
  services->requested.clear();
  EXPECT_EQ(downloader.download("texture_" + hash), "not a png");
  EXPECT_EQ(services->requested.size(), 1u);
  // A malformed key asks nothing.
  EXPECT_EQ(downloader.download("name_" + std::string(17, 'a')), std::nullopt);
  // The count is still that of the texture request before: 17 characters are one too many for a
  // name, and the key is refused before a request is made.
  EXPECT_EQ(services->requested.size(), 1u);
}

TEST(PlayerHeadDownloaderTest, EveryBadAnswerGivesNone) {
  const std::string texture = "https://skins.test/texture/" + hash;
  const std::string session = "https://sessions.test/session/minecraft/profile/" + idHex;
  const std::string lookup = "https://profiles.test/minecraft/profile/lookup/name/Alex";
  // The rows go along the chain. The byte limit is tested on both sides, 1,048,576 passing and one
  // more failing, and a Content-Length over it fails even though the body has five bytes. A dashed
  // id is refused. A first textures entry without a value gives none although a good one follows,
  // whereas headKey passes over such an entry.
  const struct {
    std::string name;
    std::string key;
    std::map<std::string, ScriptedServices::Answer> answers;
    bool gives;
  } cases[] = {
      {"exactly the limit", "texture_" + hash, {{texture, {200, std::string(1048576, 'x')}}}, true},
      {"one byte over", "texture_" + hash, {{texture, {200, std::string(1048577, 'x')}}}, false},
      {"2 MiB", "texture_" + hash, {{texture, {200, std::string(2 << 20, 'x')}}}, false},
      {"announced over", "texture_" + hash,
       {{texture, {200, "short", {{"Content-Length", "1048577"}}}}}, false},
      {"redirect", "texture_" + hash,
       {{texture, {302, "", {{"Location", "https://elsewhere.test/x"}}}}}, false},
      {"404", "texture_" + hash, {}, false},
      {"dashed id", "name_Alex",
       {{lookup, {200, R"({"id": "01234567-89ab-cdef-0123-456789abcdef"})"}}}, false},
      {"not an object", "name_Alex", {{lookup, {200, "[1]"}}}, false},
      {"textures without value first", "uuid_" + idHex,
       {{session, {200, R"({"properties": [{"name": "textures"}, {"name": "textures", "value": ")" +
                            texturesValue("http://textures.minecraft.net/texture/" + hash) + R"("}]})"}},
        {texture, {200, "skin"}}},
       false},
      {"another host", "uuid_" + idHex,
       {{session, {200, R"({"properties": [{"name": "textures", "value": ")" +
                            texturesValue("http://evil.test/texture/" + hash) + R"("}]})"}}},
       false},
      {"deeply nested", "uuid_" + idHex,
       {{session, {200, std::string(1000, '[') + std::string(1000, ']')}}}, false},
  };
  for (const auto& c : cases) {
    auto services = std::make_shared<ScriptedServices>();
    services->answers = c.answers;
    PlayerHeadDownloader downloader(stubHosts(), services);
    EXPECT_EQ(downloader.download(c.key).has_value(), c.gives) << c.name;
    // The foreign address must be refused when the session answer is read, so the session request
    // is the only one made.
    if (c.name == "another host") {
      EXPECT_EQ(services->requested.size(), 1u);
    }
  }
}

// Holds every request until the test lets it go, counting how many wait at once.
class GatedServices : public HTTPTransport {
 public:
  std::mutex mutex;
  std::condition_variable changed;
  int inFlight = 0;
  int mostInFlight = 0;
  // A running total, not a count of pending permits: request n may finish once the total has
  // reached n.
  int released = 0;
  std::vector<std::string> started;

  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    std::unique_lock lock(mutex);
    started.push_back(request.url);
    mostInFlight = std::max(mostInFlight, ++inFlight);
    changed.notify_all();
    // The request's place in the order of starting, counted from 1. It is read under the same lock
    // that added the entry, so no two requests share a number.
    const int mine = static_cast<int>(started.size());
    // Gives up the lock while waiting, which lets further requests come in. With a total of 1 the
    // first request goes on and the second stays.
    changed.wait(lock, [&] { return released >= mine; });
    --inFlight;
    HTTPResponse response;
    response.status = 200;
    response.body = "skin";
    return response;
  }
  void waitForStarted(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started.size() >= count; });
  }
  void release(int count) {
    std::lock_guard lock(mutex);
    released += count;
    // One condition variable serves both the held requests and waitForStarted, so all waiters are
    // woken and each tests its own condition.
    changed.notify_all();
  }
};

TEST(PlayerHeadDownloaderTest, AtMostFourDownloadsRunAtOnceAndTheRestWaitInOrder) {
  auto services = std::make_shared<GatedServices>();
  PlayerHeadDownloader downloader(stubHosts(), services);
  std::vector<std::thread> callers;
  for (int i = 0; i < 6; ++i) {
    callers.emplace_back([&downloader, i] {
      // The last digit of the key is the number of the caller, by which the started URLs are told
      // apart at the end.
      downloader.download("texture_" + std::string(63, '0') + std::to_string(i));
    });
    // Arrival order is the order of starting: each caller holds a slot or waits before the next.
    while (downloader.activeCount() + downloader.waitingCount() < std::size_t(i) + 1)
      std::this_thread::yield();
  }
  services->waitForStarted(4);
  // Gives a fifth request time to show up, should the limit not hold; the count is then read under
  // the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    std::lock_guard lock(services->mutex);
    EXPECT_EQ(services->started.size(), 4u);
  }
  // One slot frees at a time, so each waiter starts alone: the first to arrive goes first.
  services->release(1);
  services->waitForStarted(5);
  services->release(1);
  services->waitForStarted(6);
  // Brings the total to 6, enough for every held request, so that the threads can be joined.
  services->release(4);
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(services->mostInFlight, 4);
  ASSERT_EQ(services->started.size(), 6u);
  // Only the two waiters are checked by name. The first four callers hold their slots at the same
  // time, and their requests may reach the transport in any order.
  EXPECT_TRUE(services->started[4].ends_with("4"));
  EXPECT_TRUE(services->started[5].ends_with("5"));
}

// The state shared by the store tests. It outlives a single store, so a test can replace the store
// and see what remains on disk alone.
class PlayerHeadTextureStoreTest : public ::testing::Test {
 protected:
  ScratchFolder folder{"player-heads"};
  fs::path cache = folder.path() / "TessariaPlayerHeads-v1";
  std::map<std::string, std::string> skins;
  std::atomic<int> fetches{0};
  // The store reads the time through a function, so adding to this value makes its files and
  // failures older without any waiting.
  PlayerHeadTextureStore::Clock::time_point now = PlayerHeadTextureStore::Clock::now();

  // Each call makes a new store over the same folder, with nothing in memory yet. The functions it
  // is given refer to the fixture, so the store must not outlive the test.
  std::unique_ptr<PlayerHeadTextureStore> store() {
    return std::make_unique<PlayerHeadTextureStore>(
        TestingSupport::testTaskRunner(), cache,
        [this](const std::string& key) -> std::optional<std::string> {
          // Counted before the look-up, so a fetch that finds nothing counts as well.
          ++fetches;
          const auto found = skins.find(key);
          if (found == skins.end()) return std::nullopt;
          return found->second;
        },
        [this] { return now; });
  }
};

// More bound materials than loads run at once: each gets its skin, the later ones as the earlier
// loads end.
TEST_F(PlayerHeadTextureStoreTest, EveryBoundMaterialGetsItsSkinThoughFewerLoadAtOnce) {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  // Without a cache folder, so each skin has to come from the fetch function.
  PlayerHeadTextureStore heads(TestingSupport::testTaskRunner(), std::nullopt,
                               [&](const std::string&) -> std::optional<std::string> {
    std::unique_lock lock(mutex);
    // Holds every load until all 40 materials are bound; otherwise early loads could end before
    // the later ones have to wait.
    opened.wait(lock, [&] { return open; });
    return skinPNG(64);
  });
  std::atomic<int> shown{0};
  std::vector<std::shared_ptr<int>> materials;
  for (int i = 0; i < 40; ++i) {
    materials.push_back(std::make_shared<int>(i));
    // 62 letters and two hex digits make the 64 of a hash. The digits are i in base 16, so 17
    // gives "11" and the 40 keys differ.
    const std::string key = "texture_" + std::string(62, 'b') + "0123456789abcdef"[i / 16] + "0123456789abcdef"[i % 16];
    EXPECT_TRUE(heads.bindMaterial(materials.back(), key, [&shown](const TextureImage& image) {
      if (image) ++shown;
    }));
  }
  // A malformed key is refused at once, while the gate is still closed.
  EXPECT_FALSE(heads.bindMaterial(materials.front(), "texture_short", [](const TextureImage&) {}));
  {
    // The flag is changed under the lock, so a load between its test and its sleep can't miss the
    // wake-up.
    std::lock_guard lock(mutex);
    open = true;
  }
  opened.notify_all();
  // A limit on the wait: if a material never gets its skin, the test fails on the count instead of
  // hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (shown < 40 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(shown, 40);
}

TEST_F(PlayerHeadTextureStoreTest, TheSecondRequestComesFromDisk) {
  const std::string key = "texture_" + hash;
  skins[key] = skinPNG(64);
  // This store is gone at the end of the statement, so what the next one finds can't come from its
  // memory.
  EXPECT_NE(store()->image(key), nullptr);
  EXPECT_EQ(fetches, 1);
  EXPECT_TRUE(fs::exists(cache / (key + ".png")));
  // A new store (a new run of the program) finds the file.
  const auto again = store();
  // Asked before image, which might otherwise have put the skin into memory first. The count of
  // fetches below covers both calls.
  EXPECT_NE(again->cachedImage(key), nullptr);
  EXPECT_NE(again->image(key), nullptr);
  EXPECT_EQ(fetches, 1);
}

// For each kind of bad bytes the first request fetches, the second is answered from the remembered
// failure, and 61 seconds later the skin is fetched again: two fetches a round.
TEST_F(PlayerHeadTextureStoreTest, ABadSkinGivesNoImageAndIsNotFetchedAgainForAMinute) {
  std::string trailing = skinPNG(64) + "x";
  const std::map<std::string, std::string> bad = {
      {"not a png", "<html>nope</html>"},
      {"bytes after IEND", trailing},
      {"128 square", skinPNG(128, 255, 128)},
      {"truncated", skinPNG(64).substr(0, 100)},
  };
  for (const auto& [name, bytes] : bad) {
    // The count of fetches grows by two a round, so the names are name_Bad0, name_Bad2 and so on,
    // and no failure from an earlier round gets in the way.
    const std::string key = "name_Bad" + std::to_string(fetches.load());
    skins = {{key, bytes}};
    auto s = store();
    const int before = fetches;
    EXPECT_EQ(s->image(key), nullptr) << name;
    EXPECT_EQ(s->image(key), nullptr) << name;
    EXPECT_EQ(fetches, before + 1) << name;
    now += std::chrono::seconds(61);
    EXPECT_EQ(s->image(key), nullptr) << name;
    EXPECT_EQ(fetches, before + 2) << name;
  }
}

TEST_F(PlayerHeadTextureStoreTest, NormalisesOldSkinsAndTheHeadBase) {
  // A skin of the old layout is 32 rows high and comes out with 64. If its hat area is opaque
  // throughout, that area is cleared; an alpha of 100 there, as in the second skin, leaves it as
  // it was.
  const auto opaque = PlayerHeadTextureStore::normalizedSkinImage(skinPNG(32, 255));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->height, 64);
  EXPECT_EQ(opaque->pixel(40, 4)[3], 0);   // the opaque hat half goes
  EXPECT_EQ(opaque->pixel(4, 4)[3], 255);  // the head stays
  EXPECT_EQ(opaque->pixel(4, 40)[3], 0);   // the lower half is empty
  const auto translucent = PlayerHeadTextureStore::normalizedSkinImage(skinPNG(32, 100));
  ASSERT_TRUE(translucent);
  EXPECT_EQ(translucent->pixel(40, 4)[3], 100);

  // A fully transparent head base shows in its stored colour, opaque.
  Image clear = Image::transparent(64, 64);
  const auto base = PlayerHeadTextureStore::normalizedSkinImage(encodePNG(clear));
  ASSERT_TRUE(base);
  EXPECT_EQ(base->pixel(10, 10)[3], 255);
  // Opacity is forced on the base of the head only; the hat area beside it stays transparent.
  EXPECT_EQ(base->pixel(40, 10)[3], 0);
}

TEST_F(PlayerHeadTextureStoreTest, NameFilesAgeOutTextureFilesDoNot) {
  skins["name_Steve"] = skinPNG(64);
  skins["texture_" + hash] = skinPNG(64);
  store()->image("name_Steve");
  store()->image("texture_" + hash);
  now += std::chrono::hours(2);
  // A new store, so that cachedImage must judge the files and can't answer from memory. After two
  // hours the file of the name is too old, while that of the texture still counts.
  const auto later = store();
  EXPECT_EQ(later->cachedImage("name_Steve"), nullptr);
  EXPECT_NE(later->cachedImage("texture_" + hash), nullptr);
}

TEST_F(PlayerHeadTextureStoreTest, PruningKeepsTheNewestFilesWithinTheBudgets) {
  fs::create_directories(cache);
  const auto base = fs::file_time_type::clock::now();
  for (int i = 0; i < 600; ++i) {
    const fs::path file = cache / ("f" + std::to_string(i) + ".png");
    std::ofstream(file) << "x";
    // The times are set by hand, one second apart, because files written in quick succession could
    // share one. f0 is the oldest at 600 seconds, f599 the newest at one.
    fs::last_write_time(file, base - std::chrono::seconds(600 - i));
  }
  store()->pruneDiskCache();
  // 512 of the 600 files stay, so the 88 oldest go: f0 to f87. f88 is the first one kept.
  EXPECT_FALSE(fs::exists(cache / "f87.png"));
  EXPECT_TRUE(fs::exists(cache / "f88.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 512);
}

}  // namespace
}  // namespace Tessaria
