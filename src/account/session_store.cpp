/*
 * Answers account operations for a store without a server, and keeps the user and messages of the
 * in-memory store. The base class bodies drop their arguments and complete the callback before
 * they return, so a caller must be ready for it to run inside the call. The in-memory store
 * changes its state first and notifies last, so an observer that reads it back sees the finished
 * change. Calls that would change nothing return without notifying, except when messages are
 * replaced as a set.
 */
#include "account/session_store.hpp"

#include <utility>

namespace Tessaria {

namespace {

// The accessors return references, so the empty values need to outlive the call; a temporary would
// leave the caller with a dangling reference.
const std::optional<PendingEmailRegistration> noRegistration;
const std::optional<std::string> noText;

// Done defaults to an empty std::function, and calling an empty one throws std::bad_function_call.
void finish(const UserSessionStore::Done& done) {
  if (done) done();
}

}  // namespace

const std::optional<PendingEmailRegistration>& UserSessionStore::pendingEmailRegistration() const {
  return noRegistration;
}

const std::optional<std::string>& UserSessionStore::pendingEmailChange() const { return noText; }
const std::optional<std::string>& UserSessionStore::webAuthenticationAddress() const {
  return noText;
}

void UserSessionStore::signInWithEmail(std::string, std::string, Done done) { finish(done); }

void UserSessionStore::requestPasswordReset(std::string, bool, std::function<void(bool)> done) {
  if (done) done(false);
}

void UserSessionStore::registerWithEmail(std::string, std::string, bool, std::optional<std::string>,
                                         Done done) {
  finish(done);
}

void UserSessionStore::verifyEmailRegistration(std::string, Done done) { finish(done); }

void UserSessionStore::resendRegistrationCode(Done done) { finish(done); }

void UserSessionStore::signInWithGoogle(
    bool, std::optional<std::string>,
    std::function<void(std::optional<PendingProviderRegistration>)> done) {
  if (done) done(std::nullopt);
}

void UserSessionStore::signInWithApple(Done done) { finish(done); }

void UserSessionStore::completeProviderRegistration(PendingProviderRegistration, bool, Done done) {
  finish(done);
}

void UserSessionStore::refreshAccount(bool, bool, Done done) { finish(done); }

void UserSessionStore::updateDisplayName(std::string, Done done) { finish(done); }

void UserSessionStore::requestEmailChange(std::string, std::string,
                                          std::function<void(bool)> done) {
  if (done) done(false);
}

void UserSessionStore::confirmEmailChange(std::string, std::string, Done done) { finish(done); }

void UserSessionStore::cancelEmailChange(std::string, std::function<void(bool)> done) {
  if (done) done(false);
}

void UserSessionStore::changePassword(std::string, std::string, std::string, Done done) {
  finish(done);
}

void UserSessionStore::resumeSession(Done done) { finish(done); }

void LocalSessionStore::signOut() {
  // A second sign-out is silent. The messages stay as they are in either case.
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
  // The comparison includes the session token and expiry, so the same user with a renewed session
  // is still published.
  if (user_ == user) return;
  user_ = std::move(user);
  changes().notify();
}

void LocalSessionStore::noteUploadSuspension(const std::string& sessionToken, SessionTime until) {
  // The token must be that of the current session, so a late refusal meant for an earlier session
  // cannot suspend whoever signed in since.
  if (!user_ || user_->sessionToken != sessionToken || user_->uploadSuspendedUntil == until) return;
  user_->uploadSuspendedUntil = until;
  changes().notify();
}

void LocalSessionStore::setMessages(Messages messages) {
  messages_ = std::move(messages);
  changes().notify();
}

void LocalSessionStore::clearErrorMessage() {
  if (!messages_.errorMessage) return;
  messages_.errorMessage.reset();
  changes().notify();
}

AppSessionUser LocalSessionStore::localUser(bool administrator) {
  AppSessionUser user;
  user.userID = "local";
  user.displayName = "Local";
  user.authProvider = AuthProvider::email;
  user.role = administrator ? AppUserRole::admin : AppUserRole::standard;
  user.backendCanUpload = true;
  user.backendCanShareModels = true;
  user.backendCanManageAllModels = administrator;
  user.backendCanViewAdminMetrics = administrator;
  user.sessionToken = "local-session";
  // No clock reading lies beyond the maximum, so this session does not run out.
  user.expiresAt = SessionTime::max();
  return user;
}

}  // namespace Tessaria
