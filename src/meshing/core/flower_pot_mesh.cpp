/*
 * Builds the mesh of a flower pot and what grows in it. The block name decides the path: every pot
 * gets the same body, an empty one a thin inner floor, any other name a layer of soil and then its
 * plant. Plant quads come from a table made on first use, except that four named plants try the
 * partial-block geometry first. Positions are kept in sixteenths of a block until they are moved
 * to the cell and scaled.
 */
#include "meshing/core/flower_pot_mesh.hpp"

#include "core/block_id.hpp"
#include "core/material_key.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/oriented_boxes.hpp"
#include "meshing/core/render_kind.hpp"

namespace Tessaria::TessariaFlowerPotMesh {
// The static local is filled on the first call, and the language makes other threads wait until it
// is done; later calls return the same object. Faces keep the order of the source list, so drawing
// order is stable.
const PreviewPottedGeometry::Table& PreviewPottedGeometry::pottedFaces() {
  static const Table table = [] {
    Table result;
    for (const PottedPlant& plant : pottedPlants) {
      std::vector<Face>& faces = result[std::string(plant.name)];
      for (const PottedQuad& quad : plant.quads) {
        faces.push_back({std::string(plant.textures.at(quad.texture)), quad.points, quad.uv});
      }
    }
    return result;
  }();
  return table;
}

bool isPottedBlock(std::string_view state) {
  const std::string name = canonicalBlockName(state);
  if (name == "minecraft:flower_pot") return true;
  if (!name.starts_with("minecraft:potted_")) return false;
  // Dropping the ten characters of "minecraft:" leaves the table's key, such as "potted_fern". The
  // prefix test above guarantees that they are there.
  return PreviewPottedGeometry::pottedFaces().contains(std::string_view(name).substr(10));
}

void appendPotBody(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z, bool planted,
                   float scale) {
  struct BodyBox {
    Vec3f from;
    Vec3f to;
    std::string_view side;
  };
  // The walls at x 5 and 10 span the full depth, and the other two fit between them from x 6 to
  // 10, so no corner is built twice. They enclose a hollow of 4 × 4 above the base.
  static constexpr std::array<BodyBox, 5> body{{
      {{5, 0, 5}, {11, 1, 11}, "tessaria_pot_clay"},
      {{5, 1, 5}, {6, 6, 11}, "tessaria_pot_band"},
      {{10, 1, 5}, {11, 6, 11}, "tessaria_pot_band"},
      {{6, 1, 5}, {10, 6, 6}, "tessaria_pot_band"},
      {{6, 1, 10}, {10, 6, 11}, "tessaria_pot_band"},
  }};
  for (const BodyBox& box : body) {
    TessariaBlockMesh::TexturedBox textured;
    textured.boxMin = {box.from.x / 16, box.from.y / 16, box.from.z / 16};
    textured.boxMax = {box.to.x / 16, box.to.y / 16, box.to.z / 16};
    textured.sideTexture = box.side;
    textured.endTexture = "tessaria_pot_rim";
    textured.endAxis = 1;
    TessariaBlockMesh::appendFlowerPotQuads(mesh, x, y, z, "minecraft:flower_pot", scale, textured);
  }
  if (planted) {
    // A slab 0.01 sixteenths thick with its top at 4/16, below the rim at 6/16.
    TessariaBlockMesh::appendBox(mesh, x, y, z, "minecraft:dirt", scale,
                                 {6.0f / 16, 3.99f / 16, 6.0f / 16},
                                 {10.0f / 16, 4.0f / 16, 10.0f / 16});
  } else {
    // The slab's top lies at 1.01/16, just above the base's own top at 1/16; at equal height the
    // two faces would share a plane and flicker.
    TessariaBlockMesh::appendBox(
        mesh, x, y, z, TessariaBlockMesh::materialKey("minecraft:flower_pot", "tessaria_pot_inner"),
        scale, {6.0f / 16, 1.0f / 16, 6.0f / 16}, {10.0f / 16, 1.01f / 16, 10.0f / 16});
  }
}

void appendPottedBlock(MeshData& mesh, std::int64_t x, std::int64_t y, std::int64_t z,
                       std::string_view state, float scale) {
  const std::string s = withDefaultNamespace(state);
  const std::string name = bareBlockName(s);
  appendPotBody(mesh, x, y, z, name != "flower_pot", scale);
  if (name == "flower_pot") return;
  if (name == "potted_open_eyeblossom" || name == "potted_closed_eyeblossom" ||
      name == "potted_poplar_sapling" || name == "potted_golden_dandelion") {
    // Without partial-block geometry, control falls through to the table below.
    if (const auto faces = partialBlockGeometry(state)) {
      TessariaBlockMesh::appendModelBoxes(*faces, mesh, state, x, y, z, scale);
      return;
    }
  }
  const auto& table = PreviewPottedGeometry::pottedFaces();
  const auto found = table.find(name);
  if (found == table.end()) return;
  const Vec3f cell{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  for (const auto& face : found->second) {
    std::array<Vec3f, 4> positions{};
    std::array<Vec2f, 4> uvs{};
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec3f& p = face.points[i];
      positions[i] = {(p.x / 16 + cell.x) * scale, (p.y / 16 + cell.y) * scale,
                      (p.z / 16 + cell.z) * scale};
      // Table v counts from the top of the texture and the mesh's from the bottom: pixel row 10
      // becomes 1 − 10/16 = 0.375.
      uvs[i] = {face.uv[i].x / 16, 1 - face.uv[i].y / 16};
    }
    // Needs the first three corners off one line, or there is no direction to take.
    const Vec3f n = Meshing::unitNormal(positions[0], positions[1], positions[2]);
    const MaterialKey key(BlockID::fromRaw(TessariaBlockMesh::materialKey(state, face.texture)),
                          Meshing::dominantFace(n));
    Meshing::appendQuad(mesh, Meshing::submeshIndex(mesh, key), positions, n, uvs);
  }
}

}  // namespace Tessaria::TessariaFlowerPotMesh
