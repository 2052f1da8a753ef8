// The plain rules beneath the administrators' moderation screens, without Qt: the words, symbols
// and colours of moderation events, the retention card's checks and end-date suggestion, the
// report inbox's filter runs, paging and rows, the decisions on a report with their reason rule,
// and the busy state of the report detail. Texts are localised in the language given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"

namespace Tessaria::MarketplaceAdmin {

// The named colours of the moderation screens; `secondary` is the theme's secondary text colour.
enum class Tint : std::uint8_t {
  blue,
  orange,
  red,
  purple,
  green,
  teal,
  indigo,
  yellow,
  secondary
};

// The words of a failure in the language: the marketplace client's own description (a server's
// refusal in the server's words), any other failure as every view words it.
std::string failureText(const std::exception_ptr& failure, std::string_view languageCode);

// --- Moderation events.

struct EventLook {
  // None for a code without a row: the title is then the code itself.
  std::optional<std::string_view> titleKey;
  std::string_view symbol;
  Tint tint;
  bool operator==(const EventLook&) const = default;
};

// The look of an event code, compared exactly (case-sensitive); unknown codes read "clock" in blue.
EventLook eventLook(std::string_view action);
std::string eventTitle(std::string_view action, std::string_view languageCode);

// Labels of an event's level and of the codes in its details. Levels, reasons, statuses and
// outcomes match without regard to case and fall back to the humanised text; stages match
// exactly and fall back to the stage unchanged.
std::string levelTitle(std::string_view level, std::string_view languageCode);
std::string stageTitle(std::string_view stage, std::string_view languageCode);
std::string reasonTitle(std::string_view reason, std::string_view languageCode);
std::string moderationStatusTitle(std::string_view status, std::string_view languageCode);
std::string outcomeTitle(std::string_view outcome, std::string_view languageCode);
// "under_review" gives "Under Review": "_" becomes a space, every word capitalised.
std::string humanized(std::string_view code);

// --- Retention of a moderation case.

// A date of the retention answer, with or without fractional seconds; none when it does not parse.
std::optional<SessionTime> parseRetentionDate(const std::optional<std::string>& text);
// Not blank, and at most 500 UTF-16 code units as typed.
bool isRetentionReasonValid(std::string_view reason);
// Whether an extension can be chosen: the maximum parses and lies more than a second ahead.
bool offersExtension(const MarketplaceHTTPClient::EvidencePolicy& policy, SessionTime now);
// The end date the card proposes after an answer: the current extension (or now plus 60 days),
// never before now, never after the maximum; none when the maximum does not parse (the card then
// keeps its date).
std::optional<SessionTime> suggestedRetentionEnd(
    const MarketplaceHTTPClient::EvidencePolicy& policy, SessionTime now);
bool canExtend(SessionTime chosenEnd, SessionTime now, std::string_view reason);
// The hold button needs a server that holds whole cases and a valid reason.
bool canHoldCase(const MarketplaceHTTPClient::EvidencePolicy& policy, std::string_view reason);

// --- The report inbox: its filter and paging.

struct InboxFilter {
  std::string query;
  std::string status;
  std::optional<std::string> sessionToken;
  bool operator==(const InboxFilter&) const = default;
};

// What a change of the filter does: a new token (signing in or out, another administrator)
// empties the list and closes the detail; a change of the query alone waits for the typing to
// settle; every other run loads at once.
struct FilterRun {
  bool clearsList = false;
  bool waitsForTyping = false;
  bool operator==(const FilterRun&) const = default;
};
FilterRun filterRun(const InboxFilter& next, const std::optional<InboxFilter>& previous);
inline constexpr int searchSettleMilliseconds = 3000;
inline constexpr int reportPageSize = 50;
// One load follows at most this many pages, however many cursors the server hands out.
inline constexpr int maxPagesPerLoad = 10;

// Appends the reports of a following page that are not listed yet, in page order; the count
// appended.
std::size_t appendNewReports(std::vector<MarketplaceReportInboxItem>& items,
                             const std::vector<MarketplaceReportInboxItem>& page);
// The positions in `items` of the rows shown: under "open" the first report of each model (and
// every report without a model), else all of them.
std::vector<std::size_t> visibleReportIndices(const std::vector<MarketplaceReportInboxItem>& items,
                                              std::string_view status);

// --- The report inbox: its rows.

struct PriorityLook {
  std::string_view titleKey;
  Tint tint;
  std::string_view symbol;
  bool operator==(const PriorityLook&) const = default;
};
PriorityLook priorityLook(std::string_view priority);
std::string reportPriorityTitle(std::string_view priority, std::string_view languageCode);
std::string reportCaseStatusTitle(std::string_view status, std::string_view languageCode);
// The model's visibility ("public", "quarantined", "removed"); an unknown status shows its word.
std::string visibilityTitle(std::string_view status, std::string_view languageCode);

struct Chip {
  std::string text;
  Tint tint;
  bool operator==(const Chip&) const = default;
};
// "Reporter: Ann · Uploader: Bob", "-" for a report without an uploader.
std::string partiesLine(const MarketplaceReportInboxItem& report, std::string_view languageCode);
// The case status, then the model's report count and the reporter's abusive count when not zero.
std::vector<Chip> rowChips(const MarketplaceReportInboxItem& report, std::string_view languageCode);

// --- The report detail's summary card and user status panel.

// The priority's title, red for "urgent", orange for "legal_review", yellow for "elevated" and
// blue otherwise; the case status in the secondary colour while open, green once decided.
Chip priorityChip(std::string_view priority, std::string_view languageCode);
Chip caseStatusChip(std::string_view effectiveStatus, std::string_view languageCode);

struct DetailRow {
  std::string label;
  std::string value;
  bool operator==(const DetailRow&) const = default;
};
// The case, the reporter with the reporter's record (upheld / rejected / abusive, the dates of a
// warning, soft shadowing and a penalty, "-" without one) and the uploader with the upload
// suspension ("Allowed" without one). `dateText` words a date and time.
std::vector<DetailRow> userStatusRows(const MarketplaceReportInboxItem& report,
                                      std::string_view effectiveStatus,
                                      const std::function<std::string(SessionTime)>& dateText,
                                      std::string_view languageCode);
// A copy of the report read again: a decided status stands in place of the screen's own, an
// open one leaves it.
void applyRefreshedStatus(std::optional<std::string>& localStatusOverride,
                          const MarketplaceReportInboxItem& refreshed);

// --- Decisions on a report.

// The decisions that are confirmed before they run, in the dialog or in the reason panel.
enum class ReportDecision : std::uint8_t {
  hold,
  dismissGroup,
  closeMissing,
  release,
  remove,
  rejectAbusive
};

std::string_view serverAction(ReportDecision decision);
std::string_view confirmationKey(ReportDecision decision);
// The confirm button's role: destructive for all but the group dismissal and the release.
bool confirmsDestructively(ReportDecision decision);
// Whether a reason must be written for a server action.
bool actionNeedsReason(std::string_view action);
inline constexpr std::size_t maxModerationReasonUnits = 2000;
// At most 2,000 UTF-16 code units as typed for every action; not blank (NULs count as blank) for
// the actions that need a reason.
bool isModerationReasonValid(std::string_view action, std::string_view reason);
// The case status a successful decision leaves: good faith for the dismissals and the release,
// abusive, upheld for a removal, otherwise `current`.
std::string statusAfterDecision(std::string_view action, std::string_view current);
MarketplaceRemovalReason removalReason(MarketplaceReportReason reason);

// The model's visibility as the decisions read it: the loaded model's, else the report's text.
std::string modelVisibility(const MarketplaceReportInboxItem& report,
                            const std::optional<MarketplaceModel>& model);
// "Restore model and close report" for a quarantined model with this one report and no upload
// review pending; "Close report · no violation found" otherwise.
std::string_view releaseTitleKey(const MarketplaceReportInboxItem& report,
                                 const std::optional<MarketplaceModel>& model);

struct DecisionTexts {
  std::string buttonTitle;
  // The confirmation message, followed by the note the decision will send (or that it sends
  // none), so that what the affected people read is confirmed along with the decision.
  std::string confirmation;
  bool operator==(const DecisionTexts&) const = default;
};
DecisionTexts decisionTexts(ReportDecision decision, std::string_view releaseKey,
                            std::size_t batchCount, std::string_view note,
                            std::string_view languageCode);

// The decision state of the report detail and how an outcome changes it.
struct DecisionState {
  std::optional<ReportDecision> reasonAction;
  std::string moderationReason;
  std::optional<std::string> localStatusOverride;
  std::string message;
};

// Whether a decision may start: the reason rule first (a prompt when it fails), then the silent
// guards (a signed-in user, nothing running, a case still open).
enum class DecisionStart : std::uint8_t { proceed, reasonRequired, ignored };
DecisionStart decisionStart(std::string_view action, std::string_view reason, bool signedIn,
                            bool busy, std::string_view effectiveStatus);
// What a successful decision did, in words: the report's new standing and what became of the
// model ("Report upheld. The model was removed from the marketplace."); `batchCount` reports for
// a group dismissal.
std::string decisionOutcomeText(std::string_view action, std::size_t batchCount,
                                std::string_view languageCode);
// Applies a successful decision: the new case status (none changes for a hold, "target_missing"
// for closing a report of a vanished model), what was decided as the message, the reason panel
// closed and its text cleared.
void applyDecisionSuccess(DecisionState& state, std::string_view action,
                          std::string_view effectiveStatus, std::string_view languageCode,
                          std::size_t batchCount = 1);
// A failure keeps the reason panel and its text for another try.
void applyDecisionFailure(DecisionState& state, std::string message);
// What became of an upload decided under review, in words ("“Castle” is now public in the
// marketplace."); none for a model that is neither public nor removed (one that still waits).
std::optional<std::string> uploadDecisionText(const MarketplaceModel& decided,
                                              std::string_view languageCode);

// --- The busy state of a screen that several loads and decisions hold at once.

// Busy while any holder keeps its hold: a load that ends inside a decision never frees the
// screen early. A hold releases itself when it is dropped; one that outlives its count (a reply's
// closure that still holds it after the screen has gone) gives nothing back.
class BusyCount {
 public:
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();
    // Gives the hold back now; a second release does nothing.
    void release();

   private:
    friend class BusyCount;
    explicit Hold(std::weak_ptr<BusyCount*> owner) : owner_(std::move(owner)) {}
    std::weak_ptr<BusyCount*> owner_;
  };

  BusyCount() = default;
  BusyCount(const BusyCount&) = delete;
  BusyCount& operator=(const BusyCount&) = delete;

  Hold hold();
  bool isBusy() const { return holders_ > 0; }
  int holders() const { return holders_; }

  // Told when the screen becomes busy and when the last hold is given back.
  std::function<void(bool busy)> onChange;

 private:
  int holders_ = 0;
  // What the holds reach the count through; it expires with the count.
  std::shared_ptr<BusyCount*> self_ = std::make_shared<BusyCount*>(this);
};

}  // namespace Tessaria::MarketplaceAdmin
