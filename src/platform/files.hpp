// File helpers: bounded reads and atomic replacement (temporary file in the same folder, fsync,
// rename), so a crash leaves either the old file or the new one, never a torn one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaria {

// Reads a whole file; throws LimitError ("error.file.tooLarge") past maxBytes and
// Error ("error.file.read") when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path, std::size_t maxBytes);

// Replaces path with bytes atomically; the folder must exist. Throws Error ("error.file.write").
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessaria
