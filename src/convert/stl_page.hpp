// The STL page: the back button, the title with the large-file warning, and two columns (side by
// side on a wide page, the preview above the settings on a narrow one): the colour mapping and
// the five settings sections (base block, roof, overlay, random variation, height layers), and
// the live preview with its size slider and "Convert & Save". It works on a copy of the chosen
// file in the temporary folder; every edit reaches the preview through its signature.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/block_catalog.hpp"
#include "catalog/block_picker_rules.hpp"
#include "catalog/views/picker_option_list.hpp"
#include "convert/convert_services.hpp"
#include "convert/stl_page_state.hpp"
#include "convert/upload_rules.hpp"
#include "core/change_notifier.hpp"

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Tessaria {
class AppLanguageStore;
namespace UI {
class AdaptiveColumnsLayout;
}
}  // namespace Tessaria

namespace Tessaria::Convert {

class STLLivePreviewPanel;

class STLView : public QWidget {
 public:
  STLView(const UploadSelection& selection, const ConvertViewServices& services,
          QWidget* parent = nullptr);
  ~STLView() override;

  STLPageState& state() { return state_; }
  const BlockCatalog& catalog() const { return catalog_; }
  STLLivePreviewPanel* livePreview() const { return preview_; }
  QPushButton* finishButton() const { return finish_; }
  bool usesColumns() const;

  // After an edit of the state from outside the controls: redraws and updates the preview.
  void stateChanged();
  // The settings of the page this one replaces (another language or scheme). The working copy
  // stays that page's, which removes it as it goes: this page makes its own as it shows.
  void restoreState(STLPageState state);
  void finish();
  void openPicker(STLPickerRoute route);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The constructor's parts: the title row, and the two columns (settings, live preview).
  void addTitleRow(QWidget* page, QVBoxLayout* column);
  void addSettingsColumn(QWidget* columnsHolder);
  void addPreviewColumn(QWidget* columnsHolder);
  void rebuildSettings();
  QWidget* sectionCard(STLAccordionSection section);
  void fillSection(STLAccordionSection section, QVBoxLayout* content, QWidget* card);
  void addPickerRow(QVBoxLayout* content, QWidget* card, const QString& text, bool secondary,
                    STLPickerRoute::Kind add);
  QWidget* editableChipStrip(const std::vector<std::string>& ids, STLPickerRoute::Kind replace,
                             std::function<void(const std::string&)> remove, QWidget* card);
  void fillVariationSection(QVBoxLayout* content, QWidget* card);
  void fillLayeringSection(QVBoxLayout* content, QWidget* card);
  QWidget* layerRow(const HeightLayerRule& rule, bool last, QWidget* parent);
  void updatePreview();
  void applyLayout();

  ConvertViewServices services_;
  std::string languageCode_;
  const AppLanguageStore* language_;
  BlockCatalog catalog_;
  STLPageState state_;
  BlockSelection colorMapping_;
  ChangeNotifier::Token colorObservation_;

  QWidget* largeFile_ = nullptr;
  UI::AdaptiveColumnsLayout* columns_ = nullptr;
  QScrollArea* settingsScroll_ = nullptr;
  QWidget* settings_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  STLLivePreviewPanel* preview_ = nullptr;
  QPushButton* finish_ = nullptr;
};

}  // namespace Tessaria::Convert
