/*
 * Unpacks a chosen ZIP or RAR archive into a temporary folder and picks the one file to import
 * from it. One budget passes by reference through every level, so nested archives draw on what the
 * outer one left. Each level writes through a FolderWriter and returns the paths it wrote;
 * archives among the first level's files are then unpacked beside themselves, one level deep.
 * Failures travel as exceptions: an invalid nested archive is dropped, while anything else ends
 * the import. The final choice goes by extension rank, then by name.
 */
#include "importers/mesh/import_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "importers/mesh/import_text.hpp"
#include "platform/cancellation.hpp"
#include "platform/shared_library.hpp"

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

// Both helpers are marked noreturn, so code after a check such as a null test may rely on it
// having passed.
[[noreturn]] void invalid() { throw BoundedImportZIP::InvalidArchive(); }
[[noreturn]] void limit() { throw BoundedImportZIP::ArchiveLimit(); }

// Appending an absolute piece would replace everything before it, as path's "/=" does, so the
// pieces must be relative names.
fs::path joined(const fs::path& folder, const std::vector<std::string>& pieces) {
  fs::path path = folder;
  for (const std::string& piece : pieces) path /= piece;
  return path;
}

// "__MACOSX" counts at any depth, but "._" only in the last name: "a/._m.obj" is hidden and
// "._a/m.obj" is not. The pieces must not be empty because back() is read; both callers rule that
// out first.
bool isHiddenResource(const std::vector<std::string>& pieces) {
  return std::find(pieces.begin(), pieces.end(), "__MACOSX") != pieces.end() ||
         pieces.back().starts_with("._");
}

std::vector<fs::path> unpackZIPLevel(FileHandle archive, const FolderWriter& destination,
                                     ImportArchiveBudget& budget) {
  // Opening charges the whole directory, so entries skipped below are paid for as well.
  const BoundedImportZIP zip = BoundedImportZIP::open(std::move(archive), budget);
  // A link entry would be written as a file holding its target's path; refused before anything
  // is written, as a RAR level refuses one.
  for (const BoundedImportZIP::Entry& entry : zip.entries()) {
    if (entry.isSymbolicLink()) throw BoundedImportZIP::ArchiveLink();
  }
  std::vector<fs::path> written;
  for (const BoundedImportZIP::Entry& entry : zip.entries()) {
    checkCancellation();
    const std::vector<std::string> pieces = archivePathPieces(entry.path);
    // Such an entry is skipped and the rest still unpacked, whereas a RAR level refuses the whole
    // archive for "..". The test for empty pieces has to come first, since isHiddenResource reads
    // the last one.
    if (pieces.empty() || std::find(pieces.begin(), pieces.end(), "..") != pieces.end() ||
        isHiddenResource(pieces)) {
      continue;
    }
    // Folders are told by the stored name, before "\" became "/".
    if (entry.isFolder()) {
      destination.makeFolders(pieces);
      continue;
    }
    const fs::path target = joined(destination.path(), pieces);
    FileHandle file = destination.createFile(pieces);
    zip.extractEntry(entry, file.get());
    file.close();
    // Only a completely delivered file is listed. A failure in extractEntry leaves a partial file
    // behind, which goes when unpackEverything or the work folder clears up.
    written.push_back(target);
  }
  return written;
}

// The functions of libarchive that the RAR reader calls, loaded with the library at the first
// RAR archive.
struct ArchiveFunctions {
  // decltype does not evaluate its operand, so the header supplies each signature without the
  // program being linked against libarchive.
  decltype(&archive_read_new) readNew = nullptr;
  decltype(&archive_read_free) readFree = nullptr;
  decltype(&archive_read_support_format_rar) supportRAR = nullptr;
  decltype(&archive_read_support_format_rar5) supportRAR5 = nullptr;
  decltype(&archive_read_open_fd) openFile = nullptr;
  decltype(&archive_read_next_header) nextHeader = nullptr;
  decltype(&archive_read_data) readData = nullptr;
  decltype(&archive_entry_is_encrypted) isEncrypted = nullptr;
  decltype(&archive_entry_pathname_utf8) pathname = nullptr;
  decltype(&archive_entry_filetype) fileType = nullptr;
  decltype(&archive_entry_hardlink) hardlink = nullptr;
  decltype(&archive_entry_size_is_set) sizeIsSet = nullptr;
  decltype(&archive_entry_size) size = nullptr;
  // Empty when the library and every function above were found.
  std::string failure;
};

// The compiler cannot compare a symbol's text with its pointer's type: a wrong name here would
// call one function through the signature of another. The library's version suffix ties the table
// to one binary interface.
const ArchiveFunctions& archiveLibrary() {
  return loadedOnce<ArchiveFunctions>(
      "libarchive.so.13", [](SharedLibrary& library, ArchiveFunctions& table) {
        library.bind(table.readNew, "archive_read_new");
        library.bind(table.readFree, "archive_read_free");
        library.bind(table.supportRAR, "archive_read_support_format_rar");
        library.bind(table.supportRAR5, "archive_read_support_format_rar5");
        library.bind(table.openFile, "archive_read_open_fd");
        library.bind(table.nextHeader, "archive_read_next_header");
        library.bind(table.readData, "archive_read_data");
        library.bind(table.isEncrypted, "archive_entry_is_encrypted");
        library.bind(table.pathname, "archive_entry_pathname_utf8");
        library.bind(table.fileType, "archive_entry_filetype");
        library.bind(table.hardlink, "archive_entry_hardlink");
        library.bind(table.sizeIsSet, "archive_entry_size_is_set");
        library.bind(table.size, "archive_entry_size");
      });
}

// unique_ptr calls this only for a non-null reader, and a reader exists only once the table was
// loaded without a failure.
struct ArchiveReaderFree {
  void operator()(archive* reader) const noexcept { archiveLibrary().readFree(reader); }
};

// Reads the archive as a stream, header by header, and charges each entry as it comes. Unlike a
// ZIP level it may already have written files when a later entry is refused.
std::vector<fs::path> unpackRARLevel(FileHandle archiveFile, const FolderWriter& destination,
                                     ImportArchiveBudget& budget) {
  const std::int64_t size = regularFileSize(archiveFile.get());
  if (size < 0) invalid();
  if (size > BoundedImportZIP::maxArchiveBytes) limit();
  // libarchive reads from the descriptor's current position, so it must stand at the start.
  if (::lseek(archiveFile.get(), 0, SEEK_SET) != 0) throw Error("error.file.read", {""});

  // Without libarchive a RAR archive is one the reader cannot read.
  const ArchiveFunctions& api = archiveLibrary();
  // Since this counts as an invalid archive, a missing library makes a nested RAR archive be
  // dropped, while a chosen one fails the import.
  if (!api.failure.empty()) invalid();
  // libarchive does not close a descriptor it was given. archiveFile is a parameter and outlives
  // this local, so the file is still open when the reader is freed.
  const std::unique_ptr<archive, ArchiveReaderFree> reader(api.readNew());
  // The older RAR format and RAR5 have separate readers. No other format is enabled, so a
  // different archive named ".rar" is refused.
  if (!reader || api.supportRAR(reader.get()) != ARCHIVE_OK ||
      api.supportRAR5(reader.get()) != ARCHIVE_OK ||
      api.openFile(reader.get(), archiveFile.get(), BoundedImportZIP::chunkBytes) != ARCHIVE_OK) {
    invalid();
  }
  std::vector<char> buffer(BoundedImportZIP::chunkBytes);
  std::vector<fs::path> written;
  while (true) {
    checkCancellation();
    archive_entry* entry = nullptr;
    const int result = api.nextHeader(reader.get(), &entry);
    if (result == ARCHIVE_EOF) return written;
    // Warnings are refused too; reaching the end of the archive is the only way to return the
    // list.
    if (result != ARCHIVE_OK || entry == nullptr || api.isEncrypted(entry) != 0) {
      invalid();
    }
    const char* utf8Name = api.pathname(entry);
    if (utf8Name == nullptr) invalid();
    // The view points into the entry, which the next header overwrites, so it may be used in this
    // round only.
    const std::string_view name(utf8Name);
    if (name.empty() || !isValidUTF8(name) || holdsControlCharacter(name)) invalid();
    if (budget.remainingEntries <= 0 || name.size() > BoundedImportZIP::maxNameBytes) limit();
    // Charged before the type is looked at, so folders cost an entry as well.
    --budget.remainingEntries;
    const auto type = api.fileType(entry);
    // A hard link can be reported as a regular file, so the type alone would miss it.
    if (type == AE_IFLNK || api.hardlink(entry) != nullptr) throw BoundedImportZIP::ArchiveLink();
    if (type != AE_IFREG && type != AE_IFDIR) invalid();
    const std::vector<std::string> pieces = archivePathPieces(name);
    if (name.front() == '/' || name.front() == '\\' ||
        std::find(pieces.begin(), pieces.end(), "..") != pieces.end()) {
      invalid();
    }
    // Folder entries create nothing here, so an empty folder leaves no trace, unlike in a ZIP
    // level.
    if (type == AE_IFDIR) continue;
    if (pieces.empty()) invalid();
    // Without a declared size nothing could be charged before the data is read.
    if (api.sizeIsSet(entry) == 0 || api.size(entry) < 0) invalid();
    const std::int64_t expected = api.size(entry);
    if (expected > budget.maxEntryBytes || expected > budget.remainingBytes) limit();
    budget.remainingBytes -= expected;

    const fs::path target = joined(destination.path(), pieces);
    FileHandle file;
    // A hidden entry leaves the handle empty: its data is still charged, read and measured, but
    // not stored.
    if (!isHiddenResource(pieces)) file = destination.createFile(pieces);
    std::int64_t left = expected;
    while (true) {
      checkCancellation();
      const la_ssize_t count = api.readData(reader.get(), buffer.data(), buffer.size());
      // Checked before the write, so a file never grows past its declared size: with 10 bytes
      // left, a chunk of 11 is refused unwritten.
      if (count < 0 || count > left) invalid();
      if (count == 0) break;
      if (file)
        writeAll(file.get(), std::string_view(buffer.data(), static_cast<std::size_t>(count)));
      left -= count;
    }
    // The data ended early; an entry has to deliver exactly the size it was charged for.
    if (left != 0) invalid();
    if (file) {
      file.close();
      written.push_back(target);
    }
  }
}

std::vector<fs::path> unpackLevel(FileHandle archive, bool rar, const fs::path& destination,
                                  ImportArchiveBudget& budget) {
  const FolderWriter writer(destination);
  return rar ? unpackRARLevel(std::move(archive), writer, budget)
             : unpackZIPLevel(std::move(archive), writer, budget);
}

// Opens a file that an earlier level wrote; a link there is refused, not followed.
FileHandle openUnpacked(const fs::path& path) {
  // O_NOFOLLOW covers only the last part of the path. O_NONBLOCK keeps a named pipe from stalling
  // the open.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!file) throw Error("error.file.read", {path.string()});
  return file;
}

// The position in `priority` decides first, then the file name without its folders. With {"obj",
// "stl"}, "z.obj" beats "a.stl", and "a.obj" beats "b.obj". Files with other extensions are passed
// over.
fs::path chooseFile(const std::vector<fs::path>& files,
                    std::span<const std::string_view> priority) {
  std::optional<std::size_t> best;
  std::size_t bestRank = 0;
  std::string bestName;
  for (const fs::path& file : files) {
    const std::string extension = lowerExtension(file);
    const auto found = std::find(priority.begin(), priority.end(), extension);
    if (found == priority.end()) continue;
    const auto rank = static_cast<std::size_t>(found - priority.begin());
    std::string name = file.filename().string();
    if (!best || rank < bestRank || (rank == bestRank && sortsBeforeIgnoringCase(name, bestName))) {
      // The loop variable refers to the vector's own element, so the distance from data() is its
      // index.
      best = static_cast<std::size_t>(&file - files.data());
      bestRank = rank;
      bestName = std::move(name);
    }
  }
  // An archive without a file of a wanted extension fails like an unreadable one.
  if (!best) invalid();
  return files[*best];
}

std::vector<fs::path> unpackEverything(const fs::path& archive, const fs::path& folder,
                                       ImportArchiveBudget& budget) {
  std::vector<fs::path> files = unpackArchiveLevel(archive, folder, budget);
  const FolderWriter top(folder);
  // Fixed before the loop, which appends to `files`; archives that come out of nested ones are
  // thus not opened in turn.
  const std::size_t topLevelCount = files.size();
  for (std::size_t i = 0; i < topLevelCount; ++i) {
    // A copy, because the insert below may reallocate the vector and leave a reference dangling.
    const fs::path nested = files[i];
    const std::string extension = lowerExtension(nested);
    if (extension != "zip" && extension != "rar") continue;
    checkCancellation();
    std::vector<std::string> pieces =
        archivePathPieces(nested.lexically_relative(folder).generic_string());
    // The archive's name without its extension becomes the folder: "sub/parts.zip" unpacks into
    // "sub/parts".
    pieces.back() = fs::path(pieces.back()).stem().string();
    // A taken name leaves the nested archive packed, for example a.rar after a.zip. This also
    // ensures that the removal below hits only a folder made here, never files unpacked earlier.
    if (top.exists(pieces)) continue;
    top.makeFolders(pieces);
    const fs::path destination = joined(folder, pieces);
    try {
      std::vector<fs::path> inner =
          unpackLevel(openUnpacked(nested), extension == "rar", destination, budget);
      files.insert(files.end(), inner.begin(), inner.end());
    } catch (const BoundedImportZIP::InvalidArchive&) {
      std::error_code error;
      // The inner files join the list only after success, so no path in it points into the removed
      // folder.
      fs::remove_all(destination, error);
      if (error) throw Error("error.file.write", {destination.string()});
    }
  }
  return files;
}

}  // namespace

std::vector<fs::path> unpackArchiveLevel(const fs::path& archive, const fs::path& destination,
                                         ImportArchiveBudget& budget) {
  // Only an extension of "rar" selects the RAR reader; a file of any other name is read as a ZIP.
  return unpackLevel(openFileForReading(archive), lowerExtension(archive) == "rar", destination,
                     budget);
}

std::vector<fs::path> unpackRARArchive(const fs::path& archive, const fs::path& destination,
                                       ImportArchiveBudget& budget) {
  // Read as RAR whatever the file is called.
  return unpackLevel(openFileForReading(archive), true, destination, budget);
}

UnpackedImportArchive unpackImportArchive(const fs::path& archive,
                                          std::span<const std::string_view> priority,
                                          std::int64_t maxEntryBytes, std::int64_t totalBytes,
                                          std::int64_t entryLimit, const fs::path& temporaryBase) {
  ImportWorkFolder folder = ImportWorkFolder::create(temporaryBase, archiveWorkFolderPrefix);
  ImportArchiveBudget budget{maxEntryBytes, totalBytes, entryLimit};
  // Any exception leaves through the folder's destructor, which removes everything unpacked.
  const std::vector<fs::path> files = unpackEverything(archive, folder.path(), budget);
  fs::path chosen = chooseFile(files, priority);
  // The chosen path lies inside the folder, whose destructor deletes its contents, so the two are
  // returned together and the folder must be kept while the file is in use.
  return UnpackedImportArchive{std::move(folder), std::move(chosen)};
}

}  // namespace Tessaria
