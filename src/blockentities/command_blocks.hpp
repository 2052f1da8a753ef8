// Command blocks and structure blocks, which are only ever placed blank: their kinds read from
// Bedrock states, the blank compounds, the check that a world's compound is blank, and the block
// the preview shows for a Bedrock structure block. No command text is ever written here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The command mode (commandBlockKinds: 0 plain, 1 repeating, 2 chain) and the conditional flag.
struct BedrockCommandBlockKind {
  std::int32_t mode = 0;
  bool conditional = false;

  bool operator==(const BedrockCommandBlockKind&) const = default;
};

// The kind of a command block state with exactly the two properties facing_direction ("0" to
// "5") and conditional_bit ("true" or "false"); none for anything else.
std::optional<BedrockCommandBlockKind> bedrockCommandBlockKind(std::string_view bedrockState);

// The blank command block compound (21 entries, empty "Command", "Version" 52; the game's own
// spelling "LPCondionalMode" is kept). Throws MinecraftNBTError::malformed for a coordinate
// outside the signed 32-bit range.
JavaNBTCompound bedrockCommandBlockCompound(const V3i& position,
                                            const BedrockCommandBlockKind& kind);

// Whether a compound read from a world is the blank compound of the kind at its own "x", "y",
// "z": "BlockEntityVersion" may be absent or the int 0, and an untyped empty "LastOutputParams"
// counts as the empty list of strings. Never throws.
bool isDefaultCommandBlockCompound(const JavaNBTCompound& compound,
                                   const BedrockCommandBlockKind& kind);

// The Bedrock "structure_block_type" values, with the index the compound stores in "data".
enum class BedrockStructureBlockType : std::uint8_t { data, save, load, corner, invalid, export_ };

inline constexpr std::array<BedrockStructureBlockType, 6> allBedrockStructureBlockTypes{
    BedrockStructureBlockType::data,    BedrockStructureBlockType::save,
    BedrockStructureBlockType::load,    BedrockStructureBlockType::corner,
    BedrockStructureBlockType::invalid, BedrockStructureBlockType::export_};

std::string_view rawValue(BedrockStructureBlockType type) noexcept;
std::optional<BedrockStructureBlockType> bedrockStructureBlockTypeFromRawValue(
    std::string_view text) noexcept;
// 0 for data to 5 for export.
std::int32_t structureBlockTypeIndex(BedrockStructureBlockType type) noexcept;

// The type of a "minecraft:structure_block" state whose one property is structure_block_type;
// none for anything else.
std::optional<BedrockStructureBlockType> bedrockStructureBlockType(std::string_view bedrockState);

// The blank structure block compound (26 entries). Throws MinecraftNBTError::malformed for the
// type `invalid` and for a coordinate outside the signed 32-bit range.
JavaNBTCompound bedrockStructureBlockCompound(const V3i& position, BedrockStructureBlockType type);

// Whether a compound read from a world is the blank compound of the type at its own position
// ("BlockEntityVersion" absent or the int 0); false for the type `invalid`. Never throws.
bool isDefaultStructureBlockCompound(const JavaNBTCompound& compound,
                                     BedrockStructureBlockType type);

// The application state shown for a Bedrock structure block: "minecraft:structure_block" with
// the inventory marker and "mode"; export shows as "save", invalid and no type as "data", both
// with "preview_bedrock_structure_mode" naming what they were.
std::string javaStructureBlockState(std::optional<BedrockStructureBlockType> type);

}  // namespace Tessaria
