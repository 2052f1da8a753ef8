/*
 * Checks how a material key is read from text, written back, compared, hashed and given another
 * state. The first test drives one table through parse and the accessors, then through text and
 * parse again. The later tests build keys by constructor as well, so both ways must agree on one
 * value. The last test reads the name and properties held inside the state's brackets.
 */
#include "core/material_key.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace Tessaria {
namespace {

TEST(MaterialKeyTest, ReadsEveryFormAndWritesItBack) {
  struct Case {
    std::string_view key;
    std::string_view state;
    std::string_view part;
    std::optional<VoxelFace> face;
    std::optional<std::uint32_t> material;
  };
  // Columns are the text, then the expected state, part, face and number. 4294967295 is the
  // largest unsigned 32-bit value, so it reads as a number; 4294967296 does not fit and gives
  // none, though its state and face are still read.
  const std::vector<Case> cases{
      {"minecraft:oak_log[axis=y]", "minecraft:oak_log[axis=y]", "", {}, {}},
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
      // Everything after the first "|" is the part; a face name followed by more names no face.
      {"1||px", "1", "|px", {}, 1},
      {"minecraft:stone|py|x", "minecraft:stone", "py|x", {}, {}},
      {"a|PY", "a", "PY", {}, {}},
      // The state is kept as written: no default namespace.
      {"stone|px", "stone", "px", VoxelFace::px, {}},
  };
  for (const Case& c : cases) {
    const MaterialKey key = MaterialKey::parse(c.key);
    EXPECT_EQ(key.state().raw(), c.state) << c.key;
    EXPECT_EQ(key.part(), c.part) << c.key;
    EXPECT_EQ(key.hasPart(), !c.part.empty()) << c.key;
    EXPECT_EQ(key.face(), c.face) << c.key;
    EXPECT_EQ(key.material(), c.material) << c.key;
    // The text must return character for character: "0001|ny" has the number 1 but is not
    // rewritten as "1|ny".
    EXPECT_EQ(key.text(), c.key);
    EXPECT_EQ(MaterialKey::parse(key.text()), key) << c.key;
  }
  // An empty part is no part.
  EXPECT_EQ(MaterialKey::parse("minecraft:stone|"), MaterialKey(BlockID::fromRaw("minecraft:stone")));
  // The constructor taking a part name must follow the same rule, so no trailing "|" is written.
  EXPECT_EQ(MaterialKey(BlockID::fromRaw("minecraft:stone"), "").text(), "minecraft:stone");
}

TEST(MaterialKeyTest, FacesAndPartNamesAreOneValueHoweverWritten) {
  const BlockID stone = BlockID::fromRaw("minecraft:stone");
  EXPECT_EQ(MaterialKey(stone, VoxelFace::pz), MaterialKey(stone, "pz"));
  EXPECT_EQ(MaterialKey(stone, VoxelFace::pz), MaterialKey::parse("minecraft:stone|pz"));
  EXPECT_EQ(MaterialKey(stone, "post"), MaterialKey::parse("minecraft:stone|post"));
  // Keys that differ in state, face or part name differ, also in their hash.
  const std::vector<MaterialKey> distinct{
      MaterialKey(stone),
      MaterialKey(stone, VoxelFace::px),
      MaterialKey(stone, VoxelFace::nx),
      MaterialKey(stone, "post"),
      MaterialKey(BlockID::fromRaw("minecraft:dirt"), VoxelFace::px),
      MaterialKey(BlockID::fromRaw("7"), VoxelFace::px),
  };
  std::unordered_set<MaterialKey> seen;
  for (std::size_t a = 0; a < distinct.size(); ++a) {
    // Starting at zero compares each pair in both orders and each key with itself.
    for (std::size_t b = 0; b < distinct.size(); ++b)
      EXPECT_EQ(distinct[a] == distinct[b], a == b) << distinct[a].text() << " " << distinct[b].text();
    seen.insert(distinct[a]);
  }
  // Six keys go in and six must remain, so no two were merged as equal.
  EXPECT_EQ(seen.size(), distinct.size());
  // A greedy number turned into a state keeps its part and loses its number.
  const MaterialKey greedy = MaterialKey::parse("7|py");
  const MaterialKey translated = greedy.withState(stone);
  EXPECT_EQ(translated, MaterialKey(stone, VoxelFace::py));
  EXPECT_EQ(translated.material(), std::nullopt);
  // A part that names no face must survive the change of state too.
  EXPECT_EQ(MaterialKey::parse("3|post").withState(stone).part(), "post");
}

TEST(MaterialKeyTest, ReadsTheStatesNameAndPreviewProperties) {
  const MaterialKey key = MaterialKey::parse(
      "minecraft:oak_leaves[persistent=true,preview_texture=oak_leaves,preview_tint=0]|nx");
  EXPECT_EQ(key.blockName(), "minecraft:oak_leaves");
  EXPECT_TRUE(key.hasProperties());
  EXPECT_EQ(key.property("preview_texture"), "oak_leaves");
  EXPECT_EQ(key.property("preview_tint"), "0");
  // A property that is not there gives no value, as opposed to an empty one.
  EXPECT_EQ(key.property("preview_emissive"), std::nullopt);
  EXPECT_FALSE(MaterialKey::parse("minecraft:stone").hasProperties());
}

}  // namespace
}  // namespace Tessaria
