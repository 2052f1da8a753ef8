/*
 * Resolves a head key to a shared skin image by trying memory, then the disk, then the fetch
 * function, and pushes arriving skins to bound materials. The blocking path is image(), which lets
 * one caller per key at a time into load(); requestImage() runs that same path on the task runner,
 * and bindMaterial() and prepareTextures() start their loads through it. One non-recursive mutex
 * guards the maps, counters and handlers: cachedLocked() expects it held, while deliverSkin(),
 * requestImage() and load() take it themselves and must be called without it. Fetches, cache
 * writes, show functions and handlers run with it released.
 */
#include "catalog/player_head_textures.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "catalog/player_head_downloader.hpp"
#include "catalog/player_head_keys.hpp"
#include "core/task_runner.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/http.hpp"
#include "platform/user_defaults.hpp"

namespace fs = std::filesystem;

namespace Tessaria {
namespace {

constexpr std::string_view pngSignature = "\x89PNG\r\n\x1A\n";
// The length is spelled out because the literal begins with NUL bytes, at which a string_view
// built from a plain literal would end.
constexpr std::string_view pngEnd{"\0\0\0\0IEND\xAE\x42\x60\x82", 12};
constexpr std::size_t maxBackgroundLoads = 16;

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Whether the chunks of a PNG announce an animation (more than the one image a skin is).
bool isAnimated(std::string_view bytes) {
  // Steps from chunk to chunk: 4 bytes of length, 4 of type, the data, then 4 of checksum, hence
  // the 12. A first chunk with 13 data bytes moves `at` from 8 to 33. The walk can stop at the
  // first IDAT because an animated PNG has to place its acTL before it.
  std::size_t at = pngSignature.size();
  while (at + 8 <= bytes.size()) {
    const std::uint32_t length = bigEndian32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "acTL") return true;
    if (type == "IDAT" || type == "IEND") return false;
    if (length > bytes.size() - at - 12) return false;
    at += 12 + length;
  }
  return false;
}

std::uint8_t premultiplied(std::uint8_t c, std::uint8_t a) {
  // Adding 127 rounds to the nearest value instead of down: 100 at alpha 129 gives 13027 / 255 =
  // 51, where plain division would give 50. The product is computed as int, so it cannot overflow
  // the byte type.
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

bool isTextureKey(const std::string& key) { return key.starts_with("texture_"); }

}  // namespace

PlayerHeadTextureStore::PlayerHeadTextureStore(TaskRunner& runner, std::optional<fs::path> directory,
                                               Fetch fetch, std::function<Clock::time_point()> now)
    : runner_(runner), directory_(std::move(directory)), fetch_(std::move(fetch)), now_(std::move(now)) {}

PlayerHeadTextureStore::~PlayerHeadTextureStore() {
  // Queued jobs hold a bare `this`, so the members have to outlive them. Only loads counted in
  // background_ are waited for; a thread that is itself inside image() or prepareTextures() has to
  // be finished by its owner first.
  std::unique_lock lock(mutex_);
  backgroundDone_.wait(lock, [this] { return background_ == 0; });
}

std::optional<fs::path> PlayerHeadTextureStore::defaultCacheDirectory() {
  return cachesFolder() / "TessariaPlayerHeads-v1";
}

PlayerHeadTextureStore::Fetch PlayerHeadTextureStore::downloadingFetch(const UserDefaults& defaults) {
  // A local stand-in's own authority, as the API client trusts it.
  CurlTransport::Options options;
  if (const char* authority = std::getenv("TESSARIA_API_CA_FILE"); authority && *authority) {
    options.extraCAFile = fs::path(authority);
  }
  auto downloader = std::make_shared<PlayerHeadDownloader>(PlayerHeadDownloader::Hosts::current(defaults),
                                                           std::make_shared<CurlTransport>(options));
  // A std::function must be copyable, so the downloader is held by shared pointer and copies of
  // the function use the same one.
  return [downloader](const std::string& key) { return downloader->download(key); };
}

PlayerHeadTextureStore::Clock::time_point PlayerHeadTextureStore::staleTime(
    const std::string& key, Clock::time_point written) const {
  // A texture key's skin never goes stale; any other key's skin does an hour after it was written.
  return isTextureKey(key) ? Clock::time_point::max() : written + nameLifetime;
}

TextureImage PlayerHeadTextureStore::cachedLocked(const std::string& key) {
  // Parsed before the key becomes part of a file name, so a malformed key never reaches the disk.
  if (!PlayerHeadTextures::parseKey(key)) return nullptr;
  const Clock::time_point now = now_();
  // An expired entry is not returned but falls through to the disk, and stays in the map until it
  // is overwritten or evicted.
  if (const auto found = images_.find(key); found != images_.end() && found->second.stale > now) {
    return found->second.image;
  }
  if (!directory_) return nullptr;
  const fs::path file = *directory_ / (key + ".png");
  struct stat status {};
  // lstat looks at the entry itself, so a symbolic link counts as a miss whatever it points to.
  if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uintmax_t>(status.st_size) > maxFileBytes) {
    return nullptr;
  }
  // The age counts from the file's modification time, not from this read, so restarting the
  // program does not renew a name's hour: a file written 50 minutes ago stays fresh in memory for
  // 10 more.
  const auto written = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  const Clock::time_point stale = staleTime(key, written);
  if (stale <= now) return nullptr;
  std::optional<Image> image;
  // A file that cannot be read or fails the skin checks is a plain miss, which leaves the caller
  // free to download the key again.
  try {
    image = normalizedSkinImage(readFileBytes(file, maxFileBytes, FinalLink::refuse));
  } catch (...) {
  }
  if (!image) return nullptr;
  auto shared = std::make_shared<const Image>(std::move(*image));
  images_[key] = Cached{shared, stale, nextStamp_++};
  return shared;
}

TextureImage PlayerHeadTextureStore::cachedImage(std::string_view key) {
  std::lock_guard lock(mutex_);
  return cachedLocked(std::string(key));
}

TextureImage PlayerHeadTextureStore::image(std::string_view keyText) {
  const std::string key(keyText);
  std::shared_future<TextureImage> running;
  std::promise<TextureImage> promise;
  {
    std::lock_guard lock(mutex_);
    if (TextureImage cached = cachedLocked(key)) return cached;
    // cachedLocked() returns null for a malformed key as well as for a miss; this tells them apart
    // before anything is recorded for the key.
    if (!PlayerHeadTextures::parseKey(key)) return nullptr;
    if (const auto found = pending_.find(key); found != pending_.end()) {
      running = found->second;
    } else {
      if (const auto failed = failures_.find(key); failed != failures_.end() && failed->second > now_()) {
        return nullptr;
      }
      // Registered under the same lock as the checks above, so two threads cannot both decide to
      // load the key.
      pending_[key] = promise.get_future().share();
    }
  }
  // Waits with the mutex released, since the loading thread needs it to store its result.
  if (running.valid()) return running.get();
  TextureImage result;
  // An exception must not skip set_value below: the callers waiting on the future get a null image
  // instead.
  try {
    result = load(key);
  } catch (...) {
  }
  promise.set_value(result);
  {
    // A load() that returned has already stored its image or its failure, so a caller arriving
    // after the erase finds that record instead of starting over.
    std::lock_guard lock(mutex_);
    pending_.erase(key);
  }
  return result;
}

TextureImage PlayerHeadTextureStore::load(const std::string& key) {
  const std::optional<std::string> bytes = fetch_ ? fetch_(key) : std::nullopt;
  std::optional<Image> image = bytes ? normalizedSkinImage(*bytes) : std::nullopt;
  std::function<void(const std::string&)> arrived;
  TextureImage shared;
  {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = now_();
    if (!image) {
      // The whole table is dropped once it exceeds its limit; the cost is only that some failed
      // keys may be tried again before their minute is up.
      if (failures_.size() > maxTrackedKeys) failures_.clear();
      failures_[key] = now + failureRetry;
      return nullptr;
    }
    shared = std::make_shared<const Image>(std::move(*image));
    if (images_.size() >= maxImages) {
      // Stamps are given when an image is stored and not renewed on a hit, so this evicts the
      // image stored longest ago, not the least recently used.
      const auto oldest = std::min_element(images_.begin(), images_.end(), [](const auto& a, const auto& b) {
        return a.second.stamp < b.second.stamp;
      });
      images_.erase(oldest);
    }
    images_[key] = Cached{shared, staleTime(key, now), nextStamp_++};
    // Copied here and called after the lock is released, so the handler may call back into the
    // store.
    arrived = arrived_;
  }
  // The bytes are stored as downloaded, and cachedLocked() checks and normalises them on every
  // read. Write errors are swallowed because the image is already in memory.
  if (directory_) {
    std::error_code ignored;
    fs::create_directories(*directory_, ignored);
    try {
      writeFileAtomically(*directory_ / (key + ".png"), *bytes);
    } catch (...) {
    }
    pruneDiskCache();
  }
  deliverSkin(key, shared);
  if (arrived) arrived(key);
  return shared;
}

void PlayerHeadTextureStore::setArrivalHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  arrived_ = std::move(handler);
}

bool PlayerHeadTextureStore::bindMaterial(const std::shared_ptr<void>& material, std::string_view keyText,
                                          std::function<void(const TextureImage&)> show) {
  const std::string key(keyText);
  if (!material || !PlayerHeadTextures::parseKey(key)) return false;
  TextureImage cached;
  {
    std::lock_guard lock(mutex_);
    // Materials that went without unbinding leave their entries; they are swept out whenever
    // the table has doubled since the last sweep.
    if (bindings_.size() >= 2 * std::max<std::size_t>(sweptBindings_, 64)) {
      std::erase_if(bindings_, [](const auto& entry) { return entry.second.material.expired(); });
      sweptBindings_ = bindings_.size();
    }
    // Binding before looking in the cache closes a gap: a skin that arrives from here on finds the
    // binding. One arriving just before may be delivered by both this call and its load, so `show`
    // can run twice with the same skin.
    bindings_.insert_or_assign(material.get(), Binding{material, key, std::move(show), nextBinding_++});
    cached = cachedLocked(key);
  }
  if (cached) {
    deliverSkin(key, cached);
  } else {
    requestImage(key);
  }
  return true;
}

std::optional<std::string> PlayerHeadTextureStore::unloadedBoundKey() {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  for (const auto& [material, binding] : bindings_) {
    if (binding.material.expired() || pending_.contains(binding.key) || cachedLocked(binding.key)) continue;
    if (const auto failed = failures_.find(binding.key); failed != failures_.end() && failed->second > now) continue;
    return binding.key;
  }
  return std::nullopt;
}

void PlayerHeadTextureStore::unbindMaterial(const void* material) {
  std::lock_guard lock(mutex_);
  bindings_.erase(material);
}

void PlayerHeadTextureStore::setDelivery(std::function<void(std::function<void()>)> deliver) {
  std::lock_guard lock(mutex_);
  deliver_ = std::move(deliver);
}

void PlayerHeadTextureStore::deliverSkin(const std::string& key, const TextureImage& image) {
  // Only addresses and serials are collected under the lock. The address is a lookup key and is
  // never dereferenced; the serial rejects a new binding at the same address.
  std::vector<std::pair<const void*, std::uint64_t>> bound;
  std::function<void(std::function<void()>)> deliver;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [material, binding] : bindings_) {
      if (binding.key == key && !binding.material.expired()) bound.emplace_back(material, binding.serial);
    }
    deliver = deliver_;
  }
  for (const auto& [material, serial] : bound) {
    // Checked again where the material is drawn: it may have been bound anew or gone meanwhile.
    auto work = [this, lifetime = std::weak_ptr<const int>(lifetime_), material, serial, image] {
      // The delivery may run its work after the store has gone.
      if (lifetime.expired()) return;
      std::function<void(const TextureImage&)> show;
      std::shared_ptr<void> living;
      {
        std::lock_guard lock(mutex_);
        const auto found = bindings_.find(material);
        if (found == bindings_.end() || found->second.serial != serial) return;
        // The strong reference keeps the material alive until `show` has returned.
        living = found->second.material.lock();
        if (!living) return;
        show = found->second.show;
      }
      // Called without the lock, so `show` may bind or unbind materials.
      show(image);
    };
    if (deliver) {
      deliver(std::move(work));
    } else {
      work();
    }
  }
}

void PlayerHeadTextureStore::requestImage(std::string_view keyText) {
  const std::string key(keyText);
  {
    std::lock_guard lock(mutex_);
    if (cachedLocked(key) || !PlayerHeadTextures::parseKey(key) || pending_.contains(key)) return;
    if (const auto failed = failures_.find(key); failed != failures_.end() && failed->second > now_()) {
      return;
    }
    // A request over the limit is dropped, not queued.
    if (background_ >= maxBackgroundLoads) return;
    // Counted before the job is submitted, so the destructor cannot miss a job that has yet to
    // start.
    ++background_;
  }
  // Queued outside the lock: a runner that has shut down runs the job here and now.
  runner_.submit([this, key] {
    image(key);
    // A bound material whose load found no room when it was bound loads next; started before
    // this load counts itself out, so the destructor still waits for both.
    if (const std::optional<std::string> next = unloadedBoundKey()) requestImage(*next);
    // Notified under the lock, so the destructor cannot return between the count and the call.
    const std::lock_guard lock(mutex_);
    --background_;
    backgroundDone_.notify_all();
  });
}

void PlayerHeadTextureStore::prepareTextures(const BlockGrid& grid, std::stop_token stop) {
  const std::vector<std::string> keys = PlayerHeadTextures::headKeys(grid);
  // The budget runs on the steady clock rather than now_, so setting the system time or moving the
  // injected clock does not change it. It covers the whole grid, not each batch.
  const auto deadline = std::chrono::steady_clock::now() + prepareBudget;
  const auto settled = [this](const std::string& key) {
    std::lock_guard lock(mutex_);
    if (cachedLocked(key)) return true;
    const auto failed = failures_.find(key);
    return failed != failures_.end() && failed->second > now_();
  };
  // Ten keys go as batches of 4, 4 and 2, each starting once the one before has settled. Returning
  // early cancels nothing: loads already started go on in the background.
  for (std::size_t first = 0; first < keys.size(); first += 4) {
    if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) return;
    const std::size_t last = std::min(keys.size(), first + 4);
    for (std::size_t i = first; i < last; ++i) requestImage(keys[i]);
    for (std::size_t i = first; i < last;) {
      if (settled(keys[i])) {
        ++i;
        continue;
      }
      if (stop.stop_requested() || std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      // Starts again at the batch's first key, so the batch ends only on a pass that finds all its
      // keys settled.
      i = first;
    }
  }
}

TextureImage PlayerHeadTextureStore::fallbackSkinImage(BlockTextureCache& catalog) {
  {
    std::lock_guard lock(mutex_);
    if (fallback_) return fallback_;
  }
  TextureImage face = catalog.image("minecraft:block/tessaria_head_player_face");
  TextureImage hair = catalog.image("minecraft:block/tessaria_head_player_hair");
  // A missing texture is not remembered, so a later call tries the catalog again.
  if (!face || !hair || face->empty() || hair->empty()) return nullptr;
  Image skin = Image::transparent(128, 128);
  // Columns and rows are pixels of the 64 × 64 layout, doubled when drawn: the face at 8, 8 fills
  // 16 to 31 both ways. The hat area stays transparent.
  const struct {
    int column, row;
    const Image* texture;
  } tiles[] = {{8, 0, hair.get()}, {16, 0, hair.get()}, {0, 8, hair.get()},
               {8, 8, face.get()}, {16, 8, hair.get()}, {24, 8, hair.get()}};
  for (const auto& tile : tiles) {
    const Image& texture = *tile.texture;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Nearest-pixel sampling fits a texture of any size to 16 × 16: in one 32 pixels wide, x =
        // 3 reads column 6.
        const std::uint8_t* source = texture.pixel(x * texture.width / 16, y * texture.height / 16);
        std::copy(source, source + 4, skin.pixel(2 * tile.column + x, 2 * tile.row + y));
      }
    }
  }
  std::lock_guard lock(mutex_);
  // Two threads may both have drawn the skin; the first one stored wins, and both return that same
  // image.
  if (!fallback_) fallback_ = std::make_shared<const Image>(std::move(skin));
  return fallback_;
}

void PlayerHeadTextureStore::pruneDiskCache() {
  if (!directory_) return;
  struct File {
    fs::path path;
    fs::file_time_type written;
    std::uintmax_t size;
  };
  std::vector<File> files;
  std::error_code error;
  for (fs::directory_iterator it(*directory_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".png") continue;
    std::error_code attributes;
    const auto written = it->last_write_time(attributes);
    const auto size = attributes ? 0 : it->file_size(attributes);
    if (attributes) continue;
    files.push_back({it->path(), written, size});
  }
  // A listing that broke off gives no reliable order or total, so nothing is deleted.
  if (error) return;
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.written > b.written; });
  std::uintmax_t total = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Removed files still count towards the total, so once the size limit is passed every older
    // file goes too, however small. With files of exactly 1 MiB the newest 32 stay.
    total += files[i].size;
    if (i >= maxDiskFiles || total > maxDiskBytes) {
      std::error_code ignored;
      fs::remove(files[i].path, ignored);
    }
  }
}

std::optional<Image> PlayerHeadTextureStore::normalizedSkinImage(std::string_view bytes) {
  // These checks on the raw bytes come before the decoder sees them.
  if (bytes.size() > maxFileBytes || !bytes.starts_with(pngSignature) || !bytes.ends_with(pngEnd) ||
      isAnimated(bytes)) {
    return std::nullopt;
  }
  Image decoded;
  try {
    // Straight alpha keeps the colours stored under transparent pixels, which the opaque head
    // layer below needs; premultiplied decoding would have lost them.
    decoded = decodeImage(bytes, ImageLimits{64 * 64, maxFileBytes}, ImageAlpha::straight);
  } catch (...) {
    return std::nullopt;
  }
  // The decoder's limit is on the pixel count, which 32 × 128 also meets, so the exact shape is
  // checked here.
  if (decoded.width != 64 || (decoded.height != 64 && decoded.height != 32)) return std::nullopt;
  // Starts out transparent, so the lower half of a 64 × 32 skin stays empty.
  Image skin = Image::transparent(64, 64);
  for (int y = 0; y < decoded.height; ++y) {
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t* in = decoded.pixel(x, y);
      std::uint8_t* out = skin.pixel(x, y);
      // The head's base layer is opaque: its stored colours at full alpha.
      if (x < 32 && y < 16) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
        continue;
      }
      for (int c = 0; c < 3; ++c) out[c] = premultiplied(in[c], in[3]);
      out[3] = in[3];
    }
  }
  if (decoded.height == 32) {
    // An old skin whose hat half is fully opaque carries no hat: that half would hide the head.
    bool opaque = true;
    // Alpha 128 already counts as opaque. A single pixel below that in the right half ends the
    // scan and keeps the half as drawn.
    for (int y = 0; y < 32 && opaque; ++y) {
      for (int x = 32; x < 64 && opaque; ++x) opaque = decoded.pixel(x, y)[3] >= 128;
    }
    if (opaque) {
      for (int y = 0; y < 32; ++y) std::fill(skin.pixel(32, y), skin.pixel(32, y) + 32 * 4, 0);
    }
  }
  return skin;
}

}  // namespace Tessaria
