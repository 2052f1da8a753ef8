/*
 * Turns one placement command into one line of function text. validateBlockState gives the state
 * text and validateCommandBounds checks the box; after both, commandLine picks the frame,
 * block-entity, setblock or fill form and checks the finished line for breaks. Cells stay in
 * source coordinates until appendPosition writes them, so the relative shift is applied there and
 * its callers pass unshifted cells. Failures are thrown, so no partial line is returned.
 */
#include "export/java_commands.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/block_id.hpp"
#include "core/direction.hpp"
#include "export/command_safety.hpp"
#include "java/block_tables.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria::McFunctionExporter {
namespace {

constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

// Gives null for a registry of another version as well as for a missing one, so callers treat both
// alike: validateBlockState reports a missing registry, blockEntityLine malformed data.
const MinecraftJavaStateRegistry* checkedRegistry() {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr || registry->minecraftVersion != "26.3" ||
      registry->dataVersion != safePlacementDataVersion) {
    return nullptr;
  }
  return registry;
}

// c - anchor + offset on one axis; none when it overflows.
std::optional<std::int64_t> relativeCoordinate(std::int64_t c, std::int64_t anchor,
                                               std::int64_t offset) {
  std::int64_t shifted = 0;
  std::int64_t result = 0;
  // The anchor is subtracted first, so an overflow there gives none even if the offset would have
  // brought the sum back into range. With c 12, anchor 10 and offset 1 the result is 3.
  if (__builtin_sub_overflow(c, anchor, &shifted) ||
      __builtin_add_overflow(shifted, offset, &result)) {
    return std::nullopt;
  }
  return result;
}

[[noreturn]] void outOfRange() {
  throw MinecraftNBTError::unsupportedLocalized("export.java.coordinateOutOfRange");
}

// The coordinates a cell is written with: itself, or shifted in relative mode.
V3i placed(const V3i& cell, const ExportOptions& options) {
  if (!options.relative) return cell;
  // Fails on 64-bit overflow alone; the 32-bit limit is the work of validateCommandBounds, which
  // has to run earlier.
  const auto shift = [](std::int64_t c, std::int64_t anchor, std::int64_t offset) {
    const std::optional<std::int64_t> shifted = relativeCoordinate(c, anchor, offset);
    if (!shifted) outOfRange();
    return *shifted;
  };
  return {shift(cell.x, options.anchor.x, options.relativeOffset.x),
          shift(cell.y, options.anchor.y, options.relativeOffset.y),
          shift(cell.z, options.anchor.z, options.relativeOffset.z)};
}

// Three coordinates separated by spaces, each after `prefix`.
void appendCoordinates(std::string& out, const V3i& p, std::string_view prefix) {
  const std::int64_t values[] = {p.x, p.y, p.z};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out.push_back(' ');
    out.append(prefix);
    out.append(std::to_string(values[i]));
  }
}

void appendPosition(std::string& out, const V3i& cell, const ExportOptions& options) {
  appendCoordinates(out, placed(cell, options), options.relative ? "~" : "");
}

std::string frameLine(const ExportOptions& options, const PlacementCommand& command) {
  if (!command.isSingleCell() || command.blockEntity) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.frameNeedsSingleCell");
  }
  const std::optional<TessariaFrameItemCatalog>& catalog =
      BlockTable<TessariaFrameItemCatalog>::shared();
  if (!catalog) throw MinecraftNBTError::unsupportedLocalized("export.frameCatalogMissing");
  const std::string& state = command.blockID.raw();
  JavaNBTCompound entity = itemFrameEntityNBT(state, *catalog);
  entity.set("block_pos", JavaNBT::ofIntArray({0, 0, 0}));
  const JavaNBT* facingValue = entity.find("Facing");
  const std::optional<std::int64_t> facing =
      facingValue != nullptr ? facingValue->integerValue() : std::nullopt;
  // Checked before the cast, as the number picks a Direction and, further down, the support tag.
  if (!facing || *facing < 0 || *facing > 5) throw MinecraftNBTError::malformed();
  // The block that holds the frame lies against the frame's facing.
  const V3i holding = directionOffset(opposite(static_cast<Direction>(*facing)));
  // The first align makes relative offsets start from a block corner. The second returns to the
  // cell's corner, since whole numbers after `positioned` are centred on x and z; ~0.5 then lands
  // in the middle and the entity tests cover this one block.
  std::string line = "execute align xyz positioned ";
  appendPosition(line, command.min, options);
  line.append(" align xyz if block ~ ~ ~ #minecraft:air ");
  line.append(options.usesFrameSupportTags ? "if block " : "unless block ");
  appendCoordinates(line, holding, "~");
  if (options.usesFrameSupportTags) {
    // Facing 0 and 1 are down and up; 2 to 5 are the horizontal directions and take the wall tag.
    line.append(*facing >= 2 ? " #tessaria:frame_support_wall" : " #tessaria:frame_support");
  } else {
    line.append(" #minecraft:air");
  }
  // With dx, dy and dz at 0 each selector covers a single block, so running the function again
  // adds no second frame where one already hangs.
  line.append(
      " unless entity @e[type=minecraft:item_frame,dx=0,dy=0,dz=0]"
      " unless entity @e[type=minecraft:glow_item_frame,dx=0,dy=0,dz=0]"
      " unless entity @e[type=minecraft:painting,dx=0,dy=0,dz=0] run summon ");
  line.append(canonicalBlockName(state));
  line.append(" ~0.5 ~0.5 ~0.5 ");
  line.append(commandSNBT(entity));
  return line;
}

std::string blockEntityLine(const ExportOptions& options, std::string_view stateText,
                            const PlacementCommand& command) {
  const MinecraftJavaStateRegistry* registry = checkedRegistry();
  if (!command.isSingleCell() || registry == nullptr) throw MinecraftNBTError::malformed();
  const V3i position = placed(command.min, options);
  std::optional<JavaNBTCompound> entity = registry->blockEntityData(
      command.blockID.raw(), command.blockEntity, position.x, position.y, position.z);
  if (!entity) throw MinecraftNBTError::malformed();
  // flower_pos is written as plain numbers with no "~" form, so it could not follow the executing
  // position.
  if (options.relative && entity->contains("flower_pos")) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.beehiveFlowerTarget");
  }
  // The command already names the block and its place, and in relative mode the place is known
  // only when the function runs.
  for (const char* key : {"id", "x", "y", "z"}) entity->erase(key);
  checkPlaceableBlockEntity(*entity, command.min);
  std::string text(stateText);
  text.append(commandSNBT(*entity));
  // Takes command.min, not `position`: setblockCommand shifts the cell itself, so cell 12 with
  // anchor 10 would end at ~-8 instead of ~2.
  return setblockCommand(command.min, text, options);
}

}  // namespace

std::string validateBlockState(std::string_view state) {
  const MinecraftJavaStateRegistry* registry = checkedRegistry();
  if (registry == nullptr) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.registryMissing");
  }
  if (std::count(state.begin(), state.end(), '[') > 1 ||
      std::count(state.begin(), state.end(), ']') > 1 ||
      state.find_first_of("\n\r") != std::string_view::npos) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.stateSyntax");
  }
  // Frames are entities, not blocks, so they leave before the registry checks the state; their
  // facing reaches the line later through the entity data.
  if (isItemFrameState(state)) {
    if (blockStateValue("preview_bedrock_frame_unknown", state)) {
      throw MinecraftNBTError::unsupportedLocalized("worldError.export.frame");
    }
    if (!BlockTable<TessariaFrameItemCatalog>::shared()) {
      throw MinecraftNBTError::unsupportedLocalized("export.frameCatalogMissing");
    }
    return canonicalBlockName(state);
  }
  // Called for its exception alone; the text returned below is built from the given keys in their
  // given order.
  registry->normalizedState(state);
  BlockStateProperties properties = parseBlockStateProperties(state);
  std::erase_if(properties, [](const auto& entry) { return entry.first.starts_with("preview_"); });
  return formatBlockState(canonicalBlockName(state), properties, state);
}

void validateCommandBounds(const PlacementCommand& command, const ExportOptions& options) {
  const V3i& min = command.min;
  const V3i& max = command.max;
  if (max.x < min.x || max.y < min.y || max.z < min.z) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.reversedBox");
  }
  const std::array<std::pair<std::int64_t, int>, 6> coordinates{
      {{min.x, 0}, {min.y, 1}, {min.z, 2}, {max.x, 0}, {max.y, 1}, {max.z, 2}}};
  const std::array<std::int64_t, 3> anchor{options.anchor.x, options.anchor.y, options.anchor.z};
  const std::array<std::int64_t, 3> offset{options.relativeOffset.x, options.relativeOffset.y,
                                           options.relativeOffset.z};
  for (const auto& [c, axis] : coordinates) {
    // The source coordinate is checked before the shift, so 2147483648 is refused even if an
    // anchor would bring it into range.
    if (c < int32Min || c > int32Max) {
      throw MinecraftNBTError::unsupportedLocalized("export.java.invalidSourceCoordinate");
    }
    if (!options.relative) continue;
    const std::optional<std::int64_t> shifted = relativeCoordinate(
        c, anchor[static_cast<std::size_t>(axis)], offset[static_cast<std::size_t>(axis)]);
    // A source coordinate of 2147483647 with anchor -1 becomes 2147483648 and is refused here.
    if (!shifted || *shifted < int32Min || *shifted > int32Max) outOfRange();
  }
  if (command.blockEntity && !command.isSingleCell()) {
    throw MinecraftNBTError::unsupportedLocalized("export.java.entityNeedsSetblock");
  }
}

std::string commandLine(const ExportOptions& options, std::string_view stateText,
                        const PlacementCommand& command) {
  std::string line;
  // Frames are tested first so that one carrying block-entity data reaches frameLine, which
  // refuses it, and is not written as a setblock.
  if (isItemFrameState(command.blockID.raw())) {
    line = frameLine(options, command);
  } else if (command.blockEntity) {
    line = blockEntityLine(options, stateText, command);
  } else if (command.isSingleCell()) {
    line = setblockCommand(command.min, stateText, options);
  } else {
    line = fillCommand(command.min, command.max, stateText, options);
  }
  checkCommandLine(line);
  return line;
}

std::string fillCommand(const V3i& min, const V3i& max, std::string_view stateText,
                        const ExportOptions& options) {
  std::string line = "fill ";
  appendPosition(line, min, options);
  line += ' ';
  appendPosition(line, max, options);
  line += ' ';
  line += stateText;
  return line;
}

std::string setblockCommand(const V3i& cell, std::string_view stateText,
                            const ExportOptions& options) {
  std::string line = "setblock ";
  appendPosition(line, cell, options);
  line += ' ';
  line += stateText;
  return line;
}

}  // namespace Tessaria::McFunctionExporter
