// The game publisher's three skin services as the skin downloader reads them, for a few test
// players with skins of our own art (tests/support/player_head_skins.hpp): the profile lookup by name, the session profile with its
// "textures" property, and the skin texture host. Answers only GET; everything else is a 404.
#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "platform/sha256.hpp"
#include "server_crypto.hpp"
#include "support/player_head_skins.hpp"
#include "server_internal.hpp"

namespace Tessaria::StandIn {
namespace {

using json = nlohmann::json;

// One player ties the three routes together: the name leads to idHex, idHex to a textures
// document, and the hash in that document to the skin bytes. idHex must be 32 lowercase hex digits
// without dashes, or the session route's pattern cannot match it.
struct TestPlayer {
  std::string name;
  std::string idHex;
  std::string skin;
  std::string hash;
};

// Built once, on the first call, and only read afterwards, so handlers on different threads can
// share it without a lock.
const std::vector<TestPlayer>& testPlayers() {
  static const std::vector<TestPlayer> players = [] {
    std::vector<TestPlayer> list = {
        {"Builder", "5ca1ab1e000040008000000000000001", TestingSupport::drawnSkin({200, 30, 40}, {30, 60, 230}, true), ""},
        {"Miner", "5ca1ab1e000040008000000000000002", TestingSupport::drawnSkin({60, 60, 70}, {240, 200, 40}, true), ""},
        {"Sprout", "5ca1ab1e000040008000000000000003", TestingSupport::drawnSkin({40, 160, 60}, {20, 20, 20}, true), ""},
    };
    // The hash is left empty in the table and derived here, so it follows any change to the drawn
    // skin.
    for (TestPlayer& player : list) player.hash = sha256Hex(player.skin);
    return list;
  }();
  return players;
}

// Standard Base64 with padding, as the session service writes its property values.
std::string base64(std::string_view bytes) {
  // Only two characters and the padding differ between the alphabets: bytes FB FF give "-_8" in
  // the URL form, which becomes "+/8=" here.
  std::string text = base64url(bytes);
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (text.size() % 4 != 0) text.push_back('=');
  return text;
}

}  // namespace

// Needs server to exist already. The handlers capture nothing, so they do not depend on this
// State's lifetime.
void AccountServer::State::registerSkinRoutes() {
  server->Get(R"(/minecraft/profile/lookup/name/([A-Za-z0-9_]{1,16}))",
              [](const httplib::Request& request, httplib::Response& response) {
                const std::string name = request.matches[1];
                for (const TestPlayer& player : testPlayers()) {
                  // The size check must come first, because std::equal reads as many characters
                  // from player.name as the request has. Case is ignored, so "builder" finds
                  // Builder, and the reply carries the stored spelling.
                  if (player.name.size() == name.size() &&
                      std::equal(name.begin(), name.end(), player.name.begin(), [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                      })) {
                    sendJson(response, 200, {{"id", player.idHex}, {"name", player.name}});
                    return;
                  }
                }
                response.status = 404;
              });
  server->Get(R"(/session/minecraft/profile/([0-9a-f]{32}))",
              [](const httplib::Request& request, httplib::Response& response) {
                for (const TestPlayer& player : testPlayers()) {
                  if (player.idHex != request.matches[1]) continue;
                  // This document is sent as Base64 text inside the outer JSON, so a client has to
                  // decode and parse a second time.
                  const json textures = {
                      {"profileName", player.name},
                      {"textures",
                       {{"SKIN", {{"url", "http://textures.minecraft.net/texture/" + player.hash}}}}}};
                  sendJson(response, 200,
                           {{"id", player.idHex},
                            {"name", player.name},
                            {"properties", json::array({{{"name", "textures"},
                                                         {"value", base64(textures.dump())}}})}});
                  return;
                }
                response.status = 404;
              });
  // 64 hex digits are one SHA-256 digest.
  server->Get(R"(/texture/([0-9a-f]{64}))",
              [](const httplib::Request& request, httplib::Response& response) {
                for (const TestPlayer& player : testPlayers()) {
                  if (player.hash != request.matches[1]) continue;
                  response.set_content(player.skin, "image/png");
                  return;
                }
                response.status = 404;
              });
}

}  // namespace Tessaria::StandIn
