// The skins of player heads for the previews: the image of a head key from a memory cache, a disk
// cache or a download, each downloaded skin checked (a PNG of 64 × 64 or 64 × 32 pixels, nothing
// after its end) and normalised to 64 × 64, a fallback skin drawn from the default head's
// textures, and the loading of a whole grid's skins ahead of an offscreen render. A skin that
// fails any check is remembered for a minute and the head shows the fallback.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "platform/image.hpp"

namespace Tessaria {

class TaskRunner;
class UserDefaults;

class PlayerHeadTextureStore {
 public:
  using Clock = std::chrono::system_clock;
  // The skin's bytes of a key, or none; called off the caller's thread.
  using Fetch = std::function<std::optional<std::string>(const std::string& key)>;

  static constexpr std::size_t maxImages = 128;
  static constexpr std::size_t maxTrackedKeys = 512;
  static constexpr std::size_t maxFileBytes = 1048576;
  static constexpr std::size_t maxDiskFiles = 512;
  static constexpr std::uintmax_t maxDiskBytes = 33554432;
  static constexpr std::chrono::seconds nameLifetime{3600};
  static constexpr std::chrono::seconds failureRetry{60};
  static constexpr std::chrono::seconds prepareBudget{8};

  // `runner`: the pool the background loads run on, which outlives the store. `directory`: the
  // disk cache, none for memory only. `now` is the clock (tests move it).
  PlayerHeadTextureStore(TaskRunner& runner, std::optional<std::filesystem::path> directory,
                         Fetch fetch,
                         std::function<Clock::time_point()> now = [] { return Clock::now(); });
  ~PlayerHeadTextureStore();
  PlayerHeadTextureStore(const PlayerHeadTextureStore&) = delete;
  PlayerHeadTextureStore& operator=(const PlayerHeadTextureStore&) = delete;

  // The program's disk cache: "TessariaPlayerHeads-v1" in the caches folder.
  static std::optional<std::filesystem::path> defaultCacheDirectory();
  // The downloads of the skin services of PlayerHeadDownloader::Hosts::current(defaults) (read
  // now), over HTTPS that also trusts TESSARIA_API_CA_FILE's authority.
  static Fetch downloadingFetch(const UserDefaults& defaults);

  // Without any network access: a fresh image in memory, else a fresh file on disk.
  TextureImage cachedImage(std::string_view key);
  // The image, loading it when needed (callers of one key share one load); blocks. None for a
  // malformed key, a failure, or a key that failed less than a minute ago.
  TextureImage image(std::string_view key);
  // Starts the load of a key on the runner unless it is cached, loading or failing, or 16 loads
  // are running.
  void requestImage(std::string_view key);
  // Called on the loading thread when a key's skin has arrived.
  void setArrivalHandler(std::function<void(const std::string& key)> handler);
  // A shown material (held weakly, named by its address) that waits for the skin of `key`: once
  // the skin is there, `show` gets it through the delivery, unless by then the material is gone,
  // unbound or bound again. Loads the key when needed; a skin already cached is delivered at once.
  // False (and nothing bound) for a malformed key.
  bool bindMaterial(const std::shared_ptr<void>& material, std::string_view key,
                    std::function<void(const TextureImage&)> show);
  // Forgets the material's binding: a skin that arrives later leaves it alone.
  void unbindMaterial(const void* material);
  // Where the bound materials get their skins: a function that runs work on the thread that
  // draws them (the program's UI thread). Without one, on the thread the skin arrived on.
  void setDelivery(std::function<void(std::function<void()>)> deliver);
  // Returns when every head skin of the grid is cached or has failed, the budget of eight
  // seconds is spent, or `stop` is requested; loads four keys at a time.
  void prepareTextures(const BlockGrid& grid, std::stop_token stop = {});
  // The default head drawn onto a 128 × 128 skin (the 64 × 64 layout scaled by two), from the
  // catalog's "tessaria_head_player_face" and "..._hair" textures; none when they are missing.
  TextureImage fallbackSkinImage(BlockTextureCache& catalog);
  // Keeps the 512 newest files within 32 MiB.
  void pruneDiskCache();

  // A skin's PNG bytes checked and normalised; none for anything else.
  static std::optional<Image> normalizedSkinImage(std::string_view bytes);

 private:
  TextureImage cachedLocked(const std::string& key);
  // A key of a living binding that is neither cached, loading nor failing lately.
  std::optional<std::string> unloadedBoundKey();
  // Hands the skin to every living material bound to the key, through the delivery.
  void deliverSkin(const std::string& key, const TextureImage& image);
  TextureImage load(const std::string& key);
  Clock::time_point staleTime(const std::string& key, Clock::time_point written) const;

  TaskRunner& runner_;
  std::optional<std::filesystem::path> directory_;
  Fetch fetch_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  struct Cached {
    TextureImage image;
    Clock::time_point stale;
    std::uint64_t stamp;
  };
  std::map<std::string, Cached> images_;
  std::uint64_t nextStamp_ = 0;
  std::map<std::string, std::shared_future<TextureImage>> pending_;
  std::map<std::string, Clock::time_point> failures_;
  TextureImage fallback_;
  std::function<void(const std::string&)> arrived_;
  struct Binding {
    std::weak_ptr<void> material;
    std::string key;
    std::function<void(const TextureImage&)> show;
    // Tells this binding from a later one of the same material.
    std::uint64_t serial;
  };
  std::map<const void*, Binding> bindings_;
  std::uint64_t nextBinding_ = 0;
  // The size of the bindings when gone materials were last swept out.
  std::size_t sweptBindings_ = 0;
  std::function<void(std::function<void()>)> deliver_;
  // Ends with the store: delivered work that runs later finds it expired.
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
  // The background loads queued or running; the store waits for them before it goes.
  std::size_t background_ = 0;
  std::condition_variable backgroundDone_;
};

}  // namespace Tessaria
