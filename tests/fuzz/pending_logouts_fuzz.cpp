// The stored list of sessions still to be logged out: decoding gives a list within its budget or
// the program's own error, and a list it gives is stored again as one that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "account/session_storage.hpp"
#include "account_session_check.hpp"
#include "fuzz_check.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  std::vector<PendingSessionLogout> entries;
  try {
    entries = decodePendingLogouts(Fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  Fuzz::require(entries.size() <= 4096, "a list holds at most 4096 entries");
  const std::vector<PendingSessionLogout> again = decodePendingLogouts(encodePendingLogouts(entries));
  Fuzz::require(again.size() == entries.size(), "a stored list keeps every entry");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Fuzz::require(again[i].token == entries[i].token && again[i].url == entries[i].url &&
                      Fuzz::closeTimes(again[i].expiresAt, entries[i].expiresAt),
                  "a stored list reads back unchanged");
  }
  return 0;
}
