#include "core/geometry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <unordered_map>

#include "core/cell_map.hpp"
#include "core/json_coding.hpp"

namespace tessaria {
namespace {

void expectBox(const AABBInt& box, V3i min, V3i max) {
  EXPECT_EQ(box.min, min);
  EXPECT_EQ(box.max, max);
}

TEST(AABBIntTest, IncludeGrowsFromTheCanonicalEmptyBox) {
  AABBInt box;
  EXPECT_TRUE(box.isEmpty());
  EXPECT_EQ(box.min.x, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(box.max.z, std::numeric_limits<std::int64_t>::min());
  box.include(1, 2, 3);
  expectBox(box, {1, 2, 3}, {1, 2, 3});
  box.include({-5, 9, 0});
  expectBox(box, {-5, 2, 0}, {1, 9, 3});
}

TEST(AABBIntTest, EmptyBoxMeasuresZeroAndBecomesThePoint) {
  AABBInt box{{0, 0, 0}, {-1, 5, 5}};
  EXPECT_TRUE(box.isEmpty());
  EXPECT_EQ(box.size(), (V3i{0, 0, 0}));
  EXPECT_EQ(box.center(), (Vec3f{0, 0, 0}));
  EXPECT_EQ(box.maxExtent(), 0.0F);
  box.include(7, 8, 9);
  expectBox(box, {7, 8, 9}, {7, 8, 9});
}

TEST(AABBIntTest, Measures) {
  const AABBInt box{{0, 0, 0}, {3, 1, 0}};
  EXPECT_EQ(box.size(), (V3i{4, 2, 1}));
  EXPECT_EQ(box.center(), (Vec3f{1.5F, 0.5F, 0.0F}));
  EXPECT_EQ(box.maxExtent(), 4.0F);
  // The centre of the cell indices: a single cell 0 has centre 0, not 0.5.
  EXPECT_EQ((AABBInt{{0, 0, 0}, {0, 0, 0}}.center()), (Vec3f{0, 0, 0}));
  EXPECT_EQ((AABBInt{{-3, -2, 5}, {-1, 2, 8}}.center()), (Vec3f{-2.0F, 0.0F, 6.5F}));
}

TEST(AABBIntTest, Json) {
  const AABBInt box{{-1, 2, 3}, {4, 5, 6}};
  const nlohmann::json json = toJson(box);
  EXPECT_EQ(json,
            nlohmann::json::parse(R"({"min":{"x":-1,"y":2,"z":3},"max":{"x":4,"y":5,"z":6}})"));
  const AABBInt decoded = AABBInt::fromJson(json);
  expectBox(decoded, box.min, box.max);
  EXPECT_EQ(V3i::fromJson(nlohmann::json::parse(R"({"z":3,"y":2,"x":1,"w":0})")), (V3i{1, 2, 3}));
  for (const char* bad :
       {R"({"x":1,"y":2})", R"({"x":1,"y":2,"z":"3"})", R"({"x":1,"y":2,"z":1.5})",
        R"({"x":1,"y":2,"z":18446744073709551615})", "[1,2,3]"}) {
    EXPECT_THROW(V3i::fromJson(nlohmann::json::parse(bad)), JSONDecodingError) << bad;
  }
  EXPECT_THROW(AABBInt::fromJson(nlohmann::json::parse(R"({"min":{"x":0,"y":0,"z":0}})")),
               JSONDecodingError);
}

TEST(VoxelFaceTest, OrderNamesAndNormals) {
  const Vec3f normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const char* names[] = {"px", "nx", "py", "ny", "pz", "nz"};
  for (std::size_t index = 0; index < allVoxelFaces.size(); ++index) {
    EXPECT_EQ(static_cast<std::size_t>(allVoxelFaces[index]), index);
    EXPECT_EQ(normal(allVoxelFaces[index]), normals[index]);
    EXPECT_EQ(voxelFaceName(allVoxelFaces[index]), names[index]);
  }
}

TEST(CellMapTest, AgreesWithAStandardMapUnderMixedOperations) {
  // Small coordinates collide often in rows and columns, which exercises the probing and the
  // backward shift on removal.
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> coordinate(-12, 12);
  std::uniform_int_distribution<int> operation(0, 9);
  CellMap<int> map;
  std::unordered_map<V3i, int> reference;
  for (int step = 0; step < 200000; ++step) {
    const V3i cell{coordinate(random), coordinate(random), coordinate(random)};
    const int op = operation(random);
    if (op < 5) {
      EXPECT_EQ(map.insertOrAssign(cell, step), !reference.contains(cell));
      reference[cell] = step;
    } else if (op < 8) {
      EXPECT_EQ(map.erase(cell), reference.erase(cell) == 1);
    } else {
      const int* found = map.find(cell);
      const auto expected = reference.find(cell);
      ASSERT_EQ(found != nullptr, expected != reference.end());
      if (found) {
        EXPECT_EQ(*found, expected->second);
      }
    }
    ASSERT_EQ(map.size(), reference.size());
  }
  std::size_t visited = 0;
  for (auto [cell, value] : map) {
    ++visited;
    EXPECT_EQ(reference.at(cell), value);
  }
  EXPECT_EQ(visited, reference.size());
  for (const auto& [cell, value] : reference) ASSERT_TRUE(map.erase(cell));
  EXPECT_TRUE(map.empty());
  const CellMap<int>::const_iterator begin = map.begin();
  EXPECT_EQ(begin, std::as_const(map).end());
  EXPECT_THROW(map.reserve(std::numeric_limits<std::size_t>::max()), std::length_error);
}

TEST(CellMapTest, ExtremeCoordinatesCopiesAndEquality) {
  constexpr auto low = std::numeric_limits<std::int64_t>::min();
  constexpr auto high = std::numeric_limits<std::int64_t>::max();
  CellMap<std::string> map;
  EXPECT_EQ(map.find({0, 0, 0}), nullptr);
  EXPECT_FALSE(map.erase({0, 0, 0}));
  map[{low, high, 0}] = "corner";
  map[{0, 0, 0}] = "origin";
  EXPECT_FALSE(map.tryEmplace({0, 0, 0}, "again").second);
  CellMap<std::string> copy = map;
  EXPECT_EQ(copy, map);
  copy[{0, 0, 0}] = "changed";
  EXPECT_FALSE(copy == map);
  EXPECT_EQ(*map.find({low, high, 0}), "corner");
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(copy.size(), 2U);
}

TEST(CellSetTest, InsertContainsErase) {
  CellSet set{{1, 2, 3}, {1, 2, 3}, {0, 0, 0}};
  EXPECT_EQ(set.size(), 2U);
  EXPECT_TRUE(set.contains({1, 2, 3}));
  EXPECT_FALSE(set.insert({0, 0, 0}));
  EXPECT_TRUE(set.erase({0, 0, 0}));
  EXPECT_FALSE(set.contains({0, 0, 0}));
  std::vector<V3i> cells(set.begin(), set.end());
  EXPECT_EQ(cells, std::vector<V3i>{(V3i{1, 2, 3})});
}

}  // namespace
}  // namespace tessaria
