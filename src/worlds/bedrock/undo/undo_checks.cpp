/*
 * Decides whether a recorded edit can still be undone in a Bedrock world and builds the cells that
 * put the earlier blocks back. Going chunk by chunk, it compares the stored block entities first
 * and the block and fluid layers after them with what the edit wrote, and a difference ends the
 * undo with an exception. The cells it returns are the record's with before and after exchanged.
 * Door cells are collected across all chunks and checked at the end, because the two halves of a
 * door can lie in different subchunks. The kinds that undoCellExpectsBlockEntity names and those
 * that the comparison accepts have to stay in step, or a valid undo is refused.
 */
#include "worlds/bedrock/undo/undo_checks.hpp"

#include <cmath>
#include <map>
#include <unordered_map>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/bedrock_reproducibility.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "core/bedrock_state_keys.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/cancellation.hpp"
#include "worlds/bedrock/bedrock_player.hpp"
#include "worlds/bedrock/capture/edit_checks.hpp"
#include "worlds/bedrock/jobs/edit_block_entities.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Ends the undo with the position in the message. It does not return, so callers need no branch
// after it.
[[noreturn]] void conflict(const V3i& p) {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.undoConflict", {p.x, p.y, p.z});
}

// The ender chest is not among these; blockEntityMatches compares it as an actor of its own.
bool isChestName(std::string_view name) {
  return name == "minecraft:chest" || name == "minecraft:trapped_chest" ||
         copperChestBlocks().contains(name);
}

// The block name of a stored state: "minecraft:" in front when it has none, cut at "[".
std::string plainName(const BlockID& state) {
  std::string_view raw = state.raw();
  // Cut before the search for ":", so that a colon inside the properties cannot pass for a
  // namespace. "oak_door[open=true]" becomes "minecraft:oak_door".
  raw = raw.substr(0, raw.find('['));
  if (raw.find(':') == std::string_view::npos) return "minecraft:" + std::string(raw);
  return std::string(raw);
}

// Either side counts, because taking a door away needs the check of its halves as much as placing
// one. The underscore keeps trapdoors out.
bool isDoorCell(const BedrockUndoCell& cell) {
  return plainName(cell.before).ends_with("_door") || plainName(cell.after).ends_with("_door");
}

// The two full names are needed because in them a colon, not an underscore, stands before the
// ending.
bool isSignName(std::string_view name) {
  return name == "minecraft:standing_sign" || name == "minecraft:wall_sign" ||
         name.ends_with("_standing_sign") || name.ends_with("_wall_sign") ||
         name.ends_with("_hanging_sign");
}

bool isTag(const JavaNBT* tag, NBTTag kind) { return tag != nullptr && tag->tag() == kind; }

// The world's compound with what the game adds to a block it placed from the edit taken away.
JavaNBTCompound normalisedWorldCompound(JavaNBTCompound compound, const BedrockUndoCell& cell,
                                        std::string_view name) {
  if (isBedrockSignBlock(name)) {
    // Only the long value -1 is dropped; any other value stays in and takes part in the
    // comparison.
    const JavaNBT* lock = compound.find("LockedForEditingBy");
    if (isTag(lock, NBTTag::long_) && lock->longValue() == -1) compound.erase("LockedForEditingBy");
  }
  if (cell.frame && cell.frame->item) {
    if (const JavaNBT* item = compound.find("Item"); item != nullptr && item->compoundValue()) {
      // Changed as a copy and set back afterwards, since find gives only a constant view of the
      // item.
      JavaNBTCompound inner = *item->compoundValue();
      const JavaNBT* picked = inner.find("WasPickedUp");
      if (isTag(picked, NBTTag::byte) && picked->byteValue() == 0) inner.erase("WasPickedUp");
      const JavaNBT* tag = inner.find("tag");
      if (tag != nullptr && tag->compoundValue() && tag->compoundValue()->empty()) inner.erase("tag");
      compound.set("Item", JavaNBT::ofCompound(std::move(inner)));
    }
  } else if (cell.frame) {
    // A frame without an item: these entries go only when they hold exactly 0 and 1, so a turned
    // frame still shows as changed.
    const JavaNBT* rotation = compound.find("ItemRotation");
    if (isTag(rotation, NBTTag::float_) && *rotation->floatValue() == 0.0F) compound.erase("ItemRotation");
    const JavaNBT* chance = compound.find("ItemDropChance");
    if (isTag(chance, NBTTag::float_) && *chance->floatValue() == 1.0F) compound.erase("ItemDropChance");
  }
  if (cell.banner) {
    // For banners entries are added, not taken away, so that an absent one equals its default.
    if (!compound.contains("Type")) compound.set("Type", JavaNBT::ofInt(0));
    const JavaNBT* patterns = compound.find("Patterns");
    const bool emptyList = isTag(patterns, NBTTag::list) && patterns->listValue()->empty();
    if (cell.banner->layers.empty() && (patterns == nullptr || emptyList)) {
      // An empty list is replaced too: its element type may differ, and the comparison goes by
      // encoded bytes. Patterns found on a banner planned without layers stay and make it differ.
      compound.set("Patterns", JavaNBT::ofList(NBTTag::compound, {}));
    }
  }
  return compound;
}

// Whether the compound found at the cell is what the edit left there; throws the note block's
// own refusal, and the planned compound's errors.
bool blockEntityMatches(const JavaNBTCompound& found, const BedrockUndoCell& cell, const V3i& p) {
  // The block's name chooses the rule first, and the fields the cell carries decide for the rest.
  // The first branch that applies settles the answer, so their order matters.
  const std::string_view state = cell.after.raw();
  const std::string name = cell.after.name();
  if (hasBedrockBlockEntity(name)) {
    // Every kind in this group has to pass here first. The kinds below then compare their own data
    // as well, and the others are accepted on this alone.
    if (!isReproducibleBedrockBlockEntity(found, state, cell.pistonExtended.value_or(false))) return false;
    // A chest cell without a recorded half never matches.
    if (isChestName(name)) return cell.chestHalf && bedrockChestHalfFromCompound(found, state) == cell.chestHalf;
    if (name == "minecraft:crafter") {
      const auto mask = crafterMaskFromCompound(found);
      // A cell without a mask counts as mask 0, while a compound whose mask cannot be read does
      // not match.
      return mask && static_cast<std::int64_t>(*mask) == cell.crafterMask.value_or(0);
    }
    if (name == "minecraft:decorated_pot") {
      const auto sherds = BedrockPotSherds::fromBedrockCompound(found);
      return sherds && *sherds == cell.potSherds.value_or(BedrockPotSherds{});
    }
    if (name == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(name)) {
      const auto facing = shulkerFacingFromCompound(found);
      // Either both sides have a facing and the two agree, or neither has one.
      return facing.has_value() == cell.shulkerFacing.has_value() &&
             (!facing || *facing == *cell.shulkerFacing);
    }
    if (name == "minecraft:chiseled_bookshelf") {
      const JavaNBT* slot = found.find("LastInteractedSlot");
      const auto value = slot ? slot->integerValue() : std::nullopt;
      // A slot that is absent or no integer matches only a cell that recorded none.
      if (!value) return !cell.shelfSlot;
      return cell.shelfSlot && *value == *cell.shelfSlot;
    }
    return true;
  }
  if (copperGolemStatueNames().contains(name)) {
    return cell.statuePose && bedrockStatuePoseFromCompound(found) == cell.statuePose &&
           isDefaultStatueCompound(found);
  }
  if (name == "minecraft:enchanting_table" || name == "minecraft:ender_chest") {
    if (!cell.enchanting) return false;
    const auto actor = BedrockEnchantingActor::fromBedrockCompound(found, state);
    // The kind of actor held in the variant is compared before its values.
    return actor && actor->value.index() == cell.enchanting->value.index() && *actor == *cell.enchanting;
  }
  if (name == "minecraft:end_portal" || name == "minecraft:end_gateway") {
    return cell.portal && cell.portal->matches(found, state);
  }
  if (isBedrockSignalActorBlock(name)) {
    if (!cell.signal) return false;
    const auto actor = BedrockSignalActor::fromBedrockCompound(found, state);
    return actor && actor->value.index() == cell.signal->value.index() && *actor == *cell.signal;
  }
  // The cell has no field for these blocks, so only a compound in its default state matches.
  if (isSculkBlock(name)) return isDefaultSculkSensorCompound(found, state);
  if (name == "minecraft:cauldron") return isDefaultCauldronCompound(found);
  if (cell.pot) return cell.pot->matchesCompound(found);
  if (cell.bedColor) {
    const auto color = bedColorFromCompound(found);
    return color && *color == *cell.bedColor;
  }
  if (cell.skull) return cell.skull->matches(found, state);
  // A note block is judged by its own rule, whose refusal names it.
  if (cell.note) {
    // An entry under any other key, a wrong id or another note all lead to the throw below;
    // returning false would give the general conflict message instead.
    bool same = true;
    for (const JavaNBTCompound::Entry& entry : found) {
      const std::string_view key = entry.name;
      same = same && (key == "x" || key == "y" || key == "z" || key == "id" || key == "note" ||
                      key == "isMovable");
    }
    const JavaNBT* note = found.find("note");
    const JavaNBT* movable = found.find("isMovable");
    same = same && found.stringValue("id") && *found.stringValue("id") == "Music" && note &&
                      note->integerValue() == std::optional<std::int64_t>(*cell.note) && movable &&
                      movable->integerValue() == std::optional<std::int64_t>(1);
    if (!same) throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.noteChanged", {p.x, p.y, p.z});
    return true;
  }
  // For the remaining kinds the compound the edit would write is built again and compared as
  // encoded bytes, so the types of the numbers count too. Only the world's side is normalised.
  if (const std::optional<JavaNBTCompound> planned = editBlockEntityCompound(cell)) {
    return NBTWriter::encodeRoot(normalisedWorldCompound(found, cell, name), true) ==
           NBTWriter::encodeRoot(*planned, true);
  }
  return false;
}

std::int64_t integerCoordinate(const JavaNBTCompound& compound, const char* key) {
  const JavaNBT* tag = compound.find(key);
  const auto value = tag ? tag->integerValue() : std::nullopt;
  // A compound without whole-number coordinates cannot be assigned to a cell, so the record as a
  // whole is refused.
  if (!value) throwWorldFault(WorldFault::blockEntities);
  return *value;
}

// The block of a layer at `index`, air without the layer.
const BlockID& layerBlock(const std::vector<BedrockChunkLayer>& layers, std::size_t layer,
                          std::size_t index, const BlockID& air) {
  // The result is a reference, possibly to `air` itself, so the caller's `air` has to outlive it.
  if (layers.size() <= layer) return air;
  return layers[layer].palette[layers[layer].indices[index]];
}

}  // namespace

// Goes by the block the edit wrote, not the one before it. restoreCell refuses a cell for which
// this is true when the world has no matching compound, so only blocks that really get a block
// entity belong in the list.
bool undoCellExpectsBlockEntity(const BedrockUndoCell& cell) {
  if (cell.note) return true;
  const std::string name = cell.after.name();
  static const BlockTableSet single{
      "minecraft:frame", "minecraft:glow_frame", "minecraft:command_block",
      "minecraft:repeating_command_block", "minecraft:chain_command_block",
      "minecraft:structure_block", "minecraft:undyed_shulker_box", "minecraft:enchanting_table",
      "minecraft:ender_chest", "minecraft:end_portal", "minecraft:end_gateway",
      "minecraft:powered_comparator", "minecraft:unpowered_comparator",
      "minecraft:daylight_detector", "minecraft:daylight_detector_inverted",
      "minecraft:flower_pot", "minecraft:bed", "minecraft:skeleton_skull",
      "minecraft:wither_skeleton_skull", "minecraft:zombie_head", "minecraft:player_head",
      "minecraft:creeper_head", "minecraft:dragon_head", "minecraft:piglin_head",
      "minecraft:standing_banner", "minecraft:wall_banner"};
  return single.contains(name) || copperGolemStatueNames().contains(name) ||
         shulkerBoxBlockNames().contains(name) || copperChestBlocks().contains(name) ||
         isShelfBlock(name) || entityBlockKind(name).has_value() || isBedrockSignBlock(name);
}

// Returns the positions whose block entity is still what the edit left. `record` holds root
// compounds one after another; an empty one gives an empty set, and the caller has to notice which
// cells were not matched.
std::unordered_set<V3i> matchUndoBlockEntities(std::string_view record,
                                               const std::vector<BedrockUndoCell>& cells) {
  // The pointers lead into `cells`, which does not change while they are in use.
  std::unordered_map<V3i, const BedrockUndoCell*> byPosition;
  for (const BedrockUndoCell& cell : cells) {
    if (!byPosition.emplace(cell.p, &cell).second) throwWorldFault(WorldFault::duplicateCell);
  }
  std::unordered_set<V3i> matched;
  NBTReader reader(record, true);
  while (reader.offset < record.size()) {
    const JavaNBTCompound found = reader.readNextRootCompound();
    const V3i p{integerCoordinate(found, "x"), integerCoordinate(found, "y"), integerCoordinate(found, "z")};
    const auto cell = byPosition.find(p);
    // Block entities at positions that were not asked about are none of this check's concern.
    if (cell == byPosition.end()) continue;
    // A second compound at a position already matched is a conflict as well, because the insertion
    // fails.
    if (!blockEntityMatches(found, *cell->second, p) || !matched.insert(p).second) conflict(p);
  }
  return matched;
}

namespace {

// Refuses a record with a cell outside the world's horizontal limits or the dimension's height.
void checkRecordPositions(const BedrockUndoRecord& record) {
  const auto [low, high] = bedrockSubchunkRange(record.dimension);
  constexpr std::int64_t limit = 30'000'000;
  for (const BedrockUndoCell& cell : record.cells) {
    // The shift rounds down for negative heights too: y = -1 lies in section -1 and y = -64 in
    // section -4. Both ends of the range are allowed.
    const std::int64_t section = cell.p.y >> 4;
    if (cell.p.x < -limit || cell.p.x > limit || cell.p.z < -limit || cell.p.z > limit ||
        section < low || section > high) {
      throwWorldFault(WorldFault::cellOutsideWorld);
    }
  }
}

// The cells of a chunk whose block entity matches the record, and the positions whose present
// data an undo would lose.
struct ChunkGuards {
  std::unordered_set<V3i> matched;
  std::unordered_set<V3i> guarded;
};

ChunkGuards chunkGuards(BedrockLevelDB& db, const std::string& prefix,
                        const std::vector<BedrockUndoCell>& cells) {
  std::vector<BedrockUndoCell> entityCells;
  // Without such cells the block entities need not be read for matching at all.
  for (const BedrockUndoCell& cell : cells) {
    if (undoCellExpectsBlockEntity(cell)) entityCells.push_back(cell);
  }
  ChunkGuards guards;
  if (!entityCells.empty()) {
    // A chunk with no stored block entities reads as an empty record, so nothing matches and
    // restoreCell decides about the cells that expected one.
    const std::string entities =
        db.get(prefix + static_cast<char>(BedrockChunkTag::blockEntities)).value_or(std::string());
    guards.matched = matchUndoBlockEntities(entities, entityCells);
  }
  // Runs after the matching because it takes the matched positions.
  guards.guarded = protectedPositions(db, prefix, guards.matched);
  return guards;
}

// The layers of a subchunk, none where it is not stored.
std::vector<BedrockChunkLayer> subchunkLayers(BedrockLevelDB& db, const std::string& prefix,
                                              std::int64_t section) {
  std::string key = prefix;
  key.push_back(static_cast<char>(BedrockChunkTag::subChunk));
  // The section is one signed byte at the end of the key; section -4 becomes 0xFC.
  key.push_back(static_cast<char>(static_cast<std::int8_t>(section)));
  const auto value = db.get(key);
  // No layers is a valid answer: layerBlock then gives air for every cell of the subchunk.
  if (!value) return {};
  // The first byte is the format version, and only 8 and 9 go on to the decoder. An empty value
  // has none and is refused the same way.
  if (value->empty() || ((*value)[0] != 8 && (*value)[0] != 9)) throwWorldFault(WorldFault::oldSubchunk);
  return BedrockChunkLayer::decode(*value, static_cast<int>(section));
}

// The restoring cells, doors apart (their pairs are checked at the end).
struct RestoreCells {
  std::vector<BedrockUndoCell> cells;
  std::vector<BedrockUndoCell> doors;
};

// The restoring cell of one record cell against the world's present block. In a partial undo a
// cell the edit never reached is left (a door there joins the door check unchanged); any other
// cell must hold what the edit wrote, or the undo is refused.
void restoreCell(const BedrockUndoCell& cell, const std::vector<BedrockChunkLayer>& layers,
                 const ChunkGuards& guards, bool partial, RestoreCells& out) {
  // Static because `current` and `currentFluid` may refer to it.
  static const BlockID air("minecraft:air");
  // Four bits each for x, z and y, with x highest. For x = 17, y = -3, z = 33 the parts are 1, 13
  // and 1, and the index is 256 + 16 + 13 = 285.
  const auto index = static_cast<std::size_t>(((cell.p.x & 15) << 8) | ((cell.p.z & 15) << 4) |
                                              (cell.p.y & 15));
  const BlockID& current = layerBlock(layers, 0, index, air);
  const BlockID& currentFluid = layerBlock(layers, 1, index, air);
  const bool door = isDoorCell(cell);
  // A matching block entity proves that the edit was here, even if block and fluid look as they
  // did before it.
  if (partial && current == cell.before && currentFluid == cell.fluidBefore &&
      !guards.matched.contains(cell.p)) {
    // The edit never reached this cell.
    if (!door) return;
    if (guards.guarded.contains(cell.p)) conflict(cell.p);
    BedrockUndoCell unchanged;
    // Before and after are both the present state, so this half takes part in the pair check
    // without changing anything.
    unchanged.p = cell.p;
    unchanged.before = unchanged.after = current;
    unchanged.fluidBefore = unchanged.fluidAfter = currentFluid;
    out.doors.push_back(std::move(unchanged));
    return;
  }
  // If the edit put glass here and the glass has since been broken, the present air differs from
  // the recorded glass and the undo stops.
  if (current != cell.after || currentFluid != cell.fluidAfter) conflict(cell.p);
  if (guards.guarded.contains(cell.p)) conflict(cell.p);
  // Block entities were looked up only for cells that expect one, so a difference here means that
  // the expected one is no longer there.
  if (guards.matched.contains(cell.p) != undoCellExpectsBlockEntity(cell)) conflict(cell.p);

  BedrockUndoCell restore;
  restore.p = cell.p;
  // Seen from the undo, what the edit wrote is the state before and the recorded earlier block is
  // the state after.
  restore.before = cell.after;
  restore.fluidBefore = cell.fluidAfter;
  restore.after = cell.before;
  restore.fluidAfter = cell.fluidBefore;
  // The piston and chest details belong to the block the edit wrote, which is now the "before"
  // side.
  restore.pistonExtended = cell.pistonExtended;
  restore.chestHalf = cell.chestHalf;
  // Set even when the record has no sign data; a default sign is then what the world is expected
  // to hold.
  if (isSignName(plainName(cell.after))) restore.expectedSign = cell.sign.value_or(BedrockSign{});
  (door ? out.doors : out.cells).push_back(std::move(restore));
}

void restoreChunk(BedrockLevelDB& db, const std::string& prefix,
                  const std::vector<BedrockUndoCell>& cells, bool partial, RestoreCells& out) {
  // Without its version key the chunk does not exist in the world, and its cells cannot pass for
  // air.
  if (!db.get(prefix + static_cast<char>(BedrockChunkTag::version))) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.undoChunk");
  }
  const ChunkGuards guards = chunkGuards(db, prefix, cells);
  // Grouped so that a subchunk is read and decoded once for all its cells: y = 5 and y = 12 share
  // section 0, y = 16 is in section 1.
  std::map<std::int64_t, std::vector<const BedrockUndoCell*>> bySection;
  for (const BedrockUndoCell& cell : cells) bySection[cell.p.y >> 4].push_back(&cell);
  for (const auto& [section, sectionCells] : bySection) {
    const std::vector<BedrockChunkLayer> layers = subchunkLayers(db, prefix, section);
    for (const BedrockUndoCell* cell : sectionCells) restoreCell(*cell, layers, guards, partial, out);
  }
}

}  // namespace

// Either returns the restoring cells of the whole record or throws; there is no partial list.
// `partial` allows for an edit that was stopped on the way, whose untouched cells are passed over.
std::vector<BedrockUndoCell> undoRestoreCells(const BedrockUndoRecord& record, BedrockLevelDB& db,
                                              bool partial) {
  // Must come before the chunks are read: a section within the dimension's range is what the
  // one-byte cast in the subchunk key relies on.
  checkRecordPositions(record);
  checkPlacedLodestones(db, record.cells, record.dimension);

  std::vector<BedrockUndoCell> kept;
  for (const BedrockUndoCell& cell : record.cells) {
    // Cells the edit left as they were need no restoring, but unchanged doors stay in so that the
    // pair check sees both halves.
    if (cell.changes() || isDoorCell(cell)) kept.push_back(cell);
  }

  RestoreCells restored;
  for (const auto& [chunk, cells] : cellsByChunk(kept)) {
    // Asked once per chunk; a stop here only drops the lists built so far.
    checkCancellation();
    // An error that does not report malformed data, such as a conflict at a cell, passes through
    // unchanged.
    try {
      restoreChunk(db, bedrockChunkKey(chunk.first, chunk.second, record.dimension), cells, partial,
                   restored);
    } catch (const MinecraftNBTError& error) {
      // A column damaged since the edit: the refusal names it and what is left to do.
      if (!error.isMalformed()) throw;
      // The numbers are chunk coordinates, not block positions.
      throw MinecraftNBTError::unsupportedLocalized(
          "worldError.bedrock.undoDamaged",
          {static_cast<std::int64_t>(chunk.first), static_cast<std::int64_t>(chunk.second)});
    }
  }
  // The state tables are needed for doors alone, so an undo without doors works even when they are
  // not available.
  if (!restored.doors.empty()) {
    const BedrockStateMap* map = BedrockStateMap::shared();
    if (map == nullptr) throwWorldFault(WorldFault::stateTables);
    for (BedrockUndoCell& door : checkDoorCells(restored.doors, *map)) {
      restored.cells.push_back(std::move(door));
    }
  }
  // The move is written out because returning a member of a local struct would otherwise copy the
  // vector.
  return std::move(restored.cells);
}

}  // namespace Tessaria
