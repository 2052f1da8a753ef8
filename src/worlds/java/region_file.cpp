#include "worlds/java/region_file.hpp"

#include <vector>

#include "nbt/nbt_reader.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"

namespace tessaria {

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
    throw MinecraftWorldError::malformedNBT();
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

std::optional<JavaNBTCompound> readChunkFromRegion(std::string_view region, std::int64_t chunkX,
                                                   std::int64_t chunkZ) {
  const std::size_t entry = regionLocationOffset(chunkX, chunkZ);
  if (region.size() < entry + 4) return std::nullopt;
  const RegionLocation location = regionLocation(region, entry / 4);
  if (location.sectorOffset == 0 || location.sectorCount == 0) return std::nullopt;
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
      inflated = inflateWorldData(payload, gzipWindowBits, chunkPayloadInflateLimit);
      nbt = inflated;
      break;
    case 2:
      inflated = inflateWorldData(payload, zlibWindowBits, chunkPayloadInflateLimit);
      nbt = inflated;
      break;
    case 3:
      nbt = payload;
      break;
    default:
      throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  }
  NBTReader reader(nbt, false);
  return reader.readRootCompound();
}

}  // namespace tessaria
