// The fine-tune panel: five collapsible cards (the base block where the host offers one, roof,
// overlay, random variation, height layers) that edit the host's modifier values, with the block
// picker sheet of each route. Every edit writes the host's values at once and tells the host.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "catalog/views/picker_option_list.hpp"
#include "convert/fine_tune_rules.hpp"

class QVBoxLayout;

namespace Tessaria::Convert {

class ConversionFineTunePanel : public QWidget {
 public:
  ConversionFineTunePanel(FineTuneValues& values, FineTuneDefaults defaults,
                          std::string* baseBlockID, UI::BlockPickerContext context,
                          std::string languageCode, std::function<void()> changed,
                          QWidget* parent = nullptr);

  FineTunePanelModel& model() { return model_; }
  // Redraws the cards from the values (after the host changed them).
  void rebuild();
  // Opens a picker route's sheet.
  void openPicker(FineTunePickerRoute route);
  // The cards expanded and the picker sheet open on the panel this one replaces (another language
  // or scheme); the sheet opens once the panel has come on screen.
  void restore(std::set<FineTuneSection> expanded, std::optional<FineTunePickerRoute> picker);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* card(FineTuneSection section);
  void fillContent(FineTuneSection section, QVBoxLayout* content, QWidget* card);
  QWidget* layerRow(const HeightLayerRule& rule, QWidget* parent);
  void edited(bool redraw = true);

  FineTunePanelModel model_;
  UI::BlockPickerContext context_;
  std::string languageCode_;
  std::function<void()> changed_;
  QVBoxLayout* cards_;
};

}  // namespace Tessaria::Convert
