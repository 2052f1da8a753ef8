#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>

#include "platform/atomic_write_leftovers.hpp"
#include "platform/confined_files.hpp"
#include "platform/error.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

std::string readFileBytes(const fs::path& path, std::size_t maxBytes, FinalLink link) {
  FileHandle file;
  try {
    // Non-blocking, so that opening a named pipe returns at once; the type is checked on the
    // open descriptor (fstat), so nothing can be swapped in between.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_CLOEXEC | (link == FinalLink::refuse ? O_NOFOLLOW : 0);
    file = ConfinedFiles::regularFileHandle(::open(path.c_str(), flags));
  } catch (const PosixError&) {
    throw Error("error.file.read", {path.string()});
  }
  return readOpenFile(file, path, maxBytes);
}

std::string readOpenFile(const FileHandle& file, const fs::path& path, std::size_t maxBytes) {
  const auto tooLarge = [&] { return LimitError("error.file.tooLarge", {path.string()}); };
  const auto unreadable = [&] { return Error("error.file.read", {path.string()}); };
  std::int64_t size = 0;
  try {
    size = ConfinedFiles::fileSize(file);
  } catch (const PosixError&) {
    throw unreadable();
  }
  if (size < 0) throw unreadable();
  if (static_cast<std::uint64_t>(size) > maxBytes) throw tooLarge();
  // Read to the end rather than to the size seen: a file that grows meanwhile is caught by the
  // limit, one that shrinks simply ends sooner.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  constexpr std::size_t piece = std::size_t{1} << 20;
  for (;;) {
    const std::size_t have = bytes.size();
    const std::size_t allowance = maxBytes - have;
    const std::size_t ask = allowance < piece ? allowance + 1 : piece;
    bytes.resize(have + ask);
    const ssize_t got = ::read(file.get(), bytes.data() + have, ask);
    if (got < 0) {
      bytes.resize(have);
      if (errno == EINTR) continue;
      throw unreadable();
    }
    bytes.resize(have + static_cast<std::size_t>(got));
    if (got == 0) return bytes;
    if (static_cast<std::size_t>(got) > allowance) throw tooLarge();
  }
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

constexpr std::string_view temporaryMark = ".tmp-";
constexpr std::size_t suffixDigits = 16;

std::string randomSuffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  // The process id keeps a forked child's names apart from its parent's and its siblings'.
  const auto value = rng() ^ (static_cast<std::uint64_t>(::getpid()) << 40);
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

}  // namespace

void writeFileAtomically(const fs::path& path, std::string_view bytes) {
  writeFileAtomicallyFromPieces(path, std::span<const std::string_view>(&bytes, 1));
}

namespace {

// Replaces `path` atomically with what `fill` writes into a new file of mode 0644 (less the
// umask) beside it; false from `fill` fails the write.
void replaceAtomically(const fs::path& path, const std::function<bool(int)>& fill) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A writer killed mid-write leaves its temporary file behind, and a forked process starts with
  // its parent's generator: a name that is taken is drawn again rather than failing the save.
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string temporaryName = ".";
    temporaryName.append(path.filename().string()).append(temporaryMark).append(randomSuffix());
    temporary = folder / temporaryName;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw Error("error.file.write", {path.string()});
  bool written = false;
  try {
    written = fill(fd) && ::fsync(fd) == 0;
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw Error("error.file.write", {path.string()});
  }
  // Make the rename itself durable.
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace

void writeFileAtomicallyFromPieces(const fs::path& path, std::span<const std::string_view> pieces) {
  replaceAtomically(path, [pieces](int fd) {
    return std::all_of(pieces.begin(), pieces.end(), [fd](std::string_view piece) { return writeAll(fd, piece); });
  });
}

void copyFileAtomically(const fs::path& source, const fs::path& path) {
  const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) throw Error("error.file.write", {path.string()});
  try {
    replaceAtomically(path, [from](int fd) {
      std::string buffer(std::size_t{1} << 20, '\0');
      for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!writeAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
      }
    });
  } catch (...) {
    ::close(from);
    throw;
  }
  ::close(from);
}

std::optional<std::string> atomicWriteTarget(std::string_view name) {
  const std::size_t tail = temporaryMark.size() + suffixDigits;
  if (name.size() <= tail + 1 || !name.starts_with('.')) return std::nullopt;
  const std::string_view suffix = name.substr(name.size() - suffixDigits);
  if (name.substr(name.size() - tail, temporaryMark.size()) != temporaryMark) return std::nullopt;
  if (!std::all_of(suffix.begin(), suffix.end(),
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  return std::string(name.substr(1, name.size() - tail - 1));
}

void removeAtomicWriteLeftovers(const fs::path& folder,
                                const std::function<bool(std::string_view)>& isOurs) noexcept {
  try {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::optional<std::string> target = atomicWriteTarget(it->path().filename().string());
      std::error_code ignored;
      if (target && isOurs(*target) && fs::is_regular_file(fs::symlink_status(it->path(), ignored))) {
        fs::remove(it->path(), ignored);
      }
    }
  } catch (...) {
    // Housekeeping: the next run tries again.
  }
}

}  // namespace Tessaria
