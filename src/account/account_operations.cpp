// The Google sign-in, the provider exchange and the account operations of the signed-in user.
#include <cctype>
#include <nlohmann/json.hpp>

#include "account/account_session_store.hpp"
#include "account/web_sign_in.hpp"
#include "core/random_uuid.hpp"
#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "platform/json_depth.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {

namespace {

constexpr std::chrono::seconds providerRegistrationLifetime{180};
constexpr std::size_t maxTokenReplyBytes = 1u << 20;
constexpr std::string_view googleRedirectPath = "/oauth2redirect/google";

nlohmann::json parseTokenReply(const std::string& body) {
  try {
    return parseJSONWithinDepth(body, 32);
  } catch (...) {
    throw SessionError(SessionError::Kind::invalidResponse);
  }
}

std::optional<std::optional<std::string>> firstQueryItem(const std::optional<std::string>& query,
                                                         std::string_view name) {
  if (!query) return std::nullopt;
  for (const auto& [key, value] : queryItems(*query)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string newIdentifier() { return randomUUIDHex(); }

}  // namespace

// --- Google sign-in --------------------------------------------------------------------------

void AccountSessionStore::signInWithGoogle(
    bool ageConfirmed, std::optional<std::string> termsVersion,
    std::function<void(std::optional<PendingProviderRegistration>)> done) {
  [[maybe_unused]] auto task =
      signInWithGoogleAsync(ageConfirmed, std::move(termsVersion), std::move(done));
}

Async<> AccountSessionStore::signInWithGoogleAsync(
    bool ageConfirmed, std::optional<std::string> termsVersion,
    std::function<void(std::optional<PendingProviderRegistration>)> done) {
  const std::uint64_t generation = beginSignInAttempt();
  std::optional<PendingProviderRegistration> result;
  co_await flushPendingLogoutsAsync();
  if (generation == authenticationGeneration_) {
    std::exception_ptr failure;
    try {
      if (!services_.configuration) throw SessionError(SessionError::Kind::missingConfiguration);
      const MarketplaceAPIConfiguration configuration = *services_.configuration;
      if (!configuration.googleClientID || configuration.googleClientID->empty()) {
        throw SessionError(SessionError::Kind::googleNotConfigured);
      }
      const std::string clientID = *configuration.googleClientID;
      const std::string verifier = randomString(64);
      const std::string challenge = pkceCodeChallenge(verifier);
      const std::string state = randomString(32);
      const std::optional<URLParts> endpoint = splitURL(configuration.googleAuthorizationEndpoint);
      if (!endpoint) throw SessionError(SessionError::Kind::invalidResponse);
      std::string redirectURI;
      const std::function<std::string(const std::string&)> pageFor =
          [&](const std::string& origin) {
            redirectURI = origin + std::string(googleRedirectPath);
            return googleAuthorizationURL(configuration.googleAuthorizationEndpoint, clientID,
                                          redirectURI, challenge, state);
          };
      Async<std::string> opening =
          startWebAuthenticationSession(pageFor, std::string(googleRedirectPath));
      const std::string callback = co_await opening;
      const std::optional<URLParts> parts = splitURL(callback);
      if (!parts) throw SessionError(SessionError::Kind::invalidResponse);
      const auto returnedState = firstQueryItem(parts->query, "state");
      if (!returnedState || !*returnedState || **returnedState != state) {
        throw SessionError::server(
            localizedString("auth.error.googleStateMismatch", {}, languageCode()));
      }
      if (const auto error = firstQueryItem(parts->query, "error"); error && *error) {
        throw SessionError::server(**error);
      }
      const auto code = firstQueryItem(parts->query, "code");
      if (!code || !*code) throw SessionError(SessionError::Kind::invalidCredential);
      auto trading = exchangeGoogleAuthorizationCode(**code, clientID, verifier, redirectURI);
      const std::string idToken = co_await trading;
      auto exchanging = authenticateProvider(GoogleIdentity{idToken}, ageConfirmed,
                                             std::move(termsVersion), generation);
      result = co_await exchanging;
    } catch (...) {
      failure = std::current_exception();
    }
    endSignInAttempt(generation, failure);
  }
  if (done) done(std::move(result));
}

std::string AccountSessionStore::googleAuthorizationURL(std::string_view endpoint,
                                                        std::string_view clientID,
                                                        std::string_view redirectURI,
                                                        std::string_view challenge,
                                                        std::string_view state) {
  std::string base(endpoint);
  // The items replace any query the address has.
  base = base.substr(0, base.find_first_of("?#"));
  return base + "?" +
         encodeQuery({{"client_id", std::string(clientID)},
                      {"redirect_uri", std::string(redirectURI)},
                      {"response_type", "code"},
                      {"scope", "openid email"},
                      {"code_challenge", std::string(challenge)},
                      {"code_challenge_method", "S256"},
                      {"state", std::string(state)},
                      {"prompt", "select_account"}});
}

Async<std::string> AccountSessionStore::exchangeGoogleAuthorizationCode(std::string code,
                                                                        std::string clientID,
                                                                        std::string verifier,
                                                                        std::string redirectURI) {
  const std::string endpoint =
      services_.configuration
          ? services_.configuration->googleTokenEndpoint
          : std::string(MarketplaceAPIConfiguration::defaultGoogleTokenEndpoint);
  if (!splitURL(endpoint)) throw SessionError(SessionError::Kind::invalidResponse);
  HTTPRequest request;
  request.method = "POST";
  request.url = endpoint;
  request.timeout = services_.requestTimeout;
  request.maxResponseBytes = maxTokenReplyBytes;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                     {"Accept", "application/json"}};
  request.body = encodeQuery({{"client_id", clientID},
                              {"grant_type", "authorization_code"},
                              {"code", code},
                              {"code_verifier", verifier},
                              {"redirect_uri", redirectURI}});
  auto performing = perform(std::move(request));
  const HTTPResponse response = co_await performing;
  validate(response, std::nullopt);
  co_return GoogleTokenResponse::fromJSON(parseTokenReply(response.body)).idToken;
}

// --- Apple sign-in through the web site ---------------------------------------------------

namespace {

// 8-4-4-4-12 hexadecimal digits, letters in either case.
bool isUUIDText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
    } else if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
      return false;
    }
  }
  return true;
}

// The page's answer, none when the user cancelled on the page.
struct AppleCallback {
  std::optional<std::string> code;
};

AppleCallback readAppleCallback(const std::string& callback, const std::string& state) {
  const std::optional<URLParts> parts = splitURL(callback);
  if (!parts || !parts->query) throw SessionError(SessionError::Kind::invalidResponse);
  const auto returnedState = firstQueryItem(parts->query, "state");
  if (!returnedState || !*returnedState || **returnedState != state) {
    throw SessionError(SessionError::Kind::invalidResponse);
  }
  if (const auto error = firstQueryItem(parts->query, "error"); error && *error == "cancel") {
    return {};
  }
  const auto code = firstQueryItem(parts->query, "code");
  if (!code || !*code || !isUUIDText(**code)) {
    throw SessionError(SessionError::Kind::invalidCredential);
  }
  return {**code};
}

}  // namespace

void AccountSessionStore::signInWithApple(Done done) {
  [[maybe_unused]] auto task = signInWithAppleAsync(std::move(done));
}

Async<> AccountSessionStore::signInWithAppleAsync(Done done) {
  const std::uint64_t generation = beginSignInAttempt();
  co_await flushPendingLogoutsAsync();
  if (generation == authenticationGeneration_) {
    std::exception_ptr failure;
    try {
      const std::string verifier = randomString(64);
      const std::string state = randomString(32);
      const std::string web = services_.configuration
                                  ? services_.configuration->webBaseURL
                                  : std::string(MarketplaceAPIConfiguration::defaultWebBaseURL);
      const std::optional<URLParts> site = splitURL(web);
      if (!site || site->scheme != "https") {
        throw SessionError(SessionError::Kind::missingConfiguration);
      }
      std::string page = "https://" + site->host;
      if (site->port) page += ":" + std::to_string(*site->port);
      page += "/login/mac/apple";
      const std::string language = languageCode() == "de" ? "de" : "en";
      const std::function<std::string(const std::string&)> pageFor =
          [&](const std::string& origin) {
            return page + "?" +
                   encodeQuery({{"state", state},
                                {"code_challenge", pkceCodeChallenge(verifier)},
                                {"lang", language},
                                {"redirect_uri", origin + "/apple"}});
          };
      Async<std::string> opening = startWebAuthenticationSession(pageFor, "/apple");
      const std::string callback = co_await opening;
      if (generation == authenticationGeneration_) {
        const AppleCallback answer = readAppleCallback(callback, state);
        if (answer.code) {
          const nlohmann::json body = stringObject({{"code", *answer.code},
                                                    {"verifier", verifier},
                                                    {"deviceID", deviceID()},
                                                    {"deviceName", deviceName_}});
          auto sending = sendJSON("auth/apple/mac/exchange", "POST", std::nullopt, body);
          const nlohmann::json reply = co_await sending;
          applySignIn(sessionUserFromAuthResponse(AuthResponse::fromJSON(reply), services_.now()),
                      generation);
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
    endSignInAttempt(generation, failure);
  }
  if (done) done();
}

// --- Provider exchange -----------------------------------------------------------------------

Async<std::optional<PendingProviderRegistration>> AccountSessionStore::authenticateProvider(
    ProviderIdentity identity, bool ageConfirmed, std::optional<std::string> termsVersion,
    std::uint64_t generation) {
  if (generation != authenticationGeneration_) co_return std::nullopt;
  const std::optional<std::string> previousUserID =
      currentUser_ ? std::optional(currentUser_->userID) : std::nullopt;
  const bool apple = std::holds_alternative<AppleIdentity>(identity);
  bool ageRefused = false;
  try {
    auto sending = sendJSON(apple ? "auth/apple" : "auth/google", "POST", std::nullopt,
                            providerPayload(identity, ageConfirmed, termsVersion, device()));
    const nlohmann::json reply = co_await sending;
    const AuthResponse auth = AuthResponse::fromJSON(reply);
    applySignIn(sessionUserFromAuthResponse(auth, services_.now()), generation);
    if (generation == authenticationGeneration_ && apple) {
      defaults_.set("tessaria.appleCredential",
                    stringObject({{"account", auth.account.userID},
                                  {"subject", std::get<AppleIdentity>(identity).subject}}));
    }
    co_return std::nullopt;
  } catch (const SessionError& error) {
    if (error.kind() != SessionError::Kind::registrationAgeRequired || ageConfirmed) throw;
    ageRefused = true;
  }
  if (!ageRefused) co_return std::nullopt;
  const std::optional<std::string> nowUserID =
      currentUser_ ? std::optional(currentUser_->userID) : std::nullopt;
  if (generation != authenticationGeneration_ || nowUserID != previousUserID) {
    co_return std::nullopt;
  }
  co_return PendingProviderRegistration{newIdentifier(), std::move(identity),
                                        std::to_string(generation), previousUserID,
                                        services_.now() + providerRegistrationLifetime};
}

void AccountSessionStore::completeProviderRegistration(PendingProviderRegistration registration,
                                                       bool confirmed, Done done) {
  [[maybe_unused]] auto task =
      completeProviderRegistrationAsync(std::move(registration), confirmed, std::move(done));
}

Async<> AccountSessionStore::completeProviderRegistrationAsync(
    PendingProviderRegistration registration, bool confirmed, Done done) {
  const std::optional<std::string> userID =
      currentUser_ ? std::optional(currentUser_->userID) : std::nullopt;
  if (!confirmed || isAuthenticating_ ||
      registration.generation != std::to_string(authenticationGeneration_) ||
      userID != registration.previousUserID) {
    if (done) done();
    co_return;
  }
  if (registration.expiresAt <= services_.now()) {
    errorMessage_ = localizedString("auth.provider.expired", {}, languageCode());
    publish();
    if (done) done();
    co_return;
  }
  const std::uint64_t generation = authenticationGeneration_;
  isAuthenticating_ = true;
  errorMessage_.reset();
  publish();
  std::exception_ptr failure;
  try {
    auto exchanging = authenticateProvider(registration.identity, true,
                                           std::string(currentTermsVersion), generation);
    [[maybe_unused]] const auto ignored = co_await exchanging;
  } catch (...) {
    failure = std::current_exception();
  }
  endSignInAttempt(generation, failure);
  if (done) done();
}

// --- Account operations ----------------------------------------------------------------------

void AccountSessionStore::refreshAccount(bool showErrors, bool accountView, Done done) {
  [[maybe_unused]] auto task = [](AccountSessionStore* store, bool show, bool view,
                                  Done finished) -> Async<> {
    co_await store->refreshAccountAsync(show, view);
    if (finished) finished();
  }(this, showErrors, accountView, std::move(done));
}

Async<> AccountSessionStore::refreshAccountAsync(bool showErrors, bool accountView) {
  if (!currentUser_) co_return;
  const AppSessionUser user = *currentUser_;
  const std::uint64_t revision = emailChangeRevision_;
  if (user.expiresAt <= services_.now()) {
    clearSession();
    co_return;
  }
  const auto current = [&] {
    return isStillCurrent(user.sessionToken) && emailChangeRevision_ == revision;
  };
  std::exception_ptr failure;
  try {
    HTTPRequest request = makeRequest("auth/me", "GET", user.sessionToken);
    if (accountView) request.url += "?view=account";
    auto performing = perform(std::move(request));
    const HTTPResponse response = co_await performing;
    if (!current()) co_return;
    if (response.status == 401) {
      clearSession();
      co_return;
    }
    validate(response, std::nullopt);
    const MeResponse me = MeResponse::fromJSON(parseJSONWithinDepth(response.body, 32));
    persistSession(sessionUserFromMeResponse(me, user));
    if (accountView) {
      pendingEmailChange_ = me.pendingEmailChange;
      publish();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && showErrors && current()) {
    errorMessage_ = failureText(failure, languageCode());
    publish();
  }
}

void AccountSessionStore::updateDisplayName(std::string name, Done done) {
  [[maybe_unused]] auto task = updateDisplayNameAsync(std::move(name), std::move(done));
}

Async<> AccountSessionStore::updateDisplayNameAsync(std::string name, Done done) {
  if (!currentUser_) {
    if (done) done();
    co_return;
  }
  const AppSessionUser user = beginAccountOperation(false);
  std::exception_ptr failure;
  try {
    const std::string trimmed = trimWhitespaceAndNewlines(name);
    if (trimmed.empty()) throw SessionError::server(localizedString("account.nameMissing", {}, languageCode()));
    auto sending = sendJSON("auth/me", "PATCH", user.sessionToken,
                            updateProfilePayload(trimmed, std::nullopt));
    const nlohmann::json reply = co_await sending;
    const MeResponse me = MeResponse::fromJSON(reply);
    if (isStillCurrent(user.sessionToken)) {
      persistSession(sessionUserFromMeResponse(me, user));
      infoMessage_ = localizedString("account.nameSaved", {}, languageCode());
      publish();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isStillCurrent(user.sessionToken)) {
    bool cooldown = false;
    try {
      std::rethrow_exception(failure);
    } catch (const SessionError& error) {
      cooldown = error.kind() == SessionError::Kind::displayNameCooldown;
    } catch (...) {
    }
    if (cooldown) co_await refreshAccountAsync(true, false);
    if (isStillCurrent(user.sessionToken)) {
      errorMessage_ = failureText(failure, languageCode());
      publish();
    }
  }
  finishAccountOperation(user);
  if (done) done();
}

void AccountSessionStore::requestEmailChange(std::string email, std::string currentPassword,
                                             std::function<void(bool)> done) {
  const nlohmann::json body =
      stringObject({{"email", email}, {"currentPassword", currentPassword}});
  [[maybe_unused]] auto task =
      emailChangeStepAsync("auth/me/email/request", body,
                           lowercasedUnicode(trimWhitespaceAndNewlines(email)), std::move(done));
}

Async<> AccountSessionStore::emailChangeStepAsync(std::string path, nlohmann::json body,
                                                  std::optional<std::string> pendingAfter,
                                                  std::function<void(bool)> done) {
  if (!currentUser_ || currentUser_->authProvider != AuthProvider::email) {
    if (done) done(false);
    co_return;
  }
  const AppSessionUser user = beginAccountOperation(true);
  bool ok = false;
  try {
    auto sending = sendJSON(path, "POST", user.sessionToken, std::move(body));
    const nlohmann::json reply = co_await sending;
    const GenericOKResponse result = GenericOKResponse::fromJSON(reply);
    if (isStillCurrent(user.sessionToken)) {
      ok = result.ok;
      if (ok) {
        pendingEmailChange_ = pendingAfter;
        publish();
      }
    }
  } catch (...) {
    if (isStillCurrent(user.sessionToken)) {
      errorMessage_ = failureText(std::current_exception(), languageCode());
      publish();
    }
  }
  finishEmailChangeOperation(user);
  if (done) done(ok);
}

void AccountSessionStore::confirmEmailChange(std::string email, std::string code, Done done) {
  [[maybe_unused]] auto task =
      confirmEmailChangeAsync(std::move(email), std::move(code), std::move(done));
}

Async<> AccountSessionStore::confirmEmailChangeAsync(std::string email, std::string code,
                                                     Done done) {
  if (!currentUser_) {
    if (done) done();
    co_return;
  }
  if (currentUser_->authProvider != AuthProvider::email) {
    errorMessage_ = localizedString("account.emailChangeEmailOnly", {}, languageCode());
    publish();
    if (done) done();
    co_return;
  }
  const AppSessionUser user = beginAccountOperation(true);
  std::exception_ptr failure;
  try {
    const std::string address = lowercasedUnicode(trimWhitespaceAndNewlines(email));
    if (address.empty()) throw SessionError::server(localizedString("account.emailMissing", {}, languageCode()));
    const nlohmann::json body = stringObject({{"email", address}, {"code", code}});
    auto sending = sendJSON("auth/me/email/confirm", "POST", user.sessionToken, body);
    const nlohmann::json reply = co_await sending;
    const MeResponse me = MeResponse::fromJSON(reply);
    if (isStillCurrent(user.sessionToken)) {
      persistSession(sessionUserFromMeResponse(me, user));
      pendingEmailChange_.reset();
      infoMessage_ = localizedString("account.emailSaved", {}, languageCode());
      publish();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && isStillCurrent(user.sessionToken)) {
    const std::string text = failureText(failure, languageCode());
    co_await refreshAccountAsync(false, true);
    if (isStillCurrent(user.sessionToken)) {
      errorMessage_ = text;
      publish();
    }
  }
  finishEmailChangeOperation(user);
  if (done) done();
}

void AccountSessionStore::cancelEmailChange(std::string email, std::function<void(bool)> done) {
  const nlohmann::json body = stringObject({{"email", email}});
  [[maybe_unused]] auto task =
      emailChangeStepAsync("auth/me/email/cancel", body, std::nullopt, std::move(done));
}

void AccountSessionStore::changePassword(std::string currentPassword, std::string newPassword,
                                         std::string repeatedPassword, Done done) {
  [[maybe_unused]] auto task =
      changePasswordAsync(std::move(currentPassword), std::move(newPassword),
                          std::move(repeatedPassword), std::move(done));
}

Async<> AccountSessionStore::changePasswordAsync(std::string current, std::string next,
                                                 std::string repeated, Done done) {
  if (!currentUser_ || currentUser_->authProvider != AuthProvider::email) {
    if (done) done();
    co_return;
  }
  const AppSessionUser user = beginAccountOperation(false);
  std::optional<std::string_view> check;
  if (current.empty()) {
    check = "account.passwordCurrentRequired";
  } else if (next.empty()) {
    check = "account.passwordNewRequired";
  } else if (next != repeated) {
    check = "account.passwordMismatch";
  }
  if (check) {
    errorMessage_ = localizedString(*check, {}, languageCode());
    publish();
  } else {
    try {
      const nlohmann::json body =
          stringObject({{"currentPassword", current}, {"newPassword", next}});
      auto sending = sendJSON("auth/me/password", "PATCH", user.sessionToken, body);
      const nlohmann::json reply = co_await sending;
      const GenericOKResponse result = GenericOKResponse::fromJSON(reply);
      if (isStillCurrent(user.sessionToken) && result.ok) {
        infoMessage_ = localizedString("account.passwordChanged", {}, languageCode());
        publish();
      }
    } catch (...) {
      errorMessage_ = failureText(std::current_exception(), languageCode());
      publish();
    }
  }
  finishAccountOperation(user);
  if (done) done();
}

void AccountSessionStore::resumeSession(Done done) {
  [[maybe_unused]] auto task = resumeSessionAsync(std::move(done));
}

Async<> AccountSessionStore::resumeSessionAsync(Done done) {
  co_await flushPendingLogoutsAsync();
  co_await refreshAccountAsync(false, pendingEmailChange_.has_value());
  if (done) done();
}

void AccountSessionStore::resendRegistrationCode(Done done) {
  [[maybe_unused]] auto task = resendRegistrationCodeAsync(std::move(done));
}

Async<> AccountSessionStore::resendRegistrationCodeAsync(Done done) {
  if (isAuthenticating_ || !pendingEmailRegistration_) {
    if (done) done();
    co_return;
  }
  const std::uint64_t generation = authenticationGeneration_;
  const std::string token = pendingEmailRegistration_->verificationToken;
  isAuthenticating_ = true;
  errorMessage_.reset();
  publish();
  std::exception_ptr failure;
  try {
    const nlohmann::json body = stringObject({{"verificationToken", token}});
    auto sending = sendJSON("auth/email/register/resend", "POST", std::nullopt, body);
    const nlohmann::json reply = co_await sending;
    [[maybe_unused]] const auto challenge = EmailRegistrationChallengeResponse::fromJSON(reply);
  } catch (...) {
    failure = std::current_exception();
  }
  endSignInAttempt(generation, failure);
  if (done) done();
}

}  // namespace Tessaria
