// The Java block tables read from the "Core/Blocks" resources (vine ceilings, fence, bars and wall
// connections, directional cubes, shelves, partial states, conduit models, frame items and frame
// supports), each loaded once per process, and the lookups that belong to the tables themselves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/block_id.hpp"

namespace tessaria {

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
inline constexpr std::string_view kBlockTableVersion = "26.3";
// Largest table file the loaders read; a larger file counts as unusable.
inline constexpr std::size_t kMaxBlockTableBytes = 64 * 1024 * 1024;
// Deepest JSON nesting a table may have; deeper documents are unusable.
inline constexpr int kMaxBlockTableDepth = 32;

// Candidate files of one block table in search order (the folders "Core/Blocks", "Blocks" and the
// top level of the resources); loaders take the first file that reads, decodes and passes checks.
using BlockTableCandidates = std::vector<std::filesystem::path>;

// Reads one table file: the bytes (at most kMaxBlockTableBytes) parsed as JSON of at most
// kMaxBlockTableDepth levels. None on any failure.
std::optional<nlohmann::json> readBlockTableJSON(const std::filesystem::path& path);

// The shape of the versioned tables: the version and an entry for each block name.
template <typename Entry>
struct VersionedBlockTable {
  std::string version;
  BlockTableMap<Entry> blocks;
  bool operator==(const VersionedBlockTable&) const = default;
};

// The shape of the versioned tables whose entries select faces, by position, from one list.
template <typename Face, typename Entry>
struct FaceListBlockTable {
  std::string version;
  std::vector<Face> faces;
  BlockTableMap<Entry> blocks;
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
  // The process-wide table; none when no usable file was found.
  static const std::optional<Table>& loadTable();
  // The first usable table among the candidates.
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
  // Throws JSONDecodingError on a missing field or a wrong type.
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
  static const std::optional<Table>& loadTable();
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
  static Table fromJson(const nlohmann::json& json);
};

// Which neighbours a pane or bars block joins ("java_bars_connections_26_3", version "26.3").
struct MinecraftBarsConnections {
  using Entry = MinecraftFenceConnections::Entry;
  using Table = VersionedBlockTable<Entry>;

  static constexpr std::string_view resourceName = "java_bars_connections_26_3";
  static const std::optional<Table>& loadTable();
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
  static Table fromJson(const nlohmann::json& json);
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
  // The process-wide table; empty when no usable file was found.
  static const Table& loadTable();
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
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
  static const std::optional<Table>& loadTable();
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
  static Table fromJson(const nlohmann::json& json);
  // The load-time checks; false rejects the file.
  static bool passesChecks(const Table& table);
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
  static const std::optional<Table>& loadTable();
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
  static Table fromJson(const nlohmann::json& json);
  static bool passesChecks(const Table& table);

  // The faces of a shelf state in index order, copied from the loaded table; none when the table
  // is absent or has no entry for the block or the state's combination (partial_blocks.cpp).
  static std::optional<std::vector<Face>> faces(std::string_view state);
  static std::optional<std::vector<Face>> faces(std::string_view state,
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
  static const std::optional<Table>& loadTable();
  static std::optional<Table> loadFrom(const BlockTableCandidates& candidates);
  static Table fromJson(const nlohmann::json& json);
  static bool passesChecks(const Table& table);
};

// Conduit models by name ("inactive", "active", "open"), from "tessaria_conduit_models".
using ConduitModels = BlockTableMap<std::vector<MinecraftShelfAppearance::Face>>;
inline constexpr std::string_view kConduitModelsResourceName = "tessaria_conduit_models";
// The process-wide models; empty when no usable file was found.
const ConduitModels& conduitModels();
std::optional<ConduitModels> loadConduitModelsFrom(const BlockTableCandidates& candidates);
ConduitModels conduitModelsFromJson(const nlohmann::json& json);

// ---------------------------------------------------------------------------------------------
// Items that item frames show, as sprite cells or as small block models ("tessaria_frame_items").
struct TessariaFrameItemCatalog {
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  // Item id to its sprite cell, counted row by row from 0.
  BlockTableMap<std::int64_t> sprites;
  // Items drawn as block models instead of sprites.
  BlockTableSet models;
  bool operator==(const TessariaFrameItemCatalog&) const = default;

  static constexpr std::string_view resourceName = "tessaria_frame_items";
  static const std::optional<TessariaFrameItemCatalog>& load();
  static std::optional<TessariaFrameItemCatalog> loadFrom(const BlockTableCandidates& candidates);
  static TessariaFrameItemCatalog fromJson(const nlohmann::json& json);
};

// Blocks that may carry an item frame ("java_frame_supports_26_3"); none when no usable file.
inline constexpr std::string_view kFrameSupportsResourceName = "java_frame_supports_26_3";
const std::optional<BlockTableSet>& frameSupportBlocks();
std::optional<BlockTableSet> loadFrameSupportBlocksFrom(const BlockTableCandidates& candidates);
BlockTableSet frameSupportBlocksFromJson(const nlohmann::json& json);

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

}  // namespace tessaria
