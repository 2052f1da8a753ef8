#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

std::size_t quadsUnder(const std::vector<Testing::Quad>& quads, std::string_view texture) {
  std::size_t count = 0;
  for (const auto& quad : quads)
    if (quad.key.find(texture) != std::string::npos) ++count;
  return count;
}

TEST(Lectern, PartsAndBookByState) {
  struct Case {
    std::string_view state;
    std::size_t wood;
    std::size_t book;
  };
  for (const Case& c : {Case{"minecraft:lectern", 16, 0},
                        Case{"minecraft:lectern[facing=east,has_book=true]", 16, 18},
                        Case{"minecraft:lectern[has_book=false]", 16, 0},
                        Case{"minecraft:lectern[has_book=TRUE]", 16, 0}}) {
    const auto quads = quadsOf(drawBlock(c.state));
    EXPECT_EQ(quads.size(), c.wood + c.book) << c.state;
    EXPECT_EQ(quadsUnder(quads, "preview_texture=tessaria_lectern_wood"), c.wood) << c.state;
    EXPECT_EQ(quadsUnder(quads, "preview_texture=tessaria_book_"), c.book) << c.state;
  }
}

TEST(Lectern, TurnedPartsFollowTheWorldButTiltedPartsKeepTheirNames) {
  const auto quads = quadsOf(drawBlock("minecraft:lectern[facing=east,has_book=true]"));
  // Base plate: down, up, west, east, north, south; its own north face looks east.
  EXPECT_EQ(
      quads[4].key,
      "minecraft:lectern[facing=east,has_book=true,preview_texture=tessaria_lectern_wood]|px");
  EXPECT_EQ(quads[4].normal, (Vec3f{1, 0, 0}));
  // The cover's north face, the fifth face of the first book part.
  EXPECT_EQ(quads[16 + 4].key,
            "minecraft:lectern[facing=east,has_book=true,preview_texture=tessaria_book_cover]|nz");
  // The post has no top or bottom: its four faces are west, east, north, south.
  for (std::size_t i = 6; i < 10; ++i) EXPECT_EQ(quads[i].normal.y, 0) << i;
}

TEST(Lectern, TopPlateLeansBackAndItsNormalsComeFromTheCorners) {
  const auto quads = quadsOf(drawBlock("minecraft:lectern"));
  // The top plate's up face: corners (x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0).
  const auto& up = quads[11];
  EXPECT_NEAR(up.corners[2].x, 0.9992F, 1e-4);
  EXPECT_NEAR(up.corners[2].y, 1.1533F, 1e-4);
  EXPECT_NEAR(up.corners[2].z, 0.7706F, 1e-4);
  // Tilted 22.5 degrees toward the front.
  EXPECT_NEAR(up.normal.y, 0.9238795F, 1e-5);
  EXPECT_NEAR(up.normal.z, -0.3826834F, 1e-5);
  // The base plate's top is turned half way round.
  EXPECT_EQ(quads[1].uvs[0], (Vec2f{1, 1}));
}

}  // namespace
}  // namespace Tessaria
