// Decorated pots: the four side items (a pottery sherd or a plain brick side each) that Java
// keeps in the pot's block entity, Bedrock in the "sherds" list of its "DecoratedPot" compound and
// the application in the preview property "preview_bedrock_pot_sherds". Only pots without stored
// items or loot are carried; items are read as data and never interpreted.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_entity_data.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockPotSherds {
  // The side items in the order back, left, right, front: item names or the empty text.
  std::vector<std::string> items;

  bool operator==(const BedrockPotSherds&) const = default;

  // The sides of the application's pot state and of its Java entity, which must agree. Refuses,
  // with MinecraftNBTError::unsupported carrying "worldError.bedrock.decoratedPot", sides that are
  // not four allowed items, an entity of another data version than the 26.3 registry's, and an
  // entity holding anything but "id", int coordinates, empty "components" and "sherds". Errors
  // reading the record pass on.
  static BedrockPotSherds fromJava(std::string_view state,
                                   const std::optional<MinecraftBlockEntityData>& entity);

  // Adds "sherds" (a list of four strings) to a Bedrock compound, nothing for the plain pot.
  // Refuses items that validatePotSherds refuses, leaving the compound unchanged.
  static void appendSherds(JavaNBTCompound& compound, const std::vector<std::string>& items);

  // The sides of a "DecoratedPot" compound ("sherds", else the older "shards"; neither is the
  // plain pot); none for another id or a list that is not four allowed strings.
  static std::optional<BedrockPotSherds> fromBedrockCompound(const JavaNBTCompound& compound);
};

// The 23 sherd motifs, "angler" to "snort".
const std::vector<std::string>& potterySherdNames();
// "minecraft:brick", the empty text and "minecraft:<motif>_pottery_sherd" for every motif.
const BlockTableSet& potterySherdItemNames();
// The plain pot: four empty texts.
const std::vector<std::string>& defaultPotSherds();

// The list unchanged when it holds exactly four allowed items; otherwise refuses as fromJava does.
const std::vector<std::string>& validatePotSherds(const std::vector<std::string>& items);

// The pot state for the preview: the inventory marker by `known` (previewInventoryUnknown) and
// "preview_bedrock_pot_sherds" (the items joined by "/") unless the items are the plain pot.
std::string previewDecoratedPotBlock(std::string_view state, bool known,
                                     const std::vector<std::string>& items);

// The stored form {"items": [...]}; "items" is required on reading (JSONDecodingError), other
// keys are ignored. The items are not validated here.
nlohmann::json toJson(const BedrockPotSherds& sherds);
BedrockPotSherds bedrockPotSherdsFromJson(const nlohmann::json& json);

}  // namespace Tessaria

// Combines the element count, then each element in order.
template <>
struct std::hash<Tessaria::BedrockPotSherds> {
  std::size_t operator()(const Tessaria::BedrockPotSherds& sherds) const noexcept {
    std::size_t seed = std::hash<std::size_t>{}(sherds.items.size());
    for (const std::string& item : sherds.items) {
      seed ^= std::hash<std::string>{}(item) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};
