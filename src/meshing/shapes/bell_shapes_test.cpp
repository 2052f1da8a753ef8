/*
 * Checks the bell builder through whole drawn blocks, telling support quads from bell quads by the
 * texture names in their keys. Support quads are regrouped into boxes and compared in sixteenths
 * of a block, while bell quads are only counted and their keys inspected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/emitters.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

// The x and z extents (sixteenths) of the support's quads, piece by piece (six quads each).
std::vector<SixteenthBox> supportBoxes(const MeshData& mesh) {
  std::vector<Testing::Quad> support;
  // Filtering keeps the drawing order, so each support box remains an unbroken run of six quads
  // and the result is indexed in the order the boxes were built.
  for (const auto& quad : quadsOf(mesh))
    if (quad.key.find("tessaria_fence_oak") != std::string::npos) support.push_back(quad);
  return Testing::boxesOfSixQuadRuns(support);
}

void expectBox(const SixteenthBox& actual, const SixteenthBox& expected, const std::string& what) {
  // The six numbers are min x, y, z and then max x, y, z; the tolerance absorbs float rounding
  // from scaling and turning.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " " << i;
}

TEST(Bells, SupportByAttachmentAndFacing) {
  const auto floor = supportBoxes(drawBlock("minecraft:bell"));
  ASSERT_EQ(floor.size(), 3U);
  expectBox(floor[1], {0, 0, 6, 2, 16, 10}, "floor post");
  expectBox(floor[2], {14, 0, 6, 16, 16, 10}, "floor post");
  const auto east = supportBoxes(drawBlock("minecraft:bell[attachment=floor,facing=east]"));
  // One quarter turn takes the post at x 0 to 2, z 6 to 10 to x 6 to 10, z 0 to 2.
  expectBox(east[1], {6, 0, 0, 10, 16, 2}, "east post");
  expectBox(east[2], {6, 0, 14, 10, 16, 16}, "east post");
  // Three turns take the beam's x 3 to 16 to z 13 to 0, so its wall end lies on the north side.
  expectBox(supportBoxes(drawBlock("minecraft:bell[attachment=single_wall,facing=north]"))[0],
            {7, 13, 0, 9, 15, 13}, "north beam");
  expectBox(supportBoxes(drawBlock("minecraft:bell[attachment=single_wall,facing=south]"))[0],
            {7, 13, 3, 9, 15, 16}, "south beam");
  // An unknown attachment must fall back to floor, and an unknown facing to the same layout as
  // north.
  EXPECT_EQ(drawBlock("minecraft:bell[attachment=hanging]").positions,
            drawBlock("minecraft:bell[attachment=floor]").positions);
  EXPECT_EQ(drawBlock("minecraft:bell[facing=up]").positions,
            drawBlock("minecraft:bell[facing=north]").positions);
}

TEST(Bells, TheBellIsTheSameForEveryAttachment) {
  // 54 bell quads and the clapper's six, under the two bell keys without face suffixes.
  for (const std::string state : {"minecraft:bell", "minecraft:bell[attachment=ceiling]",
                                  "minecraft:bell[attachment=double_wall,facing=west]"}) {
    std::size_t bell = 0;
    for (const auto& quad : quadsOf(drawBlock(state)))
      if (quad.key.find("tessaria_bell_") != std::string::npos) {
        ++bell;
        EXPECT_EQ(quad.key.find('|'), std::string::npos) << state;
      }
    // The 54 are four bands of eight, sixteen quads for the lip's underside and the inner wall,
    // and three each for crown and ceiling.
    EXPECT_EQ(bell, 60U) << state;
  }
}

}  // namespace
}  // namespace Tessaria
