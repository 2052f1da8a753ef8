// The data pack that carries a Java edit, or its undo, into the game: the game runs it tick by
// tick the next time the world is open, checking every target block page by page before it writes
// any, and keeps its progress in a command storage saved with the world. Here: the record that
// names a pack's job, the writing of its files from a list of cells, its installation into a
// world, and the reading of the progress the game left behind. The program itself never writes a
// world's regions.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nbt/java_nbt.hpp"
#include "worlds/java/undo_snapshot.hpp"

namespace Tessaria {

struct MinecraftJavaStateRegistry;

namespace JavaWorldUndoPack {

// The name of the pack folder inside "datapacks", and the game's name of the pack.
inline constexpr std::string_view packFolderName = "tessaria_world_undo";
inline constexpr std::string_view packName = "file/tessaria_world_undo";
inline constexpr std::string_view ownerFileName = "tessaria-undo.json";
inline constexpr std::string_view stagingPrefix = ".tessaria-undo-";
// Cells per page: the game runs at most one page per tick.
inline constexpr std::size_t pageSize = 64;

// The job a pack performs. UUIDs in their upper-case canonical text.
struct Owner {
  // The undo snapshot the job belongs to.
  std::string snapshot;
  // Names the job: a forward run uses the snapshot's id, a backward run a fresh UUID per pack.
  std::string attempt;
  // True for a forward run; absent for a backward run (false reads as absent).
  std::optional<bool> forward;

  bool isForward() const noexcept { return forward.value_or(false); }
  bool operator==(const Owner&) const = default;
  // Throws JSONDecodingError for a missing key, a wrong type or a text that is no UUID.
  static Owner fromJson(const nlohmann::json& json);
};

// {"snapshot", "attempt"} and "forward" only when present.
nlohmann::json toJson(const Owner& owner);

// The attempt in lower case without hyphens (32 hexadecimal digits).
std::string jobID(const Owner& owner);
// "ts_undo_" + jobID: the namespace of every function of the pack.
std::string namespaceName(const Owner& owner);
// The namespace + ":job": the command storage of the job's state.
std::string storageID(const Owner& owner);

// The pack format of a world's data version: 4556 gives 88, 5023 gives 121; none for others.
std::optional<std::array<int, 2>> packFormat(std::int64_t dataVersion) noexcept;

// "datapacks/tessaria_world_undo" below the world folder. Throws malformedNBT when the world
// folder is a symbolic link, and worldWriteFailed "worldSafety.notFolder", naming the path
// relative to the world and what stands there, when "datapacks" or the pack folder is no folder (a
// link, a pipe, a file); a missing path passes.
std::filesystem::path packFolder(const std::filesystem::path& worldFolder);

// Writes one function file "<name>.mcfunction": the lines joined by line feeds, with a final one.
// Overwrites an existing file; throws the file system's error.
void writeFunction(std::string_view name, std::span<const std::string> lines,
                   const std::filesystem::path& folder);

// Writes the pack's files into the existing folder `root`. The run is forward when the owner says
// so (each cell from `before` to `after`), else backward (from `after` back to `before`).
// `resumePage` marks pages 0 to it as resumed (a backward run continuing an interrupted one):
// their cells that already show `before` are not checked or counted as conflicts.
//
// Throws malformedNBT for another data version than the packFormat ones or a dimension other
// than the overworld, the nether and the end (before anything is written), for a state not in
// the table's full normalised form, and for a recorded block entity that is not an NBT root
// compound; the table's validation error for a state it refuses; MinecraftNBTError for a forward
// block entity whose text holds a control character or runs a command when clicked; file errors
// and CancellationError (checked before every page). Files written before a failure stay.
void write(std::span<const JavaUndoCell> cells, const Owner& owner, std::string_view dimensionID,
           const MinecraftJavaStateRegistry& registry, std::int64_t dataVersion,
           std::optional<std::int64_t> resumePage, const std::filesystem::path& root);

// The order of the cells in a pack: by chunk x, chunk z, then y, x and z.
bool precedesInPackOrder(const JavaUndoCell& a, const JavaUndoCell& b) noexcept;

// Installs a pack into the world: the journal of unfinished copies is settled (so what a killed
// install left goes), then a staging folder ".tessaria-undo-<attempt>" is made in the world
// folder through that journal, the pack written into it with `write`, the owner file, the
// "datapacks" folder, a cancellation check and the move to the pack folder, which must not exist.
// Any failure after the staging folder exists removes it again; an existing pack stays untouched,
// and so does every folder of the staging prefix that the journal does not name.
void install(std::span<const JavaUndoCell> cells, const Owner& owner, std::string_view dimensionID,
             const MinecraftJavaStateRegistry& registry, std::int64_t dataVersion,
             std::optional<std::int64_t> resumePage, const std::filesystem::path& worldFolder);

// The state of a job as the program shows it; the raw value of each case is its name.
enum class Status {
  placing,
  placementStopped,
  ready,
  queued,
  conflict,
  interrupted,
  done,
  legacy,
  unavailable,
};
std::string_view rawValue(Status status) noexcept;

// What the undo history shows for a job state: the key of the row's text (none for ready and
// done) and whether the row is a warning. A stopped placement says that it is a placement that
// stopped; a job that waits, finished or can be undone is never a warning.
struct HistoryRow {
  std::optional<std::string_view> textKey;
  bool warning = false;

  bool operator==(const HistoryRow&) const = default;
};
HistoryRow historyRow(Status status) noexcept;

// What the game saved of a job.
struct Progress {
  // queued, conflict, interrupted or done.
  Status status = Status::queued;
  // The last write page that began.
  std::optional<std::int64_t> attempted;
  // The cells a forward run has written so far.
  std::int64_t applied = 0;

  bool operator==(const Progress&) const = default;
};

// The largest inflated command storage file read, in bytes.
inline constexpr std::size_t maxStorageBytes = 32 * 1024 * 1024;

// Reads the job's command storage: "data/<namespace>/command_storage.dat", else
// "data/command_storage_<namespace>.dat" in the world folder; queued with nothing attempted
// when neither exists. Throws malformedNBT for a symbolic link on the way, a storage without
// "data" → "contents" → "job" with a string "phase", or an unknown phase; the errors of reading,
// inflating (past maxStorageBytes) and parsing.
Progress readProgress(const Owner& owner, const std::filesystem::path& worldFolder);

// The owner of the world's pack; none when the world holds no pack. Throws the pack folder's
// errors, malformedNBT for an owner file that is a symbolic link, and the errors of reading and
// decoding it. A pack folder without its owner file is none when it isRemnantOfPack, else refused
// with worldWriteFailed "worldError.java.packWithoutOwner", which names it and says what to do.
std::optional<Owner> installedOwner(const std::filesystem::path& worldFolder);

// Whether the pack folder is what a removal of one of this program's packs, killed on the way by
// an earlier version that removed packs in place, left: a folder without the owner file that
// holds nothing but folders and files that `write` makes (or nothing at all). Anything else in it,
// a link, or more than `maxRemnantEntries` entries, and it is not. Throws the listing's errors.
inline constexpr std::size_t maxRemnantEntries = 1 << 16;
bool isRemnantOfPack(const std::filesystem::path& pack);

// Removes the world's pack without ever leaving a part of it in place: through the journal of
// unfinished copies (removeFolderThroughJournal), moved aside whole to a ".tessaria-undo-<UUID>"
// in the world folder first. A world without a pack passes; throws packFolder's, the journal's and
// the rename's errors.
void removePack(const std::filesystem::path& worldFolder);

// removePack() for a pack folder that isRemnantOfPack; any other pack, or none, stays. The caller holds
// the world's session lock.
void removeRemnant(const std::filesystem::path& worldFolder);

// Returns when the world holds no pack or a finished one; throws worldWriteFailed with
// "settings.worldUndo.javaPending" while a job is unfinished, and the errors of installedOwner
// and readProgress.
void ensureNoPendingJavaUndo(const std::filesystem::path& worldFolder);

// Refuses, with worldWriteFailed "settings.worldUndo.disabledPack", a list of disabled packs
// (level.dat "Data" → "DataPacks" → "Disabled") that names this pack; non-string elements are
// ignored and an absent list passes.
void ensureNotDisabled(const JavaNBT* disabled);

}  // namespace JavaWorldUndoPack

struct MinecraftWorldDescriptor;

namespace MinecraftWorldEditDestination {

struct Target;

// prepareTarget (worlds/common/edit_destination.hpp) of a world into which Java jobs go: a Java
// world is also refused, with its lock held and before `check` runs, while a Java job is pending
// in it (JavaWorldUndoPack::ensureNoPendingJavaUndo).
Target prepareJavaTarget(const MinecraftWorldDescriptor& world, const std::function<void()>& check = {});

}  // namespace MinecraftWorldEditDestination
}  // namespace Tessaria
