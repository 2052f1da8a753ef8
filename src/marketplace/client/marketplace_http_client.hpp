// The core of the client of the marketplace API: the request every marketplace call is built
// from, the check every reply passes, the generic JSON send, the date reader, and the client's
// error with its English and German messages. Requests go once: nothing is retried, no session
// is refreshed and nobody is signed out here. The client holds nothing that changes after it is
// made, so it may be used from any thread; its calls block while the request runs.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/api_configuration.hpp"
#include "account/session_user.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "platform/http.hpp"

namespace Tessaria {

class MarketplaceCoverLoader;
struct BlockedPublisherPage;
struct MarketplaceAdminStatistics;
struct MarketplaceModerationHistoryPage;
struct MarketplaceReportInboxItem;
struct MarketplaceReportPage;
struct MarketplaceRetentionChange;
struct MarketplaceSupportRequest;
struct MarketplaceSupportRequestPage;
struct MarketplaceSupportSenderPage;
struct MarketplaceUploadArtifact;
struct MarketplaceUploadDraft;
struct MarketplaceUserProfile;

class MarketplaceHTTPClient {
 public:
  class ClientError : public std::exception {
   public:
    enum class Kind {
      serverError,
      missingConfiguration,
      missingSession,
      invalidResponse,
      favoritesUnavailable,
      supportReplyAccepted,
      modelContentLocked,
      publisherBlocked,
      // A legal notice that is still open was to be closed otherwise than by its decision.
      noticeUndecided,
      // A legal notice already decided was to be decided again or moved before its reactivation.
      noticeDecided,
    };

    explicit ClientError(Kind kind, std::string message = {}, long status = 0,
                         std::optional<std::string> serverCode = std::nullopt)
        : kind_(kind), message_(std::move(message)), status_(status),
          serverCode_(std::move(serverCode)) {}
    // A serverError whose text is ours, not the server's: the localisation key `key`, worded in
    // the language of whoever shows it.
    static ClientError localized(std::string key, long status = 0) {
      ClientError error(Kind::serverError, {}, status);
      error.textKey_ = std::move(key);
      return error;
    }
    Kind kind() const noexcept { return kind_; }
    // The HTTP status of a refused reply; 0 when the error came from no reply.
    long httpStatus() const noexcept { return status_; }
    // The server's text of a serverError; empty for a localized one.
    const std::string& message() const noexcept { return message_; }
    // The key of a localized serverError; empty otherwise.
    const std::string& textKey() const noexcept { return textKey_; }
    // The machine code of a refused reply's body ("code"), when it had one: what callers
    // recognise a refusal by, never its text.
    const std::optional<std::string>& serverCode() const noexcept { return serverCode_; }
    // The end of the user's upload suspension that a refused upload ("upload_suspended") names.
    const std::optional<SessionTime>& uploadSuspendedUntil() const noexcept {
      return uploadSuspendedUntil_;
    }
    void setUploadSuspendedUntil(std::optional<SessionTime> until) {
      uploadSuspendedUntil_ = until;
    }
    const char* what() const noexcept override { return "marketplace request failed"; }
    // German for "de", English otherwise; a server's text unchanged.
    std::string description(std::string_view languageCode) const;
    bool operator==(const ClientError& other) const {
      return kind_ == other.kind_ && message_ == other.message_ && textKey_ == other.textKey_;
    }

   private:
    Kind kind_;
    std::string message_;
    std::string textKey_;
    long status_ = 0;
    std::optional<std::string> serverCode_;
    std::optional<SessionTime> uploadSuspendedUntil_;
  };

  // The server's code of an upload refused because the user's uploads are suspended.
  static constexpr std::string_view uploadSuspendedCode = "upload_suspended";

  // The body of a refused request.
  struct ServerErrorResponse {
    std::string error;
    std::optional<std::string> code;
    std::optional<std::string> action;
    // The end of an upload suspension, as the refusal of a suspended user's upload gives it.
    std::optional<std::string> uploadSuspendedUntil;
    // None when the body is not such a record (no "error" text).
    static std::optional<ServerErrorResponse> fromJSON(const nlohmann::json& json);
  };

  using QueryItems = std::vector<std::pair<std::string, std::string>>;

  // The wire records (marketplace_catalog_records.hpp).
  struct MarketplaceModelDTO;
  struct PageResponseDTO;
  struct TagsResponse;
  struct ReportResponse;
  struct DeleteResponse;
  struct UpdateRequestBody;
  struct ModerationRequestBody;
  struct ReportRequestBody;
  struct DeleteBody;
  struct UploadRequestBody;
  struct EvidencePolicy;
  // marketplace_user_records.hpp, marketplace_support_records.hpp.
  struct UserSearchPage;
  struct UserModelsPayload;
  struct UpdateUserAdminRequestBody;
  struct UserAdminActionRequestBody;
  struct UserAdminActionResponse;
  struct SupportRequestResponse;
  struct SupportActionRequestBody;

  // One page of models as the callers use it.
  struct ModelsPage {
    std::vector<MarketplaceModel> items;
    std::int64_t total = 0;
    // Normalised.
    std::vector<std::string> tags;
    // Shown when a search found nothing; empty in most pages.
    std::vector<MarketplaceModel> suggestions;

    bool operator==(const ModelsPage&) const = default;
  };

  // Replies are read up to this many bytes and this depth of nesting.
  static constexpr std::size_t maximumReplyBytes = 16u << 20;
  static constexpr int maximumReplyDepth = 64;

  MarketplaceHTTPClient(MarketplaceAPIConfiguration configuration,
                        std::shared_ptr<HTTPTransport> transport);

  const MarketplaceAPIConfiguration& configuration() const { return configuration_; }

  // The base address, "/", the path (one leading "/" dropped), the query when there is one; 60 s,
  // "Accept: application/json", the token in "X-Session-Token" when given. Throws
  // missingConfiguration without a usable base address and missingSession for an empty token.
  HTTPRequest makeRequest(std::string_view path, std::string_view method,
                          const QueryItems& query, const std::optional<std::string>& token) const;
  // Passes a 2xx reply; throws the ClientError of any other.
  static void validate(const HTTPResponse& response, bool isModelUpload);
  // ISO 8601 with or without fractional seconds; none for anything else.
  static std::optional<SessionTime> parseDate(const std::optional<std::string>& text);
  // Whether a request of this path and method is a model upload ("models" by POST, a mesh by PUT).
  static bool isModelUpload(std::string_view path, std::string_view method);

  // One identifier as one path segment: everything but letters, digits, "-", "_" and "~"
  // percent-encoded, so that "/" and dot segments in an identifier never change the path.
  static std::string pathSegment(std::string_view identifier);
  // The text of a failed reply's body as an error shows it: one short line of plain text, or
  // "HTTP " and the status for a body that is empty, no UTF-8 or a page of markup.
  static std::string shortErrorText(std::string_view body, long status);
  // Whether a request to `url` may carry the session token: only over HTTPS to the origin
  // (scheme, host and port) of the configured API base address. The one rule for the client's
  // requests and the cover loader's.
  static bool mayCarrySessionToken(const MarketplaceAPIConfiguration& configuration,
                                   std::string_view url);
  // The model a record describes; never fails (beside the records).
  static MarketplaceModel makeModel(const MarketplaceModelDTO& dto);

  // The catalogue. Each sends one request, checks the reply and maps its records; a reply that
  // does not decode is invalidResponse, a transport failure the transport's HTTPError.
  // The first page with the known tags ("bootstrap", query "limit"); no suggestions.
  ModelsPage bootstrap(std::int64_t limit, const std::optional<std::string>& token,
                       std::stop_token stop = {}) const;
  // A page of the listing ("models"). With favoritesOnly, a reply that does not show the filter
  // applied, or holds a model the viewer has not liked, is favoritesUnavailable. Suggestions
  // (at most three) only for an empty result of a query that is not blank.
  ModelsPage models(const std::string& query, const MarketplaceFilters& filters,
                    std::int64_t offset, std::int64_t limit,
                    const std::optional<std::string>& token, std::stop_token stop = {}) const;
  // The known tags, normalised; sent without a token.
  std::vector<std::string> tags(std::stop_token stop = {}) const;
  // The model's archive, as sent (at most maximumArchiveBytes).
  std::string downloadArchive(const std::string& modelID, const std::optional<std::string>& token,
                              std::stop_token stop = {}) const;
  // The model's preview-mesh packet, as sent (at most the packet limit of 8 MiB).
  std::string previewMesh(const std::string& modelID, const std::optional<std::string>& token,
                          bool review, std::stop_token stop = {}) const;
  // The upload state of each of the user's models; one unknown state spoils the reply.
  std::map<std::string, SavedUploadStatus> uploadStatuses(
      const std::vector<std::string>& modelIDs, const std::optional<std::string>& token,
      std::stop_token stop = {}) const;
  // Reports a model. A 2xx reply whose "ok" is false is a serverError.
  ReportResponse report(const std::string& modelID, MarketplaceReportReason reason,
                        const std::string& notes, const std::optional<std::string>& token,
                        std::stop_token stop = {}) const;

  // Publishes a draft under the submission `uploadID`: the body in one POST "models", then each
  // package the server does not hold yet; a 200 to the POST is a submission the server holds
  // already, handed to `onResume` first. Fails with the publication-pending text unless the
  // last reply says published or under review with every package received. The final model's
  // cover comes from the bytes in hand when its address did not change, else from `covers`.
  MarketplaceModel upload(const MarketplaceUploadDraft& draft, const std::string& uploadID,
                          const std::string& token,
                          const std::function<void(const MarketplaceModel&)>& onResume,
                          MarketplaceCoverLoader& covers, std::stop_token stop = {}) const;
  // PUT models/{id}/artifacts/{kind} with the package as the body; 1 byte to 32 MiB, else
  // MarketplaceUploadLimits::Violation artifact before anything is sent.
  MarketplaceModelDTO uploadArtifact(const MarketplaceUploadArtifact& artifact,
                                     const std::string& modelID, const std::string& token,
                                     std::stop_token stop = {}) const;

  // --- Administration (marketplace_admin_endpoints.cpp).
  // A page of the moderation log: "limit", then "modelID", "reportID" and "cursor" when given,
  // then "q" (trimmed) when not blank.
  MarketplaceModerationHistoryPage moderationHistory(
      const std::string& query, const std::optional<std::string>& modelID,
      const std::optional<std::string>& reportID, const std::optional<std::string>& cursor,
      std::int64_t limit, const std::optional<std::string>& token, std::stop_token stop = {}) const;
  // A page of the report inbox with these query items, in this order.
  MarketplaceReportPage reportPage(const QueryItems& query, const std::optional<std::string>& token,
                                   std::stop_token stop = {}) const;
  // One report by id; a reply without it is an unreadable reply.
  MarketplaceReportInboxItem reportInbox(const std::string& reportID,
                                         const std::optional<std::string>& token,
                                         std::stop_token stop = {}) const;
  // Closes a report whose model is gone; a reply whose "ok" is false is a serverError.
  void closeMissingReport(const std::string& reportID, const std::optional<std::string>& token,
                          std::stop_token stop = {}) const;
  // The retention of a decision, changed first when a change is given.
  EvidencePolicy updateRetention(const std::string& decisionID,
                                 const std::optional<MarketplaceRetentionChange>& change,
                                 const std::optional<std::string>& token,
                                 std::stop_token stop = {}) const;

  // --- Users, the support desk and the statistics (marketplace_user_endpoints.cpp). Every
  // identifier goes into its path as one segment; a reply whose "ok" is false is a serverError.
  // PUT (block) or DELETE (unblock) the viewer's block of a publisher; the server's state.
  bool setPersonalBlock(bool blocked, const std::string& userID,
                        const std::optional<std::string>& token, std::stop_token stop = {}) const;
  // The viewer's blocked publishers, "after" the cursor when given.
  BlockedPublisherPage blockedPublishers(const std::optional<std::string>& cursor,
                                         const std::optional<std::string>& token,
                                         std::stop_token stop = {}) const;
  MarketplaceUserProfile userProfile(const std::string& userID,
                                     const std::optional<std::string>& token,
                                     std::stop_token stop = {}) const;
  // The publisher's profile and a page of their models ("offset", "limit"), asked for at once;
  // the page's failure cancels the profile's request.
  UserModelsPayload userModels(const std::string& userID, std::int64_t offset, std::int64_t limit,
                               const std::optional<std::string>& token,
                               std::stop_token stop = {}) const;
  // "limit", "cursor" when given, "q" (trimmed) when not blank.
  UserSearchPage searchUsers(const std::string& query, const std::optional<std::string>& cursor,
                             std::int64_t limit, const std::optional<std::string>& token,
                             std::stop_token stop = {}) const;
  // PATCH users/{id} with the role.
  MarketplaceUserProfile updateUserRole(const std::string& userID, AppUserRole role,
                                        const std::optional<std::string>& token,
                                        std::stop_token stop = {}) const;
  // PATCH users/{id} with the upload suspension and the note when given; never a role.
  MarketplaceUserProfile updateUserAdmin(const std::string& userID, bool uploadSuspended,
                                         const std::optional<std::string>& note,
                                         const std::optional<std::string>& token,
                                         std::stop_token stop = {}) const;
  // POST users/{id}/action: an intervention on the account.
  UserAdminActionResponse userAdminAction(const std::string& userID,
                                          const UserAdminActionRequestBody& body,
                                          const std::optional<std::string>& token,
                                          std::stop_token stop = {}) const;
  MarketplaceAdminStatistics adminStatistics(const std::optional<std::string>& token,
                                             std::stop_token stop = {}) const;
  // "q" as given (also empty), "limit" "50", "cursor" when given.
  MarketplaceSupportSenderPage supportSenders(const std::string& query,
                                              const std::optional<std::string>& cursor,
                                              const std::optional<std::string>& token,
                                              std::stop_token stop = {}) const;
  // Blocks or unblocks a sender address, for a support request when given.
  void setSupportSenderBlocked(const std::string& email, bool blocked, const std::string& reason,
                               const std::optional<std::string>& requestID,
                               const std::optional<std::string>& token,
                               std::stop_token stop = {}) const;
  // "q" as given, "limit", the status under "queue" (a queue's name) or "status", then "cursor".
  MarketplaceSupportRequestPage supportRequests(const std::string& query,
                                                const std::string& status,
                                                const std::optional<std::string>& cursor,
                                                std::int64_t limit,
                                                const std::optional<std::string>& token,
                                                std::stop_token stop = {}) const;
  MarketplaceSupportRequest supportRequest(const std::string& requestID,
                                           const std::optional<std::string>& token,
                                           std::stop_token stop = {}) const;
  // Answers the requester; the case then waits for them ("waiting_user").
  SupportRequestResponse supportReply(const std::string& requestID, const std::string& subject,
                                      const std::string& message,
                                      const std::optional<std::string>& token,
                                      std::stop_token stop = {}) const;
  // A case action, also the steps of a withdrawal.
  SupportRequestResponse supportAction(const std::string& requestID,
                                       const SupportActionRequestBody& body,
                                       const std::optional<std::string>& token,
                                       std::stop_token stop = {}) const;

  // The error of a 2xx reply whose "ok" is false ("market.client.notAccepted").
  static ClientError notAccepted();

  // The largest archive a download reads.
  static constexpr std::size_t maximumArchiveBytes = 32u << 20;

  // Sends `body` as JSON and returns the reply's JSON. A model upload over 16 MiB throws
  // MarketplaceUploadLimits::Violation request before anything is sent; a transport failure is
  // the transport's HTTPError; a 2xx body that is no JSON is invalidResponse.
  nlohmann::json sendJSON(std::string_view path, std::string_view method, const QueryItems& query,
                          const std::optional<std::string>& token, const nlohmann::json& body,
                          std::stop_token stop = {}) const;
  // A request without a body, checked and its reply's JSON returned, as sendJSON.
  nlohmann::json fetchJSON(std::string_view path, std::string_view method,
                           const QueryItems& query, const std::optional<std::string>& token,
                           std::stop_token stop = {}) const;

 private:
  nlohmann::json sendAndDecode(const HTTPRequest& request, bool isModelUpload,
                               std::stop_token stop) const;
  std::string fetchBytes(std::string_view path, const QueryItems& query,
                         const std::optional<std::string>& token, std::size_t maximumBytes,
                         std::stop_token stop) const;

  MarketplaceAPIConfiguration configuration_;
  std::shared_ptr<HTTPTransport> transport_;
};

}  // namespace Tessaria
