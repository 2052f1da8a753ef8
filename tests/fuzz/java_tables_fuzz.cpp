// The JSON block tables of java/: the first byte picks a table, the rest is its file. Each is
// decoded and checked or refused with the program's error.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "java/block_tables.hpp"
#include "java/java_state_registry.hpp"

namespace {

using namespace tessaria;
using Loader = void (*)(std::string_view);

// In the order of the seeds' first bytes (tests/fixtures/fuzz/java_tables/).
constexpr Loader loaders[] = {
    [](std::string_view bytes) { (void)MinecraftJavaStateRegistry::fromBytes(bytes); },
    [](std::string_view bytes) { (void)VineCeiling::fromBytes(bytes); },
    [](std::string_view bytes) { (void)MinecraftFenceConnections::fromBytes(bytes); },
    [](std::string_view bytes) { (void)MinecraftBarsConnections::fromBytes(bytes); },
    [](std::string_view bytes) { (void)TessariaWallConnections::fromBytes(bytes); },
    [](std::string_view bytes) { (void)MinecraftDirectionalCubeAppearance::fromBytes(bytes); },
    [](std::string_view bytes) { (void)MinecraftShelfAppearance::fromBytes(bytes); },
    [](std::string_view bytes) { (void)MinecraftPartialBlockAppearance::fromBytes(bytes); },
    [](std::string_view bytes) { (void)conduitModelsFromBytes(bytes); },
    [](std::string_view bytes) { (void)TessariaFrameItemCatalog::fromBytes(bytes); },
    [](std::string_view bytes) { (void)frameSupportBlocksFromBytes(bytes); },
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
