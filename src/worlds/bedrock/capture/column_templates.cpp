/*
 * Decodes the structure templates of one column's tiles into block layers and block entities by
 * subchunk. For each tile the record is fetched, parsed and checked against the tile's corners and
 * the chunk, and then its cells are re-ordered: a template counts y before z, a subchunk layer z
 * before y. Results of successive tiles gather in one object, which reaches the caller only if no
 * tile fails. The hash takes a record's raw bytes after that record was accepted, so the digest
 * depends on the order of the tiles.
 */
#include "worlds/bedrock/capture/column_templates.hpp"

#include <charconv>

#include "nbt/nbt_reader.hpp"
#include "platform/cancellation.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Division in C++ rounds toward zero, which would put y -1 into section 0. The correction applies
// when there is a remainder and the signs differ: -1 / 16 gives 0 - 1 = -1, while -64 / 16 stays
// -4.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// A missing key and a tag of another type are the same fault here. The reference points into the
// parent, which must outlive it.
const JavaNBTCompound& compoundAt(const JavaNBTCompound& parent, std::string_view key) {
  const JavaNBT* value = parent.find(key);
  const JavaNBTCompound* compound = value ? value->compoundValue() : nullptr;
  if (compound == nullptr) throwWorldFault(WorldFault::captureTemplate);
  return *compound;
}

// The integer elements of a list tag (others skipped) must equal `expected`.
void expectIntegers(const JavaNBTCompound& root, std::string_view key,
                    const std::vector<std::int64_t>& expected) {
  const JavaNBT* value = root.find(key);
  const auto list = value ? value->listValue() : NBTView<std::span<const JavaNBT>>();
  if (!list) throwWorldFault(WorldFault::captureTemplate);
  std::vector<std::int64_t> found;
  for (const JavaNBT& element : *list) {
    if (const auto integer = element.integerValue()) found.push_back(*integer);
  }
  // Comparing the vectors checks count and order as well as values.
  if (found != expected) throwWorldFault(WorldFault::captureTemplate);
}

// The whole key must be a number: "12a", "+5", an empty key and one too large for 64 bits give
// nothing. "-5" does parse, so the caller has to check the range.
std::optional<std::int64_t> decimalKey(std::string_view key) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (error != std::errc() || end != key.data() + key.size() || key.empty()) return std::nullopt;
  return value;
}

using ListView = NBTView<std::span<const JavaNBT>>;

// The parts of a tile's template the column reads, checked against the tile: its version, size
// and origin, a palette and one or two layers of indices.
struct TemplateParts {
  // Points into the parsed root compound and is valid no longer than that compound.
  const JavaNBTCompound* defaults = nullptr;
  ListView palette;
  ListView layers;
};

TemplateParts templateParts(const JavaNBTCompound& root, const BedrockCaptureTile& tile,
                            std::int64_t h, std::int32_t chunkX, std::int32_t chunkZ) {
  const JavaNBT* version = root.find("format_version");
  const auto versionValue = version ? version->integerValue() : std::nullopt;
  // An empty optional differs from both numbers, so a missing version is refused too.
  if (versionValue != 1 && versionValue != 2) throwWorldFault(WorldFault::captureTemplate);
  expectIntegers(root, "size", {16, h, 16});
  // The origin ties the template to this very column and tile height; one saved elsewhere under
  // the same name is refused. The chunk numbers are widened first so that the product cannot
  // overflow 32 bits.
  expectIntegers(root, "structure_world_origin",
                 {16 * std::int64_t{chunkX}, tile.from.y, 16 * std::int64_t{chunkZ}});
  const JavaNBTCompound& structure = compoundAt(root, "structure");
  TemplateParts parts;
  parts.defaults = &compoundAt(compoundAt(structure, "palette"), "default");
  const JavaNBT* paletteTag = parts.defaults->find("block_palette");
  parts.palette = paletteTag ? paletteTag->listValue() : ListView();
  if (!parts.palette || parts.palette->empty()) throwWorldFault(WorldFault::captureTemplate);
  const JavaNBT* indicesTag = structure.find("block_indices");
  parts.layers = indicesTag ? indicesTag->listValue() : ListView();
  if (!parts.layers || parts.layers->empty() || parts.layers->size() > 2) throwWorldFault(WorldFault::captureTemplate);
  return parts;
}

// The template's palette with air after its own entries, which index -1 of the second layer
// stands for.
std::vector<BlockID> templatePalette(std::span<const JavaNBT> entries) {
  std::vector<BlockID> palette;
  palette.reserve(entries.size() + 1);
  for (const JavaNBT& entry : entries) {
    const JavaNBTCompound* compound = entry.compoundValue();
    // An entry that is no compound is still given a place, decoded from an empty compound;
    // skipping it would shift the indices after it.
    palette.push_back(BedrockChunkLayer::blockIDFromPaletteEntry(compound ? *compound
                                                                          : JavaNBTCompound()));
  }
  palette.emplace_back("minecraft:air");
  return palette;
}

// The template's layers as subchunk layers; an index outside the palette is refused.
void addTemplateSections(BedrockColumnTemplates& result, std::span<const JavaNBT> layers,
                         const std::vector<BlockID>& palette, std::int64_t h, std::int64_t fromY) {
  // The count without the added air entry, which is also that entry's index.
  const auto n = static_cast<std::int64_t>(palette.size()) - 1;
  // A tile from y -64 with h 192 starts at section -4 and fills twelve sections, up to 7.
  const std::int64_t baseSection = floorDiv(fromY, 16);
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const auto values = layers[l].intArrayValue();
    if (!values || static_cast<std::int64_t>(values->size()) != h * 256) throwWorldFault(WorldFault::captureTemplate);
    const std::int64_t minimum = l == 0 ? 0 : -1;
    for (std::int64_t s = 0; s < h / 16; ++s) {
      checkCancellation();
      BedrockChunkLayer layer;
      // The section keeps the full palette, so template indices carry over without renumbering.
      layer.palette = palette;
      layer.indices.assign(BedrockChunkLayer::cellCount, 0);
      for (std::size_t i = 0; i < BedrockChunkLayer::cellCount; ++i) {
        const auto dx = static_cast<std::int64_t>(i / 256);
        const auto dz = static_cast<std::int64_t>((i / 16) % 16);
        const auto dy = static_cast<std::int64_t>(i % 16);
        // Cell 291 of a layer is x 1, z 2, y 3. With h 192 and s 1 its value lies at (1 × 192 + 16
        // + 3) × 16 + 2 = 3378.
        const std::int32_t v = (*values)[static_cast<std::size_t>((dx * h + 16 * s + dy) * 16 + dz)];
        if (v < minimum || v >= n) throwWorldFault(WorldFault::captureTemplate);
        layer.indices[i] = static_cast<std::uint16_t>(v == -1 ? n : v);
      }
      // Layers are appended in template order, so the block layer comes before the second one, as
      // captureColumn expects.
      result.sections[static_cast<std::int32_t>(s + baseSection)].push_back(std::move(layer));
    }
  }
}

// The template's block entities by subchunk and cell; entries of other shapes are skipped.
void addTemplateBlockEntities(BedrockColumnTemplates& result, const JavaNBTCompound& defaults,
                              std::int64_t h, std::int64_t fromY) {
  const JavaNBT* data = defaults.find("block_position_data");
  const JavaNBTCompound* entries = data ? data->compoundValue() : nullptr;
  if (entries == nullptr) return;
  for (const JavaNBTCompound::Entry& entry : *entries) {
    const auto k = decimalKey(entry.name);
    // A key outside the template is skipped, unlike a bad block index, which fails the column.
    if (!k || *k < 0 || *k >= h * 256) continue;
    const JavaNBTCompound* holder = entry.value.compoundValue();
    if (holder == nullptr) continue;
    const JavaNBT* entity = holder->find("block_entity_data");
    const JavaNBTCompound* compound = entity ? entity->compoundValue() : nullptr;
    if (compound == nullptr) continue;
    // The reverse of the block order: with h 192, key 3378 gives x 1, y 19, z 2. From y -64 that
    // is y -45, section -3, local y 3, and so cell 291.
    const std::int64_t dx = *k / (h * 16);
    const std::int64_t dy = (*k / 16) % h;
    const std::int64_t dz = *k % 16;
    const std::int64_t y = fromY + dy;
    const std::int64_t local = y - floorDiv(y, 16) * 16;
    result.blockEntities[static_cast<std::int32_t>(floorDiv(y, 16))].insert_or_assign(
        static_cast<std::int32_t>(dx * 256 + dz * 16 + local), *compound);
  }
}

}  // namespace

BedrockColumnTemplates readColumnTemplates(const std::vector<BedrockCaptureTile>& tiles,
                                           std::int32_t chunkX, std::int32_t chunkZ,
                                           BedrockLevelDB& db, Sha256Stream& hash) {
  BedrockColumnTemplates result;
  for (const BedrockCaptureTile& tile : tiles) {
    checkCancellation();
    const std::optional<std::string> record = db.get("structuretemplate_" + tile.id);
    if (!record) throwWorldFault(WorldFault::captureTemplate);
    NBTReader reader(std::string_view(*record), true);
    // Owns what the template parts point into, so it has to live until both add calls are done.
    const JavaNBTCompound root = reader.readRootCompound();
    if (root.size() == 0) throwWorldFault(WorldFault::captureTemplate);
    const std::int64_t h = tile.to.y - tile.from.y + 1;
    // Bounds the height before it is used in products and loop limits.
    if (h < 1 || h > 4096) throwWorldFault(WorldFault::captureTemplate);
    const TemplateParts parts = templateParts(root, tile, h, chunkX, chunkZ);
    addTemplateSections(result, *parts.layers, templatePalette(*parts.palette), h, tile.from.y);
    addTemplateBlockEntities(result, *parts.defaults, h, tile.from.y);
    hash.update(*record);
  }
  return result;
}

}  // namespace Tessaria
