// Preview terrain: the 36 × 36 chunks (1,296, the area of the widest preview radius) of a test
// world of hills, lakes and trees, read from its region files, decoded and meshed, reported as
// chunks per second; on one thread and on every core (the loader reads on its own task; reading
// and meshing on all cores splits the chunks among threads). Session: the memory of the world
// preview's scene with that terrain and the bench coral placed in it at 380.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "catalog/palette_lists.hpp"
#include "conversion/conversion_entry.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/conversion_services.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/heap_memory.hpp"
#include "preview/preview_mesh.hpp"
#include "preview/world_placement_scene.hpp"
#include "resident_memory.hpp"
#include "scratch_folder.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"
#include "support/java_world_writer.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/preview/direct_chunk_mesh.hpp"
#include "worlds/preview/direct_region.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

constexpr std::int64_t firstChunk = -18;
constexpr std::int64_t chunkSide = 36;

std::int64_t groundHeight(std::int64_t x, std::int64_t z) {
  return 64 + static_cast<std::int64_t>(std::floor(6 * std::sin(static_cast<double>(x) * 0.07) +
                                                   5 * std::cos(static_cast<double>(z) * 0.09)));
}

// Sections −4 … 5: stone, dirt, grass (sand under water), water to y 62, now and then a tree
// trunk with a leaf crown and a torch.
JavaNBTCompound benchChunk(std::int64_t cx, std::int64_t cz) {
  const std::vector<std::string> palette{
      "minecraft:air", "minecraft:stone", "minecraft:dirt", "minecraft:grass_block[snowy=false]",
      "minecraft:sand", "minecraft:water[level=0]", "minecraft:oak_log[axis=y]",
      "minecraft:oak_leaves[distance=1,persistent=false,waterlogged=false]", "minecraft:torch"};
  std::vector<int> heights(256);
  std::vector<std::vector<int>> columns(256);
  for (std::int64_t z = 0; z < 16; ++z) {
    for (std::int64_t x = 0; x < 16; ++x) {
      const std::int64_t wx = cx * 16 + x, wz = cz * 16 + z;
      const std::int64_t h = groundHeight(wx, wz);
      std::vector<int>& column = columns[static_cast<std::size_t>(z * 16 + x)];
      column.assign(160, 0);  // y −64 … 95
      for (std::int64_t y = -64; y <= h; ++y) {
        column[static_cast<std::size_t>(y + 64)] = y == h ? (h < 63 ? 4 : 3) : y > h - 3 ? 2 : 1;
      }
      for (std::int64_t y = h + 1; y < 63; ++y) column[static_cast<std::size_t>(y + 64)] = 5;
      std::int64_t top = std::max<std::int64_t>(h, 62);
      if (h >= 63 && (wx * 7 + wz * 13) % 61 == 0) {
        for (std::int64_t y = h + 1; y <= h + 4; ++y) column[static_cast<std::size_t>(y + 64)] = 6;
        column[static_cast<std::size_t>(h + 5 + 64)] = 7;
        top = h + 5;
      } else if (h >= 63 && (wx * 3 + wz * 5) % 97 == 0) {
        column[static_cast<std::size_t>(h + 1 + 64)] = 8;
        top = h + 1;
      }
      heights[static_cast<std::size_t>(z * 16 + x)] = static_cast<int>(top + 64 + 1);
    }
  }
  std::vector<JavaNBT> sections;
  for (int sy = -4; sy < 6; ++sy) {
    std::vector<int> indices(4096);
    for (int i = 0; i < 4096; ++i) {
      const int y = i >> 8, column = i & 255;
      indices[static_cast<std::size_t>(i)] = columns[static_cast<std::size_t>(column)][static_cast<std::size_t>((sy + 4) * 16 + y)];
    }
    sections.push_back(modernSection(sy, palette, indices));
  }
  JavaNBTCompound chunk = modernChunk(cx, cz, std::move(sections));
  chunk.set("yPos", JavaNBT::ofInt(-4));
  chunk.set("Heightmaps", JavaNBT::ofCompound(compoundOf(
                              {{"WORLD_SURFACE", JavaNBT::ofLongArray(heightmapWords(heights))}})));
  return chunk;
}

// The test world's region folder, written once per run.
const fs::path& benchWorld() {
  static const fs::path folder = [] {
    static const Bench::ScratchFolder world("tessaria-bench-world-preview");
    const fs::path region = world.path() / "region";
    std::map<std::string, RegionWriter> regions;
    for (std::int64_t cz = firstChunk; cz < firstChunk + chunkSide; ++cz) {
      for (std::int64_t cx = firstChunk; cx < firstChunk + chunkSide; ++cx) {
        regions[regionFileName(cx, cz)].addChunk(cx, cz, benchChunk(cx, cz));
      }
    }
    for (const auto& [name, writer] : regions) writeBytes(region / name, writer.bytes());
    return region;
  }();
  return folder;
}

MinecraftDirectPreviewContext benchContext() {
  MinecraftDirectPreviewContext context;
  context.regionDirectory = benchWorld();
  context.bounds.min = V3i{firstChunk * 16 + 2, 0, firstChunk * 16 + 2};
  context.bounds.max = V3i{(firstChunk + chunkSide - 1) * 16 + 13, 0, (firstChunk + chunkSide - 1) * 16 + 13};
  context.player.y = 70;
  return context;
}

// Runs `work(i)` for i in 0 … count − 1 on `threads` threads.
template <typename Work>
void parallelFor(std::size_t count, unsigned threads, const Work& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

// The loader on a cold cache: every region opened, every chunk read and decoded.
void BM_LoadPreviewArea(benchmark::State& state) {
  const MinecraftDirectPreviewContext context = benchContext();
  std::size_t chunks = 0;
  for (auto _ : state) {
    MinecraftDirectWorldLoader loader;
    const MinecraftDirectWorldData data = loader.load(context);
    chunks += data.chunks.size();
  }
  state.counters["chunks/s"] = benchmark::Counter(static_cast<double>(chunks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadPreviewArea)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder alone on one thread: the decompressed payloads of every chunk, decoded in turn
// (the read, inflate and check of each chunk's text and keys the preview pays for).
void BM_DecodePreviewChunks(benchmark::State& state) {
  std::vector<std::string> payloads;
  for (std::int64_t cz = firstChunk; cz < firstChunk + chunkSide; ++cz) {
    for (std::int64_t cx = firstChunk; cx < firstChunk + chunkSide; ++cx) {
      payloads.push_back(NBTWriter::encodeRoot(benchChunk(cx, cz), false));
    }
  }
  std::size_t decoded = 0;
  for (auto _ : state) {
    for (const std::string& payload : payloads) {
      benchmark::DoNotOptimize(MinecraftDirectChunk::decode(payload).byteCost);
    }
    decoded += payloads.size();
  }
  state.counters["chunks/s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodePreviewChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading, decoding and coarse meshing of every chunk, split among the threads.
void BM_ReadAndMeshPreviewArea(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  const MinecraftDirectPreviewContext context = benchContext();
  std::vector<MinecraftWorldChunkKey> keys;
  for (std::int64_t cz = firstChunk; cz < firstChunk + chunkSide; ++cz) {
    for (std::int64_t cx = firstChunk; cx < firstChunk + chunkSide; ++cx) keys.push_back({cx, cz});
  }
  std::size_t meshed = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<const MinecraftDirectChunk>> decoded(keys.size());
    parallelFor(keys.size(), threads, [&](std::size_t i) {
      const MinecraftWorldChunkKey key = keys[i];
      const FileHandle region = ConfinedFiles::openRegularFile(FileHandle(), context.regionDirectory / regionFileName(key.x, key.z));
      const std::string header = readRegionHeaderBytes(region);
      const std::uint32_t word = bigEndianUInt32(header, regionLocationOffset(key.x, key.z));
      const DirectChunkPayload payload = readChunkPayload(
          region, word >> 8, word & 0xFF, context.regionDirectory / externalChunkFileName(key.x, key.z), key.x, key.z);
      decoded[i] = std::make_shared<const MinecraftDirectChunk>(MinecraftDirectChunk::decode(payload.payload));
    });
    MinecraftDirectWorldData data;
    data.context = context;
    for (std::size_t i = 0; i < keys.size(); ++i) data.chunks[keys[i]] = decoded[i];
    std::atomic<std::size_t> vertices{0};
    parallelFor(keys.size(), threads, [&](std::size_t i) {
      const MinecraftDirectChunkMesh mesh = MinecraftDirectChunkMesh::build(data, keys[i].x, keys[i].z, false, std::nullopt);
      vertices += mesh.mesh.positions.size();
    });
    benchmark::DoNotOptimize(vertices.load());
    meshed += keys.size();
  }
  state.counters["chunks/s"] = benchmark::Counter(static_cast<double>(meshed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndMeshPreviewArea)
    ->Arg(1)
    ->Arg(static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The coral of bench/data converted at 380 with the standard palette, and its preview mesh.
PreviewMeshResult benchCoral() {
  ModelExportService::ConversionServices services{testTaskRunner()};
  ConversionConfig config;
  config.input = {InputSource::Kind::obj,
                  fs::path(TESSARIA_SOURCE_DIR) / "bench" / "data" / "branching_coral.obj"};
  config.options.baseBlockID = "minecraft:stone";
  config.options.paletteBlockIDs.assign(standardPaletteBlockIDs.begin(),
                                        standardPaletteBlockIDs.end());
  config.targetMaxEdgeBlocks = 380;
  BlockGrid grid = ModelExportService::buildGrid(
      config, ModelExportService::paletteBlockIDs(config, &testCatalog()), services);
  return buildPreviewMesh(std::move(grid), {}, 1);
}

// The scene of the Java world preview as the placement screen fills it: the terrain's chunk nodes
// (meshed on all cores), then the coral placed on it and moved and turned a few times, then the
// screen closed. Counters, each in MiB over the resident set before the session: peakMiB, the
// session's peak; heldMiB, what is resident with the scene shown; closedMiB, what stays once the
// scene and its placement are gone and the allocator gave its free pages back.
void BM_WorldPreviewSession(benchmark::State& state) {
  // The allocator as the program sets it (this benchmark runs last: the setting stays for the
  // process).
  boundRetainedHeapMemory();
  double peak = 0, held = 0, closed = 0;
  const MinecraftDirectPreviewContext context = benchContext();
  BlockTextureCache textures{testCatalog()};
  for (auto _ : state) {
    ::malloc_trim(0);
    const double before = Bench::statusMiB("VmRSS:");
    Bench::resetPeakResidentMemory();
    {
      auto scene = std::make_unique<WorldPlacementScene>(&textures);
      const AABBInt area{V3i{firstChunk * 16, 0, firstChunk * 16},
                         V3i{(firstChunk + chunkSide) * 16 - 1, 0, (firstChunk + chunkSide) * 16 - 1}};
      scene->showDirectWorldScene(area, std::nullopt, true, {});
      {
        MinecraftDirectWorldLoader loader;
        const MinecraftDirectWorldData data = loader.load(context);
        std::vector<MinecraftWorldChunkKey> keys;
        for (const auto& [key, chunk] : data.chunks) keys.push_back(key);
        std::vector<DirectChunkMesh> meshes(keys.size());
        parallelFor(keys.size(), std::max(1u, std::thread::hardware_concurrency()),
                    [&](std::size_t i) {
                      MinecraftDirectChunkMesh built = MinecraftDirectChunkMesh::build(
                          data, keys[i].x, keys[i].z, false, std::nullopt);
                      meshes[i] = {{static_cast<std::int32_t>(keys[i].x),
                                    static_cast<std::int32_t>(keys[i].z)},
                                   std::move(built.revision), std::move(built.mesh), false};
                    });
        scene->replaceDirectChunkNodes(meshes);
      }
      {
        const PreviewMeshResult coral = benchCoral();
        scene->placementGrid = std::make_shared<const BlockGrid>(translateGridToOrigin(coral.grid));
        scene->placementMesh =
            std::make_shared<const MeshData>(translatePositionsToOrigin(coral.mesh, coral.grid));
      }
      scene->placementBaseOrigin = V3i{0, 64, 0};
      scene->rebuildPlacementNode();
      for (std::int32_t turn = 0; turn < 4; ++turn) {
        scene->placementOffset = V3i{turn * 8, 0, turn * 4};
        scene->placementRotationQuarterTurns = turn;
        scene->updatePlacementTransform();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      held = Bench::statusMiB("VmRSS:") - before;
      peak = Bench::statusMiB("VmHWM:") - before;
    }
    releaseFreeHeapMemory();
    closed = Bench::statusMiB("VmRSS:") - before;
  }
  state.counters["peakMiB"] = peak;
  state.counters["heldMiB"] = held;
  state.counters["closedMiB"] = closed;
}
BENCHMARK(BM_WorldPreviewSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace Tessaria
