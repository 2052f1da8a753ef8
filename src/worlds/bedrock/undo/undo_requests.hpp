// Undoing the newest Bedrock edit of a world: under the world's database lock and against a
// fresh copy of its database, the edit's undo record becomes a new job that puts the earlier
// blocks back, or, when the edit's job (or an earlier undo job) never did its work, that job is
// withdrawn, or, when nothing is left to restore, the edit's bookkeeping is removed at once.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/jobs/edit_destination.hpp"

namespace Tessaria {

// Undoes edit `editID` of `world`, whose undo job the caller saw as `expectedInverseID` and whose
// job it expects to be discarded (`discards`); with `makeCopy` a named copy of the world is made
// before an undo job is written. Throws MinecraftWorldError::malformed for a world that is no
// Bedrock world, a linked "db", a job word out of place and bad records;
// "worldError.bedrock.undoHistory" when the newest effective edit is another or its discarding
// changed, "worldError.bedrock.inverseChanged" for another undo job; the lock's, copy's,
// version's, backup check's, content checks', payload's and job writing's errors;
// CancellationError. Nothing in the world changes before the final write.
BedrockUndoOutcome queueUndo(const MinecraftWorldDescriptor& world, const std::string& editID,
                             const std::optional<std::string>& expectedInverseID, bool discards,
                             bool makeCopy, const BedrockEditServices& services);

// The settings card's undo of `entry`: refuses an entry that is not the newest effective edit
// ("worldError.bedrock.newerJob") before touching any folder and a world inside the backups
// (ensureNotBackupOrPlayCopy); withdraws a job in the entry's own world, else undoes into the
// target the safety copies choose and creates its first-use marker once an undo job is queued.
// Answers the outcome and the world the undo went to.
std::pair<BedrockUndoOutcome, MinecraftWorldDescriptor> requestUndo(
    const MinecraftBedrockWorldStore::SettingsUndoEntry& entry, bool makeCopy,
    const BedrockEditServices& services);

}  // namespace Tessaria
