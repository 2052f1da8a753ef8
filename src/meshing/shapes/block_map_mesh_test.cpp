#include "meshing/shapes/block_map_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <stop_token>

#include "blockentities/registry_states_test_support.hpp"
#include "catalog/block_texture_cache.hpp"
#include "java/java_state_registry.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "meshing/shapes/shape_test_support.hpp"
#include "platform/cancellation.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

bool hasKey(const MeshData& mesh, std::string_view key) {
  return std::any_of(mesh.submeshes.begin(), mesh.submeshes.end(),
                     [&](const auto& s) { return s.materialKey.text() == key; });
}

// Whether the submesh of `key` has a quad in the plane x = `x`.
bool hasFaceAt(const MeshData& mesh, std::string_view key, float x) {
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text() != key) continue;
    for (std::size_t e = 0; e + 6 <= submesh.indices.size(); e += 6) {
      bool inPlane = true;
      for (std::size_t k = 0; k < 6; ++k)
        inPlane = inPlane && mesh.positions[submesh.indices[e + k]].x == x;
      if (inPlane) return true;
    }
  }
  return false;
}

bool hasKeyContaining(const MeshData& mesh, std::string_view piece) {
  return std::any_of(mesh.submeshes.begin(), mesh.submeshes.end(), [&](const auto& s) {
    return s.materialKey.text().find(piece) != std::string::npos;
  });
}

// The smallest and largest vertex of the submeshes whose keys contain `piece`.
std::pair<Vec3f, Vec3f> extentOf(const MeshData& mesh, std::string_view piece) {
  Vec3f low{1e9F, 1e9F, 1e9F}, high{-1e9F, -1e9F, -1e9F};
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text().find(piece) == std::string::npos) continue;
    for (const std::uint32_t i : submesh.indices) {
      const Vec3f& p = mesh.positions[i];
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  }
  return {low, high};
}

const std::string stone = "minecraft:stone";
const std::string oakLeaves = "minecraft:oak_leaves[distance=1,persistent=true,waterlogged=false]";
const std::string birchLeaves =
    "minecraft:birch_leaves[distance=1,persistent=true,waterlogged=false]";

TEST(BlockMapMesh, CullsCubeFacesAgainstCubesExceptTowardLeavesOfAnotherName) {
  struct Case {
    std::string block;
    std::string neighbour;
    // Whether the block at the origin shows its +x face to the neighbour at (1, 0, 0).
    bool faceShows;
  };
  const std::vector<Case> cases = {
      {stone, stone, false},
      {stone, oakLeaves, true},
      {oakLeaves, oakLeaves, false},
      {oakLeaves, birchLeaves, true},
      {oakLeaves, stone, false},
      {stone, "minecraft:glass", true},
      {stone, "minecraft:water[level=0]", true},
      {stone, "minecraft:poppy", true},
  };
  for (const Case& c : cases) {
    BlockGrid grid;
    grid.setBlock({0, 0, 0}, BlockID(c.block));
    grid.setBlock({1, 0, 0}, BlockID(c.neighbour));
    const MeshData mesh = buildBlockMapMesh(grid);
    EXPECT_EQ(hasFaceAt(mesh, c.block + "|px", 1), c.faceShows)
        << c.block << " beside " << c.neighbour;
    EXPECT_TRUE(hasFaceAt(mesh, c.block + "|nx", 0)) << c.block;
  }
}

TEST(BlockMapMesh, MergesCubeFacesPerPlaneAndHandsOtherBlocksToTheirShapes) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {2, 0, 2}, BlockID(stone));
  const std::string wetLeaves = "minecraft:oak_leaves[distance=1,persistent=true,waterlogged=true]";
  grid.setBlock({5, 0, 0}, BlockID(wetLeaves));
  grid.setBlock({0, 1, 0}, BlockID("minecraft:poppy"));
  const MeshData mesh = buildBlockMapMesh(grid);
  // The 3 × 3 layer: one quad per side, the top whole under the poppy, which is no cube.
  for (const char* face : {"|nx", "|px", "|py", "|ny", "|nz", "|pz"}) {
    const auto found =
        std::find_if(mesh.submeshes.begin(), mesh.submeshes.end(),
                     [&](const auto& s) { return s.materialKey.text() == stone + face; });
    ASSERT_NE(found, mesh.submeshes.end()) << face;
    EXPECT_EQ(found->indices.size(), 6u) << face;
  }
  // The leaves get their faces from the face planes; the shape builders add their water.
  EXPECT_TRUE(hasKey(mesh, wetLeaves + "|py"));
  EXPECT_TRUE(hasKeyContaining(mesh, "minecraft:poppy"));
  // No bounds anchors: every vertex is used.
  std::vector<bool> used(mesh.positions.size(), false);
  for (const auto& s : mesh.submeshes)
    for (const std::uint32_t i : s.indices) used[i] = true;
  EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
}

TEST(BlockMapMesh, SpecialBlocksSeeTheBlocksAroundThem) {
  BlockGrid grid;
  for (std::int64_t x = -3; x <= 3; ++x) grid.setBlock({x, 0, 0}, BlockID(stone));
  grid.setBlock({0, 0, 0}, BlockID("minecraft:conduit[waterlogged=true]"));
  Shapes::StateMap conduit;
  addSurroundings(grid, {0, 0, 0}, BlockID("minecraft:conduit[waterlogged=true]"), conduit);
  EXPECT_EQ(conduit.size(), 5u);
  EXPECT_TRUE(conduit.contains({2, 0, 0}) && conduit.contains({-2, 0, 0}));
  EXPECT_FALSE(conduit.contains({3, 0, 0}));
  Shapes::StateMap torch;
  addSurroundings(grid, {0, 0, 0}, BlockID("minecraft:torch"), torch);
  EXPECT_EQ(torch.size(), 3u);
  EXPECT_FALSE(torch.contains({2, 0, 0}));
  // Next to the largest coordinate there is nothing beyond.
  BlockGrid edge;
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  edge.setBlock({top, 0, 0}, BlockID(stone));
  Shapes::StateMap atEdge;
  addSurroundings(edge, {top, 0, 0}, BlockID("minecraft:torch"), atEdge);
  EXPECT_EQ(atEdge.size(), 1u);
  // Faces that far out have no room for their far corner: nothing is drawn, nothing overflows.
  EXPECT_TRUE(buildBlockMapMesh(edge).positions.empty());
}

TEST(BlockMapMesh, SingleBlocksAndCancellation) {
  EXPECT_TRUE(meshSingleBlock("minecraft:air").positions.empty());
  EXPECT_TRUE(meshSingleBlock("minecraft:cave_air").positions.empty());
  const MeshData cube = meshSingleBlock(stone);
  EXPECT_EQ(cube.positions.size(), 24u);
  EXPECT_EQ(extentOf(cube, stone).second, (Vec3f{1, 1, 1}));

  std::stop_source source;
  source.request_stop();
  const CancellationScope scope(source.get_token());
  EXPECT_TRUE(meshSingleBlock(stone).positions.empty());
  EXPECT_TRUE(meshSingleBlock("minecraft:poppy").positions.empty());
}

TEST(SingleBlockPreviewMesh, StartsFromTheDefaultStateWithTheFramesChoices) {
  if (MinecraftJavaStateRegistry::current() == nullptr) GTEST_SKIP() << "no state registry";
  struct Case {
    const char* name;
    std::map<std::string, std::string> choices;
    // Pieces one key of the mesh must contain, and pieces no key may contain.
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"oak_fence", {}, {"east=true", "west=true"}, {"east=false"}},
      {"cobblestone_wall", {}, {"east=low", "west=low"}, {"east=none"}},
      // A choice overrides the joined sides; a value the block does not allow is ignored.
      {"oak_fence", {{"preview_block_east", "false"}}, {"east=false", "west=true"}, {}},
      {"furnace", {{"preview_block_facing", "up"}}, {"facing=north"}, {"facing=up"}},
      {"furnace", {{"preview_block_facing", "east"}}, {"facing=east"}, {"facing=north"}},
  };
  for (const Case& c : cases) {
    const MeshData mesh = singleBlockPreviewMesh(c.name, c.choices);
    EXPECT_FALSE(mesh.positions.empty()) << c.name;
    for (const auto& piece : c.present)
      EXPECT_TRUE(hasKeyContaining(mesh, piece)) << c.name << piece;
    for (const auto& piece : c.absent)
      EXPECT_FALSE(hasKeyContaining(mesh, piece)) << c.name << piece;
  }
  // A bed facing east has its head at (1, 0, 0) and its foot at the origin.
  const MeshData bed = singleBlockPreviewMesh("red_bed", {{"preview_block_facing", "east"}});
  const auto [headLow, headHigh] = extentOf(bed, "bed_red_head");
  const auto [footLow, footHigh] = extentOf(bed, "bed_red_foot");
  ASSERT_TRUE(hasKeyContaining(bed, "bed_red_head") && hasKeyContaining(bed, "bed_red_foot"));
  EXPECT_GE(headLow.x, 1.0F);
  EXPECT_LE(headHigh.x, 2.0F);
  EXPECT_GE(footLow.x, 0.0F);
  EXPECT_LE(footHigh.x, 1.0F);
  EXPECT_TRUE(singleBlockPreviewMesh("no_such_block", {}).positions.empty());
  EXPECT_TRUE(singleBlockPreviewMesh("stone", {}, nullptr).positions.empty());
}

TEST(SingleBlockPreviewMesh, IsTheBlockAnItemFrameShows) {
  if (MinecraftJavaStateRegistry::current() == nullptr) GTEST_SKIP() << "no state registry";
  // The frame's block item starts from the block's default state with the frame's choices.
  const MeshData frame = Shapes::Testing::drawBlock(
      "minecraft:item_frame[facing=north,preview_invisible=true,preview_item=piston,"
      "preview_block_facing=up]");
  EXPECT_TRUE(hasKeyContaining(frame, "extended=false"));
  EXPECT_TRUE(hasKeyContaining(frame, "facing=up"));
  EXPECT_FALSE(hasKeyContaining(frame, "preview_block_"));
}

// A sculk sensor is the game's half block with its tendrils, alike in a block-map mesh (a block
// alone, in an item frame, in the world placement) and in the model preview; the calibrated one
// adds its amethyst and its input side.
TEST(BlockMapMesh, SculkSensorsAreOneHalfBlockShapeOnBothPaths) {
  for (const std::string state :
       {"minecraft:sculk_sensor[power=0,sculk_sensor_phase=inactive,waterlogged=false]",
        "minecraft:calibrated_sculk_sensor[facing=east,power=3,sculk_sensor_phase=active,"
        "waterlogged=false]"}) {
    const MeshData single = meshSingleBlock(state);
    MeshData preview;
    const Shapes::SpecialEntry entry{{0, 0, 0}, BlockID(state)};
    Shapes::renderSpecialBlocks(std::span(&entry, 1), preview, nullptr, nullptr, 1);
    EXPECT_EQ(single.positions, preview.positions) << state;
    EXPECT_FLOAT_EQ(extentOf(single, "sculk_sensor_side]").second.y, 0.5F) << state;
    const auto [low, high] = extentOf(single, "sculk_sensor_tendril_");
    EXPECT_FLOAT_EQ(low.y, 0.5F) << state;
    EXPECT_FLOAT_EQ(high.y, 1) << state;
  }
  const MeshData calibrated = meshSingleBlock("minecraft:calibrated_sculk_sensor[facing=north]");
  EXPECT_TRUE(hasKeyContaining(calibrated, "preview_texture=calibrated_sculk_sensor_amethyst]"));
  EXPECT_TRUE(hasKeyContaining(calibrated, "preview_texture=calibrated_sculk_sensor_input_side]"));
}

// Every state of the registry draws something, with textures the build has,, except the blocks the
// game draws nothing for either: air, the invisible technical blocks, the moving piston (drawn by
// its piston), a wall with neither post nor arms, and the upper half of a pitcher crop that has not
// grown tall yet.
TEST(BlockMapMesh, EveryRegistryStateDrawsGeometry) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr) GTEST_SKIP() << "no state registry";
  const std::set<std::string, std::less<>> drawnByNothing{
      "minecraft:air",   "minecraft:cave_air",       "minecraft:void_air",     "minecraft:barrier",
      "minecraft:light", "minecraft:structure_void", "minecraft:moving_piston"};
  std::map<std::string, std::size_t> empty;
  std::map<std::string, std::string>
      textures;  // each named texture, with the first state naming it
  std::size_t states = 0;
  for (const auto& [name, entry] : registry->blocks) {
    for (const BlockStateProperties& properties :
         TestingSupport::everyPropertyCombination(entry)) {
      ++states;
      const std::string state = formatBlockState(name, properties);
      const MeshData mesh = meshSingleBlock(state);
      const bool drawn = std::any_of(mesh.submeshes.begin(), mesh.submeshes.end(),
                                     [](const auto& s) { return !s.indices.empty(); });
      const auto is = [&](std::string_view key, std::string_view value) {
        const auto found = properties.find(std::string(key));
        return found != properties.end() && found->second == value;
      };
      const bool bareWall = name.ends_with("_wall") && is("up", "false") && is("north", "none") &&
                            is("east", "none") && is("south", "none") && is("west", "none");
      const bool youngPitcherTop = name == "minecraft:pitcher_crop" && is("half", "upper") &&
                                   (is("age", "0") || is("age", "1") || is("age", "2"));
      const bool nothing = drawnByNothing.contains(name) || bareWall || youngPitcherTop;
      // The water of a waterlogged one is drawn apart from the block and is not judged here.
      if (nothing && is("waterlogged", "true")) continue;
      if (drawn == nothing) ++empty[name];
      for (const auto& submesh : mesh.submeshes) {
        const std::string_view state = submesh.materialKey.state().raw();
        if (const auto texture = blockStateValue("preview_texture", state)) {
          textures.try_emplace(std::string(*texture), formatBlockState(name, properties));
        }
      }
    }
  }
  EXPECT_GT(states, 20'000u);
  // Every texture a builder names is in the build's textures, or made from one there (the tinted
  // woods), as the face materials look it up.
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  for (const auto& [texture, state] : textures) {
    EXPECT_TRUE(catalog.catalogTexture(texture) || catalog.image("minecraft:block/" + texture))
        << texture << " (named for " << state << ")";
  }
  for (const auto& [name, count] : empty) {
    ADD_FAILURE() << name << ": " << count << " states draw what the game does not";
  }
}

}  // namespace
}  // namespace Tessaria
