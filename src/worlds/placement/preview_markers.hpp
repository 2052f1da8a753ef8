// The marks the placement preview lays over the terrain: grey slabs over the chunks of the area
// that have no terrain, and one coloured arrow beyond each side of the area that the user clicks
// to load more in that direction. Positions are relative to the player's block.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/geometry.hpp"
#include "preview/render/render_scene.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/placement/placement_rules.hpp"

namespace Tessaria {

inline constexpr std::string_view unavailableChunkMarkerName = "minecraft-unavailable-chunk";
// The name of every node of one expansion arrow: this prefix and "west", "east", "north" or
// "south".
inline constexpr std::string_view areaExpansionMarkerPrefix = "minecraft-area-expand:";

// The name of the arrow toward a side, and the side a node name stands for (none for any other).
std::string areaExpansionMarkerName(PreviewAreaDirection direction);
std::optional<PreviewAreaDirection> areaExpansionDirection(std::string_view nodeName) noexcept;

// The chunks (world chunk coordinates) that the preview rectangle `bounds` (relative to the player
// block `playerBlock`) covers and neither `available` nor `captured` holds; none for empty bounds.
std::unordered_set<MinecraftWorldChunkKey> unavailablePreviewChunks(
    const AABBInt& bounds, const V3i& playerBlock,
    const std::unordered_set<MinecraftWorldChunkKey>& available,
    const std::unordered_set<MinecraftWorldChunkKey>& captured = {});

// The surface height of a local column.
using MarkerSurfaceHeight = std::function<std::int64_t(std::int64_t x, std::int64_t z)>;

// One flat translucent slab per chunk, clipped to `bounds`, 0.28 over the surface of its centre
// column; all share one material. Each slab is the first child of its own scene's root.
std::vector<RenderScene> makeUnavailableChunkMarkers(const std::unordered_set<MinecraftWorldChunkKey>& chunks,
                                                     std::int64_t originX, std::int64_t originZ,
                                                     const AABBInt& bounds, const MarkerSurfaceHeight& surface);

// One arrow pointing away from the area toward `direction`, standing 2 over `surfaceY` at (x, z):
// shaft, head and a near-invisible hit box 21 × 4 × 21, all named after the side.
RenderScene makeAreaExpansionMarker(PreviewAreaDirection direction, std::int64_t x, std::int64_t z,
                                    std::int64_t surfaceY);

// The four arrows, west, east, north and south, 20 blocks beyond the middle of each edge of
// `bounds`; the surface is taken at the edge column. None for empty bounds.
std::vector<RenderScene> makeAreaExpansionMarkers(const AABBInt& bounds, const MarkerSurfaceHeight& surface);

}  // namespace Tessaria
