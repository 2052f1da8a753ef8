// The Java block tables read from the "Core/Blocks" resources (vine ceilings, fence, bars and wall
// connections, directional cubes, shelves, partial states, conduit models, frame items and frame
// supports), each loaded once per process, and the lookups that belong to the tables themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/block_id.hpp"
#include "platform/error.hpp"

namespace Tessaria {

// Hashing of texts that also takes views, so lookups by a block name never build a string.
struct BlockTableTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};
template <typename Value>
using BlockTableMap = std::unordered_map<std::string, Value, BlockTableTextHash, std::equal_to<>>;
using BlockTableSet = std::unordered_set<std::string, BlockTableTextHash, std::equal_to<>>;

// The only version the versioned tables may carry.
inline constexpr std::string_view blockTableVersion = "26.3";
// Largest table file the loaders read; a larger file counts as unusable.
inline constexpr std::size_t maxBlockTableBytes = 64 * 1024 * 1024;
// Deepest JSON nesting a table may have; deeper documents are unusable.
inline constexpr int maxBlockTableDepth = 32;

// Candidate files of one block table in search order (the folders "Core/Blocks", "Blocks" and the
// top level of the resources); loaders take the first file that reads, decodes and passes checks.
using BlockTableCandidates = std::vector<std::filesystem::path>;

// Why one table file is unusable: unreadable, too large, malformed or too deeply nested JSON, a
// missing or mistyped field, another version, or a failed load-time check. The reason is an English
// line for the log (the key "error.blockTable.unusable" carries it as its argument).
class BlockTableError : public Error {
 public:
  explicit BlockTableError(std::string reason);
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// One candidate file that a search passed over, and why.
struct BlockTableRefusal {
  std::filesystem::path file;
  std::string reason;
  bool operator==(const BlockTableRefusal&) const = default;
};

// What the search for one table found. An absent table answers every lookup with "no" (or an empty
// result); a caller that must tell such an answer from a real one asks here first.
struct BlockTableStatus {
  // The file the table came from; empty when no candidate was usable.
  std::filesystem::path source;
  // The candidates refused, in search order (those passed over before the one taken, too).
  std::vector<BlockTableRefusal> refusals;

  bool isAvailable() const noexcept { return !source.empty(); }
  // Why the table is absent, in one line: each refused file with its reason, or that no file was
  // found. Empty while the table is available.
  std::string reason() const;
  bool operator==(const BlockTableStatus&) const = default;
};

// A table with the status of its search.
template <typename Table>
struct LoadedBlockTable {
  std::optional<Table> table;
  BlockTableStatus status;
};

// The loading of one block table, the same for every table. `Descriptor` names the `Table` type,
// its `resourceName` and `static Table fromJson(const nlohmann::json&)` (which throws
// JSONDecodingError on a missing field or a wrong type), and may have `static void check(const
// Table&)`, the load-time checks, throwing BlockTableError. The members are defined in
// block_table_search.hpp and instantiated once, beside each descriptor's decoder.
template <typename Descriptor>
struct BlockTable {
  using Table = typename Descriptor::Table;
  static constexpr std::string_view resourceName = Descriptor::resourceName;
  // The process-wide table, searched once in the resources; none when no usable file was found
  // (logged once, see sharedStatus).
  static const std::optional<Table>& shared();
  // The process-wide table, or an empty one when it is absent.
  static const Table& sharedOrEmpty();
  // How the search for the process-wide table went; forces the search.
  static const BlockTableStatus& sharedStatus();
  // The first usable table among the candidates, with the reasons for every file refused.
  static LoadedBlockTable<Table> search(const BlockTableCandidates& candidates);
  // search(candidates).table.
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
  // One table file in memory, parsed, decoded and checked as the search does it for each
  // candidate. Throws BlockTableError.
  static Table fromBytes(std::string_view bytes);
};

// Logs, once per resource name and process, a warning that the table is absent and why; nothing
// for an available table. The process-wide loaders call it after their search.
void logBlockTableStatus(std::string_view resourceName, const BlockTableStatus& status);

// Parses one table file held in memory: at most maxBlockTableBytes of JSON nested at most
// maxBlockTableDepth levels. Throws BlockTableError.
nlohmann::json parseBlockTableJSON(std::string_view bytes);

// The shape of the versioned tables: the version and an entry for each block name.
template <typename Entry>
struct VersionedBlockTable {
  std::string version;
  BlockTableMap<Entry> blocks;
  bool operator==(const VersionedBlockTable&) const = default;
};

// Face lists picked from a face-list table and refined by a reader (textures, heights), kept with
// the table so that lookups hand out views instead of copies. Each list is built once, on first
// use; readers share a lock. A copied or moved-to table starts with an empty cache, an assigned one
// drops its own, and equality ignores the cache. A view stays valid while its table lives and is
// not changed.
template <typename Face>
class FaceListCache {
 public:
  // What a list is built from: an entry's selected face positions (by their address in the table),
  // and the reader's refinement of them.
  struct Key {
    const std::vector<std::int64_t>* indices = nullptr;
    const void* variant = nullptr;
    std::uint32_t refinement = 0;
    bool operator==(const Key&) const = default;
  };

  FaceListCache() = default;
  FaceListCache(const FaceListCache&) noexcept {}
  FaceListCache& operator=(const FaceListCache&) noexcept {
    const std::unique_lock lock(mutex_);
    lists_.clear();
    return *this;
  }
  bool operator==(const FaceListCache&) const noexcept { return true; }

  // The list under `key`; `build()` gives it (a std::vector<Face>) when it is not there yet.
  template <typename Build>
  std::span<const Face> find(const Key& key, Build&& build) const {
    {
      const std::shared_lock lock(mutex_);
      if (const auto found = lists_.find(key); found != lists_.end()) return found->second;
    }
    const std::unique_lock lock(mutex_);
    const auto found = lists_.find(key);
    if (found != lists_.end()) return found->second;
    return lists_.emplace(key, std::forward<Build>(build)()).first->second;
  }

 private:
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      const std::size_t a = std::hash<const void*>{}(key.indices);
      const std::size_t b = std::hash<const void*>{}(key.variant);
      return a ^ (b * 0x9e3779b97f4a7c15ULL) ^ (std::size_t{key.refinement} << 1);
    }
  };
  mutable std::shared_mutex mutex_;
  mutable std::unordered_map<Key, std::vector<Face>, KeyHash> lists_;
};

// The shape of the versioned tables whose entries select faces, by position, from one list.
template <typename Face, typename Entry>
struct FaceListBlockTable {
  std::string version;
  std::vector<Face> faces;
  BlockTableMap<Entry> blocks;
  // The face lists its readers have picked so far (partial_blocks.cpp).
  FaceListCache<Face> picked;
  bool operator==(const FaceListBlockTable&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Blocks that hold vines hanging below them ("java_vine_ceilings_26_3").
struct VineCeiling {
  struct Conditional {
    std::vector<std::string> keys;
    std::vector<std::string> defaults;
    // Values-form texts (values joined with ",") for which the block holds vines.
    BlockTableSet allowed;
    bool operator==(const Conditional&) const = default;
  };
  struct Table {
    BlockTableSet full;
    BlockTableMap<Conditional> conditional;
    bool operator==(const Table&) const = default;
  };

  static constexpr std::string_view resourceName = "java_vine_ceilings_26_3";
  static Table fromJson(const nlohmann::json& json);
};

// ---------------------------------------------------------------------------------------------
// Which neighbours a fence joins ("java_fence_connections_26_3", version "26.3").
struct MinecraftFenceConnections {
  struct Entry {
    BlockStateProperties defaults;
    BlockTableMap<std::vector<std::string>> properties;
    std::vector<std::string> keys;
    // Pair-form mask key to connection bits.
    BlockTableMap<std::int64_t> masks;
    bool operator==(const Entry&) const = default;
  };
  struct Table {
    std::string version;
    // Kind of each block that connects as a fence: a shift count into the mask bits.
    BlockTableMap<std::int64_t> sourceKinds;
    BlockTableMap<Entry> blocks;
    bool operator==(const Table&) const = default;
  };

  static constexpr std::string_view resourceName = "java_fence_connections_26_3";
  static Table fromJson(const nlohmann::json& json);
  // The load-time check: the version is blockTableVersion. Throws BlockTableError.
  static void check(const Table& table);
};

// Which neighbours a pane or bars block joins ("java_bars_connections_26_3", version "26.3").
struct MinecraftBarsConnections {
  using Entry = MinecraftFenceConnections::Entry;
  using Table = VersionedBlockTable<Entry>;

  static constexpr std::string_view resourceName = "java_bars_connections_26_3";
  static Table fromJson(const nlohmann::json& json);
  // The load-time check: the version is blockTableVersion. Throws BlockTableError.
  static void check(const Table& table);
};

// The wall bits of blocks beside and above walls ("java_wall_connections_26_3").
struct TessariaWallConnections {
  struct Entry {
    std::vector<std::string> keys;
    std::vector<std::string> defaults;
    // Values-form mask key to wall bits.
    BlockTableMap<std::int64_t> masks;
    bool operator==(const Entry&) const = default;
  };
  using Table = BlockTableMap<Entry>;

  static constexpr std::string_view resourceName = "java_wall_connections_26_3";
  static Table fromJson(const nlohmann::json& json);
};

// ---------------------------------------------------------------------------------------------
// Cube blocks whose six faces depend on their state ("java_directional_cubes_26_3", "26.3").
struct MinecraftDirectionalCubeAppearance {
  struct Face {
    std::string texture;
    // Planar mappings: u = u[0]·x + u[1]·y + u[2]·z + u[3] over block coordinates (0 to 1).
    std::array<float, 4> u{};
    std::array<float, 4> v{};
    bool operator==(const Face&) const = default;
  };
  struct Entry {
    BlockStateProperties defaults;
    std::vector<std::string> keys;
    // Pair-form state key to the faces by name ("px", "nx", "py", "ny", "pz", "nz"); every state
    // of a loaded table holds exactly six faces.
    BlockTableMap<BlockTableMap<Face>> states;
    bool operator==(const Entry&) const = default;
  };
  using Table = VersionedBlockTable<Entry>;

  static constexpr std::string_view resourceName = "java_directional_cubes_26_3";
  static Table fromJson(const nlohmann::json& json);
  // The version and the load-time checks; the first failure rejects the file. Throws
  // BlockTableError.
  static void check(const Table& table);
};

// ---------------------------------------------------------------------------------------------
// Shelves ("java_shelves_26_3", "26.3"). Its face record is shared by the partial-state table and
// the conduit models.
struct MinecraftShelfAppearance {
  // One quad. Corners A, B, C, D run so that (B − A) × (C − A) points out of the visible side.
  struct Face {
    // "px", "nx", "py", "ny", "pz" or "nz".
    std::string direction;
    std::string texture;
    std::optional<std::int64_t> tintIndex;
    std::optional<bool> emissive;
    // Each corner [x, y, z, u, v] in block units and texture units.
    std::array<std::array<float, 5>, 4> vertices{};
    bool operator==(const Face&) const = default;
  };
  struct Entry {
    std::vector<std::string> keys;
    BlockStateProperties defaults;
    // Pair-form state key to face positions in the table's `faces`.
    BlockTableMap<std::vector<std::int64_t>> states;
    bool operator==(const Entry&) const = default;
  };
  using Table = FaceListBlockTable<Face, Entry>;

  static constexpr std::string_view resourceName = "java_shelves_26_3";
  static Table fromJson(const nlohmann::json& json);
  // The version and the load-time checks; the first failure rejects the file. Throws
  // BlockTableError.
  static void check(const Table& table);

  // The faces of a shelf state in index order, as a view of faces the table keeps (valid while the
  // table lives); none when the table is absent or has no entry for the block or the state's
  // combination (partial_blocks.cpp).
  static std::optional<std::span<const Face>> faces(std::string_view state);
  static std::optional<std::span<const Face>> faces(std::string_view state,
                                                    const std::optional<Table>& table);
};

// Partial blocks: stairs, slabs, walls, cauldrons and the like ("java_partial_states_26_3").
struct MinecraftPartialBlockAppearance {
  struct Entry {
    // Put in front of the texture of every face this entry selects.
    std::optional<std::string> texturePrefix;
    std::vector<std::string> keys;
    BlockStateProperties defaults;
    BlockTableMap<std::vector<std::int64_t>> states;
    bool operator==(const Entry&) const = default;
  };
  using Table = FaceListBlockTable<MinecraftShelfAppearance::Face, Entry>;

  static constexpr std::string_view resourceName = "java_partial_states_26_3";
  static Table fromJson(const nlohmann::json& json);
  // The version and the load-time checks; the first failure rejects the file. Throws
  // BlockTableError.
  static void check(const Table& table);
};

// Conduit models by name ("inactive", "active", "open"), from "tessaria_conduit_models".
using ConduitModels = BlockTableMap<std::vector<MinecraftShelfAppearance::Face>>;
inline constexpr std::string_view conduitModelsResourceName = "tessaria_conduit_models";
struct ConduitModelTable {
  using Table = ConduitModels;
  static constexpr std::string_view resourceName = conduitModelsResourceName;
  static Table fromJson(const nlohmann::json& json);
};
// The process-wide models (BlockTable<ConduitModelTable>::sharedOrEmpty()); empty when no usable
// file was found.
const ConduitModels& conduitModels();

// ---------------------------------------------------------------------------------------------
// Items that item frames show, as sprite cells or as small block models ("tessaria_frame_items").
struct TessariaFrameItemCatalog {
  using Table = TessariaFrameItemCatalog;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  // Item id to its sprite cell, counted row by row from 0.
  BlockTableMap<std::int64_t> sprites;
  // Items drawn as block models instead of sprites.
  BlockTableSet models;
  bool operator==(const TessariaFrameItemCatalog&) const = default;

  static constexpr std::string_view resourceName = "tessaria_frame_items";
  static TessariaFrameItemCatalog fromJson(const nlohmann::json& json);
};

// Blocks that may carry an item frame ("java_frame_supports_26_3"); none when no usable file.
inline constexpr std::string_view frameSupportsResourceName = "java_frame_supports_26_3";
struct FrameSupportTable {
  using Table = BlockTableSet;
  static constexpr std::string_view resourceName = frameSupportsResourceName;
  static Table fromJson(const nlohmann::json& json);
};
// BlockTable<FrameSupportTable>::shared().
const std::optional<BlockTableSet>& frameSupportBlocks();

// The loaders are instantiated in block_tables.cpp.
extern template struct BlockTable<VineCeiling>;
extern template struct BlockTable<MinecraftFenceConnections>;
extern template struct BlockTable<MinecraftBarsConnections>;
extern template struct BlockTable<TessariaWallConnections>;
extern template struct BlockTable<MinecraftDirectionalCubeAppearance>;
extern template struct BlockTable<MinecraftShelfAppearance>;
extern template struct BlockTable<MinecraftPartialBlockAppearance>;
extern template struct BlockTable<ConduitModelTable>;
extern template struct BlockTable<TessariaFrameItemCatalog>;
extern template struct BlockTable<FrameSupportTable>;

// ---------------------------------------------------------------------------------------------
// Lookups.

// The value of each key in `properties`, else the default at the same position; as many values as
// the shorter of `keys` and `defaults`.
std::vector<std::string> stateValuesForKeys(const std::vector<std::string>& keys,
                                            const std::vector<std::string>& defaults,
                                            const BlockStateProperties& properties);

// The pair-form key of an entry: "key=value" for each of `keys` in order, the value taken from
// `properties`, else `defaults`, else empty, joined with ",".
std::string pairFormKey(const std::vector<std::string>& keys, const BlockStateProperties& defaults,
                        const BlockStateProperties& properties);

// Whether the block of the state holds vines hanging below it; false without a table and for the
// exact air names (isAirBlockName).
bool isVineCeiling(std::string_view state);
bool isVineCeiling(std::string_view state, const std::optional<VineCeiling::Table>& table);

// Questions about a block name (a full state is accepted; a name without ":" gains "minecraft:").
// False while the table is absent or has no entry for the block.
bool hasDirectionalAxis(std::string_view block);
bool hasDirectionalAxis(std::string_view block,
                        const std::optional<MinecraftDirectionalCubeAppearance::Table>& table);
bool hasStateDependentCubeFaces(std::string_view block);
bool hasStateDependentCubeFaces(
    std::string_view block, const std::optional<MinecraftDirectionalCubeAppearance::Table>& table);
bool hasShelfAppearance(std::string_view block);
bool hasShelfAppearance(std::string_view block,
                        const std::optional<MinecraftShelfAppearance::Table>& table);

// A face mapping [a, b, c, d] turned with its block about the block centre by `quarterTurns`
// (0 or more) quarter turns about x (+y to +z) or about z (+x to +y). Needs at least four numbers;
// always gives four.
std::array<float, 4> rotateFacePlane(const std::vector<float>& plane, std::int64_t quarterTurns,
                                     bool aboutX);
std::array<float, 4> rotateFacePlane(const std::array<float, 4>& plane, std::int64_t quarterTurns,
                                     bool aboutX);

}  // namespace Tessaria
