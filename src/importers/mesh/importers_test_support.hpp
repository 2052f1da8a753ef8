// Test helpers of the importers: the in-memory ZIP builder, scratch folders, the fixture folder.
#pragma once

#include <gtest/gtest.h>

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

#include "importers/mesh/zip_test_archive.hpp"
#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"

namespace tessaria::testing_support {

// A fresh folder under the system's temporary folder, removed with the value.
using ScratchFolder = testing_support::ScratchFolder;

inline std::string readFile(const std::filesystem::path& path) {
  return testing_support::readWholeFile(path);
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

}  // namespace tessaria::testing_support
