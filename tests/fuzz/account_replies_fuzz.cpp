// Replies of the account API: a body decodes as each reply record or fails with the program's
// own error, and the session user a sign-in or account reply gives can be stored and read back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "account/session_user.hpp"
#include "account_session_check.hpp"
#include "fuzz_check.hpp"
#include "platform/error.hpp"
#include "platform/json_depth.hpp"

namespace {

using namespace Tessaria;

void requireStorable(const AppSessionUser& user) {
  const std::optional<AppSessionUser> stored = decodeStoredSessionUser(encodeStoredSessionUser(user));
  Fuzz::require(stored.has_value(), "the user of a reply can be stored");
  Fuzz::require(Fuzz::sameSessionUser(user, *stored), "the stored user of a reply reads back");
}

template <class Decode>
void attempt(Decode decode) {
  try {
    decode();
  } catch (const Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nlohmann::json reply;
  try {
    // As the session store reads a reply body.
    reply = parseJSONWithinDepth(Fuzz::text(data, size), 32);
  } catch (...) {
    return 0;
  }
  const SessionTime now = SessionTime(std::chrono::seconds(1'800'000'000));
  attempt([&] { requireStorable(sessionUserFromAuthResponse(AuthResponse::fromJSON(reply), now)); });
  attempt([&] {
    AppSessionUser current;
    current.sessionToken = "token";
    current.expiresAt = now;
    const AppSessionUser user = sessionUserFromMeResponse(MeResponse::fromJSON(reply), current);
    Fuzz::require(user.sessionToken == "token" && user.expiresAt == now,
                  "an account reply keeps the session");
    requireStorable(user);
  });
  attempt([&] { (void)EmailRegistrationChallengeResponse::fromJSON(reply); });
  attempt([&] { (void)GenericOKResponse::fromJSON(reply); });
  attempt([&] { (void)GoogleTokenResponse::fromJSON(reply); });
  attempt([&] { (void)ServerError::fromJSON(reply); });
  return 0;
}
