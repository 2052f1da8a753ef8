// Test helpers of the importers: the in-memory ZIP builder, scratch folders, the fixture folder.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/triangle_soup.hpp"
#include "importers/mesh/zip_test_archive.hpp"
#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria::TestingSupport {

// A fresh folder under the system's temporary folder, removed with the value.
using ScratchFolder = TestingSupport::ScratchFolder;

inline std::string readFile(const std::filesystem::path& path) {
  return TestingSupport::readWholeFile(path);
}

inline std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "importers" / name;
}

// Bytes that deflate poorly, so that archives of them span many chunks.
inline std::string noise(std::size_t size, std::uint32_t seed = 7) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>("abcdefghij \n0123"[random() % 16]);
  return out;
}

// One triangle of a reader's records as the conversion sees it: its corners and its colour.
struct ReadTriangle {
  std::array<Vec3f, 3> corners;
  ColorRGBA color;
};

// The triangles of the records in order, each with its record's facet colour where the record is
// facet coloured, else with the record's base colour (whatever the records' layout).
inline std::vector<ReadTriangle> trianglesOf(const std::vector<TriangleSoup>& records) {
  std::vector<ReadTriangle> out;
  for (const TriangleSoup& record : records) {
    const std::vector<Vec3f>& positions = record.vertexPositions();
    const bool facets = record.coloring == SoupColoring::facet;
    for (std::size_t t = 0; t < record.indices.size() / 3; ++t) {
      ReadTriangle triangle{{}, facets ? record.triangleColors.value().at(t) : record.baseColor};
      for (std::size_t k = 0; k < 3; ++k) {
        triangle.corners[k] = positions.at(record.indices[3 * t + k]);
      }
      out.push_back(triangle);
    }
  }
  return out;
}

}  // namespace Tessaria::TestingSupport
