// The plain rules beneath the moderation history, its event detail and the model history of a
// report, without Qt: what a listing is keyed by, how pages join, the short labels of people and
// models in a row, the chips and raw details of an event, when the upload review shows, and the
// fixed English and German texts of the retention card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "platform/error.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

namespace Tessaria::MarketplaceAdmin {

using HistoryItem = MarketplaceModerationHistoryItem;

// --- The history listing.

// One listing: the trimmed search text and the administrator's token (none for everyone else,
// who are sent nothing).
struct HistoryFilter {
  std::string query;
  std::optional<std::string> sessionToken;
  bool operator==(const HistoryFilter&) const = default;
};
HistoryFilter historyFilter(std::string_view rawQuery, const std::optional<AppSessionUser>& user);

inline constexpr std::int64_t historyPageSize = 30;
// A search text waits this long before its first page is asked for; an empty one goes at once.
inline constexpr int historySearchDelayMilliseconds = 300;

// The entries counted in the badges: those loaded for the filter of the moment, else none.
std::size_t displayedCount(const std::optional<HistoryFilter>& loaded, const HistoryFilter& current,
                           std::size_t itemCount);
// The cursor of the page after this one: only while the server says more follow.
std::optional<std::string> followingCursor(const MarketplaceModerationHistoryPage& page);
// Appends the events of a page that are not listed yet, in page order; the count appended.
std::size_t appendNewEvents(std::vector<HistoryItem>& items, const std::vector<HistoryItem>& page);

// --- Rows and the event detail.

// Up to ten characters whole; longer ones as the first 6, "..." and the last 4.
std::string shortIdentifier(std::string_view identifier);
// The row's way of naming someone: "name · e-mail", else the e-mail, else the name, else the
// fallback (names and addresses trimmed first).
std::string personText(const std::optional<std::string>& displayName,
                       const std::optional<std::string>& email, std::string_view fallback);
// The detail's way: "name · e-mail", else the name, else the e-mail, else the user id as sent.
std::string personLabel(const std::optional<std::string>& displayName,
                        const std::optional<std::string>& email, std::string_view userID);

// The row's second line: the model, the actor and the target (only when it is someone else).
std::optional<std::string> rowModelLabel(const HistoryItem& item);
std::optional<std::string> rowActorLabel(const HistoryItem& item);
std::optional<std::string> rowTargetLabel(const HistoryItem& item);
// The first three tags joined by " · ".
std::string rowTagsLine(const std::vector<std::string>& tags);

// The chips of an event's details, each only when its key is there: in a row stage, reason,
// status, outcome; in the detail's header stage, status, reason, outcome.
enum class ChipOrder : std::uint8_t { row, header };
std::vector<Chip> detailChips(const HistoryItem& item, ChipOrder order,
                              std::string_view languageCode);

// The keys of the raw details list: every key but "weight" (in any case), in code-point order.
std::vector<std::string> rawDetailKeys(const std::map<std::string, std::string>& details);

// An upload or model change event with a model, seen by a signed-in administrator.
bool showsUploadReview(const HistoryItem& item, const std::optional<AppSessionUser>& user);
// A model that still waits for a person's review.
bool isPendingUploadReview(const MarketplaceModel& model);

// --- The model history of a report.

inline constexpr std::int64_t reportHistoryPageSize = 20;
// The events of the report's model, or of the report itself when its model is gone.
struct ReportHistoryScope {
  std::optional<std::string> modelID;
  std::optional<std::string> reportID;
  bool operator==(const ReportHistoryScope&) const = default;
};
ReportHistoryScope reportHistoryScope(const MarketplaceReportInboxItem& report);
// "Ann · 01.03.26, 10:00:00", or the time alone when the event has no actor.
std::string reportHistoryActorLine(const HistoryItem& item, std::string_view timeText);
bool belongsToReport(const HistoryItem& item, std::string_view reportID);

// --- The retention card's fixed texts, German for "de" and English otherwise.

enum class RetentionText : std::uint8_t {
  title,
  load,
  extendedUntil,
  clearExtension,
  defaultRetention,
  reasonPlaceholder,
  endDate,
  extend,
  extensionImpossible,
  noCaseHolds,
  holdExplanation,
  holdCount,
  deadlinesAfterRelease,
  alreadyCleanedUp,
  dispute,
  releaseHold,
  placeHold,
};
// The text in the language of `languageCode`; extendedUntil takes the date, holdCount the count
// and dispute the reason.
std::string retentionText(RetentionText text, std::string_view languageCode,
                          const std::vector<FormatArgument>& arguments = {});
// "Extended until <date> · <reason>", nothing after the separator without a reason.
std::string extensionLine(const MarketplaceHTTPClient::EvidencePolicy& policy,
                          std::string_view dateText, std::string_view languageCode);

}  // namespace Tessaria::MarketplaceAdmin
