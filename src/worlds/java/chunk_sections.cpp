/*
 * Reads the sections and block entities of a Java chunk from NBT and refuses malformed data by
 * throwing. A section goes through decodeSection, which validates the palette, turns its entries
 * into state texts and unpacks one index per block; sectionBlockIndices ensures that those indices
 * stay inside the palette. Two small checkers carry state across the elements of a list, so that
 * repeated heights or positions are found even when they are spread over two differently named
 * lists. Beside the strict path, unpackSectionIndices reads indices leniently and
 * packBlockStateIndices writes them. The bit layouts are shared by all of these, so a change to
 * one must be made in the others.
 */
#include "worlds/java/chunk_sections.hpp"

#include <algorithm>
#include <bit>

#include "worlds/common/world_descriptor.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Accepts the index data inside either container and under either spelling, then falls back to
// "BlockStates" as the array itself. The result may be null or of a wrong type; the caller checks
// that.
const JavaNBT* findPackedWords(const JavaNBTCompound& section) {
  for (const char* container : {"block_states", "BlockStates"}) {
    const JavaNBT* value = section.find(container);
    // A "BlockStates" that is a plain array isn't a compound and is skipped here, to be returned
    // by the last line.
    if (value == nullptr || value->compoundValue() == nullptr) continue;
    const JavaNBTCompound& states = *value->compoundValue();
    if (const JavaNBT* data = states.find("data")) return data;
    if (const JavaNBT* data = states.find("Data")) return data;
  }
  return section.find("BlockStates");
}

// Capital letters are refused. The slash is left out because isNamespacedID allows it only after
// the colon.
bool isNamespaceChar(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
}

// Recognises a string wrapped as a compound under an empty key, the form in which a list of
// compounds can hold plain strings.
bool isSingleStringCompound(const JavaNBTCompound& compound) {
  return compound.size() == 1 && compound.begin()->name.empty() &&
         compound.begin()->value.stringValue() != nullptr;
}

std::string namedState(std::string_view name) {
  if (!isNamespacedID(name)) throwWorldFault(WorldFault::sectionPalette);
  return std::string(name);
}

}  // namespace

int sectionIndexBits(std::size_t paletteCount) noexcept {
  // Four bits are the least used, even for two entries. Above 16 the width follows the highest
  // index: 17 entries need 5 bits, 256 need 8 and 257 need 9.
  if (paletteCount <= 16) return 4;
  return std::bit_width(paletteCount - 1);
}

// In the padded layout no index crosses a word. With 4 bits, 16 fit in a word and 256 words are
// needed; with 5 bits, 12 fit and 4,096 indices take 342 words, rounded up.
std::size_t paddedWordCount(int bits) noexcept {
  const std::size_t perWord = 64 / static_cast<std::size_t>(bits);
  return (sectionBlockCount + perWord - 1) / perWord;
}

// Reads indices from the low end of each word and ignores the bits left over at the top: 4 of 64
// at a width of 5. The width must be from 1 to 16 for the results to fit in the output.
void unpackPaddedIndices(int bits, std::span<const std::int64_t> words, SectionIndices& out) {
  const std::size_t perWord = 64 / static_cast<std::size_t>(bits);
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::size_t i = 0;
  for (std::size_t w = 0; w < words.size() && i < sectionBlockCount; ++w) {
    // Unsigned, so that the shifts below bring in zeros and not copies of the sign bit.
    std::uint64_t value = static_cast<std::uint64_t>(words[w]);
    for (std::size_t k = 0; k < perWord && i < sectionBlockCount; ++k, ++i) {
      out[i] = static_cast<std::uint16_t>(value & mask);
      value >>= bits;
    }
  }
  // Blocks that the words don't reach get index 0, so a short array never leaves old values in the
  // output.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), std::uint16_t{0});
}

// In this layout the indices follow one another without padding and may cross a word boundary. At
// 5 bits, index 12 starts at bit 60: its low four bits come from word 0 and its top bit from word
// 1.
void unpackSpanningIndices(int bits, std::span<const std::int64_t> words, SectionIndices& out) {
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  for (std::size_t i = 0; i < sectionBlockCount; ++i) {
    const std::size_t position = i * static_cast<std::size_t>(bits);
    const std::size_t w = position / 64;
    const unsigned shift = static_cast<unsigned>(position % 64);
    // As in the padded form, indices beyond the stored words become 0.
    if (w >= words.size()) {
      out[i] = 0;
      continue;
    }
    std::uint64_t value = static_cast<std::uint64_t>(words[w]) >> shift;
    // The next word is read only when the field really crosses into it and that word exists. A
    // shift of 0 is excluded because moving a 64-bit value by 64 is undefined.
    if (shift != 0 && 64 - shift < static_cast<unsigned>(bits) && w + 1 < words.size()) {
      value |= static_cast<std::uint64_t>(words[w + 1]) << (64 - shift);
    }
    out[i] = static_cast<std::uint16_t>(value & mask);
  }
}

// The lenient reader: it doesn't throw, it chooses the layout from the number of words, and it
// doesn't compare indices with the palette. Callers must check an index before using it to look up
// an entry.
SectionIndices unpackSectionIndices(std::size_t paletteCount,
                                    std::optional<std::span<const std::int64_t>> words) {
  SectionIndices out{};
  // With fewer than two entries there is nothing to choose between, so stored words are ignored.
  if (paletteCount < 2 || !words || words->empty()) return out;
  const int bits = sectionIndexBits(std::min(paletteCount, maxSectionPaletteSize));
  // The spanning layout is the denser one: at 5 bits it takes 320 words against 342 padded. Fewer
  // words than the padded form needs therefore mean spanning. At 4 bits both take 256 words and
  // read the same.
  if (words->size() < paddedWordCount(bits)) {
    unpackSpanningIndices(bits, *words, out);
  } else {
    unpackPaddedIndices(bits, *words, out);
  }
  return out;
}

// The inverse of unpackPaddedIndices for palettes that follow the same width rule. A palette count
// below 1 is treated as 1, which still gives 4-bit fields.
std::vector<std::int64_t> packBlockStateIndices(std::span<const int> indices,
                                                std::int64_t paletteCount) {
  const std::uint64_t count = paletteCount < 1 ? 1 : static_cast<std::uint64_t>(paletteCount);
  const int bits = std::max(4, static_cast<int>(std::bit_width(count - 1)));
  const std::size_t perWord = 64 / static_cast<std::size_t>(bits);
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::vector<std::uint64_t> words((sectionBlockCount + perWord - 1) / perWord, 0);
  // Indices past 4,096 are ignored, and missing ones stay 0.
  const std::size_t used = std::min(indices.size(), sectionBlockCount);
  for (std::size_t i = 0; i < used; ++i) {
    // Negative values become 0. A value too wide for the field loses its high bits, so that it
    // can't spill into its neighbour: at 4 bits, 16 is stored as 0.
    const std::uint64_t value = indices[i] < 1 ? 0 : static_cast<std::uint64_t>(indices[i]) & mask;
    words[i / perWord] |= value << (static_cast<std::size_t>(bits) * (i % perWord));
  }
  return std::vector<std::int64_t>(words.begin(), words.end());
}

// Tests whether all indices are below paletteCount without unpacking them. It expects the padded
// layout with the number of words given by paddedWordCount.
bool paddedIndicesBelow(std::span<const std::uint64_t> words, int bits,
                        std::size_t paletteCount) noexcept {
  // No words means no index that could be too large, hence true. A width outside 1 to 16 is
  // refused if there are words.
  if (bits < 1 || bits > 16 || words.empty()) return words.empty();
  const auto width = static_cast<unsigned>(bits);
  // Here the palette covers each value the field can hold. At 4 bits and 16 entries, even 15 is
  // valid.
  if (paletteCount >= (std::size_t{1} << width)) return true;
  // The fields of even rank, each with an empty field above it to carry into: adding
  // 2^bits − count to a field carries out of it exactly when the field is count or more. The odd
  // fields are shifted down onto the even ones and tested the same way.
  const std::size_t perWord = 64 / width;
  const std::uint64_t field = (std::uint64_t{1} << width) - 1;
  // For 4 bits and 10 entries this is 6: index 9 gives 15 and stays in its field, while index 10
  // gives 16 and sets the bit above.
  const std::uint64_t excess = (std::uint64_t{1} << width) - paletteCount;
  std::uint64_t even = 0, add = 0, carry = 0;
  for (std::size_t k = 0; k < perWord; k += 2) {
    even |= field << (k * width);
    add |= excess << (k * width);
    // The highest carry bit still lies inside the word. At 9 bits, seven fields fill 63 bits, and
    // the last of them carries into bit 63.
    carry |= std::uint64_t{1} << ((k + 1) * width);
  }
  // Only the fields count, not the bits above them; and the last word holds only the indices up
  // to 4,095.
  const auto fieldsMask = [width](std::size_t fields) {
    // Shifting by 64 is undefined, so a fully used word, such as 16 fields of 4 bits, gets its
    // mask directly.
    return fields * width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (fields * width)) - 1;
  };
  const std::uint64_t used = fieldsMask(perWord);
  // At 5 bits, 341 words hold 4,092 indices and leave 4 for the last word; its other fields are
  // masked off and may hold anything.
  const std::size_t lastFields = sectionBlockCount - (words.size() - 1) * perWord;
  const std::uint64_t last = fieldsMask(std::min(lastFields, perWord));
  const auto fieldsOver = [&](std::uint64_t v) { return ((v & even) + add) | (((v >> width) & even) + add); };
  // One pass without branches over all words but the last, which the compiler can vectorise.
  std::uint64_t over = fieldsOver(words.back() & last);
  const std::size_t whole = words.size() - 1;
  // The carries are gathered with OR and looked at once, after the loop. Bits outside the carry
  // positions are mere sums and have no meaning.
  for (std::size_t w = 0; w < whole; ++w) over |= fieldsOver(words[w] & used);
  return (over & carry) == 0;
}

// The strict reader: it returns only when the number of words is exact and each index lies inside
// the palette.
SectionIndices sectionBlockIndices(const JavaNBTCompound& section, std::size_t paletteCount) {
  std::optional<std::span<const std::int64_t>> words;
  if (const JavaNBT* value = findPackedWords(section)) {
    const auto array = value->longArrayValue();
    if (!array) throwWorldFault(WorldFault::sectionBlocks);
    words = *array;
  }
  if (paletteCount < 2) {
    if (paletteCount == 0) throwWorldFault(WorldFault::sectionPalette);
    // A palette of one entry may come with index words, provided they are all zero; another value
    // would point past the single entry.
    if (words && std::any_of(words->begin(), words->end(), [](std::int64_t w) { return w != 0; })) {
      throwWorldFault(WorldFault::sectionBlocks);
    }
    return SectionIndices{};
  }
  if (paletteCount > maxSectionPaletteSize) throwWorldFault(WorldFault::sectionPalette);
  const int bits = sectionIndexBits(paletteCount);
  // The count must match exactly. At 5 bits, 342 words pass, while the 320 of a spanning layout
  // are refused and not guessed at.
  if (!words || words->size() != paddedWordCount(bits)) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.encoding");
  }
  SectionIndices indices{};
  unpackPaddedIndices(bits, *words, indices);
  for (const std::uint16_t index : indices) {
    // Lets callers such as ChunkPlanner::currentBlock index the palette without a test of their
    // own.
    if (index >= paletteCount) throwWorldFault(WorldFault::sectionBlocks);
  }
  return indices;
}

// Checks the palette's shape against the rules of the data version and returns a copy of its
// entries. Names and property values are checked later, by paletteEntryState.
std::vector<JavaNBT> sectionPalette(const JavaNBTCompound& section, std::int64_t dataVersion) {
  const bool stringPalette = dataVersion == stringPaletteDataVersion;
  if (section.contains("BlockStates") || section.contains("Palette")) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.oldPalette");
  }
  const JavaNBT* states = section.find("block_states");
  if (states == nullptr) {
    // A section without "block_states" is all air. The entry is made in the form that the version
    // itself would use, a string or a compound with "Name".
    if (stringPalette) return {JavaNBT::ofString("minecraft:air")};
    JavaNBTCompound air;
    air.set("Name", JavaNBT::ofString("minecraft:air"));
    return {JavaNBT::ofCompound(std::move(air))};
  }
  const JavaNBTCompound* container = states->compoundValue();
  // The capitalised keys belong to another layout; a container that has them is refused even if
  // "palette" is there as well.
  if (container == nullptr || container->empty() || container->contains("Palette") ||
      container->contains("Data")) {
    throwWorldFault(WorldFault::sectionPalette);
  }
  const JavaNBT* paletteValue = container->find("palette");
  if (paletteValue == nullptr) throwWorldFault(WorldFault::sectionPalette);
  const auto list = paletteValue->listValue();
  if (!list || list->empty() || list->size() > maxSectionPaletteSize) throwWorldFault(WorldFault::sectionPalette);
  const std::uint8_t elementTag = paletteValue->listElementTag();
  for (const JavaNBT& element : *list) {
    if (stringPalette) {
      if (elementTag != static_cast<std::uint8_t>(NBTTag::string) &&
          elementTag != static_cast<std::uint8_t>(NBTTag::compound)) {
        throwWorldFault(WorldFault::sectionPalette);
      }
      // A plain string is complete as an entry. Only compounds need the tests that follow.
      if (element.stringValue()) continue;
      const JavaNBTCompound* entry = element.compoundValue();
      if (entry == nullptr || entry->empty() || !(entry->stringValue("id") || isSingleStringCompound(*entry))) {
        throwWorldFault(WorldFault::sectionPalette);
      }
      requirePaletteEntryForm(entry->contains("Name"), dataVersion);
    } else {
      const JavaNBTCompound* entry = element.compoundValue();
      // The lower-case "properties" is refused unless "Properties" is also there.
      // paletteEntryState would accept either spelling, so this rule holds only because the
      // palette is checked first.
      if (elementTag != static_cast<std::uint8_t>(NBTTag::compound) || entry == nullptr ||
          !entry->stringValue("Name") ||
          (entry->contains("properties") && !entry->contains("Properties"))) {
        throwWorldFault(WorldFault::sectionPalette);
      }
    }
  }
  return std::vector<JavaNBT>(list->begin(), list->end());
}

DecodedSection decodeSection(const JavaNBTCompound& section, std::int64_t dataVersion) {
  const std::vector<JavaNBT> palette = sectionPalette(section, dataVersion);
  DecodedSection decoded;
  decoded.palette.reserve(palette.size());
  for (const JavaNBT& entry : palette) decoded.palette.push_back(paletteEntryState(entry));
  // The palette's size sets the bit width, so the palette must be read first. Its order is kept,
  // since the indices refer to it.
  decoded.indices = sectionBlockIndices(section, decoded.palette.size());
  return decoded;
}

// The result refers to the given root or to a compound inside it and is valid only as long as that
// root. applyToChunk compares addresses, so a copy must not be returned.
const JavaNBTCompound& chunkDataCompound(const JavaNBTCompound& root) {
  const JavaNBT* level = root.find("Level");
  const JavaNBT* version = root.find("DataVersion");
  const bool inLevel = keepsDataInLevel(version != nullptr ? version->integerValue() : std::nullopt,
                                        level != nullptr && level->compoundValue() != nullptr);
  return inLevel ? *level->compoundValue() : root;
}

std::int64_t SectionListCheck::add(bool nonEmptyCompound, std::optional<std::int64_t> y) {
  // The order matters: y is read only once it is known to exist, and a refused element doesn't
  // enter the set of heights seen.
  if (!nonEmptyCompound || !y || !seen_.insert(*y).second) throwWorldFault(WorldFault::chunkSections);
  return *y;
}

// Both spellings are run through one check, so a height found once in "sections" and again in
// "Sections" is refused as a repeat. The first list found is the one returned.
const JavaNBT* checkedSectionList(const JavaNBTCompound& data, bool rootLayout) {
  const JavaNBT* first = nullptr;
  SectionListCheck check;
  for (const char* key : {"sections", "Sections"}) {
    const JavaNBT* value = data.find(key);
    if (value == nullptr) continue;
    if (!value->listValue()) throwWorldFault(WorldFault::chunkSections);
    for (const JavaNBT& element : *value->listValue()) {
      const JavaNBTCompound* section = element.compoundValue();
      const JavaNBT* y = section != nullptr ? section->find("Y") : nullptr;
      // The wrong element type, an empty compound and a missing or non-integer "Y" all reach the
      // checker as arguments and end in the same fault.
      check.add(section != nullptr && !section->empty(), y != nullptr ? y->integerValue() : std::nullopt);
    }
    if (first == nullptr) first = value;
  }
  // The newer layout always has its list, empty or not; the older one may have none.
  if (first == nullptr && rootLayout) throwWorldFault(WorldFault::chunkSections);
  return first;
}

void requirePaletteEntryForm(bool compoundWithName, std::int64_t dataVersion) {
  if (compoundWithName && dataVersion == stringPaletteDataVersion) throwWorldFault(WorldFault::sectionPalette);
}

std::map<std::int64_t, JavaNBTCompound> sectionsByY(const JavaNBTCompound& chunk,
                                                    std::int64_t dataVersion) {
  const JavaNBT* version = chunk.find("DataVersion");
  // A "DataVersion" that isn't an integer gives an empty optional, which differs from the number
  // and is refused too.
  if (version == nullptr || version->integerValue() != dataVersion) throwWorldFault(WorldFault::chunkVersion);
  const JavaNBT* sections = chunk.find("sections");
  if (sections == nullptr || !sections->listValue()) throwWorldFault(WorldFault::chunkSections);
  // Must run before the loop below, which follows pointers and optionals without testing them and
  // relies on no height being repeated.
  checkedSectionList(chunk, true);
  std::map<std::int64_t, JavaNBTCompound> byY;
  for (const JavaNBT& element : *sections->listValue()) {
    const JavaNBTCompound& section = *element.compoundValue();
    byY.emplace(*section.find("Y")->integerValue(), section);
  }
  return byY;
}

void BlockEntityListCheck::add(std::optional<std::int64_t> x, std::optional<std::int64_t> y,
                               std::optional<std::int64_t> z, bool hasTextID) {
  // The height is compared only after the optionals are known to be filled. The position is added
  // last and fails if it was seen before.
  if (!x || !y || !z || !hasTextID || *y < javaLowestWorldY || *y > javaHighestWorldY ||
      !seen_.insert({*x, *y, *z})) {
    throwWorldFault(WorldFault::blockEntities);
  }
  // The first entry fixes the chunk and the others must agree: x 15 is in chunk 0 and x 16 in
  // chunk 1, so the two can't share a list.
  const std::pair<std::int64_t, std::int64_t> chunk{*x >> 4, *z >> 4};
  if (chunk_ && *chunk_ != chunk) throwWorldFault(WorldFault::blockEntities);
  chunk_ = chunk;
}

void BlockEntityListCheck::requireChunk(std::int64_t chunkX, std::int64_t chunkZ) const {
  // With no entries there is no chunk to compare, and any position passes.
  if (chunk_ && *chunk_ != std::pair{chunkX, chunkZ}) throwWorldFault(WorldFault::blockEntities);
}

namespace {

// Calls `visit` with the position and compound of every entry of the chunk's block-entity lists,
// each checked by one BlockEntityListCheck, and then requires them in the chunk.
template <class Visit>
void forEachBlockEntity(const JavaNBTCompound& chunk, std::int64_t chunkX, std::int64_t chunkZ,
                        Visit visit) {
  // One checker for both lists, so a position present in each of them is refused as a repeat.
  BlockEntityListCheck check;
  for (const char* key : {"block_entities", "TileEntities"}) {
    const JavaNBT* list = chunk.find(key);
    if (list == nullptr) continue;
    if (!list->listValue()) throwWorldFault(WorldFault::blockEntities);
    for (const JavaNBT& element : *list->listValue()) {
      const JavaNBTCompound* entity = element.compoundValue();
      if (entity == nullptr || entity->empty()) throwWorldFault(WorldFault::blockEntities);
      const auto coordinate = [&](const char* name) {
        const JavaNBT* tag = entity->find(name);
        return tag != nullptr ? tag->integerValue() : std::nullopt;
      };
      const std::optional<std::int64_t> x = coordinate("x"), y = coordinate("y"), z = coordinate("z");
      // Throws if a coordinate is missing, which is what allows the next line to read all three
      // without a test.
      check.add(x, y, z, static_cast<bool>(entity->stringValue("id")));
      visit(V3i{*x, *y, *z}, *entity);
    }
  }
  // Comes after the visits, so entries of a wrong chunk have been visited by then. What the
  // visitor gathered may be used only if this call returns.
  check.requireChunk(chunkX, chunkZ);
}

}  // namespace

CellMap<JavaNBTCompound> blockEntitiesByPosition(const JavaNBTCompound& chunk, std::int64_t chunkX,
                                                 std::int64_t chunkZ) {
  CellMap<JavaNBTCompound> byPosition;
  forEachBlockEntity(chunk, chunkX, chunkZ, [&](const V3i& position, const JavaNBTCompound& entity) {
    // Doesn't overwrite anything, since a repeated position has already been refused.
    byPosition.insertOrAssign(position, entity);
  });
  return byPosition;
}

void checkBlockEntityList(const JavaNBTCompound& chunk, std::int64_t chunkX, std::int64_t chunkZ) {
  // The empty visitor leaves just the checks, so this accepts and refuses exactly the same chunks
  // as blockEntitiesByPosition.
  forEachBlockEntity(chunk, chunkX, chunkZ, [](const V3i&, const JavaNBTCompound&) {});
}

// Needs text on both sides of the first colon. A slash is allowed after it only:
// "minecraft:block/stone" passes and "a/b:c" doesn't. A second colon fails, as it isn't an allowed
// character.
bool isNamespacedID(std::string_view text) noexcept {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    const char c = text[i];
    if (!isNamespaceChar(c) && !(i > colon && c == '/')) return false;
  }
  return true;
}

// Turns the accepted entry forms into one state text: a string, a wrapped string, or a compound
// with a name and optional properties. Throws for anything else.
std::string paletteEntryState(const JavaNBT& entry) {
  if (const auto text = entry.stringValue()) return namedState(*text);
  const JavaNBTCompound* compound = entry.compoundValue();
  if (compound == nullptr) throwWorldFault(WorldFault::sectionPalette);
  // Tested before the named keys, because a wrapped string has none of them and would be refused
  // below.
  if (isSingleStringCompound(*compound)) {
    return namedState(*compound->begin()->value.stringValue());
  }
  // The first key present wins, in the order "Name", "id", "name". If its value isn't a string,
  // the later keys aren't tried.
  const JavaNBT* name = compound->find("Name");
  if (name == nullptr) name = compound->find("id");
  if (name == nullptr) name = compound->find("name");
  if (name == nullptr || !name->stringValue()) throwWorldFault(WorldFault::sectionPalette);
  const std::string blockName = namedState(*name->stringValue());
  const JavaNBT* properties = compound->find("Properties");
  if (properties == nullptr) properties = compound->find("properties");
  // Without properties the state is the bare name, with no brackets.
  if (properties == nullptr) return blockName;
  const JavaNBTCompound* values = properties->compoundValue();
  if (values == nullptr) throwWorldFault(WorldFault::sectionPalette);
  BlockStateProperties pairs;
  for (const auto& [key, value] : *values) {
    const auto text = value.stringValue();
    // Keys and values stay single tokens, so no stored text can add properties of its own.
    if (!text || !isBlockStateToken(key) || !isBlockStateToken(*text)) throwWorldFault(WorldFault::sectionPalette);
    pairs.emplace(std::string(key), std::string(*text));
  }
  return formatBlockState(blockName, pairs);
}

// Entry i of the result belongs to palette index i, so repeated states are kept and not merged.
std::vector<BlockID> sectionPaletteBlockIDs(std::span<const JavaNBT> palette) {
  std::vector<BlockID> ids;
  ids.reserve(palette.size());
  for (const JavaNBT& entry : palette) ids.push_back(BlockID::fromRaw(paletteEntryState(entry)));
  return ids;
}

CellMap<MinecraftBlockEntityData> blockEntitiesInChunk(
    const CellMap<MinecraftBlockEntityData>& entities, std::int64_t chunkX, std::int64_t chunkZ) {
  CellMap<MinecraftBlockEntityData> inChunk;
  for (const auto [position, data] : entities) {
    // The shift rounds down, so x -1 belongs to chunk -1 and not to chunk 0.
    if ((position.x >> 4) == chunkX && (position.z >> 4) == chunkZ) {
      inChunk.insertOrAssign(position, data);
    }
  }
  return inChunk;
}

std::vector<std::pair<V3i, MinecraftBlockEntityData>> offsetBlockEntities(
    const CellMap<MinecraftBlockEntityData>& entities, double x, double y, double z) {
  const V3i offset = flooredBlockPosition(x, y, z);
  const auto add = [](std::int64_t a, std::int64_t b) {
    // Added as unsigned numbers, where an overflow wraps around; with signed ones it would be
    // undefined.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
  };
  // Returned as a list, so entities whose positions coincide after wrapping would both be kept.
  std::vector<std::pair<V3i, MinecraftBlockEntityData>> moved;
  moved.reserve(entities.size());
  for (const auto [position, data] : entities) {
    moved.emplace_back(V3i{add(position.x, offset.x), add(position.y, offset.y),
                           add(position.z, offset.z)},
                       data);
  }
  return moved;
}

// Orders by height, then z, then x, the same order in which blocks are indexed within a section.
// Equal positions precede neither way, as sorting requires.
bool precedesInBlockEntityOrder(const V3i& a, const V3i& b) noexcept {
  if (a.y != b.y) return a.y < b.y;
  if (a.z != b.z) return a.z < b.z;
  return a.x < b.x;
}

}  // namespace Tessaria
