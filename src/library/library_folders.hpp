// Where the library keeps each account's models: one folder per account under the application
// support folder, named by the owner key, holding the index, the Downloads folder of record files
// and the edits table. Every path that comes from stored data is checked to lie inside the
// account's Downloads folder before anything reads, moves or removes it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "library/saved_model_record.hpp"

namespace Tessaria {

// The folders the library lives in: "TessariaLibrary" in the application support folder, and
// the earlier layout's "TessariaLibrary" in the documents folder, read only to migrate it.
struct LibraryRoots {
  std::filesystem::path applicationSupport;
  std::filesystem::path documents;

  // The desktop's own folders (platform/folders).
  static LibraryRoots standard();
  // Both folders as absolute paths, taken against the working folder now: every path the library
  // stores and every check of a stored path against the Downloads folder needs one (a relative
  // root would leave a record's files behind on delete, and a later read would adopt them). Throws
  // Error ("library.folder") when the working folder cannot be found.
  LibraryRoots absolute() const;
};

struct LibraryLocation {
  std::filesystem::path accountFolder;
  std::filesystem::path downloadsFolder;
  std::filesystem::path indexFile;

  std::filesystem::path editsStore() const { return accountFolder / "record-edits.sqlite"; }
  std::filesystem::path favoriteOverrides() const { return accountFolder / "FavoriteOverrides"; }
  // The done flags of the account's artwork migrations.
  std::filesystem::path artworkFlags() const { return accountFolder / "artwork-flags.sqlite"; }
};

namespace LibraryFolders {

// "signed-out" without an owner; else "user-" and the id with every character but letters,
// marks, digits, "-" and "_" replaced by "_" and "_" trimmed at both ends. An id that needed any
// change (or is longer than 64 bytes) also gets "+" and 16 hexadecimal digits of its hash, so
// two ids never share a folder, and an id of only refused characters never lands in the
// signed-out folder.
std::string ownerKey(const std::optional<std::string>& ownerUserID);

// The account's folders, created when missing (private to the user); runs the migrations of
// the earlier layouts into an account without an index. Throws Error ("library.folder").
LibraryLocation libraryLocation(const LibraryRoots& roots, std::string_view ownerKey,
                                bool hasOwner);
// The same locations without creating or migrating anything.
LibraryLocation locationOf(const LibraryRoots& roots, std::string_view ownerKey);

// The real path of `stored` when it names an item inside `folder` (compared component by
// component after resolving links); none for a path outside, a relative path or a missing
// folder. The item itself need not exist.
std::optional<std::filesystem::path> confinedPath(std::string_view stored,
                                                  const std::filesystem::path& folder);
// The bytes of the regular file at `path`, which must name an item below `folder` (compared
// lexically); opened beneath a descriptor of the folder without following any link below it,
// without blocking, and read within `maxBytes`. Throws Error ("error.file.read") for a path
// outside, a link, a pipe or any other failure, LimitError ("error.file.tooLarge") past the limit.
std::string readConfinedFile(const std::filesystem::path& path,
                             const std::filesystem::path& folder, std::size_t maxBytes);
// Whether `stored` is inside `folder` and a regular file there (no link).
bool isConfinedFile(std::string_view stored, const std::filesystem::path& folder);

// The record with both archive paths moved into the Downloads folder when a file of the
// archive's name lies there; else the record unchanged.
SavedModelRecord rerootRecord(const SavedModelRecord& record,
                              const std::filesystem::path& downloadsFolder);
// The cover: the Downloads file of the stored cover's name, the stored cover when it lies in the
// Downloads folder, the archive's sibling ".jpg", else the first candidate although it is missing.
std::string resolveCoverPath(const SavedModelRecord& record,
                             const std::filesystem::path& downloadsFolder);

// Removes the archive, its render cache, the old mesh cache, the cover and the two table files
// of an archive; skips paths in `protectedPaths` and anything outside the Downloads folder.
void removeRecordFileSet(const std::filesystem::path& archive,
                         const std::set<std::string>& protectedPaths,
                         const std::filesystem::path& downloadsFolder);

// The render cache and old mesh cache of an archive path.
std::filesystem::path renderCachePath(const std::filesystem::path& archive);
std::filesystem::path oldMeshCachePath(const std::filesystem::path& archive);
// Removes a file or a folder with all it holds (a link as a link); what cannot be removed stays
// for a later read of the folder to clean up.
void removeQuietly(const std::filesystem::path& path);
// The source copy: the archive name with ".source" appended.
std::filesystem::path sourceCopyPath(const std::filesystem::path& archive);

}  // namespace LibraryFolders
}  // namespace Tessaria
