/*
 * Sorts system error numbers into the reason keys of MinecraftWorldError. throwFileFailure makes
 * the choice, rethrowAsWorldFileFailure feeds it the exception in flight, and ensureWritableFolder
 * and existsAt feed it failures they meet themselves.
 */
#include "worlds/common/world_file_failures.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/confined_files.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

bool isFullDisk(int code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }
bool isUnwritable(int code) { return code == EROFS || code == EACCES || code == EPERM; }

}  // namespace

void throwFileFailure(std::error_code code, const fs::path& folder) {
  // Only these two categories carry errno numbers; a value from another category could coincide
  // with an unrelated errno, so it counts as EIO.
  const int number = code.category() == std::generic_category() ||
                             code.category() == std::system_category()
                         ? code.value()
                         : EIO;
  if (isFullDisk(number)) throw MinecraftWorldError::worldWriteFailed("worldSafety.space");
  if (isUnwritable(number)) {
    throw MinecraftWorldError::worldWriteFailed("worldSafety.readOnly", {folder.string()});
  }
  throw MinecraftWorldError::worldWriteFailed("worldSafety.files", {std::int64_t{number}});
}

void rethrowAsWorldFileFailure(const fs::path& folder) {
  try {
    // Without an exception being handled, this bare throw would end the program through
    // std::terminate.
    throw;
  } catch (const PosixError& error) {
    if (isFullDisk(error.code()) || isUnwritable(error.code())) {
      throwFileFailure(std::error_code(error.code(), std::generic_category()), folder);
    }
    // So ENOENT in a PosixError leaves unchanged, while a std::system_error holding ENOENT becomes
    // "worldSafety.files" with 2.
    throw;
  } catch (const std::system_error& error) {
    // std::filesystem::filesystem_error is one of these.
    throwFileFailure(error.code(), folder);
  }
}

void ensureWritableFolder(const fs::path& folder) {
  // Creating entries in a folder takes both write and search permission, tested for the effective
  // user.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return;
  const int code = errno;
  if (code == ENOENT) return;
  throwFileFailure(std::error_code(code, std::generic_category()), folder);
}

bool existsAt(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error && error != std::errc::no_such_file_or_directory &&
      error != std::errc::not_a_directory) {
    throwFileFailure(error, path.parent_path());
  }
  // A dangling symbolic link exists here.
  return fs::exists(status);
}

}  // namespace Tessaria
