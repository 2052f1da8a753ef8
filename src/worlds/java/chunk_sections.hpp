// Taking a decoded chunk apart: its sections by height, their palettes under the rules of each
// game version, the 4096 packed block indices of a section (padded and spanning layouts) and
// their packing, palette entries as block states, and the block entities of a chunk by position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

inline constexpr std::size_t sectionBlockCount = 4096;
// The largest palette a section can use: one entry per block.
inline constexpr std::size_t maxSectionPaletteSize = 4096;

// Palette indices of a section's blocks; entry i is the block at x = i % 16, z = (i / 16) % 16,
// y = i / 256 inside the section.
using SectionIndices = std::array<std::uint16_t, sectionBlockCount>;

// The width of one packed index: max(4, ⌈log2(palette count)⌉) bits.
int sectionIndexBits(std::size_t paletteCount) noexcept;
// The words of the padded layout (no index crosses a word) for an index width.
std::size_t paddedWordCount(int bits) noexcept;

// The words of the spanning layout (indices run on across words) for an index width.
constexpr std::size_t spanningWordCount(int bits) noexcept {
  return sectionBlockCount * static_cast<std::size_t>(bits) / 64;
}

// Whether each of the 4,096 indices packed in the padded layout (paddedWordCount(bits) words) is
// below `paletteCount`; the unused bits of each word are not looked at. A few operations a word,
// so a reader can afford it on every section.
bool paddedIndicesBelow(std::span<const std::uint64_t> words, int bits,
                        std::size_t paletteCount) noexcept;

// 4096 indices out of the packed words: all zero for a palette below 2 or no words; the spanning
// layout when there are fewer words than the padded layout needs, else the padded one; missing
// words read as 0. Palette counts above maxSectionPaletteSize are read as that size.
SectionIndices unpackSectionIndices(std::size_t paletteCount,
                                    std::optional<std::span<const std::int64_t>> words);
void unpackPaddedIndices(int bits, std::span<const std::int64_t> words, SectionIndices& out);
void unpackSpanningIndices(int bits, std::span<const std::int64_t> words, SectionIndices& out);

// The padded layout of indices for a palette length: negative indices are written as 0, larger
// ones keep their low bits, missing ones are 0 and those past 4095 are ignored.
std::vector<std::int64_t> packBlockStateIndices(std::span<const int> indices,
                                                std::int64_t paletteCount);

// The checked indices of a section for a palette of `paletteCount` entries: the long array "data"
// (or "Data") of "block_states" (or "BlockStates"), else a top-level long array "BlockStates".
// malformedNBT for a found value that is no long array, a palette below 1, set bits for a palette
// of one, or an index outside the palette; worldWriteFailed "worldError.java.encoding" when a
// palette of 2 or more has no words or not exactly the padded layout's count.
SectionIndices sectionBlockIndices(const JavaNBTCompound& section, std::size_t paletteCount);

// A section's palette under the rules of the world's data version; the default palette of air
// when the section has no "block_states". worldWriteFailed "worldError.java.oldPalette" for the
// older section layout; malformedNBT for every other fault.
std::vector<JavaNBT> sectionPalette(const JavaNBTCompound& section, std::int64_t dataVersion);

// A section's palette as block-state texts and its checked indices: sectionPalette, then
// paletteEntryState of every entry and sectionBlockIndices; their errors pass on.
struct DecodedSection {
  std::vector<std::string> palette;
  SectionIndices indices{};
};
DecodedSection decodeSection(const JavaNBTCompound& section, std::int64_t dataVersion);

// The first data version whose chunks keep their data at the root; an older chunk, or one whose
// root has no integer "DataVersion", keeps it in a "Level" compound.
inline constexpr std::int64_t javaRootChunkDataVersion = 2842;
// The data version whose palettes hold plain strings (and compounds under "id"), never a "Name".
inline constexpr std::int64_t stringPaletteDataVersion = 5023;

// Whether a chunk whose root states `rootDataVersion` and has a "Level" compound or not keeps its
// data in that compound: the older layout. A "Level" tag beside the data of a newer chunk is no
// part of it and is ignored, as the game ignores it.
constexpr bool keepsDataInLevel(std::optional<std::int64_t> rootDataVersion, bool levelCompound) noexcept {
  return levelCompound && (!rootDataVersion || *rootDataVersion < javaRootChunkDataVersion);
}
// The compound that holds the chunk's data: its "Level" compound where keepsDataInLevel, else the
// root itself.
const JavaNBTCompound& chunkDataCompound(const JavaNBTCompound& root);

// The rule of a chunk's section list that the edit planner, the area read and the preview all
// apply, so that they call the same chunks damaged: where present ("sections", or "Sections" of
// the older layout), the list's entries are compounds that are not empty, each with "Y" of an
// integer tag, no two with one "Y"; a chunk of the newer layout has "sections".
class SectionListCheck {
 public:
  // Throws malformedNBT (chunkSections) for an entry that is no compound or an empty one, that
  // has no integer "Y", or whose "Y" an entry before it has; returns its "Y".
  std::int64_t add(bool nonEmptyCompound, std::optional<std::int64_t> y);

 private:
  std::set<std::int64_t> seen_;
};

// The first section list (a list value) of a chunk's data compound (chunkDataCompound) under the rule, the
// entries of both names checked as one list; none where there is none, which only a chunk of the
// older layout (`rootLayout` false) may be. Throws malformedNBT (chunkSections) for a list name
// present with no list, a chunk of the newer layout without one, or an entry against
// SectionListCheck.
const JavaNBT* checkedSectionList(const JavaNBTCompound& data, bool rootLayout);

// Throws malformedNBT (sectionPalette) for a palette entry of a compound with "Name" in a chunk of
// stringPaletteDataVersion, whose palettes never hold one.
void requirePaletteEntryForm(bool compoundWithName, std::int64_t dataVersion);

// The sections of a chunk by their "Y"; malformedNBT when the chunk's "DataVersion" is not
// `dataVersion`, "sections" is no list, or a section is empty, lacks an integer "Y" or repeats one
// (checkedSectionList).
std::map<std::int64_t, JavaNBTCompound> sectionsByY(const JavaNBTCompound& chunk,
                                                    std::int64_t dataVersion);

// The heights a Java world can have at the most: a dimension's lowest block is at −2032 or above,
// its highest at 2031 or below.
inline constexpr std::int64_t javaLowestWorldY = -2032;
inline constexpr std::int64_t javaHighestWorldY = 2031;

// The rule of a chunk's block-entity list that the store, its area read, its edit planner and
// the preview all apply, so that they call the same chunks damaged: "block_entities" and
// "TileEntities" are lists where they are present, every entry has integer "x", "y" and "z" and a
// text "id", no two stand at one position, all stand in the chunk and inside the heights a world
// can have.
class BlockEntityListCheck {
 public:
  // Throws malformedNBT (blockEntities) for an entry without a position (a coordinate missing or
  // of no integer type), without a text "id", at a position seen before, at a y outside
  // javaLowestWorldY … javaHighestWorldY, or in another chunk (x and z divided by 16, rounded
  // toward negative infinity) than the entries before it.
  void add(std::optional<std::int64_t> x, std::optional<std::int64_t> y, std::optional<std::int64_t> z,
           bool hasTextID);
  // The chunk (x, z) that every entry added stands in; none while none was added.
  std::optional<std::pair<std::int64_t, std::int64_t>> chunk() const noexcept { return chunk_; }
  // Throws malformedNBT (blockEntities) unless every entry added stands in the chunk.
  void requireChunk(std::int64_t chunkX, std::int64_t chunkZ) const;

 private:
  CellSet seen_;
  std::optional<std::pair<std::int64_t, std::int64_t>> chunk_;
};

// The block entities of "block_entities" and then "TileEntities" of the chunk (chunkX, chunkZ) by
// their integer x, y, z; malformedNBT for either present as no list, an element that is no
// non-empty compound, or as BlockEntityListCheck.
CellMap<JavaNBTCompound> blockEntitiesByPosition(const JavaNBTCompound& chunk, std::int64_t chunkX,
                                                 std::int64_t chunkZ);
// The same checks without keeping the entries.
void checkBlockEntityList(const JavaNBTCompound& chunk, std::int64_t chunkX, std::int64_t chunkZ);

// Whether the text is a namespaced id "namespace:path" of the characters [a-z0-9_.-] before the
// colon and [a-z0-9_./-] after it, both parts non-empty.
bool isNamespacedID(std::string_view text) noexcept;

// The block state of one palette entry: a namespaced name; a compound whose only entry has the
// empty key and such a string; or a compound with the name under "Name", "id" or "name" and string
// properties under "Properties" or "properties", formatted with the properties sorted by key.
// Throws malformedNBT for anything else.
std::string paletteEntryState(const JavaNBT& entry);
// paletteEntryState of every entry, in order; the first failure is thrown.
std::vector<BlockID> sectionPaletteBlockIDs(std::span<const JavaNBT> palette);

// The entries whose x and z lie in the chunk (divided by 16, rounded toward negative infinity).
CellMap<MinecraftBlockEntityData> blockEntitiesInChunk(
    const CellMap<MinecraftBlockEntityData>& entities, std::int64_t chunkX, std::int64_t chunkZ);

// Every entry moved by the floored offset (its data unchanged), in the map's order. A sum beyond
// the 64-bit range wraps, which no position the readers accept can reach.
std::vector<std::pair<V3i, MinecraftBlockEntityData>> offsetBlockEntities(
    const CellMap<MinecraftBlockEntityData>& entities, double x, double y, double z);

// The order in which new block entities are appended to a chunk: by y, then z, then x.
bool precedesInBlockEntityOrder(const V3i& a, const V3i& b) noexcept;

}  // namespace Tessaria
