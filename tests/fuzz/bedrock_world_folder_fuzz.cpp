// The scan of a folder the user chose for Bedrock worlds: whatever the folder holds (world
// folders with any "levelname.txt", "level.dat" and icon, stray files where folders belong,
// links), the scan ends with a list or the program's own error, every world it lists lies below
// the worlds root, and it writes nothing.
//
// The input is sections (fuzz_sections.hpp): "file NAME" with the file's bytes, "folder NAME",
// "link NAME TARGET" (TARGET relative, without ".."), NAME a relative path of at most five plain
// components below the chosen folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"
#include "platform/error.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const fs::path scratch = Fuzz::scratchFolder("bedrock-world-folder");
  const fs::path chosen = scratch / "chosen";
  std::error_code ignored;
  fs::remove_all(chosen, ignored);
  fs::create_directories(chosen);
  for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 32)) {
    const std::string_view header = section.header;
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view kind = header.substr(0, space);
    std::string_view name = header.substr(space + 1);
    std::string_view target;
    if (kind == "link") {
      const std::size_t split = name.find(' ');
      if (split == std::string_view::npos) continue;
      target = name.substr(split + 1);
      name = name.substr(0, split);
      if (!Fuzz::isPlainRelativePath(target, 5)) continue;
    }
    if (!Fuzz::isPlainRelativePath(name, 5)) continue;
    const fs::path path = chosen / std::string(name);
    fs::create_directories(path.parent_path(), ignored);
    if (kind == "file") {
      Fuzz::writeFile(path, section.content);
    } else if (kind == "folder") {
      fs::create_directories(path, ignored);
    } else if (kind == "link") {
      fs::create_symlink(std::string(target), path, ignored);
    }
  }

  const std::map<std::string, std::string> before = Fuzz::itemsBelow(scratch);
  try {
    const auto root = MinecraftBedrockWorldFolderProbe::worldsRoot(chosen);
    if (root) {
      const fs::path base = root->lexically_normal();
      for (const MinecraftWorldDescriptor& world :
           MinecraftBedrockWorldFolderProbe::worlds(*root)) {
        const fs::path relative = world.folderURL.lexically_normal().lexically_relative(base);
        Fuzz::require(relative.empty() || *relative.begin() != "..",
                      "every world lies below the worlds root");
        Fuzz::require(!world.id.empty(), "every world has an id");
      }
    }
  } catch (const Error&) {
  }
  Fuzz::require(Fuzz::itemsBelow(scratch) == before, "a scan writes nothing");
  return 0;
}
