/*
 * Turns the server's moderation codes into titles, symbols, colours and chips, and holds the rules
 * for retention, the report inbox and decisions on reports, with no widgets and no requests of its
 * own. The codes are looked up in constant tables or compared directly, and what happens to an
 * unknown code differs by function: it is shown raw, made readable, or treated as the ordinary
 * case. A decision passes decisionStart before it is sent and applyDecisionSuccess or
 * applyDecisionFailure afterwards, which update the state the caller passes in. BusyCount at the
 * end counts overlapping work and reports when the first piece begins and the last one ends.
 */
#include "marketplace/views/admin/moderation_rules.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <unordered_set>
#include <utility>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_case.hpp"

namespace Tessaria::MarketplaceAdmin {
namespace {

// The language comes second here but last in localizedString. Key and language are both string
// views, so the compiler does not notice when they are swapped.
std::string text(std::string_view key, std::string_view code,
                 const std::vector<FormatArgument>& arguments = {}) {
  return localizedString(key, arguments, code);
}

// A code of the server's event vocabulary: compared, never looked up as a text of ours.
constexpr std::string_view serverCode(std::string_view code) { return code; }

// The action is compared byte for byte, with no folding of case, unlike the codes that go through
// foldedLabel.
struct EventRow {
  std::string_view action;
  EventLook look;
};

constexpr std::string_view clock = "clock";
constexpr std::string_view envelope = "envelope";
constexpr std::string_view envelopeFailed = "envelope.badge.shield.half.filled";
constexpr std::string_view envelopeBadge = "envelope.badge";

// The look shared by many events: a blue clock, the same as for an unknown action, with only the
// title telling them apart.
constexpr EventLook decision(std::string_view key) { return {key, clock, Tint::blue}; }

// Searched from the top, so the first row with an action wins. The size is deduced, so a new event
// needs just a row. Several actions may share a title, as upload_suspend and upload_unsuspend do.
// Similar codes may look different: moderation.release has the blue clock,
// model.moderation.release a green seal.
constexpr std::array eventRows{
    EventRow{serverCode("moderation.hold_model"), decision("admin.reports.visibility.quarantined")},
    EventRow{serverCode("moderation.quarantine"), decision("moderation.history.quarantine")},
    EventRow{serverCode("moderation.report_target_missing"),
             decision("admin.reports.missing.status")},
    EventRow{serverCode("moderation.report_received"), decision("moderation.history.received")},
    EventRow{serverCode("moderation.report_upheld"), decision("moderation.history.confirmed")},
    EventRow{serverCode("moderation.report_rejected_good_faith"),
             decision("moderation.history.reviewed")},
    EventRow{serverCode("moderation.reporter_warning"), decision("moderation.history.warning")},
    EventRow{serverCode("moderation.reporter_penalty"), decision("moderation.history.penalty")},
    EventRow{serverCode("moderation.account_suspend"), decision("moderation.account.suspended")},
    EventRow{serverCode("moderation.account_unsuspend"), decision("moderation.account.restore")},
    EventRow{serverCode("moderation.upload_suspend"),
             decision("admin.history.action.uploadSuspension")},
    EventRow{serverCode("moderation.upload_unsuspend"),
             decision("admin.history.action.uploadSuspension")},
    EventRow{serverCode("moderation.remove"), decision("admin.history.action.remove")},
    EventRow{serverCode("moderation.release"), decision("admin.history.action.release")},
    EventRow{serverCode("moderation.reject_abusive"),
             decision("admin.history.action.rejectAbusive")},
    EventRow{serverCode("moderation.report_rejected_abusive"),
             decision("admin.history.action.rejectAbusive")},
    EventRow{serverCode("moderation.dismiss_public"),
             decision("admin.history.action.dismissPublic")},
    EventRow{serverCode("moderation.dismiss_group"),
             decision("admin.history.action.dismissGroup")},
    EventRow{serverCode("moderation.retention.extend"),
             decision("admin.history.action.retentionExtended")},
    EventRow{serverCode("moderation.retention.clear_extension"),
             decision("admin.history.action.retentionCleared")},
    EventRow{serverCode("moderation.retention.hold"),
             decision("admin.history.action.legalHoldPlaced")},
    EventRow{serverCode("moderation.retention.release_hold"),
             decision("admin.history.action.legalHoldReleased")},
    EventRow{
        serverCode("auth.profile.update"),
        {"admin.history.action.profileUpdate", "person.crop.circle.badge.checkmark", Tint::blue}},
    EventRow{serverCode("model.create"), {"admin.history.action.create", "plus.app", Tint::blue}},
    EventRow{serverCode("model.upload.publish"),
             {"admin.history.action.publish", "arrow.up.right.square", Tint::green}},
    // An upload held for review and approved by an administrator: no report was decided.
    EventRow{serverCode("model.upload.approve"),
             {"admin.history.action.uploadApproved", "checkmark.seal", Tint::green}},
    EventRow{serverCode("model.update"), {"admin.history.action.update", "pencil", Tint::blue}},
    EventRow{serverCode("model.delete"), {"admin.history.action.delete", "trash", Tint::red}},
    EventRow{serverCode("model.share"),
             {"admin.history.action.share", "square.and.arrow.up", Tint::blue}},
    EventRow{serverCode("model.report"), {"admin.history.action.report", "flag", Tint::orange}},
    EventRow{serverCode("model.moderation.email_sent"),
             {"admin.history.action.emailSent", envelope, Tint::blue}},
    EventRow{serverCode("model.report.email_sent"),
             {"admin.history.action.emailSent", envelope, Tint::blue}},
    EventRow{serverCode("user.account_deletion.email_sent"),
             {"admin.history.action.emailSent", envelope, Tint::blue}},
    EventRow{serverCode("admin.digest.email_sent"),
             {"admin.history.action.emailSent", envelope, Tint::blue}},
    EventRow{serverCode("reporter.warning.email_sent"),
             {"admin.history.action.emailSent", envelope, Tint::purple}},
    EventRow{serverCode("reporter.penalty.email_sent"),
             {"admin.history.action.emailSent", envelope, Tint::purple}},
    EventRow{serverCode("model.moderation.email_failed"),
             {"admin.history.action.emailFailed", envelopeFailed, Tint::red}},
    EventRow{serverCode("model.report.email_failed"),
             {"admin.history.action.emailFailed", envelopeFailed, Tint::red}},
    EventRow{serverCode("reporter.penalty.email_failed"),
             {"admin.history.action.emailFailed", envelopeFailed, Tint::red}},
    EventRow{serverCode("user.account_deletion.email_failed"),
             {"admin.history.action.emailFailed", envelopeFailed, Tint::red}},
    EventRow{serverCode("admin.digest.email_failed"),
             {"admin.history.action.emailFailed", envelopeFailed, Tint::red}},
    EventRow{serverCode("reporter.warning.email_failed"),
             {"admin.history.action.emailFailed", envelopeFailed, Tint::blue}},
    EventRow{serverCode("model.moderation.reject_abusive"),
             {"admin.history.action.rejectAbusive", "flag.slash", Tint::red}},
    EventRow{serverCode("model.moderation.release"),
             {"admin.history.action.release", "checkmark.seal", Tint::green}},
    EventRow{serverCode("model.moderation.remove"),
             {"admin.history.action.remove", "trash", Tint::red}},
    EventRow{serverCode("user.upload_suspension.update"),
             {"admin.history.action.uploadSuspension", "lock", Tint::purple}},
    EventRow{serverCode("user.role.update"),
             {"admin.history.action.roleUpdate", "person.badge.key", Tint::purple}},
    // The account interventions of a publisher's profile.
    EventRow{serverCode("user.account.account_suspend"),
             {"moderation.account.suspended", "lock.fill", Tint::purple}},
    EventRow{serverCode("user.account.account_unsuspend"),
             {"admin.history.action.accountRestored", "lock.shield", Tint::purple}},
    EventRow{serverCode("user.account.upload_unsuspend"),
             {"admin.history.action.uploadSuspension", "lock", Tint::purple}},
    EventRow{serverCode("user.account.account_delete_mark"),
             {"admin.history.action.accountDeletionMarked", "trash", Tint::red}},
    EventRow{serverCode("user.account.account_email_change"),
             {"admin.history.action.accountEmailChanged", envelope, Tint::purple}},
    EventRow{serverCode("user.account.account_transfer_to_email"),
             {"admin.history.action.accountTransferredToEmail", envelope, Tint::purple}},
    EventRow{serverCode("user.account.account_password_reset"),
             {"admin.history.action.accountPasswordReset", "key.fill", Tint::purple}},
    EventRow{serverCode("user.account.account_prepare_export"),
             {"admin.history.action.accountExportPrepared", "square.and.arrow.up", Tint::purple}},
    EventRow{serverCode("user.upload_suspension.email_sent"),
             {"admin.history.action.uploadSuspensionEmailSent", envelope, Tint::blue}},
    EventRow{serverCode("user.upload_suspension.email_failed"),
             {"admin.history.action.uploadSuspensionEmailFailed", envelopeFailed, Tint::red}},
    EventRow{serverCode("support.request.create"),
             {"admin.history.action.supportCreated", envelopeBadge, Tint::teal}},
    EventRow{serverCode("support.request.confirmation_sent"),
             {"admin.history.action.supportConfirmation", envelopeBadge, Tint::indigo}},
    EventRow{serverCode("support.request.reply_sent"),
             {"admin.history.action.supportReply", envelopeBadge, Tint::indigo}},
    EventRow{serverCode("support.request.member_email_received"),
             {"admin.history.action.supportMemberReply", envelopeBadge, Tint::indigo}},
    EventRow{serverCode("support.request.direct_email_received"),
             {"admin.history.action.supportEmailReceived", envelopeBadge, Tint::teal}},
};

// One entry of the label tables: a code from the server and the localisation key of its title.
struct LabelRow {
  std::string_view code;
  std::string_view key;
};

// The key of `code` in `rows`, or none.
template <std::size_t N>
std::optional<std::string_view> keyOf(const std::array<LabelRow, N>& rows, std::string_view code) {
  // An exact comparison; ignoring case is left to foldedLabel, which lowers the code before it
  // calls this.
  for (const auto& row : rows)
    if (row.code == code) return row.key;
  return std::nullopt;
}

// Matched after lower-casing; the humanised code when unknown.
template <std::size_t N>
std::string foldedLabel(const std::array<LabelRow, N>& rows, std::string_view code,
                        std::string_view languageCode) {
  // Only the incoming code is lowered, so the codes in a table used here have to be written in
  // lower case or they never match. The fallback gets the code as it came: with reasonRows,
  // POLICY_VIOLATION finds its row, while new_reason is shown as "New Reason".
  if (const auto key = keyOf(rows, unicodeLowercased(code))) return text(*key, languageCode);
  return humanized(code);
}

// Synonyms share a title: warn reads as warning, critical as error, information as info.
constexpr std::array levelRows{
    LabelRow{"warning", "admin.history.level.warning"},
    LabelRow{"warn", "admin.history.level.warning"},
    LabelRow{"error", "admin.history.level.error"},
    LabelRow{"critical", "admin.history.level.error"},
    LabelRow{"info", "admin.history.level.info"},
    LabelRow{"information", "admin.history.level.info"},
};
// Read by stageTitle without lower-casing, so the code has to match exactly.
constexpr std::array stageRows{
    LabelRow{"report_received", "admin.history.stage.reportReceived"},
    LabelRow{"report_outcome", "admin.history.stage.reportOutcome"},
    LabelRow{"quarantine", "admin.history.stage.quarantine"},
    LabelRow{"release", "admin.history.stage.release"},
    LabelRow{"remove", "admin.history.stage.remove"},
};
constexpr std::array reasonRows{
    LabelRow{"copyright_or_license", "market.report.reason.copyright"},
    LabelRow{"nudity_or_sexual_content", "market.report.reason.nudity"},
    LabelRow{"hate_or_extremism", "market.report.reason.hate"},
    LabelRow{"violence_or_disturbing", "market.report.reason.violence"},
    LabelRow{"spam_or_misleading", "market.report.reason.spam"},
    LabelRow{"other_violation", "market.report.reason.other"},
    LabelRow{"policy_violation", "market.remove.reason.policy"},
};
constexpr std::array statusRows{
    LabelRow{"public", "filters.moderation.public"},
    LabelRow{"quarantined", "filters.moderation.quarantined"},
    LabelRow{"removed", "filters.moderation.removed"},
};
constexpr std::array outcomeRows{
    LabelRow{"upheld", "admin.history.outcome.upheld"},
    LabelRow{"rejected_good_faith", "admin.history.outcome.rejectedGoodFaith"},
    LabelRow{"rejected_abusive", "admin.history.outcome.rejectedAbusive"},
};
// Both rejected and rejected_good_faith read as a rejection in good faith. There is no row for
// open: reportCaseStatusTitle uses the open title for any code not listed here.
constexpr std::array caseStatusRows{
    LabelRow{"upheld", "admin.reports.case.upheld"},
    LabelRow{"target_missing", "admin.reports.missing.status"},
    LabelRow{"rejected_good_faith", "admin.reports.case.rejectedGoodFaith"},
    LabelRow{"rejected", "admin.reports.case.rejectedGoodFaith"},
    LabelRow{"rejected_abusive", "admin.reports.case.rejectedAbusive"},
};
// The same codes as in statusRows, with the titles used for the reports and matched without
// folding.
constexpr std::array visibilityRows{
    LabelRow{"public", "admin.reports.visibility.public"},
    LabelRow{"quarantined", "admin.reports.visibility.quarantined"},
    LabelRow{"removed", "admin.reports.visibility.removed"},
};

// Tests ASCII blanks only. The bytes of a multi-byte UTF-8 character never equal one of these, so
// such a character is not split, and no locale plays a part.
bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The length of UTF-8 text in UTF-16 code units: four-byte sequences take two units.
std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of the form 10xxxxxx continue a character that has already been counted.
    if ((byte & 0xC0U) == 0x80U) continue;
    // A lead byte from 0xF0 up starts a four-byte sequence, which UTF-16 writes as a surrogate
    // pair.
    units += byte >= 0xF0U ? 2 : 1;
  }
  return units;
}

// Empty text counts as blank too.
bool isBlank(std::string_view text) { return trimWhitespaceAndNewlines(text).empty(); }

}  // namespace

// Finds the type of the stored exception by throwing it again. A ClientError describes itself in
// the given language; anything else, and a null pointer, goes on to localizedFailureText. The
// empty catch-all keeps the rethrown exception from leaving this function.
std::string failureText(const std::exception_ptr& failure, std::string_view languageCode) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const MarketplaceHTTPClient::ClientError& error) {
    return error.description(languageCode);
  } catch (...) {
  }
  return localizedFailureText(failure, languageCode);
}

// --- Moderation events.

EventLook eventLook(std::string_view action) {
  // Looks for an exact match and returns a copy of the look.
  for (const auto& row : eventRows)
    if (row.action == action) return row.look;
  // The missing title key is the sign of an unknown action; eventTitle then shows the action
  // itself.
  return {std::nullopt, clock, Tint::blue};
}

// An action without a row is returned unchanged, so an event the tables do not know still has a
// title: "custom.event" stays "custom.event".
std::string eventTitle(std::string_view action, std::string_view languageCode) {
  const auto look = eventLook(action);
  return look.titleKey ? text(*look.titleKey, languageCode) : std::string(action);
}

// Case does not matter: WARN gives the warning title, and the unlisted fatal becomes "Fatal".
std::string levelTitle(std::string_view level, std::string_view languageCode) {
  return foldedLabel(levelRows, level, languageCode);
}

// Unlike the folded titles around it, an unknown stage is shown as the server sent it, underscores
// included.
std::string stageTitle(std::string_view stage, std::string_view languageCode) {
  if (const auto key = keyOf(stageRows, stage)) return text(*key, languageCode);
  return std::string(stage);
}

std::string reasonTitle(std::string_view reason, std::string_view languageCode) {
  return foldedLabel(reasonRows, reason, languageCode);
}

std::string moderationStatusTitle(std::string_view status, std::string_view languageCode) {
  return foldedLabel(statusRows, status, languageCode);
}

std::string outcomeTitle(std::string_view outcome, std::string_view languageCode) {
  return foldedLabel(outcomeRows, outcome, languageCode);
}

std::string humanized(std::string_view code) {
  std::string spaced(code);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::string result;
  result.reserve(spaced.size());
  std::size_t at = 0;
  while (at < spaced.size()) {
    if (isWhitespace(spaced[at])) {
      // Blanks are copied one by one, so nothing is trimmed or joined.
      result += spaced[at++];
      continue;
    }
    std::size_t end = at;
    while (end < spaced.size() && !isWhitespace(spaced[end])) ++end;
    const std::string_view word(spaced.data() + at, end - at);
    // The first character is one UTF-8 sequence: its lead byte and the continuation bytes after it.
    std::size_t first = 1;
    // Upper-casing a lone lead byte would break the character. In "éTAT" the é takes two bytes, so
    // first ends at 2 and the result is "État".
    while (first < word.size() && (static_cast<unsigned char>(word[first]) & 0xC0U) == 0x80U)
      ++first;
    result += unicodeUppercased(word.substr(0, first));
    result += unicodeLowercased(word.substr(first));
    // Continues at the blank after the word, or at the end of the text. The word has at least one
    // byte, so the loop always moves forward.
    at = end;
  }
  return result;
}

// --- Retention of a moderation case.

std::optional<SessionTime> parseRetentionDate(const std::optional<std::string>& text) {
  return MarketplaceHTTPClient::parseDate(text);
}

// The reason must hold more than blanks and fit in 500 UTF-16 units. Surrounding blanks count
// towards the length, and an emoji of two units counts twice: 250 of them fit, 251 make 502 and do
// not.
bool isRetentionReasonValid(std::string_view reason) {
  return !isBlank(reason) && utf16Units(reason) <= 500;
}

// Without a readable maximum there is nothing to extend to. The maximum must lie more than one
// second ahead: exactly one second after now is already refused.
bool offersExtension(const MarketplaceHTTPClient::EvidencePolicy& policy, SessionTime now) {
  const auto maximum = parseRetentionDate(policy.maximum);
  return maximum && *maximum > now + std::chrono::seconds(1);
}

// Proposes an end date for the retention, or none when the policy has no readable maximum. The
// policy's own end date is the first choice, and 24 * 60 hours, that is 60 days from now, stands
// in when it is absent.
std::optional<SessionTime> suggestedRetentionEnd(
    const MarketplaceHTTPClient::EvidencePolicy& policy, SessionTime now) {
  const auto maximum = parseRetentionDate(policy.maximum);
  if (!maximum) return std::nullopt;
  auto candidate = parseRetentionDate(policy.untilAt).value_or(now + std::chrono::hours(24 * 60));
  // The lower limit is applied before the upper one, so the maximum has the last word. With no end
  // date and a maximum 30 days ahead, 60 days shrink to 30. With a maximum already past, the
  // result lies before now, and canExtend refuses it.
  candidate = std::max(candidate, now);
  return std::min(candidate, *maximum);
}

// The end has to be strictly later than now. When the policy's end date has passed, the suggestion
// is now itself, which does not qualify until a later date is chosen.
bool canExtend(SessionTime chosenEnd, SessionTime now, std::string_view reason) {
  return chosenEnd > now && isRetentionReasonValid(reason);
}

// Tests whether the policy carries a hold count at all, not its value: a count of zero still
// allows a hold.
bool canHoldCase(const MarketplaceHTTPClient::EvidencePolicy& policy, std::string_view reason) {
  return policy.caseHoldCount.has_value() && isRetentionReasonValid(reason);
}

// --- The report inbox: its filter and paging.

FilterRun filterRun(const InboxFilter& next, const std::optional<InboxFilter>& previous) {
  // A missing previous filter is treated like one without a token, so a first run while signed out
  // does not ask to clear the list.
  const std::optional<std::string> previousToken = previous ? previous->sessionToken : std::nullopt;
  FilterRun run;
  // A changed token means another session, whose reports must not stay beside those of the old
  // one.
  run.clearsList = next.sessionToken != previousToken;
  // Waits only when the search text is the one thing that changed. A first run, a new status or a
  // new session loads at once, even if the text changed with it. Since waiting needs the same
  // token and clearing a different one, the two flags are never both set.
  run.waitsForTyping = previous && previous->sessionToken == next.sessionToken &&
                       previous->status == next.status && previous->query != next.query;
  return run;
}

// Adds the reports of a page whose id is not listed yet, in page order, and returns how many were
// added; zero means the page brought nothing new. A report already listed keeps its old record,
// even if the page holds a newer one.
std::size_t appendNewReports(std::vector<MarketplaceReportInboxItem>& items,
                             const std::vector<MarketplaceReportInboxItem>& page) {
  std::unordered_set<std::string> listed;
  listed.reserve(items.size() + page.size());
  // The set starts with the ids already shown, so pages that overlap do not repeat a row.
  for (const auto& item : items) listed.insert(item.id);
  std::size_t appended = 0;
  for (const auto& report : page) {
    // A page that repeats one of its own reports lists it once too.
    if (!listed.insert(report.id).second) continue;
    items.push_back(report);
    ++appended;
  }
  return appended;
}

// Returns positions in items, not copies, so the result is out of date once items changes. With
// status open, a model is represented by its first report: for the models A, B, A and two reports
// without a model, the positions are 0, 1, 3 and 4.
std::vector<std::size_t> visibleReportIndices(const std::vector<MarketplaceReportInboxItem>& items,
                                              std::string_view status) {
  std::vector<std::size_t> shown;
  shown.reserve(items.size());
  std::unordered_set<std::string> models;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& modelID = items[i].modelID;
    // The order of the tests matters. Reports without a model id are never grouped with one
    // another, and with any other status nothing is entered in the set, so all reports are shown.
    if (status == "open" && !modelID.empty() && !models.insert(modelID).second) continue;
    shown.push_back(i);
  }
  return shown;
}

// --- The report inbox: its rows.

PriorityLook priorityLook(std::string_view priority) {
  // Exact codes; whatever is not matched here, an empty priority included, ends in the normal
  // look.
  if (priority == "urgent")
    return {"admin.reports.priority.urgent", Tint::red, "exclamationmark.triangle.fill"};
  if (priority == "legal_review")
    return {"admin.reports.priority.legalReview", Tint::orange, "doc.text.magnifyingglass"};
  if (priority == "elevated") return {"admin.reports.priority.elevated", Tint::yellow, "flag.fill"};
  return {"admin.reports.priority.normal", Tint::blue, "flag"};
}

std::string reportPriorityTitle(std::string_view priority, std::string_view languageCode) {
  return text(priorityLook(priority).titleKey, languageCode);
}

// A status that is not in the table, open among them, gets the title for an open case.
std::string reportCaseStatusTitle(std::string_view status, std::string_view languageCode) {
  return text(keyOf(caseStatusRows, status).value_or("admin.reports.case.open"), languageCode);
}

// An unknown status is shown as it came.
std::string visibilityTitle(std::string_view status, std::string_view languageCode) {
  if (const auto key = keyOf(visibilityRows, status)) return text(*key, languageCode);
  return std::string(status);
}

// Joins both names with a middle dot. A report without a target name shows a hyphen, so the line
// keeps its shape.
std::string partiesLine(const MarketplaceReportInboxItem& report, std::string_view languageCode) {
  return text("admin.reports.reporter", languageCode) + ": " + report.reporterDisplayName +
         " \u00B7 " + text("admin.reports.target", languageCode) + ": " +
         report.targetDisplayName.value_or("-");
}

Chip priorityChip(std::string_view priority, std::string_view languageCode) {
  const PriorityLook look = priorityLook(priority);
  return {text(look.titleKey, languageCode), look.tint};
}

// Expects the status after any local override, so that a case decided here turns green before the
// report is loaded again.
Chip caseStatusChip(std::string_view effectiveStatus, std::string_view languageCode) {
  return {reportCaseStatusTitle(effectiveStatus, languageCode),
          effectiveStatus == "open" ? Tint::secondary : Tint::green};
}

// Builds the label and value pairs in display order. The case status comes from the caller instead
// of the report, whose record may lag behind a decision just made. Dates are not compared with the
// current time, so a restriction that has ended still shows its date.
std::vector<DetailRow> userStatusRows(const MarketplaceReportInboxItem& report,
                                      std::string_view effectiveStatus,
                                      const std::function<std::string(SessionTime)>& dateText,
                                      std::string_view languageCode) {
  const auto date = [&](const std::optional<SessionTime>& at, std::string absent) {
    return at ? dateText(*at) : absent;
  };
  // Upheld, rejected and abusive reports, in that order: 5, 2 and 1 read as "5 / 2 / 1".
  const std::string quality = std::to_string(report.reporterUpheldReportCount) + " / " +
                              std::to_string(report.reporterRejectedReportCount) + " / " +
                              std::to_string(report.reporterAbusiveReportCount);
  return {
      {text("admin.reports.caseStatus", languageCode), reportCaseStatusTitle(effectiveStatus, languageCode)},
      {text("admin.reports.reporter", languageCode), report.reporterDisplayName},
      {text("admin.reports.reporterQuality", languageCode), quality},
      {text("admin.reports.reporterWarning", languageCode), date(report.reporterWarningUntil, "-")},
      {text("admin.reports.reporterShadow", languageCode), date(report.reporterSoftShadowedUntil, "-")},
      {text("admin.reports.reporterPenalty", languageCode), date(report.reporterPenaltyUntil, "-")},
      {text("admin.reports.target", languageCode), report.targetDisplayName.value_or("-")},
      {text("market.user.uploadSuspension", languageCode),
       date(report.targetUploadSuspendedUntil, text("market.user.uploadAllowed", languageCode))},
  };
}

// A refreshed record that still says open leaves the override alone, so a decision already shown
// here does not jump back to open. Any other status replaces it.
void applyRefreshedStatus(std::optional<std::string>& localStatusOverride,
                          const MarketplaceReportInboxItem& refreshed) {
  if (refreshed.status != "open") localStatusOverride = refreshed.status;
}

// The status chip always comes first; the two counts follow only when they are above zero.
std::vector<Chip> rowChips(const MarketplaceReportInboxItem& report,
                           std::string_view languageCode) {
  std::vector<Chip> chips{{reportCaseStatusTitle(report.status, languageCode), Tint::secondary}};
  // The singular has a text of its own, without a number. A count of zero adds no chip.
  if (report.modelReportCount == 1)
    chips.push_back({text("market.moderation.reportCount.one", languageCode), Tint::orange});
  else if (report.modelReportCount > 1)
    chips.push_back({text("market.moderation.reportCount", languageCode, {report.modelReportCount}),
                     Tint::orange});
  if (report.reporterAbusiveReportCount >= 1)
    chips.push_back(
        {text("admin.reports.abuseCount", languageCode, {report.reporterAbusiveReportCount}),
         Tint::red});
  return chips;
}

// --- Decisions on a report.

namespace {

// The fixed parts of a decision: the action sent to the server, the keys of its button and
// confirmation, and whether the confirmation is marked as destructive.
struct DecisionRow {
  std::string_view action;
  std::string_view buttonKey;
  std::string_view confirmationKey;
  bool destructive;
};

// The enumerator's value is the index, so the rows have to stay in the order of ReportDecision;
// moving one would pair a button with another decision's action. An enumerator without a row makes
// at() throw. The release row has no button key because decisionTexts takes that title from its
// caller.
const DecisionRow& decisionRow(ReportDecision decision) {
  static constexpr std::array rows{
      DecisionRow{"hold_model", "admin.reports.hold", "admin.reports.confirm.hold", true},
      DecisionRow{"dismiss_group", "admin.reports.group", "admin.reports.confirm.group", false},
      DecisionRow{"close_missing", "admin.reports.missing.close", "admin.reports.missing.confirm",
                  true},
      DecisionRow{"release", "", "admin.reports.confirm.release", false},
      DecisionRow{"remove", "admin.reports.remove", "admin.reports.confirm.remove", true},
      DecisionRow{"reject_abusive", "admin.reports.action.abusive", "admin.reports.confirm.abusive",
                  true},
  };
  return rows.at(static_cast<std::size_t>(decision));
}

// The size is written out, so a new action needs it raised too. Raising it without adding an entry
// leaves an empty string in the list, and an empty action would then need a reason.
constexpr std::array<std::string_view, 5> actionsNeedingReason{
    "account_suspend", "upload_suspend", "remove", "hold_model", "reject_abusive"};

}  // namespace

std::string_view serverAction(ReportDecision decision) { return decisionRow(decision).action; }
std::string_view confirmationKey(ReportDecision decision) {
  return decisionRow(decision).confirmationKey;
}
// Tells the confirmation how to present itself; it does not affect what is sent.
bool confirmsDestructively(ReportDecision decision) { return decisionRow(decision).destructive; }

// Takes the server's action code, so it also covers actions that are not a ReportDecision, such as
// account_suspend.
bool actionNeedsReason(std::string_view action) {
  return std::find(actionsNeedingReason.begin(), actionsNeedingReason.end(), action) !=
         actionsNeedingReason.end();
}

// The length limit holds for all actions, also where the reason is optional. The length is
// measured on the text as typed, before null characters are taken out.
bool isModerationReasonValid(std::string_view action, std::string_view reason) {
  if (utf16Units(reason) > maxModerationReasonUnits) return false;
  if (!actionNeedsReason(action)) return true;
  std::string cleaned(reason);
  // Null characters are not counted on to be trimmed as blanks, so they are removed first; a
  // reason made of nothing else is then seen as blank.
  std::erase(cleaned, '\0');
  return !isBlank(cleaned);
}

// The case status to show once an action succeeds: release and both dismissals reject the report
// in good faith, a removal upholds it. An action without a rule, such as hold_model, leaves the
// status as it is.
std::string statusAfterDecision(std::string_view action, std::string_view current) {
  if (action == "release" || action == "dismiss_public" || action == "dismiss_group")
    return "rejected_good_faith";
  if (action == "reject_abusive") return "rejected_abusive";
  if (action == "remove") return "upheld";
  return std::string(current);
}

// Three reasons have a counterpart for removals; the other three are all given as a policy
// violation. The switch has no default, so the compiler can point out a reason added later.
MarketplaceRemovalReason removalReason(MarketplaceReportReason reason) {
  switch (reason) {
    case MarketplaceReportReason::copyrightOrLicense:
      return MarketplaceRemovalReason::copyrightOrLicense;
    case MarketplaceReportReason::spamOrMisleading:
      return MarketplaceRemovalReason::spamOrMisleading;
    case MarketplaceReportReason::otherViolation:
      return MarketplaceRemovalReason::otherViolation;
    case MarketplaceReportReason::nudityOrSexualContent:
    case MarketplaceReportReason::hateOrExtremism:
    case MarketplaceReportReason::violenceOrDisturbing:
      break;
  }
  return MarketplaceRemovalReason::policyViolation;
}

// A loaded model takes precedence over the status stored in the report.
std::string modelVisibility(const MarketplaceReportInboxItem& report,
                            const std::optional<MarketplaceModel>& model) {
  return model ? std::string(rawValue(model->moderationStatus)) : report.moderationStatus;
}

// Offers to restore the model only when it is quarantined, this is its single report and no upload
// review holds it. With two reports, closing one is worded as a dismissal. While the model is not
// loaded, the report alone decides.
std::string_view releaseTitleKey(const MarketplaceReportInboxItem& report,
                                 const std::optional<MarketplaceModel>& model) {
  const bool restores = modelVisibility(report, model) == "quarantined" &&
                        report.modelReportCount == 1 && (!model || !model->uploadReviewReason);
  return restores ? "admin.reports.restoreAndClose" : "admin.reports.dismiss";
}

// Puts together the button title and the confirmation text. releaseKey matters for a release
// alone, and batchCount for dismissing a group alone; both are ignored for the other decisions.
DecisionTexts decisionTexts(ReportDecision decision, std::string_view releaseKey,
                            std::size_t batchCount, std::string_view note,
                            std::string_view languageCode) {
  const auto& row = decisionRow(decision);
  const auto count = static_cast<std::int64_t>(batchCount);
  DecisionTexts texts;
  if (decision == ReportDecision::release)
    texts.buttonTitle = text(releaseKey, languageCode);
  else if (decision == ReportDecision::dismissGroup)
    texts.buttonTitle = text(row.buttonKey, languageCode, {count});
  else
    texts.buttonTitle = text(row.buttonKey, languageCode);
  texts.confirmation = decision == ReportDecision::dismissGroup
                           ? text(row.confirmationKey, languageCode, {count})
                           : text(row.confirmationKey, languageCode);
  texts.confirmation += "\n\n";
  // The moderator's note is repeated in the confirmation, or its absence is stated, after an empty
  // line. A note of blanks counts as absent.
  texts.confirmation += isBlank(note)
                            ? text("admin.reports.confirm.noNote", languageCode)
                            : text("admin.reports.confirm.note", languageCode, {std::string(note)});
  return texts;
}

// The reason is checked first, so remove with an empty reason answers reasonRequired even while
// busy or on a closed case. Once the reason is in order, a signed-out, busy or already decided
// state is ignored without a message.
DecisionStart decisionStart(std::string_view action, std::string_view reason, bool signedIn,
                            bool busy, std::string_view effectiveStatus) {
  if (!isModerationReasonValid(action, reason)) return DecisionStart::reasonRequired;
  if (!signedIn || busy || effectiveStatus != "open") return DecisionStart::ignored;
  return DecisionStart::proceed;
}

// dismiss_group stands apart from the table because its text takes the number of reports. An
// action without an entry gets the general text that it is done.
std::string decisionOutcomeText(std::string_view action, std::size_t batchCount,
                                std::string_view languageCode) {
  static constexpr std::pair<std::string_view, std::string_view> outcomes[] = {
      {"release", "admin.reports.decided.release"},
      {"dismiss_public", "admin.reports.decided.dismissPublic"},
      {"remove", "admin.reports.decided.remove"},
      {"reject_abusive", "admin.reports.decided.rejectAbusive"},
      {"close_missing", "admin.reports.decided.closeMissing"},
      {"hold_model", "admin.reports.decided.hold"},
  };
  if (action == "dismiss_group")
    return text("admin.reports.decided.dismissGroup", languageCode,
                {static_cast<std::int64_t>(batchCount)});
  for (const auto& [code, key] : outcomes)
    if (code == action) return text(key, languageCode);
  return text("admin.reports.actionDone", languageCode);
}

// Records the new status in the override, sets the message and clears the reason for the next
// decision. close_missing has its own status, which statusAfterDecision does not know. hold_model
// leaves the override untouched, because the case stays undecided.
void applyDecisionSuccess(DecisionState& state, std::string_view action,
                          std::string_view effectiveStatus, std::string_view languageCode,
                          std::size_t batchCount) {
  if (action == "close_missing")
    state.localStatusOverride = "target_missing";
  else if (action != "hold_model")
    state.localStatusOverride = statusAfterDecision(action, effectiveStatus);
  state.message = decisionOutcomeText(action, batchCount, languageCode);
  state.reasonAction.reset();
  state.moderationReason.clear();
}

// Changes the message alone: the chosen action and the typed reason stay, so the decision can be
// tried again without typing it anew.
void applyDecisionFailure(DecisionState& state, std::string message) {
  state.message = std::move(message);
}

// Gives a text only for a model that ended up listed or removed, with its title filled in. In any
// other status there is no decision to announce and the result is empty.
std::optional<std::string> uploadDecisionText(const MarketplaceModel& decided,
                                              std::string_view languageCode) {
  const char* key = decided.moderationStatus == MarketplaceModerationStatus::listed
                        ? "admin.upload.decided.release"
                    : decided.moderationStatus == MarketplaceModerationStatus::removed
                        ? "admin.upload.decided.remove"
                        : nullptr;
  if (!key) return std::nullopt;
  return text(key, languageCode, {decided.title});
}

// --- The busy state.

BusyCount::Hold::Hold(Hold&& other) noexcept : owner_(std::exchange(other.owner_, {})) {}

// Gives up its own hold before taking over the other, so the count loses the old holder. The self
// check keeps an assignment to itself from ending the hold.
BusyCount::Hold& BusyCount::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, {});
  }
  return *this;
}

// Going out of scope ends the hold, also on an early return or an exception.
BusyCount::Hold::~Hold() { release(); }

// owner_ is emptied first, so a second call, or one on a moved-from hold, finds nothing to
// release. When the owner can no longer be locked, nothing is counted.
void BusyCount::Hold::release() {
  if (const auto owner = std::exchange(owner_, {}).lock()) {
    BusyCount& count = **owner;
    --count.holders_;
    // The count is lowered before the callback, which therefore already sees the new state. Of two
    // holds, the first to end reports nothing and the last reports false.
    if (count.holders_ == 0 && count.onChange) count.onChange(false);
  }
}

// Reports true only on the step from zero to one. The caller has to keep the returned hold for as
// long as the work runs: a discarded one is released at once, and the busy state ends with it.
BusyCount::Hold BusyCount::hold() {
  if (holders_++ == 0 && onChange) onChange(true);
  return Hold(self_);
}

}  // namespace Tessaria::MarketplaceAdmin
