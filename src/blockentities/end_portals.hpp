// End portals and end gateways: a gateway's age and exit position that Bedrock keeps in its block
// entity (the portal carries nothing), between Java blocks, Bedrock compounds and previews, with
// the checks of an exit against the world's limits and of a gateway found in a world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockEndPortal {
  struct Portal {
    bool operator==(const Portal&) const = default;
  };
  struct Gateway {
    std::int32_t age = 0;  // 0 or more
    V3i exit;
    bool operator==(const Gateway&) const = default;
  };

  std::variant<Portal, Gateway> value;
  bool operator==(const BedrockEndPortal&) const = default;

  static BedrockEndPortal portal() { return {Portal{}}; }
  static BedrockEndPortal gateway(std::int32_t age, const V3i& exit) {
    return {Gateway{age, exit}};
  }

  // The value of a Java end portal or gateway with its optional entity, from the preview
  // properties "preview_bedrock_gateway_age" and "preview_bedrock_gateway_exit" and the entity's
  // "Age" and "exit_portal", which must agree. Refuses with MinecraftNBTError::unsupported:
  // "worldError.bedrock.gatewayExit" for a gateway without an exit or with (0, 0, 0),
  // "worldError.bedrock.gatewayExact" for an exact teleport, "worldError.bedrock.portalData" for
  // everything else it does not carry. Errors reading the record pass on.
  static BedrockEndPortal fromJava(std::string_view block,
                                   const std::optional<MinecraftBlockEntityData>& entity);
  // The value of a Bedrock compound, or none. Never throws.
  static std::optional<BedrockEndPortal> fromBedrockCompound(const JavaNBTCompound& compound,
                                                             std::string_view bedrockState);

  // {"id" "EndPortal"} or {"id" "EndGateway", "Age", "ExitPortal" [x, y, z]}, with the position
  // and "isMovable" 1; "worldError.bedrock.portalData" for the other block or a negative age.
  JavaNBTCompound blockEntityCompound(const V3i& position, std::string_view bedrockState) const;

  // Whether a compound found in a world holds this planned value (a gateway's age may have grown).
  bool matches(const JavaNBTCompound& found, std::string_view foundBedrockState) const;
  // Throws "worldError.bedrock.portalData" unless a gateway's exit lies in the sub-chunks `low`
  // to `high` (y shifted right by 4).
  void validateExit(std::int64_t low, std::int64_t high) const;
  // "minecraft:end_portal", or the gateway with its age and exit ("100:64:-20") as properties.
  std::string previewBlock() const;
};

// "minecraft:end_portal" and "minecraft:end_gateway".
bool isEndPortalBlock(std::string_view name) noexcept;

// Three values with x and z within ±30,000,000 and y from −64 to 319 ("worldError.bedrock.
// portalData" otherwise), not all 0 ("worldError.bedrock.gatewayExit").
V3i validateGatewayExit(std::span<const std::int32_t> values);

// Stored form {"portal": {}} or {"gateway": {"age", "exit": {"x", "y", "z"}}}.
nlohmann::json toJson(const BedrockEndPortal& portal);
BedrockEndPortal bedrockEndPortalFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockEndPortal> {
  std::size_t operator()(const Tessaria::BedrockEndPortal& portal) const noexcept {
    const auto* gateway = std::get_if<Tessaria::BedrockEndPortal::Gateway>(&portal.value);
    if (gateway == nullptr) return std::hash<int>{}(0);
    std::size_t seed = std::hash<int>{}(1);
    for (const std::int64_t part :
         {std::int64_t{gateway->age}, gateway->exit.x, gateway->exit.y, gateway->exit.z}) {
      seed ^= std::hash<std::int64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};
