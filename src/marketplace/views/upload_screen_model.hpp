// What the upload screen decides, without widgets: the account gate and its texts, the choice of
// the saved model and what a change resets, tags and the captured cover, the consent, the checks
// of the publish action in their order, the draft made from the record and its payload, the
// upload with its progress, the resumed submission, the review notice and the failure texts.
// The screen draws this state and forwards its events; everything here runs on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "account/session_user.hpp"
#include "core/block_grid.hpp"
#include "core/change_notifier.hpp"
#include "core/lifetime.hpp"
#include "library/upload_payload.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_upload_limits.hpp"
#include "marketplace/client/marketplace_upload_records.hpp"
#include "marketplace/views/marketplace_tag_rules.hpp"

namespace Tessaria {

// --- Rules of the screen, each a plain function of its inputs.

// Signed in, with the server's upload right, and no suspension that ends after `now`. The role
// plays no part.
bool accountAllowsUpload(const std::optional<AppSessionUser>& user, SessionTime now);
// The gate's heading and explanation (shown only while the gate is closed).
std::string uploadGateTitle(const std::optional<AppSessionUser>& user, SessionTime now,
                            std::string_view languageCode);
std::string uploadGateDescription(const std::optional<AppSessionUser>& user, SessionTime now,
                                  std::string_view languageCode);

// The input kind of a source file by its extension, compared in lower case; unknown otherwise.
ModelInputKind inputKindForFilename(std::string_view filename);

// The form's layout at a scrolling width: two columns from 920 points, and the cover's side.
bool uploadUsesColumns(double width);
double uploadCoverSide(double width);

// The reason line of a held model ("image", "text", ... exactly), or none.
std::optional<std::string_view> reviewReasonKey(const std::optional<std::string>& reason);
struct ReviewNoticeText {
  std::string title;
  std::string message;
};
// The notice of a model held for review: the title with the model's title, the reason line and
// the next steps, one empty line apart.
ReviewNoticeText reviewNoticeText(const MarketplaceModel& model, std::string_view languageCode);

// The server's code of a repeated upload of the same model.
inline constexpr std::string_view alreadyUploadedCode = "model_already_uploaded";

// How a failed upload is told: the alert's title and message, and whether its retry repeats only
// the local steps (the server holds the model already).
struct UploadFailureText {
  std::string title;
  std::string message;
  bool publishedAlready = false;
};
// A repeated upload is recognised by the server's code; a failure after the server took the
// model says so; every other error by its own description.
UploadFailureText uploadFailureText(const std::exception_ptr& failure,
                                    std::string_view languageCode);

// The draft of a record's upload: the trimmed texts, the normalised tags, the cover, the kinds,
// the counts and the consent, with the payload's archive, packet, packages and views.
struct UploadFormValues {
  std::string title;
  std::string description;
  TagSelection tags;
  std::string cover;
  bool licenseConfirmed = false;
};
MarketplaceUploadDraft uploadDraft(const SavedModelRecord& record, const UploadFormValues& form,
                                   UploadPayload payload);

// --- The screen's state and actions.

enum class UploadPhase : std::uint8_t {
  idle,
  uploading,
  // Uploading, and the server reported the earlier submission being completed.
  uploadingResumed,
  // The model came back held for review; the notice shows.
  awaitingReview,
  // An upload that took over an earlier submission finished; its card shows.
  resumeCompleted,
  failed,
};

class UploadScreenModel {
 public:
  template <class T>
  using Completion = std::function<void(std::variant<T, std::exception_ptr>)>;
  struct Services {
    std::function<const UploadCandidates&()> candidates;
    // Every record of the owner, in the library's order.
    std::function<const std::vector<SavedModelRecord>&()> downloads;
    std::function<bool()> libraryIsLoading;
    std::function<std::optional<AppSessionUser>()> currentUser;
    std::function<std::vector<std::string>()> knownTags;
    // What can be known of a record's upload before it is sent (UploadPreparation::checkUpload),
    // off the UI thread: nothing when it can go, else the error its upload would end with.
    std::function<void(const SavedModelRecord&, Completion<std::monostate>)> checkUpload;
    std::function<void(const SavedModelRecord&, Completion<std::shared_ptr<const BlockGrid>>)>
        loadGrid;
    // The record's stored cover bytes, read off the UI thread.
    std::function<void(const SavedModelRecord&, Completion<std::string>)> loadStoredCover;
    // The payload under `title`; with `withStoredCover` it carries the record's stored cover.
    std::function<void(const SavedModelRecord&, const std::string& title, bool withStoredCover,
                       Completion<UploadPayload>)>
        preparePayload;
    std::function<void(MarketplaceUploadDraft, std::string uploadID, RecordID record,
                       std::string userID, std::string token,
                       std::function<void(const MarketplaceModel&)> onResume,
                       Completion<MarketplaceModel> done)>
        upload;
    // The local steps after a publication once more (MarketplaceStore::saveUploadLocally).
    std::function<void(const MarketplaceModel&, const RecordID&, const std::string& userID)>
        saveLocally;
    std::function<std::string()> languageCode;
    std::function<SessionTime()> now;
    // A publication that went through: the record it came from (the screen closes after it).
    std::function<void(const RecordID&, const MarketplaceModel&)> published;
    // Closes the screen.
    std::function<void()> dismiss;
    // The server refused the upload of the user of `token` because that user's uploads are
    // suspended, until the date the refusal names (none when it names none): the screen's
    // owner learns the suspension and tells it. Without this the refusal ends in the alert.
    std::function<void(std::optional<SessionTime> until, const std::string& token)> uploadsSuspended;
  };

  UploadScreenModel(Services services, std::optional<RecordID> initialSelectedModelID);
  ~UploadScreenModel();
  UploadScreenModel(const UploadScreenModel&) = delete;
  UploadScreenModel& operator=(const UploadScreenModel&) = delete;

  ChangeNotifier& changes() { return changes_; }

  // Gate.
  bool accountAllowsUpload() const;
  std::string gateTitle() const;
  std::string gateDescription() const;

  // Choice.
  // The record to publish: the chosen one (else the first ready one), when it is a candidate.
  const SavedModelRecord* selectedRecord() const;
  // The record the chooser's label shows, candidate or not.
  const SavedModelRecord* chooserRecord() const;
  std::string shortUnavailableReason(const SavedModelRecord& record) const;
  // A candidate whose check found that it cannot be published (too complex, too large), as long
  // as its record is the one checked: the chooser lists it apart, with this short reason.
  std::optional<std::string> knownCheckFailure(const SavedModelRecord& record) const;
  void selectModel(std::optional<RecordID> id);
  void applyInitialSelection();
  // To be called when the library finished reading its index.
  void libraryDidLoad();
  const std::optional<RecordID>& selectedModelID() const { return selectedModelID_; }
  // The lists the chooser offers.
  const UploadCandidates& candidates() const { return services_.candidates(); }

  // Texts, tags and consent.
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::string& description() const { return description_; }
  void setDescription(std::string description);
  const std::string& tagInput() const { return tagInput_; }
  void setTagInput(std::string text);
  const TagSelection& selectedTags() const { return selectedTags_; }
  std::vector<std::string> suggestions() const;
  void addTypedTag();
  void useSuggestedTag(const std::string& tag);
  void removeTag(const std::string& tag);
  bool licenseConfirmed() const { return licenseConfirmed_; }
  void setLicenseConfirmed(bool confirmed);

  // Cover.
  const std::optional<std::string>& customCover() const { return customCover_; }
  // The chosen record's stored cover once it is read (empty when it could not be).
  const std::optional<std::string>& storedCover() const { return storedCover_; }
  // Changes with every cover put on the screen, so that an image cache never shows an old one.
  std::string coverCacheKey() const;
  bool isLoadingSnapshotGrid() const { return isLoadingSnapshotGrid_; }
  bool showSnapshotPicker() const { return showSnapshotPicker_; }
  const std::shared_ptr<const BlockGrid>& snapshotGrid() const { return snapshotGrid_; }
  bool canCaptureCover() const;
  void openSnapshotPicker();
  void closeSnapshotPicker();
  void acceptCapturedCover(std::string imageData);

  // Publishing.
  // The check of the chosen record's upload: running, passed, or failed with its reason (none
  // while nothing is chosen or the check was cancelled).
  enum class UploadCheck : std::uint8_t { none, checking, passed, failed };
  UploadCheck uploadCheck() const;
  // The error line under the form: the last message, else why the chosen record cannot go.
  std::optional<std::string> errorLine() const;
  bool canUpload() const;
  void upload();
  bool isUploading() const { return isUploading_; }
  UploadPhase phase() const;
  const std::optional<MarketplaceModel>& resumedSubmission() const { return resumedSubmission_; }
  // An upload that took over an earlier submission has finished: its card shows (also beside
  // the review notice) until it is closed.
  bool showsCompletedResume() const { return completedResume_ && resumedSubmission_.has_value(); }
  const std::optional<MarketplaceModel>& modelAwaitingReview() const { return modelAwaitingReview_; }
  std::optional<ReviewNoticeText> reviewNotice() const;
  // The failure alert while shown.
  const std::optional<UploadFailureText>& failure() const { return failure_; }
  void dismissFailure();
  // The alert of a model the server holds: its local steps again.
  void retryLocalSave();
  void closeReviewNotice();
  void closeCompletedResume();
  // Closes the screen (the gate's button, the way to the account settings); not while uploading.
  // What the form holds stays the chosen record's draft.
  void close();
  // Cancel and the close button: the screen closes and the chosen record's draft goes.
  void cancel();
  // The screen closes by any way but Cancel (Escape, the window's close, a page change): the
  // form is kept as the chosen record's draft, for when it is chosen again in this run.
  void keepDraft();

 private:
  void resetSnapshotState();
  // The chosen record's draft into the form, if one was kept.
  void restoreDraft();
  void selectionDidChange();
  void applyResumedSubmission(const MarketplaceModel& model, const std::string& token);
  void finishUpload(const MarketplaceModel& model, const RecordID& record, const std::string& token);
  void failUpload(const std::exception_ptr& failure);
  bool sameSession(const std::string& token) const;
  std::string text(std::string_view key) const;
  // Starts the check of the chosen record unless it ran for it already.
  void checkSelection();
  void publish() {
    checkSelection();
    changes_.notify();
  }

  Services services_;
  std::optional<RecordID> initialSelectedModelID_;
  Lifetime lifetime_;
  ChangeNotifier changes_;

  std::optional<RecordID> selectedModelID_;
  std::string title_;
  std::string description_;
  TagSelection selectedTags_;
  std::string tagInput_;
  std::optional<std::string> customCover_;
  std::uint64_t coverGeneration_ = 0;
  bool isUploading_ = false;
  std::optional<MarketplaceModel> resumedSubmission_;
  bool completedResume_ = false;
  std::optional<MarketplaceModel> modelAwaitingReview_;
  std::optional<std::string> uploadError_;
  std::optional<UploadFailureText> failure_;
  // The published model and the record whose local steps failed, for the retry.
  std::optional<std::pair<MarketplaceModel, RecordID>> unsaved_;
  std::string uploadUserID_;
  std::string uploadToken_;
  bool showSnapshotPicker_ = false;
  std::shared_ptr<const BlockGrid> snapshotGrid_;
  bool isLoadingSnapshotGrid_ = false;
  std::uint64_t snapshotLoadID_ = 0;
  bool licenseConfirmed_ = false;
  bool cancelling_ = false;
  // A publication of this sheet went through.
  bool sent_ = false;
  // The record (id and cover) the check ran for, its state, reason and run.
  std::string checkedKey_;
  UploadCheck check_ = UploadCheck::none;
  std::optional<std::string> checkFailure_;
  std::uint64_t checkRun_ = 0;
  // The checks that failed, by the record (id and cover) they ran for.
  std::set<std::string> failedCheckKeys_;
  std::optional<std::string> storedCover_;
};

}  // namespace Tessaria
