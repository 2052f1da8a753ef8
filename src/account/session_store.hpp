// The signed-in user of the application and the store that publishes it. The shell shows the
// sign-in gate while the store has no user, follows its changes of user and session, and signs
// out through it; the account views drive its sign-in and account operations and show what it
// publishes. Used on the UI thread only; observers run after each completed change.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "account/api_configuration.hpp"
#include "account/session_user.hpp"
#include "core/change_notifier.hpp"

namespace Tessaria {

inline bool isAdministrator(const std::optional<AppSessionUser>& user) {
  return user && user->role == AppUserRole::admin;
}

// The terms of use the sign-in screen shows and sends with a registration.
inline constexpr std::string_view currentTermsVersion = "terms-2026-12-08-2";

class UserSessionStore {
 public:
  virtual ~UserSessionStore() = default;

  // None while nobody is signed in.
  virtual const std::optional<AppSessionUser>& currentUser() const = 0;
  // Signs the user out at once; afterwards currentUser() is none. The server logout follows in
  // the background and reports through signOutWarning().
  virtual void signOut() = 0;
  // Sends what is left of earlier sign-outs and updates signOutWarning(); never fails.
  virtual void flushPendingLogouts() = 0;
  // The server refused the current session (a 401 for its token: the account was deleted on the
  // web site, or the session ended elsewhere): signs out, and the sign-in screen says why.
  virtual void endRejectedSession() { signOut(); }

  // A refusal of the server said that the user of `sessionToken` may not upload before `until`:
  // while that session is the current one, its user carries that suspension (and keeps it with
  // the session) until the account's next reload says otherwise. A store without a user of its
  // own ignores it.
  virtual void noteUploadSuspension(const std::string& /*sessionToken*/, SessionTime /*until*/) {}

  // Texts for the user, already localised; none when there is nothing to say.
  virtual const std::optional<std::string>& signOutWarning() const = 0;
  virtual const std::optional<std::string>& errorMessage() const = 0;
  virtual const std::optional<std::string>& infoMessage() const = 0;

  // A sign-in or account operation is running.
  virtual bool isAuthenticating() const { return false; }
  // An e-mail registration waiting for its code.
  virtual const std::optional<PendingEmailRegistration>& pendingEmailRegistration() const;
  // The new address of an e-mail change waiting for its code.
  virtual const std::optional<std::string>& pendingEmailChange() const;
  // The address of the sign-in page that is waiting for its answer (the bot check or a
  // provider's page): shown on the screen for a user whose browser did not open it.
  virtual const std::optional<std::string>& webAuthenticationAddress() const;
  // Stops waiting for that page's answer: the sign-in or registration it belongs to ends
  // without a message, as a closed session ends it.
  virtual void cancelWebAuthentication() {}
  // Reading the kept session failed (a locked or missing keyring); flushPendingLogouts()
  // tries again.
  virtual bool retriesCredentialRestore() const { return false; }
  // Where the store's server lives (the Google client, the web site); none without a server.
  virtual const MarketplaceAPIConfiguration* configuration() const { return nullptr; }

  // The account screens only ever set these two back to none: switching between signing in and
  // registering, or starting a registration afresh.
  virtual void clearErrorMessage() {}
  virtual void clearPendingEmailRegistration() {}

  // The operations below publish their effects (user, busy flag, messages) and then call
  // `done`, on the UI thread, when they have ended; a store without a server does nothing and
  // calls `done` at once with a false or empty result.
  using Done = std::function<void()>;

  // E-mail sign-in: the address is trimmed and lower-cased, the password sent as typed.
  virtual void signInWithEmail(std::string email, std::string password, Done done = {});
  // True when the server acknowledged the request. Publishes messages only when asked.
  virtual void requestPasswordReset(std::string email, bool publishesMessages,
                                    std::function<void(bool)> done = {});
  // Bot check in the browser, then the registration; a mailed code completes it.
  virtual void registerWithEmail(std::string email, std::string password, bool ageConfirmed,
                                 std::optional<std::string> termsVersion, Done done = {});
  virtual void verifyEmailRegistration(std::string code, Done done = {});
  virtual void resendRegistrationCode(Done done = {});
  // Google sign-in in the browser. A new account that still needs the age confirmation comes
  // back as a pending registration for the consent sheet; none otherwise.
  virtual void signInWithGoogle(
      bool ageConfirmed, std::optional<std::string> termsVersion,
      std::function<void(std::optional<PendingProviderRegistration>)> done = {});
  // Apple sign-in through the web site's page in the browser; a new account confirms its age on
  // that page.
  virtual void signInWithApple(Done done = {});
  // Sends a pending provider registration again with the consent given.
  virtual void completeProviderRegistration(PendingProviderRegistration registration,
                                            bool confirmed, Done done = {});

  // Account operations of the signed-in user.
  virtual void refreshAccount(bool showErrors, bool accountView, Done done = {});
  virtual void updateDisplayName(std::string name, Done done = {});
  virtual void requestEmailChange(std::string email, std::string currentPassword,
                                  std::function<void(bool)> done = {});
  virtual void confirmEmailChange(std::string email, std::string code, Done done = {});
  virtual void cancelEmailChange(std::string email, std::function<void(bool)> done = {});
  virtual void changePassword(std::string currentPassword, std::string newPassword,
                              std::string repeatedPassword, Done done = {});
  // When the window shows or becomes active: pending logouts, then a quiet reload.
  virtual void resumeSession(Done done = {});

  ChangeNotifier& changes() { return changes_; }

 private:
  ChangeNotifier changes_;
};

// A session kept in memory only: signed in while a user was handed to it, with no server to
// tell. Tests drive the shell with it, and the program uses it when asked to
// (TESSARIA_LOCAL_SESSION).
class LocalSessionStore final : public UserSessionStore {
 public:
  struct Messages {
    std::optional<std::string> signOutWarning;
    std::optional<std::string> errorMessage;
    std::optional<std::string> infoMessage;
  };

  LocalSessionStore() = default;
  explicit LocalSessionStore(AppSessionUser user) : user_(std::move(user)) {}

  const std::optional<AppSessionUser>& currentUser() const override { return user_; }
  void signOut() override;
  void noteUploadSuspension(const std::string& sessionToken, SessionTime until) override;
  // No server holds a pending sign-out: the warning goes.
  void flushPendingLogouts() override;

  const std::optional<std::string>& signOutWarning() const override {
    return messages_.signOutWarning;
  }
  const std::optional<std::string>& errorMessage() const override { return messages_.errorMessage; }
  const std::optional<std::string>& infoMessage() const override { return messages_.infoMessage; }
  void clearErrorMessage() override;

  // Publishes the user (another user, or the same user with a new session).
  void signIn(AppSessionUser user);
  void setMessages(Messages messages);

  // The stand-in's user: "local", signed in with a fixed session, an administrator when asked.
  static AppSessionUser localUser(bool administrator);

 private:
  std::optional<AppSessionUser> user_;
  Messages messages_;
};

}  // namespace Tessaria
