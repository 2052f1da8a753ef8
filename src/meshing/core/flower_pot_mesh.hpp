// Flower pots and potted plants: a pot body of five textured boxes in the program's pot textures,
// then for a potted plant a layer of soil and the plant's quads from the potted-geometry table (a
// JSON text compiled into the program) or, for four newer plants, from the partial-block table.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "core/mesh_data.hpp"

namespace tessaria::TessariaFlowerPotMesh {

namespace PreviewPottedGeometry {

// One quad of a potted plant: four corners in sixteenths, in drawing order, and their texture
// coordinates in texture pixels (v from the top).
struct Face {
  std::string texture;
  std::array<Vec3f, 4> points;
  std::array<Vec2f, 4> uv;
  bool operator==(const Face&) const = default;
};

using Table = std::map<std::string, std::vector<Face>, std::less<>>;

// The compiled-in table by potted block name without namespace ("potted_allium"), decoded once.
// Throws std::logic_error (and logs it) if the text does not decode: a fault of the build.
const Table& pottedFaces();

// The compiled-in text (potted_geometry_data.cpp).
extern const std::string_view pottedGeometryJSON;

}  // namespace PreviewPottedGeometry

// Whether the builder draws the block: the flower pot, and every "minecraft:potted_" block the
// potted-geometry table has.
bool isPottedBlock(std::string_view state);

// The pot body of the cell (five boxes, textures "tessaria_pot_clay", "tessaria_pot_band" and
// "tessaria_pot_rim" on tops and bottoms), then the soil ("minecraft:dirt") when planted, else the
// inner floor ("tessaria_pot_inner"). The scale is used as it comes.
void appendPotBody(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z, bool planted,
                   float scale);

// The pot and, for a potted plant, its plant: from the partial-block table for the open and
// closed eyeblossom, the poplar sapling and the golden dandelion when it has them, else from the
// potted-geometry table; a plant in neither is a pot with soil only.
void appendPottedBlock(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                       std::string_view state, float scale);

}  // namespace tessaria::TessariaFlowerPotMesh
