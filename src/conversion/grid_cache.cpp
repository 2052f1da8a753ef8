#include "conversion/grid_cache.hpp"

#include <sys/stat.h>

#include <cassert>

#include "export/export_names.hpp"

namespace tessaria::ModelExportService {
namespace {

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

void GridCache::checkThread() const {
  if (owner_ == std::thread::id()) owner_ = std::this_thread::get_id();
  assert(owner_ == std::this_thread::get_id() && "the grid cache belongs to the UI thread");
}

void GridCache::store(GridCacheKey key, BlockGrid grid, std::optional<MeshData> mesh) {
  checkThread();
  entry_.reset();
  entry_.emplace(std::move(key), CachedGrid{std::move(grid), std::move(mesh)});
}

std::optional<CachedGrid> GridCache::take(const ConversionConfig& config) {
  checkThread();
  if (!config.targetMaxEdgeBlocks) return std::nullopt;
  const GridCacheKey key = makeGridCacheKey(config.input, targetSize(config), config.options);
  if (!entry_ || !(entry_->first == key)) return std::nullopt;
  CachedGrid found = std::move(entry_->second);
  entry_.reset();
  return found;
}

void GridCache::clear() {
  checkThread();
  entry_.reset();
}

bool GridCache::holdsEntry() const {
  checkThread();
  return entry_.has_value();
}

}  // namespace tessaria::ModelExportService
