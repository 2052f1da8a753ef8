// The undo of an older snapshot, which keeps byte copies of the region files an edit touched
// instead of undo cells: every block that differs between a backup and the world's region file
// now becomes the cell that puts it back. Reads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "java/java_state_registry.hpp"
#include "worlds/java/undo_snapshot.hpp"

namespace Tessaria {

// The region coordinates of a file named "r.<x>.<z>.mca" (empty pieces between dots dropped, an
// optional sign), each within ±60,000; none for any other name.
std::optional<std::pair<std::int64_t, std::int64_t>> regionFileCoordinates(std::string_view name);

// The cells that undo the snapshot's edit, per backup file in order, per chunk in region-entry
// order, per section, per block index. `registry` is the table of the world's data version;
// `undoStoreFolder` the folder of the snapshots (javaUndoStoreFolder()).
//
// Throws worldWriteFailed with "worldError.java.oldBackup" for an incomplete record (no region
// folder, no or a short digest map, no backups), "worldError.java.backupDamaged" for a backup
// without or with another digest, "worldError.java.undoConflict" for a region file changed since
// the edit; malformedNBT for paths outside the world's region folder or the snapshot's folder,
// bad region names, chunks on one side only, wrong chunk positions, block entities the undo
// cannot restore, or a cell count other than the snapshot's; and the errors of reading files,
// regions, chunks, sections and the registry. Checks for cancellation before every region entry.
std::vector<JavaUndoCell> undoCellsFromRegionBackups(const MinecraftWorldUndoSnapshot& snapshot,
                                                     const MinecraftJavaStateRegistry& registry,
                                                     const std::filesystem::path& undoStoreFolder);

}  // namespace Tessaria
