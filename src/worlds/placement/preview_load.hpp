// The pieces of the placement preview's load that need no task: what the model was prepared for,
// the area read around the player, the Java world's level data and region folder, the Bedrock
// store's area read turned into the same terrain, whether a reload keeps the model where it was,
// and the snapshot of what the screen knows about the loaded world.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/geometry.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/placement/placement_rules.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {

struct BedrockAreaEnvironment;
struct BedrockAreaRead;

// The edition, and for Bedrock the writer version, a model grid was prepared for.
struct ModelTarget {
  MinecraftWorldDescriptor::Edition edition = MinecraftWorldDescriptor::Edition::java;
  std::optional<std::int32_t> bedrockVersion;
  bool operator==(const ModelTarget&) const = default;
};

// What the screen knows about the loaded world; positions relative to the player's block.
struct PlacementSnapshot {
  MinecraftWorldDescriptor world;
  MinecraftPlayerSnapshot player;
  // Where the model's minimum corner goes before the user moves it.
  V3i insertedModelOrigin;
  // The loaded surface.
  AABBInt previewBounds;
  // Chunks with terrain, in world chunk coordinates.
  std::unordered_set<MinecraftWorldChunkKey> availableWorldChunks;
  // Stored chunks of the preview rectangle that could not be read (shown grey, like unsaved ones).
  std::unordered_set<MinecraftWorldChunkKey> damagedWorldChunks;
  std::optional<std::int32_t> bedrockWriterVersion;
  // Java worlds: the data version of the level data, when it could be read.
  std::optional<std::int64_t> javaDataVersion;
  std::optional<std::string> bedrockUndoID;
  std::optional<std::string> captureEditStatus;
  double loadMilliseconds = 0;
  // Bedrock worlds: what the store read beside the blocks, which its planning of an edit and the
  // job need (it keeps the preview copy alive).
  std::shared_ptr<const BedrockAreaEnvironment> bedrockEnvironment;

  V3i playerBlock() const noexcept { return flooredBlockPosition(player.x, player.y, player.z); }
};

// The rectangle read around the player's block: the radius plus each side's expansion, from
// y -64 to 320.
AABBInt directPreviewBounds(const V3i& playerBlock, std::int64_t radius,
                            const PreviewAreaExpansion& expansion) noexcept;

// The preview context of a Java world: the player and the data version from its level data ("Data"
// of level.dat, or the root itself when it has none; the file read and inflated within 32 MiB)
// and the region folder of the player's dimension. Throws missingRegionDirectory with the dimension id when the
// dimension has no region folder, and the file, inflate, NBT and player errors.
MinecraftDirectPreviewContext readJavaPreviewContext(const MinecraftWorldDescriptor& world,
                                                     std::int64_t radius,
                                                     const PreviewAreaExpansion& expansion);

// Whether a reload keeps the model where it was: the model was not prepared anew, and the earlier
// data is of the same world with the player on the same block in the same dimension.
bool keepsPlacement(bool modelChanged, const MinecraftDirectWorldData* previous,
                    const MinecraftDirectWorldData& loaded) noexcept;

// The snapshot of loaded Java terrain: the preview rectangle relative to the player, from the
// lowest to the highest column height of the loaded chunks (the player's own height included).
PlacementSnapshot javaPlacementSnapshot(const MinecraftDirectWorldData& world, const V3i& origin);

// A Bedrock area read as the preview's terrain (its sections keep the Bedrock cell order, the
// chunk keys are the world's) and its snapshot: the rectangle and the 48 blocks above and below
// the player relative to the player's block, the store's model origin, the chunks the world saved
// (not those shown from a pending job's templates), the writer version and the last job's state.
struct BedrockPreviewLoad {
  std::shared_ptr<const MinecraftDirectWorldData> data;
  PlacementSnapshot snapshot;
};
BedrockPreviewLoad bedrockPreviewLoad(BedrockAreaRead read);

}  // namespace Tessaria
