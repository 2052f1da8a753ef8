// The catalogue's operations of MarketplaceHTTPClient: the first page, the listing, the tags,
// archives and preview meshes, the upload states and reports.
#include <nlohmann/json.hpp>
#include <optional>

#include "core/task_runner.hpp"
#include "core/unicode_text.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;

// Decodes a checked reply's record; a record that does not decode is an unreadable reply.
template <class Record>
Record decodeReply(const nlohmann::json& json) {
  // The records' own reads throw Error and the JSON library throws its own exceptions; both become
  // invalidResponse. Anything else, such as running out of memory, passes through unchanged.
  try {
    return Record::fromJson(json);
  } catch (const Error&) {
    throw ClientError(ClientError::Kind::invalidResponse);
  } catch (const nlohmann::json::exception&) {
    throw ClientError(ClientError::Kind::invalidResponse);
  }
}

std::vector<MarketplaceModel> mapped(const std::vector<MarketplaceHTTPClient::MarketplaceModelDTO>& items) {
  std::vector<MarketplaceModel> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(MarketplaceHTTPClient::makeModel(item));
  return out;
}

// Missing tags count as none. Suggestions are left empty here, because only models() decides
// whether a page may show them.
MarketplaceHTTPClient::ModelsPage pageOf(const MarketplaceHTTPClient::PageResponseDTO& page) {
  MarketplaceHTTPClient::ModelsPage result;
  result.items = mapped(page.items);
  result.total = page.total;
  result.tags = normalizeMarketplaceTags(page.tags.value_or(std::vector<std::string>{}));
  return result;
}

}  // namespace

// The text is named by a localisation key and does not come from the server's reply.
MarketplaceHTTPClient::ClientError MarketplaceHTTPClient::notAccepted() {
  return ClientError::localized("market.client.notAccepted");
}

// Suggestions in the reply are dropped, since pageOf does not copy them.
MarketplaceHTTPClient::ModelsPage MarketplaceHTTPClient::bootstrap(
    std::int64_t limit, const std::optional<std::string>& token, std::stop_token stop) const {
  const nlohmann::json reply =
      fetchJSON("bootstrap", "GET", {{"limit", std::to_string(limit)}}, token, stop);
  return pageOf(decodeReply<PageResponseDTO>(reply));
}

// Filters at their neutral setting are left out of the query. The reply is then checked against
// the favourites filter before anything is converted, so a page that breaks the filter never
// reaches the caller.
MarketplaceHTTPClient::ModelsPage MarketplaceHTTPClient::models(
    const std::string& query, const MarketplaceFilters& filters, std::int64_t offset,
    std::int64_t limit, const std::optional<std::string>& token, std::stop_token stop) const {
  QueryItems items = {{"offset", std::to_string(offset)},
                      {"limit", std::to_string(limit)},
                      {"sort", std::string(rawValue(filters.sort))}};
  // The text is sent untrimmed: three spaces still go out as a "q" of three spaces. Only the
  // decision about suggestions below trims it.
  if (!query.empty()) items.emplace_back("q", query);
  if (const auto kind = inputKindOf(filters.fileType)) {
    items.emplace_back("inputKind", std::string(rawValue(*kind)));
  }
  if (const auto source = sourceOf(filters.sourceKind)) {
    items.emplace_back("sourceKind", std::string(rawValue(*source)));
  }
  // The limit itself means no limit, so a count equal to or above it sends no "blockMax"; one
  // block less is sent as it stands.
  if (filters.maxBlockCount < MarketplaceFilters::unlimitedBlockCount) {
    items.emplace_back("blockMax", std::to_string(filters.maxBlockCount));
  }
  if (filters.moderation != MarketplaceModerationStatus::listed) {
    items.emplace_back("moderation", std::string(rawValue(filters.moderation)));
  }
  if (filters.favoritesOnly) items.emplace_back("favorites", "1");

  const PageResponseDTO page = decodeReply<PageResponseDTO>(fetchJSON("models", "GET", items, token, stop));
  // A model without the flag counts as not liked, and an empty list passes.
  const auto allLiked = [](const std::vector<MarketplaceModelDTO>& models) {
    for (const MarketplaceModelDTO& model : models) {
      if (!model.viewerHasLiked.value_or(false)) return false;
    }
    return true;
  };
  // A missing echo of the filter differs from true and is refused too. Otherwise a server that
  // does not know the filter would have its general listing shown as the viewer's favourites.
  if (filters.favoritesOnly && (page.favoritesOnly != true || !allLiked(page.items))) {
    throw ClientError(ClientError::Kind::favoritesUnavailable);
  }
  std::vector<MarketplaceModelDTO> suggestions;
  // Suggestions stand in for a real search that found nothing. A total above zero with no items
  // means the hits lie outside this page, so none are taken.
  if (page.total == 0 && page.items.empty() && !trimWhitespaceAndNewlines(query).empty() &&
      page.suggestions) {
    // Of five suggestions the first three are kept, of two both; the minimum keeps the end
    // iterator inside the list.
    const std::size_t taken = std::min<std::size_t>(3, page.suggestions->size());
    suggestions.assign(page.suggestions->begin(),
                       page.suggestions->begin() + static_cast<std::ptrdiff_t>(taken));
  }
  // Only the suggestions taken are checked, so an unliked fourth one does not refuse the page.
  if (filters.favoritesOnly && !allLiked(suggestions)) {
    throw ClientError(ClientError::Kind::favoritesUnavailable);
  }
  ModelsPage result = pageOf(page);
  result.suggestions = mapped(suggestions);
  return result;
}

MarketplaceHTTPClient::UserModelsPayload MarketplaceHTTPClient::userModels(
    const std::string& userID, std::int64_t offset, std::int64_t limit,
    const std::optional<std::string>& token, std::stop_token stop) const {
  // The profile is asked for beside the page, on the pool the caller runs on (one after the
  // other elsewhere, or when the pool is busy); it stops with the caller or when the page fails.
  std::stop_source profileStop;
  // Declared after profileStop and so destroyed before it, which keeps the captured reference
  // valid. If the caller has already stopped, the callback runs at once, here.
  const std::stop_callback forward(stop, [&profileStop] { profileStop.request_stop(); });
  std::optional<MarketplaceUserProfile> profile;
  ModelsPage page;
  std::exception_ptr pageFailure;
  std::exception_ptr profileFailure;
  // Index 0 loads the page and index 1 the profile. Both catch their own exceptions and write only
  // their own variables, so they can run at the same time without a lock and no exception leaves
  // through the pool.
  const auto request = [&](std::size_t index) {
    if (index == 0) {
      try {
        page = pageOf(decodeReply<PageResponseDTO>(
            fetchJSON("users/" + pathSegment(userID) + "/models", "GET",
                      {{"offset", std::to_string(offset)}, {"limit", std::to_string(limit)}}, token,
                      stop)));
      } catch (...) {
        pageFailure = std::current_exception();
        // Without the page the profile is of no use. The reverse is not done: a failed profile
        // lets the page request run to its end.
        profileStop.request_stop();
      }
      return;
    }
    try {
      profile = userProfile(userID, token, profileStop.get_token());
    } catch (...) {
      profileFailure = std::current_exception();
    }
  };
  // The variables captured by reference are read right after this, so both calls must have
  // finished by then. In the sequential branch a failed page still leads to request(1), but with
  // its stop token already set.
  if (TaskRunner* pool = TaskRunner::callingPool()) {
    pool->parallelFor(2, 2, request);
  } else {
    request(0);
    request(1);
  }
  // The page's failure goes first, because the profile's may be no more than the result of the
  // stop it caused.
  if (pageFailure) std::rethrow_exception(pageFailure);
  if (profileFailure) std::rethrow_exception(profileFailure);
  // With no profileFailure the assignment in request(1) has completed, so the optional holds a
  // value.
  return UserModelsPayload{std::move(*profile), std::move(page)};
}

// Asked for without a session token, so the request does not depend on who is signed in.
std::vector<std::string> MarketplaceHTTPClient::tags(std::stop_token stop) const {
  return normalizeMarketplaceTags(
      decodeReply<TagsResponse>(fetchJSON("tags", "GET", {}, std::nullopt, stop)).tags);
}

std::string MarketplaceHTTPClient::downloadArchive(const std::string& modelID,
                                                   const std::optional<std::string>& token,
                                                   std::stop_token stop) const {
  return fetchBytes("models/" + pathSegment(modelID) + "/archive", {}, token, maximumArchiveBytes,
                    stop);
}

std::string MarketplaceHTTPClient::previewMesh(const std::string& modelID,
                                               const std::optional<std::string>& token,
                                               bool review, std::stop_token stop) const {
  QueryItems query;
  if (review) query.emplace_back("review", "1");
  return fetchBytes("models/" + pathSegment(modelID) + "/mesh", query, token,
                    MarketplaceUploadLimits::maximumPacketBytes, stop);
}

// The ids go out as a repeated parameter, "id=a&id=b"; an empty list still sends the request,
// without a query. The answer is all or nothing: one unreadable state refuses the whole map.
std::map<std::string, SavedUploadStatus> MarketplaceHTTPClient::uploadStatuses(
    const std::vector<std::string>& modelIDs, const std::optional<std::string>& token,
    std::stop_token stop) const {
  QueryItems query;
  query.reserve(modelIDs.size());
  for (const std::string& id : modelIDs) query.emplace_back("id", id);
  const nlohmann::json reply = fetchJSON("me/upload-statuses", "GET", query, token, stop);
  // items() also walks arrays, with the index as key, so without this check ["published"] would be
  // read as the state of a model "0".
  if (!reply.is_object()) throw ClientError(ClientError::Kind::invalidResponse);
  std::map<std::string, SavedUploadStatus> statuses;
  for (const auto& [id, value] : reply.items()) {
    // The type is tested first because get<std::string>() throws a JSON exception on a number,
    // which nothing here would turn into a ClientError.
    const std::optional<SavedUploadStatus> status =
        value.is_string() ? uploadStatusFromRaw(value.get<std::string>()) : std::nullopt;
    if (!status) throw ClientError(ClientError::Kind::invalidResponse);
    statuses.emplace(id, *status);
  }
  return statuses;
}

MarketplaceHTTPClient::ReportResponse MarketplaceHTTPClient::report(
    const std::string& modelID, MarketplaceReportReason reason, const std::string& notes,
    const std::optional<std::string>& token, std::stop_token stop) const {
  const nlohmann::json reply = sendJSON("models/" + pathSegment(modelID) + "/report", "POST", {},
                                        token, ReportRequestBody{reason, notes}.toJson(), stop);
  // A reply lacking "ok" already fails here as unreadable; the check below handles one that says
  // false.
  ReportResponse response = decodeReply<ReportResponse>(reply);
  // A reply that says the report was not taken is no success, whatever its status.
  if (!response.ok) throw notAccepted();
  return response;
}

std::string MarketplaceHTTPClient::fetchBytes(std::string_view path, const QueryItems& query,
                                              const std::optional<std::string>& token,
                                              std::size_t maximumBytes,
                                              std::stop_token stop) const {
  // The size limit must be on the request before it is sent, so that it is there for the transport
  // while the body is read.
  HTTPRequest request = makeRequest(path, "GET", query, token);
  request.maxResponseBytes = maximumBytes;
  HTTPResponse response = transport_->send(request, stop);
  // The status is checked before the body is handed out, so the JSON text of an error reply is not
  // taken for an archive or a mesh.
  validate(response, false);
  // A member of a local variable is not moved implicitly on return; without std::move the whole
  // body would be copied.
  return std::move(response.body);
}

}  // namespace Tessaria
