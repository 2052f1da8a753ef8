/*
 * Tells database files apart by name alone, and reads a whole file into memory under a byte limit.
 * The reader opens the file first and makes its checks on the open descriptor, so the file checked
 * is the one read even if the path is replaced meanwhile.
 */
#include "worlds/leveldb/database_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "worlds/leveldb/leveldb_error.hpp"

namespace Tessaria::LDB {
namespace {

std::optional<std::uint64_t> parseNumber(std::string_view digits) noexcept {
  // Nineteen digits always fit in 64 bits; twenty might not.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars stops at the first character that is no digit, so "12a" is refused by the `end`
  // test.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

}  // namespace

DatabaseFileName parseDatabaseFileName(std::string_view name) noexcept {
  if (name == "CURRENT") return {DatabaseFileKind::current, 0};
  if (name.starts_with("MANIFEST-")) {
    if (const auto number = parseNumber(name.substr(9))) {
      return {DatabaseFileKind::manifest, *number};
    }
    return {};
  }
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  // "000005.ldb" gives table 5, while "x.ldb" has no number and stays `other`.
  const auto number = parseNumber(name.substr(0, dot));
  if (!number) return {};
  const std::string_view extension = name.substr(dot + 1);
  if (extension == "log") return {DatabaseFileKind::log, *number};
  if (extension == "ldb" || extension == "sst") return {DatabaseFileKind::table, *number};
  return {};
}

std::string readDatabaseFile(const std::filesystem::path& path, std::size_t maxBytes) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the S_ISREG check then
  // refuses the pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw LevelDBError::ioError(path.string() + ": " + std::strerror(errno));
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    throw LevelDBError::ioError(path.string() + ": " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) throw LevelDBError::ioError(path.string() + ": not a file");
  // Checked before the string is allocated at this size.
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    throw LevelDBError::limit(path.filename().string() + " holds more than " +
                              std::to_string(maxBytes) + " bytes");
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  // A read may return fewer bytes than asked, so it repeats until the size seen by fstat is
  // reached; bytes added to the file later are not read.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw LevelDBError::ioError(path.string() + ": " + std::strerror(errno));
    }
    if (n == 0) break;  // shrank while read: what is there is the file
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace Tessaria::LDB
