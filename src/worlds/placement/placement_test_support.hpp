// The model, worlds and terrain shared by the tests of the placement view model and its preview
// session.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>

#include "core/block_grid.hpp"
#include "support/direct_terrain.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/placement/placement_rules.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria::TestingSupport {

// A solid stone box of `size` cells with its corner at the origin.
inline BlockGrid stoneBox(V3i size) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {size.x - 1, size.y - 1, size.z - 1}, BlockID("minecraft:stone"));
  return grid;
}

inline MinecraftWorldDescriptor javaWorld(std::string id) {
  MinecraftWorldDescriptor world;
  world.id = id;
  world.displayName = id;
  return world;
}

// A flat grass terrain of 3 × 3 chunks around the origin.
inline DirectTerrain flatTerrain() {
  DirectTerrain terrain;
  for (std::int64_t cx = -1; cx <= 1; ++cx) {
    for (std::int64_t cz = -1; cz <= 1; ++cz) terrain.fillChunk(cx, cz, 60, 63, "minecraft:dirt");
  }
  for (std::int64_t x = -16; x < 32; ++x) {
    for (std::int64_t z = -16; z < 32; ++z) {
      terrain.set(x, 64, z, "minecraft:grass_block[snowy=false]");
    }
  }
  return terrain;
}

// The terrain above as the loaded area around a player at (0, 64, 0).
inline MinecraftDirectWorldData flatWorldData() {
  return flatTerrain().data(blockBox({-16, -64, -16}, {31, 320, 31}), {0, 64, 0});
}

// The loads of the preview: every world shows `terrain`, and the world named `gatedWorld` waits
// for `gate` before it does.
struct FlatWorldLoads {
  MinecraftDirectWorldData terrain = flatWorldData();
  std::shared_future<void> gate;
  std::string gatedWorld;

  static MinecraftDirectPreviewContext readContext(const MinecraftWorldDescriptor& world,
                                                   std::int64_t, const PreviewAreaExpansion&) {
    MinecraftDirectPreviewContext context;
    context.world = world;
    return context;
  }
  std::function<MinecraftDirectWorldData(const MinecraftDirectPreviewContext&)> loader() {
    return [this](const MinecraftDirectPreviewContext& context) {
      if (context.world.id == gatedWorld) gate.wait();
      MinecraftDirectWorldData data = terrain;
      data.context.world = context.world;
      return data;
    };
  }
};

}  // namespace Tessaria::TestingSupport
