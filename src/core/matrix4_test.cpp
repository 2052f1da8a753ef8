/*
 * Checks the order of matrix products, the inverse and the narrowing to floats. Products are
 * judged by where they send the point (1, 1, 1), the inverse by multiplying back to the identity.
 */
#include "core/matrix4.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace Tessaria {
namespace {

TEST(Matrix4Test, MultipliesColumnMatricesRightFirst) {
  Matrix4f translate = identityMatrix4f;
  translate[12] = 5;  // x + 5
  Matrix4f scale = identityMatrix4f;
  scale[0] = 2;  // x × 2
  // translate · scale scales first.
  EXPECT_EQ(transformPoint(multiply(translate, scale), {1, 1, 1}), (Vec3f{7, 1, 1}));
  // Here the translation comes first: (1 + 5) × 2 = 12, against 1 × 2 + 5 = 7 above.
  EXPECT_EQ(transformPoint(multiply(scale, translate), {1, 1, 1}), (Vec3f{12, 1, 1}));
  static_assert(multiply(identityMatrix4d, identityMatrix4d) == identityMatrix4d);
  EXPECT_EQ(
      transformPoint(multiply(translationMatrix(1.0f, 2.0f, 3.0f), scalingMatrix(2.0f, 3.0f, 4.0f)),
                     {1, 1, 1}),
      (Vec3f{3, 5, 7}));
}

TEST(Matrix4Test, InvertsAndNarrows) {
  Matrix4d m = identityMatrix4d;
  m[0] = 2;
  m[13] = 3;
  const std::optional<Matrix4d> inverted = inverse(m);
  ASSERT_TRUE(inverted);
  const Matrix4d product = multiply(m, *inverted);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(product[i], identityMatrix4d[i], 1e-15);
  // The first column is now all zeros, so elimination finds no pivot.
  m[0] = 0;
  EXPECT_FALSE(inverse(m));
  m[0] = std::nan("");
  EXPECT_FALSE(inverse(m));

  EXPECT_EQ(narrowedFloat(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(narrowedFloat(-1e300), -std::numeric_limits<float>::infinity());
  Matrix4d wide = identityMatrix4d;
  // Beyond float range in one entry only; the others must narrow normally.
  wide[14] = 1e300;
  const Matrix4f narrow = narrowed(wide);
  EXPECT_EQ(narrow[0], 1.0f);
  EXPECT_EQ(narrow[14], std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace Tessaria
