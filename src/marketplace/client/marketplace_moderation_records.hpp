// The administrators' moderation records: the moderation log's events and pages, the community
// reports of the report inbox, and the retention state of a decision; the wire records with
// their mapping into the values the administration screens show.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria {

struct MarketplaceModerationHistoryItem {
  std::string id;
  std::string action;
  std::string level;
  std::optional<std::string> actorUserID;
  std::optional<std::string> actorDisplayName;
  std::optional<std::string> actorEmail;
  std::optional<std::string> modelID;
  std::optional<std::string> modelTitle;
  std::optional<std::string> modelSourceFilename;
  std::vector<std::string> modelTags;
  std::optional<std::string> ownerUserID;
  std::optional<std::string> ownerDisplayName;
  std::optional<std::string> ownerEmail;
  std::optional<std::string> targetUserID;
  std::optional<std::string> targetDisplayName;
  std::optional<std::string> targetEmail;
  std::map<std::string, std::string> details;
  SessionTime createdAt{};

  bool operator==(const MarketplaceModerationHistoryItem&) const = default;
};

struct MarketplaceModerationHistoryPage {
  std::vector<MarketplaceModerationHistoryItem> items;
  std::int64_t total = 0;
  std::optional<std::string> nextCursor;
  bool hasMore = false;
  std::optional<std::int64_t> queryMs;
  std::optional<std::string> strategy;
};

struct MarketplaceReportInboxItem {
  std::string id;
  std::string modelID;
  std::string modelTitle;
  std::optional<std::string> modelSourceFilename;
  std::string moderationStatus;
  std::int64_t modelReportCount = 0;
  std::optional<std::int64_t> sketchfabLicensedResultCount;
  std::optional<SessionTime> sketchfabLicensedCheckedAt;
  std::optional<std::string> sketchfabLicensedQuery;
  std::string reporterUserID;
  std::string reporterDisplayName;
  std::optional<std::string> reporterEmail;
  std::int64_t reporterReportCount = 0;
  std::int64_t reporterUpheldReportCount = 0;
  std::int64_t reporterRejectedReportCount = 0;
  std::int64_t reporterAbusiveReportCount = 0;
  std::optional<SessionTime> reporterSoftShadowedUntil;
  std::optional<SessionTime> reporterWarningUntil;
  std::optional<SessionTime> reporterPenaltyUntil;
  std::optional<std::string> reporterPenaltyLevel;
  std::optional<std::string> targetUserID;
  std::optional<std::string> targetDisplayName;
  std::optional<std::string> targetEmail;
  std::optional<SessionTime> targetUploadSuspendedUntil;
  MarketplaceReportReason reason = MarketplaceReportReason::otherViolation;
  std::string notes;
  std::string status;
  std::string priority;
  bool reporterShadowed = false;
  std::optional<SessionTime> reviewedAt;
  std::optional<std::string> reviewedBy;
  SessionTime createdAt{};

  bool operator==(const MarketplaceReportInboxItem&) const = default;
};

// One page of the report inbox as the store hands it on.
struct MarketplaceReportPage {
  std::vector<MarketplaceReportInboxItem> items;
  std::int64_t total = 0;
  std::optional<std::string> nextCursor;
  bool hasMore = false;
};

// Decoding: the rules of every marketplace record (strict required keys, unknown keys ignored);
// an event's details must all be texts. The mappings never fail.
MarketplaceModerationHistoryPage moderationHistoryPageFromJson(const nlohmann::json& json);
MarketplaceReportPage reportPageFromJson(const nlohmann::json& json);
MarketplaceModerationHistoryItem moderationHistoryItemFromJson(const nlohmann::json& json);
MarketplaceReportInboxItem reportInboxItemFromJson(const nlohmann::json& json);

struct MarketplaceHTTPClient::EvidencePolicy {
  std::optional<std::string> maximum;
  std::optional<std::string> untilAt;
  std::optional<std::string> reason;
  std::optional<std::string> disputeReason;
  std::optional<std::int64_t> caseHoldCount;
  std::optional<std::int64_t> previouslyCompacted;

  static EvidencePolicy fromJson(const nlohmann::json& json);
  bool operator==(const EvidencePolicy&) const = default;
};

// The change of a decision's retention: "hold", "release_hold", "extend", "clear_extension".
struct MarketplaceRetentionChange {
  std::string action;
  std::optional<std::string> reason;
  std::optional<SessionTime> untilAt;

  // "untilAt" in whole seconds of UTC with "Z"; "scope" "case" for the two hold actions only.
  nlohmann::json toJson() const;
};

}  // namespace Tessaria
