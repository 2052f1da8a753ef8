// Test worlds of the area read and the edit planning: sub-chunk records written from palettes
// and indices, the player record, a writer version in "level.dat", and preview copies holding a
// database of given keys.
#pragma once

#include <fstream>
#include <sstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "worlds/bedrock/bedrock_store_test_support.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"

namespace Tessaria::TestingSupport {

using TestingSupport::errorText;
using TestingSupport::littleEndianNBT;

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` to `path`, making its folders.
inline void writeText(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline JavaNBTCompound compoundOf(std::vector<JavaNBTCompound::Entry> entries) {
  return *JavaNBTCompound::fromEntries(std::move(entries));
}

inline JavaNBTCompound state(const char* name, JavaNBTCompound states = {}) {
  return compoundOf({{"name", JavaNBT::ofString(name)},
                     {"states", JavaNBT::ofCompound(std::move(states))},
                     {"version", JavaNBT::ofInt(18163713)}});
}

// One storage layer: its palette and one index per cell (all 0 when empty).
struct Layer {
  std::vector<JavaNBTCompound> palette;
  std::vector<std::uint32_t> indices;
};

inline void appendWord(std::string& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

// A version 9 sub-chunk record, 8 bits per index (no bits for a one-entry palette).
inline std::string subChunk(std::int8_t y, const std::vector<Layer>& layers) {
  std::string out{9, static_cast<char>(layers.size()), static_cast<char>(y)};
  for (const Layer& layer : layers) {
    if (layer.palette.size() == 1) {
      out.push_back(0);
    } else {
      out.push_back(static_cast<char>(8 << 1));
      for (std::size_t p = 0; p < 4096; p += 4) {
        std::uint32_t word = 0;
        for (std::size_t j = 0; j < 4; ++j) {
          const std::uint32_t index = layer.indices.empty() ? 0 : layer.indices[p + j];
          word |= index << (8 * j);
        }
        appendWord(out, word);
      }
      appendWord(out, static_cast<std::uint32_t>(layer.palette.size()));
    }
    for (const JavaNBTCompound& entry : layer.palette) out += littleEndianNBT(entry);
  }
  return out;
}

inline std::size_t cell(int x, int y, int z) {
  return static_cast<std::size_t>(((x & 15) * 256) + ((z & 15) * 16) + (y & 15));
}

// The local player record as the game writes it, "Pos" at eye height; player() takes the feet,
// 1.62 below the eyes.
inline std::string playerAtEyes(float x, float eyeY, float z) {
  JavaNBTCompound record;
  record.set("Pos", JavaNBT::ofList(NBTTag::float_, {JavaNBT::ofFloat(x), JavaNBT::ofFloat(eyeY),
                                                    JavaNBT::ofFloat(z)}));
  record.set("DimensionId", JavaNBT::ofInt(0));
  return littleEndianNBT(record);
}
inline std::string player(float x, float feetY, float z) {
  return playerAtEyes(x, feetY + 1.62F, z);
}

inline constexpr const char* overworld = "minecraft:overworld";

// A "level.dat" last written by 1.26.`patch`.
inline void writeLevelDat(const std::filesystem::path& path, std::int32_t patch) {
  JavaNBTCompound root;
  root.set("lastOpenedWithVersion",
           JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofInt(26), JavaNBT::ofInt(patch)}));
  std::ofstream(path, std::ios::binary) << std::string(8, '\0') << littleEndianNBT(root);
}

// A preview copy whose database holds `entries`, of a world last written by 1.26.50.
inline BedrockPreviewCopy copyOf(const std::map<std::string, std::string>& entries) {
  BedrockPreviewCopy copy;
  copy.directory = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  TestingSupport::writeDatabase(copy.directory->url() / "db", entries);
  writeLevelDat(copy.directory->url() / "level.dat", 50);
  copy.copyMilliseconds = 1000;
  return copy;
}

inline JavaNBTCompound door(bool upper, bool hinge, const char* facing, bool open) {
  return state("minecraft:wooden_door",
               compoundOf({{"door_hinge_bit", JavaNBT::ofByte(hinge ? 1 : 0)},
                           {"minecraft:cardinal_direction", JavaNBT::ofString(facing)},
                           {"open_bit", JavaNBT::ofByte(open ? 1 : 0)},
                           {"upper_block_bit", JavaNBT::ofByte(upper ? 1 : 0)}}));
}

// Chunk (0, 0): plain stone in section 3; in section 4 a door (y 69 and 70, x 8, z 8), a
// waterlogged barrier at (6, 65, 6) and stone below.
inline std::map<std::string, std::string> testWorld() {
  const std::string stone = subChunk(3, {{{state("minecraft:stone")}, {}}});
  Layer first{{state("minecraft:air"), door(false, false, "north", true), door(true, true, "east", false),
               state("minecraft:barrier")},
              std::vector<std::uint32_t>(4096, 0)};
  first.indices[cell(8, 69, 8)] = 1;
  first.indices[cell(8, 70, 8)] = 2;
  first.indices[cell(6, 65, 6)] = 3;
  Layer water{{state("minecraft:air"),
               state("minecraft:water", compoundOf({{"liquid_depth", JavaNBT::ofInt(0)}}))},
              std::vector<std::uint32_t>(4096, 0)};
  water.indices[cell(6, 65, 6)] = 1;
  return {{"~local_player", player(8.5F, 70, 8.5F)},
          {bedrockSubChunkKey(0, 0, overworld, 3), stone},
          {bedrockSubChunkKey(0, 0, overworld, 4), subChunk(4, {first, water})}};
}

// The database of the world folder as the game leaves it: the test world with a saved chunk
// (0, 0) whose section 3 is stone but for `block` at `at`, and the receipts of jobs in `words`.
inline void writeGameDatabase(const std::filesystem::path& world, V3i at,
                              const std::map<std::string, std::string>& words, const char* block) {
  std::map<std::string, std::string> entries = testWorld();
  entries[bedrockChunkRecordKey(0, 0, overworld, BedrockChunkTag::version)] = "\x28";
  Layer layer{{state("minecraft:stone"), state(block)}, std::vector<std::uint32_t>(4096, 0)};
  layer.indices[cell(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(at.z))] = 1;
  entries[bedrockSubChunkKey(0, 0, overworld, 3)] = subChunk(3, {layer});
  if (!words.empty()) entries["DynamicProperties"] = TestingSupport::jobReceipts(words);
  std::filesystem::remove_all(world / "db");
  TestingSupport::writeDatabase(world / "db", entries);
  std::ofstream(world / "db" / "LOCK") << "";
}

// The value of a key in the world's database as its pack journal shows it.
inline std::optional<std::string> journalValue(const std::filesystem::path& world, const std::string& key) {
  auto db = BedrockLevelDB::open(world / "db");
  db->journal = BedrockPackJournal::read(world);
  const std::optional<std::string> value = db->get(key);
  db->close();
  return value;
}

// The pack ids of the world's registration file in order; none without the file.
inline std::vector<std::string> registeredPacks(const std::filesystem::path& world) {
  std::vector<std::string> ids;
  const std::filesystem::path file = world / BedrockPackJournal::registrationFileName;
  if (!std::filesystem::exists(file)) return ids;
  for (const nlohmann::json& entry : nlohmann::json::parse(readText(file))) ids.push_back(entry["pack_id"]);
  return ids;
}

}  // namespace Tessaria::TestingSupport
