#include "worlds/common/unfinished_copies.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string_view>
#include <system_error>

#include "platform/folders.hpp"
#include "worlds/common/own_leftovers.hpp"
#include "worlds/common/edit_steps.hpp"
#include "worlds/common/world_file_failures.hpp"
#include "worlds/common/world_files.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxEntryBytes = 4096;
constexpr std::array<std::string_view, 4> prefixes{".tessaria-play-", ".tessaria-checkpoint-",
                                                   ".stage-", ".tessaria-undo-"};

bool isUpperUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (c == '-')) return false;
    if (!hyphen && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

void writeAll(int descriptor, std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw PosixError(errno);
    }
    done += static_cast<std::size_t>(wrote);
  }
}

// The entry's text through its open descriptor, bounded; empty when it cannot be read.
std::string entryText(int descriptor) {
  std::string text(maxEntryBytes + 1, '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::pread(descriptor, text.data() + done, text.size() - done,
                                static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done > maxEntryBytes) return {};
  text.resize(done);
  return text;
}

// Whether `folder` is the temporary copy folder of the entry `id`. A private database copy is
// known by its name alone: the temporary folder it was made in may not be the one of this run.
bool namesCopyFolder(const fs::path& folder, const std::string& id) {
  if (!folder.is_absolute() || folder != folder.lexically_normal()) return false;
  return temporaryCopyID(folder) == id || (folder.filename() == id && isUpperUUID(id));
}

// Whether a folder known by its name alone holds what a database copy holds ("level.dat" and
// "db", or less). Throws PosixError when it cannot be listed.
bool holdsOnlyDatabaseCopy(const FileHandle& folder, const std::string& name) {
  for (const std::string& entry : ConfinedFiles::listNames(ConfinedFiles::openSubfolder(folder, name))) {
    if (entry != "db" && entry != "level.dat") return false;
  }
  return true;
}

// Whether a ".tessaria-undo-" folder's parent is a world (a Java job's staged or moved-aside
// pack) rather than the undo store: it holds a world's files, or is a link, which no world the
// program writes is.
bool liesInWorld(const fs::path& parent) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(parent, error))) return true;
  for (const char* name : {"level.dat", "session.lock"}) {
    if (fs::exists(fs::symlink_status(parent / name, error))) return true;
  }
  return false;
}

// The folder a temporary copy folder was made in, reached as inOwnFolder reaches it: a pack
// staged or moved aside in a world from the world's folder under its lock, a stage from the
// folder beside the world through "Tessaria Backups", the rest from the folder they lie in.
LeftoverFolder copyFolderPlace(const fs::path& folder) {
  const fs::path parent = folder.parent_path();
  const std::string name = folder.filename().string();
  if (name.starts_with(".tessaria-undo-")) {
    return {parent, {}, liesInWorld(parent) ? WorldLockFile::javaSession : WorldLockFile::none};
  }
  if (name.starts_with(".stage-")) return {parent.parent_path(), {std::string(backupsFolderName)}};
  if (parent.filename() == "behavior_packs" && !name.starts_with(".tessaria-play-") &&
      !name.starts_with(".tessaria-checkpoint-")) {
    return {parent.parent_path(), {"behavior_packs"}, WorldLockFile::bedrockDatabase};
  }
  return {parent, {}};
}

// Settles one entry whose lock this process could take: its folder goes when the entry names a
// temporary copy folder by the entry's own id, then the entry. An entry whose folder cannot be
// reached now (its parent is away with its drive or cannot be read, a link stands on the way,
// the world it lies in is open elsewhere) stays for a later scan, so that the copy goes once it
// can be.
void settleEntry(const fs::path& entry, int descriptor) {
  const fs::path folder(entryText(descriptor));
  const std::string id = entry.filename().string();
  if (namesCopyFolder(folder, id)) {
    const std::string name = folder.filename().string();
    bool gone = false;
    const LeftoverFolderState state = inLeftoverFolder(copyFolderPlace(folder), [&](const FileHandle& parent) {
      const ConfinedFiles::EntryKind kind = ConfinedFiles::entryStatus(parent, name).kind;
      gone = kind == ConfinedFiles::EntryKind::missing;
      if (kind != ConfinedFiles::EntryKind::directory) return;  // try again at the next scan
      // A folder known by its name alone that holds anything else is no copy of ours.
      if (temporaryCopyID(folder) != id && !holdsOnlyDatabaseCopy(parent, name)) {
        gone = true;
        return;
      }
      removeLeftoverEntry(parent, name);
      gone = true;
    });
    if (!gone && state != LeftoverFolderState::missing) return;
  }
  std::error_code ignored;
  fs::remove(entry, ignored);
}

// A failure to make or write the journal, as the world error that names the journal folder: a
// path through a file cannot be written either.
[[noreturn]] void throwJournalFailure(int code, const fs::path& journal) {
  if (code == ENOTDIR || code == EEXIST) code = EACCES;
  throwFileFailure(std::error_code(code, std::generic_category()), journal);
}

}  // namespace

fs::path unfinishedCopiesJournal() { return applicationSupportFolder() / "Unfinished World Copies"; }

std::string temporaryCopyID(const fs::path& folder) {
  const std::string name = folder.filename().string();
  const fs::path parent = folder.parent_path();
  for (const std::string_view prefix : prefixes) {
    if (!name.starts_with(prefix)) continue;
    const std::string id = name.substr(prefix.size());
    if (!isUpperUUID(id)) return {};
    if (prefix == ".stage-" && parent.filename() != backupsFolderName) return {};
    return id;
  }
  // A Bedrock job's pack staged inside the world's "behavior_packs".
  if (name.starts_with(".tessaria-") && parent.filename() == "behavior_packs") {
    const std::string id = name.substr(std::string_view(".tessaria-").size());
    return isUpperUUID(id) ? id : std::string();
  }
  // A private database copy, named by its id alone, directly inside the temporary folder.
  if (isUpperUUID(name) && fs::absolute(temporaryFolder() / name).lexically_normal() == folder.lexically_normal()) {
    return name;
  }
  return {};
}

JournaledCopyFolder::JournaledCopyFolder(fs::path folder, fs::path journal, mode_t mode)
    : folder_(std::move(folder)) {
  const std::string id = temporaryCopyID(folder_);
  if (id.empty() || !folder_.is_absolute()) throw PosixError(EINVAL);
  // The journal's own failures name the journal: the caller words the rest as failures of the
  // folder beside the world, which would send the user to the wrong folder.
  try {
    fs::create_directories(journal);
  } catch (const std::system_error& error) {
    throwJournalFailure(error.code().value(), journal);
  }
  // The entry is written and locked under a name the settling passes over, then named: a
  // settling never sees an entry before its lock is held.
  const fs::path draft = journal / ("." + id);
  lock_ = FileHandle(::open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock_) throwJournalFailure(errno, journal);
  try {
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) throw PosixError(errno);
    writeAll(lock_.get(), folder_.lexically_normal().string());
    fs::rename(draft, journal / id);
  } catch (...) {
    std::error_code ignored;
    fs::remove(draft, ignored);
    try {
      throw;
    } catch (const PosixError& error) {
      throwJournalFailure(error.code(), journal);
    } catch (const std::system_error& error) {
      throwJournalFailure(error.code().value(), journal);
    }
  }
  entry_ = journal / id;
  try {
    if (::mkdir(folder_.c_str(), mode) != 0) throw PosixError(errno);
    made_ = true;
  } catch (...) {
    std::error_code ignored;
    fs::remove(entry_, ignored);
    throw;
  }
}

JournaledCopyFolder::~JournaledCopyFolder() {
  if (made_ && !released_) removeItemQuietly(folder_);
  std::error_code ignored;
  if (!entry_.empty()) fs::remove(entry_, ignored);
}

void removeFolderThroughJournal(const fs::path& folder, const fs::path& aside, const fs::path& journal) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(folder, error))) return;
  JournaledCopyFolder trash(fs::absolute(aside).lexically_normal(), journal);
  // A folder renamed onto the empty one replaces it in one step.
  if (::rename(folder.c_str(), trash.path().c_str()) != 0) throw PosixError(errno);
  EditSteps::reached("ownFolder.movedAside");
}

void settleUnfinishedCopies(const fs::path& journal) noexcept {
  try {
    std::error_code error;
    fs::directory_iterator entries(journal, error);
    if (error) return;
    for (fs::directory_iterator end; entries != end; entries.increment(error)) {
      if (error) return;
      const fs::path entry = entries->path();
      const std::string name = entry.filename().string();
      // A draft (".<id>") is an entry whose run was killed before it was named: its folder was
      // never made. (One killed before it wrote its text stays: it names nothing.)
      const bool draft = name.starts_with('.') && isUpperUUID(std::string_view(name).substr(1));
      if (!draft && !isUpperUUID(name)) continue;
      FileHandle open(::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat status {};
      if (!open || ::fstat(open.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
      // An empty draft may be one whose operation has not taken its lock yet (taking it here
      // would fail that operation), unless it has stood for a minute: the operation locks it
      // at once. Its text is written under the lock, so a draft with text whose lock is free is
      // one of a run that ended.
      if (draft && status.st_size == 0 && ::time(nullptr) - status.st_mtime < 60) continue;
      // A running operation holds its entry's lock.
      if (::flock(open.get(), LOCK_EX | LOCK_NB) != 0) continue;
      if (draft) {
        std::error_code ignored;
        fs::remove(entry, ignored);
      } else {
        settleEntry(entry, open.get());
      }
    }
  } catch (...) {
    // Settling is housekeeping: the next scan tries again.
  }
}

}  // namespace Tessaria
