// The system's dialogs to open a file or a folder and to save a file, as every screen of the
// program asks for one: each starts in the folder the last one of the run was left in, else in
// the home folder (never in the folder the program happened to be started from).
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

class QWidget;

namespace Tessaria::UI {

// The folder a dialog opens in: the last folder used while it is still a folder, else `home`.
std::filesystem::path chooserStartFolder(const std::optional<std::filesystem::path>& lastUsed,
                                         const std::filesystem::path& home);

// A file chosen in the open dialog (`filter` in Qt's form, e.g. "Models (*.obj *.stl)"); none
// when the dialog was cancelled. Its folder is where the next dialog opens.
std::optional<std::filesystem::path> chooseOpenFile(QWidget* parent, const QString& title,
                                                    const QString& filter);
// A folder chosen in the folder dialog; none when cancelled. It is where the next dialog opens.
// `showsHidden` lists dot-folders too (the games keep their worlds under them).
std::optional<std::filesystem::path> chooseExistingFolder(QWidget* parent, const QString& title,
                                                          bool showsHidden = false);

// What the save dialog proposes: the file's name, the accept button's title, a name filter in
// Qt's form and the suffix a typed name without one gets (each left to Qt when empty).
struct SaveFileProposal {
  QString name;
  QString acceptTitle;
  QString filter;
  QString defaultSuffix;
};
// Opens the save dialog over `parent` (window-modal, without waiting) and calls `done` with the
// file chosen, or none when the dialog was cancelled. The chosen file's folder is where the next
// dialog opens.
void chooseSaveFile(QWidget* parent, const SaveFileProposal& proposal,
                    std::function<void(std::optional<std::filesystem::path>)> done);

// The folder the next dialog opens in, and what a dialog of a screen's own reports back.
std::filesystem::path nextChooserFolder();
void rememberChooserFolder(const std::filesystem::path& folder);

}  // namespace Tessaria::UI
