// glTF JSON files with their buffers and images as data: URIs (nothing beside the file is read):
// loaded or refused with the program's error; every index of a record names a position.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "importers/scene/gltf_loader.hpp"
#include "platform/error.hpp"

namespace {

// The model file, in a folder of its own made once per run, so that no other file lies beside it.
const std::filesystem::path& modelFile() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaria-gltf-fuzz-XXXXXX");
    tessaria::fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    return std::filesystem::path(pattern) / "model.gltf";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaria;
  std::ofstream(modelFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    for (const auto& record : GLTFLoader::load(modelFile())) {
      for (const std::int64_t index : record.indices) {
        fuzz::require(index >= 0 && index < static_cast<std::int64_t>(record.positions.size()),
                      "every index names a position");
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
