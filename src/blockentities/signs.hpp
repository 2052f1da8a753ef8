// Signs and hanging signs: the two text sides (plain text, a dye colour, a glow flag) and the wax
// flag that Java keeps as four text components a side and Bedrock as one text with line feeds.
// Sign texts are outside data: they are carried as characters, never parsed as JSON or run as
// commands, and any text with formatting codes, control or format characters is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The most UTF-8 bytes a side's joined text may hold, in either direction.
inline constexpr std::size_t signTextByteLimit = 65535;

struct BedrockSign {
  struct Side {
    // The lines joined with one line feed; empty lines at the end are not kept.
    std::string text;
    // A dye name of signTextColors.
    std::string color = "black";
    bool glowing = false;
    bool operator==(const Side&) const = default;
  };

  Side front;
  Side back;
  bool waxed = false;
  bool operator==(const BedrockSign&) const = default;

  // The sign of a Java sign entity on the block `blockState`. Refuses, with
  // MinecraftNBTError::unsupported carrying "worldError.bedrock.signText", an entity of a data
  // version without a registry, of a block that carries no sign entity or of the other sign id,
  // extra keys, non-empty "components" and every side sideFromJava refuses. Errors reading the
  // record pass on.
  static BedrockSign fromJava(const MinecraftBlockEntityData& entity, std::string_view blockState);

  // {"id" "Sign" or "HangingSign", position, "isMovable" 1, "IsWaxed", "FrontText", "BackText"}.
  // Throws MinecraftNBTError::malformed for a block that is no Bedrock sign block, a coordinate
  // outside int32 or a colour outside signTextColors.
  JavaNBTCompound blockEntityCompound(const V3i& position, std::string_view bedrockState) const;
};

// The 16 sign text colours: dye name to its 24-bit RGB, black 000000 and white F0F0F0.
const std::array<std::pair<std::string_view, std::uint32_t>, 16>& signTextColors();
// The RGB of a dye name (case-sensitive), or none.
std::optional<std::uint32_t> signTextColor(std::string_view dye) noexcept;

// One Java side ("front_text" or "back_text"; null is the default side). Refuses keys other than
// "messages", "filtered_messages", "color" and "has_glowing_text", filtered lines that differ
// byte for byte from the lines, a text over signTextByteLimit and an unknown or non-text colour.
BedrockSign::Side signSideFromJava(const JavaNBT* javaSide);
// The four lines of "messages" or "filtered_messages": a list of exactly four plain lines.
std::array<std::string, 4> signLinesFromJava(const JavaNBT& messages);
// One plain text component: a string, {"": string}, or {"text": string} with at most "type"
// "text" beside it. Refused: any other form, and text holding "§" or a Unicode control (Cc) or
// format (Cf) character.
std::string plainSignLine(const JavaNBT& component);
// "has_glowing_text" or "is_waxed": absent false, byte 0 or 1; anything else is refused.
bool signFlagFromJava(const JavaNBT* flag);

// One Bedrock side's compound {"Text", "SignTextColor", "IgnoreLighting", "PersistFormatting" 1,
// "HideGlowOutline" 0, "TextOwner" ""}; MinecraftNBTError::malformed for an unknown colour.
JavaNBTCompound bedrockSignSideCompound(const BedrockSign::Side& side);

// The Java sign compound ({"id", "front_text", "back_text", "is_waxed"}, no position) of a
// Bedrock "Sign" (for "minecraft:sign") or "HangingSign" (for "minecraft:hanging_sign") compound;
// none when either side does not read. Never throws.
std::optional<JavaNBTCompound> javaSignCompoundFromBedrock(const JavaNBTCompound& bedrock,
                                                           std::string_view javaID);
// One Java side of the Bedrock side under `key`: none for a colour that is no sign colour, more
// than four lines, a text over signTextByteLimit, and text holding "§", invalid UTF-8 or a
// control or format character other than the line feeds between lines.
std::optional<JavaNBTCompound> javaSignSideFromBedrock(std::string_view key,
                                                       const JavaNBTCompound& bedrock);

// "minecraft:standing_sign", "minecraft:wall_sign", or a name ending "_standing_sign",
// "_wall_sign" or "_hanging_sign".
bool isBedrockSignBlock(std::string_view name) noexcept;
// "minecraft:sign" and "minecraft:hanging_sign".
bool isSignBlockEntityID(std::optional<std::string_view> id) noexcept;

// Stored forms {"front", "back", "waxed"} and {"text", "color", "glowing"}; every key required.
nlohmann::json toJson(const BedrockSign::Side& side);
nlohmann::json toJson(const BedrockSign& sign);
BedrockSign::Side bedrockSignSideFromJson(const nlohmann::json& json);
BedrockSign bedrockSignFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockSign> {
  std::size_t operator()(const Tessaria::BedrockSign& sign) const noexcept {
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) {
      seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    for (const Tessaria::BedrockSign::Side* side : {&sign.front, &sign.back}) {
      mix(std::hash<std::string>{}(side->text));
      mix(std::hash<std::string>{}(side->color));
      mix(std::hash<bool>{}(side->glowing));
    }
    mix(std::hash<bool>{}(sign.waxed));
    return seed;
  }
};
