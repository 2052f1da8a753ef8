/*
 * Keeps at most one converted grid, with its mesh, and gives it up only to a request whose key
 * matches in full. Storing measures the memory of both against the byte limit. Taking rebuilds the
 * key from the configuration and stamps the source file afresh, so a file whose size or
 * modification time has changed since no longer matches.
 */
#include "conversion/grid_cache.hpp"

#include <sys/stat.h>

#include <cassert>
#include <limits>

#include "export/export_names.hpp"

namespace Tessaria::ModelExportService {
namespace {

std::optional<SourceStamp> stampOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return SourceStamp{static_cast<std::int64_t>(status.st_size),
                     static_cast<std::int64_t>(status.st_mtim.tv_sec),
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

std::int64_t saturatingSum(std::initializer_list<std::uint64_t> parts) noexcept {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t total = 0;
  // total never exceeds most, so most - total cannot wrap. With total at most - 10, a part of 20
  // gives most instead of a sum too large for the signed result.
  for (const std::uint64_t part : parts) total = part > most - total ? most : total + part;
  return static_cast<std::int64_t>(total);
}

template <class T>
std::uint64_t bytesOf(const std::vector<T>& list) noexcept {
  // Capacity counts rather than size, since reserved but unused elements take memory too.
  return static_cast<std::uint64_t>(list.capacity()) * sizeof(T);
}

// A table's slots with their control bytes (the entries' own heap data not counted).
template <class Value>
std::uint64_t bytesOf(const CellMap<Value>& map) noexcept {
  return static_cast<std::uint64_t>(map.capacity()) * (sizeof(V3i) + sizeof(Value) + 1);
}

}  // namespace

std::int64_t storageBytes(const BlockGrid& grid) noexcept {
  return saturatingSum({bytesOf(grid.blocks), bytesOf(grid.blockEntities)});
}

std::int64_t storageBytes(const MeshData& mesh) noexcept {
  std::int64_t total = saturatingSum({bytesOf(mesh.positions), bytesOf(mesh.normals),
                                      bytesOf(mesh.uvs), bytesOf(mesh.submeshes)});
  // The sum above covers only the Submesh objects themselves; their index arrays are separate
  // allocations.
  for (const MeshData::Submesh& submesh : mesh.submeshes) {
    total = saturatingSum({static_cast<std::uint64_t>(total), bytesOf(submesh.indices)});
  }
  return total;
}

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
  // A default id stands for no thread, so the first checked call makes its own thread the owner.
  if (owner_ == std::thread::id()) owner_ = std::this_thread::get_id();
  assert(owner_ == std::this_thread::get_id() && "the grid cache belongs to the UI thread");
}

void GridCache::store(GridCacheKey key, BlockGrid grid, std::shared_ptr<const MeshData> mesh) {
  store(std::move(key), std::make_shared<const BlockGrid>(std::move(grid)), std::move(mesh));
}

void GridCache::store(GridCacheKey key, std::shared_ptr<const BlockGrid> grid,
                      std::shared_ptr<const MeshData> mesh) {
  checkThread();
  // The old entry goes before any test, so a null or oversized grid leaves the cache empty rather
  // than holding an outdated result.
  entry_.reset();
  if (!grid) return;
  const std::int64_t bytes = saturatingSum(
      {static_cast<std::uint64_t>(storageBytes(*grid)),
       static_cast<std::uint64_t>(mesh ? storageBytes(*mesh) : 0)});
  if (bytes > byteLimit_) return;
  entry_.emplace(std::move(key), CachedGrid{std::move(grid), std::move(mesh)});
}

std::optional<CachedGrid> GridCache::take(const ConversionConfig& config) {
  checkThread();
  if (!config.targetMaxEdgeBlocks) return std::nullopt;
  const GridCacheKey key = makeGridCacheKey(config.input, targetSize(config), config.options);
  if (!entry_ || !(entry_->first == key)) return std::nullopt;
  // Moving from the entry leaves the optional engaged, so the reset that follows is what empties
  // the cache.
  CachedGrid found = std::move(entry_->second);
  entry_.reset();
  return found;
}

void GridCache::clear() {
  checkThread();
  entry_.reset();
}

void GridCache::keepOnly(const GridCacheKey& key) {
  checkThread();
  if (entry_ && !(entry_->first == key)) entry_.reset();
}

void GridCache::releaseEntryOf(const MeshData* mesh) {
  checkThread();
  // Compared by address, not content; a null mesh never matches an entry stored without one.
  if (mesh != nullptr && entry_ && entry_->second.mesh.get() == mesh) entry_.reset();
}

bool GridCache::holdsEntry() const {
  checkThread();
  return entry_.has_value();
}

}  // namespace Tessaria::ModelExportService
