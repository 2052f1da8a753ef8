#include "worlds/java/region_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "nbt/nbt_reader.hpp"
#include "platform/error.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// The length of the first complete stream at the start of `input`, none when it is damaged or
// ends early. Its output is counted and dropped; past `maxOutput` it is none as well.
std::optional<std::size_t> firstStreamLength(std::string_view input, int windowBits,
                                             std::size_t maxOutput) {
  if (input.size() > std::numeric_limits<uInt>::max()) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) return std::nullopt;
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  std::array<Bytef, 32768> scratch;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  std::size_t produced = 0;
  for (;;) {
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    produced += scratch.size() - stream.avail_out;
    if (produced > maxOutput) return std::nullopt;
    if (status == Z_STREAM_END) return input.size() - stream.avail_in;
    if (status != Z_OK) return std::nullopt;
  }
}

std::optional<std::int64_t> integerAt(const JavaNBTCompound& compound, std::string_view name) {
  const JavaNBT* value = compound.find(name);
  return value != nullptr ? value->integerValue() : std::nullopt;
}

}  // namespace

std::string regionFileName(std::int64_t chunkX, std::int64_t chunkZ) {
  return "r." + std::to_string(chunkX >> 5) + "." + std::to_string(chunkZ >> 5) + ".mca";
}

RegionLocation regionLocation(std::string_view region, std::size_t index) noexcept {
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(region[index * 4 + at]));
  };
  return {(byte(0) << 16) | (byte(1) << 8) | byte(2), byte(3)};
}

void readRegionHeader(std::string_view region) {
  if (region.size() < 2 * regionSectorBytes || region.size() % regionSectorBytes != 0) {
    throwWorldFault(WorldFault::regionHeader);
  }
  const std::size_t sectors = region.size() / regionSectorBytes;
  std::vector<bool> used(sectors, false);
  for (std::size_t index = 0; index < 1024; ++index) {
    const RegionLocation location = regionLocation(region, index);
    if (location.sectorOffset == 0 && location.sectorCount == 0) continue;
    if (location.sectorCount == 0 || location.sectorOffset < 2 ||
        location.sectorOffset > sectors || sectors - location.sectorOffset < location.sectorCount) {
      throw MinecraftWorldError::worldWriteFailed("worldError.java.chunkSectors");
    }
    for (std::size_t s = location.sectorOffset; s < location.sectorOffset + location.sectorCount;
         ++s) {
      if (used[s]) {
        throw MinecraftWorldError::worldWriteFailed("worldError.java.overlappingSectors");
      }
      used[s] = true;
    }
  }
}

bool regionSectorsShared(std::string_view header, std::size_t index) noexcept {
  const RegionLocation own = regionLocation(header, index);
  if (own.sectorOffset == 0 || own.sectorCount == 0) return false;
  const std::uint32_t ownEnd = own.sectorOffset + own.sectorCount;
  for (std::size_t other = 0; other < 1024; ++other) {
    if (other == index) continue;
    const RegionLocation location = regionLocation(header, other);
    if (location.sectorOffset == 0 || location.sectorCount == 0) continue;
    if (location.sectorOffset < ownEnd &&
        own.sectorOffset < location.sectorOffset + location.sectorCount) {
      return true;
    }
  }
  return false;
}

bool namesOtherChunk(const JavaNBTCompound& root, std::int64_t chunkX, std::int64_t chunkZ) {
  const JavaNBTCompound* chunk = &root;
  if (const JavaNBT* level = root.find("Level"); level != nullptr && level->compoundValue()) {
    chunk = level->compoundValue();
  }
  const std::optional<std::int64_t> x = integerAt(*chunk, "xPos");
  const std::optional<std::int64_t> z = integerAt(*chunk, "zPos");
  return (x && *x != chunkX) || (z && *z != chunkZ);
}

std::string inflateChunkStream(std::string_view payload, int windowBits) {
  try {
    return inflateWorldData(payload, windowBits, chunkPayloadInflateLimit);
  } catch (const MinecraftWorldError& error) {
    if (error.exceededBudget()) throw;
    // Rare: a stream followed by bytes of no further stream. The whole payload is read again
    // only then, to find where the first stream ends.
    const std::optional<std::size_t> length =
        firstStreamLength(payload, windowBits, chunkPayloadInflateLimit);
    if (!length || *length >= payload.size()) throw;
    return inflateWorldData(payload.substr(0, *length), windowBits, chunkPayloadInflateLimit);
  }
}

std::optional<JavaNBTCompound> readChunkFromRegion(std::string_view region, std::int64_t chunkX,
                                                   std::int64_t chunkZ) {
  const std::size_t entry = regionLocationOffset(chunkX, chunkZ);
  if (region.size() < entry + 4) return std::nullopt;
  const RegionLocation location = regionLocation(region, entry / 4);
  if (location.sectorOffset == 0 || location.sectorCount == 0) return std::nullopt;
  if (region.size() >= regionSectorBytes && regionSectorsShared(region, entry / 4)) {
    throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  }
  const std::size_t start = std::size_t{location.sectorOffset} * regionSectorBytes;
  if (region.size() < start + 5) return std::nullopt;
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(region[at]));
  };
  const std::size_t length = (std::size_t{byte(start)} << 24) | (byte(start + 1) << 16) |
                             (byte(start + 2) << 8) | byte(start + 3);
  if (length <= 1 || length + 4 > std::size_t{location.sectorCount} * regionSectorBytes ||
      region.size() - start - 4 < length) {
    throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  }
  const std::string_view payload = region.substr(start + 5, length - 1);
  std::string inflated;
  std::string_view nbt;
  switch (byte(start + 4)) {
    case 1:
      inflated = inflateChunkStream(payload, gzipWindowBits);
      nbt = inflated;
      break;
    case 2:
      inflated = inflateChunkStream(payload, zlibWindowBits);
      nbt = inflated;
      break;
    case 3:
      nbt = payload;
      break;
    default:
      throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  }
  // The game reads one root compound and ignores what follows it; so does this reader (an outside
  // writer that saves a tag of type 0 ends the root there).
  NBTReader reader(nbt, false);
  JavaNBTCompound root = reader.readNextRootCompound();
  if (namesOtherChunk(root, chunkX, chunkZ)) throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  return root;
}

}  // namespace Tessaria
