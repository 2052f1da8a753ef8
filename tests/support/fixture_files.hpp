// The inputs kept under tests/fixtures, read whole, for the tests that feed them to a reader, and
// the reading of one file whole.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessaria::TestingSupport {

// The file's bytes; empty when it cannot be read.
inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of the folder (relative to tests/fixtures) whose name ends with `extension`, with
// its bytes, in name order.
inline std::vector<std::pair<std::filesystem::path, std::string>> fixtureFiles(
    std::string_view folder, std::string_view extension) {
  const std::filesystem::path root =
      std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / folder;
  std::vector<std::pair<std::filesystem::path, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (!entry.path().string().ends_with(extension)) continue;
    files.emplace_back(entry.path(), readWholeFile(entry.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace Tessaria::TestingSupport
