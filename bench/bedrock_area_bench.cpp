// The area read of the placement preview over a 256 × 256 footprint (17 × 17 chunk columns) of a
// test world written at start: per column eight sections of plain stone, one section of mixed
// blocks with a waterlogged cell per row and a door, and a block-entity record. Reports columns
// per second and the bytes of sub-chunk records read. Also the planning and writing of an edit of
// 524,288 cells (a 64 × 128 × 64 block of glass beside the area) as a job into an empty world
// folder: cells per second and the bytes of its structures and request.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "nbt/nbt_writer.hpp"
#include "worlds/bedrock/area_read.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/edit_capture.hpp"
#include "worlds/bedrock/edit_job.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"

namespace tessaria {
namespace {

constexpr const char* overworld = "minecraft:overworld";

JavaNBTCompound state(const char* name, JavaNBTCompound states = {}) {
  JavaNBTCompound compound;
  compound.set("name", JavaNBT::ofString(name));
  compound.set("states", JavaNBT::ofCompound(std::move(states)));
  compound.set("version", JavaNBT::ofInt(18163713));
  return compound;
}

void appendWord(std::string& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xff));
}

// A layer at 8 bits per index.
void appendLayer(std::string& out, const std::vector<JavaNBTCompound>& palette,
                 const std::vector<std::uint8_t>& indices) {
  out.push_back(static_cast<char>(8 << 1));
  for (std::size_t p = 0; p < 4096; p += 4) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j) word |= std::uint32_t{indices[p + j]} << (8 * j);
    appendWord(out, word);
  }
  appendWord(out, static_cast<std::uint32_t>(palette.size()));
  for (const JavaNBTCompound& entry : palette) out += NBTWriter::encodeRoot(entry, true);
}

std::string stoneSection(std::int8_t y) {
  std::string out{9, 1, static_cast<char>(y), 0};
  return out + NBTWriter::encodeRoot(state("minecraft:stone"), true);
}

std::string mixedSection(std::int8_t y) {
  const auto bit = [](const char* key, bool on) {
    JavaNBTCompound c;
    c.set(key, JavaNBT::ofByte(on ? 1 : 0));
    return c;
  };
  JavaNBTCompound lower = bit("upper_block_bit", false);
  JavaNBTCompound upper = bit("upper_block_bit", true);
  for (JavaNBTCompound* half : {&lower, &upper}) {
    half->set("door_hinge_bit", JavaNBT::ofByte(0));
    half->set("open_bit", JavaNBT::ofByte(0));
    half->set("minecraft:cardinal_direction", JavaNBT::ofString("north"));
  }
  JavaNBTCompound depth;
  depth.set("liquid_depth", JavaNBT::ofInt(0));
  const std::vector<JavaNBTCompound> first = {
      state("minecraft:air"), state("minecraft:dirt"), state("minecraft:grass_block"),
      state("minecraft:barrier"), state("minecraft:wooden_door", lower),
      state("minecraft:wooden_door", upper)};
  std::vector<std::uint8_t> indices(4096);
  std::vector<std::uint8_t> water(4096, 0);
  for (std::size_t w = 0; w < 4096; ++w) {
    const std::size_t ly = w % 16;
    indices[w] = ly < 4 ? 1 : ly == 4 ? 2 : 0;
    if (ly == 5 && (w / 16) % 16 == 3) {
      indices[w] = 3;
      water[w] = 1;
    }
  }
  indices[8 * 256 + 8 * 16 + 5] = 4;
  indices[8 * 256 + 8 * 16 + 6] = 5;
  std::string out{9, 2, static_cast<char>(y)};
  appendLayer(out, first, indices);
  appendLayer(out, {state("minecraft:air"), state("minecraft:water", depth)}, water);
  return out;
}

class World {
 public:
  static World& shared() {
    static World world;
    return world;
  }
  const BedrockPreviewCopy& copy() const { return copy_; }
  std::int64_t sectionBytes = 0;

 private:
  World() {
    copy_.directory = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
    std::map<std::string, std::string> entries;
    JavaNBTCompound player;
    player.set("Pos", JavaNBT::ofList(NBTTag::float_, {JavaNBT::ofFloat(128.5F), JavaNBT::ofFloat(70),
                                                      JavaNBT::ofFloat(128.5F)}));
    entries["~local_player"] = NBTWriter::encodeRoot(player, true);
    for (std::int32_t x = 0; x <= 16; ++x) {
      for (std::int32_t z = 0; z <= 16; ++z) {
        for (std::int8_t s = -4; s < 4; ++s) {
          entries[bedrockSubChunkKey(x, z, overworld, s)] = stoneSection(s);
        }
        entries[bedrockSubChunkKey(x, z, overworld, 4)] = mixedSection(4);
        JavaNBTCompound chest;
        chest.set("id", JavaNBT::ofString("Chest"));
        chest.set("x", JavaNBT::ofInt(x * 16 + 1));
        chest.set("y", JavaNBT::ofInt(65));
        chest.set("z", JavaNBT::ofInt(z * 16 + 1));
        entries[bedrockChunkRecordKey(x, z, overworld, BedrockChunkTag::blockEntities)] =
            NBTWriter::encodeRoot(chest, true);
      }
    }
    ldb::testing::TableSpec table{1, 5, {}};
    std::uint64_t sequence = 1;
    for (const auto& [key, value] : entries) {
      if (key.size() > 9 && key[8] == 0x2F) sectionBytes += static_cast<std::int64_t>(value.size());
      table.entries.emplace_back(ldb::testing::internalKey(key, sequence++), value);
    }
    ldb::testing::writeDatabase(copy_.directory->url() / "db", {table}, 2);
    JavaNBTCompound level;
    level.set("lastOpenedWithVersion",
              JavaNBT::ofList(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofInt(26), JavaNBT::ofInt(50)}));
    std::ofstream(copy_.directory->url() / "level.dat", std::ios::binary)
        << std::string(8, '\0') << NBTWriter::encodeRoot(level, true);
  }
  BedrockPreviewCopy copy_;
};

void BM_AreaRead256(benchmark::State& state) {
  World& world = World::shared();
  std::size_t chunks = 0;
  for (auto _ : state) {
    BedrockAreaRead read = readBedrockArea(world.copy(), 128, {}, {}, false);
    chunks = read.blocks.chunks.size();
    benchmark::DoNotOptimize(read);
  }
  state.counters["columns/s"] = benchmark::Counter(static_cast<double>(chunks * state.iterations()),
                                                   benchmark::Counter::kIsRate);
  state.SetBytesProcessed(world.sectionBytes * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AreaRead256)->Unit(benchmark::kMillisecond);

void BM_PlanAndWrite524288(benchmark::State& state) {
  World& world = World::shared();
  const BedrockAreaEnvironment snapshot = readBedrockArea(world.copy(), 128, {}, {}, false).environment;
  BlockGrid grid;
  grid.fill({300, -100, 0}, {363, 27, 63}, BlockID("minecraft:glass"));
  std::unique_ptr<BedrockLevelDB> db = BedrockLevelDB::open(world.copy().directory->url() / "db");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const BedrockCapturedEdit edit = captureEdit(grid, snapshot, BedrockWorldEditMode::place);
    bytes = static_cast<std::int64_t>(edit.request.size());
    for (const std::string& structure : edit.structures) bytes += static_cast<std::int64_t>(structure.size());
    // The job's pack and its journal (with the undo record of every cell) in an empty world folder.
    const auto folder = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
    writeJob(edit, folder->url(), *db, std::nullopt, "minecraft:overworld");
  }
  db->close();
  state.counters["cells/s"] = benchmark::Counter(524288.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["payload bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlanAndWrite524288)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaria
