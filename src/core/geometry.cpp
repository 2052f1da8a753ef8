/*
 * Measures inclusive cell boxes as floats and converts cells and boxes to and from JSON objects.
 * Both measures test for an empty box first. A box is read and written through its two corner
 * cells, so a bad coordinate fails inside the cell reader.
 */
#include "core/geometry.hpp"

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

// min + max as a float; the sum is taken exactly where it fits, so cell indices keep their halves.
float axisCenter(std::int64_t low, std::int64_t high) noexcept {
  std::int64_t sum = 0;
  // Two bounds of 2^62 add up to 2^63, one past the signed range, so such a sum is formed in
  // double instead.
  if (__builtin_add_overflow(low, high, &sum)) {
    return static_cast<float>((static_cast<double>(low) + static_cast<double>(high)) * 0.5);
  }
  return static_cast<float>(sum) * 0.5F;
}

}  // namespace

Vec3f AABBInt::center() const noexcept {
  // The canonical empty box would not give zero by itself: its largest and smallest integers add
  // up to -1, so each axis would come out as -0.5.
  if (isEmpty()) return {};
  return {axisCenter(min.x, max.x), axisCenter(min.y, max.y), axisCenter(min.z, max.z)};
}

float AABBInt::maxExtent() const noexcept {
  if (isEmpty()) return 0;
  const V3i edges = size();
  return static_cast<float>(std::max({edges.x, edges.y, edges.z}));
}

V3i V3i::fromJson(const nlohmann::json& json) {
  V3i value;
  value.x = requireInt64(json, "x");
  value.y = requireInt64(json, "y");
  value.z = requireInt64(json, "z");
  return value;
}

AABBInt AABBInt::fromJson(const nlohmann::json& json) {
  AABBInt box;
  box.min = V3i::fromJson(requireMember(json, "min"));
  box.max = V3i::fromJson(requireMember(json, "max"));
  return box;
}

nlohmann::json toJson(const V3i& value) {
  return nlohmann::json{{"x", value.x}, {"y", value.y}, {"z", value.z}};
}

nlohmann::json toJson(const AABBInt& box) {
  return nlohmann::json{{"min", toJson(box.min)}, {"max", toJson(box.max)}};
}

}  // namespace Tessaria
