#include "worlds/java/region_file.hpp"

#include <algorithm>
#include <vector>

#include "nbt/nbt_reader.hpp"
#include "platform/error.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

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

std::optional<RegionHeaderFault> regionHeaderFault(std::string_view region) {
  using Kind = RegionHeaderFault::Kind;
  if (region.size() < 2 * regionSectorBytes) return RegionHeaderFault{Kind::tooShort};
  if (region.size() % regionSectorBytes != 0) return RegionHeaderFault{Kind::partialSector};
  const std::size_t sectors = region.size() / regionSectorBytes;
  constexpr std::uint16_t unused = 0xFFFF;
  std::vector<std::uint16_t> owner(sectors, unused);
  for (std::size_t index = 0; index < 1024; ++index) {
    const RegionLocation location = regionLocation(region, index);
    if (location.sectorOffset == 0 && location.sectorCount == 0) continue;
    if (location.sectorCount == 0) return RegionHeaderFault{Kind::noSectors, index};
    if (location.sectorOffset < 2) return RegionHeaderFault{Kind::inHeader, index};
    if (location.sectorOffset > sectors || sectors - location.sectorOffset < location.sectorCount) {
      return RegionHeaderFault{Kind::pastEnd, index};
    }
    for (std::size_t s = location.sectorOffset; s < location.sectorOffset + location.sectorCount;
         ++s) {
      if (owner[s] != unused) return RegionHeaderFault{Kind::overlap, owner[s], index};
      owner[s] = static_cast<std::uint16_t>(index);
    }
  }
  return std::nullopt;
}

void readRegionHeader(std::string_view region) {
  const std::optional<RegionHeaderFault> fault = regionHeaderFault(region);
  if (!fault) return;
  switch (fault->kind) {
    case RegionHeaderFault::Kind::tooShort:
    case RegionHeaderFault::Kind::partialSector:
      throwWorldFault(WorldFault::regionHeader);
    case RegionHeaderFault::Kind::overlap:
      throw MinecraftWorldError::worldWriteFailed("worldError.java.overlappingSectors");
    default:
      throw MinecraftWorldError::worldWriteFailed("worldError.java.chunkSectors");
  }
}

void checkEditedRegionHeader(std::string_view region, const std::string& file,
                             std::int64_t regionX, std::int64_t regionZ) {
  const std::optional<RegionHeaderFault> fault = regionHeaderFault(region);
  if (!fault) return;
  const auto chunkX = [&](std::size_t entry) { return regionX * 32 + static_cast<std::int64_t>(entry % 32); };
  const auto chunkZ = [&](std::size_t entry) { return regionZ * 32 + static_cast<std::int64_t>(entry / 32); };
  const auto entryFault = [&](const char* key) {
    return MinecraftWorldError::worldWriteFailed(key, {file, chunkX(fault->entry), chunkZ(fault->entry)});
  };
  switch (fault->kind) {
    case RegionHeaderFault::Kind::tooShort:
      throw MinecraftWorldError::worldWriteFailed("worldError.java.regionShort",
                                                  {file, static_cast<std::int64_t>(region.size())});
    case RegionHeaderFault::Kind::partialSector:
      throw MinecraftWorldError::worldWriteFailed("worldError.java.regionLength",
                                                  {file, static_cast<std::int64_t>(region.size())});
    case RegionHeaderFault::Kind::noSectors: throw entryFault("worldError.java.regionEntryEmpty");
    case RegionHeaderFault::Kind::inHeader: throw entryFault("worldError.java.regionEntryInHeader");
    case RegionHeaderFault::Kind::pastEnd: throw entryFault("worldError.java.regionEntryPastEnd");
    case RegionHeaderFault::Kind::overlap:
      throw MinecraftWorldError::worldWriteFailed(
          "worldError.java.regionOverlap",
          {file, chunkX(fault->entry), chunkZ(fault->entry), chunkX(fault->other), chunkZ(fault->other)});
  }
}

namespace {

// Whether the entry's record would start inside the file, past the header.
bool holdsRecord(const RegionLocation& location, std::uint64_t fileBytes) noexcept {
  return location.sectorOffset >= 2 && location.sectorCount != 0 &&
         std::uint64_t{location.sectorOffset} * regionSectorBytes + 5 <= fileBytes;
}

}  // namespace

RegionChunkEntry regionChunkEntry(std::string_view header, std::uint64_t fileBytes,
                                  std::size_t index) noexcept {
  RegionChunkEntry entry;
  if (index >= 1024 || header.size() < 4 * index + 4) return entry;
  entry.location = regionLocation(header, index);
  const RegionLocation& own = entry.location;
  if (!holdsRecord(own, fileBytes)) return entry;
  // A record starts past the header, so the file holds the whole location table.
  const std::uint32_t ownEnd = own.sectorOffset + own.sectorCount;
  const std::size_t entries = std::min<std::size_t>(1024, header.size() / 4);
  for (std::size_t other = 0; other < entries; ++other) {
    if (other == index) continue;
    const RegionLocation location = regionLocation(header, other);
    // Only an entry that holds a record claims sectors; asked after the overlap, which almost
    // every entry fails, so that a chunk read costs no more than the comparison of the sectors.
    if (location.sectorOffset < ownEnd &&
        own.sectorOffset < location.sectorOffset + location.sectorCount &&
        holdsRecord(location, fileBytes)) {
      entry.state = RegionChunkState::damaged;
      return entry;
    }
  }
  entry.state = RegionChunkState::stored;
  return entry;
}

std::vector<RegionChunkEntry> regionChunkEntries(std::string_view header, std::uint64_t fileBytes) {
  std::vector<RegionChunkEntry> entries(1024);
  const std::size_t present = std::min<std::size_t>(1024, header.size() / 4);
  std::vector<std::size_t> holding;
  for (std::size_t index = 0; index < present; ++index) {
    RegionChunkEntry& entry = entries[index];
    entry.location = regionLocation(header, index);
    if (!holdsRecord(entry.location, fileBytes)) continue;
    entry.state = RegionChunkState::stored;
    holding.push_back(index);
  }
  // In order of their first sector, an entry overlaps an earlier one exactly when it starts
  // before the furthest end so far; then it and the entry of that end are damaged (any other
  // earlier entry it overlaps overlaps that one too, and was marked then).
  std::sort(holding.begin(), holding.end(), [&](std::size_t a, std::size_t b) {
    return entries[a].location.sectorOffset < entries[b].location.sectorOffset;
  });
  std::uint64_t furthestEnd = 0;
  std::size_t furthest = 0;
  for (const std::size_t index : holding) {
    const RegionLocation& location = entries[index].location;
    if (location.sectorOffset < furthestEnd) {
      entries[index].state = RegionChunkState::damaged;
      entries[furthest].state = RegionChunkState::damaged;
    }
    const std::uint64_t end = std::uint64_t{location.sectorOffset} + location.sectorCount;
    if (end > furthestEnd) {
      furthestEnd = end;
      furthest = index;
    }
  }
  return entries;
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
  return inflateWorldData(payload, windowBits, chunkPayloadInflateLimit);
}

std::optional<JavaNBTCompound> readChunkFromRegion(std::string_view region, std::int64_t chunkX,
                                                   std::int64_t chunkZ) {
  const RegionChunkEntry entry =
      regionChunkEntry(region, region.size(), regionLocationOffset(chunkX, chunkZ) / 4);
  if (entry.state == RegionChunkState::absent) return std::nullopt;
  if (entry.state == RegionChunkState::damaged) {
    throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  }
  const RegionLocation& location = entry.location;
  const std::size_t start = std::size_t{location.sectorOffset} * regionSectorBytes;
  const auto byte = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(region[at]));
  };
  const std::size_t length = (std::size_t{byte(start)} << 24) | (byte(start + 1) << 16) |
                             (byte(start + 2) << 8) | byte(start + 3);
  // The game keeps a chunk over 1 MiB in an external file and flags its record so (its length 1,
  // the compression byte alone): that chunk is sound, but no edit of the region changes it.
  if (length >= 1 && region.size() - start - 4 >= 1 && (byte(start + 4) & 0x80) != 0) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.externalChunk", {chunkX, chunkZ});
  }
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
