// Model builders for the conversion's tests and benchmark: a reproducible, coloured, closed
// organic shape of a chosen triangle count and its binary STL file.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_services.hpp"
#include "conversion/palette_grid.hpp"
#include "core/block_grid.hpp"
#include "core/import_types.hpp"
#include "support/stl_files.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

// The services of the tests' conversions: one set for the test program, so that a palette's
// search is built once. Tests of the grid cache and the reader table make their own.
inline ModelExportService::ConversionServices& conversionServices() {
  static ModelExportService::ConversionServices services(testTaskRunner());
  return services;
}

// 27 blocks ("block0" to "block26") whose colours are the corners, edge and face middles and
// centre of the colour cube: channels 0, 0.5 and 1.
inline std::vector<ModelExportService::PaletteEntry> colourCubePalette() {
  std::vector<ModelExportService::PaletteEntry> palette;
  for (int i = 0; i < 27; ++i) {
    palette.push_back({"block" + std::to_string(i),
                       {static_cast<float>(i % 3) / 2, static_cast<float>(i / 3 % 3) / 2,
                        static_cast<float>(i / 9) / 2, 1}});
  }
  return palette;
}

// A block's text as 64 bits, the same in every process.
inline std::uint64_t blockTextHash(const BlockID& block) {
  std::uint64_t h = 1469598103934665603ULL;
  for (const char c : block.raw()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return h;
}

// An order-free checksum of a grid's (cell, block) pairs.
inline std::uint64_t gridChecksum(const BlockGrid& grid) {
  std::uint64_t sum = 0;
  for (const auto [cell, block] : grid.blocks) sum += mix64(hashCell(cell) ^ blockTextHash(block));
  return sum;
}

// A checksum of the same pairs in the map's iteration order.
inline std::uint64_t gridOrderChecksum(const BlockGrid& grid) {
  std::uint64_t sum = 0;
  for (const auto [cell, block] : grid.blocks) {
    sum = mix64(sum ^ hashCell(cell)) + blockTextHash(block);
  }
  return sum;
}

#ifdef TESSARIA_SOURCE_DIR
// The bytes of a file of tests/fixtures/conversion.
inline std::string fixtureBytes(std::string_view name) {
  std::ifstream in(
      std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "conversion" / name,
      std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
#endif

// A scratch folder of one test, removed with the value.
struct NamedScratchFolder {
  std::filesystem::path folder;
  explicit NamedScratchFolder(std::string_view name)
      : folder(std::filesystem::temp_directory_path() /
               ("tessaria-conversion-" + std::string(name))) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  ~NamedScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path write(const std::string& file, const std::string& bytes) const {
    std::ofstream(folder / file, std::ios::binary) << bytes;
    return folder / file;
  }
};

// A closed, bumpy blob of 2 × 100 × (rings − 1) triangles (rings chosen from `triangles`), about
// 2 units wide, each triangle coloured smoothly by its place on the surface. Soup axes (y up).
inline SurfaceVoxelizer::TriangleSoup organicSoup(std::int64_t triangles) {
  constexpr int segments = 100;
  const int rings = static_cast<int>(std::max<std::int64_t>(3, triangles / (2 * segments) + 1));
  constexpr double pi = 3.14159265358979323846;
  auto point = [&](int ring, int segment) {
    const double theta = pi * ring / rings;
    const double phi = 2 * pi * (segment % segments) / segments;
    const double r = 1 + 0.22 * std::sin(3 * theta) * std::cos(2 * phi) +
                     0.08 * std::sin(5 * phi + 2 * theta) + 0.05 * std::cos(7 * theta);
    return Vec3f{static_cast<float>(r * std::sin(theta) * std::cos(phi)),
                 static_cast<float>(1.3 * r * std::cos(theta)),
                 static_cast<float>(0.8 * r * std::sin(theta) * std::sin(phi))};
  };
  SurfaceVoxelizer::TriangleSoup soup;
  std::vector<ColorRGBA> colors;
  auto add = [&](Vec3f a, Vec3f b, Vec3f c) {
    for (const Vec3f& p : {a, b, c}) {
      soup.indices.push_back(static_cast<std::uint32_t>(soup.positions.size()));
      soup.positions.push_back(p);
    }
    const float x = (a.x + b.x + c.x) / 3, y = (a.y + b.y + c.y) / 3, z = (a.z + b.z + c.z) / 3;
    colors.push_back({0.5f + 0.45f * std::sin(2.1f * x + 0.5f * y),
                      0.5f + 0.45f * std::cos(1.7f * y), 0.5f + 0.45f * std::sin(2.9f * z - x), 1});
  };
  const Vec3f top{0, static_cast<float>(1.3 * (1 + 0.05)), 0};
  for (int ring = 0; ring < rings; ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      const Vec3f a = point(ring, segment), b = point(ring, segment + 1);
      const Vec3f c = point(ring + 1, segment), d = point(ring + 1, segment + 1);
      if (ring == 0) {
        add(top, d, c);
      } else if (ring == rings - 1) {
        add(a, b, c);
      } else {
        add(a, b, d);
        add(a, d, c);
      }
    }
  }
  soup.coloring = SoupColoring::facet;
  soup.triangleColors = std::move(colors);
  return soup;
}

// The soup as a binary STL file with the "COLOR=" marker and 5-bit facet colours (soup axes
// turned back into the file's Z-up axes).
inline std::string colouredBinarySTL(const SurfaceVoxelizer::TriangleSoup& soup) {
  std::vector<StlFacet> facets;
  const auto file = [](Vec3f p) { return Vec3f{p.x, -p.z, p.y}; };
  for (std::size_t t = 0; t + 2 < soup.indices.size(); t += 3) {
    StlFacet facet;
    facet.a = file(soup.positions[static_cast<std::size_t>(soup.indices[t])]);
    facet.b = file(soup.positions[static_cast<std::size_t>(soup.indices[t + 1])]);
    facet.c = file(soup.positions[static_cast<std::size_t>(soup.indices[t + 2])]);
    if (soup.triangleColors) {
      const ColorRGBA& color = (*soup.triangleColors)[t / 3];
      const auto field = [](float c) {
        return static_cast<std::uint16_t>(std::lround(std::fmin(1, std::fmax(0, c)) * 31));
      };
      facet.attribute = static_cast<std::uint16_t>(field(color[0]) | field(color[1]) << 5 |
                                                   field(color[2]) << 10);
      if (facet.attribute == 0) facet.attribute = 1;
    }
    facets.push_back(facet);
  }
  return binarySTL("COLOR=\xff\xff\xff\xff generated blob", facets);
}

}  // namespace Tessaria::TestingSupport
