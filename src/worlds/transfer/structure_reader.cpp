// Java structure files and Bedrock ".mcstructure" files into Java-state block grids.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "bedrock/bedrock_family_rules.hpp"
#include "blockentities/banners.hpp"
#include "blockentities/preview_states.hpp"
#include "blockentities/signs.hpp"
#include "java/frames_and_banners.hpp"
#include "nbt/nbt_reader.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/transfer/model_transfer.hpp"
#include "worlds/transfer/transfer_support.hpp"

namespace Tessaria::MinecraftModelTransfer {

namespace {

// A missing key refuses the whole file with structureFormat, as a wrong tag type does in the two
// helpers below. Optional keys are therefore looked up with find instead.
const JavaNBT& require(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  if (value == nullptr) throwWorldFault(WorldFault::structureFormat);
  return *value;
}

const JavaNBTCompound& requireCompound(const JavaNBT& value) {
  const JavaNBTCompound* compound = value.compoundValue();
  if (compound == nullptr) throwWorldFault(WorldFault::structureFormat);
  return *compound;
}

// The span does not own its elements, so the tag it was taken from must outlive it.
std::span<const JavaNBT> requireList(const JavaNBT& value) {
  const auto list = value.listValue();
  if (!list) throwWorldFault(WorldFault::structureFormat);
  return *list;
}

// A list of exactly three int tags.
std::optional<V3i> intTriple(const JavaNBT* value) {
  if (value == nullptr) return std::nullopt;
  const auto list = value->listValue();
  if (!list || list->size() != 3) return std::nullopt;
  std::int64_t parts[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const auto part = (*list)[i].intValue();
    if (!part) return std::nullopt;
    parts[i] = *part;
  }
  return V3i{parts[0], parts[1], parts[2]};
}

// The upper bounds are exclusive: with a size of 2 the coordinates 0 and 1 are inside.
bool inside(const V3i& cell, const V3i& size) {
  return cell.x >= 0 && cell.y >= 0 && cell.z >= 0 && cell.x < size.x && cell.y < size.y &&
         cell.z < size.z;
}

// The file's "size" and its cell count, refused when a component is not positive or the
// structure holds more than structureCellLimit cells (checked by division, so nothing overflows).
std::pair<V3i, std::int64_t> readSize(const JavaNBTCompound& root) {
  // A missing or malformed "size" gives no triple and is refused like a size that is not positive.
  const std::optional<V3i> size = intTriple(root.find("size"));
  if (!size || size->x <= 0 || size->y <= 0 || size->z <= 0) throwWorldFault(WorldFault::structureSize);
  // The sides are at least 1 by now, so the divisions are defined. For 4096 x 4096 x 2, 4096 is
  // not above 16,777,216 / 4096 = 4096 and passes, but the area of 16,777,216 is above 16,777,216
  // / 2 = 8,388,608 and the size is refused; with a depth of 1 it would pass.
  if (size->x > structureCellLimit / size->y) throwWorldFault(WorldFault::structureSize);
  const std::int64_t area = size->x * size->y;
  if (area > structureCellLimit / size->z) throwWorldFault(WorldFault::structureSize);
  return {*size, area * size->z};
}

// A new key starts at zero, so its first occurrence counts as 1.
void count(ChangeTally& changes, std::string key) { ++changes[std::move(key)]; }

// The compound with its position written in, encoded as one big-endian root.
MinecraftBlockEntityData placedEntity(JavaNBTCompound compound, const V3i& cell,
                                      std::int64_t dataVersion) {
  // The casts lose nothing: the callers pass cells inside a size whose sides were read from int
  // tags. The compound is taken by value, so the tag in the file's tree keeps its content.
  compound.set("x", JavaNBT::ofInt(static_cast<std::int32_t>(cell.x)));
  compound.set("y", JavaNBT::ofInt(static_cast<std::int32_t>(cell.y)));
  compound.set("z", JavaNBT::ofInt(static_cast<std::int32_t>(cell.z)));
  return {dataVersion, NBTWriter::encodeRoot(compound, false), 0};
}

// Turns one palette element into state text, for example the name "minecraft:oak_log" with the
// property axis = "y" into "minecraft:oak_log[axis=y]". Each piece must pass the token test before
// it is joined into the text. Missing "Properties" mean a bare name, while one bad property
// refuses the file.
std::string paletteState(const JavaNBT& element) {
  const JavaNBTCompound& entry = requireCompound(element);
  const auto name = entry.stringValue("Name");
  if (!name || !isBlockStateToken(*name)) throwWorldFault(WorldFault::structurePalette);
  BlockStateProperties properties;
  if (const JavaNBT* value = entry.find("Properties")) {
    if (const JavaNBTCompound* map = value->compoundValue()) {
      for (const auto& property : *map) {
        const auto text = property.value.stringValue();
        if (!text || !isBlockStateToken(property.name) || !isBlockStateToken(*text)) throwWorldFault(WorldFault::structurePalette);
        properties.emplace(std::string(property.name), std::string(*text));
      }
    }
  }
  return withDefaultNamespace(formatBlockState(*name, properties));
}

// Resolves the palette first, then walks the blocks, which refer to it by index. Each listed cell
// ends up either in the grid or in the air set; cells that are not listed stay in neither. Without
// a registry the blocks are still read, but their data is not kept.
void readJavaBlocks(const JavaNBTCompound& root, Source& source, std::int64_t volume,
                    const MinecraftJavaStateRegistry* registry) {
  std::span<const JavaNBT> paletteList;
  const JavaNBT* palettes = root.find("palettes");
  // A single "palette" takes precedence; otherwise the first of several "palettes" is used. A file
  // with neither is refused.
  if (const JavaNBT* palette = root.find("palette"); palette != nullptr && palette->listValue()) {
    paletteList = *palette->listValue();
  } else if (palettes != nullptr && palettes->listValue() && !palettes->listValue()->empty() &&
             palettes->listValue()->front().listValue()) {
    paletteList = *palettes->listValue()->front().listValue();
  } else {
    throwWorldFault(WorldFault::structurePalette);
  }
  const std::span<const JavaNBT> blocks = requireList(require(root, "blocks"));
  // More entries than cells would have to repeat a cell, so the list is refused before memory is
  // reserved for it.
  if (static_cast<std::int64_t>(blocks.size()) > volume) throwWorldFault(WorldFault::structureBlocks);
  // Tallies the palettes left aside: a file with three gives "palettes → 1" a count of 2.
  if (palettes != nullptr && palettes->listValue() && palettes->listValue()->size() > 1) {
    source.changes["palettes \u2192 1"] =
        static_cast<std::int64_t>(palettes->listValue()->size()) - 1;
  }

  std::vector<BlockID> palette;
  palette.reserve(paletteList.size());
  for (const JavaNBT& element : paletteList)
    palette.push_back(BlockID::fromRaw(paletteState(element)));

  // Needed besides the grid to notice repeated cells, since air cells never enter the grid.
  CellSet seen;
  seen.reserve(blocks.size());
  // Read from the root when the first block entity is kept, so a file that yields none needs no
  // "DataVersion".
  std::optional<std::int64_t> dataVersion;
  for (const JavaNBT& element : blocks) {
    const JavaNBTCompound& block = requireCompound(element);
    const JavaNBT* stateTag = block.find("state");
    const std::optional<std::int64_t> index = stateTag ? stateTag->integerValue() : std::nullopt;
    // The index is checked against the palette before it is used, and a missing one is refused in
    // the same way.
    if (!index || *index < 0 || *index >= static_cast<std::int64_t>(palette.size())) throwWorldFault(WorldFault::structureBlocks);
    const std::optional<V3i> cell = intTriple(block.find("pos"));
    // The insertion comes last, so only cells within the size are recorded; it reports false for a
    // cell listed twice, which refuses the file.
    if (!cell || !inside(*cell, source.size) || !seen.insert(*cell)) throwWorldFault(WorldFault::structureBlocks);
    const BlockID& state = palette[static_cast<std::size_t>(*index)];
    // Air goes to its own set, and any data the entry carries is passed over without a tally.
    if (isGridAir(state)) {
      source.air.insert(*cell);
      continue;
    }
    source.grid.setBlock(*cell, state);
    const JavaNBT* nbt = block.find("nbt");
    const JavaNBTCompound* compound = nbt ? nbt->compoundValue() : nullptr;
    if (compound == nullptr) continue;
    const std::string name = canonicalBlockName(state.raw());
    // Data is kept only when the registry vouches for it: the block must carry a block entity
    // of exactly the id the data names.
    const auto id = compound->stringValue("id");
    // With no registry there is no entry, so each block that carries data is tallied as look-only.
    // The block itself is already in the grid and stays there.
    const auto* entry = registry ? registryEntry(*registry, name) : nullptr;
    if (!id || entry == nullptr || !entry->blockEntity ||
        *entry->blockEntity != withDefaultNamespace(*id)) {
      count(source.changes, appearanceChange(name));
      continue;
    }
    if (!dataVersion) {
      const JavaNBT* version = root.find("DataVersion");
      dataVersion = version ? version->integerValue() : std::nullopt;
      if (!dataVersion || *dataVersion <= 0) throwWorldFault(WorldFault::structureFormat);
    }
    source.grid.blockEntities.insertOrAssign(*cell, placedEntity(*compound, *cell, *dataVersion));
  }
}

// Runs after readJavaBlocks, because a frame may only take a cell that no block occupies. A frame
// that can be shown becomes a block of the grid; every other entity is tallied as dropped.
void readJavaEntities(const JavaNBTCompound& root, Source& source,
                      const TessariaFrameItemCatalog* frameCatalog,
                      const MinecraftJavaStateRegistry* registry) {
  const JavaNBT* entities = root.find("entities");
  // A structure without an entity list is valid and adds nothing.
  if (entities == nullptr || !entities->listValue()) return;
  for (const JavaNBT& element : *entities->listValue()) {
    const JavaNBTCompound& entity = requireCompound(element);
    if (entity.empty()) throwWorldFault(WorldFault::structureEntities);
    const JavaNBTCompound& nbt = requireCompound(require(entity, "nbt"));
    const auto id = nbt.stringValue("id");
    if (nbt.empty() || !id) throwWorldFault(WorldFault::structureEntities);
    const std::optional<V3i> cell = intTriple(entity.find("blockPos"));
    if (!cell) throwWorldFault(WorldFault::structureEntities);
    const std::string namespaced = withDefaultNamespace(*id);
    // A frame outside the size, in an occupied cell or without a catalog falls through to the
    // dropped tally below, as does one for which no preview state is found.
    if (isItemFrameState(namespaced) && inside(*cell, source.size) &&
        !source.grid.blocks.contains(*cell) && frameCatalog != nullptr) {
      if (auto state = itemFramePreviewStateFromNBT(namespaced, nbt, *frameCatalog, registry)) {
        source.grid.setBlock(*cell, BlockID::fromRaw(*state));
        // The blocks may have marked this cell as air; it now holds the frame and must not be in
        // both sets.
        source.air.erase(*cell);
        // An empty frame loses nothing worth a tally entry; one with an item is counted because
        // only its look is kept.
        if (nbt.contains("Item")) count(source.changes, appearanceChange(*id));
        continue;
      }
    }
    count(source.changes, std::string(*id) + std::string(droppedSuffix));
  }
}

// The layer's indices, one per cell: a list of ints or an int array.
std::vector<std::int32_t> readLayer(const JavaNBT& value, std::int64_t volume) {
  // Both encodings must hold exactly one index per cell, because addBedrockCells reads the layers
  // by cell number without checking their length again. The range of the values is checked there,
  // not here.
  std::vector<std::int32_t> indices;
  if (const auto array = value.intArrayValue()) {
    if (static_cast<std::int64_t>(array->size()) != volume) throwWorldFault(WorldFault::structureBlocks);
    indices.assign(array->begin(), array->end());
    return indices;
  }
  const auto list = value.listValue();
  if (!list || static_cast<std::int64_t>(list->size()) != volume ||
      value.listElementTag() != static_cast<std::uint8_t>(NBTTag::int_)) {
    throwWorldFault(WorldFault::structureBlocks);
  }
  indices.reserve(list->size());
  for (const JavaNBT& element : *list) {
    const auto index = element.intValue();
    if (!index) throwWorldFault(WorldFault::structureBlocks);
    indices.push_back(*index);
  }
  return indices;
}

// Builds Java block data for signs and for banners with patterns, and gives none for other blocks.
// The data version is the registry's, since the data is newly written in Java form and not taken
// over from a Java file.
std::optional<MinecraftBlockEntityData> bedrockCellEntity(
    const BlockID& primary, const BlockID& state, const JavaNBTCompound& data, const V3i& cell,
    const BedrockStateMap& map, const MinecraftJavaStateRegistry& registry) {
  const auto* entry = registryEntry(registry, canonicalBlockName(state.raw()));
  if (entry != nullptr && entry->blockEntity) {
    // The sign conversion is tried for any block with a block entity; when it gives nothing, only
    // a banner goes on.
    if (auto sign = javaSignCompoundFromBedrock(data, *entry->blockEntity)) {
      return placedEntity(std::move(*sign), cell, registry.dataVersion);
    }
    if (*entry->blockEntity != "minecraft:banner") return std::nullopt;
  }
  if (entry == nullptr || !isBedrockBannerBlock(canonicalBlockName(primary.raw()))) {
    return std::nullopt;
  }
  // The patterns are reached in three steps: the map gives the banner's Java state, the block data
  // is worked into a preview state, and that state is parsed back into layers. A step that gives
  // nothing leaves the block without data.
  const std::optional<std::string> javaBanner = previewStateFromBedrock(map, primary.raw(), false);
  if (!javaBanner) return std::nullopt;
  const std::optional<std::string> appBanner = previewBannerBlock(primary.raw(), *javaBanner, data);
  if (!appBanner) return std::nullopt;
  std::optional<BedrockBanner> banner;
  // A preview state that cannot be parsed costs this banner its patterns and does not fail the
  // whole structure.
  try {
    banner = BedrockBanner::fromJava(*appBanner, std::nullopt);
  } catch (const Error&) {
    return std::nullopt;
  }
  // A banner without layers has no patterns to store and gets no block entity.
  if (!banner || banner->layers.empty()) return std::nullopt;
  std::vector<JavaNBT> patterns;
  // The order of the layers is kept, since later patterns are painted over earlier ones. A layer
  // with pattern "cross" and color "red" becomes the pair "minecraft:cross" and "red".
  for (const BedrockBanner::Layer& layer : banner->layers) {
    JavaNBTCompound pattern;
    pattern.set("pattern", JavaNBT::ofString("minecraft:" + layer.pattern));
    pattern.set("color", JavaNBT::ofString(layer.color));
    patterns.push_back(JavaNBT::ofCompound(std::move(pattern)));
  }
  JavaNBTCompound compound;
  compound.set("id", JavaNBT::ofString("minecraft:banner"));
  compound.set("patterns", JavaNBT::ofList(NBTTag::compound, std::move(patterns)));
  return placedEntity(std::move(compound), cell, registry.dataVersion);
}

bool isDoorCell(std::string_view state) {
  // The view may point into this buffer, so the suffix is tested before the function returns.
  // Trapdoors do not match, as their names lack the underscore right before "door".
  std::string storage;
  return canonicalBlockNameView(state, storage).ends_with("_door");
}

// The two halves of a Bedrock door each hold only part of its properties, while Java repeats them
// in both, so each half is rebuilt from itself and its partner. A half without a partner, or a
// pair that does not merge, stays as it is.
void mergeBedrockDoors(BlockGrid& grid) {
  std::vector<std::pair<V3i, BlockID>> merged;
  for (const auto [cell, state] : grid.blocks) {
    if (!isDoorCell(state.raw())) continue;
    const bool upper = blockStateValue("half", state.raw()) == std::string_view("upper");
    // An upper half at y = 5 looks for its partner at y = 4, a lower half at y = 4 looks at y = 5.
    const V3i partnerCell{cell.x, upper ? cell.y - 1 : cell.y + 1, cell.z};
    const BlockID* partner = grid.blocks.find(partnerCell);
    if (partner == nullptr) continue;
    if (auto door = mergeDoorHalves(state.raw(), partner->raw())) {
      merged.emplace_back(cell, BlockID::fromRaw(*door));
    }
  }
  // Written only after the loop, so that the grid does not change while it is iterated and the
  // second half is merged from its partner's original state.
  for (const auto& [cell, state] : merged) grid.setBlock(cell, state);
}

// The parts of a Bedrock structure the reader takes: both layers of indices, the palette and the
// block data by cell index (none without any).
struct BedrockStructureParts {
  // Points into the root compound, as positionData does, so the root must outlive the parts.
  const JavaNBTCompound* structure = nullptr;
  // One palette index per cell, with -1 where the layer has no block; the secondary layer is laid
  // out the same way.
  std::vector<std::int32_t> primaries;
  std::vector<std::int32_t> secondaries;
  std::vector<BlockID> palette;
  const JavaNBTCompound* positionData = nullptr;
};

// Takes the file apart and checks its layout without translating anything. The version must be 1
// or 2, there must be exactly two layers, and the palette is the one named "default".
BedrockStructureParts bedrockStructureParts(const JavaNBTCompound& root, std::int64_t volume) {
  const JavaNBT* version = root.find("format_version");
  const auto formatVersion = version ? version->integerValue() : std::nullopt;
  if (!formatVersion || (*formatVersion != 1 && *formatVersion != 2)) throwWorldFault(WorldFault::structureFormat);
  BedrockStructureParts parts;
  parts.structure = &requireCompound(require(root, "structure"));
  const std::span<const JavaNBT> layers = requireList(require(*parts.structure, "block_indices"));
  if (layers.size() != 2) throwWorldFault(WorldFault::structureFormat);
  const JavaNBTCompound& defaults =
      requireCompound(require(requireCompound(require(*parts.structure, "palette")), "default"));
  const std::span<const JavaNBT> paletteList = requireList(require(defaults, "block_palette"));
  parts.primaries = readLayer(layers[0], volume);
  parts.secondaries = readLayer(layers[1], volume);
  parts.palette.reserve(paletteList.size());
  for (const JavaNBT& element : paletteList) {
    parts.palette.push_back(BedrockChunkLayer::blockIDFromPaletteEntry(requireCompound(element)));
  }
  // This key is optional: when it is missing or is no compound, the pointer is null and no cell
  // has data.
  const JavaNBT* positionValue = defaults.find("block_position_data");
  parts.positionData = positionValue ? positionValue->compoundValue() : nullptr;
  return parts;
}

// The "block_entity_data" of the cell at index i, where there is one.
const JavaNBTCompound* cellEntityData(const JavaNBTCompound* positionData, std::int64_t i) {
  if (positionData == nullptr) return nullptr;
  // The keys are cell numbers in decimal text, so cell 12 is looked up as "12". A gap at any level
  // means that the cell has no data.
  const JavaNBT* entry = positionData->find(std::to_string(i));
  const JavaNBTCompound* compound = entry ? entry->compoundValue() : nullptr;
  const JavaNBT* data = compound ? compound->find("block_entity_data") : nullptr;
  return data ? data->compoundValue() : nullptr;
}

// Translates the structure's cells into the source's grid, air cells and changes; cells without
// block data share one translation per pair of palette indices.
void addBedrockCells(const BedrockStructureParts& parts, Source& source, std::int64_t volume,
                     const MinecraftJavaStateRegistry& registry, const BedrockStateMap& map) {
  const BlockID air = BlockID::fromRaw("minecraft:air");
  const auto paletteCount = static_cast<std::int64_t>(parts.palette.size());
  std::unordered_map<std::uint64_t, JavaCell> cache;
  // Cells are numbered with z running fastest, then y, then x. In a size of 2 x 3 x 4 a slice has
  // 12 cells, so number 17 lies at x = 17 / 12 = 1, y = (17 / 4) % 3 = 1 and z = 17 % 4 = 1.
  const std::int64_t sliceSize = source.size.y * source.size.z;
  for (std::int64_t i = 0; i < volume; ++i) {
    const std::int32_t p = parts.primaries[static_cast<std::size_t>(i)];
    const std::int32_t s = parts.secondaries[static_cast<std::size_t>(i)];
    // Tested before any palette access; -1 is the one value outside the palette that is allowed.
    if (p < -1 || p >= paletteCount || s < -1 || s >= paletteCount) throwWorldFault(WorldFault::structureBlocks);
    // A cell unset in both layers enters neither the grid nor the air set, which keeps it apart
    // from a cell the structure holds as air.
    if (p == -1 && s == -1) continue;
    const V3i cell{i / sliceSize, (i / source.size.z) % source.size.y, i % source.size.z};
    const BlockID& primary = p == -1 ? air : parts.palette[static_cast<std::size_t>(p)];
    const BlockID& secondary = s == -1 ? air : parts.palette[static_cast<std::size_t>(s)];
    if (primary == air && secondary == air) {
      // Only air named by the primary layer marks the cell; with the primary unset, air in the
      // second layer does not.
      if (p != -1) source.air.insert(cell);
      continue;
    }
    const JavaNBTCompound* entityData = cellEntityData(parts.positionData, i);
    JavaCell translated;
    // Block data can change the translation, so a cell that has some bypasses the cache.
    if (entityData == nullptr) {
      // The primary index fills the upper 32 bits and the secondary the lower. The step through an
      // unsigned 32-bit type stops -1 from spreading over the upper half: 3 and -1 give
      // 0x00000003FFFFFFFF.
      const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p)) << 32) |
                                static_cast<std::uint32_t>(s);
      auto found = cache.find(key);
      if (found == cache.end()) {
        found = cache.emplace(key, javaBlockFromBedrock(primary, secondary, nullptr, map, registry)).first;
      }
      // Copied, because the change key is moved out at the end of the loop while the cached entry
      // still serves later cells.
      translated = found->second;
    } else {
      translated = javaBlockFromBedrock(primary, secondary, entityData, map, registry);
    }
    // A translation may come out as air although the Bedrock block was not; such a cell counts as
    // air and its data is not looked at.
    if (isGridAir(translated.state)) {
      source.air.insert(cell);
    } else {
      source.grid.setBlock(cell, translated.state);
      if (entityData != nullptr) {
        if (auto entity = bedrockCellEntity(primary, translated.state, *entityData, cell, map, registry)) {
          source.grid.blockEntities.insertOrAssign(cell, std::move(*entity));
        }
      }
    }
    // Counted once per cell, also for cached translations and for cells that turned into air.
    if (translated.change) count(source.changes, std::move(*translated.change));
  }
}

// The structure's entities, which the transfer drops, counted by identifier.
void countDroppedEntities(const JavaNBTCompound& structure, Source& source) {
  const JavaNBT* entities = structure.find("entities");
  if (!entities || !entities->listValue()) return;
  for (const JavaNBT& element : *entities->listValue()) {
    const JavaNBTCompound* entity = element.compoundValue();
    // Entities are only counted here, so one without an identifier does not refuse the file; it is
    // tallied as "entity → ∅".
    const auto identifier =
        entity != nullptr && !entity->empty() ? entity->stringValue("identifier") : nullptr;
    count(source.changes, (identifier ? std::string(*identifier) : std::string("entity")) +
                              std::string(droppedSuffix));
  }
}

void readBedrockStructure(const JavaNBTCompound& root, Source& source, std::int64_t volume,
                          const MinecraftJavaStateRegistry* registry, const BedrockStateMap* map) {
  // Unlike a Java file, a Bedrock one cannot be read without both tables, as every block has to be
  // translated.
  if (registry == nullptr || map == nullptr) throwWorldFault(WorldFault::structureTables);
  const BedrockStructureParts parts = bedrockStructureParts(root, volume);
  addBedrockCells(parts, source, volume, *registry, *map);
  countDroppedEntities(*parts.structure, source);
  // Doors come last, since a half can only be completed once its partner has been translated into
  // the grid.
  mergeBedrockDoors(source.grid);
}

}  // namespace

Source readStructure(std::string_view data, StructureEdition edition,
                     const MinecraftJavaStateRegistry* registry, const BedrockStateMap* map,
                     const TessariaFrameItemCatalog* frameCatalog) {
  // The limit applies to the file as given and again to the inflated data, so a small file cannot
  // expand past it.
  if (data.size() > structureByteLimit) throwWorldFault(WorldFault::tooLarge);
  // Declared outside the branch because data is pointed at it and the reader goes on using that
  // view.
  std::string inflated;
  const bool littleEndian = edition == StructureEdition::bedrock;
  // Only Java files are tested for the two gzip marker bytes; without them the data is read as
  // plain NBT. The length test keeps the two accesses in range.
  if (!littleEndian && data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
      static_cast<unsigned char>(data[1]) == 0x8b) {
    try {
      inflated = inflateData(data, 31, structureByteLimit);
    } catch (const Error&) {
      throwWorldFault(WorldFault::unreadableData);
    }
    data = inflated;
  }
  NBTReader reader(data, littleEndian);
  const JavaNBTCompound root = reader.readRootCompound();
  Source source;
  // The size is settled before any block is read, because both readers rely on the volume to bound
  // their lists.
  const auto [size, volume] = readSize(root);
  source.size = size;
  if (littleEndian) {
    readBedrockStructure(root, source, volume, registry, map);
  } else {
    // Blocks go before entities: the frames look for free cells in the finished grid and remove
    // theirs from the air set.
    readJavaBlocks(root, source, volume, registry);
    readJavaEntities(root, source, frameCatalog, registry);
  }
  return source;
}

// A table that is not available is passed on as null. A Java file can still be read then, without
// block data or without frames, while a Bedrock file is refused if the registry or the state map
// is missing.
Source readStructure(std::string_view data, StructureEdition edition) {
  const auto& registry = MinecraftJavaStateRegistry::load26_3();
  const auto& catalog = BlockTable<TessariaFrameItemCatalog>::shared();
  return readStructure(data, edition, registry ? &*registry : nullptr, BedrockStateMap::shared(),
                       catalog ? &*catalog : nullptr);
}

}  // namespace Tessaria::MinecraftModelTransfer
