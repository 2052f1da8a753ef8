#include "platform/folders.hpp"

#include <cstdlib>
#include <system_error>

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

// A relative $HOME is taken against the working folder, so that every folder given out is
// absolute; without one (or without a working folder) the temporary folder stands in.
fs::path homeFolder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return fs::temp_directory_path();
  std::error_code error;
  fs::path folder = fs::absolute(home, error);
  return error ? fs::temp_directory_path() : folder;
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdgFolder(const char* variable, const fs::path& fallback) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return fs::path(value);
  return homeFolder() / fallback;
}

}  // namespace

fs::path documentsFolder() { return xdgFolder("XDG_DOCUMENTS_DIR", "Documents"); }
fs::path applicationSupportFolder() {
  return xdgFolder("XDG_DATA_HOME", ".local/share") / "tessaria";
}
fs::path cachesFolder() { return xdgFolder("XDG_CACHE_HOME", ".cache") / "tessaria"; }
fs::path configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config") / "tessaria"; }
fs::path temporaryFolder() { return fs::temp_directory_path(); }

}  // namespace Tessaria
