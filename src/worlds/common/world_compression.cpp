/*
 * Moves world bytes between disk, compressed form and NBT, and turns stream failures into world
 * errors on the way. A level.dat passes from readWorldFile through inflateWorldData to the NBT
 * reader, with one budget of 32 MiB applied first to the compressed bytes and then again to the
 * inflated ones.
 */
#include "worlds/common/world_compression.hpp"

#include "nbt/nbt_reader.hpp"
#include "platform/compression.hpp"
#include "platform/confined_files.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {

std::string inflateWorldData(std::string_view input, int windowBits, std::size_t maxOutput) {
  try {
    // The budget case is told apart from damage here, which is what makes exceededBudget() true
    // for one and false for the other.
    return inflateData(input, windowBits, maxOutput);
  } catch (const LimitError&) {
    throwWorldFault(WorldFault::tooLarge);
  } catch (const Error&) {
    throwWorldFault(WorldFault::unreadableData);
  }
}

MinecraftWorldError worldCompressionError(const Error& error) {
  return MinecraftWorldError::worldWriteFailed(error.key() == "error.compression.start"
                                                   ? "worldError.java.zlibStart"
                                                   : "worldError.java.compression");
}

std::string deflateWorldData(std::string_view input) {
  if (input.empty()) return {};
  try {
    return deflateData(input, CompressionFormat::gzip, 1);
  } catch (const Error& error) {
    throw worldCompressionError(error);
  }
}

std::string readWorldFile(const std::filesystem::path& file, std::size_t maxBytes) {
  const FileHandle handle = ConfinedFiles::openRegularFile(FileHandle(), file);
  const std::vector<std::uint8_t> bytes = ConfinedFiles::readAll(
      handle, static_cast<std::int64_t>(maxBytes),
      [] { throwWorldFault(WorldFault::tooLarge); });
  return std::string(bytes.begin(), bytes.end());
}

JavaNBTCompound readCompressedNBTFile(const std::filesystem::path& file) {
  const std::string compressed = readWorldFile(file, levelDataInflateLimit);
  const std::string bytes = inflateWorldData(compressed, detectedWindowBits, levelDataInflateLimit);
  // The reader is handed a view, so `bytes` stays a named local that outlives the parsing.
  NBTReader reader(std::string_view(bytes), false);
  return reader.readRootCompound();
}

}  // namespace Tessaria
