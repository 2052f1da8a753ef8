/*
 * Checks the pot and plant meshes by counting vertices and by finding submeshes through their
 * material key text. Each drawing case fills a fresh mesh with one block and compares it with
 * numbers worked out from boxes and quads of four vertices and six indices. The last case checks
 * the compiled plant table itself, whose quads the drawing code relies on to have a normal.
 */
#include "meshing/core/flower_pot_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "java/partial_blocks.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/meshing_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::keysOf;
using TestingSupport::quadStarts;

// Returns null when no submesh has exactly this key. The pointer leads into the mesh's own list,
// so it holds only while that list is unchanged.
const MeshData::Submesh* submeshWithKey(const MeshData& mesh, std::string_view key) {
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text() == key) return &submesh;
  }
  return nullptr;
}

TEST(FlowerPot, TheEmptyPotIsFiveBoxesAndAnInnerFloor) {
  MeshData mesh;
  TessariaFlowerPotMesh::appendPottedBlock(mesh, 0, 0, 0, "minecraft:flower_pot", 1);
  // Five body boxes and the floor: 6 boxes · 6 faces · 4 vertices = 144.
  EXPECT_EQ(mesh.positions.size(), 144U);
  const auto* floor =
      submeshWithKey(mesh, "minecraft:flower_pot[preview_texture=tessaria_pot_inner]");
  ASSERT_NE(floor, nullptr);
  // The floor's key carries no face suffix, so all six of its quads, 6 · 6 indices, share one
  // submesh, unlike the body's.
  EXPECT_EQ(floor->indices.size(), 36U);
  for (const char* key : {"minecraft:flower_pot[preview_texture=tessaria_pot_band]|px",
                          "minecraft:flower_pot[preview_texture=tessaria_pot_rim]|py",
                          "minecraft:flower_pot[preview_texture=tessaria_pot_rim]|ny",
                          "minecraft:flower_pot[preview_texture=tessaria_pot_clay]|nz"}) {
    EXPECT_NE(submeshWithKey(mesh, key), nullptr) << key;
  }
  EXPECT_EQ(submeshWithKey(mesh, "minecraft:dirt"), nullptr);
  // The thin floor: y 1/16 to 1.01/16.
  const std::uint32_t first = floor->indices.front();
  EXPECT_FLOAT_EQ(mesh.positions[first].y, 0.0625f);
  // Four vertices on is the start of the box's second quad, its top; this relies on the bottom
  // quad being written first.
  EXPECT_FLOAT_EQ(mesh.positions[first + 4].y, 0.063125f);
}

TEST(FlowerPot, APottedPlantGetsSoilAndItsCrossedQuads) {
  MeshData mesh;
  TessariaFlowerPotMesh::appendPottedBlock(mesh, 0, 0, 0, "potted_allium", 1);
  // Soil replaces the inner floor box for box, so the pot still has 144 vertices, and the plant
  // adds 4 quads of 4.
  EXPECT_EQ(mesh.positions.size(), 144U + 16U);
  const auto* soil = submeshWithKey(mesh, "minecraft:dirt");
  ASSERT_NE(soil, nullptr);
  EXPECT_FLOAT_EQ(mesh.positions[soil->indices.front() + 4].y, 0.25f);  // the soil's top
  // The normal is equally far along −x and −z; the key takes x on such a tie.
  const auto* plant = submeshWithKey(mesh, "minecraft:potted_allium[preview_texture=allium]|nx");
  ASSERT_NE(plant, nullptr);
  const std::uint32_t start = quadStarts(*plant).front();
  EXPECT_NEAR(mesh.normals[start].x, -0.70710677f, 1e-6);
  EXPECT_NEAR(mesh.normals[start].z, -0.70710677f, 1e-6);
  EXPECT_EQ(mesh.normals[start].y, 0);
  // The plant's four quads face the four diagonal directions.
  std::size_t plantQuads = 0;
  // The plant's quads are spread over submeshes by dominant face, so they are gathered by the
  // key's text up to the "|", at six indices a quad.
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text().starts_with("minecraft:potted_allium[preview_texture=allium]|")) {
      plantQuads += submesh.indices.size() / 6;
    }
  }
  EXPECT_EQ(plantQuads, 4U);
}

TEST(FlowerPot, TheCactusTopLiesAtTheBlockTop) {
  MeshData mesh;
  TessariaFlowerPotMesh::appendPottedBlock(mesh, 0, 0, 0, "minecraft:potted_cactus", 1);
  const auto* top = submeshWithKey(mesh, "minecraft:potted_cactus[preview_texture=cactus_top]|py");
  ASSERT_NE(top, nullptr);
  const std::uint32_t start = quadStarts(*top).front();
  EXPECT_EQ(mesh.positions[start].y, 1);
  // The middle 4 × 4 pixels of the texture: 6/16 = 0.375 and 10/16 = 0.625.
  EXPECT_EQ(
      (std::vector<Vec2f>(mesh.uvs.begin() + start, mesh.uvs.begin() + start + 4)),
      (std::vector<Vec2f>{{0.375f, 0.375f}, {0.375f, 0.625f}, {0.625f, 0.625f}, {0.625f, 0.375f}}));
}

TEST(FlowerPot, NewerPlantsComeFromThePartialBlockTable) {
  MeshData mesh;
  TessariaFlowerPotMesh::appendPottedBlock(mesh, 0, 0, 0, "minecraft:potted_golden_dandelion", 1);
  // Which source draws this plant depends on whether the partial-block table has it, so the
  // expectation follows the same question: the potted table's submesh must be missing in one case
  // and present in the other.
  if (partialBlockGeometry("minecraft:potted_golden_dandelion")) {
    EXPECT_EQ(submeshWithKey(mesh,
                             "minecraft:potted_golden_dandelion[preview_texture=tessaria_"
                             "potted_golden_dandelion]|nx"),
              nullptr);
  } else {
    EXPECT_NE(submeshWithKey(mesh,
                             "minecraft:potted_golden_dandelion[preview_texture=tessaria_"
                             "potted_golden_dandelion]|nx"),
              nullptr);
  }
  EXPECT_NE(submeshWithKey(mesh, "minecraft:dirt"), nullptr);
}

TEST(FlowerPot, UnknownPlantsArePotsWithSoil) {
  MeshData mesh;
  TessariaFlowerPotMesh::appendPottedBlock(mesh, 2, 0, 0, "minecraft:potted_unknown_plant", 0.5f);
  // Five boxes and the soil, with nothing for the plant.
  EXPECT_EQ(mesh.positions.size(), 144U);
  EXPECT_NE(submeshWithKey(mesh, "minecraft:dirt"), nullptr);
  // The block is refused here although appendPottedBlock still draws its pot, so callers that want
  // only known plants must ask first.
  EXPECT_FALSE(TessariaFlowerPotMesh::isPottedBlock("minecraft:potted_unknown_plant"));
  // A name without a namespace counts as "minecraft:", and properties in brackets do not matter,
  // but another namespace is refused.
  EXPECT_TRUE(TessariaFlowerPotMesh::isPottedBlock("potted_fern"));
  EXPECT_TRUE(TessariaFlowerPotMesh::isPottedBlock("minecraft:flower_pot[foo=bar]"));
  EXPECT_FALSE(TessariaFlowerPotMesh::isPottedBlock("othermod:potted_fern"));
}

TEST(FlowerPot, TheCompiledTableHoldsEveryPottedPlant) {
  const auto& table = TessariaFlowerPotMesh::PreviewPottedGeometry::pottedFaces();
  EXPECT_EQ(table.size(), 39U);
  const std::vector<std::pair<const char*, std::size_t>> counts{
      {"potted_poppy", 4},
      {"potted_open_eyeblossom", 8},
      {"potted_bamboo", 7},
      {"potted_cactus", 5},
      {"potted_mangrove_propagule", 8},
      {"potted_azalea_bush", 14},
      {"potted_flowering_azalea_bush", 14}};
  for (const auto& [name, faces] : counts) {
    ASSERT_TRUE(table.contains(name)) << name;
    EXPECT_EQ(table.at(name).size(), faces) << name;
  }
  EXPECT_EQ(table.at("potted_crimson_roots").front().texture, "crimson_roots_pot");
  // The sapling is in this table too, which is what the drawing code falls back on when the
  // partial-block table lacks it.
  EXPECT_EQ(table.at("potted_poplar_sapling").front().texture, "tessaria_potted_poplar_sapling");
  EXPECT_EQ(table.at("potted_flowering_azalea_bush").back().texture,
            "potted_flowering_azalea_bush_plant");
  // Every quad is flat with a normal: three corners not on one line.
  for (const auto& [name, faces] : table) {
    for (const auto& face : faces) {
      const Vec3f& a = face.points[0];
      const Vec3f& b = face.points[1];
      const Vec3f& c = face.points[2];
      const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
      // The length of the cross product of two edges is twice the triangle's area, so it is 0
      // exactly when the three corners lie on one line.
      const float length =
          std::hypot(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
      EXPECT_GT(length, 0) << name;
    }
  }
}

}  // namespace
}  // namespace Tessaria
