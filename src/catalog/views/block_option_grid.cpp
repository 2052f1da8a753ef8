/*
 * Shows block options as a scrolling grid of painted cards. BlockOptionModel supplies each card's
 * texts and chosen state by role, the delegate reads them while painting, and BlockOptionGrid
 * works out the column width and the cell size. The choice is kept outside: the model asks a
 * callback whether an id is chosen, and a click or key press hands the option to action_. Whoever
 * changes the selection calls selectionChanged() to get the cards redrawn. cardHeight() adds up
 * the same steps that the delegate's paint() walks down, so the two have to be changed together.
 */
#include "catalog/views/block_option_grid.hpp"

#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

#include "catalog/block_picker_rules.hpp"
#include "catalog/views/block_preview.hpp"
#include "catalog/views/block_thumbnails.hpp"
#include "platform/ui/block_picker_parts.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/layout_rules.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

BlockOptionModel::BlockOptionModel(const BlockCatalog& catalog, QObject* parent)
    : QAbstractListModel(parent), catalog_(catalog) {}

void BlockOptionModel::setOptions(std::vector<BlockOption> options) {
  // The reset makes views drop their indexes, the current one included, so a key press chooses
  // nothing until a card is current again.
  beginResetModel();
  options_ = std::move(options);
  endResetModel();
}

void BlockOptionModel::setLanguage(std::string languageCode) {
  languageCode_ = std::move(languageCode);
  // Subtitles and tooltips are looked up with the new code, while names come from the options and
  // change only through setOptions(). With no rows there is no valid first or last index to
  // report.
  if (!options_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

void BlockOptionModel::setIsSelected(std::function<bool(const std::string&)> isSelected) {
  isSelected_ = std::move(isSelected);
  selectionChanged();
}

void BlockOptionModel::selectionChanged() {
  if (!options_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {selectedRole});
}

int BlockOptionModel::rowCount(const QModelIndex& parent) const {
  // In a flat list an item has no children; returning the size for a valid parent would make the
  // list look like a tree.
  return parent.isValid() ? 0 : static_cast<int>(options_.size());
}

QVariant BlockOptionModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const BlockOption& option = options_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      return QString::fromStdString(option.name);
    case Qt::ToolTipRole:
      return QString::fromStdString(option.name + " \u00b7 " +
                                    blockTraitSubtitle(option.id, catalog_, languageCode_));
    case idRole:
      return QString::fromStdString(option.id);
    case subtitleRole:
      return QString::fromStdString(blockTraitSubtitle(option.id, catalog_, languageCode_));
    case selectedRole:
      return isSelected_ && isSelected_(option.id);
    case identifierRole:
      return QString::fromStdString("blockPicker.mac.option." + option.id);
    default:
      return {};
  }
}

namespace {

QFont sizedFont(const QFont& base, int pixelSize, bool semibold) {
  QFont font = base;
  font.setPixelSize(pixelSize);
  font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
  return font;
}

// `text` in at most `maxLines` lines of `width`, broken between words; with `breaksIds`, a text
// without blanks (an id) is broken inside where it must. A word wider than a line, and what does
// not fit into the last line, end in an ellipsis.
void drawLines(QPainter& painter, const QPointF& at, qreal width, const QString& text,
               int maxLines, bool breaksIds) {
  const QFontMetricsF metrics(painter.font());
  QTextLayout layout(text, painter.font());
  QTextOption wrapping;
  wrapping.setWrapMode(breaksIds && !text.contains(' ')
                           ? QTextOption::WrapAtWordBoundaryOrAnywhere
                           : QTextOption::WordWrap);
  layout.setTextOption(wrapping);
  layout.beginLayout();
  qreal y = at.y();
  for (int line = 0; line < maxLines; ++line) {
    QTextLine next = layout.createLine();
    if (!next.isValid()) break;
    next.setLineWidth(width);
    const int start = next.textStart();
    QString piece = text.mid(start, next.textLength()).trimmed();
    if (line == maxLines - 1 && start + next.textLength() < text.size()) {
      // The whole rest is elided, not just this line's piece, or the ellipsis would be missing
      // when the piece itself fits. With 30 characters and a last line covering 12 to 22,
      // everything from 12 to 30 goes in.
      piece = metrics.elidedText(text.mid(start).trimmed(), Qt::ElideRight, width);
    } else if (metrics.horizontalAdvance(piece) > width) {
      piece = metrics.elidedText(piece, Qt::ElideRight, width);
    }
    painter.drawText(QPointF(at.x(), y + metrics.ascent()), piece);
    y += metrics.lineSpacing();
  }
  layout.endLayout();
}

}  // namespace

// Paints one card per row; nothing is built per card.
class BlockOptionGrid::Delegate : public QStyledItemDelegate {
 public:
  Delegate(BlockOptionGrid& grid, const BlockCatalog& catalog,
           BlockThumbnailCache& thumbnails)
      : QStyledItemDelegate(&grid), grid_(grid), catalog_(catalog), thumbnails_(thumbnails) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return grid_.gridSize();
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The item rectangle is the whole cell, so the card leaves out the column and row spacing that
    // relayout() added to it.
    const QRectF card(option.rect.x(), option.rect.y(), grid_.columnWidth(), grid_.cardHeight());
    const bool selected = index.data(BlockOptionModel::selectedRole).toBool();
    const std::string id = index.data(BlockOptionModel::idRole).toString().toStdString();
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(BlockOptionModel::subtitleRole).toString();
    const QPalette& palette = grid_.palette();
    const bool dark = isDarkPalette(palette);
    const QColor secondary = uiColors(dark).secondaryText;
    if (grid_.style_ == CardStyle::plain) {
      paintBlockPickerCardBackground(*painter, card, palette, selected);
      // A card narrower than its two paddings would give a negative side; at a width of 160 the
      // side is 136.
      const qreal inner = std::max<qreal>(card.width() - 24, 0);
      qreal y = card.top() + 12;
      paintBlockPreview(*painter, QRectF(card.left() + 12, y, inner, inner),
                        blockPreviewLook(id, catalog_, thumbnails_), dark);
      y += inner + 8;
      const QFont nameFont = sizedFont(grid_.font(), 15, true);
      const int nameHeight = plainNameHeight(nameFont);
      painter->setFont(nameFont);
      painter->setPen(palette.color(QPalette::WindowText));
      drawLines(*painter, QPointF(card.left() + 12, y), inner, name, 2, false);
      y += nameHeight + 8;
      const QFont subtitleFont = sizedFont(grid_.font(), 12, false);
      const QFontMetrics metrics(subtitleFont);
      painter->setFont(subtitleFont);
      painter->setPen(secondary);
      painter->drawText(QRectF(card.left() + 12, y, inner, metrics.height()),
                        Qt::AlignTop | Qt::AlignLeft,
                        metrics.elidedText(subtitle, Qt::ElideRight, static_cast<int>(inner)));
      return;
    }
    // The marked card: the selection shows only in the mark.
    paintBlockPickerCardBackground(*painter, card, palette, false);
    const qreal inner = std::max<qreal>(card.width() - 16, 0);
    qreal y = card.top() + 8;
    const QRectF preview(card.left() + 8, y, inner, inner);
    paintBlockPreview(*painter, preview, blockPreviewLook(id, catalog_, thumbnails_), dark);
    // The mark is 18 wide and starts 22 left of the picture's right edge, which leaves 4 to the
    // right, the same as above it.
    const QRectF mark(preview.right() - 22, preview.top() + 4, 18, 18);
    // A 14 pixel disc in the base colour lies between picture and checkmark. Saving and restoring
    // keeps its pen and brush from reaching later drawing.
    if (selected) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(palette.color(QPalette::Base));
      painter->drawEllipse(mark.adjusted(2, 2, -2, -2));
      painter->restore();
    }
    paintSymbol(*painter, mark, selected ? "checkmark.circle.fill" : "circle",
                selected ? uiColors(dark).accent : secondary);
    y += inner + 6;
    const QFont nameFont = sizedFont(grid_.font(), 13, true);
    const QFontMetrics nameMetrics(nameFont);
    painter->setFont(nameFont);
    painter->setPen(palette.color(QPalette::WindowText));
    painter->drawText(QRectF(card.left() + 8, y, inner, nameMetrics.height()),
                      Qt::AlignTop | Qt::AlignLeft,
                      nameMetrics.elidedText(name, Qt::ElideRight, static_cast<int>(inner)));
    y += nameMetrics.height() + 4;
    const QFont captionFont = sizedFont(grid_.font(), 11, false);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    drawLines(*painter, QPointF(card.left() + 8, y), inner, subtitle, 2, true);
  }

  // Two lines of the name, at least 38 high.
  static int plainNameHeight(const QFont& font) {
    // cardHeight() uses the same function, so the space kept and the space painted agree. A line
    // spacing of 17 gives 34 and is raised to 38; 20 gives 40.
    return std::max(QFontMetrics(font).lineSpacing() * 2, 38);
  }
  // Two lines of the caption, at least 30 high.
  static int markedSubtitleHeight(const QFont& font) {
    return std::max(QFontMetrics(font).lineSpacing() * 2, 30);
  }

 private:
  BlockOptionGrid& grid_;
  const BlockCatalog& catalog_;
  BlockThumbnailCache& thumbnails_;
};

BlockOptionGrid::BlockOptionGrid(CardStyle style, Measures measures,
                                 const BlockCatalog& catalog,
                                 BlockThumbnailCache& thumbnails, QWidget* parent)
    : QListView(parent), style_(style), measures_(measures), thumbnails_(thumbnails) {
  model_ = new BlockOptionModel(catalog, this);
  delegate_ = new Delegate(*this, catalog, thumbnails);
  setModel(model_);
  setItemDelegate(delegate_);
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setUniformItemSizes(true);
  setLayoutMode(QListView::Batched);
  setBatchSize(512);
  // The chosen state comes from selectedRole; the view's own selection would be a second record of
  // it. The current index still moves with the arrow keys, which keyPressEvent() relies on.
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setObjectName("blockPicker.mac.grid");
  // action_ is read at the click, so onActivated() may set or replace it after construction.
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (action_ && index.isValid()) {
      action_(model_->options()[static_cast<std::size_t>(index.row())]);
    }
  });
  // An item view paints its cards on the viewport, so that is the widget to update when the cache
  // reports.
  observation_ = thumbnails_.observe([this] { viewport()->update(); });
  relayout();
}

BlockOptionGrid::~BlockOptionGrid() { thumbnails_.removeObserver(observation_); }

int BlockOptionGrid::cardHeight() const {
  const int width = columnWidth_;
  if (style_ == CardStyle::plain) {
    const int inner = std::max(width - 24, 0);
    // With a column of 160, a name of 38 and a subtitle line of 15 this is 12 + 136 + 8 + 38 + 8 +
    // 15 + 12 = 229.
    return 12 + inner + 8 + Delegate::plainNameHeight(sizedFont(font(), 15, true)) + 8 +
           QFontMetrics(sizedFont(font(), 12, false)).height() + 12;
  }
  const int inner = std::max(width - 16, 0);
  // With a column of 88, a name line of 16 and a caption of 30 the sum is 8 + 72 + 6 + 16 + 4 + 30
  // + 8 = 144, above the minimum of 136.
  return std::max(136, 8 + inner + 6 + QFontMetrics(sizedFont(font(), 13, true)).height() + 4 +
                           Delegate::markedSubtitleHeight(sizedFont(font(), 11, false)) + 8);
}

QRect BlockOptionGrid::cardRect(int row) const {
  // Coordinates are relative to the viewport, so a row scrolled out above has a negative top.
  const QRect cell = visualRect(model_->index(row));
  return {cell.topLeft(), QSize(columnWidth_, cardHeight())};
}

void BlockOptionGrid::resizeEvent(QResizeEvent* event) {
  // The cell size is set first, so that the base class arranges the items with it.
  relayout();
  QListView::resizeEvent(event);
}

void BlockOptionGrid::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
      currentIndex().isValid() && action_) {
    action_(model_->options()[static_cast<std::size_t>(currentIndex().row())]);
    return;
  }
  QListView::keyPressEvent(event);
}

void BlockOptionGrid::relayout() {
  // The bounds the list view lays its cells out in: the width inside the frame less room for
  // the scroll bar (so that showing it never changes the columns), where a cell that ends on the
  // last pixel already wraps. The viewport itself may not have its new size yet. Each cell
  // carries the spacing after its card, the last one too.
  const int scrollBar =
      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  // Contents 700 wide, a scroll bar of 15 and a spacing of 14 leave 700 - 15 - 1 - 14 = 670. The
  // lower limit of 1 covers a grid that has hardly any width yet.
  const int available = std::max(
      contentsRect().width() - scrollBar - 1 - static_cast<int>(measures_.columnSpacing), 1);
  const AdaptiveGridColumns columns =
      adaptiveGridColumns(available, measures_.minimumWidth, measures_.maximumWidth,
                          measures_.columnSpacing);
  // Rounding up could make the cells together wider than the space and push the last card to the
  // next row. The width is stored before cardHeight() runs, since that reads it.
  columnWidth_ = static_cast<int>(std::floor(columns.width));
  const QSize cell(columnWidth_ + static_cast<int>(measures_.columnSpacing),
                   cardHeight() + static_cast<int>(measures_.rowSpacing));
  // Setting the grid size makes the view lay out again, so it is skipped while the cell stays the
  // same.
  if (cell != gridSize()) setGridSize(cell);
}

}  // namespace Tessaria::UI
