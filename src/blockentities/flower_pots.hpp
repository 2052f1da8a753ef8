// Flower pots: Java has one block per potted plant, Bedrock one "minecraft:flower_pot" whose
// "FlowerPot" block entity names the plant's Bedrock state. The plant table, the pot's Bedrock
// state and compound, the check that a compound holds exactly a plant, and the pot read back.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

struct BedrockFlowerPot {
  std::optional<BlockID> plant;  // the plant's Bedrock state; absent for an empty pot
  bool operator==(const BedrockFlowerPot&) const = default;

  // "minecraft:flower_pot" is the empty pot, a potted block of pottedPlantTable holds its plant;
  // none for any other name.
  static std::optional<BedrockFlowerPot> fromJava(std::string_view name);

  // {"id" "FlowerPot", "isMovable" 1, position, "PlantBlock" when planted}; the block-state
  // compound's error passes on.
  JavaNBTCompound blockEntityCompound(const V3i& position) const;
  // Whether a Bedrock compound holds exactly this pot's content and nothing else.
  bool matchesCompound(const JavaNBTCompound& compound) const;
};

// Java potted block name to the Bedrock state of its plant: the plants of the 26.3 registry's
// "minecraft:potted_" blocks whose default state has a dry Bedrock pairing. Empty when the
// registry or the state map is missing when it is first built.
const BlockTableMap<BlockID>& pottedPlantTable();

// "minecraft:flower_pot" and namespaced "minecraft:potted_" names.
bool isFlowerPotBlock(std::string_view name) noexcept;

// "minecraft:flower_pot[update_bit=...]" of the application's pot state. Refuses, with
// MinecraftNBTError::unsupported carrying "worldError.bedrock.flowerPot", a state marked unknown
// and an update property other than "true" or "false".
std::string bedrockFlowerPotState(std::string_view state, bool hasPlant);

// The application's pot state of a Bedrock pot and its compound.
std::string previewFlowerPotBlock(const JavaNBTCompound& compound, std::string_view bedrockState);
// The pot state of a Java pot name on a Bedrock pot: the update mark where "update_bit" differs
// from the default, the unknown mark when the content is not known.
std::string previewFlowerPotState(std::string_view name, std::string_view bedrockState, bool known);

// Stored form {"plant": {"raw"}}, "plant" left out for an empty pot.
nlohmann::json toJson(const BedrockFlowerPot& pot);
BedrockFlowerPot bedrockFlowerPotFromJson(const nlohmann::json& json);

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::BedrockFlowerPot> {
  std::size_t operator()(const Tessaria::BedrockFlowerPot& pot) const noexcept {
    std::size_t seed = pot.plant ? 1 : 0;
    if (pot.plant) {
      seed ^= std::hash<std::string_view>{}(pot.plant->raw()) + 0x9e3779b97f4a7c15ULL +
              (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};
