#include "meshing/shapes/water_shapes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "blockentities/registry_states_test_support.hpp"
#include "java/java_state_registry.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using Shapes::SixteenthBox;
using Shapes::waterloggedShapeBoxes;

TEST(WaterShapes, BuiltInRulesAndTheShippedTable) {
  struct Case {
    std::string_view state;
    std::optional<std::size_t> count;
    std::optional<SixteenthBox> last;
  };
  const std::vector<Case> cases{
      {"minecraft:kelp_plant", 0, std::nullopt},
      {"kelp[age=3]", 0, std::nullopt},
      // Seagrass always stands in water; a waterlogged barrier, unseen, leaves it the whole cell.
      {"minecraft:seagrass", 0, std::nullopt},
      {"minecraft:tall_seagrass[half=upper]", 0, std::nullopt},
      {"minecraft:barrier[waterlogged=true]", 0, std::nullopt},
      {"minecraft:barrier[waterlogged=false]", std::nullopt, std::nullopt},
      {"minecraft:hopper[facing=down,preview_bedrock_water=true]", 7,
       SixteenthBox{6, 0, 6, 10, 4, 10}},
      {"minecraft:hopper[facing=east,preview_bedrock_water=true]", 7,
       SixteenthBox{12, 4, 6, 16, 8, 10}},
      {"minecraft:hopper[facing=up,preview_bedrock_water=true]", 7,
       SixteenthBox{6, 0, 6, 10, 4, 10}},
      {"minecraft:brewing_stand[has_bottle_0=true,preview_bedrock_water=true]", 4,
       SixteenthBox{1, 0, 9, 7, 2, 15}},
      // Without the Bedrock marker a hopper is not in the shipped table and holds no water.
      {"minecraft:hopper[facing=down,waterlogged=true]", std::nullopt, std::nullopt},
      {"minecraft:brewing_stand", std::nullopt, std::nullopt},
      {"minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]",
       std::nullopt, std::nullopt},
      {"minecraft:stone", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto boxes = waterloggedShapeBoxes(c.state);
    ASSERT_EQ(boxes.has_value(), c.count.has_value()) << c.state;
    if (!boxes) continue;
    EXPECT_EQ(boxes->size(), *c.count) << c.state;
    if (c.last) {
      EXPECT_EQ(boxes->back(), *c.last) << c.state;
    }
  }
  const auto hopper = waterloggedShapeBoxes("minecraft:hopper[preview_bedrock_water=true]");
  ASSERT_TRUE(hopper);
  EXPECT_EQ(hopper->front(), (SixteenthBox{0, 10, 0, 16, 11, 16}));

  // A waterlogged stair that gives no facing, half or shape takes the default state's.
  const auto& table = Meshing::waterloggedShapeTable();
  ASSERT_TRUE(table.contains("minecraft:oak_stairs"));
  const auto& straight =
      table.at("minecraft:oak_stairs").states.at("facing=north,half=bottom,shape=straight");
  EXPECT_EQ(waterloggedShapeBoxes("minecraft:oak_stairs[waterlogged=true]"), straight);
  const auto& east =
      table.at("minecraft:oak_stairs").states.at("facing=east,half=top,shape=straight");
  EXPECT_EQ(waterloggedShapeBoxes("oak_stairs[facing=east,half=top,waterlogged=true]"), east);
}

TEST(WaterShapes, MissingKeysComeFromTheRegistryOrGiveNoAnswer) {
  Meshing::WaterloggedShape::Table table;
  table["minecraft:hopper"] = {{"facing", "enabled"},
                               {{"facing=down,enabled=true", {{4, 4, 4, 12, 10, 12}}},
                                {"facing=down,enabled=", {{0, 0, 0, 1, 1, 1}}}}};
  MinecraftJavaStateRegistry registry;
  registry.blocks["minecraft:hopper"].defaultState = "minecraft:hopper[enabled=true,facing=down]";
  struct Case {
    std::string_view state;
    const MinecraftJavaStateRegistry* registry;
    std::optional<std::vector<SixteenthBox>> boxes;
  };
  MinecraftJavaStateRegistry withoutEnabled;
  withoutEnabled.blocks["minecraft:hopper"].defaultState = "minecraft:hopper[facing=down]";
  const MinecraftJavaStateRegistry unknown;
  const std::vector<Case> cases{
      {"minecraft:hopper[waterlogged=true]", &registry,
       std::vector<SixteenthBox>{{4, 4, 4, 12, 10, 12}}},
      {"minecraft:hopper[facing=down,enabled=true]", nullptr,
       std::vector<SixteenthBox>{{4, 4, 4, 12, 10, 12}}},
      // A key neither the state nor the default gives reads as empty text.
      {"minecraft:hopper[facing=down]", &withoutEnabled,
       std::vector<SixteenthBox>{{0, 0, 0, 1, 1, 1}}},
      {"minecraft:hopper[waterlogged=true]", nullptr, std::nullopt},
      {"minecraft:hopper[waterlogged=true]", &unknown, std::nullopt},
      {"minecraft:hopper[facing=east,enabled=true]", &registry, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<SixteenthBox> boxes;
    const bool answered = Shapes::appendWaterloggedShapeBoxes(c.state, "minecraft:hopper", true,
                                                              boxes, table, c.registry);
    EXPECT_EQ(answered, c.boxes.has_value()) << c.state;
    if (c.boxes) {
      EXPECT_EQ(boxes, *c.boxes) << c.state;
    }
  }
  // A block that holds no water gives no answer even when the table knows it.
  std::vector<SixteenthBox> boxes;
  EXPECT_FALSE(Shapes::appendWaterloggedShapeBoxes("minecraft:hopper[facing=down,enabled=true]",
                                                   "minecraft:hopper", false, boxes, table,
                                                   &registry));
  EXPECT_TRUE(boxes.empty());
}

constexpr std::uint8_t bit(VoxelFace face) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(face));
}

TEST(WaterShapes, CoveredCellFacesNeedTheWholeFaceCovered) {
  struct Case {
    std::vector<SixteenthBox> boxes;
    std::uint8_t covered;
  };
  const std::vector<Case> cases{
      {{}, 0},
      {{{0, 0, 0, 16, 8, 16}}, bit(VoxelFace::ny)},
      {{{0, 8, 0, 16, 16, 16}}, bit(VoxelFace::py)},
      {{{0, 0, 0, 16, 16, 16}}, 0x3F},
      // A straight stair facing east: the bottom slab and the step along its east side.
      {{{0, 0, 0, 16, 8, 16}, {8, 8, 0, 16, 16, 16}}, bit(VoxelFace::ny) | bit(VoxelFace::px)},
      // Two halves that meet on the face cover it; a gap of a quarter pixel does not.
      {{{0, 0, 0, 8, 3, 16}, {8, 0, 0, 16, 3, 16}}, bit(VoxelFace::ny)},
      {{{0, 0, 0, 8, 3, 16}, {8.25F, 0, 0, 16, 3, 16}}, 0},
      // A box that stops short of the face covers nothing of it; one past the cell is cut to it.
      {{{0, 0.5F, 0, 16, 3, 16}}, 0},
      {{{-2, 0, -2, 18, 3, 18}}, bit(VoxelFace::ny)},
      // A pane's two arms leave the corners open.
      {{{7, 0, 0, 9, 16, 16}, {0, 0, 7, 16, 16, 9}}, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Shapes::coveredCellFaces(cases[i].boxes), cases[i].covered) << i;
  const std::vector<SixteenthBox> bottom{{0, 0, 0, 16, 8, 16}};
  EXPECT_EQ(Shapes::ownWaterFacesHidden("stone_slab", bottom), bit(VoxelFace::ny));
  EXPECT_EQ(Shapes::ownWaterFacesHidden("oak_stairs", bottom), bit(VoxelFace::ny));
  // A closed trapdoor covers the face with a see-through texture: its water shows whole.
  EXPECT_EQ(Shapes::ownWaterFacesHidden("oak_trapdoor", bottom), 0);
}

// The corners of the triangles of a mesh whose normal points along `face`, split by whether they
// are water.
struct FacingTriangles {
  std::vector<std::array<Vec3f, 3>> water;
  std::vector<std::array<Vec3f, 3>> block;
};

FacingTriangles facing(const MeshData& mesh, const Vec3f& n) {
  FacingTriangles out;
  for (const auto& submesh : mesh.submeshes) {
    const bool water = submesh.materialKey.text().starts_with("minecraft:water[");
    for (std::size_t k = 0; k + 3 <= submesh.indices.size(); k += 3) {
      const Vec3f m = mesh.normals[submesh.indices[k]];
      if (m.x * n.x + m.y * n.y + m.z * n.z < 0.5F) continue;
      std::array<Vec3f, 3> t{mesh.positions[submesh.indices[k]],
                             mesh.positions[submesh.indices[k + 1]],
                             mesh.positions[submesh.indices[k + 2]]};
      (water ? out.water : out.block).push_back(t);
    }
  }
  return out;
}

// The point (u, v) lies in the triangle's shadow on the plane of axes a and b.
bool shades(const std::array<Vec3f, 3>& t, std::size_t a, std::size_t b, float u, float v) {
  const auto at = [](const Vec3f& p, std::size_t axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
  };
  const auto cross = [&](const Vec3f& p, const Vec3f& q) {
    return (at(q, a) - at(p, a)) * (v - at(p, b)) - (at(q, b) - at(p, b)) * (u - at(p, a));
  };
  const float d0 = cross(t[0], t[1]), d1 = cross(t[1], t[2]), d2 = cross(t[2], t[0]);
  constexpr float e = 1e-6F;
  return (d0 >= -e && d1 >= -e && d2 >= -e) || (d0 <= e && d1 <= e && d2 <= e);
}

// Seen along each axis from both sides, every waterlogged state of the registry shows its water
// (or, for the blocks whose full faces are opaque, those faces) over the whole cell: below the
// water's surface from the sides, all of it from above and below. Drawn alone, with no neighbour
// to hide a face.
TEST(WaterShapes, EveryWaterloggedStateShowsWaterOverItsWholeCell) {
  const MinecraftJavaStateRegistry* registry = MinecraftJavaStateRegistry::current();
  if (registry == nullptr) GTEST_SKIP() << "no state registry";
  std::map<std::string, std::string> failing;  // block → one state and the view it fails from
  std::size_t states = 0;
  constexpr int samples = 32;
  for (const auto& [name, entry] : registry->blocks) {
    if (!entry.properties.contains("waterlogged")) continue;
    const bool opaqueFaces = name.ends_with("_slab") || name.ends_with("_stairs");
    for (BlockStateProperties properties : TestingSupport::everyPropertyCombination(entry)) {
      if (properties.at("waterlogged") != "true") continue;
      ++states;
      const std::string state = formatBlockState(name, properties);
      const MeshData mesh = Shapes::Testing::drawBlock(state);
      for (const VoxelFace face : allVoxelFaces) {
        const Vec3f n = normal(face);
        const std::size_t axis = n.x != 0 ? 0 : n.y != 0 ? 1 : 2;
        const std::size_t a = axis == 0 ? 1 : 0;
        const std::size_t b = axis == 2 ? 1 : 2;
        const FacingTriangles seen = facing(mesh, n);
        bool whole = true;
        for (int i = 0; whole && i < samples; ++i)
          for (int j = 0; whole && j < samples; ++j) {
            const float u = (static_cast<float>(i) + 0.5F) / samples;
            const float v = (static_cast<float>(j) + 0.5F) / samples;
            // From the sides, only below the surface: a lone cell of still water stands at
            // 80/108 of the cell.
            if (axis != 1 && (a == 1 ? u : v) > 0.7F) continue;
            const auto covers = [&](const std::array<Vec3f, 3>& t) {
              return shades(t, a, b, u, v);
            };
            whole = std::any_of(seen.water.begin(), seen.water.end(), covers) ||
                    (opaqueFaces && std::any_of(seen.block.begin(), seen.block.end(), covers));
          }
        if (!whole) {
          failing.try_emplace(name, state + " seen from " + std::string(voxelFaceName(face)));
          break;
        }
      }
    }
  }
  EXPECT_GT(states, 1000U);
  for (const auto& [name, example] : failing)
    ADD_FAILURE() << name << " shows the background through its water: " << example;
}

}  // namespace
}  // namespace Tessaria
