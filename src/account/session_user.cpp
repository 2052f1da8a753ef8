#include "account/session_user.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "core/unicode_text.hpp"
#include "platform/json_depth.hpp"

namespace tessaria {

namespace {

constexpr std::size_t maxStoredUserBytes = 64u << 10;
constexpr int maxStoredUserDepth = 16;

// 2001-01-01T00:00:00Z in seconds of the Unix epoch.
constexpr std::int64_t referenceEpoch = 978'307'200;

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

double requireNumber(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_number()) throw JSONDecodingError(key);
  return value.get<double>();
}

std::optional<SessionTime> optionalStoredDate(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json* value = optionalMember(json, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) throw JSONDecodingError(key);
  return fromReferenceSeconds(value->get<double>());
}

nlohmann::json storedDate(SessionTime time) {
  const double seconds = referenceSeconds(time);
  if (std::floor(seconds) == seconds && std::fabs(seconds) < 9.0e15) {
    return static_cast<std::int64_t>(seconds);
  }
  return seconds;
}

bool optionalTimeEqual(const std::optional<SessionTime>& a, const std::optional<SessionTime>& b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

// Reads `count` decimal digits at `at`.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string_view rawValue(AppUserRole role) {
  switch (role) {
    case AppUserRole::guest:
      return "guest";
    case AppUserRole::standard:
      return "standard";
    case AppUserRole::admin:
      return "admin";
  }
  return "standard";
}

std::optional<AppUserRole> appUserRoleFromRawValue(std::string_view raw) {
  for (const AppUserRole role : {AppUserRole::guest, AppUserRole::standard, AppUserRole::admin}) {
    if (rawValue(role) == raw) return role;
  }
  return std::nullopt;
}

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

AuthProvider authProviderFromServerValue(std::string_view provider, bool isGuest) {
  if (const auto exact = authProviderFromRawValue(provider)) return *exact;
  return isGuest ? AuthProvider::guest : AuthProvider::apple;
}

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
  const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(time - whole);
  return static_cast<double>(whole.time_since_epoch().count() - referenceEpoch) +
         static_cast<double>(fraction.count()) / 1e9;
}

SessionTime fromReferenceSeconds(double seconds) {
  // Far outside the clock's range clamps instead of overflowing.
  const double clamped = std::clamp(seconds, -9.0e9, 9.0e9);
  const double whole = std::floor(clamped);
  const auto nanos = static_cast<std::int64_t>(std::llround((clamped - whole) * 1e9));
  return SessionTime(std::chrono::duration_cast<SessionClock::duration>(
      std::chrono::seconds(static_cast<std::int64_t>(whole) + referenceEpoch) +
      std::chrono::nanoseconds(nanos)));
}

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

std::string encodeStoredSessionUser(const AppSessionUser& user) { return storedJSON(user).dump(); }

AppSessionUser sessionUserFromStoredJSON(const nlohmann::json& json) {
  AppSessionUser user;
  user.userID = requireString(json, "userID");
  user.displayName = requireString(json, "displayName");
  user.displayNameChangeAvailableAt = optionalStoredDate(json, "displayNameChangeAvailableAt");
  user.email = requireString(json, "email");
  user.isGuest = requireBool(json, "isGuest");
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
  user.expiresAt = fromReferenceSeconds(requireNumber(json, "expiresAt"));
  return user;
}

std::optional<AppSessionUser> decodeStoredSessionUser(std::string_view bytes) {
  if (bytes.size() > maxStoredUserBytes) return std::nullopt;
  try {
    return sessionUserFromStoredJSON(parseJSONWithinDepth(bytes, maxStoredUserDepth));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<SessionTime> parseServerDate(const std::optional<std::string>& maybeText) {
  if (!maybeText) return std::nullopt;
  const std::string_view text = *maybeText;
  // YYYY-MM-DDTHH:MM:SS
  const auto year = digits(text, 0, 4);
  const auto month = digits(text, 5, 2);
  const auto day = digits(text, 8, 2);
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  const auto second = digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  std::size_t at = 19;
  std::chrono::nanoseconds fraction{0};
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    std::int64_t nanos = 0;
    int scale = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (scale < 9) {
        nanos = nanos * 10 + (text[at] - '0');
        ++scale;
      }
      ++at;
    }
    if (at == start) return std::nullopt;
    for (; scale < 9; ++scale) nanos *= 10;
    fraction = std::chrono::nanoseconds(nanos);
  }
  std::chrono::minutes offset{0};
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const auto offsetHours = digits(text, at + 1, 2);
    const auto offsetMinutes = digits(text, at + 4, 2);
    if (!offsetHours || !offsetMinutes || at + 3 >= text.size() || text[at + 3] != ':' ||
        *offsetHours > 23 || *offsetMinutes > 59) {
      return std::nullopt;
    }
    offset = std::chrono::hours(*offsetHours) + std::chrono::minutes(*offsetMinutes);
    if (text[at] == '-') offset = -offset;
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const auto moment = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                      std::chrono::minutes(*minute) + std::chrono::seconds(*second) + fraction -
                      offset;
  return std::chrono::time_point_cast<SessionClock::duration>(moment);
}

std::string formatServerDate(SessionTime time) {
  const auto days = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss clock{std::chrono::floor<std::chrono::milliseconds>(time - days)};
  char buffer[40];
  const auto millis = clock.subseconds().count();
  if (millis == 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(millis));
  }
  return buffer;
}

AuthResponse AuthResponse::fromJSON(const nlohmann::json& json) {
  AuthResponse reply;
  reply.displayNameChangeAvailableAt = optionalString(json, "displayNameChangeAvailableAt");
  reply.userID = requireString(json, "userID");
  reply.displayName = requireString(json, "displayName");
  reply.email = requireString(json, "email");
  reply.isGuest = requireBool(json, "isGuest");
  reply.authProvider = requireString(json, "authProvider");
  reply.role = requireString(json, "role");
  reply.canUpload = requireBool(json, "canUpload");
  reply.canShareModels = requireBool(json, "canShareModels");
  reply.canManageAllModels = requireBool(json, "canManageAllModels");
  reply.canViewAdminMetrics = requireBool(json, "canViewAdminMetrics");
  reply.uploadSuspendedUntil = optionalString(json, "uploadSuspendedUntil");
  reply.sessionToken = requireString(json, "sessionToken");
  reply.expiresAt = requireString(json, "expiresAt");
  return reply;
}

MeResponse MeResponse::fromJSON(const nlohmann::json& json) {
  MeResponse reply;
  reply.displayNameChangeAvailableAt = optionalString(json, "displayNameChangeAvailableAt");
  reply.pendingEmailChange = optionalString(json, "pendingEmailChange");
  reply.userID = requireString(json, "userID");
  reply.displayName = requireString(json, "displayName");
  reply.email = requireString(json, "email");
  reply.isGuest = requireBool(json, "isGuest");
  reply.authProvider = requireString(json, "authProvider");
  reply.role = requireString(json, "role");
  reply.canUpload = requireBool(json, "canUpload");
  reply.canShareModels = requireBool(json, "canShareModels");
  reply.canManageAllModels = requireBool(json, "canManageAllModels");
  reply.canViewAdminMetrics = requireBool(json, "canViewAdminMetrics");
  reply.uploadSuspendedUntil = optionalString(json, "uploadSuspendedUntil");
  return reply;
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

ServerError ServerError::fromJSON(const nlohmann::json& json) {
  return {requireString(json, "error"), optionalString(json, "code")};
}

AppSessionUser sessionUserFromAuthResponse(const AuthResponse& reply, SessionTime now) {
  AppSessionUser user;
  user.userID = reply.userID;
  user.displayName = reply.displayName;
  user.displayNameChangeAvailableAt = parseServerDate(reply.displayNameChangeAvailableAt);
  user.email = reply.email;
  user.isGuest = reply.isGuest;
  user.authProvider = authProviderFromServerValue(reply.authProvider, reply.isGuest);
  user.role = appUserRoleFromServerValue(reply.role, reply.isGuest);
  user.backendCanUpload = reply.canUpload;
  user.backendCanShareModels = reply.canShareModels;
  user.backendCanManageAllModels = reply.canManageAllModels;
  user.backendCanViewAdminMetrics = reply.canViewAdminMetrics;
  user.uploadSuspendedUntil = parseServerDate(reply.uploadSuspendedUntil);
  user.sessionToken = reply.sessionToken;
  user.expiresAt = parseServerDate(reply.expiresAt).value_or(now);
  return user;
}

AppSessionUser sessionUserFromMeResponse(const MeResponse& reply, const AppSessionUser& current) {
  AppSessionUser user;
  user.userID = reply.userID;
  user.displayName = reply.displayName;
  user.displayNameChangeAvailableAt = parseServerDate(reply.displayNameChangeAvailableAt);
  user.email = reply.email;
  user.isGuest = reply.isGuest;
  user.authProvider = authProviderFromServerValue(reply.authProvider, reply.isGuest);
  user.role = appUserRoleFromServerValue(reply.role, reply.isGuest);
  user.backendCanUpload = reply.canUpload;
  user.backendCanShareModels = reply.canShareModels;
  user.backendCanManageAllModels = reply.canManageAllModels;
  user.backendCanViewAdminMetrics = reply.canViewAdminMetrics;
  user.uploadSuspendedUntil = parseServerDate(reply.uploadSuspendedUntil);
  user.sessionToken = current.sessionToken;
  user.expiresAt = current.expiresAt;
  return user;
}

nlohmann::json emailLoginPayload(std::string_view email, std::string_view password,
                                 const DeviceFields& device) {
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

nlohmann::json stringObject(const std::vector<std::pair<std::string, std::string>>& members) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : members) json[key] = value;
  return json;
}

nlohmann::json updateProfilePayload(const std::optional<std::string>& displayName,
                                    const std::optional<std::string>& email) {
  nlohmann::json json = nlohmann::json::object();
  if (displayName) json["displayName"] = *displayName;
  if (email) json["email"] = *email;
  return json;
}

}  // namespace tessaria
