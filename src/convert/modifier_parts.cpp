/*
 * Builds the widgets of modifier cards and the block picker dialog out of plain Qt layouts. The
 * free functions create widgets under the parent they are given, and Qt's parent ownership deletes
 * them with it. Block rows and chips are flat push buttons with a layout inside, so their minimum
 * heights are set by hand. User actions leave through std::function callbacks that are copied or
 * moved into the connections; they are called without a check for empty, so callers must pass real
 * functions.
 */
#include "convert/modifier_parts.hpp"

#include <QDialog>
#include <QFontMetrics>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "catalog/views/block_picker_single_sheet.hpp"
#include "catalog/views/block_preview.hpp"
#include "convert/conversion_sliders.hpp"
#include "convert/fine_tune_rules.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria::Convert {

namespace {

const QColor accentBlue(10, 132, 255);

// Draws an 18 point symbol centred in a 36 point tile. The tile's background is the symbol's own
// colour at 15% opacity, so one colour choice sets both.
QLabel* symbolTile(std::string_view symbol, bool accented, QWidget* parent) {
  auto* tile = new QLabel(parent);
  tile->setFixedSize(36, 36);
  tile->setAlignment(Qt::AlignCenter);
  const QColor colour =
      accented ? accentBlue : parent->palette().color(QPalette::PlaceholderText);
  tile->setPixmap(
      UI::symbolIcon(knownSymbol(symbol, "square.stack.3d.up"), colour, 18).pixmap(18, 18));
  QColor fill = colour;
  fill.setAlphaF(0.15f);
  tile->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 10px;")
                          .arg(fill.red())
                          .arg(fill.green())
                          .arg(fill.blue())
                          .arg(fill.alphaF()));
  return tile;
}

// Changes the label in place and returns it, so it also serves eliding labels made by the caller.
// The scale multiplies the label's present point size: 0.8 turns 10 points into 8, and a second
// call would scale again. The font must be sized in points, as Qt reports -1 for one sized in
// pixels. A secondary label takes its colour through a palette role.
QLabel* styled(QLabel* label, double scale, bool bold, bool secondary) {
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setBold(bold);
  label->setFont(font);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QLabel* styledLabel(const QString& text, double scale, bool bold, bool secondary,
                    QWidget* parent) {
  return styled(new QLabel(text, parent), scale, bold, secondary);
}

}  // namespace

ModifierCard::ModifierCard(const ModifierCardLook& look, std::function<void()> toggle,
                           QWidget* parent)
    : QFrame(parent), accented_(look.accented) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 18);
  // A collapsed card has an empty content layout below the header; zero spacing keeps that from
  // adding a gap at the bottom.
  layout->setSpacing(look.expanded ? look.spacing : 0);
  header_ = new QPushButton(this);
  header_->setFlat(true);
  header_->setCursor(Qt::PointingHandCursor);
  header_->setAccessibleName(look.title);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  row->addWidget(symbolTile(look.symbol, look.accented, header_));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(styledLabel(look.title, 1.05, true, false, header_));
  if (look.accented && !look.badge.isEmpty()) {
    QLabel* badge = styledLabel(look.badge, 0.8, true, false, header_);
    badge->setObjectName("convert.enabledBadge");
    badge->setStyleSheet("color: rgb(10,132,255);");
    titleRow->addWidget(badge);
  }
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  QLabel* subtitle = styledLabel(look.subtitle, 0.92, false, true, header_);
  subtitle->setWordWrap(true);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  // A small triangle shows the state: pointing up while expanded, down while collapsed. It is
  // fixed at construction, like the rest of the look, so a change of state needs a new card.
  row->addWidget(styledLabel(look.expanded ? QStringLiteral("\u25B4") : QStringLiteral("\u25BE"),
                             1.2, true, true, header_));
  // A push button computes its size hint from its own text and icon, not from a layout inside it.
  // Without this minimum the header would be squeezed to the height of an empty button.
  header_->setMinimumHeight(row->sizeHint().height());
  connect(header_, &QPushButton::clicked, this, [toggle = std::move(toggle)] { toggle(); });
  layout->addWidget(header_);
  content_ = new QVBoxLayout;
  content_->setSpacing(12);
  layout->addLayout(content_);
}

// Appends to the content layout at the time of the call, so the row ends up last only when the
// caller has added the other content before. The leading stretch pushes the button to the trailing
// edge.
QPushButton* ModifierCard::addResetRow(const QString& title, std::function<void()> reset) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* button = new QPushButton(UI::symbolIcon("arrow.counterclockwise", QColor(255, 59, 48)),
                                 title, this);
  button->setObjectName("convert.reset");
  button->setStyleSheet("color: rgb(255,59,48);");
  connect(button, &QPushButton::clicked, this, [reset = std::move(reset)] { reset(); });
  row->addWidget(button);
  content_->addLayout(row);
  return button;
}

// Paints the whole card itself and does not call QFrame's painting, so frame styles set on the
// card have no effect. The fill is the text colour at low opacity, which follows the palette in
// light and dark schemes.
void ModifierCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.055f);
  QColor outline = accented_ ? accentBlue : palette().color(QPalette::WindowText);
  outline.setAlphaF(accented_ ? 0.6f : 0.09f);
  painter.setBrush(fill);
  painter.setPen(QPen(outline, 1));
  // The half point inset puts the centre of the one point outline inside the widget, so its outer
  // half is not clipped: a card 100 wide is outlined from 0.5 to 99.5.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// The returned views point at string literals, so they stay valid for the whole program. A value
// that matches no case gives three empty views.
ModifierCardTexts modifierCardTexts(FineTuneSection section) {
  switch (section) {
    case FineTuneSection::baseBlock:
      return {"square.grid.3x3", "convert.baseBlock", "convert.baseBlockSubtitle"};
    case FineTuneSection::roof:
      return {"house.fill", "convert.roofBlock", "convert.roofOverlaySubtitle"};
    case FineTuneSection::overlay:
      return {"square.3.layers.3d.top.filled", "overlay", "convert.overlaySubtitle"};
    case FineTuneSection::randomVariation:
      return {"sparkles", "convert.randomVariation", "convert.randomVariationSubtitle"};
    case FineTuneSection::layering:
      return {"rectangle.3.group.fill", "convert.layering", "convert.layeringSubtitle"};
  }
  return {};
}

void addLayerRowContent(const HeightLayerRule& rule, const LayerRowParts& parts,
                        const UI::BlockPickerContext& context, std::string_view languageCode,
                        QVBoxLayout* layout, QWidget* row) {
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  // One colour is used for both the bar and the slider, so a layer reads as one unit; it comes
  // from the block, or from the palette when the block has none.
  const QColor swatch = blockSwatchColor(context.catalog, rule.blockID, row->palette());
  auto* bar = new QFrame(row);
  bar->setFixedSize(5, parts.previewSide);
  // HexArgb writes the opacity first, as in #80ff0000 for a half opaque red, and so keeps it in
  // the style sheet; the plain name() would drop it.
  bar->setStyleSheet(
      QString("background: %1; border-radius: 2px;").arg(swatch.name(QColor::HexArgb)));
  top->addWidget(bar);
  auto* titleBox = new QWidget(row);
  titleBox->setFixedWidth(parts.titleWidth);
  auto* titles = new QVBoxLayout(titleBox);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(3);
  titles->addWidget(styledLabel(parts.title, 1.0, true, false, titleBox));
  // The percent signs after the placeholders are literal: 20 and 45 give "20% - 45%".
  QLabel* band = styledLabel(QString("%1% - %2%").arg(rule.minPercent).arg(rule.maxPercent), 0.85,
                             false, true, titleBox);
  band->setObjectName("convert.layerBand");
  titles->addWidget(band);
  top->addWidget(titleBox);
  top->addWidget(blockRowButton(rule.blockID, parts.previewSide, false, context, languageCode,
                                parts.openBlock, row),
                 1);
  auto* trash = new QPushButton(UI::symbolIcon("trash.fill", QColor(255, 59, 48), 16), {}, row);
  trash->setObjectName("convert.deleteLayer");
  trash->setFlat(true);
  // The callback is copied out of `parts`, which is a reference and need not live past this call.
  QObject::connect(trash, &QPushButton::clicked, trash, [remove = parts.remove] { remove(); });
  top->addWidget(trash);
  layout->addLayout(top);
  layout->addWidget(new HeightLayerRangeSlider(
      static_cast<double>(rule.minPercent), static_cast<double>(rule.maxPercent), swatch,
      parts.writeLower, parts.writeUpper, std::string(languageCode), 0, 100, 18, row));
}

// The tile and the two labels are children of the button, and its accessible name is set
// separately because the button has no text of its own to announce. The text column takes the
// stretch, so the chevron sits at the trailing edge.
QPushButton* blockRowButton(const std::string& blockID, int previewSide, bool chevron,
                            const UI::BlockPickerContext& context, std::string_view languageCode,
                            std::function<void()> open, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName("convert.blockRow");
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(button);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(12);
  auto* tile = new UI::BlockPreviewInline(blockID, context.catalog, context.thumbnails, languageCode,
                                         button);
  tile->setFixedSize(previewSide, previewSide);
  row->addWidget(tile);
  const BlockNameLines lines = blockNameLines(context.catalog, blockID, languageCode);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  // A narrow row ends the name and the id in an ellipsis, never cuts them off.
  texts->addWidget(styled(new UI::ElidingLabel(QString::fromStdString(lines.name), button), 1.0, true, false));
  texts->addWidget(styled(new UI::ElidingLabel(QString::fromStdString(lines.id), button), 0.82, false, true));
  row->addLayout(texts, 1);
  if (chevron) {
    QLabel* mark = new QLabel(button);
    // The chevron is a pixmap in the palette's colour at this moment; a later palette change does
    // not recolour it.
    mark->setPixmap(UI::symbolIcon("chevron.right", button->palette().color(
                                                         QPalette::PlaceholderText), 16)
                        .pixmap(16, 16));
    row->addWidget(mark);
  }
  // The tile plus the 8 point margins above and below: a 44 point tile needs 60.
  button->setMinimumHeight(previewSide + 16);
  button->setAccessibleName(QString::fromStdString(lines.name));
  QObject::connect(button, &QPushButton::clicked, button, [open = std::move(open)] { open(); });
  return button;
}

namespace {

// A chip's room around its name, and its narrowest and widest width.
constexpr int chipInset = 8;
constexpr int chipMinimumWidth = 76;
constexpr int chipMaximumWidth = 156;

}  // namespace

// Builds the chips once from `ids`; the strip does not follow later changes to the list, so the
// caller rebuilds it. An id that occurs twice gets two chips, and both callbacks receive the id
// rather than the position, so the two cannot be told apart. An empty list gives a strip with only
// the stretch.
QWidget* blockChipStrip(const std::vector<std::string>& ids, const UI::BlockPickerContext& context,
                        std::string_view languageCode, std::function<void(std::string)> open,
                        std::function<void(std::string)> remove, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName("convert.chipStrip");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The strip fills the viewport when the chips are narrower, and the final stretch then keeps
  // them at the leading edge. When they need more, the strip keeps its minimum width and can be
  // scrolled although the bars are hidden.
  scroll->setWidgetResizable(true);
  auto* strip = new QWidget(scroll);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  for (const std::string& id : ids) {
    auto* chip = new QFrame(strip);
    chip->setObjectName("convert.chip");
    auto* column = new QVBoxLayout(chip);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* pick = new QPushButton(chip);
    pick->setFlat(true);
    auto* label = new QVBoxLayout(pick);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    auto* tile = new UI::BlockPreviewInline(id, context.catalog, context.thumbnails, languageCode, pick);
    tile->setFixedSize(44, 44);
    label->addWidget(tile, 0, Qt::AlignHCenter);
    const BlockNameLines lines = blockNameLines(context.catalog, id, languageCode);
    // One line: the chip widens for its name (the strip scrolls when the chips need more than
    // its width); only a name longer than the widest chip ends in an ellipsis, the whole name in
    // the tooltip.
    const QString fullName = QString::fromStdString(lines.name);
    QLabel* name = styledLabel(fullName, 0.78, true, false, pick);
    // Measured with the label's font after styling, since the scaled bold font sets the real
    // width. A name 100 wide gives 102, and a chip of 118 with its insets; one of 40 is raised to
    // the minimum 76; one of 200 is held at 156, which leaves 140 for the elided text.
    const int nameWidth = QFontMetrics(name->font()).horizontalAdvance(fullName) + 2;
    const int chipWidth = std::clamp(nameWidth + 2 * chipInset, chipMinimumWidth, chipMaximumWidth);
    chip->setFixedWidth(chipWidth);
    name->setText(QFontMetrics(name->font())
                      .elidedText(fullName, Qt::ElideRight, chipWidth - 2 * chipInset));
    name->setAlignment(Qt::AlignHCenter);
    label->addWidget(name);
    // The button ignores its inner layout when it sizes itself. Of these 70 points the tile takes
    // 44 and the gap 6, which leaves 20 for the name.
    pick->setMinimumHeight(70);
    pick->setAccessibleName(fullName);
    pick->setToolTip(fullName);
    // Each connection holds its own copy of the id, because the loop variable refers into the
    // caller's list.
    QObject::connect(pick, &QPushButton::clicked, pick, [open, id] { open(id); });
    column->addWidget(pick);
    auto* trash = new QPushButton(UI::symbolIcon("trash.fill", QColor(255, 59, 48), 16), {}, chip);
    trash->setObjectName("convert.chipRemove");
    trash->setFlat(true);
    QObject::connect(trash, &QPushButton::clicked, trash, [remove, id] { remove(id); });
    column->addWidget(trash, 0, Qt::AlignHCenter);
    row->addWidget(chip);
  }
  row->addStretch(1);
  scroll->setWidget(strip);
  // Taken after the chips are in place, as the height comes from the strip's hint; a scroll area
  // would otherwise choose a height of its own.
  scroll->setFixedHeight(strip->sizeHint().height() + 4);
  return scroll;
}

// The four components go to Qt in the order red, green, blue, opacity, each on a scale of 0 to 1.
// A block without a catalog colour falls back to the palette's highlight.
QColor blockSwatchColor(const BlockCatalog& catalog, std::string_view blockID,
                        const QPalette& palette) {
  const auto colour = blockAccentColor(catalog, blockID);
  if (!colour) return palette.color(QPalette::Highlight);
  return QColor::fromRgbF((*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]);
}

// Returns as soon as the dialog is shown; the answers come later through the callbacks. `chosen`
// may run more than once if the sheet reports several picks, while `closed` follows the end of the
// dialog.
void presentBlockPicker(QWidget* parent, const QString& title, const UI::BlockPickerContext& context,
                        const std::string& selected, std::function<void(std::string)> chosen,
                        std::function<void()> closed) {
  auto* dialog = new QDialog(parent->window());
  dialog->setObjectName("convert.blockPicker");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // A window of the window's, the picker still belongs to the part that opened it: it goes with
  // it (a switch of scheme or language builds the page again, and one that kept the picker open
  // opens its own), and its answers reach no part that is gone.
  const QPointer<QWidget> owner(parent);
  // The dialog is a child of the window, so the death of `parent` alone would not delete it.
  // deleteLater leaves the deletion to the event loop instead of doing it inside the signal.
  QObject::connect(parent, &QObject::destroyed, dialog, [dialog] {
    dialog->hide();
    dialog->deleteLater();
  });
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  // Shared by the sheet's reader and writer, so after a pick the sheet reads back the new id
  // without any help from the caller. It lives as long as those two functions do.
  auto current = std::make_shared<std::string>(selected);
  auto* sheet = new UI::BlockPickerSingleSheet(
      title, {}, context,
      {[current] { return *current; },
       [current, owner, chosen = std::move(chosen)](std::string id) {
         *current = id;
         // The shared copy is written before this line because the id is moved away here.
         if (owner != nullptr) chosen(std::move(id));
       }},
      true, [dialog] { dialog->close(); }, dialog);
  layout->addWidget(sheet);
  // Closing the window, Escape and the sheet's own close function all end in QDialog::finished, so
  // one connection covers them.
  QObject::connect(dialog, &QDialog::finished, dialog, [owner, closed = std::move(closed)] {
    if (owner != nullptr) closed();
  });
  // Leaves a margin of the parent window visible: in a window of 800 by 600 the dialog opens at
  // 760 by 560 at most.
  dialog->resize(sheet->sizeHint().boundedTo(parent->window()->size() - QSize(40, 40)));
  dialog->open();
}

// Returns one of the two views it was given, so the result is valid only as long as the text
// behind that argument. The fallback itself is not looked up.
std::string_view knownSymbol(std::string_view symbol, std::string_view fallback) {
  const auto names = UI::symbolNames();
  return std::find(names.begin(), names.end(), symbol) != names.end() ? symbol : fallback;
}

// Takes the first item until none is left, so the layout itself stays and can be filled again.
// Nested layouts are emptied first: their widgets belong to the parent widget, not to the layout,
// and would stay on screen if only the layout were deleted.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Deletion waits for the event loop; hiding at once keeps the old widget from showing beside
      // its replacement until then.
      widget->hide();
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

}  // namespace Tessaria::Convert
