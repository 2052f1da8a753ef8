/*
 * Checks how a session user is made from the account API's replies, stored and read back, and what
 * the request bodies leave out. member() and auth() build one complete user and one complete
 * sign-in reply; the tests change parts of a fresh copy and compare what decoding makes of it.
 * Mappings, dates and suspensions are tables of input and expected result, run in a loop that
 * names the failing row. Dates are written as ISO texts and the current time is passed in as a
 * fixed one, so no result depends on the day of the run.
 */
#include "account/session_user.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

// The text has to be one that parseServerDate reads, since the result is dereferenced without a
// check. A date outside the clock's range comes back clamped, not as the date it spells.
SessionTime at(const char* text) { return *parseServerDate(std::string(text)); }

// Both optional dates are absent and two of the four flags are set. Each call gives an equal user,
// so a test can alter one copy and compare it with a new one.
AppSessionUser member() {
  AppSessionUser user;
  user.userID = "u1";
  user.displayName = "Ada";
  user.email = "ada@example.org";
  user.authProvider = AuthProvider::google;
  user.role = AppUserRole::admin;
  user.backendCanUpload = true;
  user.backendCanViewAdminMetrics = true;
  user.sessionToken = "t1";
  user.expiresAt = at("2026-03-01T12:00:00Z");
  return user;
}

// Holds every required field and neither optional date. Without sessionToken and expiresAt it
// serves as an account reply, as both carry the same account fields.
nlohmann::json auth() {
  return {{"userID", "u1"},
          {"displayName", "Ada"},
          {"email", "a@b.c"},
          {"isGuest", false},
          {"authProvider", "email"},
          {"role", "admin"},
          {"canUpload", true},
          {"canShareModels", false},
          {"canManageAllModels", false},
          {"canViewAdminMetrics", false},
          {"sessionToken", "t"},
          {"expiresAt", "2026-03-01T12:00:00Z"}};
}

TEST(SessionUserTest, StoredFormHasTheServerKeysReferenceSecondsAndNoAbsentDates) {
  const nlohmann::json stored = nlohmann::json::parse(encodeStoredSessionUser(member()));
  // From 2001-01-01 to 2026-03-01 are 9190 days, and 9190 * 86400 + 43200 for noon gives
  // 794059200.
  EXPECT_EQ(stored["expiresAt"], nlohmann::json(794059200));
  // The comparison above would also hold for 794059200.0, because nlohmann::json compares numbers
  // across their types; this line pins the integer form.
  EXPECT_TRUE(stored["expiresAt"].is_number_integer());
  EXPECT_FALSE(stored.contains("uploadSuspendedUntil"));
  EXPECT_FALSE(stored.contains("displayNameChangeAvailableAt"));
  for (const char* key :
       {"canUpload", "canShareModels", "canManageAllModels", "canViewAdminMetrics"}) {
    EXPECT_TRUE(stored.contains(key)) << key;
  }
  EXPECT_FALSE(stored.contains("backendCanUpload"));
  EXPECT_EQ(stored["authProvider"], "google");
  EXPECT_EQ(stored["role"], "admin");

  AppSessionUser suspended = member();
  suspended.uploadSuspendedUntil = at("2026-03-01T12:00:00.250Z");
  const nlohmann::json withSuspension = storedJSON(suspended);
  // A quarter of a second is exact in binary, so the count survives the text form and the equality
  // below can ask for the very same time.
  EXPECT_DOUBLE_EQ(withSuspension["uploadSuspendedUntil"].get<double>(), 794059200.25);
  EXPECT_EQ(decodeStoredSessionUser(withSuspension.dump()), suspended);
  EXPECT_EQ(decodeStoredSessionUser(stored.dump()), member());
}

TEST(SessionUserTest, StoredRecordsThatDoNotDecode) {
  const nlohmann::json good = storedJSON(member());
  const auto changed = [&](const char* key, nlohmann::json value) {
    nlohmann::json copy = good;
    // A discarded value is the sign to remove the key, which keeps a missing key apart from one
    // that is present with null.
    if (value.is_discarded()) {
      copy.erase(key);
    } else {
      copy[key] = std::move(value);
    }
    return copy.dump();
  };
  // The stored form is stricter than a server reply: "member", which a reply may carry for
  // standard, refuses the record here, and so does "Google", which a reply would turn into a
  // fallback provider.
  const std::pair<const char*, std::string> cases[] = {
      {"no token", changed("sessionToken", nlohmann::json::value_t::discarded)},
      {"null token", changed("sessionToken", nullptr)},
      {"date as text", changed("expiresAt", "2026-03-01T12:00:00Z")},
      {"role outside the cases", changed("role", "member")},
      {"provider in capitals", changed("authProvider", "Google")},
      {"flag as number", changed("canUpload", 1)},
      {"truncated", good.dump().substr(0, 40)},
      {"deeply nested", std::string(5000, '[') + std::string(5000, ']')},
      {"oversized", "{\"userID\":\"" + std::string(70'000, 'x') + "\"}"},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(decodeStoredSessionUser(bytes)) << name;
  }
  nlohmann::json extra = good;
  extra["unknown"] = {{"nested", true}};
  EXPECT_TRUE(decodeStoredSessionUser(extra.dump()));
}

TEST(SessionUserTest, ServerRolesMapByTheTable) {
  struct Case {
    std::optional<std::string> role;
    bool guest;
    AppUserRole expected;
  };
  // A recognised role wins over the guest flag, as "standard" with the flag and "Guest" without it
  // show. The flag decides when the role is empty, unknown or absent: "moderator" gives standard
  // or guest by it.
  const Case cases[] = {
      {" ADMIN\n", false, AppUserRole::admin},      {"MEMBER", false, AppUserRole::standard},
      {"standard", true, AppUserRole::standard},    {"Guest", false, AppUserRole::guest},
      {"moderator", false, AppUserRole::standard},  {"moderator", true, AppUserRole::guest},
      {"", false, AppUserRole::standard},           {std::nullopt, true, AppUserRole::guest},
      {std::nullopt, false, AppUserRole::standard},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(appUserRoleFromServerValue(c.role, c.guest), c.expected)
        << c.role.value_or("(none)") << " guest " << c.guest;
  }
  EXPECT_EQ(appUserRoleFromRawValue("Admin"), std::nullopt);
  EXPECT_EQ(appUserRoleFromRawValue("admin"), AppUserRole::admin);
}

TEST(SessionUserTest, ProvidersAreNotFolded) {
  struct Case {
    const char* provider;
    bool guest;
    AuthProvider expected;
  };
  // "Google" misses the exact match and falls to apple, or to guest under the flag. "email"
  // matches, so the flag does not matter.
  const Case cases[] = {
      {"google", false, AuthProvider::google}, {"Google", false, AuthProvider::apple},
      {"Google", true, AuthProvider::guest},   {"email", true, AuthProvider::email},
      {"", false, AuthProvider::apple},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authProviderFromServerValue(c.provider, c.guest), c.expected) << c.provider;
  }
}

TEST(SessionUserTest, ServerDatesReadWithAndWithoutFractions) {
  const SessionTime noon = at("2026-03-01T12:00:00Z");
  struct Case {
    const char* text;
    std::optional<SessionTime> expected;
  };
  // 13:00 at +01:00 is the same instant as 12:00Z. Refused are a date without a time, a time
  // without a zone, 30 February and a fraction point without digits.
  const Case cases[] = {
      {"2026-03-01T12:00:00.250Z", noon + std::chrono::milliseconds(250)},
      {"2026-03-01T12:00:00Z", noon},
      {"2026-03-01T13:00:00+01:00", noon},
      {"2026-03-01", std::nullopt},
      {"2026-03-01T12:00:00", std::nullopt},
      {"2026-02-30T12:00:00Z", std::nullopt},
      {"2026-03-01T12:00:00.Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseServerDate(std::string(c.text)), c.expected) << c.text;
  EXPECT_EQ(parseServerDate(std::nullopt), std::nullopt);
  EXPECT_EQ(referenceSeconds(noon), 794059200.0);
}

// Dates beyond the clock's range (1678 to 2261) in a reply or a stored record: a possible date is
// clamped to the clock's nearer end, so a suspension of the year 1013 is long over and an expiry
// of 2263 lies ahead; a stored count that is no date at all refuses the record.
TEST(SessionUserTest, DatesBeyondTheClockAreClampedOrRefused) {
  // The clock's ends in whole seconds. Clamped dates are expected at exactly these two times, so
  // the fraction of 9999-12-31T23:59:59.999Z does not carry over.
  const SessionTime earliest = at("1677-09-21T00:12:44Z");
  const SessionTime latest = at("2262-04-11T23:47:16Z");
  const SessionTime now = at("2026-03-01T12:00:00Z");
  nlohmann::json reply = auth();
  reply["uploadSuspendedUntil"] = "1013-06-01T00:00:00Z";
  reply["expiresAt"] = "2263-01-01T00:00:00.5Z";
  const AppSessionUser user = sessionUserFromAuthResponse(AuthResponse::fromJSON(reply), now);
  EXPECT_EQ(user.uploadSuspendedUntil, earliest);
  EXPECT_EQ(user.expiresAt, latest);
  EXPECT_EQ(parseServerDate(std::string("9999-12-31T23:59:59.999Z")), latest);
  EXPECT_EQ(parseServerDate(std::string("0000-01-01T00:00:00Z")), earliest);

  struct Case {
    const char* name;
    double expiresAt;
    std::optional<SessionTime> expected;
  };
  // The clock counts from 1970, 978307200 s before 2001, so its range is lopsided as seen from
  // 2001. -1e10 becomes -9021692800 s, inside the limit of about 9.22e9, while 9e9 becomes
  // 9978307200 s, beyond it, and is clamped.
  const Case cases[] = {
      {"9e9 s, the year 2286", 9.0e9, latest},
      {"-9e9 s, the year 1715", -9.0e9, at("1715-10-21T08:00:00Z")},
      {"-1e10 s, the year 1684", -1.0e10, at("1684-02-11T06:13:20Z")},
      {"-1.2e10 s, the year 1620", -1.2e10, earliest},
      {"1e20 s", 1.0e20, std::nullopt},
      {"-1e20 s", -1.0e20, std::nullopt},
  };
  for (const Case& c : cases) {
    nlohmann::json stored = storedJSON(member());
    stored["expiresAt"] = c.expiresAt;
    stored["uploadSuspendedUntil"] = c.expiresAt;
    const std::optional<AppSessionUser> decoded = decodeStoredSessionUser(stored.dump());
    // ASSERT leaves the test on a mismatch, which protects the dereference of the expected time
    // below.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.name;
    if (decoded) {
      EXPECT_EQ(decoded->expiresAt, *c.expected) << c.name;
      EXPECT_EQ(decoded->uploadSuspendedUntil, c.expected) << c.name;
    }
  }
}

// A suspension holds while its date lies ahead; the date is told only where the clock holds it
// (a server's year 1 or 9999 is clamped to an end of the clock's range, which is another year).
TEST(SessionUserTest, ASuspensionHoldsUntilItsDateWhichIsToldOnlyWhereTheClockHoldsIt) {
  const SessionTime now = at("2026-03-01T12:00:00Z");
  struct Case {
    std::optional<std::string> until;
    bool suspended;
    bool told;
  };
  // The end itself no longer counts: a date equal to now is over, one a millisecond later still
  // holds. 2262-04-11T23:47:16Z is a real date yet not told, because it equals the value that the
  // year 9999 is clamped to.
  const Case cases[] = {
      {std::nullopt, false, false},
      {"1970-01-01T00:00:00Z", false, false},
      {"2026-03-01T12:00:00Z", false, false},
      {"2026-03-01T11:59:59.999Z", false, false},
      {"2026-03-01T12:00:00.001Z", true, true},
      {"2026-03-04T09:30:00Z", true, true},
      {"2261-12-31T00:00:00Z", true, true},
      {"0001-01-01T00:00:00Z", false, false},
      {"2262-04-11T23:47:16Z", true, false},
      {"9999-12-31T23:59:59Z", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.until.value_or("none"));
    const std::optional<SessionTime> until = parseServerDate(c.until);
    // Without this check a text that was not read would pass for a suspension that has ended.
    ASSERT_EQ(until.has_value(), c.until.has_value());
    EXPECT_EQ(uploadsSuspendedAt(until, now), c.suspended);
    EXPECT_EQ(toldSuspensionEnd(until, now), c.told ? until : std::nullopt);
  }
}

TEST(SessionUserTest, EqualityCoversTokenDatesAndCanonicalSpellings) {
  AppSessionUser other = member();
  other.sessionToken = "t2";
  EXPECT_NE(member(), other);
  other = member();
  other.uploadSuspendedUntil = at("2026-03-01T12:00:00Z");
  EXPECT_NE(member(), other);
  // "ë" written precomposed and as "e" with a combining diaeresis.
  other = member();
  other.displayName = "Zoe\xCC\x88";
  AppSessionUser composed = member();
  // Four bytes here against five above, so a plain comparison of the strings would call the two
  // users different.
  composed.displayName = "Zo\xC3\xAB";
  EXPECT_EQ(composed, other);
}

TEST(SessionUserTest, RepliesDecodeByTheirRules) {
  const AppSessionUser fromBareDate = [] {
    nlohmann::json reply = auth();
    reply["expiresAt"] = "2026-03-01";
    reply["authProvider"] = "steam";
    reply["uploadSuspendedUntil"] = "tomorrow";
    // The time passed as now differs from the date in the reply, so the expectation below can tell
    // the fallback from a bare date that was read after all.
    return sessionUserFromAuthResponse(AuthResponse::fromJSON(reply), at("2025-01-01T00:00:00Z"));
  }();
  EXPECT_EQ(fromBareDate.expiresAt, at("2025-01-01T00:00:00Z"));
  EXPECT_EQ(fromBareDate.authProvider, AuthProvider::apple);
  EXPECT_FALSE(fromBareDate.uploadSuspendedUntil);
  EXPECT_EQ(fromBareDate.role, AppUserRole::admin);

  nlohmann::json noToken = auth();
  noToken.erase("sessionToken");
  EXPECT_THROW(AuthResponse::fromJSON(noToken), JSONDecodingError);
  nlohmann::json wrongType = auth();
  wrongType["isGuest"] = "false";
  EXPECT_THROW(AuthResponse::fromJSON(wrongType), JSONDecodingError);

  nlohmann::json me = auth();
  me.erase("sessionToken");
  me.erase("expiresAt");
  me["pendingEmailChange"] = nullptr;
  EXPECT_FALSE(MeResponse::fromJSON(me).pendingEmailChange);
  const AppSessionUser rebuilt = sessionUserFromMeResponse(MeResponse::fromJSON(me), member());
  // Token and expiry come from the user passed as current, since the account reply holds neither.
  EXPECT_EQ(rebuilt.sessionToken, "t1");
  EXPECT_EQ(rebuilt.expiresAt, member().expiresAt);

  EXPECT_EQ(GoogleTokenResponse::fromJSON({{"id_token", "id"}, {"access_token", 5}}).idToken, "id");
  EXPECT_THROW(GoogleTokenResponse::fromJSON({{"idToken", "id"}}), JSONDecodingError);
}

TEST(SessionUserTest, PayloadsLeaveAbsentValuesOut) {
  const DeviceFields device{"D", "host"};
  const nlohmann::json registration =
      emailRegisterPayload(true, std::nullopt, "a@b.c", "pw", "tt", device);
  EXPECT_FALSE(registration.contains("termsVersion"));
  EXPECT_EQ(registration["supportsEmailVerification"], true);
  EXPECT_EQ(updateProfilePayload("Ada", std::nullopt), nlohmann::json({{"displayName", "Ada"}}));
  const nlohmann::json apple =
      providerPayload(AppleIdentity{"tok", "code", "nonce", "subject"}, false, "terms", device);
  EXPECT_EQ(apple["identityToken"], "tok");
  EXPECT_EQ(apple["authorizationCode"], "code");
  EXPECT_EQ(apple["rawNonce"], "nonce");
  // The sample value equals the field's name, so one search of the text shows that neither the key
  // nor the value is sent.
  EXPECT_EQ(apple.dump().find("subject"), std::string::npos);
  EXPECT_EQ(providerPayload(GoogleIdentity{"id"}, true, std::nullopt, device)["idToken"], "id");
}

}  // namespace
}  // namespace Tessaria
