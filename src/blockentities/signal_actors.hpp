// Comparators and daylight detectors: the comparator's output signal that Bedrock keeps in its
// block entity, the Bedrock comparator name that may disagree with its lit state, and the
// detector's empty entity, between Java blocks, Bedrock states and compounds, and previews.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "core/block_entity_data.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockSignalActor {
  struct Comparator {
    std::int32_t outputSignal = 0;  // 0 to 15
    bool operator==(const Comparator&) const = default;
  };
  struct Daylight {
    bool operator==(const Daylight&) const = default;
  };

  std::variant<Comparator, Daylight> value;
  bool operator==(const BedrockSignalActor&) const = default;

  static BedrockSignalActor comparator(std::int32_t outputSignal) {
    return {Comparator{outputSignal}};
  }
  static BedrockSignalActor daylight() { return {Daylight{}}; }

  // The actor of a Java comparator or daylight detector with its optional entity. Refuses, with
  // MinecraftNBTError::unsupported carrying "worldError.bedrock.signalActor", other blocks, the
  // unknown marker, an output property on a detector or one that is not exactly a decimal 0 to 15,
  // and an entity of another data version, id or with other data, or whose "OutputSignal"
  // disagrees with the property. Errors reading the record pass on.
  static BedrockSignalActor fromJava(std::string_view block,
                                     const std::optional<MinecraftBlockEntityData>& entity);
  // The actor of a Bedrock compound on one of the four Bedrock blocks, or none. Never throws.
  static std::optional<BedrockSignalActor> fromBedrockCompound(const JavaNBTCompound& compound,
                                                               std::string_view bedrockState);

  // {"id" "Comparator", "OutputSignal"} or {"id" "DaylightDetector"}, with the position and
  // "isMovable" 1; refused for a block of the other kind or a signal outside 0 to 15.
  JavaNBTCompound blockEntityCompound(const V3i& position, std::string_view bedrockState) const;
};

// "minecraft:comparator" and "minecraft:daylight_detector".
bool isSignalActorBlock(std::string_view name) noexcept;
// The two Bedrock comparators and the two Bedrock daylight detectors.
bool isBedrockSignalActorBlock(std::string_view name) noexcept;

// The state-map entry of a Java comparator or detector: the forward row's Bedrock block, renamed
// by "preview_bedrock_comparator_id" where given, which must be a listed variant; water from the
// water preview. Refused as fromJava refuses, and for a missing row, another Bedrock block, a
// water preview other than "true" or "false" and a state the variants do not list.
BedrockStateMap::Entry bedrockSignalActorState(
    std::string_view block, std::string_view normalizedState,
    const BedrockTextMap<std::vector<BlockID>>& variants,
    const BedrockTextMap<BedrockStateMap::Entry>& forward);

// The Java-style preview of a Bedrock comparator or daylight detector, with the unknown marker
// when no actor is given.
std::string previewSignalActorBlock(std::string_view bedrockState, bool waterlogged,
                                    const std::optional<BedrockSignalActor>& actor);

// Stored form {"comparator": {"_0": signal}} or {"daylight": {}}.
nlohmann::json toJson(const BedrockSignalActor& actor);
BedrockSignalActor bedrockSignalActorFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockSignalActor> {
  std::size_t operator()(const Tessaria::BedrockSignalActor& actor) const noexcept {
    const auto* comparator = std::get_if<Tessaria::BedrockSignalActor::Comparator>(&actor.value);
    if (comparator == nullptr) return std::hash<int>{}(1);
    std::size_t seed = std::hash<int>{}(0);
    seed ^= std::hash<std::int32_t>{}(comparator->outputSignal) + 0x9e3779b97f4a7c15ULL +
            (seed << 6) + (seed >> 2);
    return seed;
  }
};
