/*
 * Turns the block ids of a configuration into palette entries: paletteBlockIDs picks the list of
 * ids, and normalizedPaletteIDs gives each a namespace and a colour from the catalog.
 */
#include "conversion/conversion_palette.hpp"

#include "catalog/block_catalog.hpp"

namespace Tessaria::ModelExportService {

std::vector<PaletteEntry> normalizedPaletteIDs(const std::vector<std::string>& ids,
                                               const BlockCatalog* catalog) {
  std::vector<PaletteEntry> palette;
  palette.reserve(ids.size());
  for (const std::string& id : ids) {
    // White stays when there is no catalog, no entry for the id or no average colour in it.
    PaletteEntry entry{withDefaultNamespace(id), {1, 1, 1, 1}};
    if (catalog != nullptr) {
      // Without a '[' find gives npos and substr keeps the whole id; "a:log[axis=y]" is looked up
      // as "a:log", while the entry keeps its state part.
      const std::string key = entry.blockID.substr(0, entry.blockID.find('['));
      const auto found = catalog->entries().find(key);
      if (found != catalog->entries().end() && found->second.avgColor) {
        const auto& c = *found->second.avgColor;
        entry.color = {static_cast<float>(c.r) / 255, static_cast<float>(c.g) / 255,
                       static_cast<float>(c.b) / 255, static_cast<float>(c.a) / 255};
      }
    }
    palette.push_back(std::move(entry));
  }
  return palette;
}

std::vector<PaletteEntry> paletteBlockIDs(const ConversionConfig& config,
                                          const BlockCatalog* catalog) {
  if (config.input.kind == InputSource::Kind::mcfunction) return {};
  if (config.options.paletteBlockIDs.empty()) {
    return normalizedPaletteIDs({config.options.baseBlockID}, catalog);
  }
  return normalizedPaletteIDs(config.options.paletteBlockIDs, catalog);
}

}  // namespace Tessaria::ModelExportService
