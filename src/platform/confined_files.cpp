/*
 * Works on files relative to open folder descriptors and turns a failed system call into a
 * PosixError carrying errno. openBeneath takes a single openat2 call when the probe has shown that
 * the kernel confines it, and otherwise opens the components one by one; both routes end in
 * regularFileHandle. Whole-file reads compare the stated size with the limit, then ask for one
 * byte beyond the allowance, so growth shows as an extra byte. readAll and readAllBytes share
 * readAllInto, whose side-by-side part leaves the file position where its sequential loop goes on.
 * Errno links a failing call to its throw, so nothing that may change it belongs between them.
 */
#include "platform/confined_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/folders.hpp"
#include "platform/heap_memory.hpp"

namespace Tessaria {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // On self-assignment reset would close the descriptor and the exchange would then pick up -1,
  // losing the file.
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FileHandle::reset() noexcept {
  // An error of this close is dropped, since the destructor runs through here and must not throw;
  // a writer that needs to know calls close() first.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void FileHandle::close() {
  if (fd_ < 0) return;
  // The handle gives up the number before closing it: if close fails and this throws, the
  // destructor must not close the same number again, which may by then belong to another open.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) throw PosixError(errno);
}

namespace ConfinedFiles {
namespace {

constexpr std::int64_t readPiece = 1024 * 1024;

[[noreturn]] void throwErrno() { throw PosixError(errno); }

int openat2Call(int directory, const char* path, std::uint64_t flags, std::uint64_t resolve) {
  open_how how{};
  // The fields left at zero matter: openat2 rejects a nonzero mode when the flags create nothing.
  how.flags = flags;
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, directory, path, &how, sizeof how));
}

std::string joined(std::span<const std::string> components) {
  std::string path;
  for (const std::string& component : components) {
    // The separator goes in only once something is there, so {"textures", "wood.png"} gives
    // "textures/wood.png" and an empty first piece does not make the path absolute.
    if (!path.empty()) path += '/';
    path += component;
  }
  return path;
}

// O_NOFOLLOW guards only the last component of a path, so each component gets an open of its own,
// relative to the folder opened before it. `components` must not be empty, because back() is read;
// openBeneath checks that.
FileHandle walk(const FileHandle& directory, std::span<const std::string> components) {
  checkComponents(components);
  // A step up would leave the folder, and a piece holding "/" would walk on unchecked.
  for (const std::string& component : components) {
    if (component.empty() || component == ".." || component.find('/') != std::string::npos) {
      throw PosixError(EINVAL);
    }
  }
  FileHandle current;
  int at = directory.get();
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    FileHandle next(
        ::openat(at, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) throwErrno();
    // The previous level is closed here, only after the next one has been opened from it; `at`
    // merely borrows the number that `current` owns.
    current = std::move(next);
    at = current.get();
  }
  return regularFileHandle(
      ::openat(at, components.back().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
}

// Reads pieces as readAll describes and hands each to `sink`; returns the total.
template <typename Sink>
std::int64_t readBounded(const FileHandle& file, std::int64_t limit, ErrorThrower limitError,
                         Sink&& sink) {
  const std::int64_t size = fileSize(file);
  if (size < 0 || size > limit) limitError();
  std::vector<std::uint8_t> piece;
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t remaining = limit - total;
    // With limit 10 and 10 bytes read, this asks for 1 byte: getting 0 means the file ends at the
    // limit, getting 1 means it is larger.
    const std::int64_t ask = std::min(remaining + 1, readPiece);
    piece.resize(static_cast<std::size_t>(ask));
    const ssize_t got = ::read(file.get(), piece.data(), piece.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    if (got == 0) return total;
    // Tested before the sink sees the piece, so no byte past the limit is handed on; earlier
    // pieces already have been.
    if (got > remaining) limitError();
    sink(piece.data(), static_cast<std::size_t>(got));
    total += got;
  }
}

}  // namespace

void checkComponents(std::span<const std::string> components) {
  for (const std::string& component : components) {
    if (component.find('\0') != std::string::npos) throw PosixError(EINVAL);
  }
}

FileHandle openDirectory(const std::filesystem::path& path) {
  // An O_PATH descriptor serves as a base for relative opens without read permission on the
  // folder, but cannot be listed itself. Without O_NOFOLLOW, `path` may itself be a link to a
  // folder.
  FileHandle handle(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!handle && (errno == EINVAL || errno == ENOTSUP)) {
    handle = FileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!handle) throwErrno();
  return handle;
}

bool resolveBeneathSupported() {
  // The static local runs the probe once, even with several threads arriving together, and keeps
  // its answer for the process.
  static const bool supported = [] {
    try {
      const FileHandle temporary = openDirectory(temporaryFolder());
      const FileHandle parent(
          openat2Call(temporary.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC, RESOLVE_BENEATH));
      // The kernel refuses a step above the folder with EXDEV; success or any other error means
      // the flag cannot be relied on.
      return !parent && errno == EXDEV;
    } catch (const Error&) {
      // If the temporary folder cannot be opened, nothing was proved, and openBeneath uses the
      // walk from then on.
      return false;
    }
  }();
  return supported;
}

// Pass the result of the open directly: a negative one is reported through errno, which another
// call in between could overwrite.
FileHandle regularFileHandle(int openResult) {
  if (openResult < 0) throwErrno();
  // Owned before the checks, so a throw below closes it. The type is read from the open
  // descriptor, not from the path, so the file checked is the file later read.
  FileHandle handle(openResult);
  struct stat status {};
  if (::fstat(handle.get(), &status) != 0) throwErrno();
  if (!S_ISREG(status.st_mode)) throw PosixError(EINVAL);
  return handle;
}

FileHandle openRegularFile(const FileHandle& directory, const std::filesystem::path& path) {
  // O_NOFOLLOW covers the final component only; links among the earlier folders of `path` are
  // followed, and an absolute `path` ignores `directory`.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
  return regularFileHandle(directory ? ::openat(directory.get(), path.c_str(), flags)
                                     : ::open(path.c_str(), flags));
}

FileHandle openBeneath(const FileHandle& directory, std::span<const std::string> components,
                       Resolution resolution) {
  if (components.empty()) throw PosixError(EINVAL);
  checkComponents(components);
  if (resolution == Resolution::automatic && resolveBeneathSupported()) {
    const std::string path = joined(components);
    // O_NOFOLLOW is left out so that links staying inside work; RESOLVE_BENEATH judges each step,
    // and RESOLVE_NO_MAGICLINKS refuses links of the kind found under /proc.
    const int fd = openat2Call(directory.get(), path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC,
                               RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS);
    // Only the errors that can mean an unsupported call or flag fall through to the walk. Others
    // are a verdict on the path: ENOENT for a missing file or EXDEV for a step above the folder is
    // thrown as it is.
    if (fd >= 0 || (errno != EINVAL && errno != ENOTSUP && errno != ENOSYS)) {
      return regularFileHandle(fd);
    }
  }
  return walk(directory, components);
}

FileHandle createFile(const FileHandle& directory, std::span<const std::string> components) {
  if (components.empty()) throw PosixError(EINVAL);
  checkComponents(components);
  FileHandle current;
  int at = directory.get();
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    // EEXIST is accepted whatever holds the name; the open that follows fails unless it is a real
    // folder. Folders made here stay when a later step fails.
    if (::mkdirat(at, components[i].c_str(), 0700) != 0 && errno != EEXIST) throwErrno();
    FileHandle next(
        ::openat(at, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) throwErrno();
    current = std::move(next);
    at = current.get();
  }
  // O_EXCL makes the test for an existing name and the creation one step, and fails on a link too,
  // even a dangling one.
  FileHandle file(::openat(at, components.back().c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) throwErrno();
  return file;
}

EntryStatus entryStatus(const FileHandle& directory, const std::string& name) {
  checkComponents(std::span(&name, 1));
  struct stat status {};
  if (::fstatat(directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    // Only ENOENT counts as missing; a denied search, for one, throws rather than passing for an
    // absent entry.
    if (errno == ENOENT) return {};
    throwErrno();
  }
  EntryStatus entry;
  entry.owner = status.st_uid;
  // Fractions of a second are dropped, so two changes within the same second compare equal.
  entry.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  if (S_ISREG(status.st_mode)) {
    entry.kind = EntryKind::regularFile;
  } else if (S_ISDIR(status.st_mode)) {
    entry.kind = EntryKind::directory;
  } else if (S_ISLNK(status.st_mode)) {
    entry.kind = EntryKind::link;
  } else {
    entry.kind = EntryKind::other;
  }
  return entry;
}

std::vector<std::string> listNames(const FileHandle& directory) {
  // A descriptor of its own for the listing (the handle may be an O_PATH one, and closedir
  // closes what it was given).
  const int fd = ::openat(directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throwErrno();
  // On success the stream owns `fd` and closedir closes it; on failure it is still ours to close,
  // with errno saved first because close may change it.
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd);
    throw PosixError(error);
  }
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call. The names come in the file system's order, unsorted.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) throw PosixError(error);
  return names;
}

FileHandle openSubfolder(const FileHandle& directory, const std::string& name) {
  checkComponents(std::span(&name, 1));
  // O_NOFOLLOW does not stop "." or "..", which are no links, nor links before a "/", so the name
  // itself is checked.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    throw PosixError(EINVAL);
  }
  FileHandle folder(
      ::openat(directory.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) throwErrno();
  return folder;
}

void removeFile(const FileHandle& directory, const std::string& name) {
  checkComponents(std::span(&name, 1));
  // With flag 0, rather than AT_REMOVEDIR, the call fails on a folder.
  if (::unlinkat(directory.get(), name.c_str(), 0) != 0) throwErrno();
}

void moveEntry(const FileHandle& from, const FileHandle& to, const std::string& name) {
  checkComponents(std::span(&name, 1));
  if (::renameat2(from.get(), name.c_str(), to.get(), name.c_str(), RENAME_NOREPLACE) == 0) return;
  // A taken name ends here with EEXIST, and folders on different file systems with EXDEV, as
  // nothing is copied across.
  if (errno != EINVAL && errno != ENOSYS) throwErrno();
  // A file system without the no-replace flag: test first, then move.
  if (entryStatus(to, name).kind != EntryKind::missing) throw PosixError(EEXIST);
  if (::renameat(from.get(), name.c_str(), to.get(), name.c_str()) != 0) throwErrno();
}

std::int64_t fileSize(const FileHandle& file) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throwErrno();
  // A pipe states 0 here and passes the size check, so the readers go on counting what really
  // arrives.
  return static_cast<std::int64_t>(status.st_size);
}

namespace {

// The first `size` bytes of the file read into `bytes` (room for them reserved) in parts side by
// side, fewer where the file ends sooner, and the file's position left after them. Each part's
// pages are mapped before it is read: a large fresh block faulted in one page at a time on one
// thread, then copied into, took longer than any other step of a large model's read. A list is
// sized between the two, since sizing clears it (and would fault the pages on one thread); room
// that sizing leaves as it is takes both steps in one.
template <class Bytes>
void readInParts(const FileHandle& file, Bytes& bytes, std::size_t size, Spread spread) {
  constexpr std::size_t partBytes = std::size_t{1} << 20;
  constexpr bool sizingClears = std::is_same_v<Bytes, std::vector<std::uint8_t>>;
  // Rounded up: 4 MiB and 12345 bytes make 5 parts, the last one 12345 bytes long.
  const std::size_t parts = (size + partBytes - 1) / partBytes;
  const auto partEnd = [&](std::size_t part) { return std::min(size, (part + 1) * partBytes); };
  const auto mapPart = [&](std::size_t part) {
    prefaultPagesOfPart(bytes.data() + part * partBytes, partEnd(part) - part * partBytes);
  };
  if constexpr (sizingClears) spread(parts, mapPart);
  // This stays within the reserved room, so the block does not move and the pages mapped above are
  // those read into.
  bytes.resize(size);
  // Where each part's read stopped: its end, or sooner where the file ended.
  std::vector<std::size_t> reached(parts);
  std::atomic<int> failure{0};
  // Each part writes only its own bytes and its own slot of `reached`, so no lock is needed. The
  // spread must return only after its parts are done, since they refer to locals here. An error is
  // stored and thrown afterwards on the calling thread.
  spread(parts, [&](std::size_t part) {
    if constexpr (!sizingClears) mapPart(part);
    std::size_t at = part * partBytes;
    while (at < partEnd(part)) {
      // pread takes its offset as an argument and leaves the shared file position alone, so the
      // parts can use one descriptor at once.
      const ssize_t got =
          ::pread(file.get(), bytes.data() + at, partEnd(part) - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failure.store(errno);
      if (got <= 0) break;
      at += static_cast<std::size_t>(got);
    }
    reached[part] = at;
  });
  if (const int error = failure.load()) throw PosixError(error);
  // Only the unbroken run from the start is kept. If a 5 MiB file shrinks to 2.5 MiB, parts 0 and
  // 1 are full, part 2 stops at 2.5 MiB, and the size is cut to that.
  std::size_t end = 0;
  while (end < parts && reached[end] == partEnd(end)) ++end;
  bytes.resize(end < parts ? reached[end] : size);
  // pread did not move the position; without this the caller's loop would read the start of the
  // file again and append it.
  if (::lseek(file.get(), static_cast<off_t>(bytes.size()), SEEK_SET) < 0) throwErrno();
}

template <class Bytes>
void readAllInto(Bytes& bytes, const FileHandle& file, std::int64_t limit, ErrorThrower limitError,
                 Spread spread) {
  const std::int64_t size = fileSize(file);
  if (size < 0 || size > limit) limitError();
  // Room for the stated size and the one byte that tells a grown file, so that a file that keeps
  // its size is read in one piece straight into its room: room grown piece by piece would copy
  // a large file several times over, and fault its pages in again with each copy.
  bytes.reserve(static_cast<std::size_t>(size) + 1);
  adviseHugePages(bytes.data(), bytes.capacity());
  // Smaller files, and calls without a spread, go straight to the loop, which also finishes a
  // spread read by looking for bytes beyond the stated size.
  if (spread != nullptr && static_cast<std::size_t>(size) >= largeBlockBytes) {
    readInParts(file, bytes, static_cast<std::size_t>(size), spread);
  }
  for (;;) {
    const std::size_t have = bytes.size();
    const std::int64_t remaining = limit - static_cast<std::int64_t>(have);
    const std::int64_t room = static_cast<std::int64_t>(bytes.capacity() - have);
    // For a 10-byte file, limit 10 and room for 11, the first round asks for 11 and gets 10, the
    // second asks for 1 and gets 0. A pipe starts with the one byte reserved; once the room is
    // full, the next ask is up to readPiece and makes it grow.
    const std::int64_t ask = std::min(remaining + 1, room > 0 ? room : readPiece);
    bytes.resize(have + static_cast<std::size_t>(ask));
    const ssize_t got = ::read(file.get(), bytes.data() + have, static_cast<std::size_t>(ask));
    if (got < 0) {
      // The size was raised before the read, so it is put back; otherwise a retry would count
      // bytes that were never read.
      bytes.resize(have);
      if (errno == EINTR) continue;
      throwErrno();
    }
    // Cut to what arrived before the end is tested, so the unused tail is not part of the result.
    bytes.resize(have + static_cast<std::size_t>(got));
    if (got == 0) return;
    if (got > remaining) limitError();
  }
}

}  // namespace

std::vector<std::uint8_t> readAll(const FileHandle& file, std::int64_t limit,
                                  ErrorThrower limitError, Spread spread) {
  std::vector<std::uint8_t> bytes;
  readAllInto(bytes, file, limit, limitError, spread);
  return bytes;
}

void FileBytes::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  // The new room is left uninitialised and only the first size_ bytes are carried over; anything
  // written past the size is lost, and earlier data() pointers become invalid.
  auto room = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  if (size_ != 0) std::memcpy(room.get(), data_.get(), size_);
  data_ = std::move(room);
  capacity_ = bytes;
}

void FileBytes::resize(std::size_t bytes) {
  // At least doubling keeps repeated growth from copying each time: with 1048577 bytes full, one
  // more 1 MiB piece needs 2097153 and gets 2097154. A smaller size keeps the room.
  if (bytes > capacity_) reserve(std::max(bytes, 2 * capacity_));
  size_ = bytes;
}

FileBytes readAllBytes(const FileHandle& file, std::int64_t limit, ErrorThrower limitError,
                       Spread spread) {
  FileBytes bytes;
  readAllInto(bytes, file, limit, limitError, spread);
  return bytes;
}

std::int64_t copyAll(const FileHandle& file, const FileHandle& out, std::int64_t limit,
                     ErrorThrower limitError) {
  return readBounded(file, limit, limitError, [&](const std::uint8_t* data, std::size_t size) {
    // write may take fewer bytes than offered, so the rest is offered again. What was written
    // before an error or the limit stays in `out`.
    while (size > 0) {
      const ssize_t written = ::write(out.get(), data, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        throwErrno();
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  });
}

std::vector<std::uint8_t> readRange(const FileHandle& file, std::int64_t start, std::int64_t end,
                                    ErrorThrower truncated) {
  // Tested before the subtraction is cast: start 5 and end 4 would turn into an enormous unsigned
  // length.
  if (start < 0 || end < start) truncated();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(end - start));
  adviseHugePages(bytes.data(), bytes.capacity());
  bytes.resize(static_cast<std::size_t>(end - start));
  std::size_t have = 0;
  // An empty range such as [10, 10) skips the loop and returns no bytes without touching the file.
  while (have < bytes.size()) {
    const ssize_t got = ::pread(file.get(), bytes.data() + have, bytes.size() - have,
                                static_cast<off_t>(start + static_cast<std::int64_t>(have)));
    if (got < 0) {
      if (errno == EINTR) continue;
      throwErrno();
    }
    // Zero means the file ended early: for [8, 11) of a 10-byte file, 2 bytes arrive and the next
    // read gives 0.
    if (got == 0) truncated();
    have += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace ConfinedFiles
}  // namespace Tessaria
