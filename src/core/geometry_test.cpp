/*
 * Checks how cell boxes grow, measure and pass through JSON, and the order, names and normals of
 * the cube faces. Boxes have no equality, so expectBox compares their corners one by one.
 */
#include "core/geometry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"

namespace Tessaria {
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
  // Only x is inverted here, which is enough to make the box empty. Including (7, 8, 9) must then
  // replace both corners; a plain merge would have kept min at (0, 0, 0).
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
  // Negative and mixed bounds: (-3 - 1) / 2 is -2, (-2 + 2) / 2 is 0, and (5 + 8) / 2 keeps its
  // half as 6.5.
  EXPECT_EQ((AABBInt{{-3, -2, 5}, {-1, 2, 8}}.center()), (Vec3f{-2.0F, 0.0F, 6.5F}));
}

TEST(AABBIntTest, JSON) {
  const AABBInt box{{-1, 2, 3}, {4, 5, 6}};
  const nlohmann::json json = toJson(box);
  EXPECT_EQ(json,
            nlohmann::json::parse(R"({"min":{"x":-1,"y":2,"z":3},"max":{"x":4,"y":5,"z":6}})"));
  const AABBInt decoded = AABBInt::fromJson(json);
  expectBox(decoded, box.min, box.max);
  // Key order does not matter, and a key the reader does not ask for is ignored.
  EXPECT_EQ(V3i::fromJson(nlohmann::json::parse(R"({"z":3,"y":2,"x":1,"w":0})")), (V3i{1, 2, 3}));
  // In turn: a missing key, a string, a fraction, 2^64 - 1, which is above the signed 64-bit
  // range, and an array in place of an object.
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
    // voxelFaceName indexes its table by the enum value, so the values must run from 0 to 5 in
    // this order.
    EXPECT_EQ(static_cast<std::size_t>(allVoxelFaces[index]), index);
    EXPECT_EQ(normal(allVoxelFaces[index]), normals[index]);
    EXPECT_EQ(voxelFaceName(allVoxelFaces[index]), names[index]);
  }
}

}  // namespace
}  // namespace Tessaria
