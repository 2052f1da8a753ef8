// The administrators' support desk: a support request with its conversation, history,
// attachments and the requester's account as the server saw it; a page of support sender
// addresses with their block decisions; the filter an inbox list was loaded with; the bodies the
// desk sends and the reply to a reply or case action. Received records follow the rules of
// every marketplace record; the mappings never fail. Texts stay as received: a backslash and an
// "n" someone typed remain two characters.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria {

struct MarketplaceSupportAccountSnapshot {
  std::optional<std::string> userID;
  std::string email;
  std::string displayName;
  // The server's role text; "standard" when it sent none.
  std::string role;
  std::optional<SessionTime> createdAt;

  bool operator==(const MarketplaceSupportAccountSnapshot&) const = default;
};

struct MarketplaceSupportMessage {
  std::string id;
  // "member", "admin" or "system".
  std::string direction;
  std::optional<std::string> senderUserID;
  std::optional<std::string> senderEmail;
  std::string body;
  SessionTime createdAt{};

  bool operator==(const MarketplaceSupportMessage&) const = default;
};

struct MarketplaceSupportEvent {
  std::string id;
  std::optional<std::string> actorUserID;
  // The server's event code, e.g. "reply_sent".
  std::string action;
  // Each value's text form (supportEventDetailText).
  std::map<std::string, std::string> details;
  SessionTime createdAt{};

  bool operator==(const MarketplaceSupportEvent&) const = default;
};

struct MarketplaceSupportAttachment {
  std::string id;
  std::optional<std::string> messageID;
  // "member" when the server sent none.
  std::string direction;
  std::string filename;
  std::string contentType;
  std::int64_t byteSize = 0;
  std::optional<std::string> downloadURL;
  SessionTime createdAt{};

  bool operator==(const MarketplaceSupportAttachment&) const = default;
};

struct MarketplaceSupportRequest {
  std::string id;
  std::optional<std::string> userID;
  std::optional<std::string> requesterEmail;
  std::string requesterDisplayName;
  bool hasAccount = false;
  // "technical", "conversion", "feedback", "moderation", "account", "withdrawal",
  // "legal_notice".
  std::string category;
  std::optional<std::string> origin;
  std::optional<std::string> withdrawalState;
  std::optional<std::string> withdrawalIssue;
  bool withdrawalVerified = false;
  std::optional<std::string> noticeModelID;
  std::string subject;
  std::string message;
  // "new", "in_progress", "reviewing", "waiting_user", "done", "rejected", "closed".
  std::string status;
  // "urgent", "high", anything else normal.
  std::string priority;
  std::optional<MarketplaceSupportAccountSnapshot> accountSnapshot;
  std::optional<std::string> assignedAdminUserID;
  std::optional<SessionTime> lastAdminReplyAt;
  std::optional<SessionTime> lastMemberReplyAt;
  std::optional<SessionTime> resolvedAt;
  SessionTime createdAt{};
  SessionTime updatedAt{};
  std::vector<MarketplaceSupportMessage> messages;
  std::vector<MarketplaceSupportEvent> events;
  std::vector<MarketplaceSupportAttachment> attachments;
  std::int64_t moderationMailPending = 0;
  std::int64_t moderationMailFailed = 0;

  bool operator==(const MarketplaceSupportRequest&) const = default;
};

struct MarketplaceSupportRequestPage {
  std::vector<MarketplaceSupportRequest> items;
  std::int64_t total = 0;
  std::optional<std::string> nextCursor;
  bool hasMore = false;
};

// One sender address with its block decision; the two times are the server's text.
struct MarketplaceSupportSender {
  std::string email;
  bool blocked = false;
  std::string reason;
  // "legacy": an old automatic entry, inactive until reviewed.
  std::string source;
  std::optional<std::string> actorUserID;
  std::string createdAt;
  std::string updatedAt;

  static MarketplaceSupportSender fromJson(const nlohmann::json& json);
};

struct MarketplaceSupportSenderPage {
  std::vector<MarketplaceSupportSender> items;
  std::optional<std::string> nextCursor;
  bool hasMore = false;

  static MarketplaceSupportSenderPage fromJson(const nlohmann::json& json);
};

// The filter an inbox list was loaded with; a loaded list is applied only while it equals the
// filter in effect. Texts compare by canonical equivalence.
struct MarketplaceInboxFilter {
  std::string query;
  std::string status;
  std::optional<std::string> sessionToken;

  bool operator==(const MarketplaceInboxFilter& other) const;
};

struct MarketplaceHTTPClient::SupportRequestResponse {
  std::optional<bool> ok;
  // The case after the reply or action.
  std::optional<MarketplaceSupportRequest> request;

  static SupportRequestResponse fromJson(const nlohmann::json& json);
};

// A case action ("mark_done", "reactivate", "approve_withdrawal", ...); absent fields are left
// out of the body.
struct MarketplaceHTTPClient::SupportActionRequestBody {
  std::string action;
  std::optional<std::string> status;
  std::optional<std::string> priority;
  std::optional<std::string> note;

  nlohmann::json toJson() const;
};

// The text of one event detail value: null "-", texts as they are, flags "true"/"false",
// integers in decimal, other numbers in their shortest form that reads back the same, arrays
// their elements' texts joined by ", ", objects "key: text" in ascending key order joined by
// ", ".
std::string supportEventDetailText(const nlohmann::json& value);

MarketplaceSupportRequest supportRequestFromJson(const nlohmann::json& json);
MarketplaceSupportAccountSnapshot supportAccountSnapshotFromJson(const nlohmann::json& json);
MarketplaceSupportRequestPage supportRequestPageFromJson(const nlohmann::json& json);

// The body of a reply ("subject", "message", "status") and of a sender decision ("email",
// "blocked", "reason", "requestID" when given).
nlohmann::json supportReplyBody(const std::string& subject, const std::string& message,
                                const std::string& status);
nlohmann::json supportSenderBody(const std::string& email, bool blocked, const std::string& reason,
                                 const std::optional<std::string>& requestID);

}  // namespace Tessaria
