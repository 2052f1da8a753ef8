#include "account/session_store.hpp"

#include <utility>

namespace tessaria {

void LocalSessionStore::signOut() {
  if (!user_) return;
  user_.reset();
  changes().notify();
}

void LocalSessionStore::flushPendingLogouts() {
  if (!messages_.signOutWarning) return;
  messages_.signOutWarning.reset();
  changes().notify();
}

void LocalSessionStore::signIn(AppSessionUser user) {
  if (user_ == user) return;
  user_ = std::move(user);
  changes().notify();
}

void LocalSessionStore::setMessages(Messages messages) {
  messages_ = std::move(messages);
  changes().notify();
}

AppSessionUser LocalSessionStore::localUser(bool administrator) {
  return {.userID = "local",
          .displayName = "Local",
          .email = "",
          .isGuest = false,
          .role = administrator ? AppUserRole::admin : AppUserRole::standard,
          .uploadSuspendedUntil = std::nullopt,
          .sessionToken = "local-session"};
}

}  // namespace tessaria
