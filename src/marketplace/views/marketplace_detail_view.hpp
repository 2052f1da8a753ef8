// The screen of one published model: a header (back, title, size line), the 3D preview of the
// model's preview mesh with its loading and failure states, the like button, the scale
// environment and the overflow menu (share link, edit and delete for owners and administrators,
// report), the details button with the model's texts and publisher, the library button (add to
// or open in My Models) and the actions' messages, the report sheet and the editor sheet. An
// administrator looking at a model under moderation finds its review panel in the details, and
// confirms each decision before it is sent. The model and the viewer's permissions are fetched
// afresh whenever the screen opens or the session changes; replies for another model or session
// are dropped.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/change_notifier.hpp"
#include "core/drafts.hpp"
#include "core/lifetime.hpp"
#include "core/mesh_data.hpp"
#include "core/run_detached.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_user_records.hpp"
#include "marketplace/views/marketplace_detail_model.hpp"
#include "marketplace/views/marketplace_detail_moderation_panel.hpp"
#include "marketplace/views/published_model_editor_model.hpp"
#include "preview/render/render_scene.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace Tessaria {

class BlockCatalog;
class BlockTextureCache;
class MarketplaceStore;
class MarketplaceCoverImages;
class PublishedModelEditorView;
class PreviewPipelineViewModel;
class PreviewSceneHost;
class SavedModelLibrary;
class TaskRunner;
class UserSessionStore;
namespace ModelExportService {
struct ConversionServices;
}
namespace UI {
class LoadingOverlay;
struct UiColors;
}

struct MarketplaceDetailServices {
  MarketplaceStore* store = nullptr;
  UserSessionStore* session = nullptr;
  SavedModelLibrary* library = nullptr;
  const BlockCatalog* catalog = nullptr;
  ModelExportService::ConversionServices* conversions = nullptr;
  DetachedExecutor uiThread;
  // Whose render thread draws the preview where the windows have no OpenGL; required.
  TaskRunner* runner = nullptr;
  std::string languageCode = "en";
  // The marketplace's web site: share links and the legal-notice page.
  std::string webBaseURL = "https://tessaria.app";
  std::function<void(const std::string& message, double seconds)> showWarning;
  std::function<void(bool)> setShowSettings;
  std::function<void(const std::string& savedModelID)> openMyModelsDetail;
  // Opens a web page in the browser.
  std::function<void(const std::string& url)> openURL;
  // Puts a share link where the user can paste it.
  std::function<void(const std::string& text)> shareText;
  // How the caller shows the model: inside the administrators' workspace (the moderator's view
  // of it is asked for), or to review a notice about it (decisions go out as independent ones).
  bool inAdminWorkspace = false;
  bool reviewingNotice = false;
  // The cover drawn from the editor's snapshot picker; none: the standard render.
  std::function<std::optional<std::string>(const RenderScene&)> captureCover;
  // How the publisher's profile over the window answers the screen that opened it.
  struct ProfileCallbacks {
    // Every profile the server returns for the first load or a change made on the profile.
    std::function<void(const MarketplaceUserProfile&)> updated;
    // A model chosen on the profile, once the profile has closed itself.
    std::function<void(const MarketplaceModel&)> modelChosen;
    // The profile left the window.
    std::function<void()> closed;
  };
  // Shows the publisher's profile over the window.
  std::function<void(const MarketplaceUserProfile& profile, ProfileCallbacks callbacks)> openPublisherProfile;
  // Shows another model (one chosen on the publisher's profile) in this screen's place, where
  // the caller shows its models; none: choosing one only closes the profile.
  std::function<void(const MarketplaceModel&)> onOpenMarketplaceModel;
  // The screen reviews a new upload inside another screen: the compact layout of the preview
  // beside the cover, title, description and the review panel, with no header or action row.
  bool embedsUploadReview = false;
  // Set: the screen serves an upload review and hands each decided model to it (instead of
  // closing after a removal).
  std::function<void(const MarketplaceModel& decided)> onUploadReviewDecision;
};

// The sheet in which a viewer picks a report reason and may describe the problem.
class MarketplaceReportSheet : public QDialog {
 public:
  MarketplaceReportSheet(std::string languageCode, std::function<void()> openLegalNotice,
                         std::function<void()> submit, QWidget* parent = nullptr);
  // Opens the sheet for a model: with the reason and description Escape left in it for that
  // model in this run, else empty.
  void openFor(const std::string& modelID);
  // Closes the sheet after its report was sent: no draft of it stays.
  void accept() override;
  const std::optional<MarketplaceReportReason>& selectedReason() const { return reason_; }
  bool isSubmitting() const { return submitting_; }
  void selectReason(MarketplaceReportReason reason);
  std::string notes() const;
  void setNotes(const std::string& notes);
  void setSubmitting(bool submitting);
  void setErrorMessage(const std::optional<std::string>& message);
  QPushButton* sendButton() const { return send_; }
  QLabel* counter() const { return counter_; }

 protected:
  // Escape and the window's close keep what the sheet holds as the model's draft, Cancel
  // discards it.
  void reject() override;

 private:
  // The parts of the sheet below its title and legal link: a button for each reason, the
  // description with its hint, counter, warning and error, and the Cancel and Send buttons.
  void addReasons(QWidget* page, QVBoxLayout* column);
  void addDescription(QWidget* page, QVBoxLayout* column);
  void addFooter(QVBoxLayout* outer);
  void refresh();

  std::string languageCode_;
  std::function<void()> submit_;
  std::optional<MarketplaceReportReason> reason_;
  std::vector<QPushButton*> reasons_;
  QPlainTextEdit* notes_;
  QLabel* counter_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* send_;
  bool submitting_ = false;
  bool cancelling_ = false;
  std::string modelID_;
};

// A publisher's profile that a detail screen presents over the window (the screen answering for
// it, and whether closing it closes that screen).
struct PresentedPublisherProfile;

// The requests a detail screen has in flight (a like, a download, a report, an edit, a deletion,
// a moderation decision) and the screen their replies reach.
struct MarketplaceDetailRequests;

class MarketplaceDetailView : public QWidget {
 public:
  MarketplaceDetailView(MarketplaceModel model, MarketplaceDetailServices services,
                        std::function<void()> close, QWidget* parent = nullptr);
  ~MarketplaceDetailView() override;

  const MarketplaceModel& currentModel() const { return current_; }
  // Shown as the moderator sees it, inside the administrators' workspace.
  bool inAdminWorkspace() const { return services_.inAdminWorkspace; }
  // The profile the details' publisher row opens: a placeholder of the publisher that the
  // profile screen completes; none without an owner id or a name.
  std::optional<MarketplaceUserProfile> publisherProfile() const;
  bool permissionsAreCurrent() const;
  bool didLoadPreviewMesh() const { return didLoadPreview_; }
  const std::optional<std::string>& previewError() const { return previewError_; }
  const std::optional<std::string>& downloadError() const { return downloadError_; }
  const std::optional<std::string>& reportMessage() const { return reportMessage_; }
  std::string shareURL() const;
  std::string legalNoticeURL() const;

  // The actions, as their buttons run them.
  void toggleFavorite();
  void downloadToLibrary();
  void toggleScaleEnvironment();
  void beginReport();
  void submitReport();
  void shareLink();
  void retryPreviewLoad();
  void showDetails();
  void beginEditing();
  void requestDelete();
  // The moderation decisions: release and abuse wait for their confirmation, a removal for its
  // reason; each is sent with the reason typed in the review panel.
  void requestAdminModeration(const std::string& action);
  void requestRemoval();
  void performModeration(const std::string& action, std::optional<MarketplaceRemovalReason> reason);
  const std::string& moderationReason() const { return moderationReason_; }
  const std::optional<std::string>& deleteError() const { return deleteError_; }
  const std::optional<std::string>& pendingAdminModerationAction() const { return pendingModeration_; }
  bool isModerating() const;
  // The publisher profile's answers: a block of the model's publisher made there (outside the
  // moderator's view) closes this screen with the profile; a model chosen there opens in its place.
  void handleProfileUpdated(const MarketplaceUserProfile& profile);
  void openModelFromProfile(const MarketplaceModel& model);
  void profileClosed();
  bool hidesOnProfileClose() const;
  // The publisher's profile this screen presents over the window, none while it presents none.
  // The profile outlives a new build of the screen (another language or scheme): its answers go
  // to the screen that holds it at that moment, the successor once it has taken it over.
  const std::shared_ptr<PresentedPublisherProfile>& presentedProfile() const { return presentedProfile_; }
  void takeOverProfile(std::shared_ptr<PresentedPublisherProfile> profile);
  // The requests this screen has sent and not heard back from. They outlive a new build of the
  // screen as the profile does: the successor that takes them over shows them in flight, and
  // their replies, those that came meanwhile too, reach it.
  const std::shared_ptr<MarketplaceDetailRequests>& requestsInFlight() const { return requests_; }
  void takeOverRequests(std::shared_ptr<MarketplaceDetailRequests> requests);

  // The parts on screen, for the tests.
  QPushButton* likeButton() const { return like_; }
  QPushButton* libraryButton() const { return libraryButton_; }
  QPushButton* detailsButton() const { return details_; }
  QLabel* messagesLabel() const { return messages_; }
  // The open details, with the review panel while an administrator moderates.
  QDialog* detailsDialog() const { return detailsDialog_; }
  MarketplaceModerationPanel* moderationPanel() const { return moderationPanel_; }
  // The embedded upload review's panel and the note shown in its place.
  MarketplaceModerationPanel* reviewPanel() const { return reviewPanel_; }
  QLabel* reviewNote() const { return reviewNote_; }
  // The open confirmation: deletion, removal reasons or a moderation decision.
  QMessageBox* confirmation() const { return confirmation_; }
  QDialog* editSheet() const { return editSheet_; }
  PublishedModelEditorView* editor() const { return editor_; }
  PublishedModelEditorModel* editorModel() const { return editorModel_.get(); }
  QToolButton* overflowMenu() const { return menu_; }
  MarketplaceReportSheet* reportSheet() const { return reportSheet_; }
  PreviewSceneHost* sceneHost() const { return host_; }
  QLabel* titleLabel() const { return title_; }

 protected:
  // The symbols follow the scheme.
  void changeEvent(QEvent* event) override;

 private:
  std::optional<std::string> token() const;
  std::pair<std::string, std::optional<std::string>> permissionKey() const;
  const std::optional<AppSessionUser>& viewer() const;
  // The screen's state as the detail's rules read it.
  MarketplaceDetail::Situation situation() const;
  bool isAdminModerationMode() const;
  std::optional<std::string> libraryRecordID() const;
  // The scheme's colours, for the symbols.
  const UI::UiColors& colors() const;
  void start();
  void refreshPermissions();
  void loadPreviewMeshIfNeeded();
  void deleteFromMarketplace(std::function<void(bool)> done);
  void closeAfterRemoval();
  void clearModerationReason();
  void openEditor(std::string onlineCover);
  void saveEdits(PublishedModelEditorModel::Changes changes,
                 PublishedModelEditorModel::Completion<MarketplaceModel> done);
  void closeEditor();
  void openConfirmation(QMessageBox* box);
  void closeDetails();
  // The preview with its status and corner buttons; the two layouts around it.
  QWidget* buildPreviewArea();
  void buildStandardLayout(QWidget* content, QWidget* preview);
  void buildEmbeddedLayout(QWidget* content, QWidget* preview);
  void refresh();
  // Parts of refresh: the preview in its host with its status line, retry and environment
  // buttons; the like button;
  // the overflow menu.
  void refreshPreviewStatus();
  void refreshLikeButton();
  void refreshOverflowMenu();
  void refreshActionRow();
  // The embedded upload review's status area: the review panel, or why it is not offered.
  void refreshReviewArea(const std::string& messages);
  std::string text(std::string_view key) const;

  MarketplaceDetailServices services_;
  std::function<void()> close_;
  MarketplaceModel model_;
  MarketplaceModel current_;
  std::optional<std::pair<std::string, std::optional<std::string>>> refreshedFor_;
  std::optional<std::pair<std::string, std::optional<std::string>>> startedFor_;
  // The last read of the model's record failed.
  bool permissionsFailed_ = false;
  std::unique_ptr<BlockTextureCache> catalog_;
  std::unique_ptr<PreviewPipelineViewModel> preview_;
  bool didLoadPreview_ = false;
  std::optional<std::string> previewError_;
  std::shared_ptr<MarketplaceDetailRequests> requests_;
  std::string moderationReason_;
  std::optional<std::string> pendingModeration_;
  // The preview mesh last shown, for the editor's cover snapshots.
  std::optional<MeshData> snapshotMesh_;
  // Shared with the editor: the server refused an edit because the model is under review.
  bool reviewLockDetected_ = false;
  std::shared_ptr<PresentedPublisherProfile> presentedProfile_;
  std::unique_ptr<PublishedModelEditorModel> editorModel_;
  bool editorRequested_ = false;
  std::optional<std::string> downloadError_;
  std::optional<std::string> deleteError_;
  std::optional<std::string> reportMessage_;
  std::optional<MarketplaceReportReason> selectedReportReason_;
  std::string reportNotes_;
  std::uint64_t generation_ = 0;
  Lifetime lifetime_;
  ChangeNotifier::Token sessionToken_ = 0;
  ChangeNotifier::Token libraryToken_ = 0;

  QLabel* title_ = nullptr;
  QLabel* sizeLine_ = nullptr;
  PreviewSceneHost* host_;
  QLabel* previewStatus_;
  QPushButton* retry_;
  QPushButton* like_;
  QPushButton* environment_;
  QToolButton* menu_ = nullptr;
  // The standard layout's action row (null in the embedded review).
  QPushButton* details_ = nullptr;
  QPushButton* libraryButton_ = nullptr;
  QLabel* messages_ = nullptr;
  // The embedded review's status area.
  QLabel* reviewDescription_ = nullptr;
  MarketplaceModerationPanel* reviewPanel_ = nullptr;
  QLabel* reviewNote_ = nullptr;
  QPushButton* reviewRetry_ = nullptr;
  std::unique_ptr<MarketplaceCoverImages> covers_;
  UI::LoadingOverlay* busy_;
  MarketplaceReportSheet* reportSheet_ = nullptr;
  QPointer<QDialog> detailsDialog_;
  QPointer<MarketplaceModerationPanel> moderationPanel_;
  KeptDraft keptReason_;
  QPointer<QMessageBox> confirmation_;
  QPointer<QDialog> editSheet_;
  PublishedModelEditorView* editor_ = nullptr;
};

}  // namespace Tessaria
