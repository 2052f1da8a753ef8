// The scan of a folder the user chose for Bedrock worlds: whatever the folder holds (world
// folders with any "levelname.txt", "level.dat" and icon, stray files where folders belong,
// links, leftovers of the program's killed jobs and files of their names), the scan ends with a
// list or the program's own error, every world it lists lies below the worlds root, and it keeps
// the promise of world_folder_fuzz.hpp: it removes only what killed jobs left (the temporary files
// of the pack journal's and the registration's writes in a world, the job packs in its
// "behavior_packs", the drafts of first-use markers in the backups beside the worlds), by a way
// without links, and a second scan changes nothing.
//
// The input is sections as world_folder_fuzz.hpp describes them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "fuzz_check.hpp"
#include "platform/error.hpp"
#include "world_folder_fuzz.hpp"
#include "worlds/bedrock/bedrock_world_probe.hpp"

namespace fs = std::filesystem;

namespace {

// The scan of the chosen folder: its worlds root and the worlds below it.
void scan(const fs::path& chosen) {
  using namespace Tessaria;
  try {
    const auto root = MinecraftBedrockWorldFolderProbe::worldsRoot(chosen);
    if (!root) return;
    const fs::path base = root->lexically_normal();
    for (const MinecraftWorldDescriptor& world : MinecraftBedrockWorldFolderProbe::worlds(*root)) {
      const fs::path relative = world.folderURL.lexically_normal().lexically_relative(base);
      Fuzz::require(relative.empty() || *relative.begin() != "..", "every world lies below the worlds root");
      Fuzz::require(!world.id.empty(), "every world has an id");
    }
  } catch (const Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static Fuzz::WorldFolderRun run("bedrock-world-folder");
  run.plant(Fuzz::text(data, size));
  const fs::path chosen = run.chosen();

  // What the scan may remove, known before it runs.
  if (const auto root = MinecraftBedrockWorldFolderProbe::worldsRoot(chosen)) {
    const bool rootIsWorld = MinecraftBedrockWorldFolderProbe::isWorldFolder(*root);
    run.allowBackupDrafts(rootIsWorld ? root->parent_path() : *root);
    for (const fs::path& world : MinecraftBedrockWorldFolderProbe::worldFolders(*root)) {
      std::error_code error;
      for (fs::directory_iterator it(world, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (Fuzz::isAtomicTemporaryOf(name, ".tessaria-journal.plist") ||
            Fuzz::isAtomicTemporaryOf(name, "world_behavior_packs.json")) {
          run.allow(world, {name}, true);
        }
      }
      for (fs::directory_iterator it(world / "behavior_packs", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("tessaria_world_")) run.allow(world, {"behavior_packs", name}, true);
      }
    }
  }

  const auto before = run.items();
  scan(chosen);
  const auto after = run.items();
  run.requireOnlyAllowedRemovals(before, after);
  scan(chosen);
  Fuzz::require(run.items() == after, "a second scan changes nothing");
  return 0;
}
