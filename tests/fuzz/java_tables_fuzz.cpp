// The JSON block tables of java/: the first byte picks a table, the rest is its file. Each is
// decoded and checked or refused with the program's error.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "java/block_tables.hpp"
#include "java/java_state_registry.hpp"

namespace {

using namespace Tessaria;
using Loader = void (*)(std::string_view);

// In the order of the seeds' first bytes (tests/fixtures/fuzz/java_tables/).
constexpr Loader loaders[] = {
    [](std::string_view bytes) { (void)MinecraftJavaStateRegistry::fromBytes(bytes); },
    [](std::string_view bytes) { (void)BlockTable<VineCeiling>::fromBytes(bytes); },
    [](std::string_view bytes) { (void)BlockTable<MinecraftFenceConnections>::fromBytes(bytes); },
    [](std::string_view bytes) { (void)BlockTable<MinecraftBarsConnections>::fromBytes(bytes); },
    [](std::string_view bytes) { (void)BlockTable<TessariaWallConnections>::fromBytes(bytes); },
    [](std::string_view bytes) {
      (void)BlockTable<MinecraftDirectionalCubeAppearance>::fromBytes(bytes);
    },
    [](std::string_view bytes) { (void)BlockTable<MinecraftShelfAppearance>::fromBytes(bytes); },
    [](std::string_view bytes) {
      (void)BlockTable<MinecraftPartialBlockAppearance>::fromBytes(bytes);
    },
    [](std::string_view bytes) { (void)BlockTable<ConduitModelTable>::fromBytes(bytes); },
    [](std::string_view bytes) { (void)BlockTable<TessariaFrameItemCatalog>::fromBytes(bytes); },
    [](std::string_view bytes) { (void)BlockTable<FrameSupportTable>::fromBytes(bytes); },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  try {
    loaders[data[0] % std::size(loaders)](
        std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } catch (const Error&) {
  }
  return 0;
}
