// Binary FBX files: the record tree is read or refused with the program's error, and the whole
// import loads or fails the same way; every index of a record names a position.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  try {
    FBXLoader::Budget budget{FBXLoader::ImportLimits{}};
    FBXLoader::readBinaryTree({data, size}, budget);
  } catch (const Error&) {
  }
  static const std::filesystem::path folder = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessaria-fbx-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  const std::filesystem::path file = folder / "model.fbx";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    for (const auto& record : FBXLoader::loadPrimitives(file)) {
      for (const std::int64_t index : record.indices) {
        Fuzz::require(index >= 0 && index < static_cast<std::int64_t>(record.positions.size()),
                      "every index names a position");
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
