/*
 * Measures, places and paints a message box whose height follows from its text. The size hints,
 * heightForWidth and paintEvent all go through textRect, so the room asked for and the text drawn
 * agree. show stores the message and its kind and announces the new size to the layout. After
 * floatAtBottom, place sets the geometry itself, on each show and each time the parent is resized.
 */
#include "platform/ui/status_banner.hpp"

#include <QEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {
// Shared by measuring and drawing: with different flags the lines would break differently and the
// text could leave its box.
constexpr int textFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
}  // namespace

StatusBanner::StatusBanner(QWidget* parent, Style style) : QWidget(parent), style_(style) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The tables are static, so the reference returned stays valid.
const StatusBanner::Metrics& StatusBanner::metrics() const {
  static constexpr Metrics desktop{12, 16, 16, 22, 18, 0.12, 0.35, true};
  static constexpr Metrics inlined{10, 14, 12, 16, 14, 0.16, 0.45, false};
  static constexpr Metrics gate{10, 14, 12, 18, 12, 0.12, 0.32, true};
  switch (style_) {
    case Style::inlined:
      return inlined;
    case Style::gate:
      return gate;
    case Style::desktop:
      break;
  }
  return desktop;
}

QFont StatusBanner::messageFont() const {
  QFont font = this->font();
  font.setWeight(QFont::DemiBold);
  if (style_ == Style::inlined) font.setPointSizeF(font.pointSizeF() * 0.9);
  return font;
}

void StatusBanner::floatAtBottom() {
  // A second call changes nothing, and without a parent there is nothing to float over.
  if (floating_ || parentWidget() == nullptr) return;
  floating_ = true;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  parentWidget()->installEventFilter(this);
  place();
}

void StatusBanner::show(const std::string& message, Kind kind) {
  message_ = QString::fromStdString(message);
  kind_ = kind;
  setAccessibleName(message_);
  updateGeometry();
  update();
  // Qualified, because the show with two arguments hides the one inherited from QWidget.
  QWidget::show();
  if (floating_) place();
}

bool StatusBanner::eventFilter(QObject* watched, QEvent* event) {
  // Only observes the resize; the parent still receives its event.
  if (floating_ && watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void StatusBanner::place() {
  const QWidget* host = parentWidget();
  if (host == nullptr) return;
  constexpr int margin = 24;
  constexpr int widest = 560;
  const int room = std::max(host->width() - 2 * margin, 120);
  // The parent's room has the last word. A parent 300 wide leaves 300 - 48 = 252, which wins over
  // the usual minimum of 280.
  const int width = std::min({std::max(sizeHint().width(), 280), widest, room});
  const int height = heightForWidth(width);
  setGeometry((host->width() - width) / 2, std::max(host->height() - height - margin, 0), width, height);
  raise();
}

QRect StatusBanner::textRect(int width) const {
  const Metrics& m = metrics();
  const int left = m.paddingX + m.symbol + m.spacing;
  // In the desktop style a width of 320 leaves 320 - 50 - 16 = 254 for the text. A banner narrower
  // than its padding still measures with 1.
  const int textWidth = std::max(width - left - m.paddingX, 1);
  const QRect bounds = QFontMetrics(messageFont()).boundingRect(QRect(0, 0, textWidth, 100000),
                                                                textFlags, message_);
  // At least as high as the symbol, so a short line does not squeeze it.
  return {left, m.paddingY, textWidth, std::max(bounds.height(), m.symbol)};
}

int StatusBanner::heightForWidth(int width) const {
  return textRect(width).height() + 2 * metrics().paddingY;
}

QSize StatusBanner::sizeHint() const {
  const Metrics& m = metrics();
  const int width = QFontMetrics(messageFont()).horizontalAdvance(message_) + 2 * m.paddingX +
                    m.symbol + m.spacing;
  // Longer messages wrap instead of asking for more width.
  const int bounded = std::min(width, 480);
  return {bounded, heightForWidth(bounded)};
}

QSize StatusBanner::minimumSizeHint() const { return {120, heightForWidth(120)}; }

void StatusBanner::paintEvent(QPaintEvent*) {
  const Metrics& m = metrics();
  // The gate's page is dark whatever the palette says.
  const UiColors& colors = uiColors(style_ == Style::gate || isDarkPalette(palette()));
  const QColor tint = kind_ == Kind::success ? colors.success
                      : kind_ == Kind::error ? colors.danger
                                             : colors.warning;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = tint;
  fill.setAlphaF(static_cast<float>(m.fill));
  QColor stroke = tint;
  stroke.setAlphaF(static_cast<float>(m.stroke));
  // Half a pixel inwards, so the stroke of width 1 lies inside the widget and on whole pixels.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (floating_) {
    // Over the screen's content the tint stands on the window's own colour.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(box, m.radius, m.radius);
  }
  painter.setPen(QPen(stroke, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, m.radius, m.radius);
  const QRect text = textRect(width());
  const qreal symbolY = m.symbolAtTop ? m.paddingY : (height() - m.symbol) / 2.0;
  paintSymbol(painter, QRectF(m.paddingX, symbolY, m.symbol, m.symbol),
              kind_ == Kind::success ? "checkmark.circle" : "exclamationmark.triangle", tint);
  painter.setFont(messageFont());
  painter.setPen(style_ == Style::gate ? QColor(Qt::white) : colors.text);
  painter.drawText(text, textFlags, message_);
}

}  // namespace Tessaria::UI
