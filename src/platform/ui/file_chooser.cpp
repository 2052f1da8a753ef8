#include "platform/ui/file_chooser.hpp"

#include <QDir>
#include <QFileDialog>

namespace Tessaria::UI {

namespace {

// The folder the last dialog of the run was left in; dialogs open on the UI thread only.
std::optional<std::filesystem::path>& lastFolder() {
  static std::optional<std::filesystem::path> folder;
  return folder;
}

QString startFolder() {
  const std::filesystem::path home = QDir::homePath().toStdString();
  return QString::fromStdString(chooserStartFolder(lastFolder(), home).string());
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
  const QString chosen = QFileDialog::getOpenFileName(parent, title, startFolder(), filter);
  if (chosen.isEmpty()) return std::nullopt;
  std::filesystem::path file(chosen.toStdString());
  lastFolder() = file.parent_path();
  return file;
}

std::optional<std::filesystem::path> chooseExistingFolder(QWidget* parent, const QString& title) {
  const QString chosen = QFileDialog::getExistingDirectory(parent, title, startFolder());
  if (chosen.isEmpty()) return std::nullopt;
  std::filesystem::path folder(chosen.toStdString());
  lastFolder() = folder;
  return folder;
}

}  // namespace Tessaria::UI
