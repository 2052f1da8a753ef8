/*
 * Inverts column-stored matrices by row reduction and narrows them to floats; a matrix that cannot
 * be inverted in finite numbers gives an empty result.
 */
#include "core/matrix4.hpp"

#include <cmath>
#include <utility>

namespace Tessaria {

std::optional<Matrix4d> inverse(const Matrix4d& m) noexcept {
  // Gauss-Jordan elimination with partial pivoting on [m | I].
  std::array<std::array<double, 8>, 4> rows{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Storage runs by columns, the work by rows: m[12] lands in rows[0][3].
      rows[r][c] = m[c * 4 + r];
      if (!std::isfinite(rows[r][c])) return std::nullopt;
    }
    rows[r][4 + r] = 1;
  }
  for (int column = 0; column < 4; ++column) {
    int pivot = column;
    for (int r = column + 1; r < 4; ++r) {
      // The largest entry as divisor limits rounding error and avoids a zero on the diagonal.
      if (std::abs(rows[r][column]) > std::abs(rows[pivot][column])) pivot = r;
    }
    const double value = rows[pivot][column];
    // Written negated so that NaN is refused as well.
    if (!(std::abs(value) > 1e-300)) return std::nullopt;
    std::swap(rows[pivot], rows[column]);
    for (double& entry : rows[column]) entry /= value;
    for (int r = 0; r < 4; ++r) {
      if (r == column) continue;
      // Copied first, because the loop below overwrites this entry.
      const double factor = rows[r][column];
      if (factor == 0) continue;
      for (int c = 0; c < 8; ++c) rows[r][c] -= factor * rows[column][c];
    }
  }
  Matrix4d result{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      result[c * 4 + r] = rows[r][4 + c];
      if (!std::isfinite(result[c * 4 + r])) return std::nullopt;
    }
  }
  return result;
}

Matrix4f narrowed(const Matrix4d& m) noexcept {
  Matrix4f result{};
  for (std::size_t i = 0; i < 16; ++i) result[i] = narrowedFloat(m[i]);
  return result;
}

}  // namespace Tessaria
