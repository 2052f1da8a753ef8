#include "worlds/java/region_file.hpp"

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <vector>

#include "nbt/nbt_reader.hpp"
#include "platform/error.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"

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

std::optional<RegionHeaderFault> regionHeaderFault(std::string_view header, std::uint64_t fileBytes) {
  using Kind = RegionHeaderFault::Kind;
  if (fileBytes < 2 * regionSectorBytes || header.size() < regionSectorBytes) return RegionHeaderFault{Kind::tooShort};
  if (fileBytes % regionSectorBytes != 0) return RegionHeaderFault{Kind::partialSector};
  const std::uint64_t sectors = fileBytes / regionSectorBytes;
  // The sectors claimed so far, as ranges by their first sector (they never overlap: the first
  // overlap ends the check); so the check costs the same for a file of any length.
  struct Claim {
    std::uint64_t end = 0;
    std::size_t entry = 0;
  };
  std::map<std::uint64_t, Claim> claims;
  for (std::size_t index = 0; index < 1024; ++index) {
    const RegionLocation location = regionLocation(header, index);
    if (location.sectorOffset == 0 && location.sectorCount == 0) continue;
    if (location.sectorCount == 0) return RegionHeaderFault{Kind::noSectors, index};
    if (location.sectorOffset < 2) return RegionHeaderFault{Kind::inHeader, index};
    if (location.sectorOffset > sectors || sectors - location.sectorOffset < location.sectorCount) {
      return RegionHeaderFault{Kind::pastEnd, index};
    }
    const std::uint64_t begin = location.sectorOffset;
    const std::uint64_t end = begin + location.sectorCount;
    // The claim holding the entry's lowest claimed sector: one that starts at or before the entry
    // and reaches into it, else the first that starts inside it.
    auto next = claims.upper_bound(begin);
    if (next != claims.begin()) {
      const auto before = std::prev(next);
      if (before->second.end > begin) return RegionHeaderFault{Kind::overlap, before->second.entry, index};
    }
    if (next != claims.end() && next->first < end) return RegionHeaderFault{Kind::overlap, next->second.entry, index};
    claims.emplace(begin, Claim{end, index});
  }
  return std::nullopt;
}

std::optional<RegionHeaderFault> regionHeaderFault(std::string_view region) {
  return regionHeaderFault(region, region.size());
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

std::string regionFileShownName(const std::filesystem::path& worldFolder, const std::filesystem::path& file) {
  const std::filesystem::path relative = file.lexically_normal().lexically_relative(worldFolder.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return file.string();
  return relative.string();
}

LocalizedArgument regionHeaderRefusal(const RegionHeaderFault& fault, std::uint64_t fileBytes,
                                      const std::string& file, std::int64_t regionX, std::int64_t regionZ) {
  const auto chunkX = [&](std::size_t entry) { return regionX * 32 + static_cast<std::int64_t>(entry % 32); };
  const auto chunkZ = [&](std::size_t entry) { return regionZ * 32 + static_cast<std::int64_t>(entry / 32); };
  const auto entryFault = [&](const char* key) {
    return LocalizedArgument{key, {file, chunkX(fault.entry), chunkZ(fault.entry)}};
  };
  // A length past the largest integer of the texts is said as the largest.
  const auto length = static_cast<std::int64_t>(std::min<std::uint64_t>(fileBytes, INT64_MAX));
  switch (fault.kind) {
    case RegionHeaderFault::Kind::tooShort:
      return {"worldError.java.regionShort", {file, length, static_cast<std::int64_t>(2 * regionSectorBytes)}};
    case RegionHeaderFault::Kind::partialSector: return {"worldError.java.regionLength", {file, length}};
    case RegionHeaderFault::Kind::noSectors: return entryFault("worldError.java.regionEntryEmpty");
    case RegionHeaderFault::Kind::inHeader: return entryFault("worldError.java.regionEntryInHeader");
    case RegionHeaderFault::Kind::pastEnd: return entryFault("worldError.java.regionEntryPastEnd");
    case RegionHeaderFault::Kind::overlap:
      return {"worldError.java.regionOverlap",
              {file, chunkX(fault.entry), chunkZ(fault.entry), chunkX(fault.other), chunkZ(fault.other)}};
  }
  return entryFault("worldError.java.regionEntryEmpty");
}

void checkEditedRegionHeader(std::string_view region, const std::string& file,
                             std::int64_t regionX, std::int64_t regionZ) {
  const std::optional<RegionHeaderFault> fault = regionHeaderFault(region);
  if (!fault) return;
  LocalizedArgument refusal = regionHeaderRefusal(*fault, region.size(), file, regionX, regionZ);
  throw MinecraftWorldError::worldWriteFailed(std::move(refusal.key), std::move(refusal.arguments));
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
  const JavaNBTCompound& chunk = chunkDataCompound(root);
  const std::optional<std::int64_t> x = integerAt(chunk, "xPos");
  const std::optional<std::int64_t> z = integerAt(chunk, "zPos");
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
