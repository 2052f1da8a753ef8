/*
 * Paints a round button from a few stored values: the setters and the hover events change them and
 * ask for a repaint. The colours are looked up from the palette at each paint, so no scheme is
 * stored here.
 */
#include "platform/ui/icon_button.hpp"

#include <QPainter>

#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

IconButton::IconButton(std::string_view symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the button, but a click leaves the focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(sizeHint());
}

void IconButton::setTitle(const QString& title) {
  setToolTip(title);
  setAccessibleName(title);
}

void IconButton::setSymbol(std::string_view symbol) {
  if (symbol_ == symbol) return;
  symbol_ = symbol;
  update();
}

void IconButton::setProminent(bool prominent) {
  prominent_ = prominent;
  update();
}

void IconButton::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void IconButton::paintEvent(QPaintEvent*) {
  const bool dark = isDarkPalette(palette());
  const UiColors& colors = uiColors(dark);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = prominent_ ? colors.accent : colors.cardBackground;
  // Pressed goes before hovering, since the pointer is usually over a button that is held down.
  if (isDown()) {
    fill = fill.darker(120);
  } else if (hovering_) {
    fill = dark ? fill.lighter(125) : fill.darker(106);
  }
  painter.setPen(QPen(colors.cardBorder, 1));
  painter.setBrush(fill);
  // Half a pixel inwards keeps the whole one-pixel border inside the widget.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  // At 34 pixels the inset is 8.16, which leaves the symbol 17.68.
  const qreal inset = width() * 0.24;
  // The focus shows as the kit's ring around the button.
  paintSymbol(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), symbol_,
              prominent_ ? colors.accentText : colors.text);
}

}  // namespace Tessaria::UI
