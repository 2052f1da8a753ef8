// glTF JSON files with their buffers and images as data: URIs (nothing beside the file is read):
// loaded or refused with the program's error; every index of a record names a position.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_check.hpp"
#include "importers/scene/gltf_loader.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const std::filesystem::path file = Fuzz::scratchFolder("gltf-fuzz") / "model.gltf";
  Fuzz::writeFile(file, Fuzz::text(data, size));
  try {
    for (const auto& record : GLTFLoader::load(file)) {
      for (const std::int64_t index : record.indices) {
        Fuzz::require(index >= 0 && index < static_cast<std::int64_t>(record.positions.size()),
                      "every index names a position");
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
