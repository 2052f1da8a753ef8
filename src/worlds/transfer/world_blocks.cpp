// A saved model's grid prepared for a world of one edition.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "export/bedrock_neighbours.hpp"
#include "export/bedrock_translation.hpp"
#include "worlds/transfer/model_transfer.hpp"
#include "worlds/transfer/transfer_support.hpp"

namespace Tessaria::MinecraftModelTransfer {

namespace {

// The translation is run for its exception alone and its result is discarded. No block entity data
// is passed, so this asks whether the state can be placed without any. Exceptions not derived from
// Error still propagate.
bool translates(const BlockID& state, const BedrockFunctionExporter::PlacementNeighbors& neighbours) {
  try {
    BedrockFunctionExporter::translateJavaToBedrock(state, std::nullopt, neighbours);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// The editions signal refusal differently: for Bedrock, not throwing is success, while the Java
// registry may also return an empty result. Another edition accepts no data at all.
bool targetAccepts(WorldEdition edition, const MinecraftBlockEntityData& data, const BlockID& state,
                   const V3i& cell, const MinecraftJavaStateRegistry& registry) {
  try {
    if (edition == WorldEdition::bedrock) {
      BedrockFunctionExporter::bedrockBlockEntity(data, state.raw());
      return true;
    }
    if (edition == WorldEdition::java) {
      return registry.blockEntityData(state.raw(), data, cell.x, cell.y, cell.z).has_value();
    }
    return false;
  } catch (const Error&) {
    return false;
  }
}

// The block that stays when the data of a Bedrock-bound cell cannot: the state itself when it
// places without data, else its default with the current facing, axis and rotation, else the
// substitute; none keeps the block.
std::optional<BlockID> bedrockWithoutData(const BlockID& current,
                                          const BedrockFunctionExporter::PlacementNeighbors& neighbours,
                                          const MinecraftJavaStateRegistry& registry) {
  // An empty result means that the block may stay as it is, so the caller stores nothing.
  if (translates(current, neighbours)) return std::nullopt;
  const std::string name = canonicalBlockName(current.raw());
  const std::string defaults = registry.normalizedState(name);
  BlockStateProperties properties = parseBlockStateProperties(defaults);
  // A value is carried over only if the current state has it and the block's default knows the
  // property. A state with facing=east and a changed second property keeps east and gets the
  // default for the other.
  for (const std::string_view key : {"facing", "axis", "rotation"}) {
    const auto value = blockStateValue(key, current.raw());
    const auto own = properties.find(key);
    if (value && own != properties.end()) own->second = std::string(*value);
  }
  const BlockID candidate = BlockID::fromRaw(withDefaultNamespace(formatBlockState(name, properties)));
  // The adjusted default is tried as well, since resetting properties does not guarantee a
  // translation. The substitute comes last because it changes the kind of block.
  if (translates(candidate, neighbours)) return candidate;
  return worldBlockEntitySubstitute(current.raw());
}

}  // namespace

std::optional<BlockID> worldBlockEntitySubstitute(std::string_view state) {
  // Built once on the first call. The views point to string literals, which live as long as the
  // program. Values lack a namespace, which is added on return.
  static const std::unordered_map<std::string_view, std::string_view> substitutes = {
      {"minecraft:end_gateway", "crying_obsidian"},
      {"minecraft:suspicious_sand", "sand"},
      {"minecraft:suspicious_gravel", "gravel"},
      {"minecraft:spawner", "iron_bars"},
      {"minecraft:trial_spawner", "iron_bars"},
      {"minecraft:vault", "chiseled_copper"},
      {"minecraft:creaking_heart", "pale_oak_log"},
      {"minecraft:command_block", "orange_glazed_terracotta"},
      {"minecraft:chain_command_block", "cyan_glazed_terracotta"},
      {"minecraft:repeating_command_block", "purple_glazed_terracotta"},
      {"minecraft:structure_block", "chiseled_quartz_block"},
      {"minecraft:jigsaw", "chiseled_quartz_block"},
      {"minecraft:conduit", "prismarine"},
      {"minecraft:potent_sulfur", "sulfur"},
      {"minecraft:sculk_sensor", "sculk"},
      {"minecraft:calibrated_sculk_sensor", "sculk"},
      {"minecraft:sculk_shrieker", "sculk"},
      {"minecraft:sculk_catalyst", "sculk"},
  };
  const std::string name = canonicalBlockName(state);
  // These blocks are handled before the table because their replacement is worked out from the
  // full state, whereas the table goes by name and ignores properties.
  if (name == "minecraft:moving_piston") return retractedPiston(state);
  if (name == "minecraft:test_block" || name == "minecraft:test_instance_block") {
    return testBlockConcrete(state);
  }
  const auto found = substitutes.find(name);
  if (found == substitutes.end()) return std::nullopt;
  return BlockID::fromRaw(withDefaultNamespace(found->second));
}

// Works in three passes: convert each state, repair multipart blocks, then settle block entity
// data against the blocks that resulted. The later passes read what the earlier ones stored, so
// their order matters. The input grid is never changed; a missing registry or map throws before
// any work.
BlockGrid worldBlocks(const BlockGrid& grid, WorldEdition edition, std::int64_t versionPatch,
                      bool connectionStatesAllowed, const MinecraftJavaStateRegistry* registry,
                      const BedrockStateMap* map, const std::function<void()>& check) {
  if (registry == nullptr || map == nullptr) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.export.registry");
  }
  const bool bedrock = edition == WorldEdition::bedrock;
  const BedrockFunctionExporter::PlacementNeighbors neighbours =
      BedrockFunctionExporter::placementNeighbors(bedrock ? grid : BlockGrid{});
  const BlockID air = BlockID::fromRaw("minecraft:air");

  // Loops run over the input while changes go to this copy, so replacing or erasing cells cannot
  // disturb the iteration.
  BlockGrid output = grid;
  // Conversion depends on the state and not on the cell, so each distinct state is converted once:
  // a thousand equal blocks cost one conversion and 999 look-ups.
  std::unordered_map<BlockID, BlockID> cache;
  for (const auto [cell, state] : grid.blocks) {
    // The callback is optional, and calling an empty std::function would throw.
    if (check) check();
    auto found = cache.find(state);
    if (found == cache.end()) {
      BlockID result = state;
      // Item frames are entities in Java, not blocks, so they bypass the registry check and the
      // conversion from Bedrock.
      if (!isFrameState(state.raw())) {
        try {
          (void)registry->normalizedState(state.raw());
        } catch (const MinecraftJavaStateRegistry::ValidationError&) {
          result = javaBlockFromBedrock(state, air, nullptr, *map, *registry).state;
        }
      }
      // Runs after the conversion above, so it receives a Java state even when the model held a
      // Bedrock one.
      if (bedrock) {
        result = bedrockPlaceableState(result, neighbours, *map, *registry, versionPatch,
                                       connectionStatesAllowed);
      }
      found = cache.emplace(state, std::move(result)).first;
    }
    // Unchanged cells are already right in the copy. A result of air removes the cell together
    // with its block entity.
    if (found->second != state) storeReplacement(output, cell, found->second);
  }

  repairMultipartBlocks(output, *registry, map->forward, check);

  for (const auto [cell, data] : grid.blockEntities) {
    if (check) check();
    // Reads the output, since conversion or repair may have changed the block under the data. A
    // removed cell counts as air.
    const BlockID* placed = output.blocks.find(cell);
    const BlockID current = placed ? *placed : air;
    const BlockID* input = grid.blocks.find(cell);
    const auto* currentEntry = registryEntry(*registry, canonicalBlockName(current.raw()));
    const auto* inputEntry =
        input ? registryEntry(*registry, canonicalBlockName(input->raw())) : nullptr;
    // Data survives if the block before and after has the same blockEntity value and the target
    // edition accepts the data. Should a chest have turned into a plain block, the first condition
    // fails and its data goes.
    const bool keeps = currentEntry != nullptr && currentEntry->blockEntity && inputEntry != nullptr &&
                       inputEntry->blockEntity == currentEntry->blockEntity &&
                       targetAccepts(edition, data, current, cell, *registry);
    if (keeps) continue;
    output.blockEntities.erase(cell);
    // A block that carries no block entity needs nothing more once the data is gone; one that does
    // may be impossible to place without it and goes on to the replacement step.
    if (currentEntry == nullptr || !currentEntry->blockEntity) continue;
    std::optional<BlockID> replacement;
    if (edition == WorldEdition::java) {
      // Asks whether the registry can supply data with none given. If so, the block stays and
      // loses just its own data; an error counts as no.
      bool placesWithDefault = false;
      try {
        placesWithDefault =
            registry->blockEntityData(current.raw(), std::nullopt, cell.x, cell.y, cell.z).has_value();
      } catch (const Error&) {
        placesWithDefault = false;
      }
      if (!placesWithDefault) replacement = worldBlockEntitySubstitute(current.raw());
    } else if (bedrock) {
      replacement = bedrockWithoutData(current, neighbours, *registry);
    }
    if (replacement) storeReplacement(output, cell, *replacement);
  }
  return output;
}

// Supplies the shared registry and state map. If either is unavailable, null is passed on and the
// other overload throws.
BlockGrid worldBlocks(const BlockGrid& grid, WorldEdition edition, std::int64_t versionPatch,
                      bool connectionStatesAllowed, const std::function<void()>& check) {
  const auto& registry = MinecraftJavaStateRegistry::load26_3();
  return worldBlocks(grid, edition, versionPatch, connectionStatesAllowed,
                     registry ? &*registry : nullptr, BedrockStateMap::shared(), check);
}

}  // namespace Tessaria::MinecraftModelTransfer
