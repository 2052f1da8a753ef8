/*
 * Lays out the picker sheet and paints its choice cards. The frame builds its header once, and
 * setTexts fills in the wording later. A card has no layout: place() positions its children by
 * hand, after a resize and after new texts, while heightForWidth tells the surrounding layout the
 * height this needs. Both take the name's height from nameHeight, so the reserved and the used
 * space agree.
 */
#include "platform/ui/block_picker_parts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/icon_button.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

constexpr int cardPadding = 12;
constexpr int cardSpacing = 8;
constexpr int nameMinimumHeight = 38;

// The secondary colour is a palette role, not a fixed colour, so it follows a change of scheme.
// Mouse events pass through the label, so a click on a card's text reaches the card.
QLabel* textLabel(int pixelSize, bool semibold, bool secondary, QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  if (semibold) font.setWeight(QFont::DemiBold);
  label->setFont(font);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

BlockPickerFrame::BlockPickerFrame(QWidget* controls, QWidget* content,
                                   std::function<void()> close, QWidget* parent,
                                   ContentScrolling scrolling)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QVBoxLayout;
  header->setContentsMargins(24, 24, 24, 24);
  header->setSpacing(18);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(20);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  title_ = textLabel(32, false, false, this);
  QFont titleFont = title_->font();
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  subtitle_ = textLabel(14, false, true, this);
  count_ = textLabel(13, false, true, this);
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  texts->addWidget(count_);
  titleRow->addLayout(texts);
  titleRow->addStretch(1);
  close_ = new IconButton("xmark", this);
  close_->setFixedSize(38, 38);
  close_->setObjectName("blockPicker.mac.close");
  // Both connections below store their own copy of this lambda, and an empty function makes
  // closing do nothing.
  auto run = [close = std::move(close)] {
    if (close) close();
  };
  QObject::connect(close_, &QAbstractButton::clicked, this, run);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape works only while the focus is in the frame or one of its children, so it doesn't act
  // for the rest of the window.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, this, run);
  titleRow->addWidget(close_);
  header->addLayout(titleRow);
  header->addWidget(controls);
  column->addLayout(header);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  column->addWidget(divider);
  // The content scrolls itself here, so the right and bottom margins are 0 and its view reaches
  // the frame's edges. Returning early keeps it out of a second scroll area.
  if (scrolling == ContentScrolling::own) {
    auto* area = new QVBoxLayout;
    area->setContentsMargins(24, 24, 0, 0);
    area->addWidget(content, 1);
    column->addLayout(area, 1);
    return;
  }
  QWidget* page = nullptr;
  QScrollArea* scroll = transparentScrollArea(this, page);
  scroll->setObjectName("blockPicker.mac.grid");
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(24, 24, 24, 24);
  pageLayout->addWidget(content);
  // Takes up the spare height, so a short grid stays at the top.
  pageLayout->addStretch(1);
  column->addWidget(scroll, 1);
}

void BlockPickerFrame::setTexts(const QString& title, const QString& subtitle,
                                const QString& countText, const QString& closeTitle) {
  title_->setText(title);
  subtitle_->setText(subtitle);
  // A hidden label also gives up its spacing in the layout, which an empty one would keep.
  subtitle_->setVisible(!subtitle.isEmpty());
  count_->setText(countText);
  close_->setTitle(closeTitle);
}

void BlockPickerFrame::paintEvent(QPaintEvent*) {
  // The plain sheet grey: 30/255 in the dark scheme, 0.97 else.
  const bool dark = isDarkPalette(palette());
  QPainter(this).fillRect(rect(), dark ? hostedModelPageSurface(true)
                                       : QColor::fromRgbF(0.97F, 0.97F, 0.97F));
}

// The card becomes the preview's parent and so owns it. The preview lets mouse events through,
// otherwise a click on it wouldn't press the button.
BlockPickerCard::BlockPickerCard(QWidget* preview, QWidget* parent)
    : QAbstractButton(parent), preview_(preview) {
  setCursor(Qt::PointingHandCursor);
  preview_->setParent(this);
  preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
  name_ = textLabel(15, true, false, this);
  name_->setWordWrap(true);
  name_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  subtitle_ = textLabel(12, false, true, this);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void BlockPickerCard::setTexts(const QString& name, const QString& subtitle) {
  name_->setText(name);
  // Kept in full because the label holds only the elided form; the tooltip shows it whole.
  subtitleText_ = subtitle;
  setText(name);
  setAccessibleName(name);
  setToolTip(name + QString::fromUtf8(" \u00b7 ") + subtitle);
  // A longer name may need another line, so the layout has to ask for the height again. If the
  // size stays the same no resize event follows, hence the direct call to place().
  updateGeometry();
  place();
}

void BlockPickerCard::setSelected(bool selected) {
  selected_ = selected;
  update();
}

namespace {

// Two lines of the name at the most, at least 38 high.
int nameHeight(const QLabel* name, int width) {
  const QFontMetrics metrics(name->font());
  const int twoLines = metrics.lineSpacing() * 2;
  // The height of 10000 leaves room for every wrapped line, and the width is at least 1 so that a
  // card without room can still be measured.
  const int wanted = metrics.boundingRect(QRect(0, 0, std::max(width, 1), 10000),
                                          Qt::TextWordWrap, name->text())
                         .height();
  // The minimum is applied last and wins over the two-line limit. With a line spacing of 20, three
  // lines are cut to 40 and a single line is raised to 38.
  return std::max(std::min(wanted, twoLines), nameMinimumHeight);
}

}  // namespace

// Must add up the same parts as place(), or the subtitle is cut off or a gap remains. For a width
// of 180, inner is 156 and the sum is 12 + 156 + 8 + 38 + 8 + 12 = 234 plus the subtitle's line,
// if the name needs only its minimum.
int BlockPickerCard::heightForWidth(int width) const {
  const int inner = std::max(width - 2 * cardPadding, 0);
  return cardPadding + inner + cardSpacing + nameHeight(name_, inner) + cardSpacing +
         QFontMetrics(subtitle_->font()).height() + cardPadding;
}

void BlockPickerCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  place();
}

// Works down from the top with y: at a width of 180 the preview starts at 12, the name at 176 and,
// below a name of 38, the subtitle at 222.
void BlockPickerCard::place() {
  const int inner = std::max(width() - 2 * cardPadding, 0);
  int y = cardPadding;
  preview_->setGeometry(cardPadding, y, inner, inner);
  y += inner + cardSpacing;
  const int nameLines = nameHeight(name_, inner);
  name_->setGeometry(cardPadding, y, inner, nameLines);
  y += nameLines + cardSpacing;
  const QFontMetrics metrics(subtitle_->font());
  // Elided from the full text each time, so a card that grows wider shows more of it again.
  subtitle_->setText(metrics.elidedText(subtitleText_, Qt::ElideRight, inner));
  subtitle_->setGeometry(cardPadding, y, inner, metrics.height());
}

void paintBlockPickerCardBackground(QPainter& painter, const QRectF& rect, const QPalette& palette,
                                    bool selected) {
  // The painter belongs to the caller, who may go on drawing with it, so its pen, brush and hints
  // are restored at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette.color(QPalette::WindowText);
  fill.setAlphaF(selected ? 0.08F : 0.035F);
  QColor stroke = selected ? uiColors(isDarkPalette(palette)).accent
                           : palette.color(QPalette::WindowText);
  if (!selected) stroke.setAlphaF(0.1F);
  const qreal line = selected ? 2 : 1;
  // A pen draws half its width on either side of the path. Moving the path in by that half (1 for
  // the selected outline, 0.5 else) keeps the outline inside rect.
  const QRectF shape = rect.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  painter.setPen(QPen(stroke, line));
  painter.setBrush(fill);
  painter.drawRoundedRect(shape, 16, 16);
  painter.restore();
}

// Only the background is drawn here; the preview and the labels are child widgets and appear on
// top of it.
void BlockPickerCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBlockPickerCardBackground(painter, QRectF(rect()), palette(), selected_);
}

}  // namespace Tessaria::UI
