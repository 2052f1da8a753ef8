#include "meshing/shapes/statue_water.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace Tessaria {
namespace {

using namespace Shapes;

using Models = std::map<std::string, std::vector<std::array<Vec3f, 4>>, std::less<>>;

// The six faces of a box (block units, x and z from the cell's centre line, y from its floor).
std::vector<std::array<Vec3f, 4>> boxFacesOf(Vec3f a, Vec3f b) {
  return {
      {Vec3f{a.x, a.y, a.z}, Vec3f{b.x, a.y, a.z}, Vec3f{b.x, a.y, b.z}, Vec3f{a.x, a.y, b.z}},
      {Vec3f{a.x, b.y, a.z}, Vec3f{a.x, b.y, b.z}, Vec3f{b.x, b.y, b.z}, Vec3f{b.x, b.y, a.z}},
      {Vec3f{a.x, a.y, b.z}, Vec3f{a.x, b.y, b.z}, Vec3f{a.x, b.y, a.z}, Vec3f{a.x, a.y, a.z}},
      {Vec3f{b.x, a.y, a.z}, Vec3f{b.x, b.y, a.z}, Vec3f{b.x, b.y, b.z}, Vec3f{b.x, a.y, b.z}},
      {Vec3f{a.x, a.y, a.z}, Vec3f{a.x, b.y, a.z}, Vec3f{b.x, b.y, a.z}, Vec3f{b.x, a.y, a.z}},
      {Vec3f{b.x, a.y, b.z}, Vec3f{b.x, b.y, b.z}, Vec3f{a.x, b.y, b.z}, Vec3f{a.x, a.y, b.z}},
  };
}

TEST(StatueWater, PartsGoToTheCellsTheyReach) {
  Models models;
  // A body crossing the height 16, a head above it that reaches east of the cell.
  auto body = boxFacesOf({-0.25F, 0, -0.25F}, {0.25F, 1.25F, 0.25F});
  const auto head = boxFacesOf({0.25F, 1.125F, -0.125F}, {0.75F, 1.5F, 0.125F});
  body.insert(body.end(), head.begin(), head.end());
  models["golem_standing"] = body;
  models["head"] = boxFacesOf({0, 0, 0}, {1, 1, 1});
  models["golem_broken"] = std::vector<std::array<Vec3f, 4>>(5);
  const auto table = buildStatueWaterTable(models);
  std::vector<V3i> offsets;
  for (const auto& cell : table) offsets.push_back(cell.offset);
  // Sorted by x, then y, then z; east-facing turns the head to the south cell (x, z) → (−z, x).
  EXPECT_EQ(offsets,
            (std::vector<V3i>{{-1, 1, 0}, {0, 0, 0}, {0, 1, -1}, {0, 1, 0}, {0, 1, 1}, {1, 1, 0}}));
  for (const auto& cell : table) {
    for (const auto& [key, boxes] : cell.boxes) EXPECT_TRUE(key.starts_with("standing/")) << key;
    if (cell.offset == V3i{0, 0, 0}) {
      EXPECT_EQ(cell.boxes.size(), 4U);
      // The body in its own cell: centre height 10 (0 to 20 sixteenths).
      EXPECT_NEAR(cell.boxes.at("standing/north").at(0).center.y, 10, 1e-4);
    }
    if (cell.offset == V3i{0, 1, 0}) {
      // The body's top moved down by 16; the head of the north-facing statue reaches here too.
      const auto& north = cell.boxes.at("standing/north");
      ASSERT_EQ(north.size(), 2U);
      EXPECT_NEAR(north[0].center.y, 10 - 16, 1e-4);
      EXPECT_NEAR(north[1].center.x, 16, 1e-4);
    }
  }
  // Facing south turns twice: the head lies west.
  EXPECT_TRUE(table.front().boxes.contains("standing/south"));
  EXPECT_TRUE(buildStatueWaterTable({{"head", boxFacesOf({0, 0, 0}, {1, 1, 1})}}).empty());
}

TEST(StatueWater, EveryPoseOfTheSculptureTableHasFourFacings) {
  std::set<std::string> keys;
  for (const auto& cell : statueWaterTable())
    for (const auto& [key, boxes] : cell.boxes) keys.insert(key);
  std::set<std::string> expected;
  for (const char* pose : {"running", "sitting", "standing", "star"})
    for (const char* facing : {"north", "east", "south", "west"})
      expected.insert(std::string(pose) + "/" + facing);
  EXPECT_EQ(keys, expected);
  ASSERT_FALSE(statueWaterTable().empty());
  const auto& table = statueWaterTable();
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const auto& a, const auto& b) {
    return std::tie(a.offset.x, a.offset.y, a.offset.z) <
           std::tie(b.offset.x, b.offset.y, b.offset.z);
  }));
}

}  // namespace
}  // namespace Tessaria
