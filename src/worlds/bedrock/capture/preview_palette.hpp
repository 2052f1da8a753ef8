// Bedrock blocks as preview blocks: the palette entry of the pair of states that share a
// sub-chunk cell (first and second storage layer), the finer preview of blocks whose look lives
// in their block entity, and the door entries of a palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "core/block_id.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {

// The preview palette of one section: parallel lists, one entry per combination of a first-layer
// and a second-layer state, and the counts of cells whose preview a block entity refined.
struct BedrockPreviewPalette {
  std::vector<std::string> stateKeys;  // "A", or "A + B" when the second layer is not air
  std::vector<BlockID> previews;
  std::vector<std::int64_t> counts;
  std::vector<bool> unmappedFlags;
  std::vector<bool> approximatedFlags;
  std::unordered_map<std::size_t, std::int64_t> refinedCounts;

  std::size_t size() const noexcept { return previews.size(); }
};

// Appends the entry of first-layer state `first` with second-layer state `second` ("minecraft:air"
// when the cell has none) and returns its index. A second layer other than air or still water
// leaves the entry unmapped (its preview air).
std::size_t appendPreviewPaletteEntry(std::string_view first, std::string_view second,
                                      const BedrockStateMap& map, BedrockPreviewPalette& palette);

// The preview of a Bedrock block whose look lives in its block entity (end portals and gateways,
// note blocks, heads, banners, cauldrons, flower pots, beds, frames, moving blocks); none when
// the plain mapping is as good as it gets. Never throws.
std::optional<BlockID> previewBlockFromBedrockEntity(std::string_view state,
                                                     const JavaNBTCompound& compound,
                                                     const BedrockStateMap& map);

// The ascending indices of the palette entries that are doors ("minecraft:" assumed for a name
// without a namespace).
std::vector<std::size_t> doorPaletteIndices(std::span<const BlockID> palette);

}  // namespace Tessaria
