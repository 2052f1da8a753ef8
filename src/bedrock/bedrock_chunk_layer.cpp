#include "bedrock/bedrock_chunk_layer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "bedrock/bedrock_family_rules.hpp"
#include "bedrock/bedrock_state_map.hpp"
#include "bedrock/bedrock_state_schema.hpp"
#include "core/byte_cursor.hpp"
#include "nbt/nbt_reader.hpp"

namespace Tessaria {
namespace {

constexpr std::size_t cells = BedrockChunkLayer::cellCount;

[[noreturn]] void malformed() { throw MinecraftNBTError::malformed(); }

[[noreturn]] void stateError(std::string_view block, std::string_view key) {
  throw MinecraftNBTError::unsupportedLocalized("worldError.subchunk.state",
                                                {std::string(block), std::string(key)});
}

constexpr std::size_t wordsFor(unsigned bits) noexcept {
  const std::size_t perWord = 32 / bits;
  return (cells + perWord - 1) / perWord;
}

// Unpacks every index of one layer from its words in one pass. Gives the OR of all indices,
// which bounds the largest from above, so the palette check needs no second pass when it fits.
template <unsigned Bits>
std::uint32_t unpack(const char* __restrict words, std::uint16_t* __restrict out) noexcept {
  static_assert(32 % Bits != 0, "the widths without padding unpack as a bit string");
  constexpr unsigned perWord = 32 / Bits;
  constexpr std::uint32_t mask = (std::uint32_t{1} << Bits) - 1;
  constexpr std::uint32_t usedBits = (std::uint32_t{1} << (perWord * Bits)) - 1;  // below 32 here
  constexpr std::size_t fullWords = cells / perWord;
  // The OR of the words folds into the OR of the indices at the end, off the per-index path.
  std::uint32_t wordsSeen = 0;
  for (std::size_t w = 0; w < fullWords; ++w) {
    const std::uint32_t word = loadLittleEndian<std::uint32_t>(words + 4 * w);
    for (unsigned j = 0; j < perWord; ++j) {
      out[w * perWord + j] = static_cast<std::uint16_t>((word >> (j * Bits)) & mask);
    }
    wordsSeen |= word & usedBits;
  }
  std::uint32_t seen = 0;
  for (unsigned j = 0; j < perWord; ++j) seen |= (wordsSeen >> (j * Bits)) & mask;
  if constexpr (cells % perWord != 0) {
    const std::uint32_t last = loadLittleEndian<std::uint32_t>(words + 4 * fullWords);
    for (std::size_t position = fullWords * perWord, j = 0; position < cells; ++position, ++j) {
      const std::uint32_t index = (last >> (j * Bits)) & mask;
      seen |= index;
      out[position] = static_cast<std::uint16_t>(index);
    }
  }
  return seen;
}

// The widths that divide 32 leave no padding: the words are one little-endian bit string of
// 4,096 indices, which unpacks byte by byte in loops the compiler vectorises.
template <unsigned Bits>
std::uint32_t unpackBitString(const char* words, std::uint16_t* out) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(words);
  if constexpr (Bits == 16) {
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < cells; ++i) {
      const auto index = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      seen |= index;
      out[i] = index;
    }
    return seen;
  } else {
    constexpr unsigned perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    unsigned char any = 0;
    for (std::size_t k = 0; k < cells / perByte; ++k) {
      const unsigned byte = bytes[k];
      any |= static_cast<unsigned char>(byte);
      for (unsigned j = 0; j < perByte; ++j)
        out[k * perByte + j] = static_cast<std::uint16_t>((byte >> (j * Bits)) & mask);
    }
    std::uint32_t seen = 0;
    for (unsigned j = 0; j < perByte; ++j) seen |= (any >> (j * Bits)) & mask;
    return seen;
  }
}

std::uint32_t unpackLayer(unsigned bits, const char* words, std::uint16_t* out) noexcept {
  switch (bits) {
    case 1:
      return unpackBitString<1>(words, out);
    case 2:
      return unpackBitString<2>(words, out);
    case 3:
      return unpack<3>(words, out);
    case 4:
      return unpackBitString<4>(words, out);
    case 5:
      return unpack<5>(words, out);
    case 6:
      return unpack<6>(words, out);
    case 8:
      return unpackBitString<8>(words, out);
    default:
      return unpackBitString<16>(words, out);
  }
}

bool isSupportedWidth(unsigned bits) noexcept { return bits <= 6 || bits == 8 || bits == 16; }

using RecordCursor = ByteCursor<malformed>;

// The smallest palette entry: a root tag, an empty name, then "name" with an empty text,
// "states" with no entries and the end of the compound.
constexpr std::size_t minPaletteEntryBytes = 1 + 2 + (1 + 2 + 4 + 2) + (1 + 2 + 6 + 1) + 1;

BlockID decodePaletteEntry(RecordCursor& cursor, NBTReader& reader) {
  reader.offset = cursor.offset();
  const JavaNBTCompound compound = reader.readNextRootCompound();
  cursor.setOffset(reader.offset);
  return BedrockChunkLayer::blockIDFromPaletteEntry(compound);
}

// Finds where one little-endian NBT root ends without building or checking its values, so that
// the bytes of a palette entry can be looked up before they are decoded. None for anything odd;
// the full reader then decides.
class EntryMeasure {
 public:
  explicit EntryMeasure(std::string_view data, std::size_t offset) : data_(data), offset_(offset) {}

  std::optional<std::size_t> rootEnd() {
    if (!skip(1) || static_cast<std::uint8_t>(data_[offset_ - 1]) != 10) return std::nullopt;
    std::size_t nameLength = 0;
    if (!readLength16(nameLength) || !skip(nameLength) || !compound(0)) return std::nullopt;
    return offset_;
  }

 private:
  bool skip(std::size_t count) {
    if (data_.size() - offset_ < count) return false;
    offset_ += count;
    return true;
  }
  bool readLength16(std::size_t& length) {
    if (data_.size() - offset_ < 2) return false;
    length = static_cast<std::uint8_t>(data_[offset_]) |
             static_cast<std::size_t>(static_cast<std::uint8_t>(data_[offset_ + 1])) << 8;
    offset_ += 2;
    return true;
  }
  bool readCount(std::int64_t& count) {
    if (data_.size() - offset_ < 4) return false;
    count = static_cast<std::int32_t>(loadLittleEndian<std::uint32_t>(data_.data() + offset_));
    offset_ += 4;
    return count >= 0;
  }
  bool compound(int depth) {
    if (depth >= NBTReader::maxDepth) return false;
    for (;;) {
      if (!skip(1)) return false;
      const auto tag = static_cast<std::uint8_t>(data_[offset_ - 1]);
      if (tag == 0) return true;
      std::size_t nameLength = 0;
      if (!readLength16(nameLength) || !skip(nameLength) || !payload(tag, depth + 1)) return false;
    }
  }
  bool payload(std::uint8_t tag, int depth) {
    if (depth >= NBTReader::maxDepth) return false;
    std::int64_t count = 0;
    switch (static_cast<NBTTag>(tag)) {
      case NBTTag::byte:
        return skip(1);
      case NBTTag::short_:
        return skip(2);
      case NBTTag::int_:
      case NBTTag::float_:
        return skip(4);
      case NBTTag::long_:
      case NBTTag::double_:
        return skip(8);
      case NBTTag::byteArray:
        return readCount(count) && skip(static_cast<std::size_t>(count));
      case NBTTag::intArray:
        return readCount(count) &&
               static_cast<std::size_t>(count) <= (data_.size() - offset_) / 4 &&
               skip(static_cast<std::size_t>(count) * 4);
      case NBTTag::longArray:
        return readCount(count) &&
               static_cast<std::size_t>(count) <= (data_.size() - offset_) / 8 &&
               skip(static_cast<std::size_t>(count) * 8);
      case NBTTag::string: {
        std::size_t length = 0;
        return readLength16(length) && skip(length);
      }
      case NBTTag::compound:
        return compound(depth);
      case NBTTag::list: {
        if (!skip(1)) return false;
        const auto element = static_cast<std::uint8_t>(data_[offset_ - 1]);
        if (!readCount(count)) return false;
        if (count == 0) return element <= nbtMaxTagID;
        if (element == 0 || element > nbtMaxTagID) return false;
        // Every element takes at least one byte, so the loop is bounded by the record.
        if (static_cast<std::size_t>(count) > data_.size() - offset_) return false;
        for (std::int64_t i = 0; i < count; ++i) {
          if (!payload(element, depth + 1)) return false;
        }
        return true;
      }
      default:
        return false;
    }
  }

  std::string_view data_;
  std::size_t offset_;
};

// Palette entries repeat across the sub-chunks of a world, so each thread keeps the states of
// the entry bytes it decoded last. Decoding is a pure function of the bytes, so a hit gives
// exactly what decoding would; the cache is bounded and starts over when full.
class PaletteEntryCache {
 public:
  static constexpr std::size_t capacity = 1024;
  static constexpr std::size_t maxEntryBytes = 512;

  const BlockID* find(std::string_view bytes) const {
    const auto found = entries_.find(bytes);
    return found == entries_.end() ? nullptr : &found->second;
  }
  void insert(std::string_view bytes, BlockID id) {
    if (bytes.size() > maxEntryBytes) return;
    if (entries_.size() >= capacity) entries_.clear();
    entries_.emplace(std::string(bytes), id);
  }

 private:
  BedrockTextMap<BlockID> entries_;
};

BlockID readPaletteEntry(RecordCursor& cursor, NBTReader& reader, std::string_view record) {
  thread_local PaletteEntryCache cache;
  const std::size_t start = cursor.offset();
  const std::optional<std::size_t> end = EntryMeasure(record, start).rootEnd();
  if (end) {
    const std::string_view bytes = record.substr(start, *end - start);
    if (const BlockID* known = cache.find(bytes)) {
      cursor.setOffset(*end);
      return *known;
    }
  }
  const BlockID id = decodePaletteEntry(cursor, reader);
  if (end && cursor.offset() == *end) cache.insert(record.substr(start, *end - start), id);
  return id;
}

bool isDoorOrGate(std::string_view name) noexcept {
  return (name.starts_with("minecraft:") &&
          (name.ends_with("_door") || name.ends_with("_fence_gate"))) ||
         name == "minecraft:fence_gate";
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) noexcept {
  return std::find(names.begin(), names.end(), name) != names.end();
}

constexpr std::array<std::string_view, 12> schemaTypedEntityBlocks{
    "minecraft:lectern",
    "minecraft:frame",
    "minecraft:glow_frame",
    "minecraft:cauldron",
    "minecraft:sculk_sensor",
    "minecraft:calibrated_sculk_sensor",
    "minecraft:sculk_catalyst",
    "minecraft:sculk_shrieker",
    "minecraft:powered_comparator",
    "minecraft:unpowered_comparator",
    "minecraft:daylight_detector",
    "minecraft:daylight_detector_inverted"};

constexpr std::array<std::string_view, 9> schemaTypedPlantBlocks{
    "minecraft:lever",  "minecraft:pitcher_crop",     "minecraft:scaffolding",
    "minecraft:vine",   "minecraft:powered_repeater", "minecraft:unpowered_repeater",
    "minecraft:bamboo", "minecraft:bamboo_sapling",   "minecraft:mangrove_propagule"};

constexpr std::array<std::string_view, 3> columnPlantHeads{
    "minecraft:kelp", "minecraft:twisting_vines", "minecraft:weeping_vines"};

constexpr std::array<std::string_view, 3> caveVines{"minecraft:cave_vines",
                                                    "minecraft:cave_vines_head_with_berries",
                                                    "minecraft:cave_vines_body_with_berries"};

std::optional<BedrockStateType> schemaLookup(std::string_view key, std::string_view block) {
  if (std::optional<BedrockStateType> type = bedrockStateType(key)) return type;
  return connectionStateType(key, block);
}

// The type of a palette entry's state key: the block families whose Bedrock keys the schema
// types differently first, then the connection properties.
std::optional<BedrockStateType> stateKeyType(std::string_view block, std::string_view key) {
  using T = BedrockStateType;
  if (isDoorOrGate(block)) {
    if (key == "door_hinge_bit" || key == "open_bit" || key == "upper_block_bit" ||
        key == "in_wall_bit") {
      return T::boolean;
    }
    if (key == "minecraft:cardinal_direction") return T::string;
    return connectionStateType(key, block);
  }
  if (isOneOf(block, schemaTypedEntityBlocks)) return schemaLookup(key, block);
  if (block == "minecraft:flower_pot" && key == "update_bit") return T::boolean;
  if (isTrapdoor(block)) {
    if (key == "direction") return T::integer;
    if (key == "open_bit" || key == "upside_down_bit") return T::boolean;
    return connectionStateType(key, block);
  }
  if (isOneOf(block, schemaTypedPlantBlocks)) return schemaLookup(key, block);
  if (isOneOf(block, columnPlantHeads)) {
    std::string_view bare = block.substr(10);
    if (key.size() == bare.size() + 4 && key.starts_with(bare) && key.ends_with("_age"))
      return T::integer;
  }
  if (isOneOf(block, caveVines) && key == "growing_plant_age") return T::integer;
  if (hugeMushroomBlockNames().contains(block) && key == "huge_mushroom_bits") return T::integer;
  if (isLeaves(block) && (key == "persistent_bit" || key == "update_bit")) return T::boolean;
  if (isBedrockButton(block)) {
    if (key == "facing_direction") return T::integer;
    if (key == "button_pressed_bit") return T::boolean;
  }
  return connectionStateType(key, block);
}

}  // namespace

BlockID BedrockChunkLayer::blockIDFromPaletteEntry(const JavaNBTCompound& compound) {
  const JavaNBT* nameValue = compound.find("name");
  const JavaNBT* statesValue = compound.find("states");
  std::optional<std::string_view> name;
  if (nameValue != nullptr) {
    if (const auto text = nameValue->stringValue()) name = *text;
  }
  const JavaNBTCompound* states = statesValue != nullptr ? statesValue->compoundValue() : nullptr;
  if (!name || states == nullptr) malformed();
  // A name, key or value that the state grammar would not carry unchanged (a value
  // "red,facing=north" reads back as two properties) comes from no game and is refused.
  if (!isBlockStateToken(*name)) malformed();

  // The pieces point into the compound; integer texts live in `numbers`, reserved up front so
  // that the views into it stay valid. This runs for every palette entry a world shows for the
  // first time.
  std::vector<BlockStatePiece> pieces;
  pieces.reserve(states->size());
  std::vector<std::array<char, 11>> numbers;  // "-2147483648" is the longest
  numbers.reserve(states->size());
  for (const JavaNBTCompound::Entry& entry : *states) {
    if (!isBlockStateToken(entry.name)) malformed();
    const std::optional<BedrockStateType> type = stateKeyType(*name, entry.name);
    std::string_view text;
    switch (entry.value.tag()) {
      case NBTTag::string:
        if (type && *type != BedrockStateType::string) stateError(*name, entry.name);
        text = *entry.value.stringValue();
        if (!isBlockStateToken(text)) malformed();
        break;
      case NBTTag::int_: {
        if (type && *type != BedrockStateType::integer) stateError(*name, entry.name);
        std::array<char, 11>& digits = numbers.emplace_back();
        const auto written =
            std::to_chars(digits.data(), digits.data() + digits.size(), *entry.value.intValue());
        text =
            std::string_view(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
        break;
      }
      case NBTTag::byte: {
        if (type && *type != BedrockStateType::boolean) stateError(*name, entry.name);
        const std::int8_t value = *entry.value.byteValue();
        if (value != 0 && value != 1) stateError(*name, entry.name);
        text = value == 1 ? "true" : "false";
        break;
      }
      default:
        stateError(*name, entry.name);
    }
    pieces.push_back({entry.name, text});
  }
  // Compound keys are unique and nearly always in byte order already.
  std::sort(pieces.begin(), pieces.end(),
            [](const BlockStatePiece& a, const BlockStatePiece& b) { return a.key < b.key; });
  if (hasNamespace(*name)) return BlockID::fromRaw(formatBlockStatePieces(*name, pieces));
  return BlockID::fromRaw(formatBlockStatePieces(withDefaultNamespace(*name), pieces));
}

std::vector<BedrockChunkLayer> BedrockChunkLayer::decode(std::string_view record,
                                                         int expectedVerticalIndex) {
  if (record.empty()) malformed();
  RecordCursor cursor(record);
  const std::uint8_t version = cursor.byte();
  std::size_t layerCount = 1;
  if (version == 8 || version == 9) {
    layerCount = cursor.byte();
    if (layerCount > 2) {
      throw MinecraftNBTError::unsupportedLocalized("worldError.subchunk.layers",
                                                    {static_cast<std::int64_t>(layerCount)});
    }
    if (version == 9) {
      const auto vertical = static_cast<std::int8_t>(cursor.byte());
      if (vertical != expectedVerticalIndex) malformed();
    }
  } else if (version == 0 || (version >= 2 && version <= 7)) {
    // The layouts the game wrote before palettes, which it converts when it loads them.
    throw MinecraftNBTError::unsupportedLocalized("worldError.subchunk.oldVersion",
                                                  {static_cast<std::int64_t>(version)});
  } else if (version != 1) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.subchunk.version",
                                                  {static_cast<std::int64_t>(version)});
  }

  NBTReader reader(record, true);
  std::vector<BedrockChunkLayer> layers;
  layers.reserve(layerCount);
  for (std::size_t l = 0; l < layerCount; ++l) {
    const std::uint8_t header = cursor.byte();
    const unsigned bits = header >> 1;
    if ((header & 1) != 0 || !isSupportedWidth(bits)) malformed();

    BedrockChunkLayer layer;
    layer.indices.assign(cells, 0);
    std::uint32_t paletteCount = 1;
    if (bits > 0) {
      const char* words = cursor.take(4 * wordsFor(bits));
      const std::uint32_t seen = unpackLayer(bits, words, layer.indices.data());
      paletteCount = cursor.little<std::uint32_t>();
      if (paletteCount < 1 || paletteCount > maxPaletteCount) malformed();
      // `seen` bounds the largest index from above; check exactly only when it might be too big.
      if (seen >= paletteCount) {
        const std::uint16_t largest = *std::max_element(layer.indices.begin(), layer.indices.end());
        if (largest >= paletteCount) malformed();
      }
    }
    // A count the remaining bytes cannot hold fails as soon as the bytes run out; reserve only
    // what they could hold.
    layer.palette.reserve(
        std::min<std::size_t>(paletteCount, cursor.left() / minPaletteEntryBytes + 1));
    for (std::uint32_t p = 0; p < paletteCount; ++p)
      layer.palette.push_back(readPaletteEntry(cursor, reader, record));
    layers.push_back(std::move(layer));
  }
  if (!cursor.atEnd()) malformed();
  return layers;
}

}  // namespace Tessaria
