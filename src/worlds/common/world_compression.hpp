// The reading of world data: world files read under byte budgets, zlib and gzip through the
// platform's streams with every failure turned into the world error, and the NBT root of a
// level.dat, whose framing (gzip or zlib) is detected from its header wherever it is read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "nbt/java_nbt.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {

// zlib's window bits for a zlib stream, a gzip stream and either, detected from the header.
inline constexpr int zlibWindowBits = 15;
inline constexpr int gzipWindowBits = 31;
inline constexpr int detectedWindowBits = 47;

// Output budgets of world data: level.dat and player files, one chunk's payload, and the game's
// command storage files.
inline constexpr std::size_t levelDataInflateLimit = std::size_t{32} << 20;
inline constexpr std::size_t chunkPayloadInflateLimit = std::size_t{64} << 20;
inline constexpr std::size_t commandStorageInflateLimit = std::size_t{32} << 20;

// The first compressed stream of `input`, decompressed (inflateData): bytes after its end, a
// second gzip member included, are ignored. An empty input gives an empty output. Throws
// MinecraftWorldError::malformed for a stream that cannot start, is damaged or truncated, and
// MinecraftWorldError (tooLarge) as soon as the output would pass `maxOutput`.
std::string inflateWorldData(std::string_view input, int windowBits, std::size_t maxOutput);

// `input` as one gzip stream at level 1; an empty input gives an empty output (no header).
// Throws worldWriteFailed with "worldError.java.zlibStart" when the stream cannot start and
// "worldError.java.compression" when zlib refuses the data.
std::string deflateWorldData(std::string_view input);

// The world error of a failed compression (deflateData's error): "worldError.java.zlibStart" for
// a stream that could not start, else "worldError.java.compression".
MinecraftWorldError worldCompressionError(const Error& error);

// The bytes of a regular file (a final symbolic link, a pipe or a device is refused with the
// platform's PosixError, as is a missing file); MinecraftWorldError (tooLarge) when it holds
// more than `maxBytes`.
std::string readWorldFile(const std::filesystem::path& file, std::size_t maxBytes);

// The big-endian NBT root of a level.dat or player file: read within levelDataInflateLimit,
// inflated with the framing detected from its header, parsed. Throws the file error, the inflate
// error or MinecraftNBTError::malformed.
JavaNBTCompound readCompressedNBTFile(const std::filesystem::path& file);

}  // namespace Tessaria
