// The baked quad tables of stairs, doors, trapdoors and glass panes: every quad of every variant
// stored once with its corners (block units) and texture coordinates (0 to 1, u to the right and
// v downward over the texture), and the variants as lists of positions in those tables, looked up
// by keys made from the block state. Each table is built on first use and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"

namespace Tessaria::Shapes {

// Positions in one quad table, in drawing order.
using QuadIndexList = std::vector<std::uint16_t>;
using QuadVariantTable = std::map<std::string, QuadIndexList, std::less<>>;

struct StairQuad {
  // The face of the block whose texture the quad shows: "py" top, "ny" bottom, "nz" side.
  std::string_view materialFace;
  std::array<Vec3f, 4> points;
  std::array<Vec2f, 4> uvs;
  bool operator==(const StairQuad&) const = default;
};

struct DoorQuad {
  // "bottom", "top" or "texture": the slot of the block's entry in doorTexture().
  std::string_view textureSlot;
  std::array<Vec3f, 4> points;
  std::array<Vec2f, 4> uvs;
  bool operator==(const DoorQuad&) const = default;
};

struct PaneQuad {
  // The quad's outward direction.
  VoxelFace face;
  // The neighbour ("north", "east", "south", "west") that hides the quad; empty: never hidden.
  std::string_view cull;
  std::array<Vec3f, 4> points;
  std::array<Vec2f, 4> uvs;
  bool operator==(const PaneQuad&) const = default;
};

// 68 quads; variants keyed "facing=<f>,half=<bottom|top>,shape=<s>" (40 keys), the slab's six
// faces first, then the step's.
const std::vector<StairQuad>& stairQuadTable();
const QuadVariantTable& stairVariantTable();

// 204 quads: 0–95 doors, 96–203 trapdoors.
const std::vector<DoorQuad>& doorQuadTable();
// Set 0 (doors): "facing=<f>,half=<lower|upper>,hinge=<left|right>,open=<b>"; sets 1 and 2
// (trapdoors, texture turning with the facing or fixed to the world when closed):
// "facing=<f>,half=<bottom|top>,open=<b>". None for another set number.
const QuadVariantTable* doorVariantTable(int set);
// The geometry set of a door or trapdoor by block name without namespace.
std::optional<int> doorGeometrySet(std::string_view name);
// The texture name of a door's "bottom" or "top" or a trapdoor's "texture" slot; waxed blocks take
// the textures of the unwaxed block.
std::optional<std::string_view> doorTexture(std::string_view name, std::string_view slot);

// 26 quads: the post (0–5), then the north (6–10), east (11–15), south (16–20) and west (21–25)
// arms.
const std::vector<PaneQuad>& paneQuadTable();

}  // namespace Tessaria::Shapes
