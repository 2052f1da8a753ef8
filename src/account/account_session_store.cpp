/*
 * Holds the session of the signed-in user: it is restored at construction, replaced by a sign-in
 * or registration, and dropped on sign-out or when the server refuses its token. An e-mail sign-in
 * notes the current generation, flushes waiting logouts, sends its request through the task runner
 * and handles the reply on the UI executor. clearSession advances the generation, so a late reply
 * can tell that it is stale, and a session it brings is queued for logout instead of kept.
 * Failures travel as exceptions inside a Reply, so each step has one handler for both outcomes.
 */
#include "account/account_session_store.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <climits>
#include <nlohmann/json.hpp>

#include "account/web_sign_in.hpp"
#include "core/random_uuid.hpp"
#include "core/unicode_text.hpp"
#include "localization/language_store.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"
#include "platform/error.hpp"
#include "platform/json_depth.hpp"
#include "platform/log.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {

namespace {

constexpr std::string_view legacySessionKey = "tessaria.userSession";
// Only a boolean mark; the record itself lies in the secure store. The mark lets a start without a
// session skip reading that store.
constexpr std::string_view activeSessionKey = "tessaria.hasKeychainSession";
constexpr std::string_view deviceIDKey = "tessaria.deviceID";
constexpr std::string_view appleCredentialKey = "tessaria.appleCredential";
// Set while a server logout may be waiting (one was queued and no flush has finished them all
// since), so an unreadable logout list is reported only when it can hold something. It holds no
// token: the list itself stays in the secure store.
constexpr std::string_view pendingLogoutsKey = "tessaria.hasPendingLogouts";

// Budget of an account reply and of its nesting.
constexpr std::size_t maxReplyBytes = 1u << 20;
// The byte budget alone does not bound nesting: 100,000 opening brackets are only 100 KB.
constexpr int maxReplyDepth = 32;


std::string normalisedEmail(std::string_view email) {
  return lowercasedUnicode(trimWhitespaceAndNewlines(email));
}

std::string hostName() {
  // The buffer is zeroed and gethostname is told one byte less than its size, so the text is
  // terminated even if the name was cut off.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "Linux";
  return buffer;
}

// The canonical upper-case form 8-4-4-4-12 of a new random UUID.
std::string newDeviceID() {
  std::string hex = randomUUIDHex();
  // toupper is undefined for negative values, which a plain char can have, hence the cast to
  // unsigned char.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Cuts at 0, 8, 12, 16 and 20, which needs 32 hex digits without dashes as input.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

std::uint64_t randomStamp() {
  const auto bytes = randomUUIDBytes();
  std::uint64_t value = 0;
  // Packs the first eight bytes with the first one highest: after 0x01 and 0x02 the value is
  // 0x0102.
  for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
  return value;
}

nlohmann::json parseReply(const std::string& body) {
  // The size is checked before any parsing. This error is not a SessionError, so an oversized
  // successful reply keeps its own text instead of becoming an invalid response.
  if (body.size() > maxReplyBytes) throw LimitError("error.http.tooLarge");
  try {
    return parseJSONWithinDepth(body, maxReplyDepth);
  } catch (const JSONTooDeep&) {
    throw SessionError(SessionError::Kind::invalidResponse);
  } catch (const nlohmann::json::exception&) {
    throw SessionError(SessionError::Kind::invalidResponse);
  }
}

// Decodes a reply record; a body of the wrong shape is the decoder's failure.
template <class Record>
Record decodeReply(const nlohmann::json& json) {
  return Record::fromJSON(json);
}

// The first query item of that name, when the URL has a query.
std::optional<std::optional<std::string>> firstItem(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& items,
    std::string_view name) {
  // The outer optional tells whether the name occurs, the inner one whether that item has a value.
  // If a name occurs twice, the first item wins.
  for (const auto& [key, value] : items) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Six user-perceived characters, each of whose first code point has a Unicode numeric type.
bool isSixDigitCode(std::string_view code) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(code.data(), static_cast<std::int32_t>(code.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without an iterator the code cannot be checked, so it is refused.
  if (U_FAILURE(status)) return false;
  characters->setText(text);
  int count = 0;
  // start and end enclose one character as a reader sees it. "12345" leaves the loop with a count
  // of 5 and fails at the end; "1234567" is refused at its seventh character. Empty text ends with
  // 0 and fails too.
  for (std::int32_t start = characters->first(), end = characters->next();
       end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
    if (++count > 6) return false;
    // Digits of other scripts have a numeric type as well and pass; letters and punctuation have
    // none.
    if (u_getIntPropertyValue(text.char32At(start), UCHAR_NUMERIC_TYPE) == U_NT_NONE) {
      return false;
    }
  }
  return count == 6;
}

}  // namespace

// One opened sign-in page. Its stop source ends the wait for the redirect, and its address in
// memory serves as its identity when the wait comes back.
struct AccountSessionStore::WebSession {
  std::stop_source stop;
};

// The initialisers after the first read services_, not the parameter, which has been moved from by
// then. Members are initialised in the order the class declares them, so services_ has to stay
// declared before the members that read it. uiExecutor_ copies the plain executor before the body
// wraps it.
AccountSessionStore::AccountSessionStore(Services services)
    : services_(std::move(services)),
      uiExecutor_(services_.executor),
      defaults_(*services_.defaults),
      deviceName_(services_.deviceName.empty() ? hostName() : services_.deviceName),
      authenticationGeneration_(randomStamp()),
      emailChangeRevision_(randomStamp()),
      nextStamp_(randomStamp()) {
  // Calls that come back after the store is gone are dropped. (Requests and waits reply through
  // uiExecutor_ behind the store's lifetime token.)
  services_.executor = [inner = services_.executor,
                        life = lifetime_.token()](std::function<void()> work) {
    inner(life.guard(std::move(work)));
  };
  credentials_ = services_.items(SessionItemNames::activeSession);
  auto storage = std::make_unique<KeychainSessionLogoutStorage>(
      services_.items(SessionItemNames::pendingLogouts),
      services_.items(SessionItemNames::legacyPendingLogouts), services_.now);
  logoutQueue_ = std::make_unique<SessionLogoutQueue>(services_.transport, std::move(storage),
                                                      *services_.runner, uiExecutor_,
                                                      services_.now,
                                                      services_.logoutTimeout);
  // Comes last because it uses the credentials and the logout queue: a guest record of an earlier
  // release is queued for logout from here.
  restoreSession();
}

AccountSessionStore::~AccountSessionStore() {
  // Ends a wait for a redirect that could otherwise last until its deadline.
  if (webSession_) webSession_->stop.request_stop();
}

std::string AccountSessionStore::languageCode() const {
  return std::string(AppLanguageStore::currentLanguageCode(defaults_));
}

void AccountSessionStore::publish() { changes().notify(); }

void AccountSessionStore::cancelWebAuthentication() {
  // Only asks the wait to end. The page's state is cleared when the wait comes back through
  // webAuthenticationEnded, and the attempt then ends without an error text.
  if (webSession_) webSession_->stop.request_stop();
}

void AccountSessionStore::clearErrorMessage() {
  if (!errorMessage_) return;
  errorMessage_.reset();
  publish();
}

void AccountSessionStore::clearPendingEmailRegistration() {
  if (!pendingEmailRegistration_) return;
  pendingEmailRegistration_.reset();
  publish();
}

std::string AccountSessionStore::deviceID() {
  // An empty stored value counts as none. A new identifier is saved at once, so later calls return
  // the same one.
  if (std::optional<std::string> stored = defaults_.string(deviceIDKey);
      stored && !stored->empty()) {
    return *stored;
  }
  std::string made = newDeviceID();
  defaults_.set(deviceIDKey, made);
  return made;
}

DeviceFields AccountSessionStore::device() { return {deviceID(), deviceName_}; }

// --- The stored session ---------------------------------------------------------------------

void AccountSessionStore::restoreSession() {
  // Set again only when the secure store cannot be read, which makes the next flush try the
  // restore once more.
  retryCredentialRestore_ = false;
  const std::optional<nlohmann::json> flag = defaults_.value(activeSessionKey);
  const SessionTime now = services_.now();
  if (flag && flag->is_boolean() && flag->get<bool>()) {
    defaults_.remove(legacySessionKey);
    std::optional<std::string> record;
    try {
      record = credentials_->read();
    } catch (const SecureStorageError& error) {
      logMessage(LogLevel::warning,
                 std::string("The stored session cannot be read: ") + error.what());
      // The mark stays in the defaults, so a retry can still find the session once the store is
      // readable again.
      retryCredentialRestore_ = true;
      errorMessage_ = SessionError(SessionError::Kind::secureStorage).description(languageCode());
      publish();
      return;
    }
    // Marked but not there: the mark is dropped, so that the next start does not look for the
    // record again.
    if (!record) {
      removeStoredSession();
      return;
    }
    const std::optional<AppSessionUser> user = decodeStoredSessionUser(*record);
    // A session that expires exactly now is already refused. An undecodable record, a guest or an
    // empty token leads to removal as well.
    if (user && user->expiresAt > now && !user->isGuest && !user->sessionToken.empty()) {
      currentUser_ = *user;
      errorMessage_.reset();
      publish();
      return;
    }
    removeStoredSession();
    return;
  }
  // The record of an earlier release, kept in the defaults: moved into the secure store once.
  const std::optional<std::string> legacy = defaults_.string(legacySessionKey);
  if (!legacy) {
    // Nothing is marked as kept: an item left in the secure store (a crash between its write and
    // the mark) goes at the first resume, so that a start without a session never waits for the
    // keyring before its window shows.
    defaults_.remove(activeSessionKey);
    removesUnmarkedCredentials_ = true;
    return;
  }
  const std::optional<AppSessionUser> user = decodeStoredSessionUser(*legacy);
  if (!user || user->expiresAt <= now || user->sessionToken.empty()) {
    removeStoredSession();
    return;
  }
  if (user->isGuest) {
    // A guest session is not carried over. Its token is queued before the record goes, so that the
    // server can end it.
    queueLogout(*user);
    removeStoredSession();
    return;
  }
  try {
    // Also makes this user the current one and removes the old record from the defaults.
    persistSession(*user);
  } catch (const SessionError& error) {
    errorMessage_ = error.description(languageCode());
    // The token must not stay behind in the defaults, so the session is given up: logged out at
    // the server and removed here. currentUser_ is still empty, because persistSession throws
    // before setting it.
    queueLogout(*user);
    removeStoredSession();
    publish();
  }
}

// Writes to the secure store first and changes the marks and the members only after that. If the
// write fails, the previous user is still current and the defaults are as they were.
void AccountSessionStore::persistSession(const AppSessionUser& user) {
  if (user.isGuest) {
    // A guest is not written to disk but still becomes the current user below, for this run only.
    removeStoredSession();
  } else {
    try {
      credentials_->write(encodeStoredSessionUser(user));
    } catch (const SecureStorageError& error) {
      logMessage(LogLevel::warning,
                 std::string("The session cannot be kept in the secure store: ") + error.what());
      throw SessionError(SessionError::Kind::secureStorage);
    }
    defaults_.set(activeSessionKey, true);
    defaults_.remove(legacySessionKey);
    // Without this, the next flush would delete the record just written as an unmarked leftover.
    removesUnmarkedCredentials_ = false;
  }
  retryCredentialRestore_ = false;
  // Another token means another session, to which a pending address change does not belong. An
  // update under the same token, such as a new name, keeps it.
  if (!currentUser_ || currentUser_->sessionToken != user.sessionToken) {
    emailChangeRevision_ = ++nextStamp_;
    pendingEmailChange_.reset();
  }
  currentUser_ = user;
  publish();
}

void AccountSessionStore::removeStoredSession() {
  // The marks go before the item. If the deletion fails, the next start finds no mark, does not
  // restore the session, and has the leftover removed at its first flush.
  removesUnmarkedCredentials_ = false;
  defaults_.remove(activeSessionKey);
  defaults_.remove(legacySessionKey);
  try {
    credentials_->write(std::nullopt);
  } catch (const SecureStorageError& error) {
    // Logged and not thrown, so that a sign-out completes even when the secure store refuses.
    logMessage(LogLevel::warning,
               std::string("The stored session cannot be deleted: ") + error.what());
  }
}

void AccountSessionStore::clearSession() {
  // From here on, replies to attempts begun earlier count as stale.
  authenticationGeneration_ = ++nextStamp_;
  emailChangeRevision_ = ++nextStamp_;
  pendingEmailChange_.reset();
  if (webSession_) {
    webSession_->stop.request_stop();
    // Forgetting the session also keeps its late return from touching the state, since
    // webAuthenticationEnded compares it with webSession_.
    webSession_.reset();
  }
  webAuthenticationAddress_.reset();
  isAuthenticating_ = false;
  currentUser_.reset();
  pendingEmailRegistration_.reset();
  // Otherwise the next flush would try to restore the session that is being cleared.
  retryCredentialRestore_ = false;
  removeStoredSession();
  defaults_.remove(appleCredentialKey);
  // Both texts are wiped here, so a caller that wants to give a reason must set it after this
  // call.
  errorMessage_.reset();
  infoMessage_.reset();
  publish();
}

void AccountSessionStore::queueLogout(const AppSessionUser& user) {
  const std::optional<std::string> base =
      services_.configuration ? services_.configuration->baseURLValue() : std::nullopt;
  if (!base) {
    // Without a base address nothing can be queued; the flag makes showLogoutOutcome say so.
    missingLogoutConfiguration_ = true;
    return;
  }
  std::string url = *base;
  // A base ending in /v1 and one ending in /v1/ both give /v1/auth/logout.
  if (!url.ends_with('/')) url += '/';
  url += "auth/logout";
  // Set before the entry is queued, so the mark is there even if the list itself cannot be saved.
  defaults_.set(pendingLogoutsKey, true);
  logoutQueue_->enqueue({user.sessionToken, user.expiresAt, std::move(url)});
}

void AccountSessionStore::startFlushTask() {
  services_.executor([this] { flushPendingLogouts(); });
}

void AccountSessionStore::applySignIn(const AppSessionUser& user, std::uint64_t generation) {
  // The user signed out while this reply was on its way. The server has already opened the
  // session, so it is logged out instead of taken over.
  if (generation != authenticationGeneration_) {
    queueLogout(user);
    startFlushTask();
    return;
  }
  pendingEmailRegistration_.reset();
  // Copied now, because persistSession overwrites currentUser_ and the old token is needed
  // afterwards.
  const std::optional<AppSessionUser> previous = currentUser_;
  try {
    persistSession(user);
  } catch (const SessionError&) {
    // The new session could not be kept, so it is ended at the server. The previous user stays
    // signed in.
    queueLogout(user);
    startFlushTask();
    throw;
  }
  // With equal tokens a logout would end the very session just taken over.
  if (previous && previous->sessionToken != user.sessionToken) {
    queueLogout(*previous);
    startFlushTask();
  }
}

void AccountSessionStore::finishAccountOperation(const AppSessionUser& user) {
  // The user may have signed out or changed during the operation. The busy flag then belongs to
  // someone else and is left alone.
  if (isStillCurrent(user.sessionToken)) {
    isAuthenticating_ = false;
    publish();
  }
}

void AccountSessionStore::finishEmailChangeOperation(const AppSessionUser& user) {
  if (isStillCurrent(user.sessionToken)) {
    emailChangeRevision_ = ++nextStamp_;
    isAuthenticating_ = false;
    publish();
  }
}

bool AccountSessionStore::isStillCurrent(const std::string& token) const {
  return currentUser_ && currentUser_->sessionToken == token;
}

std::uint64_t AccountSessionStore::beginSignInAttempt() {
  isAuthenticating_ = true;
  errorMessage_.reset();
  infoMessage_.reset();
  publish();
  // The generation is returned, not advanced: attempts begun without a clearSession between them
  // share the same number.
  return authenticationGeneration_;
}

void AccountSessionStore::endSignInAttempt(std::uint64_t generation,
                                           const std::exception_ptr& failure) {
  // A stale attempt changes nothing; clearSession has already reset the busy flag and the texts.
  if (generation != authenticationGeneration_) return;
  // Closing the sign-in page is the user's choice and leaves no error text.
  if (failure && isWebAuthenticationCancellation(failure)) {
    infoMessage_.reset();
    errorMessage_.reset();
  } else if (failure) {
    errorMessage_ = failureText(failure, languageCode());
  }
  isAuthenticating_ = false;
  publish();
}

AppSessionUser AccountSessionStore::beginAccountOperation(bool emailChange) {
  if (emailChange) emailChangeRevision_ = ++nextStamp_;
  isAuthenticating_ = true;
  errorMessage_.reset();
  infoMessage_.reset();
  publish();
  // A user must be signed in, as the optional is dereferenced here. The copy fixes the token with
  // which the finish methods later check that the session is still the same.
  return *currentUser_;
}

// --- Sign-out and the pending logouts --------------------------------------------------------

void AccountSessionStore::signOut() {
  // Comes before clearSession, which drops the token that the logout needs.
  if (currentUser_) queueLogout(*currentUser_);
  clearSession();
  startFlushTask();
}

void AccountSessionStore::noteUploadSuspension(const std::string& sessionToken, SessionTime until) {
  // An unchanged date returns early and so costs no write to the secure store and no notification.
  if (!isStillCurrent(sessionToken) || currentUser_->uploadSuspendedUntil == until) return;
  AppSessionUser user = *currentUser_;
  user.uploadSuspendedUntil = until;
  try {
    persistSession(user);
  } catch (const SessionError&) {
    // Not kept in the secure store: it holds for this run, and the next reload tells it again.
    currentUser_ = std::move(user);
    publish();
  }
}

void AccountSessionStore::endRejectedSession() {
  // The server holds no session to log out of.
  clearSession();
  // Set after clearSession, which would wipe it, so a second notification is needed.
  errorMessage_ = SessionError(SessionError::Kind::sessionEnded).description(languageCode());
  publish();
}

void AccountSessionStore::flushPendingLogouts() { flushPendingLogoutsThen({}); }

void AccountSessionStore::flushPendingLogoutsThen(Done next) {
  // The retry comes first because restoreSession can itself find that nothing is marked, and the
  // next line then removes the leftover in the same pass.
  if (retryCredentialRestore_) restoreSession();
  if (removesUnmarkedCredentials_) removeStoredSession();
  logoutQueue_->flush([this, next = std::move(next)](bool completed) {
    showLogoutOutcome(completed);
    // Runs whether or not the logouts went through, so an unreachable server does not hold up a
    // sign-in here.
    if (next) next();
  });
}

void AccountSessionStore::showLogoutOutcome(bool completed) {
  std::optional<std::string_view> key;
  // The most specific state wins. A missing address is reported even after a completed flush,
  // since those logouts never entered the queue. After that the text depends on whether the list
  // can be saved and, if not, on whether it holds entries or the mark says that it may.
  if (missingLogoutConfiguration_) {
    key = "auth.logoutUnconfigured";
  } else if (completed) {
    key = std::nullopt;
  } else if (!logoutQueue_->persistenceUnavailable()) {
    key = "auth.logoutPending";
  } else if (logoutQueue_->hasEntries()) {
    key = "auth.logoutNotSaved";
  } else if (defaults_.value(pendingLogoutsKey)) {
    key = "auth.logoutCheckUnavailable";
  } else {
    // The list cannot be read, but no logout was ever left waiting: nothing to report.
    key = std::nullopt;
  }
  // Only a completed flush clears the mark; otherwise it stays for the next start.
  if (completed) defaults_.remove(pendingLogoutsKey);
  std::optional<std::string> warning;
  if (key) warning = localizedString(*key, {}, languageCode());
  // Observers hear about it only when the text changes, not after each flush.
  if (warning != signOutWarning_) {
    signOutWarning_ = std::move(warning);
    publish();
  }
}

// --- Requests --------------------------------------------------------------------------------

HTTPRequest AccountSessionStore::makeRequest(std::string_view path, std::string_view method,
                                             const std::optional<std::string>& token) const {
  std::optional<std::string> url =
      services_.configuration ? apiRequestURL(*services_.configuration, path) : std::nullopt;
  if (!url) throw SessionError(SessionError::Kind::missingConfiguration);
  HTTPRequest request;
  request.method = std::string(method);
  request.url = std::move(*url);
  request.timeout = services_.requestTimeout;
  // Tells the transport the same limit that parseReply checks again on the body.
  request.maxResponseBytes = maxReplyBytes;
  request.headers = {{"Accept", "application/json"}};
  if (token) request.headers.emplace_back("X-Session-Token", *token);
  return request;
}

void AccountSessionStore::validate(const HTTPResponse& response,
                                   const std::optional<std::string>& token) {
  // A 401 ends the session only when it answers the token now in use. A late refusal of an older
  // token leaves the newer session alone, and a login, sent without a token, falls through to the
  // server's message.
  if (response.status == 401 && token && isStillCurrent(*token)) {
    endRejectedSession();
    throw SessionError(SessionError::Kind::sessionEnded);
  }
  if (response.status >= 200 && response.status <= 299) return;
  ServerError body;
  try {
    body = ServerError::fromJSON(parseReply(response.body));
  } catch (...) {
    // Whatever went wrong in reading the error body, even its size, becomes an invalid response.
    throw SessionError(SessionError::Kind::invalidResponse);
  }
  // The codes are compared before the text is used, so these two cases get a text in the app's
  // language.
  if (body.code == "age_confirmation_required") {
    throw SessionError(SessionError::Kind::registrationAgeRequired);
  }
  if (body.code == "display_name_cooldown") {
    throw SessionError(SessionError::Kind::displayNameCooldown);
  }
  throw SessionError::server(body.error);
}

void AccountSessionStore::perform(HTTPRequest request, ReplyHandler<HTTPResponse> next) {
  // The task holds the transport and the request but not the store, so it can finish after the
  // store is gone; the lifetime token then drops its reply.
  auto sending = [transport = services_.transport, request = std::move(request)] {
    return transport->send(request);
  };
  runOffUIThread(*services_.runner, std::move(sending), uiExecutor_, lifetime_.token(),
                 std::move(next));
}

void AccountSessionStore::sendJSON(std::string path, std::string method,
                                   std::optional<std::string> token,
                                   std::optional<nlohmann::json> body,
                                   ReplyHandler<nlohmann::json> next) {
  HTTPRequest request;
  try {
    request = makeRequest(path, method, token);
    if (body) {
      request.headers.emplace_back("Content-Type", "application/json");
      request.body = body->dump();
    }
  } catch (...) {
    // Goes to the same handler as a failed request. next then runs before sendJSON returns, so a
    // caller must not rely on a later turn.
    next(std::current_exception());
    return;
  }
  perform(std::move(request), [this, token = std::move(token),
                               next = std::move(next)](Reply<HTTPResponse> reply) {
    next(replyFrom([&] {
      // Throws again if the transport failed; replyFrom catches this and the failures of the next
      // two lines and passes them on as the reply.
      const HTTPResponse response = valueOf(std::move(reply));
      // Has to come before the parsing: a refusal has its own shape of body and may end the
      // session.
      validate(response, token);
      return parseReply(response.body);
    }));
  });
}

// --- E-mail sign-in and password reset -------------------------------------------------------

void AccountSessionStore::signInWithEmail(std::string email, std::string password, Done done) {
  const std::uint64_t generation = beginSignInAttempt();
  flushPendingLogoutsThen([this, generation, email = std::move(email),
                           password = std::move(password), done = std::move(done)] {
    // If the user signed out during the flush, the password is not sent. done is called all the
    // same, so that the caller does not wait for ever.
    if (generation == authenticationGeneration_) {
      sendEmailSignIn(generation, email, password, done);
    } else if (done) {
      done();
    }
  });
}

void AccountSessionStore::sendEmailSignIn(std::uint64_t generation, const std::string& email,
                                          const std::string& password, Done done) {
  nlohmann::json payload;
  try {
    const std::string address = normalisedEmail(email);
    // The address is checked after trimming, the password as typed: a password of one space is
    // accepted here.
    if (address.empty() || password.empty()) {
      throw SessionError::server(
          localizedString("auth.email.missingCredentials", {}, languageCode()));
    }
    payload = emailLoginPayload(address, password, device());
  } catch (...) {
    endSignInAttempt(generation, std::current_exception());
    if (done) done();
    return;
  }
  sendJSON("auth/email/login", "POST", std::nullopt, std::move(payload),
           [this, generation, done = std::move(done)](Reply<nlohmann::json> reply) {
             emailSignInReplied(generation, std::move(reply), done);
           });
}

void AccountSessionStore::emailSignInReplied(std::uint64_t generation, Reply<nlohmann::json> reply,
                                             const Done& done) {
  // The sign-in is applied while the arguments are evaluated, so the user is in place before the
  // busy flag drops. For a stale generation applySignIn queues the logout and endSignInAttempt
  // changes nothing.
  endSignInAttempt(generation, failureOf([&] {
                     const auto auth = decodeReply<AuthResponse>(valueOf(std::move(reply)));
                     applySignIn(sessionUserFromAuthResponse(auth, services_.now()), generation);
                   }));
  if (done) done();
}

void AccountSessionStore::requestPasswordReset(std::string email, bool publishesMessages,
                                               std::function<void(bool)> done) {
  // Notes who was signed in at the start. The reset does not touch the busy flag, so it can run
  // beside another operation.
  PasswordReset reset{authenticationGeneration_, currentToken(), publishesMessages};
  if (publishesMessages) {
    errorMessage_.reset();
    infoMessage_.reset();
    publish();
  }
  const std::string address = normalisedEmail(email);
  if (address.empty()) {
    // An empty address takes the path of a failed reply, so the rules about showing texts and
    // calling done apply to it too.
    passwordResetReplied(reset,
                         std::make_exception_ptr(SessionError::server(localizedString(
                             "auth.email.missingResetEmail", {}, languageCode()))),
                         done);
    return;
  }
  sendJSON("auth/email/password-reset/request", "POST", std::nullopt,
           stringObject({{"email", address}}),
           [this, reset, done = std::move(done)](Reply<nlohmann::json> reply) {
             passwordResetReplied(reset, std::move(reply), done);
           });
}

void AccountSessionStore::passwordResetReplied(const PasswordReset& reset,
                                               Reply<nlohmann::json> reply,
                                               const std::function<void(bool)>& done) {
  const auto unchanged = [&] {
    // A sign-out or another user since the request makes the texts out of place. done still gets
    // the result.
    return reset.generation == authenticationGeneration_ && currentToken() == reset.token;
  };
  bool acknowledged = false;
  try {
    const auto result = decodeReply<GenericOKResponse>(valueOf(std::move(reply)));
    acknowledged = result.ok;
    if (result.ok && reset.publishesMessages && unchanged()) {
      // The server's own text is preferred; the built-in one serves when it sends none.
      infoMessage_ =
          result.message.value_or(localizedString("auth.email.resetSent", {}, languageCode()));
      publish();
    }
  } catch (...) {
    if (reset.publishesMessages && unchanged()) {
      errorMessage_ = failureText(std::current_exception(), languageCode());
      publish();
    }
  }
  if (done) done(acknowledged);
}

std::optional<std::string> AccountSessionStore::currentToken() const {
  return currentUser_ ? std::optional(currentUser_->sessionToken) : std::nullopt;
}

// --- Web sign-in pages ------------------------------------------------------------------------

bool AccountSessionStore::isWebAuthenticationCancellation(const std::exception_ptr& failure) {
  // An exception_ptr shows its type only by being thrown again. The pointer must not be null,
  // which endSignInAttempt checks first.
  try {
    std::rethrow_exception(failure);
  } catch (const WebAuthenticationCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

void AccountSessionStore::startWebAuthenticationSession(
    const std::function<std::string(const std::string& redirectBase)>& makeURL,
    const std::string& path, ReplyHandler<std::string> next) {
  std::shared_ptr<LoopbackRedirectListener> listener;
  std::string url;
  try {
    try {
      // The listener has to exist before the address is made, because its origin is the redirect
      // target written into that address.
      listener = std::make_shared<LoopbackRedirectListener>(languageCode());
    } catch (const HTTPError&) {
      throw SessionError(SessionError::Kind::invalidResponse);
    }
    url = makeURL(listener->origin());
  } catch (...) {
    next(std::current_exception());
    return;
  }
  auto session = std::make_shared<WebSession>();
  // A session still open is replaced, not cancelled.
  webSession_ = session;
  // The page's address stays on the screen while it is awaited, so that it can be opened by hand
  // where no browser opened it (none installed, none named in BROWSER); the listener waits for
  // it all the same until the deadline.
  if (!services_.openBrowser || !services_.openBrowser(url)) {
    logMessage(LogLevel::warning, "No browser opened the sign-in page; its address is shown.");
  }
  webAuthenticationAddress_ = url;
  publish();
  // The task shares ownership of the listener and so keeps it open while waiting. The deadline is
  // fixed here, so time spent queued in the runner counts against it.
  auto wait = [listener, origin = listener->origin(), path, stop = session->stop.get_token(),
               deadline = std::chrono::steady_clock::now() + services_.webAuthenticationTimeout] {
    // The task runner's stop (the application ending) ends the wait as well as the session's.
    std::stop_source either;
    const auto stopEither = [&either] { either.request_stop(); };
    const std::stop_callback<decltype(stopEither)> onSession(stop, stopEither);
    const std::stop_callback<decltype(stopEither)> onRunner(currentStopToken(), stopEither);
    // The origin is put in front so that the caller gets a whole URL it can split.
    return origin + listener->waitForRedirect(path, either.get_token(), deadline);
  };
  runOffUIThread(*services_.runner, std::move(wait), uiExecutor_, lifetime_.token(),
                 [this, session, next = std::move(next)](Reply<std::string> reply) {
                   webAuthenticationEnded(session, std::move(reply), next);
                 });
}

void AccountSessionStore::webAuthenticationEnded(const std::shared_ptr<WebSession>& session,
                                                 Reply<std::string> reply,
                                                 const ReplyHandler<std::string>& next) {
  Reply<std::string> callback = replyFrom([&] {
    try {
      return valueOf(std::move(reply));
    } catch (const WebAuthenticationTimedOut&) {
      // Only the timeout is given another text. A cancellation passes unchanged, or
      // endSignInAttempt would show it as an error.
      throw Error("auth.web.timedOut");
    }
  });
  // A page that was replaced or cleared in the meantime must not remove the address of a newer
  // one. next is called in either case.
  if (webSession_ == session) {
    webSession_.reset();
    webAuthenticationAddress_.reset();
    publish();
  }
  next(std::move(callback));
}

// --- E-mail registration ---------------------------------------------------------------------

struct AccountSessionStore::EmailRegistration {
  // The data of one registration, shared by the callbacks of the flush, the bot check and the
  // final reply.
  std::uint64_t generation;
  std::string address;
  std::string password;
  bool ageConfirmed;
  std::optional<std::string> termsVersion;
  Done done;
};

void AccountSessionStore::registerWithEmail(std::string email, std::string password,
                                            bool ageConfirmed,
                                            std::optional<std::string> termsVersion, Done done) {
  // Braced initialisers are evaluated from left to right, so the attempt begins and its generation
  // is noted before the other fields are filled.
  auto registration = std::make_shared<EmailRegistration>(
      EmailRegistration{beginSignInAttempt(), std::move(email), std::move(password), ageConfirmed,
                        std::move(termsVersion), std::move(done)});
  flushPendingLogoutsThen([this, registration] {
    if (registration->generation != authenticationGeneration_) {
      if (registration->done) registration->done();
      return;
    }
    // Replaced in place, so the payload built after the bot check uses the normalised address.
    registration->address = normalisedEmail(registration->address);
    if (registration->address.empty() || registration->password.empty()) {
      emailRegistrationEnded(*registration,
                             std::make_exception_ptr(SessionError::server(localizedString(
                                 "auth.email.missingCredentials", {}, languageCode()))));
      return;
    }
    requestTurnstileToken([this, registration](Reply<std::string> token) {
      sendEmailRegistration(registration, std::move(token));
    });
  });
}

namespace {

// The token of the bot check's redirect.
std::string turnstileTokenOf(const std::string& callback) {
  const std::optional<URLParts> parts = splitURL(callback);
  if (!parts || !parts->query) throw SessionError(SessionError::Kind::invalidResponse);
  const auto token = firstItem(queryItems(*parts->query), "token");
  // "?token=abc" yields abc. A query without the item, with the item but no value, or with an
  // empty value is refused.
  if (!token || !*token || (*token)->empty()) {
    throw SessionError(SessionError::Kind::invalidResponse);
  }
  return **token;
}

}  // namespace

void AccountSessionStore::requestTurnstileToken(ReplyHandler<std::string> next) {
  std::string page;
  try {
    const std::optional<std::string> base =
        services_.configuration ? services_.configuration->baseURLValue() : std::nullopt;
    if (!base) throw SessionError(SessionError::Kind::missingConfiguration);
    // Only the address is taken from this request; the browser opens the page, and nothing is sent
    // from here.
    page = makeRequest("turnstile/email-registration", "GET", std::nullopt).url;
  } catch (...) {
    next(std::current_exception());
    return;
  }
  // Any app language other than English gets the German page.
  const std::string language = languageCode() == "en" ? "en" : "de";
  // Capturing by reference holds because startWebAuthenticationSession calls this before it
  // returns.
  const auto pageFor = [&](const std::string& origin) {
    return page + "?" +
           encodeQuery({{"lang", language}, {"redirect_uri", origin + "/email-registration"}});
  };
  startWebAuthenticationSession(pageFor, "/email-registration",
                                [next = std::move(next)](Reply<std::string> callback) {
                                  next(replyFrom([&] {
                                    return turnstileTokenOf(valueOf(std::move(callback)));
                                  }));
                                });
}

void AccountSessionStore::sendEmailRegistration(std::shared_ptr<EmailRegistration> registration,
                                                Reply<std::string> turnstile) {
  nlohmann::json payload;
  try {
    // If the bot check failed or was cancelled, valueOf throws here and the registration ends
    // without a request.
    payload = emailRegisterPayload(registration->ageConfirmed, registration->termsVersion,
                                   registration->address, registration->password,
                                   valueOf(std::move(turnstile)), device());
  } catch (...) {
    emailRegistrationEnded(*registration, std::current_exception());
    return;
  }
  sendJSON("auth/email/register", "POST", std::nullopt, std::move(payload),
           [this, registration](Reply<nlohmann::json> reply) {
             // Success ends the attempt with no user yet: the pending registration is set and the
             // code step follows.
             emailRegistrationEnded(*registration, failureOf([&] {
                                      emailRegistrationChallenged(valueOf(std::move(reply)));
                                    }));
           });
}

void AccountSessionStore::emailRegistrationChallenged(const nlohmann::json& reply) {
  const auto challenge = decodeReply<EmailRegistrationChallengeResponse>(reply);
  const std::optional<SessionTime> expiry = parseServerDate(challenge.expiresAt);
  // An expiry that cannot be parsed is refused like a missing confirmation, since the pending
  // registration needs a real date.
  if (!challenge.ok || !challenge.requiresVerification || !expiry) {
    throw SessionError(SessionError::Kind::invalidResponse);
  }
  pendingEmailRegistration_ =
      PendingEmailRegistration{challenge.verificationToken, challenge.email, *expiry};
  publish();
}

void AccountSessionStore::emailRegistrationEnded(const EmailRegistration& registration,
                                                 const std::exception_ptr& failure) {
  endSignInAttempt(registration.generation, failure);
  if (registration.done) registration.done();
}

void AccountSessionStore::verifyEmailRegistration(std::string code, Done done) {
  const std::uint64_t generation = authenticationGeneration_;
  // A copy, because a sign-out or clearPendingEmailRegistration can reset the member.
  const std::optional<PendingEmailRegistration> pending = pendingEmailRegistration_;
  if (!pending) {
    // No attempt has begun at this point, so the busy flag needs no reset.
    errorMessage_ = localizedString("auth.email.verificationExpired", {}, languageCode());
    publish();
    if (done) done();
    return;
  }
  beginSignInAttempt();
  nlohmann::json payload;
  try {
    const std::string trimmed = trimWhitespaceAndNewlines(code);
    // Checked after trimming, so " 123456\n" passes while five or seven digits fail without a
    // request.
    if (!isSixDigitCode(trimmed)) {
      throw SessionError::server(
          localizedString("auth.email.verificationCodeInvalid", {}, languageCode()));
    }
    payload = emailVerificationPayload(pending->verificationToken, trimmed, device());
  } catch (...) {
    // The pending registration is kept, so the user can enter the code again.
    endSignInAttempt(generation, std::current_exception());
    if (done) done();
    return;
  }
  sendJSON("auth/email/register/verify", "POST", std::nullopt, std::move(payload),
           [this, generation, done = std::move(done)](Reply<nlohmann::json> reply) {
             endSignInAttempt(generation, failureOf([&] {
                                emailRegistrationVerified(generation, valueOf(std::move(reply)));
                              }));
             if (done) done();
           });
}

void AccountSessionStore::emailRegistrationVerified(std::uint64_t generation,
                                                    const nlohmann::json& reply) {
  // Decoded before the pending registration is dropped: an unreadable reply leaves the code step
  // in place.
  const AuthResponse auth = decodeReply<AuthResponse>(reply);
  pendingEmailRegistration_.reset();
  publish();
  try {
    applySignIn(sessionUserFromAuthResponse(auth, services_.now()), generation);
  } catch (const SessionError& error) {
    // The account exists now; only this device could not keep its session. Say so, rather
    // than leaving a code step whose registration is gone.
    if (error.kind() != SessionError::Kind::secureStorage) throw;
    throw Error("auth.email.registeredNotKept");
  }
}

}  // namespace Tessaria
