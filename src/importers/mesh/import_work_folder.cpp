#include "importers/mesh/import_work_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <system_error>

#include "platform/error.hpp"

namespace Tessaria {
namespace fs = std::filesystem;
namespace {

// "<prefix>-" followed by the six characters mkdtemp puts in place of "XXXXXX".
bool isWorkFolderName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + 7 && name.starts_with(prefix) && name[prefix.size()] == '-';
}

}  // namespace

ImportWorkFolder ImportWorkFolder::create(const fs::path& base, std::string_view prefix) {
  removeStale(base, prefix);
  std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw Error("error.file.write", {pattern});
  fs::path path(pattern);
  FileHandle lock(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    throw Error("error.file.write", {path.string()});
  }
  return ImportWorkFolder(std::move(path), std::move(lock));
}

void ImportWorkFolder::removeStale(const fs::path& base, std::string_view prefix,
                                   std::chrono::seconds minimumAge) {
  std::error_code error;
  fs::directory_iterator it(base, error);
  if (error) return;
  const std::time_t now = std::time(nullptr);
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    const fs::path candidate = it->path();
    if (!isWorkFolderName(candidate.filename().native(), prefix)) continue;
    FileHandle folder(::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) continue;
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid()) continue;
    // The age test is skipped for an age of zero: time() can lag the file system's clock by a
    // second, so a folder made just now may look as if it came from the future.
    if (minimumAge.count() > 0 && (now - status.st_ctime < minimumAge.count() ||
                                   now - status.st_mtime < minimumAge.count())) {
      continue;
    }
    // A folder that a running import holds stays; the lock taken here is released with the
    // descriptor after removal.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    fs::remove_all(candidate, ignored);
  }
}

ImportWorkFolder::ImportWorkFolder(ImportWorkFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
  other.path_.clear();
}

ImportWorkFolder& ImportWorkFolder::operator=(ImportWorkFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    lock_ = std::move(other.lock_);
    other.path_.clear();
  }
  return *this;
}

void ImportWorkFolder::remove() noexcept {
  if (path_.empty()) return;
  // remove_all removes links themselves, never what they point to.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  path_.clear();
  lock_.reset();
}

}  // namespace Tessaria
