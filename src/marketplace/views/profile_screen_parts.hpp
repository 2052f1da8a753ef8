// What the profile, user list and support desk screens draw alike: outside text as plain-text
// labels, larger or bolder labels, a label's text colour, the placard a list shows in place of
// its rows, and the question asked before a step.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace Tessaria::ProfileScreenParts {

// Outside text never turns into markup or links.
QLabel* plainLabel(const QString& value, QWidget* parent = nullptr);
// A plain label with its font scaled by `scale` and of that weight.
QLabel* sizedLabel(const QString& value, double scale, QFont::Weight weight);
void tint(QLabel* label, const QColor& color);

// A list's state in place of its rows (loading, empty, refused): a spinner when loading, the
// title (returned) and a wrapped secondary description, centred in a holder at least
// `minimumHeight` tall.
struct Placard {
  QWidget* holder = nullptr;
  QLabel* title = nullptr;
};
Placard placard(const QString& title, const QString& description, bool loading,
                const QColor& secondaryText, int minimumHeight);

// Asks in a message box over `parent`: its title, the question as plain text, the button that
// goes ahead (the destructive one where asked) and Cancel; true when the first was chosen.
bool askInMessageBox(QWidget* parent, const QString& title, const QString& message, const QString& confirm,
                     bool destructive);

}  // namespace Tessaria::ProfileScreenParts
