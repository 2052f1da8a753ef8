// Preview terrain made in memory for tests and benchmarks: blocks set one by one at world
// positions, grouped into chunks of the current layout, encoded and decoded by the direct chunk
// reader, and gathered into world data as the loader returns it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "nbt/nbt_writer.hpp"
#include "support/java_world_writer.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria::TestingSupport {

class DirectTerrain {
 public:
  void set(std::int64_t x, std::int64_t y, std::int64_t z, std::string state) {
    blocks_[{x >> 4, z >> 4}][{y >> 4}][static_cast<std::size_t>(((y & 15) << 8) | ((z & 15) << 4) | (x & 15))] =
        std::move(state);
    chunks_[{x >> 4, z >> 4}];
  }
  // Marks a chunk as present even when it holds no block.
  void touchChunk(std::int64_t chunkX, std::int64_t chunkZ) { chunks_[{chunkX, chunkZ}]; }
  // A layer of `state` over the whole chunk from y `from` to `to`.
  void fillChunk(std::int64_t chunkX, std::int64_t chunkZ, std::int64_t from, std::int64_t to,
                 const std::string& state) {
    for (std::int64_t y = from; y <= to; ++y) {
      for (std::int64_t z = 0; z < 16; ++z) {
        for (std::int64_t x = 0; x < 16; ++x) set(chunkX * 16 + x, y, chunkZ * 16 + z, state);
      }
    }
  }

  // The chunk root as a world would store it (yPos −4, so minY is −64).
  JavaNBTCompound chunkRoot(std::int64_t chunkX, std::int64_t chunkZ) const {
    std::vector<JavaNBT> sections;
    const auto found = blocks_.find({chunkX, chunkZ});
    if (found != blocks_.end()) {
      for (const auto& [sectionY, cells] : found->second) {
        std::vector<std::string> palette{"minecraft:air"};
        std::map<std::string, int> index{{"minecraft:air", 0}};
        std::vector<int> indices(4096, 0);
        for (const auto& [i, state] : cells) {
          const auto [it, added] = index.emplace(state, static_cast<int>(palette.size()));
          if (added) palette.push_back(state);
          indices[i] = it->second;
        }
        sections.push_back(modernSection(std::get<0>(sectionY), palette, indices));
      }
    }
    JavaNBTCompound root = modernChunk(chunkX, chunkZ, std::move(sections));
    root.set("yPos", JavaNBT::ofInt(-4));
    return root;
  }

  std::vector<MinecraftWorldChunkKey> chunkKeys() const {
    std::vector<MinecraftWorldChunkKey> keys;
    for (const auto& [key, unused] : chunks_) keys.push_back({std::get<0>(key), std::get<1>(key)});
    return keys;
  }

  // World data holding every chunk, with the given rectangle and player.
  MinecraftDirectWorldData data(const AABBInt& bounds, V3i player = {},
                                MinecraftWorldDescriptor::Edition edition =
                                    MinecraftWorldDescriptor::Edition::java) const {
    MinecraftDirectWorldData data;
    data.context.bounds = bounds;
    data.context.world.edition = edition;
    data.context.player.x = static_cast<double>(player.x) + 0.5;
    data.context.player.y = static_cast<double>(player.y);
    data.context.player.z = static_cast<double>(player.z) + 0.5;
    for (const MinecraftWorldChunkKey& key : chunkKeys()) {
      data.chunks[key] = std::make_shared<const MinecraftDirectChunk>(
          MinecraftDirectChunk::decode(NBTWriter::encodeRoot(chunkRoot(key.x, key.z), false)));
      data.revisions[key] = "chunk/" + std::to_string(key.x) + "," + std::to_string(key.z);
    }
    return data;
  }

 private:
  std::map<std::tuple<std::int64_t, std::int64_t>,
           std::map<std::tuple<std::int64_t>, std::map<std::size_t, std::string>>>
      blocks_;
  std::map<std::tuple<std::int64_t, std::int64_t>, bool> chunks_;
};

inline AABBInt blockBox(V3i min, V3i max) {
  AABBInt box;
  box.min = min;
  box.max = max;
  return box;
}

}  // namespace Tessaria::TestingSupport
