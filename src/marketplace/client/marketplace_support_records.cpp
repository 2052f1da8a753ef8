/*
 * Maps the support desk's JSON to records and builds the JSON bodies the desk sends. A request is
 * read field by field, with its snapshot, messages, events and attachments going through their own
 * mappings; a page applies the request mapping to its items. Required and optional fields use
 * different readers, and the defaults for absent values are chosen here. Event details of any
 * shape are flattened to text on the way in, so the records hold no JSON.
 */
#include "marketplace/client/marketplace_support_records.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/unicode_text.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"

namespace Tessaria {

namespace {

using namespace MarketplaceJSON;
using Client = MarketplaceHTTPClient;

std::optional<SessionTime> optionalDate(const nlohmann::json& json, std::string_view key) {
  return Client::parseDate(optionalString(json, key));
}

// A required date; the current time when it does not read.
SessionTime requiredDate(const nlohmann::json& json, std::string_view key) {
  // Each fallback takes its own clock reading, so two unreadable dates in one record need not be
  // equal, and reading the same record twice can give unequal results.
  return Client::parseDate(requireString(json, key)).value_or(SessionClock::now());
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

MarketplaceSupportMessage messageFromJson(const nlohmann::json& json) {
  // Filled by position, so the order must follow the struct's fields. Swapping two neighbours of
  // the same type, such as the ID and the direction, would still compile.
  return {requireString(json, "id"),           requireString(json, "direction"),
          optionalString(json, "senderUserID"), optionalString(json, "senderEmail"),
          requireString(json, "body"),         requiredDate(json, "createdAt")};
}

MarketplaceSupportEvent eventFromJson(const nlohmann::json& json) {
  MarketplaceSupportEvent event;
  event.id = requireString(json, "id");
  event.actorUserID = optionalString(json, "actorUserID");
  event.action = requireString(json, "action");
  event.createdAt = requiredDate(json, "createdAt");
  if (const nlohmann::json* details = optionalMember(json, "details")) {
    // An array would also iterate, with "0", "1" and so on as keys, so anything but an object is
    // refused first.
    if (!details->is_object()) throw JSONDecodingError("details");
    for (const auto& [key, value] : details->items()) {
      // Details {"count": 2, "flags": [true, null]} become "2" under "count" and "true, -" under
      // "flags".
      event.details.emplace(key, supportEventDetailText(value));
    }
  }
  return event;
}

MarketplaceSupportAttachment attachmentFromJson(const nlohmann::json& json) {
  MarketplaceSupportAttachment attachment;
  attachment.id = requireString(json, "id");
  attachment.messageID = optionalString(json, "messageID");
  // Unlike a message, an attachment may come without a direction.
  attachment.direction = optionalString(json, "direction").value_or("member");
  attachment.filename = requireString(json, "filename");
  attachment.contentType = requireString(json, "contentType");
  attachment.byteSize = requireInt64(json, "byteSize");
  attachment.downloadURL = optionalString(json, "downloadURL");
  attachment.createdAt = requiredDate(json, "createdAt");
  return attachment;
}

// The element type cannot be deduced from the arguments, so callers name it.
template <class Element, class Read>
std::vector<Element> optionalList(const nlohmann::json& json, std::string_view key, Read read) {
  const nlohmann::json* value = optionalMember(json, key);
  // An absent list reads as an empty one; the record does not keep the difference.
  if (!value) return {};
  return recordArray<Element>(*value, key, read);
}

}  // namespace

// Calls itself for the elements of arrays and objects, so nested values end up in one flat text
// without brackets.
std::string supportEventDetailText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "-";
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    // The JSON library stores parsed non-negative integers as unsigned. Reading them as signed
    // would turn values above the signed 64-bit maximum negative.
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      char buffer[64];
      // Without a precision argument to_chars writes the shortest text that reads back the same,
      // regardless of locale: 0.5 gives "0.5" where std::to_string would give "0.500000". That
      // text fits well within 64 characters, and only the part up to the returned end is used, as
      // no terminator is written.
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>()).ptr;
      return std::string(buffer, end);
    }
    case nlohmann::json::value_t::array: {
      std::vector<std::string> parts;
      // [1, [true, null]] gives "1, true, -"; an empty array gives an empty text.
      for (const nlohmann::json& element : value) parts.push_back(supportEventDetailText(element));
      return joined(parts);
    }
    case nlohmann::json::value_t::object: {
      // nlohmann keeps object keys sorted by their bytes.
      std::vector<std::string> parts;
      for (const auto& [key, element] : value.items()) {
        // {"b": 1, "a": [2, 3]} gives "a: 2, 3, b: 1".
        parts.push_back(key + ": " + supportEventDetailText(element));
      }
      return joined(parts);
    }
    // Reached by binary or discarded values, which parsed JSON text does not contain.
    default:
      throw JSONDecodingError("details");
  }
}

MarketplaceSupportAccountSnapshot supportAccountSnapshotFromJson(const nlohmann::json& json) {
  // No field is required: an empty object gives an empty email and name, the role "standard", and
  // neither user ID nor date. Filled by position, like the message.
  return {optionalString(json, "userID"), optionalString(json, "email").value_or(""),
          optionalString(json, "displayName").value_or(""),
          optionalString(json, "role").value_or("standard"), optionalDate(json, "createdAt")};
}

MarketplaceSupportRequest supportRequestFromJson(const nlohmann::json& json) {
  MarketplaceSupportRequest request;
  request.id = requireString(json, "id");
  request.userID = optionalString(json, "userID");
  request.requesterEmail = optionalString(json, "requesterEmail");
  request.requesterDisplayName = requireString(json, "requesterDisplayName");
  request.hasAccount = requireBool(json, "hasAccount");
  request.category = requireString(json, "category");
  request.origin = optionalString(json, "origin");
  request.withdrawalState = optionalString(json, "withdrawalState");
  request.withdrawalIssue = optionalString(json, "withdrawalIssue");
  // An absent flag counts as not verified.
  request.withdrawalVerified = optionalBool(json, "withdrawalVerified").value_or(false);
  request.noticeModelID = optionalString(json, "noticeModelID");
  request.subject = requireString(json, "subject");
  request.message = requireString(json, "message");
  // Status and priority are stored as received, without a check against the known values, so a new
  // server value does not make the request unreadable.
  request.status = requireString(json, "status");
  request.priority = requireString(json, "priority");
  // Without a snapshot the field stays unset, which differs from a snapshot whose fields are all
  // defaults.
  if (const nlohmann::json* snapshot = optionalMember(json, "accountSnapshot")) {
    request.accountSnapshot = supportAccountSnapshotFromJson(*snapshot);
  }
  request.assignedAdminUserID = optionalString(json, "assignedAdminUserID");
  request.lastAdminReplyAt = optionalDate(json, "lastAdminReplyAt");
  request.lastMemberReplyAt = optionalDate(json, "lastMemberReplyAt");
  request.resolvedAt = optionalDate(json, "resolvedAt");
  request.createdAt = requiredDate(json, "createdAt");
  request.updatedAt = requiredDate(json, "updatedAt");
  request.messages = optionalList<MarketplaceSupportMessage>(json, "messages", messageFromJson);
  request.events = optionalList<MarketplaceSupportEvent>(json, "events", eventFromJson);
  request.attachments =
      optionalList<MarketplaceSupportAttachment>(json, "attachments", attachmentFromJson);
  // Absent mail counters read as zero.
  request.moderationMailPending = optionalInt64(json, "moderationMailPending").value_or(0);
  request.moderationMailFailed = optionalInt64(json, "moderationMailFailed").value_or(0);
  return request;
}

MarketplaceSupportRequestPage supportRequestPageFromJson(const nlohmann::json& json) {
  return cursorPage<MarketplaceSupportRequestPage>(json, supportRequestFromJson);
}

MarketplaceSupportSender MarketplaceSupportSender::fromJson(const nlohmann::json& json) {
  // The two times stay text and are required, so the clock fallback of the other records does not
  // apply.
  return {requireString(json, "email"),  requireBool(json, "blocked"),
          requireString(json, "reason"), requireString(json, "source"),
          optionalString(json, "actorUserID"), requireString(json, "createdAt"),
          requireString(json, "updatedAt")};
}

MarketplaceSupportSenderPage MarketplaceSupportSenderPage::fromJson(const nlohmann::json& json) {
  // The list itself is required here, unlike the lists inside a support request.
  return {recordArray<MarketplaceSupportSender>(requireMember(json, "items"), "items"),
          optionalString(json, "nextCursor"), requireBool(json, "hasMore")};
}

bool MarketplaceInboxFilter::operator==(const MarketplaceInboxFilter& other) const {
  // Having a token and having none are different even when the token is empty. Comparing presence
  // first also makes it valid to dereference the other token on the next line.
  if (sessionToken.has_value() != other.sessionToken.has_value()) return false;
  if (sessionToken && !canonicallyEqual(*sessionToken, *other.sessionToken)) return false;
  // Under canonical equivalence an "é" typed as one code point equals an "e" followed by a
  // combining accent, so a list loaded for one form still applies to the other.
  return canonicallyEqual(query, other.query) && canonicallyEqual(status, other.status);
}

Client::SupportRequestResponse Client::SupportRequestResponse::fromJson(
    const nlohmann::json& json) {
  SupportRequestResponse reply;
  // Kept optional so that a missing flag can be told from false.
  reply.ok = optionalBool(json, "ok");
  if (const nlohmann::json* request = optionalMember(json, "request")) {
    reply.request = supportRequestFromJson(*request);
  }
  return reply;
}

nlohmann::json Client::SupportActionRequestBody::toJson() const {
  // The double braces matter: a list of key and value pairs makes an object, while a single pair
  // alone would make an array of two strings.
  nlohmann::json json = {{"action", action}};
  putOptional(json, "status", status);
  putOptional(json, "priority", priority);
  putOptional(json, "note", note);
  return json;
}

nlohmann::json supportReplyBody(const std::string& subject, const std::string& message,
                                const std::string& status) {
  // All three fields are sent, even when empty.
  return {{"subject", subject}, {"message", message}, {"status", status}};
}

nlohmann::json supportSenderBody(const std::string& email, bool blocked, const std::string& reason,
                                 const std::optional<std::string>& requestID) {
  // The flag is written for both decisions, so the same body blocks and unblocks an address.
  nlohmann::json json = {{"email", email}, {"blocked", blocked}, {"reason", reason}};
  putOptional(json, "requestID", requestID);
  return json;
}

}  // namespace Tessaria
