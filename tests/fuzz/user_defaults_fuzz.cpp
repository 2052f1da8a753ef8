// The settings file: whatever it holds, reading a setting and writing one back neither crashes nor
// throws anything but the program's own errors.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/error.hpp"
#include "platform/user_defaults.hpp"

namespace {

std::filesystem::path settingsFile() {
  static const std::filesystem::path file = [] {
    char folder[] = "/tmp/tessaria-fuzz-defaults-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    return std::filesystem::path(folder) / "defaults.json";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::filesystem::path file = settingsFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    UserDefaults defaults(file);
    (void)defaults.string("tessaria.language");
    (void)defaults.value("tessaria.theme.mode");
    defaults.set("tessaria.language", "german");
    defaults.remove("tessaria.theme.mode");
  } catch (const Error&) {
  }
  return 0;
}
