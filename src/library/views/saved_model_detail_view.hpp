// The detail of one saved model: a header with the back button, the title (renamed in place),
// the upload badge and the statistics line; the model in an interactive 3D preview with its
// status box, the hint to move it and the scale-environment toggle; and the action row with the
// expert menu of packaged exports and the status lines below it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "library/views/library_view_parts.hpp"
#include "library/views/saved_model_detail_model.hpp"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace Tessaria {

namespace UI {
class InlineBackButton;
class LoadingIndicator;
class PreviewInteractionHint;
class TaskRunner;
}  // namespace UI

class PreviewSceneHost;
class SavedUploadStatusBadge;

class SavedModelDetailView : public QWidget {
 public:
  SavedModelDetailView(SavedModelRecord record, SavedModelDetailModel::Services services,
                       std::function<void()> back, QWidget* parent = nullptr);
  ~SavedModelDetailView() override;

  SavedModelDetailModel& model() { return *model_; }
  const SavedModelDetailModel& model() const { return *model_; }
  void appeared();
  void disappeared();
  // Another screen covers the detail, or no longer does: its 3D view and preview let their
  // scene go meanwhile (see SavedModelDetailModel::setCovered).
  void setCovered(bool covered);
  // After a change of the library: the upload badge and the notice of a publication follow the
  // record's status.
  void followLibrary() { renderUploadStatus(); }

  // Parts the tests look at.
  QAbstractButton* backButton() const;
  // The OpenGL view, or the image view where windows have no OpenGL.
  QWidget* sceneView() const;
  QLineEdit* titleField() const { return titleField_; }
  QPushButton* titleButton() const { return titleButton_; }
  SavedUploadStatusBadge* uploadBadge() const { return badge_; }
  QLabel* statsLabel() const { return stats_; }
  QLabel* errorLine() const { return errorLine_; }
  // The line of the last export's file and its "Show in Folder" button.
  QWidget* savedExportRow() const { return savedExport_; }
  QLabel* savedExportLine() const { return savedExport_->line(); }
  QWidget* statusBox() const { return statusBox_; }
  QLabel* statusText() const { return statusText_; }
  UI::PreviewInteractionHint* hint() const { return hint_; }
  QPushButton* environmentToggle() const { return environment_; }
  QPushButton* placeWorldButton() const { return placeWorld_; }
  QMenu* expertMenu() const { return expertMenu_; }
  QAction* renameAction() const { return renameAction_; }
  QAction* placeWorldAction() const { return placeWorldAction_; }
  bool showsIconsOnly() const { return iconsOnly_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A change of theme restyles the preview's background while the detail stays open.
  void changeEvent(QEvent* event) override;

 private:
  void applyPreviewBackground();
  void buildCommands();
  QWidget* buildHeader();
  QWidget* buildPreview();
  QWidget* buildActions();
  void render();
  void renderUploadStatus();
  void renderHeader();
  void renderPreview();
  void renderActions();
  void showAlreadyUploadedAlert();
  void showScene();
  void placeOverlays();
  // The full row where it fits, else every action as its icon only.
  void fitActionRow();
  void goBack();
  void chooseSaveFile(const std::string& proposedName,
                      std::function<void(std::optional<std::filesystem::path>)> done);

  std::unique_ptr<SavedModelDetailModel> model_;
  std::function<void()> back_;
  std::string languageCode_;
  TaskRunner& runner_;
  bool alertShown_ = false;

  UI::InlineBackButton* backButton_ = nullptr;
  QWidget* titleShown_ = nullptr;
  QPushButton* titleButton_ = nullptr;
  QWidget* titleEditor_ = nullptr;
  QLineEdit* titleField_ = nullptr;
  QToolButton* confirmTitle_ = nullptr;
  SavedUploadStatusBadge* badge_ = nullptr;
  QLabel* stats_ = nullptr;

  QWidget* previewPanel_ = nullptr;
  PreviewSceneHost* sceneHost_ = nullptr;
  QWidget* statusBox_ = nullptr;
  UI::LoadingIndicator* statusSpinner_ = nullptr;
  QLabel* statusSymbol_ = nullptr;
  QLabel* statusText_ = nullptr;
  QLabel* statusDetail_ = nullptr;
  UI::PreviewInteractionHint* hint_ = nullptr;
  QPushButton* environment_ = nullptr;

  QWidget* actions_ = nullptr;
  std::vector<std::pair<QPushButton*, QString>> actionTitles_;
  bool iconsOnly_ = false;
  QPushButton* placeWorld_ = nullptr;
  UI::LoadingIndicator* placeWorldBusy_ = nullptr;
  QPushButton* saveWorldFunction_ = nullptr;
  QPushButton* publish_ = nullptr;
  QToolButton* expert_ = nullptr;
  UI::LoadingIndicator* expertBusy_ = nullptr;
  QMenu* expertMenu_ = nullptr;
  QAction* renameAction_ = nullptr;
  QAction* placeWorldAction_ = nullptr;
  QLabel* errorLine_ = nullptr;
  QLabel* zipLine_ = nullptr;
  LibraryViews::SavedFileRow* savedExport_ = nullptr;
  QWidget* publishedRow_ = nullptr;
  QLabel* publishedLine_ = nullptr;
  QPushButton* openPage_ = nullptr;
  QLabel* serverLine_ = nullptr;
};

}  // namespace Tessaria
