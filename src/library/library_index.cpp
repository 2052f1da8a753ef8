#include "library/library_index.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "core/json_coding.hpp"
#include "export/block_archive.hpp"
#include "library/library_naming.hpp"
#include "library/record_edits.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"

namespace Tessaria::LibraryIndex {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view deletingPrefix = ".deleting-";
constexpr std::string_view stagingPrefix = ".staging-";
constexpr std::string_view galleryDebugName = "block-shape-gallery-all-blocks.debug";
// How long a cover without its archive is left alone before a read counts it as left over.
constexpr std::int64_t orphanCoverAgeSeconds = 60;

void check(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CancellationError();
}

std::vector<std::string> listNames(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) throw Error("error.file.read", {folder.string()});
  std::vector<std::string> names;
  for (const auto& entry : it) names.push_back(entry.path().filename().string());
  return names;
}

enum class IndexState { absent, decoded, undecodable };

std::optional<BlockArchiveCodec::Archive> readArchive(const fs::path& path) {
  try {
    return BlockArchiveCodec::decodeArchive(
        readFileBytes(path, maxAdoptedArchiveBytes, FinalLink::refuse));
  } catch (const CancellationError&) {
    throw;
  } catch (const Error&) {
    return std::nullopt;
  }
}

bool isGalleryArchive(const BlockArchiveCodec::Archive& archive) {
  return archive.metadata.sourceFilename == galleryDebugName &&
         archive.metadata.inputKind == "mcfunction";
}

SavedModelRecord recordFromArchive(const BlockArchiveCodec::Archive& archive, const fs::path& url,
                                   std::string_view languageCode) {
  const auto& m = archive.metadata;
  SavedModelRecord r;
  r.id = RecordID::random();
  r.title = LibraryNaming::defaultTitle(
      m.sourceFilename.empty() ? url.stem().string() : m.sourceFilename, languageCode);
  r.subtitle = LibraryNaming::commandsSubtitle(m.totalCommands, languageCode);
  r.createdAt = m.createdAt;
  r.filePath = url.string();
  r.blockArchivePath = url.string();
  fs::path cover = url;
  r.previewImagePath = cover.replace_extension("jpg").string();
  r.sourceFilename = m.sourceFilename.empty() ? url.filename().string() : m.sourceFilename;
  r.estimatedBlockCount = m.estimatedBlockCount;
  r.source = SavedModelSource::conversion;
  r.inputKind = inputKindFromRaw(m.inputKind).value_or(ModelInputKind::unknown);
  LibraryNaming::applyStats(
      r, {ModelStatistics::ofSize(m.totalBlocks, archive.size), m.totalCommands, m.fillCommands});
  return r;
}

// Whether an entry may move back out of a deletion folder: a regular file of this user, found as
// it is (a link, a folder or a pipe there was never put there by a deletion and stays to be
// removed with the folder).
bool isOwnFile(const ConfinedFiles::EntryStatus& entry) {
  return entry.kind == ConfinedFiles::EntryKind::regularFile && entry.owner == ::geteuid();
}

// Moves the regular files of the deletion folder `name` back into the Downloads folder, through
// descriptors of both folders and without following any link; names taken meanwhile stay.
void restoreDeletedFiles(const FileHandle& downloads, const LibraryLocation& location,
                         const std::string& name) {
  const fs::path folderPath = location.downloadsFolder / name;
  try {
    const FileHandle folder = ConfinedFiles::openSubfolder(downloads, name);
    for (const std::string& item : ConfinedFiles::listNames(folder)) {
      if (!isOwnFile(ConfinedFiles::entryStatus(folder, item))) continue;
      try {
        ConfinedFiles::moveEntry(folder, downloads, item);
      } catch (const PosixError& error) {
        if (error.code() == EEXIST) continue;
        throw Error("error.file.write", {(location.downloadsFolder / item).string()});
      }
    }
  } catch (const PosixError&) {
    throw Error("error.file.read", {folderPath.string()});
  }
}

// Finishes or undoes deletions that an earlier run left half done; removes abandoned staging
// folders of saves. Every entry is looked at as it is: a link named like one of these folders is
// removed as a link, and nothing is ever read or moved through one. Returns whether anything was
// there.
bool settleInterruptedWork(const LibraryLocation& location, IndexState state,
                           const std::vector<SavedModelRecord>& stored,
                           const ActiveStaging& staging, const std::stop_token& stop) {
  FileHandle downloads;
  std::vector<std::string> names;
  try {
    downloads = ConfinedFiles::openDirectory(location.downloadsFolder);
    names = ConfinedFiles::listNames(downloads);
  } catch (const PosixError&) {
    throw Error("error.file.read", {location.downloadsFolder.string()});
  }
  bool touched = false;
  for (const std::string& name : names) {
    const fs::path folder = location.downloadsFolder / name;
    if (name.starts_with(stagingPrefix)) {
      if (staging.contains(folder)) continue;
      // remove_all removes a link itself and never descends through one.
      std::error_code error;
      fs::remove_all(folder, error);
      touched = true;
      continue;
    }
    if (!name.starts_with(deletingPrefix)) continue;
    check(stop);
    const auto id = RecordID::parse(std::string_view(name).substr(deletingPrefix.size()));
    if (!id || staging.contains(folder)) continue;
    touched = true;
    const bool stillListed =
        state != IndexState::decoded ||
        std::any_of(stored.begin(), stored.end(), [&](const auto& r) { return r.id == *id; });
    ConfinedFiles::EntryStatus entry;
    try {
      entry = ConfinedFiles::entryStatus(downloads, name);
    } catch (const PosixError&) {
      throw Error("error.file.read", {folder.string()});
    }
    if (stillListed && entry.kind == ConfinedFiles::EntryKind::directory) {
      restoreDeletedFiles(downloads, location, name);
    }
    std::error_code error;
    fs::remove_all(folder, error);
  }
  return touched;
}

// A cover that belongs to nothing, found with the folder's other names: "<record id>.jpg", the
// name a save gives its cover, a regular file of this user (never a link), referenced by no
// record (`claimed`: the lower-cased file names of the covers of the index as stored and as
// read, wherever the records place them), without an archive of its name beside it (the gallery's
// among them), and not changed for a while (a save of another running instance may be about to place the
// archive).
bool isOrphanCover(const FileHandle& downloads, const std::string& name,
                   const std::set<std::string>& claimed, const std::set<std::string>& lowerNames) {
  const fs::path file(name);
  if (file.extension() != ".jpg" || !RecordID::parse(file.stem().string())) return false;
  if (claimed.contains(asciiLowercased(name))) return false;
  if (lowerNames.contains(asciiLowercased(file.stem().string() + ".blockarchive"))) return false;
  const ConfinedFiles::EntryStatus entry = ConfinedFiles::entryStatus(downloads, name);
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return entry.kind == ConfinedFiles::EntryKind::regularFile && entry.owner == ::geteuid() &&
         now - entry.modified >= orphanCoverAgeSeconds;
}

// Removes the covers a save left without their archive (a save ended between its two moves).
// Nothing happens while a save of this process is under way, or when the index did not decode
// (its records' covers are unknown).
void removeOrphanCovers(const LibraryLocation& location, IndexState state,
                        const std::vector<std::string>& visible,
                        const std::set<std::string>& claimed, const ActiveStaging& staging) {
  if (state == IndexState::undecodable || !staging.empty()) return;
  std::set<std::string> lowerNames;
  for (const std::string& name : visible) lowerNames.insert(asciiLowercased(name));
  try {
    const FileHandle downloads = ConfinedFiles::openDirectory(location.downloadsFolder);
    for (const std::string& name : visible) {
      if (!isOrphanCover(downloads, name, claimed, lowerNames)) continue;
      ConfinedFiles::removeFile(downloads, name);
      logMessage(LogLevel::info, "library: removed the cover without a record " + name);
    }
  } catch (const PosixError& error) {
    // The next read tries again.
    logMessage(LogLevel::warning, std::string("library: orphan covers stay: ") + error.what());
  }
}

// Sleeps for `time` or until `stop`; false when stopped.
bool pause(const std::stop_token& stop, std::chrono::milliseconds time) {
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, stop, time, [] { return false; });
  return !stop.stop_requested();
}

std::string unreadableName(const fs::path& indexFile) {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::string stamp = iso8601Text(now);
  std::erase(stamp, ':');
  std::string name = indexFile.filename().string() + ".unreadable-" + stamp;
  for (int attempt = 1; fs::exists(indexFile.parent_path() / name); ++attempt) {
    name = indexFile.filename().string() + ".unreadable-" + stamp + "-" + std::to_string(attempt);
  }
  return name;
}

void applyFavoriteOverrides(const LibraryLocation& location,
                            std::vector<SavedModelRecord>& records) {
  std::error_code error;
  if (!fs::is_directory(location.favoriteOverrides(), error)) return;
  std::map<RecordID, bool> overrides;
  for (const std::string& name : listNames(location.favoriteOverrides())) {
    const fs::path path(name);
    const std::string extension = path.extension().string();
    if (extension != ".on" && extension != ".off") continue;
    const auto id = RecordID::parse(path.stem().string());
    if (id) overrides[*id] = extension == ".on";
  }
  for (auto& record : records) {
    const auto found = overrides.find(record.id);
    if (found != overrides.end()) record.isFavorite = found->second;
  }
}

// The stored records with their edits, and what became of the index file.
struct StoredRecords {
  IndexState state = IndexState::absent;
  std::vector<SavedModelRecord> records;
};

StoredRecords readStoredRecords(const LibraryLocation& location) {
  StoredRecords stored;
  std::error_code existsError;
  if (fs::exists(fs::symlink_status(location.indexFile, existsError))) {
    std::string text;
    try {
      text = readFileBytes(location.indexFile, maxIndexBytes);
      stored.records = decodeIndex(text);
      stored.state = IndexState::decoded;
    } catch (const LimitError&) {
      stored.state = IndexState::undecodable;
    } catch (const JSONDecodingError& error) {
      logMessage(LogLevel::warning,
                 "library: the index does not decode (" + error.key() + "); listing the files");
      stored.state = IndexState::undecodable;
    }
    if (stored.state == IndexState::decoded) {
      if (auto edits = RecordEdits::openIfPresent(location.editsStore())) {
        RecordEdits::applyEdits(stored.records, RecordEdits::readEdits(*edits));
      }
    }
  }
  // Without a decoded index the edits are not applied, but an edits store that is no regular
  // file fails this read as it would fail the next one, which finds the index this read writes.
  if (stored.state != IndexState::decoded) RecordEdits::plainFileExists(location.editsStore());
  return stored;
}

// The names in the Downloads folder but hidden ones, and the paths of those that are regular
// files.
struct VisibleFiles {
  std::vector<std::string> names;
  std::set<std::string> existing;
};

VisibleFiles listVisibleFiles(const LibraryLocation& location) {
  VisibleFiles files;
  for (std::string& name : listNames(location.downloadsFolder)) {
    if (name.starts_with('.')) continue;
    // Only regular files count as there: a link (maybe to a file outside) goes through the
    // confinement checks below like any path that is not.
    const fs::path path = location.downloadsFolder / name;
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(path, error))) files.existing.insert(path.string());
    files.names.push_back(std::move(name));
  }
  return files;
}

// The records to list, the archive names they hold, and the debug gallery's archives, which stay
// on disk but out of the list.
struct Listing {
  std::vector<SavedModelRecord> kept;
  std::set<std::string> referenced;
  std::set<std::string> gallery;
};

// The stored records that still have their archive, moved into the Downloads folder where their
// files are elsewhere.
void keepStoredRecords(const LibraryLocation& location, const std::vector<SavedModelRecord>& stored,
                       const std::set<std::string>& existing, Listing& listing, std::stop_token stop) {
  for (const SavedModelRecord& original : stored) {
    check(stop);
    SavedModelRecord record = original;
    const bool inPlace = existing.contains(record.archivePath()) &&
                         existing.contains(record.previewImagePath);
    if (!inPlace) record = LibraryFolders::rerootRecord(record, location.downloadsFolder);
    const fs::path archive(record.archivePath());
    if (record.source == SavedModelSource::conversion && !record.remoteModelID &&
        record.sourceFilename == galleryDebugName &&
        LibraryNaming::isDebugGalleryFile(archive, location.downloadsFolder, existing)) {
      const auto decoded = readArchive(archive);
      if (decoded && isGalleryArchive(*decoded)) {
        listing.gallery.insert(archive.string());
        continue;
      }
    }
    // A path outside the Downloads folder counts as missing, whatever lies there.
    if (!existing.contains(archive.string()) &&
        !LibraryFolders::isConfinedFile(archive.string(), location.downloadsFolder)) {
      continue;
    }
    if (!existing.contains(record.previewImagePath) &&
        !LibraryFolders::confinedPath(record.previewImagePath, location.downloadsFolder)) {
      record.previewImagePath = LibraryFolders::resolveCoverPath(record, location.downloadsFolder);
    }
    listing.referenced.insert(archive.filename().string());
    record.subtitle = LibraryNaming::withoutArchiveLead(record.subtitle);
    listing.kept.push_back(std::move(record));
  }
}

// Records read from the archives that no record holds.
void addUnlistedArchives(const LibraryLocation& location, std::string_view languageCode,
                         const VisibleFiles& files, Listing& listing, std::stop_token stop) {
  for (const std::string& name : files.names) {
    if (!asciiLowercased(name).ends_with(".blockarchive") || listing.referenced.contains(name)) continue;
    // The index holds UTF-8 only, and one path it cannot hold would stop every rewrite of it: a
    // file of another name stays on disk, unlisted.
    if (!isValidUTF8(name)) continue;
    check(stop);
    const fs::path url = location.downloadsFolder / name;
    if (listing.gallery.contains(url.string())) continue;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(url, error))) continue;
    const auto decoded = readArchive(url);
    if (!decoded) continue;
    if (isGalleryArchive(*decoded) &&
        LibraryNaming::isDebugGalleryFile(url, location.downloadsFolder, files.existing)) {
      listing.gallery.insert(url.string());
      continue;
    }
    listing.kept.push_back(recordFromArchive(*decoded, url, languageCode));
  }
}

// The cover names of every record, listed, dropped or of the gallery.
std::set<std::string> claimedCovers(const std::vector<SavedModelRecord>& stored,
                                    const std::vector<SavedModelRecord>& listed) {
  std::set<std::string> claimed;
  for (const auto* records : {&stored, &listed}) {
    for (const SavedModelRecord& record : *records) {
      claimed.insert(asciiLowercased(fs::path(record.previewImagePath).filename().string()));
    }
  }
  return claimed;
}

// Writes the listed records as the index when they differ from it. An undecodable index is kept
// under another name first.
void rewriteIndex(const LibraryLocation& location, const StoredRecords& stored, ReadResult& result) {
  const bool rewrite = (stored.state != IndexState::decoded && !result.records.empty()) ||
                       (stored.state == IndexState::decoded && result.records != stored.records);
  if (!rewrite) return;
  try {
    if (stored.state == IndexState::undecodable) {
      const fs::path aside = location.accountFolder / unreadableName(location.indexFile);
      fs::rename(location.indexFile, aside);
      result.setAsideIndex = aside;
      logMessage(LogLevel::warning, "library: kept the unreadable index as " + aside.string());
    }
    writeFileAtomically(location.indexFile, encodeIndex(result.records));
  } catch (const std::exception& error) {
    // The next read tries again; the list stands.
    logMessage(LogLevel::warning, std::string("library: index rewrite failed: ") + error.what());
  }
}

}  // namespace

ReadResult readIndex(const LibraryLocation& location, std::string_view languageCode,
                     const ActiveStaging& staging, std::stop_token stop) {
  ReadResult result;
  const StoredRecords stored = readStoredRecords(location);
  settleInterruptedWork(location, stored.state, stored.records, staging, stop);
  const VisibleFiles files = listVisibleFiles(location);
  Listing listing;
  keepStoredRecords(location, stored.records, files.existing, listing, stop);
  addUnlistedArchives(location, languageCode, files, listing, stop);
  check(stop);
  result.records = LibraryNaming::deduplicatedRecords(std::move(listing.kept));
  // Covers left without their archive by a save that ended half way go; the covers of every
  // record stay.
  removeOrphanCovers(location, stored.state, files.names, claimedCovers(stored.records, result.records),
                     staging);
  rewriteIndex(location, stored, result);
  // Favourite overrides, never written into the index by a read.
  applyFavoriteOverrides(location, result.records);
  return result;
}

ReadResult readIndexPatiently(const LibraryLocation& location, std::string_view languageCode,
                              const ActiveStaging& staging, std::stop_token stop) {
  const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
  for (;;) {
    try {
      return readIndex(location, languageCode, staging, stop);
    } catch (const SQLiteError& error) {
      if (!error.isLockContention() || std::chrono::steady_clock::now() >= giveUp) throw;
    }
    // Each attempt waited the store's busy timeout already; the pause only keeps a lock that
    // fails at once from turning this into a busy loop.
    if (!pause(stop, std::chrono::milliseconds(100))) throw CancellationError();
  }
}

bool failedOnLock(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const SQLiteError& error) {
    return error.isLockContention();
  } catch (...) {
    return false;
  }
}

bool waitForEditsStore(const LibraryLocation& location, std::stop_token stop) {
  while (!RecordEdits::isReadableNow(location.editsStore())) {
    if (!pause(stop, std::chrono::milliseconds(250))) return false;
  }
  return !stop.stop_requested();
}

void writeIndexText(const LibraryLocation& location, std::string_view text) {
  writeFileAtomically(location.indexFile, text);
  RecordEdits::clearEditsIfPresent(location.editsStore());
}

void writeIndex(const LibraryLocation& location, const std::vector<SavedModelRecord>& records) {
  writeIndexText(location, encodeIndex(records));
}

std::vector<SavedModelRecord> readAccountRecords(const fs::path& indexFile) {
  std::vector<SavedModelRecord> records = decodeIndex(readFileBytes(indexFile, maxIndexBytes));
  if (auto edits = RecordEdits::openIfPresent(indexFile.parent_path() / "record-edits.sqlite")) {
    RecordEdits::applyEdits(records, RecordEdits::readEdits(*edits));
  }
  return records;
}

}  // namespace Tessaria::LibraryIndex
