#include "marketplace/views/profile_screen_parts.hpp"

#include <QLabel>
#include <QPalette>

namespace tessaria::ProfileScreenParts {

QLabel* plainLabel(const QString& value, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  // Its own text colour also inside a button (whose children draw in the button's colour).
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

QLabel* sizedLabel(const QString& value, double scale, QFont::Weight weight) {
  auto* label = plainLabel(value);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

void tint(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace tessaria::ProfileScreenParts
