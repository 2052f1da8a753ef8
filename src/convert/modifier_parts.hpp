// The pieces the fine-tune panel and the STL page build their modifier cards from: the card with
// its header button (symbol tile, title, subtitle, chevron, the "On" badge) and reset row, the
// block row (tile, name and id), the chip strip of a block list, the colour of a block, and the
// block picker sheet presented over a page.
#pragma once

#include <QFrame>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/views/picker_option_list.hpp"
#include "convert/fine_tune_rules.hpp"

class QLabel;
class QVBoxLayout;

namespace Tessaria::Convert {

// How a card looks: the accent while its modifier is on (with the badge when it has one).
struct ModifierCardLook {
  std::string_view symbol;
  QString title;
  QString subtitle;
  bool expanded = false;
  bool accented = false;
  // The text of "enabled", shown after the title while accented; empty: no badge.
  QString badge;
  // Points between the header and the content while expanded.
  int spacing = 16;
};

// A rounded card: a header button across it and, while expanded, the content that the caller
// adds to contentLayout().
class ModifierCard : public QFrame {
 public:
  ModifierCard(const ModifierCardLook& look, std::function<void()> toggle,
               QWidget* parent = nullptr);
  QVBoxLayout* contentLayout() const { return content_; }
  QPushButton* header() const { return header_; }
  // The destructive reset row at the end of the content.
  QPushButton* addResetRow(const QString& title, std::function<void()> reset);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool accented_;
  QPushButton* header_;
  QVBoxLayout* content_;
};

// The symbol and the title and subtitle keys of a modifier card.
struct ModifierCardTexts {
  std::string_view symbol, title, subtitle;
};
ModifierCardTexts modifierCardTexts(FineTuneSection section);

// What a height layer's row is built with.
struct LayerRowParts {
  QString title;
  int previewSide = 44;
  int titleWidth = 112;
  std::function<void()> openBlock;
  std::function<void()> remove;
  std::function<void(double)> writeLower;
  std::function<void(double)> writeUpper;
};
// Adds a layer's top line (colour bar, title and band, block button, trash) and its range slider
// to `layout` of `row`.
void addLayerRowContent(const HeightLayerRule& rule, const LayerRowParts& parts,
                        const UI::BlockPickerContext& context, std::string_view languageCode,
                        QVBoxLayout* layout, QWidget* row);

// A flat button showing a block's tile (`previewSide` points), its name over its id without
// "minecraft:", and a chevron when `chevron` is set.
QPushButton* blockRowButton(const std::string& blockID, int previewSide, bool chevron,
                            const UI::BlockPickerContext& context, std::string_view languageCode,
                            std::function<void()> open, QWidget* parent);

// A horizontal, scrolling row of chips, one per id in list order: a tap on a chip runs `open`
// with its id, its trash button `remove`.
QWidget* blockChipStrip(const std::vector<std::string>& ids, const UI::BlockPickerContext& context,
                        std::string_view languageCode, std::function<void(std::string)> open,
                        std::function<void(std::string)> remove, QWidget* parent);

// The catalog's colour of a block with its opacity at least 0.35, or the accent colour.
QColor blockSwatchColor(const BlockCatalog& catalog, std::string_view blockID,
                        const QPalette& palette);

// Presents the single-block picker over `parent`'s window: `chosen` gets the picked id, `closed`
// runs when the sheet goes (after a pick too).
void presentBlockPicker(QWidget* parent, const QString& title, const UI::BlockPickerContext& context,
                        const std::string& selected, std::function<void(std::string)> chosen,
                        std::function<void()> closed);

// `symbol` when the icon set draws it, else `fallback`.
std::string_view knownSymbol(std::string_view symbol, std::string_view fallback);

// Deletes every item of a layout (widgets later, through the event loop).
void clearLayout(QLayout* layout);

}  // namespace Tessaria::Convert
