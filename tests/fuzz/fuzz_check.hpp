// What the fuzz targets share: a check that stops the run with a message, so that libFuzzer keeps
// the input that broke a promise of the code under test, and the scratch files of targets whose
// readers take a file.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tessaria::fuzz {

inline void require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "fuzz: broken promise: %s\n", promise);
  std::abort();
}

// A folder of its own for the run, made on first use (nothing else lies in it).
inline std::filesystem::path scratchFolder(std::string_view target) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("tessaria-" + std::string(target) + "-XXXXXX"))
          .string();
  require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
  return pattern;
}

// Replaces the file's bytes.
inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes (empty when it cannot be read).
inline std::string readFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tessaria::fuzz
