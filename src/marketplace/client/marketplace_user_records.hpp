// The marketplace's users as the profile, the administrators' user list and the statistics show
// them: a publisher's profile with its restrictions, a row of the user search, a page of the
// viewer's blocked publishers, the statistics dashboard; the bodies that change a user and the
// reply to an account action. Received records follow the rules of every marketplace record
// (a required key missing, null or of another type refuses the record, unknown keys are
// ignored); the mappings into the values never fail.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_model.hpp"

namespace Tessaria {

// A full suspension of an account. The two times are the server's text, kept as sent.
struct MarketplaceAccountRestriction {
  std::string suspendedAt;
  std::string reason;
  std::optional<std::string> deletionDueAt;
  std::string requestID;

  static MarketplaceAccountRestriction fromJson(const nlohmann::json& json);
  bool operator==(const MarketplaceAccountRestriction&) const = default;
};

// One row of the administrators' user search.
struct MarketplaceUserSearchResult {
  std::string id;
  std::string displayName;
  std::optional<std::string> email;
  // None when the server named no provider or one this program does not know.
  std::optional<AuthProvider> authProvider;
  AppUserRole role = AppUserRole::standard;
  std::int64_t modelCount = 0;
  std::int64_t totalLikes = 0;
  std::int64_t totalReports = 0;
  std::int64_t removedModelCount = 0;
  std::int64_t reporterReportCount = 0;
  std::int64_t reporterUpheldReportCount = 0;
  std::int64_t reporterRejectedReportCount = 0;
  std::int64_t reporterAbusiveReportCount = 0;
  std::optional<SessionTime> reportCooldownUntil;
  std::optional<SessionTime> uploadSuspendedUntil;
  SessionTime createdAt{};

  bool operator==(const MarketplaceUserSearchResult&) const = default;
};

// A publisher's public profile with what administrators and the user see of the account.
struct MarketplaceUserProfile {
  std::string id;
  std::string displayName;
  std::optional<std::string> email;
  // None when the server named no provider or one this program does not know.
  std::optional<AuthProvider> authProvider;
  std::int64_t modelCount = 0;
  std::int64_t totalLikes = 0;
  AppUserRole role = AppUserRole::standard;
  std::optional<SessionTime> uploadSuspendedUntil;
  std::int64_t totalReports = 0;
  std::int64_t removedModelCount = 0;
  // Present while the account is fully suspended.
  std::optional<MarketplaceAccountRestriction> accountRestriction;
  // Moderation mails to this user the mail provider has not accepted yet.
  std::int64_t moderationMailPending = 0;
  // 0 or less: the server cannot restrict accounts yet.
  std::int64_t moderationVersion = 0;
  // None when the server did not say.
  std::optional<bool> viewerHasBlockedPublisher;

  // The profile the user list opens: the row's shared fields, no restriction, mail and version
  // counters 0, the block state unknown.
  static MarketplaceUserProfile fromSearchResult(const MarketplaceUserSearchResult& row);
  bool operator==(const MarketplaceUserProfile&) const = default;
};

// One page of the publishers the viewer has blocked.
struct BlockedPublisherPage {
  struct Publisher {
    std::string id;
    std::string displayName;

    static Publisher fromJson(const nlohmann::json& json);
  };
  std::vector<Publisher> items;
  std::optional<std::string> nextCursor;

  static BlockedPublisherPage fromJson(const nlohmann::json& json);
};

// The statistics dashboard at one moment.
struct MarketplaceAdminStatistics {
  struct Totals {
    std::int64_t uploads = 0;
    std::int64_t downloads = 0;
    std::int64_t likes = 0;
    std::int64_t reports = 0;
    std::int64_t users = 0;
    std::int64_t activeBoosts = 0;
    std::int64_t removedModels = 0;
    std::int64_t estimatedDatabaseBytes = 0;
  };
  struct Growth {
    std::int64_t newUsers24h = 0;
    std::int64_t newUsers7d = 0;
    std::int64_t newUsers30d = 0;
    std::int64_t uploads24h = 0;
    std::int64_t uploads7d = 0;
  };
  struct TopModels {
    std::vector<MarketplaceModel> downloaded;
    std::vector<MarketplaceModel> liked;
    std::vector<MarketplaceModel> reported;
  };
  struct Moderation {
    std::int64_t openReports = 0;
    std::int64_t urgentReports = 0;
    std::int64_t legalReviewReports = 0;
    std::int64_t elevatedReports = 0;
    std::int64_t abusiveReports = 0;
    std::int64_t softShadowedReporters = 0;
    std::int64_t reporterWarnings = 0;
    std::int64_t reporterPenalties = 0;
    std::int64_t removedByReports = 0;
    double averageReviewHours = 0;
  };

  SessionTime generatedAt{};
  Totals totals;
  Growth growth;
  TopModels topModels;
  // All 0 when the server sent none.
  Moderation moderation;
};

struct MarketplaceHTTPClient::UserSearchPage {
  std::vector<MarketplaceUserSearchResult> items;
  std::int64_t total = 0;
  std::optional<std::string> nextCursor;
  bool hasMore = false;
  std::optional<std::int64_t> queryMs;
  std::optional<std::string> strategy;
};

struct MarketplaceHTTPClient::UserModelsPayload {
  MarketplaceUserProfile profile;
  // No suggestions.
  ModelsPage page;
};

// A user change: the role alone, or the upload suspension with a note. Absent fields are left
// out of the body.
struct MarketplaceHTTPClient::UpdateUserAdminRequestBody {
  std::optional<AppUserRole> role;
  std::optional<bool> uploadSuspended;
  std::optional<std::string> note;

  nlohmann::json toJson() const;
};

// An administrator's action on an account ("account_suspend", "account_email_change", ...).
struct MarketplaceHTTPClient::UserAdminActionRequestBody {
  std::string action;
  std::optional<std::string> email;
  std::optional<std::string> note;
  // Written also when false.
  bool ageReview = false;

  nlohmann::json toJson() const;
};

struct MarketplaceHTTPClient::UserAdminActionResponse {
  std::optional<bool> ok;
  std::optional<std::string> action;
  std::optional<MarketplaceUserProfile> profile;

  static UserAdminActionResponse fromJson(const nlohmann::json& json);
};

// The mappings of the received records, decoding and mapping in one step.
MarketplaceUserProfile userProfileFromJson(const nlohmann::json& json);
MarketplaceUserSearchResult userSearchResultFromJson(const nlohmann::json& json);
MarketplaceHTTPClient::UserSearchPage userSearchPageFromJson(const nlohmann::json& json);
MarketplaceAdminStatistics adminStatisticsFromJson(const nlohmann::json& json);

}  // namespace Tessaria
