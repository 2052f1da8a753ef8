// The faces the preview draws for partial blocks (stairs, slabs, walls, cauldrons and the like) and
// shelves, picked from the partial-state and shelf tables, with the brick-shape aliases that give
// many stone-like stairs, slabs and walls the brick geometry under their own textures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "java/block_tables.hpp"

namespace Tessaria {

struct TessariaBrickShapes {
  // One row: the brick entry whose geometry the block borrows, and the textures put on it.
  struct MaterialVariant {
    // "minecraft:brick_stairs", "minecraft:brick_slab" or "minecraft:brick_wall".
    std::string templateBlock;
    std::string texture;
    // Textures of the upward ("py") and downward ("ny") faces, when they differ.
    std::optional<std::string> topTexture;
    std::optional<std::string> bottomTexture;
    // Render revision of blocks drawn through this row; caches of single-block pictures key on it.
    std::int64_t previewRevision = 0;
    bool operator==(const MaterialVariant&) const = default;
  };

  // Namespaced block name to its row, 129 rows.
  static const BlockTableMap<MaterialVariant>& variants();
  // The row keys in the order they were built.
  static const std::vector<std::string>& variantOrder();
  // Brick-shape names without namespace: the nine brick, mud brick and resin brick shapes and
  // every key of variants() without its "minecraft:"; 138 names.
  static const BlockTableSet& blockNames();
};

// The partial-block faces of a state, in index order: brick-shape rows take their template's
// geometry with their own textures, filled cauldrons carry their finer
// "preview_bedrock_cauldron_fill" height, and an entry's texture prefix is applied. None when the
// table is absent or holds no entry or combination for the state; an empty view when the
// combination lists no faces.
//
// The faces are a view of a list the table keeps: built on the first call for a combination (and
// brick row, stair flip and fill level), then shared by every call and thread, never copied. The
// view stays valid while the table lives and is not changed; the process-wide table lives until
// the process ends.
std::optional<std::span<const MinecraftShelfAppearance::Face>> partialBlockGeometry(
    std::string_view state);
std::optional<std::span<const MinecraftShelfAppearance::Face>> partialBlockGeometry(
    std::string_view state, const std::optional<MinecraftPartialBlockAppearance::Table>& table);

// Whether the block (after brick-shape aliasing) has an entry in the partial-state table.
bool hasPartialBlockAppearance(std::string_view state);
bool hasPartialBlockAppearance(std::string_view state,
                               const std::optional<MinecraftPartialBlockAppearance::Table>& table);

}  // namespace Tessaria
