/*
 * Checks that keys are split into the expected pieces, that block names and preview properties can
 * be read from the state, and that a mesh's keys come out in submesh order. The first test is
 * driven by a table and also writes each key with at most one bar back to its text.
 */
#include "meshing/core/material_key.hpp"

#include <gtest/gtest.h>

namespace tessaria {
namespace {

TEST(MaterialKeyTest, ReadsEveryFormAndWritesItBack) {
  struct Case {
    std::string_view key;
    std::string_view state;
    std::optional<std::string_view> part;
    std::optional<VoxelFace> face;
    std::optional<std::uint32_t> material;
    bool extraParts = false;
  };
  // The rows sit on the edges of the rules: 4294967295 is the last number that fits, and one more
  // loses the material but keeps the face. "0001" reads as 1, yet is written back with its zeros
  // because the state is kept as text. "PY" stays a mere part, since face names match by exact
  // case.
  const std::vector<Case> cases{
      {"minecraft:oak_log[axis=y]", "minecraft:oak_log[axis=y]", {}, {}, {}},
      {"minecraft:stone|py", "minecraft:stone", "py", VoxelFace::py, {}},
      {"7|nz", "7", "nz", VoxelFace::nz, 7},
      {"minecraft:oak_fence[preview_texture=tessaria_fence_oak_grain]|post",
       "minecraft:oak_fence[preview_texture=tessaria_fence_oak_grain]",
       "post",
       {},
       {}},
      {"4294967295|px", "4294967295", "px", VoxelFace::px, 4294967295U},
      {"4294967296|px", "4294967296", "px", VoxelFace::px, {}},
      {"0001|ny", "0001", "ny", VoxelFace::ny, 1},
      {"|py", "", "py", VoxelFace::py, {}},
      {"1||px", "1", "", {}, 1, true},
      {"a|PY", "a", "PY", {}, {}},
  };
  for (const Case& c : cases) {
    const MaterialKey key = MaterialKey::parse(c.key);
    EXPECT_EQ(key.text, c.key);
    EXPECT_EQ(key.state, c.state) << c.key;
    EXPECT_EQ(key.part, c.part) << c.key;
    EXPECT_EQ(key.face, c.face) << c.key;
    EXPECT_EQ(key.material, c.material) << c.key;
    EXPECT_EQ(key.extraParts, c.extraParts) << c.key;
    // "1||px" is left out because its state "1" and empty part would be written as "1".
    if (!c.extraParts) {
      EXPECT_EQ(formatMaterialKey(key.state, key.part), c.key);
    }
  }
  // An empty part writes the state alone.
  EXPECT_EQ(formatMaterialKey("minecraft:stone", std::string_view()), "minecraft:stone");
  EXPECT_EQ(formatMaterialKey("minecraft:stone", VoxelFace::pz), "minecraft:stone|pz");
}

TEST(MaterialKeyTest, ReadsTheStatesNameAndPreviewProperties) {
  const MaterialKey key = MaterialKey::parse(
      "minecraft:oak_leaves[persistent=true,preview_texture=oak_leaves,preview_tint=0]|nx");
  EXPECT_EQ(key.blockName(), "minecraft:oak_leaves");
  EXPECT_TRUE(key.hasProperties());
  EXPECT_EQ(key.property("preview_texture"), "oak_leaves");
  EXPECT_EQ(key.property("preview_tint"), "0");
  // An absent property is nullopt, which differs from one with an empty value.
  EXPECT_EQ(key.property("preview_emissive"), std::nullopt);
  EXPECT_TRUE(key.isFaceKey());
  EXPECT_FALSE(MaterialKey::parse("minecraft:stone").hasProperties());
  // The part is still read as py here; the second bar alone makes the answer false.
  EXPECT_FALSE(MaterialKey::parse("minecraft:stone|py|x").isFaceKey());
}

TEST(MaterialKeyTest, ReadsAMeshsKeysInSubmeshOrder) {
  MeshData mesh;
  mesh.submeshes = {{"minecraft:stone|py", {}}, {"default", {}}, {"3|nx", {}}};
  const std::vector<MaterialKey> keys = readMaterialKeys(mesh);
  // ASSERT ends the test on a wrong size, so the indexing below stays in range.
  ASSERT_EQ(keys.size(), 3U);
  EXPECT_EQ(keys[0].face, VoxelFace::py);
  EXPECT_EQ(keys[1].state, "default");
  EXPECT_EQ(keys[2].material, 3U);
  // Compares addresses, not characters, to prove that the record views the mesh's own string.
  EXPECT_EQ(keys[2].text.data(), mesh.submeshes[2].materialKey.data());
}

}  // namespace
}  // namespace tessaria
