// The published-model editor sheet: back and close, the lock notice, the cover card (the online
// cover or a new capture, the screening tick, the capture button), the details card with the
// administrators' boost panel, the tags card (suggestions, the typed tag, the chosen tags with
// their remove buttons), the error line, and the action bar with delete and save; the delete
// confirmation and the review notice. It draws a PublishedModelEditorModel.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "core/mesh_data.hpp"
#include "marketplace/views/published_model_editor_model.hpp"
#include "marketplace/views/upload_cover_picker.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace Tessaria {

namespace UploadScreenParts {
class CoverImage;
class TagRow;
}  // namespace UploadScreenParts
namespace UI {
class AdaptiveColumnsLayout;
}

class PublishedModelEditorView : public QWidget {
 public:
  struct Services {
    std::string languageCode = "en";
    UploadCoverPicker::Services picker;
    // The model's preview mesh; none disables the capture.
    std::optional<MeshData> snapshotMesh;
    // The cover the marketplace shows for the model (bytes), when it has one.
    std::function<std::optional<std::string>(const MarketplaceModel&)> onlineCover;
    // The sheet's own close button, which keeps what was typed as Escape does; without it the
    // button closes as Cancel.
    std::function<void()> close;
  };

  PublishedModelEditorView(PublishedModelEditorModel& model, Services services, QWidget* parent = nullptr);
  ~PublishedModelEditorView() override;

  QLineEdit* titleField() const { return title_; }
  QPlainTextEdit* descriptionField() const { return description_; }
  QLineEdit* tagField() const { return tagField_; }
  QPushButton* useTagButton() const { return useTag_; }
  UploadScreenParts::TagRow* suggestionRow() const { return suggestions_; }
  UploadScreenParts::TagRow* selectedRow() const { return selected_; }
  QCheckBox* screeningBox() const { return screening_; }
  QPushButton* captureButton() const { return capture_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* deleteButton() const { return delete_; }
  const std::vector<QPushButton*>& boostButtons() const { return boostButtons_; }
  QLabel* boostStatus() const { return boostStatus_; }
  QLabel* lockNotice() const { return lockNotice_; }
  bool showsLockNotice() const { return !lockRow_->isHidden(); }
  QLabel* errorLine() const { return error_; }
  UploadScreenParts::CoverImage* cover() const { return cover_; }
  UploadCoverPicker* picker() const { return picker_; }
  QMessageBox* alert() const { return alert_; }
  bool usesColumns() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildCoverCard();
  QWidget* buildDetails();
  QWidget* buildTags();
  QWidget* buildActionBar();
  void refresh();
  void refreshCover();
  void refreshTags();
  void confirmDeletion();
  QString text(std::string_view key) const;

  PublishedModelEditorModel& model_;
  Services services_;
  ChangeNotifier::Token observation_ = 0;
  bool refreshing_ = false;

  QWidget* scrollViewport_ = nullptr;
  UI::AdaptiveColumnsLayout* columns_ = nullptr;
  QWidget* lockRow_ = nullptr;
  QLabel* lockNotice_ = nullptr;
  UploadScreenParts::CoverImage* cover_ = nullptr;
  UploadScreenParts::CoverImage* barCover_ = nullptr;
  QWidget* screeningRow_ = nullptr;
  QCheckBox* screening_ = nullptr;
  QLabel* screeningText_ = nullptr;
  QPushButton* capture_ = nullptr;
  QLineEdit* title_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QLabel* boostStatus_ = nullptr;
  std::vector<QPushButton*> boostButtons_;
  QLineEdit* tagField_ = nullptr;
  UploadScreenParts::TagRow* suggestions_ = nullptr;
  QPushButton* useTag_ = nullptr;
  UploadScreenParts::TagRow* selected_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* displayTitle_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* busy_ = nullptr;
  UploadCoverPicker* picker_ = nullptr;
  QMessageBox* alert_ = nullptr;
  std::string shownCoverKey_;
  std::vector<std::string> shownSuggestions_;
  std::vector<std::string> shownSelected_;
};

}  // namespace Tessaria
