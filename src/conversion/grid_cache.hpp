// The one-entry hand-over from the preview to the save: the preview leaves its last finished grid
// (with its mesh) under a key of everything that decides the conversion's outcome, and the save
// takes it out. Used on the UI thread only, without a lock (debug builds check the thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/block_grid.hpp"
#include "core/conversion_config.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria::ModelExportService {

// The source file's size and modification time when the key was made; absent for a file that
// could not be asked.
struct SourceStamp {
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanos = 0;

  bool operator==(const SourceStamp&) const = default;
};

struct GridCacheKey {
  std::string inputKind;
  std::string sourcePath;
  std::int64_t requestedSize = 1;
  std::string baseBlockID;
  std::vector<std::string> paletteBlockIDs;
  std::string modifierSignature;
  std::optional<SourceStamp> sourceStamp;

  bool operator==(const GridCacheKey&) const = default;
};

struct CachedGrid {
  // Shared with the preview's kept base grid when the modifiers left that grid as it was.
  std::shared_ptr<const BlockGrid> grid;
  // Shared with the preview that made it, which keeps showing it.
  std::shared_ptr<const MeshData> mesh;
};

// The bytes a grid's tables and a mesh's arrays hold, saturating.
std::int64_t storageBytes(const BlockGrid& grid) noexcept;
std::int64_t storageBytes(const MeshData& mesh) noexcept;

// The key of a conversion: kind, path, the size raised to at least 1, base block and palette as
// written, the modifier signature, and the source file's stamp now. The preview makes it before
// it reads the model, so that a file changed during the build misses.
GridCacheKey makeGridCacheKey(const InputSource& input, std::int64_t size,
                              const ConversionOptions& options);

// The one-entry cache itself. The application owns one and hands it to the preview and the save.
class GridCache {
 public:
  // The most an entry may hold (grid and mesh): a grid of the conversion's largest cell count with
  // its mesh fits; a larger entry is not kept, and the save converts anew.
  static constexpr std::int64_t defaultByteLimit = 536'870'912;

  explicit GridCache(std::int64_t byteLimit = defaultByteLimit) : byteLimit_(byteLimit) {}
  GridCache(const GridCache&) = delete;
  GridCache& operator=(const GridCache&) = delete;

  // The preview's store: empties the cache, then keeps (grid, mesh) under the key when together
  // they hold at most the byte limit (a null grid keeps nothing).
  void store(GridCacheKey key, std::shared_ptr<const BlockGrid> grid,
             std::shared_ptr<const MeshData> mesh);
  void store(GridCacheKey key, BlockGrid grid, std::shared_ptr<const MeshData> mesh);

  // The save's take: nothing (cache untouched) without targetMaxEdgeBlocks; else the entry of the
  // configuration's key, taken out of the cache. An entry under another key stays.
  std::optional<CachedGrid> take(const ConversionConfig& config);

  // Empties the cache, so that no grid converted before (for another user) is handed to a save.
  void clear();
  // Empties the cache unless its entry is the one under `key`: a preview about to build another
  // grid lets the one no save can take go before the new one is made beside it.
  void keepOnly(const GridCacheKey& key);
  // Empties the cache when its entry holds `mesh`: a preview that goes takes what it left for a
  // save with it, as no step is left to save it from.
  void releaseEntryOf(const MeshData* mesh);

  bool holdsEntry() const;

 private:
  // Checks in debug builds that the caller is the first thread that used the cache.
  void checkThread() const;

  std::int64_t byteLimit_;
  std::optional<std::pair<GridCacheKey, CachedGrid>> entry_;
  mutable std::thread::id owner_;
};

}  // namespace Tessaria::ModelExportService
