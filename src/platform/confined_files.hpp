// Files opened beneath one folder and nowhere else: a descriptor of the folder, relative opens that
// resolve beneath it (openat2 with RESOLVE_BENEATH where the kernel has it, else a walk of the
// path's components with O_NOFOLLOW), regular files only, and reads bounded by a byte limit that is
// compared with the file's size before anything is read. The model readers open every side file
// of a model through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria {

// A failed system call, carrying its errno: 22 (EINVAL) for a refused path or a file that is not
// a regular file, 2 (ENOENT) for a missing file, 17 (EEXIST) for a name that already exists.
class PosixError : public Error {
 public:
  explicit PosixError(int code) : Error("error.posix", {std::int64_t{code}}), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// One open descriptor, closed when the value goes away; an empty handle holds -1.
class FileHandle {
 public:
  FileHandle() noexcept = default;
  explicit FileHandle(int fd) noexcept : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  void reset() noexcept;
  // Closes now; throws PosixError when close reports an error (a write that did not land).
  void close();

 private:
  int fd_ = -1;
};

// Pieces of a path relative to a folder, each non-empty and free of "/".
using PathComponents = std::vector<std::string>;

// A function that throws the error a bounded read reports (the caller's limit or truncation error).
using ErrorThrower = void (*)();

namespace ConfinedFiles {

// How openBeneath resolves a path: the kernel's resolve-beneath open where it exists, or always
// the component walk (which follows no symbolic link at all).
enum class Resolution { automatic, walk };

// Throws PosixError(EINVAL) when a component holds a NUL byte, which would cut it short at the
// system's interface (a component "..\0x" would open ".."). The opens and creations below check
// their components with it.
void checkComponents(std::span<const std::string> components);

// Opens a folder for relative opens (O_PATH | O_DIRECTORY, else O_RDONLY | O_DIRECTORY). Throws
// PosixError.
FileHandle openDirectory(const std::filesystem::path& path);

// Whether openat2 with RESOLVE_BENEATH refuses to leave a folder on this kernel; probed once per
// process on the temporary folder.
bool resolveBeneathSupported();

// Turns the result of an open into a handle of a regular file: a negative result throws
// PosixError(errno), anything but a regular file PosixError(EINVAL).
FileHandle regularFileHandle(int openResult);

// Opens `path` read-only and non-blocking (a named pipe cannot stall it), refusing a final
// symbolic link and anything but a regular file. `directory` may be empty (an absolute open).
FileHandle openRegularFile(const FileHandle& directory, const std::filesystem::path& path);

// Opens the regular file at `components` beneath `directory`; never above or outside it. Symbolic
// links that stay inside are followed only by the kernel's resolve-beneath open. Throws
// PosixError.
FileHandle openBeneath(const FileHandle& directory, std::span<const std::string> components,
                       Resolution resolution = Resolution::automatic);

// Creates a new, empty file at `components` beneath `directory` (mode 0600), making the folders
// before it as needed (mode 0700) without following a symbolic link; an existing file fails with
// PosixError(EEXIST).
FileHandle createFile(const FileHandle& directory, std::span<const std::string> components);

// What an entry of a folder is, as lstat sees it: a symbolic link is a link, never what it
// points to.
enum class EntryKind { missing, regularFile, directory, link, other };
struct EntryStatus {
  EntryKind kind = EntryKind::missing;
  // The owner's user id and the last change of the content in seconds since 1970 (both
  // meaningful unless missing).
  std::uint32_t owner = 0;
  std::int64_t modified = 0;
};
// The entry `name` of `directory` (fstatat without following a link); missing when it does not
// exist. Throws PosixError for any other failure.
EntryStatus entryStatus(const FileHandle& directory, const std::string& name);

// The names in an open folder, without "." and "..". Throws PosixError.
std::vector<std::string> listNames(const FileHandle& directory);

// Opens the folder `name` inside `directory` for listing and relative opens; a symbolic link
// there is refused (PosixError ELOOP or ENOTDIR), whatever it points to.
FileHandle openSubfolder(const FileHandle& directory, const std::string& name);

// Removes the entry `name` of `directory` that is no folder; a link goes as the link. Throws
// PosixError.
void removeFile(const FileHandle& directory, const std::string& name);

// Moves the entry `name` from one open folder to another under the same name; an existing entry
// of that name in `to` is never replaced (PosixError EEXIST).
void moveEntry(const FileHandle& from, const FileHandle& to, const std::string& name);

// The size of an open file (fstat). Throws PosixError.
std::int64_t fileSize(const FileHandle& file);

// Reads the whole file when its size is at most `limit`: its stated size in one piece, then (for a
// file that grows meanwhile) pieces of at most 1 MiB, each read asking one byte more than the
// allowance left, so a file that grows while it is read is caught too. Calls `limitError` (which
// throws) when the file is or becomes larger than `limit`. With `spread`, a stated size of 4 MiB
// or more (largeBlockBytes) is read in parts of 1 MiB side by side (pread), their pages mapped
// side by side before (prefaultSideBySide).
std::vector<std::uint8_t> readAll(const FileHandle& file, std::int64_t limit,
                                  ErrorThrower limitError, Spread spread = nullptr);

// A file's bytes in room that is not cleared before it is read into: a large file is written once,
// by the read, where a list would clear all of it first.
class FileBytes {
 public:
  const std::uint8_t* data() const noexcept { return data_.get(); }
  std::uint8_t* data() noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  std::string_view text() const noexcept {
    return {reinterpret_cast<const char*>(data_.get()), size_};
  }
  // Room for `bytes` at least, the bytes held kept.
  void reserve(std::size_t bytes);
  // The size set; bytes beyond the old size are whatever the room held until they are written.
  void resize(std::size_t bytes);

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// readAll into room that is not cleared first.
FileBytes readAllBytes(const FileHandle& file, std::int64_t limit, ErrorThrower limitError,
                       Spread spread = nullptr);

// Copies the file into `out` under the same rules as readAll; returns the bytes copied.
std::int64_t copyAll(const FileHandle& file, const FileHandle& out, std::int64_t limit,
                     ErrorThrower limitError);

// Exactly the bytes [start, end) of the file; calls `truncated` (which throws) when the file ends
// before `end`. Throws PosixError for a read error.
std::vector<std::uint8_t> readRange(const FileHandle& file, std::int64_t start, std::int64_t end,
                                    ErrorThrower truncated);

}  // namespace ConfinedFiles
}  // namespace Tessaria
