#include "worlds/common/edit_destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/json_coding.hpp"
#include "core/random_uuid.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "platform/json_depth.hpp"
#include "platform/sha256.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_file_failures.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void safetyFailure(const char* key) {
  throw MinecraftWorldError::worldWriteFailed(key);
}

constexpr std::size_t piece = std::size_t{1} << 20;
constexpr std::size_t maxLockFileBytes = 4096;
constexpr std::size_t maxMarkerBytes = 4096;
constexpr std::size_t maxRecordBytes = 64 * 1024 * 1024;
constexpr std::string_view playMarkerName = ".tessaria-play-copy";
constexpr std::string_view originMarkerName = ".tessaria-backup-origin";

bool pathExists(const fs::path& path) { return existsAt(path); }

std::string readMarker(const fs::path& file) {
  return readFileBytes(file, maxMarkerBytes, FinalLink::refuse);
}

void writePlain(const fs::path& file, std::string_view bytes) {
  FileHandle out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!out) throw PosixError(errno);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(out.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw PosixError(errno);
    }
    done += static_cast<std::size_t>(wrote);
  }
  out.close();
}

// Hashes the file in pieces of 1 MiB and, with `copy`, writes every piece there as it goes: one
// read of the source serves both.
std::string hashAndCopy(const fs::path& file, const std::optional<fs::path>& copy) {
  FileHandle in(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) throw PosixError(errno);
  FileHandle out;
  if (copy) {
    out = FileHandle(
        ::open(copy->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) throw PosixError(errno);
  }
  SHA256Hasher hasher;
  std::string buffer(piece, '\0');
  for (;;) {
    checkCancellation();
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PosixError(errno);
    }
    if (got == 0) break;
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
    hasher.update(bytes);
    for (std::size_t done = 0; out && done < bytes.size();) {
      const ssize_t wrote = ::write(out.get(), bytes.data() + done, bytes.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throw PosixError(errno);
      }
      done += static_cast<std::size_t>(wrote);
    }
  }
  if (out) out.close();
  return sha256HexString(hasher.finish());
}

// A world entry that is neither a folder nor a regular file (a link, a pipe) cannot be copied:
// the refusal names it, relative to the world, and what stands there.
[[noreturn]] void refuseUncopyable(const std::string& relative, const fs::path& entry) {
  throw MinecraftWorldError::worldWriteFailed("worldSafety.unsupportedFileAt", {relative, nonRegularFileKind(entry)});
}

void walk(const fs::path& folder, const std::string& prefix, const std::optional<fs::path>& copyTo,
          const std::optional<std::string>& lockFileName, std::string_view lockFileContents,
          WorldFolderDigest& digest) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    checkCancellation();
    const std::string rel = prefix + entry.path().filename().string();
    const std::optional<fs::path> target = copyTo ? std::optional(*copyTo / rel) : std::nullopt;
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      digest[rel] = "directory";
      if (target) fs::create_directory(*target);
      walk(entry.path(), rel + "/", copyTo, lockFileName, lockFileContents, digest);
    } else if (fs::is_regular_file(status)) {
      if (lockFileName && rel == *lockFileName) {
        digest[rel] = sha256Hex(lockFileContents);
        if (target) writePlain(*target, lockFileContents);
      } else {
        digest[rel] = hashAndCopy(entry.path(), target);
      }
    } else {
      refuseUncopyable(rel, entry.path());
    }
  }
}

void checkCopyable(const fs::path& folder, const std::string& prefix) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    checkCancellation();
    const std::string rel = prefix + entry.path().filename().string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      checkCopyable(entry.path(), rel + "/");
    } else if (!fs::is_regular_file(status)) {
      refuseUncopyable(rel, entry.path());
    }
  }
}

// The bytes of the regular files below the folder (links and others count nothing).
std::uintmax_t folderBytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::error_code error;
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) total += entry.file_size(error);
  }
  return total;
}

// Refuses to start copies beside the world where they cannot be written: a folder (the world's
// or the one beside it) that cannot be written, or a volume that cannot hold them.
void ensureRoomForCopies(const fs::path& world, const fs::path& parent, int copies) {
  ensureWritableFolder(parent);
  ensureWritableFolder(world);
  const std::uintmax_t needed =
      MinecraftWorldEditDestination::copySpaceNeeded(folderBytes(world), copies);
  std::error_code error;
  const fs::space_info space = fs::space(parent, error);
  if (!error && space.available < needed) safetyFailure("worldSafety.space");
}

// Copies the world into `into` (an existing, empty folder) under its lock and checks that the
// copy and the world afterwards both match what was copied.
WorldFolderDigest copyVerified(const fs::path& world, const fs::path& into,
                               const std::string& lockName, const JavaWorldSessionLock& lock) {
  const std::string contents = lockedFileContents(lock);
  const WorldFolderDigest copied = digestWorldFolder(world, into, lockName, contents);
  if (digestWorldFolder(into, std::nullopt, std::nullopt, {}) != copied ||
      digestWorldFolder(world, std::nullopt, lockName, contents) != copied) {
    safetyFailure("worldSafety.changed");
  }
  return copied;
}

std::string lockFileName(MinecraftWorldDescriptor::Edition edition) {
  return edition == MinecraftWorldDescriptor::Edition::java ? "session.lock" : "db/LOCK";
}

std::mutex& preparationLock() {
  static std::mutex lock;
  return lock;
}

// A temporary copy folder beside the world, in the journal of unfinished copies while it lives.
class TemporaryFolder : public JournaledCopyFolder {
 public:
  explicit TemporaryFolder(const fs::path& path)
      : JournaledCopyFolder(fs::absolute(path).lexically_normal(), unfinishedCopiesJournal()) {}
};

void moveIntoPlace(TemporaryFolder& from, const fs::path& to) {
  if (pathExists(to)) throw PosixError(EEXIST);
  fs::rename(from.path(), to);
  from.release();
}

// The backups folder beside the world, made for one backup: when that backup does not come to
// be, a folder it made is removed again while it is empty, so a refused edit leaves the folder
// beside the world as it was.
class BackupsFolder {
 public:
  explicit BackupsFolder(const fs::path& path) : path_(path) {
    std::error_code error;
    made_ = fs::create_directories(path_, error);
    if (error) safetyFailure("worldSafety.parentAccess");
  }
  ~BackupsFolder() {
    std::error_code ignored;
    if (made_ && !kept_ && fs::is_empty(path_, ignored)) fs::remove(path_, ignored);
  }
  BackupsFolder(const BackupsFolder&) = delete;
  BackupsFolder& operator=(const BackupsFolder&) = delete;
  void keep() noexcept { kept_ = true; }

 private:
  fs::path path_;
  bool made_ = false;
  bool kept_ = false;
};

}  // namespace

WorldFolderDigest digestWorldFolder(const fs::path& folder, const std::optional<fs::path>& copyTo,
                                    const std::optional<std::string>& lockFileName,
                                    std::string_view lockFileContents) {
  WorldFolderDigest digest;
  walk(folder, "", copyTo, lockFileName, lockFileContents, digest);
  if (digest.empty() || !digest.contains("level.dat")) throwWorldFault(WorldFault::noLevelData);
  return digest;
}

std::string lockedFileContents(const JavaWorldSessionLock& lock) {
  struct stat status {};
  if (lock.descriptor() < 0 || ::fstat(lock.descriptor(), &status) != 0 ||
      status.st_size > static_cast<off_t>(maxLockFileBytes)) {
    throwWorldFault(WorldFault::sessionLock);
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(lock.descriptor(), bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throwWorldFault(WorldFault::sessionLock);
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

bool isUsableWorldIdentity(std::string_view identity) {
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(identity.size());
  int characters = 0;
  while (offset < length) {
    UChar32 c = 0;
    U8_NEXT(identity.data(), offset, length, c);
    if (c < 0) return false;
    const bool allowed =
        c == '-' || u_isalpha(c) || u_isdigit(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
    if (!allowed || ++characters > 149) return false;
  }
  return characters > 0;
}

namespace {

// Where a world's backup and play copy go, and which world it is: a play copy is known by its
// marker, the world itself by its folder identity.
struct TargetPlaces {
  fs::path folder;
  fs::path parent;
  fs::path backups;
  fs::path backup;
  bool isPlayCopy = false;
  std::string identity;
};

TargetPlaces targetPlaces(const MinecraftWorldDescriptor& world) {
  TargetPlaces places;
  const fs::path w = world.folderURL.lexically_normal();
  places.folder = w.filename().empty() ? w.parent_path() : w;
  places.parent = places.folder.parent_path();
  ensureNotBackupOrPlayCopy(places.folder);
  places.backups = places.parent / std::string(backupsFolderName);
  ensureNotSymbolicLink(places.backups);
  const fs::path playMarker = places.folder / std::string(playMarkerName);
  ensureNotSymbolicLink(playMarker);
  places.isPlayCopy = pathExists(playMarker);
  places.identity = places.isPlayCopy ? readMarker(playMarker) : worldFolderIdentity(places.folder);
  if (!isUsableWorldIdentity(places.identity)) throwWorldFault(WorldFault::folderIdentity);
  places.backup = places.backups / places.identity;
  ensureNotSymbolicLink(places.backup);
  for (const char* name : {"world", "manifest.json", "first-job"})
    ensureNotSymbolicLink(places.backup / name);
  return places;
}

// The caller's checks, made with the world's lock held before a copy.
struct LockedChecks {
  const std::function<void()>& check;
  void operator()() const {
    if (check) check();
  }
};

// The world's first backup, copied under its lock into a stage folder and moved into place whole.
// Every check runs before anything is made beside the world.
void createBackup(const MinecraftWorldDescriptor& world, const TargetPlaces& places,
                  const std::string& lockName, const LockedChecks& checksUnderLock) {
  // The backup and the play copy that follows it.
  ensureRoomForCopies(places.folder, places.parent, 2);
  JavaWorldSessionLock lock(places.folder / lockName);
  checksUnderLock();
  BackupsFolder backups(places.backups);
  TemporaryFolder stage(places.backups / (".stage-" + randomUUIDString()));
  fs::create_directory(stage.path() / "world");
  MinecraftWorldEditDestinationRecord record;
  record.id = randomUUIDString();
  record.label = world.displayName + " (Tessaria)";
  record.files = copyVerified(places.folder, stage.path() / "world", lockName, lock);
  writePlain(stage.path() / "manifest.json", toJson(record).dump());
  moveIntoPlace(stage, places.backup);
  backups.keep();
}

// The backup's record, with its files checked against the copy.
MinecraftWorldEditDestinationRecord checkedBackupRecord(const fs::path& backup) {
  MinecraftWorldEditDestinationRecord record =
      MinecraftWorldEditDestinationRecord::fromJson(parseJSONWithinDepth(
          readFileBytes(backup / "manifest.json", maxRecordBytes, FinalLink::refuse), 8));
  if (digestWorldFolder(backup / "world", std::nullopt, std::nullopt, {}) != record.files) {
    safetyFailure("worldSafety.damaged");
  }
  return record;
}

// Whether the folder is a play copy of the world: its marker names the world. A folder without
// a marker is none; a marker that cannot be read is a failure, not a folder without one.
bool marksWorld(const fs::path& candidate, const std::string& identity) {
  const fs::path marker = candidate / std::string(playMarkerName);
  if (!pathExists(marker)) return false;
  ensureNotSymbolicLink(marker);
  return readMarker(marker) == identity;
}

// Whether a play copy of the world stands in the parent folder: the named one, or one the
// user renamed (any visible folder with the world's marker that is no checkpoint copy).
bool hasPlayCopy(const fs::path& parent, const fs::path& playCopy, const std::string& identity) {
  if (marksWorld(playCopy, identity)) return true;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent)) {
    if (entry.path().filename().string().starts_with(".")) continue;
    if (!fs::is_directory(entry.symlink_status())) continue;
    if (pathExists(entry.path() / std::string(originMarkerName))) continue;
    if (marksWorld(entry.path(), identity)) return true;
  }
  return false;
}

// The play copy, copied under the world's lock into a temporary folder, renamed to the
// record's label and moved into place whole; a new copy after the first job starts it afresh.
void createPlayCopy(const MinecraftWorldDescriptor& world, const TargetPlaces& places,
                    const MinecraftWorldEditDestinationRecord& record, const fs::path& playCopy,
                    const std::string& lockName, const LockedChecks& checksUnderLock,
                    const fs::path& firstJob, bool firstJobDone) {
  ensureRoomForCopies(places.folder, places.parent, 1);
  JavaWorldSessionLock lock(places.folder / lockName);
  checksUnderLock();
  TemporaryFolder temporary(places.parent / (".tessaria-play-" + randomUUIDString()));
  copyVerified(places.folder, temporary.path(), lockName, lock);
  rewriteLevelName(temporary.path(), world.edition, record.label);
  writePlain(temporary.path() / std::string(playMarkerName), places.identity);
  if (firstJobDone) fs::remove(firstJob);
  moveIntoPlace(temporary, playCopy);
}

MinecraftWorldDescriptor playCopyDescriptor(const MinecraftWorldDescriptor& world,
                                            const fs::path& playCopy, const std::string& label) {
  MinecraftWorldDescriptor copy;
  copy.id = playCopy.string();
  copy.displayName = label;
  copy.folderURL = playCopy;
  copy.levelDataURL = playCopy / "level.dat";
  if (world.iconURL) copy.iconURL = playCopy / world.iconURL->filename();
  copy.lastModified = std::chrono::system_clock::now();
  copy.edition = world.edition;
  copy.javaFolderAccess = world.javaFolderAccess;
  return copy;
}

MinecraftWorldEditDestination::Target makeTarget(const MinecraftWorldDescriptor& world,
                                                const std::function<void()>& check) {
  const TargetPlaces places = targetPlaces(world);
  const std::string lockName = lockFileName(world.edition);
  const LockedChecks checksUnderLock{check};
  if (!pathExists(places.backup)) {
    if (places.isPlayCopy) safetyFailure("worldSafety.damaged");
    createBackup(world, places, lockName, checksUnderLock);
  }

  const MinecraftWorldEditDestinationRecord record = checkedBackupRecord(places.backup);
  const fs::path firstJob = places.backup / "first-job";
  settleFirstUseDrafts(firstJob);
  const bool firstJobDone = pathExists(firstJob);
  if (places.isPlayCopy) return {world, firstJobDone ? std::nullopt : std::optional(firstJob)};

  if (!isUpperCaseUUID(record.id)) throwWorldFault(WorldFault::recordID);
  const fs::path playCopy = places.parent / ("Tessaria-" + record.id);
  ensureNotSymbolicLink(playCopy);
  if (firstJobDone && hasPlayCopy(places.parent, playCopy, places.identity)) return {world, std::nullopt};
  if (!pathExists(playCopy)) {
    createPlayCopy(world, places, record, playCopy, lockName, checksUnderLock, firstJob, firstJobDone);
  }
  const fs::path copyMarker = playCopy / std::string(playMarkerName);
  ensureNotSymbolicLink(copyMarker);
  if (readMarker(copyMarker) != places.identity) throwWorldFault(WorldFault::folderIdentity);
  return {playCopyDescriptor(world, playCopy, record.label), firstJob};
}

fs::path checkpointCopy(const fs::path& worldFolder, std::string_view displayName,
                        MinecraftWorldDescriptor::Edition edition, const JavaWorldSessionLock& lock,
                        std::string_view languageCode,
                        const std::function<void(const fs::path&)>& prepareCopy) {
  ensureNotBackupOrPlayCopy(worldFolder);
  const fs::path parent = worldFolder.lexically_normal().parent_path();
  const std::string id = randomUUIDString();
  const fs::path copy = parent / ("Tessaria-Backup-" + id);
  ensureRoomForCopies(worldFolder, parent, 1);
  TemporaryFolder temporary(parent / (".tessaria-checkpoint-" + id));
  copyVerified(worldFolder, temporary.path(), lockFileName(edition), lock);
  const fs::path origin = temporary.path() / std::string(originMarkerName);
  const std::string originName = pathExists(origin) ? readMarker(origin) : std::string(displayName);
  if (prepareCopy) prepareCopy(temporary.path());
  const std::string stamp = formattedDate(std::chrono::system_clock::now(), true, languageCode);
  rewriteLevelName(temporary.path(), edition,
                   localizedString("worldSafety.copyName", {originName, stamp}, languageCode));
  writeFileAtomically(origin, originName);
  const fs::path playMarker = temporary.path() / std::string(playMarkerName);
  if (!pathExists(playMarker)) writeFileAtomically(playMarker, worldFolderIdentity(worldFolder));
  checkCancellation();
  moveIntoPlace(temporary, copy);
  return copy;
}

}  // namespace

MinecraftWorldEditDestinationRecord MinecraftWorldEditDestinationRecord::fromJson(
    const nlohmann::json& json) {
  return {requireString(json, "id"), requireString(json, "label"), requireStringMap(json, "files")};
}

nlohmann::json toJson(const MinecraftWorldEditDestinationRecord& record) {
  return {{"id", record.id}, {"label", record.label}, {"files", record.files}};
}

namespace MinecraftWorldEditDestination {

std::uintmax_t copySpaceNeeded(std::uintmax_t worldBytes, int copies) noexcept {
  const std::uintmax_t margin = std::max<std::uintmax_t>(std::uintmax_t{64} << 20, worldBytes / 20);
  return (worldBytes + margin) * static_cast<std::uintmax_t>(copies);
}

void ensureCopyable(const fs::path& worldFolder) {
  reportingFileFailures(worldFolder, [&] { checkCopyable(worldFolder, ""); });
}

Target prepareTarget(const MinecraftWorldDescriptor& world, const std::function<void()>& check) {
  const std::lock_guard preparation(preparationLock());
  settleUnfinishedCopies(unfinishedCopiesJournal());
  const fs::path parent = world.folderURL.lexically_normal().parent_path();
  return reportingFileFailures(parent, [&] { return makeTarget(world, check); });
}

fs::path createJavaCopy(const fs::path& worldFolder, std::string_view displayName,
                        MinecraftWorldDescriptor::Edition edition,
                        const JavaWorldSessionLock& lock, std::string_view languageCode) {
  return createCheckpointCopy(worldFolder, displayName, edition, lock, languageCode, nullptr);
}

fs::path createCheckpointCopy(const fs::path& worldFolder, std::string_view displayName,
                              MinecraftWorldDescriptor::Edition edition,
                              const JavaWorldSessionLock& lock, std::string_view languageCode,
                              const std::function<void(const fs::path&)>& prepareCopy) {
  settleUnfinishedCopies(unfinishedCopiesJournal());
  return reportingFileFailures(worldFolder.lexically_normal().parent_path(), [&] {
    return checkpointCopy(worldFolder, displayName, edition, lock, languageCode, prepareCopy);
  });
}

}  // namespace MinecraftWorldEditDestination
}  // namespace Tessaria
