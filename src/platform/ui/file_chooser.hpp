// The system's open dialogs for a file or a folder, as every screen of the program asks for one:
// each starts in the folder the last one of the run was left in, else in the home folder (never
// in the folder the program happened to be started from).
#pragma once

#include <QString>
#include <filesystem>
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
std::optional<std::filesystem::path> chooseExistingFolder(QWidget* parent, const QString& title);

}  // namespace Tessaria::UI
