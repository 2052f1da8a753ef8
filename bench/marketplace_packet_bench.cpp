// The preview-mesh packet: decoding a million block faces, as ten packets of the largest mesh
// one packet holds (100,000 quads on 400,000 vertices), and encoding one such mesh.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "marketplace/client/marketplace_face_packet.hpp"

namespace Tessaria {
namespace {

// At six indices a quad, one mesh carries 600,000 indices. More faces need more packets, not a
// larger value here.
constexpr std::uint32_t quadsPerPacket = 100'000;

// The faces of a terrain of columns: each quad faces one of six directions, on whole corners,
// with its normal and texture coordinates, in one of eight materials.
MeshData blockFaces(std::uint32_t quads, std::uint32_t seed) {
  static constexpr std::array<std::array<Vec3f, 4>, 6> faces{{
      {{{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}},
      {{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}},
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      {{{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}},
      {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}},
      {{{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}}},
  }};
  // Entry i is the normal of row i in `faces`, so both tables must keep the same order.
  static constexpr std::array<Vec3f, 6> normals{{{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1},
                                                 {-1, 0, 0}, {1, 0, 0}}};
  static constexpr std::array<Vec2f, 4> uvs{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  MeshData mesh;
  mesh.positions.reserve(4 * quads);
  mesh.normals.reserve(4 * quads);
  mesh.uvs.reserve(4 * quads);
  for (int m = 0; m < 8; ++m) {
    mesh.submeshes.push_back(
        {MaterialKey::parse("minecraft:stone_" + std::to_string(m) + "|preview_texture=stone"), {}});
  }
  std::uint32_t state = seed;
  for (std::uint32_t q = 0; q < quads; ++q) {
    // Unsigned overflow wraps, so a seed gives the same mesh on every run. The picks below shift
    // first because the lowest bits of such a generator repeat after a few steps.
    state = state * 1'664'525u + 1'013'904'223u;
    const std::uint32_t face = (state >> 8) % 6;
    const float x = static_cast<float>(q % 300);
    // Quads fill a 300 by 300 floor row by row: q = 301 lands on x 1, z 1. From q = 90,000 on they
    // start over at the first column.
    const float z = static_cast<float>((q / 300) % 300);
    const float y = static_cast<float>((state >> 16) % 64);
    // Must be read before the four corners are added. All submeshes index the same vertex arrays,
    // so the third quad starts at 8 and adds 8, 9, 10 and 8, 10, 11.
    const auto first = static_cast<std::uint32_t>(mesh.positions.size());
    for (int k = 0; k < 4; ++k) {
      const Vec3f& corner = faces[face][k];
      mesh.positions.push_back({x + corner.x, y + corner.y, z + corner.z});
      mesh.normals.push_back(normals[face]);
      mesh.uvs.push_back(uvs[k]);
    }
    auto& indices = mesh.submeshes[(state >> 24) % 8].indices;
    indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  }
  return mesh;
}

void BM_DecodeMillionFaces(benchmark::State& state) {
  std::vector<std::string> packets;
  for (std::uint32_t i = 0; i < 10; ++i) {
    // Encoded ahead of the timed loop, each from its own seed, so the ten packets differ.
    packets.push_back(MarketplaceFacePacket::encode(blockFaces(quadsPerPacket, i + 1)));
  }
  for (auto _ : state) {
    for (const std::string& packet : packets) {
      benchmark::DoNotOptimize(MarketplaceFacePacketReader::decode(packet));
    }
  }
  // The 10 must match the number of packets built above; together they make 1,000,000 faces an
  // iteration.
  state.SetItemsProcessed(state.iterations() * 10 * quadsPerPacket);
}
BENCHMARK(BM_DecodeMillionFaces)->Unit(benchmark::kMillisecond);

void BM_EncodeLargestPacket(benchmark::State& state) {
  const MeshData mesh = blockFaces(quadsPerPacket, 1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string packet = MarketplaceFacePacket::encode(mesh);
    // Kept outside the loop because the packet is freed at the end of each iteration, within the
    // timed part.
    bytes = packet.size();
    benchmark::DoNotOptimize(packet.data());
  }
  state.counters["packetBytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * quadsPerPacket);
}
BENCHMARK(BM_EncodeLargestPacket)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Tessaria
