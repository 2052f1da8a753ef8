/*
 * Stacks its contents in a padded column over a rounded, outlined background, whose colours are
 * looked up at each paint and so follow the palette.
 */
#include "platform/ui/card.hpp"

#include <QPainter>

#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

Card::Card(QWidget* parent) : QFrame(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(20, 18, 20, 18);
  layout_->setSpacing(10);
}

void Card::paintEvent(QPaintEvent*) {
  const UiColors& colors = uiColors(isDarkPalette(palette()));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors.cardBorder, 1));
  painter.setBrush(colors.cardBackground);
  // Half a pixel inwards keeps the 1 px outline within the widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace Tessaria::UI
