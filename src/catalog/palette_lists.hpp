// The two built-in conversion palettes: the standard palette (plain coloured blocks) and the
// colour palette (every opaque full block with a usable colour), as fixed, ordered id lists.
// Order matters: the colour search prefers the earlier entry at equal distance.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Tessaria {

// The 55 ids of the standard palette in ascending order: the concrete, terracotta and wool of the
// 16 dye colours, blue ice, clay, packed ice, smooth quartz, smooth sandstone, snow block and
// terracotta.
extern const std::array<std::string_view, 55> standardPaletteBlockIDs;

// The 372 ids of the colour palette in byte order ("minecraft:black_wool" before
// "minecraft:blackstone").
extern const std::array<std::string_view, 372> colorPaletteBlockIDs;

// colorPaletteBlockIDs without "minecraft:warped_nylium": the 371 ids of the complete palette.
const std::vector<std::string>& completePaletteBlockIDs();

// Every id of colorPaletteBlockIDs, warped nylium included.
const std::unordered_set<std::string_view>& colorPaletteBlockSet();

}  // namespace Tessaria
