/*
 * Pure decisions and texts for the support desk: the functions take a request or its strings and
 * return values to draw or send, keeping no state between calls. Wire values are matched exactly,
 * case included, and an unknown one falls to a default text or to false instead of raising an
 * error. The flow of a case action runs from actionsPanel, which names the actions, through
 * needsConfirmation and actionQuestion, to actionNote and isActionNoteAccepted for the text that
 * goes along. The constant tables map wire names to localisation keys, and the texts are looked up
 * per call in the language passed in. Timeline building is separate: messages and events become
 * items of one shape, which are then sorted together.
 */
#include "marketplace/views/support_desk_rules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

namespace Tessaria::SupportDesk {
namespace {

// Shorthand for keys whose text takes no arguments; texts with something to insert call
// localizedString directly.
std::string text(std::string_view key, std::string_view languageCode) {
  return localizedString(key, {}, languageCode);
}

// Code point at `offset` and the offset after it; an invalid sequence reads as U+FFFD.
UChar32 nextCodePoint(std::string_view value, std::int32_t& offset) {
  UChar32 c = 0;
  // U8_NEXT reports an ill-formed sequence as a negative value, which the next line replaces, so
  // that callers can pass the result on to character tests and length macros.
  U8_NEXT(value.data(), offset, static_cast<std::int32_t>(value.size()), c);
  return c < 0 ? 0xFFFD : c;
}

bool isBreakingSpace(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// Working byte by byte is sound in UTF-8, since the bytes of '<' and '>' never occur inside a
// multi-byte character. "a<b>c" gives "a c": the blank keeps the words on both sides of a tag
// apart.
std::string withoutTags(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  std::size_t i = 0;
  while (i < message.size()) {
    if (message[i] == '<') {
      const std::size_t close = message.find('>', i + 1);
      // A '<' with no '>' after it is ordinary text, so "1 < 2" survives whole. So does "<>":
      // there the closing sign stands at i + 1, the test fails, and both characters are copied.
      if (close != std::string_view::npos && close > i + 1) {
        out += ' ';
        i = close + 1;
        continue;
      }
    }
    out += message[i];
    ++i;
  }
  return out;
}

}  // namespace

Tint priorityTint(std::string_view priority) {
  if (priority == "urgent") return Tint::red;
  if (priority == "high") return Tint::orange;
  return Tint::blue;
}

// Tags go first, so that the blanks they leave are folded with the white space around them. "
// Hi<br> there " becomes " Hi  there " and then "Hi there".
std::string messagePreview(std::string_view message) {
  const std::string stripped = withoutTags(message);
  // A view into the local string above, which has to stay alive and unchanged until the loop is
  // done.
  const std::string_view source(stripped);
  std::string out;
  std::int32_t offset = 0;
  bool pendingBlank = false;
  while (offset < static_cast<std::int32_t>(source.size())) {
    const std::int32_t start = offset;
    const UChar32 c = nextCodePoint(source, offset);
    if (isBreakingSpace(c)) {
      // White space is only remembered here and written when a visible character follows. A
      // leading run is dropped because the output is still empty, and a trailing one because
      // nothing comes after it.
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out += ' ';
    pendingBlank = false;
    // The original bytes are copied, not the decoded value: the code point serves only for the
    // white space test, so an invalid sequence passes through unchanged.
    out.append(source.substr(static_cast<std::size_t>(start),
                             static_cast<std::size_t>(offset - start)));
  }
  return out;
}

std::string requesterLine(const MarketplaceSupportRequest& request, std::string_view languageCode) {
  std::string line = request.requesterDisplayName.empty() ? text("support.unknown", languageCode)
                                                          : request.requesterDisplayName;
  line += " \u00B7 ";
  line += request.requesterEmail ? *request.requesterEmail : text("support.noEmail", languageCode);
  return line;
}

namespace {

// The status texts of the detail and of the inbox rows in one table: a row knows only the
// first wire value of each text, the detail every one. Anything else ("in_progress" among
// them) reads "New" in both.
struct StatusText {
  // The wire value, compared exactly.
  std::string_view status;
  // Several wire values may share one key; that is how "resolved" and "closed" come to read like
  // "done" in the detail.
  std::string_view key;
  bool inRows;
};
constexpr std::array<StatusText, 8> statusTexts{{
    {"reviewing", "support.status.reviewing", true},
    {"waiting_admin", "support.status.reviewing", false},
    {"waiting_user", "support.status.waitingUser", true},
    {"waiting_member", "support.status.waitingUser", false},
    {"done", "support.status.done", true},
    {"resolved", "support.status.done", false},
    {"closed", "support.status.done", false},
    {"rejected", "support.status.rejected", true},
}};

// The detail accepts every row of the table, an inbox row only those marked inRows. For "closed"
// the detail finds the entry with the "done" text; with inRow true that entry is passed over, the
// loop runs out and the "New" text is returned.
std::string statusText(std::string_view status, bool inRow, std::string_view languageCode) {
  for (const StatusText& row : statusTexts)
    if (row.status == status && (row.inRows || !inRow)) return text(row.key, languageCode);
  return text("support.status.new", languageCode);
}

}  // namespace

std::string statusTitle(std::string_view status, std::string_view languageCode) {
  return statusText(status, false, languageCode);
}

std::string rowStatusTitle(std::string_view status, std::string_view languageCode) {
  return statusText(status, true, languageCode);
}

// An unknown or empty category reads as the "other" text. A legal notice takes its title from the
// notice keys, not from the category keys.
std::string categoryTitle(std::string_view category, std::string_view languageCode) {
  if (category == "withdrawal") return text("support.category.withdrawal", languageCode);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> keys{{
      {"account", "support.category.account"},
      {"technical", "support.category.technical"},
      {"conversion", "support.category.conversion"},
      {"moderation", "support.category.moderation"},
      {"legal_notice", "support.notice.category"},
      {"feedback", "support.category.feedback"},
  }};
  for (const auto& [value, key] : keys)
    if (category == value) return text(key, languageCode);
  return text("support.category.other", languageCode);
}

// Compares the wire value, not the text shown: several values share the "Closed" title, but only
// "done" counts here.
bool isClosed(std::string_view status) { return status == "done" || status == "rejected"; }

// Both actionsPanel and moderationReasonTitleKey ask this, so the one button offered and the title
// of the reason field agree. A legal notice in "resolved" does not qualify and still gets the
// status buttons.
bool takesOnlyReactivation(const MarketplaceSupportRequest& request) {
  // A notice that is closed stands decided, as the server holds it ("closed" among them).
  return isClosed(request.status) || (request.category == "legal_notice" && request.status == "closed");
}

// Only the presence of the address counts: a legal notice with a present but empty address still
// shows the composer.
bool showsReplyComposer(const MarketplaceSupportRequest& request) {
  return request.category != "legal_notice" || request.requesterEmail.has_value();
}

// Trimming is for the test alone; the body itself is not changed.
bool canSendReply(std::string_view status, bool isBusy, std::string_view body) {
  return !isClosed(status) && !isBusy && !trimWhitespaceAndNewlines(body).empty();
}

// The same text serves as title and as button, and the last value leaves the button a plain one.
Question replyQuestion(const MarketplaceSupportRequest& request, std::string_view languageCode) {
  const std::string address =
      request.requesterEmail ? *request.requesterEmail : text("support.noEmail", languageCode);
  const std::string send = text("support.sendReply", languageCode);
  return {send, localizedString("support.confirm.sendReply", {address}, languageCode), send, false};
}

// The two flags at the top are set before any return, so they hold for whichever body follows. The
// body is then decided in order: withdrawal, reactivation only, status buttons. A withdrawal
// returns with an empty action list, whatever its status.
ActionsPanel actionsPanel(const MarketplaceSupportRequest& request,
                          std::string_view moderationReason, std::string_view languageCode) {
  ActionsPanel panel;
  const bool withdrawal = request.category == "withdrawal";
  const bool legalNotice = request.category == "legal_notice";
  // The sender button needs an address that is present and not empty, which is stricter than the
  // presence test of showsReplyComposer.
  panel.senderButton = !withdrawal && request.requesterEmail && !request.requesterEmail->empty();
  panel.emailWithdrawalPanel = request.origin == "email" && !withdrawal && !legalNotice;
  if (withdrawal) {
    panel.body = ActionsBody::withdrawalPanel;
    return panel;
  }
  // Appends one button, unblocked; the order of the calls is the order of the buttons.
  auto add = [&](std::string_view key, std::string symbol, ActionTone tone, std::string action) {
    panel.actions.push_back({text(key, languageCode), std::move(symbol), tone, std::move(action), false});
  };
  if (takesOnlyReactivation(request)) {
    panel.body = ActionsBody::reactivate;
    add("support.action.reactivate", "arrow.counterclockwise", ActionTone::accent, "reactivate");
    return panel;
  }
  panel.body = ActionsBody::statusGroup;
  add("support.status.reviewing", "magnifyingglass", ActionTone::neutral, "mark_reviewing");
  add("support.status.waitingUser", "person.crop.circle.badge.clock", ActionTone::neutral,
      "mark_waiting_user");
  if (legalNotice) {
    add("support.notice.decide", "checkmark.circle", ActionTone::positive, "decide_legal_notice");
    // back() is the decision button just added, so this line must directly follow that call. A
    // reason of white space alone leaves the button blocked.
    panel.actions.back().blocked = trimWhitespaceAndNewlines(moderationReason).empty();
  } else {
    add("support.status.done", "checkmark.circle", ActionTone::positive, "mark_done");
    add("support.action.reject", "xmark.octagon", ActionTone::destructive, "mark_rejected");
  }
  return panel;
}

// Actions outside this list, such as "mark_done", "mark_reviewing" or "reactivate", run without
// asking. A new entry here also needs its own text in confirmationMessage, or the question repeats
// its title as its message.
bool needsConfirmation(std::string_view action) {
  static constexpr std::array<std::string_view, 6> asking{
      "mark_rejected",      "decide_legal_notice", "register_email_withdrawal",
      "verify_withdrawal_account", "approve_withdrawal", "close_withdrawal"};
  return std::find(asking.begin(), asking.end(), action) != asking.end();
}

// Only the account verification inserts the account id, untrimmed; the other texts ignore it.
std::string confirmationMessage(std::string_view action, std::string_view accountID,
                                std::string_view languageCode) {
  if (action == "register_email_withdrawal")
    return text("support.withdrawal.confirmRecord", languageCode);
  if (action == "verify_withdrawal_account")
    return localizedString("support.withdrawal.confirmVerify", {std::string(accountID)},
                           languageCode);
  if (action == "approve_withdrawal") return text("support.withdrawal.confirmApprove", languageCode);
  if (action == "close_withdrawal") return text("support.withdrawal.confirmClose", languageCode);
  if (action == "mark_rejected") return text("support.confirm.reject", languageCode);
  if (action == "decide_legal_notice") return text("support.notice.confirm", languageCode);
  // The same key actionQuestion uses for its title, reached by actions without a text of their
  // own.
  return text("support.confirm.title", languageCode);
}

// Does not check whether the action needs a question; callers ask needsConfirmation for that.
Question actionQuestion(std::string_view action, std::string_view accountID, std::string_view languageCode) {
  // Each of them ends, rejects or hands on the case, or acts on the member's account: the button
  // that goes ahead is the destructive one for all alike.
  return {text("support.confirm.title", languageCode), confirmationMessage(action, accountID, languageCode),
          text("admin.confirm.action", languageCode), true};
}

std::string withdrawalStateTitle(const std::optional<std::string>& state,
                                 std::string_view languageCode) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> titles{{
      {"identity", "support.withdrawal.state.identity"},
      {"review", "support.withdrawal.state.review"},
      {"queued", "support.withdrawal.state.queued"},
      {"complete", "support.withdrawal.state.complete"},
      {"closed", "support.withdrawal.state.closed"},
  }};
  // An absent state and an unknown one both end in the "unavailable" text.
  if (state)
    for (const auto& [name, key] : titles)
      if (*state == name) return text(key, languageCode);
  return text("support.withdrawal.state.unavailable", languageCode);
}

bool withdrawalOffersButtons(const std::optional<std::string>& state) {
  // An empty optional compares unequal to a string, so an absent state offers no buttons and needs
  // no check of its own.
  return state == "identity" || state == "review";
}

// An empty result means there is no warning to show, which also covers an absent issue.
std::optional<std::string> withdrawalIssueText(const std::optional<std::string>& issue,
                                               std::string_view languageCode) {
  if (issue == "email") return text("support.withdrawal.issue.email", languageCode);
  if (issue == "processing") return text("support.withdrawal.issue.processing", languageCode);
  return std::nullopt;
}

bool isAccountID(std::string_view value) {
  const std::string trimmed = trimWhitespaceAndNewlines(value);
  // 32 digits and 4 hyphens make 36. Fixing the length first means the loop needs to check only
  // what stands at each position.
  if (trimmed.size() != 36) return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    // The hyphens follow the groups of 8, 4, 4 and 4: 8, then 8 + 1 + 4 = 13, then 18 and 23.
    // Digits may be in either case, and no version or variant digit is required.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// Measures the same trimmed text that withdrawalNote sends, so the limits apply to what goes out.
bool isCloseReasonValid(std::string_view reason) {
  const std::string trimmed = trimWhitespaceAndNewlines(reason);
  std::size_t units = 0;
  std::int32_t offset = 0;
  // A code point above U+FFFF counts as two units and an invalid sequence as one. "ok" has 2 units
  // and is refused; two emoji from beyond U+FFFF have 4 and pass, though they are only two
  // characters.
  while (offset < static_cast<std::int32_t>(trimmed.size()))
    units += U16_LENGTH(nextCodePoint(trimmed, offset));
  return units >= 3 && units <= 2000;
}

// The message id is passed on as chosen, while the two typed fields are trimmed. An approval, or
// an action that is no withdrawal step, gets an empty note.
std::string withdrawalNote(std::string_view action, const WithdrawalInputs& inputs) {
  if (action == "register_email_withdrawal") return inputs.messageID;
  if (action == "verify_withdrawal_account") return trimWhitespaceAndNewlines(inputs.accountID);
  if (action == "close_withdrawal") return trimWhitespaceAndNewlines(inputs.closeReason);
  return {};
}

std::string actionNote(std::string_view action, const WithdrawalInputs& inputs,
                       std::string_view moderationReason) {
  // These four names must stay in step with withdrawalNote: a step missing here would be sent with
  // the moderation reason instead of its own input.
  if (action == "register_email_withdrawal" || action == "verify_withdrawal_account" ||
      action == "approve_withdrawal" || action == "close_withdrawal")
    return withdrawalNote(action, inputs);
  return std::string(moderationReason);
}

bool isActionNoteAccepted(std::string_view action, std::string_view note) {
  return MarketplaceAdmin::isModerationReasonValid(action, note);
}

bool showsModerationReason(const MarketplaceSupportRequest& request) {
  return request.category != "withdrawal";
}

std::string_view moderationReasonTitleKey(const MarketplaceSupportRequest& request) {
  // The desk's own case actions restrict and remove nothing: their note is optional and stays in
  // the case's history; only a legal notice's outcome goes out to whoever reported. A closed case
  // takes no decision: its one action is the reactivation, which the field's text goes with.
  if (takesOnlyReactivation(request)) return "support.reason.reactivate";
  return request.category == "legal_notice" ? "support.notice.reason" : "support.reason.note";
}

MailNotice mailNotice(const MarketplaceSupportRequest& request) {
  // Pending is tested first and decides whether there is a notice at all: 2 pending with 1 failed
  // gives failed, 2 pending with 0 failed gives pending, and 0 pending gives none even if the
  // failed count is 1.
  if (request.category == "withdrawal" || request.moderationMailPending < 1) return MailNotice::none;
  return request.moderationMailFailed >= 1 ? MailNotice::failed : MailNotice::pending;
}

bool offersNoticeModel(const MarketplaceSupportRequest& request, bool viewerIsAdmin) {
  return viewerIsAdmin && request.noticeModelID.has_value();
}

bool reviewsNotice(const MarketplaceSupportRequest& request, std::string_view modelID) {
  // A notice without a model id compares unequal to every id, the empty one included.
  return request.category == "legal_notice" && request.noticeModelID == modelID;
}

std::string noticeDecidedMessage(const MarketplaceSupportRequest& request, std::string_view languageCode) {
  // An address that is absent, empty or only white space leads to the "unsent" text. Otherwise it
  // is inserted as it stands, since trimming is used only for the test.
  if (request.requesterEmail && !trimWhitespaceAndNewlines(*request.requesterEmail).empty())
    return localizedString("support.notice.decided.sent", {request.subject, *request.requesterEmail},
                           languageCode);
  return localizedString("support.notice.decided.unsent", {request.subject}, languageCode);
}

// An exception_ptr can be inspected only by throwing it again, so the failure is rethrown and
// caught right here. Any other exception ends in the empty handler and reads as false; none leaves
// the function.
bool isReplyAlreadyAccepted(const std::exception_ptr& failure) {
  // Rethrowing a null pointer is undefined behaviour, so "no failure" has to be answered before
  // the try block.
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const MarketplaceHTTPClient::ClientError& error) {
    return error.kind() == MarketplaceHTTPClient::ClientError::Kind::supportReplyAccepted;
  } catch (...) {
  }
  return false;
}

// Each value is what withdrawalNote later sends as messageID; "original" is also the default in
// WithdrawalInputs, so the first option is the one chosen at the start. Member messages follow in
// the request's order. dateText must hold a function as soon as there is a member message, since
// calling an empty std::function throws.
std::vector<MessageOption> withdrawalMessageOptions(
    const MarketplaceSupportRequest& request,
    const std::function<std::string(SessionTime)>& dateText, std::string_view languageCode) {
  std::vector<MessageOption> options{
      {"original", text("support.withdrawal.originalMessage", languageCode)}};
  for (const auto& message : request.messages) {
    if (message.direction != "member") continue;
    std::int32_t offset = 0;
    // Steps over up to 50 code points to find a byte offset, so the cut below never splits a
    // character: a body of 60 times "é" in composed form is cut at byte 100. A shorter body stops
    // at its end and is taken whole.
    for (int n = 0; n < 50 && offset < static_cast<std::int32_t>(message.body.size()); ++n)
      nextCodePoint(message.body, offset);
    options.push_back({message.id, dateText(message.createdAt) + " \u00B7 " +
                                       message.body.substr(0, static_cast<std::size_t>(offset))});
  }
  return options;
}

std::string eventDetailsText(const std::map<std::string, std::string>& details) {
  // Keys in the order of their code points once canonically composed, so that a decomposed "é"
  // sorts with the composed one; the map's own order decides among equivalent keys.
  std::vector<std::pair<std::string, const std::pair<const std::string, std::string>*>> lines;
  // Each line pairs the composed key, used only for sorting, with a pointer to the map's own
  // entry. The pointers stay valid because the map is neither changed nor copied here.
  lines.reserve(details.size());
  for (const auto& pair : details) lines.emplace_back(canonicallyComposed(pair.first), &pair);
  // Comparing UTF-8 strings byte by byte gives code point order. The sort must be stable, or keys
  // that compose to the same text could lose the map's order.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [composed, pair] : lines) {
    if (!out.empty()) out += '\n';
    // The key is written as it was received, not in its composed form.
    out += pair->first;
    out += ": ";
    out += pair->second;
  }
  return out;
}

namespace {

// The views point at string literals, which live as long as the program, so the table owns
// nothing.
struct EventLook {
  std::string_view action;
  // The key of the title.
  std::string_view title;
  std::string_view icon;
  Tint tint;
};

// Rows with the clock and blue look like an unlisted action, but still matter for their title. The
// array size must equal the number of rows: with a larger size the spare rows would have an empty
// action, which would match an event whose action is empty.
constexpr std::array<EventLook, 40> eventLooks{{
    {"confirmation_sent", "support.event.confirmationSent", "envelope.badge", Tint::green},
    {"confirmation_skipped", "support.event.confirmationSkipped", "envelope.badge", Tint::secondary},
    {"confirmation_failed", "support.event.confirmationFailed", "exclamationmark.triangle", Tint::red},
    {"reply_sent", "support.event.replySent", "paperplane", Tint::blue},
    {"reply_failed", "support.event.replyFailed", "exclamationmark.triangle", Tint::red},
    {"reply_recording_failed", "support.event.replyRecordingFailed", "clock", Tint::blue},
    {"member_email_received", "support.event.memberEmailReceived", "envelope.open", Tint::teal},
    {"direct_email_received", "support.event.directEmailReceived", "envelope.open", Tint::teal},
    {"moderation_decision", "moderation.decision.saved", "clock", Tint::blue},
    {"moderation_email_sent", "support.event.replySent", "clock", Tint::blue},
    {"moderation_email_failed", "support.event.replyFailed", "clock", Tint::blue},
    {"legal_notice_received", "support.notice.category", "clock", Tint::blue},
    {"legal_notice_decided", "support.event.markDone", "clock", Tint::blue},
    {"withdrawal_approved", "support.event.withdrawalApproved", "clock", Tint::blue},
    {"withdrawal_closed", "support.event.withdrawalClosed", "clock", Tint::blue},
    {"account_suspend", "support.event.suspend", "lock", Tint::red},
    {"account_unsuspend", "support.event.unsuspend", "lock.open", Tint::blue},
    {"account_view_as_user", "support.event.viewAsUser", "person.crop.circle.badge.eye", Tint::secondary},
    {"account_email_change", "support.event.changeEmail", "envelope.badge", Tint::secondary},
    {"account_password_reset", "support.event.passwordReset", "key", Tint::secondary},
    {"account_delete_mark", "support.event.markDeletion", "trash", Tint::red},
    {"account_prepare_export", "support.event.prepareExport", "square.and.arrow.down", Tint::secondary},
    {"mark_reviewing", "support.event.markReviewing", "magnifyingglass", Tint::secondary},
    {"mark_waiting_user", "support.event.markWaitingUser", "person.crop.circle.badge.clock", Tint::secondary},
    {"mark_done", "support.event.markDone", "checkmark.circle", Tint::green},
    {"mark_rejected", "support.event.markRejected", "xmark.octagon", Tint::red},
    {"reactivate", "support.event.reactivate", "arrow.counterclockwise", Tint::green},
    {"regenerate_ai_draft", "support.timeline.aiReplyGenerated", "sparkles", Tint::purple},
    {"regenerate_ai_draft_failed", "support.event.aiDraftFailed", "clock", Tint::blue},
    // The case actions the desk sends, for a server that records them under their own names.
    {"decide_legal_notice", "support.event.noticeDecided", "checkmark.circle", Tint::green},
    {"retry_moderation_mail", "support.event.mailRetried", "envelope", Tint::blue},
    {"register_email_withdrawal", "support.event.withdrawalRegistered", "clock", Tint::blue},
    {"verify_withdrawal_account", "support.event.withdrawalVerification", "clock", Tint::blue},
    {"approve_withdrawal", "support.event.withdrawalApproved", "clock", Tint::blue},
    {"close_withdrawal", "support.event.withdrawalClosed", "clock", Tint::blue},
    {"update", "support.event.statusChanged", "clock", Tint::secondary},
    {"set_status", "support.event.statusChanged", "clock", Tint::secondary},
    {"set_priority", "support.event.priorityChanged", "clock", Tint::secondary},
    {"assign_self", "support.event.assigned", "person.crop.circle", Tint::secondary},
    {"note", "support.event.note", "text.alignleft", Tint::secondary},
}};

// The position is the place in the request's whole message list, not among the member's messages:
// only a message at 0 reads as the request's creation, so a member message after an admin's first
// one reads as a reply.
TimelineItem messageItem(std::size_t position, const MarketplaceSupportMessage& message,
                         std::string_view languageCode) {
  // Icon and tint set here stand for system and member messages alike; only the admin branch
  // replaces them.
  TimelineItem item{"message-" + message.id, {}, message.body, message.createdAt, "envelope.open",
                    Tint::secondary};
  if (message.direction == "admin") {
    item.title = text("support.timeline.adminReplySent", languageCode);
    item.icon = "paperplane";
    item.tint = Tint::blue;
  } else if (message.direction == "system") {
    item.title = text("support.timeline.systemRecord", languageCode);
  } else {
    item.title = text(position == 0 ? "support.timeline.requestCreated"
                                    : "support.timeline.memberReplyReceived",
                      languageCode);
  }
  return item;
}

// Starts from a complete item for an unlisted action, titled with the raw action name, so an event
// the table does not know still appears. The "event-" prefix keeps its id apart from a message
// with the same server id.
TimelineItem eventItem(const MarketplaceSupportEvent& event, std::string_view languageCode) {
  TimelineItem item{"event-" + event.id, event.action, eventDetailsText(event.details),
                    event.createdAt, "clock", Tint::blue};
  for (const auto& look : eventLooks) {
    if (look.action != event.action) continue;
    item.title = text(look.title, languageCode);
    item.icon = look.icon;
    item.tint = look.tint;
    // The first matching row wins, so a second row for the same action would have no effect.
    break;
  }
  return item;
}

}  // namespace

// Messages are turned into items before sorting, because messageItem needs their original
// position.
std::vector<TimelineItem> timelineItems(const MarketplaceSupportRequest& request,
                                        std::string_view languageCode) {
  std::vector<TimelineItem> items;
  items.reserve(request.messages.size() + request.events.size());
  for (std::size_t i = 0; i < request.messages.size(); ++i)
    items.push_back(messageItem(i, request.messages[i], languageCode));
  for (const auto& event : request.events) items.push_back(eventItem(event, languageCode));
  // Newest first. Stability keeps the insertion order for equal dates, so a message stands above
  // an event of the same moment, and two messages of one moment stay in the request's order.
  std::stable_sort(items.begin(), items.end(),
                   [](const TimelineItem& a, const TimelineItem& b) { return a.date > b.date; });
  return items;
}

}  // namespace Tessaria::SupportDesk
