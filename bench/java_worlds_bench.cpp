// Java world reading: every chunk of a full 32 × 32-chunk region inflated, parsed and its sections
// decoded (palettes to states, packed indices unpacked), reported as chunks per second; and the
// area read of a 256 × 256 footprint through the store, surface profile included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.hpp"
#include "world_payloads.hpp"
#include "support/java_world_writer.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

// Builds one region file in memory with all 1024 chunk slots filled and measures reading it at two
// levels. The first benchmark calls the region and section decoders directly on the bytes; the
// second writes the same bytes into a small world folder and reads an area through the store. Both
// take the region from sharedRegion, so it is generated once, outside the timed loops.
std::string benchRegion() {
  RegionWriter writer;
  for (int cz = 0; cz < 32; ++cz) {
    for (int cx = 0; cx < 32; ++cx) writer.addChunk(cx, cz, Bench::javaBenchChunk(cx, cz));
  }
  return writer.bytes();
}

const std::string& sharedRegion() {
  static const std::string region = benchRegion();
  return region;
}

void BM_ReadRegionChunksAndSections(benchmark::State& state) {
  const std::string& region = sharedRegion();
  std::size_t blocks = 0;
  for (auto _ : state) {
    for (int cz = 0; cz < 32; ++cz) {
      for (int cx = 0; cx < 32; ++cx) {
        // Dereferenced below without a test, which holds because benchRegion fills each of the 32
        // × 32 slots.
        const auto chunk = readChunkFromRegion(region, cx, cz);
        for (const auto& [y, section] : sectionsByY(*chunk, 4440)) {
          const std::vector<JavaNBT> palette = sectionPalette(section, 4440);
          const std::vector<BlockID> states = sectionPaletteBlockIDs(palette);
          const SectionIndices indices = sectionBlockIndices(section, states.size());
          // Reads the last of the section's 4096 indices so that the decoding has a used result.
          // The sum is not a number of blocks.
          blocks += indices[4095];
        }
      }
    }
  }
  benchmark::DoNotOptimize(blocks);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
  state.counters["region_MiB"] = static_cast<double>(region.size()) / (1 << 20);
}
BENCHMARK(BM_ReadRegionChunksAndSections)->Unit(benchmark::kMillisecond);

void BM_AreaRead256(benchmark::State& state) {
  const Bench::ScratchFolder folder("tessaria-bench-java-world");
  const fs::path& world = folder.path();
  writeBytes(world / "region" / "r.0.0.mca", sharedRegion());
  writeBytes(world / "level.dat", gzipNBT(levelData("Bench")));
  MinecraftJavaWorldStore store({world, world, nullptr});
  AABBInt box;
  // Both corners are inclusive: 256 × 384 × 256 cells. They lie within r.0.0.mca, which spans
  // blocks 0 to 511 on x and z.
  box.include(0, -64, 0);
  box.include(255, 319, 255);
  std::size_t blocks = 0;
  for (auto _ : state) {
    blocks += store.readArea(world, "minecraft:overworld", box, 16).grid.blocks.size();
  }
  benchmark::DoNotOptimize(blocks);
  // Items are chunks: 256 / 16 = 16 along each side, 16 × 16 = 256 per pass.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
  fs::remove_all(world);
}
BENCHMARK(BM_AreaRead256)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
