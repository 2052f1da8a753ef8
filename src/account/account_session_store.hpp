// The session store of the API server: signs in with e-mail and password or a provider,
// registers e-mail accounts, keeps the session in the secure store across launches, hands given-up
// sessions to the logout queue and runs the account operations of the signed-in user. Every
// operation starts on the UI thread; requests run on the task runner and the store goes on on the
// UI thread in the operation's next step, re-checking after each wait that the session it started
// with is still the current one.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stop_token>
#include <string>

#include "account/api_configuration.hpp"
#include "account/off_ui_thread.hpp"
#include "account/logout_queue.hpp"
#include "account/session_error.hpp"
#include "account/session_storage.hpp"
#include "account/session_store.hpp"
#include "platform/http.hpp"

namespace Tessaria {

class UserDefaults;

// Opens a web page in the user's browser (the desktop's default browser; a scripted client in
// tests). Returns false when nothing could open it.
using BrowserOpener = std::function<bool(const std::string& url)>;

class AccountSessionStore final : public UserSessionStore {
 public:
  struct Services {
    // None, or one without a usable base address: every request fails with missingConfiguration
    // and sign-outs cannot reach the server.
    std::optional<MarketplaceAPIConfiguration> configuration;
    std::shared_ptr<HTTPTransport> transport;
    // The run's settings (the session flag, the device id, the language); required, and they
    // outlive the store.
    UserDefaults* defaults = nullptr;
    // Makes the secure items (the Secret Service in the program).
    SessionItemFactory items;
    // Runs a function later on the UI thread.
    UIExecutor executor;
    // The pool the requests and waits run on; required, and it outlives the store.
    TaskRunner* runner = nullptr;
    BrowserOpener openBrowser;
    std::function<SessionTime()> now = [] { return SessionClock::now(); };
    // Empty: the host's name.
    std::string deviceName;
    // Of every account request, and of a server logout.
    std::chrono::milliseconds requestTimeout{60'000};
    std::chrono::milliseconds logoutTimeout{12'000};
    // How long a sign-in page is awaited when nobody answers it.
    std::chrono::milliseconds webAuthenticationTimeout{10 * 60'000};
  };

  // Restores the stored session before it returns; without one marked as kept, the secure store
  // is not touched before the first resume or flush.
  explicit AccountSessionStore(Services services);
  ~AccountSessionStore() override;

  const std::optional<AppSessionUser>& currentUser() const override { return currentUser_; }
  void signOut() override;
  void noteUploadSuspension(const std::string& sessionToken, SessionTime until) override;
  void endRejectedSession() override;
  void flushPendingLogouts() override;
  const std::optional<std::string>& signOutWarning() const override { return signOutWarning_; }
  const std::optional<std::string>& errorMessage() const override { return errorMessage_; }
  const std::optional<std::string>& infoMessage() const override { return infoMessage_; }
  bool isAuthenticating() const override { return isAuthenticating_; }
  const std::optional<PendingEmailRegistration>& pendingEmailRegistration() const override {
    return pendingEmailRegistration_;
  }
  const std::optional<std::string>& pendingEmailChange() const override {
    return pendingEmailChange_;
  }
  const std::optional<std::string>& webAuthenticationAddress() const override {
    return webAuthenticationAddress_;
  }
  bool retriesCredentialRestore() const override { return retryCredentialRestore_; }
  const MarketplaceAPIConfiguration* configuration() const override {
    return services_.configuration ? &*services_.configuration : nullptr;
  }
  void cancelWebAuthentication() override;
  void clearErrorMessage() override;
  void clearPendingEmailRegistration() override;

  void signInWithEmail(std::string email, std::string password, Done done = {}) override;
  void requestPasswordReset(std::string email, bool publishesMessages,
                            std::function<void(bool)> done = {}) override;
  void registerWithEmail(std::string email, std::string password, bool ageConfirmed,
                         std::optional<std::string> termsVersion, Done done = {}) override;
  void verifyEmailRegistration(std::string code, Done done = {}) override;
  void resendRegistrationCode(Done done = {}) override;
  void signInWithGoogle(
      bool ageConfirmed, std::optional<std::string> termsVersion,
      std::function<void(std::optional<PendingProviderRegistration>)> done = {}) override;
  void signInWithApple(Done done = {}) override;
  void completeProviderRegistration(PendingProviderRegistration registration, bool confirmed,
                                    Done done = {}) override;
  void refreshAccount(bool showErrors, bool accountView, Done done = {}) override;
  void updateDisplayName(std::string name, Done done = {}) override;
  void requestEmailChange(std::string email, std::string currentPassword,
                          std::function<void(bool)> done = {}) override;
  void confirmEmailChange(std::string email, std::string code, Done done = {}) override;
  void cancelEmailChange(std::string email, std::function<void(bool)> done = {}) override;
  void changePassword(std::string currentPassword, std::string newPassword,
                      std::string repeatedPassword, Done done = {}) override;
  void resumeSession(Done done = {}) override;

  // The installation's device identifier: made once (an upper-case UUID) and kept in the
  // defaults under "tessaria.deviceID".
  std::string deviceID();
  const std::string& deviceName() const { return deviceName_; }

  // The request of an account call: the base address, "/", the path (one leading "/" dropped);
  // 60 s, "Accept: application/json", the token in "X-Session-Token" when given. Throws
  // SessionError missingConfiguration without a usable base address.
  HTTPRequest makeRequest(std::string_view path, std::string_view method,
                          const std::optional<std::string>& token) const;
  // Passes a 2xx reply; a 401 for the current session's token signs the user out first. Throws
  // the SessionError of a failed reply.
  void validate(const HTTPResponse& response, const std::optional<std::string>& token);

  // The Google authorization page: the endpoint without its query, then the eight items
  // client_id, redirect_uri, response_type, scope, code_challenge, code_challenge_method, state
  // and prompt, in this order.
  static std::string googleAuthorizationURL(std::string_view endpoint, std::string_view clientID,
                                            std::string_view redirectURI,
                                            std::string_view challenge, std::string_view state);

  // Whether a web sign-in page is open (the bot check or Google).
  bool hasWebAuthenticationSession() const { return webSession_ != nullptr; }
  // Whether the failure is the user's (or a sign-out's) closing of a web sign-in page.
  static bool isWebAuthenticationCancellation(const std::exception_ptr& failure);

  // The queue of server logouts and the restore state, for the tests.
  SessionLogoutQueue& logoutQueue() { return *logoutQueue_; }
  bool missingLogoutConfiguration() const { return missingLogoutConfiguration_; }

 private:
  struct WebSession;
  struct EmailRegistration;
  struct GoogleSignIn;
  struct AppleSignIn;

  std::string languageCode() const;
  void publish();

  void restoreSession();
  void persistSession(const AppSessionUser& user);
  void removeStoredSession();
  void clearSession();
  void queueLogout(const AppSessionUser& user);
  void applySignIn(const AppSessionUser& user, std::uint64_t generation);
  void startFlushTask();
  void finishAccountOperation(const AppSessionUser& user);
  void finishEmailChangeOperation(const AppSessionUser& user);
  bool isStillCurrent(const std::string& token) const;
  // The frame of a sign-in attempt: the generation copied, busy, messages cleared; at its end,
  // while the generation is current, the failure's text (none for a closed page) and not busy.
  std::uint64_t beginSignInAttempt();
  void endSignInAttempt(std::uint64_t generation, const std::exception_ptr& failure);
  // The frame of an operation on the signed-in user's account: busy, messages cleared (and for
  // an e-mail change a new revision); returns the operation's user.
  AppSessionUser beginAccountOperation(bool emailChange);
  DeviceFields device();

  // Every request and wait runs on the runner; the step after it runs on the UI thread behind
  // the store's lifetime token, so a reply after the store has gone is dropped unrun (and with it
  // the operation's `done`).
  void flushPendingLogoutsThen(Done next);
  void showLogoutOutcome(bool completed);
  void perform(HTTPRequest request, ReplyHandler<HTTPResponse> next);
  // makeRequest, the JSON body (when given), perform, validate, the reply parsed as JSON.
  void sendJSON(std::string path, std::string method, std::optional<std::string> token,
                std::optional<nlohmann::json> body, ReplyHandler<nlohmann::json> next);
  // Opens the sign-in page and waits for its redirect: `next` gets the redirect's address.
  void startWebAuthenticationSession(
      const std::function<std::string(const std::string& redirectBase)>& makeURL,
      const std::string& path, ReplyHandler<std::string> next);
  void webAuthenticationEnded(const std::shared_ptr<WebSession>& session, Reply<std::string> reply,
                              const ReplyHandler<std::string>& next);
  std::optional<std::string> currentToken() const;

  void sendEmailSignIn(std::uint64_t generation, const std::string& email,
                       const std::string& password, Done done);
  void emailSignInReplied(std::uint64_t generation, Reply<nlohmann::json> reply, const Done& done);
  struct PasswordReset {
    std::uint64_t generation;
    std::optional<std::string> token;
    bool publishesMessages;
  };
  void passwordResetReplied(const PasswordReset& reset, Reply<nlohmann::json> reply,
                            const std::function<void(bool)>& done);

  void requestTurnstileToken(ReplyHandler<std::string> next);
  void sendEmailRegistration(std::shared_ptr<EmailRegistration> registration,
                             Reply<std::string> turnstile);
  void emailRegistrationChallenged(const nlohmann::json& reply);
  void emailRegistrationEnded(const EmailRegistration& registration,
                              const std::exception_ptr& failure);
  void emailRegistrationVerified(std::uint64_t generation, const nlohmann::json& reply);

  void openGoogleSignIn(std::shared_ptr<GoogleSignIn> attempt);
  void googleCallbackReceived(std::shared_ptr<GoogleSignIn> attempt, Reply<std::string> callback);
  void googleIdentityReceived(std::shared_ptr<GoogleSignIn> attempt, Reply<std::string> idToken);
  void googleSignInEnded(const GoogleSignIn& attempt, const std::exception_ptr& failure,
                         std::optional<PendingProviderRegistration> result);
  void exchangeGoogleAuthorizationCode(const std::string& code, const std::string& clientID,
                                       const std::string& verifier,
                                       const std::string& redirectURI,
                                       ReplyHandler<std::string> next);
  void openAppleSignIn(std::shared_ptr<AppleSignIn> attempt);
  void appleCallbackReceived(std::shared_ptr<AppleSignIn> attempt, Reply<std::string> callback);
  void appleSignInEnded(const AppleSignIn& attempt, const std::exception_ptr& failure);
  // The provider's identity exchanged for a session; `next` gets the registration to confirm
  // when the server asks for the age first.
  void authenticateProvider(ProviderIdentity identity, bool ageConfirmed,
                            std::optional<std::string> termsVersion, std::uint64_t generation,
                            ReplyHandler<std::optional<PendingProviderRegistration>> next);
  std::optional<PendingProviderRegistration> providerAnswered(
      const ProviderIdentity& identity, bool ageConfirmed, std::uint64_t generation,
      const std::optional<std::string>& previousUserID, Reply<nlohmann::json> reply);

  struct AccountRefresh {
    AppSessionUser user;
    std::uint64_t revision;
    bool showErrors;
    bool accountView;
  };
  void accountRefreshed(const AccountRefresh& refresh, Reply<HTTPResponse> reply,
                        const Done& done);
  void displayNameSaved(const AppSessionUser& user, Reply<nlohmann::json> reply, Done done);
  // The request and the cancellation of an e-mail change: `pendingAfter` is published when the
  // server accepts.
  void sendEmailChangeStep(std::string path, nlohmann::json body,
                           std::optional<std::string> pendingAfter,
                           std::function<void(bool)> done);
  void emailChangeStepAnswered(const AppSessionUser& user,
                               const std::optional<std::string>& pendingAfter,
                               Reply<nlohmann::json> reply, const std::function<void(bool)>& done);
  void emailChangeConfirmed(const AppSessionUser& user, Reply<nlohmann::json> reply, Done done);
  void passwordChanged(const AppSessionUser& user, Reply<nlohmann::json> reply, const Done& done);

  Services services_;
  // The executor as given, for the replies of requests and waits (they carry the store's lifetime
  // token; services_.executor drops what arrives after the store has gone).
  UIExecutor uiExecutor_;
  UserDefaults& defaults_;
  std::string deviceName_;
  std::unique_ptr<SessionCredentialStorage> credentials_;
  std::unique_ptr<SessionLogoutQueue> logoutQueue_;

  std::optional<AppSessionUser> currentUser_;
  bool isAuthenticating_ = false;
  std::optional<PendingEmailRegistration> pendingEmailRegistration_;
  std::optional<std::string> pendingEmailChange_;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> infoMessage_;
  std::optional<std::string> signOutWarning_;
  std::optional<std::string> webAuthenticationAddress_;

  bool retryCredentialRestore_ = false;
  // An item that no mark says is kept, removed from the secure store at the next flush.
  bool removesUnmarkedCredentials_ = false;
  // Renewed only when the session is cleared; an answer is applied only while it still matches.
  std::uint64_t authenticationGeneration_;
  // Renewed whenever the local pending e-mail change is reset.
  std::uint64_t emailChangeRevision_;
  std::uint64_t nextStamp_;
  bool missingLogoutConfiguration_ = false;
  std::shared_ptr<WebSession> webSession_;
  // Expires with the store: the link its requests and their replies hold.
  Lifetime lifetime_;
};

}  // namespace Tessaria
