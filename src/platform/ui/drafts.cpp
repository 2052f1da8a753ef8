/*
 * Moves the values of named widgets into a Draft and back, choosing by widget class which of its
 * three maps (texts, choices, ticks) holds a value. The name is the only link between a kept value
 * and its field, so keeping and restoring must use the same names. keepDraft and the restoreDraft
 * by kind and item work on the run's shared Drafts at once, while keepFields hands a closure to a
 * KeptDraft that reads the fields later.
 */
#include "platform/ui/drafts.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace Tessaria::UI {

Draft draftOf(const DraftFields& fields) {
  Draft draft;
  // A null widget fails each cast and adds nothing.
  for (const auto& [name, widget] : fields) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
      draft.texts[name] = line->text().toStdString();
    } else if (const auto* area = qobject_cast<const QPlainTextEdit*>(widget)) {
      draft.texts[name] = area->toPlainText().toStdString();
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
      draft.texts[name] = rich->toPlainText().toStdString();
    } else if (const auto* picker = qobject_cast<const QComboBox*>(widget)) {
      // Index -1 means nothing is picked; no choice is recorded, so a restore leaves the picker
      // alone.
      if (picker->currentIndex() >= 0) draft.choices[name] = picker->currentText().toStdString();
    } else if (const auto* tick = qobject_cast<const QAbstractButton*>(widget); tick && tick->isCheckable()) {
      draft.ticks[name] = tick->isChecked();
    }
  }
  return draft;
}

void restoreDraft(const Draft& draft, const DraftFields& fields) {
  for (const auto& [name, widget] : fields) {
    if (widget == nullptr) continue;
    const auto text = draft.texts.find(name);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
      if (text == draft.texts.end() || line->isReadOnly()) continue;
      const QString value = QString::fromStdString(text->second);
      // Equal text is not set again, so no handler runs and the cursor stays where it is.
      if (line->text() == value) continue;
      line->setText(value);
      // As typing does: handlers of the text's edits hear it, not only those of its changes.
      emit line->textEdited(value);
    } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
      if (text == draft.texts.end() || area->isReadOnly()) continue;
      const QString value = QString::fromStdString(text->second);
      if (area->toPlainText() == value) continue;
      area->setPlainText(value);
      // Setting the text puts the cursor at the start; at the end, typing goes on after the
      // restored text.
      area->moveCursor(QTextCursor::End);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
      if (text == draft.texts.end() || rich->isReadOnly()) continue;
      const QString value = QString::fromStdString(text->second);
      if (rich->toPlainText() != value) rich->setPlainText(value);
    } else if (auto* picker = qobject_cast<QComboBox*>(widget)) {
      const auto chosen = draft.choices.find(name);
      if (chosen == draft.choices.end()) continue;
      // Matched by text and not by position, so a draft outlives a reordered list. A text that is
      // gone gives -1 and is skipped.
      const int index = picker->findText(QString::fromStdString(chosen->second));
      if (index < 0 || index == picker->currentIndex()) continue;
      picker->setCurrentIndex(index);
      // Qt sends activated only for a user's pick, not for setCurrentIndex, so handlers of that
      // signal need it sent here.
      emit picker->activated(index);
    } else if (auto* tick = qobject_cast<QAbstractButton*>(widget); tick && tick->isCheckable()) {
      const auto value = draft.ticks.find(name);
      // A click, as the user's: the view's handlers of the tick hear it.
      if (value != draft.ticks.end() && tick->isChecked() != value->second) tick->click();
    }
  }
}

void keepDraft(std::string_view kind, std::string_view item, const DraftFields& fields) {
  Drafts::ofRun().keep(kind, item, draftOf(fields));
}

bool restoreDraft(std::string_view kind, std::string_view item, const DraftFields& fields) {
  const Draft* draft = Drafts::ofRun().find(kind, item);
  if (draft == nullptr) return false;
  restoreDraft(*draft, fields);
  return true;
}

bool keepFields(KeptDraft& kept, std::string kind, std::string item, const DraftFields& fields) {
  // A QPointer turns null when its widget is deleted, which lets the closure tell a dead field
  // from a live one.
  std::vector<std::pair<std::string, QPointer<QWidget>>> watched(fields.begin(), fields.end());
  const Draft* draft = kept.name(std::move(kind), std::move(item), [watched = std::move(watched)] {
    DraftFields live;
    for (const auto& [name, widget] : watched) {
      // Fields gone before the screen: nothing of them is read, and the draft kept stays.
      if (!widget) return std::optional<Draft>();
      live.emplace_back(name, widget.data());
    }
    return std::optional(draftOf(live));
  });
  if (draft != nullptr) restoreDraft(*draft, fields);
  return draft != nullptr;
}

}  // namespace Tessaria::UI
