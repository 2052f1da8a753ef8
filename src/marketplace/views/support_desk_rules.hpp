// The plain rules beneath the administrators' support desk, without Qt: the texts of a request's
// status, category and requester, the inbox row's preview and priority colour, when the reply
// composer and the case actions are open, which case actions a request offers, the withdrawal
// steps, and the conversation timeline built from a request's messages and events. Texts are
// localised in the language given; support texts themselves stay verbatim.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/client/marketplace_support_records.hpp"

namespace Tessaria::SupportDesk {

// The named colours the desk draws with; the screens map them to the theme's colours.
enum class Tint { blue, red, orange, green, teal, purple, secondary };

// --- Inbox rows and the detail's header.

// Red for "urgent", orange for "high", blue for anything else.
Tint priorityTint(std::string_view priority);
// The message without tags ("<...>" becomes a blank) and with every run of white space folded
// into one blank, trimmed at both ends.
std::string messagePreview(std::string_view message);
// "Name · address": an empty name reads "Unknown", an absent address "no email"; an empty but
// present address stays empty. Both are inserted as they are.
std::string requesterLine(const MarketplaceSupportRequest& request, std::string_view languageCode);
// The detail's status text: "reviewing" and "waiting_admin" read "In Review";
// "waiting_user" and "waiting_member" "Waiting for User"; "done", "resolved" and "closed"
// "Closed"; "rejected" "Rejected"; anything else ("in_progress" among them) "New".
std::string statusTitle(std::string_view status, std::string_view languageCode);
// An inbox row's status text, narrower than the detail's: only "reviewing", "waiting_user",
// "done" and "rejected" have texts of their own; anything else ("in_progress", "closed",
// "resolved" among them) reads "New".
std::string rowStatusTitle(std::string_view status, std::string_view languageCode);
std::string categoryTitle(std::string_view category, std::string_view languageCode);
// Only "done" and "rejected" lock the composer and leave just the reactivation; a request that
// reads "Closed" for another value ("resolved", "closed") still counts as open.
bool isClosed(std::string_view status);
// Whether the case's one action is its reactivation: a closed one, and a legal notice in
// "closed", which stands decided as a done one does.
bool takesOnlyReactivation(const MarketplaceSupportRequest& request);

// --- The reply composer.

// The composer is shown for every request except a legal notice without a requester address.
bool showsReplyComposer(const MarketplaceSupportRequest& request);
// Open, not busy, and a body with something besides white space; the subject plays no part.
bool canSendReply(std::string_view status, bool isBusy, std::string_view body);
// A question asked before a step goes to the server: its title, its text and the title of the
// button that goes ahead, which is the destructive one for every case action and a plain one for
// a reply (the other button cancels).
struct Question {
  std::string title;
  std::string message;
  std::string confirm;
  bool destructive = false;
};
// The question asked before a reply goes, titled and confirmed "Send reply": it names the
// requester's address, an empty one as it is, "no email" when the request has none.
Question replyQuestion(const MarketplaceSupportRequest& request, std::string_view languageCode);

// --- Case actions.

enum class ActionTone { accent, neutral, destructive, positive };

struct CaseAction {
  // Already localised.
  std::string title;
  std::string symbol;
  ActionTone tone = ActionTone::neutral;
  // The wire action name.
  std::string action;
  // Disabled for a reason beyond the screen being busy.
  bool blocked = false;
  bool operator==(const CaseAction&) const = default;
};

enum class ActionsBody { withdrawalPanel, reactivate, statusGroup };

// What the actions card shows for a request, from the top.
struct ActionsPanel {
  bool senderButton = false;
  bool emailWithdrawalPanel = false;
  ActionsBody body = ActionsBody::statusGroup;
  // The buttons of the reactivate or status body, in order; empty for the withdrawal panel.
  std::vector<CaseAction> actions;
};

// `moderationReason` is the reason field's text; the legal-notice decision waits for one.
ActionsPanel actionsPanel(const MarketplaceSupportRequest& request,
                          std::string_view moderationReason, std::string_view languageCode);
// Actions that ask before they run.
bool needsConfirmation(std::string_view action);
// The text of the question an action asks; `accountID` is the withdrawal account id as typed.
std::string confirmationMessage(std::string_view action, std::string_view accountID,
                                std::string_view languageCode);
// The whole question of an action that asks first: "Confirm support action", its text, and the
// destructive "Confirm action".
Question actionQuestion(std::string_view action, std::string_view accountID, std::string_view languageCode);

// --- Withdrawal cases.

std::string withdrawalStateTitle(const std::optional<std::string>& state,
                                 std::string_view languageCode);
// Only "identity" and "review" offer the case buttons.
bool withdrawalOffersButtons(const std::optional<std::string>& state);
// The warning for "email" or "processing"; none for anything else.
std::optional<std::string> withdrawalIssueText(const std::optional<std::string>& issue,
                                               std::string_view languageCode);
// The textual form 8-4-4-4-12 of hexadecimal digits, after trimming.
bool isAccountID(std::string_view text);
// From 3 to 2,000 UTF-16 code units after trimming.
bool isCloseReasonValid(std::string_view reason);
// The trimmed account id or closing reason, the chosen message id, or an empty note.
struct WithdrawalInputs {
  std::string messageID = "original";
  std::string accountID;
  std::string closeReason;
};
std::string withdrawalNote(std::string_view action, const WithdrawalInputs& inputs);
// The note an action is sent with: the withdrawal steps' own inputs (an empty one for the
// approval), every other action the reason field's text exactly as typed.
std::string actionNote(std::string_view action, const WithdrawalInputs& inputs,
                       std::string_view moderationReason);
// The moderation reason rule: at most 2,000 UTF-16 code units for every action, and not blank
// (NULs count as blank) for the actions that restrict, remove or judge a report abusive.
bool isActionNoteAccepted(std::string_view action, std::string_view note);

// --- The reason field, the notice of unsent moderation mails and the reported model.

// The reason field is shown for every request but a withdrawal; a legal notice names it as the
// outcome sent to whoever reported, every other request as the optional note its case actions
// leave in the history, and a done or rejected case as the note of its reactivation.
bool showsModerationReason(const MarketplaceSupportRequest& request);
std::string_view moderationReasonTitleKey(const MarketplaceSupportRequest& request);
enum class MailNotice { none, pending, failed };
// Nothing unless mails of the case wait (and never for a withdrawal); failed once any gave up.
MailNotice mailNotice(const MarketplaceSupportRequest& request);
// A request that names a model offers it to an administrator for review.
bool offersNoticeModel(const MarketplaceSupportRequest& request, bool viewerIsAdmin);
// Whether the model shown is the one a legal notice is about.
bool reviewsNotice(const MarketplaceSupportRequest& request, std::string_view modelID);
// What the desk says once a legal notice was decided: that it is closed with its outcome, and
// whether the reasons went to the contact address the notice gave.
std::string noticeDecidedMessage(const MarketplaceSupportRequest& request, std::string_view languageCode);
// The server's answer that the mail provider took a reply already: it must not go again.
bool isReplyAlreadyAccepted(const std::exception_ptr& failure);

struct MessageOption {
  std::string value;
  std::string text;
  bool operator==(const MessageOption&) const = default;
};
// "Original message", then every member message: its date, " · " and the first 50 characters.
std::vector<MessageOption> withdrawalMessageOptions(
    const MarketplaceSupportRequest& request,
    const std::function<std::string(SessionTime)>& dateText, std::string_view languageCode);

// --- The conversation timeline.

struct TimelineItem {
  // "message-" or "event-" and the server's id; expansion is kept by it.
  std::string id;
  std::string title;
  std::string detail;
  SessionTime date{};
  std::string icon;
  Tint tint = Tint::blue;
  bool operator==(const TimelineItem&) const = default;
};

// The event's details, one "key: value" line each, by ascending key, no final line feed.
std::string eventDetailsText(const std::map<std::string, std::string>& details);
// Messages, then events, each in the server's order, sorted newest first; equal dates keep that
// order.
std::vector<TimelineItem> timelineItems(const MarketplaceSupportRequest& request,
                                        std::string_view languageCode);

}  // namespace Tessaria::SupportDesk
