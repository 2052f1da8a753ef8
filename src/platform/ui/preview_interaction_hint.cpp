/*
 * Lays a capsule over a preview and watches that preview's events to know when to hide it. The
 * parent's event filter drives everything: a resize places the capsule again, while a drag, wheel
 * turn or pinch calls setShown(false), after which it stays hidden until setShown(true).
 * sizeHint(), place() and paintEvent() share the constants below, so the widget is larger than the
 * visible capsule by the shadow's room.
 */
#include "platform/ui/preview_interaction_hint.hpp"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QLineF>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

// The capsule's padding and symbol, and the room around it for its shadow.
constexpr int hintPaddingX = 14;
constexpr int hintPaddingY = 9;
constexpr int hintSymbol = 18;
constexpr int hintSpacing = 10;
// Room on each side; the bottom gets hintShadowDrop more, because the shadow is moved down by that
// much.
constexpr int hintShadow = 10;
constexpr int hintShadowDrop = 4;
constexpr int hintInset = 12;

QFont hintFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * 0.9);
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

PreviewInteractionHint::PreviewInteractionHint(const QString& text, QWidget* preview)
    : QWidget(preview), text_(text) {
  setObjectName("interactionHint");
  // Pointer events go to the preview underneath, where eventFilter() sees them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  if (preview != nullptr) preview->installEventFilter(this);
  place();
  // A child added to a parent that is already visible stays hidden until it is shown explicitly.
  show();
}

void PreviewInteractionHint::setShown(bool shown) {
  shown_ = shown;
  setVisible(shown);
  // Placing also raises the hint again, above siblings added or raised while it was hidden.
  if (shown) place();
}

QSize PreviewInteractionHint::sizeHint() const {
  const QFontMetrics metrics(hintFont(font()));
  // The last 2 are slack against rounding, so a full-width capsule does not shorten its text. Text
  // 200 wide in a font 16 high gives a capsule of 258 x 36 and a widget of 278 x 60.
  const int capsuleWidth =
      hintPaddingX * 2 + hintSymbol + hintSpacing + metrics.horizontalAdvance(text_) + 2;
  const int capsuleHeight = hintPaddingY * 2 + std::max(hintSymbol, metrics.height());
  return {capsuleWidth + 2 * hintShadow, capsuleHeight + 2 * hintShadow + hintShadowDrop};
}

void PreviewInteractionHint::place() {
  QWidget* preview = parentWidget();
  if (preview == nullptr) return;
  const QSize wanted = sizeHint();
  // The capsule keeps 12 from the sides (and from a panel over the left); a narrow preview
  // narrows it (its text is cut short).
  const int left = std::clamp(coveredLeft_, 0, preview->width());
  const int room = preview->width() - left;
  // The inset counts from the capsule, so the widget itself may come within 12 - 10 = 2 of each
  // side. With 278 wanted in a room of 250 it becomes 246 wide, and the capsule spans 12 to 238.
  const int width = std::min(wanted.width(), room - 2 * (hintInset - hintShadow));
  setGeometry(left + (room - width) / 2, hintInset - hintShadow, std::max(width, 0), wanted.height());
  raise();
}

void PreviewInteractionHint::setCoveredLeft(int width) {
  if (width == coveredLeft_) return;
  // Stored unclamped: place() limits it to the current preview width, so the full value counts
  // again once the preview grows.
  coveredLeft_ = width;
  place();
}

void PreviewInteractionHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(hintShadow, hintShadow, -hintShadow,
                                                 -hintShadow - hintShadowDrop);
  const qreal radius = capsule.height() / 2;
  // A soft shadow, 4 below: rings of black that fade outwards, 12 % at their strongest.
  painter.setPen(Qt::NoPen);
  // Rings of 10, 8, 6, 4 and 2 are laid over each other. Their fade factors add up to 2.5, so
  // dividing by it brings the summed alpha to 0.12 where all five overlap.
  for (int ring = hintShadow; ring > 0; ring -= 2) {
    const qreal alpha = 0.12 * (1.0 - static_cast<qreal>(ring) / (hintShadow + 2)) / 2.5;
    painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)));
    const QRectF spread = capsule.translated(0, hintShadowDrop).adjusted(-ring, -ring, ring, ring);
    painter.drawRoundedRect(spread, radius + ring, radius + ring);
  }
  const bool dark = isDarkPalette(palette());
  const UiColors& colours = uiColors(dark);
  // The ultra-thin material: the card colour, mostly see-through, with a hairline.
  QColor material = colours.cardBackground;
  material.setAlphaF(0.78F);
  painter.setBrush(material);
  painter.setPen(QPen(colours.cardBorder, 1));
  painter.drawRoundedRect(capsule, radius, radius);
  const QColor text = palette().color(QPalette::WindowText);
  qreal x = capsule.left() + hintPaddingX;
  paintSymbol(painter,
                  QRectF(x, capsule.center().y() - hintSymbol / 2.0, hintSymbol, hintSymbol),
                  "hand.draw", text);
  x += hintSymbol + hintSpacing;
  painter.setFont(hintFont(font()));
  painter.setPen(text);
  const QRectF room(x, capsule.top(), capsule.right() - hintPaddingX - x, capsule.height());
  painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(text_, Qt::ElideRight,
                                                    static_cast<int>(room.width())));
}

bool PreviewInteractionHint::eventFilter(QObject* watched, QEvent* event) {
  if (watched != parentWidget()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Resize:
      place();
      break;
    case QEvent::MouseButtonPress:
      // Later moves are measured from this point, not from the previous move, so a slow drag adds
      // up: 0.5 away keeps the hint, 1.1 away hides it. Without a press, hovering does nothing.
      pressedAt_ = static_cast<QMouseEvent*>(event)->position();
      break;
    case QEvent::MouseButtonRelease:
      pressedAt_.reset();
      break;
    case QEvent::MouseMove: {
      const QPointF at = static_cast<QMouseEvent*>(event)->position();
      // A drag counts from one point on: a hand that only rests on the preview keeps the hint.
      if (shown_ && pressedAt_ && QLineF(*pressedAt_, at).length() >= 1.0) setShown(false);
      break;
    }
    case QEvent::Wheel:
      // Wheel events can carry no movement, as when a trackpad scroll starts or ends; those keep
      // the hint.
      if (shown_ && !static_cast<QWheelEvent*>(event)->angleDelta().isNull()) setShown(false);
      break;
    case QEvent::NativeGesture: {
      const auto* gesture = static_cast<QNativeGestureEvent*>(event);
      // Tested for each event by itself, in both directions: -0.02 hides the hint, 0.005 does not.
      if (shown_ && gesture->gestureType() == Qt::ZoomNativeGesture &&
          std::abs(gesture->value()) >= 0.01) {
        setShown(false);
      }
      break;
    }
    default:
      break;
  }
  // The base filter returns false, so the preview still handles each event, including the one that
  // hid the hint.
  return QWidget::eventFilter(watched, event);
}

}  // namespace Tessaria::UI
