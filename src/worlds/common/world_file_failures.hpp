// The file system's failures in the world code's terms: a full disk, a folder that cannot be
// written and any other system error become MinecraftWorldError values with a reason key, so that
// no raw std::filesystem error (English, with a full path) leaves an edit.
#pragma once

#include <filesystem>
#include <system_error>
#include <utility>

namespace Tessaria {

// The world error a system error code stands for: worldWriteFailed with "worldSafety.space" for
// a full disk, an exhausted quota or a file size limit; "worldSafety.readOnly" with `folder` for
// a folder or volume that cannot be written; "worldSafety.files" with the error number otherwise.
[[noreturn]] void throwFileFailure(std::error_code code, const std::filesystem::path& folder);

// Rethrows the exception being handled: std::filesystem and std::system_error failures, and the
// program's PosixError of a full disk or a folder that cannot be written, as throwFileFailure
// words them; every other exception unchanged. Only inside a catch block.
[[noreturn]] void rethrowAsWorldFileFailure(const std::filesystem::path& folder);

// Runs `work`, reporting its file system failures through rethrowAsWorldFileFailure.
template <typename Work>
decltype(auto) reportingFileFailures(const std::filesystem::path& folder, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    rethrowAsWorldFileFailure(folder);
  }
}

// Refuses a folder that this process cannot write (its permissions, a read-only volume) with
// worldWriteFailed "worldSafety.readOnly" naming it; a folder that does not exist passes.
void ensureWritableFolder(const std::filesystem::path& folder);

// Whether something is at the path (a final symbolic link is not followed). Nothing there, or a
// path through a file, is absence; every other failure to look is thrown as throwFileFailure
// words it, never taken for absence.
bool existsAt(const std::filesystem::path& path);

}  // namespace Tessaria
