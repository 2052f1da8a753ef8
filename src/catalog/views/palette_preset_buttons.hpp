// The two buttons above a multi-block picker that replace the whole selection with a palette:
// the standard palette, and the one with more colours (absent when its list is empty). A button
// shows itself selected while the selection is exactly its set; pressing a selected one changes
// nothing. A row when it fits the width, else a column, leading-aligned.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "catalog/block_picker_rules.hpp"
#include "catalog/views/picker_option_list.hpp"

class QBoxLayout;

namespace Tessaria::UI {

class TintedButton;

class PalettePresetButtons : public QWidget {
 public:
  PalettePresetButtons(std::vector<std::string> standardBlockIDs,
                       std::vector<std::string> allColorBlockIDs, BlockSelection& selection,
                       const AppLanguageStore& language, QWidget* parent = nullptr);
  ~PalettePresetButtons() override;

  TintedButton* standardButton() const { return standard_; }
  // Null when the list of more colours is empty.
  TintedButton* moreColorsButton() const { return more_; }
  bool showsRow() const { return row_; }
  // Re-reads the selection and the language.
  void refresh();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(int width);
  void press(const PalettePreset& preset);
  PalettePreset standardPreset() const { return {"convert.standardPalette", standardIDs_}; }
  PalettePreset morePreset() const { return {"convert.moreColors", allColorIDs_}; }

  std::vector<std::string> standardIDs_;
  std::vector<std::string> allColorIDs_;
  BlockSelection& selection_;
  const AppLanguageStore& language_;
  std::size_t observation_;
  TintedButton* standard_;
  TintedButton* more_ = nullptr;
  bool row_ = true;
};

}  // namespace Tessaria::UI
