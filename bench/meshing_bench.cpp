// Cube meshing of 256^3 grids on three fills (the shell of a converted model, a solid terrain
// block and a random 10 % fill), each benchmark named for the path it times: the greedy mesher on
// its flat volume (BM_GreedyVolume) and on a cell map (BM_GreedyCellMap, the structure mesher's
// input); a naive mesher that draws one quad per visible face (BM_NaivePerFace, the baseline);
// the greedy cube path with its key passes (BM_GreedyCubePathWithKeys: palette states,
// directional faces, powder snow), which the preview takes for grids under 40,000 blocks or
// narrower than 240 in x and z (`prefersLargeGridMesher`); and the per-face mesher, which it
// takes for the others (BM_PerFaceLargeGridMesh). Of the fills the shell (its box 204 wide) goes
// the greedy way in the preview, the terrain and the random fill (256 wide) per face; `perFace`
// says which. The last two run on one thread and on the conversion workers. The preview's own
// mesh step on converted models is `preview_build`'s BM_PreviewMeshStep. The render
// classification of a grid's states is timed from their text and from their ids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/block_id.hpp"
#include "core/conversion_workers.hpp"
#include "meshing/core/greedy_mesher.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"
#include "meshing/core/render_kind.hpp"
#include "preview/large_grid_mesh.hpp"
#include "platform/heap_memory.hpp"
#include "resident_memory.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

constexpr std::int64_t edge = 256;

std::uint64_t noise(std::int64_t x, std::int64_t y, std::int64_t z) {
  return mix64(static_cast<std::uint64_t>(x * 73856093) ^ static_cast<std::uint64_t>(y * 19349663) ^
               static_cast<std::uint64_t>(z * 83492791));
}

GreedyMesher::MaterialVolume emptyVolume() {
  AABBInt box;
  box.include(0, 0, 0);
  box.include(edge - 1, edge - 1, edge - 1);
  return GreedyMesher::MaterialVolume::covering(box);
}

// The two-cell-thick shell of an ellipsoid filling the box, in sixteen colours that follow height
// bands and a coarse noise field, as a converted model's surface comes out.
const GreedyMesher::MaterialVolume& shellVolume() {
  static const GreedyMesher::MaterialVolume volume = [] {
    auto result = emptyVolume();
    const double r = edge / 2.0 - 1;
    for (std::int64_t z = 0; z < edge; ++z) {
      for (std::int64_t y = 0; y < edge; ++y) {
        for (std::int64_t x = 0; x < edge; ++x) {
          const double dx = (x - r) / r, dy = (y - r) / (r * 0.8), dz = (z - r) / (r * 0.9);
          const double d = std::sqrt(dx * dx + dy * dy + dz * dz) * r;
          if (d > r * 0.8 || d < r * 0.8 - 2) continue;
          const std::uint32_t band = static_cast<std::uint32_t>(y / 24);
          const std::uint32_t patch = static_cast<std::uint32_t>(noise(x / 12, y / 12, z / 12) % 3);
          result.materials[result.indexOf(x, y, z)] = 1 + (band + patch) % 16;
        }
      }
    }
    return result;
  }();
  return volume;
}

// Rolling terrain: stone under three layers of dirt and a grass top, the surface between y 64 and
// y 192 from a few waves, so that the hills show steps on every side.
const GreedyMesher::MaterialVolume& terrainVolume() {
  static const GreedyMesher::MaterialVolume volume = [] {
    auto result = emptyVolume();
    for (std::int64_t z = 0; z < edge; ++z) {
      for (std::int64_t x = 0; x < edge; ++x) {
        const double h = 128 + 40 * std::sin(x * 0.031) * std::cos(z * 0.027) +
                         20 * std::sin((x + 2 * z) * 0.011) + 4 * std::sin(x * 0.21 + z * 0.17);
        const std::int64_t top = static_cast<std::int64_t>(h);
        for (std::int64_t y = 0; y <= top; ++y) {
          const std::uint32_t material = y == top ? 3 : y + 3 >= top ? 2 : 1;
          result.materials[result.indexOf(x, y, z)] = material;
        }
      }
    }
    return result;
  }();
  return volume;
}

// One cell in ten filled at random, in four materials.
const GreedyMesher::MaterialVolume& randomVolume() {
  static const GreedyMesher::MaterialVolume volume = [] {
    auto result = emptyVolume();
    std::mt19937_64 random(5);
    for (auto& material : result.materials) {
      const std::uint64_t roll = random();
      if (roll % 10 == 0) material = 1 + static_cast<std::uint32_t>((roll >> 8) % 4);
    }
    return result;
  }();
  return volume;
}

const GreedyMesher::MaterialVolume& volumeOf(std::int64_t fill) {
  return fill == 0 ? shellVolume() : fill == 1 ? terrainVolume() : randomVolume();
}

CellMap<std::uint32_t> cellsOf(const GreedyMesher::MaterialVolume& volume) {
  CellMap<std::uint32_t> cells;
  std::size_t count = 0;
  for (const std::uint32_t material : volume.materials) count += material != 0;
  cells.reserve(count);
  for (std::int64_t z = 0; z < volume.sizeZ; ++z) {
    for (std::int64_t y = 0; y < volume.sizeY; ++y) {
      for (std::int64_t x = 0; x < volume.sizeX; ++x) {
        const std::uint32_t material = volume.materials[volume.indexOf(x, y, z)];
        if (material != 0) cells.insertOrAssign({x, y, z}, material);
      }
    }
  }
  return cells;
}

AABBInt boundsOf(const GreedyMesher::MaterialVolume& volume) {
  AABBInt box;
  box.include(volume.origin);
  box.include(volume.origin.x + volume.sizeX - 1, volume.origin.y + volume.sizeY - 1,
              volume.origin.z + volume.sizeZ - 1);
  return box;
}

// The baseline: every face of a filled cell whose neighbour is empty becomes its own quad, filed
// under the same keys as the greedy mesher's.
MeshData naiveMesh(const GreedyMesher::MaterialVolume& volume) {
  MeshData mesh;
  std::unordered_map<std::uint64_t, std::size_t> submeshes;
  const auto at = [&](std::int64_t x, std::int64_t y, std::int64_t z) -> std::uint32_t {
    if (x < 0 || y < 0 || z < 0 || x >= volume.sizeX || y >= volume.sizeY || z >= volume.sizeZ) {
      return 0;
    }
    return volume.materials[volume.indexOf(x, y, z)];
  };
  for (std::int64_t z = 0; z < volume.sizeZ; ++z) {
    for (std::int64_t y = 0; y < volume.sizeY; ++y) {
      for (std::int64_t x = 0; x < volume.sizeX; ++x) {
        const std::uint32_t material = at(x, y, z);
        if (material == 0) continue;
        for (const VoxelFace face : allVoxelFaces) {
          const Vec3f n = normal(face);
          const auto dx = static_cast<std::int64_t>(n.x), dy = static_cast<std::int64_t>(n.y),
                     dz = static_cast<std::int64_t>(n.z);
          if (at(x + dx, y + dy, z + dz) != 0) continue;
          const std::uint64_t key = std::uint64_t{material} * 8 + static_cast<std::uint64_t>(face);
          auto [found, inserted] = submeshes.try_emplace(key, mesh.submeshes.size());
          if (inserted) {
            mesh.submeshes.push_back(
                {MaterialKey(BlockID::fromRaw(std::to_string(material)), face), {}});
          }
          // The face's four corners: the cell's corners on that side.
          const float fx = static_cast<float>(x), fy = static_cast<float>(y),
                      fz = static_cast<float>(z);
          const auto base = static_cast<std::uint32_t>(mesh.positions.size());
          for (int corner = 0; corner < 4; ++corner) {
            const float a = static_cast<float>(corner == 1 || corner == 2);
            const float b = static_cast<float>(corner >= 2);
            Vec3f p{fx, fy, fz};
            if (dx != 0) p = {fx + (dx > 0), fy + a, fz + b};
            if (dy != 0) p = {fx + b, fy + (dy > 0), fz + a};
            if (dz != 0) p = {fx + a, fy + b, fz + (dz > 0)};
            mesh.positions.push_back(p);
            mesh.normals.push_back(n);
            mesh.uvs.push_back({a, b});
          }
          mesh.submeshes[found->second].indices.insert(
              mesh.submeshes[found->second].indices.end(),
              {base, base + 1, base + 2, base, base + 2, base + 3});
        }
      }
    }
  }
  return mesh;
}

void report(benchmark::State& state, const MeshData& mesh) {
  state.counters["quads"] = static_cast<double>(mesh.positions.size() / 4);
  state.counters["submeshes"] = static_cast<double>(mesh.submeshes.size());
}

void fillLabel(benchmark::State& state) {
  constexpr std::array<const char*, 3> names{"shell", "terrain", "random 10%"};
  state.SetLabel(names[static_cast<std::size_t>(state.range(0))]);
}

// The page faults of the process so far and the CPU time the system spent for it, in ms.
struct KernelUse {
  double faults = 0;
  double systemMs = 0;

  static KernelUse now() { return {Bench::pageFaults(), Bench::systemMs()}; }
};

// Counters per call of what the kernel did between `before` and now: faults, the pages the
// calls touched first (each mesh's output, mostly); systemMs, the kernel's time for them.
void reportKernelUse(benchmark::State& state, const KernelUse& before) {
  const KernelUse after = KernelUse::now();
  const double calls =
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["faults"] = (after.faults - before.faults) / calls;
  state.counters["systemMs"] = (after.systemMs - before.systemMs) / calls;
}

// The allocator as the program sets it at start, for every benchmark here: a mesh's large lists
// come from and go back to the heap as they do there. Left to itself glibc raises its thresholds
// as the first meshes come and go, and how many pages the later calls fault in again then depends
// on what ran before in the process.
[[maybe_unused]] const bool allocatorSet = [] {
  boundRetainedHeapMemory();
  return true;
}();

// The volume is built and its pages are touched before the loop.
void BM_GreedyVolume(benchmark::State& state) {
  const auto& volume = volumeOf(state.range(0));
  fillLabel(state);
  MeshData mesh;
  const KernelUse before = KernelUse::now();
  for (auto _ : state) {
    mesh = GreedyMesher::meshVolume(volume, 1);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  reportKernelUse(state, before);
  report(state, mesh);
}
BENCHMARK(BM_GreedyVolume)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_GreedyCellMap(benchmark::State& state) {
  const auto& volume = volumeOf(state.range(0));
  const CellMap<std::uint32_t> cells = cellsOf(volume);
  const AABBInt bounds = boundsOf(volume);
  fillLabel(state);
  MeshData mesh;
  const KernelUse before = KernelUse::now();
  for (auto _ : state) {
    mesh = GreedyMesher::meshCells(cells, bounds, 1);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  reportKernelUse(state, before);
  report(state, mesh);
}
BENCHMARK(BM_GreedyCellMap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_NaivePerFace(benchmark::State& state) {
  const auto& volume = volumeOf(state.range(0));
  fillLabel(state);
  MeshData mesh;
  for (auto _ : state) {
    mesh = naiveMesh(volume);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  report(state, mesh);
}
BENCHMARK(BM_NaivePerFace)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The sixteen materials of the fills as block states, some with directional faces and one powder
// snow.
constexpr std::array<const char*, 16> fillStates{"minecraft:stone",
                                                 "minecraft:dirt",
                                                 "minecraft:grass_block[snowy=false]",
                                                 "minecraft:furnace[facing=north,lit=false]",
                                                 "minecraft:oak_log[axis=y]",
                                                 "minecraft:powder_snow",
                                                 "minecraft:dispenser[facing=up,triggered=false]",
                                                 "minecraft:sandstone",
                                                 "minecraft:bricks",
                                                 "minecraft:white_wool",
                                                 "minecraft:red_wool",
                                                 "minecraft:observer[facing=south,powered=false]",
                                                 "minecraft:deepslate[axis=y]",
                                                 "minecraft:blast_furnace[facing=east,lit=true]",
                                                 "minecraft:cobblestone",
                                                 "minecraft:barrel[facing=up,open=false]"};

// The fill as a block grid of the fills' states, as a conversion hands it to the preview.
const BlockGrid& gridOf(std::int64_t fill) {
  static std::array<std::optional<BlockGrid>, 3> grids;
  std::optional<BlockGrid>& grid = grids.at(static_cast<std::size_t>(fill));
  if (!grid) {
    const auto& volume = volumeOf(fill);
    grid.emplace();
    std::array<BlockID, 16> ids;
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = BlockID(fillStates[i]);
    for (std::int64_t z = 0; z < volume.sizeZ; ++z) {
      for (std::int64_t y = 0; y < volume.sizeY; ++y) {
        for (std::int64_t x = 0; x < volume.sizeX; ++x) {
          const std::uint32_t material = volume.materials[volume.indexOf(x, y, z)];
          if (material != 0) grid->setBlock({x, y, z}, ids[(material - 1) % ids.size()]);
        }
      }
    }
  }
  return *grid;
}

// The greedy cube path (`buildGreedyCubeMesh`) on the fills, with the fills' states as its
// palette: the preview's path for small or narrow grids (`perFace` 0: the shell). The second
// argument is the thread count of the conversion workers it spreads its planes over (0: all
// cores).
void BM_GreedyCubePathWithKeys(benchmark::State& state) {
  const auto& volume = volumeOf(state.range(0));
  const CellMap<std::uint32_t> cells = cellsOf(volume);
  const AABBInt bounds = boundsOf(volume);
  CubePalette palette;
  for (std::uint32_t i = 0; i < fillStates.size(); ++i) palette.emplace(i + 1, fillStates[i]);
  fillLabel(state);
  const ConversionWorkerScope workers(static_cast<std::size_t>(state.range(1)),
                                      &TestingSupport::testTaskRunner());
  MeshData mesh;
  const KernelUse before = KernelUse::now();
  for (auto _ : state) {
    mesh = buildGreedyCubeMesh(cells, bounds, palette, {}, 1, forEachConversionChunk);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  reportKernelUse(state, before);
  report(state, mesh);
  state.counters["perFace"] = prefersLargeGridMesher(gridOf(state.range(0))) ? 1 : 0;
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
}
BENCHMARK(BM_GreedyCubePathWithKeys)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The per-face mesher (`buildLargeGridMesh`) on the fills as grids: the preview's path for large,
// wide grids (`perFace` 1: the terrain; the shell beside it for the greedy path's comparison), on
// one thread and on the conversion workers (0: all cores).
void BM_PerFaceLargeGridMesh(benchmark::State& state) {
  const BlockGrid& grid = gridOf(state.range(0));
  fillLabel(state);
  const ConversionWorkerScope workers(static_cast<std::size_t>(state.range(1)),
                                      &TestingSupport::testTaskRunner());
  MeshData mesh;
  const KernelUse before = KernelUse::now();
  for (auto _ : state) {
    mesh = buildLargeGridMesh(grid, 1);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  reportKernelUse(state, before);
  report(state, mesh);
  state.counters["perFace"] = prefersLargeGridMesher(grid) ? 1 : 0;
  state.counters["threads"] = static_cast<double>(conversionWorkerCount());
}
// The random fill's millions of single faces take seconds a call, and no model or world looks
// like it.
BENCHMARK(BM_PerFaceLargeGridMesh)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// A hundred states of every kind, classified from their text and from their ids.
const std::vector<std::string>& classifiedStates() {
  static const std::vector<std::string> states = [] {
    std::vector<std::string> result;
    for (const char* name :
         {"stone",    "oak_stairs", "oak_slab",  "oak_fence", "glass", "water",
          "poppy",    "oak_door",   "iron_bars", "red_bed",   "chest", "cobblestone_wall",
          "oak_sign", "lantern",    "torch",     "wheat",     "rail",  "lever",
          "hopper",   "anvil"}) {
      for (const char* properties : {"", "[facing=north]", "[waterlogged=true]", "[type=top]",
                                     "[facing=east,half=top,waterlogged=false]"}) {
        result.push_back(std::string("minecraft:") + name + properties);
      }
    }
    return result;
  }();
  return states;
}

void BM_RenderKindFromText(benchmark::State& state) {
  const auto& states = classifiedStates();
  for (auto _ : state) {
    for (const std::string& text : states) benchmark::DoNotOptimize(previewRenderKind(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * states.size()));
}
BENCHMARK(BM_RenderKindFromText);

void BM_RenderClassFromText(benchmark::State& state) {
  const auto& states = classifiedStates();
  for (auto _ : state) {
    for (const std::string& text : states) benchmark::DoNotOptimize(renderClass(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * states.size()));
}
BENCHMARK(BM_RenderClassFromText);

void BM_RenderClassFromId(benchmark::State& state) {
  std::vector<BlockID> ids;
  for (const std::string& text : classifiedStates()) ids.push_back(BlockID::fromRaw(text));
  for (auto _ : state) {
    for (const BlockID& id : ids) benchmark::DoNotOptimize(renderClass(id));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ids.size()));
}
BENCHMARK(BM_RenderClassFromId);

}  // namespace
}  // namespace Tessaria
