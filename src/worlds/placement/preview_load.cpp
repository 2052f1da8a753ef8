/*
 * Prepares what the placement preview shows, as world data for drawing and a snapshot for placing.
 * Java takes two steps: the level data first fixes the player, region folder and bounds for the
 * chunk load, and the loaded chunks are later summed up in a snapshot. Bedrock takes one step,
 * which converts a finished area read into both results. The bounds in the world data are world
 * coordinates, whereas those in the snapshot are relative to the player's block. No state is kept
 * between calls.
 */
#include "worlds/placement/preview_load.hpp"

#include <algorithm>

#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/level_data.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {

// The radius and the expansion act on x and z only; the height is fixed, whatever p.y is. At x 8
// with radius 32 and positiveX 16, max.x is 56.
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
  // Falls back to the root when Data is absent or no compound. This refers into root, which must
  // therefore outlive its use.
  const JavaNBTCompound& level = dataCompound != nullptr ? *dataCompound : root;
  MinecraftDirectPreviewContext context;
  context.world = world;
  // The player comes first because its dimension decides which region folder is looked up; a
  // dimension without one ends the load with an exception.
  context.player = readPlayer(world.folderURL, level);
  const std::optional<std::filesystem::path> folder = regionFolder(world.folderURL, context.player.dimensionID);
  if (!folder) throw MinecraftWorldError::missingRegionDirectory(context.player.dimensionID);
  context.regionDirectory = *folder;
  context.bounds = directPreviewBounds(
      flooredBlockPosition(context.player.x, context.player.y, context.player.z), radius, expansion);
  if (const JavaNBT* version = level.find("DataVersion")) {
    context.levelDataVersion = version->intValue();
  }
  return context;
}

// A placement is an offset from the player's block, so it stays valid only while world, block and
// dimension are the same. If the player went from x 8 to x 9, an offset of 1 would move the model
// from 9 to 10. The first load has no previous data and keeps nothing.
bool keepsPlacement(bool modelChanged, const MinecraftDirectWorldData* previous,
                    const MinecraftDirectWorldData& loaded) noexcept {
  if (modelChanged || previous == nullptr) return false;
  return previous->context.world.id == loaded.context.world.id &&
         directPlayerBlock(*previous) == directPlayerBlock(loaded) &&
         previous->context.player.dimensionID == loaded.context.player.dimensionID;
}

PlacementSnapshot javaPlacementSnapshot(const MinecraftDirectWorldData& world, const V3i& origin) {
  const V3i p = directPlayerBlock(world);
  // Starting at the player's height keeps the player inside the range, even when no chunk gives a
  // height.
  std::int64_t lowY = p.y, highY = p.y;
  for (const auto& [key, chunk] : world.chunks) {
    if (chunk == nullptr) continue;
    for (const std::int64_t h : chunk->heights) {
      // A height under the chunk's own floor is no block of it and would stretch the range
      // downwards, such as -65 where minY is -64.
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
  // With the player at y 64 and heights from 60 to 70, the relative range runs from -4 to 6.
  snapshot.previewBounds.min = {b.min.x - p.x, lowY - p.y, b.min.z - p.z};
  snapshot.previewBounds.max = {b.max.x - p.x, highY - p.y, b.max.z - p.z};
  for (const auto& [key, chunk] : world.chunks) snapshot.availableWorldChunks.insert(key);
  // The loader reads two blocks past the rectangle for the faces at its edges; a damaged chunk
  // there is not shown, so only those the rectangle covers are named (and drawn grey).
  for (const MinecraftWorldChunkKey& key : world.damagedChunks) {
    // Chunk k covers blocks 16k to 16k + 15. With x bounds of -24 to 40, chunks -2 (-32 to -17)
    // and 2 (32 to 47) still count, while -3 and 3 do not.
    if (key.x * 16 <= b.max.x && key.x * 16 + 15 >= b.min.x && key.z * 16 <= b.max.z &&
        key.z * 16 + 15 >= b.min.z) {
      snapshot.damagedWorldChunks.insert(key);
    }
  }
  snapshot.javaDataVersion = world.context.levelDataVersion;
  snapshot.loadMilliseconds = world.loadMilliseconds;
  return snapshot;
}

// Takes the read by value and empties it: palettes, slots, door overrides and revisions are moved
// into the world data, and the environment into the snapshot.
BedrockPreviewLoad bedrockPreviewLoad(BedrockAreaRead read) {
  BedrockAreaBlocks& blocks = read.blocks;
  auto data = std::make_shared<MinecraftDirectWorldData>();
  data->context.world = blocks.world;
  data->context.player = blocks.player;
  data->context.bounds = blocks.bounds;
  data->loadMilliseconds = blocks.loadMilliseconds;
  data->diskChunks = static_cast<std::int64_t>(blocks.diskChunks);
  data->bedrockDoorOverrides = std::move(blocks.doorOverrides);
  for (auto& [key, source] : blocks.chunks) {
    auto chunk = std::make_shared<MinecraftDirectChunk>();
    chunk->minY = source.minY;
    chunk->maxY = source.maxY;
    chunk->heights.assign(source.heights.begin(), source.heights.end());
    for (auto& [y, section] : source.sections) {
      MinecraftDirectSection& target = chunk->sections[y];
      target.y = y;
      target.palette = std::move(section.palette);
      // A one-entry palette needs no slots; the reader takes slot 0 for every cell then.
      if (section.slots) target.bedrockSlots = std::move(section.slots);
    }
    data->chunks.emplace(MinecraftWorldChunkKey{key.first, key.second}, std::move(chunk));
  }
  for (auto& [key, revision] : blocks.revisions) {
    data->revisions.emplace(MinecraftWorldChunkKey{key.first, key.second}, std::move(revision));
  }
  for (const auto& [x, z] : blocks.damaged) data->damagedChunks.insert({x, z});

  BedrockAreaEnvironment& environment = read.environment;
  const V3i p = flooredBlockPosition(blocks.player.x, blocks.player.y, blocks.player.z);
  PlacementSnapshot snapshot;
  snapshot.world = environment.world;
  snapshot.player = environment.player;
  snapshot.insertedModelOrigin = environment.insertedModelOrigin;
  // Unlike the Java snapshot, this keeps the full height of the read's bounds and does not narrow
  // it to the surface heights.
  snapshot.previewBounds.min = {blocks.bounds.min.x - p.x, blocks.bounds.min.y - p.y, blocks.bounds.min.z - p.z};
  snapshot.previewBounds.max = {blocks.bounds.max.x - p.x, blocks.bounds.max.y - p.y, blocks.bounds.max.z - p.z};
  for (const auto& [x, z] : environment.availableWorldChunks) snapshot.availableWorldChunks.insert({x, z});
  snapshot.damagedWorldChunks = data->damagedChunks;
  snapshot.bedrockWriterVersion = environment.bedrockWriterVersion;
  snapshot.bedrockUndoID = environment.undoID;
  snapshot.captureEditStatus = environment.captureEditStatus;
  snapshot.loadMilliseconds = environment.totalMilliseconds;
  // Moved last, since the lines above still read its fields. The shared const pointer lets a write
  // job on the pool keep the environment after the snapshot is gone.
  snapshot.bedrockEnvironment = std::make_shared<const BedrockAreaEnvironment>(std::move(environment));
  return {std::move(data), std::move(snapshot)};
}

}  // namespace Tessaria
