// The covers of marketplace models for the screens: a model with a cover address through the
// store's cover loader, one without through the image bytes its record carries (recognised image
// kinds only, decoded once per id and bytes). Loads and decodes run on a few threads of their
// own, never on the UI thread; each result comes back through the UI executor, and a load that
// nobody waits for any more is stopped.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "core/task_runner.hpp"
#include "marketplace/client/marketplace_model.hpp"

namespace Tessaria {

class MarketplaceCoverLoader;

namespace MarketplaceViews {

// Whether embedded bytes are worth decoding: at least 12 bytes of a JPEG with its end marker, a
// PNG, a GIF, a TIFF or a WebP.
bool isRecognizedImage(std::string_view bytes);
// The decoded-image cache's key of embedded bytes: the id, their count and a fingerprint of the
// first and last 12 bytes.
std::string embeddedImageKey(std::string_view id, std::string_view bytes);

}  // namespace MarketplaceViews

class MarketplaceCoverImages {
 public:
  // What a card asks for: the cover address with the token, or the embedded bytes' key.
  struct Key {
    std::string text;
    bool operator==(const Key&) const = default;
    auto operator<=>(const Key&) const = default;
  };
  using Arrived = std::function<void(const QImage&)>;

  // `loader` may be null (no marketplace configured): covers with an address stay placeholders.
  MarketplaceCoverImages(MarketplaceCoverLoader* loader, DetachedExecutor uiThread);
  // Stops every load and waits for the threads.
  ~MarketplaceCoverImages();
  MarketplaceCoverImages(const MarketplaceCoverImages&) = delete;
  MarketplaceCoverImages& operator=(const MarketplaceCoverImages&) = delete;

  // The address's revision is part of it: a cover replaced at the same address is another one.
  Key keyOf(const MarketplaceModel& model, const std::optional<std::string>& token) const;
  // Starts the cover's load unless the same key is loading; `arrived` runs on the UI thread with
  // the image (a null image when there is none). Returns a ticket for cancel().
  std::uint64_t load(const MarketplaceModel& model, const std::optional<std::string>& token,
                     Arrived arrived);
  // The waiter gives up; the load stops when it was the last.
  void cancel(const Key& key, std::uint64_t ticket);
  // Images decoded from embedded bytes, kept for the process's screens.
  std::size_t decodedCount() const { return decoded_.size(); }

 private:
  struct Flight {
    std::stop_source stop;
    std::map<std::uint64_t, Arrived> waiters;
  };

  MarketplaceCoverLoader* loader_;
  DetachedExecutor uiThread_;
  Lifetime lifetime_;
  std::map<Key, Flight> flights_;
  std::map<std::string, QImage> decoded_;
  std::uint64_t nextTicket_ = 1;
  JobQueue workers_{3};
};

}  // namespace Tessaria
