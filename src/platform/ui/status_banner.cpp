#include "platform/ui/status_banner.hpp"

#include <QPainter>

#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace tessaria::ui {

namespace {
constexpr int kPadding = 12;
constexpr int kSymbolSize = 18;
}  // namespace

StatusBanner::StatusBanner(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusBanner::show(const std::string& message, Kind kind) {
  message_ = QString::fromStdString(message);
  kind_ = kind;
  setToolTip(message_);
  updateGeometry();
  update();
  QWidget::show();
}

QSize StatusBanner::sizeHint() const {
  return {fontMetrics().horizontalAdvance(message_) + 3 * kPadding + kSymbolSize,
          fontMetrics().height() + 2 * kPadding};
}

void StatusBanner::paintEvent(QPaintEvent*) {
  const bool dark = isDarkPalette(palette());
  const UiColors& colors = uiColors(dark);
  const QColor tint = kind_ == Kind::success ? colors.success : colors.warning;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = tint;
  fill.setAlphaF(dark ? 0.18F : 0.14F);
  painter.setPen(QPen(tint, 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  const QRectF symbol(kPadding, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize);
  paintSymbol(painter, symbol,
              kind_ == Kind::success ? "checkmark.circle" : "exclamationmark.triangle", tint);
  painter.setPen(colors.text);
  const QRect textRect = rect().adjusted(2 * kPadding + kSymbolSize, 0, -kPadding, 0);
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(message_, Qt::ElideRight, textRect.width()));
}

}  // namespace tessaria::ui
