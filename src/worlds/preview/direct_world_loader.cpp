/*
 * Loads the chunks around a preview's bounds, with their item frames, and keeps decoded chunks in
 * a cache shared by successive loads. load first walks the chunk grid, taking each chunk from the
 * cache when its revision still matches and from the region file otherwise. loadEntityFrames then
 * goes over the chunks found and adds frames from the sibling entities folder, cached in the same
 * entries. A fault in one chunk's data marks that chunk as damaged, while a failed file read or a
 * cancellation ends the load. The mutex is held throughout, and the cache is trimmed only when
 * load ends, because the entity pass relies on the entries of the block pass.
 */
#include "worlds/preview/direct_world_loader.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "java/block_tables.hpp"
#include "java/frames_and_banners.hpp"
#include "nbt/nbt_reader.hpp"
#include "platform/cancellation.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/preview/direct_region.hpp"

namespace Tessaria {

namespace {

std::size_t slotOf(std::int64_t chunkX, std::int64_t chunkZ) {
  // The mask also works for negative coordinates: (-1, -1) gives 31 + 32 * 31 = 1023, and (33, 2)
  // gives 1 + 64 = 65.
  return static_cast<std::size_t>((chunkX & 31) + 32 * (chunkZ & 31));
}

// Opens an existing region file; none when nothing is at the path. Throws PosixError, ELOOP or
// EINVAL for a link or another kind of file at the path (isNotRegularFileError).
std::optional<FileHandle> openIfPresent(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link counts as present and is refused by
  // the open below instead of passing for a missing file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return std::nullopt;
  return ConfinedFiles::openRegularFile(FileHandle(), file);
}

// Whether the exception in flight is a fault of one chunk's data: its record, stream, compound or
// external file. Rethrows anything else (cancellation, a file that cannot be read).
void rethrowUnlessChunkFault() {
  // Call this only inside a catch block: a bare throw with no exception in flight ends the
  // program. Returning normally means that the caller may mark the chunk as damaged and go on.
  try {
    throw;
  } catch (const MinecraftWorldError&) {
  } catch (const MinecraftNBTError&) {
  } catch (const PosixError& error) {
    if (!isNotRegularFileError(error.code())) throw;
  }
}

std::optional<std::int64_t> integerTag(const JavaNBT* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->tag()) {
    case NBTTag::byte:
    case NBTTag::short_:
    case NBTTag::int_:
    case NBTTag::long_:
      return value->integerValue();
    default:
      return std::nullopt;
  }
}

std::optional<V3i> framePosition(const JavaNBTCompound& entity) {
  // The position may be an array of three integers or a list of three integer tags. If `block_pos`
  // is absent or has neither form, the three Tile tags are tried, and all of them must be there.
  if (const JavaNBT* pos = entity.find("block_pos")) {
    if (const auto ints = pos->intArrayValue(); ints && ints->size() == 3) {
      return V3i{(*ints)[0], (*ints)[1], (*ints)[2]};
    }
    if (const auto list = pos->listValue()) {
      std::vector<std::int64_t> values;
      for (const JavaNBT& element : *list) {
        if (const auto value = integerTag(&element)) values.push_back(*value);
      }
      if (values.size() == 3) return V3i{values[0], values[1], values[2]};
    }
  }
  const auto x = integerTag(entity.find("TileX"));
  const auto y = integerTag(entity.find("TileY"));
  const auto z = integerTag(entity.find("TileZ"));
  if (x && y && z) return V3i{*x, *y, *z};
  return std::nullopt;
}

// An empty result means that there is no frame to show: another entity, no usable position, no
// catalog or no preview state. The caller skips it without calling the chunk damaged.
std::optional<DirectItemFrame> itemFrameFromEntity(const JavaNBT& entity) {
  const JavaNBTCompound* compound = entity.compoundValue();
  if (compound == nullptr) return std::nullopt;
  const auto id = compound->stringValue("id");
  if (!id || (*id != "minecraft:item_frame" && *id != "minecraft:glow_item_frame")) {
    return std::nullopt;
  }
  const auto position = framePosition(*compound);
  if (!position) return std::nullopt;
  const auto& catalog = BlockTable<TessariaFrameItemCatalog>::shared();
  if (!catalog) return std::nullopt;
  const auto state = itemFramePreviewStateFromNBT(*id, *compound, *catalog);
  if (!state) return std::nullopt;
  return DirectItemFrame{*position, BlockID(*state)};
}

// Each step depends on the hash so far, so the order of the values counts as well as the values.
std::uint64_t hashStep(std::uint64_t hash, std::uint64_t value) {
  return mix64(hash ^ (value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2)));
}

// One region file open for the length of a pass, with its stamp, length and header (fewer than
// 8,192 bytes for a shorter file).
struct OpenRegion {
  FileHandle handle;
  std::string stamp;
  std::uint64_t length = 0;
  std::string header;
  // What the header says of each slot, read once.
  std::vector<RegionChunkEntry> entries;
  // What is wrong with the header as the edit checks it, when anything is.
  std::optional<RegionHeaderFault> headerFault;

  // The index is not checked, so pass a slot from slotOf, which stays within 0 to 1023.
  const RegionChunkEntry& entry(std::size_t slot) const noexcept { return entries[slot]; }
  // The location word of the slot; 0 where the header is too short to hold it.
  std::uint32_t word(std::size_t offset) const noexcept {
    // The offset counts bytes, not slots: 4 * slot for the location word, 4096 + 4 * slot for the
    // slot's word in the second half of the header.
    return header.size() >= offset + 4 ? bigEndianUInt32(header, offset) : 0;
  }
};

OpenRegion openRegion(FileHandle handle) {
  OpenRegion region{std::move(handle), {}, 0, {}, {}, std::nullopt};
  // The stamp comes before the length and header. If the file changes in between, what is read
  // goes under the old stamp and the next load reads it again.
  region.stamp = fileStamp(region.handle);
  region.length = fileLength(region.handle);
  region.header = readRegionHeaderBytes(region.handle);
  region.entries = regionChunkEntries(region.header, region.length);
  region.headerFault = regionHeaderFault(region.header, region.length);
  return region;
}

// The regions of one pass, each opened once; a missing file is remembered as missing, and one
// that is no regular file (a link, a pipe) as unreadable: every chunk of it is damaged.
struct PassRegions {
  enum class Kind : std::uint8_t { missing, unreadable };
  // A std::map leaves its elements in place when others are added, so a pointer handed out in
  // Found holds until the map is cleared.
  std::map<std::string, OpenRegion> open;
  std::unordered_map<std::string, Kind> closed;

  // There are three outcomes: a region, nothing at the path (null and false), or something that is
  // no regular file (null and true).
  struct Found {
    const OpenRegion* region = nullptr;
    bool unreadable = false;
  };

  // The region file of the chunk; no region where it does not exist or cannot be opened.
  Found find(const std::filesystem::path& folder, const std::string& name) {
    if (const auto known = closed.find(name); known != closed.end()) {
      return {nullptr, known->second == Kind::unreadable};
    }
    auto found = open.find(name);
    if (found == open.end()) {
      std::optional<FileHandle> handle;
      try {
        handle = openIfPresent(folder / name);
      } catch (const PosixError& error) {
        // Other failures to open the file leave find and end the load; they are not remembered in
        // `closed`.
        if (!isNotRegularFileError(error.code())) throw;
        closed.emplace(name, Kind::unreadable);
        return {nullptr, true};
      }
      if (!handle) {
        closed.emplace(name, Kind::missing);
        return {};
      }
      found = open.emplace(name, openRegion(std::move(*handle))).first;
    }
    return {&found->second, false};
  }
};

// The decoded chunk; unreadableChunk for one the reader refuses or one that names another position.
std::shared_ptr<const MinecraftDirectChunk> decodedChunk(const DirectChunkPayload& payload,
                                                         std::int64_t x, std::int64_t z) {
  std::shared_ptr<const MinecraftDirectChunk> chunk;
  try {
    chunk = std::make_shared<const MinecraftDirectChunk>(MinecraftDirectChunk::decode(payload.payload));
  } catch (const MinecraftWorldError&) {
    // The decoder's own error is replaced by one that names the chunk. Exceptions of other types
    // pass through to the caller's catch block.
    throw MinecraftWorldError::unreadableChunk(x, z);
  }
  // A payload that decodes well but states another position would be drawn in the wrong place.
  if (chunk->namesOtherChunk(x, z)) throw MinecraftWorldError::unreadableChunk(x, z);
  return chunk;
}

}  // namespace

// The pointer is borrowed and lasts only while this data, or another owner, holds the chunk. Null
// covers absent and damaged chunks alike.
const MinecraftDirectChunk* MinecraftDirectWorldData::chunk(MinecraftWorldChunkKey key) const {
  const auto found = chunks.find(key);
  return found == chunks.end() ? nullptr : found->second.get();
}

// The directory is part of the key, so chunks at the same position in two worlds have entries of
// their own.
std::size_t MinecraftDirectWorldLoader::CacheKeyHash::operator()(
    const CacheKey& key) const noexcept {
  return std::hash<std::string>{}(key.directory) ^
         (std::hash<MinecraftWorldChunkKey>{}(key.chunk) * 31);
}

// Collects the frames of one entity chunk together with a hash over their positions and block IDs.
// Malformed data throws out of the reader, and the caller then marks the chunk as damaged.
MinecraftDirectWorldLoader::CachedFrames MinecraftDirectWorldLoader::readItemFrames(
    std::string_view payload, std::int64_t chunkX, std::int64_t chunkZ, std::string revision,
    std::optional<std::string> externalVersion) {
  NBTReader reader(payload, false);
  const JavaNBTCompound root = reader.readRootCompound();
  CachedFrames frames{std::move(revision), std::move(externalVersion), {}, {}, 0};
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  std::int64_t bytes = 0;
  if (const JavaNBT* entities = root.find("Entities")) {
    if (const auto list = entities->listValue()) {
      for (const JavaNBT& entity : *list) {
        auto frame = itemFrameFromEntity(entity);
        // The shift rounds down, so x = -1 belongs to chunk -1 and x = 37 to chunk 2. A frame
        // whose position lies outside this chunk is left out.
        if (!frame || (frame->position.x >> 4) != chunkX || (frame->position.z >> 4) != chunkZ) {
          continue;
        }
        hash = hashStep(hash, static_cast<std::uint64_t>(frame->position.x));
        hash = hashStep(hash, static_cast<std::uint64_t>(frame->position.y));
        hash = hashStep(hash, static_cast<std::uint64_t>(frame->position.z));
        // std::hash promises equal results only within one run of the program, so the mesh
        // revision must not be stored and compared across runs.
        hash = hashStep(hash, std::hash<std::string>{}(frame->blockID.raw()));
        bytes += static_cast<std::int64_t>(frame->blockID.raw().size());
        frames.entries.push_back(std::move(*frame));
      }
    }
  }
  // Without frames the mesh revision stays empty, and the chunk keeps the revision its blocks gave
  // it.
  if (!frames.entries.empty()) {
    frames.meshRevision = "|frames/" + std::to_string(static_cast<std::int64_t>(hash));
  }
  // Capacity is charged rather than size, since reserved room takes memory too: three frames in
  // room for four cost 160 plus the bytes of their block IDs.
  frames.byteCost = bytes + 40 * static_cast<std::int64_t>(frames.entries.capacity());
  return frames;
}

MinecraftDirectWorldData MinecraftDirectWorldLoader::load(
    const MinecraftDirectPreviewContext& context) {
  // Held for the whole load. loadEntityFrames and trimCache use the cache without locking, so they
  // must run under this lock.
  const std::lock_guard lock(mutex_);
  const auto start = std::chrono::steady_clock::now();
  // The destructor trims on every way out, exceptions included, since chunks cached before a
  // failure still count. Declared after the lock, it runs before the lock is released.
  struct Trim {
    MinecraftDirectWorldLoader* loader;
    ~Trim() { loader->trimCache(); }
  } trimOnExit{this};

  const AABBInt& bounds = context.bounds;
  // Two blocks of margin on each side bring in a neighbouring chunk when the bounds come close to
  // its edge: a minimum of 17 gives 15 >> 4 = 0, while 18 gives 1. The shift rounds down for
  // negative coordinates as well.
  const std::int64_t minX = (bounds.min.x - 2) >> 4, maxX = (bounds.max.x + 2) >> 4;
  const std::int64_t minZ = (bounds.min.z - 2) >> 4, maxZ = (bounds.max.z + 2) >> 4;
  const std::filesystem::path& folder = context.regionDirectory;
  const std::string directory = folder.string();

  MinecraftDirectWorldData data;
  data.context = context;
  PassRegions regions;

  for (std::int64_t z = minZ; z <= maxZ; ++z) {
    for (std::int64_t x = minX; x <= maxX; ++x) {
      // A cancelled load returns no data, but the chunks it has already decoded stay cached for
      // the next one.
      checkCancellation();
      const PassRegions::Found found = regions.find(folder, regionFileName(x, z));
      const std::filesystem::path regionFile = folder / regionFileName(x, z);
      if (found.unreadable) {
        // The region pointer is null in this case too, so the check after this block moves on to
        // the next chunk.
        data.damagedChunks.insert({x, z});
        // The edit's refusal of the region, which says what stands there.
        data.refusedRegions.try_emplace(
            std::pair(x >> 5, z >> 5), LocalizedArgument{"worldError.java.regionNotFile",
                                                          {regionFileShownName(context.world.folderURL, regionFile),
                                                           nonRegularFileKind(regionFile)}});
      }
      // A region file that does not exist leaves its chunks out of the data without calling them
      // damaged.
      if (found.region == nullptr) continue;
      const OpenRegion& region = *found.region;
      // The refusal is recorded once per region. A faulty header does not stop the pass: chunks
      // whose own entries are usable are still read.
      if (region.headerFault && !data.refusedRegions.contains({x >> 5, z >> 5})) {
        data.refusedRegions.emplace(std::pair(x >> 5, z >> 5),
                                    regionHeaderRefusal(*region.headerFault, region.length,
                                                        regionFileShownName(context.world.folderURL, regionFile),
                                                        x >> 5, z >> 5));
      }
      const std::size_t slot = slotOf(x, z);
      // A region file cut short holds no chunk past its end (regionChunkEntry), so a file too
      // short for its header costs only its own chunks.
      const RegionChunkEntry& entry = region.entry(slot);
      if (entry.state == RegionChunkState::absent) continue;
      const std::uint32_t word = region.word(4 * slot);
      const MinecraftWorldChunkKey key{x, z};
      // The stamp covers the whole region file, so any rewrite of it makes all its cached chunks
      // stale, not only those whose words changed.
      const std::string revision = region.stamp + ": " + std::to_string(word) + ":" +
                                   std::to_string(region.word(4096 + 4 * slot));
      // The tick orders cache entries by use and goes up by one for each chunk that is not absent,
      // so no two entries share an access value.
      ++tick_;
      // A chunk that cannot be read stays out of the data and is named as damaged, a record kept
      // in an external file that is not there too; the files' own faults (reads) end the load.
      if (entry.state == RegionChunkState::damaged) {
        data.damagedChunks.insert(key);
        continue;
      }
      const std::filesystem::path external = folder / externalChunkFileName(x, z);
      CacheKey cacheKey{directory, key};
      const auto cached = cache_.find(cacheKey);
      // The revision is compared first, so the external file's status is read only when the region
      // still matches.
      if (cached != cache_.end() && cached->second.revision == revision &&
          externalChunkUnchanged(cached->second.externalVersion, external)) {
        cached->second.access = tick_;
        // The data shares ownership of the chunk, so a later trim of the cache cannot free it
        // while the data is in use.
        data.chunks[key] = cached->second.chunk;
        // The external file can change while the region stays the same, so its stamp belongs in
        // the revision that callers see.
        data.revisions[key] = revision + cached->second.externalVersion.value_or("");
        if (cached->second.externalVersion) data.externalChunks.insert(key);
        ++data.cacheHits;
        continue;
      }
      DirectChunkPayload payload;
      std::shared_ptr<const MinecraftDirectChunk> chunk;
      // Reading and decoding share one handler, so a bad record, a bad stream and a chunk naming
      // another position all have the same result: this chunk is damaged and the loop goes on.
      try {
        payload = readChunkPayload(region.handle, entry.location.sectorOffset,
                                   entry.location.sectorCount, external, x, z);
        chunk = decodedChunk(payload, x, z);
      } catch (...) {
        rethrowUnlessChunkFault();
        data.damagedChunks.insert(key);
        continue;
      }
      Cached fresh{revision, chunk, payload.externalVersion, std::nullopt, tick_};
      std::int64_t previousCost = 0;
      if (cached != cache_.end()) {
        // Frames carry the revision of their own entity file, so they outlive a reload of the
        // blocks and are checked separately in the entity pass.
        fresh.frames = std::move(cached->second.frames);
        // Only the old chunk's cost is taken off, because the frames move along and remain
        // counted. Replacing a chunk of cost 300 by one of 500 adds 200.
        previousCost = cached->second.chunk->byteCost;
      }
      cost_ += chunk->byteCost - previousCost;
      // The old entry's frames and cost must be taken before this call, which overwrites the
      // entry.
      cache_.insert_or_assign(std::move(cacheKey), std::move(fresh));
      data.chunks[key] = chunk;
      data.revisions[key] = revision + payload.externalVersion.value_or("");
      if (payload.externalVersion) data.externalChunks.insert(key);
      ++data.diskChunks;
    }
  }
  // Closes the region files before the entity pass opens its own. Pointers handed out by find are
  // invalid from here on.
  regions.open.clear();

  // A chunk whose entities cannot be read is damaged as a whole, as one whose blocks cannot be:
  // its frames are dropped, and it is left out of the data.
  std::unordered_set<MinecraftWorldChunkKey> damagedEntities;
  // The revisions are passed to be changed: a chunk with frames gets their mesh revision appended
  // to the one set above.
  data.itemFrames =
      loadEntityFrames(folder, data, data.revisions, data.entityDiskChunks, damagedEntities);
  // Each container keyed by chunk has to be cleared here, or a damaged chunk would still appear in
  // part. The cache entry and the counts of hits and disk reads stay as they are.
  for (const MinecraftWorldChunkKey& key : damagedEntities) {
    data.chunks.erase(key);
    data.externalChunks.erase(key);
    data.revisions.erase(key);
    data.itemFrames.erase(key);
    data.damagedChunks.insert(key);
  }
  // Measured before the return, so trimming the cache is not included.
  data.loadMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return data;
}

// Reads frames only for chunks already in the data, each of which must have a cache entry. Chunks
// whose entities are at fault go into `damaged`, and the caller removes them.
std::unordered_map<MinecraftWorldChunkKey, std::vector<DirectItemFrame>>
MinecraftDirectWorldLoader::loadEntityFrames(
    const std::filesystem::path& regionDirectory, const MinecraftDirectWorldData& data,
    std::unordered_map<MinecraftWorldChunkKey, std::string>& revisions,
    std::int64_t& entityDiskChunks, std::unordered_set<MinecraftWorldChunkKey>& damaged) {
  std::unordered_map<MinecraftWorldChunkKey, std::vector<DirectItemFrame>> frames;
  // A path with a trailing slash has no file name: the parent of "world/region/" is
  // "world/region", so a second step up is needed to reach "world".
  const std::filesystem::path parent = regionDirectory.has_filename()
                                           ? regionDirectory.parent_path()
                                           : regionDirectory.parent_path().parent_path();
  const std::filesystem::path entities = parent / "entities";
  std::error_code error;
  // A world without this folder has no frames to add, and none of its chunks are damaged by that.
  if (!std::filesystem::is_directory(entities, error)) return frames;

  // Grouped by region so that each entity file is opened and its header read once. Coordinates are
  // shifted by 5, so chunk -1 falls in region -1.
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<MinecraftWorldChunkKey>> byRegion;
  for (const auto& [key, chunk] : data.chunks) byRegion[{key.x >> 5, key.z >> 5}].push_back(key);
  const std::string directory = regionDirectory.string();

  for (auto& [regionKey, keys] : byRegion) {
    std::optional<FileHandle> handle;
    try {
      handle = openIfPresent(entities / regionFileNameOfRegion(regionKey.first, regionKey.second));
    } catch (const PosixError& error) {
      if (!isNotRegularFileError(error.code())) throw;
      // When the entity file is no regular file, none of its chunks can be checked, so all those
      // asked for from this region are damaged.
      damaged.insert(keys.begin(), keys.end());
      continue;
    }
    // A missing entity file only means no frames: the chunks stay in the data.
    if (!handle) continue;
    const OpenRegion region = openRegion(std::move(*handle));
    // The keys come from an unordered map; sorting them by z and then x visits the chunks row by
    // row in a fixed order.
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.z != b.z ? a.z < b.z : a.x < b.x; });
    for (const MinecraftWorldChunkKey& key : keys) {
      checkCancellation();
      const std::size_t slot = slotOf(key.x, key.z);
      // The entries read as in the block pass, and a damaged entity chunk costs its chunk.
      const RegionChunkEntry& stored = region.entry(slot);
      // No entity record means no frames. Frames still cached from an earlier load are not used.
      if (stored.state == RegionChunkState::absent) continue;
      if (stored.state == RegionChunkState::damaged) {
        damaged.insert(key);
        continue;
      }
      const std::uint32_t word = region.word(4 * slot);
      std::string revision = region.stamp + ":" + std::to_string(word) + ":" +
                             std::to_string(region.word(4096 + 4 * slot));
      const std::filesystem::path external = entities / externalChunkFileName(key.x, key.z);
      // at() would throw for a chunk that is not cached. The block pass stored or found an entry
      // for each chunk in the data, and trimming waits until load ends.
      Cached& entry = cache_.at(CacheKey{directory, key});
      const CachedFrames* current = nullptr;
      if (entry.frames && entry.frames->revision == revision &&
          externalChunkUnchanged(entry.frames->externalVersion, external)) {
        current = &*entry.frames;
      } else {
        // Read into a local first, so a fault halfway leaves the cached frames and the cost
        // untouched.
        CachedFrames read;
        try {
          DirectChunkPayload payload =
              readChunkPayload(region.handle, stored.location.sectorOffset,
                               stored.location.sectorCount, external, key.x, key.z);
          read = readItemFrames(payload.payload, key.x, key.z, std::move(revision),
                                std::move(payload.externalVersion));
        } catch (...) {
          rethrowUnlessChunkFault();
          damaged.insert(key);
          continue;
        }
        // The old frames' cost must be taken off before they are replaced on the next line; a
        // first read has nothing to take off.
        cost_ += read.byteCost - (entry.frames ? entry.frames->byteCost : 0);
        entry.frames = std::move(read);
        current = &*entry.frames;
        ++entityDiskChunks;
      }
      // An empty result is cached as well, so a chunk without frames is not read again while its
      // entity file stays the same.
      if (!current->entries.empty()) {
        frames[key] = current->entries;
        revisions[key] += current->meshRevision;
      }
    }
  }
  return frames;
}

// Drops the entries unused for longest until both limits hold. The caller must hold the mutex.
void MinecraftDirectWorldLoader::trimCache() {
  if (cost_ <= maxBytes && cache_.size() <= maxEntries) return;
  std::vector<std::pair<std::int64_t, CacheKey>> order;
  order.reserve(cache_.size());
  // Keys are copied, so erasing from the cache does not disturb the list being walked.
  for (const auto& [key, entry] : cache_) order.emplace_back(entry.access, key);
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // A load larger than the limits loses its own earliest chunks here, but the data it returns
  // still owns them.
  for (const auto& [access, key] : order) {
    if (cost_ <= maxBytes && cache_.size() <= maxEntries) break;
    const auto found = cache_.find(key);
    // Takes off both parts of the entry's cost before the erase, which invalidates `found`.
    // Leaving out the frames would make cost_ drift upwards.
    cost_ -=
        found->second.chunk->byteCost + (found->second.frames ? found->second.frames->byteCost : 0);
    cache_.erase(found);
  }
}

// Like the other accessors below, this waits for a running load to finish, since load holds the
// mutex from start to end.
std::size_t MinecraftDirectWorldLoader::cacheCount() const {
  const std::lock_guard lock(mutex_);
  return cache_.size();
}

std::int64_t MinecraftDirectWorldLoader::tick() const {
  const std::lock_guard lock(mutex_);
  return tick_;
}

std::int64_t MinecraftDirectWorldLoader::cost() const {
  const std::lock_guard lock(mutex_);
  return cost_;
}

// Says only that an entry exists, not that it still matches the disk. The folder is compared as
// text, so the same path with a trailing slash is a different key.
bool MinecraftDirectWorldLoader::isCached(const std::filesystem::path& regionDirectory,
                                          MinecraftWorldChunkKey chunk) const {
  const std::lock_guard lock(mutex_);
  return cache_.contains(CacheKey{regionDirectory.string(), chunk});
}

}  // namespace Tessaria
