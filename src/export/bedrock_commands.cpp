/*
 * Turns one placement command at a time into function lines and the structure files those lines
 * load. `commandsForBlock` picks the path: prepared structure, chest, piston or bed pair, or
 * `structureKeyCase` for the rest, which ends in plain `setblock` and `fill` lines where no
 * structure is needed. All paths share one `ExportState`: its maps let equal content reuse a
 * structure, and `writeLine` checks each line and cuts the output into parts. The state's
 * translations must be filled before a command is passed in, and its neighbour and entity data
 * decide chest, piston, sign and banner output.
 */
#include "export/bedrock_commands.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "bedrock/bedrock_state_schema.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/entity_structures.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/pistons.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/skulls.hpp"
#include "blockentities/structure_writer.hpp"
#include "core/utf8.hpp"
#include "java/frames_and_banners.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::BedrockFunctionExporter {
namespace {

using McFunctionExporter::PlacementCommand;

V3i plus(const V3i& a, const V3i& b) noexcept { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
// Factors -1 and 2 reach the cell behind a block and the cell beyond its partner: for the offset
// {1,0,0} they give {-1,0,0} and {2,0,0}.
V3i times(const V3i& a, std::int64_t factor) noexcept {
  return {a.x * factor, a.y * factor, a.z * factor};
}

// Sorting makes the order of the chest guards, and so the exported text, independent of the set's
// own iteration order.
std::vector<std::string> sortedNames(const BlockTableSet& names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// Sorted once on first use and then returned by reference, since `chest` walks the list for every
// cell.
const std::vector<std::string>& allChestNames() {
  static const std::vector<std::string> names = sortedNames(doubleChestBlocks());
  return names;
}

const std::vector<std::string>& copperChestNames() {
  static const std::vector<std::string> names = sortedNames(copperChestBlocks());
  return names;
}

// Every cell of the box, x outermost, z innermost; the task is checked before each new x.
template <class Visit>
void forEachCell(const PlacementCommand& command, Visit&& visit) {
  // Both corners are inclusive, and a box whose minimum exceeds its maximum on some axis visits
  // nothing.
  for (std::int64_t x = command.min.x; x <= command.max.x; ++x) {
    checkCancellation();
    for (std::int64_t y = command.min.y; y <= command.max.y; ++y) {
      for (std::int64_t z = command.min.z; z <= command.max.z; ++z) visit(V3i{x, y, z});
    }
  }
}

// The number counts all structures so far, whatever their prefix: after "chest_0" the next piston
// is "piston_1". Taken before the push, it cannot repeat while the list only grows.
std::string nextName(const ExportState& state, std::string_view prefix) {
  return std::string(prefix) + std::to_string(state.structures.size());
}

// The name stored under `key`, or a new structure made by `make` and stored under it.
template <class Map, class Key, class Make>
const std::string& structureFor(ExportState& state, Map& names, const Key& key,
                                std::string_view prefix, Make&& make) {
  // The key must hold everything `make` depends on, because a hit returns the stored name without
  // building or comparing any data.
  const auto found = names.find(key);
  if (found != names.end()) return found->second;
  std::string name = nextName(state, prefix);
  // Built before the state is touched, so an exception from `make` leaves neither a structure nor
  // a name behind.
  std::string data = make();
  state.structures.push_back({name, std::move(data)});
  return names.emplace(key, std::move(name)).first->second;
}

// Makes the part of a line that follows the namespace and its colon, such as "bed_3 ~0 ~1 ~0".
// `corner` is the lowest corner of the structure, not necessarily the cell of the command.
std::string structureReference(std::string_view name, const V3i& corner, const ExportState& state) {
  return std::string(name) + " " + relativeCoordinates(corner, state.origin, state.offset);
}

// One structure of a single block serves every box with this id, so a box of n cells costs n lines
// and at most one file.
void preparedStructure(const PlacementCommand& command, const EmptyMarketplaceBlock& prepared,
                       ExportState& state) {
  // The shared bytes describe an empty block, so data on the command would be lost without notice;
  // it is refused instead.
  if (command.blockEntity) throw MinecraftNBTError::malformed();
  const std::string name = emptyStructureName(prepared.id);
  // `insert` reports true only for the first box with this id; later boxes write lines that refer
  // to the structure already stored.
  if (state.preparedWritten.insert(prepared.id).second) {
    state.structures.push_back({name, prepared.data});
  }
  forEachCell(command, [&](const V3i& cell) {
    writeLine(state, "structure load ", structureReference(name, cell, state));
  });
}

// Places a single chest, or both halves of a double chest from the left half. Each line loads its
// structure only if no chest occupies the target cells and no chest of the guarded names stands at
// either end, so running the function again skips the chests already there.
void chest(const PlacementCommand& command, const BedrockStateMap::Entry& entry,
           const std::string& blockName, ExportState& state) {
  const std::string& native = entry.native.raw();
  // The step from the left half to its partner. It is worked out for single chests too, where it
  // only gives the axis on which neighbours are guarded.
  const std::optional<V2i> step = chestPartnerOffset(
      blockStateValue("minecraft:cardinal_direction", native), BedrockChestHalf::left);
  if (!step) throw MinecraftNBTError::malformed();
  // A Java state without `type` counts as single; a value that names no half is an error.
  const std::optional<BedrockChestHalf> half = bedrockChestHalfFromRawValue(
      blockStateValue("type", command.blockID.raw()).value_or("single"));
  if (!half) throw MinecraftNBTError::malformed();
  // The line of the left half loads both halves, so a line here would place the right one twice.
  if (*half == BedrockChestHalf::right) return;
  const bool left = *half == BedrockChestHalf::left;
  const V3i off{step->x, 0, step->z};
  const bool copper = copperChestBlocks().contains(blockName);
  const std::vector<std::string> plainSide{blockName};
  // A copper chest is guarded against every copper chest name at its ends, any other chest only
  // against its own name.
  const std::vector<std::string>& sideNames = copper ? copperChestNames() : plainSide;
  forEachCell(command, [&](const V3i& cell) {
    std::optional<bool> partnerWater;
    if (left) {
      // The partner's water is not part of this command's state, so it comes from the neighbour
      // data; a left half without an entry there cannot be exported.
      const bool* water = state.neighbours.chestPartnerWater.find(cell);
      if (water == nullptr) throw MinecraftNBTError::malformed();
      partnerWater = *water;
    }
    // Ends in the chest's own water and its partner's, such as "|1|0" for a wet left half with a
    // dry partner, or "|0|-" for a dry single chest.
    const std::string key = native + (entry.water ? "|1|" : "|0|") +
                            (partnerWater ? (*partnerWater ? "1" : "0") : "-");
    const std::string& name = structureFor(state, state.chestNames, key, "chest_", [&] {
      return bedrockChestStructure(native, entry.water, partnerWater);
    });
    std::string text = "execute";
    const auto guard = [&](const V3i& at, const std::string& guarded) {
      text += " unless block " + relativeCoordinates(at, state.origin, state.offset) + " " +
              guarded;
    };
    // The cells just outside the chest. With a step of +1 in x and the chest at x = 5, a double
    // chest guards 4 and 7, a single one 4 and 6.
    for (const V3i& side : {plus(cell, times(off, -1)), plus(cell, times(off, left ? 2 : 1))}) {
      for (const std::string& guarded : sideNames) guard(side, guarded);
    }
    // The cells the structure will fill are guarded against every chest name, not just the block's
    // own.
    std::vector<V3i> chestCells{cell};
    if (left) chestCells.push_back(plus(cell, off));
    for (const V3i& at : chestCells) {
      for (const std::string& guarded : allChestNames()) guard(at, guarded);
    }
    text += " run structure load ";
    // A structure is loaded from its lowest corner, which is the partner's cell when the step is
    // negative: x = 5 with a step of -1 gives corner 4.
    const V3i corner = left ? V3i{std::min(cell.x, cell.x + off.x), cell.y,
                                  std::min(cell.z, cell.z + off.z)}
                            : cell;
    writeLine(state, text, structureReference(name, corner, state));
  });
}

// A block and its partner placed by one structure whose lower corner is the cell plus the
// negative parts of the offset.
void twoBlock(const PlacementCommand& command, const V3i& off, const std::string& name,
              bool stickyPiston, ExportState& state) {
  // Moves the corner to the partner only on axes where it lies lower: the offset {0,-1,0} shifts a
  // cell at y = 5 to corner 4, while {0,1,0} shifts nothing.
  const V3i shift{std::min<std::int64_t>(off.x, 0), std::min<std::int64_t>(off.y, 0),
                  std::min<std::int64_t>(off.z, 0)};
  forEachCell(command, [&](const V3i& cell) {
    const std::string reference = structureReference(name, plus(cell, shift), state);
    // A sticky piston not listed among those with neighbours in the model is loaded only if the
    // cell past its head is air. For a base at y = 3 facing up, the head is at 4 and the tested
    // cell is 5.
    if (stickyPiston && !state.neighbours.stickyNeighborsInModel.contains(cell)) {
      const std::string text =
          "execute if block " +
          relativeCoordinates(plus(cell, times(off, 2)), state.origin, state.offset) +
          " minecraft:air run structure load ";
      writeLine(state, text, reference);
    } else {
      writeLine(state, "structure load ", reference);
    }
  });
}

// Absent payloads are written as null so that each kind keeps its position; without them, values
// of different kinds could give the same key. The sign is left out because the shared path sets it
// from the block name alone, which the native state in the full key already contains.
nlohmann::json payloadKey(const BedrockEntityPayloads& payloads) {
  nlohmann::json key = nlohmann::json::array();
  const auto add = [&key](const auto& value) {
    if (value) {
      key.push_back(toJson(*value));
    } else {
      key.push_back(nullptr);
    }
  };
  add(payloads.frame);
  add(payloads.banner);
  add(payloads.skull);
  add(payloads.pot);
  add(payloads.signal);
  add(payloads.portal);
  add(payloads.enchanting);
  add(payloads.potSherds);
  key.push_back(payloads.statuePose ? nlohmann::json(std::string(rawValue(*payloads.statuePose)))
                                    : nlohmann::json(nullptr));
  key.push_back(payloads.shelfSlot ? nlohmann::json(*payloads.shelfSlot) : nlohmann::json(nullptr));
  key.push_back(payloads.shulkerFacing ? nlohmann::json(*payloads.shulkerFacing)
                                       : nlohmann::json(nullptr));
  key.push_back(payloads.crafterMask);
  return key;
}

// Fills in only the payloads that apply to the block. Most are read from the Java state and the
// command's data, because the native state alone does not hold them.
BedrockEntityPayloads payloadsOf(const PlacementCommand& command, const std::string& native,
                                 const std::string& blockName, const ExportState& state) {
  const std::string& java = command.blockID.raw();
  const std::optional<MinecraftBlockEntityData>& data = command.blockEntity;
  BedrockEntityPayloads payloads;
  if (blockName == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(blockName)) {
    if (const std::optional<int> facing = shulkerFacing(java)) {
      payloads.shulkerFacing = static_cast<std::uint8_t>(*facing);
    }
  }
  if (blockName == "minecraft:crafter") payloads.crafterMask = bedrockCrafterMask(java, data);
  if (blockName == "minecraft:decorated_pot") payloads.potSherds = BedrockPotSherds::fromJava(java, data);
  payloads.shelfSlot = bedrockBookshelfSlot(java, data);
  if (copperGolemStatueNames().contains(blockName)) {
    payloads.statuePose = bedrockStatuePoseFromJava(java, data);
  }
  if (isEnchantingActorBlock(blockName)) {
    payloads.enchanting = BedrockEnchantingActor::fromJava(java, data);
  }
  if (isEndPortalBlock(blockName)) payloads.portal = BedrockEndPortal::fromJava(java, data);
  if (isBedrockSignalActorBlock(blockName)) {
    payloads.signal = BedrockSignalActor::fromJava(java, data);
  }
  if (blockName == "minecraft:flower_pot") payloads.pot = BedrockFlowerPot::fromJava(canonicalBlockName(java));
  if (isItemFrameState(java)) payloads.frame = BedrockFrame::fromJava(java);
  // Converted entities are stored by cell and only the box's lowest corner is looked up, so a box
  // with a converted entity has to be a single cell.
  const BedrockCellEntity* cell = state.blockEntities.find(command.min);
  // A converted banner takes precedence; otherwise the banner is derived from the Java state
  // alone, with no entity data.
  if (cell != nullptr && cell->banner) {
    payloads.banner = cell->banner;
  } else {
    payloads.banner = BedrockBanner::fromJava(java, std::nullopt);
  }
  if (headBlockNames().contains(blockName)) payloads.skull = BedrockSkull::fromJava(java, native);
  return payloads;
}

// The first match wins, so a frame keeps its own prefix even if its block also has a block entity.
// Only the name depends on this order; the number from `nextName` keeps names apart.
std::string_view piecePrefix(const BedrockEntityPayloads& payloads, const std::string& blockName) {
  if (payloads.frame) return "frame_";
  if (hasBedrockBlockEntity(blockName)) return "container_";
  if (payloads.statuePose) return "statue_";
  if (payloads.enchanting) return "enchant_";
  if (payloads.portal) return "portal_";
  if (isBedrockSignalActorBlock(blockName)) return "signal_";
  if (isSculkBlock(blockName)) return "sculk_";
  if (blockName == "minecraft:cauldron") return "cauldron_";
  if (payloads.pot) return "pot_";
  if (payloads.skull) return "skull_";
  if (payloads.banner) return "banner_";
  // Reached only by a block that needs a structure for no reason other than its water.
  return "water_";
}

// Handles every block that is neither prepared nor a chest, piston pair or bed. A converted sign
// gets a structure of its own, a plain dry block becomes fill commands, and the rest is cut into
// shared pieces.
void structureKeyCase(const PlacementCommand& command, const BedrockStateMap::Entry& entry,
                      const std::string& blockName, ExportState& state) {
  const std::string& native = entry.native.raw();
  BedrockEntityPayloads payloads = payloadsOf(command, native, blockName, state);
  const BedrockCellEntity* cell = state.blockEntities.find(command.min);
  // The sign's content is not part of any key, so this structure is not shared: it is one cell in
  // size and stored under a fresh name.
  if (cell != nullptr && cell->sign) {
    BedrockEntityPayloads signPayloads;
    signPayloads.sign = cell->sign;
    const std::string name = nextName(state, "sign_");
    state.structures.push_back(
        {name, bedrockEntityStructure(native, V3i{1, 1, 1}, entry.water, signPayloads)});
    writeLine(state, "structure load ", structureReference(name, command.min, state));
    return;
  }
  // Every condition names something a typed state in a command line would not carry here, such as
  // water or entity data. A new kind of payload needs a condition here, or its block is written
  // without it.
  const bool plainBlock = !payloads.frame && !entry.water && !payloads.statuePose &&
                          !hasBedrockBlockEntity(blockName) &&
                          !isBedrockSignalActorBlock(blockName) && !payloads.enchanting &&
                          !payloads.portal && !payloads.banner && !payloads.skull &&
                          !payloads.pot && blockName != "minecraft:cauldron" &&
                          !isSculkBlock(blockName);
  if (plainBlock) {
    const std::optional<std::string> text = bedrockTypedStates(native);
    if (!text || text->empty()) {
      throw UnsupportedBlock::withKey(command.blockID.raw(), "worldError.export.mapping");
    }
    emitBoxCommands(command.min, command.max, *text, state);
    return;
  }
  // A sign without converted data still gets a default sign payload, and such signs can share a
  // structure.
  if (isBedrockSignBlock(blockName)) payloads.sign = BedrockSign{};
  const std::string_view prefix = piecePrefix(payloads, blockName);
  // The same for every piece of the box, so it is built once before the loops.
  const std::string payloadText = payloadKey(payloads).dump();
  constexpr std::int64_t piece = 32;
  for (std::int64_t x = command.min.x; x <= command.max.x; x += piece) {
    checkCancellation();
    for (std::int64_t y = command.min.y; y <= command.max.y; y += piece) {
      for (std::int64_t z = command.min.z; z <= command.max.z; z += piece) {
        const V3i start{x, y, z};
        // The last piece on an axis is cut to what is left: for x from 0 to 40 the first is 32
        // long and the second min(32, 40 - 32 + 1) = 9.
        const V3i size{std::min(piece, command.max.x - x + 1), std::min(piece, command.max.y - y + 1),
                       std::min(piece, command.max.z - z + 1)};
        // The size belongs in the key because a structure has fixed dimensions. A box 64 long thus
        // stores one 32-long structure and loads it twice.
        const std::string key = native + "|" + std::to_string(size.x) + "," +
                                std::to_string(size.y) + "," + std::to_string(size.z) +
                                (entry.water ? "|1|" : "|0|") + payloadText;
        const std::string& name = structureFor(state, state.structureNames, key, prefix, [&] {
          return bedrockEntityStructure(native, size, entry.water, payloads);
        });
        writeLine(state, "structure load ", structureReference(name, start, state));
      }
    }
  }
}

// The line holds nothing that could end it or hide part of it: no C0 or C1 control, no DEL, no
// line or paragraph separator, and valid UTF-8.
bool isSafeLineText(std::string_view text) {
  // Checked first, so that the scan below runs over well-formed sequences.
  if (!isValidUTF8(text) || containsASCIIControl(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (startsC1Control(text, i) || startsLineSeparator(text, i)) return false;
  }
  return true;
}

}  // namespace

// Each axis is cell - origin + offset, so cell 12 with origin 10 and offset 3 gives "~5". Zero is
// written as "~0" and a negative value keeps its sign, as in "~-2".
std::string relativeCoordinates(const V3i& cell, const V3i& origin, const V3i& offset) {
  // Written into one buffer: three signed 64-bit numbers with their "~" and spaces fit in 64.
  char text[72];
  char* end = text;
  for (const std::int64_t value :
       {cell.x - origin.x + offset.x, cell.y - origin.y + offset.y, cell.z - origin.z + offset.z}) {
    if (end != text) *end++ = ' ';
    *end++ = '~';
    // `to_chars` writes no terminating zero; it returns the position after the last digit, from
    // which the next number and finally the string's end follow.
    end = std::to_chars(end, text + sizeof text, value).ptr;
  }
  return std::string(text, end);
}

// Leaves the namespace as a run of zero bytes and notes where it starts, so it can be filled in
// later without moving the text behind it. Its length is therefore fixed.
void appendCommandLine(std::string_view text, std::optional<std::string_view> reference,
                       FunctionBody& body) {
  body.bytes += text;
  if (reference) {
    // Taken before the zero bytes are added: in an empty body, "structure load " gives the offset
    // 15.
    body.namespaceOffsets.push_back(body.bytes.size());
    body.bytes.append(structureNamespaceLength, '\0');
    body.bytes += ':';
    body.bytes += *reference;
  }
  body.bytes += '\n';
}

// The single way for lines of this code into the export. Both strings are checked before anything
// changes, so a refused line leaves the parts and the count as they were.
void writeLine(ExportState& state, std::string_view text,
               std::optional<std::string_view> reference) {
  if (!isSafeLineText(text) || (reference && !isSafeLineText(*reference))) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.export.lineBreak");
  }
  if (state.commandCount > 0 && state.commandCount % linesPerPart == 0) {
    state.finishedParts.push_back(std::move(state.current));
    // A moved-from body has unspecified content, so a fresh one is assigned before it is used
    // again.
    state.current = FunctionBody{};
  }
  appendCommandLine(text, reference, state.current);
  ++state.commandCount;
}

// Halves the box along its longest side until each part is within the fill limit, then writes one
// line per part. `blockText` is passed on unchanged, so all parts place the same state.
void emitBoxCommands(const V3i& min, const V3i& max, std::string_view blockText,
                     ExportState& state) {
  const std::int64_t lx = max.x - min.x + 1;
  const std::int64_t ly = max.y - min.y + 1;
  const std::int64_t lz = max.z - min.z + 1;
  // Compared by division, so that the product of huge sides cannot overflow.
  const bool tooLarge = lx > (McFunctionExporter::fillLimit) / ly / lz;
  if (tooLarge) {
    V3i lowMax = max;
    V3i highMin = min;
    // On equal lengths x is preferred, then y; z is cut only when it is strictly longer than y and
    // x is not the longest.
    if (lx >= ly && lx >= lz) {
      // Halving the distance avoids adding two large coordinates. For 0 to 40 the lower half ends
      // at 20 and the upper starts at 21, so no cell is missed or written twice.
      lowMax.x = min.x + (max.x - min.x) / 2;
      highMin.x = lowMax.x + 1;
    } else if (ly < lz) {
      lowMax.z = min.z + (max.z - min.z) / 2;
      highMin.z = lowMax.z + 1;
    } else {
      lowMax.y = min.y + (max.y - min.y) / 2;
      highMin.y = lowMax.y + 1;
    }
    emitBoxCommands(min, lowMax, blockText, state);
    emitBoxCommands(highMin, max, blockText, state);
    return;
  }
  std::string line;
  // A single cell uses `setblock`, which needs one position where `fill` needs two.
  if (min == max) {
    line = "setblock " + relativeCoordinates(min, state.origin, state.offset) + " ";
  } else {
    line = "fill " + relativeCoordinates(min, state.origin, state.offset) + " " +
           relativeCoordinates(max, state.origin, state.offset) + " ";
  }
  line += blockText;
  writeLine(state, line);
}

std::string emptyStructureName(std::string_view id) {
  // Drops the ten characters of "minecraft:", so "minecraft:barrel" becomes "empty_barrel". The
  // `min` keeps `substr` from throwing on a shorter id, which gives just "empty_".
  return "empty_" + std::string(id.substr(std::min<std::size_t>(10, id.size())));
}

void commandsForBlock(const PlacementCommand& command, ExportState& state) {
  // Looked up before the translations, so a state with a prepared structure needs no translation
  // entry.
  if (const auto prepared = state.prepared.find(command.blockID); prepared != state.prepared.end()) {
    preparedStructure(command, prepared->second, state);
    return;
  }
  const BedrockStateMap::Entry& entry = state.translations.at(command.blockID);
  const std::string& native = entry.native.raw();
  const std::string blockName = canonicalBlockName(native);
  if (doubleChestBlocks().contains(blockName)) return chest(command, entry, blockName, state);
  // The arm is placed together with its base by `twoBlock`, so its own command writes nothing.
  if (blockName == "minecraft:piston_arm_collision" ||
      blockName == "minecraft:sticky_piston_arm_collision") {
    return;
  }
  if (blockStateValue("extended", command.blockID.raw()) == "true") {
    // An extended state for which no pair can be made is not an error here; it goes on to the
    // paths below.
    if (const std::optional<BedrockPistonPair> pair = BedrockPistonPair::fromBlock(native)) {
      // Pistons and beds share `pairNames`. The Java state is the key and belongs to one kind of
      // block, so their entries cannot meet.
      const std::string& name = structureFor(state, state.pairNames, command.blockID, "piston_",
                                             [&] { return bedrockPistonStructure(*pair); });
      const bool sticky =
          canonicalBlockName(pair->head.raw()) == "minecraft:sticky_piston_arm_collision";
      return twoBlock(command, pair->offset, name, sticky, state);
    }
  }
  // The bed colour is looked up by the Java name and handed to the structure separately from the
  // native state.
  const std::string javaName = canonicalBlockName(command.blockID.raw());
  if (const auto color = bedBlockColors().find(javaName); color != bedBlockColors().end()) {
    // The foot half loads the whole bed, so the head half writes nothing.
    if (blockStateValue("head_piece_bit", native) == "true") return;
    const std::optional<V3i> off = bedrockBedPartnerOffset(native);
    if (!off) throw MinecraftNBTError::malformed();
    const std::string& name = structureFor(state, state.pairNames, command.blockID, "bed_",
                                           [&] { return bedrockBedStructure(native, color->second); });
    return twoBlock(command, *off, name, false, state);
  }
  structureKeyCase(command, entry, blockName, state);
}

}  // namespace Tessaria::BedrockFunctionExporter
