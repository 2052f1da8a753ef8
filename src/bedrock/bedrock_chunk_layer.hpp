// Decoder of the block storage of one Bedrock sub-chunk record (16 × 16 × 16 cells): packed
// palette indices per layer and a palette of little-endian NBT block-state compounds.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/block_id.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// One block-storage layer of a sub-chunk. The second layer of a record holds the water of
// waterlogged blocks.
struct BedrockChunkLayer {
  static constexpr std::size_t cellCount = 4096;
  static constexpr std::uint32_t maxPaletteCount = 65536;

  // The layer's Bedrock states in record order, values written as text.
  std::vector<BlockID> palette;
  // Always 4,096 entries, in the record's cell order; each is below palette.size() (a palette
  // holds at most 65,536 states, so every index fits 16 bits).
  std::vector<std::uint16_t> indices;

  bool operator==(const BedrockChunkLayer&) const = default;

  // Decodes a record of version 1, 8 or 9 whose vertical index (version 9) must equal
  // `expectedVerticalIndex`; gives 0, 1 or 2 layers. Throws MinecraftNBTError: `unsupported` with
  // "worldError.subchunk.version", "worldError.subchunk.layers" or "worldError.subchunk.state"
  // in the current language, `malformed` for every other fault (truncation, bad widths, palette
  // counts, indices outside the palette, bad entries, bytes left over). Nothing partial is
  // returned. The indices are unpacked in one pass; each palette entry is decoded once.
  static std::vector<BedrockChunkLayer> decode(std::string_view record, int expectedVerticalIndex);

  // The state string of a block-state compound {"name": string, "states": compound, ...}: each
  // state value typed by the schema (byte "true"/"false", int as decimal, string as is), keys
  // ascending, "minecraft:" in front of a name without ":". Throws MinecraftNBTError: `malformed`
  // without a string "name" or a compound "states", or when the name, a key or a string value is
  // empty or holds "[", "]", ",", "=" or a control character (isBlockStateToken), which no game
  // writes and the state text could not carry; the state error when a value's kind does not fit
  // the key's type or is no byte, int or string.
  static BlockID blockIDFromPaletteEntry(const JavaNBTCompound& compound);
};

}  // namespace Tessaria
