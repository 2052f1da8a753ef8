// The local transform of a composed prim from its transform operations ("xformOpOrder" with
// translate, scale, the rotations, orient and transform ops, their suffixes, inverted ops and
// "!resetXformStack!"), in 64-bit floats with the column-vector convention of the scene model.
#pragma once

#include <array>
#include <limits>
#include <optional>

#include "importers/usd/usd_stage.hpp"

namespace tessaria::USD {

// A 4 × 4 matrix of 64-bit floats stored by columns, mapping column vectors (as Matrix4f).
using Matrix4d = std::array<double, 16>;

inline constexpr Matrix4d identityMatrix4d{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The product a · b (b applied first).
Matrix4d multiply(const Matrix4d& a, const Matrix4d& b) noexcept;
// The inverse, or none for a matrix that has none (or whose entries are not finite).
std::optional<Matrix4d> inverse(const Matrix4d& m) noexcept;
// Narrowed to 32-bit floats; values beyond their range become infinities.
PlatformScene::Matrix4f narrowed(const Matrix4d& m) noexcept;
// A 64-bit float narrowed to 32 bits without undefined behaviour for values beyond its range.
inline float narrowedFloat(double value) noexcept {
  constexpr double largest = std::numeric_limits<float>::max();
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

struct PrimTransform {
  // From the prim's space to its parent's, or to the stage's when `resetsXformStack`.
  Matrix4d local = identityMatrix4d;
  bool resetsXformStack = false;
};

// The ops the prim's "xformOpOrder" lists, applied as USD applies them: the last op first. An op
// whose attribute is missing, has no value of the expected size, or names an unknown kind is
// left out, as is an inverted op without an inverse; ops before the last "!resetXformStack!" are
// left out and the transform then resets the stack.
PrimTransform primTransform(const StagePrim& prim);

}  // namespace tessaria::USD
