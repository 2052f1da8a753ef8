#include "library/views/library_view_parts.hpp"

#include <QPainter>

#include "platform/ui/ui_colors.hpp"

namespace tessaria::LibraryViews {

RoundedPanel::RoundedPanel(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  const ui::UiColors& colors = ui::uiColors(ui::isDarkPalette(palette()));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = colors.cardBackground;
  fill.setAlphaF(0.85f);
  painter.setPen(QPen(colors.cardBorder, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

}  // namespace tessaria::LibraryViews
