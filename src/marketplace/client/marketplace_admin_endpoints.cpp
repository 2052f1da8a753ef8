// The administrators' operations of MarketplaceHTTPClient: the moderation log, the report inbox
// and a decision's retention.
#include <nlohmann/json.hpp>

#include "core/unicode_text.hpp"
#include "marketplace/client/marketplace_json_reads.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;
using MarketplaceJSON::decodedReply;

// A reply whose "ok" is false is refused, whatever else it holds.
template <class Read>
auto acceptedReply(const nlohmann::json& json, Read read) {
  // Only an object can carry "ok"; an array or a scalar goes straight to `read`, which decides
  // whether it is readable.
  if (json.is_object()) {
    // The flag is checked before `read` runs, so a refusal is reported as one and not as a record
    // with fields missing.
    MarketplaceJSON::requireAccepted(
        decodedReply(json, [](const nlohmann::json& j) { return MarketplaceJSON::optionalBool(j, "ok"); }));
  }
  return decodedReply(json, read);
}

}  // namespace

// A filter without a value is left out of the query, while one holding an empty string is still
// added.
MarketplaceModerationHistoryPage MarketplaceHTTPClient::moderationHistory(
    const std::string& query, const std::optional<std::string>& modelID,
    const std::optional<std::string>& reportID, const std::optional<std::string>& cursor,
    std::int64_t limit, const std::optional<std::string>& token, std::stop_token stop) const {
  QueryItems items = {{"limit", std::to_string(limit)}};
  if (modelID) items.emplace_back("modelID", *modelID);
  if (reportID) items.emplace_back("reportID", *reportID);
  if (cursor) items.emplace_back("cursor", *cursor);
  // A search of nothing but white space adds no "q", and other searches are sent without their
  // outer white space.
  const std::string trimmed = trimWhitespaceAndNewlines(query);
  if (!trimmed.empty()) items.emplace_back("q", trimmed);
  return acceptedReply(fetchJSON("moderation-history", "GET", items, token, stop),
                       moderationHistoryPageFromJson);
}

// The caller's query is passed on unchanged, and the reply is decoded without the "ok" check of
// acceptedReply.
MarketplaceReportPage MarketplaceHTTPClient::reportPage(const QueryItems& query,
                                                        const std::optional<std::string>& token,
                                                        std::stop_token stop) const {
  return decodedReply(fetchJSON("admin/reports", "GET", query, token, stop), reportPageFromJson);
}

// Looks one report up through the listing: a page of one item, narrowed by the id and open to
// reports of any status.
MarketplaceReportInboxItem MarketplaceHTTPClient::reportInbox(
    const std::string& reportID, const std::optional<std::string>& token,
    std::stop_token stop) const {
  const MarketplaceReportPage page = reportPage(
      {{"q", ""}, {"limit", "1"}, {"status", "all"}, {"reportID", reportID}}, token, stop);
  // The id is compared again, so a server that ignores the filter and sends another report leads
  // to invalidResponse and not to the wrong report.
  for (const MarketplaceReportInboxItem& item : page.items) {
    if (item.id == reportID) return item;
  }
  throw ClientError(ClientError::Kind::invalidResponse);
}

void MarketplaceHTTPClient::closeMissingReport(const std::string& reportID,
                                               const std::optional<std::string>& token,
                                               std::stop_token stop) const {
  const nlohmann::json reply = fetchJSON(
      "admin/reports/" + pathSegment(reportID) + "/close-missing", "POST", {}, token, stop);
  // The flag is the whole answer here, with no record beside it, so it is read with requireBool
  // and not with optionalBool.
  MarketplaceJSON::requireAccepted(decodedReply(reply, [](const nlohmann::json& json) {
    return MarketplaceJSON::requireBool(json, "ok");
  }));
}

// Without a change this only reads the current policy with GET; with one it posts the change. Both
// replies are decoded as the same policy.
MarketplaceHTTPClient::EvidencePolicy MarketplaceHTTPClient::updateRetention(
    const std::string& decisionID, const std::optional<MarketplaceRetentionChange>& change,
    const std::optional<std::string>& token, std::stop_token stop) const {
  const std::string path = "admin/decisions/" + pathSegment(decisionID) + "/retention";
  const nlohmann::json reply = change ? sendJSON(path, "POST", {}, token, change->toJson(), stop)
                                      : fetchJSON(path, "GET", {}, token, stop);
  return acceptedReply(reply, EvidencePolicy::fromJson);
}

}  // namespace Tessaria
