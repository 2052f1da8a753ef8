// Blender files through the import bridge, as SceneFileLoader::load reads a ".blend" (plain or
// gzip-compressed, checked first): loaded or refused with the program's error; every index of a
// record names a position.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_check.hpp"
#include "importers/scene/scene_file_loader.hpp"
#include "importers/scene/usd_loader.hpp"
#include "platform/error.hpp"

// Assimp 5.2 leaves a few small blocks behind when some damaged files fail half-way through;
// they are its own, freed by nothing it offers, and do not grow with the file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const std::filesystem::path file = Fuzz::scratchFolder("blender-fuzz") / "model.blend";
  Fuzz::writeFile(file, Fuzz::text(data, size));
  try {
    for (const auto& record : SceneFileLoader::load(file)) {
      for (const std::int64_t index : record.indices) {
        Fuzz::require(
            index >= 0 && index < static_cast<std::int64_t>(record.vertexPositions().size()),
            "every index names a position");
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
