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
#include "world_payloads.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/bedrock/jobs/edit_job.hpp"
#include "worlds/leveldb/leveldb_test_writer.hpp"

namespace Tessaria {
namespace {

constexpr const char* overworld = "minecraft:overworld";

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
          entries[bedrockSubChunkKey(x, z, overworld, s)] = Bench::bedrockStoneSection(s);
        }
        entries[bedrockSubChunkKey(x, z, overworld, 4)] = Bench::bedrockMixedSection(4);
        JavaNBTCompound chest;
        chest.set("id", JavaNBT::ofString("Chest"));
        chest.set("x", JavaNBT::ofInt(x * 16 + 1));
        chest.set("y", JavaNBT::ofInt(65));
        chest.set("z", JavaNBT::ofInt(z * 16 + 1));
        entries[bedrockChunkRecordKey(x, z, overworld, BedrockChunkTag::blockEntities)] =
            NBTWriter::encodeRoot(chest, true);
      }
    }
    LDB::Testing::TableSpec table{1, 5, {}};
    std::uint64_t sequence = 1;
    for (const auto& [key, value] : entries) {
      if (key.size() > 9 && key[8] == 0x2F) sectionBytes += static_cast<std::int64_t>(value.size());
      table.entries.emplace_back(LDB::Testing::internalKey(key, sequence++), value);
    }
    LDB::Testing::writeDatabase(copy_.directory->url() / "db", {table}, 2);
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
}  // namespace Tessaria
