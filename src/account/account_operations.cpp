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

// Runs the Google and Apple sign-ins through a web page, trades the provider's answer for a
// session, and carries out the signed-in user's account changes, all as chains of callbacks. A
// sign-in carries the generation it began with, which is compared with authenticationGeneration_
// so that an overtaken attempt does not go on. Account operations instead copy the user at the
// start and ask isStillCurrent about that session token before they store an answer. Failures
// travel as exception pointers inside a Reply to the closing method of each flow, which ends the
// attempt or operation first and calls done last.
constexpr std::chrono::seconds providerRegistrationLifetime{180};
// 1,048,576 bytes, the limit set on the reply of the token request.
constexpr std::size_t maxTokenReplyBytes = 1u << 20;
// Used twice, in the redirect address sent to Google and as the path the web session waits for.
// The two must stay equal, or the redirect would not be recognised.
constexpr std::string_view googleRedirectPath = "/oauth2redirect/google";

// Turns whatever the parser throws, the depth limit of 32 included, into invalidResponse, so
// callers deal with one kind of error.
nlohmann::json parseTokenReply(const std::string& body) {
  try {
    return parseJSONWithinDepth(body, 32);
  } catch (...) {
    throw SessionError(SessionError::Kind::invalidResponse);
  }
}

std::optional<std::optional<std::string>> firstQueryItem(const std::optional<std::string>& query,
                                                         std::string_view name) {
  // Two levels of none: the outer one means that there is no query or no such item, the inner one
  // that the item is there without a value. Callers test both before they read the text. Of
  // several items with the same name the first counts.
  if (!query) return std::nullopt;
  for (const auto& [key, value] : queryItems(*query)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string newIdentifier() { return randomUUIDHex(); }

}  // namespace

// --- Google sign-in --------------------------------------------------------------------------

struct AccountSessionStore::GoogleSignIn {
  // Compared with authenticationGeneration_ at later steps; a difference means that this attempt
  // has been overtaken.
  std::uint64_t generation;
  bool ageConfirmed;
  std::optional<std::string> termsVersion;
  std::function<void(std::optional<PendingProviderRegistration>)> done;
  std::string clientID{};
  // Verifier and state are drawn anew for each attempt by these initializers, because
  // signInWithGoogle does not set them. The page address carries just the challenge derived from
  // the verifier; the verifier itself goes out with the token request.
  std::string verifier = randomString(64);
  std::string state = randomString(32);
  // Empty until the web session names its origin. It is kept because the token request must repeat
  // the very address that the page was opened with.
  std::string redirectURI{};
};

void AccountSessionStore::signInWithGoogle(
    bool ageConfirmed, std::optional<std::string> termsVersion,
    std::function<void(std::optional<PendingProviderRegistration>)> done) {
  // The callbacks share ownership of the attempt, which keeps it alive until the last one has run.
  // Its generation is taken before the logouts are flushed, so a change during the flush is
  // noticed below.
  auto attempt = std::make_shared<GoogleSignIn>(GoogleSignIn{.generation = beginSignInAttempt(),
                                                             .ageConfirmed = ageConfirmed,
                                                             .termsVersion = std::move(termsVersion),
                                                             .done = std::move(done)});
  flushPendingLogoutsThen([this, attempt] {
    if (attempt->generation == authenticationGeneration_) {
      openGoogleSignIn(attempt);
    } else if (attempt->done) {
      // The overtaken caller still gets its answer, so it does not wait forever; none stands for
      // no registration to confirm.
      attempt->done(std::nullopt);
    }
  });
}

void AccountSessionStore::openGoogleSignIn(std::shared_ptr<GoogleSignIn> attempt) {
  std::optional<MarketplaceAPIConfiguration> configuration = services_.configuration;
  // The configuration is checked before a page opens. The checks throw so that all three failures
  // leave through the one catch below and end the attempt in the same way.
  try {
    if (!configuration) throw SessionError(SessionError::Kind::missingConfiguration);
    if (!configuration->googleClientID || configuration->googleClientID->empty()) {
      throw SessionError(SessionError::Kind::googleNotConfigured);
    }
    if (!splitURL(configuration->googleAuthorizationEndpoint)) {
      throw SessionError(SessionError::Kind::invalidResponse);
    }
  } catch (...) {
    googleSignInEnded(*attempt, std::current_exception(), std::nullopt);
    return;
  }
  attempt->clientID = *configuration->googleClientID;
  // The redirect address depends on the origin, which the web session passes in, so the page
  // address can be built only then. The lambda also stores that redirect in the attempt for the
  // later exchange. It captures locals by reference and must not be called after this method has
  // returned.
  const auto pageFor = [&](const std::string& origin) {
    attempt->redirectURI = origin + std::string(googleRedirectPath);
    return googleAuthorizationURL(configuration->googleAuthorizationEndpoint, attempt->clientID,
                                  attempt->redirectURI, pkceCodeChallenge(attempt->verifier),
                                  attempt->state);
  };
  startWebAuthenticationSession(pageFor, std::string(googleRedirectPath),
                                [this, attempt](Reply<std::string> callback) {
                                  googleCallbackReceived(attempt, std::move(callback));
                                });
}

namespace {

// The authorization code of Google's redirect, once its state is the one sent.
std::string googleCodeOf(const std::string& callback, const std::string& state,
                         const std::string& languageCode) {
  const std::optional<URLParts> parts = splitURL(callback);
  if (!parts) throw SessionError(SessionError::Kind::invalidResponse);
  // The state is compared before error or code is looked at, so nothing from an answer that
  // belongs to another attempt is used. A missing item, an item without a value and a different
  // value all count as a mismatch.
  const auto returnedState = firstQueryItem(parts->query, "state");
  if (!returnedState || !*returnedState || **returnedState != state) {
    throw SessionError::server(
        localizedString("auth.error.googleStateMismatch", {}, languageCode));
  }
  // An error with a value ends the sign-in with that value as the message, even if a code came
  // with it.
  if (const auto error = firstQueryItem(parts->query, "error"); error && *error) {
    throw SessionError::server(**error);
  }
  const auto code = firstQueryItem(parts->query, "code");
  if (!code || !*code) throw SessionError(SessionError::Kind::invalidCredential);
  return **code;
}

}  // namespace

void AccountSessionStore::googleCallbackReceived(std::shared_ptr<GoogleSignIn> attempt,
                                                 Reply<std::string> callback) {
  std::string code;
  try {
    // valueOf throws the failure that a reply holds, so a failed web session and an unusable
    // address end in the same catch.
    code = googleCodeOf(valueOf(std::move(callback)), attempt->state, languageCode());
  } catch (...) {
    googleSignInEnded(*attempt, std::current_exception(), std::nullopt);
    return;
  }
  // Client ID, verifier and redirect come from the attempt and not from the configuration, so they
  // are the ones the page was opened with.
  exchangeGoogleAuthorizationCode(code, attempt->clientID, attempt->verifier,
                                  attempt->redirectURI,
                                  [this, attempt](Reply<std::string> idToken) {
                                    googleIdentityReceived(attempt, std::move(idToken));
                                  });
}

void AccountSessionStore::googleIdentityReceived(std::shared_ptr<GoogleSignIn> attempt,
                                                 Reply<std::string> idToken) {
  if (auto* failure = std::get_if<std::exception_ptr>(&idToken)) {
    googleSignInEnded(*attempt, *failure, std::nullopt);
    return;
  }
  // The generation goes along unchecked here: authenticateProvider compares it and answers none
  // for an overtaken attempt without sending the token.
  authenticateProvider(GoogleIdentity{std::get<std::string>(std::move(idToken))},
                       attempt->ageConfirmed, attempt->termsVersion, attempt->generation,
                       [this, attempt](Reply<std::optional<PendingProviderRegistration>> result) {
                         if (auto* failure = std::get_if<std::exception_ptr>(&result)) {
                           googleSignInEnded(*attempt, *failure, std::nullopt);
                         } else {
                           // No failure. The result is none when nothing is left to confirm, or
                           // holds a registration when the server wants the user's age confirmed
                           // first.
                           googleSignInEnded(*attempt, nullptr,
                                             std::get<0>(std::move(result)));
                         }
                       });
}

// Every path of an opened Google sign-in ends here, with either a failure or a result. The attempt
// is ended before done runs, so the caller finds the store already settled.
void AccountSessionStore::googleSignInEnded(const GoogleSignIn& attempt,
                                            const std::exception_ptr& failure,
                                            std::optional<PendingProviderRegistration> result) {
  endSignInAttempt(attempt.generation, failure);
  if (attempt.done) attempt.done(std::move(result));
}

std::string AccountSessionStore::googleAuthorizationURL(std::string_view endpoint,
                                                        std::string_view clientID,
                                                        std::string_view redirectURI,
                                                        std::string_view challenge,
                                                        std::string_view state) {
  std::string base(endpoint);
  // The items replace any query the address has.
  base = base.substr(0, base.find_first_of("?#"));
  // An endpoint ending in "/auth?x=1#top" is cut to "/auth" before these items are added; one
  // without a query or fragment stays whole. The method S256 has to match the way
  // pkceCodeChallenge derives the challenge, or the later exchange with the verifier would be
  // refused.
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

void AccountSessionStore::exchangeGoogleAuthorizationCode(const std::string& code,
                                                          const std::string& clientID,
                                                          const std::string& verifier,
                                                          const std::string& redirectURI,
                                                          ReplyHandler<std::string> next) {
  // Without a configuration the default token endpoint is used.
  const std::string endpoint =
      services_.configuration
          ? services_.configuration->googleTokenEndpoint
          : std::string(MarketplaceAPIConfiguration::defaultGoogleTokenEndpoint);
  if (!splitURL(endpoint)) {
    // The failure is handed to next and not thrown, because the flow goes on, and its attempt
    // ends, only through next.
    next(std::make_exception_ptr(SessionError(SessionError::Kind::invalidResponse)));
    return;
  }
  HTTPRequest request;
  request.method = "POST";
  request.url = endpoint;
  request.timeout = services_.requestTimeout;
  request.maxResponseBytes = maxTokenReplyBytes;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                     {"Accept", "application/json"}};
  // The values of an OAuth code exchange with PKCE: client and redirect repeat those of the page
  // address, and the verifier proves that the sender is the one who made the challenge. A
  // differing value makes the exchange fail.
  request.body = encodeQuery({{"client_id", clientID},
                              {"grant_type", "authorization_code"},
                              {"code", code},
                              {"code_verifier", verifier},
                              {"redirect_uri", redirectURI}});
  perform(std::move(request), [this, next = std::move(next)](Reply<HTTPResponse> reply) {
    // replyFrom turns the ID token, or whatever is thrown on the way to it, into one Reply, so
    // next runs in both cases.
    next(replyFrom([&] {
      const HTTPResponse response = valueOf(std::move(reply));
      // Comes before parsing, so that a refused request is reported as such and its body is not
      // read as a token reply.
      validate(response, std::nullopt);
      return GoogleTokenResponse::fromJSON(parseTokenReply(response.body)).idToken;
    }));
  });
}

// --- Apple sign-in through the web site ---------------------------------------------------

namespace {

// 8-4-4-4-12 hexadecimal digits, letters in either case.
bool isUUIDText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The dashes stand after 8, 12, 16 and 20 digits, which gives the indices 8, 13, 18 and 23;
    // the last 12 digits fill 24 to 35. The cast to unsigned char below is needed because isxdigit
    // is undefined for negative char values.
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
  // As with Google, the state is settled first: even a cancel counts only when it carries the
  // state of this attempt.
  const auto returnedState = firstQueryItem(parts->query, "state");
  if (!returnedState || !*returnedState || **returnedState != state) {
    throw SessionError(SessionError::Kind::invalidResponse);
  }
  // Only the value "cancel" is a quiet end. Another error falls through to the code check, and
  // without a valid code it becomes invalidCredential.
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

// What one Apple attempt carries from callback to callback. No redirect address or client ID is
// kept, because the exchange sends just the code, the verifier and the device's ID and name.
struct AccountSessionStore::AppleSignIn {
  std::uint64_t generation;
  Done done;
  std::string verifier = randomString(64);
  std::string state = randomString(32);
};

void AccountSessionStore::signInWithApple(Done done) {
  auto attempt = std::make_shared<AppleSignIn>(
      AppleSignIn{.generation = beginSignInAttempt(), .done = std::move(done)});
  flushPendingLogoutsThen([this, attempt] {
    // The flush may end after a newer attempt has begun. Then no page is opened and done is called
    // directly, without ending an attempt that is no longer the current one.
    if (attempt->generation == authenticationGeneration_) {
      openAppleSignIn(attempt);
    } else if (attempt->done) {
      attempt->done();
    }
  });
}

void AccountSessionStore::openAppleSignIn(std::shared_ptr<AppleSignIn> attempt) {
  const std::string web = services_.configuration
                              ? services_.configuration->webBaseURL
                              : std::string(MarketplaceAPIConfiguration::defaultWebBaseURL);
  const std::optional<URLParts> site = splitURL(web);
  // Anything but https is refused as missing configuration before a page opens.
  if (!site || site->scheme != "https") {
    appleSignInEnded(*attempt, std::make_exception_ptr(
                                   SessionError(SessionError::Kind::missingConfiguration)));
    return;
  }
  std::string page = "https://" + site->host;
  if (site->port) page += ":" + std::to_string(*site->port);
  page += "/login/mac/apple";
  // Two languages are passed on: "de" stays, and any other code, such as "fr", becomes "en".
  const std::string language = languageCode() == "de" ? "de" : "en";
  // The "/apple" at the end of the redirect has to equal the path given to the web session below.
  // The lambda refers to locals of this method, so it is usable only while the method runs.
  const auto pageFor = [&](const std::string& origin) {
    return page + "?" +
           encodeQuery({{"state", attempt->state},
                        {"code_challenge", pkceCodeChallenge(attempt->verifier)},
                        {"lang", language},
                        {"redirect_uri", origin + "/apple"}});
  };
  startWebAuthenticationSession(pageFor, "/apple",
                                [this, attempt](Reply<std::string> callback) {
                                  appleCallbackReceived(attempt, std::move(callback));
                                });
}

void AccountSessionStore::appleCallbackReceived(std::shared_ptr<AppleSignIn> attempt,
                                                Reply<std::string> callback) {
  // Stays none when there is nothing to exchange, which is then a quiet end and not a failure.
  std::optional<nlohmann::json> body;
  try {
    const std::string address = valueOf(std::move(callback));
    // Cancelled on the page, or a sign-in that a newer session has made stale: nothing to send.
    const AppleCallback answer = attempt->generation == authenticationGeneration_
                                     ? readAppleCallback(address, attempt->state)
                                     : AppleCallback{};
    if (answer.code) {
      body = stringObject({{"code", *answer.code},
                           {"verifier", attempt->verifier},
                           {"deviceID", deviceID()},
                           {"deviceName", deviceName_}});
    }
  } catch (...) {
    appleSignInEnded(*attempt, std::current_exception());
    return;
  }
  if (!body) {
    // A null failure ends the attempt without an error to show.
    appleSignInEnded(*attempt, nullptr);
    return;
  }
  sendJSON("auth/apple/mac/exchange", "POST", std::nullopt, std::move(*body),
           [this, attempt](Reply<nlohmann::json> reply) {
             // failureOf runs the block and yields what it threw, or null, so success and failure
             // share this one ending. The generation goes to applySignIn because the attempt may
             // have been overtaken while the request was under way.
             appleSignInEnded(*attempt, failureOf([&] {
                                const auto auth = AuthResponse::fromJSON(valueOf(std::move(reply)));
                                applySignIn(sessionUserFromAuthResponse(auth, services_.now()),
                                            attempt->generation);
                              }));
           });
}

void AccountSessionStore::appleSignInEnded(const AppleSignIn& attempt,
                                           const std::exception_ptr& failure) {
  endSignInAttempt(attempt.generation, failure);
  if (attempt.done) attempt.done();
}

// --- Provider exchange -----------------------------------------------------------------------

void AccountSessionStore::authenticateProvider(
    ProviderIdentity identity, bool ageConfirmed, std::optional<std::string> termsVersion,
    std::uint64_t generation, ReplyHandler<std::optional<PendingProviderRegistration>> next) {
  // An overtaken attempt gets none, the same answer as a finished sign-in, and no request is sent.
  if (generation != authenticationGeneration_) {
    next(std::optional<PendingProviderRegistration>());
    return;
  }
  // Remembered before the request, so that a registration is offered only if the same user, or
  // still nobody, is signed in when the answer comes.
  const std::optional<std::string> previousUserID =
      currentUser_ ? std::optional(currentUser_->userID) : std::nullopt;
  // Read now because the identity is moved into the reply handler further down.
  const bool apple = std::holds_alternative<AppleIdentity>(identity);
  nlohmann::json payload;
  try {
    payload = providerPayload(identity, ageConfirmed, termsVersion, device());
  } catch (...) {
    next(std::current_exception());
    return;
  }
  sendJSON(apple ? "auth/apple" : "auth/google", "POST", std::nullopt, std::move(payload),
           [this, identity = std::move(identity), ageConfirmed, generation, previousUserID,
            next = std::move(next)](Reply<nlohmann::json> reply) {
             next(replyFrom([&] {
               return providerAnswered(identity, ageConfirmed, generation, previousUserID,
                                       std::move(reply));
             }));
           });
}

std::optional<PendingProviderRegistration> AccountSessionStore::providerAnswered(
    const ProviderIdentity& identity, bool ageConfirmed, std::uint64_t generation,
    const std::optional<std::string>& previousUserID, Reply<nlohmann::json> reply) {
  try {
    // Three outcomes: a session is applied and none returned, a demand for the age becomes a
    // pending registration, and any other error leaves as an exception that replyFrom in the
    // caller turns into a failed reply.
    const AuthResponse auth = AuthResponse::fromJSON(valueOf(std::move(reply)));
    applySignIn(sessionUserFromAuthResponse(auth, services_.now()), generation);
    // Checked again after applySignIn, so that the Apple subject is stored beside the account only
    // while this attempt is the current one.
    if (generation == authenticationGeneration_ && std::holds_alternative<AppleIdentity>(identity)) {
      defaults_.set("tessaria.appleCredential",
                    stringObject({{"account", auth.account.userID},
                                  {"subject", std::get<AppleIdentity>(identity).subject}}));
    }
    return std::nullopt;
  } catch (const SessionError& error) {
    // If the age was already confirmed, the same demand is thrown on as an error. Otherwise
    // confirming would lead to one more registration to confirm, without end.
    if (error.kind() != SessionError::Kind::registrationAgeRequired || ageConfirmed) throw;
  }
  // The server asks for the age first: a registration that the user can confirm, while the
  // attempt is still the current one.
  const std::optional<std::string> nowUserID =
      currentUser_ ? std::optional(currentUser_->userID) : std::nullopt;
  if (generation != authenticationGeneration_ || nowUserID != previousUserID) return std::nullopt;
  // Generation and user are stored with the registration so that completeProviderRegistration can
  // tell whether it still fits. It lasts 180 seconds: one made at 10:00:00 runs out at 10:03:00.
  return PendingProviderRegistration{newIdentifier(), identity, std::to_string(generation),
                                     previousUserID,
                                     services_.now() + providerRegistrationLifetime};
}

void AccountSessionStore::completeProviderRegistration(PendingProviderRegistration registration,
                                                       bool confirmed, Done done) {
  const std::optional<std::string> userID =
      currentUser_ ? std::optional(currentUser_->userID) : std::nullopt;
  // A declined registration, a sign-in already running, a newer generation or another user each
  // drop the registration without a message; only done is called.
  if (!confirmed || isAuthenticating_ ||
      registration.generation != std::to_string(authenticationGeneration_) ||
      userID != registration.previousUserID) {
    if (done) done();
    return;
  }
  // The end itself counts as expired: after exactly 180 seconds the user gets the message and has
  // to start again.
  if (registration.expiresAt <= services_.now()) {
    errorMessage_ = localizedString("auth.provider.expired", {}, languageCode());
    publish();
    if (done) done();
    return;
  }
  // Goes on under the generation checked above instead of beginning a new attempt, so the busy
  // flag is set and the old error cleared right here.
  const std::uint64_t generation = authenticationGeneration_;
  isAuthenticating_ = true;
  errorMessage_.reset();
  publish();
  authenticateProvider(std::move(registration.identity), true, std::string(currentTermsVersion),
                       generation,
                       [this, generation, done = std::move(done)](
                           Reply<std::optional<PendingProviderRegistration>> result) {
                         // Only a failure matters. With the age passed as confirmed,
                         // providerAnswered does not return another registration, so there is none
                         // to hand on.
                         const auto* failure = std::get_if<std::exception_ptr>(&result);
                         endSignInAttempt(generation, failure ? *failure : nullptr);
                         if (done) done();
                       });
}

// --- Account operations ----------------------------------------------------------------------

void AccountSessionStore::refreshAccount(bool showErrors, bool accountView, Done done) {
  if (!currentUser_) {
    if (done) done();
    return;
  }
  // A copy, because currentUser_ may be replaced or cleared before the answer arrives.
  const AppSessionUser user = *currentUser_;
  // A session past its end is cleared locally without asking the server; one that ends at this
  // very moment counts as past.
  if (user.expiresAt <= services_.now()) {
    clearSession();
    if (done) done();
    return;
  }
  const AccountRefresh refresh{user, emailChangeRevision_, showErrors, accountView};
  HTTPRequest request;
  try {
    request = makeRequest("auth/me", "GET", user.sessionToken);
  } catch (...) {
    // A request that cannot be built takes the path of a failed reply, so showErrors is respected
    // and done still runs.
    accountRefreshed(refresh, std::current_exception(), done);
    return;
  }
  if (accountView) request.url += "?view=account";
  perform(std::move(request),
          [this, refresh, done = std::move(done)](Reply<HTTPResponse> response) {
            accountRefreshed(refresh, std::move(response), done);
          });
}

void AccountSessionStore::accountRefreshed(const AccountRefresh& refresh,
                                           Reply<HTTPResponse> reply, const Done& done) {
  // True while the session is the one the request was sent for and the email change revision has
  // not moved. Otherwise the answer could overwrite newer account data.
  const auto current = [&] {
    return isStillCurrent(refresh.user.sessionToken) && emailChangeRevision_ == refresh.revision;
  };
  const std::exception_ptr failure = failureOf([&] {
    const HTTPResponse response = valueOf(std::move(reply));
    if (!current()) return;
    // Handled before validate: a rejected token ends the session and does not become an error
    // message.
    if (response.status == 401) {
      endRejectedSession();
      return;
    }
    validate(response, std::nullopt);
    const MeResponse me = MeResponse::fromJSON(parseJSONWithinDepth(response.body, 32));
    persistSession(sessionUserFromMeResponse(me, refresh.user));
    // The pending address is taken over only if the account view was asked for; a plain refresh
    // leaves the known one untouched.
    if (refresh.accountView) {
      pendingEmailChange_ = me.pendingEmailChange;
      publish();
    }
  });
  // Asked again here, so that a late failure is not shown to a session it does not belong to.
  if (failure && refresh.showErrors && current()) {
    errorMessage_ = failureText(failure, languageCode());
    publish();
  }
  if (done) done();
}

void AccountSessionStore::updateDisplayName(std::string name, Done done) {
  if (!currentUser_) {
    if (done) done();
    return;
  }
  const AppSessionUser user = beginAccountOperation(false);
  const std::string trimmed = trimWhitespaceAndNewlines(name);
  // A name of nothing but white space is not sent. It goes to displayNameSaved as a failed reply,
  // so the operation just begun is finished there like any other.
  if (trimmed.empty()) {
    displayNameSaved(user,
                     std::make_exception_ptr(SessionError::server(
                         localizedString("account.nameMissing", {}, languageCode()))),
                     std::move(done));
    return;
  }
  sendJSON("auth/me", "PATCH", user.sessionToken, updateProfilePayload(trimmed, std::nullopt),
           [this, user, done = std::move(done)](Reply<nlohmann::json> reply) {
             displayNameSaved(user, std::move(reply), done);
           });
}

void AccountSessionStore::displayNameSaved(const AppSessionUser& user, Reply<nlohmann::json> reply,
                                           Done done) {
  // A failed or unreadable reply becomes the failure. A good one is stored only for the session
  // that asked; for another session it is dropped without an error.
  const std::exception_ptr failure = failureOf([&] {
    const MeResponse me = MeResponse::fromJSON(valueOf(std::move(reply)));
    if (isStillCurrent(user.sessionToken)) {
      persistSession(sessionUserFromMeResponse(me, user));
      infoMessage_ = localizedString("account.nameSaved", {}, languageCode());
      publish();
    }
  });
  // Done at once after a success, or when the session has changed and the failure no longer
  // concerns the user on screen.
  if (!failure || !isStillCurrent(user.sessionToken)) {
    finishAccountOperation(user);
    if (done) done();
    return;
  }
  bool cooldown = false;
  // An exception pointer cannot be inspected directly, so it is rethrown to read its kind. Other
  // exceptions are swallowed here without loss: failure still holds them for the message.
  try {
    std::rethrow_exception(failure);
  } catch (const SessionError& error) {
    cooldown = error.kind() == SessionError::Kind::displayNameCooldown;
  } catch (...) {
  }
  // Within the cooldown the account is read again first, so that the screen shows the name the
  // server keeps; the failure is shown after it.
  auto showFailure = [this, user, failure, done = std::move(done)] {
    if (isStillCurrent(user.sessionToken)) {
      errorMessage_ = failureText(failure, languageCode());
      publish();
    }
    // The operation ends only after the message is set and, within the cooldown, after the
    // refresh, so it stays open for the whole sequence.
    finishAccountOperation(user);
    if (done) done();
  };
  if (cooldown) {
    // The refresh may set an error of its own; showFailure runs after it and puts the name's
    // failure in its place.
    refreshAccount(true, false, std::move(showFailure));
  } else {
    showFailure();
  }
}

void AccountSessionStore::requestEmailChange(std::string email, std::string currentPassword,
                                             std::function<void(bool)> done) {
  const nlohmann::json body =
      stringObject({{"email", email}, {"currentPassword", currentPassword}});
  // The address to remember as pending is trimmed and lowercased, the same form confirmEmailChange
  // sends. It takes effect only once the server agrees.
  sendEmailChangeStep("auth/me/email/request", body,
                      lowercasedUnicode(trimWhitespaceAndNewlines(email)), std::move(done));
}

void AccountSessionStore::sendEmailChangeStep(std::string path, nlohmann::json body,
                                              std::optional<std::string> pendingAfter,
                                              std::function<void(bool)> done) {
  // Only accounts that sign in by email can take this step; others, and nobody signed in, get
  // false without a message.
  if (!currentUser_ || currentUser_->authProvider != AuthProvider::email) {
    if (done) done(false);
    return;
  }
  const AppSessionUser user = beginAccountOperation(true);
  sendJSON(std::move(path), "POST", user.sessionToken, std::move(body),
           [this, user, pendingAfter = std::move(pendingAfter),
            done = std::move(done)](Reply<nlohmann::json> reply) {
             emailChangeStepAnswered(user, pendingAfter, std::move(reply), done);
           });
}

void AccountSessionStore::emailChangeStepAnswered(const AppSessionUser& user,
                                                  const std::optional<std::string>& pendingAfter,
                                                  Reply<nlohmann::json> reply,
                                                  const std::function<void(bool)>& done) {
  // Stays false unless the server agreed and the session is still the one that asked, so the
  // caller does not go on for another user.
  bool ok = false;
  try {
    const GenericOKResponse result = GenericOKResponse::fromJSON(valueOf(std::move(reply)));
    if (isStillCurrent(user.sessionToken)) {
      ok = result.ok;
      if (ok) {
        // An address after a request, none after a cancel, which clears the pending change.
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
  // Reached on success, refusal and exception alike, so that the operation is finished before the
  // caller hears the result.
  finishEmailChangeOperation(user);
  if (done) done(ok);
}

void AccountSessionStore::confirmEmailChange(std::string email, std::string code, Done done) {
  if (!currentUser_) {
    if (done) done();
    return;
  }
  // Unlike the request and cancel steps, this one tells the user why nothing happens.
  if (currentUser_->authProvider != AuthProvider::email) {
    errorMessage_ = localizedString("account.emailChangeEmailOnly", {}, languageCode());
    publish();
    if (done) done();
    return;
  }
  const AppSessionUser user = beginAccountOperation(true);
  const std::string address = lowercasedUnicode(trimWhitespaceAndNewlines(email));
  if (address.empty()) {
    // An empty address is passed on as a failed reply, so it ends like a server refusal: account
    // read again, then the message.
    emailChangeConfirmed(user,
                         std::make_exception_ptr(SessionError::server(
                             localizedString("account.emailMissing", {}, languageCode()))),
                         std::move(done));
    return;
  }
  const nlohmann::json body = stringObject({{"email", address}, {"code", code}});
  sendJSON("auth/me/email/confirm", "POST", user.sessionToken, body,
           [this, user, done = std::move(done)](Reply<nlohmann::json> reply) {
             emailChangeConfirmed(user, std::move(reply), done);
           });
}

void AccountSessionStore::emailChangeConfirmed(const AppSessionUser& user,
                                               Reply<nlohmann::json> reply, Done done) {
  const std::exception_ptr failure = failureOf([&] {
    const MeResponse me = MeResponse::fromJSON(valueOf(std::move(reply)));
    if (isStillCurrent(user.sessionToken)) {
      persistSession(sessionUserFromMeResponse(me, user));
      // The new address is part of the stored user by now, so nothing is pending any more.
      pendingEmailChange_.reset();
      infoMessage_ = localizedString("account.emailSaved", {}, languageCode());
      publish();
    }
  });
  // Without a failure, or for a session that is gone, the account is not read again.
  if (!failure || !isStillCurrent(user.sessionToken)) {
    finishEmailChangeOperation(user);
    if (done) done();
    return;
  }
  // The account (and its pending change) read again, then the failure shown.
  refreshAccount(false, true, [this, user, text = failureText(failure, languageCode()),
                               done = std::move(done)] {
    // The text was made before the refresh. If the refresh ended the session, it is not shown, but
    // the operation is still finished and done called.
    if (isStillCurrent(user.sessionToken)) {
      errorMessage_ = text;
      publish();
    }
    finishEmailChangeOperation(user);
    if (done) done();
  });
}

void AccountSessionStore::cancelEmailChange(std::string email, std::function<void(bool)> done) {
  const nlohmann::json body = stringObject({{"email", email}});
  // None as the address to remember: a cancel the server accepts clears the pending change, a
  // refused one leaves it.
  sendEmailChangeStep("auth/me/email/cancel", body, std::nullopt, std::move(done));
}

void AccountSessionStore::changePassword(std::string currentPassword, std::string newPassword,
                                         std::string repeatedPassword, Done done) {
  if (!currentUser_ || currentUser_->authProvider != AuthProvider::email) {
    if (done) done();
    return;
  }
  const AppSessionUser user = beginAccountOperation(false);
  // Holds the key of the first check that fails. With an empty current password and two differing
  // new ones, the user is told about the current password.
  std::optional<std::string_view> check;
  if (currentPassword.empty()) {
    check = "account.passwordCurrentRequired";
  } else if (newPassword.empty()) {
    check = "account.passwordNewRequired";
  } else if (newPassword != repeatedPassword) {
    check = "account.passwordMismatch";
  }
  // A failed check ends the operation here, and no password leaves the program.
  if (check) {
    errorMessage_ = localizedString(*check, {}, languageCode());
    publish();
    finishAccountOperation(user);
    if (done) done();
    return;
  }
  const nlohmann::json body =
      stringObject({{"currentPassword", currentPassword}, {"newPassword", newPassword}});
  sendJSON("auth/me/password", "PATCH", user.sessionToken, body,
           [this, user, done = std::move(done)](Reply<nlohmann::json> reply) {
             passwordChanged(user, std::move(reply), done);
           });
}

void AccountSessionStore::passwordChanged(const AppSessionUser& user, Reply<nlohmann::json> reply,
                                          const Done& done) {
  try {
    const GenericOKResponse result = GenericOKResponse::fromJSON(valueOf(std::move(reply)));
    // The confirmation appears only if the server said ok and the same session is still active; an
    // answer without ok adds no message.
    if (isStillCurrent(user.sessionToken) && result.ok) {
      infoMessage_ = localizedString("account.passwordChanged", {}, languageCode());
      publish();
    }
  } catch (...) {
    errorMessage_ = failureText(std::current_exception(), languageCode());
    publish();
  }
  finishAccountOperation(user);
  if (done) done();
}

void AccountSessionStore::resumeSession(Done done) {
  flushPendingLogoutsThen([this, done = std::move(done)] {
    // Runs after the pending logouts are dealt with. Errors stay hidden, as the user did not ask
    // for this refresh, and the account view is requested only if an email change is pending that
    // may have been settled meanwhile.
    refreshAccount(false, pendingEmailChange_.has_value(), done);
  });
}

void AccountSessionStore::resendRegistrationCode(Done done) {
  // Nothing is sent while a sign-in is running or when no registration waits for its code.
  if (isAuthenticating_ || !pendingEmailRegistration_) {
    if (done) done();
    return;
  }
  // Keeps the current generation instead of starting an attempt, so the waiting registration stays
  // valid and the busy flag is set by hand.
  const std::uint64_t generation = authenticationGeneration_;
  const std::string token = pendingEmailRegistration_->verificationToken;
  isAuthenticating_ = true;
  errorMessage_.reset();
  publish();
  const nlohmann::json body = stringObject({{"verificationToken", token}});
  sendJSON("auth/email/register/resend", "POST", std::nullopt, body,
           [this, generation, done = std::move(done)](Reply<nlohmann::json> reply) {
             endSignInAttempt(generation, failureOf([&] {
                                // The reply is parsed only to find out whether it is a proper
                                // challenge; its content is not stored, and the token held before
                                // stays in use.
                                [[maybe_unused]] const auto challenge =
                                    EmailRegistrationChallengeResponse::fromJSON(
                                        valueOf(std::move(reply)));
                              }));
             if (done) done();
           });
}

}  // namespace Tessaria
