// A planned Bedrock edit made into a job: the program's undo record and job keys in the pack
// journal, the behaviour pack moved into place from a hidden staging folder, and its entry last
// in the world's registration, all switched on with one journal write.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/bedrock/database_copy.hpp"
#include "worlds/bedrock/jobs/edit_destination.hpp"
#include "worlds/bedrock/jobs/edit_payload.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// The record of a new edit and its keys (record, head, pack record) added to `keysToSet`.
// Throws MinecraftWorldError::malformed for no cells.
void buildUndoRecord(const std::vector<BedrockUndoCell>& cells, const std::string& id,
                     const std::optional<std::string>& parent, const std::string& dimension,
                     std::int64_t templateCount, const std::optional<WorldUndoModel>& modelInfo,
                     std::map<std::string, std::string>& keysToSet);

// Throws "worldError.bedrock.newerJob" when the latest effective edit is not `previewUndoID`
// (the one the preview saw) and "worldError.bedrock.pendingJob" when it has not settled.
void checkNewerOrPendingJob(BedrockLevelDB& db, const std::optional<std::string>& previewUndoID);

// Writes the job of `edit` into the world folder `worldFolder` (`db` is a copy of its database
// with the journal in force). `prepared` is the edit being undone (its id and record) for an undo
// job. Throws MinecraftWorldError::malformed for links on the way, an existing pack folder or
// template, a changed head without a complete undo and no structures; the journal's and files'
// errors, and CancellationError. A failure leaves no pack folder behind. Before the pack is
// written, the job packs of the program that the registration does not name (left by runs killed
// between the pack and the journal, or before superseded packs were removed) are removed.
void writeJob(const BedrockCapturedEdit& edit, const std::filesystem::path& worldFolder,
              BedrockLevelDB& db, const std::optional<std::string>& expectedHead,
              const std::string& dimension,
              const std::optional<std::pair<std::string, BedrockUndoRecord>>& prepared = std::nullopt);

// Settles what jobs killed on the way left in a world folder, as the next job would: the
// temporary files of the pack journal's and the registration's atomic writes, and the job packs
// of the program that the registration does not name (removePackFolder recognises them), under
// the world's "db/LOCK" taken without waiting; a world open in the game, or one with nothing to
// settle, is not locked or touched. Quiet.
void settleKilledJobs(const std::filesystem::path& worldFolder) noexcept;

// Throws "worldError.bedrock.pendingJob" when `world` has a job waiting to run ("pending",
// "loading", "checking", "undoPending"), read from a fresh preview copy.
void refusePendingJob(const MinecraftWorldDescriptor& world);

// Writes the job of `edit`, planned on the preview `snapshot`, into the target the safety copies
// choose for the snapshot's world (its first job goes into the play copy), under that world's
// database lock after checking on a fresh copy of its database that nothing changed since the
// preview was read. With `keepCopy` a named copy of the world is made first. The first-use
// marker of the target is created once the job is written. Answers the target. Throws
// MinecraftWorldError::malformed for an edit of another world or preview, a bad id or count, a
// target that is no Bedrock world and links on the way; unreadableChunk for a cell in a column the
// preview found damaged, before anything is copied; the target's and copy's errors; the
// lock's errors ("worldError.java.worldOpen" while the game has the world open);
// "worldError.bedrock.changedWhileReading", ".newerJob", ".pendingJob", ".playerChanged",
// ".protectedChanged"; what the checks and writeJob throw; the marker's file error (the job
// stays written then).
BedrockEditTarget submitEdit(const BedrockCapturedEdit& edit, const BedrockAreaEnvironment& snapshot,
                             bool keepCopy, const BedrockEditServices& services);

}  // namespace Tessaria
