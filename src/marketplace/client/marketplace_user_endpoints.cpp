// The operations of MarketplaceHTTPClient on users, the support desk and the statistics.
#include <nlohmann/json.hpp>

#include "core/unicode_text.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"
#include "marketplace/client/marketplace_support_records.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace Tessaria {

namespace {

using MarketplaceJSON::decodedReply;
using MarketplaceJSON::requireAccepted;

// Adapts a record type with a static fromJson to decodedReply, so that a reply of the wrong form
// ends as the client's own error, invalidResponse in the tests, and not as a bare decoding
// exception. Records read by a free function are passed to decodedReply directly.
template <class Record>
Record recordOf(const nlohmann::json& json) {
  return decodedReply(json, [](const nlohmann::json& j) { return Record::fromJson(j); });
}

// The identifier is escaped into one path segment, so its characters cannot change the address:
// "x/../admin" becomes users/x%2F%2E%2E%2Fadmin. Callers append suffixes such as "/action"
// afterwards, since a slash inside the argument would be escaped too.
std::string userPath(const std::string& userID) {
  return "users/" + MarketplaceHTTPClient::pathSegment(userID);
}

// Same escaping as in userPath; "s/1" becomes admin/support/s%2F1.
std::string supportPath(const std::string& requestID) {
  return "admin/support/" + MarketplaceHTTPClient::pathSegment(requestID);
}

// The support desk's status filters that name a queue rather than one state.
bool isSupportQueue(std::string_view status) {
  // The match is exact and case-sensitive. "new" is treated as a queue, while "waiting_user" is
  // not in the list and is sent as a plain status.
  for (const std::string_view queue :
       {"active", "new", "in_progress", "reviewing", "done", "rejected", "all"}) {
    if (status == queue) return true;
  }
  return false;
}

}  // namespace

// The result is the state the server reports, not the one asked for: a DELETE answered with
// "blocked": true returns true. Callers should show the returned value.
bool MarketplaceHTTPClient::setPersonalBlock(bool blocked, const std::string& userID,
                                             const std::optional<std::string>& token,
                                             std::stop_token stop) const {
  const nlohmann::json reply = fetchJSON(userPath(userID) + "/personal-block",
                                         blocked ? "PUT" : "DELETE", {}, token, stop);
  return decodedReply(reply, [](const nlohmann::json& json) {
    return MarketplaceJSON::requireBool(json, "blocked");
  });
}

BlockedPublisherPage MarketplaceHTTPClient::blockedPublishers(
    const std::optional<std::string>& cursor, const std::optional<std::string>& token,
    std::stop_token stop) const {
  QueryItems query;
  // This list takes its cursor as "after"; the other paged operations here call it "cursor".
  if (cursor) query.emplace_back("after", *cursor);
  return recordOf<BlockedPublisherPage>(
      fetchJSON("users/me/publisher-blocks", "GET", query, token, stop));
}

MarketplaceUserProfile MarketplaceHTTPClient::userProfile(const std::string& userID,
                                                          const std::optional<std::string>& token,
                                                          std::stop_token stop) const {
  return decodedReply(fetchJSON(userPath(userID), "GET", {}, token, stop), userProfileFromJson);
}

MarketplaceHTTPClient::UserSearchPage MarketplaceHTTPClient::searchUsers(
    const std::string& query, const std::optional<std::string>& cursor, std::int64_t limit,
    const std::optional<std::string>& token, std::stop_token stop) const {
  // The limit is passed on as given, without clamping, so -1 goes out as limit=-1.
  QueryItems items = {{"limit", std::to_string(limit)}};
  if (cursor) items.emplace_back("cursor", *cursor);
  // Blank input must not become an empty search term: " \n " drops q altogether, and "  ada " is
  // sent as ada.
  const std::string trimmed = trimWhitespaceAndNewlines(query);
  if (!trimmed.empty()) items.emplace_back("q", trimmed);
  return decodedReply(fetchJSON("admin/users", "GET", items, token, stop), userSearchPageFromJson);
}

MarketplaceUserProfile MarketplaceHTTPClient::updateUserRole(
    const std::string& userID, AppUserRole role, const std::optional<std::string>& token,
    std::stop_token stop) const {
  // Fields left as nullopt do not appear in the PATCH body, so changing the role sends {"role":
  // "admin"} and says nothing about suspension or note.
  const UpdateUserAdminRequestBody body{role, std::nullopt, std::nullopt};
  return decodedReply(sendJSON(userPath(userID), "PATCH", {}, token, body.toJson(), stop),
                      userProfileFromJson);
}

MarketplaceUserProfile MarketplaceHTTPClient::updateUserAdmin(
    const std::string& userID, bool uploadSuspended, const std::optional<std::string>& note,
    const std::optional<std::string>& token, std::stop_token stop) const {
  // The suspension is sent even when false, because false is what lifts it. The role stays out of
  // the body, and so does the note unless one is given.
  const UpdateUserAdminRequestBody body{std::nullopt, uploadSuspended, note};
  return decodedReply(sendJSON(userPath(userID), "PATCH", {}, token, body.toJson(), stop),
                      userProfileFromJson);
}

MarketplaceHTTPClient::UserAdminActionResponse MarketplaceHTTPClient::userAdminAction(
    const std::string& userID, const UserAdminActionRequestBody& body,
    const std::optional<std::string>& token, std::stop_token stop) const {
  auto reply = recordOf<UserAdminActionResponse>(
      sendJSON(userPath(userID) + "/action", "POST", {}, token, body.toJson(), stop));
  // A 2xx status is not enough: a reply whose ok is false throws serverError here and never
  // reaches the caller.
  requireAccepted(reply.ok);
  return reply;
}

MarketplaceAdminStatistics MarketplaceHTTPClient::adminStatistics(
    const std::optional<std::string>& token, std::stop_token stop) const {
  // Kept in a variable because it is read twice, first for "ok" and then for the figures. The flag
  // is optional, so statistics without it pass; with false the call fails even if the figures are
  // complete.
  const nlohmann::json reply = fetchJSON("admin/statistics", "GET", {}, token, stop);
  // A server that says it did not compute the figures has none to show, whatever else it sent.
  requireAccepted(decodedReply(reply, [](const nlohmann::json& json) {
    return MarketplaceJSON::optionalBool(json, "ok");
  }));
  return decodedReply(reply, adminStatisticsFromJson);
}

MarketplaceSupportSenderPage MarketplaceHTTPClient::supportSenders(
    const std::string& query, const std::optional<std::string>& cursor,
    const std::optional<std::string>& token, std::stop_token stop) const {
  // The query is sent even when empty and is not trimmed, unlike in searchUsers. The page size is
  // fixed at 50, so longer lists need the cursor.
  QueryItems items = {{"q", query}, {"limit", "50"}};
  if (cursor) items.emplace_back("cursor", *cursor);
  return recordOf<MarketplaceSupportSenderPage>(
      fetchJSON("admin/support-senders", "GET", items, token, stop));
}

void MarketplaceHTTPClient::setSupportSenderBlocked(const std::string& email, bool blocked,
                                                    const std::string& reason,
                                                    const std::optional<std::string>& requestID,
                                                    const std::optional<std::string>& token,
                                                    std::stop_token stop) const {
  const nlohmann::json reply = sendJSON("admin/support-senders", "POST", {}, token,
                                        supportSenderBody(email, blocked, reason, requestID), stop);
  // Here "ok" is required. A reply without it is invalidResponse, and one with false is
  // serverError, so silence from the server is not taken as success.
  requireAccepted(decodedReply(reply, [](const nlohmann::json& json) {
    return MarketplaceJSON::requireBool(json, "ok");
  }));
}

MarketplaceSupportRequestPage MarketplaceHTTPClient::supportRequests(
    const std::string& query, const std::string& status, const std::optional<std::string>& cursor,
    std::int64_t limit, const std::optional<std::string>& token, std::stop_token stop) const {
  QueryItems items = {{"q", query}, {"limit", std::to_string(limit)}};
  // One argument serves two parameters: "all" goes out as queue=all, "waiting_user" as
  // status=waiting_user. A new queue name must be added to isSupportQueue, or it would be sent as
  // a status.
  items.emplace_back(isSupportQueue(status) ? "queue" : "status", status);
  if (cursor) items.emplace_back("cursor", *cursor);
  return decodedReply(fetchJSON("admin/support", "GET", items, token, stop),
                      supportRequestPageFromJson);
}

MarketplaceSupportRequest MarketplaceHTTPClient::supportRequest(
    const std::string& requestID, const std::optional<std::string>& token,
    std::stop_token stop) const {
  return decodedReply(fetchJSON(supportPath(requestID), "GET", {}, token, stop),
                      supportRequestFromJson);
}

MarketplaceHTTPClient::SupportRequestResponse MarketplaceHTTPClient::supportReply(
    const std::string& requestID, const std::string& subject, const std::string& message,
    const std::optional<std::string>& token, std::stop_token stop) const {
  // The answer also carries the fixed status waiting_user. A refusal may come as {"ok": false}
  // without the request and still has to decode, so that the check below can report it as
  // serverError and not as an unreadable reply.
  auto reply = recordOf<SupportRequestResponse>(
      sendJSON(supportPath(requestID) + "/reply", "POST", {}, token,
               supportReplyBody(subject, message, "waiting_user"), stop));
  requireAccepted(reply.ok);
  return reply;
}

MarketplaceHTTPClient::SupportRequestResponse MarketplaceHTTPClient::supportAction(
    const std::string& requestID, const SupportActionRequestBody& body,
    const std::optional<std::string>& token, std::stop_token stop) const {
  // The acceptance check is the same as for a reply; a response that holds only the request and no
  // "ok" passes it.
  auto reply = recordOf<SupportRequestResponse>(
      sendJSON(supportPath(requestID) + "/action", "POST", {}, token, body.toJson(), stop));
  requireAccepted(reply.ok);
  return reply;
}

}  // namespace Tessaria
