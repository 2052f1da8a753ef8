/*
 * Provides the small painted widgets and the wrapping layout that block views are built from. The
 * widgets draw themselves in paintEvent() with fixed insets, and matching numbers return in
 * sizeHint() or in layout margins, so a change to one has to be carried to the other. FilterChip
 * and TintedButton leave pressing and checking to QAbstractButton, while ContentPlaceholder
 * handles the mouse itself. WrappingLayout uses one routine, place(), both to measure a height and
 * to position its items.
 */
#include "catalog/views/block_picker_controls.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

// Returns the scroll area and hands its content widget back through `row`, for the caller to fill
// with a layout. setWidget() makes the scroll area the owner of the row, so the two are deleted
// together.
QScrollArea* horizontalScrollRow(QWidget* parent, QWidget*& row) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row is stretched to the viewport when it needs less and keeps its minimum width when it
  // needs more, which is what makes it scroll.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  row = new QWidget(scroll);
  scroll->setWidget(row);
  // After setWidget, which gives the widget a background of its own.
  row->setAutoFillBackground(false);
  return scroll;
}

WrappingLayout::WrappingLayout(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
  setContentsMargins(0, 0, 0, 0);
}

WrappingLayout::~WrappingLayout() {
  // The layout owns its items, and QLayout does not delete them. Widgets inside the items belong
  // to their parent widget and stay.
  for (QLayoutItem* item : items_) delete item;
}

void WrappingLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* WrappingLayout::itemAt(int index) const {
  // Qt walks a layout by counting up until it gets null, so an index out of range has to be
  // answered this way.
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* WrappingLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

// The preferred size is a single row with no wrapping: items 50 and 60 wide with a spacing of 8
// ask for 118.
QSize WrappingLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += (width > 0 ? spacing_ : 0) + item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  return {width, height};
}

QSize WrappingLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) {
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  }
  return size;
}

// A trial run that moves nothing. The height of 0 does not matter, as place() reads only the
// position and the width.
int WrappingLayout::heightForWidth(int width) const { return place({0, 0, width, 0}, false); }

void WrappingLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

int WrappingLayout::rowCount(int width) const {
  int rows = 0;
  int x = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int w = std::min(item->sizeHint().width(), width);
    // This follows the wrapping rule of place(). With a width of 200, a spacing of 8 and three
    // items of 90, the second ends at 188 and the third would end at 286, so there are 2 rows.
    if (rows == 0 || (x > 0 && x + spacing_ + w > width)) {
      ++rows;
      x = w;
    } else {
      x += spacing_ + w;
    }
  }
  return rows;
}

int WrappingLayout::place(const QRect& rect, bool apply) const {
  int x = rect.x();
  int y = rect.y();
  int rowHeight = 0;
  bool rowEmpty = true;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    const int w = std::min(hint.width(), rect.width());
    // QRect::right() is x + width - 1, so 1 is added back: in a width of 200 an item may end at
    // exactly 200. The first item of a row is exempt, as wrapping it would leave an empty row
    // behind.
    if (!rowEmpty && x + spacing_ + w > rect.right() + 1) {
      x = rect.x();
      y += rowHeight + spacing_;
      rowHeight = 0;
      rowEmpty = true;
    }
    if (!rowEmpty) x += spacing_;
    const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height();
    if (apply) item->setGeometry(QRect(x, y, w, h));
    x += w;
    rowHeight = std::max(rowHeight, h);
    rowEmpty = false;
  }
  // Items of a row share its height; the rows are centred on nothing else.
  return y + rowHeight - rect.y();
}

BlockSearchField::BlockSearchField(QWidget* parent) : QWidget(parent) {
  setFixedHeight(46);
  auto* row = new QHBoxLayout(this);
  // The left margin keeps the text clear of the symbol that paintEvent() draws from 14 to 34.
  row->setContentsMargins(44, 0, 14, 0);
  edit_ = new QLineEdit(this);
  edit_->setFrame(false);
  edit_->setClearButtonEnabled(true);
  QFont font = edit_->font();
  font.setPixelSize(15);
  edit_->setFont(font);
  QPalette palette = edit_->palette();
  // Without this the editor would paint its own background over the rounded shape underneath.
  palette.setColor(QPalette::Base, Qt::transparent);
  edit_->setPalette(palette);
  row->addWidget(edit_);
  setFocusProxy(edit_);
}

void BlockSearchField::setPlaceholder(const QString& text) {
  edit_->setPlaceholderText(text);
  edit_->setAccessibleName(text);
}

void BlockSearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = isDarkPalette(palette());
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(dark ? 0.08F : 0.05F);
  QColor stroke = palette().color(QPalette::WindowText);
  stroke.setAlphaF(edit_->hasFocus() ? 0.25F : 0.1F);
  painter.setPen(QPen(stroke, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  paintSymbol(painter, QRectF(14, (height() - 20) / 2.0, 20, 20), "magnifyingglass",
              uiColors(dark).secondaryText);
}

FilterChip::FilterChip(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FilterChip::sizeHint() const {
  QFont font = this->font();
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  // The text starts at 16 + 20 + 8 = 44. A text 60 wide gives 122, and paintEvent() leaves it 122
  // - 44 - 14 = 64, so 4 pixels are spare.
  return {16 + 20 + 8 + QFontMetrics(font).horizontalAdvance(text()) + 18, 44};
}

void FilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = isDarkPalette(palette());
  const UiColors& colors = uiColors(dark);
  const bool on = isChecked();
  QColor fill = on ? colors.accent : palette().color(QPalette::WindowText);
  fill.setAlphaF(on ? 0.16F : 0.05F);
  QColor stroke = on ? colors.accent : palette().color(QPalette::WindowText);
  stroke.setAlphaF(on ? 0.55F : 0.12F);
  painter.setPen(QPen(stroke, 1));
  painter.setBrush(fill);
  const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
  paintSymbol(painter, QRectF(16, (height() - 20) / 2.0, 20, 20),
              on ? "checkmark.circle.fill" : "circle", on ? colors.accent : colors.secondaryText);
  QFont font = this->font();
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(44, 0, width() - 44 - 14, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   text());
}

TintedButton::TintedButton(Look look, bool large, QWidget* parent)
    : QAbstractButton(parent), look_(look), large_(large) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TintedButton::setSymbol(std::string_view symbol) {
  symbol_ = std::string(symbol);
  // The symbol is part of sizeHint(), so the layout has to ask again; setTint() changes colours
  // only and gets by with a repaint.
  updateGeometry();
  update();
}

void TintedButton::setTint(const QColor& tint, bool secondary) {
  tint_ = tint;
  secondary_ = secondary;
  update();
}

namespace {

QFont buttonFont(const QFont& base, bool large) {
  QFont font = base;
  font.setPixelSize(large ? 15 : 13);
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

QSize TintedButton::sizeHint() const {
  // A large button with a symbol and a text 50 wide is 16 + 26 + 50 + 16 = 108 wide; a small one
  // without a symbol is 12 + 50 + 12 = 74.
  const int symbolRoom = symbol_.empty() ? 0 : (large_ ? 18 : 16) + 8;
  const int padding = large_ ? 16 : 12;
  return {padding + symbolRoom + QFontMetrics(buttonFont(font(), large_)).horizontalAdvance(text()) +
              padding,
          large_ ? 40 : 30};
}

void TintedButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const UiColors& colors = uiColors(isDarkPalette(palette()));
  // secondary_ wins over a tint that was set, and the accent colour steps in when there is no
  // valid tint.
  QColor tint = secondary_ ? colors.secondaryText : tint_.isValid() ? tint_ : colors.accent;
  if (!isEnabled()) tint.setAlphaF(0.4F);
  const bool prominent = look_ == Look::prominent;
  QColor fill = tint;
  // The factors multiply the tint's own opacity, so a disabled button that is not prominent gets
  // 0.12 * 0.4 = 0.048 for the fill and 0.5 * 0.4 = 0.2 for the edge.
  fill.setAlphaF(prominent ? tint.alphaF() : 0.12F * tint.alphaF());
  QColor stroke = tint;
  stroke.setAlphaF(prominent ? 0 : 0.5F * tint.alphaF());
  if (isDown()) fill = fill.darker(115);
  painter.setPen(prominent ? QPen(Qt::NoPen) : QPen(stroke, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QColor content = prominent ? QColor(Qt::white) : tint;
  const int padding = large_ ? 16 : 12;
  int x = padding;
  if (!symbol_.empty()) {
    const int side = large_ ? 18 : 16;
    paintSymbol(painter, QRectF(x, (height() - side) / 2.0, side, side), symbol_, content);
    x += side + 8;
  }
  painter.setFont(buttonFont(font(), large_));
  painter.setPen(content);
  painter.drawText(QRect(x, 0, width() - x - padding + 1, height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

ContentPlaceholder::ContentPlaceholder(std::string_view symbol, int minimumHeight,
                                       std::function<void()> action, QWidget* parent)
    : QWidget(parent), symbol_(symbol), action_(std::move(action)) {
  setMinimumHeight(minimumHeight);
  // The parameter has been moved from, so the member is tested. Without an action the placeholder
  // keeps the normal cursor and ignores clicks.
  if (action_) setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  column->addStretch(1);
  // Room for the symbol, painted above the title.
  column->addSpacing(44);
  title_ = new QLabel(this);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(18);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  description_ = new QLabel(this);
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  description_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(title_);
  column->addWidget(description_);
  column->addStretch(1);
}

void ContentPlaceholder::setTexts(const QString& title, const QString& description) {
  title_->setText(title);
  description_->setText(description);
  setAccessibleName(title);
}

void ContentPlaceholder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The symbol hangs from the title, so it moves with the centred texts: it starts 40 above and is
  // 32 high, which leaves a gap of 8 and fits the 44 reserved in the layout.
  paintSymbol(painter, QRectF(width() / 2.0 - 16, title_->geometry().top() - 40, 32, 32),
              symbol_, uiColors(isDarkPalette(palette())).secondaryText);
}

void ContentPlaceholder::mouseReleaseEvent(QMouseEvent* event) {
  if (action_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    action_();
}

}  // namespace Tessaria::UI
