// The 64^3 grids of the shape benchmarks: every cell holds a special block, cycling through a
// list of states so that neighbours of every sort meet, and the loop that meshes the grid again
// and again into one reused mesh, reported as blocks per second on one thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/block_id.hpp"
#include "meshing/shapes/dispatcher.hpp"

namespace tessaria::shapes::bench {

struct SpecialGrid {
  std::vector<SpecialEntry> entries;
  StateMap map;
};

// Cell (x, y, z) of the edge^3 grid, the i-th in x, y, z order, holds state (7i + y) mod count.
inline SpecialGrid cyclingGrid(std::span<const std::string_view> states, std::int64_t edge = 64) {
  SpecialGrid built;
  std::size_t i = 0;
  for (std::int64_t x = 0; x < edge; ++x)
    for (std::int64_t y = 0; y < edge; ++y)
      for (std::int64_t z = 0; z < edge; ++z, ++i) {
        const std::string_view state =
            states[(i * 7 + static_cast<std::size_t>(y)) % states.size()];
        built.entries.push_back({{x, y, z}, BlockID(state)});
        built.map.emplace(V3i{x, y, z}, std::string(state));
      }
  return built;
}

// Empties the mesh but keeps its submeshes (with no indices) and every array's storage, as a
// preview that is meshed again finds its materials already there.
inline void clearKeepingStorage(MeshData& mesh) {
  mesh.positions.clear();
  mesh.normals.clear();
  mesh.uvs.clear();
  for (auto& submesh : mesh.submeshes) submesh.indices.clear();
}

// The benchmark loop over one grid, with its blocks/s and vertex counters.
inline void meshGridRepeatedly(benchmark::State& state, const SpecialGrid& grid) {
  MeshData mesh;
  renderSpecialBlocks(grid.entries, mesh, &grid.map, nullptr, 1);
  for (auto _ : state) {
    clearKeepingStorage(mesh);
    renderSpecialBlocks(grid.entries, mesh, &grid.map, nullptr, 1);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  state.counters["blocks/s"] = benchmark::Counter(
      static_cast<double>(grid.entries.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["vertices"] = static_cast<double>(mesh.positions.size());
}

}  // namespace tessaria::shapes::bench
