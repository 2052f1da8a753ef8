#include "importers/usd/usd_stage_transform.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

namespace Tessaria::USD {
namespace {

constexpr std::string_view invertPrefix = "!invert!";
constexpr std::string_view resetToken = "!resetXformStack!";
constexpr std::string_view opPrefix = "xformOp:";

double& at(Matrix4d& m, int row, int column) { return m[column * 4 + row]; }

// A right-handed rotation by `degrees` about the axis 0 (x), 1 (y) or 2 (z).
Matrix4d rotation(int axis, double degrees) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  Matrix4d m = identityMatrix4d;
  at(m, a, a) = c;
  at(m, a, b) = -s;
  at(m, b, a) = s;
  at(m, b, b) = c;
  return m;
}

// A quaternion (w, x, y, z), normalised; none for one of length 0 or not finite.
std::optional<Matrix4d> quaternionRotation(double w, double x, double y, double z) {
  const double length = std::sqrt(w * w + x * x + y * y + z * z);
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  w /= length;
  x /= length;
  y /= length;
  z /= length;
  Matrix4d m = identityMatrix4d;
  at(m, 0, 0) = 1 - 2 * (y * y + z * z);
  at(m, 0, 1) = 2 * (x * y - w * z);
  at(m, 0, 2) = 2 * (x * z + w * y);
  at(m, 1, 0) = 2 * (x * y + w * z);
  at(m, 1, 1) = 1 - 2 * (x * x + z * z);
  at(m, 1, 2) = 2 * (y * z - w * x);
  at(m, 2, 0) = 2 * (x * z - w * y);
  at(m, 2, 1) = 2 * (y * z + w * x);
  at(m, 2, 2) = 1 - 2 * (x * x + y * y);
  return m;
}

// The axis numbers of a three-axis rotation's name ("XYZ" → 0, 1, 2), or none.
std::optional<std::array<int, 3>> rotationAxes(std::string_view letters) {
  if (letters.size() != 3) return std::nullopt;
  std::array<int, 3> axes{};
  int seen = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (letters[i] < 'X' || letters[i] > 'Z') return std::nullopt;
    axes[i] = letters[i] - 'X';
    seen |= 1 << axes[i];
  }
  if (seen != 7) return std::nullopt;
  return axes;
}

// The matrix of one op by its kind ("translate", "rotateXYZ", ...) and value.
std::optional<Matrix4d> opMatrix(std::string_view kind, const std::vector<double>& v) {
  if (kind == "translate" && v.size() == 3) return translationMatrix(v[0], v[1], v[2]);
  if (kind == "scale" && v.size() == 3) return scalingMatrix(v[0], v[1], v[2]);
  if (kind == "orient" && v.size() == 4) return quaternionRotation(v[0], v[1], v[2], v[3]);
  if (kind == "transform" && v.size() == 16) {
    // USD writes a matrix row by row for row vectors, translation in the last row: the same
    // numbers read column by column are its transpose, our column-vector matrix.
    Matrix4d m{};
    std::copy(v.begin(), v.end(), m.begin());
    return m;
  }
  if (kind.starts_with("rotate")) {
    const std::string_view axes = kind.substr(6);
    if (axes.size() == 1 && v.size() == 1 && axes[0] >= 'X' && axes[0] <= 'Z') {
      return rotation(axes[0] - 'X', v[0]);
    }
    // The angles are given as (x, y, z) whatever the order; the first letter turns first.
    if (const std::optional<std::array<int, 3>> order = rotationAxes(axes);
        order && v.size() == 3) {
      Matrix4d m = identityMatrix4d;
      for (const int axis : *order) m = multiply(rotation(axis, v[axis]), m);
      return m;
    }
  }
  return std::nullopt;
}

}  // namespace

PrimTransform primTransform(const StagePrim& prim) {
  PrimTransform transform;
  const StageAttribute* order = prim.attribute("xformOpOrder");
  if (order == nullptr || order->value == nullptr) return transform;
  const auto* ops = std::get_if<std::vector<Token>>(order->value);
  if (ops == nullptr) return transform;
  std::size_t first = 0;
  for (std::size_t i = 0; i < ops->size(); ++i) {
    if ((*ops)[i].text == resetToken) {
      first = i + 1;
      transform.resetsXformStack = true;
    }
  }
  for (std::size_t i = first; i < ops->size(); ++i) {
    std::string_view name = (*ops)[i].text;
    const bool inverted = name.starts_with(invertPrefix);
    if (inverted) name.remove_prefix(invertPrefix.size());
    if (!name.starts_with(opPrefix)) continue;
    const StageAttribute* attribute = prim.attribute(name);
    if (attribute == nullptr) continue;
    std::string_view kind = name.substr(opPrefix.size());
    kind = kind.substr(0, kind.find(':'));
    std::optional<Matrix4d> op = opMatrix(kind, numberList(attribute->value));
    if (op && inverted) op = inverse(*op);
    if (op) transform.local = multiply(transform.local, *op);
  }
  return transform;
}

}  // namespace Tessaria::USD
