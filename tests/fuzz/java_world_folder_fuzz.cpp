// The scan of a folder the user chose for Java worlds (a saves folder, the game's folder or one
// world): whatever the folder holds (worlds with any "level.dat", stray files, links, leftovers of
// the program's killed edits and folders of their names) and whatever the journal of unfinished
// copies names, the scan ends with a list or the program's own error and keeps the promise of
// world_folder_fuzz.hpp: it removes only the temporary copy folders that journal entries name by
// their own ids (a pack staged or moved aside in a world, a stage in "Tessaria Backups", a play or
// checkpoint copy beside the worlds) and the drafts of first-use markers in the backups, each by a
// way without links, and a second scan changes nothing.
//
// The input is sections as world_folder_fuzz.hpp describes them.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_check.hpp"
#include "platform/error.hpp"
#include "world_folder_fuzz.hpp"
#include "worlds/java/java_world_store.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static Fuzz::WorldFolderRun run("java-world-folder");
  run.plant(Fuzz::text(data, size));
  const fs::path chosen = run.chosen();
  MinecraftJavaWorldStore store({chosen, chosen.parent_path() / "data", nullptr, chosen.parent_path() / "undo",
                                 [](std::int64_t) -> const MinecraftJavaStateRegistry* { return nullptr; }});

  // What the scan may remove, known before it runs: the scan of a world settles the backups
  // beside it, that of a game folder those of its saves folder.
  run.allowJournaled();
  std::error_code error;
  if (fs::exists(chosen / "level.dat", error)) {
    run.allowBackupDrafts(chosen.parent_path());
  } else {
    run.allowBackupDrafts(fs::is_directory(chosen / "saves", error) ? chosen / "saves" : chosen);
  }

  const auto scan = [&] {
    try {
      store.chooseFolder(chosen);
    } catch (const Error&) {
    }
  };
  const auto before = run.items();
  scan();
  const auto after = run.items();
  run.requireOnlyAllowedRemovals(before, after);
  scan();
  Fuzz::require(run.items() == after, "a second scan changes nothing");
  return 0;
}
