// File descriptors for the import readers: an owning descriptor, positioned exact reads, complete
// writes, and the descriptor-relative folder walk that places unpacked files without following a
// symbolic link anywhere below the folder it starts from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaria {

// One open file descriptor, closed when the value goes away.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes the descriptor now, ignoring a close error.
  void reset() noexcept;
  // Closes the descriptor now; false when close reported an error.
  bool close() noexcept;

 private:
  int fd_ = -1;
};

// Opens a file for reading. Throws Error ("error.file.read") when it cannot be opened.
UniqueFd openFileForReading(const std::filesystem::path& path);

// The size of an open regular file; -1 when the descriptor is not a regular file. Throws Error
// ("error.file.read") when it cannot be asked.
std::int64_t regularFileSize(int fd);

// Reads exactly out.size() bytes at `offset`; false at the end of the file before that. Throws
// Error ("error.file.read") for a read error.
bool readExactlyAt(int fd, std::int64_t offset, std::span<char> out);

// Writes all bytes. Throws Error ("error.file.write").
void writeAll(int fd, std::string_view bytes);

// Splits an archive path into its pieces: every "\" becomes "/", empty pieces and "." are
// dropped. Nothing else is changed.
std::vector<std::string> archivePathPieces(std::string_view path);

// A folder opened for placing files below it. Every step goes through the descriptor of the
// folder before it (openat with O_NOFOLLOW), so a symbolic link, wherever it stands, is never
// followed: the operation fails instead.
class FolderWriter {
 public:
  // Opens an existing folder (not a symbolic link). Throws Error ("error.file.write").
  explicit FolderWriter(const std::filesystem::path& folder);

  // Creates the folders of `pieces` below the root (existing ones are entered, never replaced)
  // and returns the descriptor of the last. Throws Error ("error.file.write").
  UniqueFd makeFolders(std::span<const std::string> pieces) const;
  // Creates the file `pieces` (its folders as makeFolders does) as a new empty file, mode 0600,
  // open for writing; an existing entry of that name fails. Throws Error ("error.file.write").
  UniqueFd createFile(std::span<const std::string> pieces) const;
  // Whether anything (file, folder, link) stands at `pieces` below the root.
  bool exists(std::span<const std::string> pieces) const;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
  UniqueFd root_;
};

}  // namespace tessaria
