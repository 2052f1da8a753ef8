/*
 * Checks stairs from the state string to the finished mesh. One test pins the variant key and its
 * fallbacks, another rebuilds each of the 40 variants as a solid of half-block cells and compares
 * the drawn quads with its surface, and the last one checks texture labels and the sharing of
 * submeshes. The solid is worked out from a hand-written list of step quarters instead of the quad
 * table, so an error in the table cannot hide itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "meshing/shapes/builders.hpp"
#include "meshing/shapes/quad_tables.hpp"
#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::drawBlock;
using Testing::quadsOf;

TEST(Stairs, StatesPickTheirVariantWithDefaults) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"minecraft:oak_stairs", "facing=north,half=bottom,shape=straight"},
      {"minecraft:oak_stairs[facing=up,half=bottom,shape=curly]",
       "facing=north,half=bottom,shape=straight"},
      {"minecraft:oak_stairs[half=Top]", "facing=north,half=bottom,shape=straight"},
      {"minecraft:oak_stairs[facing=west,half=top,shape=inner_right]",
       "facing=west,half=top,shape=inner_right"},
      {"oak_stairs[shape=outer_left,facing=east]", "facing=east,half=bottom,shape=outer_left"},
  };
  // Unknown values, wrong case, missing properties, another property order and a name without
  // namespace must all lead to a full key.
  for (const auto& [state, key] : cases) EXPECT_EQ(stairVariantKey(state), key) << state;
  // 4 facings times 2 halves times 5 shapes make 40 variants.
  EXPECT_EQ(stairVariantTable().size(), 40U);
}

// Which quarters (seen from above) a stair's step covers.
enum Quarter { nw = 1, ne = 2, sw = 4, se = 8 };

// hx 0 is west and 1 is east, hz 0 is north and 1 is south. For hx = 1, hz = 0 the bit is ne = 2,
// which is in nw | ne = 3, so a straight north stair has its step there.
bool inQuarter(int quarters, int hx, int hz) {
  const int bit = hz == 0 ? (hx == 0 ? nw : ne) : (hx == 0 ? sw : se);
  return (quarters & bit) != 0;
}

// Every face on the outside of the solid is drawn exactly once, every other quad lies inside it,
// and the step stands on the quarters the facing and shape give.
TEST(Stairs, EveryCornerCaseCoversItsSolidExactlyOnce) {
  struct Case {
    std::string facing;
    std::string shape;
    int step;
  };
  // Each facing is the one before it turned a quarter clockwise: nw becomes ne, ne becomes se, and
  // so on, so north outer_left on nw turns into east outer_left on ne. The same quarters serve
  // both halves, because turning a stair upside down here moves only the slab layer.
  const std::vector<Case> cases{
      {"north", "straight", nw | ne},
      {"north", "outer_left", nw},
      {"north", "outer_right", ne},
      {"north", "inner_left", nw | ne | sw},
      {"north", "inner_right", nw | ne | se},
      {"east", "straight", ne | se},
      {"east", "outer_left", ne},
      {"east", "outer_right", se},
      {"east", "inner_left", ne | se | nw},
      {"east", "inner_right", ne | se | sw},
      {"south", "straight", se | sw},
      {"south", "outer_left", se},
      {"south", "outer_right", sw},
      {"south", "inner_left", se | sw | ne},
      {"south", "inner_right", se | sw | nw},
      {"west", "straight", sw | nw},
      {"west", "outer_left", sw},
      {"west", "outer_right", nw},
      {"west", "inner_left", sw | nw | se},
      {"west", "inner_right", sw | nw | ne},
  };
  for (const Case& c : cases)
    for (const std::string half : {"bottom", "top"}) {
      const std::string state =
          "minecraft:oak_stairs[facing=" + c.facing + ",half=" + half + ",shape=" + c.shape + "]";
      const bool top = half == "top";
      // The solid in half-block cells.
      const auto solid = [&](int hx, int hy, int hz) {
        // Cells beyond the block count as empty, which makes the block's own sides outside faces
        // in the neighbour check below.
        if (hx < 0 || hx > 1 || hy < 0 || hy > 1 || hz < 0 || hz > 1) return false;
        // The slab layer is filled in all four quarters; the other layer is filled only where the
        // step stands.
        const bool slabLayer = top ? hy == 1 : hy == 0;
        return slabLayer || inQuarter(c.step, hx, hz);
      };
      // Half-cell squares drawn, by axis, sign, plane and the two other coordinates.
      std::map<std::array<int, 5>, int> drawn;
      const auto quads = quadsOf(drawBlock(state));
      ASSERT_EQ(quads.size(), c.shape.starts_with("inner") ? 15U : 11U) << state;
      for (const auto& quad : quads) {
        std::array<std::array<int, 3>, 4> p{};
        for (std::size_t k = 0; k < 4; ++k) {
          // Doubling turns the coordinates 0, 0.5 and 1 into the whole numbers 0, 1 and 2, and
          // rounding removes float noise so that they can serve as map keys.
          p[k] = {static_cast<int>(std::lround(quad.corners[k].x * 2)),
                  static_cast<int>(std::lround(quad.corners[k].y * 2)),
                  static_cast<int>(std::lround(quad.corners[k].z * 2))};
        }
        const std::array<float, 3> n{quad.normal.x, quad.normal.y, quad.normal.z};
        // The axis is the one with the largest normal component, and its sign tells which way the
        // quad faces.
        int axis = 0;
        for (int a = 1; a < 3; ++a)
          if (std::abs(n[a]) > std::abs(n[axis])) axis = a;
        const int sign = n[axis] > 0 ? 1 : -1;
        // The other two axes follow in cyclic order, so for y (1) u is z and v is x. The checks
        // below build their keys and cells in the same order and must change together with this.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        // Starting values lie outside the range 0 to 2, so the first corner replaces them.
        int u0 = 9, u1 = -9, v0 = 9, v1 = -9;
        for (const auto& corner : p) {
          ASSERT_EQ(corner[axis], p[0][axis]) << state << " a quad that is not flat";
          u0 = std::min(u0, corner[u]), u1 = std::max(u1, corner[u]);
          v0 = std::min(v0, corner[v]), v1 = std::max(v1, corner[v]);
        }
        // Cuts the quad into half-block squares, which makes the count independent of how a face
        // is split into quads. A full side spans 0 to 2 both ways and adds four squares; a 2 by 1
        // tread adds two.
        for (int a = u0; a < u1; ++a)
          for (int b = v0; b < v1; ++b) ++drawn[{axis, sign, p[0][axis], a, b}];
      }
      // Each drawn square has the solid behind it.
      for (const auto& [square, count] : drawn) {
        std::array<int, 3> behind{};
        const auto [axis, sign, plane, a, b] = square;
        // A plane lies between two cells. An upward quad at plane 2 has cell 1 behind it, and a
        // downward quad at plane 0 has cell 0.
        behind[axis] = sign > 0 ? plane - 1 : plane;
        behind[(axis + 1) % 3] = a;
        behind[(axis + 2) % 3] = b;
        EXPECT_TRUE(solid(behind[0], behind[1], behind[2])) << state << " draws outside";
      }
      // Each outside face of the solid is drawn once.
      for (int hx = 0; hx < 2; ++hx)
        for (int hy = 0; hy < 2; ++hy)
          for (int hz = 0; hz < 2; ++hz) {
            if (!solid(hx, hy, hz)) continue;
            const std::array<int, 3> cell{hx, hy, hz};
            for (int axis = 0; axis < 3; ++axis)
              for (const int sign : {-1, 1}) {
                std::array<int, 3> next = cell;
                next[axis] += sign;
                // A face between two filled cells is not visible, so it may be drawn or left out.
                if (solid(next[0], next[1], next[2])) continue;
                // The reverse of the step from plane to cell above: cell 1 facing up looks for
                // plane 2, cell 0 facing down for plane 0.
                const int plane = sign > 0 ? cell[axis] + 1 : cell[axis];
                const auto found =
                    drawn.find({axis, sign, plane, cell[(axis + 1) % 3], cell[(axis + 2) % 3]});
                // A missing square is a hole in the surface, and a count above one means
                // overlapping quads.
                EXPECT_TRUE(found != drawn.end() && found->second == 1)
                    << state << " face of cell " << hx << hy << hz << " axis " << axis << " sign "
                    << sign;
              }
          }
    }
}

TEST(Stairs, LabelsNameTextureSlotsAndUpperFacesOfTopHalves) {
  const auto bottom = quadsOf(drawBlock("minecraft:oak_stairs"));
  // The north-facing bottom straight stair: slab bottom, top, west, east, south, north, then the
  // step's tread, west, east, riser and north side.
  const std::array<std::string, 11> labels{"ny", "py", "nz", "nz", "nz", "nz",
                                           "py", "nz", "nz", "nz", "nz"};
  // Stops the test on a different count, since the loop below indexes both lists.
  ASSERT_EQ(bottom.size(), labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i)
    EXPECT_EQ(bottom[i].key, "minecraft:oak_stairs|" + labels[i]) << i;
  // A top half shows the bottom texture on its upper face and the top texture below.
  const std::string top = "minecraft:oak_stairs[facing=south,half=top,shape=inner_left]";
  for (const auto& quad : quadsOf(drawBlock(top))) {
    if (quad.normal.y > 0.5F) {
      EXPECT_EQ(quad.key, top + "|ny");
    } else if (quad.normal.y < -0.5F) {
      EXPECT_EQ(quad.key, top + "|py");
    } else {
      EXPECT_EQ(quad.key, top + "|nz");
    }
  }
  // Two stairs of one state share three submeshes.
  std::set<std::string> keys;
  const std::vector<SpecialEntry> entries{{{0, 0, 0}, BlockID::fromRaw(top)},
                                          {{1, 0, 0}, BlockID::fromRaw(top)}};
  MeshData both;
  renderSpecialBlocks(entries, both, nullptr, nullptr, 1);
  for (const auto& submesh : both.submeshes) keys.insert(submesh.materialKey.text());
  EXPECT_EQ(keys, (std::set<std::string>{top + "|ny", top + "|py", top + "|nz"}));
  // Each inner stair has 15 quads with 4 corners, so two of them give 2 * 15 * 4 = 120 positions.
  EXPECT_EQ(both.positions.size(), 120U);
}

}  // namespace
}  // namespace Tessaria
