#include "worlds/placement/preview_load.hpp"

#include <algorithm>

#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/level_data.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace tessaria {

AABBInt directPreviewBounds(const V3i& p, std::int64_t radius, const PreviewAreaExpansion& expansion) noexcept {
  AABBInt bounds;
  bounds.min = {p.x - radius - expansion.negativeX, -64, p.z - radius - expansion.negativeZ};
  bounds.max = {p.x + radius + expansion.positiveX, 320, p.z + radius + expansion.positiveZ};
  return bounds;
}

MinecraftDirectPreviewContext readJavaPreviewContext(const MinecraftWorldDescriptor& world,
                                                     std::int64_t radius,
                                                     const PreviewAreaExpansion& expansion) {
  // readCompressedNBTFile holds the file and its inflated form to the level-data budget.
  const JavaNBTCompound root = readCompressedNBTFile(world.levelDataURL);
  const JavaNBT* data = root.find("Data");
  const JavaNBTCompound* dataCompound = data != nullptr ? data->compoundValue() : nullptr;
  const JavaNBTCompound& level = dataCompound != nullptr ? *dataCompound : root;
  MinecraftDirectPreviewContext context;
  context.world = world;
  context.player = readPlayer(world.folderURL, level);
  const std::optional<std::filesystem::path> folder = regionFolder(world.folderURL, context.player.dimensionID);
  if (!folder) throw MinecraftWorldError::missingRegionDirectory(context.player.dimensionID);
  context.regionDirectory = *folder;
  context.bounds = directPreviewBounds(
      flooredBlockPosition(context.player.x, context.player.y, context.player.z), radius, expansion);
  return context;
}

bool keepsPlacement(bool modelChanged, const MinecraftDirectWorldData* previous,
                    const MinecraftDirectWorldData& loaded) noexcept {
  if (modelChanged || previous == nullptr) return false;
  return previous->context.world.id == loaded.context.world.id &&
         directPlayerBlock(*previous) == directPlayerBlock(loaded) &&
         previous->context.player.dimensionID == loaded.context.player.dimensionID;
}

PlacementSnapshot javaPlacementSnapshot(const MinecraftDirectWorldData& world, const V3i& origin) {
  const V3i p = directPlayerBlock(world);
  std::int64_t lowY = p.y, highY = p.y;
  for (const auto& [key, chunk] : world.chunks) {
    if (chunk == nullptr) continue;
    for (const std::int64_t h : chunk->heights) {
      if (h < chunk->minY) continue;
      lowY = std::min(lowY, h);
      highY = std::max(highY, h);
    }
  }
  PlacementSnapshot snapshot;
  snapshot.world = world.context.world;
  snapshot.player = world.context.player;
  snapshot.insertedModelOrigin = origin;
  const AABBInt& b = world.context.bounds;
  snapshot.previewBounds.min = {b.min.x - p.x, lowY - p.y, b.min.z - p.z};
  snapshot.previewBounds.max = {b.max.x - p.x, highY - p.y, b.max.z - p.z};
  for (const auto& [key, chunk] : world.chunks) snapshot.availableWorldChunks.insert(key);
  snapshot.loadMilliseconds = world.loadMilliseconds;
  return snapshot;
}

}  // namespace tessaria
