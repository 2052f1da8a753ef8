// What the account targets share: stored dates are seconds in a double, so a record read back
// may differ from the one written by rounding below a microsecond and nothing else.
#pragma once

#include <chrono>
#include <optional>

#include "account/session_user.hpp"

namespace Tessaria::Fuzz {

inline bool closeTimes(SessionTime a, SessionTime b) {
  // In long double, which holds every count exactly: the difference of two counts may not fit.
  const long double gap = static_cast<long double>(a.time_since_epoch().count()) -
                          static_cast<long double>(b.time_since_epoch().count());
  const long double limit =
      std::chrono::duration_cast<SessionClock::duration>(std::chrono::microseconds(1)).count();
  return gap <= limit && gap >= -limit;
}

inline bool closeTimes(const std::optional<SessionTime>& a, const std::optional<SessionTime>& b) {
  return a.has_value() == b.has_value() && (!a || closeTimes(*a, *b));
}

// Equal but for sub-microsecond differences of the dates.
inline bool sameSessionUser(const AppSessionUser& a, AppSessionUser b) {
  if (!closeTimes(a.expiresAt, b.expiresAt) ||
      !closeTimes(a.displayNameChangeAvailableAt, b.displayNameChangeAvailableAt) ||
      !closeTimes(a.uploadSuspendedUntil, b.uploadSuspendedUntil)) {
    return false;
  }
  b.expiresAt = a.expiresAt;
  b.displayNameChangeAvailableAt = a.displayNameChangeAvailableAt;
  b.uploadSuspendedUntil = a.uploadSuspendedUntil;
  return a == b;
}

}  // namespace Tessaria::Fuzz
