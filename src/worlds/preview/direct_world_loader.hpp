// The loader of the placement preview's terrain: every chunk touching a block rectangle around the
// player, read from the region files and decoded by the direct chunk reader, with the item frames
// of the same chunks from the entity region files. Decoded chunks stay in a cache bounded by
// 192 MiB of estimated cost and 2,048 entries and keyed by region folder and chunk; a later load
// rereads only chunks whose region stamp, header words or external file changed.
//
// One loader is shared by the preview's tasks: loads run one at a time (a lock held for the whole
// load), and each polls the running task's stop token (platform/cancellation) at every chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "platform/error.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/preview/direct_chunk.hpp"

namespace Tessaria {

struct MinecraftDirectPreviewContext {
  MinecraftWorldDescriptor world;
  MinecraftPlayerSnapshot player;
  std::filesystem::path regionDirectory;
  // Only the x and z extents count; min ≤ max on both.
  AABBInt bounds;
  // The int "DataVersion" of the level data, read with the player; none when it is missing or of
  // another tag type. The loader does not use it: the placement's checks do.
  std::optional<std::int64_t> levelDataVersion;
};

struct DirectItemFrame {
  V3i position;
  BlockID blockID;
  bool operator==(const DirectItemFrame&) const = default;
};

struct MinecraftDirectWorldData {
  MinecraftDirectPreviewContext context;
  // Every chunk of the range that exists on disk (shared with the loader's cache).
  std::unordered_map<MinecraftWorldChunkKey, std::shared_ptr<const MinecraftDirectChunk>> chunks;
  // Chunks stored in the range that could not be read (a damaged record, stream or compound,
  // sectors another chunk claims, another chunk's data); they are not in `chunks`.
  std::unordered_set<MinecraftWorldChunkKey> damagedChunks;
  // Chunks of `chunks` kept in an external chunk file (the game's way for a chunk over 1 MiB):
  // shown, but no edit changes them in place.
  std::unordered_set<MinecraftWorldChunkKey> externalChunks;
  // The region files of the range whose header fails the edit's check, by region (x, z), with
  // the edit's refusal (regionHeaderRefusal): their sound chunks are shown, but an edit refuses
  // every chunk of them; and those where something else than a regular file stands, with the
  // edit's refusal that says what ("worldError.java.regionNotFile"), their chunks damaged.
  std::map<std::pair<std::int64_t, std::int64_t>, LocalizedArgument> refusedRegions;
  // Per chunk, a text that changes whenever its stored data or its item frames change.
  std::unordered_map<MinecraftWorldChunkKey, std::string> revisions;
  double loadMilliseconds = 0;
  std::int64_t cacheHits = 0;
  std::int64_t diskChunks = 0;
  std::int64_t entityDiskChunks = 0;
  // Only chunks with at least one frame.
  std::unordered_map<MinecraftWorldChunkKey, std::vector<DirectItemFrame>> itemFrames;
  // Filled only by the Bedrock world store.
  std::unordered_map<V3i, BlockID> bedrockDoorOverrides;

  // The chunk, or null when it is not loaded.
  const MinecraftDirectChunk* chunk(MinecraftWorldChunkKey key) const;
};

class MinecraftDirectWorldLoader {
 public:
  static constexpr std::int64_t maxBytes = 201'326'592;
  static constexpr std::size_t maxEntries = 2048;

  struct CacheKey {
    std::string directory;
    MinecraftWorldChunkKey chunk;
    bool operator==(const CacheKey&) const = default;
  };
  struct CacheKeyHash {
    std::size_t operator()(const CacheKey& key) const noexcept;
  };

  // The item frames of one chunk as read from its entity chunk.
  struct CachedFrames {
    std::string revision;
    std::optional<std::string> externalVersion;
    std::vector<DirectItemFrame> entries;
    // Identifies the entries; empty without entries.
    std::string meshRevision;
    std::int64_t byteCost = 0;
  };

  struct Cached {
    std::string revision;
    std::shared_ptr<const MinecraftDirectChunk> chunk;
    std::optional<std::string> externalVersion;
    std::optional<CachedFrames> frames;
    std::int64_t access = 0;
  };

  // Reads every chunk of the rectangle (plus two blocks on each side) that exists on disk. Each
  // region entry reads as regionChunkEntry says: an absent chunk (a region file too short for its
  // header holds none) is left out; a damaged one, one whose record, external file, stream or
  // compound cannot be read or decoded, every chunk of a region file that is no regular file (a
  // link, a pipe), and one whose entity chunk is any of these, is named in damagedChunks and left
  // out; the others load. Throws the other file errors unchanged, and CancellationError.
  // Whatever the outcome, the files are closed and the cache trimmed.
  MinecraftDirectWorldData load(const MinecraftDirectPreviewContext& context);

  // The item frames of one decompressed entity chunk: item frames and glow item frames lying in
  // the chunk, in list order. Throws the NBT reader's error for a payload that is not exactly one
  // root compound.
  static CachedFrames readItemFrames(std::string_view payload, std::int64_t chunkX,
                                     std::int64_t chunkZ, std::string revision,
                                     std::optional<std::string> externalVersion);

  std::size_t cacheCount() const;
  std::int64_t tick() const;
  std::int64_t cost() const;
  bool isCached(const std::filesystem::path& regionDirectory, MinecraftWorldChunkKey chunk) const;

 private:
  std::unordered_map<MinecraftWorldChunkKey, std::vector<DirectItemFrame>> loadEntityFrames(
      const std::filesystem::path& regionDirectory, const MinecraftDirectWorldData& data,
      std::unordered_map<MinecraftWorldChunkKey, std::string>& revisions,
      std::int64_t& entityDiskChunks, std::unordered_set<MinecraftWorldChunkKey>& damaged);
  void trimCache();

  mutable std::mutex mutex_;
  std::unordered_map<CacheKey, Cached, CacheKeyHash> cache_;
  std::int64_t tick_ = 0;
  std::int64_t cost_ = 0;
};

}  // namespace Tessaria
