// The behaviour pack a Bedrock job consists of: its manifest, the composed job script and the job
// id, written beneath the pack folder without following symbolic links; the test of what such a
// folder may hold; the removal of a job's folder, which leaves any folder holding something else
// (a link, another job's id, a file the user put there) alone; and the removal of jobs from the
// world's pack registration.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "worlds/bedrock/jobs/edit_payload.hpp"

namespace Tessaria {

inline constexpr std::string_view jobPackFolderPrefix = "tessaria_world_";

// {"format_version": 2, "header", "modules" (script and data, fresh module ids), "dependencies"}.
nlohmann::json packManifest(std::string_view jobID);

// Writes "manifest.json", "scripts/main.js" (the job script resource with the request) and
// "job-id.txt" into `folder`, whose parent must exist; no file there may exist yet. Throws
// Error ("error.file.read") without the script resource and PosixError for a refused or failed
// write (a symbolic link on the way among them).
void writePackManifest(const BedrockCapturedEdit& edit, const std::filesystem::path& folder);

// Whether `path` (relative to a job's pack folder) is something the program writes there.
bool isOwnPackPath(std::string_view path, std::string_view jobID);

// Deletes "tessaria_world_<id>" in `behaviorPacks` when it is a real folder whose "job-id.txt"
// holds exactly the id and which holds nothing but what the program writes. Never throws.
void removePackFolder(std::string_view jobID, const std::filesystem::path& behaviorPacks);

// Removes the entries of `jobIDs` from the world's registration through the journal (with the
// keys given) and then deletes their folders. Throws MinecraftWorldError::malformed for a
// registration or pack folder that is a symbolic link or a registration that is no array of
// objects, and the journal's and files' errors.
void unregisterPacks(const std::set<std::string>& jobIDs, const std::filesystem::path& worldFolder,
                     const std::map<std::string, std::string>& keysToSet,
                     const std::vector<std::string>& keysToRemove);

// Clears a fresh copy of a world (folder `copyFolder`) of this program's job packs and hides the
// edit head in the copy's journal, so that the copy neither replays the jobs of the world it was
// made from (open as `db`, its journal set) nor shows its history. Throws
// MinecraftWorldError::malformed for a registration that is no array of objects or an entry without
// a UUID "pack_id", and the database's, journal's and files' errors.
void installBehaviorPack(const std::filesystem::path& copyFolder, BedrockLevelDB& db);

}  // namespace Tessaria
