/*
 * Fetches the skin texture behind a player head key by following lookups from name to id to
 * texture. download checks the key, takes one of a limited number of slots and runs chain, which
 * calls fetch for each step and derives the next key from the JSON answer. The slot count and the
 * queue of waiting tickets are shared between threads under one mutex, and slots are granted in
 * order of arrival. A step that fails ends the chain with an empty result.
 */
#include "catalog/player_head_downloader.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "catalog/player_head_keys.hpp"
#include "platform/cancellation.hpp"
#include "platform/http.hpp"
#include "platform/json_depth.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {
namespace {

constexpr int maxAnswerDepth = 8;

// The environment comes first, then the stored default, then the fallback; an empty string counts
// as not set in the first two.
std::string setting(const char* variable, const UserDefaults& defaults, std::string_view key,
                    std::string fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
  if (auto stored = defaults.string(key); stored && !stored->empty()) return *stored;
  return fallback;
}

// The base address without a trailing "/".
std::string base(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

// Whatever the parser throws, and any valid JSON that is not an object, ends as an empty result.
std::optional<nlohmann::json> parseObject(const std::string& body) {
  try {
    nlohmann::json json = parseJSONWithinDepth(body, maxAnswerDepth);
    if (json.is_object()) return json;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

PlayerHeadDownloader::Hosts PlayerHeadDownloader::Hosts::current(const UserDefaults& defaults) {
  Hosts hosts;
  hosts.profileLookup = setting("TESSARIA_SKIN_PROFILE_URL", defaults, "tessaria.skins.profileURL",
                                hosts.profileLookup);
  hosts.sessionProfile = setting("TESSARIA_SKIN_SESSION_URL", defaults, "tessaria.skins.sessionURL",
                                 hosts.sessionProfile);
  hosts.skinTextures = setting("TESSARIA_SKIN_TEXTURE_URL", defaults, "tessaria.skins.textureURL",
                               hosts.skinTextures);
  return hosts;
}

PlayerHeadDownloader::PlayerHeadDownloader(Hosts hosts, std::shared_ptr<HTTPTransport> transport)
    : hosts_(std::move(hosts)), transport_(std::move(transport)) {}

std::size_t PlayerHeadDownloader::activeCount() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::size_t PlayerHeadDownloader::waitingCount() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

void PlayerHeadDownloader::acquire() {
  std::unique_lock lock(mutex_);
  // A free slot is taken directly only when nobody is queued; otherwise a newcomer would overtake
  // the waiters.
  if (active_ < maxSlots && waiters_.empty()) {
    ++active_;
    return;
  }
  const std::uint64_t ticket = nextTicket_++;
  waiters_.push_back(ticket);
  // Both conditions are needed: a slot must be free and this ticket must be the oldest. The queue
  // cannot be empty here, since the ticket stays in it until the wait ends.
  slotFreed_.wait(lock, [&] { return active_ < maxSlots && waiters_.front() == ticket; });
  waiters_.pop_front();
  ++active_;
  // The next waiter may find a slot free as well.
  slotFreed_.notify_all();
}

void PlayerHeadDownloader::release() {
  {
    std::lock_guard lock(mutex_);
    --active_;
  }
  // Only the front ticket may proceed, so all waiters are woken; waking a single one could pick
  // another, which would sleep again and leave the slot idle.
  slotFreed_.notify_all();
}

std::optional<std::string> PlayerHeadDownloader::fetch(const std::string& url,
                                                       std::size_t maxBytes) {
  checkCancellation();
  HTTPRequest request;
  request.url = url;
  request.timeout = resourceTimeout;
  request.idleTimeout = idleTimeout;
  request.maxResponseBytes = maxBytes;
  HTTPResponse response;
  try {
    // Only HTTPError is turned into an empty result here; other exceptions pass through chain and
    // are caught in download.
    response = transport_->send(request, currentStopToken());
  } catch (const HTTPError&) {
    return std::nullopt;
  }
  // The body is measured again, so the budget holds whatever the transport delivered.
  if (response.status != 200 || response.body.size() > maxBytes) return std::nullopt;
  // An announced length past the budget fails even when fewer bytes came.
  if (const auto length = response.header("Content-Length")) {
    try {
      // stoull throws when the text does not start with a number or the number overflows, and both
      // reject the answer.
      if (std::stoull(*length) > maxBytes) return std::nullopt;
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::move(response.body);
}

std::optional<std::string> PlayerHeadDownloader::chain(std::string key) {
  // Keys only move forward, from name_ to uuid_ to texture_, so the loop makes at most three
  // requests.
  while (true) {
    if (key.starts_with("name_")) {
      const auto body = fetch(base(hosts_.profileLookup) + "/minecraft/profile/lookup/name/" +
                                  key.substr(5),
                              maxProfileBytes);
      const auto json = body ? parseObject(*body) : std::nullopt;
      // The const operator[] of the JSON library must not be given a missing key, so contains has
      // to come first.
      if (!json || !json->contains("id") || !(*json)["id"].is_string()) return std::nullopt;
      const auto id =
          PlayerHeadTextures::normalizedHex((*json)["id"].get<std::string>(), 32, 32);
      if (!id) return std::nullopt;
      key = "uuid_" + *id;
    } else if (key.starts_with("uuid_")) {
      const auto body = fetch(base(hosts_.sessionProfile) + "/session/minecraft/profile/" +
                                  key.substr(5),
                              maxProfileBytes);
      const auto json = body ? parseObject(*body) : std::nullopt;
      if (!json || !json->contains("properties")) return std::nullopt;
      const nlohmann::json& properties = (*json)["properties"];
      if (!properties.is_array()) return std::nullopt;
      const nlohmann::json* textures = nullptr;
      for (const nlohmann::json& property : properties) {
        // The loop runs on after a match, so one entry that is not an object rejects the whole
        // answer; among several matches the first is kept.
        if (!property.is_object()) return std::nullopt;
        if (textures == nullptr && property.contains("name") && property["name"] == "textures") {
          textures = &property;
        }
      }
      if (textures == nullptr || !textures->contains("value") || !(*textures)["value"].is_string()) {
        return std::nullopt;
      }
      const auto next =
          PlayerHeadTextures::textureKeyFromTexturesValue((*textures)["value"].get<std::string>());
      // Accepting only a texture_ key here keeps the chain from turning back to an earlier step.
      if (!next || !next->starts_with("texture_")) return std::nullopt;
      key = *next;
    } else if (key.starts_with("texture_")) {
      return fetch(base(hosts_.skinTextures) + "/texture/" + key.substr(8), maxTextureBytes);
    } else {
      return std::nullopt;
    }
  }
}

std::optional<std::string> PlayerHeadDownloader::download(std::string_view key) {
  // Checked before acquire, so a malformed key never waits for a slot.
  if (!PlayerHeadTextures::parseKey(key)) return std::nullopt;
  acquire();
  // Built only after acquire has returned, so its destructor gives back a slot that was really
  // taken, on the normal return and after an exception alike.
  struct Release {
    PlayerHeadDownloader& downloader;
    ~Release() { downloader.release(); }
  } release{*this};
  try {
    return chain(std::string(key));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace Tessaria
