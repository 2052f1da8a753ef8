// level.dat files of Java worlds: the name and the player as the world list and the placement
// read them, with gzip or zlib detected from the header. Every fault is an error with its key.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_check.hpp"
#include "platform/error.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/java/level_data.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const std::filesystem::path world = Fuzz::scratchFolder("level-dat");
  const std::filesystem::path file = world / "level.dat";
  Fuzz::writeFile(file, Fuzz::text(data, size));
  try {
    readLevelName(file);
    const JavaNBTCompound root = readCompressedNBTFile(file);
    const JavaNBT* value = root.find("Data");
    const JavaNBTCompound& levelData =
        value != nullptr && value->compoundValue() != nullptr ? *value->compoundValue() : root;
    const MinecraftPlayerSnapshot player = readPlayer(world, levelData);
    Fuzz::require(isValidWorldPosition(player.x, player.y, player.z),
                  "an accepted player stands within the world's limits");
    if (isSafeDimensionID(player.dimensionID)) regionFolder(world, player.dimensionID);
  } catch (const Error&) {
  }
  return 0;
}
