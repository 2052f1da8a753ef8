// The Convert tab: a navigation stack whose root is the intake screen (header, the drop zone
// with the file chooser, the supported-files strip, the error banner, the next-step card with the
// selection's result panel), the busy overlay while an archive or structure is imported, the
// change report of a structure import, and the setup page pushed for a chosen model. Files come
// from the chooser or from drops of local files anywhere on the tab.
#pragma once

#include <QWidget>
#include <memory>

#include "convert/conversion_progress.hpp"
#include "convert/convert_services.hpp"
#include "convert/convert_tab_model.hpp"
#include "convert/scene_formats.hpp"
#include "convert/setup_palette.hpp"
#include "convert/size_step.hpp"
#include "convert/stl_page_state.hpp"

class QHBoxLayout;
class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace Tessaria::UI {
class LoadingOverlay;
class StatusBanner;
}  // namespace Tessaria::UI

namespace Tessaria::Convert {

class DropZone;

// The road a Convert tab is on, beyond its widgets: the selection with the files that keep it on
// disk and its setup page, the palette chosen there (and a scene's model folder) or the STL
// page's settings, the size step, and the progress screen's run with its configuration. A tab
// built again (another language or scheme) takes it over.
struct ConvertFlowState {
  std::optional<UploadSelection> selection;
  std::shared_ptr<const void> files;
  SetupPage page = SetupPage::none;
  std::optional<SetupPalette::Choice> palette;
  // The setup page's prepared model: the configuration of a size step reads its files.
  std::optional<PreparedModel> prepared;
  std::optional<std::filesystem::path> modelFolder;
  std::optional<STLPageState> stl;
  std::optional<SizeStepView::Snapshot> size;
  std::shared_ptr<ConversionProgressModel> progress;
};

class ConvertView : public QWidget {
 public:
  explicit ConvertView(ConvertViewServices services, QWidget* parent = nullptr);
  ~ConvertView() override;

  ConvertTabModel& model() { return *model_; }
  NavigationStack* navigation() const { return stack_; }
  bool isDropTargeted() const { return dropTargeted_; }
  // Opens the file chooser (the drop zone's click and its button).
  void chooseFile();
  // The road as it stands, and the road of the tab this one replaces, built again page by page.
  ConvertFlowState flowState();
  void restoreFlow(const ConvertFlowState& flow);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QWidget* buildRoot();
  QWidget* buildImportCard(QWidget* page, const std::string& language);
  QHBoxLayout* buildFormatStrip(QWidget* importCard, const std::string& language);
  QWidget* buildNextStepCard(QWidget* page, const std::string& language);
  void refresh();
  void showPage();
  void setDropTargeted(bool targeted);

  ConvertViewServices services_;
  std::unique_ptr<ConvertTabModel> model_;
  NavigationStack* stack_;
  QWidget* root_ = nullptr;
  DropZone* dropZone_ = nullptr;
  UI::StatusBanner* banner_ = nullptr;
  QLabel* selectionName_ = nullptr;
  QLabel* selectionSize_ = nullptr;
  QWidget* selectionDivider_ = nullptr;
  QLabel* extensionBadge_ = nullptr;
  QVBoxLayout* panelHolder_ = nullptr;
  QWidget* panel_ = nullptr;
  UI::LoadingOverlay* overlay_ = nullptr;
  QMessageBox* report_ = nullptr;
  std::uint64_t shownGeneration_ = 0;
  bool dropTargeted_ = false;
};

}  // namespace Tessaria::Convert
