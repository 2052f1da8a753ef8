#include "conversion/grid_cache.hpp"

#include <sys/stat.h>

#include <cassert>
#include <thread>
#include <utility>

#include "conversion/model_export_service.hpp"
#include "export/export_names.hpp"

namespace tessaria::ModelExportService {
namespace {

struct GridCache {
  std::optional<std::pair<GridCacheKey, CachedGrid>> entry;
  // The thread that first touched the cache: the UI thread.
  std::thread::id owner;
};

GridCache& gridCache() {
  static GridCache cache;
  if (cache.owner == std::thread::id()) cache.owner = std::this_thread::get_id();
  assert(cache.owner == std::this_thread::get_id() && "the grid cache belongs to the UI thread");
  return cache;
}

std::optional<SourceStamp> stampOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return SourceStamp{static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

}  // namespace

GridCacheKey makeGridCacheKey(const InputSource& input, std::int64_t size,
                              const ConversionOptions& options) {
  GridCacheKey key;
  key.inputKind = inputKindName(input);
  key.sourcePath = input.url.string();
  key.requestedSize = size < 1 ? 1 : size;
  key.baseBlockID = options.baseBlockID;
  key.paletteBlockIDs = options.paletteBlockIDs;
  key.modifierSignature = modifierSignature(options);
  key.sourceStamp = stampOf(input.url);
  return key;
}

void storeCachedGrid(GridCacheKey key, BlockGrid grid, std::optional<MeshData> mesh) {
  GridCache& cache = gridCache();
  cache.entry.reset();
  cache.entry.emplace(std::move(key), CachedGrid{std::move(grid), std::move(mesh)});
}

std::optional<CachedGrid> cachedGrid(const ConversionConfig& config) {
  GridCache& cache = gridCache();
  if (!config.targetMaxEdgeBlocks) return std::nullopt;
  const GridCacheKey key = makeGridCacheKey(config.input, targetSize(config), config.options);
  if (!cache.entry || !(cache.entry->first == key)) return std::nullopt;
  CachedGrid found = std::move(cache.entry->second);
  cache.entry.reset();
  return found;
}

void clearGridCache() { gridCache().entry.reset(); }

bool gridCacheHoldsEntry() { return gridCache().entry.has_value(); }

}  // namespace tessaria::ModelExportService
