/*
 * Wraps the system calls for reading and writing import files and places unpacked files below a
 * root folder. The free functions finish short or interrupted transfers and report faults as
 * Error, while FolderWriter throws PosixError with the system's code. An archive path is first cut
 * by archivePathPieces, and the pieces then go to a FolderWriter, which walks them from its root
 * descriptor.
 */
#include "importers/mesh/import_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/utf8.hpp"
#include "platform/error.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

FileHandle openFileForReading(const fs::path& path) {
  // Non-blocking, so that a named pipe in place of a file cannot stall the open.
  FileHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) throw Error("error.file.read", {path.string()});
  return fd;
}

std::int64_t regularFileSize(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw Error("error.file.read", {std::string()});
  // A named pipe opens successfully above, so this is where it is told apart from a file.
  if (!S_ISREG(status.st_mode)) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

bool readExactlyAt(int fd, std::int64_t offset, std::span<char> out) {
  if (offset < 0) return false;
  std::size_t done = 0;
  // pread may deliver less than asked, so the rest is requested at the advanced offset. An empty
  // span succeeds without any read.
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
      // An interrupted call has written nothing, so the same bytes are tried again.
      if (errno == EINTR) continue;
      throw Error("error.file.write", {std::string()});
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool holdsControlCharacter(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isASCIIControl(static_cast<unsigned char>(text[i])) || startsC1Control(text, i)) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> archivePathPieces(std::string_view path) {
  std::vector<std::string> pieces;
  std::string piece;
  const auto flush = [&] {
    // ".." is kept as a piece, so callers have to deal with it themselves. "/a\./b" gives "a" and
    // "b".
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
  // The last piece has no separator after it to flush it.
  flush();
  return pieces;
}

namespace {

FileHandle openFolderAt(int parent, const char* name) {
  return FileHandle(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

FolderWriter::FolderWriter(const fs::path& folder)
    : path_(folder),
      root_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
  if (!root_) throw PosixError(errno);
}

void FolderWriter::makeFolders(std::span<const std::string> pieces) const {
  ConfinedFiles::checkComponents(pieces);
  FileHandle current;
  int at = root_.get();
  for (const std::string& piece : pieces) {
    // EEXIST may also mean a file or a link of that name; the open below then fails on it.
    if (::mkdirat(at, piece.c_str(), 0700) != 0 && errno != EEXIST) throw PosixError(errno);
    current = openFolderAt(at, piece.c_str());
    if (!current) throw PosixError(errno);
    // The assignment above closed the previous folder, so the raw descriptor has to be renewed
    // before the next step.
    at = current.get();
  }
}

FileHandle FolderWriter::createFile(std::span<const std::string> pieces) const {
  return ConfinedFiles::createFile(root_, pieces);
}

bool FolderWriter::exists(std::span<const std::string> pieces) const {
  // No pieces means the root itself, which is open. Returning here also keeps back() below valid.
  if (pieces.empty()) return true;
  ConfinedFiles::checkComponents(pieces);
  FileHandle current;
  int at = root_.get();
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    current = openFolderAt(at, pieces[i].c_str());
    // A missing folder on the way means nothing stands there; anything else that cannot be
    // entered (a file, a link) does stand in the way.
    if (!current) return errno != ENOENT;
    at = current.get();
  }
  struct stat status {};
  // The link itself is examined, so a dangling one counts as present, and so does a name that
  // cannot be checked.
  return ::fstatat(at, pieces.back().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace Tessaria
