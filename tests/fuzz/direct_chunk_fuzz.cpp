// Decompressed chunk payloads read by the preview's direct chunk reader: every fault is the
// reader's own failure; a decoded chunk answers every block and column lookup without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/preview/direct_chunk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  try {
    const MinecraftDirectChunk chunk = MinecraftDirectChunk::decode(Tessaria::Fuzz::text(data, size));
    Tessaria::Fuzz::require(chunk.heights.empty() || chunk.heights.size() == 256,
                            "heights are absent or one per column");
    for (const auto& [y, section] : chunk.sections) {
      Tessaria::Fuzz::require(section.palette.size() <= directPaletteLimit,
                              "palettes stay within their limit");
      for (int i = 0; i < 4096; i += 37) {
        (void)chunk.block(i & 15, y * 16 + (i >> 8), (i >> 4) & 15);
      }
    }
    for (int column = 0; column < 256; column += 17) (void)chunk.topBlockY(column & 15, column >> 4);
  } catch (const MinecraftWorldError&) {
  }
  return 0;
}
