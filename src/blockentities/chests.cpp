/*
 * Converts between a chest half and the block entity entries that record it. chestPartnerOffset
 * holds the direction rule: bedrockChestCompound adds its step to the position to write the pair,
 * bedrockChestStructure uses the left step to size and order its cells, and
 * bedrockChestHalfFromCompound compares a stored step with it to recover the half. Changing a step
 * there changes writing and reading together, so compounds stored earlier would no longer read
 * back the same. Building from bad input throws, while reading a compound that does not fit
 * returns none.
 */
#include "blockentities/chests.hpp"

#include <utility>
#include <vector>

#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/block_state_compound.hpp"
#include "blockentities/compound_rules.hpp"
#include "blockentities/structure_writer.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {

namespace {

// rawValue indexes this by the enum's number, so the order must stay that of BedrockChestHalf.
constexpr std::array<std::string_view, 3> chestHalfNames{"single", "left", "right"};

constexpr std::string_view cardinal = "minecraft:cardinal_direction";

std::optional<std::string_view> chestFacing(std::string_view state) {
  return blockStateValue(cardinal, state);
}

}  // namespace

std::string_view rawValue(BedrockChestHalf half) noexcept {
  return chestHalfNames[static_cast<std::size_t>(half)];
}

std::optional<BedrockChestHalf> bedrockChestHalfFromRawValue(std::string_view text) noexcept {
  return caseWithRawValue(allBedrockChestHalves, text);
}

std::optional<V2i> chestPartnerOffset(std::optional<std::string_view> facing,
                                      BedrockChestHalf half) {
  if (half == BedrockChestHalf::single || !facing) return std::nullopt;
  V2i left;
  if (*facing == "north") {
    left = {1, 0};
  } else if (*facing == "south") {
    left = {-1, 0};
  } else if (*facing == "east") {
    left = {0, 1};
  } else if (*facing == "west") {
    left = {0, -1};
  } else {
    return std::nullopt;
  }
  // The right step is the negated left step, so the halves point at each other: facing north, a
  // left half at x 10 steps to 11 and a right half at 11 steps back to 10.
  if (half == BedrockChestHalf::right) return V2i{-left.x, -left.z};
  return left;
}

JavaNBTCompound bedrockChestCompound(std::string_view bedrockState, const V3i& position,
                                     BedrockChestHalf half) {
  const std::string name = canonicalBlockName(bedrockState);
  if (!doubleChestBlocks().contains(name)) throw MinecraftNBTError::malformed();
  const std::optional<BedrockEntityBlockKind> kind = entityBlockKind(name);
  if (!kind || !bedrockStateProperties(bedrockState)) throw MinecraftNBTError::malformed();
  JavaNBTCompound compound = bedrockBlockEntityCompound(*kind, position);
  // A single chest returns before the facing is read, so a missing facing is no error here. It
  // gets no pair entries, and the reader takes the absence of all three as the sign of a single
  // chest.
  if (half == BedrockChestHalf::single) return compound;

  const std::optional<V2i> offset = chestPartnerOffset(chestFacing(bedrockState), half);
  if (!offset) throw MinecraftNBTError::malformed();
  // The range check comes after the addition, because a valid position can still have a partner
  // outside the range.
  compound.set("pairx", JavaNBT::ofInt(blockEntityCoordinate(position.x + offset->x)));
  compound.set("pairz", JavaNBT::ofInt(blockEntityCoordinate(position.z + offset->z)));
  compound.set("pairlead", JavaNBT::ofByte(half == BedrockChestHalf::right ? 1 : 0));
  return compound;
}

std::string bedrockChestStructure(std::string_view bedrockState, bool water,
                                  std::optional<bool> rightWater) {
  // Asked for the left half even when the chest is single, so a state without a valid facing is
  // refused in both cases.
  const std::optional<V2i> leftOffset =
      chestPartnerOffset(chestFacing(bedrockState), BedrockChestHalf::left);
  if (!leftOffset) throw MinecraftNBTError::malformed();

  std::vector<JavaNBTCompound> palette;
  // The layers store indexes into this palette, so the push order must match 0 for the chest,
  // airIndex and waterIndex.
  palette.push_back(bedrockBlockStateCompound(bedrockState));
  palette.push_back(bedrockBlockStateCompound("minecraft:air"));
  palette.push_back(bedrockBlockStateCompound("minecraft:water[liquid_depth=0]"));
  constexpr std::int32_t airIndex = 1;
  constexpr std::int32_t waterIndex = 2;

  struct Cell {
    BedrockChestHalf half;
    bool water;
  };
  std::vector<Cell> cells;
  std::int64_t sizeX = 1;
  std::int64_t sizeZ = 1;
  if (!rightWater) {
    cells.push_back({BedrockChestHalf::single, water});
  } else {
    sizeX = leftOffset->x != 0 ? 2 : 1;
    sizeZ = leftOffset->z != 0 ? 2 : 1;
    const Cell left{BedrockChestHalf::left, water};
    const Cell right{BedrockChestHalf::right, *rightWater};
    // One component of the step is zero, so the sum gives its sign. East steps {0, 1}, so the left
    // half takes the origin; west steps {0, -1}, so the right half does.
    if (leftOffset->x + leftOffset->z > 0) {
      cells = {left, right};
    } else {
      cells = {right, left};
    }
  }

  std::vector<std::int32_t> layer0;
  std::vector<std::int32_t> layer1;
  JavaNBTCompound positionData;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The second cell sits in the far corner: {1, 0, 0} for a 2 by 1 base, {0, 0, 1} for 1 by 2.
    // Its number is also its key in the position data and its index in both layers.
    const V3i position = i == 0 ? V3i{0, 0, 0} : V3i{sizeX - 1, 0, sizeZ - 1};
    positionData.set(std::to_string(i), structureBlockEntityEntry(bedrockChestCompound(
                                            bedrockState, position, cells[i].half)));
    layer0.push_back(0);
    layer1.push_back(cells[i].water ? waterIndex : airIndex);
  }
  return bedrockStructureNBT(sizeX, 1, sizeZ, std::move(palette), layer0, layer1,
                             std::move(positionData));
}

std::optional<BedrockChestHalf> bedrockChestHalfFromCompound(const JavaNBTCompound& compound,
                                                             std::string_view bedrockState) {
  if (!doubleChestBlocks().contains(canonicalBlockName(bedrockState))) return std::nullopt;
  if (compound.stringValue("id") != "Chest") return std::nullopt;
  const std::optional<std::int32_t> x = compound.intValue("x");
  const std::optional<std::int32_t> z = compound.intValue("z");
  if (!x || !z) return std::nullopt;
  const JavaNBT* lead = compound.find("pairlead");
  // Only the absence of all three entries means single. A lone "pairx" or a "pairx" of the wrong
  // type goes on and is refused below.
  if (!compound.contains("pairx") && !compound.contains("pairz") && lead == nullptr) {
    return BedrockChestHalf::single;
  }
  const std::optional<std::int32_t> pairX = compound.intValue("pairx");
  const std::optional<std::int32_t> pairZ = compound.intValue("pairz");
  if (!pairX || !pairZ) return std::nullopt;
  // Widened to 64 bits before subtracting: x 2147483647 with "pairx" -2147483648 gives
  // -4294967295, which would wrap to 1 in 32 bits and look like a neighbour.
  const V2i step{std::int64_t{*pairX} - *x, std::int64_t{*pairZ} - *z};
  const std::optional<std::string_view> facing = chestFacing(bedrockState);
  std::optional<BedrockChestHalf> half;
  // Without a valid facing both offsets are none, which never equals a step, so the result is
  // none.
  if (chestPartnerOffset(facing, BedrockChestHalf::left) == step) {
    half = BedrockChestHalf::left;
  } else if (chestPartnerOffset(facing, BedrockChestHalf::right) == step) {
    half = BedrockChestHalf::right;
  } else {
    return std::nullopt;
  }
  // "pairlead" is optional: without it the step alone decides, but when present it must agree.
  if (lead == nullptr) return half;
  if (lead->byteValue() != (half == BedrockChestHalf::right ? 1 : 0)) return std::nullopt;
  return half;
}

std::string previewChestBlock(std::string_view state, bool reproducible, BedrockChestHalf half) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  setUnknownMarker(properties, "preview_bedrock_inventory_unknown", reproducible);
  // Replaces a "type" already in the state; the other properties are kept.
  properties.insert_or_assign("type", std::string(rawValue(half)));
  return formatPreviewState(canonicalBlockName(state), properties);
}

}  // namespace Tessaria
