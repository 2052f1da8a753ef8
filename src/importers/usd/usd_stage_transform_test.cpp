/*
 * Checks primTransform on prims that have gone through stage composition. A test describes its ops
 * as attributes plus a list of op names; transformOf puts both on one prim of an in-memory layer,
 * composes the stage and returns the prim's transform. The result is judged by moving a point
 * through the matrix or by comparing two matrices entry by entry. An op counts only if the order
 * list names it, so attributes and order are given separately.
 */
#include "importers/usd/usd_stage_transform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "importers/usd/usd_stage_test_support.hpp"

namespace Tessaria {
namespace {

using namespace USD;

using namespace TestingSupport;
using Point = std::array<double, 3>;

// Treats the point as a column with w = 1: entries 12 to 14 are added as translation. The bottom
// row is not read, so this suits affine matrices only.
Point apply(const Matrix4d& m, const Point& p) {
  Point result{};
  for (int row = 0; row < 3; ++row) {
    result[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
  }
  return result;
}

// The transform of a prim with these ops and attributes.
PrimTransform transformOf(const std::vector<std::string>& order, std::vector<Attribute> ops) {
  MemoryStageFiles files;
  // An empty list leaves the attribute out altogether, which is what the "no order, no transform"
  // case relies on.
  if (!order.empty()) ops.push_back(tokens("xformOpOrder", order));
  // The key must equal the default `root` of MemoryStageFiles, and the prim's name gives the path
  // "/P" used below.
  files.layers["root.usda"] = layer({def("Xform", "P", std::move(ops))});
  const Stage stage = composeStage(files);
  // The transform is returned by value, so it outlives the local stage.
  return primTransform(*stage.prim("/P"));
}

// `name` is what follows "xformOp:", suffix included, as in "translate:pivot". The type stays
// "double3" even for rows that pass two or four numbers; opMatrix goes by the count of values.
Attribute op(std::string name, std::vector<double> values) {
  return doubles("xformOp:" + std::move(name), "double3", std::move(values));
}

// Stores one double, not a list, for the single-axis rotations, which opMatrix accepts only with
// exactly one number.
Attribute angle(std::string name, double degrees) {
  return attribute("xformOp:" + std::move(name), "double", degrees);
}

// In the pivot row, (2,0,0) moves to (1,0,0), turns to (0,1,0) and moves back to (1,1,0). In the
// scale row, (1,1,1) becomes (2,3,4) and then (3,3,4); the other order would give (4,3,4).
TEST(USDStageTransform, OpsApplyLastFirstAsTheOrderLists) {
  // Cosine and sine of 45 degrees, half the angle, so the quaternion in the orient row turns 90
  // degrees about y.
  const double half = std::sqrt(0.5);
  const struct {
    const char* what;
    std::vector<std::string> order;
    std::vector<Attribute> ops;
    Point in;
    Point out;
  } cases[] = {
      {"translate", {"xformOp:translate"}, {op("translate", {1, 2, 3})}, {0, 0, 0}, {1, 2, 3}},
      {"scale, then translate",
       {"xformOp:translate", "xformOp:scale"},
       {op("translate", {1, 0, 0}), op("scale", {2, 3, 4})},
       {1, 1, 1},
       {3, 3, 4}},
      {"rotateX", {"xformOp:rotateX"}, {angle("rotateX", 90)}, {0, 1, 0}, {0, 0, 1}},
      {"rotateY", {"xformOp:rotateY"}, {angle("rotateY", 90)}, {0, 0, 1}, {1, 0, 0}},
      {"rotateZ", {"xformOp:rotateZ"}, {angle("rotateZ", 90)}, {1, 0, 0}, {0, 1, 0}},
      {"rotateXYZ turns about x first",
       {"xformOp:rotateXYZ"},
       {op("rotateXYZ", {90, 0, 90})},
       {0, 1, 0},
       {0, 0, 1}},
      {"rotateZYX turns about z first",
       {"xformOp:rotateZYX"},
       {op("rotateZYX", {90, 0, 90})},
       {0, 1, 0},
       {-1, 0, 0}},
      {"orient (w, x, y, z)",
       {"xformOp:orient"},
       {doubles("xformOp:orient", "quatf", {half, 0, half, 0})},
       {0, 0, 1},
       {1, 0, 0}},
      {"an orient of length 0 is left out",
       {"xformOp:orient"},
       {doubles("xformOp:orient", "quatf", {0, 0, 0, 0})},
       {1, 2, 3},
       {1, 2, 3}},
      {"transform rows with translation in the last row",
       {"xformOp:transform"},
       {doubles("xformOp:transform", "matrix4d",
                {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1})},
       {1, 0, 0},
       {5, 7, 7}},
      {"a pivot with its inverse",
       {"xformOp:translate:pivot", "xformOp:rotateZ", "!invert!xformOp:translate:pivot"},
       {op("translate:pivot", {1, 0, 0}), angle("rotateZ", 90)},
       {2, 0, 0},
       {1, 1, 0}},
      {"an op the order does not list is ignored",
       {"xformOp:scale"},
       {op("translate", {5, 5, 5}), op("scale", {2, 2, 2})},
       {1, 1, 1},
       {2, 2, 2}},
      {"unknown kinds, missing attributes and wrong sizes are left out",
       {"xformOp:shear", "xformOp:translate:missing", "xformOp:scale", "xformOp:rotateXYZ"},
       {op("shear", {1, 2, 3}), op("scale", {2, 2}), op("rotateXYZ", {90, 0, 0, 0})},
       {1, 1, 1},
       {1, 1, 1}},
      {"an inverted op without an inverse is left out",
       {"!invert!xformOp:scale", "xformOp:translate"},
       {op("scale", {0, 1, 1}), op("translate", {1, 0, 0})},
       {0, 0, 0},
       {1, 0, 0}},
      {"no order, no transform", {}, {op("translate", {1, 2, 3})}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const PrimTransform transform = transformOf(c.order, c.ops);
    EXPECT_FALSE(transform.resetsXformStack) << c.what;
    const Point out = apply(transform.local, c.in);
    // A tolerance is needed because the cosine of 90 degrees, computed from a rounded pi, is not
    // exactly 0.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.out[k], 1e-12) << c.what;
  }
}

// Goes through all six letter orders. The three angles differ and none is a multiple of 90, so a
// swapped axis or order shows in the matrix.
TEST(USDStageTransform, ThreeAxisRotationsEqualTheirSingleAxisOps) {
  for (const char* axes : {"XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"}) {
    const std::vector<double> angles{30, 45, 60};
    const PrimTransform combined = transformOf({std::string("xformOp:rotate") + axes},
                                               {op(std::string("rotate") + axes, angles)});
    // The first letter turns first, so it is the last of the single ops.
    std::vector<std::string> order;
    std::vector<Attribute> singles;
    for (int i = 2; i >= 0; --i) {
      const std::string name = std::string("rotate") + axes[i];
      order.push_back("xformOp:" + name);
      // The angle is picked by axis letter, not by position: in "ZXY" the leading Z takes entry 2,
      // 60 degrees.
      singles.push_back(angle(name, angles[static_cast<std::size_t>(axes[i] - 'X')]));
    }
    const PrimTransform separate = transformOf(order, singles);
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_NEAR(combined.local[i], separate.local[i], 1e-12) << axes;
    }
  }
}

// The scale stands before the reset and must vanish: (1,1,1) only moves to (2,1,1), whereas a kept
// scale would give (4,2,2).
TEST(USDStageTransform, ResetXformStackKeepsTheOpsAfterTheLastReset) {
  const PrimTransform transform =
      transformOf({"xformOp:scale", "!resetXformStack!", "xformOp:translate"},
                  {op("scale", {2, 2, 2}), op("translate", {1, 0, 0})});
  EXPECT_TRUE(transform.resetsXformStack);
  const Point out = apply(transform.local, {1, 1, 1});
  EXPECT_EQ(out, (Point{2, 1, 1}));
}

}  // namespace
}  // namespace Tessaria
