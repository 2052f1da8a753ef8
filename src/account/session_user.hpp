// The signed-in user, its role and sign-in provider, the pending registrations of the session
// store, and the JSON records the store exchanges with the account API. Stored dates are numbers
// of seconds since 2001-01-01T00:00:00Z; dates in API replies are ISO 8601 strings.
#pragma once

#include <chrono>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Tessaria {

using SessionClock = std::chrono::system_clock;
using SessionTime = SessionClock::time_point;

enum class AppUserRole { guest, standard, admin };

std::string_view rawValue(AppUserRole role);
// The exact raw value ("guest", "standard", "admin"); no trimming or case folding.
std::optional<AppUserRole> appUserRoleFromRawValue(std::string_view raw);
// A server's role string: trimmed and lower-cased, "admin", "standard" or "member", "guest";
// anything else (none included) gives guest for a guest account and standard otherwise.
AppUserRole appUserRoleFromServerValue(const std::optional<std::string>& role, bool isGuest);

enum class AuthProvider { guest, apple, google, email };

std::string_view rawValue(AuthProvider provider);
std::optional<AuthProvider> authProviderFromRawValue(std::string_view raw);
// The exact raw value, else guest for a guest account and apple otherwise.
AuthProvider authProviderFromServerValue(std::string_view provider, bool isGuest);

struct AppSessionUser {
  std::string userID;
  std::string displayName;
  // From when the display name may be changed again.
  std::optional<SessionTime> displayNameChangeAvailableAt;
  std::string email;
  // A guest is signed in but has no account on the server: no uploads, no profile.
  bool isGuest = false;
  AuthProvider authProvider = AuthProvider::email;
  AppUserRole role = AppUserRole::standard;
  bool backendCanUpload = false;
  bool backendCanShareModels = false;
  bool backendCanManageAllModels = false;
  bool backendCanViewAdminMetrics = false;
  // Uploads are refused while this lies after the current time.
  std::optional<SessionTime> uploadSuspendedUntil;
  std::string sessionToken;
  SessionTime expiresAt{};

  // Every field equal; texts compare as canonically equivalent Unicode.
  bool operator==(const AppSessionUser& other) const;
};

// The stored form: the JSON object under the record's keys ("canUpload" and the other flags
// without the prefix), absent dates left out, dates as seconds since 2001 (whole numbers as JSON
// integers).
nlohmann::json storedJSON(const AppSessionUser& user);
std::string encodeStoredSessionUser(const AppSessionUser& user);
// Throws JSONDecodingError for a missing key, a wrong type, an unknown role or provider, or a
// date that is no number; unknown keys are ignored.
AppSessionUser sessionUserFromStoredJSON(const nlohmann::json& json);
// The bytes of a stored record (at most 64 KiB, 16 levels deep); none when they do not decode.
std::optional<AppSessionUser> decodeStoredSessionUser(std::string_view bytes);

// Seconds since 2001-01-01T00:00:00Z, and back: none for a count that is no possible date (see
// checkedSystemTime), a possible one beyond the clock's range clamped to its nearer end.
double referenceSeconds(SessionTime time);
std::optional<SessionTime> fromReferenceSeconds(double seconds);

// An ISO 8601 internet date-time (date, "T", time with colons, a zone designator "Z" or
// "+hh:mm"), with fractional seconds or without (parseISO8601 reads the rest); none for any
// other text. A date beyond the clock's range (before 1678 or after 2261) is clamped to its
// nearer end.
std::optional<SessionTime> parseServerDate(const std::optional<std::string>& text);

// Whether a suspension of uploads that lasts until `until` holds at `now`: one whose date has
// passed is none.
bool uploadsSuspendedAt(const std::optional<SessionTime>& until, SessionTime now);
// The end of a suspension that holds at `now`, as the user is told it: none when it holds no
// longer, or when its date lies where the clock cannot hold it (a server's year 1 or 9999, clamped
// to an end of the clock's range), which would be told as another year.
std::optional<SessionTime> toldSuspensionEnd(const std::optional<SessionTime>& until, SessionTime now);

struct PendingEmailRegistration {
  std::string verificationToken;
  std::string email;
  SessionTime expiresAt;

  bool operator==(const PendingEmailRegistration&) const = default;
};

struct AppleIdentity {
  std::string token;
  std::string code;
  std::string nonce;
  std::string subject;
  bool operator==(const AppleIdentity&) const = default;
};
struct GoogleIdentity {
  std::string token;
  bool operator==(const GoogleIdentity&) const = default;
};
using ProviderIdentity = std::variant<AppleIdentity, GoogleIdentity>;

struct PendingProviderRegistration {
  std::string id;
  ProviderIdentity identity;
  std::string generation;
  std::optional<std::string> previousUserID;
  SessionTime expiresAt;

  bool operator==(const PendingProviderRegistration&) const = default;
};

// Replies of the account API. Decoding throws JSONDecodingError for a missing key, a null or a
// value of another type in a required field; optional fields accept a missing key or null.

// The account as both the sign-in and the account replies carry it.
struct AccountReplyFields {
  std::optional<std::string> displayNameChangeAvailableAt;
  std::string userID;
  std::string displayName;
  std::string email;
  bool isGuest = false;
  std::string authProvider;
  std::string role;
  bool canUpload = false;
  bool canShareModels = false;
  bool canManageAllModels = false;
  bool canViewAdminMetrics = false;
  std::optional<std::string> uploadSuspendedUntil;

  static AccountReplyFields fromJSON(const nlohmann::json& json);
};

struct AuthResponse {
  AccountReplyFields account;
  std::string sessionToken;
  std::string expiresAt;

  static AuthResponse fromJSON(const nlohmann::json& json);
};

struct MeResponse {
  AccountReplyFields account;
  std::optional<std::string> pendingEmailChange;

  static MeResponse fromJSON(const nlohmann::json& json);
};

struct EmailRegistrationChallengeResponse {
  bool ok = false;
  bool requiresVerification = false;
  std::string verificationToken;
  std::string email;
  std::string expiresAt;

  static EmailRegistrationChallengeResponse fromJSON(const nlohmann::json& json);
};

struct GenericOKResponse {
  bool ok = false;
  std::optional<std::string> message;

  static GenericOKResponse fromJSON(const nlohmann::json& json);
};

struct GoogleTokenResponse {
  std::string idToken;  // "id_token"
  static GoogleTokenResponse fromJSON(const nlohmann::json& json);
};

struct ServerError {
  std::string error;
  std::optional<std::string> code;
  static ServerError fromJSON(const nlohmann::json& json);
};

// The session user of a sign-in reply: dates parsed (an unreadable expiry is `now`), provider
// and role by their server rules, the flags copied.
AppSessionUser sessionUserFromAuthResponse(const AuthResponse& reply, SessionTime now);
// The user of an account reply, keeping the session token and expiry of `current`.
AppSessionUser sessionUserFromMeResponse(const MeResponse& reply, const AppSessionUser& current);

// Request bodies. Optional values without a value are left out.
struct DeviceFields {
  std::string deviceID;
  std::string deviceName;
};
nlohmann::json emailLoginPayload(std::string_view email, std::string_view password,
                                 const DeviceFields& device);
nlohmann::json emailRegisterPayload(bool ageConfirmed, const std::optional<std::string>& terms,
                                    std::string_view email, std::string_view password,
                                    std::string_view turnstileToken, const DeviceFields& device);
nlohmann::json emailVerificationPayload(std::string_view verificationToken, std::string_view code,
                                        const DeviceFields& device);
nlohmann::json providerPayload(const ProviderIdentity& identity, bool ageConfirmed,
                               const std::optional<std::string>& terms, const DeviceFields& device);
// A JSON object of string members, in order.
nlohmann::json stringObject(const std::vector<std::pair<std::string, std::string>>& members);
nlohmann::json updateProfilePayload(const std::optional<std::string>& displayName,
                                    const std::optional<std::string>& email);

}  // namespace Tessaria
