/*
 * Translates flower pots between Java block names, the Bedrock pot state with its compound, and
 * the application's preview state. The plant table is built once from the state registry and the
 * state map and serves both directions: fromJava looks a plant up by block name, and
 * previewFlowerPotBlock searches the table for the plant a compound names. A pot read back counts
 * as known only if matchesCompound finds exactly the content its name stands for. Otherwise the
 * preview state is marked unknown, and bedrockFlowerPotState refuses that mark.
 */
#include "blockentities/flower_pots.hpp"

#include <nlohmann/json.hpp>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/compound_rules.hpp"
#include "core/json_coding.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/nbt_writer.hpp"

namespace Tessaria {

namespace {

constexpr std::string_view pottedPrefix = "minecraft:potted_";

[[noreturn]] void refusePot() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.flowerPot");
}

std::string plantName(const BlockID& plant) { return canonicalBlockName(plant.raw()); }

}  // namespace

// Built on the first call and kept for the rest of the run. The registry and the state map must be
// loaded before that, as a table built empty is not built again.
const BlockTableMap<BlockID>& pottedPlantTable() {
  static const BlockTableMap<BlockID> table = [] {
    BlockTableMap<BlockID> result;
    const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
    const BedrockStateMap* map = BedrockStateMap::shared();
    if (registry == nullptr || map == nullptr) return result;
    for (const auto& [name, entry] : registry->blocks) {
      if (!name.starts_with(pottedPrefix)) continue;
      std::string plant = name.substr(pottedPrefix.size());
      // The potted azaleas have "_bush" in their names, but the plant blocks do not, so the bare
      // suffix would find no block.
      if (plant == "azalea_bush") plant = "azalea";
      if (plant == "flowering_azalea_bush") plant = "flowering_azalea";
      std::string state;
      try {
        state = registry->normalizedState(withDefaultNamespace(plant));
      } catch (const Error&) {
        // A suffix that names no block of the registry drops that one pot and leaves the rest of
        // the table intact.
        continue;
      }
      const auto forward = map->forward.find(state);
      if (forward == map->forward.end() || forward->second.water) continue;
      result.emplace(name, forward->second.native);
    }
    return result;
  }();
  return table;
}

// Tests the prefix only, so a potted name that the table lacks still counts as a pot here, while
// fromJava returns none for it.
bool isFlowerPotBlock(std::string_view name) noexcept {
  return name == "minecraft:flower_pot" || name.starts_with(pottedPrefix);
}

std::optional<BedrockFlowerPot> BedrockFlowerPot::fromJava(std::string_view name) {
  if (name == "minecraft:flower_pot") return BedrockFlowerPot{};
  const auto plant = pottedPlantTable().find(name);
  if (plant == pottedPlantTable().end()) return std::nullopt;
  return BedrockFlowerPot{plant->second};
}

std::string bedrockFlowerPotState(std::string_view state, bool hasPlant) {
  if (blockStateValue("preview_bedrock_pot_unknown", state)) refusePot();
  // An explicit mark wins over the default. A planted pot without a mark gives update_bit=true, an
  // empty one false; previewFlowerPotState leaves the mark out by the same defaults, so the two
  // must change together.
  const std::string update(
      blockStateValue("preview_bedrock_pot_update", state).value_or(hasPlant ? "true" : "false"));
  if (update != "true" && update != "false") refusePot();
  return "minecraft:flower_pot[update_bit=" + update + "]";
}

JavaNBTCompound BedrockFlowerPot::blockEntityCompound(const V3i& position) const {
  JavaNBTCompound compound;
  setBlockEntityPosition(compound, position);
  compound.set("id", JavaNBT::ofString("FlowerPot"));
  compound.set("isMovable", JavaNBT::ofByte(1));
  if (plant)
    compound.set("PlantBlock", JavaNBT::ofCompound(bedrockBlockStateCompound(plant->raw())));
  return compound;
}

bool BedrockFlowerPot::matchesCompound(const JavaNBTCompound& compound) const {
  if (compound.stringValue("id") != "FlowerPot" || !hasIntPosition(compound) ||
      !hasOnlyKeys(compound,
                   {"id", "isMovable", "x", "y", "z", "PlantBlock", "BlockEntityVersion"}) ||
      !isAbsentOrByte(compound, "isMovable", 1) ||
      !isAbsentOrInt(compound, "BlockEntityVersion", 0)) {
    return false;
  }
  const JavaNBT* plantValue = compound.find("PlantBlock");
  // An empty pot must have no "PlantBlock" at all; even an empty compound under that key is no
  // match.
  if (!plant) return plantValue == nullptr;
  const JavaNBTCompound* block = plantValue != nullptr ? plantValue->compoundValue() : nullptr;
  if (block == nullptr || block->size() != 3 ||
      !hasOnlyKeys(*block, {"name", "states", "version"})) {
    return false;
  }
  const std::optional<std::int32_t> version = block->intValue("version");
  const JavaNBT* states = block->find("states");
  // The version only has to be 1 or more and is not compared with the expected compound; name and
  // states decide.
  if (!version || *version < 1 || block->stringValue("name") != plantName(*plant) ||
      states == nullptr || states->compoundValue() == nullptr) {
    return false;
  }
  try {
    const JavaNBTCompound expected = bedrockBlockStateCompound(plant->raw());
    const JavaNBT* expectedStates = expected.find("states");
    if (expectedStates == nullptr || expectedStates->compoundValue() == nullptr) return false;
    // Comparing encoded bytes makes the tag types count, so a byte 1 and an int 1 do not pass as
    // equal.
    return NBTWriter::encodeRoot(*states->compoundValue(), true) ==
           NBTWriter::encodeRoot(*expectedStates->compoundValue(), true);
  } catch (const MinecraftNBTError&) {
    return false;
  }
}

std::string previewFlowerPotState(std::string_view name, std::string_view bedrockState,
                                  bool known) {
  BlockStateProperties properties;
  if (!known) properties.emplace("preview_bedrock_pot_unknown", "true");
  if (const auto update = blockStateValue("update_bit", bedrockState)) {
    const std::string_view defaultValue = name == "minecraft:flower_pot" ? "false" : "true";
    // A planted pot with update_bit=false gets the mark "false"; with true it gets none, and
    // bedrockFlowerPotState fills in true again.
    if (*update != defaultValue)
      properties.emplace("preview_bedrock_pot_update", std::string(*update));
  }
  return formatPreviewState(name, properties);
}

std::string previewFlowerPotBlock(const JavaNBTCompound& compound, std::string_view bedrockState) {
  std::string name = "minecraft:flower_pot";
  const JavaNBT* plantValue = compound.find("PlantBlock");
  const JavaNBTCompound* plant = plantValue != nullptr ? plantValue->compoundValue() : nullptr;
  if (plant != nullptr && !plant->empty()) {
    if (const auto plantBlock = plant->stringValue("name")) {
      for (const auto& [potted, state] : pottedPlantTable()) {
        // Only the name is compared here, and the first entry that fits wins. Plant states that
        // differ from that entry's are caught by matchesCompound below.
        if (plantName(state) == *plantBlock) {
          name = potted;
          break;
        }
      }
    }
  }
  // If no entry fits, the name is still that of the empty pot. A compound with a plant does not
  // match that, so it ends up marked unknown instead of passing for empty.
  bool known = false;
  if (const std::optional<BedrockFlowerPot> pot = BedrockFlowerPot::fromJava(name)) {
    known = pot->matchesCompound(compound);
  }
  return previewFlowerPotState(name, bedrockState, known);
}

nlohmann::json toJson(const BedrockFlowerPot& pot) {
  nlohmann::json json = nlohmann::json::object();
  if (pot.plant) json["plant"] = toJson(*pot.plant);
  return json;
}

BedrockFlowerPot bedrockFlowerPotFromJson(const nlohmann::json& json) {
  BedrockFlowerPot pot;
  if (const nlohmann::json* plant = optionalMember(json, "plant"))
    pot.plant = BlockID::fromJson(*plant);
  return pot;
}

}  // namespace Tessaria
