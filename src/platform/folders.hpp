// Well-known folders of the desktop, after the XDG base directory rules; always absolute paths
// (a relative $HOME counts from the working folder, a relative XDG variable not at all).
#pragma once

#include <filesystem>

namespace Tessaria {

// $XDG_DOCUMENTS_DIR, else ~/Documents.
std::filesystem::path documentsFolder();
// $XDG_DATA_HOME/tessaria, else ~/.local/share/tessaria: the application support folder.
std::filesystem::path applicationSupportFolder();
// $XDG_CACHE_HOME/tessaria, else ~/.cache/tessaria.
std::filesystem::path cachesFolder();
// $XDG_CONFIG_HOME/tessaria, else ~/.config/tessaria.
std::filesystem::path configFolder();
// The system's temporary folder.
std::filesystem::path temporaryFolder();

}  // namespace Tessaria
