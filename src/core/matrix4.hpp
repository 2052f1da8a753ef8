// 4 × 4 matrices stored by columns (element [c × 4 + r] is row r of column c) that map column
// vectors, p' = M · p: the transforms of scene nodes, model components and texture coordinates.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>

#include "core/geometry.hpp"

namespace Tessaria {

template <class T>
using Matrix4 = std::array<T, 16>;
using Matrix4f = Matrix4<float>;
using Matrix4d = Matrix4<double>;

template <class T>
inline constexpr Matrix4<T> identityMatrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline constexpr Matrix4f identityMatrix4f = identityMatrix4<float>;
inline constexpr Matrix4d identityMatrix4d = identityMatrix4<double>;

// The product a · b (b applied first). Each entry sums its four products in order, in T.
template <class T>
constexpr Matrix4<T> multiply(const Matrix4<T>& a, const Matrix4<T>& b) noexcept {
  Matrix4<T> product{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      T sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      product[column * 4 + row] = sum;
    }
  }
  return product;
}

// The translation by (x, y, z).
template <class T>
constexpr Matrix4<T> translationMatrix(T x, T y, T z) noexcept {
  Matrix4<T> m = identityMatrix4<T>;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

// The scaling by x, y and z along the axes.
template <class T>
constexpr Matrix4<T> scalingMatrix(T x, T y, T z) noexcept {
  Matrix4<T> m = identityMatrix4<T>;
  m[0] = x;
  m[5] = y;
  m[10] = z;
  return m;
}

// The point p (w = 1) mapped by m; the last row is taken as (0, 0, 0, 1).
constexpr Vec3f transformPoint(const Matrix4f& m, const Vec3f& p) noexcept {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
          m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// The inverse, or none for a matrix that has none (or whose entries or inverse are not finite).
std::optional<Matrix4d> inverse(const Matrix4d& m) noexcept;

// A 64-bit float narrowed to 32 bits without undefined behaviour for values beyond its range:
// they become infinities.
constexpr float narrowedFloat(double value) noexcept {
  constexpr double largest = std::numeric_limits<float>::max();
  if (value > largest) return std::numeric_limits<float>::infinity();
  if (value < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Narrowed entry by entry with narrowedFloat.
Matrix4f narrowed(const Matrix4d& m) noexcept;

}  // namespace Tessaria
