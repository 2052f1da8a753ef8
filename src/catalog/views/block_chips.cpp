/*
 * Draws the chosen blocks as chips and keeps them in step with the selection. BlockChipsRow
 * observes the selection, and refresh() discards the old chips and builds new ones from
 * chipOptions(). A chip's remove callback writes a smaller id set to the selection and does not
 * touch the row itself. Each chip also observes the thumbnail cache and repaints when it reports.
 * Both destructors still call the object they observed, so the selection and the cache have to
 * outlive these widgets.
 */
#include "catalog/views/block_chips.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "catalog/block_picker_rules.hpp"
#include "catalog/views/block_picker_controls.hpp"
#include "catalog/views/block_preview.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "localization/language_store.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

constexpr int chipPaddingX = 10;
constexpr int chipPaddingY = 6;
constexpr int chipSpacing = 6;
constexpr int symbolSide = 16;

// sizeHint() and paintEvent() both measure the name with this font; a size changed in only one of
// them would cut the name off or leave a gap.
QFont chipFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(13);
  return font;
}

}  // namespace

BlockChip::BlockChip(std::string blockID, QString name, int previewSide, bool chevron,
                     bool removable, BlockPickerContext context, QWidget* parent)
    : QWidget(parent),
      blockID_(std::move(blockID)),
      name_(std::move(name)),
      previewSide_(previewSide),
      chevron_(chevron),
      removable_(removable),
      context_(context) {
  setAccessibleName(name_);
  setToolTip(name_);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  observation_ = context_.thumbnails.observe([this] { update(); });
}

BlockChip::~BlockChip() { context_.thumbnails.removeObserver(observation_); }

QSize BlockChip::sizeHint() const {
  // A 28 pixel preview with chevron and remove button gives 10 + 28 + 6 + name + 16 + 22 + 10, so
  // 92 plus the name's width, and a height of 28 + 12 = 40.
  int width = chipPaddingX + previewSide_ + chipSpacing +
              QFontMetrics(chipFont(font())).horizontalAdvance(name_);
  if (chevron_) width += chipSpacing + 10;
  if (removable_) width += chipSpacing + symbolSide;
  return {width + chipPaddingX, previewSide_ + 2 * chipPaddingY};
}

QRect BlockChip::removeRect() const {
  if (!removable_) return {};
  return {width() - chipPaddingX - symbolSide, (height() - symbolSide) / 2, symbolSide,
          symbolSide};
}

void BlockChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = isDarkPalette(palette());
  const UiColors& colors = uiColors(dark);
  // The thin material: the card colour, a little translucent, with a hairline.
  QColor material = colors.cardBackground;
  material.setAlphaF(0.85F);
  painter.setPen(QPen(colors.controlEdge, 1));
  painter.setBrush(material);
  const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
  int x = chipPaddingX;
  paintBlockPreview(painter, QRectF(x, chipPaddingY, previewSide_, previewSide_),
                    blockPreviewLook(blockID_, context_.catalog, context_.thumbnails), dark);
  x += previewSide_ + chipSpacing;
  painter.setFont(chipFont(font()));
  painter.setPen(palette().color(QPalette::WindowText));
  const int nameWidth = QFontMetrics(painter.font()).horizontalAdvance(name_);
  painter.drawText(QRect(x, 0, nameWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, name_);
  x += nameWidth + chipSpacing;
  if (chevron_) {
    paintSymbol(painter, QRectF(x, (height() - 10) / 2.0, 10, 10), "chevron.right",
                colors.secondaryText);
  }
  if (removable_) paintSymbol(painter, removeRect(), "xmark.circle.fill", colors.secondaryText);
}

void BlockChip::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that got the press, even when the pointer has left it, so
  // dragging off the chip cancels the click.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // removable_ has to be tested first: without a button removeRect() is empty, but grown by 4 on
  // each side it would cover a few pixels in the top left corner. The growth makes the 16 pixel
  // symbol a 24 pixel target.
  if (removable_ && removeRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
    if (remove_) remove_();
    return;
  }
  if (open_) open_();
}

BlockChipsRow::BlockChipsRow(BlockSelection& selection, BlockPickerContext context,
                             bool allowsRemoval, std::function<void()> openPicker,
                             QWidget* parent)
    : QWidget(parent),
      selection_(selection),
      context_(context),
      editable_(true),
      allowsRemoval_(allowsRemoval),
      openPicker_(std::move(openPicker)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = horizontalScrollRow(this, row_);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, 4, 0, 4);
  rowLayout_->setSpacing(8);
  // The row is as wide as its chips: the scroll area scrolls it rather than squeezing them.
  rowLayout_->setSizeConstraint(QLayout::SetMinimumSize);
  placeholder_ = new ContentPlaceholder("square.grid.2x2", 0, openPicker_, this);
  column->addWidget(scroll_);
  column->addWidget(placeholder_);
  observation_ = selection_.changes().observe([this] { refresh(); });
  refresh();
}

BlockChipsRow::BlockChipsRow(BlockSelection& selection, BlockPickerContext context,
                             QWidget* parent)
    : BlockChipsRow(selection, context, true, {}, parent) {
  editable_ = false;
  // The delegated constructor has already built the row with editable_ true, so it is built again
  // with 22 pixel previews and without chevron or open callback.
  refresh();
}

BlockChipsRow::~BlockChipsRow() { selection_.changes().remove(observation_); }

void BlockChipsRow::refresh() {
  const std::string_view language = context_.language.effectiveLanguageCode();
  // Later: a chip's own remove button may be what changed the selection.
  for (BlockChip* chip : chips_) {
    // Deletion waits for the event loop, and until then the old chip is still a child of row_, so
    // it is hidden at once.
    chip->hide();
    chip->deleteLater();
  }
  // The loop below deletes layout items only, the stretch among them. Deleting a widget's layout
  // item leaves the widget alone, so no chip is freed twice.
  chips_.clear();
  while (QLayoutItem* item = rowLayout_->takeAt(0)) delete item;
  const std::vector<BlockOption> sorted = chipOptions(context_.catalog, selection_.ids(), language);
  for (const BlockOption& option : sorted) {
    auto* chip = new BlockChip(option.id, QString::fromStdString(option.name),
                               editable_ ? 28 : 22, editable_, allowsRemoval_, context_, row_);
    if (editable_) chip->onOpen(openPicker_);
    // The id is copied into the callback because the option lives in a local vector that ends with
    // this call.
    chip->onRemove([this, id = option.id] {
      std::set<std::string> ids = selection_.ids();
      ids.erase(id);
      selection_.replace(std::move(ids));
    });
    rowLayout_->addWidget(chip);
    chips_.push_back(chip);
  }
  rowLayout_->addStretch(1);
  const bool empty = sorted.empty();
  scroll_->setVisible(!empty);
  placeholder_->setVisible(empty);
  placeholder_->setTexts(localized("picker.noneSelected", language),
                 localized("picker.paletteEmpty", language));
  // The last 8 are the row's top and bottom margins of 4, so editable chips get 28 + 12 + 8 = 48
  // and plain ones 22 + 12 + 8 = 42.
  const int chipHeight = (editable_ ? 28 : 22) + 2 * chipPaddingY + 8;
  scroll_->setFixedHeight(chipHeight);
}

}  // namespace Tessaria::UI
