// The palette of a conversion: the blocks its configuration names, each with the average colour
// the catalog gives it.
#pragma once

#include <string>
#include <vector>

#include "conversion/palette_grid.hpp"
#include "core/conversion_config.hpp"

namespace Tessaria {
class BlockCatalog;
}

namespace Tessaria::ModelExportService {

// The palette of a configuration: empty for a function file; else the palette ids, or the base
// block alone, with their catalog colours.
std::vector<PaletteEntry> paletteBlockIDs(const ConversionConfig& config,
                                          const BlockCatalog* catalog);
// One entry per id, in order: the namespaced id and the average colour of the catalog entry of
// the id without its state part, else white.
std::vector<PaletteEntry> normalizedPaletteIDs(const std::vector<std::string>& ids,
                                               const BlockCatalog* catalog);

}  // namespace Tessaria::ModelExportService
