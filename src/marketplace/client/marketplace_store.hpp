// The marketplace's window-wide store: the public listing page by page (the first page retried
// while a default listing comes back empty, then the first page with tags as a fallback), the
// tag vocabulary, and the error and success lines of the listing and of the model actions. It
// lives on the UI thread: requests run on threads of their own and their replies come back
// through the executor, where a generation counter drops every reply a newer request or a
// reset has made stale. A 401 for the signed-in user's token signs the user out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "account/off_ui_thread.hpp"
#include "account/session_store.hpp"
#include "core/change_notifier.hpp"
#include "marketplace/client/marketplace_cover_loader.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/client/marketplace_support_records.hpp"
#include "marketplace/client/marketplace_user_records.hpp"
#include "core/mesh_data.hpp"
#include "library/saved_model_record.hpp"
#include "marketplace/client/marketplace_upload_records.hpp"

namespace Tessaria {

class SavedModelLibrary;
class UserDefaults;

namespace Detail {

// Counts a request as in flight for as long as it lives (the continuation of the request holds it
// until it runs or is dropped).
class RequestInFlight {
 public:
  explicit RequestInFlight(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {
    ++*count_;
  }
  RequestInFlight(const RequestInFlight&) = delete;
  RequestInFlight& operator=(const RequestInFlight&) = delete;
  ~RequestInFlight() { --*count_; }

 private:
  std::shared_ptr<std::atomic<std::size_t>> count_;
};

}  // namespace Detail

class MarketplaceStore {
 public:
  struct Services {
    // None: the store has no client and every listing says the service is unavailable.
    std::optional<MarketplaceAPIConfiguration> configuration;
    std::shared_ptr<HTTPTransport> transport;
    // Runs a function on the UI thread, later.
    UIExecutor executor;
    // The pool the requests run on; required, and it outlives the store.
    TaskRunner* runner = nullptr;
    // The library the downloads and the status sync write into; none in tests of the listing.
    SavedModelLibrary* library = nullptr;
    // The account-wide artwork flags of downloaded records (see RecordWriter::Options); may be
    // none.
    const UserDefaults* defaults = nullptr;
    // Signed out when a marketplace request with its current token answers 401; may be none.
    UserSessionStore* session = nullptr;
    // The language of the messages (the window's choice); English when empty.
    std::function<std::string()> languageCode;
    std::vector<std::chrono::milliseconds> firstPageRetryDelays{
        std::chrono::milliseconds(250), std::chrono::milliseconds(700),
        std::chrono::milliseconds(1400)};
  };
  using Done = std::function<void()>;
  template <class T>
  using Completion = std::function<void(std::variant<T, std::exception_ptr>)>;

  static constexpr std::int64_t pageSize = 20;

  explicit MarketplaceStore(Services services);
  ~MarketplaceStore();
  MarketplaceStore(const MarketplaceStore&) = delete;
  MarketplaceStore& operator=(const MarketplaceStore&) = delete;

  const std::vector<MarketplaceModel>& models() const { return models_; }
  const std::vector<MarketplaceModel>& suggestedModels() const { return suggestedModels_; }
  const std::vector<std::string>& knownTags() const { return knownTags_; }
  bool isLoading() const { return isLoading_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  bool hasMorePages() const { return hasMorePages_; }
  bool didLoadOnce() const { return didLoadOnce_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  const std::optional<std::string>& successMessage() const { return successMessage_; }
  const std::string& currentQuery() const { return currentQuery_; }
  const MarketplaceFilters& currentFilters() const { return currentFilters_; }
  std::int64_t currentOffset() const { return currentOffset_; }
  std::uint64_t loadGeneration() const { return loadGeneration_; }
  // None without a configuration.
  const MarketplaceHTTPClient* client() const { return client_.get(); }
  MarketplaceCoverLoader* covers() { return covers_.get(); }
  // Notified after every change of the state above.
  ChangeNotifier& changes() { return changes_; }

  // Clears the success line while it still reads `shown` (a newer line keeps its own time).
  void clearSuccessMessage(const std::string& shown);
  // Drops the listing and every reply still in flight; query, filters, token and tags stay.
  void resetListing();
  // Forgets the search of the account that signed out: the query and filters are emptied and
  // the listing is reset, so that the next account starts from the plain listing.
  void forgetSearch();
  // A token other than the listing's resets the listing.
  void updateSessionToken(const std::optional<std::string>& token);
  // The listing of a search text (trimmed and folded) and filters; skipped without `force` when
  // nothing changed and a listing other than the empty default one is shown.
  void load(std::string query, MarketplaceFilters filters, std::optional<std::string> token,
            bool force, Done done = {});
  // The first page of the current listing again, with its retries and fallback.
  void reloadCurrentListing(bool force, std::optional<std::string> token, Done done = {});
  // The next page, when `itemID` is the last model shown.
  void loadNextPage(const std::optional<std::string>& itemID, std::optional<std::string> token,
                    Done done = {});
  // One page request: the first page (`reset`) or the next one.
  void loadPage(bool reset, bool force, std::optional<std::string> token, Done done = {});
  // The tag vocabulary, fetched once while it is empty; a failure leaves it empty.
  void loadTags(Done done = {});
  void mergeKnownTags(const std::vector<std::string>& tags);
  // The first model of that id in the listing, else among the suggestions.
  const MarketplaceModel* modelWithID(std::string_view id) const;

  // --- Actions on one model. Each fails with missingConfiguration without a client and then
  // sends nothing; on a failure the store's lists and messages stay as they were.

  // Takes a published model into the signed-in user's library (source marketplace, or shared):
  // its current record, archive and cover (a cover that fails to load is left out), saved only
  // while the library still belongs to that user (else CancellationError).
  void downloadModel(std::string modelID, SavedModelSource source, AppSessionUser user,
                     Completion<SavedModelRecord> done);
  // The model's preview mesh, decoded off the UI thread.
  void loadPreviewMesh(std::string modelID, std::optional<std::string> token, bool review,
                       Completion<MeshData> done);
  // Puts a fresher copy into the lists (the first entry of that id in each).
  void replaceModel(const MarketplaceModel& model);
  // The model's current record with the viewer's permissions (the moderator's view with
  // `review`), put into the lists; a reply that comes after the listing's session token changed
  // fails with CancellationError and changes nothing.
  void fetchModel(std::string modelID, std::optional<std::string> token, bool review,
                  Completion<MarketplaceModel> done);
  // Likes (POST) or unlikes (DELETE) the model; a listing of the same token follows, and under
  // the favourites filter an unliked model leaves it.
  void toggleLike(std::string modelID, bool like, std::string token,
                  Completion<MarketplaceModel> done);
  // Reports the model; the success line says whether the reporter was warned, and a model the
  // report quarantined leaves the lists.
  void report(std::string modelID, MarketplaceReportReason reason, std::string notes,
              std::string token, Completion<MarketplaceHTTPClient::ReportResponse> done);
  struct ModerationDecision {
    std::string action;
    std::optional<MarketplaceRemovalReason> reason;
    std::optional<std::string> note;
    std::optional<std::string> reportID;
    std::optional<std::vector<std::string>> reportIDs;
    bool independent = false;
  };
  // A moderator's decision; a model no longer public leaves the lists.
  void moderate(std::string modelID, ModerationDecision decision, std::string token,
                Completion<MarketplaceModel> done);
  // Blocks or unblocks a publisher for the user; a listing of the same token starts again.
  void setPublisherBlocked(bool blocked, std::string publisherID, std::string token,
                           Completion<bool> done);
  // Publishes a draft: sizes checked and the cover normalised first (nothing sent when they
  // fail), the tags normalised; the server's model is linked to `localRecord` (its cover put on
  // the record) only while the library still belongs to `ownerUserID`; then the listing's first
  // page again. `onResume` gets a submission the server held already.
  void upload(MarketplaceUploadDraft draft, std::string uploadID, std::optional<RecordID> localRecord,
              std::string ownerUserID, std::string token,
              std::function<void(const MarketplaceModel&)> onResume,
              Completion<MarketplaceModel> done);
  // The server holds the upload, but the saved record could not be linked to it (`linked`
  // false) or its cover could not be replaced (`linked` true); each step was tried
  // localStepAttempts times. The store's listing and tags already follow the published model.
  class PublishedButNotSaved : public std::exception {
   public:
    PublishedButNotSaved(MarketplaceModel model, bool linked, std::exception_ptr cause)
        : model_(std::move(model)), linked_(linked), cause_(std::move(cause)) {}
    const MarketplaceModel& model() const noexcept { return model_; }
    bool linked() const noexcept { return linked_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }
    const char* what() const noexcept override { return "published, not saved locally"; }

   private:
    MarketplaceModel model_;
    bool linked_;
    std::exception_ptr cause_;
  };
  static constexpr int localStepAttempts = 3;
  // The local steps after a publication again: the record linked to the model (its state from
  // the model's moderation state), then its cover replaced by the model's when it has one. Throws
  // PublishedButNotSaved; a library of another owner than `ownerUserID` is CancellationError.
  void saveUploadLocally(const MarketplaceModel& model, const RecordID& localRecord,
                         const std::string& ownerUserID);
  struct ModelChanges {
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> tags;
    // Any image; normalised to the 512-pixel cover.
    std::optional<std::string> cover;
    bool screeningPermitted = false;
    std::optional<std::int64_t> boostDurationHours;
  };
  // Changes a published model's texts, tags, cover or boost; the lists, the cover cache and the
  // linked library record follow.
  void update(MarketplaceModel model, ModelChanges changes, std::string token,
              Completion<MarketplaceModel> done);
  // One run of the upload-status sync for the signed-in user: the linked records made here
  // (all of them, or with `pendingOnly` those under review or without a state) asked for in
  // batches of uploadStatusBatch ids in ascending order, then applied in one step, only while
  // the library still belongs to the user (else CancellationError). Sets no message.
  void syncUploadStatuses(std::string ownerUserID, std::string token, bool pendingOnly,
                          Completion<bool> done);
  // The same run for one linked record alone, whatever its state (a listed model may have been
  // held for review since it was last asked about), as its saved detail opens. A record that
  // takes no part in the sync asks for nothing.
  void syncUploadStatus(std::string ownerUserID, std::string token, RecordID record,
                        Completion<bool> done);
  static constexpr std::size_t uploadStatusBatch = 80;
  // The reports filed against models ("q", "limit", "status", then "modelID" and "cursor" when
  // given); the lists and messages stay as they are.
  void modelReports(std::string query, std::string status, std::optional<std::string> cursor,
                    std::int64_t limit, std::string token, std::optional<std::string> modelID,
                    Completion<MarketplaceReportPage> done);
  // Deletes the user's published model with a note; it leaves the lists and the library's
  // record loses its link.
  void deleteModel(std::string modelID, std::string note, std::string token, Completion<bool> done);

  // --- The cover of a published model as image bytes, for screens that show it outside the
  // covers' own views (the editor's cover card): from the cover loader's cache or one load of it.
  void coverData(MarketplaceCoverRequest request, Completion<std::string> done);

  // --- Profiles, the administrators' users, statistics and support desk: the client's request
  // off the UI thread, its reply handed on there. Each fails with missingConfiguration without
  // a client; the store's lists and messages stay as they are; a 401 for the signed-in user's
  // token signs the user out.
  using Client = MarketplaceHTTPClient;
  void userProfile(std::string userID, std::optional<std::string> token,
                   Completion<MarketplaceUserProfile> done);
  void userModels(std::string userID, std::int64_t offset, std::int64_t limit,
                  std::optional<std::string> token, Completion<Client::UserModelsPayload> done);
  void blockedPublishers(std::optional<std::string> cursor, std::string token,
                         Completion<BlockedPublisherPage> done);
  void searchUsers(std::string query, std::optional<std::string> cursor, std::int64_t limit,
                   std::string token, Completion<Client::UserSearchPage> done);
  void updateUserRole(std::string userID, AppUserRole role, std::string token,
                      Completion<MarketplaceUserProfile> done);
  void updateUserAdmin(std::string userID, bool uploadSuspended, std::optional<std::string> note,
                       std::string token, Completion<MarketplaceUserProfile> done);
  void userAdminAction(std::string userID, Client::UserAdminActionRequestBody body,
                       std::string token, Completion<Client::UserAdminActionResponse> done);
  void adminStatistics(std::string token, Completion<MarketplaceAdminStatistics> done);
  void supportRequests(std::string query, std::string status, std::optional<std::string> cursor,
                       std::int64_t limit, std::string token,
                       Completion<MarketplaceSupportRequestPage> done);
  void supportRequest(std::string requestID, std::string token,
                      Completion<MarketplaceSupportRequest> done);
  void supportReply(std::string requestID, std::string subject, std::string message,
                    std::string token, Completion<Client::SupportRequestResponse> done);
  void supportAction(std::string requestID, Client::SupportActionRequestBody body,
                     std::string token, Completion<Client::SupportRequestResponse> done);
  void supportSenders(std::string query, std::optional<std::string> cursor, std::string token,
                      Completion<MarketplaceSupportSenderPage> done);
  void setSupportSenderBlocked(std::string email, bool blocked, std::string reason,
                               std::optional<std::string> requestID, std::string token,
                               Completion<bool> done);

  // One report by its id, as the report inbox lists it; the lists are not touched.
  void fetchReport(std::string reportID, std::string token, Completion<MarketplaceReportInboxItem> done);
  // Closes an open report whose model is gone ("target_missing"); the lists are not touched.
  void closeMissingReport(std::string reportID, std::string token, Completion<bool> done);

  // --- The moderation log and the retention of a decision, for administrators: the client's
  // request off the UI thread, as above.
  void moderationHistory(std::string query, std::optional<std::string> modelID,
                         std::optional<std::string> reportID, std::optional<std::string> cursor,
                         std::int64_t limit, std::string token,
                         Completion<MarketplaceModerationHistoryPage> done);
  // Reads the retention of a decision, or changes it first when a change is given.
  void updateRetention(std::string decisionID, std::optional<MarketplaceRetentionChange> change,
                       std::string token, Completion<Client::EvidencePolicy> done);

  // --- The administrators' upload review queue: one page of the models held in quarantine,
  // newest first ("offset", "limit", "sort", "q" when not blank, "moderation"); the decisions on
  // them go through moderate ("release", "remove").
  void uploadReviewPage(std::string query, std::int64_t offset, std::int64_t limit,
                        std::string token, Completion<Client::ModelsPage> done);

  // --- The requests sent whose replies have not come back to the UI thread yet (nor been
  // dropped): a test ends once none is left, so that no reply is still on its way.
  std::size_t requestsInFlight() const { return inFlight_->load(); }

 private:
  template <class T, class Work, class Apply>
  void runAction(Work work, Apply apply, Completion<T> done,
                 std::optional<std::string> token);
  // A request whose reply goes to `done` unchanged.
  template <class T, class Work>
  void runRequest(Work work, Completion<T> done, std::optional<std::string> token);
  void removeModel(const std::string& id, bool adjustOffset);
  // A blocking step of the store's on the runner, its reply handed to `next` on the UI thread
  // while the store lives; counted as a request in flight until then.
  template <class Work>
  void offUIThread(Work work, ReplyHandler<std::invoke_result_t<Work&>> next) {
    auto counted = std::make_shared<Detail::RequestInFlight>(inFlight_);
    runOffUIThread(*services_.runner, std::move(work), uiExecutor_, lifetime_.token(),
                   [counted = std::move(counted), next = std::move(next)](auto reply) mutable {
                     counted.reset();
                     next(std::move(reply));
                   });
  }
  // The library's owner generation once it has loaded `userID`'s index, while the store lives.
  void whenOwnerLoaded(const std::string& userID, ReplyHandler<std::uint64_t> next);
  // CancellationError once the library has changed owner since `generation` or the store ends.
  void checkStillOwner(std::uint64_t generation) const;

  struct Upload;
  void sendUpload(std::shared_ptr<Upload> upload);
  void uploadSent(std::shared_ptr<Upload> upload, Reply<MarketplaceModel> reply);
  void uploadFailed(const Upload& upload, const std::exception_ptr& failure);
  // The cover normalised to the 512-pixel JPEG; ClientError with the localised failure text.
  std::string normalizedCover(std::string_view imageData) const;
  struct StatusSync;
  void startStatusSync(std::string ownerUserID, std::shared_ptr<StatusSync> sync);
  void collectUploadStatuses(std::shared_ptr<StatusSync> sync, Reply<std::uint64_t> generation);
  void askNextStatusBatch(std::shared_ptr<StatusSync> sync);
  void statusSyncFailed(const StatusSync& sync, const std::exception_ptr& failure);
  struct Download;
  void fetchDownloadedModel(std::shared_ptr<Download> download, Reply<std::uint64_t> generation);
  void fetchDownloadArchive(std::shared_ptr<Download> download, Reply<MarketplaceModel> model);
  void fetchDownloadCover(std::shared_ptr<Download> download, Reply<std::string> archive);
  void saveDownload(std::shared_ptr<Download> download);
  void downloadFailed(const Download& download, const std::exception_ptr& failure);

  // The first page of a listing with its retries, then the fallback.
  struct FirstPageReload;
  bool retriesFirstPage(const FirstPageReload& reload) const;
  void firstPageLoaded(std::shared_ptr<FirstPageReload> reload);
  void retryFirstPage(std::shared_ptr<FirstPageReload> reload);
  void firstPageFallenBack(const FirstPageReload& reload);
  void pageReceived(bool reset, const std::optional<std::string>& token, std::uint64_t generation,
                    Reply<MarketplaceHTTPClient::ModelsPage> reply);
  void bootstrapFallback(std::optional<std::string> token, Done next);
  void bootstrapReceived(const std::optional<std::string>& token, std::uint64_t generation,
                         Reply<MarketplaceHTTPClient::ModelsPage> reply);
  void sleep(std::chrono::milliseconds delay, Done next);

  bool shouldRetryFirstPage(const std::string& query, const MarketplaceFilters& filters,
                            const std::optional<std::string>& token) const;
  bool isDefaultListing() const;
  void finishPageLoad(std::uint64_t generation, bool reset);
  // A failed request's 401 for the signed-in user's token signs the user out.
  void noteFailure(const std::exception_ptr& failure, const std::optional<std::string>& token);
  std::string languageCode() const;
  std::string text(std::string_view key) const;
  void publish() { changes_.notify(); }

  Services services_;
  // The executor as given, for the requests' replies (they carry the store's lifetime token;
  // services_.executor drops what arrives after the store has gone).
  UIExecutor uiExecutor_;
  // Expires with the store: the link its requests and their replies hold.
  Lifetime lifetime_;
  // The requests in flight; a request counts itself until its continuation runs or is dropped.
  std::shared_ptr<std::atomic<std::size_t>> inFlight_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::shared_ptr<const MarketplaceHTTPClient> client_;
  std::shared_ptr<MarketplaceCoverLoader> covers_;
  ChangeNotifier changes_;

  std::vector<MarketplaceModel> models_;
  std::vector<MarketplaceModel> suggestedModels_;
  std::vector<std::string> knownTags_;
  bool isLoading_ = false;
  bool isLoadingMore_ = false;
  bool hasMorePages_ = false;
  bool didLoadOnce_ = false;
  std::optional<std::string> errorMessage_;
  std::optional<std::string> successMessage_;
  std::string currentQuery_;
  MarketplaceFilters currentFilters_;
  std::int64_t currentOffset_ = 0;
  std::uint64_t loadGeneration_ = 0;
  std::optional<std::string> listingSessionToken_;
  // Set by the destructor: a sleeping retry wakes and stops.
  std::stop_source stop_;
};

}  // namespace Tessaria
