/*
 * Works out what the moderation history, an event's detail and a report's history display, using
 * free functions over plain records that keep no state of their own. A listing starts with
 * historyFilter, whose result later serves as the key displayedCount compares; followingCursor
 * then decides whether another page is fetched, and appendNewEvents merges that page into the
 * list. Row labels, chips and report lines read one event at a time through the shared helpers for
 * trimming, joining and detail lookup. Retention texts are picked by the position of their enum
 * value in a key table, so the table and the enum must keep the same order.
 */
#include "marketplace/views/admin/moderation_history_rules.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_case.hpp"

namespace Tessaria::MarketplaceAdmin {
namespace {

constexpr std::string_view middleDot = " \u00B7 ";

// Absent and blank text both come out empty, so the naming functions below need to test only for
// emptiness.
std::string trimmedOrEmpty(const std::optional<std::string>& text) {
  return text ? trimWhitespaceAndNewlines(*text) : std::string();
}

std::string joined(std::string_view first, std::string_view second) {
  std::string out(first);
  out += middleDot;
  out += second;
  return out;
}

// Null means the key is absent; a key stored with an empty value still yields a pointer. It points
// into the item's own map, so it must not outlive the item.
const std::string* detail(const HistoryItem& item, std::string_view key) {
  const auto found = item.details.find(std::string(key));
  return found == item.details.end() ? nullptr : &found->second;
}

// The keys of the retention card's texts, in the order of RetentionText.
constexpr std::array<std::string_view, 17> retentionKeys{
    "admin.history.retention.title",
    "admin.history.retention.load",
    "admin.history.retention.extendedUntil",
    "admin.history.retention.clearExtension",
    "admin.history.retention.defaultRetention",
    "admin.history.retention.reasonPlaceholder",
    "admin.history.retention.endDate",
    "admin.history.retention.extend",
    "admin.history.retention.extensionImpossible",
    "admin.history.retention.noCaseHolds",
    "admin.history.retention.holdExplanation",
    "admin.history.retention.holdCount",
    "admin.history.retention.deadlinesAfterRelease",
    "admin.history.retention.alreadyCleanedUp",
    "admin.history.retention.dispute",
    "admin.history.retention.releaseHold",
    "admin.history.retention.placeHold",
};

}  // namespace

// --- The history listing.

HistoryFilter historyFilter(std::string_view rawQuery, const std::optional<AppSessionUser>& user) {
  HistoryFilter filter{trimWhitespaceAndNewlines(rawQuery), std::nullopt};
  // A token is copied for administrators alone. As it is part of the filter's equality, a change
  // of token makes a different listing even when the query stays the same.
  if (user && user->role == AppUserRole::admin) filter.sessionToken = user->sessionToken;
  return filter;
}

std::size_t displayedCount(const std::optional<HistoryFilter>& loaded, const HistoryFilter& current,
                           std::size_t itemCount) {
  return loaded && *loaded == current ? itemCount : 0;
}

std::optional<std::string> followingCursor(const MarketplaceModerationHistoryPage& page) {
  // A cursor sent along with hasMore false is ignored, and hasMore without a cursor also ends the
  // paging.
  return page.hasMore ? page.nextCursor : std::nullopt;
}

std::size_t appendNewEvents(std::vector<HistoryItem>& items, const std::vector<HistoryItem>& page) {
  // The set owns copies of the ids, because push_back below may reallocate the items and would
  // leave views into them dangling.
  std::unordered_set<std::string> listed;
  listed.reserve(items.size() + page.size());
  for (const auto& item : items) listed.insert(item.id);
  std::size_t appended = 0;
  for (const auto& item : page) {
    // The insert both tests and records the id, so a repeat within the page is skipped too: a, b
    // joined with b, c, c, d gives a, b, c, d and returns 2.
    if (!listed.insert(item.id).second) continue;
    items.push_back(item);
    ++appended;
  }
  return appended;
}

// --- Rows and the event detail.

std::string shortIdentifier(std::string_view identifier) {
  // Counted in characters, so that a cut never splits one.
  std::vector<std::size_t> starts;
  // UTF-8 continuation bytes have 10 as their top two bits; any other byte starts a character, so
  // a two-byte umlaut is counted once.
  for (std::size_t i = 0; i < identifier.size(); ++i)
    if ((static_cast<unsigned char>(identifier[i]) & 0xC0U) != 0x80U) starts.push_back(i);
  // From eleven characters on, the first 6 and last 4 cannot overlap, and both indexes below
  // exist. "0123456789A" becomes "012345...789A", hiding just the 6.
  if (starts.size() < 11) return std::string(identifier);
  std::string out(identifier.substr(0, starts[6]));
  out += "...";
  out += identifier.substr(starts[starts.size() - 4]);
  return out;
}

std::string personText(const std::optional<std::string>& displayName,
                       const std::optional<std::string>& email, std::string_view fallback) {
  const std::string name = trimmedOrEmpty(displayName);
  const std::string address = trimmedOrEmpty(email);
  // Past this line at most one of the two is non-empty.
  if (!name.empty() && !address.empty()) return joined(name, address);
  if (!address.empty()) return address;
  if (!name.empty()) return name;
  return std::string(fallback);
}

std::string personLabel(const std::optional<std::string>& displayName,
                        const std::optional<std::string>& email, std::string_view userID) {
  const std::string name = trimmedOrEmpty(displayName);
  const std::string address = trimmedOrEmpty(email);
  if (!name.empty() && !address.empty()) return joined(name, address);
  if (!name.empty()) return name;
  if (!address.empty()) return address;
  // The id is returned untrimmed, unlike the name and the address.
  return std::string(userID);
}

std::optional<std::string> rowModelLabel(const HistoryItem& item) {
  // An empty title counts as missing and gives way to the shortened id.
  if (item.modelTitle && !item.modelTitle->empty()) return *item.modelTitle;
  if (item.modelID) return shortIdentifier(*item.modelID);
  return std::nullopt;
}

std::optional<std::string> rowActorLabel(const HistoryItem& item) {
  // The id decides whether there is an actor at all; a name or address without it shows nothing.
  if (!item.actorUserID) return std::nullopt;
  return personText(item.actorDisplayName, item.actorEmail, shortIdentifier(*item.actorUserID));
}

std::optional<std::string> rowTargetLabel(const HistoryItem& item) {
  // An absent actor compares unequal to a present target, so the target is still shown when nobody
  // is named as actor.
  if (!item.targetUserID || item.targetUserID == item.actorUserID) return std::nullopt;
  return personText(item.targetDisplayName, item.targetEmail, shortIdentifier(*item.targetUserID));
}

std::string rowTagsLine(const std::vector<std::string>& tags) {
  std::string out;
  for (std::size_t i = 0; i < tags.size() && i < 3; ++i) {
    if (i > 0) out += middleDot;
    out += tags[i];
  }
  return out;
}

std::vector<Chip> detailChips(const HistoryItem& item, ChipOrder order,
                              std::string_view languageCode) {
  // Ties a details key to the function that turns its raw value into a label, and to the chip's
  // colour.
  struct Entry {
    std::string_view key;
    std::string (*label)(std::string_view, std::string_view);
    Tint tint;
  };
  constexpr Entry stage{"stage", stageTitle, Tint::blue};
  constexpr Entry reason{"reason", reasonTitle, Tint::orange};
  constexpr Entry status{"moderationStatus", moderationStatusTitle, Tint::purple};
  constexpr Entry outcome{"outcome", outcomeTitle, Tint::green};
  // The two orders differ only in which of reason and status comes first.
  const std::array<Entry, 4> entries = order == ChipOrder::row
                                           ? std::array<Entry, 4>{stage, reason, status, outcome}
                                           : std::array<Entry, 4>{stage, status, reason, outcome};
  std::vector<Chip> chips;
  for (const Entry& entry : entries) {
    if (const std::string* value = detail(item, entry.key))
      chips.push_back({entry.label(*value, languageCode), entry.tint});
  }
  return chips;
}

std::vector<std::string> rawDetailKeys(const std::map<std::string, std::string>& details) {
  // std::map orders UTF-8 keys bytewise, which is the order of their code points.
  std::vector<std::string> keys;
  for (const auto& [key, value] : details) {
    // Lowercasing serves the comparison alone; the key is listed in its stored spelling.
    if (unicodeLowercased(key) != "weight") keys.push_back(key);
  }
  return keys;
}

namespace {
// A code of the server's event vocabulary (no text key).
constexpr std::string_view serverCode(std::string_view code) { return code; }
}  // namespace

bool showsUploadReview(const HistoryItem& item, const std::optional<AppSessionUser>& user) {
  // Actions match exactly, including case, so "Model.create" is no upload event.
  const bool uploadEvent = item.action == serverCode("model.create") ||
                           item.action == serverCode("model.update") ||
                           item.action == serverCode("model.mesh.rebuild");
  return uploadEvent && item.modelID && user && user->role == AppUserRole::admin;
}

bool isPendingUploadReview(const MarketplaceModel& model) {
  // Both conditions are needed: a quarantined model without a review reason is not pending, nor is
  // a listed one that still carries a reason.
  return model.moderationStatus == MarketplaceModerationStatus::quarantined &&
         model.uploadReviewReason.has_value();
}

// --- The model history of a report.

ReportHistoryScope reportHistoryScope(const MarketplaceReportInboxItem& report) {
  // Exactly one of the two fields is set, the model taking precedence; an empty model id stands
  // for a missing one.
  if (!report.modelID.empty()) return {report.modelID, std::nullopt};
  return {std::nullopt, report.id};
}

std::string reportHistoryActorLine(const HistoryItem& item, std::string_view timeText) {
  // The display name wins over the user id, which is shown whole here rather than shortened as in
  // the rows.
  const std::optional<std::string>& name = item.actorDisplayName ? item.actorDisplayName
                                                                 : item.actorUserID;
  if (!name) return std::string(timeText);
  return joined(*name, timeText);
}

bool belongsToReport(const HistoryItem& item, std::string_view reportID) {
  // An event without this key belongs to no report, whatever id is asked for.
  const std::string* id = detail(item, "reportID");
  return id && *id == reportID;
}

// --- The retention card.

std::string retentionText(RetentionText text, std::string_view languageCode,
                          const std::vector<FormatArgument>& arguments) {
  // The enum value is the index into retentionKeys, so a new text needs its key at the same
  // position; at() throws for a value beyond the table.
  return localizedString(retentionKeys.at(static_cast<std::size_t>(text)), arguments, languageCode);
}

std::string extensionLine(const MarketplaceHTTPClient::EvidencePolicy& policy,
                          std::string_view dateText, std::string_view languageCode) {
  std::string out = retentionText(RetentionText::extendedUntil, languageCode, {std::string(dateText)});
  out += middleDot;
  out += policy.reason.value_or("");
  return out;
}

}  // namespace Tessaria::MarketplaceAdmin
