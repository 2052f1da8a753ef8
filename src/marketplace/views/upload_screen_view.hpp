// The upload screen: the header, then the account gate, the empty-library note or the form (the
// cover card beside or below the model, details, tags and licence cards and the error line), the
// action bar at its foot, the progress overlay, the card of a completed resume, the review notice
// and the failure alert. It draws the UploadScreenModel and forwards every event to it.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "account/api_configuration.hpp"
#include "core/change_notifier.hpp"
#include "marketplace/views/upload_cover_picker.hpp"
#include "marketplace/views/upload_screen_model.hpp"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace Tessaria {

namespace UploadScreenParts {
class CompactMetrics;
class CoverImage;
class TagRow;
class UploadStatusLine;
}  // namespace UploadScreenParts
namespace UI {
class AdaptiveColumnsLayout;
class CloseButton;
}  // namespace UI

class MarketplaceUploadView : public QWidget {
 public:
  struct Services {
    std::string languageCode = "en";
    // The cover picker's preview (catalog and conversions outlive the screen).
    UploadCoverPicker::Services picker;
    // Opens the settings panel (the gate's button, after the screen closed).
    std::function<void()> openAccountSettings;
    // The web site whose terms of use the publishing hint links to.
    std::string webBase = std::string(MarketplaceAPIConfiguration::defaultWebBaseURL);
  };

  // The model must outlive the view; its dismissal closes the sheet that holds the view.
  MarketplaceUploadView(UploadScreenModel& model, Services services, QWidget* parent = nullptr);
  ~MarketplaceUploadView() override;

  UploadScreenModel& model() { return model_; }
  // What a test presses and reads.
  QPushButton* publishButton() const { return publish_; }
  QPushButton* cancelButton() const { return cancel_; }
  QAbstractButton* closeButton() const;
  QPushButton* captureButton() const { return capture_; }
  QPushButton* addTagButton() const { return addTag_; }
  QLineEdit* titleField() const { return title_; }
  QLineEdit* tagField() const { return tagField_; }
  QCheckBox* consentBox() const { return consent_; }
  QPushButton* modelChooser() const { return chooser_; }
  UploadScreenParts::TagRow* tagRow() const { return tagRow_; }
  UploadScreenParts::UploadStatusLine* errorLine() const { return errorLine_; }
  QLabel* chooserState() const { return chooserState_; }
  UploadScreenParts::CoverImage* cover() const { return cover_; }
  UploadCoverPicker* picker() const { return picker_; }
  QMessageBox* alert() const { return alert_; }
  // 0 gate, 1 empty library, 2 form.
  int shownContent() const;
  bool showsProgress() const;
  bool showsCompletedResume() const;
  bool usesColumns() const;
  QString progressText() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildGate();
  QWidget* buildEmpty();
  QWidget* buildForm();
  QWidget* buildCoverCard();
  QWidget* buildFormColumn();
  QWidget* buildModelCard(QWidget* parent);
  QWidget* buildDetailsCard(QWidget* parent);
  QWidget* buildTagsCard(QWidget* parent);
  QWidget* buildLicenceCard(QWidget* parent);
  QWidget* buildActionBar();
  QWidget* buildProgress();
  QWidget* buildResumeCard();
  void showLicenseDetails();
  void refresh();
  void refreshChooser();
  void refreshMetrics();
  void refreshCover();
  void refreshTags();
  void refreshOverlays();
  void refreshAlerts();
  void layoutForWidth();
  QString text(std::string_view key) const;

  UploadScreenModel& model_;
  Services services_;
  ChangeNotifier::Token observation_ = 0;

  UI::CloseButton* close_ = nullptr;
  QStackedWidget* content_ = nullptr;
  QLabel* gateTitle_ = nullptr;
  QLabel* gateText_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* columns_ = nullptr;
  UI::AdaptiveColumnsLayout* columnsLayout_ = nullptr;
  UploadScreenParts::CoverImage* cover_ = nullptr;
  QPushButton* capture_ = nullptr;
  QPushButton* chooser_ = nullptr;
  QLabel* chooserTitle_ = nullptr;
  QLabel* chooserState_ = nullptr;
  UploadScreenParts::CompactMetrics* metrics_ = nullptr;
  QLineEdit* title_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QLineEdit* tagField_ = nullptr;
  QPushButton* addTag_ = nullptr;
  UploadScreenParts::TagRow* tagRow_ = nullptr;
  QLabel* noTags_ = nullptr;
  QCheckBox* consent_ = nullptr;
  QToolButton* info_ = nullptr;
  UploadScreenParts::UploadStatusLine* errorLine_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* publish_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
  QWidget* resumeCard_ = nullptr;
  QLabel* resumeHeading_ = nullptr;
  QLabel* resumeText_ = nullptr;
  UploadScreenParts::CoverImage* resumeCover_ = nullptr;
  UploadCoverPicker* picker_ = nullptr;
  QMessageBox* alert_ = nullptr;
  bool refreshing_ = false;
  std::vector<std::string> shownTags_;
  std::vector<std::string> shownMenu_;
  std::string shownCoverKey_;
};

}  // namespace Tessaria
