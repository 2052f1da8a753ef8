// The services of the block-entity record MinecraftBlockEntityData (core/block_entity_data.hpp):
// the validation every user runs before trusting its bytes, the move to another cell, and the
// stored JSON form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The largest NBT buffer a valid record holds.
inline constexpr std::size_t maxBlockEntityNBTBytes = 16 * 1024 * 1024;

// The root compound of a record (MinecraftBlockEntityData.rootCompound). Checks the fields first
// (dataVersion above 0, rotationQuarterTurns 0 to 3, nbt at most 16 MiB), then reads exactly one
// big-endian root compound and requires "id" as a string and "x", "y", "z" as ints. Every failure
// is MinecraftNBTError::malformed.
JavaNBTCompound blockEntityRootCompound(const MinecraftBlockEntityData& data);

// The record's compound rewritten for the cell `position` (MinecraftBlockEntityData.relocated):
// "x", "y", "z" replaced and, for "minecraft:beehive" only, "flower_pos" moved with the block and
// turned by the record's quarter turns. Every other entry is unchanged; the caller encodes the
// result again (NBTWriter::encodeRoot) when it needs a new record. Throws
// MinecraftNBTError::malformed when a coordinate leaves the signed 32-bit range, when the record
// is invalid, or when "flower_pos" is not an int array of three values.
JavaNBTCompound blockEntityRelocated(const MinecraftBlockEntityData& data, const V3i& position);

// The flower position moved with its block from `oldBlock` to `newBlock`, its horizontal offset
// turned by `quarterTurns` (one turn takes an offset toward negative z to positive x). Throws
// MinecraftNBTError::malformed when a resulting coordinate leaves the signed 32-bit range.
V3i rotatedFlowerPosition(const V3i& flower, const V3i& oldBlock, std::int64_t quarterTurns,
                          const V3i& newBlock);

// The stored form {"dataVersion", "nbt" (Base64 text), "rotationQuarterTurns"}, all three written.
nlohmann::json toJson(const MinecraftBlockEntityData& data);
// Reads the stored form: "dataVersion" and "nbt" required (JSONDecodingError), a missing or null
// "rotationQuarterTurns" reads as 0, other keys ignored. The record is validated at once with
// blockEntityRootCompound, whose error passes on, so an invalid record is never loaded.
MinecraftBlockEntityData blockEntityDataFromJson(const nlohmann::json& json);

// Standard Base64 with padding, the stored form of bytes in the program's JSON.
std::string encodeBase64(std::string_view bytes);
// Strict decoding: the standard alphabet, padded to a multiple of four, nothing else; none for
// anything else.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace Tessaria
