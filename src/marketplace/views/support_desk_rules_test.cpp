// The support desk's rules as tables: status and category texts, the row preview, the requester
// line, the composer's gate, the case actions by category and status, the withdrawal steps and
// the timeline's order and titles.
#include "marketplace/views/support_desk_rules.hpp"

#include "marketplace/views/publisher_profile_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <tuple>

#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria {
namespace {

using namespace SupportDesk;

// Holds the support desk's free functions to fixed tables of wire values and expected English and
// German texts, without building a widget or calling a server. request() supplies an in-memory
// case with just an id, a category and a status, and the tests then fill in the optional fields
// they are about. Several functions are checked side by side because they group the same status
// differently, and later tests lean on facts set by earlier ones, such as the order of a panel's
// actions. The timeline tests feed in messages and events with times from at() and read back the
// merged list. The last test covers the like badge texts of the publisher profile.
MarketplaceSupportRequest request(std::string category, std::string status) {
  MarketplaceSupportRequest r;
  r.id = "r1";
  r.category = std::move(category);
  r.status = std::move(status);
  return r;
}

// Counts from a default SessionTime instead of reading the clock, so the order of entries is the
// same on every run and two calls with the same number give a true tie.
SessionTime at(int seconds) { return SessionTime{} + std::chrono::seconds(seconds); }

// The detail title, the row title and the closed rule are three separate groupings of one wire
// value. waiting_admin, for example, reads "In Review" in the detail but "New" in its row, so a
// new status has to be placed in each of them.
TEST(SupportDeskRules, StatusTextsOfTheDetailAndTheRowsAndTheClosedRule) {
  const struct {
    std::string_view status, english, german, rowEnglish;
    // True in this table for done and rejected alone; it follows the wire value, not the title
    // shown.
    bool closed;
  } cases[] = {
      {"new", "New", "Neu", "New", false},
      // The detail reads it as its inbox row does.
      {"in_progress", "New", "Neu", "New", false},
      {"reviewing", "In Review", "In Prüfung", "In Review", false},
      {"waiting_admin", "In Review", "In Prüfung", "New", false},
      {"waiting_user", "Waiting for User", "Wartet auf Nutzer", "Waiting for User", false},
      {"waiting_member", "Waiting for User", "Wartet auf Nutzer", "New", false},
      {"done", "Closed", "Geschlossen", "Closed", true},
      // Read "Closed" in the detail, yet still open for the composer and the case actions.
      {"resolved", "Closed", "Geschlossen", "New", false},
      {"closed", "Closed", "Geschlossen", "New", false},
      {"rejected", "Rejected", "Abgelehnt", "Rejected", true},
      // Wire values compare exactly.
      {"Done", "New", "Neu", "New", false},
      {"", "New", "Neu", "New", false},
      {"active", "New", "Neu", "New", false},
  };
  // EXPECT keeps going after a mismatch, so one run reports all the wrong rows, and the streamed
  // status tells which row each belongs to.
  for (const auto& c : cases) {
    EXPECT_EQ(statusTitle(c.status, "en"), c.english) << c.status;
    EXPECT_EQ(statusTitle(c.status, "de"), c.german) << c.status;
    EXPECT_EQ(rowStatusTitle(c.status, "en"), c.rowEnglish) << c.status;
    EXPECT_EQ(isClosed(c.status), c.closed) << c.status;
  }
  // The table has no column for German row titles, so two samples stand in: a status with a row
  // text of its own, and one that falls back to the text for new.
  EXPECT_EQ(rowStatusTitle("waiting_user", "de"), "Wartet auf Nutzer");
  EXPECT_EQ(rowStatusTitle("in_progress", "de"), "Neu");
}

// Categories match exactly, as statuses do: "Technical" with a capital and the empty category both
// land on "Other" instead of failing.
TEST(SupportDeskRules, CategoryTexts) {
  const struct {
    std::string_view category, english, german;
  } cases[] = {
      {"withdrawal", "Contract withdrawal", "Vertragswiderruf"},
      {"account", "Login/Account", "Login/Account"},
      {"technical", "Technical Problem", "Technisches Problem"},
      {"conversion", "Model/Export/Conversion", "Modell/Export/Umwandlung"},
      {"moderation", "Abuse/Moderation", "Missbrauch/Moderation"},
      {"legal_notice", "Illegal content notice", "Meldung eines rechtswidrigen Inhalts"},
      {"feedback", "Feedback/Feature", "Feedback/Feature"},
      {"Technical", "Other", "Sonstiges"},
      {"", "Other", "Sonstiges"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(categoryTitle(c.category, "en"), c.english) << c.category;
    EXPECT_EQ(categoryTitle(c.category, "de"), c.german) << c.category;
  }
  // A language code other than the two supported here falls back to English.
  EXPECT_EQ(categoryTitle("withdrawal", "fr"), "Contract withdrawal");
}

// A tag turns into white space before runs are folded and the ends trimmed, so words on either
// side of it don't join: "x<a<b>y" gives "x y", not "xy". That row also shows a tag running from
// the first "<" to the next ">". A "<" with no ">" after it, or an empty "<>", is not a tag and
// stays in the text.
TEST(SupportDeskRules, PreviewDropsTagsAndFoldsWhiteSpace) {
  const struct {
    std::string_view message, preview;
  } cases[] = {
      {"<p>Hello</p>\n\n  world", "Hello world"},
      {"a<b", "a<b"},
      {"a<>b", "a<>b"},
      {"x<a<b>y", "x y"},
      {"   \n\t ", ""},
      {"", ""},
      // Unicode white space (no-break space, line separator) folds too.
      {"one\u00A0\u2028two", "one two"},
      {"  Grüße  aus\tBerlin ", "Grüße aus Berlin"},
      // Invalid UTF-8 stays visible as a replacement character, nothing is lost silently.
      {"a\xFF", "a\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(messagePreview(c.message), c.preview) << c.message;
}

TEST(SupportDeskRules, PriorityTintsAndRequesterLine) {
  EXPECT_EQ(priorityTint("urgent"), Tint::red);
  EXPECT_EQ(priorityTint("high"), Tint::orange);
  // Anything but the two exact wire values gets the neutral blue, including an empty priority and
  // "Urgent" with a capital.
  for (const auto* p : {"normal", "low", "", "Urgent"}) EXPECT_EQ(priorityTint(p), Tint::blue) << p;

  // Name and address are both unset here, so each half of the line shows its own placeholder in
  // the chosen language.
  auto r = request("technical", "new");
  EXPECT_EQ(requesterLine(r, "en"), "Unknown \u00B7 no email");
  EXPECT_EQ(requesterLine(r, "de"), "Unbekannt \u00B7 keine E-Mail");
  // An empty address is not the same as none: it is inserted as it stands, which leaves the line
  // ending in the separator and a space.
  r.requesterEmail = "";
  EXPECT_EQ(requesterLine(r, "en"), "Unknown \u00B7 ");
  // Names and addresses are never looked up as keys.
  r.requesterDisplayName = "support.unknown";
  // Markup in an address is kept character for character; the function returns plain text and
  // neither strips nor escapes it.
  r.requesterEmail = "<b>a@b.c</b>";
  EXPECT_EQ(requesterLine(r, "de"), "support.unknown \u00B7 <b>a@b.c</b>");
}

TEST(SupportDeskRules, TheReplyQuestionNamesWhereTheReplyGoes) {
  const struct {
    // Optional, so that a missing address, which reads "no email", stays distinct from an empty
    // one, which leaves a gap in the sentence.
    std::optional<std::string> email;
    std::string_view code, question;
  } cases[] = {
      {"sam@example.org", "en",
       "Send this reply to sam@example.org? The message will be stored in the support timeline."},
      {"sam@example.org", "de",
       "Diese Antwort an sam@example.org senden? Die Nachricht wird im Support-Verlauf gespeichert."},
      {std::nullopt, "en", "Send this reply to no email? The message will be stored in the support timeline."},
      {std::nullopt, "de", "Diese Antwort an keine E-Mail senden? Die Nachricht wird im Support-Verlauf gespeichert."},
      // An empty address is inserted as it is; an address is never read as a format.
      {"", "en", "Send this reply to ? The message will be stored in the support timeline."},
      {"%@%d@x.org", "en", "Send this reply to %@%d@x.org? The message will be stored in the support timeline."},
  };
  for (const auto& c : cases) {
    auto r = request("technical", "new");
    r.requesterEmail = c.email;
    // Only the message is compared in this loop; value_or serves the failure output, where a
    // missing address would otherwise have nothing to print.
    EXPECT_EQ(replyQuestion(r, c.code).message, c.question) << c.email.value_or("(none)") << " " << c.code;
  }
  // Titled and confirmed with what it does, on a plain button.
  for (const auto& [code, send] : {std::pair{"en", "Send reply"}, std::pair{"de", "Antwort senden"}}) {
    // The title and the button share one text, so both are compared with the same expected value.
    // The case has no address here, which affects neither.
    const Question asked = replyQuestion(request("technical", "new"), code);
    EXPECT_EQ(asked.title, send) << code;
    EXPECT_EQ(asked.confirm, send) << code;
    EXPECT_FALSE(asked.destructive) << code;
  }
}

// Three conditions must hold together: the status is not closed, nothing is busy, and the body has
// something besides white space. " x " passes although it is padded, while "x" fails on a done
// case or while busy. resolved and closed still send, because the gate follows isClosed and not
// the title.
TEST(SupportDeskRules, ReplyComposerGate) {
  const struct {
    std::string_view status;
    bool busy;
    std::string_view body;
    bool sends;
  } cases[] = {
      {"new", false, "", false},
      {"new", false, " \n\t ", false},
      {"new", false, " x ", true},
      {"new", true, "x", false},
      {"resolved", false, "x", true},
      {"closed", false, "x", true},
      {"done", false, "x", false},
      {"rejected", false, "x", false},
      {"waiting_user", false, "x", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(canSendReply(c.status, c.busy, c.body), c.sends) << c.status << " " << c.body;

  // A legal notice without an address has nobody to answer, so its composer is hidden. An empty
  // address already counts as one here, and another category shows the composer even with no
  // address set.
  auto notice = request("legal_notice", "new");
  EXPECT_FALSE(showsReplyComposer(notice));
  notice.requesterEmail = "";
  EXPECT_TRUE(showsReplyComposer(notice));
  EXPECT_TRUE(showsReplyComposer(request("technical", "new")));
}

// Reduces the panel to its wire names in panel order, so one vector comparison checks which
// actions are offered, how many, and in what sequence.
std::vector<std::string> actionNames(const ActionsPanel& panel) {
  std::vector<std::string> names;
  for (const auto& a : panel.actions) names.push_back(a.action);
  return names;
}

// The category is weighed before the status. A withdrawal gets its own panel even when done,
// whereas other cases switch between the status group and reactivation. For a legal notice the
// decision takes the place of both mark_done and mark_rejected, and closed already counts as
// ended, while a technical case with status closed keeps the whole group.
TEST(SupportDeskRules, CaseActionsByCategoryAndStatus) {
  using Names = std::vector<std::string>;
  const struct {
    const char* what;
    std::string category, status;
    // Both stay optional because unset and empty are different inputs; an empty address and a
    // missing one both leave the sender button off.
    std::optional<std::string> origin, email;
    // The sender button appears for a non-empty address outside a withdrawal. The e-mail
    // withdrawal panel needs the origin "email" too, yet neither a withdrawal nor a legal notice
    // with that origin shows it.
    bool sender, emailWithdrawal;
    ActionsBody body;
    Names actions;
  } cases[] = {
      {"withdrawal hides everything else", "withdrawal", "done", "email", "a@b.c", false, false,
       ActionsBody::withdrawalPanel, {}},
      {"open technical", "technical", "new", std::nullopt, "a@b.c", true, false,
       ActionsBody::statusGroup, Names{"mark_reviewing", "mark_waiting_user", "mark_done", "mark_rejected"}},
      {"closed still offers the status group", "technical", "closed", std::nullopt, "", false, false,
       ActionsBody::statusGroup, Names{"mark_reviewing", "mark_waiting_user", "mark_done", "mark_rejected"}},
      {"done reactivates", "technical", "done", std::nullopt, "", false, false,
       ActionsBody::reactivate, Names{"reactivate"}},
      {"done by e-mail keeps the e-mail panel", "technical", "done", "email", std::nullopt, false, true,
       ActionsBody::reactivate, Names{"reactivate"}},
      {"legal notice decides instead", "legal_notice", "in_progress", "email", "n@b.c", true, false,
       ActionsBody::statusGroup, Names{"mark_reviewing", "mark_waiting_user", "decide_legal_notice"}},
      {"a closed notice stands decided until its reactivation", "legal_notice", "closed", std::nullopt,
       "n@b.c", true, false, ActionsBody::reactivate, Names{"reactivate"}},
      {"rejected", "account", "rejected", std::nullopt, std::nullopt, false, false,
       ActionsBody::reactivate, Names{"reactivate"}},
  };
  for (const auto& c : cases) {
    auto r = request(c.category, c.status);
    r.origin = c.origin;
    r.requesterEmail = c.email;
    // The reason is left empty on purpose of the comparison: a decision that still lacks one is
    // blocked but stays in the list, so the expected names don't depend on it.
    const auto panel = actionsPanel(r, "", "en");
    EXPECT_EQ(panel.senderButton, c.sender) << c.what;
    EXPECT_EQ(panel.emailWithdrawalPanel, c.emailWithdrawal) << c.what;
    EXPECT_EQ(panel.body, c.body) << c.what;
    EXPECT_EQ(actionNames(panel), c.actions) << c.what;
  }
}

TEST(SupportDeskRules, LegalNoticeDecisionWaitsForAReasonAndAsksFirst) {
  const auto r = request("legal_notice", "new");
  // back() is the decision because a legal notice lists decide_legal_notice last; an action added
  // after it would make these checks look at the wrong entry. A reason of white space alone counts
  // as missing.
  EXPECT_TRUE(actionsPanel(r, " \n ", "en").actions.back().blocked);
  const auto ready = actionsPanel(r, "Removed.", "de");
  EXPECT_FALSE(ready.actions.back().blocked);
  EXPECT_EQ(ready.actions.back().title, "Ergebnis festhalten und Meldung abschließen");
  EXPECT_EQ(ready.actions.back().tone, ActionTone::positive);

  // needsConfirmation splits the actions in two. Of the plain status changes only mark_rejected
  // asks first; the withdrawal steps and the notice decision all ask.
  for (const auto* a : {"mark_rejected", "decide_legal_notice", "register_email_withdrawal",
                        "verify_withdrawal_account", "approve_withdrawal", "close_withdrawal"})
    EXPECT_TRUE(needsConfirmation(a)) << a;
  for (const auto* a : {"mark_reviewing", "mark_waiting_user", "mark_done", "reactivate"})
    EXPECT_FALSE(needsConfirmation(a)) << a;
  // Every action that asks first goes ahead on the destructive "Confirm action".
  for (const auto* a : {"mark_rejected", "decide_legal_notice", "register_email_withdrawal",
                        "verify_withdrawal_account", "approve_withdrawal", "close_withdrawal"}) {
    const Question asked = actionQuestion(a, "X", "en");
    EXPECT_EQ(asked.title, "Confirm support action") << a;
    // The question takes its text from confirmationMessage, so the wording is pinned down once
    // below and here just has to agree.
    EXPECT_EQ(asked.message, confirmationMessage(a, "X", "en")) << a;
    EXPECT_EQ(asked.confirm, "Confirm action") << a;
    EXPECT_TRUE(asked.destructive) << a;
  }
  const Question german = actionQuestion("approve_withdrawal", "", "de");
  EXPECT_EQ(german.title, "Support-Aktion bestätigen");
  EXPECT_EQ(german.confirm, "Aktion bestätigen");

  // An action without a question of its own gets the general dialog title as its text, so the
  // message is not empty.
  EXPECT_EQ(confirmationMessage("mark_done", "", "en"), "Confirm support action");
  EXPECT_EQ(confirmationMessage("mark_rejected", "", "en"),
            "Reject this request? Repeated rejected senders may be blocked automatically.");
  // The account is inserted untrimmed: " 12 " brings its own blanks, which gives two spaces before
  // the number and one before the question mark.
  EXPECT_EQ(confirmationMessage("verify_withdrawal_account", " 12 ", "en"),
            "Send verification to the registered address of account  12 ?");
  EXPECT_EQ(confirmationMessage("verify_withdrawal_account", "X", "de"),
            "Die Bestätigung wird an die hinterlegte Adresse des Kontos X gesendet.");
}

// Buttons are offered just in the two states that wait for an administrator's step, identity and
// review. A missing state and one with different capitals both read as unavailable and offer none,
// so an unfamiliar value can't open an action.
TEST(SupportDeskRules, WithdrawalStatesIssuesAndInputs) {
  const struct {
    std::optional<std::string> state;
    std::string_view english, german;
    bool buttons;
  } states[] = {
      {"identity", "Awaiting account confirmation", "Kontobestätigung ausstehend", true},
      {"review", "Manual review", "Manuelle Prüfung", true},
      {"queued", "Export and closure pending", "Export und Kontoschließung ausstehend", false},
      {"complete", "Account closed", "Konto geschlossen", false},
      {"closed", "Case closed", "Vorgang geschlossen", false},
      {std::nullopt, "Status unavailable", "Status nicht verfügbar", false},
      {"Review", "Status unavailable", "Status nicht verfügbar", false},
  };
  for (const auto& s : states) {
    EXPECT_EQ(withdrawalStateTitle(s.state, "en"), s.english);
    EXPECT_EQ(withdrawalStateTitle(s.state, "de"), s.german);
    EXPECT_EQ(withdrawalOffersButtons(s.state), s.buttons);
  }
  EXPECT_EQ(withdrawalIssueText("email", "en"), "Check email delivery.");
  EXPECT_EQ(withdrawalIssueText("processing", "de"), "Quelldaten und Export technisch prüfen.");
  // An unknown issue yields no text at all instead of a general one, so a caller has to handle
  // nullopt.
  EXPECT_EQ(withdrawalIssueText("other", "en"), std::nullopt);
  EXPECT_EQ(withdrawalIssueText(std::nullopt, "en"), std::nullopt);

  // White space around the ID is ignored, as when it is pasted with a line break; what remains
  // must be hexadecimal digits in hyphenated groups of 8, 4, 4, 4 and 12.
  EXPECT_TRUE(isAccountID("  6F9619FF-8B86-D011-B42D-00C04FC964FF\n"));
  // Rejected in turn: nothing, too short, no hyphens, a last digit that isn't hexadecimal, and a
  // form in braces.
  for (const auto* id : {"", "12345", "6F9619FF8B86D011B42D00C04FC964FF",
                         "6F9619FF-8B86-D011-B42D-00C04FC964FG", "{6F9619FF-8B86-D011-B42D-00C04FC964F}"})
    EXPECT_FALSE(isAccountID(id)) << id;

  // The minimum of three is measured after trimming: " ab " has four characters but only two that
  // count. The maximum of 2000 is inclusive.
  EXPECT_FALSE(isCloseReasonValid(" ab "));
  EXPECT_TRUE(isCloseReasonValid("abc"));
  EXPECT_TRUE(isCloseReasonValid(std::string(2000, 'x')));
  EXPECT_FALSE(isCloseReasonValid(std::string(2001, 'x')));
  // Counted in UTF-16 units: one emoji is two.
  std::string emojis;
  // 1000 emojis make exactly 2000 units, though they are 4000 bytes in UTF-8, so one more "x" tips
  // the reason over the limit. A byte count would refuse the first string, and a count of code
  // points would accept the second.
  for (int i = 0; i < 1000; ++i) emojis += "\U0001F600";
  EXPECT_TRUE(isCloseReasonValid(emojis));
  EXPECT_FALSE(isCloseReasonValid(emojis + "x"));
  // The same count applies at the lower end: two units for the emoji and one for the letter reach
  // the minimum of three.
  EXPECT_TRUE(isCloseReasonValid("\U0001F600x"));

  // The fields are filled by position: the message to register, the account to verify, the reason
  // to close with. Each is padded to show which steps trim.
  const WithdrawalInputs inputs{" m2 ", " 6F9619FF-8B86-D011-B42D-00C04FC964FF ", "\n reason \n"};
  // The message ID goes out untouched, because it comes from a list of options and must match one
  // exactly; the account and the reason are trimmed, and approval carries no note.
  EXPECT_EQ(withdrawalNote("register_email_withdrawal", inputs), " m2 ");
  EXPECT_EQ(withdrawalNote("verify_withdrawal_account", inputs), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_EQ(withdrawalNote("close_withdrawal", inputs), "reason");
  EXPECT_EQ(withdrawalNote("approve_withdrawal", inputs), "");
}

// actionNote picks the source of the note by action: withdrawal steps read their own inputs and
// ignore the typed reason, the rest pass that reason on untrimmed, spaces included.
TEST(SupportDeskRules, ActionNotesFollowTheReasonRule) {
  const WithdrawalInputs inputs{"m2", " 6F9619FF-8B86-D011-B42D-00C04FC964FF ", " reason "};
  const std::string typed = "  Removed, see the notice. ";
  // Every action but the withdrawal steps carries the reason as typed.
  for (const auto* a : {"mark_reviewing", "mark_done", "decide_legal_notice", "retry_moderation_mail"})
    EXPECT_EQ(actionNote(a, inputs, typed), typed) << a;
  EXPECT_EQ(actionNote("approve_withdrawal", inputs, typed), "");
  EXPECT_EQ(actionNote("close_withdrawal", inputs, typed), "reason");
  EXPECT_EQ(actionNote("register_email_withdrawal", inputs, typed), "m2");

  std::string emojis;
  for (int i = 0; i < 1000; ++i) emojis += "\U0001F600";
  // The NUL is appended as a char because a string built from a literal would end at it. It counts
  // as blank along with the white space around it.
  const std::string blank = std::string(" \n\t") + '\0' + " ";
  // Two rules meet here. The length limit of 2000 UTF-16 units holds for mark_done, which may also
  // go without a reason. Actions such as remove and account_suspend need one, and a blank note
  // doesn't satisfy them.
  const struct {
    std::string_view action;
    std::string note;
    bool accepted;
  } cases[] = {
      {"mark_reviewing", "", true},
      {"mark_done", std::string(2000, 'x'), true},
      {"mark_done", std::string(2001, 'x'), false},
      {"mark_done", emojis, true},
      {"mark_done", emojis + "x", false},
      {"mark_done", blank, true},
      {"remove", blank, false},
      {"account_suspend", "", false},
      {"upload_suspend", " why ", true},
      {"hold_model", "x", true},
  };
  // The failure output gives the note's size, since the notes at the limit are far too long to
  // read.
  for (const auto& c : cases)
    EXPECT_EQ(isActionNoteAccepted(c.action, c.note), c.accepted) << c.action << " " << c.note.size();
}

TEST(SupportDeskRules, ReasonFieldMailNoticeAndNoticedModel) {
  const struct {
    std::string category;
    // Failures are reported only while mails are still pending: 2 pending and 1 failed gives
    // failed, but 0 pending and 3 failed gives none. A withdrawal shows no mail notice whatever
    // its counts.
    std::int64_t pending, failed;
    bool reason;
    // The key is compared, not the translated text, so a change of wording leaves this table
    // alone.
    std::string_view titleKey;
    MailNotice notice;
  } cases[] = {
      {"technical", 0, 0, true, "support.reason.note", MailNotice::none},
      {"technical", 2, 0, true, "support.reason.note", MailNotice::pending},
      {"moderation", 2, 1, true, "support.reason.note", MailNotice::failed},
      {"technical", 0, 3, true, "support.reason.note", MailNotice::none},
      {"legal_notice", 1, 0, true, "support.notice.reason", MailNotice::pending},
      {"withdrawal", 4, 4, false, "support.reason.note", MailNotice::none},
  };
  for (const auto& c : cases) {
    auto r = request(c.category, "new");
    r.moderationMailPending = c.pending;
    r.moderationMailFailed = c.failed;
    EXPECT_EQ(showsModerationReason(r), c.reason) << c.category;
    EXPECT_EQ(moderationReasonTitleKey(r), c.titleKey) << c.category;
    EXPECT_EQ(mailNotice(r), c.notice) << c.category << c.pending << c.failed;
  }
  // A done or rejected case's field is the note its reactivation goes with, and so is a closed
  // notice's, which stands decided; for another case a status that only reads "Closed" keeps it
  // open.
  for (const auto& [category, status, key] :
       {std::tuple{"technical", "done", "support.reason.reactivate"},
        std::tuple{"legal_notice", "done", "support.reason.reactivate"},
        std::tuple{"moderation", "rejected", "support.reason.reactivate"},
        std::tuple{"legal_notice", "closed", "support.reason.reactivate"},
        std::tuple{"technical", "resolved", "support.reason.note"}}) {
    EXPECT_EQ(moderationReasonTitleKey(request(category, status)), key) << category << " " << status;
  }

  // A model is offered only when the notice names one and the second argument is true; either
  // alone is not enough.
  auto notice = request("legal_notice", "new");
  EXPECT_FALSE(offersNoticeModel(notice, true));
  notice.noticeModelID = "m-7";
  EXPECT_TRUE(offersNoticeModel(notice, true));
  EXPECT_FALSE(offersNoticeModel(notice, false));
  EXPECT_TRUE(reviewsNotice(notice, "m-7"));
  EXPECT_FALSE(reviewsNotice(notice, "m-8"));
  // The same model ID on another category is not a notice review, so the ID by itself doesn't
  // decide it.
  auto other = request("moderation", "new");
  other.noticeModelID = "m-7";
  EXPECT_FALSE(reviewsNotice(other, "m-7"));

  using ClientError = MarketplaceHTTPClient::ClientError;
  // The error's kind decides, not its HTTP status: a server error with 409 is still an ordinary
  // failure. A null pointer has to be answered before any rethrow, because rethrowing one is
  // undefined.
  EXPECT_TRUE(isReplyAlreadyAccepted(std::make_exception_ptr(ClientError(ClientError::Kind::supportReplyAccepted))));
  EXPECT_FALSE(isReplyAlreadyAccepted(std::make_exception_ptr(ClientError(ClientError::Kind::serverError, "x", 409))));
  EXPECT_FALSE(isReplyAlreadyAccepted(std::make_exception_ptr(std::runtime_error("x"))));
  EXPECT_FALSE(isReplyAlreadyAccepted(nullptr));
}

TEST(SupportDeskRules, WithdrawalPickerOffersMemberMessagesOnly) {
  auto r = request("technical", "new");
  // A fixed date text keeps the expected options independent of time zone and locale.
  const auto date = [](SessionTime) { return std::string("D"); };
  // The original message heads the list even when the request has no further messages, so the
  // picker is not empty.
  EXPECT_EQ(withdrawalMessageOptions(r, date, "de"),
            (std::vector<MessageOption>{{"original", "Ursprüngliche Nachricht"}}));
  // Each "ä" takes two bytes in UTF-8, so the body is 60 characters but 120 bytes long. The
  // expected text keeps 100 bytes, which is 50 whole characters, and the cut doesn't split one.
  std::string longBody;
  for (int i = 0; i < 60; ++i) longBody += "ä";
  r.messages = {{"m1", "member", {}, {}, "short", at(1)},
                {"m2", "admin", {}, {}, "no", at(2)},
                {"m3", "system", {}, {}, "no", at(3)},
                {"m4", "member", {}, {}, longBody, at(4)}};
  const auto options = withdrawalMessageOptions(r, date, "en");
  // ASSERT ends the test on a wrong count, because the lines below index into the list and would
  // read past its end.
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(options[0], (MessageOption{"original", "Original message"}));
  EXPECT_EQ(options[1], (MessageOption{"m1", "D \u00B7 short"}));
  EXPECT_EQ(options[2].text, "D \u00B7 " + longBody.substr(0, 100));
}

TEST(SupportDeskRules, TimelineMergesNewestFirstAndKeepsOrderOnTies) {
  auto r = request("technical", "new");
  EXPECT_TRUE(timelineItems(r, "en").empty());
  // Times are out of order on purpose of the sort: c at 20 stands after b at 30, and event e1
  // shares the time 20 with c.
  r.messages = {{"a", "member", {}, {}, "first", at(10)},
                {"b", "member", {}, {}, "later", at(30)},
                {"c", "system", {}, {}, "", at(20)}};
  r.events = {{"e1", {}, "reply_sent", {{"b", "2"}, {"a", "1"}}, at(20)},
              {"e2", {}, "something_new", {}, at(40)},
              {"e3", {}, "regenerate_ai_draft", {}, at(5)}};
  const auto items = timelineItems(r, "en");
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id);
  // By time this is 40, 30, 20, 20, 10, 5. At the tie the message comes before the event. The
  // prefixes keep a message and an event with the same ID apart.
  EXPECT_EQ(ids, (std::vector<std::string>{"event-e2", "message-b", "message-c", "event-e1",
                                           "message-a", "event-e3"}));
  // An action without a text of its own shows its wire name with the neutral clock and blue, so an
  // event of a new kind still appears in the history.
  EXPECT_EQ(items[0].title, "something_new");
  EXPECT_EQ(items[0].icon, "clock");
  EXPECT_EQ(items[0].tint, Tint::blue);
  EXPECT_EQ(items[1].title, "Customer message");
  EXPECT_EQ(items[2].title, "System record");
  EXPECT_EQ(items[3].title, "Reply email sent");
  // The details were given as b, then a, and come out sorted by key, one pair per line.
  EXPECT_EQ(items[3].detail, "a: 1\nb: 2");
  // The request's first message reads as its creation when a member wrote it; b, also from a
  // member, is an ordinary customer message.
  EXPECT_EQ(items[4].title, "Request created");
  EXPECT_EQ(items[4].detail, "first");
  EXPECT_EQ(items[5].icon, "sparkles");
  EXPECT_EQ(items[5].tint, Tint::purple);
  EXPECT_EQ(items[5].detail, "");
  // Keys by code point after composition: capitals first, a decomposed "é" after "f".
  EXPECT_EQ(eventDetailsText({{"f", "1"}, {"e\u0301", "2"}, {"Z", "3"}}), "Z: 3\nf: 1\ne\u0301: 2");
}

TEST(SupportDeskRules, TimelineTitlesFollowPositionAndLanguage) {
  auto r = request("technical", "new");
  r.messages = {{"a", "admin", {}, {}, "hi", at(1)}, {"b", "member", {}, {}, "re", at(2)},
                {"c", "system", {}, {}, "", at(3)}};
  // withdrawal_closed is a different wire name from close_withdrawal, yet both read the same in
  // the history, so each needs its own entry.
  r.events = {{"w", {}, "withdrawal_closed", {}, at(4)}, {"s", {}, "account_suspend", {}, at(5)}};
  const auto items = timelineItems(r, "de");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].title, "Account gesperrt");
  EXPECT_EQ(items[0].tint, Tint::red);
  EXPECT_EQ(items[1].title, "Widerrufsvorgang abgeschlossen");
  EXPECT_EQ(items[2].title, "Systemvermerk");
  // The first message is the admin's, so nothing reads "Request created".
  EXPECT_EQ(items[3].title, "Kundennachricht");
  EXPECT_EQ(items[4].title, "Supportantwort");
  EXPECT_EQ(items[4].icon, "paperplane");
}

TEST(SupportDeskRules, EveryCaseActionOfTheHistoryHasItsText) {
  const struct {
    std::string_view action, english, german;
  } cases[] = {
      {"decide_legal_notice", "Notice decided \u00B7 outcome recorded", "Meldung entschieden \u00B7 Ergebnis festgehalten"},
      {"legal_notice_decided", "Marked done", "Als erledigt markiert"},
      {"legal_notice_received", "Illegal content notice", "Meldung eines rechtswidrigen Inhalts"},
      {"retry_moderation_mail", "Notifications sent again", "Benachrichtigungen erneut gesendet"},
      {"register_email_withdrawal", "Withdrawal recorded from email", "Widerruf aus E-Mail erfasst"},
      {"verify_withdrawal_account", "Account confirmation requested", "Kontobestätigung angefordert"},
      {"approve_withdrawal", "Withdrawal approved", "Widerruf angenommen"},
      {"close_withdrawal", "Withdrawal case closed", "Widerrufsvorgang abgeschlossen"},
      {"set_priority", "Priority changed", "Priorität geändert"},
      {"note", "Note added", "Notiz hinzugefügt"},
  };
  for (const auto& c : cases) {
    auto r = request("legal_notice", "done");
    // Assigning replaces the whole list, and the request has no messages, so item 0 is the event
    // under test; at() would throw on an empty timeline instead of reading past it.
    r.events = {{"e", {}, std::string(c.action), {}, at(1)}};
    EXPECT_EQ(timelineItems(r, "en").at(0).title, c.english) << c.action;
    EXPECT_EQ(timelineItems(r, "de").at(0).title, c.german) << c.action;
  }
  // Every action the desk itself can send reads as words, never as its wire name.
  auto r = request("legal_notice", "new");
  for (const auto* action : {"mark_reviewing", "mark_waiting_user", "mark_done", "mark_rejected", "reactivate",
                             "decide_legal_notice", "retry_moderation_mail", "register_email_withdrawal",
                             "verify_withdrawal_account", "approve_withdrawal", "close_withdrawal",
                             "reply_sent", "direct_email_received"}) {
    r.events = {{"e", {}, action, {}, at(1)}};
    for (const auto* code : {"en", "de"}) {
      const std::string title = timelineItems(r, code).at(0).title;
      EXPECT_NE(title, action) << code;
      // Inequality alone would miss a wire name embedded in a longer text; the search for an
      // underscore catches that as well.
      EXPECT_EQ(title.find('_'), std::string::npos) << action << " " << code << ": " << title;
    }
  }
}

// The subject is quoted as it was received, untranslated, and the quotation marks follow the
// language: the German text opens with a low mark and closes with the one that opens the English.
TEST(SupportDeskRules, ADecidedNoticeSaysWhereTheOutcomeWent) {
  auto r = request("legal_notice", "done");
  r.subject = "Illegal content notice: Cottage";
  EXPECT_EQ(noticeDecidedMessage(r, "en"),
            "Notice \u201CIllegal content notice: Cottage\u201D closed. The outcome was recorded; without a "
            "contact address nothing was sent.");
  // A blank address counts as none here, so the message doesn't claim that the outcome was sent.
  // replyQuestion differs: it inserts even an empty address as it is.
  r.requesterEmail = " ";
  EXPECT_EQ(noticeDecidedMessage(r, "de"),
            "Meldung \u201EIllegal content notice: Cottage\u201C abgeschlossen. Das Ergebnis wurde festgehalten; "
            "ohne Kontaktadresse wurde nichts gesendet.");
  r.requesterEmail = "reporter@example.org";
  EXPECT_EQ(noticeDecidedMessage(r, "en"),
            "Notice \u201CIllegal content notice: Cottage\u201D closed. The outcome was recorded and sent to "
            "reporter@example.org.");
  EXPECT_EQ(noticeDecidedMessage(r, "de"),
            "Meldung \u201EIllegal content notice: Cottage\u201C abgeschlossen. Das Ergebnis wurde festgehalten "
            "und an reporter@example.org gesendet.");
}

// Only 1 takes the singular, so 0 reads "0 Likes". Larger numbers are written out without a
// grouping mark or a short form.
TEST(PublisherProfileRules, LikeBadgeTexts) {
  EXPECT_EQ(likesAccessibilityLabel(1), "1 Like");
  EXPECT_EQ(likesAccessibilityLabel(0), "0 Likes");
  EXPECT_EQ(likesAccessibilityLabel(12345), "12345 Likes");
  EXPECT_EQ(likeCountText(12345), "12345");
}

}  // namespace
}  // namespace Tessaria
