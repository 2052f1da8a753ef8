/*
 * Turns the server's JSON about marketplace users into plain values and writes the JSON bodies
 * that change a user. A required read throws and abandons the record, while an optional one leaves
 * an empty value or a default. Provider, role and typed time fields are mapped in the same pass,
 * and text that cannot be mapped falls back instead of throwing. Records nest, a restriction in a
 * profile, a profile in an action reply, rows in a page, so a throw from an inner record refuses
 * the outer one too.
 */
#include "marketplace/client/marketplace_user_records.hpp"

#include <nlohmann/json.hpp>

#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"

namespace Tessaria {

namespace {

using namespace MarketplaceJSON;
using Client = MarketplaceHTTPClient;

// An absent provider and an unknown one both come out empty. The match is on the exact text:
// "email" gives a provider, "Email" gives none.
std::optional<AuthProvider> providerOf(const nlohmann::json& json) {
  const std::optional<std::string> text = optionalString(json, "authProvider");
  return text ? authProviderFromRawValue(*text) : std::nullopt;
}

// The mapping forgives case and surrounding blanks, so " ADMIN " reads as admin. An absent role
// and unknown text such as "owner" both become standard, so neither can grant admin.
AppUserRole roleOf(const nlohmann::json& json) {
  return appUserRoleFromServerValue(optionalString(json, "role"), false);
}

// Absent and unreadable dates fall together: "soon" gives an empty result, not an error, so the
// record survives but the caller cannot tell the two cases apart.
std::optional<SessionTime> optionalDate(const nlohmann::json& json, std::string_view key) {
  return Client::parseDate(optionalString(json, key));
}

// The 0 hides whether the key was absent or really 0, so this suits only counters where both mean
// the same to the reader.
std::int64_t optionalCount(const nlohmann::json& json, std::string_view key) {
  return optionalInt64(json, key).value_or(0);
}

// is_number() holds for integers and reals alike, so 3 comes back as 3.0, while the string "3"
// throws with the key.
double requireNumber(const nlohmann::json& json, std::string_view key) {
  const nlohmann::json& value = requireMember(json, key);
  if (!value.is_number()) throw JSONDecodingError(key);
  return value.get<double>();
}

// The whole array is decoded before the first model is mapped; the result keeps the decoded order.
std::vector<MarketplaceModel> modelList(const nlohmann::json& json, std::string_view key) {
  std::vector<MarketplaceModel> out;
  for (const auto& dto : recordArray<Client::MarketplaceModelDTO>(requireMember(json, key), key)) {
    out.push_back(Client::makeModel(dto));
  }
  return out;
}

}  // namespace

MarketplaceAccountRestriction MarketplaceAccountRestriction::fromJson(const nlohmann::json& json) {
  // The values fill the members by position, so this order must follow the declaration.
  // suspendedAt and reason are both strings, and swapping them would still compile.
  return {requireString(json, "suspendedAt"), requireString(json, "reason"),
          optionalString(json, "deletionDueAt"), requireString(json, "requestID")};
}

MarketplaceUserProfile MarketplaceUserProfile::fromSearchResult(
    const MarketplaceUserSearchResult& row) {
  // A field added to both types must be copied here too, or the profile silently keeps its
  // default. The row's reporter counters, report cooldown and creation date have no member in a
  // profile and are dropped.
  MarketplaceUserProfile profile;
  profile.id = row.id;
  profile.displayName = row.displayName;
  profile.email = row.email;
  profile.authProvider = row.authProvider;
  profile.modelCount = row.modelCount;
  profile.totalLikes = row.totalLikes;
  profile.role = row.role;
  profile.uploadSuspendedUntil = row.uploadSuspendedUntil;
  profile.totalReports = row.totalReports;
  profile.removedModelCount = row.removedModelCount;
  return profile;
}

BlockedPublisherPage::Publisher BlockedPublisherPage::Publisher::fromJson(
    const nlohmann::json& json) {
  // The id comes from "id" here, while profiles and search rows take theirs from "userID".
  return {requireString(json, "id"), requireString(json, "displayName")};
}

BlockedPublisherPage BlockedPublisherPage::fromJson(const nlohmann::json& json) {
  // An empty items array is a valid page, but a missing one throws, so having blocked nobody is
  // not confused with a broken reply.
  return {recordArray<Publisher>(requireMember(json, "items"), "items"),
          optionalString(json, "nextCursor")};
}

MarketplaceUserProfile userProfileFromJson(const nlohmann::json& json) {
  MarketplaceUserProfile profile;
  profile.viewerHasBlockedPublisher = optionalBool(json, "viewerHasBlockedPublisher");
  // Without a restriction the member stays empty. One that is present but lacks a required key
  // throws from here and refuses the whole profile.
  if (const nlohmann::json* restriction = optionalMember(json, "accountRestriction")) {
    profile.accountRestriction = MarketplaceAccountRestriction::fromJson(*restriction);
  }
  profile.moderationMailPending = optionalCount(json, "moderationMailPending");
  profile.moderationVersion = optionalCount(json, "moderationVersion");
  profile.id = requireString(json, "userID");
  profile.displayName = requireString(json, "displayName");
  profile.email = optionalString(json, "email");
  profile.authProvider = providerOf(json);
  // These two counts are required, while the report counts below fall back to 0, so a profile sent
  // without moderation data still reads.
  profile.modelCount = requireInt64(json, "modelCount");
  profile.totalLikes = requireInt64(json, "totalLikes");
  profile.role = roleOf(json);
  profile.uploadSuspendedUntil = optionalDate(json, "uploadSuspendedUntil");
  profile.totalReports = optionalCount(json, "totalReports");
  profile.removedModelCount = optionalCount(json, "removedModelCount");
  return profile;
}

MarketplaceUserSearchResult userSearchResultFromJson(const nlohmann::json& json) {
  MarketplaceUserSearchResult row;
  row.id = requireString(json, "userID");
  row.displayName = requireString(json, "displayName");
  row.email = optionalString(json, "email");
  row.authProvider = providerOf(json);
  row.role = roleOf(json);
  row.uploadSuspendedUntil = optionalDate(json, "uploadSuspendedUntil");
  row.modelCount = requireInt64(json, "modelCount");
  row.totalLikes = requireInt64(json, "totalLikes");
  // Unlike in a profile, the two counts here are required: a row without them is refused instead
  // of showing 0.
  row.totalReports = requireInt64(json, "totalReports");
  row.removedModelCount = requireInt64(json, "removedModelCount");
  row.reporterReportCount = optionalCount(json, "reporterReportCount");
  row.reporterUpheldReportCount = optionalCount(json, "reporterUpheldReportCount");
  row.reporterRejectedReportCount = optionalCount(json, "reporterRejectedReportCount");
  row.reporterAbusiveReportCount = optionalCount(json, "reporterAbusiveReportCount");
  row.reportCooldownUntil = optionalDate(json, "reportCooldownUntil");
  // A missing createdAt throws, but unreadable text such as "yesterday" becomes the time of
  // reading. Reading such a row twice can therefore give two rows that compare unequal.
  row.createdAt = Client::parseDate(requireString(json, "createdAt")).value_or(SessionClock::now());
  return row;
}

Client::UserSearchPage userSearchPageFromJson(const nlohmann::json& json) {
  // The shared page reader takes the row mapping as an argument and fills the common paging
  // fields; only the two search details are added here.
  auto page = cursorPage<Client::UserSearchPage>(json, userSearchResultFromJson);
  page.queryMs = optionalInt64(json, "queryMs");
  page.strategy = optionalString(json, "strategy");
  return page;
}

MarketplaceAdminStatistics adminStatisticsFromJson(const nlohmann::json& json) {
  MarketplaceAdminStatistics statistics;
  statistics.generatedAt =
      Client::parseDate(requireString(json, "generatedAt")).value_or(SessionClock::now());
  const nlohmann::json& totals = requireMember(json, "totals");
  // Filled by position from eight values of one type: the compiler would not notice "likes" and
  // "reports" changing places, so keep the order of the declaration. The same holds for the growth
  // and moderation blocks below.
  statistics.totals = {requireInt64(totals, "uploads"),       requireInt64(totals, "downloads"),
                       requireInt64(totals, "likes"),         requireInt64(totals, "reports"),
                       requireInt64(totals, "users"),         requireInt64(totals, "activeBoosts"),
                       requireInt64(totals, "removedModels"),
                       requireInt64(totals, "estimatedDatabaseBytes")};
  const nlohmann::json& growth = requireMember(json, "growth");
  statistics.growth = {requireInt64(growth, "newUsers24h"), requireInt64(growth, "newUsers7d"),
                       requireInt64(growth, "newUsers30d"), requireInt64(growth, "uploads24h"),
                       requireInt64(growth, "uploads7d")};
  const nlohmann::json& top = requireMember(json, "topModels");
  statistics.topModels = {modelList(top, "downloaded"), modelList(top, "liked"),
                          modelList(top, "reported")};
  // The block is optional only as a whole. Without it the counters keep their 0, but once it is
  // present each key below is required, so an empty object throws.
  if (const nlohmann::json* moderation = optionalMember(json, "moderation")) {
    const nlohmann::json& m = *moderation;
    statistics.moderation = {requireInt64(m, "openReports"),
                             requireInt64(m, "urgentReports"),
                             requireInt64(m, "legalReviewReports"),
                             requireInt64(m, "elevatedReports"),
                             requireInt64(m, "abusiveReports"),
                             requireInt64(m, "softShadowedReporters"),
                             requireInt64(m, "reporterWarnings"),
                             requireInt64(m, "reporterPenalties"),
                             requireInt64(m, "removedByReports"),
                             requireNumber(m, "averageReviewHours")};
  }
  return statistics;
}

nlohmann::json Client::UpdateUserAdminRequestBody::toJson() const {
  // Starts as an object because a default-constructed json is null; a change with no field set is
  // then written as {}.
  nlohmann::json json = nlohmann::json::object();
  if (role) json["role"] = std::string(rawValue(*role));
  // An empty optional and false differ: false is written to the body, while an empty one leaves
  // the key out.
  putOptional(json, "uploadSuspended", uploadSuspended);
  putOptional(json, "note", note);
  return json;
}

nlohmann::json Client::UserAdminActionRequestBody::toJson() const {
  nlohmann::json json = {{"action", action}};
  putOptional(json, "email", email);
  putOptional(json, "note", note);
  json["ageReview"] = ageReview;
  return json;
}

Client::UserAdminActionResponse Client::UserAdminActionResponse::fromJson(
    const nlohmann::json& json) {
  UserAdminActionResponse reply;
  reply.ok = optionalBool(json, "ok");
  reply.action = optionalString(json, "action");
  // A reply without a profile is accepted, but a profile that is present must satisfy the full
  // profile rules or the whole reply throws.
  if (const nlohmann::json* profile = optionalMember(json, "profile")) {
    reply.profile = userProfileFromJson(*profile);
  }
  return reply;
}

}  // namespace Tessaria
