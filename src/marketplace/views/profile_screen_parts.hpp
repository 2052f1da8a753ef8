// What the profile, user list and support desk screens draw alike: outside text as plain-text
// labels, larger or bolder labels, and a label's text colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace tessaria::ProfileScreenParts {

// Outside text never turns into markup or links.
QLabel* plainLabel(const QString& value, QWidget* parent = nullptr);
// A plain label with its font scaled by `scale` and of that weight.
QLabel* sizedLabel(const QString& value, double scale, QFont::Weight weight);
void tint(QLabel* label, const QColor& color);

}  // namespace tessaria::ProfileScreenParts
