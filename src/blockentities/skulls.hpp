// Skulls and heads: the sixteenth-turn rotation, the mouth animation and its tick count that
// Bedrock keeps in the "Skull" block entity, derived from the Java head state, written, read back,
// matched against a planned head and shown in previews.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockSkull {
  std::int32_t rotation = 0;  // 0 to 15, as the Java "rotation" counts
  bool active = false;        // the mouth animation runs (dragon and piglin heads only)
  std::int32_t ticks = 0;     // the animation's tick count, 0 or more
  bool operator==(const BedrockSkull&) const = default;

  // The skull of a Java head state becoming `bedrockState`. Refuses with
  // MinecraftNBTError::unsupported: "worldError.bedrock.skullPower" for powered=true on a head
  // other than a dragon or piglin head (checked first); "worldError.bedrock.skull" for a Bedrock
  // block that is no head, a state marked unknown or carrying a player skin, a rotation that is
  // not 0 to 15 and a tick count that is not a 32-bit number of 0 or more.
  static BedrockSkull fromJava(std::string_view javaState, std::string_view bedrockState);

  // The skull of a Bedrock "Skull" compound on `bedrockState`: none for anything the system does
  // not write (other keys or types, a rotation off the sixteen steps or on a wall head, an
  // animation on a head that cannot move its mouth). Never throws.
  static std::optional<BedrockSkull> fromBedrockCompound(const JavaNBTCompound& compound,
                                                         std::string_view bedrockState);

  // {"id" "Skull", position, "SkullType" -1, "isMovable" 1, "Rotation", "DoingAnimation",
  // "MouthTickCount"}. Throws MinecraftNBTError::malformed for a coordinate outside int32.
  JavaNBTCompound blockEntityCompound(const V3i& position) const;

  // Whether a head found in a world is this planned one: same rotation and animation, and at
  // least the planned ticks while animating (exactly them otherwise).
  bool matches(const JavaNBTCompound& found, std::string_view foundBedrockState) const;
};

// The seven head block names, alike in both editions.
const BlockTableSet& headBlockNames();

// The "Rotation" degrees of a rotation: r × 22.5 for 0 to 7, (r − 16) × 22.5 for 8 to 15.
float skullRotationDegrees(std::int32_t rotation) noexcept;
// The rotation of finite degrees that are a whole number of sixteenth turns, or none.
std::optional<std::int32_t> skullRotationFromDegrees(float degrees) noexcept;

// Throws unless the Java head entity holds only "id" "minecraft:skull", coordinates and empty
// "components" on a block of a registry of the entity's data version whose entity is a skull:
// "worldError.bedrock.skull". Errors reading the record pass on, before anything else.
void validateSkullBlockEntity(const MinecraftBlockEntityData& entity, std::string_view javaState);

// The state with the skull's rotation (only where the state has one), "powered" and
// "preview_bedrock_skull_ticks" (above 0 only), keys ascending.
std::string previewSkullState(std::string_view javaState, const BedrockSkull& skull);
// The preview of a Bedrock head with its compound: none for another id; a head that does not read
// keeps what can be shown and is marked "preview_bedrock_skull_unknown". Never throws.
std::optional<std::string> previewSkullBlock(const JavaNBTCompound& compound,
                                             std::string_view bedrockState,
                                             std::string_view javaState);

// Stored form {"rotation", "active", "ticks"}; every key required.
nlohmann::json toJson(const BedrockSkull& skull);
BedrockSkull bedrockSkullFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockSkull> {
  std::size_t operator()(const Tessaria::BedrockSkull& skull) const noexcept {
    std::size_t seed = std::hash<std::int32_t>{}(skull.rotation);
    seed ^= std::hash<bool>{}(skull.active) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^=
        std::hash<std::int32_t>{}(skull.ticks) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
  }
};
