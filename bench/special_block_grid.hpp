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

namespace Tessaria::Shapes::Bench {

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

// FNV-1a over the mesh's arrays and its submeshes' keys and indices, folded to 32 bits (a counter
// holds it exactly): equal for equal meshes, so a faster build shows it draws the same.
inline std::uint32_t meshChecksum(const MeshData& mesh) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto bytes = [&hash](const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ULL;
  };
  bytes(mesh.positions.data(), mesh.positions.size() * sizeof(Vec3f));
  bytes(mesh.normals.data(), mesh.normals.size() * sizeof(Vec3f));
  bytes(mesh.uvs.data(), mesh.uvs.size() * sizeof(Vec2f));
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.indices.empty()) continue;
    const std::string key = submesh.materialKey.text();
    bytes(key.data(), key.size());
    bytes(submesh.indices.data(), submesh.indices.size() * sizeof(std::uint32_t));
  }
  return static_cast<std::uint32_t>(hash ^ hash >> 32);
}

// The benchmark loop over one grid, with its blocks/s, vertex and checksum counters.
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
  state.counters["checksum"] = static_cast<double>(meshChecksum(mesh));
}

}  // namespace Tessaria::Shapes::Bench
