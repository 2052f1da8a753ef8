#include "importers/mesh/import_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.hpp"

namespace tessaria {
namespace fs = std::filesystem;

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void UniqueFd::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool UniqueFd::close() noexcept {
  if (fd_ < 0) return true;
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0;
}

UniqueFd openFileForReading(const fs::path& path) {
  // Non-blocking, so that a named pipe in place of a file cannot stall the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) throw Error("error.file.read", {path.string()});
  return fd;
}

std::int64_t regularFileSize(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw Error("error.file.read", {std::string()});
  if (!S_ISREG(status.st_mode)) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

bool readExactlyAt(int fd, std::int64_t offset, std::span<char> out) {
  if (offset < 0) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("error.file.read", {std::string()});
    }
    if (n == 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("error.file.write", {std::string()});
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::vector<std::string> archivePathPieces(std::string_view path) {
  std::vector<std::string> pieces;
  std::string piece;
  const auto flush = [&] {
    if (!piece.empty() && piece != ".") pieces.push_back(piece);
    piece.clear();
  };
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      piece.push_back(c);
    }
  }
  flush();
  return pieces;
}

namespace {

[[noreturn]] void writeFailed(const fs::path& path) {
  throw Error("error.file.write", {path.string()});
}

UniqueFd openFolderAt(int parent, const char* name) {
  return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

FolderWriter::FolderWriter(const fs::path& folder)
    : path_(folder),
      root_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
  if (!root_) writeFailed(folder);
}

UniqueFd FolderWriter::makeFolders(std::span<const std::string> pieces) const {
  UniqueFd current(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
  if (!current) writeFailed(path_);
  fs::path reached = path_;
  for (const std::string& piece : pieces) {
    reached /= piece;
    if (::mkdirat(current.get(), piece.c_str(), 0700) != 0 && errno != EEXIST) {
      writeFailed(reached);
    }
    UniqueFd next = openFolderAt(current.get(), piece.c_str());
    if (!next) writeFailed(reached);
    current = std::move(next);
  }
  return current;
}

UniqueFd FolderWriter::createFile(std::span<const std::string> pieces) const {
  if (pieces.empty()) writeFailed(path_);
  const UniqueFd parent = makeFolders(pieces.first(pieces.size() - 1));
  UniqueFd file(::openat(parent.get(), pieces.back().c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) {
    fs::path target = path_;
    for (const std::string& piece : pieces) target /= piece;
    writeFailed(target);
  }
  return file;
}

bool FolderWriter::exists(std::span<const std::string> pieces) const {
  if (pieces.empty()) return true;
  UniqueFd current(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
  for (std::size_t i = 0; current && i + 1 < pieces.size(); ++i) {
    UniqueFd next = openFolderAt(current.get(), pieces[i].c_str());
    // A missing folder on the way means nothing stands there; anything else that cannot be
    // entered (a file, a link) does stand in the way.
    if (!next) return errno != ENOENT;
    current = std::move(next);
  }
  if (!current) return true;
  struct stat status {};
  return ::fstatat(current.get(), pieces.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
         errno != ENOENT;
}

}  // namespace tessaria
