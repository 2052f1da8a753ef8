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
#include <map>
#include <string>
#include <string_view>
#include <system_error>

namespace Tessaria::Fuzz {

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

// A relative path of at most `maxComponents` components, none of them empty, "." or "..", and
// no NUL byte: a name a target may create below its own folder.
inline bool isPlainRelativePath(std::string_view name, int maxComponents) {
  if (name.empty() || name.size() > 160 || name.front() == '/') return false;
  if (name.find('\0') != std::string_view::npos) return false;
  int components = 0;
  for (const std::filesystem::path& part : std::filesystem::path(name)) {
    const std::string piece = part.string();
    if (piece.empty() || piece == "." || piece == ".." || ++components > maxComponents) {
      return false;
    }
  }
  return true;
}

// Every item below `folder` by its relative path: a file's bytes, "-> " and the target of a
// link, nothing for anything else. What a target compares to show that a read wrote nothing.
inline std::map<std::string, std::string> itemsBelow(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> items;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    std::string content;
    if (fs::is_regular_file(status)) content = readFileText(it->path());
    if (fs::is_symlink(status)) content = "-> " + fs::read_symlink(it->path(), error).string();
    items[it->path().lexically_relative(folder).string()] = content;
  }
  return items;
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace Tessaria::Fuzz
