/*
 * Builds page parts from labels, symbols and buttons, plus a custom QLayout for two panels. The
 * layout asks adaptiveColumnWidths() for the widths, measures each panel at its width and hands
 * the heights to adaptiveColumnPlacement(); heightForWidth() and setGeometry() both take this
 * path, so the height they work with agrees. The widgets build their children once in the
 * constructor and show no text until setTexts() is called. Where there is a button, its click runs
 * the callback given at construction.
 */
#include "platform/ui/page_parts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "platform/ui/icons.hpp"
#include "platform/ui/layout_rules.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

// A symbol drawn large in the secondary text colour.
class LargeSymbol : public QWidget {
 public:
  // The view is copied into a std::string because painting happens later, when the caller's
  // characters may be gone.
  LargeSymbol(std::string_view symbol, int side, QWidget* parent)
      : QWidget(parent), symbol_(symbol) {
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The colour is read at each paint, so a palette change shows without any further call.
    paintSymbol(painter, QRectF(rect()), symbol_, palette().color(QPalette::PlaceholderText));
  }

 private:
  std::string symbol_;
};

// `scale` multiplies the default label font: 1.25 turns 12 points into 15. Secondary text uses a
// palette role rather than a fixed colour, so it follows a change of scheme.
QLabel* label(double scale, bool bold, bool secondary, QWidget* parent) {
  auto* text = new QLabel(parent);
  QFont font = text->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  if (bold) font.setWeight(QFont::Bold);
  text->setFont(font);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignHCenter);
  if (secondary) text->setForegroundRole(QPalette::PlaceholderText);
  return text;
}

}  // namespace

AdaptiveColumnsLayout::AdaptiveColumnsLayout(double spacing, double leadingMaxWidth,
                                             QWidget* parent)
    : QLayout(parent), spacing_(spacing), leadingMaxWidth_(leadingMaxWidth) {
  // The height and position sums below leave margins out, so they have to stay 0 for the two to
  // match the room given.
  setContentsMargins(0, 0, 0, 0);
}

AdaptiveColumnsLayout::~AdaptiveColumnsLayout() {
  // The layout owns its items but not the widgets in them: deleting a widget's item leaves the
  // widget to its parent.
  for (QLayoutItem* item : items_) delete item;
}

void AdaptiveColumnsLayout::setUsesColumns(bool usesColumns) {
  usesColumns_ = usesColumns;
  // Drops the cached geometry and requests a new layout pass, which then places the panels in the
  // new arrangement.
  invalidate();
}

// The order of adding decides the roles: the first item is the leading panel, the second the
// trailing one.
void AdaptiveColumnsLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* AdaptiveColumnsLayout::itemAt(int index) const {
  // Qt walks a layout by raising the index until it gets null, so an index past the end has to be
  // answered and not treated as an error.
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership passes to the caller. Later items move down one place, so taking the first of two
// makes the former trailing panel item 0.
QLayoutItem* AdaptiveColumnsLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  return item;
}

// The index is not checked here; the callers first make sure that there are exactly two items.
int AdaptiveColumnsLayout::itemHeight(int index, int width) const {
  const QLayoutItem* item = items_[static_cast<std::size_t>(index)];
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

QSize AdaptiveColumnsLayout::sizeHint() const {
  // An open proposal measures 1100 wide.
  constexpr int openWidth = 1100;
  return {count() == 2 ? openWidth : 0, heightForWidth(openWidth)};
}

int AdaptiveColumnsLayout::heightForWidth(int width) const {
  if (count() != 2) return 0;
  // Widths come first because a panel's height depends on its width when its text wraps; only then
  // can the placement be worked out.
  const AdaptiveColumnWidths widths =
      adaptiveColumnWidths(usesColumns_, spacing_, leadingMaxWidth_, width);
  const AdaptiveColumnPlacement placement = adaptiveColumnPlacement(
      usesColumns_, spacing_, leadingMaxWidth_, width,
      itemHeight(0, static_cast<int>(widths.leading)), itemHeight(1, static_cast<int>(widths.trailing)));
  // Rounded up so that a fraction does not cost the last row of pixels: 640.2 becomes 641.
  return static_cast<int>(std::ceil(placement.size.height));
}

void AdaptiveColumnsLayout::setGeometry(const QRect& rect) {
  // The base class stores the rectangle that geometry() reports, so this runs even when there is
  // nothing to place.
  QLayout::setGeometry(rect);
  if (count() != 2) return;
  const AdaptiveColumnWidths widths =
      adaptiveColumnWidths(usesColumns_, spacing_, leadingMaxWidth_, rect.width());
  // Cut to whole pixels exactly as in heightForWidth(). Measuring at another width here could give
  // a panel more lines than the height allowed for.
  const int leadingWidth = static_cast<int>(widths.leading);
  const int trailingWidth = static_cast<int>(widths.trailing);
  const int leadingHeight = itemHeight(0, leadingWidth);
  const int trailingHeight = itemHeight(1, trailingWidth);
  const AdaptiveColumnPlacement placement = adaptiveColumnPlacement(
      usesColumns_, spacing_, leadingMaxWidth_, rect.width(), leadingHeight, trailingHeight);
  // The placement is relative to the layout's own corner, so the offset of `rect` is added for
  // both panels.
  items_[0]->setGeometry(QRect(rect.x() + static_cast<int>(placement.leadingX),
                               rect.y() + static_cast<int>(placement.leadingY), leadingWidth,
                               leadingHeight));
  items_[1]->setGeometry(QRect(rect.x() + static_cast<int>(placement.trailingX),
                               rect.y() + static_cast<int>(placement.trailingY), trailingWidth,
                               trailingHeight));
}

MyModelsEmptyState::MyModelsEmptyState(MyModelsEmptyKind kind, std::function<void()> action,
                                       QWidget* parent)
    : QWidget(parent) {
  // This one flag picks the symbol, the object name and the button's icon; the texts come
  // separately through setTexts() and have to fit the same kind.
  const bool none = kind == MyModelsEmptyKind::noModels;
  setObjectName("myModels.mac.empty");
  setMinimumHeight(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 40, 24, 40);
  column->setSpacing(20);
  column->addStretch(1);
  column->addWidget(new LargeSymbol(none ? "shippingbox" : "magnifyingglass", 72, this), 0,
                    Qt::AlignHCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(12);
  title_ = label(2.1, true, false, this);
  message_ = label(1.25, false, true, this);
  message_->setMaximumWidth(720);
  texts->addWidget(title_);
  // Centred between stretches rather than by an alignment, which would give the wrapped message
  // the height of one line and cut off the rest.
  auto* messageRow = new QHBoxLayout;
  messageRow->addStretch(1);
  // At 100 against 1 and 1 the message takes nearly the whole row until it reaches its maximum of
  // 720. A row of 1000 then leaves 280, which the stretches split into 140 on each side.
  messageRow->addWidget(message_, 100);
  messageRow->addStretch(1);
  texts->addLayout(messageRow);
  column->addLayout(texts);
  // Comes on top of the column's spacing of 20, so the button sits 24 below the texts.
  column->addSpacing(4);
  button_ = new QPushButton(this);
  button_->setObjectName(none ? "myModels.mac.empty.convert" : "myModels.mac.empty.reset");
  button_->setIcon(symbolIcon(none ? "wand.and.stars" : "arrow.counterclockwise",
                              palette().color(QPalette::ButtonText), 18));
  button_->setMinimumHeight(36);
  QObject::connect(button_, &QPushButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  column->addWidget(button_, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void MyModelsEmptyState::setTexts(const QString& title, const QString& message,
                                  const QString& actionTitle) {
  title_->setText(title);
  message_->setText(message);
  button_->setText(actionTitle);
}

ConversionEmptyState::ConversionEmptyState(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(170);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  // Equal stretches above and below keep the group in the middle when the widget is taller than
  // its minimum.
  column->addStretch(1);
  column->addWidget(new LargeSymbol("cube", 36, this), 0, Qt::AlignHCenter);
  title_ = label(1.25, true, false, this);
  message_ = label(1.0, false, true, this);
  column->addWidget(title_);
  column->addWidget(message_);
  column->addStretch(1);
}

void ConversionEmptyState::setTexts(const QString& title, const QString& message) {
  title_->setText(title);
  message_->setText(message);
}

ConversionResumeRow::ConversionResumeRow(std::string_view icon, std::function<void()> action,
                                         QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(24);
  auto* file = new QHBoxLayout;
  file->setSpacing(12);
  file->addWidget(new LargeSymbol(icon, 28, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  name_ = new QLabel(this);
  QFont nameFont = name_->font();
  nameFont.setWeight(QFont::DemiBold);
  name_->setFont(nameFont);
  // The name gives way to the button: it takes whatever room is left and is cut to it.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  type_ = new QLabel(this);
  type_->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(name_);
  texts->addWidget(type_);
  file->addLayout(texts, 1);
  row->addLayout(file, 1);
  button_ = new QPushButton(this);
  button_->setObjectName("convert.mac.resume");
  button_->setIcon(symbolIcon("arrow.right", palette().color(QPalette::ButtonText), 16));
  // Mirrors the button's content so that the arrow comes after the title.
  button_->setLayoutDirection(Qt::RightToLeft);
  button_->setMinimumHeight(44);
  button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QObject::connect(button_, &QPushButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
  row->addWidget(button_);
}

void ConversionResumeRow::setTexts(const QString& filename, const QString& fileType,
                                   const QString& actionTitle) {
  // The full name is kept apart from the label, whose text may be a shortened form; the tooltip
  // still gives all of it.
  filename_ = filename;
  name_->setToolTip(filename);
  type_->setText(fileType);
  button_->setText(actionTitle);
  // The button's fixed policy holds it at its hint, and this minimum widens it by 36: a hint of
  // 120 gives 156. It has to follow setText(), which changes the hint.
  button_->setMinimumWidth(button_->sizeHint().width() + 36);
  elide();
}

QString ConversionResumeRow::shownFilename() const { return name_->text(); }

void ConversionResumeRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Qt lets the layout handle a resize before this handler runs, so the label already has its new
  // width here.
  elide();
}

void ConversionResumeRow::elide() {
  // Always starts from the full name, so a widened row gets back the letters that a narrow one
  // lost. A cut in the middle keeps the file extension in sight. The label's ignored width policy
  // stops the new text from changing the width it was cut to.
  name_->setText(name_->fontMetrics().elidedText(filename_, Qt::ElideMiddle, name_->width()));
}

QColor hostedModelPageSurface(bool dark) {
  const int grey = dark ? 30 : 250;
  return QColor(grey, grey, grey);
}

}  // namespace Tessaria::UI
