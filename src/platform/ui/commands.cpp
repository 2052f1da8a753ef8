/*
 * Makes QActions that hang on an owner widget and carry its keys. A button's command is a plain
 * command whose run clicks the button, so key and mouse take the same path. The key's text is
 * added to the tooltip once, when the command is made.
 */
#include "platform/ui/commands.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

namespace Tessaria::UI {

namespace CommandKeys {
QKeySequence importFile() { return QKeySequence(QKeySequence::Open); }
QKeySequence rename() { return QKeySequence(Qt::Key_F2); }
QKeySequence remove() { return QKeySequence(QKeySequence::Delete); }
QKeySequence refresh() { return QKeySequence(QKeySequence::Refresh); }
}  // namespace CommandKeys

QAction* addCommand(QWidget* owner, const QKeySequence& key, std::function<void()> run) {
  auto* action = new QAction(owner);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(action, &QAction::triggered, owner, [run = std::move(run)] { run(); });
  // Being the action's parent is not enough: Qt matches a widget's shortcuts only through the
  // actions added to it.
  owner->addAction(action);
  return action;
}

QAction* addButtonCommand(QWidget* owner, const QKeySequence& key, QAbstractButton* button) {
  QAction* action = addCommand(owner, key, [button] {
    if (button->isVisible() && button->isEnabled()) button->click();
  });
  const QString tip = button->toolTip().isEmpty() ? button->text() : button->toolTip();
  if (!tip.isEmpty()) button->setToolTip(withShortcut(tip, key));
  return action;
}

QString withShortcut(const QString& text, const QKeySequence& key) {
  // Without a key the text would end in empty brackets.
  if (key.isEmpty()) return text;
  return text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

}  // namespace Tessaria::UI
