/*
 * Converts the signed-in user between its in-memory form, the JSON kept on the device and the
 * server's replies, and builds the bodies of account requests. Stored JSON is read strictly: an
 * unknown role or provider, or an impossible date, rejects the whole user. Server replies are read
 * in two steps: the fromJSON functions check the shape and keep dates and names as text, then the
 * sessionUserFrom functions interpret that text and fall back where it is unknown. Stored dates
 * are numbers of seconds, server dates are ISO text, and the two must not be mixed. Decoding
 * errors are thrown, and only decodeStoredSessionUser turns them into an empty result.
 */
#include "account/session_user.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "core/unicode_text.hpp"
#include "export/iso_date.hpp"
#include "platform/json_depth.hpp"

namespace Tessaria {

namespace {

// 65,536 bytes; input of exactly that size is still accepted.
constexpr std::size_t maxStoredUserBytes = 64u << 10;
constexpr int maxStoredUserDepth = 16;

// 2001-01-01T00:00:00Z in seconds of the Unix epoch.
constexpr std::int64_t referenceEpoch = 978'307'200;

// Only a JSON true or false passes; 0, 1 or "true" in quotes throws an error that names the key.
bool requireBool(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_boolean()) throw JSONDecodingError(key);
  return value.get<bool>();
}

std::optional<std::string> optionalString(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (value == nullptr) return std::nullopt;
  return stringValue(*value, key);
}

// A stored date: a number of seconds since 2001 that gives a possible date.
SessionTime storedDateValue(const nlohmann::json& value, std::string_view key) {
  // Integers and fractions both count as numbers here, which is needed because storedDate writes
  // either.
  if (!value.is_number()) throw JSONDecodingError(key);
  const std::optional<SessionTime> date = fromReferenceSeconds(value.get<double>());
  if (!date) throw JSONDecodingError(key);
  return *date;
}

std::optional<SessionTime> optionalStoredDate(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (value == nullptr) return std::nullopt;
  return storedDateValue(*value, key);
}

nlohmann::json storedDate(SessionTime time) {
  const double seconds = referenceSeconds(time);
  // Whole seconds are written as an integer, so one minute after the reference date is 60 and half
  // a second later is 60.5. The bound stays below 2^53, up to which a double holds every integer
  // exactly, and keeps the cast within the range of int64.
  if (std::floor(seconds) == seconds && std::fabs(seconds) < 9.0e15) {
    return static_cast<std::int64_t>(seconds);
  }
  return seconds;
}

// Two absent times are equal, and an absent one never equals a present one. Once has_value()
// agrees, testing a alone is enough to dereference both.
bool optionalTimeEqual(const std::optional<SessionTime>& a, const std::optional<SessionTime>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

// These names are written into the stored session and searched by appUserRoleFromRawValue.
// Changing one makes sessions stored under the old name unreadable, and a new role needs both a
// case here and a place in that function's list.
std::string_view rawValue(AppUserRole role) {
  switch (role) {
    case AppUserRole::guest:
      return "guest";
    case AppUserRole::standard:
      return "standard";
    case AppUserRole::admin:
      return "admin";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return "standard";
}

std::optional<AppUserRole> appUserRoleFromRawValue(std::string_view raw) {
  for (const AppUserRole role : {AppUserRole::guest, AppUserRole::standard, AppUserRole::admin}) {
    if (rawValue(role) == raw) return role;
  }
  return std::nullopt;
}

// A recognised role name wins over isGuest, which decides only when the name is absent or unknown.
// For example, " Member" is trimmed and lower-cased to "member" and gives standard, while "owner"
// with isGuest true gives guest.
AppUserRole appUserRoleFromServerValue(const std::optional<std::string>& role, bool isGuest) {
  if (role) {
    const std::string cleaned = lowercasedUnicode(trimWhitespaceAndNewlines(*role));
    if (cleaned == "admin") return AppUserRole::admin;
    if (cleaned == "standard" || cleaned == "member") return AppUserRole::standard;
    if (cleaned == "guest") return AppUserRole::guest;
  }
  return isGuest ? AppUserRole::guest : AppUserRole::standard;
}

std::string_view rawValue(AuthProvider provider) {
  switch (provider) {
    case AuthProvider::guest:
      return "guest";
    case AuthProvider::apple:
      return "apple";
    case AuthProvider::google:
      return "google";
    case AuthProvider::email:
      return "email";
  }
  return "email";
}

std::optional<AuthProvider> authProviderFromRawValue(std::string_view raw) {
  for (const AuthProvider provider :
       {AuthProvider::guest, AuthProvider::apple, AuthProvider::google, AuthProvider::email}) {
    if (rawValue(provider) == raw) return provider;
  }
  return std::nullopt;
}

// Unlike the role, the provider name is matched exactly, without trimming or lower-casing. A name
// that is not found gives guest or apple, depending on isGuest.
AuthProvider authProviderFromServerValue(std::string_view provider, bool isGuest) {
  if (const auto exact = authProviderFromRawValue(provider)) return *exact;
  return isGuest ? AuthProvider::guest : AuthProvider::apple;
}

// LocalSessionStore::signIn skips publishing when this returns true, so a field left out of the
// comparison could change without observers hearing of it.
bool AppSessionUser::operator==(const AppSessionUser& other) const {
  return canonicallyEqual(userID, other.userID) &&
         canonicallyEqual(displayName, other.displayName) &&
         optionalTimeEqual(displayNameChangeAvailableAt, other.displayNameChangeAvailableAt) &&
         canonicallyEqual(email, other.email) && isGuest == other.isGuest &&
         authProvider == other.authProvider && role == other.role &&
         backendCanUpload == other.backendCanUpload &&
         backendCanShareModels == other.backendCanShareModels &&
         backendCanManageAllModels == other.backendCanManageAllModels &&
         backendCanViewAdminMetrics == other.backendCanViewAdminMetrics &&
         optionalTimeEqual(uploadSuspendedUntil, other.uploadSuspendedUntil) &&
         canonicallyEqual(sessionToken, other.sessionToken) && expiresAt == other.expiresAt;
}

double referenceSeconds(SessionTime time) {
  // Whole seconds and the fraction apart, so that a moment on a whole second stays whole.
  const auto whole = std::chrono::floor<std::chrono::seconds>(time);
  // Because floor rounds towards the past, the fraction is never negative, even before 2001. A
  // quarter of a second before the reference date gives whole seconds of -1 and a fraction of
  // 0.75, which add up to -0.25.
  const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(time - whole);
  return static_cast<double>(whole.time_since_epoch().count() - referenceEpoch) +
         static_cast<double>(fraction.count()) / 1e9;
}

// The inverse of referenceSeconds: 60 means one minute after the reference date. An empty result
// makes storedDateValue throw.
std::optional<SessionTime> fromReferenceSeconds(double seconds) {
  return checkedSystemTime(seconds, DateSeconds(std::chrono::seconds(referenceEpoch)));
}

// The keys must match those in sessionUserFromStoredJSON, and they differ from the field names:
// backendCanUpload is stored as "canUpload". An absent optional date is left out rather than
// written as null.
nlohmann::json storedJSON(const AppSessionUser& user) {
  nlohmann::json json = nlohmann::json::object();
  json["userID"] = user.userID;
  json["displayName"] = user.displayName;
  if (user.displayNameChangeAvailableAt) {
    json["displayNameChangeAvailableAt"] = storedDate(*user.displayNameChangeAvailableAt);
  }
  json["email"] = user.email;
  json["isGuest"] = user.isGuest;
  json["authProvider"] = std::string(rawValue(user.authProvider));
  json["role"] = std::string(rawValue(user.role));
  json["canUpload"] = user.backendCanUpload;
  json["canShareModels"] = user.backendCanShareModels;
  json["canManageAllModels"] = user.backendCanManageAllModels;
  json["canViewAdminMetrics"] = user.backendCanViewAdminMetrics;
  if (user.uploadSuspendedUntil) {
    json["uploadSuspendedUntil"] = storedDate(*user.uploadSuspendedUntil);
  }
  json["sessionToken"] = user.sessionToken;
  json["expiresAt"] = storedDate(user.expiresAt);
  return json;
}

// dump() throws if a text field is not valid UTF-8.
std::string encodeStoredSessionUser(const AppSessionUser& user) { return storedJSON(user).dump(); }

// Throws at the first member that does not fit, so a caller never receives a half-filled user.
AppSessionUser sessionUserFromStoredJSON(const nlohmann::json& json) {
  AppSessionUser user;
  user.userID = requireString(json, "userID");
  user.displayName = requireString(json, "displayName");
  user.displayNameChangeAvailableAt = optionalStoredDate(json, "displayNameChangeAvailableAt");
  user.email = requireString(json, "email");
  user.isGuest = requireBool(json, "isGuest");
  // The raw-value lookup is used instead of the server one, so that an unknown stored name is an
  // error and not silently replaced by a fallback. The role below is handled the same way.
  const auto provider = authProviderFromRawValue(requireString(json, "authProvider"));
  if (!provider) throw JSONDecodingError("authProvider");
  user.authProvider = *provider;
  const auto role = appUserRoleFromRawValue(requireString(json, "role"));
  if (!role) throw JSONDecodingError("role");
  user.role = *role;
  user.backendCanUpload = requireBool(json, "canUpload");
  user.backendCanShareModels = requireBool(json, "canShareModels");
  user.backendCanManageAllModels = requireBool(json, "canManageAllModels");
  user.backendCanViewAdminMetrics = requireBool(json, "canViewAdminMetrics");
  user.uploadSuspendedUntil = optionalStoredDate(json, "uploadSuspendedUntil");
  user.sessionToken = requireString(json, "sessionToken");
  user.expiresAt = storedDateValue(requireMember(json, "expiresAt"), "expiresAt");
  return user;
}

// Oversized, malformed, too deeply nested and incomplete input all give none; the caller cannot
// tell these cases apart.
std::optional<AppSessionUser> decodeStoredSessionUser(std::string_view bytes) {
  // Checked before parsing, so that oversized input costs no parsing work or memory.
  if (bytes.size() > maxStoredUserBytes) return std::nullopt;
  try {
    return sessionUserFromStoredJSON(parseJSONWithinDepth(bytes, maxStoredUserDepth));
  } catch (...) {
    return std::nullopt;
  }
}

// Absent and unreadable text both give none. With a tail of ".25Z" the digits give nanos 25 at
// scale 2, seven more multiplications by ten make 250,000,000 nanoseconds, and the text passed on
// to parseISO8601 ends in a plain "Z".
std::optional<SessionTime> parseServerDate(const std::optional<std::string>& maybeText) {
  if (!maybeText) return std::nullopt;
  std::string text = *maybeText;
  // A fraction of the second is read here; the rest is the plain internet date-time.
  std::chrono::nanoseconds fraction{0};
  // Date, "T" and time down to the seconds take 19 characters, so a fraction can only start at
  // index 19. The size is tested first to keep the index in range.
  if (text.size() > 19 && text[19] == '.') {
    std::size_t end = 20;
    std::int64_t nanos = 0;
    int scale = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      // Digits after the ninth are dropped without rounding, which keeps nanos at or below
      // 999,999,999 however long the fraction is. The position still advances past them, so that
      // they are erased as well.
      if (scale < 9) {
        nanos = nanos * 10 + (text[end] - '0');
        ++scale;
      }
      ++end;
    }
    // A point with no digit after it is not accepted as a date.
    if (end == 20) return std::nullopt;
    for (; scale < 9; ++scale) nanos *= 10;
    fraction = std::chrono::nanoseconds(nanos);
    // Removes the point and its digits but keeps the zone that follows them.
    text.erase(19, end - 19);
  }
  const std::optional<DateSeconds> whole = parseISO8601(text);
  if (!whole) return std::nullopt;
  return checkedSystemTime(*whole, fraction);
}

// The end itself is no longer suspended: when until equals now, the result is false.
bool uploadsSuspendedAt(const std::optional<SessionTime>& until, SessionTime now) {
  return until && *until > now;
}

// An end that fails liesWithinClock gives none although the suspension is still running. An empty
// result therefore does not mean that uploads are allowed; uploadsSuspendedAt answers that.
std::optional<SessionTime> toldSuspensionEnd(const std::optional<SessionTime>& until, SessionTime now) {
  if (!uploadsSuspendedAt(until, now) || !liesWithinClock(*until)) return std::nullopt;
  return until;
}

// Dates, role and provider stay as text here, so an unfamiliar role or an odd date does not fail
// the decoding; userOfAccount interprets them later.
AccountReplyFields AccountReplyFields::fromJSON(const nlohmann::json& json) {
  AccountReplyFields account;
  account.displayNameChangeAvailableAt = optionalString(json, "displayNameChangeAvailableAt");
  account.userID = requireString(json, "userID");
  account.displayName = requireString(json, "displayName");
  account.email = requireString(json, "email");
  account.isGuest = requireBool(json, "isGuest");
  account.authProvider = requireString(json, "authProvider");
  account.role = requireString(json, "role");
  account.canUpload = requireBool(json, "canUpload");
  account.canShareModels = requireBool(json, "canShareModels");
  account.canManageAllModels = requireBool(json, "canManageAllModels");
  account.canViewAdminMetrics = requireBool(json, "canViewAdminMetrics");
  account.uploadSuspendedUntil = optionalString(json, "uploadSuspendedUntil");
  return account;
}

// The account fields and the session lie side by side in one object, so the same json is handed to
// each reader. The braces fill the result by position, so the order of the values matters.
AuthResponse AuthResponse::fromJSON(const nlohmann::json& json) {
  return {AccountReplyFields::fromJSON(json), requireString(json, "sessionToken"),
          requireString(json, "expiresAt")};
}

MeResponse MeResponse::fromJSON(const nlohmann::json& json) {
  AccountReplyFields account = AccountReplyFields::fromJSON(json);
  return {std::move(account), optionalString(json, "pendingEmailChange")};
}

EmailRegistrationChallengeResponse EmailRegistrationChallengeResponse::fromJSON(
    const nlohmann::json& json) {
  EmailRegistrationChallengeResponse reply;
  reply.ok = requireBool(json, "ok");
  reply.requiresVerification = requireBool(json, "requiresVerification");
  reply.verificationToken = requireString(json, "verificationToken");
  reply.email = requireString(json, "email");
  reply.expiresAt = requireString(json, "expiresAt");
  return reply;
}

GenericOKResponse GenericOKResponse::fromJSON(const nlohmann::json& json) {
  return {requireBool(json, "ok"), optionalString(json, "message")};
}

GoogleTokenResponse GoogleTokenResponse::fromJSON(const nlohmann::json& json) {
  return {requireString(json, "id_token")};
}

// "error" is required, so a body without it throws instead of yielding an empty error; "code" may
// be absent.
ServerError ServerError::fromJSON(const nlohmann::json& json) {
  return {requireString(json, "error"), optionalString(json, "code")};
}

namespace {

// The user of an account reply, without its session.
AppSessionUser userOfAccount(const AccountReplyFields& account) {
  // sessionToken and expiresAt are not set here; each caller has to fill in both before the user
  // is complete.
  AppSessionUser user;
  user.userID = account.userID;
  user.displayName = account.displayName;
  // An unreadable server date becomes none and the rest of the account is kept, whereas an
  // impossible stored date rejects the whole user.
  user.displayNameChangeAvailableAt = parseServerDate(account.displayNameChangeAvailableAt);
  user.email = account.email;
  user.isGuest = account.isGuest;
  user.authProvider = authProviderFromServerValue(account.authProvider, account.isGuest);
  user.role = appUserRoleFromServerValue(account.role, account.isGuest);
  user.backendCanUpload = account.canUpload;
  user.backendCanShareModels = account.canShareModels;
  user.backendCanManageAllModels = account.canManageAllModels;
  user.backendCanViewAdminMetrics = account.canViewAdminMetrics;
  user.uploadSuspendedUntil = parseServerDate(account.uploadSuspendedUntil);
  return user;
}

}  // namespace

AppSessionUser sessionUserFromAuthResponse(const AuthResponse& reply, SessionTime now) {
  AppSessionUser user = userOfAccount(reply.account);
  user.sessionToken = reply.sessionToken;
  // If the expiry cannot be read, the sign-in still yields a user, but one whose session ends at
  // now instead of lasting indefinitely.
  user.expiresAt = parseServerDate(reply.expiresAt).value_or(now);
  return user;
}

// This reply carries no session, so token and expiry come from the current user. Everything else
// is replaced, including a suspension noted earlier through noteUploadSuspension, which lasts only
// if the reply repeats it.
AppSessionUser sessionUserFromMeResponse(const MeResponse& reply, const AppSessionUser& current) {
  AppSessionUser user = userOfAccount(reply.account);
  user.sessionToken = current.sessionToken;
  user.expiresAt = current.expiresAt;
  return user;
}

nlohmann::json emailLoginPayload(std::string_view email, std::string_view password,
                                 const DeviceFields& device) {
  // The JSON library turns a list of pairs that each start with a string into an object, not an
  // array.
  return {{"email", email},
          {"password", password},
          {"deviceID", device.deviceID},
          {"deviceName", device.deviceName}};
}

nlohmann::json emailRegisterPayload(bool ageConfirmed, const std::optional<std::string>& terms,
                                    std::string_view email, std::string_view password,
                                    std::string_view turnstileToken, const DeviceFields& device) {
  nlohmann::json json = nlohmann::json::object();
  json["ageConfirmed"] = ageConfirmed;
  // Without a version the member is left out altogether, not sent as null.
  if (terms) json["termsVersion"] = *terms;
  json["email"] = email;
  json["password"] = password;
  json["turnstileToken"] = turnstileToken;
  json["supportsEmailVerification"] = true;
  json["deviceID"] = device.deviceID;
  json["deviceName"] = device.deviceName;
  return json;
}

nlohmann::json emailVerificationPayload(std::string_view verificationToken, std::string_view code,
                                        const DeviceFields& device) {
  return {{"verificationToken", verificationToken},
          {"code", code},
          {"deviceID", device.deviceID},
          {"deviceName", device.deviceName}};
}

nlohmann::json providerPayload(const ProviderIdentity& identity, bool ageConfirmed,
                               const std::optional<std::string>& terms,
                               const DeviceFields& device) {
  nlohmann::json json = nlohmann::json::object();
  json["ageConfirmed"] = ageConfirmed;
  if (terms) json["termsVersion"] = *terms;
  // get_if returns null when the identity is not Apple's, and the other branch then requires
  // Google's: std::get throws if the variant holds anything else. The two providers use different
  // member names for their token.
  if (const auto* apple = std::get_if<AppleIdentity>(&identity)) {
    json["identityToken"] = apple->token;
    json["authorizationCode"] = apple->code;
    json["rawNonce"] = apple->nonce;
  } else {
    json["idToken"] = std::get<GoogleIdentity>(identity).token;
  }
  json["deviceID"] = device.deviceID;
  json["deviceName"] = device.deviceName;
  return json;
}

// A repeated key keeps its last value: ("a", "1") followed by ("a", "2") gives {"a": "2"}.
nlohmann::json stringObject(const std::vector<std::pair<std::string, std::string>>& members) {
  // Starting from an explicit object makes an empty list serialise as {} and not as null.
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : members) json[key] = value;
  return json;
}

// Only the values that are present are sent, so a caller can change one without mentioning the
// other. An empty string counts as present and is sent; with neither value the body is {}.
nlohmann::json updateProfilePayload(const std::optional<std::string>& displayName,
                                    const std::optional<std::string>& email) {
  nlohmann::json json = nlohmann::json::object();
  if (displayName) json["displayName"] = *displayName;
  if (email) json["email"] = *email;
  return json;
}

}  // namespace Tessaria
