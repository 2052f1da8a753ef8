// Dates of the account and marketplace replies (ISO 8601 internet date-time, with or without a
// fraction of the second): the client reads them as the session store does, a date read on the
// clock's range is the whole-second date of the same text plus less than a second, and a session
// that expires then is stored as a record that reads back with that expiry.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "account/session_user.hpp"
#include "account_session_check.hpp"
#include "export/iso_date.hpp"
#include "fuzz_check.hpp"
#include "marketplace/client/marketplace_http_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  using namespace std::chrono;
  const std::string text(Fuzz::text(data, size));
  const std::optional<SessionTime> date = MarketplaceHTTPClient::parseDate(text);
  Fuzz::require(date == parseServerDate(text), "the client reads dates as the session store does");
  if (!date) return 0;
  std::string whole = text;
  if (whole.size() > 19 && whole[19] == '.') {
    std::size_t end = 20;
    while (end < whole.size() && whole[end] >= '0' && whole[end] <= '9') ++end;
    whole.erase(19, end - 19);
  }
  const std::optional<DateSeconds> seconds = parseISO8601(whole);
  Fuzz::require(seconds.has_value(), "a date with a fraction reads without it");
  if (*seconds > ceil<std::chrono::seconds>(SessionTime::min()) &&
      *seconds < floor<std::chrono::seconds>(SessionTime::max())) {
    Fuzz::require(floor<std::chrono::seconds>(*date) == *seconds,
                  "a date is its whole seconds and less than a second more");
  }
  AppSessionUser user;
  user.userID = "user";
  user.sessionToken = "token";
  user.expiresAt = *date;
  const std::optional<AppSessionUser> stored = decodeStoredSessionUser(encodeStoredSessionUser(user));
  Fuzz::require(stored && Fuzz::sameSessionUser(user, *stored),
                "a session expiring at a date read is stored and read back");
  return 0;
}
