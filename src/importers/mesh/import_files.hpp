// File descriptors for the import readers: positioned exact reads, complete writes, and the
// descriptor-relative folder walk that places unpacked files without following a symbolic link
// anywhere below the folder it starts from (ConfinedFiles, platform/confined_files.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/confined_files.hpp"

namespace Tessaria {

// Opens a file for reading, without blocking (a named pipe in its place cannot stall the open).
// Throws Error ("error.file.read") when it cannot be opened.
FileHandle openFileForReading(const std::filesystem::path& path);

// The size of an open regular file; -1 when the descriptor is not a regular file. Throws Error
// ("error.file.read") when it cannot be asked.
std::int64_t regularFileSize(int fd);

// Reads exactly out.size() bytes at `offset`; false at the end of the file before that. Throws
// Error ("error.file.read") for a read error.
bool readExactlyAt(int fd, std::int64_t offset, std::span<char> out);

// Writes all bytes. Throws Error ("error.file.write").
void writeAll(int fd, std::string_view bytes);

// Whether UTF-8 text holds a control character: a C0 control (NUL among them), DEL, or a C1
// control (U+0080 to U+009F). Archive and package entries with such names are refused before
// anything of the archive is unpacked: at the system's interface a NUL would cut the name short
// ("..\0x/a.obj" would open "..").
bool holdsControlCharacter(std::string_view text) noexcept;

// Splits an archive path into its pieces: every "\" becomes "/", empty pieces and "." are
// dropped. Nothing else is changed.
std::vector<std::string> archivePathPieces(std::string_view path);

// A folder opened for placing files below it. Every step goes through the descriptor of the
// folder before it (openat with O_NOFOLLOW), so a symbolic link, wherever it stands, is never
// followed: the operation fails instead.
class FolderWriter {
 public:
  // Opens an existing folder (not a symbolic link). Throws PosixError.
  explicit FolderWriter(const std::filesystem::path& folder);

  // Creates the folders of `pieces` below the root (mode 0700; existing ones are entered, never
  // replaced). Throws PosixError.
  void makeFolders(std::span<const std::string> pieces) const;
  // Creates the file `pieces` as a new empty file, mode 0600, open for writing, its folders as
  // makeFolders makes them; an existing entry of that name fails (EEXIST). Throws PosixError.
  FileHandle createFile(std::span<const std::string> pieces) const;
  // Whether anything (file, folder, link) stands at `pieces` below the root.
  bool exists(std::span<const std::string> pieces) const;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
  FileHandle root_;
};

}  // namespace Tessaria
