// Water in the preview: Java states that carry Bedrock-only water or Bedrock's underwater torch
// through "preview_" keys, whether a cell holds water at all, and the frame count of a conduit.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "java/block_tables.hpp"

namespace Tessaria {

struct MinecraftJavaStateRegistry;

// A property key that starts with "preview_" lives only inside the program and never reaches the
// game. ("preview" without the underscore is an ordinary key.)
bool isPreviewOnlyKey(std::string_view key);
// The properties without their preview-only keys.
BlockStateProperties withoutPreviewOnlyKeys(const BlockStateProperties& properties);

// The state carries Bedrock-only water ("preview_bedrock_water=true" on a block that only Bedrock
// waterlogs: doors, buttons, shulker boxes, fence gates, levers and a few others).
bool hasBedrockWaterPreview(std::string_view state);
// hasBedrockWaterPreview on a door.
bool isBedrockWaterloggedDoor(std::string_view state);
// A leaves block written with "waterlogged=true".
bool isWaterloggedLeaves(std::string_view state);
// A waterlogged torch or wall torch drawn as Bedrock's underwater torch.
bool isUnderwaterBedrockTorch(std::string_view state);

// Whether the cell holds water in the preview, by the preview keys and otherwise by the 26.3
// registry (waterlogged states, always-water blocks such as kelp); false without a registry.
bool isWaterFilledState(std::string_view state);
bool isWaterFilledState(std::string_view state, const MinecraftJavaStateRegistry* registry);

// The conduit frame blocks: prismarine, prismarine bricks, dark prismarine, sea lantern.
const BlockTableSet& prismarineBlocks();

// 0 unless the 3×3×3 cube around the conduit at (x, y, z) is all water; else how many of the 42
// frame positions (the outer rings of the three 5×5 planes through it) hold a frame block.
// Cells missing from `neighbours` read as "minecraft:air".
int conduitFrameCount(std::int64_t x, std::int64_t y, std::int64_t z, std::string_view state,
                      const CellMap<BlockID>& neighbours);
int conduitFrameCount(std::int64_t x, std::int64_t y, std::int64_t z, std::string_view state,
                      const CellMap<BlockID>& neighbours,
                      const MinecraftJavaStateRegistry* registry);

}  // namespace Tessaria
