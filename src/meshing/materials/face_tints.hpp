// The fixed colours the preview multiplies into tinted textures (redstone wire by power, stems by
// age, grass, leaves, vines and water with one colour each, as the preview has no biomes) and the
// yes-or-no facts the material configuration asks of a block.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "catalog/block_catalog_entry.hpp"
#include "core/geometry.hpp"

namespace Tessaria::Materials {

using Tint = BlockCatalogEntry::RGBA;

// Redstone wire with "preview_tint" "0", by its power.
std::optional<Tint> redstoneWireTint(std::string_view state);
// Melon and pumpkin stems by age; attached stems.
std::optional<Tint> stemTint(std::string_view state);
// The grass, foliage and water colours; `entry` is the catalog entry of the block, if any.
std::optional<Tint> plantTint(std::string_view state, std::optional<VoxelFace> face,
                              const BlockCatalogEntry* entry);
// The colour of stained glass from its catalog average, un-premultiplied; none for other blocks
// or without an average.
std::optional<Tint> stainedGlassColor(std::string_view state, const BlockCatalogEntry* entry);

// Where a configuration switch decides.
struct TintSwitches {
  // Stained glass takes its colour as a tint.
  bool stainedGlassTint = false;
  // Plants, leaves and water take their colours.
  bool biomeTint = true;
};

// The one tint of a face: wire, stem, stained glass (when switched on), plant (when switched on).
std::optional<Tint> faceTint(std::string_view state, std::optional<VoxelFace> face,
                             const BlockCatalogEntry* entry, TintSwitches switches = {});

// Alpha thresholded to fully transparent or fully opaque: cactus flowers, sculk sensors, cakes.
bool needsHardAlphaMask(std::string_view state);
// Faces drawn opaque whatever the catalog says of the block's transparency.
bool isSpecialFaceTextureBlock(std::string_view state, std::optional<VoxelFace> face);
// "cake", "candle_cake" and the coloured candle cakes, by the name without namespace.
bool isCakeBlock(std::string_view base) noexcept;
// Water, bubble columns and "_water" blocks, by the namespaced name of the state.
bool isWaterOrBubbleColumn(std::string_view state);

// A premultiplied channel back to its straight value: min((v × 255 + a / 2) / a, 255), a ≥ 1.
int unpremultiplyChannel(int value, int alpha) noexcept;

}  // namespace Tessaria::Materials
