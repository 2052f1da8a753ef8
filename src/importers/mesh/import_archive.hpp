// Unpacking of a ZIP or RAR archive chosen for import: the archive and, one level deep, the
// archives inside it are unpacked under one shared budget into a private working folder, and the
// one model file the import goes on with is picked by the extension priority. Nothing is written
// outside the working folder, no symbolic link is followed there, and the folder goes away with
// the result (or at once on failure or cancellation).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "importers/mesh/bounded_import_zip.hpp"
#include "importers/mesh/import_work_folder.hpp"

namespace Tessaria {

// The name stem of the import's working folders in the temporary folder.
inline constexpr std::string_view archiveWorkFolderPrefix = "TessariaZIP";

// What an unpacked archive leaves for the import: the working folder and the chosen file in it.
// Dropping the value removes the folder with everything unpacked.
struct UnpackedImportArchive {
  ImportWorkFolder folder;
  std::filesystem::path file;
};

// Unpacks `archive` into a new working folder in `temporaryBase` (stale folders of earlier runs
// are removed first) and chooses the file: the candidate whose lower-cased extension stands
// earliest in `priority`, ties going to the name that sorts first by a case-insensitive
// comparison in the user's locale. Nested ZIP and RAR archives of the top level are unpacked
// into the folder beside them named like them without the extension, unless something is there
// already; a nested archive that is invalid is removed again and skipped; nesting goes one level
// deep. Cancellation is checked between blocks and entries.
// Throws BoundedImportZIP::InvalidArchive (also when no candidate is found),
// BoundedImportZIP::ArchiveLimit, CancellationError, or Error for file faults; the working folder
// is removed before any of them leaves.
UnpackedImportArchive unpackImportArchive(const std::filesystem::path& archive,
                                          std::span<const std::string_view> priority,
                                          std::int64_t maxEntryBytes, std::int64_t totalBytes,
                                          std::int64_t entryLimit,
                                          const std::filesystem::path& temporaryBase);

// One archive level into an existing folder: "rar" in any letter case is read as RAR or RAR5,
// every other extension as ZIP. Returns the files written, in archive order. A ZIP archive with
// an entry name holding a control character, or with a symbolic link among its entries (under
// any host byte, BoundedImportZIP::Entry::unixMode), is refused before anything is written (a
// link as BoundedImportZIP::ArchiveLink, here and in a RAR level).
//   ZIP: an entry is skipped when its path (after "\" became "/", empty pieces and "." dropped)
//   is empty, holds "..", holds "__MACOSX" or names a file beginning with "._"; folder entries
//   make folders; every other entry becomes a new file (an existing name fails).
//   RAR: an encrypted entry, a name that is empty, not UTF-8 or holds a control character
//   (holdsControlCharacter), a link or special file, a path
//   beginning with "/" or holding "..", and data that disagrees with the stated size are
//   invalid; "__MACOSX" and "._" entries are read and checked but not written; folders are made
//   only as parents of files. Every entry counts against the budget.
std::vector<std::filesystem::path> unpackArchiveLevel(const std::filesystem::path& archive,
                                                      const std::filesystem::path& destination,
                                                      ImportArchiveBudget& budget);

// The RAR level alone, for an archive of any name.
std::vector<std::filesystem::path> unpackRARArchive(const std::filesystem::path& archive,
                                                    const std::filesystem::path& destination,
                                                    ImportArchiveBudget& budget);

}  // namespace Tessaria
