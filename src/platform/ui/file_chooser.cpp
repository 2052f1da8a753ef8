#include "platform/ui/file_chooser.hpp"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFileDialog>
#include <QPointer>

#include "platform/ui/kit_style.hpp"

namespace Tessaria::UI {

namespace {

// The folder the last dialog of the run was left in; dialogs open on the UI thread only.
std::optional<std::filesystem::path>& lastFolder() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

QString startFolder() { return QString::fromStdString(nextChooserFolder().string()); }

bool isReturnKey(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The Return that closes a chooser is pressed in the chooser, but what comes of it after the
// chooser has gone (the repeats of a key still held, its release) would reach the widget behind
// it, which would open what it opens. Watching from the chooser's start, it takes those once the
// chooser has closed, up to the key's release; a fresh press goes through. It deletes itself.
class ReturnAfterChooser final : public QObject {
 public:
  explicit ReturnAfterChooser(QWidget* dialog) : QObject(qApp), dialog_(dialog) { qApp->installEventFilter(this); }
  // The chooser has closed: with its Return still down the rest of it is taken, else nothing.
  void chooserClosed() {
    dialog_ = nullptr;
    if (!held_) deleteLater();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!isReturnKey(event)) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (dialog_ != nullptr) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->window() == dialog_ && !key->isAutoRepeat()) {
        held_ = event->type() == QEvent::KeyPress;
      }
      return false;
    }
    if (!held_) return false;
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
      held_ = false;
      deleteLater();
      return false;
    }
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
      held_ = false;
      deleteLater();
    }
    return true;
  }

 private:
  QPointer<QWidget> dialog_;
  bool held_ = false;
};

// Runs the chooser in its own event loop and returns the path chosen, none when it was cancelled
// or went while it was open: a switch of scheme or language waits for it, but a sign-out may let
// the page it stands over go meanwhile, and the chooser with it. It is made on the heap for that
// reason (one on the stack would be deleted twice).
QString chosenIn(QFileDialog* dialog) {
  const QPointer<QFileDialog> alive(dialog);
  int result = QDialog::Rejected;
  auto* returnKey = new ReturnAfterChooser(dialog);
  {
    const QuestionInOwnLoop asking;
    result = dialog->exec();
  }
  returnKey->chooserClosed();
  if (alive == nullptr) return {};
  const QStringList files = dialog->selectedFiles();
  delete dialog;
  return result == QDialog::Accepted && !files.isEmpty() ? files.front() : QString();
}

}  // namespace

std::filesystem::path chooserStartFolder(const std::optional<std::filesystem::path>& lastUsed,
                                         const std::filesystem::path& home) {
  std::error_code error;
  if (lastUsed && !lastUsed->empty() && std::filesystem::is_directory(*lastUsed, error)) {
    return *lastUsed;
  }
  return home;
}

std::optional<std::filesystem::path> chooseOpenFile(QWidget* parent, const QString& title,
                                                    const QString& filter) {
  auto* dialog = new QFileDialog(parent, title, startFolder(), filter);
  dialog->setFileMode(QFileDialog::ExistingFile);
  const QString chosen = chosenIn(dialog);
  if (chosen.isEmpty()) return std::nullopt;
  std::filesystem::path file(chosen.toStdString());
  lastFolder() = file.parent_path();
  return file;
}

std::optional<std::filesystem::path> chooseExistingFolder(QWidget* parent, const QString& title,
                                                          bool showsHidden) {
  auto* dialog = new QFileDialog(parent, title, startFolder());
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  if (showsHidden) dialog->setFilter(dialog->filter() | QDir::Hidden);
  const QString chosen = chosenIn(dialog);
  if (chosen.isEmpty()) return std::nullopt;
  std::filesystem::path folder(chosen.toStdString());
  lastFolder() = folder;
  return folder;
}

void chooseSaveFile(QWidget* parent, const SaveFileProposal& proposal,
                    std::function<void(std::optional<std::filesystem::path>)> done) {
  auto* dialog = new QFileDialog(parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  if (!proposal.filter.isEmpty()) dialog->setNameFilter(proposal.filter);
  if (!proposal.defaultSuffix.isEmpty()) dialog->setDefaultSuffix(proposal.defaultSuffix);
  dialog->setDirectory(startFolder());
  dialog->selectFile(proposal.name);
  if (!proposal.acceptTitle.isEmpty()) dialog->setLabelText(QFileDialog::Accept, proposal.acceptTitle);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* returnKey = new ReturnAfterChooser(dialog);
  QObject::connect(dialog, &QFileDialog::finished, dialog,
                   [dialog, returnKey, done = std::move(done)](int result) {
                     returnKey->chooserClosed();
                     const QStringList files = dialog->selectedFiles();
                     if (result != QDialog::Accepted || files.isEmpty()) {
                       done(std::nullopt);
                       return;
                     }
                     std::filesystem::path file(files.front().toStdString());
                     lastFolder() = file.parent_path();
                     done(std::move(file));
                   });
  dialog->open();
}

std::filesystem::path nextChooserFolder() {
  const std::filesystem::path home = QDir::homePath().toStdString();
  return chooserStartFolder(lastFolder(), home);
}

void rememberChooserFolder(const std::filesystem::path& folder) { lastFolder() = folder; }

}  // namespace Tessaria::UI
