// The encoder of every Bedrock structure file (.mcstructure) the system writes, and the
// two-block structure of an extended piston.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "blockentities/pistons.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The structure cell index of (x, y, z) in a structure of size (sx, sy, sz): z runs fastest, x
// slowest.
constexpr std::int64_t structureCellIndex(std::int64_t x, std::int64_t y, std::int64_t z,
                                          std::int64_t sizeY, std::int64_t sizeZ) noexcept {
  return (x * sizeY + y) * sizeZ + z;
}

// One little-endian root {"format_version" 2, "size", "structure_world_origin" 0 0 0,
// "structure" {"block_indices" [layer0, layer1], "entities" [], "palette" {"default"
// {"block_palette", "block_position_data"}}}}. `positionData` maps decimal cell indices to
// {"block_entity_data": compound}. Throws MinecraftNBTError::malformed when a size is negative or
// beyond 32 bits, when a layer does not hold one index per cell, or when an index names no
// palette entry; the writer's errors pass on. Nothing is returned in part.
std::string bedrockStructureNBT(std::int64_t sizeX, std::int64_t sizeY, std::int64_t sizeZ,
                                std::vector<JavaNBTCompound> palette,
                                std::span<const std::int32_t> layer0,
                                std::span<const std::int32_t> layer1, JavaNBTCompound positionData);

// {"block_entity_data": compound}, the value of one cell in the block position data.
JavaNBT structureBlockEntityEntry(JavaNBTCompound blockEntity);

// The extended piston as one structure: base and head in their cells (the cell nearer the origin
// first), air in the second layer, the base's extended "PistonArm" compound. Throws
// MinecraftNBTError::malformed for a state the block-state compound refuses.
std::string bedrockPistonStructure(const BedrockPistonPair& pair);

}  // namespace Tessaria
