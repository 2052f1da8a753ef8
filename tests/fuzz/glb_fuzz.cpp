// GLB files: loaded or refused with the program's error; every index of a record names a position.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "importers/scene/glb_loader.hpp"
#include "platform/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  // Built once per process; the process id in the name keeps parallel fuzzing processes from
  // overwriting each other's input.
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("tessaria-glb-fuzz-" + std::to_string(::getpid()) + ".glb");
  // The temporary stream closes at the semicolon, so the bytes are on file before the loader opens
  // it.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Any exception other than Error escapes and ends the run as a crash.
  try {
    for (const auto& record : GLBLoader::load(file)) {
      for (const std::int64_t index : record.indices) {
        // With 3 positions, 0 to 2 pass; -1 and 3 abort.
        Fuzz::require(index >= 0 && index < static_cast<std::int64_t>(record.positions.size()),
                      "every index names a position");
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
