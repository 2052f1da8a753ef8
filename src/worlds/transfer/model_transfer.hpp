// Model blocks between the editions: one Bedrock cell as a Java state, the Java state a Bedrock
// placement really produces, the repair of incomplete two-cell blocks, the preparation of a whole
// grid for a world, and the reading of Java and Bedrock structure files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "java/block_tables.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/java_nbt.hpp"
#include "worlds/transfer/change_tally.hpp"

namespace Tessaria::BedrockFunctionExporter {
struct PlacementNeighbors;
}

namespace Tessaria::MinecraftModelTransfer {


// "minecraft:water[liquid_depth=0]": the Bedrock water source of a cell's second layer.
const BlockID& bedrockWaterSource();

// One Bedrock cell as a Java state, with the change key when the conversion loses something.
struct JavaCell {
  BlockID state;
  std::optional<std::string> change;
};

// The Java state of a Bedrock cell: its layer-0 block, its layer-1 block ("minecraft:air" when
// none) and its block-entity data (null when none). Throws MinecraftNBTError::unsupported whose
// message is the Bedrock state when it has no Java form, or the registry's error for a stand-in
// the registry refuses.
JavaCell javaBlockFromBedrock(const BlockID& primary, const BlockID& secondary,
                              const JavaNBTCompound* blockEntity, const BedrockStateMap& map,
                              const MinecraftJavaStateRegistry& registry);

// The bare Java block name (no namespace) standing in for a block that only Bedrock has;
// `mappedAlready` tells whether the state map already gave the block a Java state.
std::optional<std::string> bedrockOnlySubstitute(std::string_view state, bool mappedAlready);

// The concrete block standing in for a test block, coloured by its mode.
BlockID testBlockConcrete(std::string_view state);

// The retracted form of a piston, a piston head or a moving piston.
BlockID retractedPiston(std::string_view state);

// A Bedrock placement of a Java state, with the water flag of its second layer.
struct BedrockPlacement {
  BlockID state;
  bool water = false;
};

// Whether generated connection states may be placed: a version patch above 59, or allowed.
constexpr bool connectionStatesAllowedFor(std::int64_t versionPatch, bool allowed) noexcept {
  return versionPatch > 59 || allowed;
}

// The Bedrock state a Java state is placed as, with the special cases of frames, moving pistons,
// end gateways and test blocks. Throws MinecraftNBTError::unsupported naming the Java state that
// has no Bedrock form; the registry's errors pass on.
BedrockPlacement bedrockBlockForJava(const BlockID& state, const BedrockStateMap& map,
                                     const MinecraftJavaStateRegistry& registry,
                                     const std::optional<MinecraftBlockEntityData>& blockEntity,
                                     const BedrockFunctionExporter::PlacementNeighbors& neighbours,
                                     std::int64_t versionPatch, bool connectionStatesAllowed);

// The Java state that placing `state` in a Bedrock world really produces. Throws what
// bedrockBlockForJava and javaBlockFromBedrock throw.
BlockID bedrockPlaceableState(const BlockID& state,
                              const BedrockFunctionExporter::PlacementNeighbors& neighbours,
                              const BedrockStateMap& map,
                              const MinecraftJavaStateRegistry& registry,
                              std::int64_t versionPatch, bool connectionStatesAllowed);

// Replaces every incomplete two-cell block of the grid (beds, doors, chests, tall plants,
// extended pistons) by a one-cell look-alike. `check` is the caller's cancellation test, run
// before every cell of both passes. Throws the registry's error for a broken pair without a rule;
// the grid may then hold repairs already made.
void repairMultipartBlocks(BlockGrid& grid, const MinecraftJavaStateRegistry& registry,
                           const BedrockTextMap<BedrockStateMap::Entry>& forward,
                           const std::function<void()>& check = {});

// The distinct states of the grid that a Bedrock export places as another block (test blocks,
// which Bedrock has not), each with the state placed, in the order of the state texts. Empty
// without the tables.
std::vector<std::pair<BlockID, BlockID>> bedrockExportStandIns(const BlockGrid& grid);

// The entity-free block that stands in for a block whose data cannot be placed, or none.
std::optional<BlockID> worldBlockEntitySubstitute(std::string_view state);

// The target edition of worldBlocks.
enum class WorldEdition : std::uint8_t { java = 0, bedrock = 1 };

// A copy of the grid whose every cell the world of `edition` accepts and whose placement gives
// exactly these cells; the input is never changed. Throws MinecraftNBTError::unsupported with
// "worldError.export.registry" when the tables are missing, and the errors of the steps;
// `check` (the caller's cancellation test) runs before every cell and every block entity.
BlockGrid worldBlocks(const BlockGrid& grid, WorldEdition edition, std::int64_t versionPatch,
                      bool connectionStatesAllowed, const std::function<void()>& check = {});
// The same on given tables (tests).
BlockGrid worldBlocks(const BlockGrid& grid, WorldEdition edition, std::int64_t versionPatch,
                      bool connectionStatesAllowed, const MinecraftJavaStateRegistry* registry,
                      const BedrockStateMap* map, const std::function<void()>& check = {});

// What a structure file yields: Java states, the file's size, the cells it marks as air (cells it
// leaves unset are not among them) and the tally of what was not carried over unchanged.
struct Source {
  BlockGrid grid;
  V3i size;
  V3i origin;
  ChangeTally changes;
  CellSet air;
};

// The file kinds readStructure takes.
enum class StructureEdition : std::uint8_t { java = 0, bedrock = 1 };

// Files and inflated data are read up to 128 MiB, structures up to 16,777,216 cells.
inline constexpr std::size_t structureByteLimit = 134'217'728;
inline constexpr std::int64_t structureCellLimit = 16'777'216;

// Reads a whole Java structure file (gzip or plain, big-endian) or Bedrock ".mcstructure"
// (little-endian). Throws MinecraftWorldError::malformed with a structure reason (structureFormat,
// structureSize, structurePalette, structureBlocks, structureEntities) for every structural
// fault of the layout, tooLarge past the byte limit, unreadableData when the gzip stream does not
// inflate within the limit, and the errors of the NBT reader and of the Bedrock translation. Nothing partial is returned.
Source readStructure(std::string_view data, StructureEdition edition);
// The same on given tables (tests); the frame catalog may be null.
Source readStructure(std::string_view data, StructureEdition edition,
                     const MinecraftJavaStateRegistry* registry, const BedrockStateMap* map,
                     const TessariaFrameItemCatalog* frameCatalog);

}  // namespace Tessaria::MinecraftModelTransfer
