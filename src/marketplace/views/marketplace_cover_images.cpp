/*
 * Loads each cover once per key and hands it to everyone waiting for it. load answers at once when
 * the image is cached or cannot be loaded; otherwise it joins the flight for that key or starts
 * one with a worker job. The job hands its image to the UI executor, where the flight ends and its
 * waiters are called. flights_ and decoded_ have no lock, so load, cancel and that last step must
 * run on the same thread, while the worker uses only what its job captured.
 */
#include "marketplace/views/marketplace_cover_images.hpp"

#include <exception>

#include "marketplace/client/marketplace_cover_loader.hpp"
#include "platform/image.hpp"
#include "platform/ui/thumbnail.hpp"

namespace Tessaria {

namespace MarketplaceViews {

bool isRecognizedImage(std::string_view bytes) {
  // Twelve bytes are the least the WEBP check needs, which reads bytes 8 to 11.
  if (bytes.size() < 12) return false;
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  // A JPEG must also end with its end marker, so one that was cut short is refused.
  if (starts("\xFF\xD8\xFF")) return bytes.substr(bytes.size() - 2) == "\xFF\xD9";
  // The TIFF marks contain a zero byte, so their length is given; a plain literal would end before
  // it.
  return starts(std::string_view("\x89PNG\r\n\x1A\n", 8)) || starts("GIF") ||
         starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
         (starts("RIFF") && bytes.substr(8, 4) == "WEBP");
}

// With no bytes both loops are skipped and the key is the id followed by "-0-17". For the single
// byte 65 the first loop gives 17 * 31 + 65 = 592 and the second 592 * 31 + 65 = 18417. Below 24
// bytes head and tail overlap, which does no harm.
std::string embeddedImageKey(std::string_view id, std::string_view bytes) {
  // 64-bit arithmetic that wraps, printed signed, as the key has always been written.
  std::uint64_t fingerprint = 17;
  const std::size_t head = std::min<std::size_t>(12, bytes.size());
  for (std::size_t i = 0; i < head; ++i) {
    fingerprint = fingerprint * 31 + static_cast<unsigned char>(bytes[i]);
  }
  for (std::size_t i = bytes.size() - head; i < bytes.size(); ++i) {
    fingerprint = fingerprint * 31 + static_cast<unsigned char>(bytes[i]);
  }
  return std::string(id) + "-" + std::to_string(bytes.size()) + "-" +
         std::to_string(static_cast<std::int64_t>(fingerprint));
}

}  // namespace MarketplaceViews

namespace {

// Decoded embedded images kept before the cache starts over; far more than a screen shows.
constexpr std::size_t decodedCacheLimit = 256;

QImage qtImage(const Image& image) {
  if (image.empty()) return {};
  // This QImage only borrows the pixels, so the copy is needed for it to outlive the source image.
  return QImage(image.pixels.data(), image.width, image.height, image.width * 4,
                QImage::Format_RGBA8888_Premultiplied)
      .copy();
}

}  // namespace

MarketplaceCoverImages::MarketplaceCoverImages(MarketplaceCoverLoader* loader,
                                               DetachedExecutor uiThread)
    : loader_(loader), uiThread_(std::move(uiThread)) {}

MarketplaceCoverImages::~MarketplaceCoverImages() {
  // The lifetime ends first, so steps already queued for the UI thread do nothing, and the stops
  // are requested before shutdown so that it need not wait for full loads.
  lifetime_.end();
  for (auto& [key, flight] : flights_) flight.stop.request_stop();
  // The queued loads see their stop and end at once.
  workers_.shutdown();
}

MarketplaceCoverImages::Key MarketplaceCoverImages::keyOf(const MarketplaceModel& model,
                                                          const std::optional<std::string>& token) const {
  if (model.previewImageURL) {
    const std::uint64_t revision = loader_ != nullptr ? loader_->revision(*model.previewImageURL) : 0;
    // Token and revision are part of the key, so a change of either counts as a different cover.
    return {"url\n" + *model.previewImageURL + "\n" + token.value_or("") + "\n" + std::to_string(revision)};
  }
  return {"bytes\n" + MarketplaceViews::embeddedImageKey(model.id, model.previewImageData)};
}

std::uint64_t MarketplaceCoverImages::load(const MarketplaceModel& model,
                                           const std::optional<std::string>& token,
                                           Arrived arrived) {
  const Key key = keyOf(model, token);
  const bool embedded = !model.previewImageURL;
  if (embedded) {
    if (!MarketplaceViews::isRecognizedImage(model.previewImageData)) {
      arrived(QImage());
      // Ticket 0 means that the callback has already run and there is nothing to cancel.
      return 0;
    }
    if (const auto found = decoded_.find(key.text); found != decoded_.end()) {
      arrived(found->second);
      return 0;
    }
  } else if (loader_ == nullptr) {
    arrived(QImage());
    return 0;
  }
  const std::uint64_t ticket = nextTicket_++;
  const auto existing = flights_.find(key);
  if (existing != flights_.end()) {
    existing->second.waiters.emplace(ticket, std::move(arrived));
    return ticket;
  }
  Flight& flight = flights_[key];
  flight.waiters.emplace(ticket, std::move(arrived));
  const std::stop_token stop = flight.stop.get_token();
  std::optional<MarketplaceCoverRequest> request;
  if (!embedded) request = MarketplaceCoverRequest{*model.previewImageURL, token};
  // The job owns copies of the request and the bytes, because the caller's model may be gone when
  // it runs.
  auto job = [loader = loader_, request = std::move(request), bytes = model.previewImageData, stop,
              key, alive = lifetime_.token(), ui = uiThread_, this]() mutable {
    QImage image;
    if (!stop.stop_requested()) {
      try {
        if (request) {
          if (const auto pixels = loader->loadImage(*request, stop)) image = qtImage(*pixels);
        } else if (auto decoded = UI::downsampledImage(bytes)) {
          image = std::move(*decoded);
        }
      } catch (...) {
        // A cover that does not load leaves the placeholder; nothing is reported.
      }
    }
    if (stop.stop_requested()) return;
    ui([alive, key, stop, image = std::move(image), embedded = !request, this] {
      // A cancelled flight may have been followed by a new one under the same key. The stop token
      // belongs to the old flight, so its image never ends the new one.
      if (alive.ended() || stop.stop_requested()) return;
      const auto found = flights_.find(key);
      if (found == flights_.end()) return;
      // The waiters are taken out and the flight erased before any callback runs, since a callback
      // may call load or cancel and change flights_.
      std::map<std::uint64_t, Arrived> waiters = std::move(found->second.waiters);
      flights_.erase(found);
      // Only embedded images are cached here, and a failed decode is not, so it is tried again
      // next time.
      if (embedded && !image.isNull()) {
        if (decoded_.size() >= decodedCacheLimit) decoded_.clear();
        decoded_.emplace(key.text, image);
      }
      for (auto& [ticket, arrived] : waiters) arrived(image);
    });
  };
  // A job handed back was not accepted; its flight is dropped and its waiters are not called.
  if (TaskJob unrun = workers_.post(TaskJob(std::move(job)))) {
    // Shut down: nothing loads any more.
    flights_.erase(key);
  }
  return ticket;
}

void MarketplaceCoverImages::cancel(const Key& key, std::uint64_t ticket) {
  const auto found = flights_.find(key);
  if (found == flights_.end()) return;
  found->second.waiters.erase(ticket);
  // The load stops only when its last waiter leaves; others sharing the flight still get the
  // image.
  if (found->second.waiters.empty()) {
    found->second.stop.request_stop();
    flights_.erase(found);
  }
}

}  // namespace Tessaria
