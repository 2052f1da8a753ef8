// The moderation rules as tables: event words, symbols and colours; the retention checks and the
// end-date suggestion; the inbox's filter runs, paging and rows; the decisions and their reason
// rule; the busy count.
#include "marketplace/views/admin/moderation_rules.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The cases separate three sources of text: a kind with its own localised sentence, a message the
// server sent, and a foreign exception that gets a general sentence.
TEST(ModerationFailures, ClientErrorsSpeakTheirOwnWords) {
  using ClientError = MarketplaceHTTPClient::ClientError;
  // The generic parameter keeps the concrete type. make_exception_ptr copies by static type, so a
  // base-class parameter would slice a ClientError and lose its kind and message.
  const auto failure = [](auto error) { return std::make_exception_ptr(error); };
  EXPECT_EQ(failureText(failure(ClientError(ClientError::Kind::missingSession)), "de"),
            "Bitte melde dich zuerst an.");
  // The text passed along with the 403 has to come back word for word; swapping it for the general
  // sentence would hide why the server refused.
  EXPECT_EQ(
      failureText(failure(ClientError(ClientError::Kind::serverError, "Administrators only.", 403)),
                  "en"),
      "Administrators only.");
  // A standard library text never reaches the screen.
  EXPECT_EQ(failureText(failure(std::runtime_error("socket closed")), "en"),
            "Something went wrong. Please try again.");
}

// Title and look are two separate lookups on the same code, so a code can have its own title and
// still get the fallback look, clock and blue. A new event code therefore needs checking in both.
TEST(ModerationEvents, TitlesSymbolsAndTintsFollowTheExactCode) {
  const struct {
    std::string_view action;
    std::string_view english;
    std::string_view symbol;
    Tint tint;
  } cases[] = {
      {"model.create", "Model uploaded", "plus.app", Tint::blue},
      {"model.report", "Model reported", "flag", Tint::orange},
      // The stand-in records a publication under its own code.
      {"model.upload.publish", "Model published", "arrow.up.right.square", Tint::green},
      // An approved upload reads as one, not as the release of a reported model.
      {"model.upload.approve", "Upload approved", "checkmark.seal", Tint::green},
      // Decisions under "moderation." keep the fallback look; those on the model have their own.
      {"moderation.remove", "Model removed", "clock", Tint::blue},
      {"model.moderation.remove", "Model removed", "trash", Tint::red},
      {"model.moderation.release", "Model released", "checkmark.seal", Tint::green},
      {"moderation.upload_unsuspend", "Upload suspension changed", "clock", Tint::blue},
      // The warning mail's failure stays blue; the penalty mail's is red.
      {"reporter.warning.email_failed", "Email failed", "envelope.badge.shield.half.filled",
       Tint::blue},
      {"reporter.penalty.email_failed", "Email failed", "envelope.badge.shield.half.filled",
       Tint::red},
      {"reporter.warning.email_sent", "Email sent", "envelope", Tint::purple},
      {"support.request.direct_email_received", "Support email received", "envelope.badge",
       Tint::teal},
      {"support.request.reply_sent", "Support reply sent", "envelope.badge", Tint::indigo},
      {"user.role.update", "User role changed", "person.badge.key", Tint::purple},
      // Unknown codes, and known ones in another case, read as themselves.
      {"model.mesh.rebuild", "model.mesh.rebuild", "clock", Tint::blue},
      {"Model.create", "Model.create", "clock", Tint::blue},
      {"", "", "clock", Tint::blue},
  };
  // Each expectation streams the code because the whole table shares these few source lines;
  // without it a failure would not say which row broke.
  for (const auto& c : cases) {
    const auto look = eventLook(c.action);
    EXPECT_EQ(eventTitle(c.action, "en"), c.english) << c.action;
    EXPECT_EQ(look.symbol, c.symbol) << c.action;
    EXPECT_EQ(look.tint, c.tint) << c.action;
  }
  EXPECT_EQ(eventTitle("moderation.hold_model", "de"), "Vorläufig ausgeblendet");
  EXPECT_EQ(eventTitle("model.upload.approve", "de"), "Upload freigegeben");
}

// An unknown code is shown as itself, so a missing entry raises no error and only looks odd on
// screen. That is why each code is compared in both languages. user.account.upload_unsuspend
// shares its English text with moderation.upload_unsuspend from the table above.
TEST(ModerationEvents, EveryDecisionAndInterventionTheServerRecordsHasItsText) {
  const struct {
    std::string_view action;
    std::string english;
    std::string german;
  } cases[] = {
      {"moderation.dismiss_public", "Report closed · model stays public",
       "Meldung abgeschlossen · Modell bleibt öffentlich"},
      {"moderation.dismiss_group", "Reports closed as unfounded", "Meldungen als unbegründet abgeschlossen"},
      {"moderation.retention.extend", "Retention extended", "Aufbewahrung verlängert"},
      {"moderation.retention.clear_extension", "Retention extension cleared",
       "Verlängerung der Aufbewahrung aufgehoben"},
      {"moderation.retention.hold", "Legal hold placed on case", "Vorgang für Rechtsstreit gesichert"},
      {"moderation.retention.release_hold", "Legal hold released", "Rechtsstreit-Markierung aufgehoben"},
      {"user.account.account_suspend", "Account fully suspended", "Konto vollständig gesperrt"},
      {"user.account.account_unsuspend", "Account access restored", "Konto entsperrt"},
      {"user.account.upload_unsuspend", "Upload suspension changed", "Upload-Sperre geändert"},
      {"user.account.account_delete_mark", "Account marked for deletion", "Konto zur Löschung vorgemerkt"},
      {"user.account.account_email_change", "Account email changed", "Konto-E-Mail geändert"},
      {"user.account.account_transfer_to_email", "Account moved to email sign-in",
       "Konto auf E-Mail-Anmeldung umgestellt"},
      {"user.account.account_password_reset", "Password reset email sent",
       "E-Mail zum Zurücksetzen des Passworts verschickt"},
      {"user.account.account_prepare_export", "Account export prepared", "Kontoexport vorbereitet"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eventTitle(c.action, "en"), c.english) << c.action;
    EXPECT_EQ(eventTitle(c.action, "de"), c.german) << c.action;
  }
}

// Level, reason, moderation status and outcome codes match without regard to case, so WARN gives
// Warning. An unknown level, reason or status is humanised: needs_manual_check becomes Needs
// Manual Check. An empty level stays empty.
TEST(ModerationEvents, DetailLabelsMatchOrFallBack) {
  const struct {
    // A function pointer lets five label functions share one table. They must keep the same
    // signature, code first and language second, or the rows stop compiling.
    std::string (*label)(std::string_view, std::string_view);
    std::string_view code;
    std::string_view language;
    std::string_view shown;
  } cases[] = {
      {levelTitle, "WARN", "en", "Warning"},
      {levelTitle, "critical", "en", "Error"},
      {levelTitle, "information", "de", "Information"},
      {levelTitle, "needs_manual_check", "en", "Needs Manual Check"},
      {levelTitle, "", "en", ""},
      // Stages match exactly and are never humanised.
      {stageTitle, "remove", "en", "Removal"},
      {stageTitle, "Quarantine", "en", "Quarantine"},
      {stageTitle, "custom_stage", "en", "custom_stage"},
      {stageTitle, "quarantine", "de", "Quarantäne"},
      {reasonTitle, "Copyright_Or_License", "en", "Copyright or licensing issue"},
      {reasonTitle, "policy_violation", "de", "Regelverstoß"},
      {reasonTitle, "bad_vibes", "en", "Bad Vibes"},
      {moderationStatusTitle, "QUARANTINED", "en", "Quarantine"},
      {moderationStatusTitle, "under_review", "en", "Under Review"},
      {moderationStatusTitle, "public", "de", "Öffentlich"},
      {outcomeTitle, "upheld", "en", "Confirmed"},
      {outcomeTitle, "REJECTED_ABUSIVE", "en", "Rejected as abusive"},
      {outcomeTitle, "rejected_good_faith", "de", "Gutgläubig abgelehnt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.label(c.code, c.language), c.shown) << c.code;
}

// Underscores become spaces, the first letter of a word is raised and the rest lowered. Separators
// are kept one for one: the two underscores of "__x" give two leading spaces, and a newline stays
// a newline. The umlauts take two bytes in UTF-8, so case mapping byte by byte would fail the last
// row.
TEST(ModerationEvents, HumanisesWordsWhateverTheirScriptOrSpacing) {
  const struct {
    std::string_view code;
    std::string_view shown;
  } cases[] = {
      {"under_review", "Under Review"}, {"ALREADY SHOUTED", "Already Shouted"}, {"__x", "  X"},
      {"two\nlines", "Two\nLines"},     {"ärger_über", "Ärger Über"},
  };
  for (const auto& c : cases) EXPECT_EQ(humanized(c.code), c.shown) << c.code;
}

// The text must parse, since the optional is dereferenced unchecked. Pass only literals in a form
// that the parsing test below accepts.
SessionTime at(std::string_view iso) { return *parseRetentionDate(std::string(iso)); }

TEST(Retention, ParsesDatesWithAndWithoutFractionalSeconds) {
  const auto whole = parseRetentionDate(std::string("2026-03-01T10:00:00Z"));
  const auto fractional = parseRetentionDate(std::string("2026-03-01T10:00:00.250Z"));
  // ASSERT rather than EXPECT, because the next line dereferences both values and must not run if
  // either is empty.
  ASSERT_TRUE(whole && fractional);
  EXPECT_EQ(*fractional - *whole, milliseconds(250));
  // The rejected texts cover shape and range: nothing at all, a date without a time, a plain word,
  // and a well-formed text with month 13.
  for (const char* bad : {"", "2026-03-01", "tomorrow", "2026-13-01T10:00:00Z"})
    EXPECT_FALSE(parseRetentionDate(std::string(bad))) << bad;
  EXPECT_FALSE(parseRetentionDate(std::nullopt));
}

// The limit counts UTF-16 units, neither bytes nor characters. 498 letters plus the astral
// character make 500 units and pass, although they are 502 bytes. 499 letters plus the same
// character make 501 units and fail, although they are only 500 characters.
TEST(Retention, ReasonIsNotBlankAndAtMost500Units) {
  const std::string astral = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
  const struct {
    std::string reason;
    bool valid;
  } cases[] = {
      {"dispute", true},
      {"  padded  ", true},
      {"   \n\t", false},
      {"", false},
      {std::string(500, 'x'), true},
      {std::string(501, 'x'), false},
      {std::string(498, 'x') + astral, true},
      {std::string(499, 'x') + astral, false},
  };
  // The size is streamed instead of the reason, which may run to 500 letters. It is a byte count,
  // so the two astral rows report 502 and 503.
  for (const auto& c : cases)
    EXPECT_EQ(isRetentionReasonValid(c.reason), c.valid) << c.reason.size();
}

using Policy = MarketplaceHTTPClient::EvidencePolicy;

// Sets only the two dates that the suggestion depends on in these rows and leaves the other fields
// at their defaults. The dates stay text, so a row can also hold one that does not parse.
Policy policy(std::optional<std::string> maximum,
              std::optional<std::string> untilAt = std::nullopt) {
  Policy result;
  result.maximum = std::move(maximum);
  result.untilAt = std::move(untilAt);
  return result;
}

TEST(Retention, SuggestsAnEndWithinTheMaximum) {
  // The current time is passed in, so the rows do not depend on the clock. Sixty days after this
  // moment is 2 March 2026: earlier than the 1 April maximum in the first row, but later than the
  // 31 January maximum in the second, which therefore wins.
  const auto now = at("2026-01-01T00:00:00Z");
  const struct {
    Policy policy;
    std::optional<SessionTime> end;
    bool offers;
  } cases[] = {
      // No extension yet: 60 days ahead, unless the maximum comes first.
      {policy("2026-04-01T00:00:00Z"), now + hours(24 * 60), true},
      {policy("2026-01-31T00:00:00.5Z"), at("2026-01-31T00:00:00.5Z"), true},
      // An extension in the past starts from now; one in the future is kept.
      {policy("2026-06-01T00:00:00Z", "2025-12-01T00:00:00Z"), now, true},
      {policy("2026-06-01T00:00:00Z", "2026-02-01T00:00:00Z"), at("2026-02-01T00:00:00Z"), true},
      // A maximum within the next second offers no picker; an unparsable one keeps the date.
      {policy("2026-01-01T00:00:01Z"), now + seconds(1), false},
      {policy("soon", "2026-02-01T00:00:00Z"), std::nullopt, false},
      {policy(std::nullopt), std::nullopt, false},
  };
  // Date and offer are checked apart because they can disagree: with a maximum one second ahead a
  // date is still suggested, yet no extension is offered.
  for (const auto& c : cases) {
    EXPECT_EQ(suggestedRetentionEnd(c.policy, now), c.end) << c.policy.maximum.value_or("-");
    EXPECT_EQ(offersExtension(c.policy, now), c.offers) << c.policy.maximum.value_or("-");
  }
  // The end must lie strictly after now. An end equal to now fails and one second later passes,
  // and a blank reason blocks even a valid end.
  EXPECT_FALSE(canExtend(now, now, "reason"));
  EXPECT_TRUE(canExtend(now + seconds(1), now, "reason"));
  EXPECT_FALSE(canExtend(now + seconds(1), now, " "));
  // A valid reason alone is not enough, as the empty first argument shows. A policy whose
  // caseHoldCount is 0 can be held, so zero existing holds is no obstacle.
  EXPECT_FALSE(canHoldCase({}, "reason"));
  auto holding = policy(std::nullopt);
  holding.caseHoldCount = 0;
  EXPECT_TRUE(canHoldCase(holding, "reason"));
}

// In the expected pairs the first flag clears the list and the second delays the load. Only a
// change of the typed text alone waits: going from "ab" to "abc" while the status goes from "open"
// to "all" loads at once. A changed token clears whatever else changed, so one administrator's
// reports do not stay on screen under another session. A first run without a token does neither.
TEST(ReportInbox, FilterChangesClearWaitOrLoadAtOnce) {
  const InboxFilter admin{"", "open", "token-a"};
  const struct {
    const char* name;
    InboxFilter next;
    std::optional<InboxFilter> previous;
    FilterRun run;
  } cases[] = {
      {"first run", admin, std::nullopt, {true, false}},
      {"first run signed out", {"", "open", std::nullopt}, std::nullopt, {false, false}},
      {"typing waits", {"abc", "open", "token-a"}, admin, {false, true}},
      {"status loads at once",
       {"abc", "all", "token-a"},
       InboxFilter{"ab", "open", "token-a"},
       {false, false}},
      {"unchanged reloads", admin, admin, {false, false}},
      {"another administrator", {"abc", "open", "token-b"}, admin, {true, false}},
      {"signed out", {"", "open", std::nullopt}, admin, {true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(filterRun(c.next, c.previous), c.run) << c.name;
}

// Builds an open report with the given ids and nothing else. An empty modelID stands for a report
// that names no model, and the tests below rely on the unset names and counts.
MarketplaceReportInboxItem report(std::string id, std::string modelID = "") {
  MarketplaceReportInboxItem item;
  item.id = std::move(id);
  item.modelID = std::move(modelID);
  item.status = "open";
  return item;
}

// Turns indices back into ids so that a failed comparison prints readable names. The indices must
// be valid for the same list they were computed from.
std::vector<std::string> ids(const std::vector<MarketplaceReportInboxItem>& items,
                             const std::vector<std::size_t>& indices) {
  std::vector<std::string> result;
  for (const auto i : indices) result.push_back(items[i].id);
  return result;
}

TEST(ReportInbox, OpenCasesShowOneRowPerModelAndPagesSkipListedReports) {
  std::vector items{report("R1", "A"), report("R2", "B"), report("R3", "A"), report("R4"),
                    report("R5")};
  using Ids = std::vector<std::string>;
  // R3 is hidden because R1 already stands for model A. R4 and R5 both have an empty model id and
  // are still shown separately: an empty id must not group reports together.
  EXPECT_EQ(ids(items, visibleReportIndices(items, "open")), (Ids{"R1", "R2", "R4", "R5"}));
  EXPECT_EQ(ids(items, visibleReportIndices(items, "all")), (Ids{"R1", "R2", "R3", "R4", "R5"}));

  // A page repeating listed reports (and one of its own) appends only the new ones, in order.
  EXPECT_EQ(appendNewReports(
                items, {report("R2", "B"), report("R6", "A"), report("R7"), report("R6", "A")}),
            2u);
  // Five listed reports plus R6 and R7. The second R6 is dropped only if ids added earlier in the
  // same call count as listed too.
  EXPECT_EQ(items.size(), 7u);
  EXPECT_EQ(items[5].id, "R6");
  EXPECT_EQ(items[6].id, "R7");
  // A later page's report of a listed model stays hidden under "open".
  EXPECT_EQ(ids(items, visibleReportIndices(items, "open")), (Ids{"R1", "R2", "R4", "R5", "R7"}));
}

// Priorities match exactly, unlike the level and outcome codes above: "URGENT" falls back to
// Normal with the plain flag. Title and look are again separate lookups, so both must know a new
// priority.
TEST(ReportInbox, RowTextsPrioritiesAndStatuses) {
  const struct {
    std::string_view priority;
    std::string_view english;
    Tint tint;
    std::string_view symbol;
  } priorities[] = {
      {"urgent", "Urgent", Tint::red, "exclamationmark.triangle.fill"},
      {"legal_review", "Legal review", Tint::orange, "doc.text.magnifyingglass"},
      {"elevated", "Elevated", Tint::yellow, "flag.fill"},
      {"URGENT", "Normal", Tint::blue, "flag"},
      {"", "Normal", Tint::blue, "flag"},
  };
  for (const auto& c : priorities) {
    EXPECT_EQ(reportPriorityTitle(c.priority, "en"), c.english) << c.priority;
    EXPECT_EQ(priorityLook(c.priority).tint, c.tint) << c.priority;
    EXPECT_EQ(priorityLook(c.priority).symbol, c.symbol) << c.priority;
  }
  // An unknown status reads as Open, so a word the table does not know is never presented as a
  // closed case. "rejected" and "rejected_good_faith" share one text.
  const struct {
    std::string_view status;
    std::string_view english;
  } statuses[] = {
      {"rejected", "Good faith"},
      {"rejected_good_faith", "Good faith"},
      {"target_missing", "Closed · model no longer available"},
      {"upheld", "Upheld"},
      {"rejected_abusive", "Abusive"},
      {"open", "Open"},
      {"something_new", "Open"},
  };
  for (const auto& c : statuses)
    EXPECT_EQ(reportCaseStatusTitle(c.status, "en"), c.english) << c.status;
  EXPECT_EQ(reportCaseStatusTitle("upheld", "de"), "Berechtigt");

  // An unknown visibility comes back untouched, where moderationStatusTitle would have made "Under
  // Review" of the same code.
  EXPECT_EQ(visibilityTitle("quarantined", "en"), "Temporarily hidden");
  EXPECT_EQ(visibilityTitle("under_review", "en"), "under_review");

  // The same item is filled step by step, so the order of the assignments matters. A missing
  // uploader shows as "-" and the line keeps both parties.
  auto item = report("R1", "A");
  item.reporterDisplayName = "Ann";
  EXPECT_EQ(partiesLine(item, "en"), "Reporter: Ann · Uploader: -");
  item.targetDisplayName = "Bob";
  EXPECT_EQ(partiesLine(item, "de"), "Melder: Ann · Uploader: Bob");

  // Without counts the status chip stands alone. Each count then adds its own chip behind it:
  // reports in orange, abusive reports in red.
  EXPECT_EQ(rowChips(item, "en"), (std::vector<Chip>{{"Open", Tint::secondary}}));
  item.modelReportCount = 1;
  item.reporterAbusiveReportCount = 2;
  EXPECT_EQ(rowChips(item, "en"),
            (std::vector<Chip>{
                {"Open", Tint::secondary}, {"1 report", Tint::orange}, {"2 abusive", Tint::red}}));
  // One report uses the singular text and three use the plural. Index 1 is the report count, as
  // the status chip comes first.
  item.modelReportCount = 3;
  EXPECT_EQ(rowChips(item, "de")[1], (Chip{"3 Meldungen", Tint::orange}));
}

TEST(ReportDetail, SummaryChipsAndUserStatusRows) {
  const struct {
    std::string_view priority;
    Tint tint;
  } priorities[] = {{"urgent", Tint::red}, {"legal_review", Tint::orange}, {"elevated", Tint::yellow},
                    {"normal", Tint::blue}, {"Urgent", Tint::blue}, {"", Tint::blue}};
  for (const auto& p : priorities) EXPECT_EQ(priorityChip(p.priority, "en").tint, p.tint) << p.priority;
  EXPECT_EQ(caseStatusChip("open", "en").tint, Tint::secondary);
  // Only the exact word "open" is neutral. Any other text tried here is green, including "Open"
  // with a capital and an empty status.
  for (const auto* status : {"rejected_abusive", "upheld", "Open", ""})
    EXPECT_EQ(caseStatusChip(status, "en").tint, Tint::green) << status;

  auto r = report("r1", "m1");
  r.reporterDisplayName = "Ann";
  // The date formatter is handed in. A fixed word keeps the rows free of locale and time zone and
  // shows which rows hold a date at all.
  const auto dated = [](SessionTime) { return std::string("DATE"); };
  // A reporter without decided reports, no measures, no uploader.
  const auto bare = userStatusRows(r, "open", dated, "en");
  // The row count does not shrink when details are missing; they show as "-" or as zeros instead.
  // It is asserted because the lines below index up to 7 and would otherwise read past the end.
  ASSERT_EQ(bare.size(), 8u);
  EXPECT_EQ(bare[0], (DetailRow{"Case status", reportCaseStatusTitle("open", "en")}));
  EXPECT_EQ(bare[1], (DetailRow{"Reporter", "Ann"}));
  EXPECT_EQ(bare[2], (DetailRow{"Reporter quality", "0 / 0 / 0"}));
  for (int i : {3, 4, 5}) EXPECT_EQ(bare[static_cast<std::size_t>(i)].value, "-");
  EXPECT_EQ(bare[6], (DetailRow{"Uploader", "-"}));
  // No suspension date means that uploading is allowed, so this row has a word of its own instead
  // of the "-" used for other missing values.
  EXPECT_EQ(bare[7], (DetailRow{"Upload suspension", "Allowed"}));

  // Three different numbers pin the order within the quality row: upheld, rejected, abusive.
  r.reporterUpheldReportCount = 12345;
  r.reporterRejectedReportCount = 2;
  r.reporterAbusiveReportCount = 1;
  // A default SessionTime is the clock's epoch, long past. The rows still show it as a date, so
  // what counts here is whether a value is set, not whether it lies ahead.
  r.reporterWarningUntil = SessionTime{};
  r.reporterPenaltyUntil = SessionTime{};
  r.targetDisplayName = "Bob";
  r.targetUploadSuspendedUntil = SessionTime{};
  const auto full = userStatusRows(r, "upheld", dated, "de");
  EXPECT_EQ(full[0].label, "Fallstatus");
  EXPECT_EQ(full[2].value, "12345 / 2 / 1") << "no digit grouping";
  EXPECT_EQ(full[3].value, "DATE");
  // Both the warning date and the penalty date are set, yet this row between them stays "-": it
  // draws on neither of them.
  EXPECT_EQ(full[4].value, "-");
  EXPECT_EQ(full[5].value, "DATE");
  EXPECT_EQ(full[6].value, "Bob");
  EXPECT_EQ(full[7].value, "DATE");

  // The override carries over from call to call: empty, then "upheld", then "rejected_good_faith".
  // An open copy writes nothing, not even into an empty override, while a decided status replaces
  // what was there.
  std::optional<std::string> override;
  auto fresh = report("r1", "m1");
  fresh.status = "open";
  applyRefreshedStatus(override, fresh);
  EXPECT_EQ(override, std::nullopt);
  override = "upheld";
  applyRefreshedStatus(override, fresh);
  EXPECT_EQ(override, "upheld") << "an open copy leaves the screen's status";
  fresh.status = "rejected_good_faith";
  applyRefreshedStatus(override, fresh);
  EXPECT_EQ(override, "rejected_good_faith");
}

TEST(ReportDecisions, ReasonRuleCountsUnitsForEveryActionAndBlanksOnlyWhereNeeded) {
  const std::string astral = "\xF0\x9F\x98\x80";
  // Four bytes: space, newline, NUL and tab. The NUL is added by count because a C string literal
  // would end at it. All four count as blank, so hold_model refuses this reason while release
  // accepts it.
  const std::string blankish = std::string(" \n", 2) + std::string(1, '\0') + "\t";
  // Two rules overlap. remove, hold_model and reject_abusive need a reason that is not blank, and
  // the limit of 2000 UTF-16 units applies even where a reason is optional. 1998 letters plus the
  // astral character make exactly 2000 and pass; 1999 plus the same make 2001 and fail.
  const struct {
    std::string_view action;
    std::string reason;
    bool valid;
  } cases[] = {
      {"remove", "Stolen model", true},
      {"remove", "", false},
      {"hold_model", blankish, false},
      {"reject_abusive", "  ", false},
      {"release", blankish, true},
      {"dismiss_group", "", true},
      {"close_missing", "", true},
      {"remove", std::string(2000, 'x'), true},
      {"remove", std::string(2001, 'x'), false},
      {"release", std::string(2001, 'x'), false},
      {"close_missing", std::string(1999, 'x') + astral, false},
      {"dismiss_public", std::string(1998, 'x') + astral, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isModerationReasonValid(c.action, c.reason), c.valid)
        << c.action << " " << c.reason.size();
  // Account measures go through the same rule as report decisions, so changing it also affects the
  // account actions.
  EXPECT_TRUE(actionNeedsReason("account_suspend"));
  EXPECT_FALSE(actionNeedsReason("dismiss_public"));
}

// The action words are what the other helpers here take as input, so a renamed one would miss its
// branch in the reason rule, the status and the outcome text. Only dismissing a group and
// releasing are confirmed without the destructive look.
TEST(ReportDecisions, ActionsStatusesAndRemovalReasons) {
  const struct {
    ReportDecision decision;
    std::string_view action;
    bool destructive;
  } decisions[] = {
      {ReportDecision::hold, "hold_model", true},
      {ReportDecision::dismissGroup, "dismiss_group", false},
      {ReportDecision::closeMissing, "close_missing", true},
      {ReportDecision::release, "release", false},
      {ReportDecision::remove, "remove", true},
      {ReportDecision::rejectAbusive, "reject_abusive", true},
  };
  for (const auto& c : decisions) {
    EXPECT_EQ(serverAction(c.decision), c.action);
    EXPECT_EQ(confirmsDestructively(c.decision), c.destructive) << c.action;
  }
  EXPECT_EQ(statusAfterDecision("dismiss_public", "open"), "rejected_good_faith");
  EXPECT_EQ(statusAfterDecision("dismiss_group", "open"), "rejected_good_faith");
  EXPECT_EQ(statusAfterDecision("reject_abusive", "open"), "rejected_abusive");
  EXPECT_EQ(statusAfterDecision("remove", "open"), "upheld");
  // Hiding a model does not decide the report, so the status passed in comes back unchanged.
  EXPECT_EQ(statusAfterDecision("hold_model", "open"), "open");

  using R = MarketplaceReportReason;
  using Removal = MarketplaceRemovalReason;
  EXPECT_EQ(removalReason(R::copyrightOrLicense), Removal::copyrightOrLicense);
  EXPECT_EQ(removalReason(R::hateOrExtremism), Removal::policyViolation);
  EXPECT_EQ(removalReason(R::nudityOrSexualContent), Removal::policyViolation);
  EXPECT_EQ(removalReason(R::violenceOrDisturbing), Removal::policyViolation);
  EXPECT_EQ(removalReason(R::spamOrMisleading), Removal::spamOrMisleading);
  EXPECT_EQ(removalReason(R::otherViolation), Removal::otherViolation);
}

// The restoring title needs three things at once: visibility "quarantined", exactly one report on
// the model, and no upload review reason. The steps below break one condition at a time and then
// mend it, so their order matters.
TEST(ReportDecisions, ReleaseTitleFollowsTheModelsVisibility) {
  auto item = report("R1", "A");
  item.moderationStatus = "quarantined";
  item.modelReportCount = 1;
  EXPECT_EQ(releaseTitleKey(item, std::nullopt), "admin.reports.restoreAndClose");
  item.modelReportCount = 2;
  EXPECT_EQ(releaseTitleKey(item, std::nullopt), "admin.reports.dismiss");
  item.modelReportCount = 1;
  // The loaded model's status wins over the report's text.
  MarketplaceModel model;
  // The report still says "quarantined" with one report, which alone would give the restoring
  // title. The removed model overrides it.
  model.moderationStatus = MarketplaceModerationStatus::removed;
  EXPECT_EQ(modelVisibility(item, model), "removed");
  EXPECT_EQ(releaseTitleKey(item, model), "admin.reports.dismiss");
  model.moderationStatus = MarketplaceModerationStatus::quarantined;
  EXPECT_EQ(releaseTitleKey(item, model), "admin.reports.restoreAndClose");
  // Quarantined with a single report again, but the review reason alone turns the title back to
  // the plain dismissal.
  model.uploadReviewReason = "new uploader";
  EXPECT_EQ(releaseTitleKey(item, model), "admin.reports.dismiss");
}

TEST(ReportDecisions, ConfirmationShowsTheNoteItWillSend) {
  // The count of 3 has to reach both the button and the question. The second argument is a title
  // key, which only the release case below fills in.
  const auto group = decisionTexts(ReportDecision::dismissGroup, "", 3, "Duplicate reports", "en");
  EXPECT_EQ(group.buttonTitle, "Close 3 reports with this reason as unfounded");
  EXPECT_EQ(
      group.confirmation,
      "Close the 3 displayed reports with this reason as unfounded? The model stays public.\n\n"
      "Note sent with this decision: Duplicate reports");
  // A note of one space counts as no note, so the confirmation says that nothing is sent rather
  // than showing an empty one. The button takes its text from the key that releaseTitleKey picks.
  const auto release =
      decisionTexts(ReportDecision::release, "admin.reports.restoreAndClose", 1, " ", "de");
  EXPECT_EQ(release.buttonTitle, "Modell wieder anzeigen und Meldung abschließen");
  EXPECT_NE(release.confirmation.find("Mit dieser Entscheidung wird keine Begründung verschickt."),
            std::string::npos);
  // Outside text goes in as it is; the screen shows it as plain text.
  const auto remove = decisionTexts(ReportDecision::remove, "", 1, "<b>%@ %d</b>", "en");
  // The %@ and %d must survive. If placeholders were filled in after the note had been joined to
  // the text, they would be replaced or misread.
  EXPECT_NE(remove.confirmation.find("Note sent with this decision: <b>%@ %d</b>"),
            std::string::npos);
}

TEST(ReportDecisions, OutcomesChangeTheStateAsTheyShould) {
  // proceed needs the third argument true, the fourth false and the status "open". This call meets
  // all of them, so only the missing reason stops it.
  EXPECT_EQ(decisionStart("remove", "", true, false, "open"), DecisionStart::reasonRequired);
  // The reason prompt comes before the silent guards.
  EXPECT_EQ(decisionStart("remove", "", false, true, "upheld"), DecisionStart::reasonRequired);
  // The next three calls each break one condition: third argument false, fourth argument true,
  // status already decided. They are ignored without a prompt. The release calls pass an empty
  // reason, since that action needs none.
  EXPECT_EQ(decisionStart("remove", "why", false, false, "open"), DecisionStart::ignored);
  EXPECT_EQ(decisionStart("remove", "why", true, true, "open"), DecisionStart::ignored);
  EXPECT_EQ(decisionStart("release", "", true, false, "upheld"), DecisionStart::ignored);
  EXPECT_EQ(decisionStart("release", "", true, false, "open"), DecisionStart::proceed);

  // A decision says what it decided, not merely that it is done.
  const struct {
    std::string_view action;
    std::optional<std::string> override;
    std::string english;
    std::string german;
  } cases[] = {
      {"remove", "upheld", "Report upheld. The model was removed from the marketplace.",
       "Meldung bestätigt. Das Modell wurde aus dem Marktplatz entfernt."},
      {"hold_model", std::nullopt, "Model hidden for everyone. The report stays open.",
       "Modell für alle ausgeblendet. Die Meldung bleibt offen."},
      {"close_missing", "target_missing", "Report closed: the model is no longer available.",
       "Meldung abgeschlossen: Das Modell ist nicht mehr verfügbar."},
      {"dismiss_public", "rejected_good_faith", "Report closed as good faith. The model stays public.",
       "Meldung als gutgläubig abgeschlossen. Das Modell bleibt öffentlich."},
      {"release", "rejected_good_faith", "Report closed as good faith.",
       "Meldung als gutgläubig abgeschlossen."},
      {"reject_abusive", "rejected_abusive",
       "Report rejected as abusive. The reporter’s trust record was updated.",
       "Meldung als missbräuchlich abgelehnt. Die Bewertung des Melders wurde aktualisiert."},
      {"dismiss_group", "rejected_good_faith", "3 reports closed as unfounded. The model stays public.",
       "3 Meldungen als unbegründet abgeschlossen. Das Modell bleibt öffentlich."},
  };
  // The count is passed for each action, but only the dismiss_group text shows it.
  for (const auto& c : cases) {
    EXPECT_EQ(decisionOutcomeText(c.action, 3, "de"), c.german) << c.action;
    // The state starts with a pending removal and a typed reason whichever action is applied, to
    // show that success clears both regardless. hold_model leaves the override empty because the
    // report is still open.
    DecisionState state{ReportDecision::remove, " kept as typed ", std::nullopt, ""};
    applyDecisionSuccess(state, c.action, "open", "en", 3);
    EXPECT_EQ(state.localStatusOverride, c.override) << c.action;
    EXPECT_EQ(state.message, c.english);
    EXPECT_FALSE(state.reasonAction);
    EXPECT_EQ(state.moderationReason, "") << c.action;
  }
  // A failure keeps the pending action and the typed reason, so the decision can be sent again
  // without retyping. Of the fields checked here only the message changes.
  DecisionState failed{ReportDecision::hold, "try again", std::nullopt, ""};
  applyDecisionFailure(failed, "Server down");
  EXPECT_EQ(failed.reasonAction, ReportDecision::hold);
  EXPECT_EQ(failed.moderationReason, "try again");
  EXPECT_EQ(failed.message, "Server down");
}

TEST(ReportDecisions, AnUploadsDecisionSaysWhatBecameOfTheModel) {
  MarketplaceModel model;
  model.title = "Castle";
  model.moderationStatus = MarketplaceModerationStatus::listed;
  // The quotation marks depend on the language: U+201C opens the English title but closes the
  // German one, so the marks belong in the translated sentences and not around the title in code.
  EXPECT_EQ(uploadDecisionText(model, "en"), "\u201CCastle\u201D is now public in the marketplace.");
  EXPECT_EQ(uploadDecisionText(model, "de"), "\u201ECastle\u201C ist jetzt \u00F6ffentlich im Marktplatz.");
  model.moderationStatus = MarketplaceModerationStatus::removed;
  EXPECT_EQ(uploadDecisionText(model, "en"), "\u201CCastle\u201D was removed from the marketplace.");
  model.moderationStatus = MarketplaceModerationStatus::quarantined;
  EXPECT_EQ(uploadDecisionText(model, "en"), std::nullopt) << "an upload that still waits says nothing";
}

TEST(BusyCount, StaysBusyUntilTheLastHolderLetsGo) {
  BusyCount busy;
  std::vector<bool> changes;
  // The callback records changes of state, not of the count; the last line relies on that.
  busy.onChange = [&](bool value) { changes.push_back(value); };
  {
    auto decision = busy.hold();
    {
      // A load inside the decision ends first; the screen stays busy.
      auto load = busy.hold();
      EXPECT_EQ(busy.holders(), 2);
    }
    EXPECT_TRUE(busy.isBusy());
    // Moving hands over the claim without changing the count. It stays at one, so the screen is
    // not reported as free in between.
    auto moved = std::move(decision);
    decision.release();  // the moved-from hold gives nothing back
    EXPECT_TRUE(busy.isBusy());
    moved.release();
    // Releasing twice must count once; a second decrement would take the count to -1.
    moved.release();
    EXPECT_FALSE(busy.isBusy());
  }
  // Both holds have been destroyed by now, after their release. Their destructors must give
  // nothing back again, or this would be negative.
  EXPECT_EQ(busy.holders(), 0);
  // Two holds, a move and four releases or destructions produce just two calls: one on going from
  // zero to one, one on returning to zero.
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// A reply's closure can keep its hold after the screen (and its count) has gone: dropping it then
// touches nothing.
TEST(BusyCount, AHoldThatOutlivesItsCountGivesNothingBack) {
  // Held by pointer so that the count can be destroyed while its holds are still alive.
  auto busy = std::make_unique<BusyCount>();
  bool told = false;
  busy->onChange = [&](bool) { told = true; };
  auto kept = std::make_shared<BusyCount::Hold>(busy->hold());
  auto moved = busy->hold();
  // The first hold has already set the flag through onChange, so it is cleared before the part
  // that matters.
  told = false;
  busy.reset();
  // Three ways of letting go follow: an explicit release, the destruction of a released hold, and
  // the destruction of a hold that was moved after its count had gone. Any of them reaching back
  // would use freed memory.
  kept->release();
  kept.reset();
  { const BusyCount::Hold dropped = std::move(moved); }
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace Tessaria
