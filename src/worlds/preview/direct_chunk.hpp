// The preview's own chunk reader: one pass over a decompressed chunk payload (big-endian binary
// NBT) that keeps the block palettes and packed indices of each section, the surface heightmap,
// the section range, the data version and four kinds of block entity, and skips every other byte
// by its length without building values. Both chunk layouts are read, and any mixture of their
// names: fields inside "Level" with "Sections", "Palette", "BlockStates" and "TileEntities", or flat
// with "sections", "block_states" ("palette", "data") and "block_entities"; which of the two
// compounds holds the chunk's data is the root's data version's to say (keepsDataInLevel), and the
// section list, the block-entity list and the palettes are judged by the store's rules of them.
//
// Budgets: nesting deeper than 63 levels, a count above the payload's length, a palette above
// 4,096 entries and a kept block entity above 16 MiB are refused (the entity is dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"

namespace Tessaria {

// The largest palette a section may hold.
inline constexpr std::size_t directPaletteLimit = 4096;
// The deepest nesting the reader follows.
inline constexpr int directNestingLimit = 63;

// One 16 × 16 × 16 section.
struct MinecraftDirectSection {
  std::int64_t y = 0;
  std::vector<BlockID> palette;
  // Packed palette indices, block (x, y, z) at index y·256 + z·16 + x; empty for a one-entry
  // palette or absent data.
  std::vector<std::uint64_t> words;
  // True: no index straddles two words; false: indices run on across word boundaries.
  bool padded = true;
  // Sections built from Bedrock data: exactly 4,096 palette indices, block at x·256 + z·16 + y.
  std::optional<std::vector<std::uint16_t>> bedrockSlots;

  // The block at the low four bits of each coordinate; air where nothing can be read.
  BlockID block(std::int64_t x, std::int64_t y, std::int64_t z) const;
};

struct MinecraftDirectChunk {
  // Keyed and ordered by section index.
  std::map<std::int64_t, MinecraftDirectSection> sections;
  // 256 column heights, index z·16 + x: the y of the highest block, minY − 1 for an empty
  // column; empty without a usable heightmap.
  std::vector<std::int64_t> heights;
  std::int64_t minY = 0;
  std::int64_t maxY = 255;
  // Estimated bytes held, the unit of the loader's cache budget.
  std::int64_t byteCost = 0;
  bool requiresModernPaletteWriter = false;
  std::int64_t dataVersion = 0;
  // The position the chunk states ("xPos", "zPos" int tags), none where it states none.
  std::optional<std::int64_t> statedX;
  std::optional<std::int64_t> statedZ;
  // The chunk (x, z) that all of its block entities stand in, none without block entities.
  std::optional<std::pair<std::int64_t, std::int64_t>> blockEntityChunk;
  std::unordered_map<V3i, MinecraftBlockEntityData> previewBlockEntities;

  // Whether the chunk states a position other than (chunkX, chunkZ) or holds a block entity
  // outside it.
  bool namesOtherChunk(std::int64_t chunkX, std::int64_t chunkZ) const noexcept {
    return (statedX && *statedX != chunkX) || (statedZ && *statedZ != chunkZ) ||
           (blockEntityChunk && *blockEntityChunk != std::pair{chunkX, chunkZ});
  }

  // Throws MinecraftWorldError::malformed (sectionPalette for a damaged palette, chunkData for
  // anything else) whose detail, for logs and tests, names the read position and the payload's
  // length, then the reason in English ("NBT byte 17/120: <reason>"); CancellationError when the
  // running task is stopped.
  static MinecraftDirectChunk decode(std::string_view payload);

  // The block at local x and z (low four bits) and world y.
  BlockID block(std::int64_t x, std::int64_t y, std::int64_t z) const;
  // The y of the column's highest block that is not one of the three air kinds.
  std::optional<std::int64_t> topBlockY(std::int64_t localX, std::int64_t localZ) const;
};

// One packed value: none for a negative index, a width outside 1…31 or words that end too soon.
std::optional<std::int64_t> packedPaletteIndex(std::int64_t index, int bitsPerEntry,
                                               std::span<const std::uint64_t> words, bool padded);

// Bits per index for a palette of `count` entries (two or more): at least 4.
int blockStateBits(std::size_t count) noexcept;

// Whether the state is "minecraft:air", "minecraft:cave_air" or "minecraft:void_air".
bool isAirKind(const BlockID& block) noexcept;

}  // namespace Tessaria
