// The download of a player head's skin: a head key ("name_", "uuid_" or "texture_") is followed
// through the profile lookup by name, the session profile and the skin texture host to the skin's
// PNG bytes. At most four downloads of the whole process are in flight; each answer must be a 200
// within its byte budget, over HTTPS, with no redirect followed. It reports no errors: a download
// gives bytes or none.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

class HTTPTransport;
class UserDefaults;

class PlayerHeadDownloader {
 public:
  // The three services' base addresses ("https://host[:port]"); settings of their own, as the
  // API's address is.
  struct Hosts {
    std::string profileLookup = "https://api.minecraftservices.com";
    std::string sessionProfile = "https://sessionserver.mojang.com";
    std::string skinTextures = "https://textures.minecraft.net";

    // TESSARIA_SKIN_PROFILE_URL, TESSARIA_SKIN_SESSION_URL and TESSARIA_SKIN_TEXTURE_URL, else the
    // settings "tessaria.skins.profileURL", "tessaria.skins.sessionURL" and
    // "tessaria.skins.textureURL", else the public services.
    static Hosts current(const UserDefaults& defaults);
  };

  static constexpr std::size_t maxSlots = 4;
  static constexpr std::size_t maxProfileBytes = 262144;
  static constexpr std::size_t maxTextureBytes = 1048576;
  // A request fails after this long without a byte, and after the second limit in all.
  static constexpr std::chrono::seconds idleTimeout{10};
  static constexpr std::chrono::seconds resourceTimeout{20};

  PlayerHeadDownloader(Hosts hosts, std::shared_ptr<HTTPTransport> transport);

  // The skin's PNG bytes, unchecked, or none on any failure. Blocks while all slots are taken
  // (callers wait in arrival order) and for the requests of its chain.
  std::optional<std::string> download(std::string_view key);

  // Downloads holding a slot now, and callers waiting for one.
  std::size_t activeCount() const;
  std::size_t waitingCount() const;

 private:
  void acquire();
  void release();
  std::optional<std::string> fetch(const std::string& url, std::size_t maxBytes);
  std::optional<std::string> chain(std::string key);

  Hosts hosts_;
  std::shared_ptr<HTTPTransport> transport_;
  mutable std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::size_t active_ = 0;
  // Tickets of the waiting callers in arrival order; the front one takes the next free slot.
  std::deque<std::uint64_t> waiters_;
  std::uint64_t nextTicket_ = 0;
};

}  // namespace Tessaria
