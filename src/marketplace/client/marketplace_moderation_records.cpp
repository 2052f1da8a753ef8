/*
 * Reads moderation events, inbox reports and evidence policies from wire JSON, and writes
 * retention changes to it. The page readers pass the matching item reader to cursorPage, so one
 * item that is refused fails its whole page. Within an item, the "require" reads throw when a key
 * is missing, while the "optional" reads leave a gap that is kept as empty or filled with a
 * default. No state is kept between calls.
 */
#include "marketplace/client/marketplace_moderation_records.hpp"

#include <nlohmann/json.hpp>

#include "export/iso_date.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"

namespace Tessaria {

namespace {

using namespace MarketplaceJSON;
using Client = MarketplaceHTTPClient;

// Shown where the server sent no name.
constexpr std::string_view missingName = "\u2014";

// The result is empty when parseDate yields no time, so callers can't tell an absent date from an
// unreadable one.
std::optional<SessionTime> optionalDate(const nlohmann::json& json, std::string_view key) {
  return Client::parseDate(optionalString(json, key));
}

// The key must be present, but a text that parseDate can't read becomes the current time instead
// of failing the record. Two reads of such a record therefore get different times and compare
// unequal.
SessionTime createdAtOf(const nlohmann::json& json) {
  return Client::parseDate(requireString(json, "createdAt")).value_or(SessionClock::now());
}

}  // namespace

// Only id, action, level and createdAt must be present; an event with just these four still reads.
MarketplaceModerationHistoryItem moderationHistoryItemFromJson(const nlohmann::json& json) {
  MarketplaceModerationHistoryItem item;
  item.id = requireString(json, "id");
  item.action = requireString(json, "action");
  item.level = requireString(json, "level");
  item.actorUserID = optionalString(json, "actorUserID");
  item.actorDisplayName = optionalString(json, "actorDisplayName");
  item.actorEmail = optionalString(json, "actorEmail");
  item.modelID = optionalString(json, "modelID");
  item.modelTitle = optionalString(json, "modelTitle");
  item.modelSourceFilename = optionalString(json, "modelSourceFilename");
  // Absent tags count as an empty list. Normalising trims, lowers the case and drops blanks and
  // repeats: " Castle", "castle", "", "Tower" become "castle", "tower".
  item.modelTags =
      normalizeMarketplaceTags(optionalStringArray(json, "modelTags").value_or(std::vector<std::string>{}));
  item.ownerUserID = optionalString(json, "ownerUserID");
  item.ownerDisplayName = optionalString(json, "ownerDisplayName");
  item.ownerEmail = optionalString(json, "ownerEmail");
  item.targetUserID = optionalString(json, "targetUserID");
  item.targetDisplayName = optionalString(json, "targetDisplayName");
  item.targetEmail = optionalString(json, "targetEmail");
  if (const nlohmann::json* details = optionalMember(json, "details")) {
    // Without this check a JSON array would pass as details, because items() also walks arrays and
    // gives their indices as keys.
    if (!details->is_object()) throw JSONDecodingError("details");
    // A value that is not a text, such as {"count": 3}, refuses the whole event.
    for (const auto& [key, value] : details->items()) item.details.emplace(key, stringValue(value, "details"));
  }
  item.createdAt = createdAtOf(json);
  return item;
}

// cursorPage fills the fields common to both kinds of page; the two set afterwards exist only for
// the history.
MarketplaceModerationHistoryPage moderationHistoryPageFromJson(const nlohmann::json& json) {
  auto page = cursorPage<MarketplaceModerationHistoryPage>(json, moderationHistoryItemFromJson);
  page.queryMs = optionalInt64(json, "queryMs");
  page.strategy = optionalString(json, "strategy");
  return page;
}

MarketplaceReportInboxItem reportInboxItemFromJson(const nlohmann::json& json) {
  MarketplaceReportInboxItem item;
  item.id = requireString(json, "id");
  // A report can outlive its model, so an empty modelID means that none was sent; check for it
  // before using the value as an id.
  item.modelID = optionalString(json, "modelID").value_or("");
  item.modelTitle = optionalString(json, "modelTitle").value_or(std::string(missingName));
  item.modelSourceFilename = optionalString(json, "modelSourceFilename");
  // Kept as the raw text, not mapped to the enumeration, so a status unknown to this program still
  // reads.
  item.moderationStatus = requireString(json, "moderationStatus");
  item.modelReportCount = requireInt64(json, "modelReportCount");
  item.sketchfabLicensedResultCount = optionalInt64(json, "sketchfabLicensedResultCount");
  item.sketchfabLicensedCheckedAt = optionalDate(json, "sketchfabLicensedCheckedAt");
  item.sketchfabLicensedQuery = optionalString(json, "sketchfabLicensedQuery");
  item.reporterUserID = optionalString(json, "reporterUserID").value_or("");
  item.reporterDisplayName = optionalString(json, "reporterDisplayName").value_or(std::string(missingName));
  item.reporterEmail = optionalString(json, "reporterEmail");
  item.reporterReportCount = requireInt64(json, "reporterReportCount");
  item.reporterUpheldReportCount = requireInt64(json, "reporterUpheldReportCount");
  item.reporterRejectedReportCount = requireInt64(json, "reporterRejectedReportCount");
  item.reporterAbusiveReportCount = requireInt64(json, "reporterAbusiveReportCount");
  item.reporterSoftShadowedUntil = optionalDate(json, "reporterSoftShadowedUntil");
  item.reporterWarningUntil = optionalDate(json, "reporterWarningUntil");
  item.reporterPenaltyUntil = optionalDate(json, "reporterPenaltyUntil");
  item.reporterPenaltyLevel = optionalString(json, "reporterPenaltyLevel");
  item.targetUserID = optionalString(json, "targetUserID");
  item.targetDisplayName = optionalString(json, "targetDisplayName");
  item.targetEmail = optionalString(json, "targetEmail");
  item.targetUploadSuspendedUntil = optionalDate(json, "targetUploadSuspendedUntil");
  // Two rules meet here: a missing reason throws, but an unknown one such as "rude" becomes
  // otherViolation, so a new reason on the server doesn't make the inbox unreadable.
  item.reason = reportReasonFromRaw(requireString(json, "reason"))
                    .value_or(MarketplaceReportReason::otherViolation);
  item.notes = requireString(json, "notes");
  item.status = requireString(json, "status");
  item.priority = requireString(json, "priority");
  item.reporterShadowed = requireBool(json, "reporterShadowed");
  item.reviewedAt = optionalDate(json, "reviewedAt");
  item.reviewedBy = optionalString(json, "reviewedBy");
  item.createdAt = createdAtOf(json);
  return item;
}

MarketplaceReportPage reportPageFromJson(const nlohmann::json& json) {
  return cursorPage<MarketplaceReportPage>(json, reportInboxItemFromJson);
}

Client::EvidencePolicy Client::EvidencePolicy::fromJson(const nlohmann::json& json) {
  // The value must be an object, but no key in it is required: {} gives a policy with every field
  // empty.
  if (!json.is_object()) throw JSONDecodingError("maximum");
  // Filled by position in the order of the struct's fields. The first four share one type, so
  // swapping two would still compile.
  return {optionalString(json, "maximum"),       optionalString(json, "untilAt"),
          optionalString(json, "reason"),        optionalString(json, "disputeReason"),
          optionalInt64(json, "caseHoldCount"),  optionalInt64(json, "previouslyCompacted")};
}

nlohmann::json MarketplaceRetentionChange::toJson() const {
  nlohmann::json json = {{"action", action}};
  putOptional(json, "reason", reason);
  if (untilAt) {
    // Rounds down, so the sent time is never later than the chosen one: 03:04:05.9 goes out as
    // 03:04:05.
    json["untilAt"] = iso8601Text(std::chrono::floor<std::chrono::seconds>(*untilAt));
  }
  // The action is sent as given, without a check against the known names; any action other than
  // these two simply gets no scope.
  if (action == "hold" || action == "release_hold") json["scope"] = "case";
  return json;
}

}  // namespace Tessaria
