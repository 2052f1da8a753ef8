// The commands of a screen as QActions with their shortcuts: one action serves the screen's button,
// its menu entry and its key, so that all three do the one thing and are enabled together.
#pragma once

#include <QKeySequence>
#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

namespace Tessaria::UI {

// The command keys of the program's screens, in one place so that no two screens shown together
// take the same key.
namespace CommandKeys {
QKeySequence importFile();  // Ctrl+O
QKeySequence rename();      // F2
QKeySequence remove();      // Delete
QKeySequence refresh();     // F5
}  // namespace CommandKeys

// A command of `owner` that runs `run` on its key while `owner` is shown and enabled in the
// active window (Qt matches a window shortcut only for a visible widget, so a screen that is not
// on screen does not answer its keys).
QAction* addCommand(QWidget* owner, const QKeySequence& key, std::function<void()> run);

// A command whose key clicks `button` when the button could be clicked (shown and enabled); the
// button's tooltip (or, without one, its text) names the key.
QAction* addButtonCommand(QWidget* owner, const QKeySequence& key, QAbstractButton* button);

// The text a tooltip shows for a command: "Refresh (F5)", in the platform's words for the keys.
QString withShortcut(const QString& text, const QKeySequence& key);

}  // namespace Tessaria::UI
