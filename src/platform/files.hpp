// File helpers: bounded reads and atomic replacement (temporary file in the same folder, fsync,
// rename), so a crash leaves either the old file or the new one, never a torn one. Reads open
// regular files only, without blocking: a named pipe, a device or a folder at the path is an
// error at once, never a read that waits for a writer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace Tessaria {

class FileHandle;

// Whether a read follows a symbolic link in the last component of its path.
enum class FinalLink { follow, refuse };

// Reads a whole regular file; throws LimitError ("error.file.tooLarge") past maxBytes and
// Error ("error.file.read") when it cannot be read or is no regular file (or, with
// FinalLink::refuse, is a symbolic link).
std::string readFileBytes(const std::filesystem::path& path, std::size_t maxBytes,
                          FinalLink link = FinalLink::follow);
// The same for a file already open (the path only names it in errors).
std::string readOpenFile(const FileHandle& file, const std::filesystem::path& path,
                         std::size_t maxBytes);

// Replaces path with bytes atomically; the folder must exist. Throws Error ("error.file.write").
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same with the bytes of `pieces` one after the other, for contents held in parts.
void writeFileAtomicallyFromPieces(const std::filesystem::path& path,
                                   std::span<const std::string_view> pieces);
// The same with the bytes of the file at `source`, read as they are written: the new file gets
// the mode every written file gets (0644 less the umask), whatever the source's.
void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& path);

}  // namespace Tessaria
