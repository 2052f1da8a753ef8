// Java region files from worlds: the header check and every chunk the location table names, each
// chunk taken apart as the area read and the undo do it (sections, palettes, indices, block
// entities). Every fault is a world or NBT error; nothing crashes, loops or allocates past the
// readers' budgets.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/error.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/region_file.hpp"

namespace {

void takeApart(const Tessaria::JavaNBTCompound& chunk, std::int64_t chunkX, std::int64_t chunkZ) {
  using namespace Tessaria;
  try {
    const auto version = chunk.find("DataVersion");
    const std::int64_t dataVersion = version != nullptr ? version->integerValue().value_or(0) : 0;
    for (const auto& [y, section] : sectionsByY(chunk, dataVersion)) {
      const std::vector<JavaNBT> palette = sectionPalette(section, dataVersion);
      const std::vector<BlockID> states = sectionPaletteBlockIDs(palette);
      const SectionIndices indices = sectionBlockIndices(section, states.size());
      for (const std::uint16_t index : indices) {
        Fuzz::require(index < states.size(), "checked indices lie inside the palette");
      }
    }
    blockEntitiesByPosition(chunk, chunkX, chunkZ);
  } catch (const Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::string_view region = Fuzz::text(data, size);
  try {
    readRegionHeader(region);
  } catch (const Error&) {
  }
  if (region.size() < 4096) return 0;
  for (std::int64_t index = 0; index < 1024; ++index) {
    try {
      const std::int64_t chunkX = index % 32 - 32, chunkZ = index / 32 - 32;
      if (const auto chunk = readChunkFromRegion(region, chunkX, chunkZ)) {
        takeApart(*chunk, chunkX, chunkZ);
      }
    } catch (const Error&) {
    }
  }
  return 0;
}
