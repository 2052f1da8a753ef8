#include "marketplace/views/admin/admin_view_parts.hpp"

#include <QLabel>

#include "localization/localizer.hpp"
#include "platform/ui/ui_colors.hpp"

namespace tessaria::AdminViewParts {

using MarketplaceAdmin::Tint;

QString localized(std::string_view key, std::string_view language,
                  const std::vector<FormatArgument>& arguments) {
  return qs(localizedString(key, arguments, language));
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QColor tintColor(MarketplaceAdmin::Tint tint, const QPalette& palette) {
  switch (tint) {
    case Tint::blue:
      return QColor(0x2F, 0x7B, 0xF6);
    case Tint::orange:
      return QColor(0xF0, 0x8A, 0x24);
    case Tint::red:
      return QColor(0xE0, 0x3E, 0x3E);
    case Tint::purple:
      return QColor(0x9B, 0x5D, 0xE5);
    case Tint::green:
      return QColor(0x2E, 0xA0, 0x5A);
    case Tint::teal:
      return QColor(0x1F, 0xA3, 0xA8);
    case Tint::indigo:
      return QColor(0x5B, 0x5F, 0xE0);
    case Tint::yellow:
      return QColor(0xD4, 0xA0, 0x17);
    case Tint::secondary:
      break;
  }
  return ui::uiColors(ui::isDarkPalette(palette)).secondaryText;
}

QLabel* chip(const QString& text, QColor color) {
  auto* label = plainLabel(text);
  QColor fill = color;
  fill.setAlphaF(0.14F);
  label->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 3px 8px;"
                     " font-weight: bold; font-size: 11px; }")
          .arg(color.name(), fill.name(QColor::HexArgb)));
  return label;
}

}  // namespace tessaria::AdminViewParts
