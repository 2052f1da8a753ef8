// A small writer of Java worlds for tests and benchmarks: gzip NBT files, chunk compounds in the
// current layout (sections with "block_states") and the older one ("Level" with "Sections",
// "Palette" and a spanning "BlockStates" array), region files built from chunk records, entity
// chunks with item frames, and a world folder with level.dat, a player file and its regions.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nbt/java_nbt.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"

namespace Tessaria::TestingSupport {

inline JavaNBT nbtString(std::string_view text) { return JavaNBT::ofString(text); }

inline JavaNBTCompound compoundOf(std::vector<std::pair<std::string, JavaNBT>> entries) {
  JavaNBTCompound compound;
  for (auto& [key, value] : entries) compound.set(key, std::move(value));
  return compound;
}

inline JavaNBT listOf(NBTTag tag, std::vector<JavaNBT> elements) {
  return JavaNBT::ofList(tag, std::move(elements));
}

inline std::string gzipNBT(const JavaNBTCompound& root) {
  return deflateData(NBTWriter::encodeRoot(root, false), CompressionFormat::gzip);
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Indices packed as the game packs them: each word holds ⌊64 / bits⌋ entries (padded), or one
// continuous bit string (spanning, the layout of older worlds).
inline std::vector<std::int64_t> packIndices(const std::vector<int>& indices, int bits,
                                             bool spanning) {
  std::vector<std::uint64_t> words;
  if (spanning) {
    words.assign((4096 * static_cast<std::size_t>(bits) + 63) / 64, 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const std::size_t p = i * static_cast<std::size_t>(bits);
      const auto value = static_cast<std::uint64_t>(indices[i]);
      words[p / 64] |= value << (p % 64);
      if (p % 64 + static_cast<std::size_t>(bits) > 64) words[p / 64 + 1] |= value >> (64 - p % 64);
    }
  } else {
    const std::size_t perWord = 64 / static_cast<std::size_t>(bits);
    words.assign((4096 + perWord - 1) / perWord, 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      words[i / perWord] |= static_cast<std::uint64_t>(indices[i])
                            << (static_cast<std::size_t>(bits) * (i % perWord));
    }
  }
  return std::vector<std::int64_t>(words.begin(), words.end());
}

inline int indexBits(std::size_t paletteSize) {
  return std::max(4, static_cast<int>(std::bit_width(paletteSize - 1)));
}

inline JavaNBT paletteCompound(std::string_view state) {
  const std::size_t open = state.find('[');
  JavaNBTCompound entry;
  entry.set("Name", nbtString(state.substr(0, open)));
  if (open != std::string_view::npos) {
    JavaNBTCompound properties;
    std::string_view rest = state.substr(open + 1, state.size() - open - 2);
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view pair = rest.substr(0, comma);
      const std::size_t equals = pair.find('=');
      properties.set(pair.substr(0, equals), nbtString(pair.substr(equals + 1)));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    entry.set("Properties", JavaNBT::ofCompound(std::move(properties)));
  }
  return JavaNBT::ofCompound(std::move(entry));
}

// One section of the current layout; `indices` (4096 or fewer, the rest 0) into `palette`.
inline JavaNBT modernSection(std::int64_t y, const std::vector<std::string>& palette,
                             const std::vector<int>& indices) {
  std::vector<JavaNBT> entries;
  for (const std::string& state : palette) entries.push_back(paletteCompound(state));
  JavaNBTCompound states;
  states.set("palette", listOf(NBTTag::compound, std::move(entries)));
  if (palette.size() > 1) {
    states.set("data", JavaNBT::ofLongArray(packIndices(indices, indexBits(palette.size()), false)));
  }
  return JavaNBT::ofCompound(compoundOf({{"Y", JavaNBT::ofByte(static_cast<std::int8_t>(y))},
                                         {"block_states", JavaNBT::ofCompound(std::move(states))}}));
}

// One section of the older layout: "Palette" and a spanning "BlockStates" in the section.
inline JavaNBT legacySection(std::int64_t y, const std::vector<std::string>& palette,
                             const std::vector<int>& indices) {
  std::vector<JavaNBT> entries;
  for (const std::string& state : palette) entries.push_back(paletteCompound(state));
  JavaNBTCompound section;
  section.set("Y", JavaNBT::ofByte(static_cast<std::int8_t>(y)));
  section.set("Palette", listOf(NBTTag::compound, std::move(entries)));
  section.set("BlockStates",
              JavaNBT::ofLongArray(packIndices(indices, indexBits(palette.size()), true)));
  return JavaNBT::ofCompound(std::move(section));
}

// Heightmap words: 9-bit values, 7 to a word, index z × 16 + x.
inline std::vector<std::int64_t> heightmapWords(const std::vector<int>& heights) {
  std::vector<std::uint64_t> words(37, 0);
  for (std::size_t i = 0; i < heights.size() && i < 256; ++i) {
    words[i / 7] |= (static_cast<std::uint64_t>(heights[i]) & 0x1FF) << (9 * (i % 7));
  }
  return std::vector<std::int64_t>(words.begin(), words.end());
}

// A chunk root of the current layout.
inline JavaNBTCompound modernChunk(std::int64_t chunkX, std::int64_t chunkZ,
                                   std::vector<JavaNBT> sections, std::int32_t dataVersion = 4440,
                                   std::vector<JavaNBT> blockEntities = {}) {
  JavaNBTCompound chunk;
  chunk.set("DataVersion", JavaNBT::ofInt(dataVersion));
  chunk.set("xPos", JavaNBT::ofInt(static_cast<std::int32_t>(chunkX)));
  chunk.set("zPos", JavaNBT::ofInt(static_cast<std::int32_t>(chunkZ)));
  chunk.set("sections", listOf(NBTTag::compound, std::move(sections)));
  const NBTTag entityTag = blockEntities.empty() ? NBTTag::end : NBTTag::compound;
  chunk.set("block_entities", listOf(entityTag, std::move(blockEntities)));
  return chunk;
}

// A chunk root of the older layout, its data inside "Level".
inline JavaNBTCompound legacyChunk(std::int64_t chunkX, std::int64_t chunkZ,
                                   std::vector<JavaNBT> sections, std::int32_t dataVersion = 1343) {
  JavaNBTCompound level;
  level.set("xPos", JavaNBT::ofInt(static_cast<std::int32_t>(chunkX)));
  level.set("zPos", JavaNBT::ofInt(static_cast<std::int32_t>(chunkZ)));
  level.set("Sections", listOf(NBTTag::compound, std::move(sections)));
  JavaNBTCompound root;
  root.set("DataVersion", JavaNBT::ofInt(dataVersion));
  root.set("Level", JavaNBT::ofCompound(std::move(level)));
  return root;
}

// A region file put together from chunk records, each at the next free sector.
class RegionWriter {
 public:
  // The chunk compressed with `compression` (1 gzip, 2 zlib, 3 none).
  void addChunk(std::int64_t chunkX, std::int64_t chunkZ, const JavaNBTCompound& chunk,
                int compression = 2) {
    const std::string nbt = NBTWriter::encodeRoot(chunk, false);
    std::string payload = compression == 1   ? deflateData(nbt, CompressionFormat::gzip)
                          : compression == 2 ? deflateData(nbt, CompressionFormat::zlib)
                                             : nbt;
    addRecord(chunkX, chunkZ, static_cast<std::uint8_t>(compression), payload);
  }
  // A record with any compression byte and payload (the external-file flag 128 + type, say).
  void addRecord(std::int64_t chunkX, std::int64_t chunkZ, std::uint8_t compression,
                 std::string_view payload) {
    std::string record;
    const auto length = static_cast<std::uint32_t>(payload.size() + 1);
    for (int shift = 24; shift >= 0; shift -= 8) record += static_cast<char>((length >> shift) & 0xFF);
    record += static_cast<char>(compression);
    record += payload;
    records_[static_cast<std::size_t>((chunkX & 31) + 32 * (chunkZ & 31))] = std::move(record);
  }

  std::string bytes() const {
    std::string file(8192, '\0');
    for (const auto& [index, record] : records_) {
      const std::size_t sector = file.size() / 4096;
      const std::size_t count = (record.size() + 4095) / 4096;
      file[index * 4] = static_cast<char>((sector >> 16) & 0xFF);
      file[index * 4 + 1] = static_cast<char>((sector >> 8) & 0xFF);
      file[index * 4 + 2] = static_cast<char>(sector & 0xFF);
      file[index * 4 + 3] = static_cast<char>(count);
      file += record;
      file.resize((sector + count) * 4096, '\0');
    }
    return file;
  }

 private:
  std::map<std::size_t, std::string> records_;
};

// An item frame entity (or glow item frame) at a block, its position as an int array
// "block_pos", hanging on `facing` (0 down … 5 east), holding `item` when one is named.
inline JavaNBT itemFrameEntity(std::int32_t x, std::int32_t y, std::int32_t z,
                               std::string_view id = "minecraft:item_frame", std::int8_t facing = 3,
                               std::string_view item = "") {
  JavaNBTCompound entity;
  entity.set("id", nbtString(id));
  entity.set("block_pos", JavaNBT::ofIntArray({x, y, z}));
  entity.set("Facing", JavaNBT::ofByte(facing));
  if (!item.empty()) {
    entity.set("Item", JavaNBT::ofCompound(compoundOf(
                           {{"id", nbtString(item)}, {"count", JavaNBT::ofByte(1)}})));
  }
  return JavaNBT::ofCompound(std::move(entity));
}

// The root of an entity chunk ("entities/r.<rx>.<rz>.mca") holding `entities`.
inline JavaNBTCompound entityChunk(std::int64_t chunkX, std::int64_t chunkZ,
                                   std::vector<JavaNBT> entities, std::int32_t dataVersion = 4440) {
  JavaNBTCompound chunk;
  chunk.set("DataVersion", JavaNBT::ofInt(dataVersion));
  chunk.set("Position", JavaNBT::ofIntArray({static_cast<std::int32_t>(chunkX),
                                             static_cast<std::int32_t>(chunkZ)}));
  const NBTTag tag = entities.empty() ? NBTTag::end : NBTTag::compound;
  chunk.set("Entities", listOf(tag, std::move(entities)));
  return chunk;
}

// level.dat with "Data": the name and the given further entries.
inline JavaNBTCompound levelData(std::string_view name,
                                 std::vector<std::pair<std::string, JavaNBT>> entries = {}) {
  JavaNBTCompound data = compoundOf(std::move(entries));
  data.set("LevelName", nbtString(name));
  JavaNBTCompound root;
  root.set("Data", JavaNBT::ofCompound(std::move(data)));
  return root;
}

// A command storage file as the game saves it ("data" → "contents" → "job"), holding the fields
// of one job.
inline std::string commandStorageFile(std::vector<std::pair<std::string, JavaNBT>> job) {
  return gzipNBT(compoundOf(
      {{"data", JavaNBT::ofCompound(compoundOf(
                    {{"contents", JavaNBT::ofCompound(compoundOf(
                                      {{"job", JavaNBT::ofCompound(compoundOf(std::move(job)))}}))}}))}}));
}

// The names in a folder, sorted.
inline std::vector<std::string> sortedEntryNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A player compound at the position.
inline JavaNBTCompound playerCompound(double x, double y, double z, std::string_view dimension) {
  return compoundOf({{"Pos", listOf(NBTTag::double_, {JavaNBT::ofDouble(x), JavaNBT::ofDouble(y),
                                                      JavaNBT::ofDouble(z)})},
                     {"Rotation", listOf(NBTTag::float_, {JavaNBT::ofFloat(90), JavaNBT::ofFloat(10)})},
                     {"Dimension", nbtString(dimension)}});
}

}  // namespace Tessaria::TestingSupport
