#include "conversion/conversion_services.hpp"

#include <new>

#include "catalog/block_catalog.hpp"
#include "conversion/conversion_palette.hpp"
#include "conversion/palette_grid.hpp"
#include "core/task_runner.hpp"

namespace Tessaria::ModelExportService {

void ConversionServices::prepare(const BlockCatalog& catalog) {
  try {
    // The palette goes the way a conversion's does, so that its colours are the cache's key.
    ConversionConfig standard;
    standard.options.paletteBlockIDs = catalog.standardConversionPalette();
    if (!standard.options.paletteBlockIDs.empty()) {
      PaletteMatcher::make(paletteBlockIDs(standard, &catalog), paletteSearches);
    }
    memory.prepare();
  } catch (const std::bad_alloc&) {
    // The conversions build the search and map their blocks as they need them.
  }
}

void ConversionServices::prepareOnRunner(const BlockCatalog& catalog) {
  // The runner's jobs end before the services go; the catalog may go before them.
  runner.submit([this, catalog] {
    if (runner.stopToken().stop_requested()) return;
    prepare(catalog);
  });
}

}  // namespace Tessaria::ModelExportService
