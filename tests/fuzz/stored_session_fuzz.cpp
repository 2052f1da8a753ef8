// The signed-in user's stored session record: whatever the secure store holds, decoding gives a
// user or none, and a user it gives is stored again as a record that reads back as that user.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "account/session_user.hpp"
#include "account_session_check.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::optional<AppSessionUser> user = decodeStoredSessionUser(Fuzz::text(data, size));
  if (!user) return 0;
  const std::optional<AppSessionUser> again = decodeStoredSessionUser(encodeStoredSessionUser(*user));
  Fuzz::require(again.has_value(), "a decoded session is stored as a readable record");
  Fuzz::require(Fuzz::sameSessionUser(*user, *again), "a stored session reads back unchanged");
  return 0;
}
